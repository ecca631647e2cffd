// Job files and PPM images: every call parses, and a bad file names its
// line and the fault.
#include "host/kvprint/jobfile.h"

#include <gtest/gtest.h>

namespace kvprint {
namespace {

// Runs the parsers on job text, UTF-8 and PPM bytes written as literals and compares call fields
// on success and the complete error string on failure, so a reworded message has to be changed
// here as well. Bad input sits in tables that a loop feeds to ParseJobFile, printing the failing
// input. Checks that guard later indexing are ASSERTs, the rest EXPECTs, so one bad row does not
// hide the next. Only the folder test at the end touches the file system.
TEST(JobFileTest, CallsParseWithTheirNumbersAndColours) {
  JobFile job = ParseJobFile(
      "# a comment\n"
      "pen #102030 5\n"
      "brush none\n"
      "page\n"
      "  rectangle 1 2 30 40\n"
      "polygon 0 0 10 0 5 -8\n"
      "bezier 0 0 1 1 2 2 3 3\n"
      "image pic.ppm 0 0 100 50\n"
      "end\n",
      "t.job");
  ASSERT_TRUE(job.ok()) << job.error;
  ASSERT_EQ(job.calls.size(), 8u);
  EXPECT_EQ(job.calls[0].op, Op::kPen);
  EXPECT_EQ(job.calls[0].colour, 0x102030u);
  EXPECT_EQ(job.calls[0].numbers, std::vector<int32_t>{5});
  EXPECT_TRUE(job.calls[1].none);
  EXPECT_EQ(job.calls[3].numbers, (std::vector<int32_t>{1, 2, 30, 40}));
  EXPECT_EQ(job.calls[3].line, 5);
  EXPECT_EQ(job.calls[4].numbers.back(), -8);
  EXPECT_EQ(job.calls[6].file, "pic.ppm");
}

TEST(JobFileTest, BadFilesNameTheLineAndTheFault) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"page\ncircle 1 2 3\nend\n", "t.job:2: unknown call \"circle\""},
      {"page\nrectangle 1 2 3\nend\n", "t.job:2: expected 4 numbers, found 3"},
      {"page\nrectangle 1 2 x 4\nend\n", "t.job:2: \"x\" is not a whole number within ±12000"},
      {"page\nrectangle 1 2 99999 4\nend\n",
       "t.job:2: \"99999\" is not a whole number within ±12000"},
      {"pen red 1\n", "t.job:1: expected a colour #RRGGBB or none"},
      {"rectangle 1 2 3 4\n", "t.job:1: drawing outside a page"},
      {"page\npage\n", "t.job:2: page inside a page (missing end)"},
      {"end\n", "t.job:1: end without a page"},
      {"page\npolygon 0 0 1 1\nend\n", "t.job:2: a polygon needs at least 3 points"},
      {"page\nbezier 0 0 1 1 2 2\nend\n",
       "t.job:2: a bezier needs a start point and 3 points a segment"},
      {"page\npolyline 0 0 1\nend\n", "t.job:2: expected pairs of coordinates"},
      {"page\nrectangle 1 2 3 4\n", "t.job:2: the last page has no end"},
      {"pen #000000 -1\n", "t.job:1: a pen width cannot be negative"},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseJobFile(c.text, "t.job").error, c.error) << c.text;
}

