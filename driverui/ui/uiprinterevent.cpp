// The per-printer object's printer set-up: the initialisation event, the
// driver upgrade, the refresh of the configuration from the network registry
// agent, and the printer's location.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "driverui/codec/storeupgrade.h"
#include "driverui/devmode/devmode.h"
#include "driverui/server/minihook.h"
#include "driverui/ui/docevents.h"
#include "driverui/ui/gdxvosui.h"
#include "framework/object/settings/attribute.h"
#include "framework/pipeline/store/massstoragedevices.h"
#include "framework/pipeline/store/setstore.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/kernel.h"
#include "support/lebytes.h"

namespace {

// Prepares a printer after the spooler announces it, migrates what an older driver stored,
// refreshes the configuration and reads the printer's location. The set-up, upgrade and location
// paths work on spooler handles. The first two lend their own administrator handle to the object
// through fKeyHandle and put the previous one back before they return, so early exits must keep
// that pairing. Initialisation runs in two phases with a pause between them: settings are stamped
// and committed first, then a prepared configuration is imported through a fresh handle.
constexpr uint32_t kDeviceRoot = 228, kAutoConfigured = 313, kJobNode = 364;
constexpr uint32_t kRunInstaller = 1025, kRefreshFromAgent = 306, kExportOnCommit = 1100;
constexpr DWORD kSettleMs = 3000;  // lets the spooler finish the printer before it is opened again

// The fallback also tells a missing setting from a stored 0, as where the caller passes -1.
int16_t ValueIn(MPersistentObject* node, uint32_t key, int16_t fallback) {
  int16_t value = fallback;
  return StoreValue(node, key, &value) ? value : fallback;
}

// The printer's device mode inside its PRINTER_INFO_2 buffer: its
// dmSize + dmDriverExtra bytes, no more than the buffer holds.
const uint8_t* DevModeIn(const std::vector<uint8_t>& buffer, const void* dm) {
  const auto* at = static_cast<const uint8_t*>(dm);
  return at >= buffer.data() && at < buffer.data() + buffer.size() ? at : nullptr;
}
size_t DevModeSize(const std::vector<uint8_t>& buffer, const void* dm) {
  const uint8_t* at = DevModeIn(buffer, dm);
  const size_t room = at ? static_cast<size_t>(buffer.data() + buffer.size() - at) : 0;
  // Both 16-bit size fields must lie inside the buffer before they are read. A declared size that
  // overruns the buffer gives 0 and is not cut down: 220 + 100 = 320 bytes with 300 left answers
  // 0.
  if (room < devmode::kExtra + 2) return 0;
  const size_t declared = size_t(LoadU16(at + devmode::kSize)) + LoadU16(at + devmode::kExtra);
  return declared <= room ? declared : 0;
}

// Answers nullptr when the spooler refuses full access. The caller owns the handle and must close
// it.
HANDLE OpenForAdministration(const RWWString& printer) {
  std::u16string name(printer.data(), printer.length());
  PRINTER_DEFAULTSW defaults{};
  defaults.DesiredAccess = PRINTER_ALL_ACCESS;
  HANDLE handle = nullptr;
  return OpenPrinterW(name.data(), &handle, &defaults) ? handle : nullptr;
}

}  // namespace

// Month, day, year with a space after each slash: 7 March 2026 becomes "03/ 07/ 2026". Without a
// factory or a time the text stays empty.
std::u16string UiDateText() {
  GOSFactory* factory = UiFactory();
  OsDateTime local{};
  char text[32] = "";
  if (factory && factory->GetTimes(&local, nullptr, nullptr))
    std::snprintf(text, sizeof text, "%2.2d%s%2.2d%s%4.4d", local.month, "/ ", local.day, "/ ",
                  local.year);
  return std::u16string(text, text + std::strlen(text));
}

