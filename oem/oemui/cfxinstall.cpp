// The printer-level entries that prepare a printer: its print processor,
// the device configuration's import at initialisation and at a driver
// upgrade, and the install pass that runs the sheets without a window and
// stores the printer's default device mode; and the sheets' own step of
// that pass, which applies the imported values.
#include <string>
#include <vector>

#include "oem/oemui/cfximpl.h"
#include "oem/oemui/cfximport.h"
#include "oem/oemui/autoconfig.h"
#include "oem/oemui/oemoperations.h"
#include "oem/oemui/oemui.h"
#include "oem/shared/oemdevmode.h"
#include "oem/shared/oemfeatures.h"
#include "platform/spool/winddiui.h"
#include "platform/win32/window/messagebox.h"

namespace {

// SetSystemPrintProcessor cuts this at the last dot, so the spooler is given "kvprintproc". The
// name must keep a dot, because the cut relies on finding one.
constexpr char16_t kPrintProcessorFile[] = u"kvprintproc.DLL";
constexpr DWORD kPubMediaType = 12;

// True only for a non-null handle and a stored value of exactly four bytes. Callers use the result
// to tell an absent value from a stored 0, and the two often lead to different branches.
bool ReadDword(HANDLE printer, LPCWSTR name, DWORD* value) {
  DWORD type = 0, needed = 0;
  return printer &&
         GetPrinterDataW(printer, const_cast<LPWSTR>(name), &type, reinterpret_cast<LPBYTE>(value),
                         sizeof *value, &needed) == ERROR_SUCCESS &&
         needed == sizeof *value;
}

bool HasValues(HANDLE printer, LPCWSTR key) { return !cfx::EnumValues(printer, key).empty(); }

// Returns null for a null name or a failed open; otherwise the caller owns the handle and must
// close it. The name is copied because OpenPrinterW takes a writable string.
HANDLE OpenAll(LPCWSTR name) {
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
  std::u16string copy = name ? KvWide(name) : u"";
  HANDLE h = nullptr;
  return name && OpenPrinterW(copy.data(), &h, &defaults) ? h : nullptr;
}

// The helper file's install-time rules for a stored print quality, with
// the current media type kept for them.
void RunInstallTimeQualityRules(COemUI* ui, OEMCUIPPARAM* p) {
  CXmlRules& xml = ui->XmlRules();
  WCHAR quality[kCfxTextChars] = {};
  // Without a loaded helper file or a stored quality the rules have no input, so the items stay as
  // the import left them.
  if (!xml.IsLoaded() || !ui->CfxItemMap().ReadStoredPrintQuality(p, quality)) return;
  cfx::Put(xml.file.qualityImportValue, std::u16string_view(quality).substr(0, kXmlValueChars - 1));
  LPWSTR name = nullptr, keyword = nullptr;
  // The sheet gives the media type as a display name while the rules compare keywords, hence the
  // second look-up. If either step fails, the rules run with the media value they already had.
  if (GetCurrentOptionDisplayName(p, kPubMediaType, &name) == kOptionDone &&
      GetOptionKeywordByDisplayName(p, u"MediaType", name, &keyword) == kOptionDone) {
    const std::u16string media = KvWide(keyword).substr(0, kXmlValueChars - 1);
    media.copy(xml.file.mediaTypeValue, media.size());
    xml.file.mediaTypeValue[media.size()] = 0;
  }
  LocalFree(name);
  LocalFree(keyword);
  // The event reads the two values placed above, so it must come after them. The two calls that
  // follow carry its outcome from the helper file's state to the sheet's items.
  xml.RunEventMacros(xml.file.eventList, u"CFXInstallTime");
  ui->FeatureRules().ApplyHelperStateToItems(&xml);
  ui->FeatureRules().ApplyXmlQualityState(&xml);
}

}  // namespace

