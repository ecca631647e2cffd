// File mappings, file times and the process's current directory of the
// stand-in layer.
#pragma once

#include "platform/win32/base/windef.h"

inline constexpr DWORD ERROR_FILE_INVALID = 1006;
inline constexpr DWORD ERROR_DIRECTORY = 267;
inline constexpr DWORD PAGE_READONLY = 0x02;
inline constexpr DWORD PAGE_READWRITE = 0x04;
inline constexpr DWORD FILE_MAP_WRITE = 0x0002;
inline constexpr DWORD FILE_MAP_READ = 0x0004;

// A mapping of an open file. A size of 0 maps the whole file, and an empty
// file cannot be mapped (ERROR_FILE_INVALID); a writable mapping larger
// than the file grows the file to its size.
HANDLE CreateFileMappingW(HANDLE file, void* security, DWORD protect, DWORD sizeHigh, DWORD sizeLow,
                          LPCWSTR name);
// A view of the mapping from `offset` (bytes 0 to the mapping's end when
// `bytes` is 0); released with UnmapViewOfFile.
void* MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, size_t bytes);
BOOL UnmapViewOfFile(const void* view);
// The file's size becomes its current position.
BOOL SetEndOfFile(HANDLE file);
// The file's times; creation and last access read as its modification.
BOOL GetFileTime(HANDLE file, FILETIME* creation, FILETIME* access, FILETIME* write);

// The current directory is the stand-in's own (host paths stay as they
// are): the host's at start, then what SetCurrentDirectoryW made current,
// which must be an existing folder (ERROR_DIRECTORY otherwise). A short
// buffer gets the size needed with its NUL.
DWORD GetCurrentDirectoryW(DWORD capacity, LPWSTR buffer);
BOOL SetCurrentDirectoryW(LPCWSTR path);
