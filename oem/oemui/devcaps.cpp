// The printer-level capability answers: bins and bin names that follow the
// form-to-tray assignment, media types as pseudo-bins, the device-
// independent print qualities, the user-defined media names. The driver's
// own answer (dwOld) stands wherever the plug-in has none.
#include <algorithm>
#include <cstring>
#include <vector>

#include "oem/oemui/oemoperations.h"
#include "oem/oemui/oemui.h"
#include "oem/oemui/traytables.h"
#include "oem/shared/oemhelper.h"
#include "platform/spool/winddiui.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/registry.h"

namespace {

constexpr DWORD kNoAnswer = 0xFFFFFFFFu;

bool ReportsQualities(HANDLE printer) {
  DWORD value = 0, type = 0, needed = 0;
  return GetPrinterDataW(printer, const_cast<LPWSTR>(u"ReportPQToApplication"), &type,
                         reinterpret_cast<BYTE*>(&value), sizeof value, &needed) == ERROR_SUCCESS &&
         type == REG_DWORD && needed == 4 && value == 1;
}

// The pseudo-qualities high, medium and low as resolution pairs.
DWORD EnumResolutions(void* output, DWORD dwOld) {
  // Two pairs need a buffer of two: below that the application's buffer
  // (sized by the count answer dwOld) would be overrun.
  if (dwOld > 3 || (output && dwOld < 2)) return kNoAnswer;
  if (!output) return dwOld;
  const std::u16string program = OemProcessFileName();
  if (program == u"spoolsv.exe" || KvNameEquals(program, u"QPW.EXE")) return kNoAnswer;
  const DWORD pairs = dwOld == 3 ? 3 : 2;
  for (DWORD i = 0; i < pairs; ++i) {
    const LONG q[2] = {-4 + static_cast<LONG>(i), -4 + static_cast<LONG>(i)};
    std::memcpy(static_cast<BYTE*>(output) + 8 * i, q, sizeof q);
  }
  return pairs;
}

DWORD BinCount(HANDLE printer, const void* oemDM, DWORD dwOld) {
  DWORD rows = 0, media = 0;
  if (!CountTrayFormRows(printer, oemDM, &rows)) return dwOld;
  if (!CountMediaBins(printer, &media)) media = 0;
  return rows + media;
}

DWORD BinNames(HANDLE printer, LPWSTR names, DWORD dwOld, DWORD capacity) {
  TrayFormTable table;
  if (!ReadTrayFormTable(printer, &table)) return dwOld;
  std::vector<std::u16string> trays;
  const DWORD entries = WalkTrayFormRows(table, dwOld, &trays);
  const auto slot = [&](DWORD i) { return names + static_cast<size_t>(i) * kBinNameSlot; };
  const auto write = [&](DWORD i, const std::u16string& name) {
    if (i >= capacity) return;
    std::u16string text = u" " + name.substr(0, 22);
    std::memset(slot(i), 0, kBinNameSlot * sizeof(WCHAR));
    std::memcpy(slot(i), text.data(), text.size() * sizeof(WCHAR));
  };
  if (entries > 0) {
    const WCHAR* first = slot(0);
    write(0, std::u16string(first, std::find(first, first + kBinNameSlot, u'\0')));
  }
  // The last entry is the table's end and names nothing.
  for (DWORD i = 0; i + 1 < entries; ++i) write(i + 1, trays[i]);
  DWORD added = 0;
  if (!AppendMediaBinNames(printer, names, entries, capacity, &added) || added == 0) {
    added = 0;
    for (DWORD i = entries; i < std::min(dwOld, capacity); ++i)
      std::memset(slot(i), 0, kBinNameSlot * sizeof(WCHAR));
  }
  return entries + added;
}

}  // namespace

BOOL OemDeviceCapabilities(COemUI* ui, OEMUIOBJ*, HANDLE printer, LPWSTR device, WORD capability,
                           void* output, DEVMODEW*, void* oemDM, DWORD dwOld, DWORD* result) {
  if (!result) return FALSE;
  *result = dwOld;
  if (ui && !ui->StringLibrary()) ui->EnsureStringLibrary(device);
  const bool tables = capability == DC_BINS || capability == DC_BINNAMES ||
                      capability == DC_PAPERNAMES || capability == DC_MEDIATYPENAMES;
  if (tables && !IsInstallationComplete(printer)) return TRUE;
  switch (capability) {
    case DC_BINS:
    case DC_BINNAMES: {
      if (!oemDM) break;
      const DWORD count = BinCount(printer, oemDM, dwOld);
      if (!output) {
        *result = count;
        break;
      }
      // The application's buffer holds as many entries as the count
      // answer gave it, which is never below the driver's own.
      const DWORD capacity = std::max(count, dwOld);
      if (capability == DC_BINNAMES) {
        *result = BinNames(printer, static_cast<LPWSTR>(output), dwOld, capacity);
      } else {
        DWORD ids = 0;
        if (AnswerBinList(printer, oemDM, static_cast<WORD*>(output), capacity, &ids))
          *result = ids;
      }
      break;
    }
    case DC_ENUMRESOLUTIONS:
      if (ReportsQualities(printer)) *result = EnumResolutions(output, dwOld);
      break;
    case DC_PAPERNAMES:
      if (oemDM && output) ReviewPaperNames(printer, static_cast<LPWSTR>(output), dwOld);
      break;
    case DC_MEDIATYPENAMES:
      if (output) FillUserMediaNames(printer, dwOld, static_cast<LPWSTR>(output));
      break;
    default:
      break;
  }
  return TRUE;
}
