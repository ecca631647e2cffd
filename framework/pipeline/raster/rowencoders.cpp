// Byte formats: the run-length packets and delta-row commands described in
// rowencoders.h; adaptive rows are [method u8][payload length u16 BE][payload]
// with method 0 unencoded (+ zero padding), 2 run-length, 3 delta row, and a
// duplicate-row record [5][0][repeat count - 1].
#include "framework/pipeline/raster/rowencoders.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// Copying through memcpy allows p at any address; a cast to uint64_t* would need an aligned one.
inline uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// Length of the run of bytes equal to value starting at p, at most limit.
inline size_t RunOf(const uint8_t* p, size_t limit, uint8_t value) {
  size_t k = 0;
  // The product puts value in all eight lanes, so 0x41 gives 0x4141414141414141 and one XOR tests
  // eight bytes.
  const uint64_t pattern = 0x0101010101010101ull * value;
  while (k + 8 <= limit) {
    uint64_t diff = Load64(p + k) ^ pattern;
    // The lowest set bit marks the first differing byte only where the lowest address holds the
    // least significant byte, so the host must be little-endian. A lowest set bit of 17 gives byte
    // 2.
    if (diff != 0) return k + (std::countr_zero(diff) >> 3);
    k += 8;
  }
  while (k < limit && p[k] == value) ++k;
  return k;
}

// Length of the prefix where a and b agree, at most limit.
inline size_t SameOf(const uint8_t* a, const uint8_t* b, size_t limit) {
  size_t k = 0;
  while (k + 8 <= limit) {
    uint64_t diff = Load64(a + k) ^ Load64(b + k);
    if (diff != 0) return k + (std::countr_zero(diff) >> 3);
    k += 8;
  }
  while (k < limit && a[k] == b[k]) ++k;
  return k;
}

void Complement(uint8_t* p, size_t n) {
  size_t k = 0;
  for (; k + 8 <= n; k += 8) {
    uint64_t v = ~Load64(p + k);
    std::memcpy(p + k, &v, 8);
  }
  for (; k < n; ++k) p[k] = uint8_t(~p[k]);
}

// Rounds up: CeilDiv(5, 127) is 1 and CeilDiv(0, 127) is 0. The sum a + b - 1 has to fit 32 bits.
uint32_t CeilDiv(uint32_t a, uint32_t b) { return (a + b - 1) / b; }

}  // namespace

// The packet rules: two equal bytes at the start of a packet make a repeat;
// inside a literal only a third equal byte splits a repeat off; a literal
// closes at 128 bytes, a repeat at 128.
size_t PackBitsEncode(const uint8_t* in, size_t n, uint8_t* out) {
  size_t i = 0;
  size_t o = 0;
  while (i < n) {
    // Open a packet with one byte.
    size_t head = o;
    uint8_t last = in[i++];
    // The byte at head is filled in later, once the kind and length of the packet are known.
    out[o + 1] = last;
    o += 2;
    if (i == n) {
      out[head] = 0;
      break;
    }
    if (in[i] == last) {
      // The two equal bytes already seen plus at most 126 more keep rep within 2..128, so the
      // count byte below runs from 0xFF down to 0x81. One byte of rep was consumed above, hence
      // the advance by rep - 1.
      size_t rep = 1 + 1 + RunOf(in + i + 1, std::min<size_t>(n - i - 1, 126), last);
      i += rep - 1;
      out[head] = uint8_t(257 - rep);
      continue;
    }
    // A literal of two bytes.
    uint32_t count = 1;
    // count holds the literal's length less one, the form the count byte stores: two bytes give 1,
    // a full literal of 128 gives 127.
    last = in[i++];
    out[o++] = last;
    bool pair = false;
    bool open = true;
    while (i < n) {
      uint8_t b = in[i];
      if (!pair) {
        out[o++] = b;
        ++count;
        ++i;
        if (b == last) {
          // The limit is not tested after a pair, even at 127, because a third equal byte would
          // still take the pair out of this literal.
          pair = true;
        } else {
          last = b;
          if (count == 127) break;
        }
        continue;
      }
      if (b == last) {
        // A third equal byte: the pair leaves the literal as a repeat of 3.
        count -= 2;
        out[head] = uint8_t(count);
        // The pair's two bytes are reused: the first becomes the repeat's count byte and the
        // second is already its value. A, B, B, B has written [head] A B B and ends as 00 A FE B,
        // so o does not move.
        size_t repHead = o - 2;
        out[repHead] = 0xFE;
        o = repHead + 2;
        ++i;
        size_t more = RunOf(in + i, std::min<size_t>(n - i, 125), last);
        i += more;
        out[repHead] = uint8_t(257 - (3 + more));
        open = false;
        break;
      }
      if (count == 127) break;  // full: the byte opens the next packet
      out[o++] = b;
      ++count;
      ++i;
      last = b;
      pair = false;
      if (count == 127) break;
    }
    // A split has already stored the literal's count, and head must not be written again with it
    // still open.
    if (open) out[head] = uint8_t(count);
  }
  return o;
}

