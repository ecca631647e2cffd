// A test page of a test resource module in the headless property sheet: a
// user's clicks reach the settings through wrappers and a rule; help,
// modal dialogs in snapshots, the timed tips dialog and the name dialog.
#include "driverui/pages/gdialog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "driverui/pages/feature.h"
#include "driverui/pages/listcontrols.h"
#include "driverui/pages/smalldialogs.h"
#include "driverui/pages/tabstrip.h"
#include "driverui/pages/testdata/testsheet.h"
#include "driverui/pages/uiutil.h"
#include "platform/win32/base/module.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/gdi/screendraw.h"
#include "platform/win32/resource/resource.h"
#include "platform/win32/thread/clock.h"
#include "platform/win32/window/commctrl.h"
#include "platform/win32/window/compstui.h"

using namespace pagestest;

namespace {

// This key joins the rule to the wrapper: BookletRule writes the state under it in the
// constraints, and the quality feature is constructed with it.
constexpr uint32_t kQualityState = 0x40000003;
constexpr uint32_t kQualityMessage = 0x40000004;
constexpr uint32_t kTipsShown = 4300;
constexpr uint16_t kPageHelp = 3101;

// One log for the wrappers, the rule, the hook and the page callback, so a test can check their
// order against each other. It outlives a test, which is why SetUp clears it.
std::vector<std::string>& Events() {
  static std::vector<std::string> events;
  return events;
}

// Print quality: a combo box of items whose text is a string id.
class QualityWrapper : public GWrapper {
 public:
  // Each pair is a control id and its help topic, closed by a zero pair. Listing 1006 beside the
  // combo makes both belong to this wrapper, so they are disabled together.
  static constexpr GControlPair kPairs[] = {{1006, 3201}, {1001, 3202}, {0, 0}};
  explicit QualityWrapper(GUIContext* context)
      : GWrapper(new GConstrainedFeature(context, kvkeys::kPrintQuality, kQualityState), kPairs) {}
  // The feature was made with new in the constructor's base call; each wrapper here deletes its
  // own.
  ~QualityWrapper() override { delete fFeature; }
  void InitControls() override {
    Events().push_back("attach quality");
    fCombo.Bind(fDialog, 1001);
    // Emptied first, so that attaching again would not add the items twice.
    fCombo.Reset();
    for (int16_t value = 1; value <= 3; ++value) {
      std::u16string text;
      // Values 1 to 3 take strings 20001 to 20003. The value travels as the item's data, so a
      // string that fails to load leaves out its item without shifting the others.
      if (LoadUIString(20000u + static_cast<uint32_t>(value), &text)) fCombo.AddItem(text, value);
    }
  }
  int32_t OnCommand(UINT message, WPARAM wParam, LPARAM) override {
    // Only a new selection in the combo counts. The answer 1 is what makes the dialog's
    // FinishAction run the rules and refresh the wrappers.
    if (message != WM_COMMAND || LOWORD(wParam) != 1001 || HIWORD(wParam) != CBN_SELCHANGE)
      return 0;
    Store();
    return 1;
  }
  void Refresh(int32_t force) override {
    Events().push_back("refresh quality " + std::to_string(force));
    auto* model = static_cast<GValueFeature*>(fFeature);
    // A forced refresh selects in any case, otherwise only a changed value does. The item is found
    // by its data, not by its position.
    if (force || model->HasChanged()) fCombo.SelectByData(model->GetValue());
  }
  void Store() override {
    static_cast<GValueFeature*>(fFeature)->SetValue(static_cast<int16_t>(fCombo.GetSelectedData()));
  }
  void UpdateState() override { SetVisibility(fFeature->GetState()); }

