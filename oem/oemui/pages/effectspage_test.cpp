// The Effects tab played as a user: its dialog from the plug-in's template
// over a driver with Letter and A4, clicks, typing and scrolling as they
// are sent, and what they leave in the working device mode, the driver's
// items and the sheet's change messages.
#include "oem/oemui/effectspage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "oem/oemui/pages/effectstest.h"
#include "platform/win32/window/compstui.h"

namespace {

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
