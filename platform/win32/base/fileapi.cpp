// File calls of the stand-in layer over the host's files.
#include "platform/win32/base/fileapi.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/win32/base/kernel.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/session/changestop.h"

namespace {

// Carries out Win32 file calls on POSIX descriptors. CreateFileW opens the host path and enters a
// File in the handle table; later calls find it again through FileOf and share its descriptor and
// file position. The File owns the descriptor, which closes once the handle is removed and the
// last call using the object has returned. Failures leave a code in the calling thread's last
// error, mostly translated from errno by ErrorOf. DeleteFileW, MoveFileW and CopyFileW call
// KvNoteChange after they succeed.
class File : public KvObject {
 public:
  explicit File(int fd) : fFd(fd) {}
  ~File() override { ::close(fFd); }
  int fFd;
};

// Takes errno as a value, so callers must read it before another host call can overwrite it.
// Unlisted errors become ERROR_GEN_FAILURE.
DWORD ErrorOf(int err) {
  switch (err) {
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EEXIST:
      return ERROR_FILE_EXISTS;
    case EACCES:
    case EPERM:
    case EISDIR:
      return ERROR_ACCESS_DENIED;
    case ENOSPC:
      return ERROR_DISK_FULL;
    case ENAMETOOLONG:
      return ERROR_INVALID_NAME;
    default:
      return ERROR_GEN_FAILURE;
  }
}

BOOL Fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

// Null for a closed handle or one of another kind. The shared pointer keeps the descriptor open
// for the whole call even if another thread closes the handle meanwhile.
std::shared_ptr<File> FileOf(HANDLE h) { return KvFindHandleOf<File>(h); }

}  // namespace

HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD, void*, DWORD disposition, DWORD attributes,
                   HANDLE) {
  if (!name || !*name) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  int flags = O_CLOEXEC;
  bool read = access & GENERIC_READ, write = access & GENERIC_WRITE;
  // With neither access bit set the file is opened read-only, which is enough to query it.
  flags |= (read && write) ? O_RDWR : write ? O_WRONLY : O_RDONLY;
  switch (disposition) {
    case CREATE_NEW:
      // O_EXCL makes the host test for the file and create it in one step, so two callers cannot
      // both succeed.
      flags |= O_CREAT | O_EXCL;
      break;
    case CREATE_ALWAYS:
      flags |= O_CREAT | O_TRUNC;
      break;
    case OPEN_EXISTING:
      break;
    case OPEN_ALWAYS:
      flags |= O_CREAT;
      break;
    case TRUNCATE_EXISTING:
      flags |= O_TRUNC;
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_HANDLE_VALUE;
  }
  // POSIX leaves O_TRUNC on a read-only descriptor undefined, so creating or truncating always
  // opens for writing. OPEN_ALWAYS with only GENERIC_READ becomes O_CREAT with O_RDWR; with no
  // access bits it becomes O_CREAT with O_WRONLY.
  if ((flags & (O_CREAT | O_TRUNC)) && !write)
    flags = (flags & ~O_RDONLY) | (read ? O_RDWR : O_WRONLY);
  std::string path = KvHostPath(KvWide(name));
  int fd = ::open(path.c_str(), flags, 0644);
  if (fd < 0) {
    SetLastError(ErrorOf(errno));
    return INVALID_HANDLE_VALUE;
  }
  struct stat st {};
  // The host opens a folder for reading without complaint, so the kind is checked after the open.
  // No File owns the descriptor yet, hence the explicit close.
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && !(attributes & FILE_FLAG_BACKUP_SEMANTICS)) {
    ::close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  SetLastError(ERROR_SUCCESS);
  return KvAddHandle(std::make_shared<File>(fd));
}

