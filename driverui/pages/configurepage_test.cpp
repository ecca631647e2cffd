// The Configure tab played by a user: the model, the installed options,
// the memory, Update Now and the printer picture.
#include "driverui/pages/configurepage.h"

#include <gtest/gtest.h>

#include "driverui/pages/gdialog.h"
#include "driverui/pages/testdata/testsheet.h"
#include "framework/object/paper/mediapool.h"
#include "framework/object/paper/paperhandlingdevice.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/window/compstui.h"
#include "platform/win32/window/controls.h"
#include "platform/win32/window/messagebox.h"

using namespace pagestest;

namespace {

// The key of the records composite: SetUp builds it under the device settings, and the Update Now
// test looks it up again by the same key.
constexpr uint32_t kRecords = 1120;

// A context whose configuration reload answers what the test says.
class UpdatingContext : public GUIContext {
 public:
  using GUIContext::GUIContext;
  // Answers with the result the test has put in fResult, so a success and each kind of failure can
  // be played without a printer.
  int32_t UpdateNow() override {
    ++fUpdates;
    return fResult;
  }
  // The running count lets a test tell one application of the configuration from several, and from
  // none.
  int32_t ApplyConfiguration() override { return ++fApplied; }
  int32_t fResult = 0;
  int fUpdates = 0;
  int fApplied = 0;
};

GStringAttribute* Text(uint32_t key, const char* text) { return new GStringAttribute(text, &key); }

// Builds a new settings tree for each test. SetUp does not open the page, so a test can set values
// first and have the page start from them; Open and Close may then alternate within one test.
class ConfigureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kvwin::ResetWindows();
    kvwin::ResetWindowSurfaces();
    kvwin::ResetMessageBoxes();
    ASSERT_TRUE(LoadResourceModule(u"kvpagetest.dll"));
    // The old context goes first. A plain assignment would construct the new one while the old one
    // still exists, and both would then work over the same record.
    fSheet.fContext.reset();
    fSheet.fContext = std::make_unique<UpdatingContext>(&fSheet.fRecord);
    MPersistentObject* config = fSheet.fStore.fConfig.get();
    // Two models and an entry without a model value.
    auto* models = Add(config, Composite(kvkeys::kNamedBundles));
    // The two full entries differ in every option: 14117 has no two-sided unit, 64 MB and no tray,
    // 14118 has the unit, 256 MB and K5113A. Switching from one to the other therefore shows in
    // each setting.
    auto* plain = Add(models, Composite(0));
    Add(plain, Value(kvkeys::kBundle, 14117));
    Add(plain, Value(kvkeys::kDuplexUnit, 0));
    Add(plain, Value(kvkeys::kMemory, 64));
    Add(plain, Text(kvkeys::kOptionalPaperSources, ""));
    auto* full = Add(models, Composite(0));
    Add(full, Value(kvkeys::kBundle, 14118));
    Add(full, Value(kvkeys::kDuplexUnit, 1));
    Add(full, Value(kvkeys::kMemory, 256));
    Add(full, Text(kvkeys::kOptionalPaperSources, "K5113A"));
    // Has memory but no model id, so it must not reach the list.
    Add(Add(models, Composite(0)), Value(kvkeys::kMemory, 128));
    auto* automatic = Add(models, Composite(0));
    // Only the id, without options: choosing this model has nothing to copy and must leave the
    // installed options alone.
    Add(automatic, Value(kvkeys::kBundle, kAutoConfiguredModel));
    // The devices: two optional trays shown alike, an envelope feeder, a
    // fixed tray, an output bin and a device without a name.
    auto* devices = Add(config, Composite(kvkeys::kOutputDevices));
    const struct {
      const char* name;
      int32_t direction, installable;
    } list[] = {{"K5113A", 0, 1}, {"K5114A", 0, 1}, {"K5120A", 0, 1},
                {"Tray1", 0, 0},  {"K5130A", 1, 1}, {"", 0, 1}};
    for (const auto& d : list) {
      const uint32_t key = 0;
      devices->AddChild(
          new GPaperHandlingDevice(d.name, d.direction, d.installable, 0, 0, 0, &key));
    }
    // Letter (1) and Tabloid (3) with the limit media between them.
    const uint32_t poolKey = kvkeys::kMediaSizes;
    auto* pool = Add(config, new GMediaPool(&poolKey));
    // Sizes are in dots at 600 per inch, so Letter is 5100 / 600 = 8.5 by 6600 / 600 = 11 inches.
    // Tabloid exceeds the larger limit, 5100 by 8400, in both directions, while Letter lies
    // between the two limits.
    const struct {
      int16_t paper;
      int16_t cx, cy;
    } media[] = {{1, 5100, 6600}, {3, 6600, 10200}, {17384, 5100, 8400}, {17385, 1800, 3000}};
    for (const auto& m : media) {
      const uint32_t key = 0;
      pool->AddChild(new GMedia("paper", {m.cx, m.cy}, {m.cx, m.cy}, {0, 0}, 0, m.paper, 600, 600,
                                &key, 0, nullptr, nullptr));
    }
    auto* device = Add(fSheet.fTree, Composite(kvkeys::kDeviceSettings));
    for (uint32_t key :
         {kvkeys::kBundle, kvkeys::kDuplexUnit, kvkeys::kManualDuplex, kvkeys::kMemory,
          kvkeys::kScaleFromLargePaper, kvkeys::kRegistryAgentInstalled, kvkeys::kAutoConfigStatus,
          kvkeys::kCollationUnit})
      Add(device, Value(key, 0));
    Add(device, Text(kvkeys::kOptionalPaperSources, ""));
    Set(kvkeys::kBundle, 14117);
    // Differs from the 64 MB of the chosen model, so the edit shows whether the page reads the
    // device's own setting or the model's entry.
    Set(kvkeys::kMemory, 96);
    auto* records = Add(device, Composite(kRecords));
    // The record that a successful update fills in. It starts with no name and a memory of 0, so
    // that what is copied can be seen; the unit holds the marker -101, which must survive.
    auto* record = Add(records, Composite(0));
    Add(record, Value(kvkeys::kBundle, kAutoConfiguredModel));
    Add(record, Text(kvkeys::kBundleName, ""));
    Add(record, Value(kvkeys::kMemory, 0));
    Add(record, Value(kvkeys::kDuplexUnit, -101));
    auto* job = fSheet.fTree->FindByKey(&kDocument);
    // These start at 1 so that a reset to 0 or to another source is visible. Orientation alone
    // goes back to 0 below.
    for (uint32_t key :
         {kvkeys::kDuplex, kvkeys::kMediaSource, kvkeys::kLaterPageSource,
          kvkeys::kDifferentFirstPage, kvkeys::kFitToOtherSize, kvkeys::kOrientation})
      Add(job, Value(key, 1));
    Set(kvkeys::kOrientation, 0);
    Add(job, Value(kvkeys::kResolutionX, 600));
    Add(job, Value(kvkeys::kResolutionY, 600));
  }
  // The page is closed before the simulated windows are reset, because Close still has a window to
  // destroy.
  void TearDown() override {
    Close();
    kvwin::ResetWindows();
    kvwin::ResetWindowSurfaces();
    kvwin::ResetMessageBoxes();
  }
  // Plays the part of the property sheet: builds the page entry, creates the dialog from its
  // template and procedure, and activates it.
  void Open() {
    // Cleared each time, since some tests open the page more than once and nothing of the previous
    // entry may remain.
    fEntry = {};
    fEntry.lParam = reinterpret_cast<LPARAM>(&fOwn);
    fObject.reset(BuildConfigurePage(&fEntry, fSheet.fContext.get(), nullptr, 1));
    // The entry itself is the creation parameter, as a property sheet passes it to the page's
    // WM_INITDIALOG.
    fPage = CreateDialogParamW(fEntry.hInstance, fEntry.pszTemplate, nullptr, fEntry.pfnDlgProc,
                               reinterpret_cast<LPARAM>(&fEntry));
    // A failed ASSERT here leaves only Open, not the calling test. Close copes with that state
    // because it checks the handle.
    ASSERT_TRUE(fPage);
    NMHDR active{nullptr, 0, PSN_SETACTIVE};
    SendMessageW(fPage, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&active));
  }
  // The window goes before the page object, so that the object still exists while the window
  // handles its destruction messages. A second call does nothing, which lets TearDown follow a
  // test that has already closed the page.
  void Close() {
    if (fPage) DestroyWindow(fPage);
    fPage = nullptr;
    fObject.reset();
  }
  // The cast holds because SetUp always installs an UpdatingContext.
  UpdatingContext& Context() { return *static_cast<UpdatingContext*>(fSheet.fContext.get()); }
  // Writes the setting directly, not through a feature's SetValue, so none of the consequences
  // under test run while a test prepares its values.
  void Set(uint32_t key, int16_t value) { fSheet.fContext->Settings().SetInt(key, value); }
  std::string Part() {
    std::string part;
    fSheet.fContext->Settings().GetString(kvkeys::kOptionalPaperSources, &part);
    return part;
  }
  bool Checked(int id) { return IsDlgButtonChecked(fPage, id) == BST_CHECKED; }
  std::u16string Shown(int id) { return kvwin::WindowText(GetDlgItem(fPage, id)); }
  // The box changes before the click is reported, as an automatic check box does, so the handler
  // reads the new state.
  void Click(int id) {
    CheckDlgButton(fPage, id, Checked(id) ? BST_UNCHECKED : BST_CHECKED);
    kvwin::ClickButton(fPage, id);
  }
  std::vector<std::u16string> Items(int id) { return ComboItems(fPage, id); }
  std::u16string Selected(int id) { return ComboSelection(fPage, id); }
  // The picture painted as the system would, and one pixel of it.
  COLORREF PicturePixel(int x, int y) {
    // Sends the owner-draw message to the page, the control's parent, and reads the result from
    // the control. The picture is 6 by 4 pixels and centred, so x and y count from its own top
    // left corner, not from the control's.
    HWND picture = GetDlgItem(fPage, 2021);
    DRAWITEMSTRUCT item = DrawItemOf(picture, 0);
    SendMessageW(fPage, WM_DRAWITEM, 2021, reinterpret_cast<LPARAM>(&item));
    ReleaseDC(picture, item.hDC);
    RECT area{};
    GetClientRect(picture, &area);
    return kvwin::WindowPixel(picture, (area.right - 6) / 2 + x, (area.bottom - 4) / 2 + y);
  }

  static constexpr uint32_t kDocument = kvkeys::kDocumentSettings;
  TestResourceModule fModule;
  Sheet fSheet;
  PROPSHEETPAGEW fEntry{};
  PageExtensionPageRecord fOwn;
  // Owns the page object that the builder returns; Close releases it after the window.
  std::unique_ptr<GPropertyPage> fObject;
  HWND fPage = nullptr;
};

