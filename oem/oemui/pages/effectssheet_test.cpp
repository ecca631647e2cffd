// The document sheet of a printer on the system's own print processor,
// opened headless as the driver opens it: the user chooses a watermark on
// the Effects tab (and retypes its message in the details dialog) and
// presses OK; the applied device mode prints through kvprint --universal,
// and every page of the job carries the watermark.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "oem/oemui/effectspage.h"
#include "oem/oemui/pages/sheettest.h"
#include "oem/oemui/testsheetjob.h"
#include "oem/oemui/uihelper.h"
#include "oem/oemui/watermarkdetails.h"
#include "oem/oemui/watermarkseed.h"
#include "platform/win32/window/windowansi.h"
#include "testing/pcl5disasm.h"
#include "testing/pcl5fontdecode.h"

namespace {

class EffectsSheetTest : public pagetest::DocumentSheetTest {
 protected:
  void SetUp() override {
    DocumentSheetTest::SetUp();
    fDm.colorMode = 2;
    std::vector<KvUniFeature> features;
    features.push_back(Feature("", DMPUB_ORIENTATION, {"PORTRAIT", "LANDSCAPE"}));
    features.push_back(Feature("PaperSize", DMPUB_FORMNAME, {"LETTER", "A4"}));
    UseItems(std::move(features));
    fItems->Param()->pPublicDM = &fPublic;
    fItems->Param()->hPrinter = fPrinter;
    fItems->Param()->pPrinterName = const_cast<LPWSTR>(u"Office");
    // The pool as the printer's installation seeds it, and the tab's list
    // loaded from it as the driver's document items load it.
    SeedWatermarkPool(CUiHelper(), fItems->Param());
    fUi.EffectsPage().LoadWatermarks(&fDm, fItems->Param(), FALSE, nullptr);
  }
  void TearDown() override {
    kvwin::SetDialogIdleHook(nullptr);
    DocumentSheetTest::TearDown();
  }
  // Opens the sheet, chooses the watermark on the Effects tab, plays
  // `details` in its details dialog when given, and presses OK.
  void ChooseAndApply(const char16_t* watermark, const std::function<void(HWND)>& details = {}) {
    kvwin::SetSheetWindowUser([&](HWND sheet) {
      const auto titles = kvwin::SheetPageTitles(sheet);
      const auto at = std::find(titles.begin(), titles.end(), u"Effects");
      ASSERT_NE(at, titles.end());
      const int index = static_cast<int>(at - titles.begin());
      ASSERT_TRUE(kvwin::SelectSheetPage(sheet, index));
      HWND page = kvwin::SheetPageWindow(sheet, index);
      ASSERT_NE(page, nullptr);
      HWND list = GetDlgItem(page, kFxWatermark);
      const LRESULT chosen = SendMessageW(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                          reinterpret_cast<LPARAM>(watermark));
      ASSERT_GE(chosen, 0);
      SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(chosen), 0);
      SendMessageW(page, WM_COMMAND, MAKEWPARAM(kFxWatermark, CBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(list));
      if (details) {
        bool played = false;
        kvwin::SetDialogIdleHook([&](HWND dialog) {
          if (played) return;
          played = true;
          details(dialog);
        });
        kvwin::ClickButton(page, kFxEdit);
        kvwin::SetDialogIdleHook(nullptr);
        ASSERT_TRUE(played) << "the details dialog did not open";
      }
      kvwin::PressSheetButton(sheet, IDOK);
    });
    RunSheet();
  }
  // The job's stream split at its form feeds: one listing a sheet.
  static std::vector<std::vector<std::string>> Sheets(const std::string& bytes) {
    const PclDisassembly listing = PclDisassemble(bytes);
    EXPECT_TRUE(listing.ok) << listing.error;
    std::vector<std::vector<std::string>> sheets(1);
    for (const std::string& line : listing.lines) {
      if (line == "FF")
        sheets.emplace_back();
      else
        sheets.back().push_back(line);
    }
    sheets.pop_back();  // what follows the last sheet: the job's end
    return sheets;
  }
  static size_t Count(const std::vector<std::string>& lines, const std::string& start) {
    return size_t(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.rfind(start, 0) == 0;
    }));
  }
};