 private:
  GComboBoxControl fCombo;
};

// A check box bound to a value.
class CheckWrapper : public GWrapper {
 public:
  // kNoHelp marks a control without a topic, so a search for help passes over this wrapper.
  static constexpr GControlPair kPairs[] = {{1002, kNoHelp}, {0, 0}};
  CheckWrapper(GUIContext* context, uint32_t key)
      : GWrapper(new GValueFeature(context, key), kPairs) {}
  ~CheckWrapper() override { delete fFeature; }
  int32_t OnCommand(UINT message, WPARAM wParam, LPARAM lParam) override {
    // DispatchToAll offers messages to every wrapper, so the id is checked before the base class
    // handles the click.
    return message == WM_COMMAND && LOWORD(wParam) == 1002
               ? GWrapper::OnCommand(message, wParam, lParam)
               : 0;
  }
  void Refresh(int32_t) override {
    // Any value but 0 shows as checked, while Store writes back only 0 or 1.
    CheckDlgButton(fDialog, 1002, static_cast<GValueFeature*>(fFeature)->GetValue() ? 1 : 0);
  }
  void Store() override {
    static_cast<GValueFeature*>(fFeature)->SetValue(IsDlgButtonChecked(fDialog, 1002) ? 1 : 0);
  }
  void UpdateState() override { SetVisibility(fFeature->GetState()); }
};

// Copies: an edit with its up-down, bounded by the configuration's range.
class CopiesWrapper : public GWrapper {
 public:
  // The edit and its up-down belong to one wrapper and share a topic, so help on either gives the
  // same list.
  static constexpr GControlPair kPairs[] = {{1003, 3203}, {1004, 3203}, {0, 0}};
  explicit CopiesWrapper(GUIContext* context)
      : GWrapper(new GRangeFeature(context, kvkeys::kCopies, kvkeys::kCopiesRange), kPairs) {}
  ~CopiesWrapper() override { delete fFeature; }
  GRangeFeature* Model() { return static_cast<GRangeFeature*>(fFeature); }
  void InitControls() override {
    // UDM_SETRANGE takes the maximum in the low word and the minimum in the high word: for copies
    // from 1 to 99 that is MAKELPARAM(99, 1).
    SendDlgItemMessageW(
        fDialog, 1004, UDM_SETRANGE, 0,
        MAKELPARAM(static_cast<WORD>(Model()->Maximum()), static_cast<WORD>(Model()->Minimum())));
  }
  int32_t OnCommand(UINT message, WPARAM wParam, LPARAM lParam) override {
    // The up-down reports its new position in the high word of a WM_VSCROLL; DialogProc finds this
    // wrapper by the control's handle in lParam.
    if (message == WM_VSCROLL && LOWORD(wParam) == SB_THUMBPOSITION) {
      Model()->SetValue(static_cast<int16_t>(HIWORD(wParam)));
      return 1;
    }
    // Typed digits are stored when the focus leaves the edit, not at each key; a half-typed number
    // would otherwise be clamped while the user is still typing.
    if (message == WM_COMMAND && LOWORD(wParam) == 1003 && HIWORD(wParam) == EN_KILLFOCUS) {
      (void)lParam;
      Store();
      return 1;
    }
    return 0;
  }
  void Refresh(int32_t force) override {
    // Without this test a refresh caused by another control would overwrite a number that is typed
    // but not yet stored.
    if (!force && !Model()->HasChanged()) return;
    SetItemTextIfChanged(fDialog, 1003, KvFromUtf8(std::to_string(Model()->GetValue())));
    SendDlgItemMessageW(fDialog, 1004, UDM_SETPOS, 0, Model()->GetValue());
  }
  void Store() override {
    const std::string text = KvToUtf8(kvwin::WindowText(GetDlgItem(fDialog, 1003)));
    // Empty text counts as 0, and atoi gives 0 for text that is no number; both are then raised to
    // the minimum. In the range 1 to 99, 250 becomes 99.
    const int typed = text.empty() ? 0 : std::atoi(text.c_str());
    Model()->SetValue(
        static_cast<int16_t>(std::clamp<int>(typed, Model()->Minimum(), Model()->Maximum())));
  }
  void UpdateState() override { SetVisibility(fFeature->GetState()); }
};

// The owner-drawn tab row: no value of its own.
class TabsWrapper : public GWrapper {
 public:
  // Topic 0 with a real control id means no help; only a zero control id ends the list.
  static constexpr GControlPair kPairs[] = {{1005, 0}, {0, 0}};
  explicit TabsWrapper(GUIContext* context) : GWrapper(new GFeature(context), kPairs) {}
  ~TabsWrapper() override { delete fFeature; }
  void InitControls() override {
    fTabs.Attach(fDialog, 1005);
    for (const char16_t* name : {u"Paper", u"Envelopes", u"Cards"}) fTabs.AddTab(name);
  }
  int32_t OnCommand(UINT message, WPARAM, LPARAM lParam) override {
    if (message == WM_DRAWITEM) fTabs.DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lParam), 1);
    // The click changes the selected tab but no setting, so the answer stays 0 and reports no
    // change to the dialog.
    if (message == WM_LBUTTONDOWN) fTabs.HitTest();
    return 0;
  }
  void Refresh(int32_t) override {}
  void Store() override {}
  void UpdateState() override { SetVisibility(fFeature->GetState()); }
  GTabStrip fTabs;
};

