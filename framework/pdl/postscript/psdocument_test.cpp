/*
 * Drives the library through whole documents and checks the bytes that come out, both as exact
 * lines and through a DSC parser. Most tests build their text with Document, which applies
 * settings and then writes header, pages and trailer in the order the library needs. Tests that
 * have to look between calls, or need the end-of-job flags, hold a sink and a library of their own
 * and must call Flush before they read the sink. Order is checked with ExpectInOrder, which allows
 * other lines in between.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "framework/pdl/postscript/pstesthelp.h"
#include "testing/postscript/dscparser.h"

namespace {

// The setup function runs before the header, so its settings reach the header comments and the
// setup section as well as the pages. With pages = 0 the header is followed directly by the
// trailer. Neither end-of-job byte is asked for.
std::string Document(const std::function<void(GPSLib&)>& setup, int pages = 1) {
  return PSCapture([&](GPSLib& lib) {
    setup(lib);
    lib.WriteDocumentHeader(false);
    for (int p = 0; p < pages; ++p) {
      lib.WritePageHeader();
      lib.WritePageTrailer();
    }
    lib.WriteDocumentTrailer(false);
  });
}

// Index of the first line equal to `line` at or after `from`; -1 when none.
int Find(const std::vector<std::string>& lines, const std::string& line, int from = 0) {
  // The start index may equal the number of lines, which searches nothing and gives -1, but must
  // not exceed it. ExpectInOrder keeps to this by passing at most one past a found index.
  auto it = std::find(lines.begin() + from, lines.end(), line);
  return it == lines.end() ? -1 : static_cast<int>(it - lines.begin());
}

// Checks that the lines appear in this order, with gaps allowed. The search resumes after each
// match, so two equal entries, such as the two end lines, need two separate lines in the text.
// After a failed entry the position stays put, so the later entries are still checked from the
// last match.
void ExpectInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& order) {
  int at = 0;
  for (const std::string& line : order) {
    int found = Find(lines, line, at);
    EXPECT_GE(found, 0) << "missing or out of order: " << line;
    if (found >= 0) at = found + 1;
  }
}

// Reports the parser's own findings on failure, which catches structural mistakes that the line
// comparisons do not look for.
void ExpectDsc(const std::string& text) {
  DscDocument doc = ParseDsc(text);
  EXPECT_TRUE(doc.ok()) << doc.Report();
}

// Uses three pages so that the numbering and the final count can be told apart from fixed text.
// Page 1 is listed in full, and pages 2 and 3 are left mostly to the parser. The values promised
// as (atend) in the header are expected after the trailer comment.
TEST(PSDocumentTest, HeaderPrologSetupPagesAndTrailerInOrder) {
  std::string text = Document([](GPSLib& lib) { lib.SetPageSize(612, 792); }, 3);
  ExpectDsc(text);
  std::vector<std::string> lines = PSLines(text);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "%!PS-Adobe-3.0");
  ExpectInOrder(lines, {"%%Title: Untitled Document",
                        "%%BoundingBox: (atend)",
                        "%%Pages: (atend)",
                        "%%PageOrder: Special",
                        "%%DocumentNeededResources: (atend)",
                        "%%DocumentSuppliedResources: (atend)",
                        "%%DocumentData: Clean8Bit",
                        "%%LanguageLevel: 2",
                        "%%EndComments",
                        "",
                        "%%BeginProlog",
                        "%%BeginResource: procset KV_Standard_Proc 1.0 0",
                        "%%EndResource",
                        "%%BeginResource: procset MS_Win35_Proc 3 1",
                        "%%EndResource",
                        "%%EndProlog",
                        "",
                        "%%BeginSetup",
                        "<</ProcessColorModel /DeviceGray>> setpagedevice",
                        "KV_Standard_Proc begin",
                        "MS_Win35_Proc begin",
                        "/pagegstatesave gstate def",
                        "%%EndSetup",
                        "%%Page: 1 1",
                        "%%BeginPageSetup",
                        "gsave",
                        "/MOVE 1 def",
                        "%%EndPageSetup",
                        "AS",
                        "grestore",
                        "(%%[Page: 1]%%) =",
                        "%%PageTrailer",
                        "%%Page: 3 3",
                        "(%%[Page: 3]%%) =",
                        "%%Trailer",
                        "%%BoundingBox: 0 0 612 792",
                        "%%DocumentNeededResources:",
                        "%%DocumentSuppliedResources:",
                        "%%+ procset KV_Standard_Proc 1.0 0",
                        "%%+ procset MS_Win35_Proc 3 1",
                        "end",
                        "end",
                        "%%Pages: 3",
                        "(%%[LastPage]%%) =",
                        "%%EOF"});
  // No setting was made for the error handler, so neither the resource nor its entry in the
  // supplied list may appear by default.
  EXPECT_EQ(Find(lines, "%%+ file KV_PS_ErrorHandler 1.0 0"), -1);
  EXPECT_EQ(Find(lines, "%%BeginResource: file KV_PS_ErrorHandler 1.0 0"), -1);
  EXPECT_EQ(lines.back(), "%%EOF");
}

TEST(PSDocumentTest, DocumentWithoutPages) {
  std::string text = Document([](GPSLib&) {}, 0);
  ExpectDsc(text);
  // The colon matters: this string does not match the %%Pages: lines, which are present even when
  // there is no page.
  EXPECT_EQ(text.find("%%Page:"), std::string::npos);
  // The number and line ends pick out the trailer's line, since the header has %%Pages: (atend).
  // The empty bounding box follows from maxima that no page has raised.
  EXPECT_NE(text.find("\r\n%%Pages: 0\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\n%%BoundingBox: 0 0 0 0\r\n"), std::string::npos);
}

// Each title must end up on a single title line, whatever bytes it holds. The line breaks in the
// fifth case are removed, so its %%EOF becomes harmless text within the title instead of a comment
// line. The byte 0xE9 is kept, and 300 letters shrink to 244.
TEST(PSDocumentTest, TitlesAreOneCleanDscLine) {
  struct Case {
    std::string title;
    std::string line;
  };
  const Case cases[] = {
      {"", "%%Title: Untitled Document"},
      {"   ", "%%Title: Untitled Document"},
      {"\r\n\x04", "%%Title: Untitled Document"},
      {"Report (draft)", "%%Title: Report (draft)"},
      {"a\r\n%%EOF\r\nshowpage\x04\x1B\x7F"
       "b",
       "%%Title: a%%EOFshowpageb"},
      {"Caf\xE9", "%%Title: Caf\xE9"},
      {std::string(300, 'T'), std::string("%%Title: ").append(244, 'T')},
  };
  for (const Case& c : cases) {
    std::string text = Document([&](GPSLib& lib) { lib.SetDocumentTitle(c.title); });
    ExpectDsc(text);
    std::vector<std::string> lines = PSLines(text);
    EXPECT_NE(Find(lines, c.line), -1) << c.line;
    // Adds the CR LF that PSLines splits off. The longest case is 9 + 244 + 2 = 255, exactly the
    // limit.
    EXPECT_LE(c.line.size() + 2, 255u);
  }
}

// Needs its own library because Document passes false for both end-of-job flags, and because data
// is written between header and trailer.
TEST(PSDocumentTest, BinaryModeFramesTheStreamAndSaysSo) {
  PSCaptureSink sink;
  GPSLib lib(&sink);
  lib.SetBinary(true);
  lib.WriteDocumentHeader(true);
  // The 0x04 inside the data would end the job if sent as it is. In the tagged binary protocol it
  // goes out as 0x01 followed by the byte XOR 0x40, here 0x44, while x and y pass unchanged. The
  // closing CR LF lets the trailer comment start on a line of its own.
  const uint8_t passThrough[] = {'x', 0x04, 'y', '\r', '\n'};
  lib.WriteData(passThrough, 5);
  lib.WriteDocumentTrailer(true);
  lib.Flush();
  const std::string& text = sink.fBytes;
  // Seventeen bytes: the end-of-job byte, the two protocol bytes and the 14 characters of the
  // first comment. The framing 0x04 bytes are not quoted, unlike the one in the data.
  EXPECT_EQ(text.substr(0, 17), "\x04\x01M%!PS-Adobe-3.0");
  EXPECT_NE(text.find("\r\n%%DocumentData: Binary\r\n"), std::string::npos);
  EXPECT_EQ(text.find("Clean8Bit"), std::string::npos);
  EXPECT_NE(text.find("x\x01\x44y"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 8), "%%EOF\r\n\x04");
  ExpectDsc(text);

  // Without the end-of-job flags neither 0x04 is written.
  std::string plain = Document([](GPSLib& l) { l.SetBinary(true); }, 0);
  EXPECT_EQ(plain.substr(0, 4), "\x01M%!");
  EXPECT_EQ(plain.back(), '\n');
}

// The handler comes before the procsets in the prolog, and the level check comes in the setup
// section before the page device and the procset begin lines. Setting the handler on or off arms
// the check either way, but only on writes the resource.
TEST(PSDocumentTest, ErrorHandlerResourceAndLevelCheck) {
  std::string text = Document([](GPSLib& lib) { lib.SetErrorHandler(true); });
  ExpectDsc(text);
  std::vector<std::string> lines = PSLines(text);
  ExpectInOrder(lines,
                {"%%BeginProlog", "%%BeginResource: file KV_PS_ErrorHandler 1.0 0", "%%EndResource",
                 "%%BeginResource: procset KV_Standard_Proc 1.0 0", "%%BeginSetup", "[{",
                 "/languagelevel where{pop languagelevel}{1}ifelse 1 eq{(Error: This job "
                 "will only work on a level 2 PostScript compatible printer) show}if",
                 // The check ends its line, and the empty page-device block follows.
                 "} stopped cleartomark", "[{", "<<>> setpagedevice", "} stopped cleartomark",
                 "KV_Standard_Proc begin", "%%Trailer", "%%+ file KV_PS_ErrorHandler 1.0 0",
                 "%%+ procset KV_Standard_Proc 1.0 0"});
  // Off: the level check is still armed by the setting, the resource is not written.
  std::string off = Document([](GPSLib& lib) { lib.SetErrorHandler(false); });
  EXPECT_EQ(off.find("KV_PS_ErrorHandler"), std::string::npos);
  EXPECT_NE(off.find("} stopped cleartomark\r\n"), std::string::npos);
  EXPECT_NE(off.find("languagelevel"), std::string::npos);
  // The resource keeps helpers out of a read-only systemdict.
  EXPECT_NE(text.find("systemdict wcheck {systemdict /$xioerr $xioerr put} if"), std::string::npos);
}

// Exercises the procset calls without a document around them, looking at the bytes of one call at
// a time. The steps depend on each other, because the library remembers what it has written and
// what is open.
TEST(PSDocumentTest, ProcsetsAreWrittenOnceAndBegunAndEndedInStackOrder) {
  PSCaptureSink sink;
  GPSLib lib(&sink);
  std::string name;
  EXPECT_EQ(lib.GetProcSetName(0, name), kPSOk);
  EXPECT_EQ(name, "KV_Standard_Proc");
  EXPECT_EQ(lib.GetProcSetName(1, name), kPSOk);
  EXPECT_EQ(name, "MS_Win35_Proc");
  EXPECT_EQ(lib.GetProcSetName(2, name), kPSBadIndex);
  EXPECT_EQ(name, "");
  EXPECT_EQ(lib.GetProcSetName(-1, name), kPSBadIndex);

  // Flushes before and after the step, so the text past the old size is exactly what that step
  // wrote. Without the first flush, bytes still buffered from earlier calls would be counted too.
  auto written = [&](const std::function<void()>& step) {
    lib.Flush();
    size_t before = sink.fBytes.size();
    step();
    lib.Flush();
    return sink.fBytes.substr(before);
  };
  std::string first = written([&] { lib.EmitProcSet(0); });
  // Searching backwards from position 0 can match only at the start, so this tests the beginning
  // of the text.
  EXPECT_EQ(
      first.rfind("%%BeginResource: procset KV_Standard_Proc 1.0 0\r\n/KV_Standard_Proc 200 dict ",
                  0),
      0u);
  EXPECT_EQ(first.substr(first.size() - 21), "end \r\n%%EndResource\r\n");
  EXPECT_EQ(written([&] { lib.EmitProcSet(0); }), "");
  EXPECT_EQ(written([&] { lib.EmitProcSet(2); }), first);  // the alias writes it again
  // Procset 0 was written above, so only the begin line is left to send.
  EXPECT_EQ(written([&] { lib.BeginProcSet(0); }), "KV_Standard_Proc begin\r\n");
  EXPECT_EQ(written([&] { lib.BeginProcSet(0); }), "");
  // Procset 1 has not been written yet, so beginning it sends the whole resource first and the
  // begin line last.
  std::string second = written([&] { lib.BeginProcSet(1); });
  EXPECT_NE(second.find("%%BeginResource: procset MS_Win35_Proc 3 1\r\n"), std::string::npos);
  EXPECT_EQ(second.substr(second.size() - 21), "MS_Win35_Proc begin\r\n");
  EXPECT_EQ(written([&] { lib.EndProcSet(0); }), "");  // not on top
  EXPECT_EQ(written([&] { lib.EndProcSet(1); }), "end\r\n");
  EXPECT_EQ(written([&] { lib.EndProcSet(1); }), "");
  EXPECT_EQ(written([&] { lib.EndProcSet(0); }), "end\r\n");
  EXPECT_EQ(lib.EmitProcSet(3), kPSBadIndex);
  EXPECT_EQ(lib.BeginProcSet(-1), kPSBadIndex);
}

// Covers fragments that are kept and fragments that are dropped. The empty second page text still
// produces an empty line, and tab, CR and LF pass, so the third text spans two lines. The fourth
// is dropped for its 0x04 and the second setup text for its escape byte, without affecting their
// neighbours.
TEST(PSDocumentTest, PageSetupTextsNegativeAndFragments) {
  const std::string pageTexts[6] = {"/p1 1 def",   "",          "/p3 {\t1\r\n} def",
                                    "bad\x04text", "/p5 5 def", "/p6 6 def"};
  std::string text = Document([&](GPSLib& lib) {
    lib.SetSetupText1("/inks 4 def");
    lib.SetSetupText2("/spot (x) def \x1B%-12345X");
    lib.SetPageSetupTexts(pageTexts);
    lib.SetNegative(true);
    lib.SetColorModel(1);
  });
  ExpectDsc(text);
  std::vector<std::string> lines = PSLines(text);
  ExpectInOrder(
      lines,
      {"%%BeginSetup", "/inks 4 def", "<</ProcessColorModel /DeviceCMYK>> setpagedevice",
       "%%EndSetup", "%%BeginPageSetup", "gsave", "/p1 1 def", "", "/p3 {\t1", "} def", "/p5 5 def",
       "/p6 6 def", "{1 exch sub} settransfer erasepage", "/MOVE 1 def", "%%EndPageSetup"});
  // A fragment holding a control byte that could end the job is left out.
  EXPECT_EQ(text.find("bad"), std::string::npos);
  EXPECT_EQ(text.find("/spot"), std::string::npos);
  // Document asks for no end-of-job bytes, so a 0x04 found here could come only from a fragment.
  EXPECT_EQ(text.find('\x04'), std::string::npos);
}

// The page size changes after the header, so the new size has to come out with the second page.
// The expected box takes its width from the second page and its height from the first.
TEST(PSDocumentTest, TrailerBoundingBoxIsTheLargestPage) {
  std::string text = PSCapture([](GPSLib& lib) {
    lib.SetPageSize(612, 792);
    lib.WriteDocumentHeader(false);
    lib.WritePageHeader();
    lib.WritePageTrailer();
    lib.SetOrientation(1);
    lib.SetPageSize(842, 595);  // landscape A4: sent long side first
    lib.WritePageHeader();
    lib.WritePageTrailer();
    lib.WriteDocumentTrailer(false);
  });
  ExpectDsc(text);
  EXPECT_NE(text.find("%%Trailer\r\n%%BoundingBox: 0 0 842 792\r\n"), std::string::npos);
  EXPECT_NE(text.find("/PageSize [842 595] /ImagingBBox null"), std::string::npos);
}

// Sets both kinds of state, what Reset keeps and what it returns to its default, then writes a
// document to see which settings still show.
TEST(PSDocumentTest, ResetKeepsTheSetupTextsTheErrorHandlerAndRotation) {
  PSCaptureSink sink;
  GPSLib lib(&sink);
  lib.SetSetupText1("/kept 1 def");
  lib.SetErrorHandler(true);
  lib.SetRotateLandscape(true);
  lib.SetDocumentTitle("gone");
  lib.SetBinary(true);
  lib.SetColorModel(1);
  lib.SetDuplex(1);
  // Left unflushed on purpose: the text must vanish with the buffer and never reach the sink.
  lib.WriteText("dropped");
  lib.Reset();
  lib.Flush();
  EXPECT_EQ(sink.fBytes, "");  // the buffer was dropped
  lib.SetOrientation(1);
  lib.SetPageSize(612, 792);
  lib.WriteDocumentHeader(false);
  lib.WriteDocumentTrailer(false);
  lib.Flush();
  const std::string& text = sink.fBytes;
  ExpectDsc(text);
  EXPECT_NE(text.find("%%Title: Untitled Document"), std::string::npos);
  EXPECT_NE(text.find("/kept 1 def\r\n"), std::string::npos);
  EXPECT_NE(text.find("%%BeginResource: file KV_PS_ErrorHandler"), std::string::npos);
  EXPECT_NE(text.find("/DeviceGray"), std::string::npos);
  EXPECT_NE(text.find("Clean8Bit"), std::string::npos);
  EXPECT_EQ(text.find("/Duplex"), std::string::npos);
  // Rotate landscape survived: the page stays portrait.
  EXPECT_NE(text.find("/PageSize [612 792]"), std::string::npos);
  // The level check was cleared by the reset: only the resource remains.
  EXPECT_EQ(text.find("languagelevel"), std::string::npos);
}

// Compares the exact line ends: the two graphics state words end in a lone CR, the show-page word
// in CR LF.
TEST(PSDocumentTest, ShowPageSaveAndRestore) {
  EXPECT_EQ(PSCapture([](GPSLib& lib) {
              lib.GSave();
              lib.ShowPage();
              lib.GRestore();
            }),
            "gsave\rAS\r\ngrestore\r");
}

}  // namespace
