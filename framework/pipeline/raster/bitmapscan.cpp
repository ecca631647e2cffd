// Scan-line delivery and depth reduction of bitmaps.
#include <algorithm>
#include <cstring>
#include <vector>

#include "framework/pipeline/raster/bitmap.h"
#include "support/lebytes.h"

namespace {

// A channel value scaled to 0-255 with rounding, so that full scale maps to
// 255 exactly at every width (5 bits: (v x 255 + 15) / 31).
inline uint32_t Channel(uint32_t pixel, const GChannelMask& m) {
  // A channel of 0 bits reads as 0 and one of 8 bits needs no scaling. Others are scaled against
  // their largest value: 16 in a 5-bit channel gives (16 x 255 + 15) / 31 = 132.
  uint32_t v = (pixel & m.mask) >> m.shift;
  if (m.bits == 8 || m.bits == 0) return m.bits ? v & 0xFF : 0;
  // The arithmetic is 64-bit because a channel wider than 24 bits can overflow 32 bits when
  // multiplied by 255.
  uint64_t full = (m.bits >= 32 ? 0xFFFFFFFFull : ((1ull << m.bits) - 1));
  return uint32_t((uint64_t(v) * 255 + full / 2) / full);
}

// Copies bits [from, from + count) of src to dst starting at the top bit.
void CopyBits(const uint8_t* src, uint32_t from, uint32_t count, uint8_t* dst) {
  // The count must be at least 1, since from + count - 1 is unsigned; GetScanLine returns before
  // this for an empty span.
  const uint32_t bytes = (count + 7) / 8;
  const uint32_t first = from / 8;
  const uint32_t shift = from % 8;
  const uint32_t lastSrc = (from + count - 1) / 8;  // last byte holding span bits
  for (uint32_t i = 0; i < bytes; ++i) {
    uint32_t hi = src[first + i];
    // The byte after the last one holding span bits is taken as 0 and not read, as it may lie
    // beyond the row's data.
    uint32_t lo = first + i + 1 <= lastSrc ? src[first + i + 1] : 0;
    // Two neighbouring bytes form a 16-bit window that is shifted left and cut to its upper byte.
    // From bit 3, 00011011 10000001 gives 11011100.
    dst[i] = uint8_t(((hi << 8 | lo) << shift) >> 8);
  }
  // Clears the bits past the span in the last byte: with a count of 9 only the top bit of the
  // second byte is kept.
  if (count % 8) dst[bytes - 1] &= uint8_t(0xFF << (8 - count % 8));
}

// Swaps packed pixels in place from both ends inward. The pixel size must divide 8 so that no
// pixel crosses a byte, and the count must be at least 1 because count - 1 is unsigned. Padding
// after the last pixel stays where it is.
void ReverseBits(uint8_t* buf, uint32_t count, uint32_t bitsPerPixel) {
  auto get = [&](uint32_t i) -> uint32_t {
    uint32_t bit = i * bitsPerPixel;
    return (buf[bit / 8] >> (8 - bitsPerPixel - bit % 8)) & ((1u << bitsPerPixel) - 1);
  };
  auto set = [&](uint32_t i, uint32_t v) {
    uint32_t bit = i * bitsPerPixel;
    // Pixel 0 sits in the highest bits: at 4 bits a pixel, pixel 0 is shifted by 4 and pixel 1 by
    // 0.
    uint32_t sh = 8 - bitsPerPixel - bit % 8;
    uint8_t mask = uint8_t(((1u << bitsPerPixel) - 1) << sh);
    buf[bit / 8] = uint8_t((buf[bit / 8] & ~mask) | (v << sh));
  };
  for (uint32_t a = 0, b = count - 1; a < b; ++a, --b) {
    uint32_t va = get(a), vb = get(b);
    set(a, vb);
    set(b, va);
  }
}

// Three-byte pixels with their first and third bytes swapped, four pixels
// a step through a local block (so that the compiler need not fear the two
// rows overlap byte by byte).
void SwapOuterBytes(const uint8_t* s, uint8_t* out, uint32_t count) {
  uint32_t i = 0;
  for (; i + 4 <= count; i += 4, s += 12, out += 12) {
    uint8_t b[12];
    std::memcpy(b, s, 12);
    const uint8_t o[12] = {b[2], b[1], b[0], b[5],  b[4],  b[3],
                           b[8], b[7], b[6], b[11], b[10], b[9]};
    std::memcpy(out, o, 12);
  }
  // Handles the up to three pixels left after the blocks of four; five pixels are one block and
  // one step here.
  for (; i < count; ++i, s += 3, out += 3) {
    const uint8_t b0 = s[0], b1 = s[1], b2 = s[2];
    out[0] = b2;
    out[1] = b1;
    out[2] = b0;
  }
}

// Exchanges whole pixels, so the bytes inside each keep their order. As in ReverseBits, the count
// must not be 0.
void ReversePixels(uint8_t* buf, uint32_t count, uint32_t size) {
  for (uint32_t a = 0, b = count - 1; a < b; ++a, --b)
    for (uint32_t k = 0; k < size; ++k) std::swap(buf[a * size + k], buf[b * size + k]);
}

}  // namespace

