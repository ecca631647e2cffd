/*
 * Checks the GDI layer through its public calls: how font heights turn into metrics and widths,
 * which bitmaps load and which are refused, and what a recording printer context logs and spools.
 * The font and bitmap tests use memory contexts and need no printer; the printer test sets up its
 * own machine and resets GDI first, because it compares the whole call log and job list. Fonts and
 * bitmaps count the contexts they are selected into, so the tests delete a context, or select the
 * old object back, before they delete the object.
 */
#include "platform/win32/gdi/gdi.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>

#include "platform/spool/spooljobs.h"
#include "platform/spool/winspool.h"
#include "platform/win32/resource/resource.h"
#include "support/lebytes.h"
#include "testing/testmachine.h"

namespace {

// The face name stays empty, so a test picks its face by weight and family alone.
HFONT Font(LONG height, LONG weight = FW_NORMAL, BYTE family = 0) {
  LOGFONTA lf{};
  lf.lfHeight = height;
  lf.lfWeight = weight;
  lf.lfPitchAndFamily = family;
  return CreateFontIndirectA(&lf);
}

// Measures in whatever font the context holds at the moment, so callers select first. The check is
// EXPECT_TRUE because gtest's ASSERT macros need a function that returns void.
LONG Width(HDC dc, const char* text) {
  SIZE size{};
  EXPECT_TRUE(GetTextExtentPoint32A(dc, text, static_cast<int>(std::strlen(text)), &size));
  return size.cx;
}

TEST(GdiFontTest, APositiveHeightIsTheCellAndANegativeOneTheEm) {
  HDC dc = CreateCompatibleDC(nullptr);
  HFONT cell = Font(83);
  HFONT em = Font(-83);
  ASSERT_TRUE(cell && em);
  TEXTMETRICA m{};
  SelectObject(dc, cell);
  ASSERT_TRUE(GetTextMetricsA(dc, &m));
  EXPECT_EQ(m.tmHeight, 83);
  // The cell is ascent plus descent, and the internal leading is what the cell has beyond the em.
  // It must be positive here, and for the -83 font below it is exactly the difference between
  // tmHeight and 83.
  EXPECT_EQ(m.tmAscent + m.tmDescent, 83);
  EXPECT_GT(m.tmInternalLeading, 0);
  EXPECT_GT(m.tmAveCharWidth, 0);
  const LONG cellWidth = Width(dc, "Printer");
  SelectObject(dc, em);
  ASSERT_TRUE(GetTextMetricsA(dc, &m));
  EXPECT_GT(m.tmHeight, 83) << "an em of 83 pixels has a taller cell";
  EXPECT_EQ(m.tmHeight - m.tmInternalLeading, 83);
  EXPECT_GT(Width(dc, "Printer"), cellWidth);
  DeleteDC(dc);
  DeleteObject(cell);
  DeleteObject(em);
}

TEST(GdiFontTest, ExtentsAddTheAdvancesOfTheCharacters) {
  HDC dc = CreateCompatibleDC(nullptr);
  HFONT regular = Font(100);
  HFONT bold = Font(100, FW_BOLD);
  HFONT mono = Font(100, FW_NORMAL, FF_MODERN);
  SelectObject(dc, regular);
  EXPECT_EQ(Width(dc, ""), 0);
  // Holds only while no kerning is applied between the two letters.
  EXPECT_EQ(Width(dc, "ab"), Width(dc, "a") + Width(dc, "b"));
  EXPECT_LT(Width(dc, "iiii"), Width(dc, "WWWW"));
  const LONG regularWidth = Width(dc, "Corvid");
  SelectObject(dc, bold);
  EXPECT_GT(Width(dc, "Corvid"), regularWidth);
  SelectObject(dc, mono);
  EXPECT_EQ(Width(dc, "iiii"), Width(dc, "WWWW")) << "the fixed-pitch face for FF_MODERN";
  LOGFONTA back{};
  EXPECT_EQ(GetObjectA(mono, sizeof back, &back), static_cast<int>(sizeof back));
  EXPECT_EQ(back.lfHeight, 100);
  EXPECT_EQ(back.lfPitchAndFamily, FF_MODERN);
  EXPECT_FALSE(DeleteObject(mono)) << "still selected";
  DeleteDC(dc);
  // Deleting the context gave up its selection, so the call refused above now succeeds.
  EXPECT_TRUE(DeleteObject(mono));
  DeleteObject(regular);
  DeleteObject(bold);
}

// A DIB of the system's layout: header, colour table, rows.
std::vector<uint8_t> Dib(int32_t width, int32_t height, uint16_t bits,
                         const std::vector<uint32_t>& colours, const std::vector<uint8_t>& rows) {
  // The 40-byte header puts the height at offset 8, the depth at 14, the compression at 16 and the
  // colour count at 32. A negative height passes through the cast as two's complement, so -2 reads
  // back as -2.
  std::vector<uint8_t> b;
  AppendU32(b, 40);
  AppendU32(b, static_cast<uint32_t>(width));
  AppendU32(b, static_cast<uint32_t>(height));
  AppendU16(b, 1);
  AppendU16(b, bits);
  for (uint32_t v : {0u, 0u, 2835u, 2835u, static_cast<uint32_t>(colours.size()), 0u})
    AppendU32(b, v);
  for (uint32_t c : colours) AppendU32(b, c);  // 0x00RRGGBB is blue, green, red, 0 in order
  b.insert(b.end(), rows.begin(), rows.end());
  return b;
}

// The pixels a bitmap gives a printer context, through a recording of
// nothing but its size: the decoded image is checked through StretchBlt's
// bounds and GetObject.
TEST(GdiBitmapTest, DecodesEachDepthAndRefusesMalformedOnes) {
  struct Case {
    const char* name;
    std::vector<uint8_t> dib;
    LONG width, height;  // 0: refused
  };
  // Rows are padded to four bytes: nine 1-bit pixels fill two bytes and take four, two 24-bit
  // pixels fill six and take eight. The cut-short case needs four rows of 12 bytes, 48 in all, and
  // has 3.
  const Case cases[] = {
      {"1 bit", Dib(9, 2, 1, {0x000000, 0xFFFFFF}, {0xAA, 0x80, 0, 0, 0x55, 0, 0, 0}), 9, 2},
      {"4 bits", Dib(3, 1, 4, {0xFF0000, 0x00FF00, 0x0000FF}, {0x01, 0x20, 0, 0}), 3, 1},
      {"8 bits", Dib(3, 2, 8, {0x112233, 0x445566}, {0, 1, 0, 0, 1, 0, 1, 0}), 3, 2},
      {"24 bits top-down", Dib(2, -2, 24, {}, {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 1, 2, 3, 0, 0}), 2,
       2},
      {"rows cut short", Dib(4, 4, 24, {}, {1, 2, 3}), 0, 0},
      {"compressed",
       [] {
         // The image is well formed but for the compression field at offset 16, so only that field
         // can cause the refusal.
         auto d = Dib(2, 2, 8, {0}, {0, 0, 0, 0, 0, 0, 0, 0});
         d[16] = 1;
         return d;
       }(),
       0, 0},
      {"16 bits", Dib(2, 1, 16, {}, {0, 0, 0, 0}), 0, 0},
      {"no header", {40, 0, 0}, 0, 0},
      {"zero width", Dib(0, 1, 24, {}, {0, 0, 0, 0}), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvSetModuleResource(u"", KvResourceKey{kRtBitmap, u""}, KvResourceKey{77, u""}, 0, c.dib);
    // A name pointer below 65536 is read as a resource number, here 77, and not as the address of
    // a string.
    HANDLE image = LoadImageA(nullptr, reinterpret_cast<LPCSTR>(uintptr_t{77}), IMAGE_BITMAP, 0, 0,
                              LR_CREATEDIBSECTION);
    if (c.width == 0) {
      EXPECT_EQ(image, nullptr);
      continue;
    }
    ASSERT_NE(image, nullptr);
    BITMAP info{};
    ASSERT_EQ(GetObjectA(image, sizeof info, &info), static_cast<int>(sizeof info));
    EXPECT_EQ(info.bmWidth, c.width);
    EXPECT_EQ(info.bmHeight, c.height);
    HDC from = CreateCompatibleDC(nullptr);
    HDC to = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(from, image);
    ASSERT_NE(previous, nullptr) << "a fresh memory context holds its stock bitmap";
    EXPECT_TRUE(StretchBlt(to, 0, 0, 50, 50, from, 0, 0, c.width, c.height, SRCCOPY));
    EXPECT_FALSE(StretchBlt(to, 0, 0, 50, 50, from, 1, 0, c.width, c.height, SRCCOPY))
        << "a source past the bitmap";
    EXPECT_EQ(SelectObject(to, image), nullptr) << "a bitmap is in one context at a time";
    // Putting the old bitmap back takes the image's selection count to 0, which DeleteObject
    // needs.
    SelectObject(from, previous);
    DeleteDC(from);
    DeleteDC(to);
    EXPECT_TRUE(DeleteObject(image));
  }
  KvClearModuleResources(u"");
}

TEST(GdiBitmapTest, LoadsABitmapFileAndRefusesOtherFiles) {
  const std::vector<uint8_t> dib = Dib(2, 1, 24, {}, {0, 0, 255, 255, 0, 0, 0, 0});
  // The 14-byte file header: signature, file size (14 + 48 = 62), two reserved words and the
  // offset of the rows, 54. LoadImageA checks the signature and skips the rest.
  std::vector<uint8_t> file = {'B', 'M'};
  AppendU32(file, static_cast<uint32_t>(14 + dib.size()));
  AppendU32(file, 0);
  AppendU32(file, 14 + 40);
  file.insert(file.end(), dib.begin(), dib.end());
  const std::string good = ::testing::TempDir() + "kvlogo.bmp";
  const std::string bad = ::testing::TempDir() + "kvlogo.txt";
  // The temporary stream closes at the end of the statement, so the bytes are written out before
  // LoadImageA reads the file.
  std::ofstream(good, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  std::ofstream(bad) << "not a bitmap";
  HANDLE image = LoadImageA(nullptr, good.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE);
  ASSERT_NE(image, nullptr);
  BITMAP info{};
  GetObjectA(image, sizeof info, &info);
  EXPECT_EQ(info.bmWidth, 2);
  EXPECT_EQ(info.bmHeight, 1);
  DeleteObject(image);
  // The text is 12 bytes long, less than the 14 of a bitmap's file header, so its length alone
  // gets it refused.
  EXPECT_EQ(LoadImageA(nullptr, bad.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr);
  EXPECT_EQ(LoadImageA(nullptr, "/no/such/file.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr);
  std::remove(good.c_str());
  std::remove(bad.c_str());
}

TEST(GdiPrinterTest, APrinterWithoutADriverRecordsItsCallsAndSpoolsThem) {
  KvFreshMachine machine;
  kvwin::ResetGdi();
  EXPECT_EQ(CreateDCA(nullptr, "Nowhere", nullptr, nullptr), nullptr);
  EXPECT_EQ(CreateDCA(nullptr, "", nullptr, nullptr), nullptr);
  KvPrinterSetup p;
  p.fName = u"Plain Office";
  // A printer whose driver is not installed gets a recording context, which the rest of the test
  // relies on.
  p.fDriver = u"Not Installed";
  KvAddPrinter(p);
  kvwin::PrinterCaps caps;
  caps.logPixelsX = 300;
  caps.logPixelsY = 600;
  caps.physicalOffsetX = 25;
  // The values go in under one spelling and the context is opened under another, so this also
  // checks that printer names compare without case.
  kvwin::SetRecordingPrinterCaps(u"plain office", caps);
  HDC dc = CreateDCA(nullptr, "PLAIN OFFICE", nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 300);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 600);
  EXPECT_EQ(GetDeviceCaps(dc, PHYSICALOFFSETX), 25);
  EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), static_cast<int>(DT_RASPRINTER));
  EXPECT_LE(StartPage(dc), 0) << "no page outside a document";
  DOCINFOA wrong{};
  // StartDocA takes kDocInfoSize or the structure's own size, and 12 is neither. The refused
  // StartPage and StartDocA leave no line in the expected log.
  wrong.cbSize = 12;
  EXPECT_LE(StartDocA(dc, &wrong), 0);
  DOCINFOA doc{};
  doc.cbSize = kDocInfoSize;
  doc.lpszDocName = "Report";
  EXPECT_GT(StartDocA(dc, &doc), 0);
  EXPECT_GT(StartPage(dc), 0);
  HFONT font = Font(50, FW_BOLD, FF_SWISS);
  SelectObject(dc, font);
  // 2 + 256 gives the 258 of the expected Align line. Right-to-left reading does not reverse the
  // logged text, which keeps its logical order.
  SetTextAlign(dc, TA_RIGHT | TA_RTLREADING);
  // Byte 0xE9 is a single ANSI character and is logged as the two UTF-8 bytes C3 A9.
  EXPECT_TRUE(TextOutA(dc, 10, 20, "caf\xE9", 4));
  EXPECT_GT(EndPage(dc), 0);
  EXPECT_GT(EndDoc(dc), 0);
  // A second document, aborted: nothing of it is spooled.
  EXPECT_GT(StartDocA(dc, &doc), 0);
  EXPECT_GT(AbortDoc(dc), 0);
  // The abort closed the document, so there is none to end, and the refused call is not logged.
  EXPECT_LE(EndDoc(dc), 0);
  DeleteDC(dc);
  DeleteObject(font);
  const std::vector<std::string> expected = {"StartDoc \"Report\"",
                                             "StartPage",
                                             "Font 50 700 32 \"\"",
                                             "Align 258",
                                             "Text 10 20 \"caf\xC3\xA9\"",
                                             "EndPage",
                                             "EndDoc",
                                             "StartDoc \"Report\"",
                                             "AbortDoc"};
  EXPECT_EQ(kvwin::PrinterCallRecords(u"Plain Office"), expected);
  const std::vector<kvspool::SpoolJob> jobs = kvspool::SpoolJobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].fPrinter, u"Plain Office") << "the spooler's spelling";
  EXPECT_EQ(jobs[0].fDocument, u"Report");
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(kvspool::ReadSpoolJob(jobs[0].fId, &bytes));
  std::string all;
  // The first seven lines are the finished document, and each is spooled with a newline, the last
  // one too. The two lines of the aborted document stay in the log only.
  for (size_t i = 0; i < 7; ++i) all += expected[i] + "\n";
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), all);
}

}  // namespace
