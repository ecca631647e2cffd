// Jobs written by the library alone, checked by the DSC checker and run by
// Ghostscript as an independent interpreter.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "framework/pdl/postscript/psfontprocsets.h"
#include "framework/pdl/postscript/pstesthelp.h"
#include "testing/postscript/dscparser.h"
#include "testing/postscript/gsrunner.h"

namespace {

// Each job passes two independent judges, the structure checker and the interpreter, so a test
// fails if either of them objects.
class PSGhostscriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping in SetUp keeps the test body from running, so a machine without gs reports skipped
    // tests and not failures.
    if (!GhostscriptAvailable()) GTEST_SKIP() << "gs is not installed";
  }

  // Checks the job as DSC and runs it; answers the run.
  GsRun Run(const std::string& job, int pages, const std::string& device = "bbox") {
    // The job is parsed as written, before any unquoting, because the parser is what tells whether
    // it is binary.
    DscDocument doc = ParseDsc(job);
    // EXPECT and not ASSERT: the run still goes ahead after a structure error, and a function that
    // returns a value couldn't use ASSERT.
    EXPECT_TRUE(doc.ok()) << doc.Report();
    EXPECT_EQ(doc.pages, pages);
    // A binary job carries TBCP quoting, which is undone before gs reads the job; text jobs pass
    // unchanged.
    GsRun run = RunGhostscript(doc.binary ? TbcpUnquote(job) : job, device);
    for (const std::string& problem : GsProblems(run, pages, device)) ADD_FAILURE() << problem;
    return run;
  }
};

void StartLetterPage(GPSLib& lib) {
  lib.WritePageHeader();
  lib.SetupPageMatrix();
}

void StartLetterDocument(GPSLib& lib) {
  lib.SetResolution(600, 600);
  lib.SetPageSize(612, 792);
  lib.SetDocumentTitle("Every operation");
  lib.WriteDocumentHeader(false);
}

// A gray image of 8 by 4 pixels, plain or run-length coded.
void GrayImage(GPSLib& lib, int16_t x, int16_t y, bool runLength) {
  // Four rows of eight bytes: a ramp up, a ramp down, half black and half white, and alternating
  // pixels. The third row is the one that gains from run-length coding.
  const uint8_t plain[32] = {0,   32,  64, 96,  128, 160, 192, 224, 224, 192, 160,
                             128, 96,  64, 32,  0,   0,   0,   0,   0,   255, 255,
                             255, 255, 0,  255, 0,   255, 0,   255, 0,   255};
  // The same rows as runs: (n < 128: n + 1 literal bytes), (n > 128: 257 - n copies).
  const uint8_t runs[] = {7,  0, 32,  64, 96,  128, 160, 192, 224, 7, 224, 192, 160, 128, 96, 64,
                          32, 0, 253, 0,  253, 255, 7,   0,   255, 0, 255, 0,   255, 0,   255};
  lib.SetImageColorSpace(0);
  lib.MoveOrLine(x, y);
  lib.BeginImage(0, 8, 8, 4, 400, 200);
  lib.SetDataLength(0);
  // The same value has to go to ImageBlock, BeginDataBlock and EndDataBlock, so it is chosen once.
  int16_t compression = runLength ? 1 : 0;
  lib.ImageBlock(0, 4, compression);
  lib.BeginDataBlock(compression, false);
  if (runLength) {
    // Ten bytes end just after the length byte of the second run, whose eight literals arrive with
    // the next call. This shows that a run may be split between two writes.
    lib.WriteDataBlock(runs, 10);
    lib.WriteDataBlock(runs + 10, sizeof runs - 10);
  } else {
    // 17 bytes are two rows and one byte more, so the cut falls inside a row.
    lib.WriteDataBlock(plain, 17);
    lib.WriteDataBlock(plain + 17, 15);
  }
  lib.EndDataBlock(compression, true);
  lib.EndImage();
}

