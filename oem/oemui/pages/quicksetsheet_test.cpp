// The Quick Sets control on the tabs of the headless document sheet: a set
// saved on one tab is stored in the printer's data and named in the device
// mode at OK; the next sheet offers it, applies it from another tab and
// deletes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "oem/oemui/colorpage.h"
#include "oem/oemui/finishingpage.h"
#include "oem/oemui/oemui.h"
#include "oem/oemui/pages/pagetest.h"
#include "oem/oemui/pages/testpools.h"
#include "oem/oemui/quicksets.h"
#include "oem/oemui/sheets.h"
#include "oem/oemui/testitems.h"
#include "oem/shared/oemdevmode.h"
#include "platform/outside/kvsvctab.h"
#include "platform/spool/winspool.h"
#include "platform/unidrv/uniitems.h"
#include "platform/win32/base/module.h"
#include "platform/win32/base/privateheap.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/machine.h"
#include "platform/win32/resource/resource.h"
#include "platform/win32/window/commctrl.h"
#include "platform/win32/window/compstui.h"
#include "platform/win32/window/controls.h"
#include "platform/win32/window/messagebox.h"
#include "testing/testmachine.h"

// Each case opens the document sheet twice or more on one machine, with the user's gestures passed
// in as a lambda. The first sheet saves a set and ends with OK. The case then alters the device
// mode behind the sheet's back, and the next sheet must bring the saved values back. RunSheet
// builds a new plug-in object each time, so only the printer's data and the fixture's device mode
// carry state from one sheet to the next. The fixture must be set up first, since the sheet's
// static callback reaches it through a static pointer.
void RegisterOemUiResources();

