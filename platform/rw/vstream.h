// Virtual streams: the abstract typed input and output streams that
// persistent objects save to and restore from. The concrete kinds are the
// binary (bstream.h), portable text (pstream.h) and endian-marked
// (estream.h) streams.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Stream state, shared by both directions. Once fail or bad is set every
// further operation does nothing (reads yield zero values) until clear().
class RWvios {
 public:
  enum : int { goodbit = 0, eofbit = 1, failbit = 2, badbit = 4 };
  virtual ~RWvios();

  int rdstate() const { return fState; }
  bool good() const { return fState == goodbit; }
  bool eof() const { return (fState & eofbit) != 0; }
  bool fail() const { return (fState & (failbit | badbit)) != 0; }  // fail or bad
  bool bad() const { return (fState & badbit) != 0; }
  void clear(int state = goodbit) { fState = state; }
  void setstate(int bits) { fState |= bits; }
  explicit operator bool() const { return !fail(); }

 protected:
  int fState = goodbit;
};

class RWvistream : public RWvios {
 public:
  ~RWvistream() override;
  // Next character as 0..255, or -1 at the end (eof and fail set).
  virtual int get() = 0;
  virtual RWvistream& get(char& c) = 0;
  virtual RWvistream& get(signed char& c) = 0;
  virtual RWvistream& get(unsigned char& c) = 0;
  virtual RWvistream& get(bool& b) = 0;
  virtual RWvistream& get(int16_t& v) = 0;
  virtual RWvistream& get(uint16_t& v) = 0;
  virtual RWvistream& get(int32_t& v) = 0;
  virtual RWvistream& get(uint32_t& v) = 0;
  virtual RWvistream& get(int64_t& v) = 0;
  virtual RWvistream& get(uint64_t& v) = 0;
  virtual RWvistream& get(float& v) = 0;
  virtual RWvistream& get(double& v) = 0;
  virtual RWvistream& get(char16_t& v) = 0;
  // A block of n characters (written with put(const char*, n)).
  virtual RWvistream& get(char* block, size_t n) = 0;
  // The stream's own string form (written with putString). On failure out
  // is empty and the fail state is set.
  virtual RWvistream& getString(std::string& out) = 0;
};

class RWvostream : public RWvios {
 public:
  ~RWvostream() override;
  virtual RWvostream& put(char c) = 0;
  virtual RWvostream& put(signed char c) = 0;
  virtual RWvostream& put(unsigned char c) = 0;
  virtual RWvostream& put(bool b) = 0;
  virtual RWvostream& put(int16_t v) = 0;
  virtual RWvostream& put(uint16_t v) = 0;
  virtual RWvostream& put(int32_t v) = 0;
  virtual RWvostream& put(uint32_t v) = 0;
  virtual RWvostream& put(int64_t v) = 0;
  virtual RWvostream& put(uint64_t v) = 0;
  virtual RWvostream& put(float v) = 0;
  virtual RWvostream& put(double v) = 0;
  virtual RWvostream& put(char16_t v) = 0;
  // A block of n characters.
  virtual RWvostream& put(const char* block, size_t n) = 0;
  // The stream's string form of n characters: binary kinds write a u32
  // length and the bytes; the portable kind the decimal length and the
  // characters between double quotes.
  virtual RWvostream& putString(const char* s, size_t n) = 0;
  virtual RWvostream& flush() = 0;
};

// The overrides of a concrete stream kind, written once for every kind.
// Each is written with a semicolon after it.
#define KV_DECLARE_VISTREAM_GETS                   \
  int get() override;                              \
  RWvistream& get(char& c) override;               \
  RWvistream& get(signed char& c) override;        \
  RWvistream& get(unsigned char& c) override;      \
  RWvistream& get(bool& b) override;               \
  RWvistream& get(int16_t& v) override;            \
  RWvistream& get(uint16_t& v) override;           \
  RWvistream& get(int32_t& v) override;            \
  RWvistream& get(uint32_t& v) override;           \
  RWvistream& get(int64_t& v) override;            \
  RWvistream& get(uint64_t& v) override;           \
  RWvistream& get(float& v) override;              \
  RWvistream& get(double& v) override;             \
  RWvistream& get(char16_t& v) override;           \
  RWvistream& get(char* block, size_t n) override; \
  RWvistream& getString(std::string& out) override

#define KV_DECLARE_VOSTREAM_PUTS                           \
  RWvostream& put(char c) override;                        \
  RWvostream& put(signed char c) override;                 \
  RWvostream& put(unsigned char c) override;               \
  RWvostream& put(bool b) override;                        \
  RWvostream& put(int16_t v) override;                     \
  RWvostream& put(uint16_t v) override;                    \
  RWvostream& put(int32_t v) override;                     \
  RWvostream& put(uint32_t v) override;                    \
  RWvostream& put(int64_t v) override;                     \
  RWvostream& put(uint64_t v) override;                    \
  RWvostream& put(float v) override;                       \
  RWvostream& put(double v) override;                      \
  RWvostream& put(char16_t v) override;                    \
  RWvostream& put(const char* block, size_t n) override;   \
  RWvostream& putString(const char* s, size_t n) override; \
  RWvostream& flush() override

#define KV_RW_STREAM_OPS(T)                                               \
  inline RWvistream& operator>>(RWvistream& s, T& v) { return s.get(v); } \
  inline RWvostream& operator<<(RWvostream& s, T v) { return s.put(v); }
KV_RW_STREAM_OPS(char)
KV_RW_STREAM_OPS(signed char)
KV_RW_STREAM_OPS(unsigned char)
KV_RW_STREAM_OPS(bool)
KV_RW_STREAM_OPS(int16_t)
KV_RW_STREAM_OPS(uint16_t)
KV_RW_STREAM_OPS(int32_t)
KV_RW_STREAM_OPS(uint32_t)
KV_RW_STREAM_OPS(int64_t)
KV_RW_STREAM_OPS(uint64_t)
KV_RW_STREAM_OPS(float)
KV_RW_STREAM_OPS(double)
KV_RW_STREAM_OPS(char16_t)
#undef KV_RW_STREAM_OPS
