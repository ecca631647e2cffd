/*
 * Turns gray or palette pixels into black and white bits by comparing each with a threshold from a
 * repeating matrix. Start has to succeed before the first ReadRow, as it builds the gray table,
 * the matrix phases and the buffers. ReadRow pulls a source row into fSourceRow and Threshold
 * dithers it. A row that stands for several is kept and dithered again on later calls, counted by
 * fPendingRepeats and fNextRow.
 */
#include "framework/pipeline/raster/rowhalftoner.h"

#include <algorithm>
#include <cstring>

#include "framework/pipeline/raster/dithermatrix.h"

GRowHalftoner::GRowHalftoner(const GRasterRect& destination, GDitherMatrix* matrix,
                             GGrayConverter converter)
    : GOriginRowFilter(destination), fMatrix(matrix), fConverter(converter) {}

GRowHalftoner::~GRowHalftoner() = default;

int32_t GRowHalftoner::Start() {
  if (!fNext) return 0;
  fInputBits = fNext->GetBitsPerPixel();
  if (fInputBits != 1 && fInputBits != 4 && fInputBits != 8) return 0;
  // Without thresholds there is nothing to dither with.
  if (!fMatrix || fMatrix->GetColumns() == 0 || fMatrix->GetRows() == 0 ||
      !fMatrix->HasThresholds())
    return 0;
  fStarted = 1;
  GRasterRect b = fNext->GetBounds();
  fX0 = b.x0;
  fY0 = b.y0;
  fX1 = b.x1;
  fSourceRow.assign(std::max<uint32_t>(fNext->GetMaxRowBytes(), 1), 0);

  const uint32_t bits = fInputBits;
  const uint32_t levels = 1u << bits;
  const uint32_t perByte = 8 / bits;
  const GPaletteTable* palette = fNext->GetPalette();
  GGrayConverter standard = StandardGrayConverter();
  std::memset(fGray, 0, sizeof fGray);
  for (uint32_t i = 0; i < levels; ++i) {
    uint32_t gray;
    if (palette) {
      // Indices beyond the palette keep the zero set above and so count as black.
      if (i >= PaletteCount(*palette)) break;
      uint8_t rgb[3];
      PaletteColour(*palette, i, rgb);
      gray = (fConverter && fConverter != standard)
                 ? fConverter(rgb[0], rgb[1], rgb[2])
                 : (30u * rgb[0] + 59u * rgb[1] + 11u * rgb[2]) / 100;
    } else {
      // Pixel values scaled to the gray range, the same at every position
      // within the byte (identity at 8 bits).
      gray = i * 255 / (levels - 1);
    }
    // Stores the gray at every place the pixel can hold in a byte, so Threshold can look it up by
    // masking without a shift. The 4-bit value 5 has gray 5 * 255 / 15 = 85, stored at 0x05 and
    // 0x50.
    for (uint32_t k = 0; k < perByte; ++k) fGray[(i << (bits * k)) & 0xFF] = uint8_t(gray);
  }
  fMaxRowBytes = (uint32_t(std::max(0, b.Width())) + 7) / 8;
  fMatrixWidth = fMatrix->GetColumns();
  fMatrixHeight = fMatrix->GetRows();
  fThresholds.assign(fMatrixWidth, 0);
  fPhaseX = uint8_t(uint16_t(fOriginX) % fMatrixWidth);
  // Threshold converts the phase to unsigned before its modulo, so it must not be negative.
  fPhaseY = fOriginY;
  while (fPhaseY < 0) fPhaseY += fMatrixHeight;
  const uint8_t black[3] = {0, 0, 0};
  const uint8_t white[3] = {255, 255, 255};
  uint8_t entries[6];
  std::memcpy(entries, black, 3);
  std::memcpy(entries + 3, white, 3);
  fPalette = MakePalette(entries, 2);
  fNextRow = 0;
  fPendingRepeats = 0;
  return 1;
}

void GRowHalftoner::Threshold(uint16_t rowNumber, uint8_t* out) {
  const uint8_t matrixRow = uint8_t((uint32_t(fPhaseY) + rowNumber) % fMatrixHeight);
  fMatrix->CopyRotatedRow(fThresholds.data(), fPhaseX, matrixRow);
  const uint8_t* t = fThresholds.data();
  const uint32_t width = uint32_t(std::max(0, int32_t(fX1) - fX0));
  const uint32_t tw = fMatrixWidth;
  const uint8_t* src = fSourceRow.data();
  std::memset(out, 0, fMaxRowBytes);
  uint32_t ti = 0;
  uint8_t acc = 0;
  uint32_t x = 0;
  // The gray of pixel x, looked up with its bits in place within the byte.
  auto grayOf = [&](uint32_t px) -> uint8_t {
    switch (fInputBits) {
      case 8:
        return fGray[src[px]];
      case 4:
        return fGray[src[px >> 1] & ((px & 1) ? 0x0F : 0xF0)];
      default:
        return fGray[src[px >> 3] & (0x80 >> (px & 7))];
    }
  };
  for (; x < width; ++x) {
    // A gray equal to its threshold turns white.
    acc = uint8_t(acc << 1 | (grayOf(x) >= t[ti] ? 1 : 0));
    if (++ti == tw) ti = 0;
    if ((x & 7) == 7) {
      out[x >> 3] = acc;
      acc = 0;
    }
  }
  // Moves the leftover bits to the top of the last byte: at width 10, two bits shift left by 6.
  if (width & 7) out[width >> 3] = uint8_t(acc << (8 - (width & 7)));
}

int32_t GRowHalftoner::ReadRow(uint8_t* buffer, uint16_t& rowNumber, uint32_t& length,
                               uint8_t& repeatCount, uint8_t& rowCount) {
  // Repeats are served before a new row is pulled, since pulling would overwrite fSourceRow. Each
  // gets its own row number and so its own matrix row.
  if (fPendingRepeats > 0) {
    --fPendingRepeats;
    rowNumber = fNextRow++;
    repeatCount = 1;
    rowCount = 1;
    Threshold(rowNumber, buffer);
    length = fMaxRowBytes;
    return 0;
  }
  uint32_t got = 0;
  uint8_t repeat = 1;
  int32_t status = fNext->ReadRow(fSourceRow.data(), rowNumber, got, repeat, rowCount);
  if (status != 0) return status;
  if (got == 0) {
    length = 0;
    return 0;
  }
  // A repeat of 3 delivers one row now and leaves two pending.
  if (repeat > 1) fPendingRepeats = repeat - 1u;
  fNextRow = uint16_t(rowNumber + 1);
  repeatCount = 1;
  rowCount = 1;
  Threshold(rowNumber, buffer);
  length = fMaxRowBytes;
  return 0;
}
