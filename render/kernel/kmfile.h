// KM files: handles of the kernel's native file calls, bound by name from
// "ntdll.dll" at runtime start. Results as the C library's low-level calls.
#pragma once

#include <cstdint>

#include "platform/ddi/winddi.h"

// Open flags (the C library's values) and sharing codes.
inline constexpr int kOpenRead = 0;
inline constexpr int kOpenWrite = 1;
inline constexpr int kOpenReadWrite = 2;
inline constexpr int kOpenAppend = 0x8;
inline constexpr int kOpenRandom = 0x10;
inline constexpr int kOpenSequential = 0x20;
inline constexpr int kOpenTemporary = 0x40;
inline constexpr int kOpenCreate = 0x100;
inline constexpr int kOpenTruncate = 0x200;
inline constexpr int kOpenExclusive = 0x400;
inline constexpr int kOpenShortLived = 0x1000;
inline constexpr int kOpenText = 0x4000;
inline constexpr int kOpenBinary = 0x8000;
inline constexpr int kShareNone = 16;
inline constexpr int kShareRead = 32;
inline constexpr int kShareWrite = 48;
inline constexpr int kShareReadWrite = 64;
inline constexpr int kPermissionWrite = 0x80;

using KMFileHandle = HANDLE;

// True when all thirteen native calls were bound.
bool KMFileLayerBound();
// Binds (again) / unbinds the native calls; the file layer unit does both.
bool BindNativeCalls();
void UnbindNativeCalls();

KMFileHandle KMFileOpen(const WCHAR* path, int flags, int permission);
KMFileHandle KMFileOpen(const char* path, int flags, int permission);
KMFileHandle KMFileOpenShare(const WCHAR* path, int flags, int share, int permission);
KMFileHandle KMFileOpenShare(const char* path, int flags, int share, int permission);
int KMFileClose(KMFileHandle file);
int32_t KMFileRead(KMFileHandle file, void* buffer, uint32_t count);
int32_t KMFileWrite(KMFileHandle file, const void* buffer, uint32_t count);
int32_t KMFileSeek(KMFileHandle file, int32_t offset, int origin);
int32_t KMFileTell(KMFileHandle file);
int32_t KMFileLength(KMFileHandle file);
int KMFileDelete(const WCHAR* path);
int KMFileDelete(const char* path);

// The native call's disposition for the C library's open flags (a table of
// the create, truncate and exclusive bits); exposed for tests.
unsigned long KMDispositionOf(int flags);
