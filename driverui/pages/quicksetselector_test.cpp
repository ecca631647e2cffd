// The Quick Sets group of the Basics tab played by a user: saving under a
// typed name, applying, renaming by typing and Enter, deleting, a name of
// blanks, changed settings and a restricted user.
#include "driverui/pages/quicksetselector.h"

#include <gtest/gtest.h>

#include "driverui/pages/basicspage.h"
#include "driverui/pages/gdialog.h"
#include "driverui/pages/quickset.h"
#include "driverui/pages/smalldialogs.h"
#include "driverui/pages/testdata/testsheet.h"
#include "framework/object/paper/mediapool.h"
#include "platform/win32/window/compstui.h"
#include "platform/win32/window/controls.h"
#include "platform/win32/window/messagebox.h"
#include "testing/devmodetest.h"

using namespace pagestest;

namespace {

// Plays a user on the Basics page's Quick Set group with simulated windows, message boxes and
// dialogs. SetUp builds a configuration and document holding the keys the tests need, and Open
// creates the page much as a property sheet would. The tests then type, click and choose list
// items, and compare the combo, the buttons and the settings tree, all reached through the shared
// fSheet. Answers to message boxes and the hook for the name dialog have to be in place before the
// click that opens them.
constexpr uint32_t kDocument = kvkeys::kDocumentSettings;
constexpr int kCombo = 1011, kSave = 1012, kDelete = 1014, kCopiesEdit = 1021;
const std::u16string kDefaultEntry = u" Default Print Settings";
const std::u16string kPlaceholder = u"Type new Quick Set name here";

class QuickSetSelectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kvwin::ResetWindows();
    kvwin::ResetWindowSurfaces();
    kvwin::ResetMessageBoxes();
    ASSERT_TRUE(LoadResourceModule(u"kvpagetest.dll"));
    MPersistentObject* config = fSheet.fStore.fConfig.get();
    const uint32_t range = kvkeys::kCopiesRange;
    config->AddChild(new GRangeAttribute(1, 99, 1, 1, &range));
    auto* modes = Add(config, Composite(kvkeys::kResolutionModes));
    auto* mode = Add(modes, Composite(0));
    Add(mode, Value(kvkeys::kResolutionX, 600));
    Add(mode, Value(kvkeys::kResolutionY, 600));
    // A Quick Set holds the copies and the quality.
    auto* keys = Add(config, Composite(kvkeys::kQuickSetTemplate));
    Add(keys, Value(kvkeys::kCopies, 1));
    Add(keys, Value(kvkeys::kPrintQuality, 2));
    MPersistentObject* document = fSheet.fTree->FindByKey(&kDocument);
    for (uint32_t key : {kvkeys::kOrientation, kvkeys::kDuplex, kvkeys::kOrderedPrinting})
      Add(document, Value(key, 0));
    Add(document, Value(377, 0));
    static const uint32_t kName = kvkeys::kQuickSetName;
    Add(document, new GStringAttribute("", &kName));
  }
  // The hook goes first because it can hold references to locals of a test body that has ended, as
  // in the blanks test. The window is destroyed while fObject is still alive, so that messages
  // sent during destruction do not meet a deleted page.
  void TearDown() override {
    kvwin::SetDialogIdleHook(nullptr);
    // Null when Open never ran or could not create the dialog.
    if (fPage) DestroyWindow(fPage);
    fObject.reset();
    kvwin::ResetWindows();
    kvwin::ResetWindowSurfaces();
  }
  // The dialog gets the PROPSHEETPAGE entry itself as its lParam, which is what a property sheet
  // passes to a page at WM_INITDIALOG. A failed ASSERT leaves only this helper, so the test body
  // would go on without a page.
  void Open() {
    // Set before the build, since BuildBasicsPage is handed the entry together with this record.
    fEntry.lParam = reinterpret_cast<LPARAM>(&fOwn);
    fObject.reset(BuildBasicsPage(&fEntry, fSheet.fContext.get(), nullptr, 1));
    fPage = CreateDialogParamW(fEntry.hInstance, fEntry.pszTemplate, nullptr, fEntry.pfnDlgProc,
                               reinterpret_cast<LPARAM>(&fEntry));
    ASSERT_TRUE(fPage);
    // A sheet sends this notification when it is about to show a page; here no sheet exists to do
    // so.
    NMHDR active{nullptr, 0, PSN_SETACTIVE};
    SendMessageW(fPage, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&active));
  }
  GQuickSetSelector* Selector() {
    // The dynamic_cast leaves null for a wrapper of another class, so the first test asserts on
    // the result before relying on it.
    GQuickSetSelector* found = nullptr;
    for (size_t i = 0; i < 64 && !found; ++i)
      found = dynamic_cast<GQuickSetSelector*>(
          fObject->FindWrapperForWindow(GetDlgItem(fPage, kCombo)));
    return found;
  }
  // Typing into the combo's edit field, then Enter (the default button).
  void TypeAndEnter(std::u16string_view text) {
    kvwin::TypeText(fPage, kCombo, text);
    // Enter presses the default button, so the click below stands for Enter only if typing has
    // made Save the default.
    ASSERT_EQ(kSave, Selector()->DefaultButton());
    kvwin::ClickButton(fPage, kSave);
  }
  std::vector<std::u16string> Items() {
    std::vector<std::u16string> items;
    // An error answer is -1, which leaves the loop unentered and the list empty.
    const auto n = SendDlgItemMessageW(fPage, kCombo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
      // CB_GETLBTEXT is not told the buffer's size, so names in these tests must stay under 128
      // characters.
      char16_t buffer[128] = {};
      SendDlgItemMessageW(fPage, kCombo, CB_GETLBTEXT, static_cast<WPARAM>(i),
                          reinterpret_cast<LPARAM>(buffer));
      items.emplace_back(buffer);
    }
    return items;
  }
  std::u16string ComboText() { return kvwin::WindowText(GetDlgItem(fPage, kCombo)); }
  bool Enabled(int id) { return IsWindowEnabled(GetDlgItem(fPage, id)) != 0; }
  MPersistentObject* Pool() { return fSheet.fContext->GetQuickSetPool(nullptr, nullptr); }

  TestResourceModule fModule;
  Sheet fSheet;
  PROPSHEETPAGEW fEntry{};
  PageExtensionPageRecord fOwn;
  std::unique_ptr<GPropertyPage> fObject;
  HWND fPage = nullptr;
};

