// Raster image and pattern writers of the PCL XL device.
//
// Image bytes: [SetColorSpace] SetCursor BeginImage
//              (ReadImage embedded-rows)* EndImage
// A raster pattern uses BeginRastPattern, ReadRastPattern and EndRastPattern.
#include "framework/pdl/pclxl/xlimage.h"

#include <cstring>

#include "framework/pdl/pclxl/xlencoders.h"
#include "framework/pdl/pclxl/xlenums.h"

namespace {

// A starting size only: XLRasterBlockWriter::Grow doubles it until a block is larger than the
// longest row.
constexpr uint32_t kFirstBlockSize = 16384;
constexpr int32_t kJpegMinSide = 40;
constexpr int32_t kJpegMinPerimeter = 100;
constexpr uint32_t kSharpStepBin = 224;  // steps of 224..255 count as sharp
constexpr uint32_t kSharpStepLimit = 230;

}  // namespace

XLRasterEncoding XLChooseRasterEncoding(uint16_t rasterMethod, bool supportsClass21,
                                        bool colourOutput, bool passesJpegTest, bool pattern) {
  if (pattern) return {XLRowEncoderKind::kPlain, kXLNoCompression};
  // Without class 2.1 support, methods other than 0 and 1 turn into run length before the switch,
  // so a setting of 512 cannot reach the JPEG branch then.
  if (rasterMethod != 0 && rasterMethod != 1 && !supportsClass21) rasterMethod = 1;
  switch (rasterMethod) {
    case 4:
      return {XLRowEncoderKind::kDeltaRow, kXLDeltaRowCompression};
    case 1:
    case 2:
      return {XLRowEncoderKind::kRunLength, kXLRLECompression};
    case 8:
    case 16:
      return {XLRowEncoderKind::kAdaptive, kXLAdaptiveCompression};
    case 512:
      if (colourOutput && passesJpegTest) return {XLRowEncoderKind::kJpeg, kXLJPEGCompression};
      return {XLRowEncoderKind::kDeltaRow, kXLDeltaRowCompression};
    default:
      return {XLRowEncoderKind::kPlain, kXLNoCompression};
  }
}

XLRasterColour XLChooseRasterColour(bool colourOutput, bool noDeviceHalftoning,
                                    uint16_t xResolution, uint16_t yResolution) {
  if (colourOutput) return {3, 0};
  // A resolution of 1200 in either direction has the same effect as noDeviceHalftoning. Colour
  // output has already returned and ignores all three.
  bool off = noDeviceHalftoning || xResolution == 1200 || yResolution == 1200;
  return {0, off ? 0u : 2u};
}

bool XLUseJpeg(const XLJpegProbe& p) {
  if (p.sourceWidth <= kJpegMinSide || p.sourceHeight <= kJpegMinSide) return false;
  if (p.bitmapWidth <= kJpegMinSide || p.bitmapHeight <= kJpegMinSide) return false;
  // Applies on top of the side limits: 50 by 50 passes both of those but adds up to 100 and is
  // refused.
  if (p.bitmapWidth + p.bitmapHeight <= kJpegMinPerimeter) return false;
  if (p.bitsPerPixel != 24) return false;
  // Rows are sampled only for a setting of 0 and when a reader is given; otherwise size and depth
  // alone decide.
  if (p.rasterMethodSetting != 0) return true;
  if (!p.readRow) return true;
  // Samples rows at even distances: a height of 800 gives a step of 50 and 16 rows.
  int32_t step = p.bitmapHeight / 16;
  if (step < 1) step = 1;
  uint32_t histogram[256] = {};
  std::vector<uint8_t> row;
  for (int32_t y = 0; y < p.bitmapHeight; y += step) {
    row.clear();
    // A row that cannot be read or is too short is passed over, and counts neither for nor against
    // JPEG.
    if (!p.readRow(y, row) || row.size() < static_cast<size_t>(p.bitmapWidth) * 3) continue;
    for (int32_t x = 1; x < p.bitmapWidth; ++x) {
      for (int c = 0; c < 3; ++c) {
        // Compares each channel with the pixel to its left; the absolute difference is at most 255
        // and fits the histogram.
        int d = static_cast<int>(row[x * 3 + c]) - static_cast<int>(row[(x - 1) * 3 + c]);
        ++histogram[d < 0 ? -d : d];
      }
    }
    // The histogram grows over all rows, so the sum is taken afresh after each one and can stop
    // early. An edge from black to white adds 3, one per channel, so 77 of them (231) rule JPEG
    // out.
    uint32_t sharp = 0;
    for (uint32_t b = kSharpStepBin; b < 256; ++b) sharp += histogram[b];
    if (sharp >= kSharpStepLimit) return false;
  }
  return true;
}

uint8_t XLPatternScale(uint16_t yResolution, uint32_t firstValue, bool patternScaling,
                       uint32_t secondValue) {
  if (firstValue != 0 || (patternScaling && secondValue == 0)) {
    // 600 dpi gives 4 and 1200 gives 8.
    return static_cast<uint8_t>(yResolution / 150);
  }
  return 1;
}

