// The PCL XL writer's buffer, sink hand-over, tags, status and header line.
#include "framework/pdl/pclxl/xlstream.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "framework/pdl/pclxl/xlattributes.h"
#include "framework/pdl/pclxl/xldatatypes.h"
#include "framework/pdl/pclxl/xloperators.h"
#include "framework/pdl/pclxl/xlstreamio.h"

namespace xlio {

// Hands over fSize minus fFree bytes: with 8192 bytes and 3 free, that is 8189. fCount stays as it
// is, because bytes are counted when they enter the buffer, not when the sink gets them.
void Drain(XLStream& s) {
  uint32_t used = s.fSize - static_cast<uint32_t>(s.fFree);
  int16_t rc = s.fSink->WriteBuffer(s, s.fSinkData, s.fBuffer.get(), used);
  // The buffer is emptied here whatever the sink did, so no write can run past it.
  s.fPosition = s.fBuffer.get();
  s.fFree = static_cast<int32_t>(s.fSize);
  // The sink's own code is dropped in favour of kXLFlushFailed. The sink holds the stream too, so
  // a status it set itself during the call is kept and not counted twice.
  if (rc != 0 && s.fStatus == kXLNoError) XLSetError(s, kXLFlushFailed);
}

void PutItem(XLStream& s, const uint8_t* bytes, uint32_t n) {
  if (s.fStatus != kXLNoError) return;
  // Draining could never make room here: a 4-byte value in a 3-byte buffer has to go out in
  // pieces.
  if (n > s.fSize) {
    PutRun(s, bytes, n);
    return;
  }
  // Hands over early rather than splitting the item: with 2 bytes free, a 4-byte value waits until
  // the buffer is empty, and the sink gets a buffer 2 bytes short.
  if (s.fFree < static_cast<int32_t>(n)) {
    Drain(s);
    if (s.fStatus != kXLNoError) return;
  }
  std::memcpy(s.fPosition, bytes, n);
  s.fPosition += n;
  s.fFree -= static_cast<int32_t>(n);
  s.fCount += n;
}

void PutRun(XLStream& s, const uint8_t* bytes, uint64_t count) {
  while (count > 0 && s.fStatus == kXLNoError) {
    // Drains when a further byte finds no room, so a run that exactly fills the buffer leaves it
    // full until the next write or flush. Going round again rechecks the status, which ends the
    // run after a failed hand-over.
    if (s.fFree <= 0) {
      Drain(s);
      continue;
    }
    uint64_t k = count < static_cast<uint64_t>(s.fFree) ? count : static_cast<uint64_t>(s.fFree);
    std::memcpy(s.fPosition, bytes, k);
    s.fPosition += k;
    s.fFree -= static_cast<int32_t>(k);
    s.fCount += k;
    bytes += k;
    count -= k;
  }
}

}  // namespace xlio

XLStreamPtr XLCreateStream(uint32_t size, XLStreamSink* sink, uint32_t sinkData, int16_t* code) {
  auto fail = [code](int16_t c) {
    if (code != nullptr) *code = c;
    return XLStreamPtr();
  };
  if (sink == nullptr) return fail(kXLNoSink);
  if (size == 0) return fail(kXLZeroBufferSize);
  // The free count is signed 32-bit.
  if (size > static_cast<uint32_t>(INT32_MAX)) return fail(kXLOutOfMemory);
  XLStreamPtr s(new (std::nothrow) XLStream);
  if (!s) return fail(kXLOutOfMemory);
  s->fBuffer.reset(new (std::nothrow) uint8_t[size]);
  if (!s->fBuffer) return fail(kXLOutOfMemory);
  s->fSize = size;
  s->fFree = static_cast<int32_t>(size);
  s->fPosition = s->fBuffer.get();
  s->fEnd = s->fBuffer.get() + size;
  // The stream keeps a plain pointer and never frees the sink, so the sink must outlive the last
  // write or flush.
  s->fSink = sink;
  s->fSinkData = sinkData;
  if (code != nullptr) *code = kXLNoError;
  return s;
}

