// The n-up filter: the grid search and cells worked by hand for Letter at
// 600 dpi, the fit of a page into a cell, the rewriting of page frames,
// duplex edges and clips, and the settings that disable it.
#include "framework/pipeline/filters/nupfilter.h"

#include <gtest/gtest.h>

#include <array>

#include "framework/object/settings/attributecomposite.h"
#include "framework/object/settings/settingkeys.h"
#include "framework/pipeline/chain/settinglookup.h"
#include "framework/pipeline/chain/state.h"
#include "framework/pipeline/commands/cmdcomposite.h"
#include "framework/pipeline/commands/command.h"
#include "framework/pipeline/commands/nullcommand.h"
#include "framework/pipeline/graphics/shapes.h"
#include "framework/pipeline/gstate/brushpen.h"
#include "framework/pipeline/gstate/clip.h"
#include "framework/pipeline/gstate/color.h"
#include "framework/pipeline/gstate/graphicbundle.h"
#include "platform/rw/bstream.h"
#include "testing/chainjobstate.h"
#include "testing/layoutmedia.h"

using namespace kvkeys;

namespace {

// Defaults describe a document with a layout group that asks for one page per sheet; withLayout =
// false leaves the whole group out, which is not the same as N = 1.
struct Layout {
  int16_t n = 1, order = 0, borders = 0;
  bool withLayout = true;
};

// Builds the settings that Configure reads: the layout group, the medium, the orientation and the
// duplex edge. A null medium is left out.
GState* DocumentState(Layout l, GMedia* medium, int16_t orientation, int16_t duplex = 0) {
  uint32_t key = 246, layoutKey = kLayout, nKey = kNUp, orderKey = kNUpPageOrder,
           bordersKey = kNUpBorders, orientationKey = kOrientation, duplexKey = kDuplex;
  auto* state = new GState(&key);
  if (l.withLayout) {
    auto* layout = new GAttributeComposite(&layoutKey);
    layout->AddChild(new GValueAttribute(l.n, &nKey));
    layout->AddChild(new GValueAttribute(l.order, &orderKey));
    layout->AddChild(new GValueAttribute(l.borders, &bordersKey));
    state->AddChild(layout);
  }
  if (medium) state->AddChild(medium);
  state->AddChild(new GValueAttribute(orientation, &orientationKey));
  state->AddChild(new GValueAttribute(duplex, &duplexKey));
  return state;
}

// A null medium or a negative orientation or duplex value leaves that setting out, which is how a
// test gets a page that falls back on the document's values.
GState* PageState(GMedia* medium, int16_t orientation, int16_t duplex = -1) {
  uint32_t key = 256, orientationKey = kOrientation, duplexKey = kDuplex;
  auto* state = new GState(&key);
  if (medium) state->AddChild(medium);
  if (orientation >= 0) state->AddChild(new GValueAttribute(orientation, &orientationKey));
  if (duplex >= 0) state->AddChild(new GValueAttribute(duplex, &duplexKey));
  return state;
}

// Sends commands through Process as a chain would. The filter keeps a plain pointer to the job, so
// job is declared first and is destroyed after the filter.
class NupTest : public ::testing::Test {
 protected:
  NupTest() { job.SetMediaSizes(layoutmedia::NewPool()); }

  // Without a medium the document is on Letter, already turned to the given orientation, so sheet
  // and document agree at the start.
  GCountedPtr Start(Layout l, int32_t orientation = 0, GMedia* medium = nullptr,
                    int16_t duplex = 0) {
    if (!medium) medium = layoutmedia::NewLetter(orientation);
    GState* state = DocumentState(l, medium, static_cast<int16_t>(orientation), duplex);
    return filter.Process(GCountedPtr(new GDocumentStart(u"d", "j", u"p", &job, state, nullptr)));
  }
  GCountedPtr Page(GMedia* medium, int16_t orientation, int16_t duplex = -1) {
    return filter.Process(
        GCountedPtr(new GPageStart(PageState(medium, orientation, duplex), nullptr)));
  }
  GCountedPtr End() { return filter.Process(GCountedPtr(new GPageEnd())); }

