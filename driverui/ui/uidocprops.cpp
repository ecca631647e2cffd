// Document and device properties: the header handler, the sheets, the
// printer properties, device-mode conversion, the print query and the
// stand-alone dialog; the sheet builder and the pages' hooks.
#include <cstdio>
#include <cstring>

#include "driverui/devmode/devmode.h"
#include "driverui/ui/gdxvosui.h"
#include "driverui/ui/strloader.h"
#include "framework/object/persist/composite.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/settingkeys.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/module.h"
#include "platform/win32/resource/loadstring.h"
#include "platform/win32/resource/resource.h"
#include "platform/win32/system/codepage.h"
#include "support/lebytes.h"

// Runs the driver's document and device property sheets, the stand-alone dialog, device-mode
// conversion and the print query. A prompt packs its arguments into a header and opens the common
// property sheet UI, which calls the sheet handler back with a reason: INIT creates the session
// data and has the builder add the pages, SET_RESULT commits the settings tree on OK, DESTROY
// tears both down. The session's tree and flag word are shared by handler, builder and page hook.
// The hook hands a tree replaced by a page back to the session, so the commit sees the current
// one. The builder has to be released before the session data it points into is freed.
extern "C" LONG DrvDocumentPropertySheets(PROPSHEETUI_INFO* info, LPARAM param);
extern "C" LONG DrvDevicePropertySheets(PROPSHEETUI_INFO* info, LPARAM param);
extern "C" LONG_PTR NonPropPageSheet(HANDLE sheet, UINT function, LPARAM first, LPARAM second);

namespace {

// Keys of values in the settings tree. kLastPage is a string under the job node; the others are
// read as 16-bit numbers through TreeValue.
constexpr uint32_t kExportOnCommit = 1100, kShowJobName = 1033, kLastPage = 1118,
                   kManualDuplexA = 253, kManualDuplexB = 245;
// A bit of the header's fMode. With it set the sheet gets the default title, and INIT skips the
// checks that would otherwise stop the commit from storing.
constexpr uint32_t kUserDefault = 0x40;
constexpr UINT kTitleString = 13620;
constexpr UINT WM_NOTIFY_MESSAGE = 0x004E;
// Property sheet notifications count down from -200, so these compare against a signed code.
constexpr int PSN_KILLACTIVE_CODE = -201, PSN_APPLY_CODE = -202;

// Has the layout of the Win32 NMHDR, which WM_NOTIFY passes by address in lParam. Field order and
// types have to stay as they are.
struct NotifyHeader {
  HWND from;
  uintptr_t id;
  int code;
};

// The record the page-extension list gave a page, or none.
PageExtensionPageRecord* PageRecordOf(const PROPSHEETPAGEW* page) {
  // The size field serves as the tag: a null page, a null lParam or a record whose size is not 28
  // all give null, so callers need a single check.
  auto* own = page ? reinterpret_cast<PageExtensionPageRecord*>(page->lParam) : nullptr;
  return own && own->size == 28 ? own : nullptr;
}

// Total length as the block itself declares it, public part plus driver extra: 220 + 952 gives
// 1172. The sum is made in size_t, so two large 16-bit fields cannot wrap. The block must be long
// enough to hold both fields.
size_t DevModeBytes(const void* dm) {
  if (!dm) return 0;
  const auto* p = static_cast<const uint8_t*>(dm);
  return size_t(LoadU16(p + devmode::kSize)) + LoadU16(p + devmode::kExtra);
}

// The flag lets a caller tell a stored 0 from a key that has no value, which would otherwise both
// read as 0.
int16_t TreeValue(MPersistentObject* tree, uint32_t key, bool* present) {
  int16_t value = 0;
  *present = StoreValue(tree, key, &value);
  return value;
}

// Folds ASCII letters only and looks for the name anywhere in the string, so a full path matches
// too: C:\Windows\explorer.exe becomes C:\WINDOWS\EXPLORER.EXE.
bool HostIsShell(const std::u16string& host) {
  std::u16string upper = host;
  for (char16_t& c : upper)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return upper.find(u"EXPLORER.EXE") != std::u16string::npos;
}

// The major version sits in the high 16 bits, so major 5 compares as 5 << 16, or 0x50000. A
// missing factory or a failed query gives 0, which the comparisons below treat as an old system.
uint32_t OsVersion() {
  OsVersionRecord record{};
  GOSFactory* factory = UiFactory();
  return factory && factory->GetOsVersion(&record) ? record.version : 0;
}

uint32_t OsMajor() { return OsVersion() >> 16; }

}  // namespace

// --- Document properties --------------------------------------------------

