// The Finishing and Effects tabs in one sheet: a user sets two-sided
// printing with a booklet, four pages per sheet and a watermark made in
// Watermark Details, presses OK, and the settings hold them.
#include <gtest/gtest.h>

#include "driverui/pages/effectspage.h"
#include "driverui/pages/finishingpage.h"
#include "driverui/pages/testdata/docpage.h"
#include "driverui/pages/watermarks.h"

using namespace pagestest;

namespace {

// Drives two real tab pages through a property sheet and checks the settings afterwards. The sheet
// calls AddEntries to collect the page entries, the sheet hook plays the user on both tabs, and
// the idle hook plays the user in the dialog opened from the second one. Both hooks have to be set
// before CommonPropertySheetUIW, which returns only once OK has been pressed.
LONG AddEntries(PROPSHEETUI_INFO* info, LPARAM) {
  if (info->Reason == PROPSHEETUI_REASON_INIT) {
    auto* entries = reinterpret_cast<std::vector<PROPSHEETPAGEW>*>(info->lParamInit);
    for (PROPSHEETPAGEW& entry : *entries)
      info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_PROPSHEETPAGEW,
                            reinterpret_cast<LPARAM>(&entry), 0);
  }
  return 1;
}

class DocumentSheetTest : public DocPageTest {
 protected:
  void TearDown() override {
    // The hooks live outside the fixture and are cleared so that no later test runs them. The
    // pages go before the base TearDown because they were built over the context of fSheet.
    kvwin::SetSheetWindowUser(nullptr);
    kvwin::SetDialogIdleHook(nullptr);
    fPages.clear();
    DocPageTest::TearDown();
  }
  std::vector<std::unique_ptr<GPropertyPage>> fPages;
};

TEST_F(DocumentSheetTest, FinishingAndAWatermarkMadeInTheDialogReachTheSettings) {
  std::vector<PROPSHEETPAGEW> entries(2);
  std::vector<PageExtensionPageRecord> own(2);
  const PageBuilder builders[] = {BuildFinishingPage, BuildEffectsPage};
  for (size_t i = 0; i < 2; ++i) {
    // Each entry points at its record in own; both vectors have their full size from the start, so
    // these addresses stay valid.
    entries[i].lParam = reinterpret_cast<LPARAM>(&own[i]);
    fPages.emplace_back(builders[i](&entries[i], fSheet.fContext.get(), nullptr, 1));
  }
  kvwin::SetDialogIdleHook([](HWND dialog) {
    // The hook runs repeatedly. The first pass finds another text, types the name and moves the
    // focus away so the edit is left; a later pass finds "Urgent" and presses OK.
    if (kvwin::WindowText(GetDlgItem(dialog, 5006)) != u"Urgent") {
      kvwin::ClickButton(dialog, 5003);
      kvwin::TypeText(dialog, 5006, u"Urgent");
      kvwin::MoveFocus(dialog, 5002);
      return;
    }
    kvwin::ClickButton(dialog, IDOK);
  });
  kvwin::SetSheetWindowUser([](HWND sheet) {
    HWND finishing = kvwin::SheetPageWindow(sheet, 0);
    CheckDlgButton(finishing, 3011, BST_CHECKED);
    kvwin::ClickButton(finishing, 3011);
    ASSERT_TRUE(kvwin::ChooseListItem(finishing, 3025, u"Letter (Left Binding)"));
    kvwin::TypeText(finishing, 3015, u"4");
    ASSERT_TRUE(kvwin::SelectSheetPage(sheet, 1));  // the entry is taken on leaving
    HWND effects = kvwin::SheetPageWindow(sheet, 1);
    kvwin::ClickButton(effects, 6013);
    kvwin::PressSheetButton(sheet, IDOK);
  });
  // 99 differs from CPSUI_OK, so the check below shows that the call wrote a result.
  DWORD result = 99;
  ASSERT_EQ(
      1, CommonPropertySheetUIW(nullptr, AddEntries, reinterpret_cast<LPARAM>(&entries), &result));
  EXPECT_EQ(static_cast<DWORD>(CPSUI_OK), result);
  EXPECT_EQ(2, fSheet.Int(kvkeys::kDuplex));  // both sides in portrait
  EXPECT_EQ(1, fSheet.Int(kvkeys::kBooklet));
  EXPECT_EQ(1, fSheet.Int(kvkeys::kBookletPaperSize));
  EXPECT_EQ(4, Layout(kvkeys::kNUp));
  EXPECT_EQ(u"Urgent", String(kvkeys::kWatermarkSelected));
  EXPECT_EQ(999, fSheet.Int(1112));
  EXPECT_EQ(0, fSheet.Int(kvkeys::kWatermarkPages));
  // The records are compared in stored order, with the new one last and the unnamed one included;
  // the combo on the tab skips unnamed records and sorts.
  std::vector<std::u16string> names;
  for (MPersistentObject* record : WatermarkRecords(fSheet.fContext.get()))
    names.push_back(GWatermarkEditFeature::RecordName(record));
  EXPECT_EQ((std::vector<std::u16string>{u"", u"Confidential", u"SAMPLE", u"Draft", u"Urgent"}),
            names);
}

}  // namespace