  ChainJobState job;
  GNupFilter filter;
};

// Gives null for a result that is not a composite and for an index past its end, so a command
// passed through unchanged shows up as a missing part.
GCommand* Part(const GCountedPtr& composite, uint32_t index) {
  auto* c = dynamic_cast<GCommandComposite*>(composite.Get());
  if (!c || index >= c->List().Children().Entries()) return nullptr;
  return dynamic_cast<GCommand*>(c->List().Children().Data()[index].Get());
}

// Looks the transform up by class, so it works for a graphics bundle and for a plain state.
GTransformAttribute* CarriedTransform(GCommand* command) {
  auto* state = command ? command->PeekState() : nullptr;
  if (!state) return nullptr;
  RWClassID id = kGTransformAttributeID;
  return dynamic_cast<GTransformAttribute*>(state->FindByClass(&id));
}

// The grid and the cells for Letter portrait pages on a Letter portrait
// sheet with margins 150 and gaps 30, worked by hand.
struct GridCase {
  int16_t n;
  int16_t rows, columns;
  // Expected both as the filter's sheet rotation and as the orientation of its sheet medium, which
  // shows that the medium was really turned.
  int32_t rotation;
  // Size of one cell after the 4 units have been taken off. For 9-up it is (5100 - 60 - 300) / 3 -
  // 4 = 1576 by (6600 - 60 - 300) / 3 - 4 = 2076.
  int16_t width, height;
  GPoint16 second;  // the second cell in order 0
};
const GridCase kGrids[] = {
    // 2: candidate 3, the sheet turned: (6600 - 30 - 300) / 2 - 4 by 5100 - 300 - 4.
    {2, 1, 2, 90, 3131, 4796, {3313, 152}},
    // 4: candidate 0 (a tie with 1): (5100 - 330) / 2 - 4 by (6600 - 330) / 2 - 4.
    {4, 2, 2, 0, 2381, 3131, {2563, 152}},
    // 6: candidate 3: (6600 - 60 - 300) / 3 - 4 by (5100 - 30 - 300) / 2 - 4.
    {6, 2, 3, 90, 2076, 2381, {2258, 152}},
    {9, 3, 3, 0, 1576, 2076, {1758, 152}},
    // 16: 4710 / 4 = 1177 (integer division) - 4.
    {16, 4, 4, 0, 1173, 1548, {1355, 152}},
};

TEST_F(NupTest, GridsAndCellsOfLetterWorkedByHand) {
  for (const GridCase& g : kGrids) {
    SCOPED_TRACE(g.n);
    // The filter configures itself once, so without a reset the second case would still show the
    // grid of the first.
    filter.ResetState();
    Start({g.n, 0, 0});
    EXPECT_TRUE(filter.IsEnabled());
    EXPECT_EQ(filter.GetRows(), g.rows);
    EXPECT_EQ(filter.GetColumns(), g.columns);
    EXPECT_EQ(filter.GetSheetRotation(), g.rotation);
    ASSERT_EQ(filter.GetCells().size(), size_t(g.rows * g.columns));
    // The printable origin 150 plus the inset of 2, in both directions. Letter has equal margins,
    // so this holds for the turned sheet as well.
    EXPECT_EQ(filter.GetCells()[0].GetOrigin(), (GPoint16{152, 152}));
    EXPECT_EQ(filter.GetCells()[1].GetOrigin(), g.second);
    EXPECT_EQ(filter.GetCells()[0].GetSize(), (GSize16{g.width, g.height}));
    EXPECT_EQ(filter.GetSheetMedium().GetOrientation(), g.rotation);
    EXPECT_EQ(filter.GetProcessingFlags(), 42u);
  }
}

TEST_F(NupTest, PageOrdersFillTheCells) {
  // 4-up: cells at x 152 or 2563 and y 152 or 3313.
  const GPoint16 a{152, 152}, b{2563, 152}, c{152, 3313}, d{2563, 3313};
  // Order 0 runs along the rows and 1 down the columns; 2 and 3 do the same starting from the
  // right. The letters name the corners: a top left, b top right, c bottom left, d bottom right.
  const std::vector<GPoint16> expected[4] = {
      {a, b, c, d}, {a, c, b, d}, {b, a, d, c}, {b, d, a, c}};
  for (int16_t order = 0; order < 4; ++order) {
    filter.ResetState();
    Start({4, order, 0});
    std::vector<GPoint16> got;
    // The order of the cells in the list is the order in which pages take them, so comparing
    // origins in sequence is enough.
    for (const GNupPlacement& cell : filter.GetCells()) got.push_back(cell.GetOrigin());
    EXPECT_EQ(got, expected[order]) << order;
  }
}

TEST(NupPlacementTest, FitIntoCentresTurnsAndScales) {
  // A cell 1000 x 2000 at (100, 200); a page 500 x 800 with its printable
  // area at (50, 40).
  GNupPlacement cell(0, {100, 200}, {1000, 2000}, 0);
  struct Case {
    int32_t turn;
    int16_t rotation;
    // The sum starts at the cell corner that the page's zero point moves to: 100, 200 for no turn,
    // 100, 2200 for 90, 1100, 2200 for 180 and 1100, 200 for 270. The centring and the scaled
    // printable origin follow, for example 2 * 50 = 100 and 2 * 40 = 80.
    GShortPair offset;
    float scale;
  };
  // Turn 0: s = min(1000/500, 2000/800) = 2; dy = (2000 - 1600) / 2 = 200.
  // Turn 90: extent 800 x 500, s = 1.25; dy = (2000 - 625) / 2 = 687.5.
  const Case cases[] = {
      {0, 0, {100 + 100, 200 + 200 + 80}, 2.0f},
      // Each correction is truncated as a whole: -687.5 - 62.5 = -750.
      {90, 90, {100 + 50, 2200 - 750}, 1.25f},
      {180, 180, {1100 - 100, 2200 - 200 - 80}, 2.0f},
      {270, 270, {1100 - 50, 200 + 750}, 1.25f},
  };
  for (const Case& c : cases) {
    GNupPlacement page(0, {50, 40}, {500, 800}, c.turn);
    GTransformAttribute t = cell.FitInto(page);
    // The cell itself is not turned, so the resulting rotation is the page's own turn.
    EXPECT_EQ(t.GetRotation(), c.rotation) << c.turn;
    EXPECT_EQ(t.GetOffset().x, c.offset.x) << c.turn;
    EXPECT_EQ(t.GetOffset().y, c.offset.y) << c.turn;
    EXPECT_FLOAT_EQ(t.GetScale().x, c.scale);
    EXPECT_FLOAT_EQ(t.GetScale().y, c.scale);
  }
  // A page of no size is not divided by.
  GTransformAttribute none = cell.FitInto(GNupPlacement(0, {0, 0}, {0, 0}, 0));
  EXPECT_FLOAT_EQ(none.GetScale().x, 1.0f);
  // The turned rectangle of a record.
  GNupPlacement turned(-90, {10, 20}, {30, 40}, -90);
  // -90 is brought into the range of a full circle as 270.
  EXPECT_EQ(turned.GetTurn(), 270);
  // The corner moves across by the unturned width, 10 + 30 = 40, and the extent has its sides
  // exchanged.
  EXPECT_EQ(turned.GetCorner(), (GPoint16{40, 20}));
  EXPECT_EQ(turned.GetExtent(), (GSize16{40, 30}));
  // The two placements are built from different angle arguments and must still compare as equal.
  EXPECT_TRUE(turned.IsEqual(GNupPlacement(270, {10, 20}, {30, 40}, 0)));
}

TEST_F(NupTest, TwoUpExchangesTheDuplexEdgeAndTurnsTheSheet) {
  // Duplex starts as 2 on the document, while the page below brings 1, so the two exchanges can be
  // told apart by their results.
  GCountedPtr start = Start({2, 0, 0}, 0, nullptr, 2);
  int16_t edge = 0;
  ASSERT_TRUE(kvsettings::Value(dynamic_cast<GCommand*>(start.Get())->PeekState(), kDuplex, edge));
  EXPECT_EQ(edge, 1);  // long edge becomes short edge
  GCountedPtr first = Page(layoutmedia::NewLetter(0), 0, 1);
  GCommand* pageStart = Part(first, 0);
  ASSERT_NE(pageStart, nullptr);
  EXPECT_EQ(pageStart->IsA(), kGPageStartID);
  GState* state = pageStart->PeekState();
  int16_t orientation = -1;
  EXPECT_TRUE(kvsettings::Value(state, kOrientation, orientation));
  EXPECT_EQ(orientation, 90);
  EXPECT_TRUE(kvsettings::Value(state, kDuplex, edge));
  // The page start exchanges its own edge, 1 to 2, because the sheet lies at 90 and the document
  // at 0.
  EXPECT_EQ(edge, 2);
  auto* sheet = dynamic_cast<GMedia*>(kvsettings::Child(state, kMedium));
  ASSERT_NE(sheet, nullptr);
  // The sheet sent on is Letter on its side, although the page itself came in upright.
  EXPECT_EQ(sheet->GetPaperSize(), (GSize16{6600, 5100}));
  // The cell transform follows in a null command's graphics bundle.
  GCommand* carrier = Part(first, 1);
  ASSERT_NE(carrier, nullptr);
  EXPECT_EQ(carrier->IsA(), kGNullCommandID);
  EXPECT_EQ(carrier->PeekState()->GetKey(), 244u);
  GTransformAttribute* t = CarriedTransform(carrier);
  ASSERT_NE(t, nullptr);
  // s = 3131 / 5100; x = 152 + trunc(150 s); y = 152 + trunc(dy + 150 s).
  const float s = 3131.0f / 5100.0f;
  // The width limits the fit: 3131 / 5100 is about 0.614, while 4796 / 6600 would allow 0.727. The
  // printable origin then adds 150 * 0.614, cut to 92, and the vertical sum comes to 152 + 464 =
  // 616.
  EXPECT_FLOAT_EQ(t->GetScale().x, s);
  EXPECT_EQ(t->GetOffset().x, 152 + 92);
  EXPECT_EQ(t->GetOffset().y, 152 + int((4796 - 6600 * s) * 0.5f + 150 * s));
}

// Only 2-up and 6-up turn the sheet against the document at its start: on a
// document turned over (180), 4-up lays its grid on the sheet as it lies
// (rotation 0) and keeps the duplex edge until its first page.
TEST_F(NupTest, OnlyTwoAndSixUpExchangeTheDocumentsDuplexEdge) {
  const struct {
    int16_t n;
    int32_t rotation;
    // The edge after the document start, which began as 2. In 4-up the rotation 0 also differs
    // from the document's 180, so it is the page count that keeps the edge at 2.
    int16_t edge;
  } kCases[] = {{2, 90, 1}, {4, 0, 2}, {6, 90, 1}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.n);
    filter.ResetState();
    GCountedPtr start = Start({c.n, 0, 0}, 180, nullptr, 2);
    EXPECT_EQ(filter.GetSheetRotation(), c.rotation);
    int16_t edge = 0;
    ASSERT_TRUE(
        kvsettings::Value(dynamic_cast<GCommand*>(start.Get())->PeekState(), kDuplex, edge));
    EXPECT_EQ(edge, c.edge);
  }
}

