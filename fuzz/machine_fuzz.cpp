// Decodes arbitrary bytes as the simulated machine's stored file and, when
// they decode, runs the spooler stand-in over the machine they describe:
// each stored printer with its information, driver, printer data and
// default device mode, and the stored forms. A decoded machine encodes back
// to bytes that decode to the same machine.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzzsupport.h"
#include "platform/spool/winspool.h"
#include "platform/win32/registry/machine.h"

namespace {

const char16_t kPrinters[] =
    u"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Printers";
const char16_t kForms[] = u"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Forms";
constexpr size_t kMaxNames = 8;

std::vector<std::u16string> SubkeyNames(const char16_t* path) {
  std::vector<std::u16string> names;
  KvMachine::Get().Read([&](const KvRegKey& root) {
    if (const KvRegKey* key = KvMachine::Find(root, KvSplitKeyPath(path)))
      for (const auto& k : key->fSubkeys)
        if (names.size() < kMaxNames) names.push_back(k->fName);
  });
  return names;
}

std::vector<std::u16string> ValueNames(const std::u16string& path) {
  std::vector<std::u16string> names;
  KvMachine::Get().Read([&](const KvRegKey& root) {
    if (const KvRegKey* key = KvMachine::Find(root, KvSplitKeyPath(path)))
      for (const auto& v : key->fValues)
        if (names.size() < kMaxNames) names.push_back(v.fName);
  });
  return names;
}

// The two-call size protocol of the spooler's packed answers.
template <class Call>
void Packed(Call call) {
  DWORD needed = 0;
  call(nullptr, 0, &needed);
  if (needed == 0 || needed > (1u << 20)) return;
  std::vector<BYTE> buffer(needed);
  call(buffer.data(), needed, &needed);
}

void VisitPrinter(std::u16string name) {
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE printer = nullptr;
  if (!OpenPrinterW(name.data(), &printer, &defaults)) return;
  Packed([&](LPBYTE b, DWORD n, LPDWORD needed) {
    if (GetPrinterW(printer, 2, b, n, needed) && b) {
      auto* info = reinterpret_cast<PRINTER_INFO_2W*>(b);
      // The packed strings and device mode lie inside the answer.
      volatile size_t sum = 0;
      for (LPWSTR s : {info->pPrinterName, info->pPortName, info->pDriverName, info->pDatatype})
        for (; s && *s; ++s) sum = sum + *s;
    }
  });
  Packed([&](LPBYTE b, DWORD n, LPDWORD needed) {
    GetPrinterDriverW(printer, nullptr, 2, b, n, needed);
  });
  for (std::u16string value : ValueNames(u"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\"
                                         u"Print\\Printers\\" +
                                         name + u"\\PrinterDriverData")) {
    Packed([&](LPBYTE b, DWORD n, LPDWORD needed) {
      DWORD type = 0;
      GetPrinterDataW(printer, value.data(), &type, b, n, needed);
    });
  }
  DWORD returned = 0;
  Packed(
      [&](LPBYTE b, DWORD n, LPDWORD needed) { EnumFormsW(printer, 1, b, n, needed, &returned); });
  for (std::u16string form : ValueNames(kForms))
    Packed([&](LPBYTE b, DWORD n, LPDWORD needed) {
      GetFormW(printer, form.data(), 1, b, n, needed);
    });
  ClosePrinter(printer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::UseInMemoryMachine();
  std::unique_ptr<KvRegKey> root = KvDecodeMachine(data, size);
  if (!root) return 0;
  std::vector<uint8_t> encoded = KvEncodeMachine(*root);
  std::unique_ptr<KvRegKey> back = KvDecodeMachine(encoded.data(), encoded.size());
  if (!back || KvEncodeMachine(*back) != encoded) std::abort();
  KvMachine::Get().Reset();
  KvMachine::Get().Write([&](KvRegKey& machine) {
    machine = std::move(*root);
    return false;
  });
  for (const std::u16string& name : SubkeyNames(kPrinters)) VisitPrinter(name);
  KvMachine::Get().Reset();
  return 0;
}
