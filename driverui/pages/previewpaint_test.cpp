// The page preview: the sheet and cells worked out by hand from the
// mapping and grid rules, the drawing read back from the recorded calls and
// the pixels, and what clicks on it change. Each painted case also leaves a
// PNG in the test folder for a person to look at.
#include "driverui/pages/previewpaint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "driverui/pages/basicspage.h"
#include "driverui/pages/colorpage.h"
#include "driverui/pages/effectspage.h"
#include "driverui/pages/finishingpage.h"
#include "driverui/pages/paperpage.h"
#include "driverui/pages/previewmodel.h"
#include "driverui/pages/previewwrapper.h"
#include "driverui/pages/testdata/docpage.h"
#include "driverui/pages/testdata/papertab.h"
#include "driverui/pages/watermarks.h"
#include "framework/pdl/pclxl/saltor.h"
#include "platform/win32/gdi/screendraw.h"
#include "platform/win32/window/commctrl.h"
#include "testing/previewmedia.h"

using namespace pagestest;

namespace {

std::string Text(const RECT& r) {
  return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) +
         " " + std::to_string(r.bottom);
}

// Letter at 600 dpi as the model gives it.
GPreviewInputs Letter(int16_t pages, int16_t degrees = 0) {
  GPreviewInputs in;
  in.pagesPerSheet = pages;
  in.orientation = degrees;
  const bool portrait = degrees == 0 || degrees == 180;
  in.paperWidth = portrait ? 5100 : 6600;
  in.paperHeight = portrait ? 6600 : 5100;
  return in;
}

constexpr int32_t kReference = 10200;  // two Letter pages side by side

// Worked by hand: D = 210, M = 10200, E = 210 x (10200 / 195 + 1) = 11130,
// one pixel = 53; cells and the line pitch in whole pixels of 53.
TEST(PreviewLayout, LetterAtOneTwoAndSixPagesFollowsTheGridRules) {
  const struct {
    int16_t pages;
    RECT page;
    int32_t margin, cellMargin, pitch;
    std::vector<RECT> cells;
  } cases[] = {
      {1, {3015, 2265, 8115, 8865}, 417, 417, 265, {{3015, 2265, 8103, 8890}}},
      // Turned: a landscape sheet with two portrait cells, sized from the
      // width because the height left too little gap.
      {2,
       {2265, 3015, 8865, 8115},
       417,
       218,
       159,
       {{2682, 3840, 5332, 7285}, {5749, 3840, 8399, 7285}}},
      {6,
       {2265, 3015, 8865, 8115},
       417,
       121,
       106,
       {{2796, 3432, 4280, 5340},
        {4811, 3432, 6295, 5340},
        {6826, 3432, 8310, 5340},
        {2796, 5757, 4280, 7665},
        {4811, 5757, 6295, 7665},
        {6826, 5757, 8310, 7665}}},
  };
  for (const auto& c : cases) {
    const GPreviewLayout l = LayOutPreview(Letter(c.pages), kReference, 210, 210);
    EXPECT_EQ(11130, l.extent) << c.pages;
    EXPECT_EQ(53, l.unit) << c.pages;
    EXPECT_EQ(Text(c.page), Text(l.page)) << c.pages;
    EXPECT_EQ(Text(c.page), Text(l.sheet)) << c.pages;
    EXPECT_EQ(c.margin, l.margin) << c.pages;
    EXPECT_EQ(c.cellMargin, l.cellMargin) << c.pages;
    EXPECT_EQ(c.pitch, l.pitch) << c.pages;
    ASSERT_EQ(c.cells.size(), l.cells.size()) << c.pages;
    for (size_t i = 0; i < c.cells.size(); ++i)
      EXPECT_EQ(Text(c.cells[i]), Text(l.cells[i])) << c.pages << " cell " << i + 1;
  }
  // Six in landscape: a portrait sheet with three rows of two landscape cells.
  const GPreviewLayout six = LayOutPreview(Letter(6, 90), kReference, 210, 210);
  EXPECT_EQ(3, six.rows);
  EXPECT_EQ(2, six.columns);
  EXPECT_LT(six.sheet.right - six.sheet.left, six.sheet.bottom - six.sheet.top);
  EXPECT_GT(six.cells[0].right - six.cells[0].left, six.cells[0].bottom - six.cells[0].top);
}

