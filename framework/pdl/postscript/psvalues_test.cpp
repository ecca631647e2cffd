/*
 * Checks the exact text a GPSLib writes for numbers, operator words, arrays, hex strings and data
 * blocks. Tests hand PSCapture a callable that drives the library, then compare the returned text
 * whole or, for long output, split it with PSLines to measure the lines. Random ASCII85 blocks are
 * decoded again by a local decoder and compared with their input. An encoding must be chosen
 * before a block is begun, written and ended, because framing, digits and end marker depend on it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "framework/pdl/postscript/psoperators.h"
#include "framework/pdl/postscript/pstesthelp.h"

namespace {

constexpr char kNumberError[] = "\r\n%% PSLIB error in converting GReal to asc\r\n0 ";

struct RealCase {
  double value;
  const char* real;     // WriteReal
  const char* signed_;  // WriteRealSigned
};

TEST(PSValuesTest, RealsInBothFormats) {
  const double inf = std::numeric_limits<double>::infinity();
  // Fractions take four decimals with no zero before the point; whole values take none. 0.00005
  // leaves nothing in four places and -0.0 loses its sign, so both give 0. The upper limit is
  // exact: 2147483647.5 is written, 2147483648.0 is an error.
  const RealCase cases[] = {
      {1.5, "1.5000 ", " 1.5000 "},
      {-0.25, "-.2500 ", "-.2500 "},
      {2, "2 ", " 2 "},
      {0, "0 ", " 0 "},
      {-0.0, "0 ", " 0 "},
      {0.00005, "0 ", " 0 "},
      {-1, "-1 ", "-1 "},
      {-3, "-3 ", "-3 "},
      {0.05, ".0500 ", " .0500 "},
      {12.001, "12.0010 ", " 12.0010 "},
      {0.125, ".1250 ", " .1250 "},
      {32767.9999, "32767.9999 ", " 32767.9999 "},
      // Integer parts above 16 bits are written at full width.
      {40000.5, "40000.5000 ", " 40000.5000 "},
      {-70000.0, "-70000 ", "-70000 "},
      {2147483647.5, "2147483647.5000 ", " 2147483647.5000 "},
      // No 32-bit integer part: the error line, then an operand of 0.
      {std::nan(""), kNumberError, kNumberError},
      {inf, kNumberError, kNumberError},
      {-inf, kNumberError, kNumberError},
      {2147483648.0, kNumberError, kNumberError},
      {-3e12, kNumberError, kNumberError},
  };
  for (const RealCase& c : cases) {
    SCOPED_TRACE(c.value);
    uint16_t rc = 0;
    EXPECT_EQ(PSCapture([&](GPSLib& lib) { rc = lib.WriteReal(c.value); }), c.real);
    // This compares addresses, not text. A row that expects an error must name kNumberError
    // itself; a literal with the same characters would not match it.
    EXPECT_EQ(rc, c.real == kNumberError ? kPSBadNumber : kPSOk);
    EXPECT_EQ(PSCapture([&](GPSLib& lib) { rc = lib.WriteRealSigned(c.value); }), c.signed_);
    EXPECT_EQ(rc, c.signed_ == kNumberError ? kPSBadNumber : kPSOk);
  }
}

TEST(PSValuesTest, IntegersAndOperatorWords) {
  struct Case {
    const char* name;
    std::function<void(GPSLib&)> write;
    const char* text;
  };
  // Operator words hold their characters low byte first: 0x3352 is 0x52 'R', then 0x33 '3'.
  // WriteOp ends the line, WriteOpSpace adds a space, and the flag of WriteOperator picks between
  // the two. A word of 0 writes nothing, not even the separator.
  const Case cases[] = {
      {"int", [](GPSLib& l) { l.WriteInt(-2000000000); }, "-2000000000 "},
      {"short", [](GPSLib& l) { l.WriteShort(-32768); }, "-32768 "},
      {"ushort", [](GPSLib& l) { l.WriteUShort(65535); }, "65535 "},
      {"one char", [](GPSLib& l) { l.WriteOpSpace(PSWord("O")); }, "O "},
      {"two chars", [](GPSLib& l) { l.WriteOp(PSWord("AS")); }, "AS\r\n"},
      {"three chars", [](GPSLib& l) { l.WriteOperator(PSWord("XYS"), false); }, "XYS "},
      {"four chars", [](GPSLib& l) { l.WriteOperator(PSWord("ABCD"), true); }, "ABCD\r\n"},
      {"low byte first", [](GPSLib& l) { l.WriteOpSpace(0x3352); }, "R3 "},
      {"op 0", [](GPSLib& l) { l.WriteOp(0); }, ""},
      {"op space 0", [](GPSLib& l) { l.WriteOpSpace(0); }, ""},
      {"operator 0", [](GPSLib& l) { l.WriteOperator(0, true); }, ""},
      {"int op", [](GPSLib& l) { l.WriteIntOp(7, PSWord("T")); }, "7 T "},
      {"real op", [](GPSLib& l) { l.WriteRealOp(90, PSWord("AD")); }, "90 AD "},
      {"int int op", [](GPSLib& l) { l.WriteIntIntOp(3, -4, PSWord("Q")); }, "3 -4 Q "},
      {"real real op", [](GPSLib& l) { l.WriteRealRealOp(.12, -.12, PSWord("AC")); },
       ".1200 -.1200 AC "},
      {"four int op", [](GPSLib& l) { l.WriteFourIntOp(1, 2, 3, 4, PSWord("b")); }, "1 2 3 4 b "},
      {"int array",
       [](GPSLib& l) {
         const int16_t v[] = {5, -6};
         l.WriteIntArray(v, 2);
       },
       "[5 -6 ]"},
      {"empty array", [](GPSLib& l) { l.WriteIntArray(nullptr, 0); }, "[]"},
      {"figure",
       [](GPSLib& l) {
         l.BeginFigure();
         l.EndFigure();
       },
       ""},
  };
  for (const Case& c : cases) EXPECT_EQ(PSCapture(c.write), c.text) << c.name;
}

TEST(PSValuesTest, LongRunsOfNumbersBreakBeforeTheDscLineLimit) {
  // The values run from -30000 to -29601. Each takes seven characters with its space, which is
  // less than the 8 allowed on either side of the soft limit.
  std::string text = PSCapture([](GPSLib& lib) {
    for (int i = 0; i < 400; ++i) lib.WriteInt(-30000 + i);
  });
  std::vector<std::string> lines = PSLines(text);
  ASSERT_GT(lines.size(), 1u);
  // The last line is left out because it holds only the remainder and may be short.
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    EXPECT_GE(lines[i].size(), kPSSoftLineLimit - 8);
    EXPECT_LE(lines[i].size(), kPSSoftLineLimit + 8);
  }
  // Nothing is lost: every number is still there, in order.
  std::string joined;
  for (const std::string& line : lines) joined += line + " ";
  EXPECT_NE(joined.find("-30000 -29999 "), std::string::npos);
  EXPECT_NE(joined.find("-29601 "), std::string::npos);
}

TEST(PSValuesTest, HexWriters) {
  const uint8_t bytes[] = {0x00, 0xAB, 0x5F};
  EXPECT_EQ(PSCapture([&](GPSLib& l) { l.WriteHexString(bytes, 3); }), "<00AB5F>");
  const uint16_t codes[] = {0x0141, 0xFFFF};
  EXPECT_EQ(PSCapture([&](GPSLib& l) { l.WriteHexWords(codes, 2); }), "<0141FFFF> ");

  // Words: a line end once more than 74 digits stand on the line.
  std::vector<uint16_t> twenty(20, 0x1234);
  // After 18 words the line has 72 digits, so the 19th still fits the rule; it makes 76, and the
  // break comes before the 20th.
  std::string words = PSCapture([&](GPSLib& l) { l.WriteHexWords(twenty.data(), 20); });
  std::string expected = "<";
  for (int i = 0; i < 19; ++i) expected += "1234";
  expected += "\r\n1234> ";
  EXPECT_EQ(words, expected);

  // The running hex column is kept across calls: 78 digits a line.
  std::vector<uint8_t> run(45, 0xC3);
  // The first call leaves 40 digits on the line, the second adds 38 to fill it and puts 12 on the
  // next. If the column restarted with each call, all 90 digits would stand on one line.
  std::string hex = PSCapture([&](GPSLib& l) {
    l.WriteHexRun(run.data(), 20);
    l.WriteHexRun(run.data(), 25);
  });
  std::vector<std::string> lines = PSLines(hex);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), 78u);
  EXPECT_EQ(lines[1].size(), 12u);
  EXPECT_EQ(lines[0].substr(0, 4), "C3C3");
}

// ASCII85 decoding as the published filter defines it.
std::string DecodeA85(std::string_view text, bool& ok) {
  ok = true;
  std::string out;
  uint32_t group = 0;
  int n = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n' || c == ' ') continue;
    if (c == '~') break;
    // Only between groups does "z" mean four zero bytes. Inside a group it falls to the range
    // check below, which rejects it because it lies above 'u'.
    if (c == 'z' && n == 0) {
      out.append(4, '\0');
      continue;
    }
    if (c < '!' || c > 'u') {
      ok = false;
      return out;
    }
    group = group * 85 + static_cast<uint32_t>(c - '!');
    if (++n == 5) {
      for (int k = 3; k >= 0; --k) out += static_cast<char>((group >> (8 * k)) & 0xFF);
      group = 0;
      n = 0;
    }
  }
  if (n == 1) ok = false;
  if (n > 1) {
    // A short group of n digits carries n - 1 bytes. Filling up with the highest digit, 84, makes
    // good what the dropped digits took away, so the top bytes come out right: "!!" becomes
    // 614124, whose top byte is the single 0.
    for (int k = n; k < 5; ++k) group = group * 85 + 84;
    for (int k = 0; k < n - 1; ++k) out += static_cast<char>((group >> (8 * (3 - k))) & 0xFF);
  }
  return out;
}

TEST(PSValuesTest, ASCII85BlocksDecodeToTheirBytesWhateverThePieces) {
  std::mt19937 random(4400);
  for (int round = 0; round < 200; ++round) {
    size_t size = random() % 700;
    std::vector<uint8_t> data(size);
    for (uint8_t& b : data) b = static_cast<uint8_t>(random());
    // Runs of zeros, some of them whole groups.
    if (size > 16) std::fill(data.begin() + 4, data.begin() + 12, 0);
    std::string text = PSCapture([&](GPSLib& lib) {
      lib.SetASCII85(true);
      lib.BeginDataBlock(0, true);
      // Pieces of 1 to 7 bytes end inside groups, so unfinished groups must carry over from one
      // call to the next.
      for (size_t at = 0; at < size;) {
        size_t piece = std::min<size_t>(1 + random() % 7, size - at);
        lib.WriteDataBlock(data.data() + at, static_cast<uint32_t>(piece));
        at += piece;
      }
      lib.EndDataBlock(0, true);
    });
    SCOPED_TRACE(round);
    ASSERT_EQ(text.substr(0, 4), "\r\n<~");
    ASSERT_EQ(text.substr(text.size() - 4), "~>\r\n");
    bool ok = false;
    // The opening marker has to be cut off: the decoder would take "<" for a digit and stop at the
    // "~".
    std::string decoded = DecodeA85(text.substr(4), ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(decoded, std::string(data.begin(), data.end()));
    std::vector<std::string> lines = PSLines(text.substr(2));
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
      // The first line carries the "<~" marker.
      size_t length = lines[i].size() - (i == 0 ? 2 : 0);
      EXPECT_GE(length, 65u);
      EXPECT_LE(length, 69u);
    }
    if (size > 16) {
      EXPECT_NE(text.find('z'), std::string::npos);
    }
  }
}

TEST(PSValuesTest, ASCII85EdgeGroups) {
  auto block = [](std::vector<uint8_t> data) {
    return PSCapture([&](GPSLib& lib) {
      lib.SetASCII85(true);
      lib.BeginDataBlock(0, false);
      lib.WriteDataBlock(data.data(), static_cast<uint32_t>(data.size()));
      lib.EndDataBlock(0, true);
    });
  };
  EXPECT_EQ(block({0, 0, 0, 0}), "\r\nz~>\r\n");
  EXPECT_EQ(block({0}), "\r\n!!~>\r\n");
  // Published example values: "Man " and "sure." groups.
  EXPECT_EQ(block({'M', 'a', 'n', ' '}), "\r\n9jqo^~>\r\n");
  EXPECT_EQ(block({'s', 'u', 'r', 'e', '.'}), "\r\nF*2M7/c~>\r\n");
  // A group is complete only at four bytes: three zeros are not "z".
  EXPECT_EQ(block({0, 0, 0}), "\r\n!!!!~>\r\n");
  // The state is empty again after a block.
  std::string two = PSCapture([](GPSLib& lib) {
    lib.SetASCII85(true);
    const uint8_t one = 0;
    for (int i = 0; i < 2; ++i) {
      lib.BeginDataBlock(0, false);
      lib.WriteDataBlock(&one, 1);
      lib.EndDataBlock(0, true);
    }
  });
  EXPECT_EQ(two, "\r\n!!~>\r\n\r\n!!~>\r\n");
}

TEST(PSValuesTest, DataBlocksInEachEncoding) {
  const uint8_t data[] = {0x12, 0x04, 0xAB};
  // The operand after the compression names the encoding: 1 hex, 2 ASCII85, 0 binary. The number
  // before "l" comes from SetDataLength, not from the bytes written, so it is 0 here although
  // three bytes follow.
  auto image = [&](bool binary, bool a85, int16_t compression) {
    return PSCapture([&](GPSLib& lib) {
      lib.SetBinary(binary);
      lib.SetASCII85(a85);
      lib.SetDataLength(0);
      lib.ImageBlock(0, 10, compression);
      lib.BeginDataBlock(compression, false);
      lib.WriteDataBlock(data, 3);
      lib.EndDataBlock(compression, true);
    });
  };
  EXPECT_EQ(image(false, false, 1), "0 10 1 1 AQ 0 l \r\n1204AB>\r\n");
  EXPECT_EQ(image(false, true, 0), "0 10 0 2 AQ 0 l \r\n&d56~>\r\n");
  // Binary: the protocol's quoting, the run-length end of data.
  EXPECT_EQ(image(true, false, 1), "0 10 1 0 AQ 0 l\r\n\x12\x01\x44\xAB\x80\r\n");
  EXPECT_EQ(image(true, false, 0), "0 10 0 0 AQ 0 l\r\n\x12\x01\x44\xAB\r\n");
  std::string pattern = PSCapture([](GPSLib& lib) {
    lib.SetBinary(true);
    lib.SetDataLength(96);
    lib.PatternBlock(8, 4, 0);
  });
  EXPECT_EQ(pattern, "8 4 0 0 AN 96 l ");
  std::string marked = PSCapture([](GPSLib& lib) { lib.BeginDataBlock(0, true); });
  EXPECT_EQ(marked, "\r\n<");
}

TEST(PSValuesTest, HexDataLinesStayWithinTheDscLimit) {
  std::vector<uint8_t> data(1000, 0x5A);
  std::string text = PSCapture([&](GPSLib& lib) {
    lib.BeginDataBlock(0, false);
    lib.WriteDataBlock(data.data(), 500);
    lib.WriteDataBlock(data.data(), 500);
    lib.EndDataBlock(0, true);
  });
  size_t digits = 0;
  for (const std::string& line : PSLines(text)) {
    EXPECT_LE(line.size(), 79u);
    digits += line.size();
  }
  EXPECT_EQ(digits, 2001u);  // the digits and ">"
}

}  // namespace
