/*
 * Passes raster rows along a filter chain and resizes them by repeating or dropping rows and
 * pixels, without blending. Start fixes the sizes and directions; ReadRow then lets VerticalStep
 * choose the source row and its repeat count, fetches that row, resamples it with ScaleRow and
 * numbers it from a running counter. The vertical position is a carry that VerticalStep and
 * SkipRows both advance by the same ratio. Start has to run first, since the other scaler methods
 * rely on the sizes it sets.
 */
#include "framework/pipeline/raster/rowscaler.h"

#include <algorithm>
#include <cstring>

int32_t GRowPlacer::ReadRow(uint8_t* buffer, uint16_t& rowNumber, uint32_t& length,
                            uint8_t& repeatCount, uint8_t& rowCount) {
  return fNext ? fNext->ReadRow(buffer, rowNumber, length, repeatCount, rowCount) : 0;
}

int32_t GRowScaler::Start() {
  if (!fNext) return 0;
  fStarted = 1;
  fSource = fNext->GetBounds();
  fSourceWidth = uint16_t(std::max(0, fSource.Width()));
  fSourceHeight = uint16_t(std::max(0, fSource.Height()));
  fDestinationWidth = uint16_t(std::max(0, fDestination.Width()));
  fDestinationHeight = uint16_t(std::max(0, fDestination.Height()));
  fBitsPerPixel = fNext->GetBitsPerPixel();
  fNextMaxRow = fNext->GetMaxRowBytes();
  fScaleX = fSourceWidth != fDestinationWidth;
  fScaleY = fSourceHeight != fDestinationHeight;
  fReduceX = fSourceWidth > fDestinationWidth;
  fReduceY = fSourceHeight > fDestinationHeight;
  // With the carry at the source height the first reduction step is 1, so source row 0 is read and
  // nothing is skipped before it.
  fVerticalCarry = fReduceY ? fSourceHeight : 0;
  fHorizontalAccumulator = fSourceWidth;
  fMaxRowBytes = (uint32_t(fBitsPerPixel) * fDestinationWidth + 7) / 8;
  // Rows of depths the scaler does not convert pass unchanged.
  fMaxRowBytes = std::max(fMaxRowBytes, fNextMaxRow);
  // The extra byte keeps the vector non-empty, so data() is usable even when the next filter's
  // largest row is zero bytes.
  if (fScaleX) fSourceRow.assign(fNextMaxRow + 1, 0);
  fOutputRow = 0;
  return 1;
}

uint32_t GRowScaler::VerticalStep() {
  const uint32_t src = fSourceHeight, dst = fDestinationHeight;
  if (dst == 0 || src == 0) return 1;
  if (fReduceY) {
    // From 10 rows to 4 the carry starts at 10 and k runs 1, 2, 3, 2, which reads source rows 0,
    // 2, 5 and 7. The new carry stays between 1 and dst.
    uint32_t k = (src - fVerticalCarry + dst) / dst;
    fVerticalCarry = uint16_t(k * dst - src + fVerticalCarry);
    if (k > 1) fNext->SkipRows(uint16_t(k - 1));
    return 1;
  }
  // From 4 rows to 10 the repeats run 3, 2, 3, 2: rounding 10 / 4 up leaves a carry of 2, which
  // shortens the next row's share to 8.
  uint32_t a = dst - fVerticalCarry;
  fVerticalCarry = 0;
  uint32_t repeat = a / src;
  if (a % src != 0) {
    ++repeat;
    fVerticalCarry = uint16_t(src - a % src);
  }
  return repeat;
}

int32_t GRowScaler::ReadRow(uint8_t* buffer, uint16_t& rowNumber, uint32_t& length,
                            uint8_t& repeatCount, uint8_t& rowCount) {
  if (fHeldRepeats > 0) {
    // The rest of a row that stands for more destination rows than one
    // repeat count can say.
    if (fHeldLength) std::memcpy(buffer, fHeldRow.data(), fHeldLength);
    uint32_t now = std::min<uint32_t>(fHeldRepeats, 255);
    fHeldRepeats -= now;
    length = fHeldLength;
    repeatCount = uint8_t(now);
    rowCount = 1;
    rowNumber = fOutputRow;
    fOutputRow = uint16_t(fOutputRow + now);
    return 0;
  }
  uint32_t repeat = fScaleY ? VerticalStep() : 1;
  // Scaling cannot be done in place, so the source row goes to its own buffer and ScaleRow writes
  // the caller's.
  uint8_t* target = fScaleX ? fSourceRow.data() : buffer;
  uint16_t number = 0;
  uint32_t got = 0;
  uint8_t nextRepeat = 1;
  int32_t status = fNext->ReadRow(target, number, got, nextRepeat, rowCount);
  if (status != 0) return status;
  // The scaler never ends the image: past the last source row it delivers
  // the bytes still in its buffer.
  if (got == 0) got = fNextMaxRow;
  length = got;
  if (fScaleX) {
    uint32_t scaled = ScaleRow(target, buffer);
    length = scaled ? scaled : got;
    // An image of empty rows has no buffers: nothing to copy.
    if (!scaled && got) std::memcpy(buffer, target, got);
  }
  // A repeat of 600 goes out as 255 now, then 255 and 90 from the held copy, before another source
  // row is read.
  if (repeat > 255) {
    fHeldRow.resize(std::max<size_t>(fHeldRow.size(), std::max(fMaxRowBytes, length)));
    if (length) std::memcpy(fHeldRow.data(), buffer, length);
    fHeldLength = length;
    fHeldRepeats = repeat - 255;
    repeat = 255;
  }
  repeatCount = uint8_t(repeat);
  rowNumber = fOutputRow;
  fOutputRow = uint16_t(fOutputRow + repeat);
  return 0;
}

