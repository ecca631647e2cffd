// The page-extension entries of the pages.
#include "driverui/pages/pageentry.h"

#include <memory>
#include <string>
#include <vector>

#include "driverui/pages/basicspage.h"
#include "driverui/pages/colorpage.h"
#include "driverui/pages/configurepage.h"
#include "driverui/pages/effectspage.h"
#include "driverui/pages/finishingpage.h"
#include "driverui/pages/formtotray.h"
#include "driverui/pages/gdialog.h"
#include "driverui/pages/manualduplex.h"
#include "driverui/pages/pagebuilders.h"
#include "driverui/pages/paperpage.h"
#include "driverui/pages/sheetrules.h"
#include "driverui/pages/uicontext.h"
#include "driverui/pages/uiutil.h"
#include "framework/object/paper/paperhandlingdevice.h"
#include "framework/object/paper/tray.h"
#include "framework/object/persist/composite.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/configuration.h"
#include "framework/object/settings/settingkeys.h"
#include "framework/pipeline/store/kvextension.h"
#include "framework/pipeline/store/setstore.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/window/commctrl.h"
#include "platform/win32/window/compstui.h"
#include "platform/win32/window/controls.h"

namespace {

using namespace kvkeys;

// Puts the driver's pages into a property sheet table that the caller supplies, and copies the
// printer's installed options into the sheet's settings. UiInitialize either runs the stand-alone
// dialog, only counts pages, or walks the builder tables to fill entries. The context it creates
// is kept in the record and the page objects hang from the entries' link records, so UiDestroy has
// to follow to release them. UiConfigToSettings stands apart from that cycle and works only on the
// record's configuration and settings trees.
constexpr uint16_t kDocumentPages = 5;
constexpr uint16_t kColourDocumentPages = 6;
constexpr uint16_t kDevicePages = 2;
constexpr uint16_t kManualDuplexDialog = 7400;

// Document and device are tested as separate bits, so one request can ask for both: on a colour
// printer that counts 6 + 2 = 8 pages.
bool DocumentSheet(const PageExtensionRecord* record) {
  return (record->requestFlags & kPageRequestDocument) != 0;
}
bool DeviceSheet(const PageExtensionRecord* record) {
  return (record->requestFlags & kPageRequestDevice) != 0;
}

MPersistentObject* Configuration(const PageExtensionRecord* record) {
  return record->printer ? record->printer->GetConfiguration() : nullptr;
}

// Null passes through here, so a record without a printer or a missing branch ends as "not found"
// in the lookups built on this.
MPersistentObject* Find(MPersistentObject* node, uint32_t key) {
  return node ? node->FindByKey(&key) : nullptr;
}

// The cast answers null for a node of another type, so callers treat a wrong type exactly like a
// missing key.
template <class T>
T* FindOf(MPersistentObject* node, uint32_t key) {
  return dynamic_cast<T*>(Find(node, key));
}

// When nothing is found, out keeps its old value, so callers set their default before the call.
bool ReadValue(MPersistentObject* node, uint32_t key, int16_t* out) {
  auto* value = FindOf<GValueAttribute>(node, key);
  if (value) *out = value->GetValue();
  return value != nullptr;
}

// A missing value counts as not colour, and so does a value other than 1.
bool ColourPrinter(const PageExtensionRecord* record) {
  int16_t colour = 0;
  return ReadValue(Configuration(record), kOptionSetChoice, &colour) && colour == 1;
}

// The configuration's page-description device (child 101 of the printer),
// which the Paper and Color builders and the rules test.
MPersistentObject* DeviceNode(const PageExtensionRecord* record) {
  return record->printer ? record->printer->GetPDLNode() : nullptr;
}

// The document pages in the sheet's order. A page without a builder yet
// fills no entry.
enum : uint8_t { kAlways = 0, kColourOnly = 1, kThenPagesPerSheetRule = 2 };
struct PageSlot {
  GPageBuilder build;
  uint8_t flags;
};
// The order here is the order of the tabs, because entries are filled one after another.
constexpr PageSlot kDocumentBuilders[] = {
    // Paper: its template follows the device node; no page for another device.
    {BuildPaperPage, kAlways},
    // Finishing: the pages-per-sheet rule follows it, ahead of every other rule.
    {BuildFinishingPage, kThenPagesPerSheetRule},
    // Effects.
    {BuildEffectsPage, kAlways},
    // Color: only for a colour printer.
    {BuildColorPage, kColourOnly},
    // Basics.
    {BuildBasicsPage, kAlways},
};
// The device pages: forms-to-tray, then Configure.
constexpr PageSlot kDeviceBuilders[] = {
    // Forms-to-tray.
    {BuildFormToTrayPage, kAlways},
    // Configure.
    {BuildConfigurePage, kAlways},
};

bool LoadModuleOf(const PageExtensionRecord* record) {
  auto* name = FindOf<GStringAttribute>(Configuration(record), kResourceModule);
  if (!name) return false;
  const RWCString& text = name->GetString();
  return LoadResourceModule(KvFromUtf8(std::string_view(text.data(), text.length()))) != nullptr;
}

// The manual two-sided instructions, when the settings print both sides by
// hand.
uint16_t ShowStandAlone(PageExtensionRecord* record) {
  // The module is loaded before the context is made, so a failed load answers 0 and leaves nothing
  // in the record. From here on the answer is 1 whether or not the dialog appears, and the context
  // and module wait for UiDestroy.
  if (!LoadModuleOf(record)) return 0;
  auto* context = new GUIContext(record);
  record->uiContext = context;
  int16_t duplex = 0, manual = 0;
  context->Settings().GetInt(kDuplex, &duplex);
  context->Settings().GetInt(kManualDuplex, &manual);
  // Both settings must be nonzero: duplex 2 with manual 1 shows the dialog, duplex 1 with manual 0
  // does not.
  if (duplex == 0 || manual == 0) return 1;
  GModalDialog dialog(kManualDuplexDialog, context, 0, 0xFFFF);
  dialog.AddWrapper(new GManualDuplexPictureWrapper(new GManualDuplexFeature(context)));
  // GetFocus answers null when no window of the calling thread has the focus, and the desktop then
  // serves as parent.
  HWND parent = GetFocus();
  if (!parent) parent = GetDesktopWindow();
  context->BeginUpdate(parent);
  dialog.Run(parent, 1);
  return 1;
}

// The bins 4 to 17 of an output device, by name, as key-0 strings.
void CopyBinNames(GPaperHandlingDevice* device, MPersistentObject* names) {
  // Emptied first, so the names of a previously shown accessory do not mix with the new ones.
  names->RemoveAllChildren();
  for (MPersistentObject* child : ChildNodes(device)) {
    auto* bin = dynamic_cast<GBin*>(child);
    // Both ends are included: of the bins 3, 4, 9, 17 and 18, the names of 4, 9 and 17 are kept.
    if (!bin || bin->GetBinId() < 4 || bin->GetBinId() > 17) continue;
    const uint32_t key = 0;
    names->AddChild(new GStringAttribute(bin->GetName(), &key));
  }
}

}  // namespace

