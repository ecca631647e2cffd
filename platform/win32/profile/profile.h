// Private profile (INI) files of the stand-in layer: GetPrivateProfileString
// over a reader of its own, in the wide and ANSI forms.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/base/windef.h"

// Section and key names match without regard to case; the first of several
// equal names wins. A value loses its surrounding blanks and one pair of
// surrounding quotes. With a null key the answer is the section's key names
// (a line without "=" names itself), each ended by a NUL, the list by a
// second; with a null section the section names. A missing section or key
// answers the default. A value that does not fit is cut to capacity - 1
// characters (the answer); a list that does not fit is cut and ended by two
// NULs, and the answer is capacity - 2. A name without a folder is looked
// for in the Windows folder. The file is UTF-16LE with its byte-order mark,
// UTF-8 with its mark, or else ANSI (code page 1252).
DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR fallback, LPWSTR buffer,
                               DWORD capacity, LPCWSTR file);
DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR fallback, LPSTR buffer,
                               DWORD capacity, LPCSTR file);
// The key's value read as a decimal number (its leading digits, after an
// optional '-'); the default when the key is missing.
UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT fallback, LPCSTR file);

// The reader itself: a file's sections in file order.
struct KvIniEntry {
  std::u16string fKey;  // the whole line when it has no "="
  std::u16string fValue;
};
struct KvIniSection {
  std::u16string fName;
  bool fUsable = true;  // false for a header without its closing bracket
  std::vector<KvIniEntry> fEntries;
};
std::vector<KvIniSection> KvParseIni(const std::vector<uint8_t>& bytes);
