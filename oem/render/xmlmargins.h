// The margin offsets of emulated margins from the printer's helper file:
// an XML document of features, their switches and cases.
//
//   <feature><name>KV_Emulate_Margins</name>
//     <switch><name>Paper_Dimensions</name>
//       <case><name>8.50x11.00</name><data>X_Y X_Y</data></case> ...
//       <case_default><data>...</data></case_default>
//
// Names are compared without regard to case. The data are four integers
// in 1/1200 inch, separated by "_" or " ": x and y in portrait, then x and
// y in landscape.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "platform/ddi/winddi.h"

class XmlDomDocument;
struct DEVMODEW;

// The paper size of the device mode in inches, width then length, as
// "%1.2f" each joined by "x" (for example "8.50x11.00").
std::string PaperSizeText(const DEVMODEW& dm);

// The four numbers of the case for the paper size (else the first
// default case); none when the document has no such data or they are not
// four numbers.
std::optional<std::array<uint32_t, 4>> FindMarginData(const XmlDomDocument& doc,
                                                      const std::string& paperSize);

// The offsets in device pixels for the device mode's orientation and the
// device's resolution; none when the document gives none.
std::optional<POINTL> XmlMarginOffsets(const XmlDomDocument& doc, const DEVMODEW& dm,
                                       ULONG logPixelsX, ULONG logPixelsY);