// "Confidential" in plain ASCII: the outline drawer's label on each of the
// three pages, in the TrueType soft font sent once for the job.
TEST_F(EffectsSheetTest, AWatermarkChosenOnTheTabPrintsOnEveryPage) {
  ChooseAndApply(u"Confidential");
  ASSERT_EQ(fDm.wmSelected, 1u);
  EXPECT_EQ(OemFieldText(fDm.wmName), u"Confidential");
  const std::u16string text = OemFieldText(fDm.wmText);
  ASSERT_EQ(text, u"Confidential");
  EXPECT_EQ(fDm.printPathLevel, 3u);

  const KvSheetJob job =
      KvPrintWithSheetDevMode(KvSheetDevMode(KvLetterPortrait(fPublic), fDm), "");
  ASSERT_EQ(job.status, 0) << job.output;
  const auto sheets = Sheets(job.spool);
  ASSERT_EQ(sheets.size(), 3u) << PclDisassembleText(job.spool).substr(0, 2000);
  for (size_t i = 0; i < sheets.size(); ++i) {
    const auto& lines = sheets[i];
    EXPECT_EQ(Count(lines, "GL LB\"Confidential\""), 1u) << "page " << i + 1;
    // The label comes after the page's raster, in the font of id 16385;
    // the font (its header and a character for each letter) goes with the
    // first page only.
    const auto label = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
      return line.rfind("GL LB", 0) == 0;
    });
    const auto raster = std::find(lines.begin(), lines.end(), "ESC*rC");
    EXPECT_LT(raster - lines.begin(), label - lines.begin()) << "page " << i + 1;
    EXPECT_EQ(Count(lines, "GL FI16385"), 1u) << "page " << i + 1;
    EXPECT_EQ(Count(lines, "ESC*c16385D"), i == 0 ? text.size() + 1 : 0u) << "page " << i + 1;
  }
  const PclFontDownloads fonts = PclReadFontDownloads(job.spool);
  ASSERT_TRUE(fonts.ok) << fonts.error;
  ASSERT_EQ(fonts.headers.size(), 1u) << "the soft font goes once a job";
  EXPECT_EQ(fonts.headers[0].format, 15);
  EXPECT_EQ(fonts.characters.size(), text.size()) << "each character of the text once";
  for (const PclFontCharacter& c : fonts.characters) EXPECT_EQ(c.format, 15);
}

// Two pages a sheet: the print processor plays every page, and the plug-in
// merges each two onto one sheet, the watermark drawn with each page. Of
// three pages the first two fill a sheet that a form feed ends; the third
// is left to the job's closing reset, which prints a partly filled sheet.
TEST_F(EffectsSheetTest, UnderThePrintProcessorTwoPagesShareASheet) {
  fDm.nupChoice = 2;
  ChooseAndApply(u"Confidential");
  ASSERT_EQ(fDm.nupChoice, 2u);
  const KvSheetJob job =
      KvPrintWithSheetDevMode(KvSheetDevMode(KvLetterPortrait(fPublic), fDm), "");
  ASSERT_EQ(job.status, 0) << job.output;
  const std::string label = "GL LB\"Confidential\"";
  const auto sheets = Sheets(job.spool);
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_EQ(Count(sheets[0], label), 2u);
  EXPECT_EQ(Count(PclDisassemble(job.spool).lines, label), 3u);
}

// A message typed with "é" in the details dialog: bitmap characters, no
// label and no TrueType font, on every page.
TEST_F(EffectsSheetTest, AMessageBeyondAsciiPrintsAsBitmapCharacters) {
  ChooseAndApply(u"Confidential", [](HWND dialog) {
    kvwin::TypeText(dialog, kWmMessage, u"Confidentiel \u00e9");
    kvwin::ClickButton(dialog, IDOK);
  });
  ASSERT_EQ(fDm.wmSelected, 1u);
  ASSERT_EQ(OemFieldText(fDm.wmText), u"Confidentiel \u00e9");

  const KvSheetJob job =
      KvPrintWithSheetDevMode(KvSheetDevMode(KvLetterPortrait(fPublic), fDm), "");
  ASSERT_EQ(job.status, 0) << job.output;
  const auto sheets = Sheets(job.spool);
  ASSERT_EQ(sheets.size(), 3u);
  for (size_t i = 0; i < sheets.size(); ++i) {
    EXPECT_EQ(Count(sheets[i], "GL LB"), 0u) << "page " << i + 1;
    // Each of the 14 characters is placed in the page's bitmap font.
    EXPECT_EQ(Count(sheets[i], "ESC(16385X"), 14u) << "page " << i + 1;
  }
  const PclFontDownloads fonts = PclReadFontDownloads(job.spool);
  ASSERT_TRUE(fonts.ok) << fonts.error;
  ASSERT_EQ(fonts.headers.size(), 1u) << "one orientation: the cached font serves every page";
  EXPECT_EQ(fonts.headers[0].format, 20);
  ASSERT_FALSE(fonts.characters.empty());
  for (const PclFontCharacter& c : fonts.characters) EXPECT_EQ(c.format, 4);
}

}  // namespace
