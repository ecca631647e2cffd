// The driver entry and its table, and the call sequences of whole jobs
// through the driver functions.
#include "render/ddi/ddientry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "platform/ddi/font/engfont.h"
#include "render/ddi/drivertest.h"
#include "testing/jobstream.h"
#include "testing/xlcanvas.h"
#include "testing/xldisasm.h"

namespace {

// Checks the driver first through direct calls and then through whole print jobs. The direct tests
// cover refused start-ups, the table's order and surfaces without a device, and each
// DrvEnableDriver test ends with DrvDisableDriver because even a refused call starts the runtime.
// The job tests open a device context from the fixture, draw, and examine the bytes written for
// the printer, either as a sequence of operators or as a composed page.
TEST(DriverEntryTest, OldEnginesAndShortRecordsAreRefusedAndLeaveTheRecord) {
  DRVENABLEDATA data{7, 7, nullptr};
  EXPECT_EQ(DrvEnableDriver(0x1FFFF, sizeof data, &data), 0);
  EXPECT_EQ(DrvEnableDriver(0x20000, 8, &data), 0);
  EXPECT_EQ(data.c, 7u);
  EXPECT_EQ(data.pdrvfn, nullptr);
  DrvDisableDriver();
}

TEST(DriverEntryTest, ATwelveByteRecordReceivesTheTableOfTwentySix) {
  DRVENABLEDATA data{};
  // Passes the minimum size of 12 as a literal, not sizeof, to pin the exact limit.
  ASSERT_EQ(DrvEnableDriver(0x20000, 12, &data), 1);
  EXPECT_EQ(data.iDriverVersion, 0x20000u);
  ASSERT_EQ(data.c, 26u);
  // The engine indices in table order.
  const ULONG indices[26] = {0,  7,  1,  2,  3,  4,  35, 34, 33, 32, 12, 14, 15,
                             16, 17, 18, 20, 19, 23, 43, 47, 24, 25, 57, 58, 13};
  // The engine goes by iFunc, but the order is pinned too, so moving a row in the table fails here
  // with its position printed.
  for (ULONG i = 0; i < 26; ++i) {
    EXPECT_EQ(data.pdrvfn[i].iFunc, indices[i]) << i;
    EXPECT_NE(data.pdrvfn[i].pfn, nullptr) << i;
  }
  DrvDisableDriver();
}

TEST(DriverEntryTest, DitherColorAlwaysHalftones) {
  for (ULONG colour : {0u, 0xFFFFFFu, 0x123456u})
    EXPECT_EQ(DrvDitherColor(nullptr, 0, colour, nullptr), 2u);
}

TEST(DriverEntryTest, SurfacesOfTheEngineFindNoDevice) {
  SURFOBJ bitmap{};
  bitmap.iType = STYPE_BITMAP;
  SURFOBJ* s = &bitmap;
  // The surface type alone decides, before the device or the kind is looked at.
  EXPECT_EQ(ClassifySurface(nullptr, &s, 4), kEngineSurface);
  EXPECT_EQ(DrvStartPage(&bitmap), 0);
  EXPECT_EQ(DrvStartPage(nullptr), 0);
}

// Adds nothing to the fixture; it only gives the job tests a suite name of their own.
class DriverJobTest : public DriverTest {};

TEST_F(DriverJobTest, TwoPagesGiveOneDocumentWithTwoPages) {
  auto dc = Open();
  ASSERT_TRUE(dc);
  ASSERT_TRUE(dc->StartDoc(u"Two", 3));
  for (int page = 0; page < 2; ++page) {
    ASSERT_TRUE(dc->StartPage());
    dc->SetBrush(0x102030);
    // The right edge is 300 on the first page and 301 on the second, so the two pages differ.
    ASSERT_TRUE(dc->Rectangle(10, 20, 300 + page, 400));
    ASSERT_TRUE(dc->EndPage());
  }
  ASSERT_TRUE(dc->EndDoc());
  KvJobStream job = KvSplitJob(Written());
  ASSERT_TRUE(job.ok);
  EXPECT_NE(job.header.find("@PJL JOB NAME=\"Two\""), std::string::npos);
  const std::string ops = XLOperatorSequence(job.xl);
  size_t pages = 0;
  // Each search starts one past the last match, so every occurrence is counted once.
  for (size_t at = ops.find("BeginPage"); at != std::string::npos;
       at = ops.find("BeginPage", at + 1))
    ++pages;
  EXPECT_EQ(pages, 2u);
  EXPECT_NE(ops.find("RectanglePath"), std::string::npos);
}

TEST_F(DriverJobTest, AnEmptyDocumentSendsNothing) {
  auto dc = Open();
  ASSERT_TRUE(dc);
  ASSERT_TRUE(dc->StartDoc(u"Empty", 1));
  EXPECT_TRUE(dc->EndDoc());
  // A document without a page leaves not even a job header behind.
  EXPECT_TRUE(Written().empty());
}

TEST_F(DriverJobTest, AbortInAPageEndsThePageAndAbortsTheJob) {
  auto dc = Open();
  ASSERT_TRUE(dc);
  ASSERT_TRUE(dc->StartDoc(u"Abort", 1));
  ASSERT_TRUE(dc->StartPage());
  dc->SetBrush(0);
  ASSERT_TRUE(dc->Rectangle(1, 2, 30, 40));
  // The page is still open here; the argument true asks for an abort.
  EXPECT_TRUE(dc->EndDoc(true));
  const std::vector<uint8_t> bytes = Written();
  const std::string all(bytes.begin(), bytes.end());
  EXPECT_EQ(all.find("@PJL EOJ"), std::string::npos) << "an aborted job has no normal end";
}

TEST_F(DriverJobTest, FaceNameQueryWithoutSurfaceAnswersThePostScriptFlag) {
  auto dc = Open();
  ASSERT_TRUE(dc);
  ULONG asked = 513;
  // Mode 8 is the support query and 513 the face-name escape, so this reads the flag left by the
  // PDEV that Open enabled. The next query, 514, is another escape and gets 0 whatever the flag
  // holds.
  EXPECT_EQ(DrvFontManagement(nullptr, nullptr, 8, 4, &asked, 0, nullptr), 0u);  // PCL XL
  asked = 514;
  EXPECT_EQ(DrvFontManagement(nullptr, nullptr, 8, 4, &asked, 0, nullptr), 0u);
}

TEST_F(DriverJobTest, CopyBitsToAnEngineBitmapPaintsItWhite) {
  HBITMAP bitmap = EngCreateBitmap(SIZEL{8, 4}, 0, BMF_24BPP, BMF_TOPDOWN, nullptr);
  SURFOBJ* target = EngLockSurface(reinterpret_cast<HSURF>(bitmap));
  ASSERT_TRUE(target);
  RECTL r{0, 0, 8, 4};
  // The null source, clip and translation are never read, because a bitmap target is erased before
  // any device is looked up.
  EXPECT_TRUE(DrvCopyBits(target, nullptr, nullptr, nullptr, &r, nullptr));
  const auto* bits = static_cast<const uint8_t*>(target->pvBits);
  EXPECT_EQ(bits[0], 0xFF);
  // Byte 23, the last of the first row's 8 pixels at 3 bytes each, shows that the fill reaches the
  // right edge.
  EXPECT_EQ(bits[8 * 3 - 1], 0xFF);
  EngUnlockSurface(target);
  EngDeleteSurface(reinterpret_cast<HSURF>(bitmap));
}

// A text with an opaque box and an underline prints them in every rendering
// mode: mode 1 records both rectangles with the text, mode 2 rasterises them
// as it does graphics, in their brushes' colours, and records the text over
// them (it once left both out); mode 3 draws all of it with the engine's
// text call, which fills the same rectangles.
TEST_F(DriverJobTest, ATextsBoxAndUnderlinePrintWhenGraphicsAreRasterised) {
  // Filled in by print from the string's background box and read again below to choose where to
  // sample the page.
  RECTL opaque{0, 0, 0, 0};
  const RECTL underline{300, 620, 600, 630};
  auto print = [&](int16_t mode) {
    // Drops the bytes of the run before, so that Written returns this mode's job alone.
    kvddi::ClearWrittenBytes(fPrinter);
    kvprint::Options options;
    options.renderingMode = mode;
    auto dc = Open(options);
    EXPECT_TRUE(dc);
    if (!dc) return KvJobStream();
    FONTOBJ* font = kvddi::RealizeFontFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 100);
    EXPECT_TRUE(font);
    EXPECT_TRUE(dc->StartDoc(u"Boxed", 1));
    EXPECT_TRUE(dc->StartPage());
    if (STROBJ* string = font ? kvddi::CreateString(font, u"Boxed", POINTL{300, 600}) : nullptr) {
      opaque = string->rclBkGround;
      // The zero rectangle ends the list; without it the driver would read past the array.
      RECTL extra[2] = {underline, {0, 0, 0, 0}};
      kvgdi::Brush ink(0x2040C0), back(0xE0E0E0);
      POINTL origin{0, 0};
      EXPECT_TRUE(DrvTextOut(dc->Surface(), string, font, nullptr, extra, &opaque, &ink, &back,
                             &origin, 0x0D0D));
      kvddi::DeleteString(string);
    }
    EXPECT_TRUE(dc->EndPage());
    EXPECT_TRUE(dc->EndDoc());
    dc.reset();
    if (font) {
      // Must precede DeleteFont, since the driver still reads the font's id and consumer pointer.
      DrvDestroyFont(font);
      kvddi::DeleteFont(font);
    }
    KvJobStream job = KvSplitJob(Written());
    EXPECT_TRUE(job.ok);
    return job;
  };
  auto count = [](const std::string& ops, const std::string& what) {
    size_t n = 0;
    for (size_t at = ops.find(what); at != std::string::npos; at = ops.find(what, at + 1)) ++n;
    return n;
  };
  const KvJobStream recorded = print(1), graphics = print(2);
  const std::string ops1 = XLOperatorSequence(recorded.xl);
  EXPECT_EQ(count(ops1, " Text "), 1u);
  // One rectangle is the box and the other the underline.
  EXPECT_EQ(count(ops1, "RectanglePath"), 2u) << ops1;
  // The text stays a text operator in mode 2, even though its rectangles have become part of an
  // image.
  EXPECT_EQ(count(XLOperatorSequence(graphics.xl), " Text "), 1u);
  const XLDisassembly two = XLDisassemble(graphics.xl);
  ASSERT_TRUE(two.ok) << two.error;
  const Canvas page = Compose(two);
  ASSERT_EQ(page.components, 3u);
  // The box's corner, clear of the glyphs, in the opaque brush's colour;
  // the middle of the underline in the text's (the band goes as JPEG on
  // the shipped printers: within a few levels).
  auto near = [](const std::vector<uint8_t>& seen, std::vector<int> want) {
    if (seen.size() != want.size()) return false;
    // Allows 6 levels either way per component: a wanted 224 accepts 218 to 230.
    for (size_t i = 0; i < seen.size(); ++i)
      if (std::abs(int(seen[i]) - want[i]) > 6) return false;
    return true;
  };
  const std::vector<uint8_t> box = page.At(uint32_t(opaque.left + 2), uint32_t(opaque.top + 2));
  // Samples x = (300 + 600) / 2 = 450 and y = 625, halfway between the underline's edges at 620
  // and 630.
  const std::vector<uint8_t> line = page.At(uint32_t(underline.left + underline.right) / 2, 625);
  EXPECT_TRUE(near(box, {224, 224, 224}))
      << int(box[0]) << " " << int(box[1]) << " " << int(box[2]);
  // The ink 0x2040C0 splits into 0x20, 0x40 and 0xC0, which are 32, 64 and 192.
  EXPECT_TRUE(near(line, {32, 64, 192}))
      << int(line[0]) << " " << int(line[1]) << " " << int(line[2]);
}

}  // namespace
