// Typed values, arrays, embedded data and raw data of the PCL XL writer.
#include <bit>

#include "framework/pdl/pclxl/xldatatypes.h"
#include "framework/pdl/pclxl/xlstream.h"
#include "framework/pdl/pclxl/xlstreamio.h"

using xlio::Put16;
using xlio::Put32;
using xlio::PutByte;

namespace {

// Lets a typed write be skipped as a whole before its tag. PutItem, PutRun and PutElements test
// the status again, so a hand-over that fails between tag and value also stops the rest.
inline bool Healthy(const XLStream& s) { return s.fStatus == kXLNoError; }

// Reinterprets the bits without converting the number: 12.0f becomes 0x41400000, which goes out as
// 00 00 40 41. NaN payloads and the sign of zero are kept.
inline uint32_t Bits(float v) { return std::bit_cast<uint32_t>(v); }

// Tag, then the element count as a uint16 value.
bool ArrayHead(XLStream& s, uint8_t tag, uint32_t count) {
  // Both tests come before the first byte, so a refused array leaves neither tag nor count in the
  // buffer. The status goes first, as a failed stream needs no count check.
  if (!Healthy(s) || !XLCheckCount(s, count)) return false;
  PutByte(s, tag);
  PutByte(s, kXLUInt16);
  // The cast loses nothing, since XLCheckCount has limited the count to 65535.
  Put16(s, static_cast<uint16_t>(count));
  // True does not promise that the head reached the sink: if a hand-over failed meanwhile, the
  // status is set and the element writers do nothing.
  return true;
}

void Elements16(XLStream& s, const uint16_t* v, uint64_t count) {
  // Elements are encoded straight into the buffer. With 3 bytes free one element fits, and the odd
  // byte stays unused when the buffer is handed over.
  xlio::PutElements(s, count, 2, [v](uint64_t i, uint8_t* out) { StoreU16(out, v[i]); });
}

void Elements32(XLStream& s, const uint32_t* v, uint64_t count) {
  // A width of 4 is the most PutElements can take, because its scratch array for tiny buffers has
  // 4 bytes.
  xlio::PutElements(s, count, 4, [v](uint64_t i, uint8_t* out) { StoreU32(out, v[i]); });
}

void ElementsReal(XLStream& s, const float* v, uint64_t count) {
  xlio::PutElements(s, count, 4, [v](uint64_t i, uint8_t* out) { StoreU32(out, Bits(v[i])); });
}

// Keeps the low byte of each word without clamping, so 0x1234 gives 0x34. At a width of 1 there is
// no unused tail, and buffers fill completely.
void LowBytes(XLStream& s, const uint16_t* v, uint64_t count) {
  xlio::PutElements(s, count, 1,
                    [v](uint64_t i, uint8_t* out) { *out = static_cast<uint8_t>(v[i]); });
}

}  // namespace

// Scalars.
void XLWriteUByte(XLStream& s, uint8_t v) {
  if (!Healthy(s)) return;
  // Tag and value are separate items, so a hand-over may fall between them; the room rule protects
  // single components, not whole values.
  PutByte(s, kXLUByte);
  PutByte(s, v);
}
void XLWriteUInt16(XLStream& s, uint16_t v) {
  if (!Healthy(s)) return;
  PutByte(s, kXLUInt16);
  Put16(s, v);
}
void XLWriteUInt32(XLStream& s, uint32_t v) {
  if (!Healthy(s)) return;
  PutByte(s, kXLUInt32);
  Put32(s, v);
}
void XLWriteSInt16(XLStream& s, int16_t v) {
  if (!Healthy(s)) return;
  PutByte(s, kXLSInt16);
  // The cast keeps the two's complement bits: -2 becomes 0xFFFE and is written as FE FF.
  Put16(s, static_cast<uint16_t>(v));
}
void XLWriteSInt32(XLStream& s, int32_t v) {
  if (!Healthy(s)) return;
  PutByte(s, kXLSInt32);
  Put32(s, static_cast<uint32_t>(v));
}
void XLWriteReal32(XLStream& s, float v) {
  if (!Healthy(s)) return;
  PutByte(s, kXLReal32);
  Put32(s, Bits(v));
}

