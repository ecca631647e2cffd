// Where the stand-in spooler keeps printers, connections and drivers in the
// simulated machine's registry, and the small value helpers its files share:
//   HKLM\SYSTEM\CurrentControlSet\Control\Print\Printers\<printer>
//   HKCU\Printers\Connections\,,<server>,<printer>  "Server", "Printer Driver"
//   HKLM\SYSTEM\CurrentControlSet\Control\Print\Environments\<environment>
//     \Drivers\Version-<n>\<driver>: "Driver", "Data File",
//     "Configuration File", "Help File", "Monitor", "Datatype" (REG_SZ),
//     "Dependent Files" (REG_MULTI_SZ), "Version" (REG_DWORD)
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/base/windef.h"
#include "platform/win32/registry/machine.h"
#include "platform/win32/registry/registry.h"
#include "support/lebytes.h"

namespace kvspool {

inline constexpr char16_t kPrinters[] =
    u"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Printers";
inline constexpr char16_t kConnections[] = u"HKEY_CURRENT_USER\\Printers\\Connections";
inline constexpr char16_t kEnvironments[] =
    u"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Environments";
inline constexpr char16_t kEnvironmentNT[] = u"Windows NT x86";
inline constexpr char16_t kEnvironment9x[] = u"Windows 4.0";

inline std::u16string TextOf(const KvRegKey* key, const char16_t* name) {
  KvRegValue* v = key ? const_cast<KvRegKey*>(key)->FindValue(name) : nullptr;
  return v ? LoadUtf16Text(v->fData.data(), v->fData.size()) : std::u16string();
}

inline DWORD DwordOf(const KvRegKey* key, const char16_t* name) {
  KvRegValue* v = key ? const_cast<KvRegKey*>(key)->FindValue(name) : nullptr;
  if (!v || v->fData.size() != 4) return 0;
  return LoadU32(v->fData.data());
}

// A printer-data value of the key at `path`, by the spooler's size
// protocol: ERROR_SUCCESS, ERROR_FILE_NOT_FOUND or ERROR_MORE_DATA with the
// size needed.
inline DWORD ReadDataValue(const KvRegPath& path, const std::u16string& name, LPDWORD type,
                           LPBYTE data, DWORD capacity, LPDWORD needed) {
  DWORD status = ERROR_SUCCESS;
  KvMachine::Get().Read([&](const KvRegKey& root) {
    KvRegKey* key = KvMachine::Find(root, path);
    KvRegValue* v = key ? key->FindValue(name) : nullptr;
    if (!v) {
      status = ERROR_FILE_NOT_FOUND;
      return;
    }
    *needed = static_cast<DWORD>(v->fData.size());
    if (type) *type = v->fType;
    if (!data || capacity < v->fData.size()) {
      status = ERROR_MORE_DATA;
      return;
    }
    if (!v->fData.empty()) std::memcpy(data, v->fData.data(), v->fData.size());
  });
  return status;
}

inline void PutText(KvRegKey* key, const char16_t* name, const std::u16string& text) {
  std::vector<uint8_t> data;
  AppendUtf16(data, text);
  AppendU16(data, 0);
  key->SetValue(name, REG_SZ, data.data(), data.size());
}

inline void PutDword(KvRegKey* key, const char16_t* name, DWORD v) {
  uint8_t b[4];
  StoreU32(b, v);
  key->SetValue(name, REG_DWORD, b, 4);
}

// A REG_MULTI_SZ value's strings (an empty string ends the list).
inline std::vector<std::u16string> ListOf(const KvRegKey* key, const char16_t* name) {
  std::vector<std::u16string> out;
  std::u16string all = TextOf(key, name);
  size_t at = 0;
  while (at < all.size()) {
    size_t end = all.find(u'\0', at);
    if (end == std::u16string::npos) end = all.size();
    if (end == at) break;
    out.push_back(all.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

inline void PutList(KvRegKey* key, const char16_t* name, const std::vector<std::u16string>& list) {
  std::vector<uint8_t> data;
  for (const auto& s : list) {
    AppendUtf16(data, s);
    AppendU16(data, 0);
  }
  AppendU16(data, 0);
  key->SetValue(name, REG_MULTI_SZ, data.data(), data.size());
}

// The machine's own environment, by the family of its version.
std::u16string CurrentEnvironment();

}  // namespace kvspool
