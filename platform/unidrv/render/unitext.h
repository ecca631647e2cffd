// The driver's text in its device font: the font selected by the
// description's command, which the plug-in expands, then the string's
// characters at its origin.
#pragma once

#include <functional>

#include "platform/com/objbase.h"
#include "platform/ddi/winddi.h"
#include "platform/unidrv/renderoem.h"

// The description's selection command of the device font (ISO 8859-1, a
// proportional face, the height in points for "#V").
inline constexpr char kUniDeviceFontCommand[] = "\x1b(0N\x1b(s1p#Vv0s0b4148T";

// Answers the font's standard variables for the plug-in.
using UniSendFont = std::function<HRESULT(PUNIFONTOBJ font, const FINVOCATION* command)>;

// Selects the device font through `sendFont` (the font's height in 1/1200
// inch from its em height at `dpi`), moves to the first glyph and writes
// the characters (one byte each, "?" for those outside ISO 8859-1) with
// the device's services. E_INVALIDARG without a device, string or font;
// E_FAIL, with nothing written, when the font has no height or its command
// does not expand.
HRESULT UniTextOut(PDEVOBJ device, STROBJ* text, FONTOBJ* font, ULONG dpi,
                   const UniSendFont& sendFont);