int32_t XLPatternSide(uint8_t scale, int32_t width, int32_t height) {
  // 64 bits keep the product of scale and side from overflowing before the smaller one is capped.
  int64_t w = static_cast<int64_t>(scale) * width;
  int64_t h = static_cast<int64_t>(scale) * height;
  int64_t side = w < h ? w : h;
  return side > INT32_MAX ? INT32_MAX : static_cast<int32_t>(side);
}

bool XLBeginRaster(XLStream& s, const XLRasterHead& h) {
  if (s.fStatus != kXLNoError) return false;
  // All sizes are checked before the cursor or the begin operator goes out, and before they are
  // narrowed to 16 bits.
  for (uint32_t v : {h.sourceWidth, h.sourceHeight, h.destWidth, h.destHeight}) {
    if (!XLCheckCount(s, v)) return false;
  }
  XLSetCursor(s, h.destLeft, h.destTop);
  auto u16 = [](uint32_t v) { return static_cast<uint16_t>(v); };
  if (h.pattern) {
    XLBeginRastPattern(s, h.colorMapping, h.colorDepth, u16(h.sourceWidth), u16(h.sourceHeight),
                       u16(h.destWidth), u16(h.destHeight), h.patternId, kXLTempPattern);
  } else {
    XLBeginImage(s, h.colorMapping, h.colorDepth, u16(h.sourceWidth), u16(h.sourceHeight),
                 u16(h.destWidth), u16(h.destHeight));
  }
  return s.fStatus == kXLNoError;
}

XLRasterBlockWriter::XLRasterBlockWriter(XLStream& s, bool pattern, uint8_t compressMode,
                                         uint32_t largestRow)
    : fStream(s),
      fPattern(pattern),
      fCompressMode(compressMode),
      fLargest(0),
      fBlockSize(kFirstBlockSize) {
  Grow(largestRow);
}

void XLRasterBlockWriter::Grow(uint32_t largestRow) {
  // The empty test makes the constructor's call allocate the block even for a largest row of 0.
  if (largestRow <= fLargest && !fBlock.empty()) return;
  if (largestRow > fLargest) fLargest = largestRow;
  // Every block must take at least one row.
  while (fBlockSize <= fLargest && fBlockSize < 0x80000000u) fBlockSize *= 2;
  fBlock.resize(fBlockSize);
}

void XLRasterBlockWriter::AddRow(const uint8_t* bytes, uint32_t count, uint32_t sourceRows) {
  if (fStream.fStatus != kXLNoError) return;
  if (count > fLargest) {
    // A row longer than announced: close the block that cannot take it, then grow.
    if (fUsed + count > fBlockSize) WriteBlock();
    Grow(count);
  }
  // sourceRows can exceed the rows of bytes added, so the row count may fill up before the bytes
  // do.
  if (static_cast<uint64_t>(fBlockRows) + sourceRows > kXLMaxCount) WriteBlock();
  if (static_cast<uint64_t>(fUsed) + count > fBlockSize) {
    XLSetError(fStream, kXLBufferOverflow);  // a row beyond 2 GB
    return;
  }
  if (count > 0) std::memcpy(fBlock.data() + fUsed, bytes, count);
  fUsed += count;
  fBlockRows += sourceRows;
  // Writes as soon as another longest row might not fit. With 5000-byte rows and 16384 bytes, the
  // third row triggers it: 15000 + 5000.
  if (static_cast<uint64_t>(fUsed) + fLargest >= fBlockSize) WriteBlock();
}

void XLRasterBlockWriter::WriteBlock() {
  // Rows without bytes still count, so only a block with neither is skipped.
  if (fBlockRows == 0 && fUsed == 0) return;
  if (!XLCheckCount(fStream, fStartLine) || !XLCheckCount(fStream, fBlockRows)) return;
  auto start = static_cast<uint16_t>(fStartLine);
  auto rows = static_cast<uint16_t>(fBlockRows);
  if (fPattern) {
    XLReadRastPattern(fStream, start, rows, fCompressMode);
  } else {
    XLReadImage(fStream, start, rows, fCompressMode);
  }
  XLWriteEmbeddedLength(fStream, fUsed);
  XLWriteRawBytes(fStream, fBlock.data(), fUsed);
  fStartLine += fBlockRows;
  fBlockRows = 0;
  fUsed = 0;
}

void XLRasterBlockWriter::Finish() {
  // The last rows are usually still buffered and must go out before the end operator.
  WriteBlock();
  if (fPattern) {
    XLEndRastPattern(fStream);
  } else {
    XLEndImage(fStream);
  }
}

void XLWriteJpegImage(XLStream& s, uint32_t rows, const uint8_t* jpeg, uint32_t count) {
  if (s.fStatus != kXLNoError || !XLCheckCount(s, rows)) return;
  // The whole JPEG is one block from row 0, and the image is ended here, so no XLRasterBlockWriter
  // takes part.
  XLReadImage(s, 0, static_cast<uint16_t>(rows), kXLJPEGCompression);
  XLWriteEmbeddedLength(s, count);
  XLWriteRawBytes(s, jpeg, count);
  XLEndImage(s);
}
