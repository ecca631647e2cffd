// Byte forms of the three virtual stream kinds and their failure states.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <sstream>
#include <string>

#include "platform/rw/bstream.h"
#include "platform/rw/cstring.h"
#include "platform/rw/estream.h"
#include "platform/rw/pstream.h"
#include "platform/rw/wstring.h"

namespace {

// Checks the byte forms of the binary, endian-marked and portable streams by writing values,
// comparing the collected bytes with a literal and, in many cases, reading them back through the
// matching input stream. Expected bytes are built from integer lists so that zeros and values
// above 0x7F can be written plainly. The failure tests feed short or malformed input and look at
// the state bits as well as at the value left in the target.
std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int v : b) s.push_back(static_cast<char>(v));
  return s;
}

// Values follow each other without tags or padding: -2 gives FE FF, 1.0f gives 00 00 80 3F, and a
// bool takes one byte.
TEST(BinaryStream, WritesLittleEndianValues) {
  RWbostream out;
  out << 'A' << int16_t{-2} << uint16_t{0x1234} << int32_t{-1} << uint32_t{0x01020304}
      << uint64_t{0x1122334455667788} << 1.0f << true << char16_t{0x20AC};
  EXPECT_EQ(out.Bytes(), Bytes({0x41, 0xFE, 0xFF, 0x34, 0x12, 0xFF, 0xFF, 0xFF, 0xFF, 0x04,
                                0x03, 0x02, 0x01, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22,
                                0x11, 0x00, 0x00, 0x80, 0x3F, 0x01, 0xAC, 0x20}));
}

// Two counts precede the characters, the string's own length and then the one putString writes, so
// "ab" takes 4 + 4 + 2 = 10 bytes.
TEST(BinaryStream, NarrowStringIsLengthThenStringForm) {
  RWbostream out;
  out << RWCString("ab");
  EXPECT_EQ(out.Bytes(), Bytes({2, 0, 0, 0, 2, 0, 0, 0, 'a', 'b'}));
  RWbistream in(out.Bytes().data(), out.Bytes().size());
  RWCString back;
  in >> back;
  EXPECT_TRUE(in.good());
  EXPECT_EQ(back, "ab");
}

// Unlike the narrow form there is a single count, and it counts code units, not bytes: two units
// take 4 + 2 * 2 = 8 bytes.
TEST(BinaryStream, WideStringIsCountThenUnits) {
  RWbostream out;
  out << RWWString(u"\u00e9x");
  EXPECT_EQ(out.Bytes(), Bytes({2, 0, 0, 0, 0xE9, 0, 'x', 0}));
  RWbistream in(out.Bytes().data(), out.Bytes().size());
  RWWString back;
  in >> back;
  EXPECT_EQ(back, RWWString(u"\u00e9x"));
}

TEST(BinaryStream, TruncatedInputFailsAndStaysFailed) {
  const std::string data = Bytes({1, 2, 3});
  RWbistream in(data.data(), data.size());
  int32_t v = 7;
  in >> v;
  EXPECT_TRUE(in.fail());
  EXPECT_TRUE(in.eof());
  // A failed read stores zero in its target; the 7 from before must not survive.
  EXPECT_EQ(v, 0);
  uint8_t c = 9;
  in >> c;  // would succeed on the bytes left, but the state is sticky
  EXPECT_EQ(c, 0);
}

TEST(BinaryStream, CorruptStringLengthDoesNotOverrun) {
  // Both counts claim 0x7FFFFFFF characters while a single byte follows. The reader has to stop at
  // the end of the data, and the target must come out empty instead of still holding "keep".
  const std::string data = Bytes({0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F, 'a'});
  RWbistream in(data.data(), data.size());
  RWCString s("keep");
  in >> s;
  EXPECT_TRUE(in.fail());
  EXPECT_TRUE(s.isNull());
}

TEST(BinaryStream, BoundedOutputTurnsBadAndWritesNothingMore) {
  // Room for three bytes: the first uint16_t takes two, and the second finds only one left. The
  // default overflow() of std::streambuf refuses more, so that write comes up short.
  struct FixedBuf : std::streambuf {
    char buf[3];
    FixedBuf() { setp(buf, buf + sizeof buf); }
  } fixed;
  std::ostream os(&fixed);
  RWbostream out(os);
  out << uint16_t{1};
  EXPECT_TRUE(out.good());
  out << uint16_t{2};
  EXPECT_TRUE(out.bad());
}