TEST(PreviewLayout, VisitingOrdersNumberTheCells) {
  // Cells of a 2 x 2 sheet: top-left, top-right, bottom-left, bottom-right.
  const GPreviewLayout plain = LayOutPreview(Letter(4), kReference, 210, 210);
  ASSERT_EQ(4u, plain.cells.size());
  const RECT tl = plain.cells[0], tr = plain.cells[1], bl = plain.cells[2], br = plain.cells[3];
  EXPECT_LT(tl.left, tr.left);
  EXPECT_LT(tl.top, bl.top);
  const struct {
    int16_t order;
    std::vector<RECT> visits;
  } cases[] = {{1, {tl, bl, tr, br}},
               {2, {tr, tl, br, bl}},
               {3, {tr, br, tl, bl}},
               {9, {tl, tr, bl, br}},
               {-1, {tl, tr, bl, br}}};
  for (const auto& c : cases) {
    GPreviewInputs in = Letter(4);
    in.pageOrder = c.order;
    const GPreviewLayout l = LayOutPreview(in, kReference, 210, 210);
    for (size_t i = 0; i < 4; ++i)
      EXPECT_EQ(Text(c.visits[i]), Text(l.cells[i])) << c.order << " cell " << i + 1;
  }
}

TEST(PreviewLayout, FitDrawsTheSameSizeFullAndAnotherSizeScaledAndCentred) {
  // The same paper: the cell takes the sheet, in whole pixels, centred.
  GPreviewInputs same = Letter(1);
  same.fit = true;
  same.targetWidth = 5100, same.targetHeight = 6600;
  const GPreviewLayout s = LayOutPreview(same, kReference, 210, 210);
  EXPECT_TRUE(s.sameSize);
  EXPECT_EQ(Text({3021, 2253, 8109, 8878}), Text(s.cells[0]));
  // Legal to Letter with scale to fit: s = min(100, 6600 x 100 / 8400) = 78;
  // P (3015, 1365, 8115, 9765), S Letter's (3015, 2265, 8115, 8865); the
  // page 5100 x 8400 at 78 % is 3978 x 6552, 3975 x 6572 in whole pixels.
  GPreviewInputs legal = Letter(1);
  legal.paperHeight = 8400;
  legal.fit = legal.scaleToFit = true;
  legal.targetWidth = 5100, legal.targetHeight = 6600;
  const GPreviewLayout l = LayOutPreview(legal, kReference, 210, 210);
  EXPECT_FALSE(l.sameSize);
  EXPECT_EQ(78, l.scale);
  EXPECT_EQ(Text({3015, 1365, 8115, 9765}), Text(l.page));
  EXPECT_EQ(Text({3015, 2265, 8115, 8865}), Text(l.sheet));
  EXPECT_EQ(Text({3577, 2279, 7552, 8851}), Text(l.cells[0]));
  // Without scale to fit the page keeps its size.
  legal.scaleToFit = false;
  EXPECT_EQ(100, LayOutPreview(legal, kReference, 210, 210).scale);
}

TEST(PreviewLayout, BadSettingsAndTinyItemsDrawWhatTheyCan) {
  const struct {
    const char* what;
    GPreviewInputs in;
    int32_t width, height;
    size_t cells;
    bool drawn;
  } cases[] = {
      {"7 pages: one cell", Letter(7), 210, 210, 1, true},
      {"no paper: the sheet without cells", GPreviewInputs{}, 210, 210, 0, true},
      {"an item of 15 pixels: the face only", Letter(1), 15, 300, 0, false},
      {"an item of 16 pixels", Letter(4), 300, 16, 4, true},
      {"an empty item", Letter(1), 0, 0, 0, false},
  };
  for (const auto& c : cases) {
    const GPreviewLayout l = LayOutPreview(c.in, kReference, c.width, c.height);
    EXPECT_EQ(c.cells, l.cells.size()) << c.what;
    EXPECT_EQ(c.drawn, l.extent > 0) << c.what;
  }
  // A missing fit target: the sheet has a zero side and no cells.
  GPreviewInputs missing = Letter(4);
  missing.fit = true;
  EXPECT_TRUE(LayOutPreview(missing, kReference, 210, 210).cells.empty());
  // Scales of 0 and 400 keep the cell inside 32 bits and start at the page.
  for (int16_t scale : {0, 400, -5}) {
    GPreviewInputs in = Letter(1);
    in.scale = scale;
    const GPreviewLayout l = LayOutPreview(in, kReference, 210, 210);
    ASSERT_EQ(1u, l.cells.size()) << scale;
    EXPECT_EQ(l.page.left, l.cells[0].left) << scale;
  }
}