// The cells on A4 (margins left 100, top 200, right 200, bottom 300) with a
// horizontal gap of 40 and a vertical gap of 70, worked by hand: a swap of
// the gaps or of the margins moves a cell.
TEST_F(NupTest, CellsWithUnequalGapsOnUnequalMargins) {
  // The gaps are set before the document start because configuring takes margins from the medium
  // but leaves the gaps alone.
  filter.SetHorizontalGap(40);
  filter.SetVerticalGap(70);
  // 4-up: candidate 0 (716 against 4960 * 1000 / 7016 = 706), no turn.
  // Cells (4960 - 40 - 300) / 2 - 4 by (7016 - 70 - 500) / 2 - 4.
  Start({4, 0, 0}, 0, layoutmedia::NewA4(0));
  EXPECT_EQ(filter.GetSheetRotation(), 0);
  ASSERT_EQ(filter.GetCells().size(), 4u);
  // 4620 / 2 - 4 = 2306 and 6446 / 2 - 4 = 3219. The four different margins and two different gaps
  // keep one error from hiding another.
  EXPECT_EQ(filter.GetCells()[0].GetSize(), (GSize16{2306, 3219}));
  EXPECT_EQ(filter.GetCells()[0].GetOrigin(), (GPoint16{102, 202}));
  EXPECT_EQ(filter.GetCells()[1].GetOrigin(), (GPoint16{102 + 2306 + 40, 202}));
  EXPECT_EQ(filter.GetCells()[2].GetOrigin(), (GPoint16{102, 202 + 3219 + 70}));

  // 2-up: candidate 3 (6476 * 1000 / (4660 * 2) = 694), the sheet turned to
  // 90 and its margins with it (left 300, top 100, right 200, bottom 200):
  // cells (7016 - 40 - 500) / 2 - 4 by 4960 - 300 - 4; the scale is
  // (6516 - 40) / 2 / 4960, the ratio being below the page's.
  filter.ResetState();
  // The reset puts both gaps back to 30, so they have to be set again.
  filter.SetHorizontalGap(40);
  filter.SetVerticalGap(70);
  Start({2, 0, 0}, 0, layoutmedia::NewA4(0));
  EXPECT_EQ(filter.GetSheetRotation(), 90);
  ASSERT_EQ(filter.GetCells().size(), 2u);
  EXPECT_EQ(filter.GetCells()[0].GetSize(), (GSize16{3234, 4656}));
  // The left margin is now 300 and the top 100, each with the inset of 2; margins left over from
  // the unturned sheet would give 102 and 202.
  EXPECT_EQ(filter.GetCells()[0].GetOrigin(), (GPoint16{302, 102}));
  EXPECT_EQ(filter.GetCells()[1].GetOrigin(), (GPoint16{302 + 3234 + 40, 102}));
  // No page has started yet, so this is the scale of the grid search, 3238 / 4960. It is worked
  // from the cell before its 4 units are taken off, not from the width 3234.
  EXPECT_FLOAT_EQ(filter.GetCellTransform().GetScale().x, 6476.0f / 2 / 4960);
}

