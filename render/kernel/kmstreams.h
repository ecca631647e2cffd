// The stream holders of the kernel OS factory over files: readers over
// files mapped by the engine's module loader, writers through KM files.
#pragma once

#include <cstdint>
#include <streambuf>

#include "framework/object/os/gfileinstream.h"
#include "platform/ddi/winddi.h"
#include "render/kernel/kmfile.h"

// Stream-library open modes and protection bits.
inline constexpr int kModeIn = 1;
inline constexpr int kModeOut = 2;
inline constexpr int kModeAtEnd = 4;
inline constexpr int kModeAppend = 8;
inline constexpr int kModeTruncate = 0x10;
inline constexpr int kModeNoCreate = 0x20;
inline constexpr int kModeNoReplace = 0x40;
inline constexpr int kModeBinary = 0x80;

// A stream-library file buffer over a KM file, 512 bytes buffered.
class KMFileBuf : public std::streambuf {
 public:
  KMFileBuf() = default;
  ~KMFileBuf() override;
  KMFileBuf(const KMFileBuf&) = delete;
  KMFileBuf& operator=(const KMFileBuf&) = delete;

  // Opens as the stream library does; false on failure (or when open).
  bool Open(const WCHAR* path, int mode, int protection);
  bool IsOpen() const { return fFile != nullptr; }
  int Close();

  // The open flags and sharing code an open uses (for tests).
  static bool FlagsOf(int mode, int* flags);
  static int SharingOf(int protection);

 protected:
  int_type overflow(int_type c) override;
  int sync() override;
  pos_type seekoff(off_type offset, std::ios_base::seekdir dir,
                   std::ios_base::openmode which) override;
  pos_type seekpos(pos_type position, std::ios_base::openmode which) override;

 private:
  bool Drain();
  KMFileHandle fFile = nullptr;
  char* fBuffer = nullptr;  // km::malloc; null: unbuffered
  char fOne = 0;
};

// A reader over a file mapped by the engine (none when it cannot be loaded).
GFileInStream* OpenKernelFileReader(const char16_t* name, int kind);
// A writer into a file written through KM files.
GFileOutStream* OpenKernelFileWriter(const char16_t* name, int kind);