TEST_F(QuickSetSelectorTest, SaveApplyRenameAndDelete) {
  Open();
  ASSERT_NE(nullptr, Selector());
  // The modes this test meets are 0 on opening with the default entry, 1 once a named Quick Set is
  // saved, chosen or renamed, and 2 after a setting changes or the chosen set is deleted.
  EXPECT_EQ(0, Selector()->Mode());
  EXPECT_EQ(kDefaultEntry, ComboText());
  EXPECT_FALSE(Enabled(kSave));
  EXPECT_FALSE(Enabled(kDelete));

  // A new name typed over the default entry, and Enter.
  TypeAndEnter(u"Mine");
  EXPECT_EQ(1, Selector()->Mode());
  EXPECT_EQ((std::vector<std::u16string>{kDefaultEntry, u"Mine"}), Items());
  EXPECT_EQ(u"Mine", ComboText());
  EXPECT_FALSE(Enabled(kSave));
  EXPECT_TRUE(Enabled(kDelete));

  // A changed setting shows the placeholder on the group.
  kvwin::TypeText(fPage, kCopiesEdit, u"3");
  // Focus leaves the edit, as a user's would, before the stored copies are read.
  kvwin::MoveFocus(fPage, 1025);
  EXPECT_EQ(3, fSheet.Int(kvkeys::kCopies));
  EXPECT_EQ(2, Selector()->Mode());
  EXPECT_EQ(kPlaceholder, ComboText());
  // SetUp stored 0 under this key; the changed copies turn it to 1.
  EXPECT_EQ(1, fSheet.Int(377));

  // Choosing it applies it.
  ASSERT_TRUE(kvwin::ChooseListItem(fPage, kCombo, u"Mine"));
  // Mine was saved before the copies went to 3, so applying it has to bring back 1.
  EXPECT_EQ(1, fSheet.Int(kvkeys::kCopies));
  EXPECT_EQ(1, Selector()->Mode());

  // Typing over the chosen name and Enter renames it.
  TypeAndEnter(u"Renamed");
  EXPECT_EQ(1, Selector()->Mode());
  // Still two entries: had the typed name been saved as a new set, Mine would be listed as a
  // third.
  EXPECT_EQ((std::vector<std::u16string>{kDefaultEntry, u"Renamed"}), Items());

  // Delete asks first; Cancel keeps it, OK deletes it.
  kvwin::QueueMessageBoxAnswer(IDCANCEL);
  kvwin::ClickButton(fPage, kDelete);
  EXPECT_EQ(2u, Items().size());
  kvwin::QueueMessageBoxAnswer(IDOK);
  kvwin::ClickButton(fPage, kDelete);
  // The cancelled box is recorded too, so the confirmed one is at index 1.
  ASSERT_EQ(2u, kvwin::MessageBoxRecords().size());
  EXPECT_EQ(u"Are you sure you want to delete the selected item?",
            kvwin::MessageBoxRecords()[1].text);
  EXPECT_EQ(u"Warning", kvwin::MessageBoxRecords()[1].caption);
  EXPECT_EQ(std::vector<std::u16string>{kDefaultEntry}, Items());
  EXPECT_EQ(2, Selector()->Mode());
}

