// Library loading of the stand-in layer: in-process modules registered by
// name (the fake libraries that tests and hosts provide), and real shared
// objects loaded from a path.
#pragma once

#include <map>
#include <string>

#include "platform/win32/base/windef.h"

// Registers an in-process module under its path (for example
// u"C:\\drivers\\kvappflags.DLL"); LoadLibraryW finds it by that path or by
// its file name, ignoring case. Registering a path again replaces its entries.
void KvRegisterModule(std::u16string_view path, const std::map<std::string, FARPROC>& entries);
void KvUnregisterModule(std::u16string_view path);
// How many loads of the module are outstanding (0 when not loaded).
int KvModuleLoadCount(std::u16string_view path);

// Registered modules first; otherwise the path is opened as a shared object.
HMODULE LoadLibraryW(LPCWSTR name);
BOOL FreeLibrary(HMODULE module);
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
// A null module names the program's own file. Truncates to capacity - 1
// characters (ERROR_INSUFFICIENT_BUFFER) and answers the characters copied.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD capacity);
