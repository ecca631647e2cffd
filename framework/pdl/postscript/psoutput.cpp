// The library's buffer, its hand-over to the sink and the raw writers.
#include <cstring>

#include "framework/pdl/postscript/pslib.h"

namespace {

// The control bytes that the tagged binary protocol reserves.
constexpr bool IsQuotedByte(uint8_t b) {
  // The marker 0x01 is in the set itself, so a data byte 0x01 cannot be mistaken for the start of
  // a pair. CR and LF are not, so line ends pass unchanged.
  switch (b) {
    case 0x01:
    case 0x03:
    case 0x04:
    case 0x05:
    case 0x11:
    case 0x13:
    case 0x14:
    case 0x1B:
    case 0x1C:
      return true;
    default:
      return false;
  }
}

}  // namespace

GPSLib::GPSLib(GPSByteSink* sink)
    : fBuffer(std::make_unique<uint8_t[]>(kPSBufferCapacity)), fSink(sink) {
  Reset();
}

GPSLib::~GPSLib() = default;

void GPSLib::Reset() {
  // Bytes still waiting in the buffer are dropped, not sent; call Flush first if they are wanted.
  fFill = 0;
  fLineLength = 0;
  fEmittedProcSets = 0;
  fBegunProcSets = 0;
  fOpenProcSetCount = 0;
  for (int32_t& entry : fOpenProcSets) entry = 0;
  ClearPageDevice();
  fFlipTumble = false;
  fLevelCheckPending = false;
  fMirror = false;
  fNegative = false;
  fBinary = false;
  fASCII85 = false;
  fColorRenderingArmed = false;
  fColorRendering = 0;
  fPageSetupTextsPresent = false;
  fColorModel = 0;
  fScreenFrequency = 1060;
  fScreenAngle = 450;
  fTitle.clear();
  fPageWidth = 0;
  fPageHeight = 0;
  fOrientation = 0;
  fHexColumn = 0;
  fInDataBlock = false;
  fDataColumn = 0;
  fA85Count = 0;
  fA85Group = 0;
}

void GPSLib::SetDocumentTitle(std::string_view title) { fTitle.assign(title); }

void GPSLib::SetSetupText1(std::string_view text) {
  fSetupText1.assign(text);
  // The flag is kept apart from the string, so an empty text still counts as set.
  fSetupText1Present = true;
}

void GPSLib::SetSetupText2(std::string_view text) {
  fSetupText2.assign(text);
  fSetupText2Present = true;
}

void GPSLib::SetPageSetupTexts(const std::string texts[6]) {
  // Reads six entries whatever the caller has filled, so the array must hold that many.
  for (int i = 0; i < 6; ++i) fPageSetupTexts[i] = texts[i];
  fPageSetupTextsPresent = true;
}

uint16_t GPSLib::Flush() {
  // Without a sink the buffer keeps its contents, and writers fail only once they need room.
  if (fSink == nullptr) return kPSNoSink;
  // The sink's own result is the device's business (it keeps the port's error).
  if (fFill > 0) fSink->Write(fBuffer.get(), fFill);
  fFill = 0;
  return kPSOk;
}

namespace {

// The length of the line after `count` more bytes.
uint32_t NextLineLength(uint32_t length, const char* bytes, uint32_t count) {
  // Searches backwards for the last LF; what follows it is the new line. For "ab", CR, LF, "cd"
  // the result is 2, whatever the old length was.
  for (uint32_t i = count; i > 0; --i)
    if (bytes[i - 1] == '\n') return count - i;
  return length + count;
}

}  // namespace

uint16_t GPSLib::PutToken(char* text, uint32_t n) {
  // With 198 bytes on the line, a 5-byte token makes 203 and ends the line; at 195 it makes
  // exactly 200 and keeps its space. The CR overwrites that space, so n must be at least 1.
  if (fLineLength + n > kPSSoftLineLimit) {
    text[n - 1] = '\r';
    text[n++] = '\n';
  }
  return Put(text, n);
}