TEST(BinaryStream, ReadsFromStdStream) {
  std::istringstream is(Bytes({0x10, 0x00, 0x00, 0x00}));
  RWbistream in(is);
  uint32_t v = 0;
  in >> v;
  EXPECT_EQ(v, 16u);
  // Reading exactly the last byte does not set eof; only a read past the end would.
  EXPECT_TRUE(in.good());
}

TEST(EndianStream, HeaderAndHostOrder) {
  RWeostream out;
  out << uint16_t{0x0102};
  // The five header bytes come before the first value and are written once. 0x0102 then follows
  // with its low byte first, as the 'L' mark says.
  EXPECT_EQ(out.Bytes(), Bytes({'L', 2, 4, 4, 2, 0x02, 0x01}));
  RWeistream in(out.Bytes().data(), out.Bytes().size());
  uint16_t v = 0;
  in >> v;
  EXPECT_TRUE(in.good());
  EXPECT_EQ(v, 0x0102);
}

TEST(EndianStream, BigEndianMarkedStreamIsSwappedOnReading) {
  RWeostream out(RWeostream::kBig);
  out << uint32_t{0x01020304} << -2.5;
  // Nine bytes are the five of the header and the four of the integer, high byte first. The double
  // is checked only by reading it back.
  EXPECT_EQ(out.Bytes().substr(0, 9), Bytes({'B', 2, 4, 4, 2, 1, 2, 3, 4}));
  RWeistream in(out.Bytes().data(), out.Bytes().size());
  uint32_t v = 0;
  double d = 0;
  in >> v >> d;
  EXPECT_TRUE(in.BigEndian());
  EXPECT_EQ(v, 0x01020304u);
  EXPECT_EQ(d, -2.5);
}

TEST(EndianStream, BadHeaderFails) {
  // The header is read on construction, so the stream has failed before any get. The cases are an
  // unknown mark, a differing byte after a valid mark, and a header cut off after two bytes.
  for (const std::string& h :
       {Bytes({'X', 2, 4, 4, 2}), Bytes({'L', 2, 8, 4, 2}), Bytes({'L', 2})}) {
    RWeistream in(h.data(), h.size());
    EXPECT_TRUE(in.fail()) << h;
  }
}

struct CharCase {
  char c;
  const char* text;
};

// Braces have escapes of their own, \[ and \]. A space and the bytes without a short escape become
// \x and two lower-case hex digits, while other printable characters stand for themselves.
TEST(PortableStream, CharacterEscapes) {
  const CharCase cases[] = {
      {'a', "a"},     {'\b', "\\b"},     {'\t', "\\t"},     {'\n', "\\n"},     {'\f', "\\f"},
      {'\r', "\\r"},  {'"', "\\\""},     {'\\', "\\\\"},    {'{', "\\["},      {'}', "\\]"},
      {' ', "\\x20"}, {'\x01', "\\x01"}, {'\x7f', "\\x7f"}, {'\xff', "\\xff"}, {':', ":"},
  };
  for (const CharCase& k : cases) {
    RWpostream out;
    out << k.c;
    EXPECT_EQ(out.Bytes(), k.text) << int(static_cast<unsigned char>(k.c));
    RWpistream in(out.Bytes().data(), out.Bytes().size());
    char back = 0;
    in >> back;
    EXPECT_TRUE(in.good());
    EXPECT_EQ(back, k.c);
  }
}

TEST(PortableStream, NumbersAreDecimalWithLineFeed) {
  RWpostream out;
  out << int32_t{-5} << uint32_t{4000000000u} << int16_t{7} << true << char16_t{0x20AC}
      << int64_t{INT64_MIN};
  EXPECT_EQ(out.Bytes(), "-5\n4000000000\n7\n1\n8364\n-9223372036854775808\n");
  RWpistream in(out.Bytes().data(), out.Bytes().size());
  int32_t a = 0;
  uint32_t b = 0;
  int16_t c = 0;
  bool d = false;
  char16_t e = 0;
  int64_t f = 0;
  in >> a >> b >> c >> d >> e >> f;
  // fail() ignores eofbit, so reaching the end of the data with the last number would still pass.
  EXPECT_FALSE(in.fail());
  EXPECT_EQ(a, -5);
  EXPECT_EQ(b, 4000000000u);
  EXPECT_EQ(c, 7);
  EXPECT_TRUE(d);
  EXPECT_EQ(e, 0x20AC);
  EXPECT_EQ(f, INT64_MIN);
}

