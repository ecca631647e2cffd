// The ANSI (A) forms of the stand-in layer's registry, file and module
// calls: each converts its texts (code page 1252) and calls the wide
// form.
#pragma once

#include <string>

#include "platform/win32/base/windef.h"

LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result);
// String values (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ) are answered in ANSI,
// sized in bytes of the ANSI text; other types as stored.
LSTATUS RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                         LPDWORD size);
LSTATUS RegSetValueExA(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE* data,
                       DWORD size);
LSTATUS RegDeleteValueA(HKEY key, LPCSTR name);
LSTATUS RegDeleteKeyA(HKEY key, LPCSTR subKey);

HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD share, void* security, DWORD disposition,
                   DWORD flags, HANDLE templateFile);
BOOL DeleteFileA(LPCSTR name);
DWORD GetFileAttributesA(LPCSTR name);
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD capacity);

// Copies an ANSI text with its NUL into `capacity` bytes, cut to fit as the
// system's A calls cut; answers the bytes copied without the NUL.
DWORD KvCopyAnsi(const std::string& text, LPSTR buffer, DWORD capacity);
