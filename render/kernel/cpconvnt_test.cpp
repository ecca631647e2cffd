#include "render/kernel/cpconvnt.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/ddi/ddistate.h"
#include "render/kernel/kosfactry.h"

namespace {

class JobNames : public ::testing::Test {
 protected:
  void SetUp() override {
    kvddi::ResetEngine();
    // The clock row of the table below expects this time as 20260704090503.
    kvddi::SetLocalTime({2026, 7, 4, 9, 5, 3, 0, 6});
  }
  void TearDown() override { kvddi::ResetEngine(); }
  GKernelOSFactory fFactory;
};

TEST_F(JobNames, ComeFromTheDocumentTheDescriptionOrTheClock) {
  // The rows cover each source of the name and the cut: the 20 letters stop at p, the 16th. Id 17
  // shows two characters becoming four bytes in the code page and six in UTF-8.
  struct Case {
    const char16_t* document;
    const char16_t* description;
    uint16_t id;
    std::string narrow;
    std::string utf8;
  } cases[] = {
      {u"C:\\Docs\\Microsoft Word - report.doc", u"", 4, "report.doc", "report.doc"},
      {u"/srv/share\\sub/Microsoft Excel - sums.xls", u"", 4, "sums.xls", "sums.xls"},
      {u"abcdefghijklmnopqrst", u"", 4, "abcdefghijklmnop", "abcdefghijklmnop"},
      {u"Microsoft Word 2 - x", u"", 4, "Microsoft Word 2", "Microsoft Word 2"},
      {u"", u"Spreadsheet", 4, "Spreadsheet", "Spreadsheet"},
      {u"", u"", 4, "20260704090503", "20260704090503"},
      {u"caf\u00e9", u"", 4, "caf\xe9", "caf\xc3\xa9"},
      {u"\u3042\u3044", u"", 17, "\x82\xa0\x82\xa2", "\xe3\x81\x82\xe3\x81\x84"},
      {u"name", u"", 10, "", ""},  // an id without a code page converts nothing
  };
  for (const Case& c : cases) {
    JobNameFields job;
    job.documentName = RWWString(c.document);
    job.codePageId = c.id;
    std::string result = MakeJobName(job, RWWString(c.description), fFactory);
    EXPECT_EQ(c.narrow, job.narrowName) << c.narrow;
    EXPECT_EQ(c.utf8, job.utf8Name);
    // The returned string must be the same as the stored UTF-8 name.
    EXPECT_EQ(c.utf8, result);
  }
}

// A lone low surrogate or a high one followed by another character stops a strict conversion after
// the "a", while a high one in last place is still written as three bytes.
TEST_F(JobNames, Utf8ConversionStopsAtLoneSurrogatesWhenStrict) {
  struct Case {
    std::u16string text;
    int lenient;
    int result;
    std::string bytes;
  } cases[] = {
      {u"a\U0001F600b", 0, kUtfDone,
       "a\xf0\x9f\x98\x80"
       "b"},
      {std::u16string(u"a") + char16_t(0xDC00) + u"b", 0, kUtfUnpaired, "a"},
      {std::u16string(u"a") + char16_t(0xD800) + u"b", 0, kUtfUnpaired, "a"},
      {std::u16string(u"a") + char16_t(0xD800), 0, kUtfDone, "a\xed\xa0\x80"},
      {std::u16string(u"a") + char16_t(0xDC00), 1, kUtfDone, "a\xed\xb0\x80"},
      {u"\u00e9\u00e9", 0, kUtfTargetFull, "\xc3\xa9"},
  };
  for (const Case& c : cases) {
    uint8_t out[8] = {};
    const char16_t* from = c.text.data();
    uint8_t* to = out;
    // With room for 3 bytes the first two-byte character fits and the second does not; the one
    // spare byte must stay unused.
    uint8_t* end = out + (c.result == kUtfTargetFull ? 3 : sizeof out);
    EXPECT_EQ(c.result,
              ConvertUtf16ToUtf8(&from, c.text.data() + c.text.size(), &to, end, c.lenient));
    EXPECT_EQ(c.bytes, std::string(reinterpret_cast<char*>(out), static_cast<size_t>(to - out)));
  }
  std::u16string pair = u"\U0001F600";
  // The estimate counts 3 for each half, more than the 4 bytes the pair needs.
  EXPECT_EQ(6, Utf8Length(pair.data(), pair.data() + 2));
}

TEST(CodePageConverterNT, MapsIdsAndDoubleByteCharacters) {
  GCodePageConverterNT converter;
  EXPECT_EQ(0x82A0, converter.WideToMultiByteChar(u'\u3042', 17));
  EXPECT_EQ(0x41, converter.WideToMultiByteChar(u'A', 17));
  EXPECT_EQ(0, converter.WideToMultiByteChar(u'\u3042', 4));  // not in 1252
  EXPECT_EQ(u'\u20AC', converter.CharToWide(0x180, 4));       // the low byte
  EXPECT_EQ(u'\u3042', converter.ToUnicode(0x82A0, 17));
  EXPECT_EQ(1, converter.IsLeadByte(0x82, 17));
  EXPECT_EQ(0, converter.IsLeadByte(0x41, 17));
  EXPECT_EQ(0, converter.IsLeadByte(0x82, 4));
  // Ids inside the gaps of the table and one past its end.
  for (uint16_t id : {10, 11, 13, 16, 24}) EXPECT_EQ(0u, CodePageOfId(id)) << id;
  struct Pair {
    uint16_t id;
    uint32_t page;
  } pages[] = {{4, 1252},  {5, 1250},  {6, 1254},  {7, 1253}, {8, 1255}, {9, 1256},
               {12, 1257}, {14, 1251}, {15, 874},  {17, 932}, {18, 936}, {19, 936},
               {20, 949},  {21, 949},  {22, 1361}, {23, 950}};
  for (const Pair& p : pages) EXPECT_EQ(p.page, CodePageOfId(p.id)) << p.id;
  char text[] = "abc";
  char16_t wide[4] = {};
  // Id 23 has a page and id 24 has none, so the same text converts once and then gives 0.
  EXPECT_EQ(3, converter.MultiByteToWide(text, wide, 23, 3));
  EXPECT_EQ(0, converter.MultiByteToWide(text, wide, 24, 3));
}

}  // namespace
