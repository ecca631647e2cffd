// Reads a whole section through the profile reader.
#include "platform/win32/profile/profilesection.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/win32/ansi/ansicodec.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/profile/profile.h"

DWORD GetPrivateProfileSectionA(LPCSTR section, LPSTR buffer, DWORD capacity, LPCSTR file) {
  if (!buffer || capacity == 0) return 0;
  // Set before the checks below, so that each early return leaves an empty list behind.
  buffer[0] = 0;
  if (capacity > 1) buffer[1] = 0;
  if (!section || !file) return 0;
  std::ifstream in(KvHostPath(KvAnsiToWide(file)), std::ios::binary);
  if (!in) return 0;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  const std::u16string wanted = KvAnsiToWide(section);
  std::string list;
  bool cut = false;
  for (const KvIniSection& s : KvParseIni(bytes)) {
    if (!s.fUsable || !KvNameEquals(s.fName, wanted)) continue;
    for (const KvIniEntry& e : s.fEntries) {
      std::string line = KvWideToAnsi(e.fKey);
      if (!e.fValue.empty()) line += "=" + KvWideToAnsi(e.fValue);
      // The 2 stands for this line's NUL and the closing one. With a capacity of 12, "alpha" fits
      // (0 + 5 + 2) and leaves 6 characters in the list; "beta=2" would need 6 + 6 + 2 = 14, so
      // the list is cut there and the answer is 10.
      if (list.size() + line.size() + 2 > capacity) {
        cut = true;
        break;
      }
      list += line;
      list.push_back('\0');
    }
    // Only the first section of that name counts, even if it has no entries.
    break;
  }
  if (cut) {
    if (capacity < 2) return 0;
    std::memcpy(buffer, list.data(), list.size());
    // The last line kept already ends in a NUL, and the zeros after it close the list.
    std::memset(buffer + list.size(), 0, capacity - list.size());
    return capacity - 2;
  }
  std::memcpy(buffer, list.data(), list.size());
  buffer[list.size()] = 0;
  return static_cast<DWORD>(list.empty() ? 0 : list.size());
}
