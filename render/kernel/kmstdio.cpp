// KM stdio over mapped files.
#include "render/kernel/kmstdio.h"

#include <cstring>
#include <new>

#include "render/kernel/kmfile.h"
#include "render/kernel/kmmapfile.h"
#include "render/kernel/kmruntime.h"

namespace km {
namespace {

// Placement new over km::malloc keeps the object in the guarded pool. The result is null when the
// pool is empty, and the object must go back through Destroy, not through delete.
template <class T>
T* Make() {
  void* raw = km::malloc(sizeof(T));
  return raw ? new (raw) T() : nullptr;
}

template <class T>
void Destroy(T* object) {
  if (!object) return;
  object->~T();
  km::free(object);
}

// Returns a terminated wide copy that the caller frees with km::free, or null for a path over
// 0x7FFE bytes or an exhausted pool.
WCHAR* Widen(const char* path) {
  size_t length = std::strlen(path);
  if (length > 0x7FFE) return nullptr;
  // Four bytes per input byte plus four is ample: a 3-byte path gets 16 bytes. The conversion may
  // fill 14 of them, which leaves one unit for the terminator.
  uint32_t bytes = static_cast<uint32_t>(length * 4 + 4);
  auto* wide = static_cast<WCHAR*>(km::malloc(bytes));
  if (!wide) return nullptr;
  ULONG written = 0;
  EngMultiByteToUnicodeN(wide, bytes - 2, &written, const_cast<char*>(path),
                         static_cast<ULONG>(length));
  // The engine reports bytes written, so half of that is the index just past the last unit.
  wide[written / 2] = 0;
  return wide;
}

// Sets both flags, so later reads, writes and seeks are refused until clearerr.
void Fail(KMStdioFile* stream) { stream->flags |= kStdioEof | kStdioError; }

}  // namespace

// The first letter decides access and creation, the rest are modifiers. "r+b" starts as read,
// becomes read-write and then gains binary. The flags are stored only on success.
bool ParseOpenMode(const char* mode, int* flags) {
  if (!mode) return false;
  int f;
  switch (mode[0]) {
    case 'r':
      f = kOpenRead;
      break;
    case 'w':
      f = kOpenWrite | kOpenCreate | kOpenTruncate;
      break;
    case 'a':
      f = kOpenWrite | kOpenAppend | kOpenCreate;
      break;
    default:
      return false;
  }
  // Each group may appear once. R and S share one group, as do b and t, so in "rbt" the t ends the
  // parse and the file opens as binary.
  bool plus = false, temporary = false, shortLived = false, access = false, kind = false;
  for (const char* c = mode + 1; *c; ++c) {
    bool stop = false;
    switch (*c) {
      case '+':
        stop = plus;
        plus = true;
        // The access kind lives in the low two bits, so they are cleared before read-write is set;
        // create, truncate and append stay.
        if (!stop) f = (f & ~3) | kOpenReadWrite;
        break;
      case 'D':
        stop = temporary;
        temporary = true;
        if (!stop) f |= kOpenTemporary;
        break;
      case 'T':
        stop = shortLived;
        shortLived = true;
        if (!stop) f |= kOpenShortLived;
        break;
      case 'R':
      case 'S':
        stop = access;
        access = true;
        if (!stop) f |= *c == 'R' ? kOpenRandom : kOpenSequential;
        break;
      case 'b':
      case 't':
        stop = kind;
        kind = true;
        if (!stop) f |= *c == 'b' ? kOpenBinary : kOpenText;
        break;
      case 'c':
      case 'n':
        break;
      default:
        stop = true;
    }
    // A repeated or unknown letter ends the parse but does not fail it: what was gathered so far
    // is used.
    if (stop) break;
  }
  *flags = f;
  return true;
}

// Builds the file, its lock, the mapping, the stream and the position in turn. Each step is
// skipped when the one before it failed, so a null position stands for any failure and one block
// undoes them all.
KMStdioFile* fopen(const char* path, const char* mode) {
  int flags = 0;
  if (!path || !ParseOpenMode(mode, &flags)) return nullptr;
  WCHAR* wide = Widen(path);
  if (!wide) return nullptr;
  KMMapFile* file = Make<KMMapFile>();
  // The lock must exist before the open, which receives the file that holds it.
  if (file) CreateKernelSemaphore(&file->lock);
  HANDLE module = file && file->lock ? KMMapFileOpen(wide, flags, kPermissionWrite, file) : nullptr;
  km::free(wide);
  KMStdioFile* stream = module ? Make<KMStdioFile>() : nullptr;
  int32_t* position = stream ? static_cast<int32_t*>(km::malloc(sizeof(int32_t))) : nullptr;
  if (!position) {
    RuntimeTrace("--KMMapFileOpen: pHandle = NULL\n");
    // The file is closed only if it was opened, and its name and lock are released before the
    // object that holds them.
    if (module) KMMapFileClose(file);
    if (file) {
      km::free(file->name);
      if (file->lock) DeleteKernelSemaphore(&file->lock);
    }
    Destroy(file);
    Destroy(stream);
    return nullptr;
  }
  RuntimeTrace("--KMMapFileOpen: %s\n", path);
  *position = KMMapFileTell(file);
  stream->file = file;
  stream->position = position;
  stream->flags = 0;
  return stream;
}

// Everything is released even when the close fails; the failure shows only in the result, and the
// stream is gone either way.
int fclose(KMStdioFile* stream) {
  if (!stream) return -1;
  int result = 0;
  if (KMMapFileClose(stream->file) != 0) {
    Fail(stream);
    result = -1;
  }
  km::free(stream->file->name);
  DeleteKernelSemaphore(&stream->file->lock);
  Destroy(stream->file);
  km::free(stream->position);
  Destroy(stream);
  return result;
}

// Returns whole items only. With 10 bytes left, 3 items of 4 bytes yield 2 items and the
// end-of-file flag, while the position moves by all 10 bytes.
size_t fread(void* buffer, size_t size, size_t count, KMStdioFile* stream) {
  if (!stream || (stream->flags & kStdioError) || size == 0 || count == 0) return 0;
  // A request whose byte count does not fit 32 bits is refused whole.
  if (count > 0x7FFFFFFFu / size) {
    stream->flags |= kStdioError;
    return 0;
  }
  int32_t n = KMMapFileRead(stream->file, buffer, static_cast<uint32_t>(size * count));
  if (n < 0) {
    stream->flags |= kStdioError;
    return 0;
  }
  *stream->position += n;
  size_t items = static_cast<size_t>(n) / size;
  if (items < count) stream->flags |= kStdioEof;
  return items;
}

// The same limit as in fread keeps the byte count within the signed 32-bit result. Unlike a failed
// read, a failed write sets both flags.
size_t fwrite(const void* buffer, size_t size, size_t count, KMStdioFile* stream) {
  if (!stream || (stream->flags & kStdioError) || size == 0 || count == 0) return 0;
  if (count > 0x7FFFFFFFu / size) {
    Fail(stream);
    return 0;
  }
  int32_t n = KMMapFileWrite(stream->file, buffer, static_cast<uint32_t>(size * count));
  if (n < 0) {
    Fail(stream);
    return 0;
  }
  *stream->position = KMMapFileTell(stream->file);
  // After a write the stream may be read again, so an earlier end of file no longer holds.
  stream->flags &= ~kStdioEof;
  return static_cast<size_t>(n) / size;
}

int fgetc(KMStdioFile* stream) {
  unsigned char byte;
  return fread(&byte, 1, 1, stream) == 1 ? byte : -1;
}

int getc(KMStdioFile* stream) { return fgetc(stream); }

// The character is not stored: the file position moves back one byte, which is why the start of
// the file is refused.
int ungetc(int character, KMStdioFile* stream) {
  if (!stream || character < 0 || *stream->position <= 0) return -1;
  int32_t at = KMMapFileSeek(stream->file, -1, 1);
  if (at < 0) return -1;
  *stream->position = at;
  return character;
}

// Turns each origin into an absolute target and seeks from the start. At position 100, an offset
// of -120 from origin 1 gives -20, which is refused and sets the error flag.
int fseek(KMStdioFile* stream, long offset, int origin) {
  if (!stream || (stream->flags & kStdioError)) return -1;
  // The sum is formed in 64 bits so that it can be checked against the 32-bit range before it is
  // narrowed.
  int64_t target = offset;
  if (origin == 1)
    target += *stream->position;
  else if (origin == 2)
    target += KMMapFileLength(stream->file);
  else if (origin != 0)
    target = -1;
  int32_t at = target < 0 || target > 0x7FFFFFFF
                   ? -1
                   : KMMapFileSeek(stream->file, static_cast<int32_t>(target), 0);
  if (at < 0) {
    stream->flags |= kStdioError;
    return -1;
  }
  *stream->position = at;
  stream->flags &= ~kStdioEof;
  return 0;
}

long ftell(KMStdioFile* stream) { return stream ? KMMapFileTell(stream->file) : -1; }
// The stream has no buffer of its own, as fwrite hands its bytes straight to the file, so nothing
// is pending here.
int fflush(KMStdioFile*) { return 0; }
int feof(KMStdioFile* stream) { return stream && (stream->flags & kStdioEof) ? 1 : 0; }
int ferror(KMStdioFile* stream) { return stream && (stream->flags & kStdioError) ? 1 : 0; }
void clearerr(KMStdioFile* stream) {
  if (stream) stream->flags &= ~(kStdioEof | kStdioError);
}
int remove(const char* path) { return KMFileDelete(path); }

}  // namespace km