// An RGB image through a palette: 1 bit a pixel, 16 by 2.
void PaletteImage(GPSLib& lib, int16_t x, int16_t y) {
  // Two RGB entries, yellow for bit 0 and blue for bit 1.
  const uint8_t palette[] = {255, 255, 0, 0, 0, 200};
  // At one bit a pixel a row of 16 takes two bytes, so these four bytes are the two rows.
  const uint8_t bits[] = {0xF0, 0x0F, 0xAA, 0x55};
  lib.SetPalette(1, 8, palette, sizeof palette);
  lib.MoveOrLine(x, y);
  lib.BeginImage(1, 1, 16, 2, 320, 40);
  lib.SetDataLength(0);
  lib.ImageBlock(0, 2, 0);
  lib.BeginDataBlock(0, false);
  lib.WriteDataBlock(bits, sizeof bits);
  lib.EndDataBlock(0, true);
  lib.EndImage();
}

// A pattern tile of 8 by 8 one-bit rows in three blocks (3, 3 and 2 rows).
void ThreeBlockPattern(GPSLib& lib) {
  const uint8_t palette[] = {255, 255, 255, 0, 96, 0};
  const uint8_t rows[8] = {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81};
  lib.SetPalette(1, 8, palette, sizeof palette);
  lib.BeginPattern(1, 1, 8, 8, 32, 32, 0);
  const int16_t starts[] = {0, 3, 6};
  for (int16_t start : starts) {
    // The tile has eight rows, so the block that starts at 6 has just two left.
    int16_t lines = start == 6 ? 2 : 3;
    lib.SetDataLength(lines);
    lib.PatternBlock(start, lines, 0);
    lib.BeginDataBlock(0, false);
    // A row is exactly one byte, so the row number serves as byte offset and the row count as
    // length.
    lib.WriteDataBlock(rows + start, static_cast<uint32_t>(lines));
    lib.EndDataBlock(0, true);
  }
  lib.NoOp();
}

// Operands left behind by a word show up on stdout, which fails the run.
void CheckStackEmpty(GPSLib& lib) {
  lib.WriteText("\r\ncount 0 ne {(operands left) = pstack} if\r\n");
}

// Writes the coordinates that follow a call such as Polyline(3). The count given there is in
// pairs, so 3 must be followed by six values; a wrong number would upset the operand stack.
void PointList(GPSLib& lib, const std::vector<int16_t>& values) {
  for (int16_t v : values) lib.WriteInt(v);
}

