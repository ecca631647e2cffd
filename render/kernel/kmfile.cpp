// KM files over the kernel's native calls.
#include "render/kernel/kmfile.h"

#include <cstring>
#include <string>

#include "platform/ddi/ntnative.h"
#include "render/kernel/kminit.h"
#include "render/kernel/kmruntime.h"

namespace {

// The calls are bound all together or not at all, so a non-null image alone tells that every
// pointer is usable. The null defaults let a fresh object serve as the unbound state.
struct NativeCalls {
  HANDLE image = nullptr;
  PfnZwCreateFile create = nullptr;
  PfnZwClose close = nullptr;
  PfnZwReadFile read = nullptr;
  PfnZwWriteFile write = nullptr;
  PfnZwQueryInformationFile query = nullptr;
  PfnZwSetInformationFile set = nullptr;
  PfnRtlAnsiStringToUnicodeString ansiToUnicode = nullptr;
  PfnRtlFreeUnicodeString freeUnicode = nullptr;
  PfnRtlInitAnsiString initAnsi = nullptr;
  PfnRtlInitUnicodeString initUnicode = nullptr;
  PfnRtlConvertLongToLargeInteger longToLarge = nullptr;
  PfnRtlLargeIntegerAdd largeAdd = nullptr;
  PfnRtlLargeIntegerSubtract largeSubtract = nullptr;
};
NativeCalls sNative;

// Takes the function type from the slot it fills. The image must be loaded first, and a name that
// is not found leaves the slot null and answers false.
template <class T>
bool Find(T& slot, const char* name) {
  slot = reinterpret_cast<T>(EngFindImageProcAddress(sNative.image, const_cast<char*>(name)));
  return slot != nullptr;
}

// Indexed by the low two open flags: read, write, read and write. There is no entry for 3, so
// KMFileOpenShare refuses that mode before indexing.
constexpr ULONG kAccessOf[] = {0x80100000, 0x40100000, 0xC0100000};
// Positions and lengths must stay below this, so they fit the signed 32-bit results.
constexpr int kMaxPosition = 0x7FFFFFFF;

// Dispositions by the create (1), truncate (2) and exclusive (4) bits.
constexpr ULONG kDisposition[8] = {
    FILE_OPEN,          // none
    FILE_OPEN_IF,       // create
    FILE_OVERWRITE,     // truncate
    FILE_OVERWRITE_IF,  // create, truncate
    FILE_OPEN,          // exclusive alone
    FILE_CREATE,        // create, exclusive
    FILE_OVERWRITE,     // truncate, exclusive
    FILE_CREATE,        // all three
};

// The sharing codes are plain values, not bits to combine; any other value, such as 20, makes the
// open fail.
bool ShareOf(int code, ULONG* share) {
  switch (code) {
    case kShareNone:
      *share = 0;
      return true;
    case kShareRead:
      *share = FILE_SHARE_READ_ACCESS;
      return true;
    case kShareWrite:
      *share = FILE_SHARE_WRITE_ACCESS;
      return true;
    case kShareReadWrite:
      *share = FILE_SHARE_READ_ACCESS | FILE_SHARE_WRITE_ACCESS;
      return true;
    default:
      return false;
  }
}

// The single way to the native create call, for opening and deleting alike. Every failure,
// including an unbound layer or a null path, becomes a null handle, and the native status is
// dropped.
KMFileHandle Create(const WCHAR* path, ULONG access, ULONG attributes, ULONG share,
                    ULONG disposition, ULONG options) {
  if (!KMFileLayerBound() || !path) return nullptr;
  UNICODE_STRING name;
  // The string only points at the path and does not copy it, so the path must live until the
  // create call returns.
  sNative.initUnicode(&name, path);
  OBJECT_ATTRIBUTES object{sizeof(OBJECT_ATTRIBUTES), nullptr, &name,
                           OBJ_CASE_INSENSITIVE,      nullptr, nullptr};
  IO_STATUS_BLOCK status{};
  HANDLE file = nullptr;
  NTSTATUS result = sNative.create(&file, access, &object, &status, nullptr, attributes, share,
                                   disposition, options, nullptr, 0);
  return NT_SUCCESS(result) ? file : nullptr;
}

// The narrow path widened into a buffer of four bytes a character plus four.
template <class F>
auto WithWidePath(const char* path, F&& f) -> decltype(f(static_cast<const WCHAR*>(nullptr))) {
  // The callback runs exactly once on every way through and gets null when no wide path could be
  // made, so it decides what failure looks like for its caller.
  if (!path || !KMFileLayerBound()) return f(static_cast<const WCHAR*>(nullptr));
  size_t length = std::strlen(path);
  // A UNICODE_STRING keeps its length in bytes in 16 bits: 0x7FFE characters take 0xFFFC bytes,
  // and the terminator still fits.
  if (length > 0x7FFE) return f(static_cast<const WCHAR*>(nullptr));
  uint32_t bytes = static_cast<uint32_t>(length * 4 + 4);
  auto* wide = static_cast<WCHAR*>(km::malloc(bytes));
  if (!wide) return f(static_cast<const WCHAR*>(nullptr));
  ULONG written = 0;
  // Two bytes are held back for the terminator. A path of 5 ASCII characters gets 24 bytes, may
  // fill 22, writes 10, and the zero goes to index 5.
  EngMultiByteToUnicodeN(wide, bytes - 2, &written, const_cast<char*>(path),
                         static_cast<ULONG>(length));
  wide[written / 2] = 0;
  // The buffer is freed right after this call, so the callback must not keep the pointer.
  auto result = f(static_cast<const WCHAR*>(wide));
  km::free(wide);
  return result;
}

// Reads the position the kernel keeps for the handle. On failure the output is left alone, and the
// same holds for End.
bool Position(KMFileHandle file, LONGLONG* at) {
  FILE_POSITION_INFORMATION info{};
  IO_STATUS_BLOCK status{};
  if (!NT_SUCCESS(sNative.query(file, &status, &info, sizeof info, FilePositionInformation)))
    return false;
  *at = info.CurrentByteOffset.QuadPart;
  return true;
}

bool End(KMFileHandle file, LONGLONG* at) {
  FILE_STANDARD_INFORMATION info{};
  IO_STATUS_BLOCK status{};
  if (!NT_SUCCESS(sNative.query(file, &status, &info, sizeof info, FileStandardInformation)))
    return false;
  *at = info.EndOfFile.QuadPart;
  return true;
}

}  // namespace

