// Compresses a whole image from the chain into one JPEG stream.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/pipeline/raster/rowfilter.h"

class GJpegRowEncoder : public GRowEncoder {
 public:
  GJpegRowEncoder(uint16_t unit, int32_t invert);
  ~GJpegRowEncoder() override;

  // Compresses every row of next in one call. Reports as length the output
  // size so far, as row number the rows written, and raises rowCount by one
  // per row written. A library error, an image that ends early or a full
  // output ends the image with length 0.
  int32_t ReadRow(uint8_t* buffer, uint16_t& rowNumber, uint32_t& length, uint8_t& repeatCount,
                  uint8_t& rowCount) override;
  int32_t Start() override;
  uint32_t GetMaxRowBytes() override { return 0; }

  // Compressed bytes go to buffer, at most capacity of them; more is an error.
  void SetJpegOutput(uint8_t* buffer, uint32_t capacity);
  // Compressed bytes are appended to sink, which grows as needed.
  void SetJpegOutput(std::vector<uint8_t>* sink);
  uint32_t GetJpegOutputSize() const { return fOutputSize; }
  bool IsDone() const { return fDone != 0; }

  struct Compressor;  // the library's state, kept out of this header

 private:
  friend struct JpegDestination;
  // Appends compressed bytes to the output; false when they do not fit.
  bool Emit(const uint8_t* data, uint32_t size);
  void Abort();
  // Runs the library over every row; errors leave through the recovery point.
  void Compress(uint8_t& rowCount);

  std::vector<uint8_t> fRaw;
  int32_t fDone = 0;
  uint16_t fRowsCompressed = 0;
  int32_t fCompressing = 0;
  std::unique_ptr<Compressor> fCompressor;
  uint8_t* fOutput = nullptr;
  uint32_t fCapacity = 0;
  std::vector<uint8_t>* fSink = nullptr;
  uint32_t fOutputSize = 0;
};
