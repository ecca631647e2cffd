/*
 * Runs BeginPage, session and dither-matrix writers against a captured stream and checks the
 * disassembled text, with raw bytes where the encoding matters. DocumentStart supplies the page
 * memory as it stands before the first page, and Media builds a page's media at 600 units per
 * inch. Several tests pass one memory through successive pages, so the order of the calls decides
 * which attributes are expected and what the side counter holds. The header comment and protocol
 * choice are checked by direct calls.
 */
#include "framework/pdl/pclxl/xlpage.h"

#include <gtest/gtest.h>

#include "framework/pdl/pclxl/xlencoders.h"
#include "framework/pdl/pclxl/xlsession.h"
#include "framework/pdl/pclxl/xltesthelp.h"
#include "testing/xldisasm.h"

namespace {

// A null size leaves mediaSizeName unset, which sends the page down the custom-size path, where
// width and height count. With a name they are ignored.
XLPageMedia Media(const char* type, uint32_t paperId, const char* size, int32_t w = 0,
                  int32_t h = 0) {
  XLPageMedia m;
  m.mediaType = type;
  m.paperId = paperId;
  if (size != nullptr) m.mediaSizeName = size;
  m.paperWidth = w;
  m.paperHeight = h;
  m.xResolution = m.yResolution = 600;
  return m;
}

XLPageMemory DocumentStart(int16_t duplexMode) {
  XLPageMemory m;
  m.sideCounter = 0;
  m.duplexMode = duplexMode;
  // -1 differs from the settings used in these tests, so the first page writes its source. The
  // struct's own default of 0 would hide a setting of 0.
  m.lastMediaSource = -1;
  return m;
}

// The first page is a front side at counter 0, so the change from simplex to duplex is written and
// the counter becomes 1. The second page finds duplex, source and type unchanged and leaves them
// out, but repeats the size, which is not remembered.
TEST(XLPageTest, TwoPageDuplexSessionFraming) {
  XLPageMemory memory = DocumentStart(0);
  XLPageSetup letter;
  letter.orientationDegrees = 0;
  letter.duplex = 1;
  letter.mediaSource = 1;
  letter.mediaSourceByte = 4;
  letter.media = Media("Plain", 1, "LETTER");
  XLPageSetup a4 = letter;
  a4.media = Media("Plain", 9, "A4");

  auto bytes = XLCapture([&](XLStream& s) {
    XLWriteHeader(s, XLProtocol{}, "");
    XLWriteSessionStart(s, 600, 600);
    XLWriteBeginPage(s, memory, letter);
    XLSetClipMode(s, 0);
    XLEndPage(s, 1);
    XLWriteBeginPage(s, memory, a4);
    XLSetClipMode(s, 0);
    XLEndPage(s, 2);
    XLWriteSessionEnd(s);
  });
  EXPECT_EQ(XLDisassembleText(bytes),
            "header \") KV-PCL XL;2;0;Comment\"\n"
            "BeginSession UnitsPerMeasure=uint16_xy(600,600) Measure=ubyte(0) "
            "ErrorReport=ubyte(3)\n"
            "OpenDataSource SourceType=ubyte(0) DataOrg=ubyte(1)\n"
            "BeginPage Orientation=ubyte(0) DuplexPageMode=ubyte(0) MediaSource=ubyte(4) "
            "MediaType=ubyte[5]\"Plain\" MediaSize=ubyte[6]\"LETTER\"\n"
            "SetClipMode ClipMode=ubyte(0)\n"
            "EndPage PageCopies=uint16(1)\n"
            "BeginPage Orientation=ubyte(0) MediaSize=ubyte[2]\"A4\"\n"
            "SetClipMode ClipMode=ubyte(0)\n"
            "EndPage PageCopies=uint16(2)\n"
            "CloseDataSource\n"
            "EndSession\n");
  // The first page, byte for byte.
  const std::vector<uint8_t> page1 =
      Bytes({0xC0, 0x00, 0xF8, 0x28, 0xC0, 0x00, 0xF8, 0x35, 0xC0, 0x04, 0xF8, 0x26,
             0xC8, 0xC1, 0x05, 0x00, 'P',  'l',  'a',  'i',  'n',  0xF8, 0x27, 0xC8,
             0xC1, 0x06, 0x00, 'L',  'E',  'T',  'T',  'E',  'R',  0xF8, 0x25, 0x43});
  // A fresh memory is needed because the session above has advanced the first one; with that one,
  // duplex, source and type would be missing from the page.
  XLPageMemory again = DocumentStart(0);
  EXPECT_EQ(Hex(XLCapture([&](XLStream& s) { XLWriteBeginPage(s, again, letter); })), Hex(page1));
  EXPECT_EQ(memory.sideCounter, 2);
  EXPECT_EQ(memory.duplexMode, 1);
  EXPECT_EQ(memory.lastMediaSource, 1);
}

// Both calls must give the same text although the second finds its source already remembered: a
// custom page repeats it. The empty media type writes no attribute, and 5100 x 6600 units become
// 11 x 8.5 inches at 90 degrees.
TEST(XLPageTest, CustomLandscapePageRepeatsItsSourceAndSwapsItsSize) {
  XLPageMemory memory = DocumentStart(0);
  XLPageSetup page;
  page.orientationDegrees = 90;
  page.mediaSource = 2;
  page.mediaSourceByte = 7;
  page.media = Media("", 0x4005, nullptr, 5100, 6600);
  EXPECT_EQ(XLPaperKey(0x4005), 0x4000u);
  EXPECT_EQ(XLPaperKey(0x43E8), 0x43E8u);
  std::string one =
      "BeginPage Orientation=ubyte(1) MediaSource=ubyte(7) CustomMediaSize=real32_xy(11,8.5) "
      "CustomMediaSizeUnits=ubyte(0)\n";
  EXPECT_EQ(XLDisassembleText(XLCapture([&](XLStream& s) { XLWriteBeginPage(s, memory, page); })),
            one);
  EXPECT_EQ(XLDisassembleText(XLCapture([&](XLStream& s) { XLWriteBeginPage(s, memory, page); })),
            one);
}

TEST(XLPageTest, OrientationTable) {
  struct {
    std::optional<int32_t> degrees;
    uint8_t orientation;
  } cases[] = {{0, 0}, {90, 1}, {180, 2}, {270, 3}, {45, 0}, {std::nullopt, 0}, {-90, 0}};
  // 45, -90 and an absent rotation all give 0, the same byte as a real portrait page.
  for (const auto& c : cases) EXPECT_EQ(XLOrientationFor(c.degrees), c.orientation);
}

TEST(XLPageTest, DuplexChangesOnlyOnAFrontSide) {
  XLPageMemory memory = DocumentStart(0);
  XLPageSetup page;
  page.media = Media("", 1, "LETTER");
  page.duplex = 1;
  // Each call writes a page with the shared memory and advances its counter, so the checks below
  // depend on their order.
  auto text = [&](const XLPageSetup& p) {
    return XLDisassembleText(XLCapture([&](XLStream& s) { XLWriteBeginPage(s, memory, p); }));
  };
  EXPECT_EQ(text(page),
            "BeginPage Orientation=ubyte(0) DuplexPageMode=ubyte(0) "
            "MediaSize=ubyte[6]\"LETTER\"\n");
  page.duplex = 2;  // side counter 1: a back side keeps the mode
  EXPECT_EQ(text(page), "BeginPage Orientation=ubyte(0) MediaSize=ubyte[6]\"LETTER\"\n");
  EXPECT_EQ(memory.duplexMode, 1);
  // The same setup as the call before now succeeds: the refused page still moved the counter from
  // 1 to 2, a front side.
  EXPECT_EQ(text(page),
            "BeginPage Orientation=ubyte(0) DuplexPageMode=ubyte(1) "
            "MediaSize=ubyte[6]\"LETTER\"\n");
  page.duplex = 0;  // back to simplex on a back side takes effect at once
  // Three pages have already brought the counter to 3; the assignment spells out the back side
  // this case needs.
  memory.sideCounter = 3;
  EXPECT_EQ(text(page),
            "BeginPage Orientation=ubyte(0) SimplexPageMode=ubyte(0) "
            "MediaSize=ubyte[6]\"LETTER\"\n");
  EXPECT_EQ(memory.sideCounter, 4);
  // Called for its effect on the counter: an even count in simplex needs no skip, so it goes from
  // 4 to 5.
  text(page);
  EXPECT_EQ(memory.sideCounter, 5);
  // In simplex, a page after an odd count starts a new sheet: 5 -> 6, then its media 7.
  text(page);
  EXPECT_EQ(memory.sideCounter, 7);
  // A job that suppresses duplex commands never writes them.
  XLPageSetup quiet = page;
  // This page starts at counter 7 and is moved to 8, a front side where a change to 2 would be
  // accepted, so it is this flag alone that keeps the attribute out.
  quiet.duplexAllowed = false;
  quiet.duplex = 2;
  EXPECT_EQ(text(quiet), "BeginPage Orientation=ubyte(0) MediaSize=ubyte[6]\"LETTER\"\n");
}

TEST(XLSessionTest, HeaderCommentAndProtocol) {
  // Text without a semicolon adds nothing, so this yields the bare notice, and the checks below
  // can build on it without repeating its wording.
  const std::string notice = XLHeaderComment(false, std::string("x"));
  ASSERT_FALSE(notice.empty());
  EXPECT_EQ(notice[0], ' ');
  EXPECT_EQ(notice.back(), '.');
  EXPECT_EQ(XLHeaderComment(true, std::string("abc;def")), "");
  EXPECT_EQ(XLHeaderComment(false, std::string("abc;def")), notice + " ;def");
  // Only what follows the last semicolon is kept: "b" is dropped here, and in the next line
  // nothing follows, so nothing is added.
  EXPECT_EQ(XLHeaderComment(false, std::string("a;b;cd")), notice + " ;cd");
  EXPECT_EQ(XLHeaderComment(false, std::string("abc;")), notice);
  EXPECT_EQ(XLHeaderComment(false, std::nullopt), notice + " Version 4.2.1.8");

  XLProtocol p = XLChooseProtocol(0, std::nullopt, 1);
  EXPECT_EQ(p.protocolClass, 2);
  EXPECT_EQ(p.revision, 0);
  // The nonzero first argument outweighs the requested class 3; with 0 in its place the request is
  // honoured.
  p = XLChooseProtocol(0x2000, 3, 0);
  EXPECT_EQ(p.protocolClass, 2);
  p = XLChooseProtocol(0, 3, 0);
  EXPECT_EQ(p.protocolClass, 3);
  EXPECT_TRUE(XLSupportsProtocol({2, 1}, 2, 1));
  // The class is compared before the revision, so 3.0 covers 2.1 even though its revision is
  // lower.
  EXPECT_TRUE(XLSupportsProtocol({3, 0}, 2, 1));
  EXPECT_FALSE(XLSupportsProtocol({2, 0}, 2, 1));
  EXPECT_FALSE(XLSupportsProtocol({2, 1}, 3, 0));
}

TEST(XLSessionTest, VendorUniqueManualDuplexAndDither) {
  const uint8_t matrix[6] = {1, 2, 3, 4, 5, 6};
  auto bytes = XLCapture([&](XLStream& s) {
    // Without a value VUAttr1 is left out altogether. The disassembler prints the extension in
    // decimal, so 0x6B762008 appears as 1802903560.
    XLWriteVendorUnique(s, 0x6B762008, std::nullopt);
    XLWriteVendorUnique(s, 0x6B761001, 3);
    XLWriteDitherMatrix(s, 3, 2, matrix);
  });
  EXPECT_EQ(XLDisassembleText(bytes),
            "VendorUnique VUExtension=uint32(1802903560)\n"
            "VendorUnique VUExtension=uint32(1802899457) VUAttr1=ubyte(3)\n"
            "SetHalftoneMethod DitherMatrixSize=uint16_xy(3,2) DitherMatrixDepth=ubyte(2) "
            "DitherMatrixDataType=ubyte(0)\n"
            "  data[6] 01 02 03 04 05 06\n");

  auto duplex = XLCapture([](XLStream& s) { XLWriteManualDuplexBreak(s); });
  // The size is 3 + 120 + 3: the array tag, a byte-count tag and 78 hex = 120, then the text, then
  // the attribute and the operator. It is asserted first because the slices below need at least
  // four bytes.
  ASSERT_EQ(duplex.size(), 126u);
  EXPECT_EQ(Hex({duplex.begin(), duplex.begin() + 4}), "C8 C0 78 48");
  EXPECT_EQ(Hex({duplex.end() - 4, duplex.end()}), "48 F8 81 47");
  EXPECT_EQ(XLOperatorSequence(duplex), "Comment");
}

}  // namespace