TEST_F(ConfigureTest, TheBuilderListsTheModelsAndTheSourcesOnce) {
  Open();
  EXPECT_EQ(7000, KvResourceNumber(fEntry.pszTemplate));
  EXPECT_EQ(fObject.get(), fOwn.pageObject);
  // The entry without a model value is left out.
  EXPECT_EQ((std::vector<std::u16string>{u"Default Configuration", u"User-Configured",
                                         u"Auto-Configured"}),
            Items(7013));
  EXPECT_EQ(u"Default Configuration", Selected(7013));
  // Both optional trays read "Tray 2"; fixed trays, bins and a device
  // without a name are not offered.
  EXPECT_EQ((std::vector<std::u16string>{u"(None)", u"Tray 2", u"K5120A"}), Items(7037));
  EXPECT_EQ(u"(None)", Selected(7037));
  // The device's 96, not the 64 of the selected model's entry.
  EXPECT_EQ(u"96", Shown(7091));
}

TEST_F(ConfigureTest, AModelBringsItsInstalledOptions) {
  Open();
  ASSERT_TRUE(kvwin::ChooseListItem(fPage, 7013, u"User-Configured"));
  EXPECT_EQ(14118, fSheet.Int(kvkeys::kBundle));
  EXPECT_EQ(1, fSheet.Int(kvkeys::kDuplexUnit));
  EXPECT_EQ(256, fSheet.Int(kvkeys::kMemory));
  EXPECT_EQ("K5113A", Part());
  // Three options changed, yet the configuration is applied once for the whole choice.
  EXPECT_EQ(1, Context().fApplied);
  // A model without values only writes the model.
  ASSERT_TRUE(kvwin::ChooseListItem(fPage, 7013, u"Auto-Configured"));
  EXPECT_EQ(kAutoConfiguredModel, fSheet.Int(kvkeys::kBundle));
  // Still the 256 of the model chosen before, since the automatic entry has no memory to copy.
  EXPECT_EQ(256, fSheet.Int(kvkeys::kMemory));
}