// The details dialog's document name.
class NameWrapper : public GWrapper {
 public:
  static constexpr GControlPair kPairs[] = {{601, 3301}, {0, 0}};
  explicit NameWrapper(GUIContext* context) : GWrapper(new GFeature(context), kPairs) {}
  ~NameWrapper() override { delete fFeature; }
  int32_t OnCommand(UINT message, WPARAM wParam, LPARAM) override {
    // The name is stored at every change of the text, not when the dialog closes. A cancelled
    // dialog therefore depends on its snapshot to get the old name back.
    if (message != WM_COMMAND || HIWORD(wParam) != EN_CHANGE) return 0;
    Store();
    return 1;
  }
  void Refresh(int32_t) override {
    std::u16string name;
    fFeature->Context()->Settings().GetString(kvkeys::kDocumentName, &name);
    // A text set from code raises EN_CHANGE as well, so writing only a different text keeps
    // Refresh and Store from setting each other off.
    SetItemTextIfChanged(fDialog, 601, name);
  }
  void Store() override {
    fFeature->Context()->Settings().SetString(kvkeys::kDocumentName,
                                              kvwin::WindowText(GetDlgItem(fDialog, 601)));
  }
  void UpdateState() override {}
};

// The button that opens the details dialog.
class DetailsWrapper : public GWrapper {
 public:
  static constexpr GControlPair kPairs[] = {{1007, 3204}, {0, 0}};
  explicit DetailsWrapper(GUIContext* context) : GWrapper(new GFeature(context), kPairs) {}
  ~DetailsWrapper() override { delete fFeature; }
  int32_t OnCommand(UINT message, WPARAM wParam, LPARAM) override {
    if (message != WM_COMMAND || LOWORD(wParam) != 1007) return 0;
    // This runs inside the page's own dispatch, whose update is open; RunModalDialog closes it for
    // the run and opens it again before the dispatch finishes. The dialog owns the NameWrapper and
    // deletes it at the end of this scope.
    GModalDialog details(600, fFeature->Context(), 0, 0);
    details.AddWrapper(new NameWrapper(fFeature->Context()));
    lastResult = details.Run(fDialog, 1);
    // A change is reported after Cancel too; the page is then refreshed from the restored
    // settings.
    return 1;
  }
  void Refresh(int32_t) override {}
  void Store() override {}
  void UpdateState() override {}
  INT_PTR lastResult = 0;
};

// Booklet printing needs Normal quality: the quality is set and disabled.
class BookletRule : public GConstraintRule {
 public:
  using GConstraintRule::GConstraintRule;
  void Check(const GKeyList&, int32_t all) override {
    Events().push_back("rule " + std::to_string(all));
    // Both start at 0, so a key that cannot be read counts as no booklet.
    int16_t booklet = 0, quality = 0;
    fContext->Settings().GetInt(kvkeys::kBooklet, &booklet);
    fContext->Settings().GetInt(kvkeys::kPrintQuality, &quality);
    // The state is written in both cases, so that turning the booklet off enables the quality
    // again. The quality itself stays at 2 then; the earlier choice is not brought back.
    fContext->Constraints().SetInt(kQualityState, booklet ? kStateDisabled : kStateEnabled);
    fContext->Constraints().SetInt(kQualityMessage, booklet ? 20011 : 0);
    // Written only when it differs, so a further pass of the rule finds nothing to change.
    if (booklet && quality != 2) fContext->Settings().SetInt(kvkeys::kPrintQuality, 2);
  }
};

class TestPage : public GPropertyPage {
 public:
  TestPage(PROPSHEETPAGEW* entry, GUIContext* context)
      : GPropertyPage(entry, UIResourceModule(), 500, context, 1, kPageHelp) {
    AddWrapper(new QualityWrapper(context));
    AddWrapper(new CheckWrapper(context, kvkeys::kBooklet));
    AddWrapper(new CopiesWrapper(context));
    // The page owns the wrappers; tabs and details only borrow them for the tests and must not be
    // used after the page is gone.
    AddWrapper(tabs = new TabsWrapper(context));
    AddWrapper(details = new DetailsWrapper(context));
  }
  TabsWrapper* tabs;
  DetailsWrapper* details;
};

// Logs the message number: 272 is WM_INITDIALOG, 78 WM_NOTIFY and 2 WM_DESTROY. For a notification
// the code follows as a signed number, since the PSN codes are negative.
INT_PTR RecordingHook(HWND, UINT message, WPARAM, LPARAM lParam, PageExtensionRecord*) {
  std::string line = "hook " + std::to_string(message);
  if (message == WM_NOTIFY)
    line += " " + std::to_string(static_cast<int>(reinterpret_cast<NMHDR*>(lParam)->code));
  Events().push_back(line);
  return 0;
}

UINT RecordingPageCallback(HWND, UINT message, PROPSHEETPAGEW* page) {
  Events().push_back("callback " + std::to_string(message) + " " +
                     std::to_string(KvResourceNumber(page->pszTemplate)));
  // For PSPCB_CREATE (2) a nonzero answer lets the page be made; for PSPCB_RELEASE (1) the value
  // is ignored.
  return 1;
}

