// The image loader and the image "ntdll.dll": the kernel's thirteen native
// file and integer calls over POSIX files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>

#include "platform/ddi/ddistate.h"
#include "platform/ddi/engstate.h"
#include "platform/ddi/ntnative.h"
#include "platform/win32/base/wstr.h"

namespace {

// An open native file, keyed by its own address as the HANDLE. The host path is kept because
// deleteOnClose needs a name to unlink once the descriptor is closed.
struct NativeFile {
  int fd = -1;
  std::string host;
  bool deleteOnClose = false;
};

// All state of the native calls, guarded by the one mutex. The hidden names and the last call
// serve the controls in kvddi.
struct Native {
  std::mutex mutex;
  std::unordered_map<void*, std::unique_ptr<NativeFile>> files;
  std::set<std::string> hidden;
  kvddi::CreateFileCall last;
  std::map<HANDLE, std::u16string> imagePaths;
  int images = 0;
};

Native& N() {
  static Native* native = new Native;
  return *native;
}

// The caller must hold N().mutex, and the pointer is good only while ZwClose cannot remove the
// entry.
NativeFile* FindFile(HANDLE handle) {
  auto it = N().files.find(handle);
  return it == N().files.end() ? nullptr : it->second.get();
}

// Folds errno values into the statuses the native calls report; a value not listed, such as
// EMFILE, becomes STATUS_UNSUCCESSFUL.
NTSTATUS StatusOf(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return STATUS_OBJECT_NAME_NOT_FOUND;
    case EEXIST:
      return STATUS_OBJECT_NAME_COLLISION;
    case EACCES:
    case EPERM:
    case EISDIR:
      return STATUS_ACCESS_DENIED;
    case ENOSPC:
      return STATUS_DISK_FULL;
    default:
      return STATUS_UNSUCCESSFUL;
  }
}

// Opens a file in three steps: record the request, turn access and disposition into open flags,
// then enter the descriptor in the table. *file stays null unless the open succeeds.
NTSTATUS ZwCreateFile(HANDLE* file, ULONG access, OBJECT_ATTRIBUTES* object,
                      IO_STATUS_BLOCK* status, LARGE_INTEGER*, ULONG attributes, ULONG share,
                      ULONG disposition, ULONG options, PVOID, ULONG) {
  if (!file || !object || !object->ObjectName || !status) return STATUS_INVALID_PARAMETER;
  *file = nullptr;
  const UNICODE_STRING& name = *object->ObjectName;
  // UNICODE_STRING lengths count bytes and the text need not be terminated, so the length is
  // halved: 20 bytes are 10 characters.
  std::u16string path(name.Buffer ? name.Buffer : u"", name.Length / 2);
  {
    std::lock_guard lock(N().mutex);
    // Recorded before the disposition is checked and the file opened, so LastCreateFile also shows
    // requests that then fail.
    N().last = kvddi::CreateFileCall{path,        access,  attributes,        share,
                                     disposition, options, object->Attributes};
  }
  bool read = access & FILE_READ_DATA_ACCESS;
  bool write = access & FILE_WRITE_DATA_ACCESS;
  int flags = O_CLOEXEC | (read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY);
  switch (disposition) {
    case FILE_OPEN:
      break;
    case FILE_CREATE:
      // O_EXCL makes an existing file fail with EEXIST, which StatusOf reports as a name
      // collision.
      flags |= O_CREAT | O_EXCL;
      break;
    case FILE_OPEN_IF:
      flags |= O_CREAT;
      break;
    case FILE_OVERWRITE:
      // Without O_CREAT a missing file fails with ENOENT, unlike the two dispositions below, which
      // create it.
      flags |= O_TRUNC;
      break;
    case FILE_SUPERSEDE:
    case FILE_OVERWRITE_IF:
      flags |= O_CREAT | O_TRUNC;
      break;
    default:
      return STATUS_INVALID_PARAMETER;
  }
  // POSIX leaves O_TRUNC with O_RDONLY unspecified, so a truncating open without write access is
  // widened to read and write.
  if ((flags & O_TRUNC) && !write) flags = (flags & ~O_ACCMODE) | O_RDWR;
  // The mode matters only when open creates the file, and the process umask still applies to it.
  mode_t mode = (attributes & FILE_ATTRIBUTE_READONLY_FLAG) ? 0444 : 0644;
  std::string host = kvddi::HostPath(path);
  int fd = ::open(host.c_str(), flags, mode);
  if (fd < 0) {
    // errno is read directly after the failed open, before another call can change it.
    status->Status = StatusOf(errno);
    return status->Status;
  }
  auto entry = std::make_unique<NativeFile>();
  entry->fd = fd;
  entry->host = host;
  entry->deleteOnClose = options & FILE_DELETE_ON_CLOSE;
  // The address is taken before the move, since entry is null afterwards.
  void* handle = entry.get();
  std::lock_guard lock(N().mutex);
  N().files.emplace(handle, std::move(entry));
  *file = handle;
  status->Status = STATUS_SUCCESS;
  status->Information = 0;
  return STATUS_SUCCESS;
}

