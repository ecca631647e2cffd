// The Effects tab played as a user: its dialog from the plug-in's template
// over a driver with Letter and A4, clicks, typing and scrolling as they
// are sent, and what they leave in the working device mode and the sheet's
// change messages.
#include "oem/oemui/effectspage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "oem/oemui/featurerules.h"
#include "oem/oemui/oemmodule.h"
#include "oem/oemui/optitems.h"
#include "oem/oemui/printercontext.h"
#include "oem/oemui/testitems.h"
#include "platform/spool/winspool.h"
#include "platform/unidrv/uniitems.h"
#include "platform/win32/base/module.h"
#include "platform/win32/gdi/screenpaint.h"
#include "platform/win32/resource/resource.h"
#include "platform/win32/window/comboex.h"
#include "platform/win32/window/commctrl.h"
#include "platform/win32/window/compstui.h"
#include "platform/win32/window/messagebox.h"
#include "platform/win32/window/scrollbar.h"
#include "platform/win32/window/windowansi.h"
#include "testing/testmachine.h"

void RegisterOemUiResources();

namespace {

std::vector<UINT> gSheetMessages;

LRESULT SheetStandIn(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == PSM_CHANGED || message == PSM_UNCHANGED) {
    gSheetMessages.push_back(message);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// Letter (id 1, 215.9 x 279.4 mm) and A4 (id 9, 210 x 297 mm).
struct Papers {
  WCHAR names[2 * 64] = {};
  WORD ids[2] = {1, 9};
  OemPoint sizes[2] = {{2159, 2794}, {2100, 2970}};
  Papers() {
    std::u16string letter = u"LETTER", a4 = u"A4";
    std::copy(letter.begin(), letter.end(), names);
    std::copy(a4.begin(), a4.end(), names + 64);
  }
};

class EffectsPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kvwin::ResetWindows();
    kvwin::ResetWindowSurfaces();
    RegisterOemUiResources();
    gSheetMessages.clear();
  }
  void TearDown() override {
    if (fPage) DestroyWindow(fPage);
    kvwin::ResetWindowSurfaces();
    kvwin::ResetWindows();
    KvSetProgramPath(u"");
  }
  void Open(std::vector<KvUniSetting> settings = {}, HANDLE printer = nullptr) {
    std::vector<KvUniFeature> features;
    features.push_back(Feature("", DMPUB_ORIENTATION, {"PORTRAIT", "LANDSCAPE"}));
    features.push_back(Feature("PaperSize", DMPUB_FORMNAME, {"LETTER", "A4"}));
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
    fPrinter.fPaperCount = 2;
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
    fContext.titleId = CEffectsPage::kTitleId;
    fRecord.lParam = reinterpret_cast<LPARAM>(&fContext);
    fSheetWindow =
        CreateWindowExW(0, u"#32770", u"", WS_POPUP, 0, 0, 0, 0, nullptr, 0, nullptr, nullptr);
    SetWindowLongPtrW(fSheetWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SheetStandIn));
    fPage = CreateDialogParamW(OemModuleInstance(), MAKEINTRESOURCEW(CEffectsPage::kTemplate),
                               fSheetWindow, fPageObject.Procedure(0),
                               reinterpret_cast<LPARAM>(&fRecord));
    ASSERT_NE(fPage, nullptr);
  }
  HWND Item(int id) { return GetDlgItem(fPage, id); }
  bool Checked(int id) { return SendMessageW(Item(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
  void Click(int id, bool turn = true) {
    if (turn) SendMessageW(Item(id), BM_SETCHECK, Checked(id) ? 0 : BST_CHECKED, 0);
    kvwin::ClickButton(fPage, id);
  }
  void Choose(int id, int index) {
    SendMessageW(Item(id), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessageW(fPage, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(Item(id)));
  }
  LONG Find(int id, const char16_t* text) {
    return static_cast<LONG>(SendMessageW(Item(id), CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                          reinterpret_cast<LPARAM>(text)));
  }
  std::u16string Text(int id) {
    WCHAR text[64] = {};
    GetWindowTextW(Item(id), text, 64);
    return text;
  }
  int Bar() { return static_cast<int>(SendMessageW(Item(kFxPercentBar), SBM_GETPOS, 0, 0)); }
  void Notify(UINT code) {
    NMHDR header{fSheetWindow, 0, code};
    SendMessageW(fPage, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
  }
  bool Visible(int id) { return IsWindowVisible(Item(id)) != FALSE; }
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
  INT_PTR fEditEnd = 0;
  OemPrivateDevmode& W() { return fRules.workingDevmode; }

  KvFreshMachine fMachine;
  std::unique_ptr<KvUniItems> fItems;
  CFeatureRules fRules;
  CEffectsPage fPageObject;
  PrinterContext fPrinter;
  Papers fPapers;
  PageContext fContext;
  PROPSHEETPAGEW fRecord{};
  OEMUIPSPARAM fSheet{};
  OemPrivateDevmode fSheetDm{};
  DEVMODEW fPublic{};
  SHORT fOrientation = 1;
  HWND fSheetWindow = nullptr, fPage = nullptr;
};

// The mode the tab opens in, from fit and percentage.
TEST_F(EffectsPageTest, TheTabOpensInTheModeOfTheDevmode) {
  struct Case {
    DWORD fit, percent;
    int mode, radio;
  } cases[] = {{0, 100, 0, kFxActualSize},
               {0, 150, 2, kFxPercentMode},
               {1, 100, 1, kFxFitOnto},
               {1, 150, 1, kFxFitOnto}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fit * 1000 + c.percent);
    if (fPage) DestroyWindow(fPage), fPage = nullptr;
    fSheetDm.fitToOtherSize = c.fit;
    fSheetDm.scalePercent = c.percent;
    Open();
    EXPECT_EQ(fPageObject.resizeMode, c.mode);
    for (int radio : {kFxActualSize, kFxFitOnto, kFxPercentMode})
      EXPECT_EQ(Checked(radio), radio == c.radio) << radio;
    EXPECT_EQ(IsWindowEnabled(Item(kFxTargetPaper)) != FALSE, c.mode == 1);
    EXPECT_EQ(IsWindowEnabled(Item(kFxPercent)) != FALSE, c.mode == 2);
    EXPECT_EQ(IsWindowEnabled(Item(kFxPercentBar)) != FALSE, c.mode == 2);
  }
}

// Typing into the percentage and leaving it: too small rises to 25 when
// the field is left, too large falls to 400 at once, letters give 100, and
// an empty field takes back the devmode's percentage.
TEST_F(EffectsPageTest, ThePercentageKeepsWithinItsLimits) {
  fSheetDm.scalePercent = 150;
  Open();
  struct Case {
    const char16_t* typed;
    const char16_t* shown;
    DWORD percent;
  } cases[] = {{u"5", u"25", 25},  {u"999", u"400", 400}, {u"ab", u"100", 100},
               {u"", u"100", 100}, {u"80", u"80", 80},    {u"400", u"400", 400}};
  for (const Case& c : cases) {
    kvwin::TypeText(fPage, kFxPercent, c.typed);
    kvwin::MoveFocus(fPage, kFxPercentBar);
    EXPECT_EQ(Text(kFxPercent), c.shown) << KvToUtf8(c.typed);
    EXPECT_EQ(W().scalePercent, c.percent) << KvToUtf8(c.typed);
    EXPECT_EQ(Bar(), static_cast<int>(c.percent)) << KvToUtf8(c.typed);
  }
  EXPECT_EQ(gSheetMessages.back(), static_cast<UINT>(PSM_CHANGED));
}

// The bar's range ends at 409 with a page of 10, so no action takes it
// past 400 or below 25; its position goes into the edit and the devmode.
TEST_F(EffectsPageTest, TheBarMovesWithinTwentyFiveToFourHundred) {
  fSheetDm.scalePercent = 395;
  Open();
  struct Case {
    WORD code;
    int position, expected;
  } cases[] = {{SB_PAGERIGHT, 0, 400}, {SB_LINERIGHT, 0, 400},   {SB_LINELEFT, 0, 399},
               {SB_PAGELEFT, 0, 389},  {SB_LEFT, 0, 25},         {SB_LINELEFT, 0, 25},
               {SB_RIGHT, 0, 400},     {SB_THUMBTRACK, 120, 120}};
  for (const Case& c : cases) {
    SendMessageW(fPage, WM_HSCROLL, MAKEWPARAM(c.code, static_cast<WORD>(c.position)),
                 reinterpret_cast<LPARAM>(Item(kFxPercentBar)));
    EXPECT_EQ(Bar(), c.expected) << c.code;
    EXPECT_EQ(W().scalePercent, static_cast<DWORD>(c.expected)) << c.code;
  }
  EXPECT_EQ(Text(kFxPercent), u"120");
}

// Letter as the document's paper onto A4: 97 percent, the factor 0.97267
// in single precision; with Scale to Fit off the factor is 1.
TEST_F(EffectsPageTest, LetterOntoA4FitsAtNinetySevenPercent) {
  Open();
  Click(kFxFitOnto);
  ASSERT_EQ(fPageObject.resizeMode, 1);
  Choose(kFxTargetPaper, Find(kFxTargetPaper, u"A4"));
  Click(kFxScaleToFit);
  EXPECT_EQ(Text(kFxPercent), u"97");
  EXPECT_EQ(fPageObject.FitPercent(fContext), 97);
  Notify(PSN_KILLACTIVE);
  EXPECT_EQ(W().fitToOtherSize, 1u);
  EXPECT_EQ(W().fitPaperSize, 9u);
  EXPECT_EQ(W().scaleToFit, 1u);
  EXPECT_EQ(W().scaleFactor, 2100.0f / 2159.0f);
  EXPECT_NEAR(W().scaleFactor, 0.97267f, 1e-5f);
  Click(kFxScaleToFit);
  Notify(PSN_KILLACTIVE);
  EXPECT_EQ(W().scaleToFit, 0u);
  EXPECT_EQ(W().scaleFactor, 1.0f);
  // A paper of unknown size fits at 100 and leaves the factor 1.
  fPapers.sizes[1] = {0, 0};
  EXPECT_EQ(fPageObject.FitPercent(fContext), 100);
}

// The diagonal on Letter: 52 degrees in portrait, 37 in landscape, 52 for
// an unknown paper.
TEST_F(EffectsPageTest, TheDiagonalAngleFollowsPaperAndOrientation) {
  struct Case {
    SHORT orientation;
    short paper;
    LONG angle;
  } cases[] = {{1, 1, 52}, {2, 1, 37}, {1, 70, 52}};
  for (const Case& c : cases) {
    if (fPage) DestroyWindow(fPage), fPage = nullptr;
    fOrientation = c.orientation;
    fPublic.dmPaperSize = c.paper;
    Open();
    fPublic.dmPaperSize = c.paper;
    fPageObject.ComputeDiagonalAngle(fContext);
    EXPECT_EQ(fPageObject.Watermarks().diagonalAngle, c.angle) << c.orientation << " " << c.paper;
  }
}

// Leaving the tab with 2 pages a sheet and booklet off forces 100 percent,
// fit off and the document's paper as the target.
TEST_F(EffectsPageTest, PagesPerSheetForceTheNormalSizeWhenTheTabIsLeft) {
  fSheetDm.nupChoice = 2;
  fSheetDm.scalePercent = 150;
  Open();
  W().nupChoice = 2;
  Notify(PSN_KILLACTIVE);
  EXPECT_EQ(W().scalePercent, 100u);
  EXPECT_EQ(W().fitToOtherSize, 0u);
  EXPECT_EQ(W().fitPaperSize, 1u);
  EXPECT_EQ(fSheetDm.startTab, CEffectsPage::kTitleId);
}

// Choosing print-document-on with 4 pages a sheet sets 1 and page order
// 0 unless a booklet is on; actual size switches the booklet off.
TEST_F(EffectsPageTest, ResizingEndsPagesPerSheetAndBooklets) {
  Open();
  W().nupChoice = 4;
  W().nupPageOrder = 2;
  Click(kFxFitOnto);
  EXPECT_EQ(W().nupChoice, 1u);
  EXPECT_EQ(W().nupPageOrder, 0u);
  W().nupChoice = 2;
  W().booklet = 1;
  Click(kFxFitOnto);
  EXPECT_EQ(W().nupChoice, 2u);
  EXPECT_FALSE(IsWindowEnabled(Item(kFxScaleToFit)));
  Click(kFxActualSize);
  EXPECT_EQ(W().booklet, 0u);
  EXPECT_EQ(W().fitToOtherSize, 0u);
  EXPECT_EQ(W().scalePercent, 100u);
}

// A watermark other than none enables First Page Only and switches poster
// printing off; none unchecks and disables it.
TEST_F(EffectsPageTest, ChoosingAWatermarkEndsPosterPrinting) {
  Open();
  const LONG confidential = Find(kFxWatermark, u"Confidential");
  ASSERT_GE(confidential, 0);
  Choose(kFxWatermark, confidential);
  EXPECT_EQ(OemFieldText(W().wmName), u"Confidential");
  EXPECT_EQ(W().wmSelected, 1u);
  EXPECT_EQ(W().reserved1744, static_cast<DWORD>(confidential));
  EXPECT_TRUE(IsWindowEnabled(Item(kFxFirstPageOnly)));
  OPTITEM* poster = nullptr;
  ASSERT_EQ(FindOptItemByKeyword(fItems->Param(), u"KVPosterPrinting", &poster), kOptionDone);
  EXPECT_EQ(poster->Sel, 0);
  Click(kFxFirstPageOnly);
  EXPECT_EQ(W().wmFirstPageOnly, 1u);
  Choose(kFxWatermark, Find(kFxWatermark, fPageObject.Watermarks().noneText.c_str()));
  EXPECT_EQ(W().wmSelected, 0u);
  EXPECT_FALSE(Checked(kFxFirstPageOnly));
  EXPECT_FALSE(IsWindowEnabled(Item(kFxFirstPageOnly)));
}

// Edit, and with it the pool's save at apply, is offered on a local
// printer or inside the shell; "KVNWatermark" hides the whole group.
TEST_F(EffectsPageTest, EditIsOfferedOnALocalPrinterOrInTheShell) {
  HANDLE local = OpenOfficePrinter();
  ASSERT_NE(local, nullptr);
  struct Case {
    HANDLE printer;
    const char16_t* program;
    bool noWatermarks, group, edit;
  } cases[] = {{local, u"C:\\Tools\\app.exe", false, true, true},
               {nullptr, u"C:\\Tools\\app.exe", false, true, false},
               {nullptr, u"C:\\Windows\\EXPLORER.EXE", false, true, true},
               {nullptr, u"C:\\Windows\\Explorer.exe,1", false, true, false},
               {local, u"C:\\Tools\\app.exe", true, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(KvToUtf8(c.program));
    if (fPage) DestroyWindow(fPage), fPage = nullptr;
    KvSetProgramPath(c.program);
    std::vector<KvUniSetting> settings;
    if (c.noWatermarks) settings.push_back({"KVNWatermark", "Installed"});
    Open(settings, c.printer);
    EXPECT_EQ(Visible(kFxWatermark), c.group);
    EXPECT_EQ(Visible(kFxWatermarkGroup), c.group);
    EXPECT_EQ(Visible(kFxFirstPageOnly), c.group);
    EXPECT_EQ(Visible(kFxEdit), c.edit);
    EXPECT_EQ(fPageObject.WatermarkListChanged() != FALSE, c.edit);
  }
  ClosePrinter(local);
}

// In the details dialog, typing over "Draft" renames it with its text;
// the name of another entry takes the first free number, and with all 29
// numbers taken the entry keeps its name; OK makes it the job's watermark.
TEST_F(EffectsPageTest, TypingAMessageRenamesTheEntry) {
  Open({}, OpenOfficePrinter());
  Choose(kFxWatermark, Find(kFxWatermark, u"Draft"));
  Details([&](HWND dialog) {
    kvwin::TypeText(dialog, kWmMessage, u"Final");
    EXPECT_NE(Entry(u"Final"), nullptr);
    EXPECT_EQ(Entry(u"Draft"), nullptr);
    kvwin::TypeText(dialog, kWmMessage, u"Confidential");
    EXPECT_EQ(Names(dialog),
              (std::vector<std::u16string>{u" [none]", u"Confidential", u"Confidential #2"}));
    ASSERT_NE(Entry(u"Confidential #2"), nullptr);
    EXPECT_EQ(Entry(u"Confidential #2")->text, u"Confidential");
    kvwin::ClickButton(dialog, IDOK);
  });
  EXPECT_EQ(OemFieldText(W().wmName), u"Confidential #2");
  EXPECT_EQ(OemFieldText(W().wmText), u"Confidential");
  EXPECT_EQ(W().wmSelected, 1u);
  EXPECT_EQ(Find(kFxWatermark, u"Confidential #2"),
            static_cast<LONG>(SendMessageW(Item(kFxWatermark), CB_GETCURSEL, 0, 0)));
  EXPECT_EQ(gSheetMessages.back(), static_cast<UINT>(PSM_CHANGED));
  // Every number of "Draft" taken: typing "Draft" over "Final" changes
  // nothing rather than give two entries one name.
  CWatermarkEditor& list = fPageObject.Watermarks();
  for (const char16_t* name : {u"Draft", u"Final"}) list.AppendEntry()->name = name;
  for (int n = 2; n <= 30; ++n)
    list.AppendEntry()->name = u"Draft #" + KvFromUtf8(std::to_string(n));
  Choose(kFxWatermark, Find(kFxWatermark, u"Final"));
  Details([&](HWND dialog) {
    Pick(dialog, u"Final");
    kvwin::TypeText(dialog, kWmMessage, u"Draft");
    EXPECT_NE(Entry(u"Final"), nullptr);
    size_t drafts = 0;
    for (const WatermarkEntry& e : list.entries) drafts += e.name == u"Draft";
    EXPECT_EQ(drafts, 1u);
    kvwin::ClickButton(dialog, IDCANCEL);
  });
}

// New adds the first free untitled name with its message, up to 31
// entries; Cancel takes back the new entry but keeps an earlier rename.
TEST_F(EffectsPageTest, NewAddsAnUntitledEntryUntilTheListIsFull) {
  Open({}, OpenOfficePrinter());
  Choose(kFxWatermark, Find(kFxWatermark, u"Draft"));
  fEditEnd = Details([&](HWND dialog) {
    kvwin::TypeText(dialog, kWmMessage, u"Final");
    kvwin::ClickButton(dialog, kWmNew);
    ASSERT_NE(Entry(u"Untitled"), nullptr);
    EXPECT_EQ(Entry(u"Untitled")->text, u"Untitled");
    EXPECT_EQ(kvwin::WindowText(GetDlgItem(dialog, kWmMessage)), u"Untitled");
    kvwin::ClickButton(dialog, IDCANCEL);
  });
  EXPECT_EQ(Entry(u"Untitled"), nullptr);
  EXPECT_NE(Entry(u"Final"), nullptr);
  CWatermarkEditor& list = fPageObject.Watermarks();
  while (list.CountEntries() < 30)
    list.AppendEntry()->name = u"Extra " + KvFromUtf8(std::to_string(list.CountEntries()));
  kvwin::ResetMessageBoxes();
  Details([&](HWND dialog) {
    kvwin::ClickButton(dialog, kWmNew);  // the 31st
    EXPECT_EQ(list.CountEntries(), 31u);
    kvwin::ClickButton(dialog, kWmNew);
    EXPECT_EQ(list.CountEntries(), 31u);
    kvwin::ClickButton(dialog, IDOK);
  });
  ASSERT_EQ(kvwin::MessageBoxRecords().size(), 1u);
  EXPECT_EQ(kvwin::MessageBoxRecords()[0].caption, u"Watermark Details");
  EXPECT_NE(kvwin::MessageBoxRecords()[0].text.find(u"maximum number of watermarks"),
            std::u16string::npos);
}

// A read-only entry is shown but cannot be edited or deleted; the
// attribute edits keep their limits, and OK carries them into the job.
TEST_F(EffectsPageTest, TheDetailsKeepTheirLimitsAndReadOnlyEntries) {
  Open({}, OpenOfficePrinter());
  Entry(u"Confidential")->flags = kWatermarkReadOnly;
  Choose(kFxWatermark, Find(kFxWatermark, u"Confidential"));
  Details([&](HWND dialog) {
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, kWmDelete)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, kWmMessage)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, kWmSize)));
    Pick(dialog, u"Draft");
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, kWmDelete)));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, kWmSize)));
    kvwin::ClickButton(dialog, kWmCustom);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, kWmAngle)));
    struct Case {
      int id;
      const char16_t* typed;
      const char16_t* shown;
    } cases[] = {{kWmSize, u"5000", u"500"},
                 {kWmSize, u"12", u"12"},
                 {kWmAngle, u"720", u"360"},
                 {kWmAngle, u"x", u"360"},
                 {kWmAngle, u"45", u"45"}};
    for (const Case& c : cases) {
      kvwin::TypeText(dialog, c.id, c.typed);
      EXPECT_EQ(kvwin::WindowText(GetDlgItem(dialog, c.id)), c.shown) << KvToUtf8(c.typed);
    }
    kvwin::Spin(dialog, kWmSizeSpin, 1);  // the up-down writes into its edit
    EXPECT_EQ(kvwin::WindowText(GetDlgItem(dialog, kWmSize)), u"13");
    kvwin::TypeText(dialog, kWmSize, u"");
    kvwin::MoveFocus(dialog, kWmMessage);  // an emptied size takes the entry's back
    EXPECT_EQ(kvwin::WindowText(GetDlgItem(dialog, kWmSize)), u"80");
    kvwin::ClickButton(dialog, IDOK);
  });
  EXPECT_EQ(OemFieldText(W().wmName), u"Draft");
  EXPECT_EQ(W().wmDirection, 2u);
  EXPECT_EQ(W().wmAngle, 45u);
  EXPECT_EQ(W().wmFontSize, 80u);
}