bool BindNativeCalls() {
  // Rebinding first drops the image held so far; otherwise its load would never be undone.
  UnbindNativeCalls();
  char16_t name[] = u"ntdll.dll";
  sNative.image = EngLoadImage(name);
  // The image is tested first because Find looks names up in it, and the chain stops at the first
  // name that is missing.
  bool all = sNative.image && Find(sNative.create, "ZwCreateFile") &&
             Find(sNative.close, "ZwClose") && Find(sNative.read, "ZwReadFile") &&
             Find(sNative.write, "ZwWriteFile") && Find(sNative.query, "ZwQueryInformationFile") &&
             Find(sNative.set, "ZwSetInformationFile") &&
             Find(sNative.ansiToUnicode, "RtlAnsiStringToUnicodeString") &&
             Find(sNative.freeUnicode, "RtlFreeUnicodeString") &&
             Find(sNative.initAnsi, "RtlInitAnsiString") &&
             Find(sNative.initUnicode, "RtlInitUnicodeString") &&
             Find(sNative.longToLarge, "RtlConvertLongToLargeInteger") &&
             Find(sNative.largeAdd, "RtlLargeIntegerAdd") &&
             Find(sNative.largeSubtract, "RtlLargeIntegerSubtract");
  // Undoes a partial binding, so KMFileLayerBound never reports true with a null call in the
  // table.
  if (!all) UnbindNativeCalls();
  return all;
}

void UnbindNativeCalls() {
  // Can be called with nothing bound, which happens when binding failed or the exit routine runs
  // after an earlier unbind.
  if (sNative.image) EngUnloadImage(sNative.image);
  sNative = NativeCalls{};
}

bool KMFileLayerBound() { return sNative.image != nullptr; }

void InitializeFileLayerUnit() {
  BindNativeCalls();
  RegisterExitRoutine(&UnbindNativeCalls);
}

unsigned long KMDispositionOf(int flags) {
  // Create with exclusive gives 1 + 4 = 5, FILE_CREATE, which fails on an existing file. Exclusive
  // without create gives 4 and opens as if the flag were absent.
  unsigned index = ((flags & kOpenCreate) ? 1 : 0) | ((flags & kOpenTruncate) ? 2 : 0) |
                   ((flags & kOpenExclusive) ? 4 : 0);
  return kDisposition[index];
}

// Turns the C library's flags into one native create call. The append, text and binary flags
// change nothing here, so a caller that wants them must act on them itself.
KMFileHandle KMFileOpenShare(const WCHAR* path, int flags, int shareCode, int permission) {
  int mode = flags & 3;
  ULONG share = 0;
  if (mode == 3 || !ShareOf(shareCode, &share)) return nullptr;
  ULONG access = kAccessOf[mode];
  ULONG attributes = FILE_ATTRIBUTE_NORMAL_FLAG;
  // The permission matters only when the open may create the file; without the write bit the new
  // file becomes read-only.
  if ((flags & kOpenCreate) && !(permission & kPermissionWrite))
    attributes = FILE_ATTRIBUTE_READONLY_FLAG;
  if (flags & (kOpenTemporary | kOpenShortLived)) attributes |= FILE_ATTRIBUTE_TEMPORARY_FLAG;
  // Synchronous handles finish each call before it returns and let the kernel track the position,
  // which is why read and write below pass neither an event nor an offset.
  ULONG options = FILE_SYNCHRONOUS_IO_NONALERT | FILE_NON_DIRECTORY_FILE;
  if (flags & kOpenTemporary) {
    options |= FILE_DELETE_ON_CLOSE;
    // Delete on close is granted only to a handle that has delete access.
    access |= DELETE_ACCESS;
  }
  // The two hints exclude each other; sequential wins when both are set.
  if (flags & kOpenSequential)
    options |= FILE_SEQUENTIAL_ONLY;
  else if (flags & kOpenRandom)
    options |= FILE_RANDOM_ACCESS;
  return Create(path, access, attributes, share, KMDispositionOf(flags), options);
}