// Takes the entry out under the lock and closes it outside. A second close of the same handle
// finds nothing and returns STATUS_INVALID_HANDLE.
NTSTATUS ZwClose(HANDLE file) {
  std::unique_ptr<NativeFile> entry;
  {
    std::lock_guard lock(N().mutex);
    auto it = N().files.find(file);
    if (it == N().files.end()) return STATUS_INVALID_HANDLE;
    entry = std::move(it->second);
    N().files.erase(it);
  }
  int result = ::close(entry->fd);
  // The unlink goes by the path resolved at open time, and its result does not affect the returned
  // status.
  if (entry->deleteOnClose) ::unlink(entry->host.c_str());
  return result == 0 ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
}

// Returns -1 for an unknown handle. The lock is dropped before the descriptor is used, so the
// caller must not close the handle while an operation on it is running.
int FdOf(HANDLE file) {
  std::lock_guard lock(N().mutex);
  NativeFile* entry = FindFile(file);
  return entry ? entry->fd : -1;
}

// Common body of ZwReadFile and ZwWriteFile. It is synchronous: the result is in the status block
// on return, and the event, APC and key arguments of the two calls are ignored.
NTSTATUS Transfer(HANDLE file, IO_STATUS_BLOCK* status, PVOID buffer, ULONG length,
                  LARGE_INTEGER* offset, bool write) {
  int fd = FdOf(file);
  if (fd < 0 || !status) return STATUS_INVALID_HANDLE;
  // A given offset moves the file position first; without one the transfer continues where the
  // last one ended. Either way the position then advances by the bytes moved.
  if (offset && ::lseek(fd, offset->QuadPart, SEEK_SET) < 0) return STATUS_INVALID_PARAMETER;
  ssize_t n = write ? ::write(fd, buffer, length) : ::read(fd, buffer, length);
  if (n < 0) {
    status->Status = StatusOf(errno);
    status->Information = 0;
    return status->Status;
  }
  status->Information = static_cast<ULONG_PTR>(n);
  // A read of 100 bytes with 40 left succeeds with Information 40; the next one gets 0 bytes and
  // reports STATUS_END_OF_FILE. A read of length 0 is a success.
  status->Status = (!write && n == 0 && length > 0) ? STATUS_END_OF_FILE : STATUS_SUCCESS;
  return status->Status;
}

NTSTATUS ZwReadFile(HANDLE file, HANDLE, PVOID, PVOID, IO_STATUS_BLOCK* status, PVOID buffer,
                    ULONG length, LARGE_INTEGER* offset, ULONG*) {
  return Transfer(file, status, buffer, length, offset, false);
}

NTSTATUS ZwWriteFile(HANDLE file, HANDLE, PVOID, PVOID, IO_STATUS_BLOCK* status, PVOID buffer,
                     ULONG length, LARGE_INTEGER* offset, ULONG*) {
  return Transfer(file, status, buffer, length, offset, true);
}

// Answers two kinds of query, the file position and the standard sizes. Another kind, or a buffer
// too short for its structure, gives STATUS_INVALID_PARAMETER.
NTSTATUS ZwQueryInformationFile(HANDLE file, IO_STATUS_BLOCK* status, PVOID information,
                                ULONG length, ULONG kind) {
  int fd = FdOf(file);
  if (fd < 0 || !status || !information) return STATUS_INVALID_HANDLE;
  if (kind == FilePositionInformation && length >= sizeof(FILE_POSITION_INFORMATION)) {
    // Seeking by 0 from the current place reads the position without moving it.
    off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (at < 0) return STATUS_UNSUCCESSFUL;
    static_cast<FILE_POSITION_INFORMATION*>(information)->CurrentByteOffset.QuadPart = at;
  } else if (kind == FileStandardInformation && length >= sizeof(FILE_STANDARD_INFORMATION)) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return STATUS_UNSUCCESSFUL;
    auto* info = static_cast<FILE_STANDARD_INFORMATION*>(information);
    // Cleared first so that the fields not filled below read as zero.
    std::memset(info, 0, sizeof *info);
    // st_blocks counts units of 512 bytes, so 8 blocks give 4096. A sparse file can show less here
    // than its EndOfFile.
    info->AllocationSize.QuadPart = st.st_blocks * 512;
    info->EndOfFile.QuadPart = st.st_size;
    info->NumberOfLinks = static_cast<ULONG>(st.st_nlink);
  } else {
    return STATUS_INVALID_PARAMETER;
  }
  status->Status = STATUS_SUCCESS;
  status->Information = length;
  return STATUS_SUCCESS;
}

