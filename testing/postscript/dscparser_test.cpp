/*
 * Runs ParseDsc on one conforming two-page document and on altered copies of it. The altered
 * copies come from a helper that swaps one piece of the good text, and a table pairs each with a
 * fragment that must appear in the report. Further variants change the line ends, add protocol
 * bytes or declare binary data, and these must still pass.
 */
#include "testing/postscript/dscparser.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The header defers both the box and the page count, so the trailer's answers are needed for this
// text to pass. Changes here must keep the pieces that the cases below replace.
const std::string kGood =
    "%!PS-Adobe-3.0\r\n%%Title: x\r\n%%BoundingBox: (atend)\r\n%%Pages: (atend)\r\n"
    "%%EndComments\r\n%%BeginProlog\r\n%%BeginResource: procset P 1 0\r\n/P 1 def\r\n"
    "%%EndResource\r\n%%EndProlog\r\n%%BeginSetup\r\n%%EndSetup\r\n"
    "%%Page: 1 1\r\n%%BeginPageSetup\r\n%%EndPageSetup\r\nshowpage\r\n%%PageTrailer\r\n"
    "%%Page: 2 2\r\nshowpage\r\n%%Trailer\r\n%%BoundingBox: 0 0 612 792\r\n%%Pages: 2\r\n"
    "%%EOF\r\n";

// Only the first match is replaced. A missing `from` fails the test, since an unchanged text would
// otherwise be parsed as if it were broken.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(DscParserTest, AConformingDocument) {
  DscDocument doc = ParseDsc(kGood);
  EXPECT_TRUE(doc.ok()) << doc.Report();
  EXPECT_EQ(doc.pages, 2);
  EXPECT_EQ(doc.header["%%Title:"], "x");
  EXPECT_EQ(doc.trailer["%%Pages:"], "2");
  // LF and CR line ends, the protocol's framing bytes.
  std::string lf = kGood;
  // Erasing one byte at each match removes the CR and leaves the LF.
  for (size_t at; (at = lf.find("\r\n")) != std::string::npos;) lf.erase(at, 1);
  EXPECT_TRUE(ParseDsc(lf).ok());
  // The M ends the \x01 escape because it is not a hex digit.
  EXPECT_TRUE(ParseDsc("\x04\x01M" + kGood + "\x04").ok());
}

TEST(DscParserTest, EachBrokenRuleIsReported) {
  struct Case {
    const char* name;
    std::string text;
    const char* error;
  };
  // Each fragment names one expected error, though a text may cause several: the crossed pairs
  // also leave the prolog unclosed. The long line is 4 + 260 + 5 = 269 bytes.
  const Case cases[] = {
      {"no version", Replace(kGood, "%!PS-Adobe-3.0", "%!PS"), "does not start"},
      {"no end of comments", Replace(kGood, "%%EndComments\r\n", ""), "no %%EndComments"},
      {"atend unanswered", Replace(kGood, "%%BoundingBox: 0 0 612 792\r\n", ""),
       "(atend) of %%BoundingBox:"},
      {"atend answered by atend",
       Replace(kGood, "%%Trailer\r\n%%BoundingBox: 0 0 612 792",
               "%%Trailer\r\n%%BoundingBox: (atend)"),
       "(atend) of %%BoundingBox:"},
      {"bad box", Replace(kGood, "0 0 612 792", "TBD - Max of all pages"), "four integers"},
      {"unclosed resource", Replace(kGood, "%%EndResource\r\n", ""), "never closed"},
      {"end without begin", Replace(kGood, "%%BeginSetup\r\n", ""), "without its Begin"},
      {"crossed pairs",
       Replace(kGood, "/P 1 def\r\n%%EndResource\r\n%%EndProlog",
               "/P 1 def\r\n%%EndProlog\r\n%%EndResource"),
       "without its Begin"},
      {"ordinal skipped", Replace(kGood, "%%Page: 2 2", "%%Page: 3 3"), "page ordinal 3"},
      {"pages count", Replace(kGood, "%%Pages: 2\r\n", "%%Pages: 3\r\n"), "%%Pages: 3 for 2"},
      {"no eof", Replace(kGood, "%%EOF\r\n", ""), "no %%EOF"},
      {"text after eof", kGood + "showpage\r\n", "text after %%EOF"},
      {"long line", Replace(kGood, "/P 1 def", "/P (" + std::string(260, 'a') + ") def"),
       "line of 269 bytes"},
  };
  for (const Case& c : cases) {
    DscDocument doc = ParseDsc(c.text);
    EXPECT_FALSE(doc.ok()) << c.name;
    // The whole report is searched, so the position and number of errors do not matter.
    EXPECT_NE(doc.Report().find(c.error), std::string::npos) << c.name << "\n" << doc.Report();
  }
  // Binary documents may hold long lines of data.
  std::string binary = Replace(kGood, "%%Title: x", "%%DocumentData: Binary");
  // 300 bytes exceed the limit of 255, so this passes only because the header says Binary.
  binary = Replace(binary, "/P 1 def", std::string(300, '\x80'));
  EXPECT_TRUE(ParseDsc(binary).ok()) << ParseDsc(binary).Report();
}

}  // namespace
