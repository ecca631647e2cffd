// Strings of a module's string table and the system's default locale.
#include "platform/win32/resource/loadstring.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#include "platform/win32/resource/nls.h"
#include "platform/win32/resource/resource.h"
#include "platform/win32/system/codepage.h"
#include "support/lebytes.h"

namespace {

// Keeps the first language offered and returns FALSE to end the enumeration; languages come in
// ascending order, so this is the lowest one.
BOOL FirstLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR param) {
  *reinterpret_cast<int*>(param) = language;
  return FALSE;
}

// String `id` of the module, or an empty text.
std::u16string Find(HINSTANCE instance, UINT id) {
  // Sixteen strings share a block and blocks count from 1: id 13620 is in block 13620 / 16 + 1 =
  // 852, at index 13620 % 16 = 4.
  const LPCWSTR block = MAKEINTRESOURCEW(static_cast<WORD>(id / 16 + 1));
  HRSRC res = FindResourceExW(instance, RT_STRING, block, 0);
  if (!res) res = FindResourceExW(instance, RT_STRING, block, GetUserDefaultUILanguage());
  if (!res) {
    // -1 lies outside WORD, so it can't be mistaken for language 0, the neutral one, when the
    // callback never ran.
    int language = -1;
    EnumResourceLanguagesW(instance, RT_STRING, block, FirstLanguage,
                           reinterpret_cast<LONG_PTR>(&language));
    if (language >= 0)
      res = FindResourceExW(instance, RT_STRING, block, static_cast<WORD>(language));
  }
  if (!res) return {};
  const auto* data = static_cast<const uint8_t*>(LockResource(LoadResource(instance, res)));
  const size_t size = SizeofResource(instance, res);
  size_t at = 0;
  // Strings have no offsets of their own, so the earlier ones are walked over by their lengths; a
  // resource without bytes may give null data and then yields an empty text.
  for (UINT i = 0; i < 16 && data; ++i) {
    if (at + 2 > size) return {};
    const size_t length = LoadU16(data + at);
    at += 2;
    // Lengths count 16-bit units, hence the doubling; a block cut short gives an empty text
    // instead of a read past its end.
    if (at + 2 * length > size) return {};
    if (i == id % 16) {
      std::u16string text(length, u'\0');
      for (size_t k = 0; k < length; ++k)
        text[k] = static_cast<char16_t>(LoadU16(data + at + 2 * k));
      return text;
    }
    at += 2 * length;
  }
  return {};
}

std::atomic<LCID>& Locale() {
  static std::atomic<LCID> locale{1033};
  return locale;
}

}  // namespace

int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int capacity) {
  if (!buffer || capacity <= 0) return 0;
  const std::u16string text = Find(instance, id);
  // One place is kept for the NUL: with capacity 5, "seventeen" gives min(9, 4) = 4 units, "seve".
  const size_t n = std::min(text.size(), static_cast<size_t>(capacity - 1));
  std::memcpy(buffer, text.data(), n * sizeof(char16_t));
  buffer[n] = 0;
  return static_cast<int>(n);
}

int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int capacity) {
  if (!buffer || capacity <= 0) return 0;
  const std::string text = KvToCodePage(CP_ACP, Find(instance, id));
  const size_t n = std::min(text.size(), static_cast<size_t>(capacity - 1));
  std::memcpy(buffer, text.data(), n);
  buffer[n] = 0;
  return static_cast<int>(n);
}

LCID GetSystemDefaultLCID() { return Locale().load(); }
void KvMachineSetSystemLocale(LCID locale) { Locale().store(locale); }
