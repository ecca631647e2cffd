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

  int get() override;
  RWvistream& get(char& c) override;
  RWvistream& get(signed char& c) override;
  RWvistream& get(unsigned char& c) override;
  RWvistream& get(bool& b) override;
  RWvistream& get(int16_t& v) override;
  RWvistream& get(uint16_t& v) override;
  RWvistream& get(int32_t& v) override;
  RWvistream& get(uint32_t& v) override;
  RWvistream& get(int64_t& v) override;
  RWvistream& get(uint64_t& v) override;
  RWvistream& get(float& v) override;
  RWvistream& get(double& v) override;
  RWvistream& get(char16_t& v) override;
  RWvistream& get(char* block, size_t n) override;
  RWvistream& getString(std::string& out) override;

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

  RWvostream& put(char c) override;
  RWvostream& put(signed char c) override;
  RWvostream& put(unsigned char c) override;
  RWvostream& put(bool b) override;
  RWvostream& put(int16_t v) override;
  RWvostream& put(uint16_t v) override;
  RWvostream& put(int32_t v) override;
  RWvostream& put(uint32_t v) override;
  RWvostream& put(int64_t v) override;
  RWvostream& put(uint64_t v) override;
  RWvostream& put(float v) override;
  RWvostream& put(double v) override;
  RWvostream& put(char16_t v) override;
  RWvostream& put(const char* block, size_t n) override;
  RWvostream& putString(const char* s, size_t n) override;
  RWvostream& flush() override;

 protected:
  // Writes the low n bytes of v (n <= 8) in the stream's byte order.
  virtual void PutUnsigned(uint64_t v, size_t n);
  void WriteBytes(const void* src, size_t n);
  RWByteOutput fOut;
};
