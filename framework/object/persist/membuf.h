// Byte streams over memory blocks: a read-only block and a bounded block for
// writing. Seeking to the end of the output answers its capacity.
#pragma once

#include <cstddef>
#include <streambuf>

class GMemoryInBuf : public std::streambuf {
 public:
  GMemoryInBuf(const void* data, size_t size);

 protected:
  pos_type seekoff(off_type off, std::ios_base::seekdir dir,
                   std::ios_base::openmode which) override;
  pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;
};

class GMemoryOutBuf : public std::streambuf {
 public:
  GMemoryOutBuf(void* buffer, size_t capacity);
  size_t Capacity() const { return fCapacity; }

 protected:
  pos_type seekoff(off_type off, std::ios_base::seekdir dir,
                   std::ios_base::openmode which) override;
  pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;

 private:
  size_t fCapacity;
};