// Clips the span, finds the stored row, converts by depth and finally mirrors the result. The
// answer is the number of bytes written, which the caller's buffer must be able to hold; an empty
// span writes nothing and gives 0.
uint32_t GBitmapImp::GetScanLine(uint8_t* out, int32_t fromX, int32_t toX, int32_t row,
                                 int32_t form) const {
  const int32_t width = std::max(0, int32_t(fRight) - fLeft);
  const int32_t height = std::max(0, int32_t(fBottom) - fTop);
  fromX = std::max(fromX, 0);
  toX = std::min(toX, width);
  if (toX <= fromX) return 0;
  const uint32_t span = uint32_t(toX - fromX);
  const uint8_t bpp = GetBitsPerPixel();
  // Gray forms apply only where pixels are delivered as 24 bits, which includes 16 and 32 stored
  // bits. Lower depths give their packed pixels in every form.
  const bool gray = bpp == 24 && (form == 0 || form == 1 || form == 4);
  // For stored bytes and planes, form 3 delivers red first and the other colour forms blue first,
  // so whether to swap depends on both form and stored order. Stored 10, 20, 30 with order 0
  // becomes 30, 20, 10 in form 3 and stays as it is in form 2.
  const bool swap = form == 3 ? fOrder != 1 : fOrder == 1;
  const uint32_t length = gray ? span : GetRowBytes(fromX, toX);
  const uint8_t* p = nullptr;
  // Bottom-up images count from the other end: row 0 of 10 is stored row 9. If no address results,
  // the line is zeros of the usual length, so callers need no special case.
  if (row >= 0 && row < height) p = RowAddress(fBottomUp ? height - row - 1 : row);
  if (!p) {
    std::memset(out, 0, length);
    return length;
  }
  const bool standard = fLuminance == nullptr || fLuminance == StandardGrayConverter();
  // The value weighted 30 first, then 59, then 11.
  auto toGray = [&](uint32_t a30, uint32_t b59, uint32_t c11) -> uint8_t {
    // The weights add up to 100, so the result cannot exceed 255. Red 30, green 20 and blue 10
    // give 2190 / 100 = 21.
    if (standard) return uint8_t((30 * a30 + 59 * b59 + 11 * c11) / 100);
    return uint8_t(fLuminance(uint8_t(a30), uint8_t(b59), uint8_t(c11)));
  };
  const uint32_t x0 = uint32_t(fromX);
  // The choice is by bits per component, not by bits per pixel, because 16, 24 and 32 stored bits
  // and three 8-bit planes all count as 24 bits a pixel.
  switch (fBits) {
    case 1:
      if (fPlanes == 1) {
        CopyBits(p, x0, span, out);
      } else {
        // The three planes of a row follow one another, each fPaddedRowBytes long.
        const uint8_t* pl[3] = {p, p + fPaddedRowBytes, p + 2 * fPaddedRowBytes};
        if (swap) std::swap(pl[0], pl[2]);
        // Presets every nibble to 7, so an odd span ends in a low nibble of 7 instead of whatever
        // the buffer held.
        std::memset(out, 0x77, length);
        for (uint32_t i = 0; i < span; ++i) {
          uint32_t x = x0 + i;
          uint32_t bit = 7 - x % 8;
          // With plane bytes 10100000, 01100000 and 00100000, pixels 0, 1 and 2 become 4, 2 and 7,
          // giving the bytes 0x42 and 0x77.
          uint32_t v = ((pl[0][x / 8] >> bit) & 1) << 2 | ((pl[1][x / 8] >> bit) & 1) << 1 |
                       ((pl[2][x / 8] >> bit) & 1);
          uint8_t& b = out[i / 2];
          b = (i & 1) ? uint8_t((b & 0xF0) | v) : uint8_t((b & 0x0F) | v << 4);
        }
      }
      break;
    case 4:
      // Pixels 1 to 3 of 0x12 0x34 0x50 are 12 bits from bit 4 and come out as 0x23 0x40.
      CopyBits(p, x0 * 4, span * 4, out);
      break;
    case 8:
      if (fPlanes == 1) {
        std::memcpy(out, p + x0, span);
      } else {
        const uint8_t* pl[3] = {p, p + fPaddedRowBytes, p + 2 * fPaddedRowBytes};
        for (uint32_t i = 0; i < span; ++i) {
          uint8_t b0 = pl[0][x0 + i], b1 = pl[1][x0 + i], b2 = pl[2][x0 + i];
          if (gray) {
            out[i] = fOrder == 1 ? toGray(b0, b1, b2) : toGray(b2, b1, b0);
          } else if (swap) {
            out[3 * i] = b2, out[3 * i + 1] = b1, out[3 * i + 2] = b0;
          } else {
            out[3 * i] = b0, out[3 * i + 1] = b1, out[3 * i + 2] = b2;
          }
        }
      }
      break;
    case 24: {
      const uint8_t* s = p + 3 * x0;
      if (gray) {
        if (standard) {
          if (fOrder == 1) {
            for (uint32_t i = 0; i < span; ++i, s += 3)
              out[i] = uint8_t((30u * s[0] + 59u * s[1] + 11u * s[2]) / 100);
          } else {
            for (uint32_t i = 0; i < span; ++i, s += 3)
              out[i] = uint8_t((30u * s[2] + 59u * s[1] + 11u * s[0]) / 100);
          }
        } else {
          for (uint32_t i = 0; i < span; ++i, s += 3)
            out[i] = fOrder == 1 ? toGray(s[0], s[1], s[2]) : toGray(s[2], s[1], s[0]);
        }
      } else if (swap) {
        SwapOuterBytes(s, out, span);
      } else {
        std::memcpy(out, s, 3 * span);
      }
      break;
    }
    case 16:
    case 32: {
      const uint32_t size = fBits / 8;
      for (uint32_t i = 0; i < span; ++i) {
        const uint8_t* q = p + size * (x0 + i);
        // Pixels are loaded low byte first, then split by the masks. Bytes 0x00 0x84 make 0x8400,
        // which in 5-6-5 holds 16, 32 and 0 and scales to 132, 130 and 0.
        uint32_t px = size == 2 ? LoadU16(q) : LoadU32(q);
        uint32_t c1 = Channel(px, fMasks[0]), c2 = Channel(px, fMasks[1]),
                 c3 = Channel(px, fMasks[2]);
        if (gray) {
          out[i] = (fBits == 32 || fOrder == 1) ? toGray(c1, c2, c3) : toGray(c3, c2, c1);
        } else if (swap) {
          out[3 * i] = uint8_t(c1), out[3 * i + 1] = uint8_t(c2), out[3 * i + 2] = uint8_t(c3);
        } else {
          out[3 * i] = uint8_t(c3), out[3 * i + 1] = uint8_t(c2), out[3 * i + 2] = uint8_t(c1);
        }
      }
      break;
    }
    default:
      std::memset(out, 0, length);
      return length;
  }
  // Mirroring works on the finished output, since the stored row must not change. Gray is tested
  // first because it has one byte a pixel although bpp is 24; three-byte swaps would run past the
  // line.
  if (fMirrored && span > 1) {
    if (gray)
      ReversePixels(out, span, 1);
    else if (bpp == 1)
      ReverseBits(out, span, 1);
    else if (bpp == 4)
      ReverseBits(out, span, 4);
    else
      ReversePixels(out, span, bpp / 8);
  }
  return length;
}

