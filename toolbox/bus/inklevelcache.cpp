// The "Ink level" cache of a printer.
#include "toolbox/bus/inklevelcache.h"

#include <algorithm>
#include <cstring>

#include "platform/win32/ansi/ansiapi.h"
#include "platform/win32/ansi/ansicodec.h"

namespace {

// Keeps one text per printer in a registry value. The constructor fixes the key path once, Write
// stores under the first root that accepts it, and Read picks the root by the access it can open,
// then gives the text only if it fits the caller's size.
constexpr char kValue[] = "Ink level";

LPCWSTR W(const std::u16string& text) { return reinterpret_cast<LPCWSTR>(text.c_str()); }

bool SetText(HKEY root, const std::u16string& path, const std::string& text) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(root, W(path), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return false;
  const bool stored =
      RegSetValueExA(key, kValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                     static_cast<DWORD>(text.size())) == ERROR_SUCCESS;
  RegCloseKey(key);
  return stored;
}

std::string GetText(HKEY key, size_t size) {
  std::string text(size, '\0');
  DWORD bytes = static_cast<DWORD>(size);
  DWORD type = 0;
  const bool read =
      size > 0 &&
      RegQueryValueExA(key, kValue, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &bytes) ==
          ERROR_SUCCESS &&
      type == REG_SZ;
  if (!read) return std::string();
  // The text is stored without its terminator, so the end is the first zero byte or the count the
  // query returned. With a size of 9, eight characters are kept.
  text.resize(strnlen(text.data(), std::min<size_t>(bytes, size)));
  return text.size() < size ? text : std::string();  // room for the terminator
}

}  // namespace

CInkLevelCache::CInkLevelCache(const char* lineKey, const char* printer, HKEY machine, HKEY user)
    : fMachine(machine), fUser(user) {
  std::string subkey = printer ? printer : "";
  for (char& c : subkey)
    if (c == '\\') c = ',';
  std::string path = lineKey ? lineKey : "";
  if (!subkey.empty()) path += "\\" + subkey;
  fPath = KvAnsiToWide(path);
}

bool CInkLevelCache::Write(const std::string& text) const {
  return SetText(fMachine, fPath, text) || SetText(fUser, fPath, text);
}

std::string CInkLevelCache::Read(size_t size) const {
  HKEY key = nullptr;
  // Asking for write access finds the root that Write would use. A user who can only read the
  // machine's key thus gets their own value first.
  if (RegOpenKeyExW(fMachine, W(fPath), 0, KEY_READ | KEY_WRITE, &key) == ERROR_SUCCESS ||
      RegOpenKeyExW(fUser, W(fPath), 0, KEY_READ, &key) == ERROR_SUCCESS ||
      RegOpenKeyExW(fMachine, W(fPath), 0, KEY_READ, &key) == ERROR_SUCCESS) {
    std::string text = GetText(key, size);
    RegCloseKey(key);
    return text;
  }
  return std::string();
}
