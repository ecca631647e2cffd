// The Effects tab played as a user: its dialog from the plug-in's template
// over a driver with Letter and A4, clicks, typing and scrolling as they
// are sent, and what they leave in the working device mode, the driver's
// items and the sheet's change messages.
#include "oem/oemui/effectspage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "oem/oemui/pages/effectstest.h"
#include "oem/oemui/pages/poolstore.h"
#include "platform/win32/window/compstui.h"

namespace {

std::u16string TestFile(const char* name) {
  const char* dir = std::getenv("KV_TESTDATA");
  return KvFromUtf8(std::string(dir ? dir : "testdata") + "/" + name);
}

std::u16string ComboText(HWND combo, LRESULT index) {
  WCHAR text[128] = {};
  SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
  return text;
}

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
  EXPECT_EQ(LastSheetMessage(), static_cast<UINT>(PSM_CHANGED));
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

// Resizing by a percentage while a poster is set ends the poster, on one
// page a sheet too; without the flag one page a sheet keeps the poster item.
TEST_F(EffectsPageTest, ResizingEndsAPoster) {
  for (int radio : {kFxPercentMode}) {
    for (bool flag : {false, true}) {
      SCOPED_TRACE(testing::Message() << radio << " flag " << flag);
      if (fPage) DestroyWindow(fPage), fPage = nullptr;
      Open();
      OPTITEM* poster = nullptr;
      ASSERT_EQ(FindOptItemByKeyword(fItems->Param(), u"KVPosterPrinting", &poster), kOptionDone);
      const LONG posterOn = poster->Sel;
      ASSERT_NE(posterOn, 0);
      W().nupChoice = 1;
      fUi.FinishingPage().fPoster = flag ? TRUE : FALSE;
      Click(radio);
      EXPECT_EQ(poster->Sel, flag ? 0 : posterOn);
      EXPECT_FALSE(fUi.FinishingPage().fPoster);
    }
  }
}

// A watermark other than none enables First Page Only and, while a poster
// is set, switches poster printing off; none unchecks and disables it.
TEST_F(EffectsPageTest, ChoosingAWatermarkEndsPosterPrinting) {
  Open();
  OPTITEM* poster = nullptr;
  ASSERT_EQ(FindOptItemByKeyword(fItems->Param(), u"KVPosterPrinting", &poster), kOptionDone);
  const LONG posterOn = poster->Sel;
  ASSERT_NE(posterOn, 0);
  const LONG draft = Find(kFxWatermark, u"Draft");
  ASSERT_GE(draft, 0);
  Choose(kFxWatermark, draft);
  EXPECT_EQ(poster->Sel, posterOn) << "no poster flag: the poster item stays";
  fUi.FinishingPage().fPoster = TRUE;
  const LONG confidential = Find(kFxWatermark, u"Confidential");
  ASSERT_GE(confidential, 0);
  Choose(kFxWatermark, confidential);
  EXPECT_EQ(OemFieldText(W().wmName), u"Confidential");
  EXPECT_EQ(W().wmSelected, 1u);
  EXPECT_EQ(W().reserved1744, static_cast<DWORD>(confidential));
  EXPECT_TRUE(IsWindowEnabled(Item(kFxFirstPageOnly)));
  EXPECT_EQ(poster->Sel, 0);
  EXPECT_FALSE(fUi.FinishingPage().fPoster);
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

// A printer the machine does not hold locally (its handle gives no
// printer record) offers Edit only inside the shell; outside it the
// sheet's apply writes no watermark pool, although the printer's name
// would open it for writing.
TEST_F(EffectsPageTest, ASharedPrinterOutsideTheShellSavesNoWatermarks) {
  HANDLE office = OpenOfficePrinter();
  ASSERT_NE(office, nullptr);
  std::u16string name = u"Office";
  for (const bool shell : {false, true}) {
    SCOPED_TRACE(shell);
    KvSetProgramPath(shell ? u"C:\\Windows\\explorer.exe" : u"C:\\Tools\\app.exe");
    Reopen();
    fItems->Param()->pPrinterName = name.data();
    fPageObject.Initialize(&fPreview, &fRules, &fPrinter);
    EXPECT_EQ(Visible(kFxEdit), shell);
    EXPECT_EQ(fPageObject.WatermarkListChanged() != FALSE, shell);
    fPageObject.SaveWatermarkPool();
    EXPECT_EQ(ReadPrinterPoolValues(office, kWatermarkPoolKey).empty(), !shell);
  }
  ClosePrinter(office);
}

// Entering the tab with a duplex unit and manual two-sided printing both
// offered turns a two-sided job into one printed by hand (the driver's
// duplex item to one-sided, the manual item on); leaving it puts the
// duplex item back in line with the devmode. With either feature missing,
// a one-sided job or one already manual, entering changes nothing, and
// leaving touches neither item.
TEST_F(EffectsPageTest, EnteringTheTabTurnsTwoSidedPrintingManual) {
  struct Case {
    bool unit, manual;
    SHORT duplex;
    DWORD manualFlag;
    LONG duplexOnEntry, manualOnEntry, duplexOnLeave;
    DWORD flagOnLeave;
  } cases[] = {{true, true, 2, 0, 0, 1, 1, 0},  {true, true, 1, 0, 0, 0, 0, 0},
               {true, true, 2, 1, 0, 0, 1, 0},  {true, false, 3, 0, 0, 0, 0, 0},
               {false, true, 2, 0, 0, 0, 0, 0}, {false, true, 2, 1, 0, 0, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.unit << c.manual << " duplex " << c.duplex << " manual " << c.manualFlag);
    if (fPage) DestroyWindow(fPage), fPage = nullptr;
    std::vector<KvUniSetting> settings;
    if (c.unit) settings.push_back({"DuplexUnit", "Installed"});
    if (c.manual) settings.push_back({"ManualDuplex", "Installed"});
    fSheetDm.duplex = c.duplex;
    fSheetDm.manualDuplex = c.manualFlag;
    Open(settings, nullptr,
         {Feature("Duplex", DMPUB_DUPLEX, {"NONE", "VERTICAL", "HORIZONTAL"}),
          Feature("KVPrintOnBothSidesManually", DMPUB_NONE, {"FALSE", "TRUE"})});
    OPTITEM* duplex = DriverItem(u"Duplex");
    OPTITEM* manual = DriverItem(u"KVPrintOnBothSidesManually");
    ASSERT_TRUE(duplex && manual);
    Notify(PSN_SETACTIVE);
    EXPECT_EQ(duplex->Sel, c.duplexOnEntry);
    EXPECT_EQ(manual->Sel, c.manualOnEntry);
    Notify(PSN_KILLACTIVE);
    EXPECT_EQ(duplex->Sel, c.duplexOnLeave);
    EXPECT_EQ(W().manualDuplex, c.flagOnLeave);
  }
}

// Banner or borderless paper fitted onto another size, borderless, banner
// or too large paper at a percentage, and too large paper at actual size
// turn the driver's form to Letter and run Letter's helper-file macros:
// "PaperSize" ones, "PageSize" ones for PostScript. Other paper keeps its
// form.
TEST_F(EffectsPageTest, PaperThatCannotBeScaledTurnsToLetterWithItsMacros) {
  const std::vector<KvUniSetting> large = {{"ScaleFromLargePaper", "Installed"},
                                           {"ActualCustomRange", "216000_280000"}};
  struct Case {
    const char* form;
    int click;
    bool tooLarge, postScript;
    LONG formAfter;
    DWORD posterFlags;
  } cases[] = {{"KV_BANNER_8X36", kFxFitOnto, false, false, 0, OPTIF_HIDE},
               {"KV_BORDERLESS_LETTER", kFxPercentMode, false, false, 0, OPTIF_HIDE},
               {"KV_BANNER_8X36", kFxPercentMode, false, false, 0, OPTIF_HIDE},
               {"KV_BANNER_8X36", kFxActualSize, false, false, 2, 0},
               {"A4", kFxActualSize, true, false, 0, OPTIF_HIDE},
               {"A4", kFxPercentMode, true, true, 0, OPTIF_DISABLED},
               {"A4", kFxFitOnto, true, false, 1, 0},
               {"A4", kFxPercentMode, false, false, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.form << " click " << c.click << " large " << c.tooLarge);
    if (fPage) DestroyWindow(fPage), fPage = nullptr;
    fForms = {"LETTER", "A4", c.form};
    fFormSelection = c.tooLarge || std::string(c.form) == "A4" ? 1 : 2;
    fSheetDm.pdlType = c.postScript ? PDL_PS : PDL_PCL6;
    ASSERT_EQ(fXmlRules.file.Load(TestFile("letter_rules.xml").c_str()), 1);
    Open(c.tooLarge ? large : std::vector<KvUniSetting>{});
    OPTITEM* poster = DriverItem(u"KVPosterPrinting");
    ASSERT_NE(poster, nullptr);
    poster->Flags = 0;
    Click(c.click);
    OPTITEM* form = nullptr;
    ASSERT_EQ(FindOptItemByDMPubId(fItems->Param(), DMPUB_FORMNAME, -1, &form), kOptionDone);
    EXPECT_EQ(form->Sel, c.formAfter);
    EXPECT_EQ(poster->Flags & (OPTIF_HIDE | OPTIF_DISABLED), c.posterFlags);
  }
}

// A paper beyond the printable maximum leaves the target list, and the
// refresh before the sheet fits it onto another size; the list shows the
// devmode's target paper, else Tabloid for a C-size sheet.
TEST_F(EffectsPageTest, ALargePaperIsFittedOntoTheTargetItCanTake) {
  const std::vector<KvUniSetting> large = {{"ScaleFromLargePaper", "TRUE"},
                                           {"ActualCustomRange", "300000_450000"}};
  fForms = {"LETTER", "A4", "TABLOID", "C SIZE SHEET"};
  fPaperCount = 4;
  struct Case {
    LONG form;
    DWORD target;
    const char16_t* shown;
  } cases[] = {{3, 0, u"TABLOID"}, {3, 9, u"A4"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.form << " " << c.target);
    if (fPage) DestroyWindow(fPage), fPage = nullptr;
    fFormSelection = c.form;
    fSheetDm.fitPaperSize = c.target;
    fSheetDm.fitToOtherSize = 1;
    Open(large);
    EXPECT_EQ(Find(kFxTargetPaper, u"C SIZE SHEET"), -1);
    EXPECT_EQ(ComboText(Item(kFxTargetPaper), Selected(kFxTargetPaper)), c.shown);
    EXPECT_EQ(fPageObject.largePaperIndex, Selected(kFxTargetPaper));
    EXPECT_TRUE(IsWindowEnabled(Item(kFxTargetPaper)));
  }
  // Inside the maximum the list is not chosen for large paper.
  if (fPage) DestroyWindow(fPage), fPage = nullptr;
  fFormSelection = 2;
  fSheetDm.fitToOtherSize = 0;
  fPageObject.largePaperIndex = -1;
  Open(large);
  EXPECT_EQ(fPageObject.largePaperKeyword, u"TABLOID");
  EXPECT_EQ(fPageObject.largePaperIndex, -1);
  EXPECT_FALSE(IsWindowEnabled(Item(kFxTargetPaper)));
}

// The help of a control: its topic, the lock's topic when the
// configuration locks its setting, and 14060 for the preview frame that
// shows the page (the portrait frame in portrait unless 2 or 4 pages share
// the sheet).
TEST_F(EffectsPageTest, HelpNamesEachControlsTopic) {
  HANDLE printer = OpenOfficePrinter();
  ASSERT_NE(printer, nullptr);
  ASSERT_TRUE(LockSetting(printer, u"ScalePageChoice"));
  OemSetFieldText(fSheetDm.helpFile, u"kvhelp.hlp");
  struct Case {
    SHORT orientation;
    DWORD pages;
    int frame;
  } cases[] = {{1, 1, kPreviewPortraitFrame},
               {1, 2, kPreviewLandscapeFrame},
               {2, 1, kPreviewLandscapeFrame},
               {2, 4, kPreviewPortraitFrame}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.orientation << " " << c.pages);
    if (fPage) DestroyWindow(fPage), fPage = nullptr;
    fOrientation = c.orientation;
    Open({}, printer);
    W().nupChoice = c.pages;
    kvwin::ClearWinHelpCalls();
    HELPINFO help{};
    help.hItemHandle = Item(kFxScaleToFit);
    SendMessageW(fPage, WM_HELP, 0, reinterpret_cast<LPARAM>(&help));
    const auto calls = kvwin::WinHelpCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].fFile, "kvhelp.hlp");
    EXPECT_EQ(calls[0].fWindow, Item(kFxScaleToFit));
    auto topic = [&](int id) {
      for (const auto& [control, help] : calls[0].fPairs)
        if (control == static_cast<DWORD>(id)) return help;
      return 0u;
    };
    EXPECT_EQ(topic(kFxScaleToFit), 15147u);
    EXPECT_EQ(topic(kFxFitOnto), 14063u);
    EXPECT_EQ(topic(kFxEdit), 14091u);
    EXPECT_EQ(topic(c.frame), 14060u);
    const int other =
        c.frame == kPreviewPortraitFrame ? kPreviewLandscapeFrame : kPreviewPortraitFrame;
    EXPECT_EQ(topic(other), 0u);
  }
  ClosePrinter(printer);
}