// Every drawing operation of the library on two pages.
void EveryOperation(GPSLib& lib) {
  // Runs unchanged in both the text and the binary test; whatever differs between them is asked of
  // the library. The first page covers paths, clipping and images, the second other data encodings
  // and patterns.
  StartLetterDocument(lib);
  StartLetterPage(lib);
  lib.SetRop(204);
  lib.SetTransparency(0);
  lib.SetFillMode(1);
  lib.SetClipMode(1);
  lib.SetLineCap(1);
  lib.SetLineJoin(2);
  lib.SetMiterLimit(10);
  lib.SetBrushRGB(200, 30, 30);
  lib.SetPenRGB(0, 0, 160);
  lib.SetLineWidth(6);
  const int16_t dash[] = {30, 10};
  lib.SetDash(dash, 2);
  lib.NewPath();
  lib.Ellipse(100, 100, 500, 350);
  lib.Paint();
  lib.SetSolidLine();
  lib.NewPath();
  lib.RoundRect(600, 100, 1000, 350, 80, 60);
  lib.Paint();
  lib.NewPath();
  lib.Arc(1100, 100, 1500, 350, 1500, 225, 1300, 100, 1);
  lib.Paint();
  lib.NewPath();
  lib.Chord(1600, 100, 2000, 350, 2000, 225, 1800, 100);
  lib.Paint();
  lib.NewPath();
  lib.Pie(2100, 100, 2500, 350, 2500, 225, 2300, 100);
  lib.Paint();
  lib.SetBrushGray(90);
  lib.SetPenGray(20);
  lib.NewPath();
  lib.MoveOrLine(100, 500);
  lib.Polyline(3);
  PointList(lib, {300, 700, 500, 500, 700, 700});
  lib.ClosePath();
  lib.Paint();
  lib.NewPath();
  lib.MoveOrLine(800, 500);
  // Three pairs make one curve: two control points and the end point. The start is the current
  // point set by MoveOrLine.
  lib.PolyBezier(3);
  PointList(lib, {900, 800, 1100, 400, 1200, 700});
  lib.Paint();
  lib.ScanLines(900, 100, 3);
  PointList(lib, {0, 100, 50, 200, 30, 60});
  lib.SetNullPen();
  lib.NewPath();
  // With true the rectangle is painted by the call itself, so no Paint follows. With false it only
  // adds to the path, which Paint or ClipToPath then uses.
  lib.Rectangle(100, 1000, 500, 1200, true);
  lib.NewPath();
  lib.Rectangle(600, 1000, 1000, 1200, false);
  lib.Paint();
  lib.ClipToRectangle(0, 0, 4800, 6300, 1);
  lib.NewPath();
  lib.Rectangle(0, 0, 4800, 6300, false);
  lib.ClipToPath(0);
  lib.InitClip();
  // A zero shift, a zero turn and a scale of 1 put the three words to use without moving the
  // images that follow.
  lib.Translate(0, 0);
  lib.Rotate(0);
  lib.Scale(1, 1);
  GrayImage(lib, 100, 1400, false);
  GrayImage(lib, 600, 1400, true);
  PaletteImage(lib, 1100, 1400);
  lib.SetRop(0xB8);  // one-bit images as masks in the brush colour
  lib.SetBrushRGB(0, 120, 0);
  PaletteImage(lib, 1100, 1500);
  // Back to the mode of the page's start, so the mask treatment ends with this one image.
  lib.SetRop(204);
  CheckStackEmpty(lib);
  lib.WritePageTrailer();

  StartLetterPage(lib);
  // ASCII85 is a text encoding, so it is turned on only if the job isn't binary. The same page
  // thus tests ASCII85 in one run and raw bytes in the other.
  lib.SetASCII85(!lib.IsBinary());
  GrayImage(lib, 100, 100, false);
  GrayImage(lib, 600, 100, true);
  // The tile has to be sent before SetPatternBrush and SetPatternPen below can refer to it.
  ThreeBlockPattern(lib);
  lib.SetPatternBrush();
  lib.SetNullPen();
  lib.NewPath();
  lib.Rectangle(100, 600, 1100, 1400, true);
  lib.SetPatternPen(2);
  lib.SetLineWidth(40);
  lib.SetNullBrush();
  lib.NewPath();
  lib.MoveOrLine(1300, 600);
  lib.Polyline(1);
  PointList(lib, {2300, 1400});
  lib.Paint();
  lib.SetTransparency(1);
  lib.SetNullPen();
  lib.SetPatternBrush();
  lib.NewPath();
  lib.Ellipse(1300, 1600, 2300, 2200);
  lib.Paint();
  CheckStackEmpty(lib);
  lib.WritePageTrailer();
  lib.WriteDocumentTrailer(false);
}

TEST_F(PSGhostscriptTest, EmptyDocument) {
  std::string job = PSCapture([](GPSLib& lib) {
    StartLetterDocument(lib);
    lib.WriteDocumentTrailer(false);
  });
  Run(job, 0);
  // The second device runs the same job without measuring boxes, so a failure here isn't due to
  // bbox.
  Run(job, 0, "nullpage");
}

TEST_F(PSGhostscriptTest, TwoPagesOfEveryOperationInTextEncodings) {
  std::string job = PSCapture(EveryOperation);
  ASSERT_NE(job.find("~>"), std::string::npos);  // the second page is ASCII85
  GsRun run = Run(job, 2);
  std::vector<GsBox> boxes = HiResBoxes(run);
  ASSERT_EQ(boxes.size(), 2u);
  // The boxes are in points, so each page must show marks across more than 100 of the 612.
  for (const GsBox& box : boxes) EXPECT_GT(box.urx - box.llx, 100);
  Run(job, 2, "nullpage");
}

TEST_F(PSGhostscriptTest, TwoPagesOfEveryOperationInBinary) {
  std::string job = PSCapture([](GPSLib& lib) {
    // Must precede the document header, because the job's very first bytes already announce the
    // binary protocol.
    lib.SetBinary(true);
    EveryOperation(lib);
  });
  // Control-A followed by M is the sequence that switches a printer to TBCP.
  ASSERT_EQ(job.substr(0, 2), "\x01M");
  ASSERT_NE(job.find('\x80'), std::string::npos);  // a run-length end of data
  Run(job, 2);
}

