// A document sheet for the constraint-rule tests: every setting the rules
// read, a 600 dpi printer whose media pool holds the sizes the two-sided
// and tray tests measure, the rules' box texts as "#<id>", and a user's
// act played as a page plays it (one update, then a rule run).
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "driverui/pages/catalogrules.h"
#include "driverui/pages/sheetrules.h"
#include "driverui/pages/testdata/testsheet.h"
#include "framework/object/paper/custommediasize.h"
#include "framework/object/paper/formtotraydatabase.h"
#include "framework/object/paper/mediapool.h"
#include "platform/win32/window/messagebox.h"

namespace rulestest {

using namespace pagestest;

constexpr int16_t kAbsent = INT16_MIN;

// A setting: a number, or a text when `text` is given.
struct Setting {
  uint32_t key;
  int16_t value;
  const char* text = nullptr;
};

// The paper ids of the pool, in 600 dpi dots.
struct PoolMedium {
  int16_t id, width, height;
};
inline constexpr PoolMedium kPool[] = {
    {1, 5100, 6600},      // Letter
    {6, 5100, 8400},      // Legal
    {23, 4960, 7016},     // A4
    {21, 6600, 10200},    // 11 by 17
    {80, 5160, 6000},     // 8.6 by 10: too wide for both sides
    {81, 4800, 7020},     // 8 by 11.7: too long for both sides
    {82, 1800, 3000},     // 3 by 5
    {83, 5100, 8400},     // 8.5 by 14, not a listed id
    {84, 2400, 3600},     // 4 by 6
    {85, 4200, 6000},     // 7 by 10: short of tray 1's smallest
    {17384, 7200, 8400},  // the largest sheet, 12 by 14
    {17385, 1800, 3000},  // the smallest
};

// Answers every paper as listed at the settings' resolution.
class RuleStore : public SheetStore {
 public:
  int32_t IsListedFormForSettings(MPersistentObject*, int16_t) override { return 1; }
};

inline const uint32_t kTextKeys[] = {261, 262, 973, 315, 383, 376};
inline const uint32_t kNumberKeys[] = {253, 255, 258, 263, 264, 270,  272,  274, 278, 288,
                                       293, 220, 296, 308, 313, 318,  410,  585, 710, 711,
                                       713, 915, 920, 921, 983, 1029, 1126, 275, 277};

struct RuleSheet {
  RuleSheet() {
    fTree = MakeSheetSettings();
    const uint32_t documentKey = kvkeys::kDocumentSettings;
    MPersistentObject* document = fTree->FindByKey(&documentKey);
    for (uint32_t key : kNumberKeys) Add(document, Value(key, 0));
    for (uint32_t key : kTextKeys) {
      const uint32_t k = key;
      Add(document,
          new GStringAttribute(key == 261 || key == 262 || key == 973 ? "Plain" : "", &k));
    }
    Add(document, Value(269, 100));
    auto* layout = Add(document, Composite(kvkeys::kLayout));
    Add(layout, Value(kvkeys::kNUp, 1));
    // Custom forms: 420 by 594 mm, and 300 by 400 mm.
    auto* forms = Add(document, Composite(kvkeys::kCustomMediaSizes));
    const uint32_t zero = 0;
    forms->AddChild(new GCustomMediaSize(0x4001, "Poster", kUnitMillimetre, 420, 594, &zero));
    forms->AddChild(new GCustomMediaSize(0x4002, "Board", kUnitMillimetre, 300, 400, &zero));
    auto* resolution = Add(document, Composite(kvkeys::kResolution));
    Add(resolution, Value(kvkeys::kResolutionX, 600));
    Add(resolution, Value(kvkeys::kResolutionY, 600));
    const uint32_t poolKey = kvkeys::kMediaSizes;
    auto* pool = Add(fStore.fConfig.get(), new GMediaPool(&poolKey));
    for (const PoolMedium& m : kPool) {
      const uint32_t key = 0;
      pool->AddChild(new GMedia("paper", {m.width, m.height}, {m.width, m.height}, {0, 0}, 0, m.id,
                                600, 600, &key, 0, nullptr, nullptr));
    }
    fRecord.printer = &fStore;
    fRecord.currentSettings = fTree;
    fRecord.printerName = u"Corvid";
    fRecord.portName = u"LPT1:";
    fContext = std::make_unique<GUIContext>(&fRecord);
    fContext->Constraints().AddInt(0, 0x40000054);  // the Paper tab's first group
  }
  ~RuleSheet() {
    fContext.reset();
    StoreRelease(fRecord.currentSettings);
  }
  GUIContext* Context() { return fContext.get(); }

