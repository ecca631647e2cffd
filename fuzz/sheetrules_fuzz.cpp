// Fuzz target: stored document settings as the sheet's constraint rules
// meet them. The input chooses the settings the rules read (present or
// missing, plain or odd values), the form-to-tray database (unknown and
// repeated trays, unknown forms and types), the administrator's list 1102
// (unknown values, children that are no values) and the Paper tab's
// group; the forms-to-tray tab's model then lists every tray with its
// assignment, sizes and types, the whole catalogue runs with the full
// flag as when a page opens, and the Quick Set check reads the result.
// Input: flags:u8, then one byte per rule setting, then the database and
// the list as count:u8 and their entries.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "driverui/pages/formtotray.h"
#include "driverui/pages/quickset.h"
#include "driverui/pages/sheetrules.h"
#include "driverui/pages/uicontext.h"
#include "framework/object/paper/formtotraydatabase.h"
#include "framework/object/paper/mediapool.h"
#include "framework/object/paper/paperhandlingdevice.h"
#include "framework/object/paper/tray.h"
#include "framework/object/persist/countptr.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/attributecomposite.h"
#include "framework/object/settings/configuration.h"
#include "framework/object/settings/settingkeys.h"
#include "framework/pipeline/store/setstore.h"
#include "fuzz/fuzzsupport.h"
#include "platform/win32/registry/machine.h"
#include "platform/win32/window/messagebox.h"

