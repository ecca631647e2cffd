// Benchmarks of the PCL 5 soft-font formats over an installed TrueType
// font: the whole TrueType header with its table directory, 'cmap'
// lookups and glyph records read through 'loca' and 'glyf'.
#include <benchmark/benchmark.h>

#include "framework/pdl/pcl5/pclfontformat.h"
#include "framework/pipeline/text/ttftfile.h"
#include "testing/fonttest.h"

namespace {

// Times the building of a soft-font header, character-to-glyph lookups and glyph records from the
// tables of one font file, which is loaded on first use and then shared. The tables are fetched
// before each timed loop, so file access stays out of the figures.
const fonttest::TrueTypeFile& Font() {
  static const fonttest::TrueTypeFile file(fonttest::kDejaVu);
  return file;
}

std::string TableAt(uint32_t position) {
  const uint32_t tag = GTTFontReader::TagOf(position);
  if (tag == 0) return {};
  // The tag packs four characters, high byte first: 0x676C7966 becomes "glyf". The closing zero
  // ends the C string.
  const char name[5] = {char(tag >> 24), char(tag >> 16), char(tag >> 8), char(tag), 0};
  return Font().Table(name);
}

void BM_PclTrueTypeHeader(benchmark::State& state) {
  PclTrueTypeFontValues v;
  v.faceName = "DejaVu Sans";
  v.weight = 400;
  v.fontId = 1001;
  // The tables as the device holds them after one read.
  std::map<uint32_t, std::string> tables;
  for (uint32_t p = 0; p < GTTFontReader::kKnownTableCount; ++p) tables[p] = TableAt(p);
  size_t bytes = 0;
  for (auto _ : state) {
    // The lambda returns its string by value, so each table request also pays for a copy.
    std::vector<uint8_t> h = PclTrueTypeHeader(
        v, [&](uint32_t p) { return tables[p]; }, state.range(0) != 0);
    bytes += h.size();
    benchmark::DoNotOptimize(h.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_PclTrueTypeHeader)->Arg(0)->Arg(1);

void BM_PclCmapGlyph(benchmark::State& state) {
  const std::string cmap = Font().Table("cmap");
  uint16_t code = 32;
  for (auto _ : state) {
    benchmark::DoNotOptimize(PclCmapGlyph(cmap, code));
    // Steps through codes 32 to 0x24FF and wraps, 9,440 codes in all, so mapped and unmapped codes
    // can both occur.
    code = static_cast<uint16_t>(code == 0x24FF ? 32 : code + 1);
  }
}
BENCHMARK(BM_PclCmapGlyph);

void BM_PclGlyphRecord(benchmark::State& state) {
  const std::string head = Font().Table("head"), loca = Font().Table("loca"),
                    glyf = Font().Table("glyf");
  uint16_t glyph = 1;
  size_t bytes = 0;
  for (auto _ : state) {
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    // A glyph for which this returns false adds no bytes, yet its lookup is still timed.
    if (PclGlyphBytes(head, loca, glyf, glyph, &data, &length)) {
      std::vector<uint8_t> r = PclGlyphRecord(glyph, data, length);
      bytes += r.size();
      benchmark::DoNotOptimize(PclCompositeComponents(data, length).size());
    }
    // Cycles through glyphs 1 to 3000; glyph 0 is left out.
    glyph = static_cast<uint16_t>(glyph == 3000 ? 1 : glyph + 1);
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_PclGlyphRecord);

}  // namespace