uint16_t GPSLib::Put(const char* bytes, uint32_t count) {
  fLineLength = NextLineLength(fLineLength, bytes, count);
  // A text that does not fit whole sends the waiting bytes first. With 8,000 bytes held, 192 are
  // free: 192 more just fit and wait, while 300 cause a flush.
  if (kPSBufferCapacity - fFill < count) {
    uint16_t rc = Flush();
    if (rc != kPSOk) return rc;
  }
  // A text longer than the whole buffer goes on in buffer-sized pieces.
  while (count > kPSBufferCapacity) {
    // Copying to the start of the buffer loses nothing, because a count this large has already
    // forced the flush above. A text of 20,000 bytes goes out as two full pieces and leaves 3,616
    // in the buffer.
    std::memcpy(fBuffer.get(), bytes, kPSBufferCapacity);
    fFill = kPSBufferCapacity;
    uint16_t rc = Flush();
    if (rc != kPSOk) return rc;
    bytes += kPSBufferCapacity;
    count -= kPSBufferCapacity;
  }
  // An empty view may carry a null pointer, which memcpy must not get even for zero bytes.
  if (count > 0) std::memcpy(fBuffer.get() + fFill, bytes, count);
  fFill += count;
  return kPSOk;
}

uint16_t GPSLib::WriteText(std::string_view text) {
  return Put(text.data(), static_cast<uint32_t>(text.size()));
}

uint16_t GPSLib::PutLine(std::string_view line) {
  uint16_t rc = WriteText(line);
  return rc != kPSOk ? rc : Put("\r\n", 2);
}

uint16_t GPSLib::WriteBytes(const uint8_t* bytes, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    // Flushes only when another byte needs the room, so a buffer filled exactly stays until the
    // next write or Flush.
    if (fFill == kPSBufferCapacity) {
      uint16_t rc = Flush();
      if (rc != kPSOk) return rc;
    }
    fBuffer[fFill++] = bytes[i];
    fLineLength = bytes[i] == '\n' ? 0 : fLineLength + 1;
  }
  return kPSOk;
}

uint16_t GPSLib::WriteBytesQuoted(const uint8_t* bytes, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    // Asks for two free bytes even if one would do, so a marker and its byte always reach the sink
    // in the same block.
    if (kPSBufferCapacity - fFill < 2) {
      uint16_t rc = Flush();
      if (rc != kPSOk) return rc;
    }
    uint8_t b = bytes[i];
    if (IsQuotedByte(b)) {
      fBuffer[fFill++] = 0x01;
      // 0x04 goes out as 0x01 0x44, for example; the changed byte is no longer one of the reserved
      // ones.
      b ^= 0x40;
    }
    fBuffer[fFill++] = b;
    fLineLength = b == '\n' ? 0 : fLineLength + 1;
  }
  return kPSOk;
}

uint16_t GPSLib::WriteData(const uint8_t* bytes, uint32_t count) {
  return fBinary ? WriteBytesQuoted(bytes, count) : WriteBytes(bytes, count);
}

void PSAppendString(std::string& out, std::string_view text) {
  out += '(';
  for (char c : text) {
    // Unsigned, so that bytes above 0x7F compare and shift correctly where char is signed.
    uint8_t b = static_cast<uint8_t>(c);
    if (b == '(' || b == ')' || b == '\\') {
      out += '\\';
      out += c;
    } else if (b < 0x20 || b > 0x7E) {
      // Always three octal digits, so a digit that follows in the text is not read as part of the
      // escape. 0xE9 gives 3, 5 and 1, and LF gives 0, 1 and 2.
      const char digits[5] = {'\\', static_cast<char>('0' + (b >> 6)),
                              static_cast<char>('0' + ((b >> 3) & 7)),
                              static_cast<char>('0' + (b & 7)), 0};
      out += digits;
    } else {
      out += c;
    }
  }
  out += ')';
}

uint16_t GPSLib::WriteString(std::string_view text) {
  // Built in one piece: a string is never left open by a failed write.
  std::string out;
  // Room for the text and its two parentheses; escapes make the string grow beyond that.
  out.reserve(text.size() + 2);
  PSAppendString(out, text);
  return WriteText(out);
}