namespace {

constexpr char16_t kDriverDir[] = u"C:\\drivers\\3";

class QuickSetSheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each case starts on a machine of its own.
    KvMachine::Get().Reset();
    fPrinter = OpenOfficePrinter();
    ASSERT_NE(fPrinter, nullptr);
    RegisterOemUiResources();
    KvInstallSvcTabModule(kDriverDir);
    // The module has to be installed in the driver directory first, or this path would name
    // nothing. The flag maps the library without running its entry point, which is enough for a
    // handle that serves only as the string library.
    fLibrary =
        LoadLibraryExW(u"C:\\drivers\\3\\kvsvctab.DLL", nullptr, DONT_RESOLVE_DLL_REFERENCES);
    fHeap = HeapCreate(0, 0, 0);
    pagetest::StampDevmode(&fDm);
    fDm.colorMode = 2;
    fDm.printPathLevel = 3;
    // The first case depends on this value: its set is saved with 1, so choosing the set must undo
    // the 2 written between the two sheets.
    fDm.orientation = 1;
    fDm.duplex = 1;
    OemSetFieldText(fDm.wmName, u" [none]");
    pagetest::FillSheetRecord(&fParam, fPrinter, fName.data(), fHeap, &fPublic, &fDm);
    fItems = std::make_unique<KvUniItems>(
        std::vector<KvUniFeature>{Feature("OutputBin", DMPUB_NONE, {"Upper", "Lower"}),
                                  Feature("", DMPUB_COPIES_COLLATE, {"0", "1", "2", "3"}, 1)},
        std::vector<KvUniConstraint>{}, std::vector<KvUniSetting>{});
    fItems->Param()->hPrinter = fPrinter;
    fItems->Param()->pPrinterName = fName.data();
    // The record points at the fixture's own block and not at a copy, so what a case writes to fDm
    // between sheets is what the next sheet starts from.
    fItems->Param()->pOEMDM = &fDm;
    DWORD zero = 0;
    // Zero under this name stands for an installed printer, on which the sheet shows itself
    // instead of applying itself. The 4 is the size of the DWORD.
    SetPrinterDataW(fPrinter, const_cast<LPWSTR>(u"InstallationComplete"), REG_DWORD,
                    reinterpret_cast<BYTE*>(&zero), 4);
    gTest = this;
  }
  void TearDown() override {
    // The last gesture lambda captured locals of the test body by reference, and these are gone by
    // now, so it must not stay registered.
    kvwin::SetSheetWindowUser(nullptr);
    kvwin::ResetMessageBoxes();
    // The plug-in object was given fLibrary as its string library, so it goes before the library
    // is freed.
    fUi.reset();
    FreeLibrary(fLibrary);
    KvRemoveSvcTabModule(kDriverDir);
    HeapDestroy(fHeap);
    ClosePrinter(fPrinter);
    gTest = nullptr;
  }
  // The sheet takes a plain function pointer, hence a static method that finds the running fixture
  // through gTest. A failed call answers 0 in place of the result left in the record.
  static LONG Function(PROPSHEETUI_INFO* info, LPARAM lParam) {
    QuickSetSheetTest* t = gTest;
    const LPARAM param = pagetest::SheetArgument(*info, lParam, &t->fParam);
    const HRESULT hr = t->fUi->DocumentPropertySheets(info, param);
    return SUCCEEDED(hr) ? static_cast<LONG>(info->Result) : 0;
  }
  // A new plug-in object prepares the sheet as the driver's item building
  // does, then the sheet runs with the user.
  void RunSheet(std::function<void(HWND sheet)> user) {
    // A fresh object forgets all that the last sheet held in memory, so a set offered now must
    // have come from the printer's data.
    fUi = std::make_unique<COemUI>();
    CFeatureRules& rules = fUi->FeatureRules();
    rules.hStringLibrary = fLibrary;
    rules.sheetParam = fItems->Param();
    // The sheet edits this copy, so the case can compare it with fDm while the sheet is still
    // open.
    rules.workingDevmode = fDm;
    CQuickSets& q = fUi->QuickSets();
    q.hStringLibrary = fLibrary;
    q.TakeRecord(fItems->Param());
    // Quick Sets share the working block of the feature rules by pointer. Applying a set therefore
    // changes the values the rules work on, with no copying back.
    q.UseWorkingDevmode(&rules.workingDevmode);
    q.UseWatermarks(&fUi->EffectsPage().Watermarks());
    const OemPrivateDevmode opened = fDm;
    q.Initialize(nullptr, &opened);
    // The gestures are registered before the sheet runs, because the next call returns only once
    // they have closed it.
    kvwin::SetSheetWindowUser(std::move(user));
    DWORD result = 0;
    CommonPropertySheetUIW(nullptr, &Function, 0, &result);
  }
  static HWND Combo(HWND page) { return GetDlgItem(page, kQuickSetComboId); }

  static inline QuickSetSheetTest* gTest = nullptr;
  KvFreshMachine fMachine;
  std::u16string fName = u"Office";
  HANDLE fPrinter = nullptr;
  HANDLE fHeap = nullptr;
  HMODULE fLibrary = nullptr;
  std::unique_ptr<KvUniItems> fItems;
  std::unique_ptr<COemUI> fUi;
  OemPrivateDevmode fDm{};
  DEVMODEW fPublic{};
  OEMUIPSPARAM fParam{};
};

