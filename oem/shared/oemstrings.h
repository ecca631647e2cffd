// String loading in a chosen language and the hexadecimal readers, shared by
// the language monitor and the user-interface plug-in.
#pragma once

#include <atomic>

#include "platform/win32/base/windef.h"
#include "platform/win32/resource/resource.h"

// Loads string `id` of `module` in the language `*language`. When its block
// exists only in other languages, the module's first string block has its
// languages offered to `chooser` (which may change `*language`; its param is
// the address of `language`) and the lookup is tried once more. Copies at
// most capacity - 1 characters and a zero; answers the string's full length,
// or 0 when the block, its data or the string is missing.
int LoadStringInLanguage(HMODULE module, UINT id, LPWSTR destination, int capacity,
                         std::atomic<WORD>* language, ENUMRESLANGPROCW chooser);

// 0-9 and 10-15 for hex digits of either case, 0 for any other character.
DWORD HexDigitValue(char c);
// The value of the first (at most eight) characters of `text` read as hex
// digits, stopping at a zero byte; other characters count as 0.
DWORD HexToUInt(const char* text);