TEST(PortableStream, RealNumbersRoundTrip) {
  RWpostream out;
  out << 0.1 << 3.25f << -0.0;
  RWpistream in(out.Bytes().data(), out.Bytes().size());
  double a = 0, c = 1;
  float b = 0;
  in >> a >> b >> c;
  // The comparison is exact: the text must carry enough digits to give back the very same double.
  EXPECT_EQ(a, 0.1);
  EXPECT_EQ(b, 3.25f);
  // -0.0 == 0.0 holds, so only the sign bit can show that the sign survived.
  EXPECT_TRUE(std::signbit(c));
}

TEST(PortableStream, StringIsLengthAndQuotedCharacters) {
  RWpostream out;
  out.putString("a b\"", 4);
  EXPECT_EQ(out.Bytes(), "4\n\"a\\x20b\\\"\"");
  out << RWCString("{}");
  // The first string takes 12 characters, so the second starts at offset 12. Its length appears
  // twice, once from operator<< and once from putString.
  EXPECT_EQ(out.Bytes().substr(12), "2\n2\n\"\\[\\]\"");
}

// An escape is not split over two lines: after 79 characters one column is left, so the four of
// \x20 move on together.
TEST(PortableStream, LineFeedBeforeAnythingPastColumn80) {
  RWpostream out;
  out << int32_t{1};  // the line feed after a number resets the column
  for (int i = 0; i < 79; ++i) out << 'x';
  out << ' ';  // a four-column escape at column 79 goes to the next line
  out << 'y';
  std::string expected = "1\n";
  expected.append(79, 'x');
  expected += "\n\\x20y";
  EXPECT_EQ(out.Bytes(), expected);

  RWpostream exact;
  for (int i = 0; i < 80; ++i) exact << 'x';  // exactly 80 columns fit
  exact << 'z';
  std::string exactExpected(80, 'x');
  exactExpected += "\nz";  // appended: g++ 12 misreads a temporary's concatenation
  EXPECT_EQ(exact.Bytes(), exactExpected);
}

TEST(PortableStream, LongStringWrapsAndReadsBack) {
  std::string text(200, 'q');
  text[100] = ' ';
  RWpostream out;
  out << RWCString(text);
  for (size_t start = 0, nl; (nl = out.Bytes().find('\n', start)) != std::string::npos;
       start = nl + 1)
    EXPECT_LE(nl - start, 80u);
  RWpistream in(out.Bytes().data(), out.Bytes().size());
  RWCString back;
  in >> back;
  EXPECT_FALSE(in.fail());
  // 200 characters cannot fit in one line, so line feeds fall between the quotes; equality shows
  // that the reader drops them.
  EXPECT_EQ(back.str(), text);
}

// Skipping raw line feeds loses nothing, because a line feed that is data is written as the escape
// \n.
TEST(PortableStream, ReaderSkipsLineFeedsBeforeValues) {
  const std::string data = "\n\n12\n\n\na\n\n\"";
  RWpistream in(data.data(), data.size());
  int32_t n = 0;
  char a = 0, q = 0;
  in >> n >> a >> q;
  EXPECT_FALSE(in.fail());
  EXPECT_EQ(n, 12);
  EXPECT_EQ(a, 'a');
  EXPECT_EQ(q, '"');
}

TEST(PortableStream, BadNumbersFail) {
  // In order: no input, a sign without digits, a trailing letter, a value above 4294967295, a
  // negative number for an unsigned target, and an escape where a number belongs. v starts at 1 so
  // that the zero check proves it was overwritten.
  for (const char* text : {"", "-\n", "12a\n", "99999999999\n", "-1\n", "\\x4\n"}) {
    RWpistream in(text, std::strlen(text));
    uint32_t v = 1;
    in >> v;
    EXPECT_TRUE(in.fail()) << text;
    EXPECT_EQ(v, 0u) << text;
  }
  // 40000 is a well-formed number but exceeds the 32767 an int16_t can hold.
  const char* big = "40000\n";
  RWpistream in(big, std::strlen(big));
  int16_t s = 0;
  in >> s;
  EXPECT_TRUE(in.fail());
}

TEST(PortableStream, BadEscapesAndStringsFail) {
  // Texts starting with a backslash are read as one character, the others as strings. The strings
  // have a length one too large, no opening quote, and no closing quote.
  for (const char* text : {"\\q", "\\x4", "\\xg0", "\\", "3\n\"ab\"", "2\nab", "2\n\"ab"}) {
    RWpistream in(text, std::strlen(text));
    std::string s;
    if (text[0] == '\\') {
      char c;
      in >> c;
    } else {
      in.getString(s);
    }
    EXPECT_TRUE(in.fail()) << text;
    EXPECT_TRUE(s.empty());
  }
}

}  // namespace