TEST_F(QuickSetSheetTest, ASetIsSavedAppliedAndDeletedThroughTheTabs) {
  std::u16string shown, saveText;
  RunSheet([&](HWND sheet) {
    HWND paper = kvwin::SheetPageWindow(sheet, 0);
    ASSERT_NE(paper, nullptr);
    shown = kvwin::WindowText(Combo(paper));
    saveText = kvwin::WindowText(GetDlgItem(paper, kQuickSetSaveId));
    kvwin::TypeText(paper, kQuickSetComboId, u"Travel");
    kvwin::ClickButton(paper, kQuickSetSaveId);
    // The other tabs list the new set.
    ASSERT_TRUE(kvwin::SelectSheetPage(sheet, 1));
    HWND finishing = kvwin::SheetPageWindow(sheet, 1);
    // The prompt shown in an empty combo box is not a list entry: one saved set gives a count of
    // 1, not 2.
    EXPECT_EQ(SendMessageW(Combo(finishing), CB_GETCOUNT, 0, 0), 1);
    EXPECT_EQ(kvwin::WindowText(Combo(finishing)), u"Travel");
    kvwin::PressSheetButton(sheet, IDOK);
  });
  EXPECT_EQ(shown, u"Type new Quick Set name here");
  EXPECT_EQ(saveText, u"&Save");
  EXPECT_EQ(StoredSetNames(fPrinter), (std::vector<std::u16string>{u"PresetPool:0=Travel"}));
  EXPECT_EQ(OemFieldText(fDm.quickSetName), u"Travel");

  // The next sheet opens with the set in force; on the Effects tab the user
  // chooses it, then deletes it.
  fDm.orientation = 2;  // changed outside the sheet
  RunSheet([&](HWND sheet) {
    ASSERT_TRUE(kvwin::SelectSheetPage(sheet, 2));
    HWND effects = kvwin::SheetPageWindow(sheet, 2);
    ASSERT_TRUE(kvwin::ChooseListItem(effects, kQuickSetComboId, u"Travel"));
    EXPECT_EQ(fUi->FeatureRules().workingDevmode.orientation, 1);  // the set's
    // Delete asks for confirmation while the click is being handled, so the answer has to be
    // waiting beforehand.
    kvwin::QueueMessageBoxAnswer(IDOK);
    kvwin::ClickButton(effects, kQuickSetDeleteId);
    EXPECT_EQ(kvwin::WindowText(Combo(effects)), u"Type new Quick Set name here");
    kvwin::PressSheetButton(sheet, IDOK);
  });
  EXPECT_TRUE(StoredSetNames(fPrinter).empty());
  // With its set gone, the device mode carries the prompt text as the name, not an empty one.
  EXPECT_EQ(OemFieldText(fDm.quickSetName), u"Type new Quick Set name here");
  // Deleting a set takes away the stored record but keeps the values it applied: the sheet opened
  // on 2 and still ends on 1.
  EXPECT_EQ(fDm.orientation, 1);
}

TEST_F(QuickSetSheetTest, ASetChosenOnTheDestinationTabShowsOnTheFinishingTab) {
  // A set saved with four pages a sheet; the next sheet opens on one.
  fDm.hasOutputBin = 1;
  fDm.nupChoice = 3;
  RunSheet([&](HWND sheet) {
    ASSERT_TRUE(kvwin::SelectSheetPage(sheet, 3));
    HWND destination = kvwin::SheetPageWindow(sheet, 3);
    ASSERT_NE(destination, nullptr);
    kvwin::TypeText(destination, kQuickSetComboId, u"Four Up");
    kvwin::ClickButton(destination, kQuickSetSaveId);
    kvwin::PressSheetButton(sheet, IDOK);
  });
  fDm.nupChoice = 1;
  // Both start at -1, which no valid selection equals. A failed ASSERT leaves only the lambda, so
  // the checks after the sheet still run and then fail as well.
  LONG before = -1, after = -1;
  size_t repaints = 0;
  RunSheet([&](HWND sheet) {
    ASSERT_TRUE(kvwin::SelectSheetPage(sheet, 1));
    HWND finishing = kvwin::SheetPageWindow(sheet, 1);
    // List positions count from zero: choice 1 is position 0, and the saved choice 3 is position
    // 2.
    before =
        static_cast<LONG>(SendDlgItemMessageW(finishing, kFinPagesPerSheet, CB_GETCURSEL, 0, 0));
    ASSERT_TRUE(kvwin::SelectSheetPage(sheet, 3));
    HWND destination = kvwin::SheetPageWindow(sheet, 3);
    // The count keeps growing while the window lives, so only the difference across the choice
    // shows that it caused a repaint.
    const size_t invalidated = kvwin::InvalidatedCount(destination);
    ASSERT_TRUE(kvwin::ChooseListItem(destination, kQuickSetComboId, u"Four Up"));
    repaints = kvwin::InvalidatedCount(destination) - invalidated;
    // The Finishing tab shows the set without being activated again.
    after =
        static_cast<LONG>(SendDlgItemMessageW(finishing, kFinPagesPerSheet, CB_GETCURSEL, 0, 0));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(finishing, kFinSelectTiles)));
    kvwin::PressSheetButton(sheet, IDCANCEL);
  });
  EXPECT_EQ(before, 0);
  EXPECT_EQ(after, 2);
  EXPECT_GE(repaints, 1u);
}