size_t DeltaRowEncode(const uint8_t* row, uint8_t* seed, size_t n, bool invert, uint8_t* out) {
  size_t o = 0;
  size_t i = 0;
  size_t lastEnd = 0;
  while (i < n) {
    // Unchanged bytes cost nothing here; they only widen the next command's offset, and a row
    // ending in them simply stops.
    i += SameOf(row + i, seed + i, n - i);
    if (i == n) break;
    size_t start = i;
    // Three bits hold run - 1, so a command carries at most 8 bytes. A longer change continues in
    // a new command with offset 0.
    size_t stop = std::min(n, start + 8);
    while (i < stop && row[i] != seed[i]) ++i;
    size_t run = i - start;
    size_t offset = start - lastEnd;
    if (offset < 31) {
      out[o++] = uint8_t(((run - 1) << 5) | offset);
    } else {
      out[o++] = uint8_t(((run - 1) << 5) | 31);
      size_t rest = offset - 31;
      // The final byte is written even when it is 0, since a 255 announces another byte: offset
      // 286 leaves a rest of 255 and gives FF 00.
      while (rest >= 255) {
        out[o++] = 255;
        rest -= 255;
      }
      out[o++] = uint8_t(rest);
    }
    // The seed takes the raw bytes even when the output is complemented, as later rows are
    // compared raw. Bytes outside the runs already match, so seed equals row on return.
    std::memcpy(seed + start, row + start, run);
    if (invert) {
      for (size_t k = 0; k < run; ++k) out[o + k] = uint8_t(~row[start + k]);
    } else {
      std::memcpy(out + o, row + start, run);
    }
    o += run;
    lastEnd = i;
  }
  return o;
}

// ---- plain ----

int32_t GPlainRowEncoder::Start() {
  if (!fNext) return 0;
  fStarted = 1;
  fMaxRowBytes = fNext->GetMaxRowBytes() + fUnit;
  return 1;
}

int32_t GPlainRowEncoder::ReadRow(uint8_t* buffer, uint16_t& rowNumber, uint32_t& length,
                                  uint8_t& repeatCount, uint8_t& rowCount) {
  length = 0;
  int32_t status = fNext->ReadRow(buffer, rowNumber, length, repeatCount, rowCount);
  if (status != 0 || length == 0) return status;
  // Complementing before the padding is added keeps the pad bytes zero.
  if (fInvert) Complement(buffer, length);
  uint32_t pad = PadBytesFor(length);
  std::memset(buffer + length, 0, pad);
  length += pad;
  return 0;
}

// ---- run-length ----