// Pairs.
void XLWriteUByteXY(XLStream& s, uint8_t x, uint8_t y) {
  if (!Healthy(s)) return;
  PutByte(s, kXLUByteXY);
  PutByte(s, x);
  PutByte(s, y);
}
void XLWriteUInt16XY(XLStream& s, uint16_t x, uint16_t y) {
  if (!Healthy(s)) return;
  // One tag covers both components, so y follows x with no tag of its own.
  PutByte(s, kXLUInt16XY);
  Put16(s, x);
  Put16(s, y);
}
void XLWriteUInt32XY(XLStream& s, uint32_t x, uint32_t y) {
  if (!Healthy(s)) return;
  PutByte(s, kXLUInt32XY);
  Put32(s, x);
  Put32(s, y);
}
void XLWriteSInt16XY(XLStream& s, int16_t x, int16_t y) {
  if (!Healthy(s)) return;
  PutByte(s, kXLSInt16XY);
  Put16(s, static_cast<uint16_t>(x));
  Put16(s, static_cast<uint16_t>(y));
}
void XLWriteSInt32XY(XLStream& s, int32_t x, int32_t y) {
  if (!Healthy(s)) return;
  PutByte(s, kXLSInt32XY);
  Put32(s, static_cast<uint32_t>(x));
  Put32(s, static_cast<uint32_t>(y));
}
void XLWriteReal32XY(XLStream& s, float x, float y) {
  if (!Healthy(s)) return;
  PutByte(s, kXLReal32XY);
  Put32(s, Bits(x));
  Put32(s, Bits(y));
}

// Boxes.
void XLWriteUByteBox(XLStream& s, uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2) {
  if (!Healthy(s)) return;
  PutByte(s, kXLUByteBox);
  // The list order is the order on the wire: x1, y1, x2, y2.
  for (uint8_t v : {x1, y1, x2, y2}) PutByte(s, v);
}
void XLWriteUInt16Box(XLStream& s, uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2) {
  if (!Healthy(s)) return;
  PutByte(s, kXLUInt16Box);
  for (uint16_t v : {x1, y1, x2, y2}) Put16(s, v);
}
void XLWriteUInt32Box(XLStream& s, uint32_t x1, uint32_t y1, uint32_t x2, uint32_t y2) {
  if (!Healthy(s)) return;
  PutByte(s, kXLUInt32Box);
  for (uint32_t v : {x1, y1, x2, y2}) Put32(s, v);
}
void XLWriteSInt16Box(XLStream& s, int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  if (!Healthy(s)) return;
  PutByte(s, kXLSInt16Box);
  // The loop variable stays signed to match the list's type, and each corner is cast on its own:
  // -1 goes out as FF FF.
  for (int16_t v : {x1, y1, x2, y2}) Put16(s, static_cast<uint16_t>(v));
}
void XLWriteSInt32Box(XLStream& s, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (!Healthy(s)) return;
  PutByte(s, kXLSInt32Box);
  for (int32_t v : {x1, y1, x2, y2}) Put32(s, static_cast<uint32_t>(v));
}
void XLWriteReal32Box(XLStream& s, float x1, float y1, float x2, float y2) {
  if (!Healthy(s)) return;
  PutByte(s, kXLReal32Box);
  for (float v : {x1, y1, x2, y2}) Put32(s, Bits(v));
}

