// The About box: its status and extension lines and the box itself opened
// from the Basics tab's button.
#include "driverui/pages/aboutbox.h"

#include <gtest/gtest.h>

#include <map>

#include "driverui/pages/basicspage.h"
#include "driverui/pages/gdialog.h"
#include "driverui/pages/testdata/testsheet.h"
#include "framework/object/settings/displaystring.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/system/codepage.h"
#include "platform/win32/window/compstui.h"
#include "platform/win32/window/controls.h"
#include "testing/testosfactory.h"

using namespace pagestest;

namespace {

// A named constant because FindByKey takes the key by address.
constexpr uint32_t kDocument = kvkeys::kDocumentSettings;

// The printer's data values, as the registry holds them.
class PrinterData : public TestOSFactory {
 public:
  static PrinterData* Install() {
    auto* factory = new PrinterData;
    SetInstance(factory);
    return factory;
  }
  RWWString ReadPrinterString(GSettingsStore*, const char16_t* name,
                              const RWWString& fallback) override {
    // A name absent from the map gives the caller's fallback, so a case with no values sees
    // "FAILED" for each one.
    auto it = fValues.find(name);
    return it == fValues.end() ? fallback : RWWString(it->second);
  }
  std::map<std::u16string, std::u16string> fValues;
};

class AboutTest : public ::testing::Test {
 protected:
  // Both flags start at 0, so a test that does not set them gets only the two lines about the last
  // configuration. The factory is installed anew for each test, which leaves its values empty.
  void SetUp() override {
    kvwin::ResetWindows();
    ASSERT_TRUE(LoadResourceModule(u"kvpagetest.dll"));
    fData = PrinterData::Install();
    MPersistentObject* document = fSheet.fTree->FindByKey(&kDocument);
    Add(document, Value(1025, 0));
    Add(document, Value(1100, 0));
  }
  void TearDown() override {
    // The hooks capture locals of the test body by reference, and those are gone by now, so the
    // hook is removed before the windows are reset.
    kvwin::SetDialogIdleHook(nullptr);
    DestroyOSFactory();
    // Undoes the code page that the cutting test sets, so that the next test does not measure its
    // texts in it.
    KvMachineSetAnsiCodePage(0);
    kvwin::ResetWindows();
  }
  // An extension record of list 987 with its five texts.
  void AddExtension(const std::vector<std::string>& texts) {
    MPersistentObject* document = fSheet.fTree->FindByKey(&kDocument);
    const uint32_t listKey = 987;
    MPersistentObject* list = document->FindByKey(&listKey);
    // The first call creates the list and later calls add to it, so records keep the order in
    // which a test adds them.
    if (!list) list = Add(document, Composite(listKey));
    auto* record = Add(list, Composite(0));
    // The same order as kFields, so a test writes its texts as name, version, file, support and
    // fifth text.
    const uint32_t keys[] = {989, 990, 988, 993, 994};
    // Fewer than five texts leave the remaining attributes out of the record altogether; more than
    // five would run past the keys.
    for (size_t i = 0; i < texts.size(); ++i)
      Add(record, new GStringAttribute(texts[i].c_str(), &keys[i]));
  }
  // Converts to UTF-8 so that expected lines can be written as plain literals and a failed
  // comparison prints readably.
  std::vector<std::string> Lines(const std::vector<std::u16string>& wide) {
    std::vector<std::string> out;
    for (const auto& line : wide) out.push_back(KvToUtf8(line));
    return out;
  }