int32_t GDXVOSUI::DocumentProperties(HWND window, void* printer, const char16_t* device,
                                     uint8_t* output, const uint8_t* input, size_t inputSize,
                                     uint32_t mode) {
  // No mode or no output buffer makes the call a size query, answered in bytes without touching
  // the printer's settings.
  if (mode == 0 || !output) return static_cast<int32_t>(GetDevModeSize(1));
  const int32_t answer = RunPropertySheet(window, printer, device, output, input, inputSize, mode);
  // Translates to the dialog codes the caller expects: a positive answer becomes 1 (OK), 0 becomes
  // 2 (cancel), and a negative failure passes through unchanged.
  return answer > 0 ? 1 : answer == 0 ? 2 : answer;
}

int32_t GDXVOSUI::AdvancedDocumentProperties(HWND window, void* printer, const char16_t* device,
                                             uint8_t* output, const uint8_t* input,
                                             size_t inputSize) {
  if (!output) return static_cast<int32_t>(GetDevModeSize(1));
  // Cancel and failure both come back as 0 here, unlike DocumentProperties, which keeps them
  // apart.
  return RunPropertySheet(window, printer, device, output, input, inputSize,
                          DM_COPY | DM_PROMPT | DM_ADVANCED) > 0
             ? 1
             : 0;
}

// The input size goes unused: the header has no field for it, and the handlers measure the input
// again from its own size fields.
int32_t GDXVOSUI::RunPropertySheet(HWND window, void* printer, const char16_t* device,
                                   uint8_t* output, const uint8_t* input, size_t, uint32_t mode) {
  DOCUMENTPROPERTYHEADER header{};
  header.cbSize = kDocumentPropertyHeaderSize;
  header.hPrinter = printer;
  header.pszPrinterName = const_cast<LPWSTR>(device);
  header.pdmIn = reinterpret_cast<DEVMODEW*>(const_cast<uint8_t*>(input));
  header.pdmOut = reinterpret_cast<DEVMODEW*>(output);
  header.fMode = mode;
  // Without a prompt no window is opened and the header is processed directly.
  if (!(mode & DM_PROMPT)) return DocumentPropertiesHeader(&header);
  DWORD result = 0;
  // The header lives on this stack frame and travels by address as lParamInit. That holds because
  // the call returns only after the sheet has closed. The handler's info->Result arrives in
  // result: 1 for OK, 0 for cancel.
  const LONG ran = CommonPropertySheetUIW(window, DrvDocumentPropertySheets,
                                          reinterpret_cast<LPARAM>(&header), &result);
  return ran < 0 ? ran : static_cast<int32_t>(result);
}

int32_t GDXVOSUI::DocumentPropertiesHeader(DOCUMENTPROPERTYHEADER* header) {
  const auto* input = reinterpret_cast<const uint8_t*>(header->pdmIn);
  // The output holds what a size query answers, never more: an application
  // that was answered the public size has no room for the stub.
  return GPrinterBase::DocumentPropertiesHeader(input, DevModeBytes(input),
                                                reinterpret_cast<uint8_t*>(header->pdmOut),
                                                GetDevModeSize(0), header->fMode);
}

// Finds out by trying: for a remote printer the test is whether an own handle can be opened, for a
// local one whether printer data can be written. The answer also switches the local watermarks, so
// calling this has a side effect.
int32_t GDXVOSUI::IsRestrictedUser() {
  int32_t restricted = 1;
  if (IsRemotePrinter()) {
    // A handle already held proves the access and is left open. One opened just for the test is
    // closed again, so the handle state is the same after the call.
    if (fOwnHandle) {
      restricted = 0;
    } else if (OpenOwnHandle()) {
      restricted = 0;
      CloseOwnHandle();
    }
  } else if (CanWritePrinterData()) {
    restricted = 0;
  }
  SetLocalWatermarks(restricted && OsVersion() >= (5u << 16) ? 1 : 0);
  return restricted;
}

