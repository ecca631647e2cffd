// A fresh simulated machine for one test: a temporary KV_MACHINE_DIR that is
// removed again, and a reset machine, unattended (KV_UNATTENDED) for the
// programs the test runs.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/win32/registry/machine.h"
#include "platform/win32/registry/registry.h"

class KvFreshMachine {
 public:
  KvFreshMachine() {
    char pattern[] = "/tmp/kvmachine-XXXXXX";
    const char* dir = ::mkdtemp(pattern);
    fDir = dir ? dir : "";
    ::setenv("KV_MACHINE_DIR", fDir.c_str(), 1);
    // The test plays the user: the programs it runs pick no default button.
    ::setenv("KV_UNATTENDED", "1", 1);
    KvMachine::Get().Reset();
  }
  ~KvFreshMachine() {
    ::unsetenv("KV_MACHINE_DIR");
    ::unsetenv("KV_UNATTENDED");
    KvMachine::Get().Reset();
    std::error_code ec;
    std::filesystem::remove_all(fDir, ec);
  }
  KvFreshMachine(const KvFreshMachine&) = delete;
  KvFreshMachine& operator=(const KvFreshMachine&) = delete;

  const std::string& Dir() const { return fDir; }

 private:
  std::string fDir;
};

// A text value of the registry under the root (the key made when missing);
// false when it could not be written.
inline bool KvSetRegistryText(HKEY root, const char16_t* key, const char16_t* value,
                              const std::u16string& text) {
  HKEY opened = nullptr;
  if (RegCreateKeyExW(root, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &opened, nullptr) !=
      ERROR_SUCCESS)
    return false;
  const LSTATUS status =
      RegSetValueExW(opened, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                     static_cast<DWORD>(2 * (text.size() + 1)));
  RegCloseKey(opened);
  return status == ERROR_SUCCESS;
}

// The same under HKEY_LOCAL_MACHINE.
inline bool KvSetMachineText(const char16_t* key, const char16_t* value,
                             const std::u16string& text) {
  return KvSetRegistryText(HKEY_LOCAL_MACHINE, key, value, text);
}
