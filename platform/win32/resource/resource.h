// Module resources of the stand-in layer: typed, named and per-language
// blocks of bytes attached to a module's path, found and enumerated as the
// system's resource calls do (exact language match; named entries before
// numbered ones, numbers ascending, languages ascending).
//
// String tables are stored as the system stores them: block n (resource
// name n, type RT_STRING) holds the strings 16(n-1) to 16n-1, each as a
// 16-bit little-endian length followed by that many UTF-16LE code units.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/win32/base/windef.h"

struct HRSRC__;
using HRSRC = HRSRC__*;
using HGLOBAL = void*;

inline LPCWSTR MAKEINTRESOURCEW(WORD id) {
  return reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(id));
}
inline bool IS_INTRESOURCE(LPCWSTR p) { return reinterpret_cast<uintptr_t>(p) >> 16 == 0; }
inline WORD KvResourceNumber(LPCWSTR p) {
  return static_cast<WORD>(reinterpret_cast<uintptr_t>(p));
}
inline constexpr WORD kRtString = 6;
inline const LPCWSTR RT_STRING = MAKEINTRESOURCEW(kRtString);

inline constexpr DWORD ERROR_RESOURCE_DATA_NOT_FOUND = 1812;
inline constexpr DWORD ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;
inline constexpr DWORD ERROR_RESOURCE_NAME_NOT_FOUND = 1814;
inline constexpr DWORD ERROR_RESOURCE_LANG_NOT_FOUND = 1815;
inline constexpr DWORD ERROR_RESOURCE_ENUM_USER_STOP = 15106;

// LoadLibraryExW flags.
inline constexpr DWORD DONT_RESOLVE_DLL_REFERENCES = 0x1;
inline constexpr DWORD LOAD_LIBRARY_AS_DATAFILE = 0x2;

HRSRC FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
LPVOID LockResource(HGLOBAL data);
DWORD SizeofResource(HMODULE module, HRSRC resource);

using ENUMRESTYPEPROCW = BOOL (*)(HMODULE module, LPWSTR type, LONG_PTR param);
using ENUMRESNAMEPROCW = BOOL (*)(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR param);
using ENUMRESLANGPROCW = BOOL (*)(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language,
                                  LONG_PTR param);
// FALSE with ERROR_RESOURCE_ENUM_USER_STOP when a callback stops early.
BOOL EnumResourceTypesW(HMODULE module, ENUMRESTYPEPROCW proc, LONG_PTR param);
BOOL EnumResourceNamesW(HMODULE module, LPCWSTR type, ENUMRESNAMEPROCW proc, LONG_PTR param);
BOOL EnumResourceLanguagesW(HMODULE module, LPCWSTR type, LPCWSTR name, ENUMRESLANGPROCW proc,
                            LONG_PTR param);

// Set-up for tests and hosts. A resource key is a number or a name.
struct KvResourceKey {
  WORD fNumber = 0;
  std::u16string fName;  // used when not empty
};
// Sets one resource; one of the same type, name and language with other
// bytes is replaced, and its handle and bytes are no longer valid.
void KvSetModuleResource(std::u16string_view modulePath, const KvResourceKey& type,
                         const KvResourceKey& name, WORD language, std::vector<uint8_t> data);
// Adds the string-table blocks of `strings` in `language`.
void KvSetModuleStrings(std::u16string_view modulePath, WORD language,
                        const std::map<UINT, std::u16string>& strings);
// Drops the module's resources: their handles and bytes are no longer valid.
void KvClearModuleResources(std::u16string_view modulePath);
// The bytes of every module's resources alive now.
size_t KvModuleResourceBytes();
