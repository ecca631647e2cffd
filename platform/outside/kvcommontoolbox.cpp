// The tray program's part of the common toolbox library.
#include "platform/outside/kvcommontoolbox.h"

#include <cstring>
#include <vector>

#include "platform/outside/kvcommon.h"
#include "platform/win32/ansi/ansiapi.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/window/controls.h"

namespace {

// Centres a window, and keeps DWORD and ANSI text values under the registry key held in fKey. The
// settings methods test fKey before they touch the registry, and KeyOf turns that untyped pointer
// back into a handle. The RetrieveOrStore pair writes its fallback only when the value is missing,
// so a value of another type stays as it is.
HKEY KeyOf(void* key) { return static_cast<HKEY>(key); }

// Needs size to be at least 1, since size - 1 would wrap at 0; the callers check that first. With
// size 10 and length 30 it copies 9 bytes and a NUL.
void CopyCut(char* buffer, size_t size, const char* text, size_t length) {
  const size_t n = length < size - 1 ? length : size - 1;
  std::memcpy(buffer, text, n);
  buffer[n] = 0;
}

}  // namespace

int CSCenterWindow(HWND window, HWND parent) {
  RECT own{}, around{};
  if (!window || !GetWindowRect(window, &own)) return 1;
  // A parent without width counts as no parent, so the window goes to the middle of the screen.
  if (!parent || !GetWindowRect(parent, &around) || around.right <= around.left)
    around = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  const LONG width = own.right - own.left, height = own.bottom - own.top;
  const LONG x = around.left + (around.right - around.left - width) / 2;
  const LONG y = around.top + (around.bottom - around.top - height) / 2;
  SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  return 0;
}

int PerCIS::StoreDWord(const char* name, uint32_t value) {
  if (!fKey || !name) return 1;
  const DWORD word = value;
  return RegSetValueExA(KeyOf(fKey), name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&word),
                        sizeof word) == ERROR_SUCCESS
             ? 0
             : 1;
}

uint32_t PerCIS::RetrieveOrStoreDWord(const char* name, uint32_t fallback) {
  if (!fKey || !name) return fallback;
  DWORD type = 0, word = 0, size = sizeof word;
  const LSTATUS status =
      RegQueryValueExA(KeyOf(fKey), name, nullptr, &type, reinterpret_cast<BYTE*>(&word), &size);
  if (status == ERROR_FILE_NOT_FOUND) {
    // The result is ignored: the caller gets the fallback even if it could not be stored.
    StoreDWord(name, fallback);
    return fallback;
  }
  if (status != ERROR_SUCCESS || type != REG_DWORD || size != sizeof word) return fallback;
  return word;
}

int PerCIS::StoreStr(const char* name, const char* value) {
  if (!fKey || !name || !value) return 1;
  return RegSetValueExA(KeyOf(fKey), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                        static_cast<DWORD>(std::strlen(value) + 1)) == ERROR_SUCCESS
             ? 0
             : 1;
}

int PerCIS::RetrieveStr(const char* name, char* buffer, size_t size) {
  if (!buffer || size == 0) return 1;
  // Emptied before the other checks, so that a failure from here on leaves an empty text.
  buffer[0] = 0;
  if (!fKey || !name) return 1;
  DWORD type = 0, bytes = 0;
  if (RegQueryValueExA(KeyOf(fKey), name, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS ||
      type != REG_SZ)
    return 1;
  // The spare zero byte keeps the block non-empty for a value of no bytes.
  std::vector<char> text(bytes + 1, 0);
  if (RegQueryValueExA(KeyOf(fKey), name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()),
                       &bytes) != ERROR_SUCCESS)
    return 1;
  // The stored text may lack its terminator: it ends at the first NUL or
  // at the value's end.
  CopyCut(buffer, size, text.data(), strnlen(text.data(), bytes));
  return 0;
}

int PerCIS::RetrieveOrStoreStr(const char* name, char* buffer, size_t size, const char* fallback) {
  if (!buffer || size == 0) return 1;
  if (RetrieveStr(name, buffer, size) == 0) return 0;
  const char* text = fallback ? fallback : "";
  CopyCut(buffer, size, text, std::strlen(text));
  if (!fKey || !name) return 1;
  DWORD type = 0;
  // RetrieveStr answers 1 for a missing value and for one of another type alike, so the registry
  // is asked again and only the missing one is written.
  if (RegQueryValueExA(KeyOf(fKey), name, nullptr, &type, nullptr, nullptr) == ERROR_FILE_NOT_FOUND)
    StoreStr(name, text);
  return 0;
}
