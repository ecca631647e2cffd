// Folder searches, attributes and moves of the stand-in layer's files, in
// the wide and ANSI forms.
#pragma once

#include "platform/win32/base/fileapi.h"
#include "platform/win32/base/windef.h"

struct WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  WCHAR cFileName[MAX_PATH];
  WCHAR cAlternateFileName[14];
};
struct WIN32_FIND_DATAA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  CHAR cFileName[MAX_PATH];
  CHAR cAlternateFileName[14];
};
inline constexpr DWORD ERROR_NO_MORE_FILES = 18;
inline constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x400;

// The pattern's last part may hold '*' and '?' and matches names without
// regard to case, as the system matches them; entries come in name order.
// No match: INVALID_HANDLE_VALUE with ERROR_FILE_NOT_FOUND. A link is
// reported as FILE_ATTRIBUTE_REPARSE_POINT, never followed.
HANDLE FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW* data);
HANDLE FindFirstFileA(LPCSTR pattern, WIN32_FIND_DATAA* data);
BOOL FindNextFileW(HANDLE find, WIN32_FIND_DATAW* data);
BOOL FindNextFileA(HANDLE find, WIN32_FIND_DATAA* data);
BOOL FindClose(HANDLE find);

// FILE_ATTRIBUTE_READONLY takes the write permission away, any other value
// gives the owner's back. A link is refused (ERROR_ACCESS_DENIED): its
// target is not touched.
BOOL SetFileAttributesW(LPCWSTR name, DWORD attributes);
BOOL SetFileAttributesA(LPCSTR name, DWORD attributes);

inline constexpr DWORD MOVEFILE_REPLACE_EXISTING = 1;
// With MOVEFILE_REPLACE_EXISTING the target is replaced in one step.
BOOL MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags);
BOOL MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags);