// Works in two stages: up to 256 colours become 8-bit indices with a palette, and an 8-bit image
// with at most two palette entries becomes 1 bit. When neither applies, the result is a handle to
// the same implementation.
GBitmap GBitmap::Reduce() const {
  if (!fImp) return GBitmap();
  const uint8_t bpp = fImp->GetBitsPerPixel();
  // Compressed bytes are no pixels: such an image is expanded first.
  if (bpp < 8 || IsCompressed()) return *this;
  const GRasterRect b = fImp->GetBounds();
  const int32_t width = std::max(0, b.Width());
  const int32_t height = std::max(0, b.Height());
  GBitmap working = *this;
  if (bpp == 24) {
    // The product is 64-bit because two 16-bit extents can overflow 32 bits. The limit also keeps
    // both sides of a nonempty image within the int16_t bounds set below.
    if (int64_t(width) * height >= 32768) return *this;
    std::vector<uint8_t> colours;  // distinct colours, three bytes each as form 2 gives them
    std::vector<uint8_t> indices(size_t(width) * height);
    std::vector<uint8_t> row(size_t(width) * 3 + 1);
    size_t count = 0;
    for (int32_t y = 0; y < height; ++y) {
      // Reading through GetScanLine already applies bottom-up and mirrored storage, so the new
      // descriptions do not set those flags.
      fImp->GetScanLine(row.data(), 0, width, y, 2);
      for (int32_t x = 0; x < width; ++x) {
        const uint8_t* c = row.data() + 3 * x;
        // A linear search numbers colours in the order they first appear; the 257th distinct
        // colour ends the attempt, as an index must fit a byte.
        size_t k = 0;
        while (k < count && std::memcmp(colours.data() + 3 * k, c, 3) != 0) ++k;
        if (k == count) {
          if (count == 256) return *this;
          colours.insert(colours.end(), c, c + 3);
          ++count;
        }
        indices[size_t(y) * width + x] = uint8_t(k);
      }
    }
    // Form 2 gives the stored blue, green, red order: the palette wants red first.
    std::vector<uint8_t> rgb(colours.size());
    for (size_t k = 0; k < count; ++k) {
      rgb[3 * k] = colours[3 * k + 2];
      rgb[3 * k + 1] = colours[3 * k + 1];
      rgb[3 * k + 2] = colours[3 * k];
    }
    GBitmapDescription d;
    d.ownsData = 1;
    d.dataSize = uint32_t(indices.size());
    uint8_t* data = new uint8_t[indices.size() ? indices.size() : 1];
    std::memcpy(data, indices.data(), indices.size());
    d.data = data;
    d.right = int16_t(width);
    d.bottom = int16_t(height);
    d.bitsPerComponent = 8;
    d.palette = MakePalette(rgb.data(), uint32_t(count)).release();
    working = GBitmap(d);
  }
  // Borrowed from working, which must stay alive and unchanged while w and its palette are in use.
  GBitmapImp* w = working.fImp;
  const GPaletteTable* palette = w->GetPalette();
  // A 24-bit image with three or more colours ends here as its 8-bit form.
  if (!palette || PaletteCount(*palette) > 2 || w->GetBitsPerComponent() != 8 ||
      w->GetPlanes() != 1)
    return working;
  const uint32_t rowBytes = (uint32_t(width) + 7) / 8;
  const size_t size = size_t(rowBytes) * height;
  // Zeroed because the loop below only sets bits and never clears them.
  uint8_t* data = new uint8_t[size ? size : 1]();
  std::vector<uint8_t> row(size_t(width) + 1);
  for (int32_t y = 0; y < height; ++y) {
    w->GetScanLine(row.data(), 0, width, y, 3);
    uint8_t* o = data + size_t(y) * rowBytes;
    // Index 0 leaves the bit clear and any other index sets it, so the bit selects the same entry
    // of the copied palette. Indices 0, 1, 0, 1 begin the byte with 0101.
    for (int32_t x = 0; x < width; ++x)
      if (row[x] != 0) o[x / 8] |= uint8_t(0x80 >> (x % 8));
  }
  GBitmapDescription d;
  d.ownsData = 1;
  d.dataSize = uint32_t(size);
  d.data = data;
  d.right = int16_t(width);
  d.bottom = int16_t(height);
  d.bitsPerComponent = 1;
  d.palette = CopyPalette(*palette).release();
  return GBitmap(d);
}