// A point list and a clip region are taken up to their limit and refused
// one past it with the limit named (before, a long list was refused as if
// its coordinates were unpaired).
TEST(JobFileTest, PointListsAndClipRegionsAreTakenUpToTheirLimit) {
  auto line = [](const char* call, int numbers) {
    std::string s = std::string("page\n") + call;
    for (int i = 0; i < numbers; ++i) s += ' ' + std::to_string(i % 7);
    return s + "\nend\n";
  };
  // The counts are numbers, not points or rectangles: 20000 numbers are 10000 points and 20002 are
  // 10001, while 40000 are 10000 rectangles of four and 40004 are 10001. The long bezier has 10000
  // points after its start, which is no multiple of 3, so the limit must be reported ahead of the
  // segment rule.
  const struct {
    const char* call;
    int numbers;
    const char* error;
  } cases[] = {
      {"polyline", 20000, ""},
      {"polyline", 20002, "t.job:2: a point list takes at most 10000 points"},
      {"polygon", 20002, "t.job:2: a point list takes at most 10000 points"},
      {"bezier", 20002, "t.job:2: a point list takes at most 10000 points"},
      {"clip", 40000, ""},
      {"clip", 40004, "t.job:2: a clip region takes at most 10000 rectangles"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ParseJobFile(line(c.call, c.numbers), "t.job").error, c.error)
        << c.call << " " << c.numbers;
}

// Font lines name a face of several words; a text keeps the rest of its
// line as it stands, blanks and '#' included.
TEST(JobFileTest, FontAndTextLines) {
  JobFile job = ParseJobFile(
      "font 12 bolditalic -300 Liberation Serif\n"
      "page\n"
      "text #A01010 100 -20  Größe #1, two  blanks\n"
      "end\n",
      "t.job");
  ASSERT_TRUE(job.ok()) << job.error;
  ASSERT_EQ(job.calls.size(), 4u);
  EXPECT_EQ(job.calls[0].op, Op::kFont);
  // The order differs from the line's: size, escapement, then the style split into a bold and an
  // italic flag, so "12 bolditalic -300" becomes 12, -300, 1, 1.
  EXPECT_EQ(job.calls[0].numbers, (std::vector<int32_t>{12, -300, 1, 1}));
  EXPECT_EQ(job.calls[0].text, "Liberation Serif");
  EXPECT_EQ(job.calls[2].op, Op::kText);
  EXPECT_EQ(job.calls[2].colour, 0xA01010u);
  EXPECT_EQ(job.calls[2].numbers, (std::vector<int32_t>{100, -20}));
  // Just one blank after y is taken as the separator. The input has two, so the text starts with
  // the second.
  EXPECT_EQ(job.calls[2].text, " Größe #1, two  blanks");
  std::u16string wide;
  ASSERT_TRUE(Utf8ToUtf16(job.calls[2].text, &wide));
  EXPECT_EQ(wide, u" Größe #1, two  blanks");
}

TEST(JobFileTest, BadFontAndTextLines) {
  struct Case {
    const char* text;
    const char* error;
  };
  // The bytes cover different UTF-8 faults: E9 and C3 are lead bytes with no continuation after
  // them, and ED A0 80 would encode the surrogate U+D800. The last row has a font but no page, so
  // it gets the page error, not the font one.
  const Case cases[] = {
      {"page\ntext #000000 1 2 hello\nend\n", "t.job:2: text before any font line"},
      {"font 0 regular 0 DejaVu Sans\n", "t.job:1: a font size is 1 to 500 points"},
      {"font 12 heavy 0 DejaVu Sans\n",
       "t.job:1: a font style is regular, bold, italic or bolditalic"},
      {"font 12 bold 3601 DejaVu Sans\n",
       "t.job:1: an escapement is -3600 to 3600 tenths of a degree"},
      {"font 12 bold 0\n", "t.job:1: expected a size, a style, an escapement and a face"},
      {"font 12 bold 0 Caf\xE9\n", "t.job:1: a face name is UTF-8"},
      {"font 12 bold 0 DejaVu Sans\npage\ntext #000000 1 2\nend\n",
       "t.job:3: expected a colour, x, y and the text"},
      {"font 12 bold 0 DejaVu Sans\npage\ntext #000000 1 2 \xC3\nend\n",
       "t.job:3: a text is UTF-8 of at most 65,535 characters"},
      {"font 12 bold 0 DejaVu Sans\npage\ntext #000000 1 2 \xED\xA0\x80\nend\n",
       "t.job:3: a text is UTF-8 of at most 65,535 characters"},
      {"font 12 bold 0 DejaVu Sans\ntext #000000 1 2 out\n", "t.job:2: drawing outside a page"},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseJobFile(c.text, "t.job").error, c.error) << c.text;
  // Overlong forms and values past U+10FFFF are refused too.
  std::u16string out;
  // C0 AF spells "/" (U+002F) in two bytes where one is enough, and F4 90 80 80 would be U+110000,
  // one past the limit. F0 9F 98 80 is valid and must come out as a surrogate pair.
  EXPECT_FALSE(Utf8ToUtf16("\xC0\xAF", &out));
  EXPECT_FALSE(Utf8ToUtf16("\xF4\x90\x80\x80", &out));
  ASSERT_TRUE(Utf8ToUtf16("\xF0\x9F\x98\x80", &out));
  EXPECT_EQ(out, u"\U0001F600");
}

TEST(JobFileTest, PpmReadsPixelsAndRefusesDamagedFiles) {
  PpmImage image;
  const char bytes[] = "P6\n# c\n2 1\n255\n\x01\x02\x03\x04\x05\x06";
  // The length is given explicitly, less the literal's closing zero, so that exactly the six bytes
  // of a 2 x 1 image follow the header.
  const std::string good(bytes, sizeof bytes - 1);
  ASSERT_EQ(ParsePpm(good, &image), "");
  EXPECT_EQ(image.width, 2);
  EXPECT_EQ(image.height, 1);
  EXPECT_EQ(image.rgb, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(ParsePpm("P3\n1 1\n255\n0 0 0", &image), "not a binary PPM (P6)");
  EXPECT_EQ(ParsePpm("P6\n2 2\n255\n\x01\x02", &image), "PPM pixel data truncated");
  // No pixels follow this header or the oversized one below, yet neither is reported as truncated:
  // maxval and size have to be checked before the data length.
  EXPECT_EQ(ParsePpm("P6\n2 2\n65535\n", &image), "only 8-bit PPM (maxval 255) is read");
  EXPECT_EQ(ParsePpm("P6\n99999 99999\n255\n", &image), "PPM size out of range");
  EXPECT_EQ(ParsePpm("P6\n", &image), "bad PPM header");
}

// A folder given as the job file or the image is refused, not read (the
// stream throws on it).
TEST(JobFileTest, AFolderIsNoJobFileAndNoImage) {
  const std::string folder = ::testing::TempDir();
  EXPECT_EQ(ReadJobFile(folder).error, folder + ": cannot open the job file");
  PpmImage image;
  EXPECT_EQ(ReadPpm(folder, &image), folder + ": cannot open the image");
}

}  // namespace
}  // namespace kvprint