uint16_t UiInterfaceVersion() { return kPageExtensionVersion; }

uint16_t UiInitialize(PageExtensionRecord* record, uint32_t firstIndexOrMode) {
  if (!record) return 0;
  // Only the low 16 bits count, both as the mode and as the first index.
  const auto first = static_cast<uint16_t>(firstIndexOrMode);
  if (first == kStandAloneMode) return ShowStandAlone(record);
  uint16_t count = 0;
  if (DocumentSheet(record)) count = ColourPrinter(record) ? kColourDocumentPages : kDocumentPages;
  if (DeviceSheet(record)) count += kDevicePages;
  // A counting call ends here, before the module is loaded or a context made, so it leaves nothing
  // to destroy.
  if (!record->pages) return count;
  if (!LoadModuleOf(record)) return 0;
  auto* context = new GUIContext(record);
  record->uiContext = context;
  // Entries are filled one after another from the first index with the
  // pages there are builders for, and only those are answered.
  MPersistentObject* device = DeviceNode(record);
  const bool colour = ColourPrinter(record);
  uint16_t filled = 0;
  auto build = [&](const PageSlot& slot) {
    if (!slot.build || ((slot.flags & kColourOnly) && !colour)) return;
    const uint32_t index = first + filled;
    // With a table of 6 and first index 3, pages go to entries 3, 4 and 5; a fourth would get
    // index 6 and is dropped before its builder runs.
    if (index >= record->pageCount) return;
    GPropertyPage* page = slot.build(&record->pages[index], context, device, 1);
    // The counter does not move for a missing page, so the next page takes the same entry and no
    // gap is left.
    if (!page) return;
    ++filled;
    if (slot.flags & kThenPagesPerSheetRule)
      context->AddRule(new GPagesPerSheetRule(context, page));
  };
  if (DocumentSheet(record))
    for (const PageSlot& slot : kDocumentBuilders) build(slot);
  if (DeviceSheet(record))
    for (const PageSlot& slot : kDeviceBuilders) build(slot);
  // These rules come after all the pages and the pages-per-sheet rule. The test is on the count,
  // not on the filled entries, so they are installed even when the table had no room.
  if (count > 0) InstallConstraintRules(context, device);
  return filled;
}