int32_t GDXVOSUI::DocumentPropertySheets(PROPSHEETUI_INFO* info, LPARAM param) {
  // With an info record the header comes from lParamInit and param belongs to the reason; without
  // one, param is the header itself.
  auto* header = reinterpret_cast<DOCUMENTPROPERTYHEADER*>(info ? info->lParamInit : param);
  if (!header) return -1;
  const int32_t restricted = IsRestrictedUser();
  GOSFactory* factory = UiFactory();
  // A call without an info record asks for the device mode alone, so no sheet session is created.
  if (!info) {
    const int32_t answer = DocumentPropertiesHeader(header);
    ReleaseOwnHandleAfterCall();
    return answer;
  }
  switch (info->Reason) {
    case PROPSHEETUI_REASON_INIT: {
      // Arms the configuration export. SET_RESULT exports only while this value is nonzero and
      // then clears it, so repeated applies in one sheet do not export again.
      if (factory) factory->WritePrinterDword(this, u"ExportPrinting", 1);
      // The caller's device mode is used only if DM_MODIFY says the input buffer is meant;
      // otherwise the pointer is ignored, even when it is set.
      const bool useInput = (header->fMode & DM_MODIFY) != 0;
      const auto* input = reinterpret_cast<const uint8_t*>(header->pdmIn);
      SelectDevMode(useInput ? input : nullptr, useInput ? DevModeBytes(input) : 0);
      // A session left from an earlier INIT is freed before its pointer is overwritten.
      if (fSheetData) FreeUIData(fSheetData);
      fSheetData = CreateUIData();
      if (!fSheetData) return 0;
      fBuilder = std::make_unique<PropertySheetBuilder>(this, ExtensionManagers());
      fSheetData->fSheetHandle = info->hComPropSheet;
      fSheetData->fCallback = info->pfnComPropSheet;
      // The kind reaches the page managers as requestFlags: 3 for document sheets and the
      // stand-alone dialog, 4 for device sheets.
      fSheetData->fKind = 3;
      fSheetData->fFlagWord = 0;
      uint32_t bits = 0;
      const uint32_t mode = header->fMode;
      const bool newer = OsMajor() > 4;
      // Bits 1 and 2 each make SET_RESULT commit with store 0. Missing permission outranks the
      // advanced mode. Otherwise a local printer with a restricted user gets 2, plus 0xC above
      // major version 4, giving 0xE. A remote printer avoids bit 2 only from version 5 on and
      // inside the shell, so another application's sheet gets it.
      if (mode & DM_NOPERMISSION) {
        bits |= 1;
        if (newer) bits |= 0xC;
      } else if (mode & DM_ADVANCED) {
        bits |= 2;
      } else {
        if (restricted && newer) bits |= 0xC;
        if (!(mode & kUserDefault)) {
          if (IsRemotePrinter()) {
            if (OsVersion() < (5u << 16) || !HostIsShell(fHostPath)) bits |= 2;
          } else if (restricted) {
            bits |= 2;
            if (newer) bits |= 0xC;
          }
        }
      }
      // Has to be set before Build, which copies the word into the record the pages read.
      fSheetData->fFlagWord = bits;
      const int32_t built = fBuilder->Build(fSheetData, 0);
      // Zero is the cancel result, so a sheet that closes without a SET_RESULT counts as
      // cancelled.
      info->Result = 0;
      return built != 0 ? 1 : 0;
    }
    case PROPSHEETUI_REASON_GET_INFO_HEADER: {
      auto* out = reinterpret_cast<PROPSHEETUI_INFO_HEADER*>(param);
      if (!out) return 0;
      out->Flags = (header->fMode & kUserDefault)
                       ? PSUIHDRF_NOAPPLYNOW | PSUIHDRF_PROPTITLE | PSUIHDRF_DEFTITLE
                       : PSUIHDRF_NOAPPLYNOW | PSUIHDRF_PROPTITLE;
      out->pTitle = header->pszPrinterName;
      out->hInst = static_cast<HINSTANCE>(UiModuleHandle());
      out->IconID = 0;
      return 1;
    }
    case PROPSHEETUI_REASON_DESTROY:
      // The pages go first: their record still points at the session data and its tree, which the
      // next step frees.
      if (fBuilder) fBuilder->Release();
      fBuilder.reset();
      if (fSheetData) FreeUIData(fSheetData);
      ReleaseOwnHandleAfterCall();
      return 1;
    case PROPSHEETUI_REASON_SET_RESULT: {
      auto* set = reinterpret_cast<SETRESULT_INFO*>(param);
      if (!set) return 0;
      // Any result other than OK skips the commit and the copy to the caller and is merely passed
      // on.
      if (set->Result == CPSUI_OK && fSheetData) {
        MPersistentObject* tree = fSheetData->fSheetTree;
        // Either of the two low flag bits turns storing off: a flag word of 0xE gives 0, while 0xC
        // alone still gives 1.
        const int32_t store = (fSheetData->fFlagWord & 3) ? 0 : 1;
        bool present = false;
        if (CommitSettingsTree(tree, store) && factory) {
          if (TreeValue(tree, kExportOnCommit, &present) == 1 && present &&
              factory->ReadPrinterDword(this, u"ExportPrinting", 0) != 0) {
            if (HostIsShell(fHostPath)) ExportConfiguration(tree);
            factory->WritePrinterDword(this, u"ExportPrinting", 0);
          }
        }
        // Runs whether or not the commit succeeded. The printer value has the opposite sense, so a
        // stored 1 is written as 0; a missing key leaves it as it was.
        const int16_t showJob = TreeValue(tree, kShowJobName, &present);
        if (present && factory)
          factory->WritePrinterDword(this, u"DontShowJobName", showJob ? 0 : 1);
        // The caller's buffer is written only if the mode asks for a copy or an update, and after
        // the commit. The limit is the size a query answers, so an application told 220 bytes gets
        // no more.
        if ((header->fMode & (DM_COPY | DM_UPDATE)) && header->pdmOut && fDevMode)
          fDevMode->CopyOut(reinterpret_cast<uint8_t*>(header->pdmOut), GetDevModeSize(0));
      }
      info->Result = static_cast<ULONG_PTR>(set->Result);
      return 1;
    }
    default:
      return 0;
  }
}

