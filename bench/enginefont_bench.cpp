// The renderer's engine fonts on an installed font: glyph data read from
// the engine's file view, outline records built from the engine's paths,
// and glyph bitmaps fetched, repadded and (simulated bold) emboldened.
// Items are glyphs.
#include <benchmark/benchmark.h>

#include <memory>

#include "framework/pipeline/text/fontimp.h"
#include "framework/pipeline/text/tabledata.h"
#include "platform/ddi/font/engfont.h"
#include "render/fonts/bmfontnt.h"
#include "render/fonts/ttfontnt.h"

namespace {

constexpr char kFont[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr uint16_t kGlyphs = 1000;  // the first thousand glyphs of the font

void BM_EngineGlyphData(benchmark::State& state) {
  FONTOBJ* font = kvddi::RealizeFontFile(kFont, 50);
  for (auto _ : state) {
    GTTFontFileNT reader(1);
    uint32_t bytes = 0;
    for (uint16_t g = 0; g < kGlyphs; ++g) {
      std::unique_ptr<GTableData> data;
      bytes += reader.GetGlyphData(font, 0, g, &data);
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * kGlyphs);
  kvddi::DeleteFont(font);
}
BENCHMARK(BM_EngineGlyphData)->Unit(benchmark::kMillisecond);

void BM_EngineGlyphOutlines(benchmark::State& state) {
  FONTOBJ* font = kvddi::RealizeFontFile(kFont, 50);
  GFontDescription request;
  request.emHeight = 50;
  for (auto _ : state) {
    GTTFontFileNT reader(1);
    uint32_t bytes = 0;
    for (uint16_t g = 0; g < kGlyphs; ++g) {
      std::unique_ptr<GTableData> outline;
      bytes += reader.GetGlyphOutline(font, 0, g, &outline, &request, 0, 0);
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * kGlyphs);
  kvddi::DeleteFont(font);
}
BENCHMARK(BM_EngineGlyphOutlines)->Unit(benchmark::kMillisecond);

// Arguments: em height in pixels, emboldened.
void BM_EngineGlyphBitmaps(benchmark::State& state) {
  const auto em = static_cast<LONG>(state.range(0));
  FONTOBJ* font = kvddi::RealizeFontFile(kFont, em);
  for (auto _ : state) {
    GBitmapFontManagerNT provider;
    uint32_t bytes = 0;
    for (uint16_t g = 0; g < kGlyphs; ++g) {
      GGlyphRecord record;
      std::unique_ptr<GTableData> bits;
      bytes += provider.GetGlyph(font, g, 0, GReal(0), em, GReal(1), GReal(1), &record, &bits,
                                 static_cast<int32_t>(state.range(1)));
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * kGlyphs);
  kvddi::DeleteFont(font);
}
BENCHMARK(BM_EngineGlyphBitmaps)
    ->Args({50, 0})
    ->Args({50, 1})
    ->Args({200, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
