// Strings of a module's string table and the system's default locale.
#pragma once

#include "platform/win32/base/windef.h"

// Copies string `id` of the module (its neutral language, then the user's
// interface language, then the first language it has) and answers its
// length; at most capacity - 1 characters and a NUL. 0 for a missing or
// empty string, the buffer then holding an empty text.
int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int capacity);
// The same in the ANSI code page; the length is in bytes.
int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int capacity);

using LCID = DWORD;
// The machine's locale, 1033 (US English) unless a test sets another.
LCID GetSystemDefaultLCID();
void KvMachineSetSystemLocale(LCID locale);
