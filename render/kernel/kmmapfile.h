// Mapped files: files loaded through the engine's module loader and read
// and written as memory, growing as they are written.
#pragma once

#include <cstdint>

#include "platform/ddi/winddi.h"

struct KMMapFile {
  uint16_t mode = 0;  // kMapWrite, kMapAppend
  int32_t position = -1;
  uint8_t* view = nullptr;
  uint32_t end = 0;       // logical length of the content
  uint32_t capacity = 0;  // size of the current mapping
  HSEMAPHORE lock = nullptr;
  HANDLE module = nullptr;
  WCHAR* name = nullptr;  // owned (km::malloc), kept to re-map the file
};

inline constexpr uint16_t kMapWrite = 2;
inline constexpr uint16_t kMapAppend = 4;
// Growth beyond the bytes a write needs.
inline constexpr uint32_t kMapSlack = 4096;

// Opens `file` (whose lock the caller made); answers the module or null.
HANDLE KMMapFileOpen(const WCHAR* path, int flags, int permission, KMMapFile* file);
HANDLE KMMapFileOpenShare(const WCHAR* path, int flags, int share, int permission, KMMapFile* file);
// 0, or -1 when the file could not be cut to its logical length.
int KMMapFileClose(KMMapFile* file);
int32_t KMMapFileRead(KMMapFile* file, void* buffer, uint32_t count);
// Bytes written, or -1 (growth failed, or the file was opened for reading).
int32_t KMMapFileWrite(KMMapFile* file, const void* buffer, uint32_t count);
int32_t KMMapFileSeek(KMMapFile* file, int32_t offset, int origin);
int32_t KMMapFileTell(KMMapFile* file);
int32_t KMMapFileLength(KMMapFile* file);
