// Stream holders: a file or a memory block with one of the class library's
// virtual streams over it. Kind 0 portable text, 1 binary, 2 endian-marked
// binary in the host's order; any other kind has no virtual stream.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>

class RWvistream;
class RWvostream;

class GFileInStream {
 public:
  // Reads the given bytes (not copied; they must outlive the holder).
  GFileInStream(const void* data, uint32_t size, int kind);
  // Opens the named file for binary reading.
  GFileInStream(const char16_t* name, int kind);
  virtual ~GFileInStream();
  GFileInStream(const GFileInStream&) = delete;
  GFileInStream& operator=(const GFileInStream&) = delete;

  virtual RWvistream* GetStream();  // null for an unknown kind
  virtual uint32_t GetPosition();   // current read position
  virtual void Reserved();          // does nothing

  // The byte stream under the virtual stream (what the codecs read).
  std::istream& GetByteStream();
  // A virtual stream exists and is good.
  bool IsGood();

 private:
  void Layer(int kind);
  std::unique_ptr<std::streambuf> fBuf;
  std::unique_ptr<std::istream> fBytes;
  std::unique_ptr<RWvistream> fStream;
};

class GFileOutStream {
 public:
  // Writes into the buffer, at most capacity bytes.
  GFileOutStream(void* buffer, uint32_t capacity, int kind);
  // Creates (or truncates) the named file for binary writing.
  GFileOutStream(const char16_t* name, int kind);
  // Writes through a byte buffer of the caller's making (a platform's file
  // layer); `open` false leaves the holder failed.
  GFileOutStream(std::unique_ptr<std::streambuf> buffer, bool open, int kind);
  virtual ~GFileOutStream();
  GFileOutStream(const GFileOutStream&) = delete;
  GFileOutStream& operator=(const GFileOutStream&) = delete;

  virtual RWvostream* GetStream();
  virtual uint32_t GetPosition();  // bytes written when nothing moved it
  virtual void SetPosition(uint32_t offset);

  std::ostream& GetByteStream();
  bool IsGood();
  void Flush();

 private:
  void Layer(int kind);
  std::unique_ptr<std::streambuf> fBuf;
  std::unique_ptr<std::ostream> fBytes;
  std::unique_ptr<RWvostream> fStream;
};