// The colour list shows a swatch with each colour, and grey alone on a
// device that prints in grey.
TEST_F(EffectsPageTest, TheColourListShowsSwatches) {
  Open({}, OpenOfficePrinter());
  for (DWORD mode : {2u, 1u}) {
    W().colorMode = mode;
    Details([&](HWND dialog) {
      HWND colours = GetDlgItem(dialog, kWmColour);
      EXPECT_EQ(kvwin::WindowClass(colours), u"ComboBoxEx32");
      const LRESULT count = SendMessageW(colours, CB_GETCOUNT, 0, 0);
      EXPECT_EQ(count, mode == 1 ? 1 : 7);
      auto* images = reinterpret_cast<HIMAGELIST>(SendMessageW(colours, CBEM_GETIMAGELIST, 0, 0));
      EXPECT_EQ(ImageList_GetImageCount(images), static_cast<int>(count));
      WCHAR text[32] = {};
      COMBOBOXEXITEMW item{CBEIF_TEXT, static_cast<intptr_t>(count - 1), text, 32, 0, 0, 0, 0, 0};
      ASSERT_TRUE(SendMessageW(colours, CBEM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)));
      EXPECT_EQ(std::u16string(text), mode == 1 ? u"Gray" : u"Magenta");
      EXPECT_EQ(item.iImage, static_cast<int>(count - 1));
      kvwin::ClickButton(dialog, IDCANCEL);
    });
  }
}

