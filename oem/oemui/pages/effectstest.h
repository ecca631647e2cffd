// The Effects tab's tests and those of its watermark details dialog share
// this fixture: the tab's dialog from the plug-in's template over a driver
// with Letter and A4 and a watermark list of " [none]", "Confidential" and
// "Draft", with what a user does to it and its details dialog.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "oem/oemui/effectspage.h"
#include "oem/oemui/featurerules.h"
#include "oem/oemui/oemui.h"
#include "oem/oemui/optitems.h"
#include "oem/oemui/pages/pagetest.h"
#include "oem/oemui/printercontext.h"
#include "oem/oemui/testitems.h"
#include "oem/oemui/xmlrules.h"
#include "platform/spool/winspool.h"
#include "platform/unidrv/uniitems.h"
#include "platform/win32/base/module.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/gdi/screenpaint.h"
#include "platform/win32/window/commctrl.h"
#include "platform/win32/window/scrollbar.h"
#include "platform/win32/window/winuser.h"
#include "testing/testmachine.h"

void RegisterOemUiResources();

// The configuration locks `setting` of the printer's printing settings.
inline bool LockSetting(HANDLE printer, const char16_t* setting) {
  const std::u16string lock = u"Lock";
  return SetPrinterDataExW(printer, u"CFXLockData\\Printing", setting, REG_SZ,
                           reinterpret_cast<const BYTE*>(lock.c_str()),
                           static_cast<DWORD>((lock.size() + 1) * 2)) == ERROR_SUCCESS;
}

// Letter (id 1, 215.9 x 279.4 mm) and A4 (id 9, 210 x 297 mm); tests of
// large paper add Tabloid (id 3, 279.4 x 431.8 mm) and the C-size sheet
// (id 24, 431.8 x 558.8 mm).
struct EffectsPapers {
  WCHAR names[4 * 64] = {};
  WORD ids[4] = {1, 9, 3, 24};
  OemPoint sizes[4] = {{2159, 2794}, {2100, 2970}, {2794, 4318}, {4318, 5588}};
  EffectsPapers() {
    const char16_t* const shown[] = {u"LETTER", u"A4", u"TABLOID", u"C SIZE SHEET"};
    for (int i = 0; i < 4; ++i)
      std::copy_n(shown[i], std::char_traits<char16_t>::length(shown[i]), names + i * 64);
  }
};

