// The text path: how an engine font reaches the printer (a resident font,
// a TrueType download or bitmap glyphs), the font objects made for it and
// kept per engine font and charset slot, and the text graphics of one call.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "framework/pipeline/text/fontimp.h"
#include "platform/ddi/font/engfont.h"
#include "platform/ddi/winddi.h"
#include "render/fonts/fontconsumer.h"

class GDeviceFontDescription;
class GFont;
class GNTDevice;
class GTextStringGraphic;
class GGraphicBundle;

namespace nttext {

// Charset slots past the font's own charset list.
inline constexpr uint32_t kAllCharsetsSlot = 16, kCoveredSlot = 17, kGlyphIndexSlot = 18,
                          kSlotCount = 20;
// Render-choice mode bits.
inline constexpr uint32_t kModeDownload = 1, kModeResident = 2, kModeGlyphCodes = 4;
// Answer bits of the device-font query.
inline constexpr uint32_t kAnswerMatch = 0x08, kAnswerKeepResident = 0x40, kAnswerNotServed = 0x80;

// 1 TrueType, 0 raster, -1 anything else.
int32_t ClassifyEngineFont(FONTOBJ* font);
// 4 below engine version 3, else 5; read once per process.
int32_t EngineMajorVersion();

// The font's consumer record, made on first use (nothing is hung on the
// font when it cannot be made); the TrueType file and collection offset
// are fetched again on every call. Null when no record can be made.
FontConsumerRecord* ConsumerRecordOf(FONTOBJ* font, int32_t kind);

// The family name as 8-bit text in the engine's code page, with its
// leading '@' (a vertical face) kept.
std::string FamilyName(FONTOBJ* font);
// The symbol-set code of the request for the slot.
int32_t SlotSymbolSet(FONTOBJ* font, uint32_t slot);

// Escapement (and its two sign flags) and orientation in whole degrees.
int32_t EscapementAngle(FONTOBJ* font, bool* negateHorizontal, bool* negateVertical);
int32_t OrientationAngle(FONTOBJ* font);
// The horizontal over the vertical device length of a notional square.
float ComputeFontAspect(FONTOBJ* font);
// The device length of a notional vector.
int32_t DeviceLength(FONTOBJ* font, int32_t x, int32_t y);

GFontDescription BuildFontRequest(FONTOBJ* font, uint32_t slot);

// Asks the page-description device for a resident font matching the
// request: the answer bits (1 when there is no device); a coverage table
// coming back is copied into the record once.
uint32_t QueryDeviceFont(GNTDevice& device, const GFontDescription& request, int32_t mode,
                         FONTOBJ* font, FontConsumerRecord* record,
                         const GDeviceFontDescription** resident = nullptr);

// Whether every character of the string lies in the record's coverage
// table (strict: only for a font the device serves for all charsets).
bool AreAllCharactersCovered(STROBJ* string, FontConsumerRecord* record, bool strict);

// The charset slot of the string in the font; asks the device once per
// slot. May set SO_GLYPHINDEX_TEXTOUT in the string's flags.
uint32_t SelectCharsetSlot(GNTDevice& device, FONTOBJ* font, STROBJ* string,
                           FontConsumerRecord* record);

// The font object for the engine font and slot (owned by the caller).
GFont* CreateTextFont(GNTDevice& device, FONTOBJ* font, FontConsumerRecord* record, uint32_t slot,
                      int32_t bitmapWish);
// The slot-16 font object of the face queries (owned by the caller).
GFont* CreateFaceFont(GNTDevice& device, FONTOBJ* font);
// The cached slot-16 font object of the engine font with a font number, or
// none; *raster tells a raster font, *resident the resident font the device
// names for it.
GFont* FindOrCreateFaceFont(GNTDevice& device, FONTOBJ* font, int32_t* raster,
                            const GDeviceFontDescription** resident);

// The text string graphic of the string's glyphs (at most 65,535) in the
// font, which it takes; none when the glyphs cannot be enumerated.
GTextStringGraphic* BuildTextGraphic(GNTDevice& device, STROBJ* string, std::unique_ptr<GFont> font,
                                     GGraphicBundle* bundle);

}  // namespace nttext
