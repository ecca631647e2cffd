// File version resources of the stand-in layer. The machine keeps one
// version block per file, set by path; a file is found by its full path or,
// failing that, by its file name alone (the system's search of its folders).
//
// A block is laid out as the system's VS_VERSIONINFO:
//   wLength u16 | wValueLength u16 (52) | wType u16 (0)
//   | "VS_VERSION_INFO" UTF-16LE with NUL | padding to 4 bytes
//   | VS_FIXEDFILEINFO (52 bytes) | children, each starting with its own
//   wLength u16 | wValueLength u16 | wType u16 | key, padded to 4 bytes
#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/base/windef.h"

inline constexpr DWORD VS_FFI_SIGNATURE = 0xFEEF04BDu;
inline constexpr DWORD VS_FFI_STRUCVERSION = 0x00010000u;
inline constexpr DWORD VOS_NT_WINDOWS32 = 0x00040004u;
inline constexpr DWORD VFT_APP = 1;
inline constexpr DWORD VFT_DLL = 2;
inline constexpr DWORD VFT_DRV = 3;
inline constexpr DWORD ERROR_RESOURCE_TYPE_NOT_FOUND_VERSION = 1813;

struct VS_FIXEDFILEINFO {
  DWORD dwSignature;
  DWORD dwStrucVersion;
  DWORD dwFileVersionMS;
  DWORD dwFileVersionLS;
  DWORD dwProductVersionMS;
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;
  DWORD dwFileFlags;
  DWORD dwFileOS;
  DWORD dwFileType;
  DWORD dwFileSubtype;
  DWORD dwFileDateMS;
  DWORD dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);

// The block's size, or 0 (ERROR_RESOURCE_TYPE_NOT_FOUND) for a file without
// one or with one too short for its root and fixed part.
DWORD GetFileVersionInfoSizeA(LPCSTR file, LPDWORD handle);
// Copies at most `size` bytes (2 at least) of the block. A copy cut short is marked as
// such (its length field is the copied size), so VerQueryValueA refuses it
// rather than walk past the buffer.
BOOL GetFileVersionInfoA(LPCSTR file, DWORD handle, DWORD size, LPVOID data);
// A value by its path of keys ("\" the fixed part, "\VarFileInfo\Translation",
// "\StringFileInfo\040904b0\ProductName"), keys compared without case,
// after the whole block's layout has been checked; a malformed or cut block
// answers FALSE. The block's texts are wide: VerQueryValueW answers them
// (the length in characters with the zero), VerQueryValueA the fixed part
// and binary values only.
BOOL VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* value, UINT* length);
BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* value, UINT* length);
DWORD GetFileVersionInfoSizeW(LPCWSTR file, LPDWORD handle);
BOOL GetFileVersionInfoW(LPCWSTR file, DWORD handle, DWORD size, LPVOID data);

// Machine set-up. Versions are four parts, most significant first. `padding`
// adds a child block of that many bytes after the fixed part (a large block).
std::vector<uint8_t> KvMakeVersionBlock(std::array<WORD, 4> fileVersion,
                                        std::array<WORD, 4> productVersion,
                                        DWORD fileType = VFT_DRV, size_t padding = 0);
// A program's block: the fixed part, then one string table of the language
// and code page with the texts (key, text), and that translation.
std::vector<uint8_t> KvMakeVersionBlockWithStrings(
    std::array<WORD, 4> fileVersion, std::array<WORD, 4> productVersion, WORD language,
    WORD codePage, const std::vector<std::pair<std::u16string, std::u16string>>& strings);
void KvMachineSetFileVersionBlock(std::u16string_view path, const std::vector<uint8_t>& block);
void KvMachineSetFileVersion(std::u16string_view path, std::array<WORD, 4> fileVersion,
                             std::array<WORD, 4> productVersion, size_t padding = 0);
