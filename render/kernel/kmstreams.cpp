// Stream holders over mapped files and KM files.
#include "render/kernel/kmstreams.h"

#include <memory>
#include <new>

#include "render/kernel/kmruntime.h"

namespace {

constexpr int kBufferSize = 512;
// Octal 0644 is 0x1A4 and has none of the bits SharingOf looks at, so writers open with full read
// and write sharing.
constexpr int kProtection = 0644;

// The mapped module of a reader, released after the streams over it.
struct MappedModule {
  explicit MappedModule(const char16_t* name)
      : module(name ? EngLoadModule(const_cast<WCHAR*>(name)) : nullptr) {
    if (module) view = EngMapModule(module, &size);
  }
  ~MappedModule() {
    // The view belongs to the module and goes with it, so it needs no release of its own.
    if (module) EngFreeModule(module);
  }
  MappedModule(const MappedModule&) = delete;
  MappedModule& operator=(const MappedModule&) = delete;
  HANDLE module = nullptr;
  void* view = nullptr;
  ULONG size = 0;
};

// The module is the first base, so it is mapped before the stream is built over its view and freed
// after the stream is destroyed.
class GKernelFileInStream : private MappedModule, public GFileInStream {
 public:
  // A kind of -1 tells the stream that there is no file behind it.
  GKernelFileInStream(const char16_t* name, int kind)
      : MappedModule(name), GFileInStream(view, size, module ? kind : -1) {}
};

}  // namespace

KMFileBuf::~KMFileBuf() { Close(); }

// Out with binary gives binary, create, write and truncate; adding in makes it read-write without
// truncation. Append and truncate imply out, and a mode with neither in nor out is refused.
bool KMFileBuf::FlagsOf(int mode, int* flags) {
  int f = (mode & kModeBinary) ? kOpenBinary : kOpenText;
  if (!(mode & kModeNoCreate)) f |= kOpenCreate;
  if (mode & kModeNoReplace) f |= kOpenExclusive;
  if (mode & kModeAppend) {
    f |= kOpenAppend;
    mode |= kModeOut;
  }
  if (mode & kModeTruncate) {
    f |= kOpenTruncate;
    mode |= kModeOut;
  }
  if (mode & kModeOut) {
    f |= (mode & kModeIn) ? kOpenReadWrite : kOpenWrite;
    // Plain output replaces the old contents unless the mode also reads, starts at the end,
    // appends or demands a new file.
    if (!(mode & (kModeIn | kModeAtEnd | kModeAppend | kModeNoReplace))) f |= kOpenTruncate;
  } else if (!(mode & kModeIn)) {
    return false;
  }
  *flags = f;
  return true;
}

int KMFileBuf::SharingOf(int protection) {
  switch (protection & 0xE00) {
    case 0x800:
      return kShareNone;
    case 0xA00:
      return kShareRead;
    case 0xC00:
      return kShareWrite;
    default:
      return kShareReadWrite;
  }
}

// A missing buffer does not fail the open: the put area stays empty, so each character goes
// through overflow.
bool KMFileBuf::Open(const WCHAR* path, int mode, int protection) {
  int flags = 0;
  if (fFile || !FlagsOf(mode, &flags)) return false;
  fFile = KMFileOpenShare(path, flags, SharingOf(protection), 0600);
  if (!fFile) return false;
  fBuffer = static_cast<char*>(km::malloc(kBufferSize));
  if (fBuffer)
    setp(fBuffer, fBuffer + kBufferSize);
  else
    setp(nullptr, nullptr);
  if ((mode & kModeAtEnd) && KMFileSeek(fFile, 0, 2) < 0) {
    Close();
    return false;
  }
  return true;
}

// Pending characters are written before the handle closes, and their loss counts as failure. The
// state is cleared in any case, so a second close returns 0.
int KMFileBuf::Close() {
  if (!fFile) return 0;
  bool drained = Drain();
  int result = KMFileClose(fFile) == 0 && drained ? 0 : -1;
  fFile = nullptr;
  km::free(fBuffer);
  fBuffer = nullptr;
  setp(nullptr, nullptr);
  return result;
}

// Writes out the put area. Without a buffer both pointers are null, so nothing is pending and it
// succeeds.
bool KMFileBuf::Drain() {
  if (!fFile) return false;
  char* start = pbase();
  size_t pending = static_cast<size_t>(pptr() - start);
  if (pending == 0) return true;
  int32_t written = KMFileWrite(fFile, start, static_cast<uint32_t>(pending));
  // The put area is emptied before the result is checked, so the same characters are not written
  // twice.
  setp(fBuffer, fBuffer ? fBuffer + kBufferSize : nullptr);
  return written == static_cast<int32_t>(pending);
}

// Called when the put area is full or absent. Draining first makes room, so the character then
// fits at the start of the buffer.
KMFileBuf::int_type KMFileBuf::overflow(int_type c) {
  if (!fFile || !Drain()) return traits_type::eof();
  // An end-of-file argument only asks for a flush; not_eof turns it into a value that means
  // success.
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  if (fBuffer) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
  }
  fOne = traits_type::to_char_type(c);
  return KMFileWrite(fFile, &fOne, 1) == 1 ? c : traits_type::eof();
}

int KMFileBuf::sync() { return Drain() ? 0 : -1; }

// Draining first lets the file position include the buffered characters, so a relative seek starts
// from where the writer believes it is. It also refuses a buffer without an open file.
KMFileBuf::pos_type KMFileBuf::seekoff(off_type offset, std::ios_base::seekdir dir,
                                       std::ios_base::openmode) {
  if (!Drain()) return pos_type(off_type(-1));
  int origin = dir == std::ios_base::beg ? 0 : dir == std::ios_base::cur ? 1 : 2;
  if (offset < INT32_MIN || offset > INT32_MAX) return pos_type(off_type(-1));
  int32_t at = KMFileSeek(fFile, static_cast<int32_t>(offset), origin);
  return at < 0 ? pos_type(off_type(-1)) : pos_type(off_type(at));
}

KMFileBuf::pos_type KMFileBuf::seekpos(pos_type position, std::ios_base::openmode which) {
  return seekoff(off_type(position), std::ios_base::beg, which);
}

GFileInStream* OpenKernelFileReader(const char16_t* name, int kind) {
  return new (std::nothrow) GKernelFileInStream(name, kind);
}

// Null means only that memory ran out. A file that did not open still yields a stream, which
// learns of it through the open argument.
GFileOutStream* OpenKernelFileWriter(const char16_t* name, int kind) {
  auto buffer = std::unique_ptr<KMFileBuf>(new (std::nothrow) KMFileBuf());
  if (!buffer) return nullptr;
  // Out and truncate, binary for the binary kinds.
  int mode = kModeOut | kModeTruncate | (kind == 1 || kind == 2 ? kModeBinary : 0);
  bool open = buffer->Open(name, mode, kProtection);
  return new (std::nothrow) GFileOutStream(std::move(buffer), open, kind);
}