TEST_F(ConfigureTest, TypedMemoryBecomesAnInstallableSize) {
  Open();
  // Sizes between two entries go to an allowed one (100 becomes 96), and those outside stop at the
  // ends, 64 and 320. 65600 guards against cutting to 16 bits too early: 65600 - 65536 = 64 would
  // store the smallest size instead of 320.
  const struct {
    std::u16string typed;
    int16_t stored;
  } cases[] = {{u"100", 96},      {u"10", 64},     {u"1000", 320}, {u"-5", 64},    {u"160", 160},
               {u"9999999", 320}, {u"70000", 320}, {u"", 320},     {u"65600", 320}};
  for (const auto& c : cases) {
    // No case expects 128, so a typed value that was never stored is noticed.
    Set(kvkeys::kMemory, 128);
    // Cleared text starts from 320 and must end there, not drop to the minimum of 64.
    if (c.typed.empty()) Set(kvkeys::kMemory, 320);
    kvwin::TypeText(fPage, 7091, c.typed);
    // Typing alone does not finish the entry; the edit's loss of focus makes the page store the
    // number.
    kvwin::MoveFocus(fPage, 7052);
    EXPECT_EQ(c.stored, fSheet.Int(kvkeys::kMemory)) << KvToUtf8(c.typed);
  }
  // The last text typed was 65600, so the edit must have been rewritten with the size that was
  // stored.
  EXPECT_EQ(u"320", Shown(7091));
}

