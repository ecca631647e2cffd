// Byte layer under the virtual streams.
#include "platform/rw/streamio.h"

#include <cstring>
#include <istream>
#include <ostream>

// Serves bytes from either a memory block or a standard stream, chosen in each call by whether
// fStream is set. Single-byte reads answer -1 at the end, and block reads may come up short, so
// callers must compare the count.
int RWByteInput::GetByte() {
  if (!fStream) return fPos < fSize ? fData[fPos++] : -1;
  int c = fStream->get();
  return c == std::char_traits<char>::eof() ? -1 : (c & 0xFF);
}

int RWByteInput::PeekByte() {
  if (!fStream) return fPos < fSize ? fData[fPos] : -1;
  int c = fStream->peek();
  return c == std::char_traits<char>::eof() ? -1 : (c & 0xFF);
}

size_t RWByteInput::Read(void* dst, size_t n) {
  if (!fStream) {
    // fPos never passes fSize, so the subtraction cannot wrap; with 3 bytes left and n = 8, take
    // is 3.
    size_t take = fSize - fPos < n ? fSize - fPos : n;
    if (take) std::memcpy(dst, fData + fPos, take);
    fPos += take;
    return take;
  }
  fStream->read(static_cast<char*>(dst), static_cast<std::streamsize>(n));
  return static_cast<size_t>(fStream->gcount());
}

bool RWByteOutput::Write(const void* src, size_t n) {
  if (!fStream) {
    fBuffer.append(static_cast<const char*>(src), n);
    return true;
  }
  fStream->write(static_cast<const char*>(src), static_cast<std::streamsize>(n));
  return static_cast<bool>(*fStream);
}

bool RWByteOutput::Flush() {
  if (!fStream) return true;
  fStream->flush();
  return static_cast<bool>(*fStream);
}
