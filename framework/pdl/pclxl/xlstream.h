// Buffered writer of a binary PCL XL stream (little-endian binding).
//
// Byte grammar of what the writer produces:
//   header    := ") KV-PCL XL" ";" class ";" revision ";Comment" comment 0x0A
//   value     := type-tag component+           (each component LSB first)
//   array     := array-tag 0xC1 count:u16 element*
//   attribute := value 0xF8 attribute-id
//   operator  := attribute* operator-tag [embedded]
//   embedded  := 0xFB length:u8 byte* | 0xFA length:u32 byte*
// Raw writers add bytes without any tag (the data that follows an operator).
//
// Every full buffer goes to the sink. Status is sticky: after the first
// failure nothing more is written, and the caller reads the status once.
#pragma once

#include <cstdint>
#include <memory>

struct XLStream;

// Receives each full buffer of a stream and each flush.
class XLStreamSink {
 public:
  virtual ~XLStreamSink() = default;
  // Passes `count` bytes on; answers 0, or non-zero when they did not get through.
  virtual int16_t WriteBuffer(XLStream& stream, uint32_t sinkData, const uint8_t* start,
                              uint32_t count) = 0;
};

// Status codes of a stream.
enum XLStatusCode : int16_t {
  kXLNoError = 0,
  kXLInitFailed = -1,
  kXLUndefinedOperator = -2,
  kXLUndefinedAttribute = -3,
  kXLOutOfMemory = -4,
  kXLZeroBufferSize = -5,
  kXLBufferOverflow = -6,
  kXLFlushFailed = -7,
  kXLNoSink = -8,
  kXLCountTooLarge = -9,
};

// Largest element count of an array and of any 16-bit count field.
inline constexpr uint32_t kXLMaxCount = 0xFFFF;

struct XLStream {
  std::unique_ptr<uint8_t[]> fBuffer;
  uint32_t fSize = 0;
  int32_t fFree = 0;  // bytes still free after fPosition
  uint8_t* fPosition = nullptr;
  uint8_t* fEnd = nullptr;
  uint64_t fCount = 0;  // bytes written since creation, across all flushes
  int16_t fStatus = kXLNoError;
  uint16_t fErrors = 0;
  XLStreamSink* fSink = nullptr;
  uint32_t fSinkData = 0;
};

using XLStreamPtr = std::unique_ptr<XLStream>;

// Makes a stream with a buffer of `size` bytes; none on failure, with the
// reason in *code when given.
XLStreamPtr XLCreateStream(uint32_t size, XLStreamSink* sink, uint32_t sinkData,
                           int16_t* code = nullptr);
// Frees the stream without flushing; answers its byte count.
uint64_t XLDeleteStream(XLStreamPtr stream);
// Hands the used bytes to the sink and empties the buffer; answers the status.
// A failed stream hands nothing on: its buffer is discarded.
int16_t XLFlushStream(XLStream& s);
// Records a failure: counts it, and makes it the status unless one is there.
void XLSetError(XLStream& s, int16_t code);
// True when `count` fits a 16-bit count field; else records kXLCountTooLarge.
bool XLCheckCount(XLStream& s, uint64_t count);
// The text of a status code.
const char* XLErrorText(int16_t code);

// The header line that opens the stream.
void XLWriteStreamHeader(XLStream& s, uint16_t protocolClass, uint16_t revision,
                         const char* comment, uint32_t commentLength);

// Tags, checked against the tables of defined tags.
void XLWriteOperator(XLStream& s, uint16_t op);
void XLWriteAttribute(XLStream& s, uint16_t attribute);

// Typed scalars.
void XLWriteUByte(XLStream& s, uint8_t v);
void XLWriteUInt16(XLStream& s, uint16_t v);
void XLWriteUInt32(XLStream& s, uint32_t v);
void XLWriteSInt16(XLStream& s, int16_t v);
void XLWriteSInt32(XLStream& s, int32_t v);
void XLWriteReal32(XLStream& s, float v);

// Typed xy pairs.
void XLWriteUByteXY(XLStream& s, uint8_t x, uint8_t y);
void XLWriteUInt16XY(XLStream& s, uint16_t x, uint16_t y);
void XLWriteUInt32XY(XLStream& s, uint32_t x, uint32_t y);
void XLWriteSInt16XY(XLStream& s, int16_t x, int16_t y);
void XLWriteSInt32XY(XLStream& s, int32_t x, int32_t y);
void XLWriteReal32XY(XLStream& s, float x, float y);

// Typed boxes (x1, y1, x2, y2).
void XLWriteUByteBox(XLStream& s, uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2);
void XLWriteUInt16Box(XLStream& s, uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2);
void XLWriteUInt32Box(XLStream& s, uint32_t x1, uint32_t y1, uint32_t x2, uint32_t y2);
void XLWriteSInt16Box(XLStream& s, int16_t x1, int16_t y1, int16_t x2, int16_t y2);
void XLWriteSInt32Box(XLStream& s, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void XLWriteReal32Box(XLStream& s, float x1, float y1, float x2, float y2);

// Typed arrays; more than kXLMaxCount elements fail with kXLCountTooLarge.
void XLWriteUByteArray(XLStream& s, const uint8_t* v, uint32_t count);
void XLWriteUByteArrayFrom16(XLStream& s, const uint16_t* v, uint32_t count);
void XLWriteUInt16Array(XLStream& s, const uint16_t* v, uint32_t count);
void XLWriteUInt32Array(XLStream& s, const uint32_t* v, uint32_t count);
void XLWriteSInt16Array(XLStream& s, const int16_t* v, uint32_t count);
void XLWriteSInt32Array(XLStream& s, const int32_t* v, uint32_t count);
void XLWriteReal32Array(XLStream& s, const float* v, uint32_t count);

// Embedded data: the length alone (0xFB below 256, else 0xFA), or 0xFA and a block.
void XLWriteEmbeddedLength(XLStream& s, uint32_t length);
void XLWriteEmbeddedBlock(XLStream& s, const uint8_t* data, uint32_t count);

// Raw data without tags.
void XLWriteRawByte(XLStream& s, uint8_t v);
void XLWriteRawUInt16(XLStream& s, uint16_t v);
void XLWriteRawUInt32(XLStream& s, uint32_t v);
void XLWriteRawReal32(XLStream& s, float v);
void XLWriteRawBytes(XLStream& s, const uint8_t* v, uint64_t count);
void XLWriteRawBytesFrom16(XLStream& s, const uint16_t* v, uint64_t count);
void XLWriteRawUInt16Array(XLStream& s, const uint16_t* v, uint64_t count);
void XLWriteRawUInt32Array(XLStream& s, const uint32_t* v, uint64_t count);
void XLWriteRawReal32Array(XLStream& s, const float* v, uint64_t count);
