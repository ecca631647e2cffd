// Thresholds rows of 1, 4 or 8 bits per pixel against a dither matrix into
// 1-bit rows (1 white, 0 black).
#pragma once

#include <cstdint>
#include <vector>

#include "framework/pipeline/raster/rasterbridge.h"
#include "framework/pipeline/raster/rowfilter.h"

class GDitherMatrix;

// A filter that knows where its rows lie on the page.
class GOriginRowFilter : public GRowFilter {
 public:
  explicit GOriginRowFilter(const GRasterRect& destination)
      : fOriginX(destination.x0), fOriginY(destination.y0) {}

 protected:
  int16_t fOriginX;
  int16_t fOriginY;
};

class GRowHalftoner : public GOriginRowFilter {
 public:
  // The matrix is not owned; it outlives the chain. A null converter, or the
  // standard one, means the built-in 30/59/11 weights.
  GRowHalftoner(const GRasterRect& destination, GDitherMatrix* matrix, GGrayConverter converter);
  ~GRowHalftoner() override;
  int32_t ReadRow(uint8_t* buffer, uint16_t& rowNumber, uint32_t& length, uint8_t& repeatCount,
                  uint8_t& rowCount) override;
  // Left out (0) unless next delivers 1, 4 or 8 bits per pixel and the
  // matrix has thresholds.
  int32_t Start() override;
  uint32_t GetMaxRowBytes() override { return fMaxRowBytes; }
  uint8_t GetBitsPerPixel() override { return 1; }
  const GPaletteTable* GetPalette() override { return fPalette.get(); }

 private:
  void Threshold(uint16_t rowNumber, uint8_t* out);

  GPaletteHolder fPalette;  // black, white
  uint8_t fGray[256] = {};
  std::vector<uint8_t> fSourceRow;
  uint8_t fInputBits = 0;
  int16_t fX0 = 0, fY0 = 0, fX1 = 0;
  uint16_t fNextRow = 0;
  uint32_t fPendingRepeats = 0;
  GDitherMatrix* fMatrix;
  uint8_t fMatrixWidth = 0;
  uint8_t fMatrixHeight = 0;
  uint8_t fPhaseX = 0;
  int32_t fPhaseY = 0;
  GGrayConverter fConverter;
  std::vector<uint8_t> fThresholds;  // one matrix row, as wide as the matrix
};
