// Code pages of the stand-in layer: the machine's ANSI code page and the
// conversions between it (or any code page iconv knows as CPnnn) and UTF-16.
#pragma once

#include <string>
#include <string_view>

#include "platform/win32/base/windef.h"

inline constexpr UINT CP_ACP = 0;
inline constexpr UINT CP_OEMCP = 1;
inline constexpr UINT CP_UTF8 = 65001;

// The ANSI code page: the machine setting Names\ANSICodePage, 1252 by default.
UINT GetACP();
void KvMachineSetAnsiCodePage(UINT codePage);

// With `sourceLength` -1 the source runs to its NUL, which is converted too.
// A zero capacity answers the size needed; a short buffer answers 0 with
// ERROR_INSUFFICIENT_BUFFER. A character the code page lacks becomes the
// default character ("?" unless given) and sets *usedDefault.
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR source, int sourceLength, LPSTR target,
                        int capacity, LPCSTR defaultChar, BOOL* usedDefault);
// A byte sequence the code page does not define becomes U+FFFD.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR source, int sourceLength, LPWSTR target,
                        int capacity);

// Whole-text forms of the two conversions.
std::string KvToCodePage(UINT codePage, std::u16string_view text);
std::u16string KvFromCodePage(UINT codePage, std::string_view text);
// As KvToCodePage, with the text that replaces a character the code page
// lacks; *usedDefault (when given) is set when one was replaced.
std::string KvToCodePageDefault(UINT codePage, std::u16string_view text, const char* fallback,
                                bool* usedDefault);