// After the details dialog ends without OK, the next paint makes the
// devmode follow the tab's list again: a watermark renamed in the dialog
// is no longer the job's.
TEST_F(EffectsPageTest, APaintAfterCancelledDetailsFollowsTheList) {
  Open({}, OpenOfficePrinter());
  Choose(kFxWatermark, Find(kFxWatermark, u"Draft"));
  ASSERT_EQ(OemFieldText(W().wmName), u"Draft");
  Details([&](HWND dialog) {
    kvwin::TypeText(dialog, kWmMessage, u"Final");
    kvwin::ClickButton(dialog, IDCANCEL);
  });
  ASSERT_NE(Entry(u"Final"), nullptr);
  SendMessageW(fPage, WM_PAINT, 0, 0);
  EXPECT_EQ(OemFieldText(W().wmName), fPageObject.Watermarks().noneText);
  EXPECT_TRUE(fPreview.Request().noWatermark);
  // The refresh is done once: a watermark chosen afterwards stays.
  Choose(kFxWatermark, Find(kFxWatermark, u"Confidential"));
  SendMessageW(fPage, WM_PAINT, 0, 0);
  EXPECT_EQ(OemFieldText(W().wmName), u"Confidential");
  EXPECT_FALSE(fPreview.Request().noWatermark);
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