uint16_t UiDestroy(PageExtensionRecord* record) {
  if (!record) return 0;
  // Read before the module is freed, since the handle is what tells this library's entries from
  // others.
  HMODULE own = UIResourceModule();
  for (uint16_t i = 0; record->pages && i < record->pageCount; ++i) {
    PROPSHEETPAGEW& entry = record->pages[i];
    auto* link = reinterpret_cast<PageExtensionPageRecord*>(entry.lParam);
    // Another extension's link may hold an object that is no GDialog, so it must not be deleted
    // here. The test of own matters because an untouched entry has a null instance, which would
    // otherwise match a module that was never loaded.
    if (!own || entry.hInstance != own || !link) continue;
    delete static_cast<GDialog*>(link->pageObject);
    // Cleared so that a repeated call deletes only null, which does nothing.
    link->pageObject = nullptr;
  }
  delete static_cast<GUIContext*>(record->uiContext);
  record->uiContext = nullptr;
  // Freed last, so the pages and the context are destroyed while their resources are still loaded.
  FreeResourceModule();
  return 0;
}

uint16_t UiConfigToSettings(PageExtensionRecord* record) {
  if (!record) return 0;
  MPersistentObject* printer = Find(Configuration(record), kDeviceRoot);
  MPersistentObject* settings = Find(record->currentSettings, kDeviceSettings);
  if (!printer || !settings) return 0;
  // A value copied when both sides hold it; any other pair is skipped.
  auto set = [&](uint32_t key, int16_t value) {
    // Only an attribute that already exists is written; the settings tree never gains one here.
    if (auto* target = FindOf<GValueAttribute>(settings, key)) target->SetValue(value);
  };
  auto copy = [&](uint32_t key, uint32_t from) {
    if (int16_t value = 0; ReadValue(printer, from, &value)) set(key, value);
  };
  auto setText = [&](uint32_t key, const RWCString& text) {
    if (auto* target = FindOf<GStringAttribute>(settings, key)) target->SetString(text);
  };
  int16_t status = 0;
  if (!ReadValue(printer, kAutoConfigStatus, &status)) return 0;
  set(kAutoConfigStatus, status);
  // The status itself has been copied by now, so the settings show it even when nothing else is
  // taken over.
  if (status != 2) return 0;
  if (auto* memory = FindOf<GRangeAttribute>(printer, kPrinterMemory))
    set(kDriverWorkSpace, memory->GetValue());
  copy(kMemory, kInstalledMemory);
  copy(kDuplexUnit, kDuplexUnitInstalled);
  copy(kCollationUnit, kCollationInstalled);
  if (MPersistentObject* version = Find(printer, kSettingsVersion)) {
    const uint32_t key = kSettingsVersion;
    settings->ReplaceDescendantByKey(&key, version);
  }
  // The installed value is reduced to yes or no: 3 becomes 1 and 0 stays 0.
  if (int16_t disk = 0; ReadValue(printer, kHardDiskInstalled, &disk)) set(kHardDisk, disk > 0);
  // Both accessory names are cleared before the search, so a removed accessory does not linger
  // when the loop finds none.
  setText(kOptionalPaperSources, RWCString());
  set(kEnvelopeFeeder, 0);
  setText(kInstalledOutputAccessory, RWCString());
  // The first installed accessory of each direction is the one shown.
  bool output = false, input = false;
  // The key says output, but the list holds input devices too, which is why the direction is
  // tested below.
  for (MPersistentObject* node : ChildNodes(Find(printer, kOutputDevices))) {
    auto* device = dynamic_cast<GPaperHandlingDevice*>(node);
    if (!device) continue;
    // An installable device that is not installed matches neither this branch nor the last one and
    // is passed over. A fixed device is used only when it has more than one variant, so that its
    // selected id is a real choice.
    if (device->IsInstallable() && device->IsInstalled()) {
      if (device->GetDirection() == GPaperHandlingDevice::kOutput && !output) {
        output = true;
        setText(kInstalledOutputAccessory, device->GetName());
        set(kTrayInstalled, static_cast<int16_t>(device->GetSelectedId()));
        if (MPersistentObject* names = Find(settings, kOutputBinNames)) CopyBinNames(device, names);
      } else if (device->GetDirection() == GPaperHandlingDevice::kInput && !input) {
        input = true;
        setText(kOptionalPaperSources, device->GetName());
      }
    } else if (!device->IsInstallable() && device->ChildCount() > 1) {
      set(kTraySelected, static_cast<int16_t>(device->GetSelectedId()));
    }
  }
  copy(kJobRetentionDevice, kJobRetentionAvailable);
  return 0;
}

uint16_t UiSettingsToConfig(PageExtensionRecord*) { return 0; }
