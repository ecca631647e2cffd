// Random printer data for the capability answers: "TrayFormTable", the
// tray and media tables with their counts and "UserDefinedMedia", through
// the bin, bin-name and media-name readers; every output stays within the
// entries the application was given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "oem/oemui/testitems.h"
#include "oem/oemui/traytables.h"
#include "platform/spool/winspool.h"
#include "platform/win32/registry/registry.h"

namespace {

HANDLE Printer() {
  static HANDLE printer = OpenOfficePrinter();
  return printer;
}

void Put(HANDLE printer, const char16_t* name, DWORD type, const uint8_t* data, size_t size) {
  std::u16string n = name;
  std::vector<BYTE> bytes(data, data + size);
  SetPrinterDataW(printer, n.data(), type, bytes.data(), static_cast<DWORD>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  HANDLE printer = Printer();
  const DWORD trayCount = data[0] % 8, mediaCount = data[1] % 8, combined = data[2] & 1;
  const DWORD capacity = data[3] % 12;
  // The rest is cut into four values at the next four bytes' shares.
  const uint8_t* rest = data + 8;
  size_t left = size - 8;
  size_t parts[4];
  for (int i = 0; i < 4; ++i) {
    parts[i] = left ? data[4 + i] % (left + 1) : 0;
    left -= parts[i];
  }
  const char16_t* names[] = {u"TrayFormTable", u"KVTRAYINFOREGDATA", u"KVMEDIAINFOREGDATA",
                             u"UserDefinedMedia"};
  const DWORD types[] = {REG_BINARY, REG_BINARY, REG_BINARY, REG_MULTI_SZ};
  for (int i = 0; i < 4; ++i) {
    Put(printer, names[i], types[i], rest, parts[i]);
    rest += parts[i];
  }
  SetPrinterDataW(printer, const_cast<LPWSTR>(u"KVTrayCount"), REG_DWORD,
                  reinterpret_cast<BYTE*>(const_cast<DWORD*>(&trayCount)), 4);
  SetPrinterDataW(printer, const_cast<LPWSTR>(u"KVMediaCount"), REG_DWORD,
                  reinterpret_cast<BYTE*>(const_cast<DWORD*>(&mediaCount)), 4);
  SetPrinterDataW(printer, const_cast<LPWSTR>(u"CombinedMediaStatus"), REG_DWORD,
                  reinterpret_cast<BYTE*>(const_cast<DWORD*>(&combined)), 4);

  // Exact heap blocks of `capacity` entries: a write past them is caught.
  std::vector<WORD> ids(capacity);
  DWORD count = 0, added = 0, rows = 0;
  CountTrayFormRows(printer, nullptr, &rows);
  CountMediaBins(printer, &count);
  AnswerBinList(printer, nullptr, ids.data(), capacity, &count);
  std::vector<WCHAR> binNames(static_cast<size_t>(capacity) * kBinNameSlot);
  AppendMediaBinNames(printer, binNames.data(), 0, capacity, &added);
  std::vector<WCHAR> mediaNames(static_cast<size_t>(capacity) * kMediaNameSlot, u' ');
  FillUserMediaNames(printer, capacity, mediaNames.data());
  for (DWORD i = 0; i < capacity; ++i)
    if (binNames[i * kBinNameSlot + kBinNameSlot - 1] != 0) std::abort();
  return 0;
}