// A set chosen on the Color tab shows there and on the Finishing tab,
// already made, without a visit; Save on the Color tab stores what its
// controls show.
TEST_F(QuickSetSheetTest, AChosenSetShowsOnTheColorAndFinishingTabs) {
  // Finds a tab by its title, so the case does not depend on the tab order. It uses EXPECT because
  // a fatal assertion cannot be used in a function that returns a value.
  auto tab = [](HWND sheet, const char16_t* title) {
    const auto titles = kvwin::SheetPageTitles(sheet);
    const auto at = std::find(titles.begin(), titles.end(), title);
    EXPECT_NE(at, titles.end()) << KvToUtf8(title);
    const int index = static_cast<int>(at - titles.begin());
    EXPECT_TRUE(kvwin::SelectSheetPage(sheet, index));
    return kvwin::SheetPageWindow(sheet, index);
  };
  auto checked = [](HWND page, int id) {
    return SendDlgItemMessageW(page, id, BM_GETCHECK, 0, 0) == BST_CHECKED;
  };
  RunSheet([&](HWND sheet) {
    HWND finishing = tab(sheet, u"Finishing");
    SendDlgItemMessageW(finishing, kFinPagesPerSheet, CB_SETCURSEL, 1, 0);
    // CB_SETCURSEL sends no notification to the parent, so the selection change is reported by
    // hand; otherwise the page would not learn of it.
    SendMessageW(finishing, WM_COMMAND, MAKEWPARAM(kFinPagesPerSheet, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(GetDlgItem(finishing, kFinPagesPerSheet)));
    HWND color = tab(sheet, u"Color");
    SendDlgItemMessageW(color, kColGrayscale, BM_SETCHECK, BST_CHECKED, 0);
    kvwin::ClickButton(color, kColGrayscale);
    kvwin::TypeText(color, kQuickSetComboId, u"Gray");
    kvwin::ClickButton(color, kQuickSetSaveId);
    kvwin::PressSheetButton(sheet, IDOK);
  });
  // These guard the second half: unless both choices reached the device mode, resetting them below
  // would prove nothing.
  ASSERT_EQ(fDm.printAsGray, 1u);
  ASSERT_EQ(fDm.nupChoice, 2u);
  fDm.printAsGray = 0;
  fDm.nupChoice = 1;
  bool grayShown = false;
  LRESULT pagesBefore = -1, pagesAfter = -1;
  RunSheet([&](HWND sheet) {
    HWND finishing = tab(sheet, u"Finishing");
    // The block reset to one page decides what the tab opens with, although the set's name is
    // still in the device mode.
    pagesBefore = SendDlgItemMessageW(finishing, kFinPagesPerSheet, CB_GETCURSEL, 0, 0);
    HWND color = tab(sheet, u"Color");
    ASSERT_TRUE(kvwin::ChooseListItem(color, kQuickSetComboId, u"Gray"));
    grayShown = checked(color, kColGrayscale);
    pagesAfter = SendDlgItemMessageW(finishing, kFinPagesPerSheet, CB_GETCURSEL, 0, 0);
    kvwin::PressSheetButton(sheet, IDCANCEL);
  });
  EXPECT_TRUE(grayShown);
  EXPECT_EQ(pagesBefore, 0);
  EXPECT_EQ(pagesAfter, 1);
}

}  // namespace