void GRowScaler::SkipRows(uint16_t count) {
  fOutputRow = uint16_t(fOutputRow + count);
  if (!fNext) return;
  if (!fScaleY || fDestinationHeight == 0) {
    fNext->SkipRows(count);
    return;
  }
  const int64_t src = fSourceHeight, dst = fDestinationHeight, n = count;
  int64_t k;
  if (fReduceY) {
    // This is VerticalStep's sum over n rows at once: 10 to 4 with n = 2 gives k = 3 and carry 2,
    // the same as two single steps.
    k = (n * src - fVerticalCarry + dst) / dst;
    fVerticalCarry = uint16_t(k * dst - n * src + fVerticalCarry);
  } else {
    // When enlarging, a skip may end inside a source row. From 4 to 10 with n = 2, m is 8, so no
    // source row is skipped and the next step repeats row 0 once.
    int64_t m = n * src + fVerticalCarry;
    k = m / dst;
    fVerticalCarry = uint16_t(m % dst);
  }
  while (k > 0) {
    uint16_t step = uint16_t(std::min<int64_t>(k, 0xFFFF));
    fNext->SkipRows(step);
    k -= step;
  }
}

namespace {

// Nearest-neighbour resampling of one row of packed pixels at 1, 4 or 8
// bits; the source pixel i is read by get(i) and written by put(o, value).
template <class Get, class Put>
void ScaleFixed(uint32_t srcWidth, uint32_t dstWidth, Get get, Put put) {
  // Rounding up lets the last pixel reach the full width: 3 to 10 gives 218454, and three steps
  // pass 10.0, where 218453 would stop at 9 pixels.
  const uint32_t step = uint32_t((uint64_t(dstWidth) * 65536 + srcWidth - 1) / srcWidth);
  uint32_t acc = 0;
  uint32_t o = 0;
  uint32_t i = 0;
  while (i < srcWidth && o < dstWidth) {
    uint32_t h = acc >> 16;
    acc += step;
    uint32_t grown = (acc >> 16) - h;
    uint32_t value = get(i);
    ++i;
    uint32_t times = std::max<uint32_t>(grown, 1);
    for (uint32_t t = 0; t < times && o < dstWidth; ++t) put(o++, value);
    if (grown == 0) {
      // Drop source pixels until the integer part grows.
      while (i < srcWidth) {
        uint32_t before = acc >> 16;
        acc += step;
        ++i;
        if ((acc >> 16) != before) break;
      }
    }
  }
}

}  // namespace

uint32_t GRowScaler::ScaleRow(const uint8_t* src, uint8_t* out) const {
  const uint32_t sw = fSourceWidth, dw = fDestinationWidth;
  if (sw == 0 || dw == 0) return 0;
  switch (fBitsPerPixel) {
    case 1:
      // The writer only ORs bits in, so old buffer contents must be cleared first.
      std::memset(out, 0, (dw + 7) / 8);
      ScaleFixed(
          sw, dw, [src](uint32_t i) { return uint32_t(src[i >> 3] >> (7 - (i & 7))) & 1; },
          [out](uint32_t o, uint32_t v) { out[o >> 3] |= uint8_t(v << (7 - (o & 7))); });
      return (dw + 7) / 8;
    case 4:
      std::memset(out, 0, (dw + 1) / 2);
      ScaleFixed(
          sw, dw, [src](uint32_t i) { return uint32_t(src[i >> 1] >> ((i & 1) ? 0 : 4)) & 15; },
          [out](uint32_t o, uint32_t v) { out[o >> 1] |= uint8_t(v << ((o & 1) ? 0 : 4)); });
      return (dw + 1) / 2;
    case 8:
      ScaleFixed(
          sw, dw, [src](uint32_t i) { return uint32_t(src[i]); },
          [out](uint32_t o, uint32_t v) { out[o] = uint8_t(v); });
      return dw;
    case 24: {
      // A local copy, so that each row starts from the same phase.
      uint32_t acc = fHorizontalAccumulator;
      uint32_t p = 0;
      uint32_t o = 0;
      if (!fReduceX) {
        // From 4 pixels to 10 the counts are 3, 2, 3, 2.
        while (p < sw && o < dw) {
          uint32_t count = 0;
          uint32_t at = p;
          while (p == at) {
            if (acc >= dw) {
              ++p;
              acc -= dw;
            }
            acc += sw;
            ++count;
          }
          for (uint32_t t = 0; t < count && o < dw; ++t, ++o)
            std::memcpy(out + 3 * o, src + 3 * at, 3);
        }
      } else {
        // From 10 pixels to 4 this copies source pixels 0, 1, 3 and 6.
        for (; o < dw && p < sw; ++o) {
          std::memcpy(out + 3 * o, src + 3 * p, 3);
          while (acc <= sw) {
            ++p;
            acc += dw;
          }
          acc -= sw;
        }
      }
      return 3 * o;
    }
    default:
      // Zero tells ReadRow to deliver the source row unscaled.
      return 0;
  }
}