// Answers 1 once a device mode was selected and the first commit was made, otherwise 0. The
// identifier, the pause and the second phase follow even when no device mode could be selected;
// only a failed first open skips them.
int32_t GDXVOSUI::OnInitialize(const char16_t* printer) {
  GOSFactory* factory = UiFactory();
  const RWWString name(printer ? printer : GetPrinterName().data());
  // The key's own handle is given back at the end: the ones opened here are
  // closed before the event answers.
  void* const keyHandle = fKeyHandle;
  fKeyHandle = OpenForAdministration(name);
  if (!fKeyHandle) {
    fKeyHandle = keyHandle;
    return 0;
  }
  int32_t result = 0;
  ApplyFontListSetting();
  if (SelectDevMode(nullptr, 0) == 1) {
    MPersistentObject* tree = GetCurrentSettings();
    CreateDefaultWatermarks();
    MPersistentObject* job = StoreFind(tree, kJobNode);
    std::unique_ptr<MiniInstallerHook> hook;
    if (factory && ValueIn(job, kRunInstaller, 0) == 1) {
      hook.reset(factory->CreateMiniInstallerHook(name.data(), fKeyHandle));
      if (hook) hook->StartIfRequested();
    }
    if (ValueIn(job, kRefreshFromAgent, 0) == 1) PublishConfiguration(0);
    const std::u16string date = UiDateText();
    if (factory) {
      factory->WritePrinterString(this, u"LastUpdated", date.c_str());
      factory->WritePrinterString(this, u"LastUpdateType", u"Default");
      // The fallback -1 matches neither branch, so a printer without this value keeps "Default"
      // and gets no EACLastUpdate. A value of 2 overwrites the "Default" written just above with
      // "Auto".
      const int16_t configured =
          ValueIn(StoreFind(GetConfiguration(), kDeviceRoot), kAutoConfigured, -1);
      if (configured == 2) {
        factory->WritePrinterString(this, u"EACLastUpdate", date.c_str());
        factory->WritePrinterString(this, u"LastUpdateType", u"Auto");
      } else if (configured == 0 && hook && !hook->IsLoaded()) {
        factory->WritePrinterString(this, u"EACLastUpdate", u"ERROR");
      }
    }
    // The hook has to live until IsLoaded has been asked, and is ended before the settings are
    // committed.
    hook.reset();
    CommitSettingsTree(GetCurrentSettings(), 1);
    InstallForms();
    result = 1;
  }
  const std::string uuid = NewUuidText();
  if (factory)
    factory->WritePrinterString(this, u"PrinterUUID",
                                std::u16string(uuid.begin(), uuid.end()).c_str());
  // No printer handle is held during the pause, and fKeyHandle is null for its whole length.
  ClosePrinter(fKeyHandle);
  fKeyHandle = nullptr;

  Sleep(kSettleMs);
  fKeyHandle = OpenForAdministration(name);
  if (fKeyHandle) {
    MPersistentObject* tree = GetCurrentSettings();
    if (tree && ValueIn(tree, kExportOnCommit, 0) == 1) {
      if (factory) factory->WritePrinterString(this, u"Stale", u"FALSE");
      ImportConfiguration(tree);
    }
    // The commit runs whether or not anything was imported; the printer's information is updated
    // only if the commit reports success. A failure in this phase leaves the result of the first
    // one unchanged.
    if (CommitSettingsTree(GetCurrentSettings(), 1)) UpdatePrinterInfo();
    ClosePrinter(fKeyHandle);
  }
  fKeyHandle = keyHandle;
  return result;
}

