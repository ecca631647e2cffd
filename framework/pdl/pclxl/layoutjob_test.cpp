// Layout filters ahead of the PCL XL device: n-up jobs whose pages, mapped
// by the disassembled page transforms, lie centred in their cells in the
// order's sequence, framed when asked, and watermarked in each cell.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "framework/object/settings/association.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/attributecomposite.h"
#include "framework/object/settings/provider.h"
#include "framework/object/settings/settingkeys.h"
#include "framework/pdl/pclxl/saltor.h"
#include "framework/pipeline/chain/peripheralcomposite.h"
#include "framework/pipeline/commands/command.h"
#include "framework/pipeline/filters/nupfilter.h"
#include "framework/pipeline/filters/watermarkfilter.h"
#include "framework/pipeline/printer/pjl.h"
#include "framework/pipeline/printer/printer.h"
#include "testing/captureport.h"
#include "testing/jobstream.h"
#include "testing/layoutmedia.h"
#include "testing/watermarkjobstate.h"
#include "testing/xldisasm.h"

using namespace kvkeys;

namespace {

// A 600 dpi Letter sheet with margins 150 and gaps 30, worked by hand.
struct Grid {
  // The number of pages on a sheet, n, equals rows times columns.
  int16_t n, rows, columns;
  int32_t rotation;
  // Size of one cell in 600 dpi units, without the gap around it.
  int16_t width, height;
};
// A Letter sheet is 5100 by 6600 units, which leaves 4800 by 6300 inside the margins. A cell is
// its share of that less the gaps, rounded down, less 4. For 4-up the width is (4800 - 30)/2 - 4 =
// 2381 and the height (6300 - 30)/2 - 4 = 3131. The 2-up and 6-up grids lie on the turned sheet,
// so the 2-up width comes from 6300: (6300 - 30)/2 - 4 = 3131. The borders test picks the 4-up
// grid by its index 1.
const Grid kGrids[] = {{2, 1, 2, 90, 3131, 4796},
                       {4, 2, 2, 0, 2381, 3131},
                       {6, 2, 3, 90, 2076, 2381},
                       {9, 3, 3, 0, 1576, 2076},
                       {16, 4, 4, 0, 1173, 1548}};

// Upper left corner and size in sheet units. On the 2-up and 6-up grids x runs along the long
// side, so the second 2-up cell starts at x = 3313 and ends at 6444.
struct Cell {
  int x, y, w, h;
};

// The cells of a grid in a page order: rows from the top (0, 2) or
// columns from the left or right (1, 3); rows filled leftwards for 2 and
// columns taken from the right for 3.
std::vector<Cell> CellsInOrder(const Grid& g, int order) {
  std::vector<Cell> cells;
  // The first cell starts at 152, two units inside the 150 margin, and the next one follows after
  // a cell and a 30 unit gap. In the 4-up grid the cell of row 1, column 1 starts at x = 2411 +
  // 152 = 2563 and y = 3161 + 152 = 3313.
  auto at = [&](int r, int c) {
    cells.push_back({c * (g.width + 30) + 152, r * (g.height + 30) + 152, g.width, g.height});
  };
  // For 4-up the sequences are: order 0 upper left, upper right, lower left, lower right; order 2
  // the same rows from the right; order 1 upper left, lower left, upper right, lower right; order
  // 3 the right column downwards, then the left.
  if (order == 0 || order == 2)
    for (int r = 0; r < g.rows; ++r)
      for (int c = 0; c < g.columns; ++c) at(r, order == 2 ? g.columns - 1 - c : c);
  else
    for (int c = 0; c < g.columns; ++c)
      for (int r = 0; r < g.rows; ++r) at(r, order == 3 ? g.columns - 1 - c : c);
  return cells;
}

// The defaults leave a point where it is.
struct XLTransform {
  int x = 0, y = 0, rotation = 0;
  float sx = 1, sy = 1;
};

// Every SetPageOrigin, SetPageRotation, SetPageScale group, in order, with
// the index of its line.
std::vector<std::pair<size_t, XLTransform>> Transforms(const std::vector<std::string>& lines) {
  std::vector<std::pair<size_t, XLTransform>> out;
  // Written as i + 2 < size, not i < size - 2, because the unsigned difference would wrap around
  // for fewer than two lines.
  for (size_t i = 0; i + 2 < lines.size(); ++i) {
    XLTransform t;
    // sscanf answers how many numbers it read, so 2 means that both coordinates were there. A
    // group counts only when its three operators stand on consecutive lines in this order.
    if (std::sscanf(lines[i].c_str(), "SetPageOrigin PageOrigin=sint16_xy(%d,%d)", &t.x, &t.y) != 2)
      continue;
    if (std::sscanf(lines[i + 1].c_str(), "SetPageRotation PageAngle=sint16(%d)", &t.rotation) != 1)
      continue;
    if (std::sscanf(lines[i + 2].c_str(), "SetPageScale PageScale=real32_xy(%f,%f)", &t.sx,
                    &t.sy) != 2)
      continue;
    out.emplace_back(i, t);
  }
  return out;
}

// A point of the page's drawing mapped as the device maps it: scaled, then
// turned (90: x along the sheet's -y), then moved to the origin.
std::pair<double, double> Map(const XLTransform& t, double u, double v) {
  // At 90 degrees the cosine is about 0 and the sine 1: origin (100, 500), scale 0.5 and point
  // (200, 40) give x = 100 + 0.5*40 = 120 and y = 500 - 0.5*200 = 400. The factors multiply the
  // turned coordinates, which equals scaling first as long as sx and sy are the same.
  double a = t.rotation * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
  return {t.x + t.sx * (u * c + v * s), t.y + t.sy * (-u * s + v * c)};
}

struct PageKind {
  bool a4;
  int16_t orientation;
};
// Page p takes entry p % 3, both when the job is sent and when its placement is checked. The mix
// makes neighbouring cells hold pages of different size and direction.
const PageKind kMix[] = {{false, 0}, {true, 0}, {false, 90}};

// Makes a new medium at each call: Run adds it to the page's settings, while the placement test
// keeps one of its own in a counted pointer to compare with.
GMedia* PageMedium(const PageKind& k) {
  return k.a4 ? layoutmedia::NewA4(k.orientation) : layoutmedia::NewLetter(k.orientation);
}

// A whole print job in memory: the constructor builds the chain of filters and printer and the
// settings they read, Run sends the pages and turns the port's bytes into disassembled lines, and
// the tests look only at those lines and at the job state's counters.
class LayoutJob {
 public:
  // Watermark pages: 0 every page, 1 the first only.
  LayoutJob(int16_t n, int16_t order, int16_t borders, int16_t watermarkPages) {
    uint32_t deviceKey = GPrinter::kDeviceKey, pjlKey = GPrinter::kPJLKey, sizes = 192, zero = 0;
    printer = new GPrinter();
    printer->AddChild(new GPJL(&pjlKey));
    device = new GSaltor(&deviceKey);
    printer->AddChild(device);
    // Gives the device's configuration the names for the two media ids that the page mix uses, 1
    // for LETTER and 9 for A4.
    auto* list = new MAssociationList(&sizes);
    for (auto [id, name] : {std::pair<int16_t, const char*>{1, "LETTER"}, {9, "A4"}})
      list->Insert(new MPersistentAssociation(new GValueAttribute(id, &zero),
                                              new GStringAttribute(name, &zero), &zero));
    device->GetConfiguration()->AddChild(list);
    // The order of the children is the order of the chain. The watermark filter stands ahead of
    // the n-up filter, so the watermark is drawn as part of a page and shrinks into the cell with
    // it.
    head.AddChild(new GWatermarkFilter());
    head.AddChild(new GNupFilter());
    head.AddChild(printer);
    job.SetMediaSizes(layoutmedia::NewPool());
    GAttributeComposite* document = job.Node(362);
    uint32_t layoutKey = kLayout, nKey = kNUp, orderKey = kNUpPageOrder, bordersKey = kNUpBorders;
    auto* layout = new GAttributeComposite(&layoutKey);
    layout->AddChild(new GValueAttribute(n, &nKey));
    layout->AddChild(new GValueAttribute(order, &orderKey));
    layout->AddChild(new GValueAttribute(borders, &bordersKey));
    document->AddChild(layout);
    // The document's own medium is an upright Letter; the pages bring their own media later, in
    // Run.
    document->AddChild(layoutmedia::NewLetter(0));
    // The job's selection names a watermark of the shared list.
    uint32_t selectionKey = kWatermarkSelection, sharedKey = kSharedSettings, listKey = kWatermarks,
             entryKey = kWatermark, nameKey = kWatermarkSelected, entryNameKey = kWatermarkName,
             textKey = kWatermarkText;
    auto* selection = new GAttributeComposite(&selectionKey);
    auto value = [](GAttributeComposite* node, uint32_t key, int16_t v) {
      node->AddChild(new GValueAttribute(v, &key));
    };
    value(selection, kWatermarkPages, watermarkPages);
    value(selection, kWatermarkSource, 0);
    // This name has to equal the name of the entry built below. The text that gets drawn is a
    // separate setting, "DRAFT".
    selection->AddChild(new GStringAttribute("Draft", &nameKey));
    job.Node(364)->AddChild(selection);
    auto* entry = new GAttributeComposite(&entryKey);
    entry->AddChild(new GStringAttribute("Draft", &entryNameKey));
    entry->AddChild(new GStringAttribute("DRAFT", &textKey));
    // 48 points are 48*600/72 = 400 device units, the height that the borders test expects.
    value(entry, kWatermarkPointSize, 48);
    value(entry, kWatermarkRed, 255);
    value(entry, kWatermarkShade, 100);
    auto* watermarks = new GAttributeComposite(&listKey);
    watermarks->AddChild(entry);
    auto* shared = new GAttributeComposite(&sharedKey);
    shared->AddChild(watermarks);
    job.GetJobSettings()->AddChild(shared);
    port.Open(u"job");
    job.SetHead(&head);
    job.SetPort(&port);
  }
  // The registry is shared by the whole process and the placement test builds forty jobs in a row,
  // so it is reset when a job ends.
  ~LayoutJob() { GProviderRegistry::Instance().Reset(); }