// Arrays. Real32 arrays are copied in pieces like the others, so their length
// is not bounded by the buffer size.
void XLWriteUByteArray(XLStream& s, const uint8_t* v, uint32_t count) {
  // Bytes need no encoding, so they are copied as a run. With a count of 0 just the head C8 C1 00
  // 00 is written and v is never read, so it may be null.
  if (ArrayHead(s, kXLUByteArray, count)) xlio::PutRun(s, v, count);
}
void XLWriteUByteArrayFrom16(XLStream& s, const uint16_t* v, uint32_t count) {
  // Carries the same tag as a true byte array, so a reader cannot tell that the source held 16-bit
  // words.
  if (ArrayHead(s, kXLUByteArray, count)) LowBytes(s, v, count);
}
void XLWriteUInt16Array(XLStream& s, const uint16_t* v, uint32_t count) {
  // For {1, 0x0302} the result is C9 C1 02 00 01 00 02 03: array tag, count tag, count, then the
  // elements.
  if (ArrayHead(s, kXLUInt16Array, count)) Elements16(s, v, count);
}
void XLWriteUInt32Array(XLStream& s, const uint32_t* v, uint32_t count) {
  if (ArrayHead(s, kXLUInt32Array, count)) Elements32(s, v, count);
}
void XLWriteSInt16Array(XLStream& s, const int16_t* v, uint32_t count) {
  if (ArrayHead(s, kXLSInt16Array, count)) {
    // Elements16 takes unsigned words, so signed ones get their own encoder, which casts each
    // element and keeps its bits.
    xlio::PutElements(
        s, count, 2, [v](uint64_t i, uint8_t* out) { StoreU16(out, static_cast<uint16_t>(v[i])); });
  }
}
void XLWriteSInt32Array(XLStream& s, const int32_t* v, uint32_t count) {
  if (ArrayHead(s, kXLSInt32Array, count)) {
    xlio::PutElements(
        s, count, 4, [v](uint64_t i, uint8_t* out) { StoreU32(out, static_cast<uint32_t>(v[i])); });
  }
}
void XLWriteReal32Array(XLStream& s, const float* v, uint32_t count) {
  if (ArrayHead(s, kXLReal32Array, count)) ElementsReal(s, v, count);
}

// Embedded data.
void XLWriteEmbeddedLength(XLStream& s, uint32_t length) {
  if (!Healthy(s)) return;
  // 255 is the last length for the short form, FB FF; 256 becomes FA 00 01 00 00. No data is
  // written here, so the caller must follow with exactly that many raw bytes.
  if (length < 256) {
    PutByte(s, kXLEmbeddedByte);
    PutByte(s, static_cast<uint8_t>(length));
  } else {
    PutByte(s, kXLEmbeddedData);
    Put32(s, length);
  }
}
void XLWriteEmbeddedBlock(XLStream& s, const uint8_t* data, uint32_t count) {
  if (!Healthy(s)) return;
  // Uses the long form whatever the size: two bytes 7 and 8 give FA 02 00 00 00 07 08. The length
  // is 32 bits wide, so the 65535 limit of arrays does not apply.
  PutByte(s, kXLEmbeddedData);
  Put32(s, count);
  xlio::PutRun(s, data, count);
}

// Raw data.
void XLWriteRawByte(XLStream& s, uint8_t v) { PutByte(s, v); }
// The raw scalars need no status test of their own, because each is a single item and PutItem
// makes that test.
void XLWriteRawUInt16(XLStream& s, uint16_t v) { Put16(s, v); }
void XLWriteRawUInt32(XLStream& s, uint32_t v) { Put32(s, v); }
void XLWriteRawReal32(XLStream& s, float v) { Put32(s, Bits(v)); }
// Neither tag nor count is written, so the count can be 64 bits wide, and the caller must announce
// the length if the reader needs it.
void XLWriteRawBytes(XLStream& s, const uint8_t* v, uint64_t count) { xlio::PutRun(s, v, count); }
void XLWriteRawBytesFrom16(XLStream& s, const uint16_t* v, uint64_t count) {
  LowBytes(s, v, count);
}
void XLWriteRawUInt16Array(XLStream& s, const uint16_t* v, uint64_t count) {
  // Gives the same element bytes as the typed array without the 4-byte head, and still keeps
  // elements whole unless the buffer is smaller than one.
  Elements16(s, v, count);
}
void XLWriteRawUInt32Array(XLStream& s, const uint32_t* v, uint64_t count) {
  Elements32(s, v, count);
}
void XLWriteRawReal32Array(XLStream& s, const float* v, uint64_t count) {
  ElementsReal(s, v, count);
}
