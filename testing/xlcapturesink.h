// A sink for PCL XL streams that keeps every byte it is given, records the
// size of each hand-over, and can fail from a chosen hand-over on.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/pdl/pclxl/xlstream.h"

class XLCaptureSink : public XLStreamSink {
 public:
  // failFrom: the 1-based hand-over that fails and every one after it; 0 never.
  // failCode: what a failing hand-over answers (any non-zero code).
  explicit XLCaptureSink(uint32_t failFrom = 0, int16_t failCode = -1)
      : fFailFrom(failFrom), fFailCode(failCode) {}

  int16_t WriteBuffer(XLStream& stream, uint32_t, const uint8_t* start, uint32_t count) override {
    ++fCalls;
    fCounts.push_back(count);
    stream.fPosition = stream.fBuffer.get();
    stream.fFree = static_cast<int32_t>(stream.fSize);
    if (fFailFrom != 0 && fCalls >= fFailFrom) return fFailCode;
    fBytes.insert(fBytes.end(), start, start + count);
    return 0;
  }

  std::vector<uint8_t> fBytes;
  std::vector<uint32_t> fCounts;
  uint32_t fCalls = 0;
  uint32_t fFailFrom;
  int16_t fFailCode;
};
