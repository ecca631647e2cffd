// The class library's file class: typed little-endian reads and writes at a
// seekable position, on a disk file or on an in-memory file. Errors are
// sticky: after a failed read or write every further read or write answers
// false until ClearErr().
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

class RWFile {
 public:
  // An empty in-memory file.
  RWFile();
  // An in-memory file holding a copy of the bytes.
  RWFile(const void* data, size_t size);
  // Opens a disk file. mode null: read and write, created when missing;
  // otherwise a fopen() mode ("rb", "wb+", ...), binary implied.
  explicit RWFile(const char* name, const char* mode = nullptr);
  ~RWFile();
  RWFile(const RWFile&) = delete;
  RWFile& operator=(const RWFile&) = delete;

  // A disk file made here and now: created exclusively, never through a
  // symbolic link, readable and writable by this user only. Null when the
  // name exists already or cannot be created.
  static std::unique_ptr<RWFile> CreateExclusive(const char* name);
  // An existing disk file opened for update, never through a symbolic
  // link; null when it cannot be opened.
  static std::unique_ptr<RWFile> OpenExisting(const char* name);

  // Test hook: the nth write to a disk file from now on (1 the next one)
  // fails; with partial set it writes the first half of its bytes first.
  // 0 disarms. Writes to in-memory files are not counted.
  static void FailNthWrite(uint64_t n, bool partial = false);
  // Writes to disk files so far (for sweeping the hook over a scenario).
  static uint64_t DiskWrites();

  bool IsValid() const;  // the file is open
  const char* GetName() const { return fName.c_str(); }
  static bool Exists(const char* name);

  bool Error() const { return fError; }
  void ClearErr() { fError = false; }
  void SetError() { fError = true; }  // as after a failed read
  bool Eof();                         // the position is at (or past) the end
  bool IsEmpty();                     // the file holds no bytes

  bool Flush();
  bool SeekTo(int64_t offset);
  bool SeekToBegin() { return SeekTo(0); }
  bool SeekToEnd();
  int64_t CurOffset();
  int64_t Size();

  bool Read(char& v);
  bool Read(signed char& v);
  bool Read(unsigned char& v);
  bool Read(bool& v);
  bool Read(int16_t& v);
  bool Read(uint16_t& v);
  bool Read(int32_t& v);
  bool Read(uint32_t& v);
  bool Read(int64_t& v);
  bool Read(uint64_t& v);
  bool Read(float& v);
  bool Read(double& v);
  bool Read(char16_t& v);
  bool Read(char* block, size_t n);

  bool Write(char v);
  bool Write(signed char v);
  bool Write(unsigned char v);
  bool Write(bool v);
  bool Write(int16_t v);
  bool Write(uint16_t v);
  bool Write(int32_t v);
  bool Write(uint32_t v);
  bool Write(int64_t v);
  bool Write(uint64_t v);
  bool Write(float v);
  bool Write(double v);
  bool Write(char16_t v);
  bool Write(const char* block, size_t n);

  // The contents of an in-memory file (empty for a disk file).
  const std::string& MemoryContents() const { return fMemory; }

 private:
  RWFile(std::FILE* file, const char* name);
  static std::unique_ptr<RWFile> FromDescriptor(int fd, const char* mode, const char* name);
  bool ReadRaw(void* dst, size_t n);
  bool WriteRaw(const void* src, size_t n);
  bool ReadLE(uint64_t& v, size_t n);
  bool WriteLE(uint64_t v, size_t n);

  std::string fName;
  std::FILE* fFile = nullptr;
  bool fInMemory = false;
  std::string fMemory;
  size_t fPos = 0;
  bool fError = false;
};
