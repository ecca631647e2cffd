// Language and character services of the stand-in layer.
#pragma once

#include "platform/win32/base/windef.h"

using LANGID = WORD;
inline constexpr WORD LANG_NEUTRAL = 0x00;
inline constexpr WORD LANG_GERMAN = 0x07;
inline constexpr WORD LANG_ENGLISH = 0x09;
inline constexpr WORD SUBLANG_NEUTRAL = 0x00;
inline constexpr WORD SUBLANG_DEFAULT = 0x01;
inline constexpr LANGID MAKELANGID(WORD primary, WORD sub) {
  return static_cast<LANGID>(sub << 10 | primary);
}
inline constexpr WORD PRIMARYLANGID(LANGID language) { return language & 0x3FF; }
inline constexpr WORD SUBLANGID(LANGID language) { return language >> 10; }

// The user's interface language: the machine setting Names\UILanguage,
// 1033 (US English) by default.
LANGID GetUserDefaultUILanguage();
void KvMachineSetUILanguage(LANGID language);

// Letters and digits: ASCII and Latin-1 by the character tables of the
// system; above U+00FF the letters of the common scripts.
BOOL IsCharAlphaNumericW(WCHAR c);
