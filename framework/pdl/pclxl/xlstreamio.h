// Byte placement under the room rule, shared by the writer's own units.
#pragma once

#include <cstdint>

#include "framework/pdl/pclxl/xlstream.h"
#include "support/lebytes.h"

namespace xlio {

// Hands the used bytes to the sink and empties the buffer. A failed hand-over
// fails the stream.
void Drain(XLStream& s);

// Writes one item of `n` bytes (a tag, a scalar or one component). It is never
// split between two sink calls unless the buffer itself is smaller than it.
void PutItem(XLStream& s, const uint8_t* bytes, uint32_t n);

// Writes `count` bytes as a run, in as many pieces as the buffer needs.
void PutRun(XLStream& s, const uint8_t* bytes, uint64_t count);

inline void PutByte(XLStream& s, uint8_t v) { PutItem(s, &v, 1); }

inline void Put16(XLStream& s, uint16_t v) {
  uint8_t b[2];
  StoreU16(b, v);
  PutItem(s, b, 2);
}
inline void Put32(XLStream& s, uint32_t v) {
  uint8_t b[4];
  StoreU32(b, v);
  PutItem(s, b, 4);
}

// Writes `count` elements of `width` bytes each; `encode(i, out)` stores element i.
// Whole elements are copied per piece; the sink is called when none fits.
template <typename Encode>
void PutElements(XLStream& s, uint64_t count, uint32_t width, Encode encode) {
  uint64_t i = 0;
  while (i < count && s.fStatus == kXLNoError) {
    if (width > s.fSize) {  // a buffer smaller than one element: byte by byte
      uint8_t tmp[4];
      encode(i, tmp);
      PutRun(s, tmp, width);
      ++i;
      continue;
    }
    if (s.fFree < static_cast<int32_t>(width)) {
      Drain(s);
      continue;
    }
    uint64_t fit = static_cast<uint64_t>(s.fFree) / width;
    uint64_t k = count - i < fit ? count - i : fit;
    for (uint64_t j = 0; j < k; ++j, ++i) {
      encode(i, s.fPosition);
      s.fPosition += width;
    }
    s.fFree -= static_cast<int32_t>(k * width);
    s.fCount += k * width;
  }
}

}  // namespace xlio
