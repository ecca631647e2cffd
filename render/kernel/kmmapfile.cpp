// Mapped files over the engine's module loader.
#include "render/kernel/kmmapfile.h"

#include <cstring>

#include "platform/win32/base/wstr.h"
#include "render/kernel/kmfile.h"
#include "render/kernel/kmruntime.h"

namespace {

// Files are kept below this size: positions are signed 32-bit.
constexpr uint64_t kMaxMapped = 0x7FFFFFFF;

// Holds the file's semaphore for one scope; a null lock means the file is used without locking.
// The entry points take it after their null check, while Forget, Map and Grow count on the caller
// holding it. Copying is deleted because a second destructor would release the semaphore twice.
class Locked {
 public:
  explicit Locked(KMMapFile* file) : fLock(file->lock) {
    if (fLock) EngAcquireSemaphore(fLock);
  }
  ~Locked() {
    if (fLock) EngReleaseSemaphore(fLock);
  }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

 private:
  HSEMAPHORE fLock;
};

// Position -1 is the mark of a closed file that read, write, seek and length test. Name, mode and
// lock stay, since Grow needs the name again right after this call.
void Forget(KMMapFile* file) {
  file->position = -1;
  file->view = nullptr;
  file->end = 0;
  file->capacity = 0;
  file->module = nullptr;
}

bool Map(KMMapFile* file, HANDLE module) {
  ULONG size = 0;
  void* view = EngMapModule(module, &size);
  file->module = module;
  file->view = static_cast<uint8_t*>(view);
  file->capacity = view ? size : 0;
  // A null view with size 0 counts as success, so that an empty file opens with capacity 0.
  return view != nullptr || size == 0;
}

// Re-maps the file at a new size; on failure the file is closed.
bool Grow(KMMapFile* file, uint64_t size) {
  // This refusal comes before anything is touched, so the file stays open at its old size; the
  // failures below close it.
  if (size > kMaxMapped) return false;
  int32_t position = file->position;
  uint32_t end = file->end;
  // The old view dies here. Callers must read file->view again after a successful Grow, as
  // KMMapFileWrite does.
  EngFreeModule(file->module);
  Forget(file);
  HANDLE module = EngLoadModuleForWrite(file->name, static_cast<ULONG>(size));
  if (!module) return false;
  // A mapping of another size than the one asked for is a failure too, because callers write up to
  // the new size without testing it again.
  if (!Map(file, module) || file->capacity != size) {
    EngFreeModule(module);
    Forget(file);
    return false;
  }
  file->position = position;
  file->end = end;
  return true;
}

WCHAR* CopyName(const WCHAR* path) {
  size_t length = KvWideLength(path);
  // The limit keeps the byte count small: at most (0x7FFF + 1) * 2 = 65,536, terminator included.
  // A longer path answers null, just as a failed allocation does.
  if (length > 0x7FFF) return nullptr;
  auto* copy = static_cast<WCHAR*>(km::malloc(static_cast<uint32_t>((length + 1) * 2)));
  if (copy) std::memcpy(copy, path, (length + 1) * 2);
  return copy;
}

}  // namespace

HANDLE KMMapFileOpen(const WCHAR* path, int flags, int permission, KMMapFile* file) {
  if (!file) return nullptr;
  Locked lock(file);
  // The fields are overwritten without freeing what they held, so the file must not be open. Doing
  // it first leaves the file closed on each early return.
  Forget(file);
  int access = flags & 3;
  if (access == 3 || !path) return nullptr;
  bool write = access == kOpenWrite || access == kOpenReadWrite;
  bool append = flags & kOpenAppend;
  bool create = flags & kOpenCreate;
  bool exclusive = flags & kOpenExclusive;
  bool truncate = (flags & kOpenTruncate) && !(create && exclusive);
  // With kOpenCreate the permission alone decides, whatever the access bits say: kOpenReadWrite
  // without kPermissionWrite is mapped read-only.
  if (create) write = permission & kPermissionWrite;
  file->mode = static_cast<uint16_t>((write ? kMapWrite : 0) | (append ? kMapAppend : 0));
  HANDLE module = write ? EngLoadModuleForWrite(const_cast<WCHAR*>(path), truncate ? 4096 : 0)
                        : EngLoadModule(const_cast<WCHAR*>(path));
  if (!module) return nullptr;
  file->name = CopyName(path);
  if (!file->name || !Map(file, module)) {
    EngFreeModule(module);
    km::free(file->name);
    file->name = nullptr;
    Forget(file);
    return nullptr;
  }
  // Only `end` bounds what can be read. A truncating open for writing starts with capacity 4096
  // but end 0, so the bytes already in the mapping are out of reach.
  if (truncate) {
    file->position = 0;
    file->end = 0;
  } else if (write) {
    file->end = file->capacity;
    file->position = (file->mode & kMapAppend) ? static_cast<int32_t>(file->capacity) : 0;
  } else {
    file->position = 0;
    file->end = file->capacity;
  }
  return module;
}