TEST_F(ConfigureTest, TheSpinWalksTheListOfSizes) {
  Open();
  // A value not in the list is first fitted and then stepped: 100 counts as 96, so one step down
  // gives 64 and one up 128. In the same way 10 counts as 64 and goes up to 96, and 1000 counts as
  // 320 and goes down to 256. At either end a step outwards changes nothing.
  const struct {
    int16_t from;
    int delta;
    int16_t to;
  } cases[] = {{96, 1, 128},  {64, -1, 64},  {320, 1, 320}, {128, -1, 96},
               {100, -1, 64}, {100, 1, 128}, {10, 1, 96},   {1000, -1, 256}};
  for (const auto& c : cases) {
    // Set after the page is open, so the step has to start from the stored setting and not from
    // what the edit showed earlier.
    Set(kvkeys::kMemory, c.from);
    kvwin::Spin(fPage, 7092, c.delta);
    EXPECT_EQ(c.to, fSheet.Int(kvkeys::kMemory)) << c.from << " " << c.delta;
  }
}

TEST_F(ConfigureTest, NumberDescriptionsGiveTheirRanges) {
  // A range rounds down to a step counted from its minimum: 57 in tens from 10 becomes 50, and 45
  // in sevens from 30 becomes 30 + 2 * 7 = 44. A negative minimum becomes 0 and reversed bounds
  // are swapped. Lists are sorted, so 250 finds 200; a list without numbers falls back to 16 to
  // 384.
  const struct {
    std::vector<int16_t> description;
    int32_t minimum, maximum;
    int64_t typed;
    int32_t fitted;
  } cases[] = {
      {{0, 10, 100, 10}, 10, 100, 57, 50},
      {{0, -5, 40, 4}, 0, 40, 41, 40},
      {{0, 90, 30, 7}, 30, 90, 45, 44},
      {{0, 8, 24, 0}, 8, 24, 13, 13},  // a zero step counts by ones
      {{2}, 16, 384, 1000, 384},
      {{1, 3, 300, 100, 200}, 100, 300, 250, 200},
      {{1, 30, 1, 2, 3}, 1, 3, 99999, 3},  // more numbers promised than given
      {{1, 0}, 16, 384, 5, 16},
  };
  for (const auto& c : cases) {
    // The wrapper is used without a page: the limits and Fit depend on the description alone.
    GNumberListWrapper numbers(new GMemoryFeature(fSheet.fContext.get()), c.description.data(),
                               c.description.size());
    EXPECT_EQ(c.minimum, numbers.Minimum()) << c.description[0];
    EXPECT_EQ(c.maximum, numbers.Maximum()) << c.description[0];
    EXPECT_EQ(c.fitted, numbers.Fit(c.typed)) << c.description[0];
  }
}