TEST_F(NupTest, PagesInsideASheetBecomeNullCommandsAndADocumentEndClosesTheSheet) {
  // Borders are on, so each page end begins with a rectangle and not with a null command.
  Start({4, 0, 1});
  // Three pages leave a 4-up sheet one short, so none of the page ends may pass through as a real
  // one.
  for (int page = 0; page < 3; ++page) {
    GCountedPtr start = Page(layoutmedia::NewLetter(0), 0);
    EXPECT_EQ(Part(start, 0)->IsA(), page == 0 ? kGPageStartID : kGNullCommandID) << page;
    GCountedPtr end = End();
    // The frame of the cell, then the page end (or a null command with its state).
    GCommand* frame = Part(end, 0);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->IsA(), kGRectangleGraphicID);
    EXPECT_EQ(Part(end, 1)->IsA(), kGNullCommandID);
  }
  EXPECT_EQ(filter.GetPageIndex(), 3);
  GCountedPtr close = filter.Process(GCountedPtr(new GDocumentEnd()));
  ASSERT_NE(Part(close, 1), nullptr);
  // The sheet has to be closed before the document, so the added page end comes first.
  EXPECT_EQ(Part(close, 0)->IsA(), kGPageEndID);
  EXPECT_EQ(Part(close, 1)->IsA(), kGDocumentEndID);
  // Back at 0, so a following document would begin on a new sheet.
  EXPECT_EQ(filter.GetPageIndex(), 0);
}