// Pass 1 handles the document sheet's values and pass 2 the device sheet's. The result is 1 on
// every path, so the outcome can be read only from the printer's CFXStatus value.
int ApplyImportedConfiguration(COemUI* ui, OEMCUIPPARAM* p, int pass) {
  if (!ui || !p) return 1;
  DWORD installing = 0;
  // Only a stored 0 stops the pass; an absent value lets it go on. RunInstallPass stores 1 before
  // it runs the sheets and 0 afterwards, so sheets opened later don't import again.
  if (ReadDword(p->hPrinter, kOemInstallationComplete, &installing) && installing == 0) return 1;
  bool documentValues = false, deviceValues = false;
  CCfxItemMap& map = ui->CfxItemMap();
  if (pass == 1) {
    const auto* dm = static_cast<const OemPrivateDevmode*>(p->pOEMDM);
    map.pdlType = dm ? dm->pdlType : 0;
    map.ApplyDevModeItems(p);
    ui->FeatureRules().ImportWatermarkFromCfx();
    map.ApplyOptItems(p);
    // Runs after the stored items are applied, so the rules see the media type as the import left
    // it.
    RunInstallTimeQualityRules(ui, p);
    documentValues =
        HasValues(p->hPrinter, kCfxDevModeItemsKey) || HasValues(p->hPrinter, cfx::kOptItemsKey);
  } else if (pass == 2) {
    DWORD update = 0;
    // An absent DevSetUpdate counts as a wanted update; only a stored 0 leaves the device items
    // alone.
    if (!ReadDword(p->hPrinter, u"DevSetUpdate", &update) || update != 0) {
      map.ApplyPhysicalItems(p);
      if (HasValues(p->hPrinter, cfx::kPhysicalKey)) {
        deviceValues = true;
        SetPrinterDataDword(u"PrnPropChng", 1, p->hPrinter);
      }
    }
  }
  DWORD status = 0;
  // The first recorded outcome stands: once CFXStatus can be read, even as 0, later passes leave
  // it. A device pass that stored kCfxApplied is therefore not overwritten by a document pass
  // without values.
  if (!p->hPrinter || ReadDword(p->hPrinter, u"CFXStatus", &status)) return 1;
  if (documentValues || deviceValues) {
    SetPrinterDataDword(u"CFXStatus", kCfxApplied, p->hPrinter);
  } else if (pass == 1) {
    // Only the document pass records a negative outcome; a device pass without values leaves the
    // status open for it. With device values present and AQCStatus at 3 the status is
    // kCfxUnusable, otherwise kCfxRefused.
    DWORD autoConfig = 0;
    const bool deviceOnly = HasValues(p->hPrinter, cfx::kPhysicalKey) &&
                            ReadDword(p->hPrinter, u"AQCStatus", &autoConfig) && autoConfig == 3;
    SetPrinterDataDword(u"CFXStatus", deviceOnly ? kCfxUnusable : kCfxRefused, p->hPrinter);
  }
  return 1;
}

BOOL RunInstallPass(LPCWSTR printerName) {
  HANDLE h = OpenAll(printerName);
  if (!h) return FALSE;
  BOOL stored = FALSE;
  if (SetPrinterDataDword(kOemInstallationComplete, 1, h)) {
    // The device sheet's failure does not stop the document sheet.
    PrinterProperties(nullptr, h);
    std::u16string device = KvWide(printerName);
    // With no output buffer the call returns the bytes needed, including the driver's private
    // part, so the buffer can't be sized from DEVMODEW alone.
    const LONG size = DocumentPropertiesW(nullptr, h, device.data(), nullptr, nullptr, 0);
    if (size > 0) {
      std::vector<BYTE> buffer(static_cast<size_t>(size));
      auto* dm = reinterpret_cast<DEVMODEW*>(buffer.data());
      // The first call fills the buffer with the current settings; the second runs the document
      // sheet on them and writes the result back into the same buffer.
      if (DocumentPropertiesW(nullptr, h, device.data(), dm, nullptr, DM_OUT_BUFFER) == IDOK &&
          DocumentPropertiesW(nullptr, h, device.data(), dm, dm,
                              DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER) == IDOK) {
        PRINTER_INFO_8W info{dm};
        stored = SetPrinterW(h, 8, reinterpret_cast<LPBYTE>(&info), 0);
      }
    }
  }
  // Reset on every path once the printer is open, so a failed pass doesn't leave the install state
  // on.
  SetPrinterDataDword(kOemInstallationComplete, 0, h);
  ClosePrinter(h);
  return stored;
}