TEST_F(ConfigureTest, RemovingTheUnitEndsTwoSidedPrintingOnlyWithoutManualTurning) {
  // Two-sided printing starts at 2 in both cases. Without manual turning, removing the unit sets
  // it to 0; with it, the 2 stays.
  const struct {
    int16_t manual;
    int16_t duplex;
  } cases[] = {{0, 0}, {1, 2}};
  for (const auto& c : cases) {
    // Everything is set before Open, because the box takes its first state from the stored value
    // and the click must turn it off, not on.
    Set(kvkeys::kDuplexUnit, 1);
    Set(kvkeys::kManualDuplex, c.manual);
    Set(kvkeys::kDuplex, 2);
    Open();
    EXPECT_TRUE(Checked(7023));
    Click(7023);
    EXPECT_EQ(0, fSheet.Int(kvkeys::kDuplexUnit));
    EXPECT_EQ(c.duplex, fSheet.Int(kvkeys::kDuplex)) << c.manual;
    Close();
  }
}

TEST_F(ConfigureTest, NoScalingFromLargePaperReturnsOversizedPaperToTheDefault) {
  // Here after is a flag, not a paper: 1 means the chosen paper stays, 0 that the default replaces
  // it. Tabloid (3) is beyond the limits, so it is replaced and fitting to another size is turned
  // off; Letter (1) keeps both settings.
  const struct {
    int16_t paper;
    int16_t after;
    int16_t fit;
  } cases[] = {{3, 0, 0}, {1, 1, 1}};
  for (const auto& c : cases) {
    Set(kvkeys::kScaleFromLargePaper, 1);
    Set(kvkeys::kPaperSize, c.paper);
    Set(kvkeys::kFitToOtherSize, 1);
    Open();
    Click(7067);
    EXPECT_FALSE(Checked(7067));
    EXPECT_EQ(0, fSheet.Int(kvkeys::kScaleFromLargePaper));
    const int16_t expected = c.after ? c.paper : fSheet.fContext->GetDefaultPaperSize();
    EXPECT_EQ(expected, fSheet.Int(kvkeys::kPaperSize)) << c.paper;
    EXPECT_EQ(c.fit, fSheet.Int(kvkeys::kFitToOtherSize)) << c.paper;
    Close();
  }
}

TEST_F(ConfigureTest, ANewOptionalSourceResetsThePaperSources) {
  Open();
  // Neither 4 nor 5 is the automatic source 19, so a reset of either setting can be seen.
  Set(kvkeys::kMediaSource, 4);
  Set(kvkeys::kLaterPageSource, 5);
  ASSERT_TRUE(kvwin::ChooseListItem(fPage, 7037, u"(None)"));  // the same: nothing changes
  EXPECT_EQ(4, fSheet.Int(kvkeys::kMediaSource));
  EXPECT_EQ(0, Context().fApplied);
  ASSERT_TRUE(kvwin::ChooseListItem(fPage, 7037, u"K5120A"));
  EXPECT_EQ("K5120A", Part());
  // 19 is the automatic choice. First and later pages both return to it, and the separate first
  // page, 1 from SetUp, is turned off, since the old sources may not exist with the new part.
  EXPECT_EQ(19, fSheet.Int(kvkeys::kMediaSource));
  EXPECT_EQ(19, fSheet.Int(kvkeys::kLaterPageSource));
  EXPECT_EQ(0, fSheet.Int(kvkeys::kDifferentFirstPage));
  EXPECT_EQ(1, Context().fApplied);
}