TEST_F(NupTest, TheCellFrameDrawsOneUnitOutsideWithABlackTwoUnitPen) {
  // Both settings produce the same bundle apart from the pen; without borders it travels in a null
  // command, so the checks before the branch apply to both.
  for (int16_t borders : {1, 0}) {
    filter.ResetState();
    Start({4, 0, borders});
    Page(layoutmedia::NewLetter(0), 0);
    GCountedPtr end = End();
    GCommand* frame = Part(end, 0);
    ASSERT_NE(frame, nullptr);
    auto* bundle = dynamic_cast<GGraphicBundle*>(frame->PeekState());
    ASSERT_NE(bundle, nullptr);
    GTransformAttribute* t = CarriedTransform(frame);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetOffset().x, 150);
    EXPECT_EQ(t->GetOffset().y, 150);
    EXPECT_FLOAT_EQ(t->GetScale().x, 1.0f);
    auto* clip = dynamic_cast<GClipToSingleRectangle*>(bundle->GetClip());
    ASSERT_NE(clip, nullptr);
    // The whole paper seen from the printable origin: 0 - 150 on the near sides, 5100 - 150 and
    // 6600 - 150 on the far ones.
    EXPECT_EQ(clip->GetRectangle(), (ShortRect{-150, -150, 4950, 6450}));
    EXPECT_EQ(bundle->GetBrush()->IsA(), kGNoBrushID);
    if (borders) {
      ASSERT_EQ(frame->IsA(), kGRectangleGraphicID);
      auto* rect = static_cast<GRectangleGraphic*>(frame);
      // Cell (152, 152) 2381 x 3131, less the origin 150.
      EXPECT_EQ(*rect->GetBounds(), (ShortRect{1, 1, 2384, 3134}));
      auto* pen = dynamic_cast<GPen*>(bundle->GetPen());
      ASSERT_NE(pen, nullptr);
      // The cast would also accept a class derived from GPen, so the exact class is checked as
      // well.
      EXPECT_EQ(pen->IsA(), kGPenID);
      EXPECT_EQ(pen->GetWidth(), 2);
      auto* paint = dynamic_cast<GColorPaint*>(pen->GetPaint());
      ASSERT_NE(paint, nullptr);
      auto* black = dynamic_cast<GRGBColor*>(paint->GetColor());
      ASSERT_NE(black, nullptr);
      EXPECT_EQ((std::array<int, 4>{0, 0, 0, 255}),
                (std::array<int, 4>{black->GetRed(), black->GetGreen(), black->GetBlue(),
                                    black->GetExtra()}));
    } else {
      EXPECT_EQ(frame->IsA(), kGNullCommandID);
      EXPECT_EQ(bundle->GetPen()->IsA(), kGNoPenID);
    }
  }
}

