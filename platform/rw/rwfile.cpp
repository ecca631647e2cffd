// The file class: little-endian typed access to a disk or in-memory file.
#include "platform/rw/rwfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <cstring>
#include <string>

namespace {
// Moves numbers to and from little-endian bytes, whatever the machine's own byte order, on a stdio
// file or on a string held in memory. Typed Read and Write calls pass through ReadLE and WriteLE
// to ReadRaw and WriteRaw, while block calls go there directly; those two pick memory or disk and
// set fError on failure, which blocks later transfers. Seeking moves the position but leaves the
// error in place. The counters here are shared by every file in the process and serve the
// write-failure hook.
std::atomic<uint64_t> gDiskWrites{0};
std::atomic<uint64_t> gFailAt{0};  // the write count that fails, 0 none
std::atomic<bool> gFailPartial{false};

}  // namespace

RWFile::RWFile(std::FILE* file, const char* name) : fName(name), fFile(file) {}

// Wraps a descriptor (closed when it cannot be wrapped).
std::unique_ptr<RWFile> RWFile::FromDescriptor(int fd, const char* mode, const char* name) {
  if (fd < 0) return nullptr;
  std::FILE* f = fdopen(fd, mode);
  // fdopen() takes the descriptor over only when it succeeds, so on failure it must be closed here
  // or it would leak.
  if (!f) {
    close(fd);
    return nullptr;
  }
  return std::unique_ptr<RWFile>(new RWFile(f, name));
}

std::unique_ptr<RWFile> RWFile::CreateExclusive(const char* name) {
  if (!name || !*name) return nullptr;
  // fdopen() does not truncate, even with "wb+"; the file is empty because O_EXCL makes open()
  // fail on an existing name.
  return FromDescriptor(open(name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600), "wb+",
                        name);
}

std::unique_ptr<RWFile> RWFile::OpenExisting(const char* name) {
  if (!name || !*name) return nullptr;
  return FromDescriptor(open(name, O_RDWR | O_NOFOLLOW | O_CLOEXEC), "rb+", name);
}

void RWFile::FailNthWrite(uint64_t n, bool partial) {
  // The flag goes in before the count that arms the hook. With 10 disk writes done, n = 1 stores
  // 11, so the very next one fails.
  gFailPartial.store(partial);
  gFailAt.store(n ? gDiskWrites.load() + n : 0);
}

uint64_t RWFile::DiskWrites() { return gDiskWrites.load(); }

RWFile::RWFile() : fInMemory(true) {}

RWFile::RWFile(const void* data, size_t size) : fInMemory(true) {
  if (data && size) fMemory.assign(static_cast<const char*>(data), size);
}

RWFile::RWFile(const char* name, const char* mode) : fName(name ? name : "") {
  if (!name) return;
  if (mode) {
    std::string m(mode);
    if (m.find('b') == std::string::npos) m.push_back('b');
    fFile = std::fopen(name, m.c_str());
    return;
  }
  // The order matters: "wb+" would empty an existing file, so it is tried only after "rb+" has
  // failed.
  fFile = std::fopen(name, "rb+");
  if (!fFile) fFile = std::fopen(name, "wb+");
}

RWFile::~RWFile() {
  if (fFile) std::fclose(fFile);
}

bool RWFile::IsValid() const { return fInMemory || fFile != nullptr; }