TEST_F(ConfigureTest, UpdateNowReportsErrorsAndSelectsTheAutoConfiguredModel) {
  // The agent is not installed in this test, so the status alone has to enable the button.
  Set(kvkeys::kAutoConfigStatus, 1);
  Open();
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(fPage, 7052)));
  // Result 8 has its own text about the wrong model; 3 stands for the other errors, which share a
  // general one. The failures run before the success because each must find the model still at
  // 14117.
  const struct {
    int32_t result;
    const char16_t* text;
  } failures[] = {{8,
                   u"A printer communication error occurred. Please verify that you have "
                   u"\nthe correct printer model for this software."},
                  {3,
                   u"The command could not be completed because a printer communication "
                   u"error occurred."}};
  for (const auto& f : failures) {
    // Emptied for each case, so that exactly one box is counted and record 0 belongs to this
    // click.
    kvwin::ResetMessageBoxes();
    Context().fResult = f.result;
    kvwin::ClickButton(fPage, 7052);
    ASSERT_EQ(1u, kvwin::MessageBoxRecords().size());
    EXPECT_EQ(f.text, kvwin::MessageBoxRecords()[0].text);
    EXPECT_EQ(u"For Your Information", kvwin::MessageBoxRecords()[0].caption);
    EXPECT_EQ(14117, fSheet.Int(kvkeys::kBundle));
  }
  kvwin::ResetMessageBoxes();
  Context().fResult = 0;
  // Differs from the 0 in the record, so the copy made by the update can be recognised.
  Set(kvkeys::kMemory, 192);
  kvwin::ClickButton(fPage, 7052);
  EXPECT_TRUE(kvwin::MessageBoxRecords().empty());
  EXPECT_EQ(kAutoConfiguredModel, fSheet.Int(kvkeys::kBundle));
  EXPECT_EQ(u"Auto-Configured", Selected(7013));
  // The record took its name and the memory; the unit marked -101 stays.
  GSettingsAccessor record(fSheet.fContext->Settings().FindComposite(kRecords), &Context(), 1);
  ASSERT_TRUE(record.Select(0));
  std::u16string name;
  record.GetString(kvkeys::kBundleName, &name);
  EXPECT_EQ(u"Auto-Configured", name);
  int16_t v = 0;
  record.GetInt(kvkeys::kMemory, &v);
  EXPECT_EQ(192, v);
  record.GetInt(kvkeys::kDuplexUnit, &v);
  // The device's own unit setting is 0, so a plain copy of every value would have overwritten the
  // marker.
  EXPECT_EQ(-101, v);
}

TEST_F(ConfigureTest, UpdateNowNeedsTheAgentOrATwoWayLink) {
  // Either condition is enough: an installed agent with status 0, or a non-zero status without the
  // agent. Only when both are 0 is the button disabled.
  const struct {
    int16_t agent, status;
    bool enabled;
  } cases[] = {{0, 0, false}, {1, 0, true}, {0, 2, true}};
  for (const auto& c : cases) {
    Set(kvkeys::kRegistryAgentInstalled, c.agent);
    Set(kvkeys::kAutoConfigStatus, c.status);
    Open();
    EXPECT_EQ(c.enabled, IsWindowEnabled(GetDlgItem(fPage, 7052)) != 0) << c.agent << c.status;
    Close();
  }
}

TEST_F(ConfigureTest, ThePictureShowsTheOptionalTrayOnlyForTheTrayParts) {
  // A face colour unlike the black, white and red of the pictures, so that ground filled with it
  // is recognisable.
  kvwin::SetSysColor(COLOR_BTNFACE, RGB(10, 20, 30));
  // White here means that no tray is drawn; the check below turns it into the face colour. The
  // tray comes first so that the next choice must also remove it from the shared bitmap, not
  // merely leave it out.
  const struct {
    const char16_t* source;
    COLORREF tray;
  } cases[] = {{u"Tray 2", RGB(255, 0, 0)},
               {u"K5120A", RGB(255, 255, 255)},
               {u"(None)", RGB(255, 255, 255)}};
  // Two sheets in a row: the second builds its shared picture anew.
  for (int sheet = 0; sheet < 2; ++sheet) {
    Open();
    for (const auto& c : cases) {
      ASSERT_TRUE(kvwin::ChooseListItem(fPage, 7037, c.source));
      EXPECT_EQ(RGB(0, 0, 0), PicturePixel(1, 1)) << KvToUtf8(c.source);
      // The ground around the printer is the face; the tray's ground
      // leaves the picture as it was.
      EXPECT_EQ(RGB(10, 20, 30), PicturePixel(0, 0)) << KvToUtf8(c.source);
      // This pixel belongs to the tray overlay's ground. It must stay the face colour even with
      // the tray installed, or the overlay would paint a box over the picture.
      EXPECT_EQ(RGB(10, 20, 30), PicturePixel(0, 3)) << KvToUtf8(c.source);
      const COLORREF tray = c.tray == RGB(255, 255, 255) ? RGB(10, 20, 30) : c.tray;
      // With "Tray 2" the pixel is red; with the other two choices it is the ground, RGB(10, 20,
      // 30).
      EXPECT_EQ(tray, PicturePixel(2, 3)) << KvToUtf8(c.source);
    }
    Close();
    // Closing the only page removes the last user of the shared picture, so its state must be gone
    // from the context before the second sheet opens.
    EXPECT_EQ(nullptr, fSheet.fContext->PictureState());
  }
}

}  // namespace