int32_t GRunLengthRowEncoder::Start() {
  fStarted = 1;
  fRowBytes = ComputeRowBytes();
  fPadBytes = PadBytesFor(fRowBytes);
  uint32_t nextMax = fNext ? fNext->GetMaxRowBytes() : 0;
  // EncodeRow writes padding behind the row in this same buffer, so it needs room beyond the
  // source's largest row.
  fRaw.assign(std::max(nextMax, fRowBytes) + fPadBytes, 0);
  fMaxRowBytes = fRowBytes + CeilDiv(fRowBytes, 127) + (fPadBytes ? 2 : 0);
  return 1;
}

// Overwrites row in place when inverting, so a caller that needs the raw bytes must copy them
// first.
uint32_t GRunLengthRowEncoder::EncodeRow(uint8_t* row, uint8_t* out) {
  if (fInvert) Complement(row, fRowBytes);
  std::memset(row + fRowBytes, 0, fPadBytes);
  return uint32_t(PackBitsEncode(row, fRowBytes + fPadBytes, out));
}

int32_t GRunLengthRowEncoder::ReadRow(uint8_t* buffer, uint16_t& rowNumber, uint32_t& length,
                                      uint8_t& repeatCount, uint8_t& rowCount) {
  length = 0;
  int32_t status = fNext->ReadRow(fRaw.data(), rowNumber, length, repeatCount, rowCount);
  if (status != 0 || length == 0) return status;
  length = EncodeRow(fRaw.data(), buffer);
  return 0;
}

// ---- delta row ----

int32_t GDeltaRowEncoder::Start() {
  fStarted = 1;
  fRowBytes = ComputeRowBytes();
  uint32_t nextMax = fNext ? fNext->GetMaxRowBytes() : 0;
  fRaw.assign(std::max(nextMax, fRowBytes), 0);
  fOwnSeed.assign(fRowBytes, 0);
  // The worst case is 8 changed bytes per command, one control byte for each 8: 4 row bytes need 4
  // + 1, plus 2 for the prefix.
  fMaxRowBytes = fRowBytes + CeilDiv(fRowBytes, 8) + (fPrefix ? 2 : 0);
  return 1;
}

uint32_t GDeltaRowEncoder::EncodeRow(const uint8_t* row, uint8_t* out) {
  return uint32_t(DeltaRowEncode(row, fSeed->data(), fRowBytes, fInvert != 0, out));
}

int32_t GDeltaRowEncoder::ReadRow(uint8_t* buffer, uint16_t& rowNumber, uint32_t& length,
                                  uint8_t& repeatCount, uint8_t& rowCount) {
  length = 0;
  int32_t status = fNext->ReadRow(fRaw.data(), rowNumber, length, repeatCount, rowCount);
  if (status != 0 || length == 0) return status;
  uint32_t skip = fPrefix ? 2 : 0;
  // The commands go behind the space for the prefix because their length is known only afterwards.
  // With a prefix, a row equal to the seed still yields two zero bytes.
  uint32_t n = EncodeRow(fRaw.data(), buffer + skip);
  if (fPrefix) {
    // The prefix is 16 bits wide: a longer row cannot be framed.
    if (n > 0xFFFF) {
      length = 0;
      return kRowTooLong;
    }
    buffer[0] = uint8_t(n);
    buffer[1] = uint8_t(n >> 8);
  }
  length = n + skip;
  return 0;
}

// ---- adaptive ----

GAdaptiveRowEncoder::GAdaptiveRowEncoder(uint16_t unit, int32_t invert)
    : GRowEncoder(unit, invert), fRunLength(unit, invert), fDelta(unit, invert, 0) {
  // fDelta keeps the address of the vector, not of its data, so Start can resize fSeed without
  // sharing it again.
  fDelta.ShareSeedRow(&fSeed);
}

// Clearing the flag keeps the next row's seedSame at 0, whatever it holds. The zeros matter for
// rows of one or two bytes, where a first row can still become a delta row.
void GAdaptiveRowEncoder::ResetSeedRow() {
  std::fill(fSeed.begin(), fSeed.end(), 0);
  fFirstRowSeen = 0;
}