  // A failed ASSERT leaves only this method, not the test that called it, and lines then stays
  // empty. A caller that indexes into the results has to look at HasFatalFailure first.
  void Run(int pages) {
    job.Prepare(u"Layout");
    ASSERT_EQ(job.SendDocumentStart(), 0);
    for (int p = 0; p < pages; ++p) {
      const PageKind& kind = kMix[p % 3];
      GAttributeComposite* page = job.Node(363);
      uint32_t orientationKey = kOrientation;
      page->AddChild(PageMedium(kind));  // replaces the previous page's
      page->AddChild(new GValueAttribute(kind.orientation, &orientationKey));
      // The page's medium and orientation must be in place by now, since the page start sent next
      // is made from the current settings.
      job.MarkPageStart();
      ASSERT_EQ(job.SendPendingPageStart(), 0);
      ASSERT_EQ(job.Submit(job.CreatePageEnd()), 0);
    }
    // The document end also brings out a sheet that is not full: five pages at 2-up give three
    // sheets. The port's bytes are therefore read only after it.
    ASSERT_EQ(job.Submit(job.CreateDocumentEnd()), 0);
    KvJobStream stream = KvSplitJob(std::vector<uint8_t>(port.Bytes().begin(), port.Bytes().end()));
    ASSERT_TRUE(stream.ok);
    XLDisassembly d = XLDisassemble(stream.xl);
    ASSERT_TRUE(d.ok) << d.error;
    lines = d.lines;
  }

