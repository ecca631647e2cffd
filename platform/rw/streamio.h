// Byte layer under the virtual streams: a bounded memory block or a
// std::istream for input, a growable memory buffer or a std::ostream for
// output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>

class RWByteInput {
 public:
  explicit RWByteInput(std::istream& in) : fStream(&in) {}
  // The block must outlive the reader; nothing is copied.
  RWByteInput(const void* data, size_t size)
      : fData(static_cast<const unsigned char*>(data)), fSize(data ? size : 0) {}
  RWByteInput(const RWByteInput&) = delete;
  RWByteInput& operator=(const RWByteInput&) = delete;

  int GetByte();   // 0..255, or -1 at the end
  int PeekByte();  // the same without consuming
  // Reads up to n bytes; answers how many were read.
  size_t Read(void* dst, size_t n);

 private:
  std::istream* fStream = nullptr;
  const unsigned char* fData = nullptr;
  size_t fSize = 0;
  size_t fPos = 0;
};

class RWByteOutput {
 public:
  explicit RWByteOutput(std::ostream& out) : fStream(&out) {}
  RWByteOutput() = default;  // growable memory buffer
  RWByteOutput(const RWByteOutput&) = delete;
  RWByteOutput& operator=(const RWByteOutput&) = delete;

  // Answers false when the bytes could not all be written.
  bool Write(const void* src, size_t n);
  bool Flush();
  // The bytes written so far when writing to memory (empty otherwise).
  const std::string& Bytes() const { return fBuffer; }

 private:
  std::ostream* fStream = nullptr;
  std::string fBuffer;
};