class EffectsPageTest : public ::testing::Test, protected pagetest::PageWindows {
 protected:
  void SetUp() override {
    kvwin::ResetWindows();
    kvwin::ResetWindowSurfaces();
    kvwin::ClearWinHelpCalls();
    RegisterOemUiResources();
  }
  void TearDown() override {
    if (fPage) DestroyWindow(fPage);
    kvwin::ResetWindowSurfaces();
    kvwin::ResetWindows();
    KvSetProgramPath(u"");
  }
  // The tab over the orientation, form and poster features, `features`
  // and the driver's `settings`, on `printer` (none: a printer shared from
  // another machine).
  void Open(std::vector<KvUniSetting> settings = {}, HANDLE printer = nullptr,
            std::vector<KvUniFeature> features = {}) {
    features.push_back(Feature("", DMPUB_ORIENTATION, {"PORTRAIT", "LANDSCAPE"}));
    features.push_back(Feature("PaperSize", DMPUB_FORMNAME, fForms, fFormSelection));
    features.push_back(Feature("KVPosterPrinting", DMPUB_NONE, {"FALSE", "TRUE"}, 1));
    fItems = std::make_unique<KvUniItems>(std::move(features), std::vector<KvUniConstraint>{},
                                          std::move(settings));
    fSheetDm.printPathLevel = 3;
    fSheetDm.orientation = fOrientation;
    fSheetDm.nupChoice = 1;
    if (fSheetDm.scalePercent == 0) fSheetDm.scalePercent = 100;
    fItems->Param()->pOEMDM = &fSheetDm;
    fItems->Param()->pPublicDM = &fPublic;
    fItems->Param()->hPrinter = printer;
    fRules.sheetParam = fItems->Param();
    fRules.workingDevmode = fSheetDm;
    fPublic.dmPaperSize = 1;
    fSheet.pOEMDM = &fSheetDm;
    fSheet.pPublicDM = &fPublic;
    fSheet.hPrinter = printer;
    fPrinter.fPaperNames = fPapers.names;
    fPrinter.fPaperIds = fPapers.ids;
    fPrinter.fPaperSizes = fPapers.sizes;
    fPrinter.fPaperCount = fPaperCount;
    fPageObject.Attach(&fSheet, nullptr, 2, &fRules.workingDevmode);
    CWatermarkEditor& list = fPageObject.Watermarks();
    list.FreeLists();
    for (const char16_t* name : {u" [none]", u"Confidential", u"Draft"}) {
      WatermarkEntry* e = list.AppendEntry();
      e->name = e->text = name;
      e->font = u"Arial";
      e->size = 80;
      e->flags = kWatermarkEditable;
    }
    fContext.page = &fPageObject;
    fContext.featureRules = &fRules;
    fContext.printer = &fPrinter;
    fContext.preview = &fPreview;
    fContext.xmlRules = &fXmlRules;
    fContext.titleId = CEffectsPage::kTitleId;
    fContext.ui = &fUi;
    fRecord.lParam = reinterpret_cast<LPARAM>(&fContext);
    CreatePage(fPageObject.Procedure(0), CEffectsPage::kTemplate, &fRecord);
    ASSERT_NE(fPage, nullptr);
  }
  void Reopen(std::vector<KvUniSetting> settings = {}, HANDLE printer = nullptr) {
    if (fPage) DestroyWindow(fPage), fPage = nullptr;
    Open(std::move(settings), printer);
  }
  // A click on a button; a check box or radio turns first.
  void Click(int id, bool turn = true) {
    if (turn) SendMessageW(Item(id), BM_SETCHECK, Checked(id) ? 0 : BST_CHECKED, 0);
    kvwin::ClickButton(fPage, id);
  }
  LONG Find(int id, const char16_t* text) {
    return static_cast<LONG>(SendMessageW(Item(id), CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                          reinterpret_cast<LPARAM>(text)));
  }
  LONG Selected(int id) { return static_cast<LONG>(SendMessageW(Item(id), CB_GETCURSEL, 0, 0)); }
  std::u16string Text(int id) { return kvwin::WindowText(Item(id)); }
  int Bar() { return static_cast<int>(SendMessageW(Item(kFxPercentBar), SBM_GETPOS, 0, 0)); }
  bool Visible(int id) { return IsWindowVisible(Item(id)) != FALSE; }
  UINT LastSheetMessage() {
    return pagetest::SheetMessages().empty() ? 0 : pagetest::SheetMessages().back();
  }
  // The driver item of `keyword`.
  OPTITEM* DriverItem(const char16_t* keyword) {
    OPTITEM* item = nullptr;
    return FindOptItemByKeyword(fItems->Param(), keyword, &item) == kOptionDone ? item : nullptr;
  }
  // Edit, with `steps` played in the details dialog, which they end.
  INT_PTR Details(const std::function<void(HWND)>& steps) {
    bool played = false;
    kvwin::SetDialogIdleHook([&](HWND dialog) {
      if (played) return;
      played = true;
      steps(dialog);
    });
    kvwin::ClickButton(fPage, kFxEdit);
    kvwin::SetDialogIdleHook(nullptr);
    return fEditEnd;
  }
  std::vector<std::u16string> Names(HWND dialog) {
    std::vector<std::u16string> names;
    HWND list = GetDlgItem(dialog, kWmList);
    const LRESULT n = SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
      WCHAR text[300] = {};
      SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      names.push_back(text);
    }
    return names;
  }
  static void Pick(HWND dialog, const char16_t* name) {
    ASSERT_TRUE(kvwin::ChooseListBoxItem(dialog, kWmList, name)) << KvToUtf8(name);
  }
  WatermarkEntry* Entry(const char16_t* name) { return fPageObject.Watermarks().FindEntry(name); }
  OemPrivateDevmode& W() { return fRules.workingDevmode; }

  INT_PTR fEditEnd = 0;
  KvFreshMachine fMachine;
  std::unique_ptr<KvUniItems> fItems;
  CFeatureRules fRules;
  CXmlRules fXmlRules;
  CEffectsPage fPageObject;
  COemUI fUi;  // keeps the plug-in's poster flag
  CPreview fPreview;
  PrinterContext fPrinter;
  EffectsPapers fPapers;
  PageContext fContext;
  PROPSHEETPAGEW fRecord{};
  OEMUIPSPARAM fSheet{};
  OemPrivateDevmode fSheetDm{};
  DEVMODEW fPublic{};
  SHORT fOrientation = 1;
  std::vector<std::string> fForms = {"LETTER", "A4"};
  LONG fFormSelection = 0;
  DWORD fPaperCount = 2;
};