LONG SheetFunction(PROPSHEETUI_INFO* info, LPARAM) {
  // The pages are added only at the INIT call; any other reason does nothing and still answers 1
  // for success.
  if (info->Reason == PROPSHEETUI_REASON_INIT) {
    auto* entries = reinterpret_cast<std::vector<PROPSHEETPAGEW>*>(info->lParamInit);
    for (PROPSHEETPAGEW& entry : *entries)
      info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_PROPSHEETPAGEW,
                            reinterpret_cast<LPARAM>(&entry), 0);
  }
  return 1;
}

class PageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kvwin::ResetWindows();
    kvwin::ResetWindowSurfaces();
    kvwin::ResetMessageBoxes();
    Events().clear();
    // The module has to be loaded before the pages are made, because their constructor puts
    // UIResourceModule() in the entry.
    ASSERT_TRUE(LoadResourceModule(u"kvpagetest.dll"));
    const uint32_t range = kvkeys::kCopiesRange;
    fSheet.fStore.fConfig->AddChild(new GRangeAttribute(1, 99, 1, 1, &range));
    const uint32_t document = kvkeys::kDocumentSettings;
    fSheet.fTree->FindByKey(&document)->AddChild(Value(kTipsShown, 1));
    fSheet.fRecord.hook = reinterpret_cast<void*>(&RecordingHook);
    fSheet.fContext->AddRule(new BookletRule(fSheet.fContext.get()));
    // Both vectors get their full size before the loop: the pages and entries keep addresses of
    // the elements, which a later growth would move.
    fEntries.resize(2);
    fOwn.resize(2);
    for (size_t i = 0; i < 2; ++i) {
      fEntries[i] = PROPSHEETPAGEW{};
      // Set before the page is made, since its constructor follows lParam to the record in which
      // it stores itself.
      fEntries[i].lParam = reinterpret_cast<LPARAM>(&fOwn[i]);
      fPages.push_back(std::make_unique<TestPage>(&fEntries[i], fSheet.fContext.get()));
      // What the driver core adds to each page before the sheet gets it.
      fEntries[i].dwFlags |= PSP_USECALLBACK;
      fEntries[i].pfnCallback = RecordingPageCallback;
    }
  }
  void TearDown() override {
    // The callbacks capture locals of the finished test by reference, so they are dropped before
    // anything else is torn down.
    kvwin::SetSheetWindowUser(nullptr);
    kvwin::SetDialogIdleHook(nullptr);
    fPages.clear();
    kvwin::ResetWindows();
    kvwin::ResetWindowSurfaces();
    // The manual clock is shared by the whole process; left on, it would stop time for the tests
    // that follow.
    if (KvClock::IsManual()) KvClock::SetManual(false);
  }
  // Runs the sheet with the user; the sheet's result.
  DWORD RunSheet(std::function<void(HWND)> user) {
    kvwin::SetSheetWindowUser(std::move(user));
    // 99 is neither CPSUI_OK nor CPSUI_CANCEL, so a sheet that never sets its result is noticed.
    DWORD result = 99;
    EXPECT_EQ(1, CommonPropertySheetUIW(nullptr, SheetFunction, reinterpret_cast<LPARAM>(&fEntries),
                                        &result));
    return result;
  }
  std::u16string Name() {
    std::u16string name;
    fSheet.fContext->Settings().GetString(kvkeys::kDocumentName, &name);
    return name;
  }

  // Members are destroyed in reverse order, so the pages would go before the entries, the context
  // they use and, last, the module.
  TestResourceModule fModule;
  Sheet fSheet;
  std::vector<PROPSHEETPAGEW> fEntries;
  std::vector<PageExtensionPageRecord> fOwn;
  std::vector<std::unique_ptr<TestPage>> fPages;
};

TEST_F(PageTest, ThePageFillsItsEntryAndStandsInItsRecord) {
  // The constructor sets the first two flags and SetUp adds the third afterwards; all three
  // together show that neither step lost the other's.
  EXPECT_EQ(PSP_RTLREADING | PSP_HASHELP | PSP_USECALLBACK, fEntries[0].dwFlags);
  EXPECT_EQ(500, KvResourceNumber(fEntries[0].pszTemplate));
  EXPECT_EQ(UIResourceModule(), fEntries[0].hInstance);
  EXPECT_EQ(&PropertyPageProc, fEntries[0].pfnDlgProc);
  EXPECT_EQ(fPages[0].get(), fOwn[0].pageObject);
  EXPECT_EQ(5u, fPages[0]->WrapperCount());
}

