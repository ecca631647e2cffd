// A whole section of a private profile file, in the ANSI form.
#pragma once

#include "platform/win32/base/windef.h"

// The section's lines as "key=value" (a line without "=" as itself), each
// ended by a NUL, the list by a second NUL. A list that does not fit is cut
// at a whole line and ended by two NULs, and the answer is capacity - 2;
// else the answer is the length without the last NUL. A missing file or
// section answers 0 with an empty list.
DWORD GetPrivateProfileSectionA(LPCSTR section, LPSTR buffer, DWORD capacity, LPCSTR file);