void SetSystemPrintProcessor(LPCWSTR printerName) {
  HANDLE h = OpenAll(printerName);
  if (!h) return;
  DWORD needed = 0;
  GetPrinterW(h, 2, nullptr, 0, &needed);
  std::vector<BYTE> buffer(needed);
  // A failed size query leaves needed at 0, and the size test then keeps the empty buffer from
  // being read as a record.
  if (needed >= sizeof(PRINTER_INFO_2W) && GetPrinterW(h, 2, buffer.data(), needed, &needed)) {
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
    std::u16string wanted = kPrintProcessorFile;
    wanted.resize(wanted.rfind(u'.'));
    if (!info->pPrintProcessor || !KvNameEquals(KvWide(info->pPrintProcessor), wanted)) {
      // The record only points at wanted, which must therefore live until SetPrinterW returns.
      info->pPrintProcessor = wanted.data();
      SetPrinterW(h, 2, buffer.data(), 0);
    }
  }
  ClosePrinter(h);
}

BOOL OemUpgradePrinter(COemUI*, DWORD level, BYTE* record) {
  if (!record) return TRUE;
  // Both levels begin with the printer's name.
  const LPWSTR printerName = reinterpret_cast<DRIVER_UPGRADE_INFO_1W*>(record)->pPrinterName;
  SetSystemPrintProcessor(printerName);
  HANDLE h = OpenAll(printerName);
  bool sameDriver = false;
  if (h && level == 2) {
    BYTE data[520] = {};
    DWORD type = 0, needed = 0;
    const LPWSTR newDriver = reinterpret_cast<DRIVER_UPGRADE_INFO_2W*>(record)->pName;
    // Two bytes are held back from the zeroed buffer, so the text stays terminated even when the
    // value fills the rest.
    if (GetPrinterDataExW(h, u"DsSpooler", u"driverName", &type, data, sizeof data - 2, &needed) ==
            ERROR_SUCCESS &&
        newDriver) {
      const auto* text = reinterpret_cast<const char16_t*>(data);
      sameDriver = std::u16string(text) == KvWide(newDriver);
    }
  }
  ImportCfxToPrinterData(printerName, 3, sameDriver ? TRUE : FALSE);
  if (h) ClosePrinter(h);
  return TRUE;
}

BOOL OemPrinterEvent(COemUI*, LPWSTR printerName, INT event, DWORD, LPARAM) {
  if (!printerName || KvWideLength(printerName) > 254) return TRUE;
  const std::u16string name = KvWide(printerName);
  const CUiHelper helper;
  if (event == PRINTER_EVENT_DELETE_CONNECTION) {
    PRINTER_DEFAULTSW use{nullptr, nullptr, PRINTER_ACCESS_USE};
    std::u16string copy = name;
    HANDLE h = nullptr;
    if (OpenPrinterW(copy.data(), &h, &use)) {
      std::u16string guid;
      // The key is deleted only once the GUID is read, since the path without it would name the
      // parent of all the users' keys.
      if (OemHelper().ReadUserGuid(h, &guid))
        helper.DeleteUserKeyTree((u"Software\\Kelvane\\" + guid).c_str());
      ClosePrinter(h);
    }
  } else if (event == PRINTER_EVENT_INITIALIZE) {
    helper.CreateRestrictedUserGuid(name.c_str());
    helper.WriteTrayInfo(name.c_str());
    helper.WriteMediaInfo(name.c_str());
    SetSystemPrintProcessor(name.c_str());
    RunInstallAutoConfiguration(name.c_str());
    // Import or staging has to come before RunInstallPass, whose sheets apply the values found in
    // the printer's data.
    if (!ImportCfxToPrinterData(name.c_str(), 0, FALSE)) StageExportOnlyConfig(name.c_str());
    RunInstallPass(name.c_str());
    helper.StampInstallDate(name.c_str());
  }
  return TRUE;
}
