// File mappings, file times and the current directory of the stand-in
// layer.
#include "platform/win32/base/filemap.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/win32/base/kernel.h"
#include "platform/win32/base/wstr.h"

// Builds file mappings, file times and a current directory on descriptors borrowed through this
// function. CreateFileMappingW settles the size and enters a Mapping in the handle table;
// MapViewOfFile maps a part of it and records the length that UnmapViewOfFile needs later. Those
// lengths and the current directory live in one Views object under one lock. SetCurrentDirectoryW
// changes only that object and leaves the host process's directory alone.
int KvFileDescriptor(HANDLE file);

namespace {

class Mapping : public KvObject {
 public:
  Mapping(int fd, size_t size, bool writable) : fFd(fd), fSize(size), fWritable(writable) {}
  ~Mapping() override { ::close(fFd); }
  int fFd;
  size_t fSize;
  bool fWritable;
};

struct Views {
  std::mutex lock;
  std::map<const void*, size_t> lengths;
  std::u16string current;
  bool currentSet = false;
};

// Never deleted, so views can still be released while static objects are destroyed at exit.
Views& TheViews() {
  static Views* views = new Views;
  return *views;
}

BOOL Fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

}  // namespace

HANDLE CreateFileMappingW(HANDLE file, void*, DWORD protect, DWORD sizeHigh, DWORD sizeLow,
                          LPCWSTR) {
  const int fd = KvFileDescriptor(file);
  if (fd < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  const bool writable = protect == PAGE_READWRITE;
  if (protect != PAGE_READONLY && !writable) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // Joins the halves into one size. Zero stands for the file's size, so a second zero below means
  // the file itself is empty.
  size_t size = (static_cast<uint64_t>(sizeHigh) << 32) | sizeLow;
  if (size == 0) size = static_cast<size_t>(st.st_size);
  if (size == 0) {
    SetLastError(ERROR_FILE_INVALID);
    return nullptr;
  }
  // Touching mapped pages beyond the end of a file raises SIGBUS, so the file is grown before any
  // view exists. A 0-byte file mapped with size 10 becomes 10 bytes long.
  if (size > static_cast<size_t>(st.st_size)) {
    if (!writable) {
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
      SetLastError(ERROR_DISK_FULL);
      return nullptr;
    }
  }
  // The mapping gets a descriptor of its own, so it stays usable after the file's handle is
  // closed.
  const int copy = ::dup(fd);
  if (copy < 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  SetLastError(ERROR_SUCCESS);
  return KvAddHandle(std::make_shared<Mapping>(copy, size, writable));
}

void* MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, size_t bytes) {
  auto m = KvFindHandleOf<Mapping>(mapping);
  if (!m) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  const bool write = access & FILE_MAP_WRITE;
  const uint64_t offset = (static_cast<uint64_t>(offsetHigh) << 32) | offsetLow;
  // mmap accepts only offsets that are multiples of the page size. Requiring the offset to lie
  // below the mapping's size also keeps the subtractions below from wrapping.
  if ((write && !m->fWritable) || offset >= m->fSize ||
      offset % static_cast<uint64_t>(::sysconf(_SC_PAGESIZE)) != 0) {
    SetLastError(write && !m->fWritable ? ERROR_ACCESS_DENIED : ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (bytes == 0) bytes = m->fSize - offset;
  // Compares with what is left instead of adding to the offset, which could overflow. In a mapping
  // of 10 bytes, 11 bytes from offset 0 are refused.
  if (bytes > m->fSize - offset) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  void* view = ::mmap(nullptr, bytes, write ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED,
                      m->fFd, static_cast<off_t>(offset));
  if (view == MAP_FAILED) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  Views& views = TheViews();
  std::lock_guard<std::mutex> hold(views.lock);
  // munmap needs the length, but UnmapViewOfFile is given only the address. The view does not
  // depend on the Mapping, whose handle may be closed first.
  views.lengths[view] = bytes;
  return view;
}

BOOL UnmapViewOfFile(const void* view) {
  Views& views = TheViews();
  std::lock_guard<std::mutex> hold(views.lock);
  auto at = views.lengths.find(view);
  // Only the exact address MapViewOfFile returned is accepted; releasing the same view twice fails
  // here because the entry is erased.
  if (at == views.lengths.end()) return Fail(ERROR_INVALID_PARAMETER);
  ::munmap(const_cast<void*>(view), at->second);
  views.lengths.erase(at);
  return TRUE;
}

BOOL SetEndOfFile(HANDLE file) {
  const int fd = KvFileDescriptor(file);
  if (fd < 0) return Fail(ERROR_INVALID_HANDLE);
  // A seek of 0 from the current position reads the position without moving it.
  const off_t at = ::lseek(fd, 0, SEEK_CUR);
  if (at < 0 || ::ftruncate(fd, at) != 0) return Fail(ERROR_ACCESS_DENIED);
  return TRUE;
}

BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* access, FILETIME* write) {
  const int fd = KvFileDescriptor(file);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) return Fail(ERROR_INVALID_HANDLE);
  // 100-nanosecond intervals since 1 January 1601.
  const uint64_t ticks = (static_cast<uint64_t>(st.st_mtim.tv_sec) + 11644473600ull) * 10000000ull +
                         static_cast<uint64_t>(st.st_mtim.tv_nsec) / 100;
  // FILETIME holds the low half first. The Unix epoch itself, second 0, gives 116444736000000000
  // ticks before the split.
  const FILETIME time{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  for (FILETIME* out : {creation, access, write})
    if (out) *out = time;
  return TRUE;
}

DWORD GetCurrentDirectoryW(DWORD capacity, LPWSTR buffer) {
  Views& views = TheViews();
  std::u16string current;
  {
    std::lock_guard<std::mutex> hold(views.lock);
    current = views.current;
    // Until a directory has been set, the host's is asked for on each call and not stored.
    if (!views.currentSet) {
      char host[4096];
      current = ::getcwd(host, sizeof host) ? KvFromUtf8(host) : std::u16string();
    }
  }
  // For "/tmp" a capacity of 5 is enough and the result is 4; a capacity of 4 writes nothing and
  // returns 5.
  if (!buffer || capacity < current.size() + 1) return static_cast<DWORD>(current.size() + 1);
  KvCopyWide(current, buffer, capacity);
  return static_cast<DWORD>(current.size());
}

BOOL SetCurrentDirectoryW(LPCWSTR path) {
  if (!path || !*path) return Fail(ERROR_PATH_NOT_FOUND);
  struct stat st {};
  if (::stat(KvHostPath(KvWide(path)).c_str(), &st) != 0)
    return Fail(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
  if (!S_ISDIR(st.st_mode)) return Fail(ERROR_DIRECTORY);
  Views& views = TheViews();
  std::lock_guard<std::mutex> hold(views.lock);
  // The path is kept as the caller spelled it, without resolving links or changing separators.
  views.current = KvWide(path);
  views.currentSet = true;
  return TRUE;
}