// Delete asks first; the entry goes from the list, the none entry shows.
TEST_F(EffectsPageTest, DeleteAsksAndRemovesTheEntry) {
  Open({}, OpenOfficePrinter());
  Choose(kFxWatermark, Find(kFxWatermark, u"Draft"));
  Details([&](HWND dialog) {
    kvwin::QueueMessageBoxAnswer(IDCANCEL);
    kvwin::ClickButton(dialog, kWmDelete);
    EXPECT_NE(Entry(u"Draft"), nullptr);
    kvwin::QueueMessageBoxAnswer(IDOK);
    kvwin::ClickButton(dialog, kWmDelete);
    EXPECT_EQ(Entry(u"Draft"), nullptr);
    EXPECT_EQ(Names(dialog), (std::vector<std::u16string>{u" [none]", u"Confidential"}));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, kWmDelete)));
    kvwin::ClickButton(dialog, IDCANCEL);
  });
  // The devmode's watermark is gone: First Page Only goes off.
  EXPECT_FALSE(IsWindowEnabled(Item(kFxFirstPageOnly)));
  EXPECT_EQ(W().wmSelected, 0u);
}

// A message before the page's context is kept finds nothing.
TEST_F(EffectsPageTest, AMessageWithoutContextIsInvalid) {
  HWND bare =
      CreateWindowExW(0, u"#32770", u"", WS_POPUP, 0, 0, 0, 0, nullptr, 0, nullptr, nullptr);
  SetLastError(0);
  EXPECT_EQ(CEffectsPage::EffectsPageProc(bare, WM_COMMAND, 0, 0), FALSE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
  DestroyWindow(bare);
}

}  // namespace
