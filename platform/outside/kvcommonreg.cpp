// The common library's registry reader and per-user settings stores.
#include <cstring>
#include <string>

#include "platform/outside/kvcommon.h"
#include "platform/win32/ansi/ansiapi.h"
#include "platform/win32/ansi/ansicodec.h"
#include "platform/win32/registry/registry.h"

namespace {

// Opens registry keys from ANSI names, reads subkeys and texts from them, and keeps the settings
// store's words. Each object opens its key in the constructor, holds it in fKey and closes it in
// the destructor; a failed open leaves fKey null. CISReg's calls check for that null, so a reader
// that did not open answers 1. The word calls of PerCIS go through its 32-bit ones.
HKEY RootOf(const char* root) {
  if (!root) return nullptr;
  if (CSiStrcmpi(root, "HKEY_LOCAL_MACHINE") == 0) return HKEY_LOCAL_MACHINE;
  if (CSiStrcmpi(root, "HKEY_CURRENT_USER") == 0) return HKEY_CURRENT_USER;
  return nullptr;
}

HKEY KeyOf(void* key) { return static_cast<HKEY>(key); }

}  // namespace

CISReg::CISReg(int* error, const char* root, const CISStringList* path) {
  HKEY base = RootOf(root);
  std::string joined;
  for (unsigned char i = 1; path && i <= path->Count(); ++i) {
    if (!joined.empty()) joined += '\\';
    joined += path->Find(i);
  }
  HKEY key = nullptr;
  const bool open = base && RegOpenKeyExA(base, joined.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS;
  fKey = open ? key : nullptr;
  if (error) *error = open ? 0 : 1;
}

CISReg::~CISReg() {
  if (fKey) RegCloseKey(KeyOf(fKey));
}

int CISReg::Retrieve(CISStringList* subkeys) {
  if (!fKey || !subkeys) return 1;
  for (DWORD i = 0;; ++i) {
    WCHAR name[256];
    // Set anew on each pass, because the call replaces the capacity with the length of the name it
    // found.
    DWORD chars = 256;
    const LSTATUS status =
        RegEnumKeyExW(KeyOf(fKey), i, name, &chars, nullptr, nullptr, nullptr, nullptr);
    if (status != ERROR_SUCCESS) break;
    // A full list ends the reading with 1; the names added so far stay in it.
    if (subkeys->Add(KvWideToAnsi(std::u16string_view(name, chars)).c_str()) != 0) return 1;
  }
  return 0;
}

int CISReg::Retrieve(const char* value, char* buffer, size_t size, const char* fallback) {
  if (!buffer || size == 0) return 1;
  std::string text;
  DWORD type = 0, bytes = 0;
  // The first query asks for type and size alone, so the text can be sized before the second one
  // fetches the bytes.
  bool read =
      fKey && value &&
      RegQueryValueExA(KeyOf(fKey), value, nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS &&
      type == REG_SZ;
  if (read) {
    text.resize(bytes);
    read = RegQueryValueExA(KeyOf(fKey), value, nullptr, &type,
                            reinterpret_cast<BYTE*>(text.data()), &bytes) == ERROR_SUCCESS;
    // The byte count may include the terminator, and a registry text need not have one; the cut at
    // the first NUL, or at the end, covers both.
    text.resize(strnlen(text.data(), bytes));
  }
  if (!read) text = fallback ? fallback : "";
  KvCopyAnsi(text, buffer, static_cast<DWORD>(size));
  return read ? 0 : 1;
}

PerCIS::PerCIS(int* error, const char* keyPath) {
  HKEY key = nullptr;
  const std::u16string path = KvAnsiToWide(keyPath ? keyPath : "");
  // A null or empty path is refused before the registry is touched; a missing key is created.
  const bool open = keyPath && *keyPath &&
                    RegCreateKeyExW(HKEY_CURRENT_USER, reinterpret_cast<LPCWSTR>(path.c_str()), 0,
                                    nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                                    nullptr) == ERROR_SUCCESS;
  fKey = open ? key : nullptr;
  if (error) *error = open ? 0 : 1;
}

PerCIS::~PerCIS() {
  if (fKey) RegCloseKey(KeyOf(fKey));
}

// Words are kept in the 32-bit form, which is why reading one back needs a range check.
int PerCIS::StoreWord(const char* name, uint16_t value) { return StoreDWord(name, value); }

uint16_t PerCIS::RetrieveOrStoreWord(const char* name, uint16_t fallback) {
  // A word stored by someone else in a wider form is not ours to replace.
  const uint32_t word = RetrieveOrStoreDWord(name, fallback);
  // With 70000 stored and a default of 5, the answer is 5 and 70000 stays in the store.
  return word > 0xFFFF ? fallback : static_cast<uint16_t>(word);
}

PerToolbox::PerToolbox(int* error) : PerCIS(error, kKeyPath) {}