TEST_F(NupTest, AFirstPageTurnedOverTurnsTheSheetForTheJob) {
  struct Case {
    int16_t n;
    int16_t pageOrientation;
    // Rotation after the document start and after the first page. Both 180 and 270 turn the sheet
    // over, 90 to 270 or 0 to 180, and an upright page leaves it alone.
    int32_t before, after;
  };
  const Case cases[] = {{2, 270, 90, 270}, {2, 180, 90, 270}, {4, 180, 0, 180}, {4, 0, 0, 0}};
  for (const Case& c : cases) {
    // Needed for each case, because a turned sheet rotation stays until the filter is configured
    // again.
    filter.ResetState();
    Start({c.n, 0, 0});
    EXPECT_EQ(filter.GetSheetRotation(), c.before);
    Page(layoutmedia::NewLetter(c.pageOrientation), c.pageOrientation);
    EXPECT_EQ(filter.GetSheetRotation(), c.after) << c.n << " " << c.pageOrientation;
  }
}

TEST_F(NupTest, GraphicsGetTheCellTransformAndAPageClip) {
  Start({4, 0, 0});
  // The page start comes first because it sets the medium and the transform that the graphic is
  // rewritten with.
  Page(layoutmedia::NewLetter(0), 0);
  auto* bundle = new GGraphicBundle();
  // The clip to replace and a transform of its own are both in the bundle. The filter changes the
  // bundle in place, so the result is read through the same pointer.
  bundle->StoreClip(new GClipToPage(nullptr));
  bundle->AddChild(new GTransformAttribute(0, {10, 20}, {0.5f, 0.5f}));
  GCountedPtr out =
      filter.Process(GCountedPtr(new GRectangleGraphic(ShortRect{0, 0, 10, 10}, bundle, nullptr)));
  GCommand* graphic = dynamic_cast<GCommand*>(out.Get());
  ASSERT_NE(graphic, nullptr);
  auto* clip = dynamic_cast<GClipToSingleRectangle*>(bundle->GetClip());
  ASSERT_NE(clip, nullptr);
  // Printable Letter area, 5100 - 300 by 6600 - 300, in the page's own coordinates and not yet
  // scaled to the cell.
  EXPECT_EQ(clip->GetRectangle(), (ShortRect{0, 0, 4800, 6300}));
  RWClassID page = kGClipToPageID;
  EXPECT_EQ(bundle->FindByClass(&page), nullptr);
  GTransformAttribute* t = CarriedTransform(graphic);
  ASSERT_NE(t, nullptr);
  const GTransformAttribute& cell = filter.GetCellTransform();
  // The graphic's transform is applied inside the cell's, so the scales multiply. Its offset of 10
  // is scaled by about 0.467 and cut to 4 before the cell's offset is added.
  EXPECT_FLOAT_EQ(t->GetScale().x, 0.5f * cell.GetScale().x);
  EXPECT_EQ(t->GetOffset().x, cell.GetOffset().x + int16_t(10 * cell.GetScale().x));
}