// Reads until the request is filled or the file ends, so a short count with TRUE means the end.
// Asking for 16 bytes of a 10-byte file gives 10, and the next call gives TRUE with 0.
BOOL ReadFile(HANDLE file, void* buffer, DWORD toRead, LPDWORD read, void*) {
  auto f = FileOf(file);
  if (read) *read = 0;
  if (!f) return Fail(ERROR_INVALID_HANDLE);
  size_t done = 0;
  while (done < toRead) {
    ssize_t n = ::read(f->fFd, static_cast<char*>(buffer) + done, toRead - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(ErrorOf(errno));
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  if (read) *read = static_cast<DWORD>(done);
  return TRUE;
}

BOOL WriteFile(HANDLE file, const void* buffer, DWORD toWrite, LPDWORD written, void*) {
  auto f = FileOf(file);
  if (written) *written = 0;
  if (!f) return Fail(ERROR_INVALID_HANDLE);
  size_t done = 0;
  while (done < toWrite) {
    ssize_t n = ::write(f->fFd, static_cast<const char*>(buffer) + done, toWrite - done);
    if (n < 0 && errno == EINTR) continue;
    // A write that takes nothing counts as a failure, since the loop would otherwise never end.
    // The bytes already written are still reported, unlike in ReadFile, which reports 0 on
    // failure.
    if (n <= 0) {
      if (written) *written = static_cast<DWORD>(done);
      return Fail(n < 0 ? ErrorOf(errno) : ERROR_WRITE_FAULT);
    }
    done += static_cast<size_t>(n);
  }
  if (written) *written = static_cast<DWORD>(done);
  return TRUE;
}

// Splits the size into halves: 4294967301 bytes (2^32 + 5) returns 5 and stores 1 in high.
DWORD GetFileSize(HANDLE file, LPDWORD high) {
  auto f = FileOf(file);
  struct stat st {};
  if (!f || ::fstat(f->fFd, &st) != 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return INVALID_FILE_SIZE;
  }
  uint64_t size = static_cast<uint64_t>(st.st_size);
  if (high) *high = static_cast<DWORD>(size >> 32);
  return static_cast<DWORD>(size);
}

DWORD SetFilePointer(HANDLE file, LONG distance, LONG* high, DWORD method) {
  auto f = FileOf(file);
  if (!f || method > FILE_END) {
    SetLastError(f ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return INVALID_SET_FILE_POINTER;
  }
  // With high given, the low half is taken as unsigned so that its top bit does not spread into
  // the high half. Without it the distance is signed: -4 from FILE_END lands four bytes before the
  // end.
  int64_t offset =
      high ? (static_cast<int64_t>(*high) << 32) | static_cast<uint32_t>(distance) : distance;
  static const int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  // The method indexes the table directly, which is why values above FILE_END were refused
  // earlier.
  off_t pos = ::lseek(f->fFd, offset, kWhence[method]);
  if (pos < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  if (high) *high = static_cast<LONG>(static_cast<uint64_t>(pos) >> 32);
  // The low half of a valid position can equal INVALID_SET_FILE_POINTER; a cleared last error lets
  // the caller tell the two apart.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(pos);
}

BOOL FlushFileBuffers(HANDLE file) {
  auto f = FileOf(file);
  if (!f) return Fail(ERROR_INVALID_HANDLE);
  return ::fsync(f->fFd) == 0 ? TRUE : Fail(ErrorOf(errno));
}

BOOL DeleteFileW(LPCWSTR name) {
  std::string path = KvHostPath(KvWide(name));
  struct stat st {};
  // A read-only file stays until its attribute is cleared; a link goes as a link.
  if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR))
    return Fail(ERROR_ACCESS_DENIED);
  if (::unlink(path.c_str()) != 0) return Fail(ErrorOf(errno));
  KvNoteChange();
  return TRUE;
}

BOOL MoveFileW(LPCWSTR from, LPCWSTR to) {
  std::string target = KvHostPath(KvWide(to));
  // The host's rename replaces an existing target, so its presence has to be tested first.
  if (::access(target.c_str(), F_OK) == 0) return Fail(ERROR_ALREADY_EXISTS);
  if (::rename(KvHostPath(KvWide(from)).c_str(), target.c_str()) != 0) return Fail(ErrorOf(errno));
  KvNoteChange();
  return TRUE;
}

BOOL CopyFileW(LPCWSTR from, LPCWSTR to, BOOL failIfExists) {
  if (!from || !*from || !to || !*to) return Fail(ERROR_PATH_NOT_FOUND);
  const int in = ::open(KvHostPath(KvWide(from)).c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return Fail(ErrorOf(errno));
  // Owns the descriptor from here on, so every return below closes it; target does the same for
  // the output.
  File source(in);
  struct stat st {};
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (failIfExists ? O_EXCL : O_TRUNC);
  const int out = ::open(KvHostPath(KvWide(to)).c_str(), flags, 0644);
  if (out < 0) return Fail(ErrorOf(errno));
  File target(out);
  char block[65536];
  for (;;) {
    const ssize_t n = ::read(in, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(ErrorOf(errno));
    if (n == 0) break;
    // One write may take only part of the block, so the rest is sent from where it stopped.
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out, block + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return Fail(ErrorOf(errno));
      done += w;
    }
  }
  KvNoteChange();
  return TRUE;
}

DWORD GetFileAttributesW(LPCWSTR name) {
  struct stat st {};
  if (::stat(KvHostPath(KvWide(name)).c_str(), &st) != 0) {
    SetLastError(ErrorOf(errno));
    return INVALID_FILE_ATTRIBUTES;
  }
  if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
  return (st.st_mode & S_IWUSR) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
}

BOOL CreateDirectoryW(LPCWSTR name, void*) {
  // An existing name gives ERROR_ALREADY_EXISTS here, where ErrorOf would give ERROR_FILE_EXISTS.
  return ::mkdir(KvHostPath(KvWide(name)).c_str(), 0755) == 0
             ? TRUE
             : Fail(errno == EEXIST ? ERROR_ALREADY_EXISTS : ErrorOf(errno));
}

BOOL RemoveDirectoryW(LPCWSTR name) {
  return ::rmdir(KvHostPath(KvWide(name)).c_str()) == 0 ? TRUE : Fail(ErrorOf(errno));
}

DWORD GetTempPathW(DWORD capacity, LPWSTR buffer) {
  const char* dir = std::getenv("TMP");
  if (!dir || !*dir) dir = std::getenv("TEMP");
  std::u16string path = KvFromUtf8(dir && *dir ? dir : "/tmp");
  if (path.back() != u'/' && path.back() != u'\\') path += u'/';
  // The result excludes the NUL on success and includes it when the buffer is short: TMP=/var/tmp
  // becomes "/var/tmp/" and returns 9, or 10 if it does not fit.
  if (!KvCopyWide(path, buffer, capacity)) return static_cast<DWORD>(path.size() + 1);
  return static_cast<DWORD>(path.size());
}

DWORD GetFinalPathNameByHandleW(HANDLE file, LPWSTR buffer, DWORD capacity, DWORD) {
  auto f = FileOf(file);
  if (!f) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  char target[4096];
  std::string link = "/proc/self/fd/" + std::to_string(f->fFd);
  // readlink adds no NUL, so the text is built from the returned length.
  ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
  if (n <= 0) {
    SetLastError(ERROR_GEN_FAILURE);
    return 0;
  }
  std::u16string path = KvFromUtf8(std::string(target, static_cast<size_t>(n)));
  for (char16_t& c : path)
    if (c == u'/') c = u'\\';
  if (!KvCopyWide(path, buffer, capacity)) return static_cast<DWORD>(path.size() + 1);
  return static_cast<DWORD>(path.size());
}

// The descriptor behind a file handle, for the mapping and time calls of
// filemap.cpp; -1 for anything else.
int KvFileDescriptor(HANDLE file) {
  // The File keeps ownership: callers must not close this descriptor, and must duplicate it to use
  // it beyond the handle's life, as CreateFileMappingW does.
  auto f = FileOf(file);
  return f ? f->fFd : -1;
}
