// The endian-marked binary virtual stream kind. Byte grammar:
//   header := order:u8 ('L' 0x4C little-endian, 'B' 0x42 big-endian)
//             sizeof-short:u8 (2) sizeof-int:u8 (4) sizeof-long:u8 (4)
//             sizeof-wchar:u8 (2)
//   body   := values as in the binary kind, multi-byte values in the
//             header's byte order
// The writer writes the header at construction; the reader reads and checks
// it at construction (fail state on a bad header) and swaps bytes when the
// order differs from the host's.
#pragma once

#include "platform/rw/bstream.h"

class RWeistream : public RWbistream {
 public:
  explicit RWeistream(std::istream& in);
  RWeistream(const void* data, size_t size);
  ~RWeistream() override;
  bool BigEndian() const { return fBig; }

 protected:
  bool GetUnsigned(uint64_t& v, size_t n) override;

 private:
  void ReadHeader();
  bool fBig = false;
};

class RWeostream : public RWbostream {
 public:
  enum Order { kLittle = 0, kBig = 1, kHost = kLittle };
  explicit RWeostream(std::ostream& out, Order order = kHost);
  explicit RWeostream(Order order = kHost);  // growable memory buffer
  ~RWeostream() override;

 protected:
  void PutUnsigned(uint64_t v, size_t n) override;

 private:
  void WriteHeader();
  bool fBig;
};