// Moves the file position or sets the file's length. Negative values are refused before they reach
// the system call.
NTSTATUS ZwSetInformationFile(HANDLE file, IO_STATUS_BLOCK* status, PVOID information, ULONG length,
                              ULONG kind) {
  int fd = FdOf(file);
  if (fd < 0 || !status || !information) return STATUS_INVALID_HANDLE;
  if (kind == FilePositionInformation && length >= sizeof(FILE_POSITION_INFORMATION)) {
    LONGLONG at = static_cast<FILE_POSITION_INFORMATION*>(information)->CurrentByteOffset.QuadPart;
    if (at < 0 || ::lseek(fd, at, SEEK_SET) < 0) return STATUS_INVALID_PARAMETER;
  } else if (kind == FileEndOfFileInformation && length >= sizeof(FILE_END_OF_FILE_INFORMATION)) {
    LONGLONG end = static_cast<FILE_END_OF_FILE_INFORMATION*>(information)->EndOfFile.QuadPart;
    // ftruncate both shortens and extends, filling new space with zeros, and leaves the file
    // position where it was.
    if (end < 0 || ::ftruncate(fd, end) != 0) return STATUS_INVALID_PARAMETER;
  } else {
    return STATUS_INVALID_PARAMETER;
  }
  status->Status = STATUS_SUCCESS;
  return STATUS_SUCCESS;
}

// Points at the caller's text without copying it, so the source must outlive the target. The
// length is capped at 0xFFFE so that MaximumLength, one more for the terminator, still fits a
// USHORT.
void RtlInitAnsiString(ANSI_STRING* target, const char* source) {
  size_t n = source ? std::min<size_t>(std::strlen(source), 0xFFFE) : 0;
  target->Buffer = const_cast<char*>(source);
  target->Length = static_cast<USHORT>(n);
  target->MaximumLength = static_cast<USHORT>(source ? n + 1 : 0);
}

void RtlInitUnicodeString(UNICODE_STRING* target, const WCHAR* source) {
  // Capped at 0x7FFE characters: that is 0xFFFC bytes, and 0xFFFE with the terminator, the largest
  // even count a USHORT holds.
  size_t n = source ? std::min<size_t>(KvWideLength(source), 0x7FFE) : 0;
  target->Buffer = const_cast<WCHAR*>(source);
  target->Length = static_cast<USHORT>(n * 2);
  target->MaximumLength = static_cast<USHORT>(source ? n * 2 + 2 : 0);
}

// Widens byte for byte (the ANSI names the driver passes are ASCII).
NTSTATUS RtlAnsiStringToUnicodeString(UNICODE_STRING* target, ANSI_STRING* source, BOOL allocate) {
  if (!target || !source) return STATUS_INVALID_PARAMETER;
  size_t n = source->Length;
  // The byte count with its terminator must fit a USHORT: 0x7FFE characters need 0xFFFE bytes and
  // pass, 0x7FFF need 0x10000 and are refused.
  if (n * 2 + 2 > 0xFFFF) return STATUS_INVALID_PARAMETER;
  if (allocate) {
    // A buffer allocated here belongs to the caller, who gives it back through
    // RtlFreeUnicodeString.
    target->Buffer = static_cast<PWSTR>(EngAllocMem(0, static_cast<ULONG>(n * 2 + 2), 0x72747355));
    if (!target->Buffer) return STATUS_NO_MEMORY;
    target->MaximumLength = static_cast<USHORT>(n * 2 + 2);
  } else if (target->MaximumLength < n * 2 + 2 || !target->Buffer) {
    return STATUS_INVALID_PARAMETER;
  }
  // Going through unsigned char prevents sign extension where char is signed: byte 0xE9 becomes
  // 0x00E9, not 0xFFE9.
  for (size_t i = 0; i < n; ++i)
    target->Buffer[i] = static_cast<WCHAR>(static_cast<unsigned char>(source->Buffer[i]));
  target->Buffer[n] = 0;
  target->Length = static_cast<USHORT>(n * 2);
  return STATUS_SUCCESS;
}

// For strings whose buffer came from EngAllocMem, as RtlAnsiStringToUnicodeString allocates them.
// A string set by RtlInitUnicodeString points at the caller's own text and must not be passed
// here.
void RtlFreeUnicodeString(UNICODE_STRING* text) {
  if (!text) return;
  EngFreeMem(text->Buffer);
  text->Buffer = nullptr;
  text->Length = text->MaximumLength = 0;
}

LARGE_INTEGER RtlConvertLongToLargeInteger(LONG value) {
  LARGE_INTEGER result;
  result.QuadPart = value;
  return result;
}

