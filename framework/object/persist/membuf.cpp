// Byte streams over memory blocks.
#include "framework/object/persist/membuf.h"

namespace {

// Lets iostreams read or write a caller's memory block in place: the constructors point the get or
// put area at the block, and seeks move only the position inside it. Neither class overrides
// underflow or overflow, so a read past the end or a write past the capacity fails. The block is
// not owned and must outlive the buffer.
char* Bytes(const void* p) { return const_cast<char*>(static_cast<const char*>(p)); }

std::streambuf::pos_type Bad() { return std::streambuf::pos_type(std::streambuf::off_type(-1)); }

}  // namespace

GMemoryInBuf::GMemoryInBuf(const void* data, size_t size) {
  char* begin = data ? Bytes(data) : nullptr;
  // A null block gives an empty get area whatever size says.
  setg(begin, begin, begin ? begin + size : nullptr);
}

std::streambuf::pos_type GMemoryInBuf::seekoff(off_type off, std::ios_base::seekdir dir,
                                               std::ios_base::openmode which) {
  if (!(which & std::ios_base::in)) return Bad();
  off_type base = dir == std::ios_base::beg   ? 0
                  : dir == std::ios_base::cur ? gptr() - eback()
                                              : egptr() - eback();
  off_type target = base + off;
  // The end itself is a legal target: in a 10-byte block, -3 from the end gives 7, while 11 from
  // the beginning is refused and the position stays.
  if (target < 0 || target > egptr() - eback()) return Bad();
  setg(eback(), eback() + target, egptr());
  return pos_type(target);
}

std::streambuf::pos_type GMemoryInBuf::seekpos(pos_type pos, std::ios_base::openmode which) {
  return seekoff(off_type(pos), std::ios_base::beg, which);
}

GMemoryOutBuf::GMemoryOutBuf(void* buffer, size_t capacity) : fCapacity(buffer ? capacity : 0) {
  char* begin = buffer ? static_cast<char*>(buffer) : nullptr;
  setp(begin, begin ? begin + fCapacity : nullptr);
}

std::streambuf::pos_type GMemoryOutBuf::seekoff(off_type off, std::ios_base::seekdir dir,
                                                std::ios_base::openmode which) {
  if (!(which & std::ios_base::out)) return Bad();
  off_type base = dir == std::ios_base::beg   ? 0
                  : dir == std::ios_base::cur ? pptr() - pbase()
                                              : static_cast<off_type>(fCapacity);
  off_type target = base + off;
  if (target < 0 || target > static_cast<off_type>(fCapacity)) return Bad();
  // setp puts the write position back to the start, so the bump by target lands on an absolute
  // place.
  setp(pbase(), epptr());
  pbump(static_cast<int>(target));
  return pos_type(target);
}

std::streambuf::pos_type GMemoryOutBuf::seekpos(pos_type pos, std::ios_base::openmode which) {
  return seekoff(off_type(pos), std::ios_base::beg, which);
}