  size_t Count(const std::string& prefix) const {
    size_t n = 0;
    // Searching backwards from position 0 can match only at the start of the line, so this tests
    // for a prefix without scanning the rest.
    for (const std::string& l : lines) n += l.rfind(prefix, 0) == 0;
    return n;
  }

  GPeripheralComposite head;
  GPrinter* printer;
  GSaltor* device;
  WatermarkJobState job;
  CapturePort port;
  std::vector<std::string> lines;
};

TEST(LayoutJobTest, EveryPageLiesCentredInItsCellInTheOrdersSequence) {
  for (const Grid& g : kGrids)
    for (int16_t order = 0; order < 4; ++order)
      for (int16_t borders : {0, 1}) {
        SCOPED_TRACE("N " + std::to_string(g.n) + " order " + std::to_string(order) + " borders " +
                     std::to_string(borders));
        LayoutJob job(g.n, order, borders, 0);
        job.Run(g.n);
        // Without this return the loops would go on with a job that has no lines.
        if (::testing::Test::HasFatalFailure()) return;
        std::vector<Cell> cells = CellsInOrder(g, order);
        std::vector<XLTransform> placed;
        std::vector<size_t> at;
        // Page transforms shrink the page, while the frames are drawn at scale 1, so the scale
        // tells them apart. The two lists stay parallel: at[p] is the line where the transform of
        // page p begins.
        for (auto& [line, t] : Transforms(job.lines))
          if (t.sx != 1.0f) placed.push_back(t), at.push_back(line);
        ASSERT_EQ(placed.size(), size_t(g.n));
        EXPECT_EQ(job.Count("BeginPage"), 1u);
        EXPECT_EQ(job.Count("EndPage"), 1u);
        for (int p = 0; p < g.n; ++p) {
          SCOPED_TRACE("page " + std::to_string(p));
          const Cell& cell = cells[p];
          GCountedPtr medium(PageMedium(kMix[p % 3]));
          auto* m = static_cast<GMedia*>(medium.Get());
          const double iw = m->GetImageableSize().cx, ih = m->GetImageableSize().cy;
          // A page's drawing starts at the corner of its printable area, so in drawing coordinates
          // the paper's corner lies at (-px, -py).
          const double px = m->GetImageableOrigin().x, py = m->GetImageableOrigin().y;
          const double pw = m->GetPaperSize().cx, ph = m->GetPaperSize().cy;
          // Four corners are enough: the mapping keeps straight lines straight and the cell is
          // upright, so what lies between them is inside too. The tolerance of one unit allows for
          // origins written as whole numbers.
          for (auto [u, v] : {std::pair{0.0, 0.0}, {iw, 0.0}, {0.0, ih}, {iw, ih}}) {
            auto [x, y] = Map(placed[p], u, v);
            EXPECT_GE(x, cell.x - 1.0);
            EXPECT_LE(x, cell.x + cell.w + 1.0);
            EXPECT_GE(y, cell.y - 1.0);
            EXPECT_LE(y, cell.y + cell.h + 1.0);
          }
          // The whole paper, mapped, is centred in the cell.
          double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
          for (auto [u, v] :
               {std::pair{-px, -py}, {pw - px, -py}, {-px, ph - py}, {pw - px, ph - py}}) {
            auto [x, y] = Map(placed[p], u, v);
            minX = std::min(minX, x), maxX = std::max(maxX, x);
            minY = std::min(minY, y), maxY = std::max(maxY, y);
          }
          EXPECT_NEAR((minX + maxX) / 2, cell.x + cell.w / 2.0, 1.0);
          EXPECT_NEAR((minY + maxY) / 2, cell.y + cell.h / 2.0, 1.0);
          // The watermark follows the page's transform, inside the cell.
          size_t end = p + 1 < g.n ? at[p + 1] : job.lines.size();
          bool drawn = false;
          // Run sends page starts and ends but no drawing of its own, so a path found here comes
          // from the watermark.
          for (size_t i = at[p]; i < end; ++i) drawn |= job.lines[i].rfind("LineRelPath", 0) == 0;
          EXPECT_TRUE(drawn);
        }
        EXPECT_EQ(job.Count("RectanglePath"), borders ? size_t(g.n) : 0u);
      }
}

// The first cell starts at (152, 152) and is 2381 by 3131, so its frame is (1, 1, 2384, 3134): one
// unit outside the cell on each side, then moved by the origin of 150.
TEST(LayoutJobTest, FourUpBordersAreOneUnitOutsideEachCellWithABlackTwoUnitPen) {
  LayoutJob job(4, 0, 1, 0);
  job.Run(4);
  std::vector<Cell> cells = CellsInOrder(kGrids[1], 0);
  std::vector<std::string> boxes;
  for (const std::string& l : job.lines)
    if (l.rfind("RectanglePath", 0) == 0) boxes.push_back(l);
  ASSERT_EQ(boxes.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    // Drawn at the sheet's printable origin (150, 150) and scale 1.
    const Cell& c = cells[i];
    char expected[96];
    std::snprintf(expected, sizeof expected, "RectanglePath BoundingBox=sint16_box(%d,%d,%d,%d)",
                  c.x - 1 - 150, c.y - 1 - 150, c.x + c.w + 1 - 150, c.y + c.h + 1 - 150);
    EXPECT_EQ(boxes[i], expected);
  }
  // At least one, not four, because the pen need not be set again for each frame.
  EXPECT_GE(job.Count("SetPenWidth PenWidth=uint16(2)"), 1u);
  // Black may be written as an RGB triple or as a gray level, depending on the colour space in
  // use; either will do.
  bool black = job.Count("SetPenSource RGBColor=ubyte[3](0,0,0)") +
                   job.Count("SetPenSource GrayLevel=ubyte(0)") >
               0;
  EXPECT_TRUE(black);
  // One watermark command for each of the four pages, not one for the sheet.
  EXPECT_EQ(job.job.commandsMade, 4);
  EXPECT_EQ(job.job.fontsMade, job.job.fontsReleased);
  // 48 points at 600 dpi.
  EXPECT_EQ(job.job.lastHeight, -400);
}

TEST(LayoutJobTest, AWatermarkOnTheFirstPageOnlyIsDrawnOnce) {
  LayoutJob job(2, 0, 0, 1);
  job.Run(4);
  EXPECT_EQ(job.job.commandsMade, 1);
  EXPECT_EQ(job.Count("BeginPage"), 2u);
  size_t firstEnd = 0;
  // Stops at the first EndPage. Index 0 can stand for "not found yet" because a page has to begin
  // before it ends.
  for (size_t i = 0; i < job.lines.size() && !firstEnd; ++i)
    if (job.lines[i].rfind("EndPage", 0) == 0) firstEnd = i;
  size_t paths = 0, beforeEnd = 0;
  for (size_t i = 0; i < job.lines.size(); ++i)
    if (job.lines[i].rfind("LineRelPath", 0) == 0) ++paths, beforeEnd += i < firstEnd;
  // Needed beside the next check, which would also hold with no path at all, 0 being equal to 0.
  EXPECT_GT(paths, 0u);
  EXPECT_EQ(paths, beforeEnd);
}

}  // namespace
namespace {
// The device copies its saved graphics group into the state it shares with
// the printer at every page start; the printer's cached group must not
// outlive it (the second sheet used to read freed memory).
TEST(LayoutJobTest, ASecondSheetDrawsAfterTheDeviceResetItsGraphics) {
  // Five pages at 2-up fill two sheets and half of a third. Frames and watermarks follow the
  // pages, five of each, so the empty cell gets neither.
  LayoutJob job(2, 0, 1, 0);
  job.Run(5);
  EXPECT_EQ(job.Count("BeginPage"), 3u);
  EXPECT_EQ(job.Count("EndPage"), 3u);
  EXPECT_EQ(job.Count("RectanglePath"), 5u);
  EXPECT_EQ(job.job.commandsMade, 5);
}
}  // namespace
