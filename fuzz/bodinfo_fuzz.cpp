// The BODInfo list over arbitrary stored values: showing the list reads no
// value past its data, and recording a printer changes only "BODCount" and
// the one entry that holds the printer's text afterwards.
//
// Input: a run of values, each a name byte (0: "BODCount", n: "BODPrinter<n>"
// for n up to 9, others a name of their own), a type byte, a length byte and
// that many data bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/win32/registry/machine.h"
#include "platform/win32/registry/registry.h"
#include "toolbox/app/printerlink.h"
#include "toolbox/app/printerstatus.h"
#include "toolbox/app/statuspoll.h"

namespace {

class DatePrinter : public CPrinterLink {
 public:
  int QueryPrinter(uint16_t query, void* buffer, uint32_t size) override {
    std::memset(buffer, 0, size);
    if (query == kQuerySerialNumber)
      std::memcpy(static_cast<uint8_t*>(buffer) + 8, "SG1", 3);
    else if (query == kQueryDate)
      std::memcpy(static_cast<uint8_t*>(buffer) + 172, "20031231", 8);
    else
      return 0;
    return 1;
  }
};

std::u16string Name(uint8_t n) {
  if (n == 0) return u"BODCount";
  std::string name = n <= 9 ? "BODPrinter" + std::to_string(n) : "Other" + std::to_string(n);
  return std::u16string(name.begin(), name.end());
}

using Values = std::map<std::u16string, std::pair<DWORD, std::vector<uint8_t>>>;

Values ReadAll(HKEY key) {
  Values out;
  for (DWORD i = 0;; ++i) {
    char16_t name[64];
    DWORD chars = 64;
    uint8_t data[512];
    DWORD size = sizeof data;
    DWORD type = 0;
    if (RegEnumValueW(key, i, reinterpret_cast<LPWSTR>(name), &chars, nullptr, &type, data,
                      &size) != ERROR_SUCCESS)
      break;
    out[std::u16string(name, chars)] = {type, std::vector<uint8_t>(data, data + size)};
  }
  return out;
}

bool Holds(const Values& values) {
  for (const auto& [name, value] : values)
    if (name.rfind(u"BODPrinter", 0) == 0 && value.first == REG_SZ && value.second.size() >= 9 &&
        std::memcmp(value.second.data(), "SG1~13360", 9) == 0)
      return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KvMachine::Get().Reset();
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, reinterpret_cast<LPCWSTR>(kBodInfoKey), 0, nullptr, 0,
                      KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
    std::abort();
  for (size_t at = 0; at + 3 <= size;) {
    const uint8_t name = data[at], type = data[at + 1], length = data[at + 2];
    at += 3;
    const size_t n = length <= size - at ? length : size - at;
    // Each value's bytes in a block of their own size, so that a read past
    // them is seen.
    std::vector<uint8_t> bytes(data + at, data + at + n);
    RegSetValueExW(key, reinterpret_cast<LPCWSTR>(Name(name).c_str()), 0, type % 8, bytes.data(),
                   static_cast<DWORD>(n));
    at += n;
  }
  const Values before = ReadAll(key);
  if (DateCodesText().size() > 1024) std::abort();

  DatePrinter printer;
  CPrinterStatus status(ePort_LocalUSB, &printer);
  if (RecordDateCode(&status) != 1) std::abort();
  const Values after = ReadAll(key);
  RegCloseKey(key);
  int changed = 0;
  for (const auto& [name, value] : after) {
    auto old = before.find(name);
    if ((old == before.end() || old->second != value) && name != u"BODCount") ++changed;
  }
  for (const auto& [name, value] : before)
    if (!after.count(name)) std::abort();
  if (changed > 1) std::abort();
  // The printer is in the machine's list, or (a count that cannot grow) in
  // the user's with the machine's untouched.
  if (!Holds(after)) {
    HKEY user = nullptr;
    if (after != before || RegOpenKeyExW(HKEY_CURRENT_USER, reinterpret_cast<LPCWSTR>(kBodInfoKey),
                                         0, KEY_READ, &user) != ERROR_SUCCESS)
      std::abort();
    const Values users = ReadAll(user);
    RegCloseKey(user);
    if (!Holds(users)) std::abort();
  }
  return 0;
}