// A Type 3 font of two glyphs (and an empty one) built from the font procsets.
TEST_F(PSGhostscriptTest, FontProcsetsVectorsAndAType3Font) {
  std::string job = PSCapture([](GPSLib& lib) {
    StartLetterDocument(lib);
    StartLetterPage(lib);
    std::string name;
    lib.GetProcSetName(0, name);
    // The procsets and the mappings define names in the current dictionary and read the mappings
    // array from it, so the main procset is opened first and closed by "end" once all are sent.
    lib.WriteText(name + " begin\r\n");
    WriteType1Procset(lib);
    WriteType3Procset(lib);
    WriteType42Procset(lib);
    WriteAllMappings(lib);
    lib.WriteText("\r\n end\r\n");
    // Font 1, sub 0, width and size 100 define DDL001000; t3mF then registers a copy of it as
    // F001000, the name that DF uses below.
    lib.WriteText("1 0 100 100 DefineNewFont /F001000 /DDL001000 t3mF \r\n\r\n");
    // Font 1, code 65, advance 60 0, offset 0 -64, 16 by 16 pixels, sub 0. The reader expects (16
    // + 7) idiv 8 = 2 bytes a row, 32 in all, which are the 16 lines of four hex digits that
    // follow. Too few digits would make it swallow the next commands.
    lib.WriteText("[1 65 60 0 0 -64 16 16 0] AddImg\r\n");
    for (int row = 0; row < 16; ++row) lib.WriteText(row % 4 < 2 ? "FFFF\r\n" : "F00F\r\n");
    // The Std form names the glyph from the Latin 1 list, so code 66 becomes /B, where AddImg
    // would build p001066. Eight rows of one byte follow.
    lib.WriteText("\r\n[1 66 50 0 4 -40 8 8 0] AddImgStd\r\n");
    for (int row = 0; row < 8; ++row) lib.WriteText("3C\r\n");
    // Width and height 0 give a data length of 0, so nothing is read from the stream and the glyph
    // only advances by 30.
    lib.WriteText("\r\n[1 32 30 0 0 0 0 0 0] AddImg \r\n\r\n");
    lib.SetBrushRGB(0, 0, 0);
    lib.WriteText("BRUSH_TYPE psisfill pop\r\n");
    lib.MoveOrLine(600, 600);
    // The hex string holds the codes 65, 32 and 66, the three glyphs just defined, and the array
    // repeats their advances of 60, 30 and 50.
    lib.WriteText("[ 100 0 0 -100 0 0 ] 0 /F001000 DF <412042> [60 30 50] 0 XS\r\n");
    // A resident font re-encoded through vector 1, with a pseudo-bold amount.
    lib.MoveOrLine(600, 900);
    // The suffix 001 selects vector 1, where 0xC1 is "Aacute" and 0xC8 is "Ccaron".
    lib.WriteText("[ 50 0 0 -50 0 0 ] 0 (Helvetica001) DF \r\n<C1C8> 1 SH\r\n");
    CheckStackEmpty(lib);
    lib.WritePageTrailer();
    lib.WriteDocumentTrailer(false);
  });
  GsRun run = Run(job, 1);
  std::vector<GsBox> boxes = HiResBoxes(run);
  ASSERT_EQ(boxes.size(), 1u);
  // The first glyph's box starts at the pen position: 600 device pixels is 72 points.
  EXPECT_NEAR(boxes[0].llx, 72, 1);
}

TEST_F(PSGhostscriptTest, ErrorHandlerPrintsTheErrorInsteadOfGhostscript) {
  // The two jobs differ only in the handler, so any difference in the output comes from it.
  auto job = [](bool handler) {
    return PSCapture([&](GPSLib& lib) {
      lib.SetErrorHandler(handler);
      StartLetterDocument(lib);
      StartLetterPage(lib);
      lib.SetBrushGray(0);
      lib.NewPath();
      lib.Rectangle(600, 600, 1200, 900, true);
      // An undefined name raises the error after the rectangle is drawn, so the interrupted page
      // has something to show.
      lib.WriteText("\r\nkvforcederror\r\n");
      lib.WritePageTrailer();
      lib.WriteDocumentTrailer(false);
    });
  };
  std::string withHandler = job(true);
  EXPECT_TRUE(ParseDsc(withHandler).ok());
  // Started directly and not through Run, which would count the intended error as a failure.
  GsRun run = RunGhostscript(withHandler);
  // The interrupted page and the error page print; gs itself reports nothing
  // but its final status.
  EXPECT_EQ(HiResBoxes(run).size(), 2u) << run.err;
  EXPECT_EQ(run.out.find("Error"), std::string::npos) << run.out;
  EXPECT_EQ(run.out, "");
  for (const std::string& line : PSLines(run.err)) {
    bool allowed =
        line.rfind("%%", 0) == 0 || line.find("Unrecoverable error") != std::string::npos;
    EXPECT_TRUE(allowed) << line;
  }
  // Without the handler gs's own report names the error.
  GsRun plain = RunGhostscript(job(false));
  EXPECT_NE(plain.out.find("/undefined in kvforcederror"), std::string::npos) << plain.out;
}