bool RWFile::Exists(const char* name) {
  if (!name) return false;
  std::FILE* f = std::fopen(name, "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

// Compares positions, so it turns true without a read having to fail first. A file that did not
// open gives -1 against 0 and answers false.
bool RWFile::Eof() { return CurOffset() >= Size(); }
bool RWFile::IsEmpty() { return Size() == 0; }

bool RWFile::Flush() {
  if (fInMemory) return true;
  return fFile && std::fflush(fFile) == 0;
}

bool RWFile::SeekTo(int64_t offset) {
  if (offset < 0) return false;
  if (fInMemory) {
    // A position past the end is accepted: a write there fills the gap, a read of one or more
    // bytes fails.
    fPos = static_cast<size_t>(offset);
    return true;
  }
  return fFile && std::fseek(fFile, static_cast<long>(offset), SEEK_SET) == 0;
}

bool RWFile::SeekToEnd() {
  if (fInMemory) {
    fPos = fMemory.size();
    return true;
  }
  return fFile && std::fseek(fFile, 0, SEEK_END) == 0;
}

int64_t RWFile::CurOffset() {
  if (fInMemory) return static_cast<int64_t>(fPos);
  return fFile ? std::ftell(fFile) : -1;
}

int64_t RWFile::Size() {
  if (fInMemory) return static_cast<int64_t>(fMemory.size());
  if (!fFile) return 0;
  // Measuring a disk file moves its position to the end, so the old one is saved and put back.
  long here = std::ftell(fFile);
  std::fseek(fFile, 0, SEEK_END);
  long end = std::ftell(fFile);
  std::fseek(fFile, here, SEEK_SET);
  return end;
}

bool RWFile::ReadRaw(void* dst, size_t n) {
  if (fError || !IsValid()) {
    fError = true;
    return false;
  }
  if (fInMemory) {
    // The first test guards the second, whose unsigned subtraction would wrap with the position
    // past the end. A failed memory read leaves the position unchanged.
    if (fPos > fMemory.size() || fMemory.size() - fPos < n) {
      fError = true;
      return false;
    }
    if (n) std::memcpy(dst, fMemory.data() + fPos, n);
    fPos += n;
    return true;
  }
  if (std::fread(dst, 1, n, fFile) != n) {
    fError = true;
    return false;
  }
  return true;
}

bool RWFile::WriteRaw(const void* src, size_t n) {
  if (fError || !IsValid()) {
    fError = true;
    return false;
  }
  if (fInMemory) {
    if (fPos > fMemory.size()) fMemory.resize(fPos, '\0');
    // Only bytes that already exist are replaced; the rest extend the file. With 4 bytes held,
    // position 3 and n = 2, overlap is 1 and the size becomes 5.
    size_t overlap = fMemory.size() - fPos < n ? fMemory.size() - fPos : n;
    fMemory.replace(fPos, overlap, static_cast<const char*>(src), n);
    fPos += n;
    return true;
  }
  // A stream opened for update needs a seek between reading and writing.
  std::fseek(fFile, 0, SEEK_CUR);
  uint64_t count = gDiskWrites.fetch_add(1) + 1;
  // Equality makes the failure happen once, though this file's own error stays set. A partial
  // failure of 5 bytes writes 2.
  if (count == gFailAt.load()) {
    if (gFailPartial.load()) std::fwrite(src, 1, n / 2, fFile);
    fError = true;
    return false;
  }
  if (std::fwrite(src, 1, n, fFile) != n) {
    fError = true;
    return false;
  }
  return true;
}

bool RWFile::ReadLE(uint64_t& v, size_t n) {
  unsigned char b[8] = {};
  v = 0;
  // On failure v stays 0, so the typed reads hand back zero rather than stale or half-read values.
  if (!ReadRaw(b, n)) return false;
  for (size_t i = 0; i < n; ++i) v |= static_cast<uint64_t>(b[i]) << (8 * i);
  return true;
}

bool RWFile::WriteLE(uint64_t v, size_t n) {
  unsigned char b[8];
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
  return WriteRaw(b, n);
}

// Negative values survive the trip through uint64_t: int32_t -2 is written as FE FF FF FF, read
// back as 0xFFFFFFFE and cast to -2 again.
#define KV_FILE_INT(T, N)   \
  bool RWFile::Read(T& v) { \
    uint64_t u = 0;         \
    bool ok = ReadLE(u, N); \
    v = static_cast<T>(u);  \
    return ok;              \
  }                         \
  bool RWFile::Write(T v) { return WriteLE(static_cast<uint64_t>(v), N); }
KV_FILE_INT(char, 1)
KV_FILE_INT(signed char, 1)
KV_FILE_INT(unsigned char, 1)
KV_FILE_INT(int16_t, 2)
KV_FILE_INT(uint16_t, 2)
KV_FILE_INT(int32_t, 4)
KV_FILE_INT(uint32_t, 4)
KV_FILE_INT(int64_t, 8)
KV_FILE_INT(uint64_t, 8)
KV_FILE_INT(char16_t, 2)
#undef KV_FILE_INT

bool RWFile::Read(bool& v) {
  uint64_t u = 0;
  bool ok = ReadLE(u, 1);
  v = u != 0;
  return ok;
}
bool RWFile::Write(bool v) { return WriteLE(v ? 1 : 0, 1); }

bool RWFile::Read(float& v) {
  uint64_t u = 0;
  bool ok = ReadLE(u, 4);
  v = std::bit_cast<float>(static_cast<uint32_t>(u));
  return ok;
}
bool RWFile::Write(float v) { return WriteLE(std::bit_cast<uint32_t>(v), 4); }

bool RWFile::Read(double& v) {
  uint64_t u = 0;
  bool ok = ReadLE(u, 8);
  v = std::bit_cast<double>(u);
  return ok;
}
bool RWFile::Write(double v) { return WriteLE(std::bit_cast<uint64_t>(v), 8); }

bool RWFile::Read(char* block, size_t n) { return ReadRaw(block, n); }
bool RWFile::Write(const char* block, size_t n) { return WriteRaw(block, n); }
