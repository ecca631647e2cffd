// Arbitrary bytes as a TrueType font file behind the tests' font source:
// the preload, metrics, character mapping in every code type (with and
// without vertical substitution), glyph data and glyph loading.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "framework/object/os/unicode.h"
#include "framework/pipeline/text/tabledata.h"
#include "framework/pipeline/text/ttftfile.h"
#include "testing/ttfsource.h"

namespace {
constexpr int32_t kCodeTypes[] = {0,        1,        kCodeSymbol,   kCodeUnicode,  kCodeShiftJis,
                                  kCodeGb1, kCodeGb2, kCodeWansung1, kCodeWansung2, kCodeJohab,
                                  kCodeBig5};
// The codes take both ends of the 16-bit range and both sides of the one-byte limit, 0xFF and
// 0x100, and each meets every type above.
constexpr uint16_t kCodes[] = {0,      0x20,   0x41,   0xA5,   0xFF,   0x100,
                               0x2460, 0x4E00, 0x8140, 0xA440, 0xF041, 0xFFFF};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The initializer runs on the first input only; later inputs find the factory already installed.
  static const bool ready = [] {
    ttftest::FontTestFactory::Install();
    return true;
  }();
  (void)ready;
  ttftest::TTFontBytes font(std::string(reinterpret_cast<const char*>(data), size));
  GTTFontFile handle(nullptr, new ttftest::TestTTFontReader(1));
  // Sums go into a volatile, so the compiler cannot drop the results or the glyph byte read below.
  volatile uint32_t sum = 0;
  sum = sum + handle.HasRequiredTables(&font);
  // The input's length picks the code type: 101 bytes preload as Shift-JIS, 100 as Unicode.
  sum = sum + handle.PreloadTables(&font, size % 2 ? kCodeShiftJis : kCodeUnicode);
  uint16_t count = 0;
  int16_t descender = 0, box[4] = {};
  sum = sum + handle.GetGlyphCount(&font, &count) + handle.GetTypoDescender(&font, &descender) +
        handle.GetFontBoundingBox(&font, box);
  // The numbers run to 300 whatever count the font gave, so a font with fewer glyphs is also asked
  // past its end.
  for (uint32_t g = 0; g <= 300; ++g) {
    int16_t a = 0, b = 0;
    sum = sum + handle.GetHorizontalMetrics(&font, static_cast<uint16_t>(g), &a, &b);
    sum = sum + handle.GetVerticalMetrics(&font, static_cast<uint16_t>(g), &a, &b);
  }
  int16_t a = 0, b = 0;
  sum = sum + handle.GetHorizontalMetrics(&font, 0xFFFF, &a, &b) +
        handle.GetVerticalMetrics(&font, 0xFFFF, &a, &b);
  for (int32_t type : kCodeTypes) {
    for (uint16_t code : kCodes) {
      for (int32_t vertical : {0, 1}) sum = sum + handle.GetGlyphIndex(&font, vertical, code, type);
    }
  }
  for (uint32_t g : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 40u, 300u, 0xFFFFu}) {
    std::unique_ptr<GTableData> glyph;
    sum = sum + handle.GetGlyphData(&font, g % 2, static_cast<uint16_t>(g), &glyph);
    // Reading the last byte shows that the answered length is backed by memory; the test for zero
    // keeps the index from wrapping.
    if (glyph && glyph->GetLength()) sum = sum + glyph->GetData()[glyph->GetLength() - 1];
    sum = sum + handle.GetGlyphOffset(&font, static_cast<uint16_t>(g));
    GGlyphRequest request;
    request.font = &font;
    request.glyph = static_cast<uint16_t>(g);
    request.code = 0x41;
    request.value = static_cast<int32_t>(g % 3);
    request.codeType = kCodeUnicode;
    sum = sum + handle.LoadGlyph(request);
  }
  std::unique_ptr<GTableData> table;
  // The same pointer serves every round, so a call may find an earlier index's table still in it.
  for (uint32_t index = 0; index < 26; ++index) {
    sum = sum + handle.GetTable(&font, index, 1, &table);
    uint8_t bytes[16];
    // Sixteen bytes from 249992 would reach 250008, across the 250000 mark.
    sum = sum + handle.ReadTableBytes(&font, index, 250000 - 8, 1, bytes, sizeof bytes);
  }
  return 0;
}