// Settings that leave no layout print one page a sheet.
TEST_F(NupTest, SettingsThatLeaveNoLayoutPrintOnePageASheet) {
  struct Case {
    const char* what;
    Layout layout;
    // Null stands for Letter. Zero paper is stopped by the size check, while the sheet filled by
    // its margins passes that check and must be turned down for lack of room.
    GMedia* medium;
  };
  uint32_t key = kMedium;
  const Case cases[] = {
      {"N 1", {1, 0, 0}, nullptr},
      {"N 0", {0, 0, 0}, nullptr},
      {"N -5", {-5, 0, 0}, nullptr},
      {"no layout", {4, 0, 0, false}, nullptr},
      {"zero paper",
       {4, 0, 0},
       new GMedia("Zero", {0, 0}, {0, 0}, {0, 0}, 0, 1, 600, 600, &key, 0, "", "")},
      {"margins fill the sheet",
       {4, 0, 0},
       new GMedia("Tight", {300, 300}, {0, 0}, {150, 150}, 0, 77, 600, 600, &key, 0, "", "")},
  };
  for (const Case& c : cases) {
    filter.ResetState();
    Start(c.layout, 0, c.medium);
    EXPECT_FALSE(filter.IsEnabled()) << c.what;
    // The count has to fall back to 1 as well as the enabled flag, since the processing flags and
    // scale factors depend on it.
    EXPECT_EQ(filter.GetPagesPerSheet(), 1) << c.what;
    EXPECT_EQ(filter.GetProcessingFlags(), 0u) << c.what;
    float scale[2] = {0, 0};
    // Null states will do: the filter is already configured, and with one page per sheet the scale
    // is returned before the page state is read.
    filter.GetScaleFactors(scale, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(scale[0], 1.0f) << c.what;
  }
  // An order outside 0 to 3 fills the cells as order 0.
  filter.ResetState();
  // The bad order does not disable the layout; the count of 4 is still used.
  Start({4, 7, 0});
  EXPECT_EQ(filter.GetPageOrder(), 0);
  EXPECT_EQ(filter.GetCells().size(), 4u);
}

TEST_F(NupTest, APageWithoutMediumOrOrientationTakesTheDocuments) {
  Start({4, 0, 0});
  // Neither setting is on the page, so both come from the document: upright Letter.
  GCountedPtr bare = Page(nullptr, -1);
  GTransformAttribute* t = CarriedTransform(Part(bare, 1));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetRotation(), 0);
  EXPECT_FLOAT_EQ(t->GetScale().x, 2381.0f / 5100.0f);
  float scale[2] = {0, 0};
  uint32_t mode = 3;
  filter.GetScaleFactors(scale, nullptr, nullptr, 0, &mode);
  // Mode 3 answers with 0 even though a grid is ready, because it is checked before everything
  // else.
  EXPECT_EQ(scale[0], 0.0f);
  // The pointer keeps the state alive for the query, which reads it and hands it to no command.
  GCountedPtr pageState(PageState(layoutmedia::NewA4(0), 0));
  filter.GetScaleFactors(scale, nullptr, static_cast<GState*>(pageState.Get()), 1, nullptr);
  // The page's own A4 replaces the document's Letter, and here the height limits the fit: 3131 /
  // 7016 is about 0.446 against 2381 / 4960, about 0.480.
  EXPECT_FLOAT_EQ(scale[0], std::min(2381.0f / 4960.0f, 3131.0f / 7016.0f));
}

