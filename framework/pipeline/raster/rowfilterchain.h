// The raster chain of one image: bitmap source, optional scaler or placer,
// clipper and halftoner, and the encoder the device chose.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/pipeline/raster/bitmap.h"
#include "framework/pipeline/raster/rasterbridge.h"
#include "framework/pipeline/raster/rowfilter.h"

class GClip;
class GDitherMatrix;
class GRowEncoder;

// The first filter: rows x0..x1 of the bitmap, in a source mode (0, 1 and 4
// deliver 24-bit pixels as gray; 1 and 4 complement; 3 gives red, green,
// blue order).
class GBitmapRowSource : public GRowFilter {
 public:
  GBitmapRowSource(int32_t mode, const GRasterRect& source, const GBitmap& bitmap);
  ~GBitmapRowSource() override;
  int32_t ReadRow(uint8_t* buffer, uint16_t& rowNumber, uint32_t& length, uint8_t& repeatCount,
                  uint8_t& rowCount) override;
  void SkipRows(uint16_t count) override;
  int32_t Start() override;
  uint32_t GetMaxRowBytes() override { return fMaxRowBytes; }
  GRasterRect GetBounds() override { return fSource; }
  uint8_t GetBitsPerPixel() override { return fBitsPerPixel; }
  const GPaletteTable* GetPalette() override;

 private:
  GBitmap fBitmap;  // shares the caller's pixels for the chain's life
  GRasterRect fSource;
  int16_t fCurrentRow;
  uint16_t fOutputRow = 0;
  uint8_t fBitsPerPixel;
  int32_t fGray = 0;
  int32_t fMode;
  GPaletteHolder fInvertedPalette;
};

class GRowFilterChain : public GRowFilter {
 public:
  // Builds and starts the chain (see BuildRowFilterChain).
  GRowFilterChain(const GRasterRect& source, GRasterRect* destination, const GClip* clip,
                  const GBitmap& bitmap, int32_t sourceMode, int32_t halftoneMode,
                  GDitherMatrix* matrix, std::unique_ptr<GRowEncoder> encoder, int32_t force,
                  GGrayConverter converter);
  ~GRowFilterChain() override;
  int32_t ReadRow(uint8_t* buffer, uint16_t& rowNumber, uint32_t& length, uint8_t& repeatCount,
                  uint8_t& rowCount) override;
  void SkipRows(uint16_t count) override;

  // The filters in chain order (source first), for inspection.
  const std::vector<GRowFilter*>& Filters() const { return fOrder; }

 private:
  void Link(std::unique_ptr<GRowFilter> filter);

  std::vector<std::unique_ptr<GRowFilter>> fOwned;
  std::vector<GRowFilter*> fOrder;
};

// Builds the chain of one image. The destination is overwritten with the
// clipped rectangle when a clipper joins the chain. Halftone mode 0 scales
// (and clips) only when the image shrinks or force is 1; mode 1 always
// scales and halftones; mode 2 halftones when bits x source area exceeds
// the destination area; other modes add nothing. The chain owns the encoder.
std::unique_ptr<GRowFilterChain> BuildRowFilterChain(const GRasterRect& source,
                                                     GRasterRect* destination, const GClip* clip,
                                                     const GBitmap& bitmap, int32_t sourceMode,
                                                     int32_t halftoneMode, GDitherMatrix* matrix,
                                                     std::unique_ptr<GRowEncoder> encoder,
                                                     int32_t force, GGrayConverter converter);