KMFileHandle KMFileOpenShare(const char* path, int flags, int share, int permission) {
  return WithWidePath(path, [&](const WCHAR* wide) {
    return wide ? KMFileOpenShare(wide, flags, share, permission) : nullptr;
  });
}

KMFileHandle KMFileOpen(const WCHAR* path, int flags, int permission) {
  return KMFileOpenShare(path, flags, kShareReadWrite, permission);
}

KMFileHandle KMFileOpen(const char* path, int flags, int permission) {
  return KMFileOpenShare(path, flags, kShareReadWrite, permission);
}

int KMFileClose(KMFileHandle file) {
  if (!KMFileLayerBound() || !file) return -1;
  return NT_SUCCESS(sNative.close(file)) ? 0 : -1;
}

int32_t KMFileRead(KMFileHandle file, void* buffer, uint32_t count) {
  // The count comes back as a signed 32-bit number with -1 for failure, so larger requests are
  // refused.
  if (!KMFileLayerBound() || !file || count > 0x7FFFFFFFu) return -1;
  IO_STATUS_BLOCK status{};
  NTSTATUS result =
      sNative.read(file, nullptr, nullptr, nullptr, &status, buffer, count, nullptr, nullptr);
  // Reading at the end is no error: it gives 0, as the C library's read does.
  if (result == STATUS_END_OF_FILE) return 0;
  return NT_SUCCESS(result) ? static_cast<int32_t>(status.Information) : -1;
}

int32_t KMFileWrite(KMFileHandle file, const void* buffer, uint32_t count) {
  if (!KMFileLayerBound() || !file || count > 0x7FFFFFFFu) return -1;
  IO_STATUS_BLOCK status{};
  NTSTATUS result = sNative.write(file, nullptr, nullptr, nullptr, &status,
                                  const_cast<void*>(buffer), count, nullptr, nullptr);
  return NT_SUCCESS(result) ? static_cast<int32_t>(status.Information) : -1;
}

// Adds the offset to 0, the current position or the end, for origins 0, 1 and 2. At position 5,
// offset -4 with origin 1 leads to 1. A refused seek leaves the position as it was.
int32_t KMFileSeek(KMFileHandle file, int32_t offset, int origin) {
  if (!KMFileLayerBound() || !file) return -1;
  LARGE_INTEGER target = sNative.longToLarge(offset);
  LONGLONG base = 0;
  if (origin == 1) {
    if (!Position(file, &base)) return -1;
  } else if (origin == 2) {
    if (!End(file, &base)) return -1;
  } else if (origin != 0) {
    return -1;
  }
  LARGE_INTEGER from;
  from.QuadPart = base;
  target = sNative.largeAdd(target, from);
  // The sum is 64 bits wide, so a large offset cannot wrap before this range check. A target past
  // the end of the file is accepted.
  if (target.QuadPart < 0 || target.QuadPart >= kMaxPosition) return -1;
  FILE_POSITION_INFORMATION info{};
  info.CurrentByteOffset = target;
  IO_STATUS_BLOCK status{};
  if (!NT_SUCCESS(sNative.set(file, &status, &info, sizeof info, FilePositionInformation)))
    return -1;
  return static_cast<int32_t>(target.QuadPart);
}

int32_t KMFileTell(KMFileHandle file) {
  LONGLONG at = 0;
  if (!KMFileLayerBound() || !file || !Position(file, &at) || at >= kMaxPosition) return -1;
  return static_cast<int32_t>(at);
}

// Asks for the end of file without moving the position.
int32_t KMFileLength(KMFileHandle file) {
  LONGLONG at = 0;
  if (!KMFileLayerBound() || !file || !End(file, &at) || at >= kMaxPosition) return -1;
  return static_cast<int32_t>(at);
}

// Deletes by opening with delete on close and then closing. FILE_OPEN never creates, so a missing
// file gives -1, and sharing 0 makes the open fail while another handle has the file open for
// reading or writing.
int KMFileDelete(const WCHAR* path) {
  KMFileHandle file = Create(path, DELETE_ACCESS | 0x00100000, FILE_ATTRIBUTE_NORMAL_FLAG, 0,
                             FILE_OPEN, FILE_NON_DIRECTORY_FILE | FILE_DELETE_ON_CLOSE);
  if (!file) return -1;
  return KMFileClose(file);
}

// A null path is traced as an empty string and ends in -1 through the null that WithWidePath hands
// over.
int KMFileDelete(const char* path) {
  RuntimeTrace("***** IN KMFileDelete(ANSI) *****\n");
  RuntimeTrace("filename ='%s'\n", path ? path : "");
  return WithWidePath(path, [&](const WCHAR* wide) {
    if (!wide) return -1;
    RuntimeTrace("unicode ='%s'\n", "");
    return KMFileDelete(wide);
  });
}