LARGE_INTEGER RtlLargeIntegerAdd(LARGE_INTEGER a, LARGE_INTEGER b) {
  LARGE_INTEGER result;
  // The sum is formed in unsigned arithmetic, where overflow wraps; signed overflow would be
  // undefined.
  result.QuadPart = static_cast<LONGLONG>(static_cast<ULONGLONG>(a.QuadPart) + b.QuadPart);
  return result;
}

LARGE_INTEGER RtlLargeIntegerSubtract(LARGE_INTEGER a, LARGE_INTEGER b) {
  LARGE_INTEGER result;
  result.QuadPart = static_cast<LONGLONG>(static_cast<ULONGLONG>(a.QuadPart) - b.QuadPart);
  return result;
}

// An export: the name looked up by EngFindImageProcAddress and the function's address, which the
// caller must cast back to the exact signature before calling.
struct Entry {
  const char* name;
  PVOID address;
};

const Entry kNtdll[] = {
    {"ZwCreateFile", reinterpret_cast<PVOID>(&ZwCreateFile)},
    {"ZwClose", reinterpret_cast<PVOID>(&ZwClose)},
    {"ZwReadFile", reinterpret_cast<PVOID>(&ZwReadFile)},
    {"ZwWriteFile", reinterpret_cast<PVOID>(&ZwWriteFile)},
    {"ZwQueryInformationFile", reinterpret_cast<PVOID>(&ZwQueryInformationFile)},
    {"ZwSetInformationFile", reinterpret_cast<PVOID>(&ZwSetInformationFile)},
    {"RtlAnsiStringToUnicodeString", reinterpret_cast<PVOID>(&RtlAnsiStringToUnicodeString)},
    {"RtlFreeUnicodeString", reinterpret_cast<PVOID>(&RtlFreeUnicodeString)},
    {"RtlInitAnsiString", reinterpret_cast<PVOID>(&RtlInitAnsiString)},
    {"RtlInitUnicodeString", reinterpret_cast<PVOID>(&RtlInitUnicodeString)},
    {"RtlConvertLongToLargeInteger", reinterpret_cast<PVOID>(&RtlConvertLongToLargeInteger)},
    {"RtlLargeIntegerAdd", reinterpret_cast<PVOID>(&RtlLargeIntegerAdd)},
    {"RtlLargeIntegerSubtract", reinterpret_cast<PVOID>(&RtlLargeIntegerSubtract)},
};

// The one image the engine knows; its handle is the table's address.
HANDLE NtdllHandle() { return const_cast<Entry*>(kNtdll); }

}  // namespace

// Knows one name and returns the same handle on each successful load; another name gives null.
HANDLE EngLoadImage(LPWSTR name) {
  if (!name || !KvNameEquals(KvWide(name), u"ntdll.dll")) return nullptr;
  std::lock_guard lock(N().mutex);
  ++N().images;
  return NtdllHandle();
}

PVOID EngFindImageProcAddress(HANDLE image, LPSTR name) {
  if (image != NtdllHandle() || !name) return nullptr;
  std::lock_guard lock(N().mutex);
  // A hidden name answers null as if the image lacked it, which lets a caller exercise its path
  // for an absent function.
  if (N().hidden.count(name)) return nullptr;
  for (const Entry& entry : kNtdll)
    if (std::strcmp(entry.name, name) == 0) return entry.address;
  return nullptr;
}

void EngUnloadImage(HANDLE image) {
  if (image != NtdllHandle()) return;
  std::lock_guard lock(N().mutex);
  // Surplus unloads stop at zero instead of making the count negative.
  if (N().images > 0) --N().images;
}

namespace kvddi {

CreateFileCall LastCreateFile() {
  std::lock_guard lock(N().mutex);
  return N().last;
}

// Hidden names add up over several calls; an empty name shows them all again.
void HideNativeCall(const std::string& name) {
  std::lock_guard lock(N().mutex);
  if (name.empty())
    N().hidden.clear();
  else
    N().hidden.insert(name);
}

void SetImagePath(HANDLE image, std::u16string path) {
  std::lock_guard lock(N().mutex);
  N().imagePaths[image] = std::move(path);
}

// An unknown image gives an empty string, which EngGetFilePath takes as no path.
std::u16string ImagePathOf(HANDLE image) {
  std::lock_guard lock(N().mutex);
  auto it = N().imagePaths.find(image);
  return it == N().imagePaths.end() ? std::u16string{} : it->second;
}

uint64_t OpenNativeFiles() {
  std::lock_guard lock(N().mutex);
  return N().files.size();
}

// Clears the hidden names and the recorded call. Open files and image paths stay, so handles
// already given out keep working.
void ResetNative() {
  std::lock_guard lock(N().mutex);
  N().hidden.clear();
  N().last = CreateFileCall{};
}

}  // namespace kvddi