  TestResourceModule fModule;
  Sheet fSheet;
  PrinterData* fData = nullptr;
};

TEST_F(AboutTest, StatusLinesFollowTheFlagsAndThePrinterData) {
  using Values = std::map<std::u16string, std::u16string>;
  // Each case pairs the two flags and the stored values with the full list of lines, so an extra
  // line fails as well as a missing one. The last two cases pin the exact matches: "auto" is not
  // "Auto", and a flag of 2 does not count as set.
  const struct {
    int16_t autoConfig, admin;
    Values values;
    std::vector<std::string> lines;
  } cases[] = {
      {0, 0, {}, {"Last Configured FAILED", "Default Configuration"}},
      {1,
       0,
       {{u"AQCLastUpdate", u"ERROR"}},
       {"Auto-Configuration Not Attempted", "Last Configured FAILED", "Default Configuration"}},
      {1, 0, {}, {"Not Auto-Configured", "Last Configured FAILED", "Default Configuration"}},
      {1,
       0,
       {{u"AQCLastUpdate", u""}},
       {"Not Auto-Configured", "Last Configured FAILED", "Default Configuration"}},
      {1,
       1,
       {{u"AQCLastUpdate", u"2026-03-01 10:00"},
        {u"CFXLastUpdate", u"FAILED"},
        {u"LastUpdateType", u"Auto"}},
       {"Auto-Configured 2026-03-01 10:00", "Administrator Preferences Not Applied",
        "Last Configured FAILED", "Auto-Configured"}},
      {0,
       1,
       {{u"CFXLastUpdate", u"ERROR"}, {u"LastUpdated", u"today"}, {u"LastUpdateType", u"User"}},
       {"No Administrator Preferences", "Last Configured today", "User-Configured"}},
      {0,
       1,
       {{u"CFXLastUpdate", u"May 3"}, {u"LastUpdateType", u"Admin"}},
       {"Administrator Preferences May 3", "Last Configured FAILED", "Administrator-Configured"}},
      {0, 0, {{u"LastUpdateType", u"auto"}}, {"Last Configured FAILED", "Default Configuration"}},
      {2, 0, {{u"AQCLastUpdate", u"ERROR"}}, {"Last Configured FAILED", "Default Configuration"}},
  };
  for (const auto& c : cases) {
    fSheet.fContext->Settings().SetInt(1025, c.autoConfig);
    fSheet.fContext->Settings().SetInt(1100, c.admin);
    // Replaces the whole map, so no value of the previous case is left.
    fData->fValues = c.values;
    // A new feature for each case, because CollectStatusLines appends to what the feature already
    // holds.
    GAboutFeature about(fSheet.fContext.get());
    about.CollectStatusLines();
    EXPECT_EQ(c.lines, Lines(about.StatusLines())) << c.autoConfig << " " << c.admin;
  }
}

TEST_F(AboutTest, NamedExtensionsGiveFourLinesAndASeparatorEach) {
  AddExtension({"Stapler", "1.2", "kvstaple.dll", "Finishing", "Maker"});
  AddExtension({"", "9.9", "ghost.dll", "none", "x"});  // no name: no lines
  AddExtension({"Booklet"});                            // texts missing read empty
  GAboutFeature about(fSheet.fContext.get());
  about.CollectExtensionLines();
  const std::string rule(70, '-');
  // Three records give ten lines: the nameless one adds none. "Booklet" keeps the three spaces
  // that would part it from its version, and its empty texts leave just the indents and the label.
  EXPECT_EQ((std::vector<std::string>{"Stapler   1.2", "   kvstaple.dll",
                                      "   Extension support: Finishing", "   Maker", rule,
                                      "Booklet   ", "   ", "   Extension support: ", "   ", rule}),
            Lines(about.ExtensionLines()));
}

TEST_F(AboutTest, ExtensionTextsAreCutToTheirFieldsOnACharacterBoundary) {
  // Code page 932 mixes characters of one and two bytes, which makes the byte count differ from
  // the character count.
  KvMachineSetAnsiCodePage(932);
  const std::string longName(45, 'n');
  // 20 double-byte characters (40 bytes) after one single-byte letter: the
  // 40-byte name field (39 bytes of text) holds the letter and 19 of them.
  std::string mixed = "a";
  for (int i = 0; i < 20; ++i) mixed += "\x82\xa0";
  // The name, version and fifth text are longer than their fields of 40, 32 and 60 bytes, so they
  // are cut to 39, 31 and 59.
  AddExtension({longName, std::string(40, 'v'), "f", "s", std::string(70, 't')});
  AddExtension({mixed, "1", "f", "s", "t"});
  GAboutFeature about(fSheet.fContext.get());
  about.CollectExtensionLines();
  // Asserted, not just expected, because the checks below index into the lines.
  ASSERT_EQ(10u, about.ExtensionLines().size());
  const std::string first = std::string(39, 'n').append("   ").append(31, 'v');
  EXPECT_EQ(first, KvToUtf8(about.ExtensionLines()[0]));
  EXPECT_EQ(std::string("   ").append(59, 't'), KvToUtf8(about.ExtensionLines()[3]));
  // Five lines belong to the first record, so index 5 is the first line of the second.
  const std::u16string name = about.ExtensionLines()[5];
  EXPECT_EQ(u"a" + std::u16string(19, u'\u3042') + u"   1", name);
}

TEST_F(AboutTest, TheBasicsButtonOpensTheBoxWithEveryLineAndTheVersion) {
  AddExtension({"Stapler", "1.2", "kvstaple.dll", "Finishing", "Maker"});
  const uint32_t upgrade = kvkeys::kUpgradeAllowed;
  // With this value at 1 the version line ends in "(OPK 2.0)".
  fSheet.fStore.fConfig->AddChild(new GValueAttribute(1, &upgrade));
  MPersistentObject* document = fSheet.fTree->FindByKey(&kDocument);
  const uint32_t models[] = {515, 516, 517};
  Add(document, new GDisplayStringAttribute(&models[0], 0, "Corvid ", nullptr));
  Add(document, new GDisplayStringAttribute(&models[1], 0, "4400", nullptr));
  // Has both a string id and a text: the box must show string 1055, "Basics", and not "unused".
  Add(document, new GDisplayStringAttribute(&models[2], 1055, "unused", nullptr));
  PROPSHEETPAGEW entry{};
  // The page keeps using this record through entry.lParam, so it is declared here to outlive the
  // window.
  PageExtensionPageRecord own;
  entry.lParam = reinterpret_cast<LPARAM>(&own);
  std::unique_ptr<GPropertyPage> page(BuildBasicsPage(&entry, fSheet.fContext.get(), nullptr, 1));
  HWND window = CreateDialogParamW(entry.hInstance, entry.pszTemplate, nullptr, entry.pfnDlgProc,
                                   reinterpret_cast<LPARAM>(&entry));
  ASSERT_TRUE(window);
  std::vector<std::string> seen;
  // The box is modal, so the click that opens it does not return until the box ends. The hook runs
  // inside that loop, reads the box's controls and must press a button itself, or the test would
  // never go on.
  kvwin::SetDialogIdleHook([&](HWND box) {
    seen.push_back(KvToUtf8(kvwin::WindowText(box)));
    for (int id : {11521, 11523, 11524})
      seen.push_back(KvToUtf8(kvwin::WindowText(GetDlgItem(box, id))));
    for (int id : {11522, 11539})
      seen.push_back(std::to_string(SendDlgItemMessageW(box, id, LB_GETCOUNT, 0, 0)));
    kvwin::ClickButton(box, IDOK);
  });
  // The push button and the icon button each open the box once.
  for (int button : {1050, 11525}) kvwin::ClickButton(window, button);
  // One extension makes five lines in the first list; with both flags 0 the second list holds two.
  const std::vector<std::string> once = {
      "About This Driver", "Version 4.2.1 (build 77) (OPK 2.0)", "Corvid 4400", "Basics", "5", "2"};
  std::vector<std::string> twice = once;
  twice.insert(twice.end(), once.begin(), once.end());
  // The second opening must show the same counts as the first, which holds only if the lines are
  // cleared between the two.
  EXPECT_EQ(twice, seen);
  // The push button's wrapper takes the focus back after its box, and the icon's wrapper does not
  // move it.
  EXPECT_EQ(GetDlgItem(window, 1050), GetFocus());
  DestroyWindow(window);
}

TEST_F(AboutTest, TheBoxWithoutAFeatureDisablesBothLists) {
  // Proves that the hook ran: if the box never opened, the expectations inside would be skipped
  // unnoticed.
  bool checked = false;
  kvwin::SetDialogIdleHook([&](HWND box) {
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(box, 11522)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(box, 11539)));
    checked = true;
    kvwin::ClickButton(box, IDCANCEL);
  });
  // The final 0 is the lParam that stands for the feature, so the dialog procedure takes its
  // branch without one. Closing with IDCANCEL also checks that the pressed button's id comes back
  // as the result.
  EXPECT_EQ(IDCANCEL, DialogBoxParamW(UIResourceModule(), MAKEINTRESOURCEW(11520), nullptr,
                                      GAboutFeature::AboutBoxProc, 0));
  EXPECT_TRUE(checked);
}

}  // namespace