TEST_F(PageTest, OpeningRunsCreateThenInitDialogInItsOrderThenActivation) {
  const DWORD result = RunSheet([&](HWND sheet) {
    EXPECT_EQ(0, kvwin::SheetCurrentPage(sheet));
    EXPECT_EQ(nullptr, kvwin::SheetPageWindow(sheet, 1));  // made when first shown
  });
  EXPECT_EQ(static_cast<DWORD>(CPSUI_CANCEL), result);
  const std::string setActive = std::to_string(static_cast<int>(PSN_SETACTIVE));
  // The second page is never shown, so it has no create call, but its entry is released as well:
  // hence one callback 2 and two callback 1.
  EXPECT_EQ((std::vector<std::string>{
                "callback 2 500",                       // PSPCB_CREATE before the window
                "attach quality", "refresh quality 0",  // InitWrappers: Attach, Update (0)
                "rule 1", "refresh quality 1",          // RunRules (1), RefreshWrappers (1)
                "rule 1",                               // the first message runs every rule
                "hook 272",                             // then reaches the driver core's hook
                "rule 1", "refresh quality 1",          // PSN_SETACTIVE
                "hook 78 " + setActive,
                // Cancel: the page hears PSN_RESET, then it is destroyed and released.
                "hook 78 " + std::to_string(static_cast<int>(PSN_RESET)), "hook 2",
                "callback 1 500", "callback 1 500"}),
            Events());
}

TEST_F(PageTest, ClicksChangeTheSettingsThroughWrappersAndTheRuleAndOkAppliesEveryPage) {
  const std::string png = testing::TempDir() + "kv_tabrow.png";
  // A picture left by an earlier run would let the signature check at the end pass without a new
  // one being written.
  std::remove(png.c_str());
  const DWORD result = RunSheet([&](HWND sheet) {
    HWND page = kvwin::SheetPageWindow(sheet, 0);
    ASSERT_TRUE(page);
    HWND quality = GetDlgItem(page, 1001);
    EXPECT_EQ(3, SendMessageW(quality, CB_GETCOUNT, 0, 0));
    EXPECT_EQ(u"Normal", kvwin::WindowText(quality));

    EXPECT_TRUE(kvwin::ChooseListItem(page, 1001, u"Best"));
    EXPECT_EQ(3, fSheet.Int(kvkeys::kPrintQuality));

    // Booklet on: the rule sets Normal and disables the quality.
    SendMessageW(GetDlgItem(page, 1002), BM_CLICK, 0, 0);
    EXPECT_EQ(1, fSheet.Int(kvkeys::kBooklet));
    // The click went through the wrapper to FinishAction, whose rules saw the booklet with quality
    // 3 and set 2; the refresh after them put Normal back in the combo.
    EXPECT_EQ(2, fSheet.Int(kvkeys::kPrintQuality));
    EXPECT_EQ(u"Normal", kvwin::WindowText(quality));
    EXPECT_FALSE(IsWindowEnabled(quality));
    // Nothing addresses 1006 directly; it follows the combo because it stands in the same
    // wrapper's pairs.
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, 1006)));

    // A spin, then typing that counts when the focus leaves the edit.
    kvwin::Spin(page, 1004, 1);
    EXPECT_EQ(2, fSheet.Int(kvkeys::kCopies));
    EXPECT_EQ(u"2", kvwin::WindowText(GetDlgItem(page, 1003)));
    kvwin::TypeText(page, 1003, u"250");
    // Still 2: the typed 250 waits in the edit until MoveFocus makes it send EN_KILLFOCUS.
    EXPECT_EQ(2, fSheet.Int(kvkeys::kCopies));
    kvwin::MoveFocus(page, 1002);
    EXPECT_EQ(99, fSheet.Int(kvkeys::kCopies));  // kept within the range
    EXPECT_EQ(u"99", kvwin::WindowText(GetDlgItem(page, 1003)));

    // The mouse on the tab row's third tab, then the row painted.
    HWND row = GetDlgItem(page, 1005);
    RECT pageFrame, rowFrame;
    GetWindowRect(page, &pageFrame);
    GetWindowRect(row, &rowFrame);
    const RECT third = fPages[0]->tabs->fTabs.TabRect(2);
    // TabRect counts from the row's corner and the mouse from the page's, so the distance between
    // the two frames is added; 4 more pixels put the point inside the tab.
    kvwin::MouseAt(page,
                   {rowFrame.left - pageFrame.left + third.left + 4,
                    rowFrame.top - pageFrame.top + third.top + 4},
                   WM_LBUTTONDOWN);
    // The page itself receives the button message; DialogProc looks up the child under the point
    // and passes the message to the owner of the row.
    EXPECT_EQ(2, fPages[0]->tabs->fTabs.Selected());
    DRAWITEMSTRUCT item = DrawItemOf(row, 0);
    SendMessageW(page, WM_DRAWITEM, 1005, reinterpret_cast<LPARAM>(&item));
    ReleaseDC(row, item.hDC);
    EXPECT_TRUE(kvwin::WriteWindowPng(row, png));

    // A tab change: the page left hears PSN_KILLACTIVE, the other is made.
    Events().clear();
    EXPECT_TRUE(kvwin::SelectSheetPage(sheet, 1));
    EXPECT_TRUE(kvwin::SheetPageWindow(sheet, 1));
    EXPECT_EQ("hook 78 " + std::to_string(static_cast<int>(PSN_KILLACTIVE)), Events()[0]);
    EXPECT_EQ("callback 2 500", Events()[1]);
    Events().clear();
    kvwin::PressSheetButton(sheet, IDOK);
    EXPECT_TRUE(kvwin::SheetEnded(sheet));
  });
  EXPECT_EQ(static_cast<DWORD>(CPSUI_OK), result);
  const std::string apply = "hook 78 " + std::to_string(static_cast<int>(PSN_APPLY));
  // Both pages have been shown by now, so each hears PSN_APPLY once.
  EXPECT_EQ(2, std::count(Events().begin(), Events().end(), apply));
  std::ifstream file(png, std::ios::binary);
  char signature[8] = {};
  file.read(signature, 8);
  EXPECT_EQ(std::string("\x89PNG\r\n\x1a\n", 8), std::string(signature, 8));
  std::remove(png.c_str());
}