namespace {

using Reader = fuzz::ByteReader;

constexpr uint32_t kNumbers[] = {253, 255, 258, 260, 263, 264, 266, 269, 270, 272,  274,
                                 275, 278, 279, 288, 293, 220, 296, 308, 313, 318,  410,
                                 585, 710, 711, 713, 901, 915, 920, 921, 983, 1029, 1126};
constexpr uint32_t kTexts[] = {261, 262, 973, 315, 376, 383};
constexpr int16_t kValues[] = {0, 1, 2, 3, 6, 19, -1, 100, 150, 21, 23, 80, 84, 0x4000, 0x7FFF};
constexpr const char* kMediaKeys[] = {"Plain",      "AurIJTrans", "AurPLTrans", "PhotoGloss",
                                      "AurIJPaper", "Unknown",    "",           "Draft"};
constexpr int16_t kTrays[] = {1, 3, 4, 6, 18, 19, 99, -1};
constexpr int16_t kForms[] = {0, 1, 6, 23, 84, 8, 13, 0x4001, 500};
constexpr int16_t kTypes[] = {11913, 11101, 11124, 11129, 14010, 9999, 11144, 0};
constexpr int16_t kLocked[] = {253, 258, 261, 296, 0, -1, 999, 0x7FFF};

class FuzzStore : public GUISettingsStore {
 public:
  FuzzStore() {
    const uint32_t key = 0;
    fConfig = std::make_unique<GConfiguration>(&key);
  }
  GConfiguration* GetConfiguration() const override { return fConfig.get(); }
  GPrinterKey* GetPrinterKey() override { return nullptr; }
  MPersistentObject* CreateDefaultSettings() override {
    const uint32_t key = 0;
    return new GAttributeComposite(&key);
  }
  int32_t PublishConfiguration(int32_t) override { return 1; }
  int32_t IsListedFormForSettings(MPersistentObject*, int16_t form) override { return form & 3; }
  std::unique_ptr<GConfiguration> fConfig;
};

template <class T>
T* Add(MPersistentObject* parent, T* child) {
  parent->AddChild(child);
  return child;
}
GAttributeComposite* Composite(uint32_t key) { return new GAttributeComposite(&key); }

// Two input units (trays 1, 6, 19; tray 3, installed or not) and a media
// pool at 600 dots an inch.
void BuildConfiguration(GConfiguration* config, uint8_t flags) {
  auto* devices = Add(config, Composite(kvkeys::kOutputDevices));
  const uint32_t zero = 0;
  auto unit = [&](int32_t installed, std::initializer_list<int16_t> trays) {
    auto* device =
        new GPaperHandlingDevice("Unit", GPaperHandlingDevice::kInput, 1, 0, 0, 0, &zero);
    auto variant = GCountedPtr(Composite(1));
    for (int16_t id : trays)
      variant->AddChild(new GTray(0, "Tray", "", "tray", id, 0, 0, 0, 0, nullptr, &zero));
    device->AddChild(1, variant);
    device->SetSelectedId(1);
    device->SetInstalled(installed);
    devices->AddChild(device);
  };
  unit(1, {1, 6, 19});
  unit(flags & 1, {3});
  const uint32_t poolKey = kvkeys::kMediaSizes;
  auto* pool = Add(config, new GMediaPool(&poolKey));
  const struct {
    int16_t id, cx, cy;
    uint16_t dpi;
  } media[] = {{1, 5100, 6600, 600},     {6, 5100, 8400, 600},  {23, 4960, 7016, 600},
               {84, 2400, 3600, 600},    {80, 5160, 6000, 0},   {17384, 7200, 8400, 600},
               {17385, 1800, 3000, 600}, {21, 6600, 10200, 300}};
  for (const auto& m : media)
    pool->AddChild(new GMedia("paper", {m.cx, m.cy}, {m.cx, m.cy}, {0, 0}, 0, m.id, m.dpi, m.dpi,
                              &zero, 0, nullptr, nullptr));
}

MPersistentObject* BuildSettings(Reader& r) {
  MPersistentObject* root = Composite(0);
  auto* document = Add(root, Composite(kvkeys::kDocumentSettings));
  for (uint32_t key : kNumbers) {
    const uint8_t b = r.Byte();
    if (b % 5 == 0) continue;  // missing
    MPersistentObject* parent = document;
    if (key == 266) parent = Add(document, Composite(kvkeys::kLayout));
    parent->AddChild(new GValueAttribute(kValues[b % std::size(kValues)], &key));
  }
  for (uint32_t key : kTexts) {
    const uint8_t b = r.Byte();
    if (b % 5 == 0) continue;
    document->AddChild(new GStringAttribute(kMediaKeys[b % std::size(kMediaKeys)], &key));
  }
  auto* resolution = Add(document, Composite(kvkeys::kResolution));
  for (uint32_t key : {uint32_t{kvkeys::kResolutionX}, uint32_t{kvkeys::kResolutionY}})
    resolution->AddChild(new GValueAttribute(r.Byte() & 1 ? 300 : 600, &key));

  const uint8_t trays = r.Byte() % 9;
  if (trays) {
    const uint32_t key = kvkeys::kFormToTray;
    auto* database = new GFormToTrayDatabase(&key);
    for (uint8_t i = 0; i < trays; ++i) {
      const uint8_t a = r.Byte(), b = r.Byte();
      database->Assign(kTrays[a % std::size(kTrays)], kForms[(a >> 3) % std::size(kForms)],
                       kTypes[b % std::size(kTypes)]);
    }
    document->AddChild(database);
  }
  const uint8_t locks = r.Byte() % 7;
  if (locks) {
    auto* list = Add(root, Composite(kvkeys::kLockedFeatures));
    for (uint8_t i = 0; i < locks; ++i) {
      const uint8_t b = r.Byte();
      uint32_t key = 0;
      if (b & 0x80)
        list->AddChild(new GStringAttribute("253", &key));
      else
        list->AddChild(new GValueAttribute(kLocked[b % std::size(kLocked)], &key));
    }
  }
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool machine = [] {
    ::unsetenv("KV_MACHINE_DIR");  // an in-memory machine
    return true;
  }();
  (void)machine;
  if (size < 1) return 0;
  KvMachine::Get().Reset();
  Reader r{data, size};
  const uint8_t flags = r.Byte();
  FuzzStore store;
  BuildConfiguration(store.fConfig.get(), flags);
  PageExtensionRecord record;
  record.printer = &store;
  record.currentSettings = BuildSettings(r);
  record.printerName = u"Corvid";
  record.lockWord = flags >> 4;
  {
    GUIContext context(&record);
    context.Constraints().AddInt(static_cast<int16_t>((flags >> 1) % 3), 0x40000054);

    // The forms-to-tray tab's model over the stored database.
    GFormToTrayFeature trays(&context);
    std::vector<int16_t> ids;
    trays.ListTrays(&ids, nullptr);
    ids.push_back(99);
    for (int16_t tray : ids) {
      int16_t form = -1, type = -1;
      trays.GetAssignment(tray, &form, &type);
      trays.SetCurrentTray(tray);
      for (int16_t f : kForms) trays.IsFormUnavailable(f, tray);
      for (int16_t t : kTypes) trays.IsTypeUnavailable(t);
    }
    std::u16string name;
    for (trays.ResetExtraTypes(); trays.NextExtraType(&name);) {
    }

    // Every rule, as when a page opens; the boxes answer by themselves.
    context.AddRule(new GPagesPerSheetRule(&context, nullptr));
    InstallConstraintRules(&context, nullptr);
    context.BeginUpdate(nullptr);
    context.RunRules(1);
    context.EndUpdate();
    GQuickSetFeature(&context).IsQuickSetUsable("Draft");
    if (flags & 8) trays.ClearAll();
  }
  StoreRelease(record.currentSettings);
  return 0;
}