// Answers TRUE if the printer's default device mode was taken over or the older settings were
// migrated. Migration comes before the argument check, so it does not depend on the level passed.
int32_t GDXVOSUI::UpgradePrinter(DWORD level, LPBYTE info) {
  // The settings of an older driver are stored in portable text form; each
  // stored part is read back only as settings classes and saved again in
  // this driver's form.
  bool migrated = false;
  if (GOSFactory* factory = UiFactory()) {
    // Part 365 is only a probe: if it does not load in the old form, nothing is migrated. The
    // loaded copy is released at once because the upgrade calls below work by key.
    if (MPersistentObject* old = factory->LoadObjectByName(this, u"365", 3)) {
      StoreRelease(old);
      // The older driver kept one bit a memory module, set when disabled:
      // the modules it left enabled are marked used.
      const DWORD disabled = factory->ReadPrinterDword(this, u"DisabledMSDs", 0);
      // With DisabledMSDs = 128 only bit 7 is set, so module 7 is left as it was and the others in
      // the range are set to 1. A missing value reads as 0 and marks them all.
      for (int32_t i = kFirstMemoryModuleDevice; i < kMassStorageDeviceCount; ++i)
        if (!(disabled & (1u << i))) SetMassStorageDeviceState(this, i, 1);
      migrated = UpgradeObjectByKey(*this, 365) != 0;
      // The call stands left of && so that each part is tried even after an earlier one failed;
      // all three must succeed for migrated to stay true. QuicksetPool does not count.
      migrated = UpgradeObjectByKey(*this, 366) != 0 && migrated;
      migrated = UpgradeObjectByKey(*this, 368) != 0 && migrated;
      UpgradeNamedObject(*this, u"QuicksetPool");
    }
  }
  if (level != 1 || !info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  HANDLE printer = OpenForAdministration(GetPrinterName());
  if (!printer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  void* const keyHandle = fKeyHandle;
  fKeyHandle = printer;
  fDevMode = std::make_unique<GDevMode>(this, printer);
  fPaperListBuilt = 0;
  int32_t answer = FALSE;
  // The takeover is tested first, so it is attempted even when migration has already succeeded.
  if (fDevMode->TakeOverPrinterDefault(printer) || migrated) {
    answer = TRUE;
  } else {
    DWORD bytes = 0;
    // The first call only asks for the size. The record is read before the defaults are committed,
    // so the device mode merged below is the one the printer had before that commit.
    GetPrinterW(printer, 2, nullptr, 0, &bytes);
    std::vector<uint8_t> buffer(bytes);
    const bool read = bytes && GetPrinterW(printer, 2, buffer.data(), bytes, &bytes);
    if (MPersistentObject* tree = CreateDefaultSettings()) {
      CommitSettingsTree(tree, 1);
      StoreRelease(tree);
    }
    const auto* record = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
    if (read && record->pDevMode)
      fDevMode->Merge(DevModeIn(buffer, record->pDevMode), DevModeSize(buffer, record->pDevMode));
  }
  ClosePrinter(printer);
  fKeyHandle = keyHandle;
  return answer;
}

// Any nonzero result from the agent, such as 603 without a provider, is passed on and the page
// extensions are not asked. A nonzero flag also stops after the agent.
int32_t GDXVOSUI::RefreshFromAgent(int32_t flag) {
  // The qualified name calls the base class directly, bypassing any override.
  const int32_t published = GSettingsStore::PublishConfiguration(flag);
  if (published != 0 || flag != 0) return published;
  // These copies own the text behind the record's three name pointers and must outlive the
  // ConfigToSettings call.
  const std::u16string names[3] = {fDriverName.str(), fPrinterName.str(), fPortName.str()};
  PageExtensionRecord record;
  record.printer = this;
  record.currentSettings = GetCurrentSettings();
  record.storedObjects = GetPrinterObject();
  record.module = UiModuleHandle();
  record.driverName = names[0].c_str();
  record.printerName = names[1].c_str();
  record.portName = names[2].c_str();
  // A change the page-extension libraries report answers 1.
  return ExtensionManagers()->ConfigToSettings(&record) != 0 ? 1 : published;
}

// Prefers the handle the object already has and opens one by name only when there is none. An
// empty string stands for a failed open, a failed read or a printer without a location.
std::u16string GDXVOSUI::GetPrinterLocation() {
  HANDLE printer = GetPrinterHandle();
  HANDLE opened = nullptr;
  if (!printer) {
    std::u16string name(GetPrinterName().data(), GetPrinterName().length());
    if (!OpenPrinterW(name.data(), &opened, nullptr)) return {};
    printer = opened;
  }
  std::u16string location;
  DWORD bytes = 0;
  GetPrinterW(printer, 2, nullptr, 0, &bytes);
  std::vector<uint8_t> buffer(bytes);
  if (bytes && GetPrinterW(printer, 2, buffer.data(), bytes, &bytes)) {
    const auto* record = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
    // The text lies inside the buffer, so it is copied out before the buffer goes away.
    if (record->pLocation) location = record->pLocation;
  }
  // Only a handle opened here is closed; a borrowed one still belongs to the object.
  if (opened) ClosePrinter(opened);
  return location;
}