// --- Device properties ----------------------------------------------------

void GDXVOSUI::RecordUserUpdate() {
  GOSFactory* factory = UiFactory();
  if (!factory) return;
  factory->WritePrinterString(this, u"LastUpdated", UiDateText().c_str());
  factory->WritePrinterString(this, u"LastUpdateType", u"User");
}

int32_t GDXVOSUI::DevicePropertySheets(PROPSHEETUI_INFO* info, LPARAM param) {
  // There is no form without an info record here, so a null one fails with -1 like a missing
  // header.
  auto* header = info ? reinterpret_cast<DEVICEPROPERTYHEADER*>(info->lParamInit) : nullptr;
  if (!header) return -1;
  GOSFactory* factory = UiFactory();
  const uint32_t device = kvkeys::kDeviceSettings;
  switch (info->Reason) {
    case PROPSHEETUI_REASON_INIT: {
      SelectDevMode(nullptr, 0);
      if (fSheetData) FreeUIData(fSheetData);
      fSheetData = CreateUIData();
      if (!fSheetData) return 0;
      fBuilder = std::make_unique<PropertySheetBuilder>(this, ExtensionManagers());
      fSheetData->fSheetHandle = info->hComPropSheet;
      fSheetData->fCallback = info->pfnComPropSheet;
      fSheetData->fKind = 4;
      // Bit 1 blocks the commit in SET_RESULT altogether. Value 2 does not: unlike the document
      // sheets, this handler tests bit 1 alone and commits with store 1.
      fSheetData->fFlagWord = (header->Flags & DPS_NOPERMISSION) ? 1 : 2;
      fBuilder->Build(fSheetData, 0);
      info->Result = 0;
      if (factory) {
        factory->WritePrinterDword(this, u"ExportConfig", 1);
        // Saves the device settings as they stand on opening. After an OK, the update date and
        // type are written only if IsPhySettingCurrent answers 0 for the committed settings.
        if (MPersistentObject* settings = fSheetData->fSheetTree->FindByKey(&device))
          factory->SaveObjectByName(this, u"PhySetting", settings);
      }
      return 1;
    }
    case PROPSHEETUI_REASON_GET_INFO_HEADER: {
      auto* out = reinterpret_cast<PROPSHEETUI_INFO_HEADER*>(param);
      if (!out) return 0;
      out->Flags = PSUIHDRF_NOAPPLYNOW | PSUIHDRF_PROPTITLE;
      out->pTitle = header->pszPrinterName;
      out->hInst = static_cast<HINSTANCE>(UiModuleHandle());
      out->IconID = 64082;
      return 1;
    }
    case PROPSHEETUI_REASON_DESTROY:
      if (fBuilder) fBuilder->Release();
      fBuilder.reset();
      if (fSheetData) FreeUIData(fSheetData);
      return 1;
    case PROPSHEETUI_REASON_SET_RESULT: {
      auto* set = reinterpret_cast<SETRESULT_INFO*>(param);
      if (!set) return 0;
      if (set->Result == CPSUI_OK && fSheetData && !(fSheetData->fFlagWord & 1) && factory) {
        MPersistentObject* tree = fSheetData->fSheetTree;
        if (CommitSettingsTree(tree, 1)) {
          bool present = false;
          if (TreeValue(tree, kExportOnCommit, &present) == 1 && present &&
              factory->ReadPrinterDword(this, u"ExportConfig", 0) != 0) {
            if (HostIsShell(fHostPath)) ExportConfiguration(tree);
            factory->WritePrinterDword(this, u"ExportConfig", 0);
          }
          MPersistentObject* settings = tree->FindByKey(&device);
          if (settings && IsPhySettingCurrent(settings) == 0) RecordUserUpdate();
        }
      }
      info->Result = static_cast<ULONG_PTR>(set->Result);
      return 1;
    }
    default:
      return 0;
  }
}

int32_t GDXVOSUI::PrinterProperties(HWND window, void* printer) {
  // Flags of 0 leave DPS_NOPERMISSION clear, so INIT picks flag word 2 and an OK can commit.
  DEVICEPROPERTYHEADER header{kDevicePropertyHeaderSize, 0, printer, nullptr};
  DWORD result = 1;
  CommonPropertySheetUIW(window, DrvDevicePropertySheets, reinterpret_cast<LPARAM>(&header),
                         &result);
  return result != 0 ? 1 : 0;
}

