// Temporary files in the ANSI forms.
#pragma once

#include "platform/win32/base/windef.h"

// The temporary folder with a trailing backslash; the length, or the size
// needed (with its NUL) when the buffer is short.
DWORD GetTempPathA(DWORD capacity, LPSTR buffer);
// With `unique` 0: creates a new empty file "<path>\<prefix up to 3
// characters><4 hex digits>.tmp" that did not exist (never reusing a
// name), copies its path into `out` (MAX_PATH bytes) and answers the number
// used; 0 when no file could be made. With another `unique` only the name
// is made.
UINT GetTempFileNameA(LPCSTR path, LPCSTR prefix, UINT unique, LPSTR out);