TEST(PreviewColours, TreatmentsAndWatermarkShadesFollowTheTables) {
  EXPECT_EQ(RGB(255, 128, 128), TreatPreviewColour(RGB(255, 0, 0), false, true));
  EXPECT_EQ(RGB(255, 255, 255), TreatPreviewColour(RGB(0, 0, 0), true, true));
  EXPECT_EQ(RGB(127, 255, 0), TreatPreviewColour(RGB(128, 0, 255), true, false));
  const struct {
    int16_t shade, r, g, b;
    bool grey;
    COLORREF colour;
  } cases[] = {
      {255, 255, 0, 0, false, RGB(255, 232, 232)},  // "Lightest" red
      {192, 0, 255, 0, false, RGB(192, 255, 192)},
      {96, 255, 255, 0, false, RGB(255, 255, 96)},
      {0, 0, 0, 255, false, RGB(0, 0, 255)},
      {64, 255, 0, 255, false, RGB(255, 64, 255)},
      {32, 0, 255, 255, false, RGB(32, 255, 255)},
      {128, 255, 255, 255, false, RGB(128, 128, 128)},
      {200, 255, 0, 0, false, RGB(255, 224, 224)},  // an unlisted shade is 224
      {160, 255, 0, 0, true, RGB(160, 160, 160)},   // grey prints the shade alone
      {64, 10, 20, 30, false, RGB(64, 64, 64)},     // an unlisted colour is grey
      {255, 255, 255, 255, false, RGB(255, 255, 255)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.colour, PreviewWatermarkColour(c.shade, c.r, c.g, c.b, c.grey))
        << c.shade << " " << c.r << "," << c.g << "," << c.b;
}

// The Finishing tab opened with the preview on it (1070, 210 x 210 pixels).
class PreviewPaintTest : public DocPageTest {
 protected:
  void SetUp() override {
    DocPageTest::SetUp();
    for (uint32_t key : std::initializer_list<uint32_t>{
             kvkeys::kEconoMode, kvkeys::kNegative, kvkeys::kMirror, kvkeys::kPrintColorAsGray,
             kvkeys::kStapler, kvkeys::kBinder, kvkeys::kBooklet, kvkeys::kManualDuplex,
             uint32_t{285}})
      Add(fDocumentNode, Value(key, 0));
    Set(kvkeys::kScale, 100);
    // The label's size text reads the document's resolution.
    Add(fDocumentNode, Value(kvkeys::kResolutionX, 600));
    Add(fDocumentNode, Value(kvkeys::kResolutionY, 600));
    // The pool's landscape entries, for a turned sheet.
    const uint32_t key = 0;
    for (auto [paper, width, height] :
         {std::tuple<int16_t, int16_t, int16_t>{1, 6600, 5100}, {6, 8400, 5100}})
      fMedia->AddChild(new GMedia("paper", {width, height}, {width, height}, {0, 0}, 90, paper, 600,
                                  600, &key, 0, nullptr, nullptr));
  }
  void SetLayout(uint32_t key, int16_t value) {
    GSettingsAccessor layout = fSheet.fContext->Settings();
    layout.Select(kvkeys::kLayout);
    layout.SetInt(key, value);
  }
  HWND Preview() { return GetDlgItem(fPage, 1070); }
  // Paints the preview as the system asks an owner-drawn button to; the
  // records of this paint only, and a PNG under `name`.
  std::vector<std::string> Paint(const std::string& name, UINT state = 0) {
    kvwin::ResetWindowSurfaces();
    DRAWITEMSTRUCT item = DrawItemOf(Preview(), state);
    SendMessageW(fPage, WM_DRAWITEM, 1070, reinterpret_cast<LPARAM>(&item));
    ReleaseDC(Preview(), item.hDC);
    EXPECT_TRUE(
        kvwin::WriteWindowPng(Preview(), testing::TempDir() + "kv_preview_" + name + ".png"));
    return kvwin::WindowDrawRecords(Preview());
  }
  COLORREF Pixel(int x, int y) { return kvwin::WindowPixel(Preview(), x, y); }
  static bool Has(const std::vector<std::string>& records, const std::string& line) {
    return std::find(records.begin(), records.end(), line) != records.end();
  }
  // The device points of the texts drawn with this text, in order.
  static std::vector<POINT> TextsAt(const std::vector<std::string>& records,
                                    const std::string& text) {
    std::vector<POINT> at;
    for (const std::string& r : records) {
      long x = 0, y = 0;
      char quoted[64] = {};
      if (std::sscanf(r.c_str(), "Text %ld %ld \"%63[^\"]\"", &x, &y, quoted) == 3 &&
          text == quoted)
        at.push_back({static_cast<LONG>(x), static_cast<LONG>(y)});
    }
    return at;
  }
  void SelectWatermark(const char* name) {
    fSheet.fContext->Settings().SetString(kvkeys::kWatermarkSelected, name);
  }
  void ClickAt(POINT client) {
    ClientToScreen(Preview(), &client);
    SetCursorPos(client.x, client.y);
    kvwin::ClickButton(fPage, 1070);
  }
};

TEST_F(PreviewPaintTest, TheSheetAndCellsAreDrawnWhereTheRulesPutThem) {
  Open(BuildFinishingPage);
  SetLayout(kvkeys::kNUp, 2);
  const auto records = Paint("two_up");
  EXPECT_TRUE(Has(records, "FillRect 0 0 210 210 #C0C0C0"));
  EXPECT_TRUE(Has(records, "FillRect 2265 3015 8865 8115 #FFFFFF")) << "the sheet";
  EXPECT_TRUE(Has(records, "Line 2265 3015 8812 3015 #000000 0")) << "its outline";
  EXPECT_TRUE(Has(records, "FillRect 2682 3840 5332 7285 #FFFFFF")) << "cell 1";
  EXPECT_TRUE(Has(records, "FillRect 5749 3840 8399 7285 #FFFFFF")) << "cell 2";
  // Outside the sheet the item keeps the face; inside it is paper.
  EXPECT_EQ(RGB(192, 192, 192), Pixel(5, 5));
  EXPECT_EQ(RGB(255, 255, 255), Pixel(2265 / 53 + 2, 3015 / 53 + 2));
}

TEST_F(PreviewPaintTest, OrderThreeNumbersFourCellsDownTheColumnsFromTheRight) {
  Open(BuildFinishingPage);
  SetLayout(kvkeys::kNUp, 4);
  SetLayout(kvkeys::kNUpPageOrder, 3);
  const auto records = Paint("order3");
  POINT at[5];
  for (int n = 1; n <= 4; ++n) {
    const auto texts = TextsAt(records, std::to_string(n));
    ASSERT_EQ(3u, texts.size()) << n << ": white up-left, white down-right, then blue";
    EXPECT_EQ(texts[0].x + 1, texts[2].x);
    EXPECT_EQ(texts[1].y - 1, texts[2].y);
    at[n] = texts[2];
  }
  EXPECT_GT(at[1].x, at[3].x) << "1 top-right, 3 top-left";
  EXPECT_EQ(at[1].x, at[2].x);
  EXPECT_LT(at[1].y, at[2].y) << "2 below 1";
  EXPECT_EQ(at[3].x, at[4].x);
  EXPECT_EQ(at[2].y, at[4].y);
}

TEST_F(PreviewPaintTest, TheWatermarkGoesOnTheFirstCellOnlyOrOnTheBookletsSecond) {
  Open(BuildFinishingPage);
  SelectWatermark("Confidential");
  SetLayout(kvkeys::kNUp, 4);
  EXPECT_EQ(4u, TextsAt(Paint("watermark_every"), "Confidential").size());
  Set(kvkeys::kWatermarkPages, 1);
  EXPECT_EQ(1u, TextsAt(Paint("watermark_first"), "Confidential").size());
  // A Letter booklet: the 2-up cells, no numbers, the watermark on the
  // right-hand cell (the booklet's first page), 3067 logical units, 57
  // pixels, right of where the 2-up sheet's first cell has it.
  SetLayout(kvkeys::kNUp, 2);
  const auto twoUp = TextsAt(Paint("watermark_two_up"), "Confidential");
  Set(kvkeys::kBooklet, 1);
  Set(kvkeys::kBookletPaperSize, 1);
  SetLayout(kvkeys::kNUp, 1);
  const auto records = Paint("booklet");
  const auto marks = TextsAt(records, "Confidential");
  ASSERT_EQ(1u, twoUp.size());
  ASSERT_EQ(1u, marks.size());
  EXPECT_NEAR(twoUp[0].x + 57, marks[0].x, 1);
  EXPECT_TRUE(TextsAt(records, "1").empty());
  // None selected: nothing.
  SelectWatermark("");
  EXPECT_TRUE(TextsAt(Paint("watermark_none"), "Confidential").empty());
}

TEST_F(PreviewPaintTest, FitToAnotherSizeIsOutlinedDottedOnSilver) {
  Open(BuildFinishingPage);
  Set(kvkeys::kPaperSize, 6);
  Set(kvkeys::kFitToOtherSize, 1);
  Set(kvkeys::kTargetPaperSize, 1);
  Set(kvkeys::kScalePageChoice, 1);
  const auto records = Paint("fit_legal_to_letter");
  EXPECT_TRUE(Has(records, "Line 3577 2279 7499 2279 #C0C0C0 0"));
  EXPECT_TRUE(Has(records, "Line 3577 2279 7499 2279 #808080 2"));
  EXPECT_TRUE(Has(records, "FillRect 3577 2279 7552 8851 #FFFFFF"));
}

TEST_F(PreviewPaintTest, EconomyNegativeAndTheWatermarkColourReachThePixels) {
  Open(BuildFinishingPage);
  // The chart of Letter at one page: square (3432, 6346)-(5559, 8473), its
  // first bar from x 3644 to 4068, y 7830 down: pixels 68-76, 147-159.
  Set(kvkeys::kEconoMode, 1);
  Paint("economy");
  EXPECT_EQ(RGB(255, 128, 128), Pixel(72, 153));
  Set(kvkeys::kNegative, 1);
  Paint("negative_economy");
  EXPECT_EQ(RGB(255, 255, 255), Pixel(64, 125)) << "the square's black outline";
  EXPECT_EQ(RGB(128, 128, 128), Pixel(66, 125)) << "its white ground";
  Set(kvkeys::kNegative, 0);
  Set(kvkeys::kEconoMode, 0);
  // A "Lightest" red watermark.
  GPreviewFeature edit(fSheet.fContext.get());
  edit.Watermark()->Select(u"Confidential");
  edit.Watermark()->Open();
  edit.Watermark()->SetShade(255);
  edit.Watermark()->SetColor(255, 0, 0);
  edit.Watermark()->Commit();
  Paint("lightest_red");
  size_t lightest = 0;
  for (int y = 0; y < 210; ++y)
    for (int x = 0; x < 210; ++x) lightest += Pixel(x, y) == RGB(255, 232, 232);
  EXPECT_GT(lightest, 20u);
}

TEST_F(PreviewPaintTest, MirrorSwapsTheSheetsPixelsLeftToRight) {
  Open(BuildFinishingPage);
  SetLayout(kvkeys::kNUp, 4);
  Paint("plain");
  std::vector<COLORREF> plain;
  for (int y = 0; y < 210; ++y)
    for (int x = 0; x < 210; ++x) plain.push_back(Pixel(x, y));
  Set(kvkeys::kMirror, 1);
  Paint("mirror");
  // S in pixels: (56, 42) to (153, 167).
  size_t differ = 0;
  for (int y = 42; y < 167; ++y)
    for (int x = 56; x < 153; ++x) {
      EXPECT_EQ(plain[y * 210 + (56 + 152 - x)], Pixel(x, y)) << x << "," << y;
      differ += plain[y * 210 + x] != Pixel(x, y);
    }
  EXPECT_GT(differ, 100u) << "the drawing is not symmetric, so the swap shows";
  EXPECT_EQ(plain[5 * 210 + 5], Pixel(5, 5));
}

TEST_F(PreviewPaintTest, TwoSidedDrawsRingsAndTheIconOnTheBoundSide) {
  Set(kvkeys::kDuplexUnit, 1);
  Set(kvkeys::kDuplex, 2);  // long edge in portrait
  Open(BuildFinishingPage);
  Paint("rings_left");
  // S in pixels (56, 42)-(153, 167); m / 2 = 208 logical, 3 pixels.
  const int left = 56, y = 45;
  const struct {
    int dx, dy;
    COLORREF colour;
  } ring[] = {{-7, 0, RGB(128, 128, 128)}, {-5, 0, RGB(255, 255, 255)}, {-3, 0, RGB(128, 128, 128)},
              {-5, 1, RGB(128, 128, 128)}, {-3, 1, RGB(0, 0, 0)},       {2, 1, RGB(0, 0, 0)}};
  for (const auto& p : ring)
    EXPECT_EQ(p.colour, Pixel(left + p.dx, y + p.dy)) << p.dx << "," << p.dy;
  EXPECT_EQ(RGB(192, 192, 192), Pixel(left - 8, y)) << "nothing further out";
  // Left-bound: icon 11260 at the sheet's bottom-right, its green ground
  // keyed out.
  EXPECT_EQ(RGB(255, 0, 0), Pixel(153 - 4 + 1, 167 - 3 + 1));
  EXPECT_NE(RGB(0, 255, 0), Pixel(153 - 4, 167 - 3));
  // Order 2 binds on the right: icon 11262 at the bottom-left with its mask.
  SetLayout(kvkeys::kNUp, 4);
  SetLayout(kvkeys::kNUpPageOrder, 2);
  Paint("rings_right");
  EXPECT_EQ(RGB(0, 0, 255), Pixel(56 + 1, 167 - 3 + 1));
  EXPECT_EQ(RGB(0, 0, 255), Pixel(56, 167 - 3 + 2));
  EXPECT_NE(RGB(255, 255, 0), Pixel(56, 167 - 3)) << "the mask keeps the sheet";
  EXPECT_EQ(RGB(128, 128, 128), Pixel(152 + 7, 45)) << "rings on the right edge";
}

TEST_F(PreviewPaintTest, AStapleMarkTakesThePlaceOfTheRings) {
  Set(kvkeys::kDuplexUnit, 1);
  Set(kvkeys::kDuplex, 2);
  Set(kvkeys::kStapler, 1);
  Open(BuildFinishingPage);
  Paint("staple");
  // 5/25 inch + one pixel from the top-left corner: (3188, 2438), 456 long.
  for (int x : {61, 67})
    for (int y : {46, 47}) EXPECT_EQ(RGB(0, 0, 0), Pixel(x, y)) << x << "," << y;
  EXPECT_EQ(RGB(192, 192, 192), Pixel(56 - 7, 45)) << "no rings";
}

TEST_F(PreviewPaintTest, TinyItemsGetTheFaceAndFocusIsFramed) {
  Open(BuildFinishingPage);
  SetWindowPos(Preview(), nullptr, 0, 0, 15, 40, SWP_NOMOVE | SWP_NOZORDER);
  const auto tiny = Paint("tiny");
  EXPECT_EQ(1u, tiny.size());
  EXPECT_TRUE(Has(tiny, "FillRect 0 0 15 40 #C0C0C0"));
  SetWindowPos(Preview(), nullptr, 0, 0, 210, 210, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_TRUE(Has(Paint("focus", ODS_FOCUS), "FocusRect 48 34 161 187"));
}

TEST_F(PreviewPaintTest, ClicksTurnTheSheetOrTheLabelsUnitUnlessLocked) {
  Set(kvkeys::kDuplex, 1);
  Open(BuildFinishingPage);
  Paint("click");
  ClickAt({100, 100});
  EXPECT_EQ(90, fSheet.Int(kvkeys::kOrientation));
  EXPECT_EQ(2, fSheet.Int(kvkeys::kDuplex)) << "the binding moves with the sheet";
  // The label (its box in the tooltip colour) under the turned sheet.
  RECT label{0, 0, 0, 0};
  for (const std::string& r : Paint("click_turned"))
    if (r.ends_with("#FFFFE1"))
      std::sscanf(r.c_str(), "FillRect %d %d %d %d", &label.left, &label.top, &label.right,
                  &label.bottom);
  ASSERT_GT(label.bottom, label.top);
  EXPECT_EQ(153 + 2, label.top) << "2 pixels below the sheet (42, 56)-(167, 153)";
  const int16_t unit = fSheet.Int(285);
  ClickAt({(label.left + label.right) / 2, label.top + 1});
  EXPECT_NE(unit, fSheet.Int(285));
  EXPECT_EQ(90, fSheet.Int(kvkeys::kOrientation));
  // The cursor: the hand over the sheet, the arrow beside it.
  SetCursorPos(0, 0);
  POINT sheet{100, 100};
  ClientToScreen(Preview(), &sheet);
  SetCursorPos(sheet.x, sheet.y);
  EXPECT_EQ(TRUE, SendMessageW(fPage, WM_SETCURSOR, reinterpret_cast<WPARAM>(Preview()), 0));
  EXPECT_EQ(TRUE, GetWindowLongPtrW(fPage, DWLP_MSGRESULT));
  EXPECT_NE(LoadCursorW(nullptr, IDC_ARROW), kvwin::CurrentCursor());
  // Locked: neither click changes anything and the cursor stays an arrow.
  fSheet.fRecord.lockWord = 1;
  SendMessageW(fPage, WM_SETCURSOR, reinterpret_cast<WPARAM>(Preview()), 0);
  EXPECT_EQ(LoadCursorW(nullptr, IDC_ARROW), kvwin::CurrentCursor());
  ClickAt({100, 100});
  EXPECT_EQ(90, fSheet.Int(kvkeys::kOrientation));
}

TEST_F(PreviewPaintTest, EveryDocumentTabShowsThePreview) {
  const struct {
    const char* name;
    PageBuilder build;
  } tabs[] = {{"finishing", BuildFinishingPage},
              {"effects", BuildEffectsPage},
              {"basics", BuildBasicsPage},
              {"color", BuildColorPage}};
  for (const auto& tab : tabs) {
    Open(tab.build);
    ASSERT_TRUE(Preview()) << tab.name;
    const auto records = Paint(std::string("tab_") + tab.name);
    EXPECT_GE(std::count_if(records.begin(), records.end(),
                            [](const std::string& r) {
                              return r.starts_with("FillRect") && r.ends_with("#FFFFFF");
                            }),
              2)
        << tab.name << ": the sheet and its page";
    EXPECT_TRUE(Has(records, "Polygon 12 #0000FF -")) << tab.name << ": the picture";
    Close();
  }
}

TEST_F(PreviewPaintTest, WatermarkDetailsShowsThePreviewOfTheWatermarkBeingEdited) {
  SelectWatermark("Confidential");
  Open(BuildEffectsPage);
  std::vector<std::string> records;
  bool done = false;
  kvwin::SetDialogIdleHook([&](HWND dialog) {
    if (!done) {
      done = true;
      HWND preview = GetDlgItem(dialog, 1070);
      DRAWITEMSTRUCT item = DrawItemOf(preview, 0);
      SendMessageW(dialog, WM_DRAWITEM, 1070, reinterpret_cast<LPARAM>(&item));
      ReleaseDC(preview, item.hDC);
      EXPECT_TRUE(kvwin::WriteWindowPng(preview, testing::TempDir() + "kv_preview_details.png"));
      records = kvwin::WindowDrawRecords(preview);
    }
    kvwin::PressEscape(dialog);
  });
  kvwin::ClickButton(fPage, 6013);
  kvwin::SetDialogIdleHook(nullptr);
  ASSERT_TRUE(done);
  EXPECT_TRUE(Has(records, "FillRect 0 0 132 132 #C0C0C0")) << "66 x 66 dialog units";
  EXPECT_EQ(1u, TextsAt(records, "Confidential").size());
}

// The Paper tab, in its own fixture, with the media the preview draws.
class PaperPreviewTest : public papertab::TabTest {};

TEST_F(PaperPreviewTest, ThePaperTabShowsThePreview) {
  kvtest::AddPreviewMedia(fStore.fConfig.get());
  GSaltor device;
  Open([&](PROPSHEETPAGEW* entry, GUIContext* context) {
    return BuildPaperPage(entry, context, &device, 1);
  });
  HWND preview = GetDlgItem(fPage, 1070);
  DRAWITEMSTRUCT item = DrawItemOf(preview, 0);
  SendMessageW(fPage, WM_DRAWITEM, 1070, reinterpret_cast<LPARAM>(&item));
  ReleaseDC(preview, item.hDC);
  EXPECT_TRUE(kvwin::WriteWindowPng(preview, testing::TempDir() + "kv_preview_tab_paper.png"));
  const auto records = kvwin::WindowDrawRecords(preview);
  // 124 x 100 dialog units: 248 x 200 pixels, D = 200, one pixel
  // 10200 / 185 + 1 = 56 units; Letter's sheet at (3050, 2300).
  EXPECT_NE(std::find(records.begin(), records.end(), "FillRect 3050 2300 8150 8900 #FFFFFF"),
            records.end());
}

}  // namespace