// A brush-only rectangle of device pixels (600, 600)-(1200, 900) on Letter at
// 600 dpi, through every page matrix.
TEST_F(PSGhostscriptTest, PageMatrixPutsTheRectangleWhereItSays) {
  struct Case {
    uint8_t orientation;
    bool rotate;
    bool mirror;
    GsBox box;
  };
  // In the first case pixels 600 to 1200 become 72 to 144 points, and y, counted from the top,
  // becomes 792 - 108 = 684 to 792 - 72 = 720. Mirroring turns x into 612 - 144 = 468 to 612 - 72
  // = 540. Orientation 1 without rotation has a page 612 points high, hence 504 to 540.
  const Case cases[] = {
      {0, false, false, {72, 684, 144, 720}}, {0, false, true, {468, 684, 540, 720}},
      {1, false, false, {72, 504, 144, 540}}, {2, false, false, {468, 72, 540, 108}},
      {3, false, false, {648, 72, 720, 108}}, {1, true, false, {72, 72, 108, 144}},
      {2, true, false, {468, 72, 540, 108}},  {3, true, false, {504, 648, 540, 720}},
  };
  for (const Case& c : cases) {
    // Names the failing case, since all of them share the same EXPECT lines.
    SCOPED_TRACE(testing::Message()
                 << int(c.orientation) << " rotate " << c.rotate << " mirror " << c.mirror);
    std::string job = PSCapture([&](GPSLib& lib) {
      lib.SetRotateLandscape(c.rotate);
      lib.SetMirror(c.mirror);
      lib.SetOrientation(c.orientation);
      StartLetterDocument(lib);
      StartLetterPage(lib);
      lib.SetBrushRGB(0, 0, 0);
      lib.SetNullPen();
      lib.NewPath();
      lib.Rectangle(600, 600, 1200, 900, true);
      lib.WritePageTrailer();
      lib.WriteDocumentTrailer(false);
    });
    GsRun run = Run(job, 1);
    std::vector<GsBox> boxes = HiResBoxes(run);
    ASSERT_EQ(boxes.size(), 1u);
    // The tolerance is less than one device pixel, 0.12 points, so even a shift by a single pixel
    // is noticed.
    EXPECT_NEAR(boxes[0].llx, c.box.llx, 0.1);
    EXPECT_NEAR(boxes[0].lly, c.box.lly, 0.1);
    EXPECT_NEAR(boxes[0].urx, c.box.urx, 0.1);
    EXPECT_NEAR(boxes[0].ury, c.box.ury, 0.1);
  }
}

// Needs no gs, so it stands outside the fixture and runs everywhere.
TEST(PSTbcpTest, UnquotingUndoesTheQuoting) {
  std::string quoted = PSCapture([](GPSLib& lib) {
    std::string all;
    // All 256 values are used, so every control byte that needs quoting is among them.
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    // The length is passed explicitly because the data starts with a zero byte.
    lib.WriteBytesQuoted(reinterpret_cast<const uint8_t*>(all.data()), 256);
  });
  // WriteBytesQuoted gives only the body, so the opening and closing bytes of a binary job are put
  // around it here.
  std::string unquoted = TbcpUnquote(std::string("\x04\x01M") + quoted + "\x04");
  ASSERT_EQ(unquoted.size(), 256u);
  // char may be signed; without the cast the values from 0x80 up would compare as negative
  // numbers.
  for (int b = 0; b < 256; ++b) EXPECT_EQ(static_cast<uint8_t>(unquoted[b]), b);
}

}  // namespace
