// Raster images and raster patterns in PCL XL: the choice of compression and
// halftoning, the JPEG test, the image head, and the ReadImage blocks built
// from rows that a row encoder has already encoded.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "framework/pdl/pclxl/xlstream.h"

// Which row encoder writes an image's rows.
enum class XLRowEncoderKind { kPlain, kRunLength, kDeltaRow, kAdaptive, kJpeg };

struct XLRasterEncoding {
  XLRowEncoderKind encoder;
  uint8_t compressMode;
};

// The encoder and CompressMode for a raster method. Patterns are always plain.
// Methods other than 0 and 1 count as 1 when the protocol lacks class 2.1.
// Method 512 uses JPEG only in colour and when the image passed the JPEG test.
XLRasterEncoding XLChooseRasterEncoding(uint16_t rasterMethod, bool supportsClass21,
                                        bool colourOutput, bool passesJpegTest, bool pattern);

// Colour components and halftone mode of the row-filter chain.
struct XLRasterColour {
  uint32_t components;    // 3 in colour, 0 for gray
  uint32_t halftoneMode;  // 0 none, 2 with the device's dither matrix
};
XLRasterColour XLChooseRasterColour(bool colourOutput, bool noDeviceHalftoning,
                                    uint16_t xResolution, uint16_t yResolution);

// The JPEG test over an image: size and depth, and (when the raster method
// setting is 0) whether sampled rows look continuous-tone.
struct XLJpegProbe {
  int32_t sourceWidth = 0, sourceHeight = 0;  // the source rectangle
  int32_t bitmapWidth = 0, bitmapHeight = 0;  // the bitmap's own bounds
  uint32_t bitsPerPixel = 0;
  uint16_t rasterMethodSetting = 0;
  // Reads row y of the bitmap as 3-byte pixels into `row` (bitmapWidth pixels);
  // answers false when the row cannot be read whole.
  std::function<bool(int32_t y, std::vector<uint8_t>& row)> readRow;
};
bool XLUseJpeg(const XLJpegProbe& probe);

// The scale of a downloaded pattern and its square destination side.
uint8_t XLPatternScale(uint16_t yResolution, uint32_t firstValue, bool patternScaling,
                       uint32_t secondValue);
int32_t XLPatternSide(uint8_t scale, int32_t width, int32_t height);

// The head of an image or raster pattern.
struct XLRasterHead {
  bool pattern = false;
  int16_t patternId = 0;
  uint8_t colorMapping = 0;
  uint8_t colorDepth = 0;
  uint32_t sourceWidth = 0, sourceHeight = 0;  // the rows as encoded
  uint32_t destWidth = 0, destHeight = 0;
  int16_t destLeft = 0, destTop = 0;
};

// SetCursor at the destination, then BeginImage or BeginRastPattern (persistence
// temporary). Sizes beyond 16 bits fail the stream and write nothing.
bool XLBeginRaster(XLStream& s, const XLRasterHead& head);

// Gathers encoded rows into ReadImage (or ReadRastPattern) blocks of up to
// 16,384 bytes, or more when one row is longer, and ends the image.
class XLRasterBlockWriter {
 public:
  XLRasterBlockWriter(XLStream& s, bool pattern, uint8_t compressMode, uint32_t largestRow);
  // One encoded row that stands for `sourceRows` rows of the image.
  void AddRow(const uint8_t* bytes, uint32_t count, uint32_t sourceRows = 1);
  // Writes the open block and EndImage or EndRastPattern.
  void Finish();
  uint32_t BlockSize() const { return fBlockSize; }

 private:
  void Grow(uint32_t largestRow);
  void WriteBlock();

  XLStream& fStream;
  bool fPattern;
  uint8_t fCompressMode;
  uint32_t fLargest;
  uint32_t fBlockSize;
  std::vector<uint8_t> fBlock;
  uint32_t fUsed = 0;
  uint32_t fStartLine = 0;
  uint32_t fBlockRows = 0;
};

// The whole JPEG-compressed image as one block: ReadImage (StartLine 0, all
// rows, JPEG), the compressed bytes as embedded data, EndImage.
void XLWriteJpegImage(XLStream& s, uint32_t rows, const uint8_t* jpeg, uint32_t count);
