// The binary virtual stream kind: every value as its little-endian bytes
// (8-bit characters and bools, 16-bit shorts and wide characters, 32-bit
// ints, 64-bit long longs, IEEE 32-bit floats and 64-bit doubles). A string
// is a u32 length followed by its bytes, without terminator.
#pragma once

#include "platform/rw/streamio.h"
#include "platform/rw/vstream.h"

class RWbistream : public RWvistream {
 public:
  explicit RWbistream(std::istream& in);
  // Bounded memory input; the block must outlive the stream.
  RWbistream(const void* data, size_t size);
  ~RWbistream() override;

  KV_DECLARE_VISTREAM_GETS;

 protected:
  // Reads an n-byte little-endian unsigned value (n <= 8); false at the end.
  virtual bool GetUnsigned(uint64_t& v, size_t n);
  bool ReadBytes(void* dst, size_t n);
  RWByteInput fIn;
};

class RWbostream : public RWvostream {
 public:
  explicit RWbostream(std::ostream& out);
  RWbostream();  // growable memory buffer, read back with Bytes()
  ~RWbostream() override;

  const std::string& Bytes() const { return fOut.Bytes(); }

  KV_DECLARE_VOSTREAM_PUTS;

 protected:
  // Writes the low n bytes of v (n <= 8) in the stream's byte order.
  virtual void PutUnsigned(uint64_t v, size_t n);
  void WriteBytes(const void* src, size_t n);
  RWByteOutput fOut;
};
