// The ANSI forms of the stand-in layer's registry, file and module calls.
#include "platform/win32/ansi/ansiapi.h"

#include <cstring>
#include <vector>

#include "platform/win32/ansi/ansicodec.h"
#include "platform/win32/base/fileapi.h"
#include "platform/win32/base/module.h"
#include "platform/win32/registry/registry.h"
#include "support/lebytes.h"

namespace {

// Wraps wide registry, file and module calls for callers with ANSI text. Name arguments are
// widened through Wide, while text results and text registry data are converted by the codec
// functions. Registry text has a different byte size in each form, so the value functions convert
// the whole value before they deal with sizes.
bool IsText(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// A nullable wide argument: null stays null.
struct Wide {
  // Keeps the null flag apart because the converted text of a null pointer is just empty. Get
  // points into this object, and a temporary one lasts until the wide call it is passed to has
  // returned.
  explicit Wide(LPCSTR text) : fNull(!text), fText(KvAnsiArg(text)) {}
  LPCWSTR Get() const { return fNull ? nullptr : fText.c_str(); }
  bool fNull;
  std::u16string fText;
};

}  // namespace

DWORD KvCopyAnsi(const std::string& text, LPSTR buffer, DWORD capacity) {
  if (!buffer || capacity == 0) return 0;
  // The zero check above keeps capacity - 1 from wrapping. With "abcdef" and capacity 4, three
  // characters and the NUL are written and 3 is returned.
  size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
  std::memcpy(buffer, text.data(), n);
  buffer[n] = 0;
  return static_cast<DWORD>(n);
}

LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result) {
  return RegOpenKeyExW(key, Wide(subKey).Get(), options, access, result);
}

LSTATUS RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) {
  Wide wideName(name);
  DWORD kind = 0, bytes = 0;
  LSTATUS status = RegQueryValueExW(key, wideName.Get(), nullptr, &kind, nullptr, &bytes);
  if (status != ERROR_SUCCESS) return status;
  // The value is read in full even for a pure size query, because the ANSI size is known only
  // after conversion: "ab" with its NUL is stored as 6 bytes but reported as 3.
  std::vector<uint8_t> raw(bytes);
  status = RegQueryValueExW(key, wideName.Get(), nullptr, &kind, raw.data(), &bytes);
  if (status != ERROR_SUCCESS) return status;
  if (IsText(kind)) {
    std::string text = KvWideToAnsi(LoadUtf16(raw.data(), raw.size() / 2));
    raw.assign(text.begin(), text.end());
  }
  if (type) *type = kind;
  if (data && !size) return ERROR_INVALID_PARAMETER;
  if (data && *size < raw.size()) status = ERROR_MORE_DATA;
  if (data && status == ERROR_SUCCESS && !raw.empty()) std::memcpy(data, raw.data(), raw.size());
  // Set on ERROR_MORE_DATA too, so the caller can retry with enough room.
  if (size) *size = static_cast<DWORD>(raw.size());
  return status;
}

LSTATUS RegSetValueExA(HKEY key, LPCSTR name, DWORD, DWORD type, const BYTE* data, DWORD size) {
  if (!data && size) return ERROR_INVALID_PARAMETER;
  std::vector<uint8_t> raw(data, data + size);
  if (IsText(type)) {
    // Converted by length, not up to a NUL, so the inner NULs of a REG_MULTI_SZ survive. A
    // terminating NUL is stored only if size counts it.
    std::u16string text = KvAnsiToWide(std::string(raw.begin(), raw.end()));
    raw.clear();
    AppendUtf16(raw, text);
  }
  return RegSetValueExW(key, Wide(name).Get(), 0, type, raw.data(), static_cast<DWORD>(raw.size()));
}

LSTATUS RegDeleteValueA(HKEY key, LPCSTR name) { return RegDeleteValueW(key, Wide(name).Get()); }

LSTATUS RegDeleteKeyA(HKEY key, LPCSTR subKey) { return RegDeleteKeyW(key, Wide(subKey).Get()); }

// Only the name is converted; the returned handle is CreateFileW's own.
HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD share, void* security, DWORD disposition,
                   DWORD flags, HANDLE templateFile) {
  return CreateFileW(Wide(name).Get(), access, share, security, disposition, flags, templateFile);
}

BOOL DeleteFileA(LPCSTR name) { return DeleteFileW(Wide(name).Get()); }

DWORD GetFileAttributesA(LPCSTR name) { return GetFileAttributesW(Wide(name).Get()); }

DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD capacity) {
  std::vector<WCHAR> wide(4096);
  DWORD n = GetModuleFileNameW(module, wide.data(), static_cast<DWORD>(wide.size()));
  if (n == 0) return 0;
  std::string text = KvWideToAnsi(std::u16string_view(wide.data(), n));
  if (!buffer || capacity == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  DWORD copied = KvCopyAnsi(text, buffer, capacity);
  // Copying fewer characters than the text has means it was cut. A 20-character path with capacity
  // 10 leaves 9 characters and a NUL and returns 10, while a complete copy returns less than the
  // capacity.
  if (copied < text.size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return capacity;
  }
  SetLastError(ERROR_SUCCESS);
  return copied;
}