// The share argument is ignored.
HANDLE KMMapFileOpenShare(const WCHAR* path, int flags, int, int permission, KMMapFile* file) {
  return KMMapFileOpen(path, flags, permission, file);
}

int KMMapFileClose(KMMapFile* file) {
  if (!file) return -1;
  Locked lock(file);
  // A file that never opened, or that a failed Grow closed, answers -1 here.
  if (!file->module) return file->position < 0 ? -1 : 0;
  // The working mapping goes before the file is loaded again at its final size. For example, 100
  // bytes written to an empty file map 100 + 4096 = 4196 bytes, and the reload below cuts the file
  // to 100.
  EngFreeModule(file->module);
  int result = 0;
  // The mapping is larger than the content: cut the file to its end.
  if ((file->mode & kMapWrite) && file->end == 0) {
    // The loader keeps a file's size for 0: an empty file is cut by a
    // truncating open instead.
    KMFileHandle empty = KMFileOpen(file->name, kOpenWrite | kOpenTruncate, kPermissionWrite);
    result = empty && KMFileClose(empty) == 0 ? 0 : -1;
  } else if (file->mode & kMapWrite) {
    HANDLE module = EngLoadModuleForWrite(file->name, file->end);
    if (module) {
      ULONG size = 0;
      EngMapModule(module, &size);
      EngFreeModule(module);
    } else {
      result = -1;
    }
  }
  // The file ends up closed even when the cut failed; the result only reports the cut.
  Forget(file);
  file->mode = 0;
  return result;
}

int32_t KMMapFileRead(KMMapFile* file, void* buffer, uint32_t count) {
  if (!file) return -1;
  Locked lock(file);
  if (file->position < 0 || (!buffer && count)) return -1;
  uint32_t at = static_cast<uint32_t>(file->position);
  // Reading at the end gives 0 bytes, not an error, and a request beyond it is shortened: with end
  // 100 and position 90, asking for 50 yields 10.
  uint32_t available = at < file->end ? file->end - at : 0;
  if (count > available) count = available;
  if (count) std::memcpy(buffer, file->view + at, count);
  file->position += static_cast<int32_t>(count);
  return static_cast<int32_t>(count);
}

int32_t KMMapFileWrite(KMMapFile* file, const void* buffer, uint32_t count) {
  if (!file) return -1;
  Locked lock(file);
  // A file opened for reading is mapped read-only.
  if (file->position < 0 || !(file->mode & kMapWrite) || (!buffer && count)) return -1;
  // Append mode moves to the end before each write, so an earlier seek has no effect on where the
  // bytes go.
  if (file->mode & kMapAppend) file->position = static_cast<int32_t>(file->end);
  // The sum is taken in 64 bits so that it cannot wrap: position 0x7FFFFFF0 plus 0x20 is
  // 0x80000010, which the next test refuses.
  uint64_t last = uint64_t{static_cast<uint32_t>(file->position)} + count;
  if (last > kMaxMapped) return -1;
  // The slack spares small writes that follow a re-mapping: one ending at 5000 leaves a capacity
  // of 9096.
  if (last > file->capacity && !Grow(file, last + kMapSlack)) return -1;
  if (count) std::memcpy(file->view + file->position, buffer, count);
  file->position = static_cast<int32_t>(last);
  if (last > file->end) file->end = static_cast<uint32_t>(last);
  return static_cast<int32_t>(count);
}

int32_t KMMapFileSeek(KMMapFile* file, int32_t offset, int origin) {
  if (!file) return -1;
  Locked lock(file);
  if (file->position < 0) return -1;
  int64_t base;
  switch (origin) {
    case 0:
      base = 0;
      break;
    case 1:
      base = file->position;
      break;
    case 2:
      base = file->end;
      break;
    default:
      return -1;
  }
  int64_t target = base + offset;
  if (target < 0 || target >= static_cast<int64_t>(kMaxMapped)) return -1;
  // Writable files may seek past their end, which raises `end` to the target. Growth here adds no
  // slack, and a target equal to the capacity is re-mapped as well.
  if (!(file->mode & kMapWrite)) {
    // A file opened for reading cannot grow.
    if (target > file->end) return -1;
  } else if (target >= file->capacity && !Grow(file, static_cast<uint64_t>(target))) {
    return -1;
  }
  if (target > file->end) file->end = static_cast<uint32_t>(target);
  file->position = static_cast<int32_t>(target);
  return file->position;
}

int32_t KMMapFileTell(KMMapFile* file) {
  if (!file) return -1;
  Locked lock(file);
  // A closed file answers -1 through its position.
  return file->position;
}

int32_t KMMapFileLength(KMMapFile* file) {
  if (!file) return -1;
  Locked lock(file);
  // The logical length, which may be smaller than the mapping's capacity.
  return file->position < 0 ? -1 : static_cast<int32_t>(file->end);
}
