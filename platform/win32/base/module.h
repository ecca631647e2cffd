// Library loading of the stand-in layer: in-process modules registered by
// name (the fake libraries that tests and hosts provide), and real shared
// objects loaded from a path.
#pragma once

#include <cstdint>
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
// The path the program's own file answers (GetModuleFileNameW with a null
// module), for a test that runs as another host; "" restores the real one.
void KvSetProgramPath(std::u16string_view path);

// GetProcAddress takes a name below 0x10000 as an ordinal: a registered
// module answers its entry "#<ordinal>", a shared object the name its
// exported KvOrdinalTable pairs with the ordinal (ended by ordinal 0).
struct KvOrdinalEntry {
  uint16_t ordinal;
  const char* name;
};
inline constexpr char kKvOrdinalTable[] = "KvOrdinalTable";

inline constexpr DWORD DLL_PROCESS_DETACH = 0;
inline constexpr DWORD DLL_PROCESS_ATTACH = 1;
inline constexpr DWORD DLL_THREAD_ATTACH = 2;
inline constexpr DWORD DLL_THREAD_DETACH = 3;
inline constexpr DWORD ERROR_DLL_INIT_FAILED = 1114;

// Registered modules first; otherwise the path is opened as a shared object.
// The first load calls the module's "DllMain" entry (when it has one) with
// DLL_PROCESS_ATTACH; a FALSE answer fails the load (ERROR_DLL_INIT_FAILED)
// after a DLL_PROCESS_DETACH call. The last FreeLibrary calls it with
// DLL_PROCESS_DETACH.
HMODULE LoadLibraryW(LPCWSTR name);
// With DONT_RESOLVE_DLL_REFERENCES or LOAD_LIBRARY_AS_DATAFILE the module
// is loaded for its resources only: DllMain is not called.
HMODULE LoadLibraryExW(LPCWSTR name, HANDLE file, DWORD flags);
BOOL FreeLibrary(HMODULE module);
// Thread notices are never sent by this layer; answers TRUE.
BOOL DisableThreadLibraryCalls(HMODULE module);
// In a shared object a standard-call decorated name ("_Name@8") is looked
// up as its undecorated spelling ("Name"), the one a shared object can hold.
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
// A null module names the program's own file. Truncates to capacity - 1
// characters (ERROR_INSUFFICIENT_BUFFER) and answers the characters copied.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD capacity);
