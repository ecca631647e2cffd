// The watermark's soft fonts: a PCL TrueType font built from the face's
// file (a 72-byte format-15 header with its "PA", "GT" and null segments,
// one class-15 character a glyph), and resolution-bound bitmap fonts
// (format 20) whose characters are glyph images already turned to the
// watermark's angle. Every number of the formats is big-endian; all output
// goes through WriteSpool.
//
// The font file is outside input: every table, glyph and map segment is
// read inside the bytes given, and a table that does not lie wholly inside
// them counts as missing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/unidrv/renderoem.h"
#include "platform/win32/gdi/gdi.h"

inline constexpr uint32_t kWatermarkFontId = 16385;
// The identifier of the second bitmap font (characters beyond the 223rd).
inline constexpr uint32_t kSecondBitmapFontOffset = 4;
inline constexpr uint32_t kMaxOutlineGlyphs = 255;
inline constexpr uint32_t kBitmapFontGlyphs = 256;

struct WatermarkFontRecord {
  uint32_t glyphCount = 0;
  uint16_t weight = 0;
  std::string faceName;  // in the ANSI code page
  uint32_t fontId = kWatermarkFontId;
  uint32_t charMap[255] = {};  // glyph index of each code 0 to 254
};

// A font file as GDI hands it.
struct FontBytes {
  const uint8_t* data = nullptr;
  size_t size = 0;
};

struct FontTable {
  uint32_t offset = 0;
  uint32_t length = 0;
};
// A table by its tag (compared without case); none when the font has none
// or it does not lie inside the file.
std::optional<FontTable> FindFontTable(FontBytes font, const char tag[4]);
// numGlyphs of "maxp" (0 without one).
uint32_t FontGlyphCount(FontBytes font);
// The size S of the "GT" segment, before it is cut to the header's 16 bits;
// none when the font lacks a table the header needs.
std::optional<uint32_t> OutlineSegmentSize(FontBytes font);
// True when the font's header fits the 16-bit counts of its commands.
bool OutlineHeaderFits(FontBytes font);

// The 72-byte descriptor from the font's tables and the record's weight and
// face name, and sends it; 1 done, 0 when a table is missing or the header
// would not fit its counts.
int DownloadOutlineFontHeader(PDEVOBJ device, FontBytes font, const WatermarkFontRecord& record);
// ESC*c#D, ESC)s#W, the descriptor, the segments and the checksum byte.
int WriteOutlineFontHeader(PDEVOBJ device, FontBytes font, const uint8_t descriptor[72]);
void BuildCharacterMap(PDEVOBJ device, FontBytes font, WatermarkFontRecord& record);
// Each character of the (ANSI) text in order, repeated ones again; 1 when
// every one went out, 0 at the first whose glyph cannot be found.
int DownloadWatermarkGlyphs(PDEVOBJ device, FontBytes font, const WatermarkFontRecord& record,
                            const std::string& text);
int DownloadOutlineCharacter(PDEVOBJ device, FontBytes font, const WatermarkFontRecord& record,
                             uint32_t code, uint32_t glyph);
// The glyph's "glyf" data; none when it cannot be found inside the file.
std::optional<FontTable> FindGlyphData(FontBytes font, uint32_t glyph);

// ESC*c#D with the record's identifier + slot, ESC)s68W and the 68-byte
// descriptor of the font selected into the screen context.
int DownloadBitmapFontHeader(PDEVOBJ device, HDC screen, const WatermarkFontRecord& record,
                             uint32_t slot);
// One bitmap character in blocks of at most 32,767 bytes, each after the
// first a continuation; nothing when the width or the height is 0. The
// bitmap holds height rows padded to 32 bits.
void DownloadBitmapCharacter(PDEVOBJ device, uint32_t width, uint32_t height, int32_t left,
                             int32_t top, const uint8_t* bitmap);