  // Written as the settings came, outside any action; kAbsent removes the key.
  void Put(const Setting& s) {
    GSettingsAccessor settings = fContext->Settings();
    if (s.key == 0x40000054) {
      fContext->Constraints().SetInt(s.key, s.value);
    } else if (s.value == kAbsent) {
      uint32_t key = s.key;
      StoreRelease(fTree->RemoveDescendantByKey(&key));
    } else if (s.text) {
      settings.SetString(s.key, std::string(s.text));
    } else {
      settings.SetInt(s.key, s.value);
    }
  }
  // The administrator's list 1102.
  void Lock(const std::vector<int16_t>& keys) {
    auto* list = Add(fTree, Composite(kvkeys::kLockedFeatures));
    for (int16_t key : keys) Add(list, Value(0, key));
  }
  // The form-to-tray database with (tray, form, type) assignments.
  void AssignTrays(const std::vector<std::array<int16_t, 3>>& assignments) {
    const uint32_t key = kvkeys::kFormToTray;
    auto* database = new GFormToTrayDatabase(&key);
    for (const auto& a : assignments) database->Assign(a[0], a[1], a[2]);
    const uint32_t documentKey = kvkeys::kDocumentSettings;
    fTree->FindByKey(&documentKey)->AddChild(database);
  }
  // The user's act: the writes in one update, then the rules.
  void Act(const std::vector<Setting>& writes) {
    fContext->BeginUpdate(nullptr);
    for (const Setting& s : writes) {
      if (s.key == 0x40000054)
        fContext->Constraints().SetInt(s.key, s.value);
      else if (s.text)
        fContext->Settings().SetString(s.key, std::string(s.text));
      else
        fContext->Settings().SetInt(s.key, s.value);
    }
    fContext->RunRules(1);
    fContext->EndUpdate();
  }
  int16_t Int(uint32_t key) {
    int16_t value = -1;
    fContext->Settings().GetInt(key, &value);
    return value;
  }
  std::string Text(uint32_t key) {
    std::string text;
    fContext->Settings().GetString(key, &text);
    return text;
  }
  int16_t State(uint32_t key) {
    int16_t value = -1;
    fContext->Constraints().GetInt(key, &value);
    return value;
  }

  RuleStore fStore;
  MPersistentObject* fTree;
  PageExtensionRecord fRecord;
  std::unique_ptr<GUIContext> fContext;
};

// The box texts of the rules as "#<id>", over the test resource module.
class RulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kvwin::ResetMessageBoxes();
    std::map<UINT, std::u16string> texts;
    for (UINT id :
         {5101, 5102, 5103, 5104, 5105, 5106, 5201, 5202, 5203, 5204, 5205, 5209, 5210, 5211, 5200})
      for (char c : "#" + std::to_string(id)) texts[id] += static_cast<char16_t>(c);
    texts[5100] = u"Incompatible Options";
    KvSetModuleStrings(TestResourceModule::kPath, 0, texts);
    ASSERT_TRUE(LoadResourceModule(u"kvpagetest.dll"));
  }
  void TearDown() override { kvwin::ResetMessageBoxes(); }
  // The ids of the boxes shown, oldest first, with "ok" or "cancel" for
  // the two-button ones.
  static std::vector<std::string> Boxes() {
    std::vector<std::string> out;
    for (const kvwin::MessageBoxRecord& box : kvwin::MessageBoxRecords()) {
      std::string text;
      for (char16_t c : box.text) text += static_cast<char>(c);
      if ((box.type & MB_OKCANCEL) == MB_OKCANCEL)
        text += box.answer == IDCANCEL ? " cancel" : " ok";
      out.push_back(text);
    }
    return out;
  }
  TestResourceModule fModule;
};

}  // namespace rulestest
