// The PCL soft-font formats the device writes: bitmap font headers (formats
// 20 and 16), the TrueType font header (formats 15 and 16) with its
// segments and table directory, TrueType glyph records (format 15) and the
// descriptor of bitmap characters (format 4). Every value is big-endian;
// every read of a font table is checked against its end.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/pipeline/text/fontimp.h"

// The tables of the font last downloaded, read once.
struct PclFontTables {
  const GFontImp* imp = nullptr;
  uint32_t fontId = 0;
  std::string cmap, head, loca, glyf, hhea, hmtx;
  uint16_t glyphCount = 0;
};

// Stroke weight byte of a font weight (100 to 900).
uint8_t PclStrokeWeight(uint16_t weight);
// The PCL symbol-set value (number x 32 + letter - 64) of a text encoding.
uint16_t PclSymbolSetValue(int32_t encoding);
// The encoding a font is downloaded for.
int32_t PclDownloadKind(int32_t encoding);
// (em height x 72 + 72) / vertical resolution, in points.
uint16_t PclPointSize(int16_t emHeight, int16_t yResolution);
// Glyph capacity, blocks of 256 codes and the wide flag of a character range.
struct PclCharRange {
  uint16_t capacity = 0;
  uint32_t blocks = 1;
  uint32_t wide = 0;
};
PclCharRange PclRangeOf(uint16_t first, uint16_t last);

// The low byte of minus the sum of the bytes.
uint8_t PclByteChecksum(const uint8_t* data, size_t count);
// The sum of the big-endian 32-bit words (count a multiple of 4).
uint32_t PclTableChecksum(const uint8_t* data, size_t count);

// The values a bitmap header takes from the font, as scaled for the page.
struct PclBitmapFontValues {
  GFontDescription description;  // ascent, widths, heights, weight, face name
  int16_t xResolution = 0;
  int16_t yResolution = 0;
  int32_t fontId = 0;  // its low byte is the typeface
};
enum class PclBitmapHeaderKind { kFormat20, kFormat16, kPage };
// The header's bytes: 68 for format 20 and the page form (symbol set 309,
// typeface 0xFE), 90 for format 16 with its "BR" and null segments.
std::vector<uint8_t> PclBitmapHeader(const PclBitmapFontValues& font, PclBitmapHeaderKind kind);

// The font data a TrueType header needs: a table's bytes by its position in
// the reader's list of known tables (empty when the font has none).
using PclTableSource = std::function<std::string(uint32_t position)>;
struct PclTrueTypeFontValues {
  RWCString faceName;
  uint16_t weight = 0;
  int32_t fontId = 0;
  uint16_t spaceAdvance = 0;  // the pitch when the font has no 'PCLT'
};
// The published limit of one ESC)s#W or ESC(s#W count.
inline constexpr uint32_t kPclMaxCommandData = 32767;
// The whole header (72 bytes, the segments, "GT", the null segment, the
// reserved byte and the checksum); empty when a required table is missing
// or the header would not fit its command or its segment size fields.
std::vector<uint8_t> PclTrueTypeHeader(const PclTrueTypeFontValues& font,
                                       const PclTableSource& tables, bool universal);
// The first 72 bytes from the font, 'PCLT' (may be empty) and 'head'.
void PclBuildTrueTypeHeader(const PclTrueTypeFontValues& font, const std::string& pclt,
                            const std::string& head, bool universal, uint8_t out[72]);

// Format-15 glyph record of a glyph's 'glyf' bytes; empty when the record
// would not fit its 16-bit size field or one command.
std::vector<uint8_t> PclGlyphRecord(uint16_t glyph, const uint8_t* data, uint32_t length);

// The component glyphs of a composite glyph's data, in order; empty for a
// simple glyph. The walk stops at the end of the data.
std::vector<uint16_t> PclCompositeComponents(const uint8_t* data, uint32_t length);

// The glyph of a character code in a 'cmap' table (platform 3 encoding 1,
// else platform 1 encoding 0; formats 4 and 0); 0 when none.
uint16_t PclCmapGlyph(const std::string& cmap, uint16_t code);
// The advance of a glyph in 'hmtx' with 'hhea' numberOfHMetrics (the last
// long metric past it); 0 when the tables do not hold it.
uint16_t PclAdvanceOf(const std::string& hhea, const std::string& hmtx, uint16_t glyph);
// The bytes of a glyph in 'glyf' through 'loca' (format of 'head'); false
// when the glyph lies beyond the tables. An empty glyph answers true and no
// bytes.
bool PclGlyphBytes(const std::string& head, const std::string& loca, const std::string& glyf,
                   uint16_t glyph, const uint8_t** data, uint32_t* length);

// The 16-byte format-4 descriptor of a bitmap character.
void PclBitmapCharDescriptor(const int16_t box[4], uint8_t out[16]);
