// The glyphs of a 10,000-character text on an installed font: with a cold
// reader (its preload included) and with a warm one whose caches hold the
// tables and glyphs. Items are glyphs.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "framework/object/os/unicode.h"
#include "framework/pipeline/text/tabledata.h"
#include "framework/pipeline/text/ttftfile.h"
#include "testing/ttfsource.h"

namespace {

const ttftest::TTFontBytes& DejaVu() {
  static const ttftest::TTFontBytes font =
      ttftest::TTFontBytes::FromFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  return font;
}

// Running text with Latin-1, Greek and Cyrillic letters among the ASCII.
const std::u16string& Text() {
  static const std::u16string text = [] {
    const std::u16string words[] = {u"printing ", u"Größe ",    u"système ", u"λόγος ",
                                    u"шрифт ",    u"kerning, ", u"glyph. "};
    std::u16string t;
    for (size_t i = 0; t.size() < 10000; ++i) t += words[(i * 5) % 7];
    t.resize(10000);
    return t;
  }();
  return text;
}

void Glyphs(GTTFontFile& handle, void* font, benchmark::State& state) {
  uint32_t bytes = 0;
  for (char16_t c : Text()) {
    const uint16_t glyph = handle.GetGlyphIndex(font, 0, static_cast<uint16_t>(c), kCodeUnicode);
    int16_t advance = 0, bearing = 0;
    handle.GetHorizontalMetrics(font, glyph, &advance, &bearing);
    GGlyphRequest request;
    request.font = font;
    request.glyph = glyph;
    handle.LoadGlyph(request);
    std::unique_ptr<GTableData> data;
    bytes += handle.GetGlyphData(font, 1, glyph, &data);
  }
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed(state.items_processed() + static_cast<int64_t>(Text().size()));
}

void BM_TextGlyphsColdReader(benchmark::State& state) {
  void* font = const_cast<ttftest::TTFontBytes*>(&DejaVu());
  for (auto _ : state) {
    GTTFontFile handle(nullptr, new ttftest::TestTTFontReader(1));
    handle.PreloadTables(font, kCodeUnicode);
    Glyphs(handle, font, state);
  }
}
BENCHMARK(BM_TextGlyphsColdReader)->Unit(benchmark::kMillisecond);

void BM_TextGlyphsWarmReader(benchmark::State& state) {
  void* font = const_cast<ttftest::TTFontBytes*>(&DejaVu());
  GTTFontFile handle(nullptr, new ttftest::TestTTFontReader(1));
  handle.PreloadTables(font, kCodeUnicode);
  for (auto _ : state) Glyphs(handle, font, state);
}
BENCHMARK(BM_TextGlyphsWarmReader)->Unit(benchmark::kMillisecond);

}  // namespace