// The count includes bytes still in the buffer and bytes that a failed stream discarded, so it can
// exceed what the sink received.
uint64_t XLDeleteStream(XLStreamPtr stream) { return stream ? stream->fCount : 0; }

int16_t XLFlushStream(XLStream& s) {
  if (s.fStatus != kXLNoError) {
    // A failed stream is truncated already; what it buffered after the last
    // good hand-over could hold half an operator, so it goes nowhere.
    s.fPosition = s.fBuffer.get();
    s.fFree = static_cast<int32_t>(s.fSize);
    return s.fStatus;
  }
  // Drains even when nothing is buffered, so the sink then sees a call with a count of 0.
  xlio::Drain(s);
  return s.fStatus;
}

void XLSetError(XLStream& s, int16_t code) {
  // The first failure is the one the job reports; later ones are only counted.
  if (s.fStatus == kXLNoError) s.fStatus = code;
  ++s.fErrors;
}

bool XLCheckCount(XLStream& s, uint64_t count) {
  if (count <= kXLMaxCount) return true;
  // Unlike a refused tag, an oversized count on a stream that has failed already does not raise
  // fErrors.
  if (s.fStatus == kXLNoError) XLSetError(s, kXLCountTooLarge);
  return false;
}

const char* XLErrorText(int16_t code) {
  switch (code) {
    case kXLNoError:
      return "XL Library: No Errors Detected";
    case kXLInitFailed:
      return "XL Library: Initialization Failed";
    case kXLUndefinedOperator:
      return "XL Library: Operator Number Undefined";
    case kXLOutOfMemory:
      return "XL Library: Out of Memory";
    case kXLZeroBufferSize:
      return "XL Library: A Stream Buffer Size of Zero Was Requested";
    case kXLBufferOverflow:
      return "XL Library: Stream Output Buffer Overflowed";
    case kXLFlushFailed:
      return "XL Library: Attempt to Flush Output Buffer Failed";
    case kXLCountTooLarge:
      return "XL Library: Count Too Large for a 16-Bit Field";
    default:
      return "XL Library: Number of Error Reported is Undefined";
  }
}

void XLWriteStreamHeader(XLStream& s, uint16_t protocolClass, uint16_t revision,
                         const char* comment, uint32_t commentLength) {
  if (s.fStatus != kXLNoError) return;
  char numbers[32];
  // The longest result, ";65535;65535", is 12 characters and a terminator, well within the 32
  // bytes.
  std::snprintf(numbers, sizeof numbers, ";%d;%d", static_cast<int>(protocolClass),
                static_cast<int>(revision));
  std::string line(") KV-PCL XL");
  line += numbers;
  line += ";Comment";
  // The text is taken by length, so it needs no terminator.
  if (comment != nullptr) line.append(comment, commentLength);
  line += '\n';
  xlio::PutRun(s, reinterpret_cast<const uint8_t*>(line.data()), line.size());
}

void XLWriteOperator(XLStream& s, uint16_t op) {
  // A refused tag is recorded even on a stream that has failed already.
  if (op > 0xFF || kXLOperatorTable[op] == 0) {
    XLSetError(s, kXLUndefinedOperator);
    return;
  }
  xlio::PutByte(s, kXLOperatorTable[op]);
}

void XLWriteAttribute(XLStream& s, uint16_t attribute) {
  if (attribute > 0xFF || kXLAttributeTable[attribute] == 0) {
    XLSetError(s, kXLUndefinedAttribute);
    return;
  }
  // Mark and id are separate items, so a hand-over may fall between them. The value they label
  // must have been written before this call.
  xlio::PutByte(s, kXLAttributeMark);
  xlio::PutByte(s, kXLAttributeTable[attribute]);
}