TEST_F(PageTest, HelpGoesToWinHelpWithThePageContextAndTheControlsPairs) {
  RunSheet([&](HWND sheet) {
    HWND page = kvwin::SheetPageWindow(sheet, 0);
    kvwin::ClearWinHelpCalls();
    kvwin::PressSheetButton(sheet, kvwin::kSheetHelpId);  // PSN_HELP
    HELPINFO info{sizeof(HELPINFO), HELPINFO_WINDOW, 1001, GetDlgItem(page, 1001), 0, {0, 0}};
    SendMessageW(page, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
    // The booklet's only pair has no topic: no help, the owner gets it.
    SendMessageW(page, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(GetDlgItem(page, 1002)), 0);
    SendMessageW(page, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(GetDlgItem(page, 1003)), 0);
    // Control 9 of a dialog is its Help button.
    SendMessageW(page, WM_COMMAND, 9, 0);
    const std::vector<kvwin::WinHelpCall> calls = kvwin::WinHelpCalls();
    // Five requests give four calls: the right click on the booklet box finds no topic and opens
    // nothing.
    ASSERT_EQ(4u, calls.size());
    EXPECT_EQ(HELP_CONTEXT, calls[0].fCommand);
    EXPECT_EQ(kPageHelp, calls[0].fData);
    EXPECT_EQ(fPages[0]->HelpFilePath(), calls[0].fFile);
    EXPECT_EQ(HELP_WM_HELP, calls[1].fCommand);
    // The click was on 1001, yet the wrapper's whole list is passed; WinHelp picks the control's
    // topic from it.
    EXPECT_EQ((std::vector<std::pair<DWORD, DWORD>>{{1006, 3201}, {1001, 3202}}), calls[1].fPairs);
    EXPECT_EQ(HELP_CONTEXTMENU, calls[2].fCommand);
    EXPECT_EQ((std::vector<std::pair<DWORD, DWORD>>{{1003, 3203}, {1004, 3203}}), calls[2].fPairs);
    EXPECT_EQ(HELP_CONTEXT, calls[3].fCommand);

    // With a merged map, every control's help uses the map.
    fPages[0]->BuildHelpMap();
    // The five wrappers have 2, 1, 2, 1 and 1 pairs, which makes 7, and the end mark is the
    // eighth.
    EXPECT_EQ(8u, fPages[0]->HelpMap().size());
    kvwin::ClearWinHelpCalls();
    SendMessageW(page, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(GetDlgItem(page, 1002)), 0);
    ASSERT_EQ(1u, kvwin::WinHelpCalls().size());
    // The same right click on the booklet box opened nothing before. The built map is now used
    // without asking the wrappers; its end mark is not counted among the 7 pairs.
    EXPECT_EQ(7u, kvwin::WinHelpCalls()[0].fPairs.size());
  });
}

TEST_F(PageTest, AModalDialogCancelledInsideItsSnapshotLeavesEverySetting) {
  // Cancel has to come first: it leaves the name as Report, which the second pass expects to find,
  // while OK changes it for good.
  for (const bool cancel : {true, false}) {
    SCOPED_TRACE(cancel);
    int rounds = 0;
    HWND page = nullptr;
    // The hook captures page by reference, so it sees the window that the sheet's user stores
    // later, before the button is clicked.
    kvwin::SetDialogIdleHook([&](HWND dialog) {
      if (rounds++ == 0) {
        EXPECT_FALSE(IsWindowEnabled(page));
        EXPECT_EQ(u"Report", kvwin::WindowText(GetDlgItem(dialog, 601)));
        kvwin::TypeText(dialog, 601, u"Changed");
        // The new name is in the settings while the dialog is still open, so its absence after
        // Cancel is the snapshot's work.
        EXPECT_EQ(u"Changed", Name());  // written at once
      }
      if (cancel)
        kvwin::PressEscape(dialog);
      else
        kvwin::ClickButton(dialog, IDOK);
    });
    RunSheet([&](HWND sheet) {
      page = kvwin::SheetPageWindow(sheet, 0);
      // The click returns only after the modal dialog has ended, so the checks below see the state
      // after its run.
      kvwin::ClickButton(page, 1007);
      EXPECT_TRUE(IsWindowEnabled(page));
      EXPECT_EQ(cancel ? IDCANCEL : IDOK, fPages[0]->details->lastResult);
      // Every update that was closed for the dialog was reopened and then closed by the page's
      // dispatch; a miscount would leave a depth other than 0.
      EXPECT_EQ(0, fSheet.fContext->UpdateDepth());
    });
    EXPECT_EQ(cancel ? u"Report" : u"Changed", Name());
  }
}

TEST_F(PageTest, TheTipsDialogClosesAtTheFirstTickFiveSecondsAfterOpening) {
  KvClock::SetManual(true);
  uint64_t opened = 0, closed = 0;
  int rounds = 0;
  kvwin::SetDialogIdleHook([&](HWND dialog) {
    if (!opened) opened = KvClock::NowMs();
    EXPECT_TRUE(kvwin::HasTimer(dialog, GTimedModalDialog::kTimerId));
    ++rounds;
    // Time moves only here, by one timer interval for each idle round, which makes the number of
    // ticks exact.
    KvClock::Advance(250);
  });
  GTimedModalDialog tips(11535, fSheet.fContext.get(), 0, 0, kTipsShown, 5);
  EXPECT_EQ(IDOK, tips.Run(nullptr, 0));
  closed = KvClock::NowMs();
  EXPECT_GE(closed - opened, 5000u);
  EXPECT_LT(closed - opened, 5250u);
  // 20 rounds of 250 ms make 5000 ms, the first tick at which the whole seconds reach 5; after 19
  // rounds it is 4750 ms, which counts as 4.
  EXPECT_EQ(20, rounds);
  EXPECT_EQ(1, fSheet.Int(kTipsShown));

  // The box checked: the key becomes 0, and then the dialog never shows.
  kvwin::SetDialogIdleHook([&](HWND dialog) {
    CheckDlgButton(dialog, GTimedModalDialog::kDontShowAgain, BST_CHECKED);
    kvwin::ClickButton(dialog, IDOK);
  });
  // The same object runs again: WM_INITDIALOG takes a new opening time, and the key is written
  // when the window is destroyed.
  EXPECT_EQ(IDOK, tips.Run(nullptr, 0));
  EXPECT_EQ(0, fSheet.Int(kTipsShown));
  rounds = 0;
  kvwin::SetDialogIdleHook([&](HWND) { ++rounds; });
  // With the key at 0 the dialog ends in WM_INITDIALOG, so its loop never becomes idle and the
  // hook counts no round.
  EXPECT_EQ(IDOK, tips.Run(nullptr, 0));
  EXPECT_EQ(0, rounds);
}

TEST_F(PageTest, TheNameDialogKeepsOkDisabledForBlanks) {
  for (const int button : {IDOK, IDCANCEL}) {
    int round = 0;
    kvwin::SetDialogIdleHook([&](HWND dialog) {
      HWND ok = GetDlgItem(dialog, IDOK);
      // The first round only types and checks; the button is pressed in the next one, with the
      // text already in place.
      switch (round++) {
        case 0:
          EXPECT_EQ(u"Type a name for the new Quick Set:",
                    kvwin::WindowText(GetDlgItem(dialog, GGetStringDialog::kPrompt)));
          EXPECT_FALSE(IsWindowEnabled(ok));
          kvwin::TypeText(dialog, GGetStringDialog::kEdit, u"    ");
          EXPECT_FALSE(IsWindowEnabled(ok));
          kvwin::TypeText(dialog, GGetStringDialog::kEdit, u"  Fast draft and more");
          EXPECT_TRUE(IsWindowEnabled(ok));
          break;
        default:
          kvwin::ClickButton(dialog, button);
      }
    });
    GGetStringDialog name(nullptr, 20010, 10);
    EXPECT_EQ(button, name.Run());
    // The limit of 10 counts the two leading blanks, which leaves eight characters of the text.
    // The result is the same after Cancel, so the caller has to look at what Run returns.
    EXPECT_EQ(u"  Fast dra", name.Result());  // cut to the limit, blanks kept
  }
}

TEST_F(PageTest, TheTimedDialogFillsItsTextsInBoldAndRemembersTheBox) {
  KvClock::SetManual(true);
  int rounds = 0;
  kvwin::SetDialogIdleHook([&](HWND dialog) {
    if (rounds++ == 0) {
      // The five texts do not follow the order of the control ids: the second goes to 11544, the
      // third and fourth to 11542 and 11543.
      const std::pair<int, const char16_t*> texts[] = {
          {11541, u"one"}, {11544, u"two"}, {11542, u"three"}, {11543, u"four"}, {11546, u"five"}};
      for (const auto& [id, text] : texts)
        EXPECT_EQ(text, kvwin::WindowText(GetDlgItem(dialog, id))) << id;
      // The three rich edits share one bold font.
      const auto bold = SendDlgItemMessageW(dialog, 11542, WM_GETFONT, 0, 0);
      ASSERT_NE(0, bold);
      EXPECT_EQ(bold, SendDlgItemMessageW(dialog, 11545, WM_GETFONT, 0, 0));
      LOGFONTA font{};
      GetObjectA(reinterpret_cast<HGDIOBJ>(bold), sizeof font, &font);
      EXPECT_EQ(FW_BOLD, font.lfWeight & FW_BOLD);
      EXPECT_TRUE(kvwin::HasTimer(dialog, GTimedDialog::kTimerId));
      KvClock::Advance(5000);  // its timer ends nothing
      return;
    }
    // Help opens WinHelp and leaves the dialog open, so the box can still be checked and OK
    // pressed in the same round.
    kvwin::ClickButton(dialog, 9);
    CheckDlgButton(dialog, GTimedDialog::kDontShowAgain, BST_CHECKED);
    kvwin::ClickButton(dialog, IDOK);
  });
  GTimedDialog dialog(11540, 10, {u"one", u"two", u"three", u"four", u"five"}, "tips.hlp");
  kvwin::ClearWinHelpCalls();
  EXPECT_EQ(IDOK, dialog.Run(nullptr, u"kvpagetest.dll"));
  EXPECT_GE(rounds, 2);
  EXPECT_FALSE(dialog.ShowAgain());
  ASSERT_EQ(1u, kvwin::WinHelpCalls().size());
  EXPECT_EQ("tips.hlp", kvwin::WinHelpCalls()[0].fFile);
  EXPECT_EQ(0u, kvwin::WinHelpCalls()[0].fData);
  EXPECT_EQ(1, UIResourceModuleLoads());  // the page's load is left
}

TEST_F(PageTest, KeysOnAListAndTheCursorReachTheWrappers) {
  RunSheet([&](HWND sheet) {
    HWND page = kvwin::SheetPageWindow(sheet, 0);
    HWND list = GetDlgItem(page, 1008);
    // The list is a control that no wrapper of this page has among its pairs, so its keys reach
    // them only by the dispatch to all.
    SetFocus(list);
    // WM_VKEYTOITEM goes to every wrapper and answers -2 (the list's own
    // handling); a cursor over the quality combo reaches its wrapper only.
    EXPECT_EQ(
        -2, SendMessageW(page, WM_VKEYTOITEM, MAKEWPARAM(0x28, 0), reinterpret_cast<LPARAM>(list)));
    // No wrapper reported a change, but the dispatch must have closed the update it opened.
    EXPECT_EQ(0, fSheet.fContext->UpdateDepth());
    EXPECT_EQ(
        0, SendMessageW(page, WM_SETCURSOR, reinterpret_cast<WPARAM>(GetDlgItem(page, 1001)), 0));
    EXPECT_EQ(0, SendMessageW(page, WM_COMMAND, MAKEWPARAM(4444, 0), 0));  // no owner
  });
}

TEST_F(PageTest, TheTimedDialogAnswersMinusOneWithoutItsModule) {
  // The pages go first, then every load of the module is released, so that the dialog has to load
  // it for itself.
  fPages.clear();
  while (UIResourceModuleLoads() > 0) FreeResourceModule();
  GTimedDialog dialog(11540, 10, {}, "help.hlp");
  // The name with a folder is refused, although the same module is found by its bare name below.
  EXPECT_EQ(-1, dialog.Run(nullptr, u"..\\kvpagetest.dll"));
  EXPECT_EQ(-1, dialog.Run(nullptr, u"missing.dll"));
  EXPECT_EQ(IDOK, dialog.Run(nullptr, u"kvpagetest.dll"));
  EXPECT_EQ(0, UIResourceModuleLoads());  // released after its run
}

}  // namespace
