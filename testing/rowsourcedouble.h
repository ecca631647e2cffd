// A row source for raster filter tests: delivers fixed rows with given
// bounds, depth and repeat counts, and records the skips it was asked for.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "framework/pipeline/raster/rowfilter.h"

namespace kvtest {

// Reads and skips share one cursor, fNextRow, so a skipped row is never delivered later.
class RowSourceDouble : public GRowFilter {
 public:
  RowSourceDouble(GRasterRect bounds, uint8_t bitsPerPixel, std::vector<std::vector<uint8_t>> rows,
                  std::vector<uint8_t> repeats = {})
      : fBounds(bounds), fBits(bitsPerPixel), fRows(std::move(rows)), fRepeats(std::move(repeats)) {
    // Measures the member because the parameter has been moved from.
    for (const auto& r : fRows) fMax = std::max<uint32_t>(fMax, uint32_t(r.size()));
  }

  // The buffer must hold GetMaxRowBytes() bytes, as the row is copied without a size check. Past
  // the last row, length is 0, rowNumber stays as it was and the read is not counted.
  int32_t ReadRow(uint8_t* buffer, uint16_t& rowNumber, uint32_t& length, uint8_t& repeatCount,
                  uint8_t& rowCount) override {
    rowCount = 1;
    // Rows beyond the end of the repeat list count once.
    repeatCount = fNextRow < fRepeats.size() ? fRepeats[fNextRow] : 1;
    if (fNextRow >= fRows.size()) {
      length = 0;
      return 0;
    }
    const auto& row = fRows[fNextRow];
    // An empty row may have a null data pointer, which memcpy must not get.
    if (!row.empty()) std::memcpy(buffer, row.data(), row.size());
    length = uint32_t(row.size());
    // Numbers include skipped rows: after SkipRows(2) at the start, the first row delivered is 2.
    rowNumber = uint16_t(fNextRow);
    ++fNextRow;
    ++fReads;
    return 0;
  }
  void SkipRows(uint16_t count) override {
    fSkips.push_back(count);
    // May run past the end; the next read then reports length 0.
    fNextRow += count;
  }
  uint32_t GetMaxRowBytes() override { return fMax; }
  GRasterRect GetBounds() override { return fBounds; }
  uint8_t GetBitsPerPixel() override { return fBits; }
  const GPaletteTable* GetPalette() override { return fPalette; }

  // The pointer is kept, not a copy, so the palette must outlive its use here.
  void SetPalette(const GPaletteTable* palette) { fPalette = palette; }
  const std::vector<uint16_t>& Skips() const { return fSkips; }
  size_t Reads() const { return fReads; }

 private:
  GRasterRect fBounds;
  uint8_t fBits;
  std::vector<std::vector<uint8_t>> fRows;
  std::vector<uint8_t> fRepeats;
  std::vector<uint16_t> fSkips;
  const GPaletteTable* fPalette = nullptr;
  size_t fNextRow = 0;
  size_t fReads = 0;
  uint32_t fMax = 0;
};

}  // namespace kvtest