// --- Device-mode conversion -----------------------------------------------

void CopyStoredWatermarks(MPersistentObject* storedShared, MPersistentObject* tree) {
  // Replaces the watermarks under the tree's shared settings with a deep copy, so the caller may
  // release the stored tree afterwards. The copy is made before the old node is removed: if it
  // fails, the tree keeps what it had. Removing the old node first avoids two children with the
  // same key.
  MPersistentObject* source = StoreChild(storedShared, kvkeys::kWatermarks);
  MPersistentObject* shared = StoreFind(tree, kvkeys::kSharedSettings);
  if (!source || !shared) return;
  MPersistentObject* copy = source->DeepCopy();
  if (!copy) return;
  if (MPersistentObject* old = StoreChild(shared, kvkeys::kWatermarks))
    StoreRelease(shared->RemoveDescendant(old));
  shared->AddChild(copy);
}

int32_t GDXVOSUI::ConvertDevMode(const char16_t* printer, const uint8_t* input, size_t inputSize,
                                 uint8_t* output, LONG* size, uint32_t mode) {
  fDevMode = std::make_unique<GDevMode>(this, GetPrinterHandle());
  fPaperListBuilt = 0;
  // Conversion needs a valid device mode in the output as well, since its declared size is checked
  // too. A mode that is neither conversion nor driver default returns FALSE and leaves the last
  // error alone.
  if (mode == CDM_CONVERT) {
    const size_t outputSize = DevModeBytes(output);
    if (!GDevModeBase::CheckHeader(input, inputSize) ||
        !GDevModeBase::CheckHeader(output, outputSize)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
  } else if (mode != CDM_DRIVER_DEFAULT) {
    return FALSE;
  }
  if (!size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The size is settled before any printer is opened. With a needed size of 1172, a caller passing
  // 100 gets 1172 back in *size and ERROR_INSUFFICIENT_BUFFER, and can retry.
  const LONG needed = static_cast<LONG>(GetDevModeSize(0));
  if (!output || *size < needed) {
    *size = needed;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  // OpenPrinterW takes a writable string, hence the copy.
  std::u16string name = printer ? printer : u"";
  HANDLE plain = nullptr;
  if (!OpenPrinterW(name.data(), &plain, nullptr)) return FALSE;
  DWORD error = ERROR_SUCCESS;
  bool ok = true;
  {
    DWORD bytes = 0;
    // The first call only asks for the buffer length; the second fetches the record.
    GetPrinterW(plain, 2, nullptr, 0, &bytes);
    std::vector<uint8_t> buffer(bytes);
    if (bytes == 0 || !GetPrinterW(plain, 2, buffer.data(), bytes, &bytes)) {
      ok = false;
    } else {
      const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
      // No server name means a local printer. The conversion then needs the object's own handle,
      // and failing to open it fails the whole call.
      if (!info->pServerName || !*info->pServerName) {
        if (OpenOwnHandle())
          UseOwnHandle(1);
        else
          ok = false;
      }
    }
  }
  void* handle = GetPrinterHandle() ? GetPrinterHandle() : plain;
  // A printer default that can be taken over is enough. Otherwise a default tree is built, given
  // the stored watermarks and the imported configuration if its export key is 1, and committed.
  // The import has to come before the commit to be part of it.
  if (ok && !fDevMode->TakeOverPrinterDefault(handle)) {
    MPersistentObject* tree = CreateDefaultSettings();
    bool present = false;
    if (tree && TreeValue(tree, kExportOnCommit, &present) == 1 && present) {
      MPersistentObject* stored = LoadNamedTree(kvkeys::kSharedSettings);
      CopyStoredWatermarks(stored, tree);
      StoreRelease(stored);
      if (GOSFactory* factory = UiFactory()) factory->WritePrinterString(this, u"Stale", u"FALSE");
      ImportConfiguration(tree);
    }
    if (!tree || !CommitSettingsTree(tree, 0))
      ok = false;
    else
      UpdatePrinterInfo();
    StoreRelease(tree);
  }
  // The input is merged over the printer default established above, so this cannot move up. An
  // input with 4 copies leaves 4 in the output; one that cannot be merged ends in
  // ERROR_INVALID_PARAMETER.
  if (ok && mode == CDM_CONVERT && !fDevMode->Merge(input, inputSize)) {
    ok = false;
    error = ERROR_INVALID_PARAMETER;
  }
  if (ok) {
    if (fDevMode->CopyOut(output, static_cast<size_t>(needed)) == 0)
      ok = false;
    else
      *size = needed;
  }
  ReleaseOwnHandleAfterCall();
  ClosePrinter(plain);
  // Set after the handles are closed, because closing may change the last error. Failures without
  // a code of their own leave whatever the failing call set.
  if (!ok && error != ERROR_SUCCESS) SetLastError(error);
  return ok ? TRUE : FALSE;
}

// --- The print query ------------------------------------------------------

int32_t GDXVOSUI::DevQueryPrintEx(DEVQUERYPRINT_INFO* info) {
  // A malformed record is refused without writing any of its error fields.
  if (!info || info->cbSize != kDevQueryPrintInfoSize || info->Level != 1 || !info->hPrinter)
    return FALSE;
  // Without a device mode there is nothing that could conflict, so the job may print.
  if (!info->pDevMode) return TRUE;
  SelectDevMode(nullptr, 0);
  SetCurrentSettings(CreateCurrentSettings());
  const auto* dm = reinterpret_cast<const uint8_t*>(info->pDevMode);
  uint32_t failed = 0;
  // On refusal, failed holds the bits of the offending fields, from which the message is chosen.
  if (fDevMode && fDevMode->Validate(dm, DevModeBytes(dm), 0, &failed)) return TRUE;
  using namespace devmode;
  UINT message = 12001;
  // Any mix of the three paper fields gives the paper message: size and length together are 2 | 4
  // = 6, which leaves nothing outside the mask. A mix across groups, such as duplex with collate,
  // matches no branch and keeps the general 12001.
  const uint32_t paper = kDmPaperSize | kDmPaperLength | kDmPaperWidth;
  if (failed == kDmPaperSize || failed == kDmPaperLength || failed == kDmPaperWidth ||
      failed == 12 || failed == kDmFormName || (failed && (failed & ~paper) == 0))
    message = 12003;
  else if (failed == kDmDefaultSource)
    message = 12004;
  else if (failed == kDmPrintQuality || failed == kDmYResolution ||
           failed == (kDmPrintQuality | kDmYResolution))
    message = 12002;
  else if (failed == kDmDuplex)
    message = 12005;
  else if (failed == kDmCollate)
    message = 12006;
  // Loads into at least 256 characters however small the caller's buffer is, so the needed length
  // below reflects the text and not the space offered. Masking the top bit keeps the count within
  // an int.
  const DWORD chars = std::max<DWORD>(info->cchErrorStr & 0x7FFFFFFF, 256);
  std::vector<WCHAR> text(chars, 0);
  const RWWString path = GetResourceModulePath();
  HMODULE module =
      path.length() ? LoadLibraryExW(path.data(), nullptr, LOAD_LIBRARY_AS_DATAFILE) : nullptr;
  const int n = module ? LoadStringW(module, message, text.data(), static_cast<int>(chars)) : 0;
  if (module) FreeLibrary(module);
  // The error size is taken as a byte count: at most half as many
  // characters, the last one the terminator.
  const size_t room = (info->cchErrorStr & 0x7FFFFFFF) / 2;
  if (n > 0) {
    if (info->pszErrorStr && room > 0) {
      // One place is kept for the terminator. A size of 40 gives room for 20, so a text of 50
      // characters is cut to 19, while cchNeeded still says 51.
      const size_t copy = std::min<size_t>(static_cast<size_t>(n), room - 1);
      std::memcpy(info->pszErrorStr, text.data(), copy * sizeof(WCHAR));
      info->pszErrorStr[copy] = 0;
    }
    info->cchNeeded = static_cast<DWORD>(n + 1);
  } else if (info->cchErrorStr > 1) {
    if (info->pszErrorStr) info->pszErrorStr[0] = 0;
    info->cchNeeded = 2;
  }
  return FALSE;
}

// --- The stand-alone dialog -----------------------------------------------

int32_t GDXVOSUI::ShowStandAloneDialog() {
  MPersistentObject* tree = GetCurrentSettings();
  bool presentA = false, presentB = false;
  const int16_t a = TreeValue(tree, kManualDuplexA, &presentA);
  const int16_t b = TreeValue(tree, kManualDuplexB, &presentB);
  // The dialog is shown only if both values exist and are nonzero. Having nothing to show still
  // counts as success.
  if (!presentA || !presentB || a == 0 || b == 0) return 1;
  GUIData* data = CreateUIData();
  if (data) {
    // No property sheet exists here, so the module handle takes the sheet handle's place. Build
    // returns before AddPages in this mode and does not use the callback itself.
    data->fSheetHandle = UiModuleHandle();
    data->fCallback = NonPropPageSheet;
    data->fKind = 3;
    data->fFlagWord = 0;
    PropertySheetBuilder builder(this, ExtensionManagers());
    builder.Build(data, PropertySheetBuilder::kStandAloneMode);
    // Released by hand because the builder outlives the data freed next. Its destructor then finds
    // no record and does nothing.
    builder.Release();
    FreeUIData(data);
  }
  ReleaseOwnHandleAfterCall();
  return 1;
}

// --- The sheet builder ----------------------------------------------------

std::atomic<bool>& PropertySheetBuilder::TitleExtended() {
  // One flag for the whole process, atomic because sheets may open on several threads.
  static std::atomic<bool> extended{false};
  return extended;
}

PropertySheetBuilder::PropertySheetBuilder(GDXVOSUI* owner, GExtensionUIManagerList* managers)
    : fOwner(owner), fManagers(managers) {}

PropertySheetBuilder::~PropertySheetBuilder() { Release(); }

// Returns the managers' result: positive when pages were made, 0 or negative otherwise. The record
// filled here is what the pages and the hook work from until Release.
int32_t PropertySheetBuilder::Build(GUIData* data, uint32_t mode) {
  if (!data || !fManagers) return 0;
  fRecord = std::make_unique<PageExtensionRecord>();
  // The names are copied into members because the record keeps bare pointers to them, which must
  // stay valid until the pages are destroyed.
  fNames[0] = std::u16string(fOwner->GetDriverName().data(), fOwner->GetDriverName().length());
  fNames[1] = std::u16string(fOwner->GetPrinterName().data(), fOwner->GetPrinterName().length());
  fNames[2] = std::u16string(fOwner->GetPortName().data(), fOwner->GetPortName().length());
  fRecord->printer = data->fInterface;
  fRecord->currentSettings = data->fSheetTree;
  fRecord->storedObjects = data->fStoredTree;
  fRecord->module = data->fModule;
  fRecord->requestFlags = data->fKind;
  fRecord->lockWord = data->fFlagWord;
  fRecord->hook = reinterpret_cast<void*>(&GDXVOSUI::DlgProcHook);
  fRecord->session = data;
  fRecord->driverName = fNames[0].c_str();
  fRecord->printerName = fNames[1].c_str();
  fRecord->portName = fNames[2].c_str();
  const int32_t result = mode == kStandAloneMode
                             ? fManagers->InitializeStandAlone(fRecord.get(), mode)
                             : fManagers->InitializePages(fRecord.get());
  fPages.clear();
  if (result > 0 && fRecord->pages)
    fPages.assign(fRecord->pages, fRecord->pages + std::min<int32_t>(result, fRecord->pageCount));
  // The stand-alone mode shows its dialog inside the call; no sheet opens.
  if (result <= 0 || mode == kStandAloneMode) return result;
  if (data->fCallback) AddPages(data);
  return result;
}

// Returns how many pages the sheet accepted. The title saved when a page was last left is read
// first, so the matching page can be made the start page.
int32_t PropertySheetBuilder::AddPages(GUIData* data) {
  std::u16string last;
  const uint32_t job = kvkeys::kJobNode, key = kLastPage;
  MPersistentObject* node = data->fSheetTree ? data->fSheetTree->FindByKey(&job) : nullptr;
  if (auto* title = dynamic_cast<GStringAttribute*>(node ? node->FindByKey(&key) : nullptr))
    last = KvFromCodePage(UiConversionCodePage(),
                          std::string_view(title->GetString().data(), title->GetString().length()));
  int32_t added = 0;
  for (PROPSHEETPAGEW& page : fPages) {
    // Without this flag the property sheet ignores pfnCallback, and the page records would miss
    // their creation and release.
    page.dwFlags |= PSP_USECALLBACK;
    page.pfnCallback = GDXVOSUI::PropPageCallback;
    const LONG_PTR handle = data->fCallback(data->fSheetHandle, CPSFUNC_ADD_PROPSHEETPAGEW,
                                            reinterpret_cast<LPARAM>(&page), 0);
    // A refused page is skipped and the others are still added.
    if (!handle) continue;
    ++added;
    if (PageExtensionPageRecord* own = PageRecordOf(&page))
      own->sheetHandle = reinterpret_cast<void*>(handle);
    // Matching is by title, so a saved title that is not in this sheet leaves the start page to
    // the sheet's own choice.
    if (!last.empty() && page.pszTitle && last == std::u16string(page.pszTitle))
      data->fCallback(data->fSheetHandle, CPSFUNC_SET_HSTARTPAGE, handle, 0);
  }
  return added;
}

// Safe to repeat: without a record nothing is destroyed. The pages go while the record and the
// names it points to are still alive.
void PropertySheetBuilder::Release() {
  if (fRecord && fManagers) fManagers->DestroyPages(fRecord.get());
  fRecord.reset();
  fPages.clear();
  for (auto& name : fNames) name.clear();
}

// --- The pages' hooks -----------------------------------------------------

namespace {

// The entry of the record's table whose page has the window, or none.
const PROPSHEETPAGEW* EntryOfWindow(const PageExtensionRecord* record, HWND window) {
  // Searches the managers' table, whose entries share their page records with the builder's copies
  // through lParam; a record matches once WM_INITDIALOG has stored its window.
  for (uint16_t i = 0; record->pages && i < record->pageCount; ++i)
    if (const PageExtensionPageRecord* own = PageRecordOf(&record->pages[i]);
        own && own->window == window)
      return &record->pages[i];
  return nullptr;
}

// A tree the pages replaced (the defaults) becomes the session's; the
// pages released the one it held.
void HandOverTree(const PageExtensionRecord* record) {
  GUIData* session = record ? record->session : nullptr;
  if (session && record->currentSettings && session->fSheetTree != record->currentSettings)
    session->fSheetTree = record->currentSettings;
}

}  // namespace

// Watches the pages' messages without consuming them: every path returns 0, so the page's own
// handling goes on.
INT_PTR GDXVOSUI::DlgProcHook(HWND window, UINT message, WPARAM, LPARAM lParam,
                              PageExtensionRecord* record) {
  GUIData* data = record ? record->session : nullptr;
  auto* self = data ? dynamic_cast<GDXVOSUI*>(data->fInterface) : nullptr;
  // Before anything reads the session's tree (an apply commits it).
  HandOverTree(record);
  if (message == WM_INITDIALOG) {
    // The page (lParam) keeps its dialog in its record.
    if (PageExtensionPageRecord* own = PageRecordOf(reinterpret_cast<PROPSHEETPAGEW*>(lParam)))
      own->window = window;
    // Once per process, whichever page of whichever sheet comes first.
    if (!self || PropertySheetBuilder::TitleExtended().exchange(true)) return 0;
    // The process-wide flag is already set by now, so a missing string or module is not tried
    // again.
    const RWWString path = self->GetResourceModulePath();
    HMODULE module =
        path.length() ? LoadLibraryExW(path.data(), nullptr, LOAD_LIBRARY_AS_DATAFILE) : nullptr;
    WCHAR extra[81] = {0};
    const int n = module ? LoadStringW(module, kTitleString, extra, 81) : 0;
    if (module) FreeLibrary(module);
    HWND parent = GetParent(window);
    if (n > 0 && parent) {
      WCHAR title[81] = {0};
      // Both buffers hold 80 characters and a terminator. A title "Properties" and a resource text
      // "X" give "Properties - X".
      const int length = GetWindowTextW(parent, title, 81);
      std::u16string text(title, static_cast<size_t>(std::max(length, 0)));
      text += u" - ";
      text.append(extra, static_cast<size_t>(n));
      SetWindowTextW(parent, text.c_str());
    }
    return 0;
  }
  if (message == WM_NOTIFY_MESSAGE && lParam && data) {
    const auto* notify = reinterpret_cast<const NotifyHeader*>(lParam);
    if (notify->code == PSN_APPLY_CODE) {
      // Marks the session as applied and reports OK to the sheet UI, whose SET_RESULT is what
      // leads to the commit.
      data->fApplied = 1;
      if (data->fCallback) data->fCallback(data->fSheetHandle, CPSFUNC_SET_RESULT, 0, CPSUI_OK);
    } else if (notify->code == PSN_KILLACTIVE_CODE && data->fSheetTree) {
      // The title of the entry being left, which the next opening starts on.
      const PROPSHEETPAGEW* entry = EntryOfWindow(record, window);
      const uint32_t job = kvkeys::kJobNode, key = kLastPage;
      MPersistentObject* node = data->fSheetTree->FindByKey(&job);
      if (entry && entry->pszTitle && entry->pszTitle[0] && node) {
        // Kept as text of the system's code page, as the settings' other
        // texts are.
        const std::string narrow =
            KvToCodePage(UiConversionCodePage(), std::u16string_view(entry->pszTitle));
        const RWCString text(narrow.c_str());
        // An existing attribute is changed in place, so repeated page switches do not pile up
        // children with the same key. AddPages reads this value on the next opening.
        if (auto* present = dynamic_cast<GStringAttribute*>(node->FindByKey(&key)))
          present->SetString(text);
        else
          node->AddChild(new GStringAttribute(text, &key));
      }
    }
  }
  return 0;
}

// A create has to answer nonzero or the page is not made; the other messages answer 0.
UINT GDXVOSUI::PropPageCallback(HWND, UINT message, PROPSHEETPAGEW* page) {
  PageExtensionPageRecord* own = PageRecordOf(page);
  if (message == PSPCB_CREATE) {
    if (own) own->created = 1;
    return 1;
  }
  if (message == PSPCB_RELEASE && own) {
    own->released = 1;
    // The last chance to pass on a tree the page replaced after its final dialog message.
    HandOverTree(own->record);
  }
  return 0;
}