int32_t GAdaptiveRowEncoder::Start() {
  fStarted = 1;
  fRunLength.SetNext(fNext);
  fDelta.SetNext(fNext);
  // The inner encoders serve only through EncodeRow, but Start has to run first to set their row
  // and pad sizes.
  fRunLength.Start();
  fDelta.Start();
  fRowBytes = ComputeRowBytes();
  fPadBytes = PadBytesFor(fRowBytes);
  uint32_t nextMax = fNext ? fNext->GetMaxRowBytes() : 0;
  fRaw.assign(std::max(nextMax, fRowBytes) + fPadBytes, 0);
  fSeed.assign(fRowBytes, 0);
  fFirstRowSeen = 0;
  // Integer division: 12 bytes give 4, while 1 or 2 bytes give 0, which rules out the unencoded
  // method.
  fThreshold = fRowBytes / 3;
  uint32_t runLength = CeilDiv(fRowBytes, 127) + (fPadBytes ? 2 : 0);
  // The 6 covers the three header bytes and the three of a duplicate-row record.
  fMaxRowBytes = fRowBytes + 6 + std::max(CeilDiv(fRowBytes, 8), runLength);
  return 1;
}

int32_t GAdaptiveRowEncoder::ReadRow(uint8_t* buffer, uint16_t& rowNumber, uint32_t& length,
                                     uint8_t& repeatCount, uint8_t& rowCount) {
  length = 0;
  int32_t status = fNext->ReadRow(fRaw.data(), rowNumber, length, repeatCount, rowCount);
  if (status != 0 || length == 0) return status;
  const uint8_t* row = fRaw.data();
  const uint32_t n = fRowBytes;
  uint32_t seedSame = 0;
  uint32_t repeats = 0;
  if (fFirstRowSeen) {
    const uint8_t* seed = fSeed.data();
    for (uint32_t k = 0; k < n; ++k) seedSame += row[k] == seed[k];
  }
  // Counts neighbours that match, so a row of n equal bytes scores n - 1.
  for (uint32_t k = 1; k < n; ++k) repeats += row[k] == row[k - 1];
  fFirstRowSeen = 1;

  uint8_t* payload = buffer + 3;
  uint32_t size;
  uint8_t method;
  // Both scores must be below the threshold for an unencoded row; otherwise the higher one decides
  // and a tie goes to delta row. All three branches leave the raw row in fSeed.
  if (repeats < fThreshold && seedSame < fThreshold) {
    method = 0;
    std::memcpy(fSeed.data(), row, n);
    std::memcpy(payload, row, n);
    if (fInvert) Complement(payload, n);
    std::memset(payload + n, 0, fPadBytes);
    size = n + fPadBytes;
  } else if (repeats > seedSame) {
    method = 2;
    // The copy must come before EncodeRow, which may complement fRaw.
    std::memcpy(fSeed.data(), row, n);
    size = fRunLength.EncodeRow(fRaw.data(), payload);
  } else {
    method = 3;
    // No copy to fSeed is needed, as the shared seed is updated while encoding.
    size = fDelta.EncodeRow(row, payload);
  }
  // The payload length field is 16 bits wide: a longer row cannot be framed.
  if (size > 0xFFFF) {
    length = 0;
    return kRowTooLong;
  }
  buffer[0] = method;
  buffer[1] = uint8_t(size >> 8);
  buffer[2] = uint8_t(size);
  length = size + 3;
  if (repeatCount > 1 && rowCount == 1) {
    buffer[length++] = 5;
    buffer[length++] = 0;
    // A repeatCount of 3 gives 5 0 2. The record now carries the repeats, so the counts become
    // three rows repeated once.
    buffer[length++] = uint8_t(repeatCount - 1);
    rowCount = repeatCount;
    repeatCount = 1;
  }
  return 0;
}