TEST(NupStoreTest, RoundTripAndOtherVersions) {
  GNupFilter filter;
  // Four different margins, so two exchanged in the stored order would be noticed. The setter
  // takes left, right, top, bottom, while GetMargins gives left, top, right, bottom, hence 11, 13,
  // 12, 14 below.
  filter.SetMargins(11, 12, 13, 14);
  filter.SetHorizontalGap(40);
  filter.SetVerticalGap(50);
  GNupFilter plain;
  EXPECT_EQ(filter.BinaryStoreSize(),
            plain.GPeripheral::BinaryStoreSize() + 36 + 2 * GMedia().BinaryStoreSize());
  RWbostream out;
  filter.SaveToStream(out);
  RWbistream in(out.Bytes().data(), out.Bytes().size());
  GNupFilter back;
  back.RestoreFromStream(in);
  EXPECT_EQ(back.GetMargins(), (GRect16{11, 13, 12, 14}));
  EXPECT_EQ(back.GetHorizontalGap(), 40);
  EXPECT_EQ(back.GetVerticalGap(), 50);
  EXPECT_EQ(back.GetPagesPerSheet(), 2);
  EXPECT_TRUE(filter.IsKindOf(1101) && filter.IsKindOf(760) && !filter.IsKindOf(1102));

  // Version 2: only the peripheral part is taken.
  std::string bytes = out.Bytes();
  // The peripheral part is stored alone to learn its length, which is where the filter's version
  // word begins. Changing the byte there from 3 to 2 makes it another version.
  RWbostream base;
  plain.GPeripheral::SaveToStream(base);
  bytes[base.Bytes().size()] = 2;
  RWbistream other(bytes.data(), bytes.size());
  GNupFilter kept;
  // 99 is neither the default 30 nor the stored 40, so finding it afterwards shows that the gap
  // was not written at all.
  kept.SetHorizontalGap(99);
  kept.RestoreFromStream(other);
  EXPECT_EQ(kept.GetHorizontalGap(), 99);
  // The constructor's margins, not the 11 to 14 that are still in the bytes after the version
  // word.
  EXPECT_EQ(kept.GetMargins(), (GRect16{120, 120, 120, 120}));
}

}  // namespace