TEST_F(QuickSetSelectorTest, BlanksAskForANameAndTheDefaultEntryCannotBeReplaced) {
  Open();
  std::u16string answer = u"Asked";
  int rounds = 0;
  // The first call types the answer, which enables the dialog's OK button, and every call presses
  // OK. Both locals are captured by reference, so the test can change the answer and restart the
  // count between dialogs.
  kvwin::SetDialogIdleHook([&](HWND dialog) {
    if (rounds++ == 0) kvwin::TypeText(dialog, GGetStringDialog::kEdit, answer);
    kvwin::ClickButton(dialog, IDOK);
  });
  TypeAndEnter(u"   ");
  EXPECT_EQ(1, rounds);
  EXPECT_EQ(1, Selector()->Mode());
  EXPECT_EQ((std::vector<std::u16string>{kDefaultEntry, u"Asked"}), Items());

  // The default entry's name (only the name dialog keeps its leading
  // blank) is refused.
  ASSERT_TRUE(kvwin::ChooseListItem(fPage, kCombo, kDefaultEntry));
  answer = kDefaultEntry;
  // Without this reset the hook would press OK without typing anything.
  rounds = 0;
  TypeAndEnter(u" ");
  ASSERT_EQ(1u, kvwin::MessageBoxRecords().size());
  EXPECT_EQ(static_cast<UINT>(MB_ICONERROR), kvwin::MessageBoxRecords().back().type);
  EXPECT_EQ(2u, Items().size());
  EXPECT_EQ(2, Selector()->Mode());
  kvwin::SetDialogIdleHook(nullptr);

  // An existing name asks before it is replaced; No keeps the old one.
  kvwin::TypeText(fPage, kCopiesEdit, u"5");
  kvwin::MoveFocus(fPage, 1025);
  kvwin::QueueMessageBoxAnswer(IDNO);
  TypeAndEnter(u"Asked");
  EXPECT_EQ(static_cast<UINT>(MB_ICONQUESTION | MB_YESNO), kvwin::MessageBoxRecords().back().type);
  // A second feature object on the same context reads the pool directly and not through the page.
  GQuickSetFeature probe(fSheet.fContext.get());
  EXPECT_EQ(1, TreeValue(probe.FindQuickSet("Asked", Pool()), kvkeys::kCopies));
}

TEST_F(QuickSetSelectorTest, ARestrictedUserCannotChangeASharedQuickSet) {
  fSheet.fRecord.lockWord = 4 | 8;
  {
    // A shared Quick Set in the pool before the page opens.
    GQuickSetFeature feature(fSheet.fContext.get());
    // The restriction is lifted only while Shared is stored, and is back in force before the page
    // opens.
    fSheet.fRecord.lockWord = 0;
    ASSERT_TRUE(feature.StoreQuickSet("Shared"));
    fSheet.fRecord.lockWord = 4 | 8;
  }
  Open();
  ASSERT_TRUE(kvwin::ChooseListItem(fPage, kCombo, u"Shared"));
  EXPECT_EQ(1, Selector()->Mode());
  EXPECT_FALSE(Enabled(kSave));
  EXPECT_FALSE(Enabled(kDelete));
  // The user's own Quick Set is marked and listed with item data 2.
  ASSERT_TRUE(kvwin::ChooseListItem(fPage, kCombo, kDefaultEntry));
  // The default entry was chosen first because typing over a chosen Quick Set renames it; from
  // here the name makes a new one.
  TypeAndEnter(u"Own");
  GQuickSetFeature probe(fSheet.fContext.get());
  EXPECT_EQ(1, TreeValue(probe.FindQuickSet("Own", Pool()), 1124));
  // Saving leaves the new set selected, so the current index is that of Own.
  const auto index = SendDlgItemMessageW(fPage, kCombo, CB_GETCURSEL, 0, 0);
  EXPECT_EQ(2, SendDlgItemMessageW(fPage, kCombo, CB_GETITEMDATA, static_cast<WPARAM>(index), 0));
  EXPECT_TRUE(Enabled(kDelete));
}

}  // namespace
