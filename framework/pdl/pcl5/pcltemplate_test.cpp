// The template expander as one table of (template, arguments, bytes), each
// case expanded both into a stream and into an array; the limits, failures
// and the template check.
#include "framework/pdl/pcl5/pcltemplate.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/pdl/pcl5/pcl5templates.h"
#include "framework/pdl/pclxl/xlstream.h"
#include "testing/xlcapturesink.h"

namespace {

// Arguments a case leaves out stay 0, and designated initializers have to keep the order a to e,
// as in {.a = 1, .c = 300}.
struct Args {
  int32_t a = 0, b = 0, c = 0, d = 0, e = 0;
};

// F, G and H are not set here, so they keep the expander's own 0 and a case cannot give them a
// value.
void SetArgs(GPclTemplateExpander& x, const Args& v) {
  x.A = v.a;
  x.B = v.b;
  x.C = v.c;
  x.D = v.d;
  x.E = v.e;
}

// The expander keeps only the pointer to the text, so the string has to live until the expansion
// is done. The stream is declared after the sink it writes to and so is destroyed before it.
std::string ToStream(const std::string& text, const Args& args, uint32_t* length = nullptr) {
  XLCaptureSink sink;
  XLStreamPtr stream = XLCreateStream(64, &sink, 0);
  GPclTemplateExpander x;
  x.output = stream.get();
  SetArgs(x, args);
  x.templateText = text.c_str();
  uint32_t n = x.ExpandToStream();
  if (length) *length = n;
  // Bytes that did not fill the 64-byte buffer are still in the stream. Without this flush a short
  // case such as "#1BE" would find the sink empty.
  XLFlushStream(*stream);
  return std::string(sink.fBytes.begin(), sink.fBytes.end());
}

// The result's length is the count the expander answers, which includes dropped bytes, so a case
// may expand to at most 512 bytes. Zero bytes inside the output survive because the string is
// built from pointer and length.
std::string ToArray(const std::string& text, const Args& args) {
  uint8_t buffer[512] = {};
  GPclTemplateExpander x;
  SetArgs(x, args);
  x.templateText = text.c_str();
  uint32_t n = x.ExpandToBuffer(buffer, sizeof buffer);
  return std::string(reinterpret_cast<const char*>(buffer), n);
}

// The text ends at its first zero byte because it is passed on as a C string, while the expected
// bytes may hold zeros. Names must still differ once their spaces and signs have become
// underscores.
struct Case {
  const char* name;
  std::string text;
  Args args;
  std::string bytes;
};

// Builds a string from byte values, for expected output that holds a 0, where a plain literal
// would end, or values above 127, as in B({63, 192}).
std::string B(std::initializer_list<int> v) {
  std::string s;
  for (int b : v) s += static_cast<char>(b);
  return s;
}

// A count of 0 gives an empty string.
std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Some cases worked out. Ceiling by truncation: 1*720 + 300 - 1 = 1019, divided by 300 is 3.39,
// cut to 3. Rounded to 25: 12.5 + 1237 = 1249.5, divided by 25 is 49.98, cut by i to 49, then
// 49*25/100 = 12.25. PE 100: doubled to 200, which is 3*64 + 8, so the bytes are 63 + 8 = 71 and
// the closing 191 + 3 = 194. PE of minus 5: 5*2 + 1 = 11, so 191 + 11 = 202. Two fraction bits
// turn 1 into 4, so 191 + 8 = 199.
const Case kCases[] = {
    {"escape pair",
     "#1BE",
     {},
     "\x1b"
     "E"},
    {"lower-case hex", "#1b#1B", {}, "\x1b\x1b"},
    {"bad hex digits count as 0", "#zz#5q", {}, B({0x00, 0x50})},
    {"percent and zero byte", "#1B%%0A", {}, "\x1b%0A"},
    {"expression and zero byte", "#1B&n%fD1+%A0W%0", {.d = 4}, B({0x1b, '&', 'n', '5', 'W', 0})},
    {"fixed point half", "%fA 20000/%F7", {.a = 10000}, "0.5000"},
    {"fixed point truncates", "%fA 20000/%F7", {.a = 1}, "0.0000"},
    {"fixed point width 0", "%fA%F0", {.a = 12}, "12."},
    {"fixed point negative quarter", "%f0 1-4/%F2", {}, "-0.25"},
    {"fixed point negative", "%f0A-4/%F3", {.a = 9}, "-2.250"},
    {"ceiling by truncation", "%fA720*C+1-C/%A0", {.a = 1, .c = 300}, "3"},
    {"rounded to 25", "%f25 2/A+25/i25*100/%F2", {.a = 1237}, "12.25"},
    {"decimal literal", "%f1.25 4*%A0", {}, "5"},
    {"literal after the last point", "%f1.2.5%F2", {}, "12.50"},
    {"comparisons and not", "%fA B<%A0%fA B=%A0%fA B>%A0%fA!%A0%f0!%A0", {.a = 2, .b = 3}, "10001"},
    {"decimal padded", "%fA%A3", {.a = 5}, "005"},
    {"padding goes before the sign", "%f0A-%A3", {.a = 5}, "0-5"},
    {"decimal width 8 writes nothing", "%fA%A8x", {.a = 5}, "x"},
    {"decimal width letter writes nothing", "%fA%Azx", {.a = 5}, "x"},
    {"PE negative", "%f0C-%G0", {.c = 5}, B({202})},
    {"PE 100", "%fA%G0", {.a = 100}, B({71, 194})},
    {"PE zero", "%fA%G0", {.a = 0}, B({191})},
    {"PE fraction bits", "%fA%G2", {.a = 1}, B({199})},
    {"PE last one-byte value", "%fA%G0", {.a = 31}, B({253})},
    {"PE first two-byte value", "%fA%G0", {.a = 32}, B({63, 192})},
    {"PE negative two bytes", "%f0A-%G0", {.a = 64}, B({64, 193})},
    {"bytes most significant first", "%fC%I2", {.c = 0x1234}, B({0x12, 0x34})},
    {"bytes least significant first", "%fE%H1", {.e = 0x1234}, B({0x34})},
    {"I width 0 is four bytes", "%fA%I0", {.a = 0x01020304}, B({1, 2, 3, 4})},
    {"I width 3", "%fA%I3", {.a = 0x123456}, B({0x12, 0x34, 0x56})},
    {"H width 4", "%fA%H4", {.a = 0x01020304}, B({4, 3, 2, 1})},
    {"I of minus one", "%f0 1-%I2", {}, B({0xFF, 0xFF})},
    {"I width 5 writes nothing", "%fA%I5x", {.a = 7}, "x"},
    {"s writes nothing", "%fA%sx", {.a = 7}, "x"},
    {"divided by zero saturates", "%fA0/%A0", {.a = 5}, "2147483647"},
    {"negative over zero saturates", "%f0A-0/%A0", {.a = 5}, "-2147483648"},
    {"zero over zero is 0", "%f0 0/%A0", {}, "0"},
    {"NaN in fixed point", "%f0 0/%F2", {}, "0.00"},
    {"NaN in PE", "%f0 0/%G0", {}, B({191})},
    {"NaN in bytes", "%f0 0/%I1", {}, B({0})},
    {"out of range saturates", "%f9999999 9999999*%A0", {}, "2147483647"},
    {"conditional true", "%iA%sT%eE%E.", {.a = 1}, "T."},
    {"conditional false", "%iA%sT%eE%E.", {.a = 0}, "E."},
    {"conditional writes its test", "%iA%A0;%eE%E", {.a = 3}, "3;"},
    {"false without else skips the rest", "%iA%sT%E rest", {.a = 0}, ""},
    {"nested first", "%iA%sX%e%iB%sY%eZ%E%E.", {.a = 1, .b = 0}, "X."},
    {"nested second", "%iA%sX%e%iB%sY%eZ%E%E.", {.a = 0, .b = 1}, "Y."},
    {"nested third", "%iA%sX%e%iB%sY%eZ%E%E.", {.a = 0, .b = 0}, "Z."},
    {"skip passes percent pairs", "%iA%s%%e%eF%E", {.a = 0}, "F"},
    {"direct argument", "%B%A0", {.b = 42}, "42"},
    {"direct constant", "x%123%A2", {}, "x123"},
    {"direct bytes", "%C%I2", {.c = 0x1234}, B({0x12, 0x34})},
    {"direct s is least significant first", "%C%s2", {.c = 0x1234}, B({0x34, 0x12})},
    {"direct fixed point", "%A%F2", {.a = 3}, "3.00"},
    {"plain text", "PW0.5;", {}, "PW0.5;"},
    {"control bytes copied", "\x01\x7f", {}, "\x01\x7f"},
    {"empty", "", {}, ""},
    {"unfinished pair ends", "ab#1", {}, "ab"},
    {"lone percent ends", "ab%", {}, "ab"},
    {"unclosed expression ends", "ab%fA", {.a = 1}, "ab"},
    {"expression without letter ends", "ab%fA%", {.a = 1}, "ab"},
    {"expression without width ends", "ab%fA%A", {.a = 1}, "ab"},
    {"direct without close ends", "ab%B", {.b = 1}, "ab"},
    {"empty expression is 0", "%f%A0", {}, "0"},
    {"stack of 100", "%f" + Repeat("A", 99) + "B%A0", {.a = 7, .b = 9}, "9"},
};

class TemplateCase : public ::testing::TestWithParam<Case> {};

// Both ways of expanding must give the same bytes. The stream's answered length is compared apart
// from the bytes that reached the sink; for the array the length is already part of the string
// compared.
TEST_P(TemplateCase, ExpandsToTheBytes) {
  const Case& c = GetParam();
  uint32_t length = 0;
  EXPECT_EQ(ToStream(c.text, c.args, &length), c.bytes);
  EXPECT_EQ(length, c.bytes.size());
  EXPECT_EQ(ToArray(c.text, c.args), c.bytes);
}

INSTANTIATE_TEST_SUITE_P(Expander, TemplateCase, ::testing::ValuesIn(kCases), [](const auto& info) {
  std::string n;
  // Test names may hold only letters, digits and underscores, so "PE 100" becomes PE_100. The cast
  // to unsigned char is needed because isalnum is undefined for negative values.
  for (char ch : std::string(info.param.name))
    n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return n;
});

TEST(TemplateExpander, StackPastItsSizeFails) {
  GPclTemplateExpander x;
  uint8_t out[16];
  // The hundred A's fill the stack to kStackSize, so B is the first push without room.
  std::string text = "%f" + Repeat("A", 100) + "B%A0";
  x.A = 7;
  x.B = 9;
  x.templateText = text.c_str();
  // The 101st value has no room: the top stays the 100th.
  EXPECT_EQ(x.ExpandToBuffer(out, sizeof out), 1u);
  EXPECT_EQ(out[0], '7');
  // Taking the failure also clears it, so the two checks only work in this order.
  EXPECT_TRUE(x.TakeFailure());
  EXPECT_FALSE(x.HasFailed());
}

// With A = 1 the template gives five bytes: escape, '&', 'l', '1' and 'O'. The answered length
// stays 5 whatever the capacity, so a caller can learn the size it needs from a call that failed.
TEST(TemplateExpander, ArrayTakesItsCapacityAndCountsTheRest) {
  GPclTemplateExpander x;
  // The 0xEE filling shows writes past the capacity: with room for three bytes, the fourth must
  // still be 0xEE.
  uint8_t out[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  x.A = 1;
  x.templateText = "#1B&l%fA%A0O";
  EXPECT_EQ(x.ExpandToBuffer(out, 3), 5u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 4), "\x1b&l\xEE");
  EXPECT_TRUE(x.TakeFailure());
  // The failure flag outlasts a single expansion, so this check depends on TakeFailure having
  // cleared it just before.
  EXPECT_EQ(x.ExpandToBuffer(out, 5), 5u);  // an exact fit
  EXPECT_FALSE(x.HasFailed());
  EXPECT_EQ(x.ExpandToBuffer(nullptr, 100), 5u);  // no array holds nothing
  EXPECT_TRUE(x.TakeFailure());
}

TEST(TemplateExpander, FailedStreamTakesNothingButCountsAll) {
  XLCaptureSink sink;
  XLStreamPtr stream = XLCreateStream(64, &sink, 0);
  // The error is set before the expansion, so the stream refuses bytes from the first one on.
  XLSetError(*stream, kXLFlushFailed);
  GPclTemplateExpander x;
  x.output = stream.get();
  x.A = 600;
  x.templateText = kPclReset;
  EXPECT_EQ(x.ExpandToStream(), 16u);
  // All 64 bytes of the buffer are still free, so none of the 16 counted bytes was stored.
  EXPECT_EQ(stream->fFree, 64);
}

// Arguments are read and not used up, and each expansion starts again at the template's first
// character, so 3 + 1 gives '4' both times. Only Reset drops the arguments and the template
// pointer.
TEST(TemplateExpander, SameTemplateExpandsAgainAndArgumentsStay) {
  GPclTemplateExpander x;
  uint8_t out[32];
  x.A = 3;
  x.templateText = "%fA1+%A0";
  EXPECT_EQ(x.ExpandToBuffer(out, sizeof out), 1u);
  EXPECT_EQ(x.ExpandToBuffer(out, sizeof out), 1u);
  EXPECT_EQ(out[0], '4');
  EXPECT_EQ(x.A, 3);
  x.Reset();
  EXPECT_EQ(x.A, 0);
  EXPECT_EQ(x.templateText, nullptr);
}

TEST(TemplateExpander, StreamFlushesWhenFull) {
  // 64-byte stream: 100 bytes of output cross a hand-over.
  std::string text = Repeat("#41", 100);
  // Each "#41" is one byte, so 300 template characters become 100 letters 'A', more than the
  // buffer holds at once.
  EXPECT_EQ(ToStream(text, {}), std::string(100, 'A'));
}

// The built-in table has to satisfy the same check as outside texts. A new letter, width or
// operator used in the table must therefore be known to Check as well.
TEST(TemplateCheck, EveryBuiltInTemplatePasses) {
  for (const PclTemplateEntry& t : kPclTemplateTable)
    EXPECT_TRUE(GPclTemplateExpander::Check(t.text)) << t.name;
}

// These lie close to the refusal rules: "#1B%%B" is an escape, a percent sign and a letter, but
// not the universal exit, and "ESC" is three plain letters. The two adjacent literals join to "%f1
// 2+%A0".
TEST(TemplateCheck, SoundConfigurationTextsPass) {
  for (const char* text :
       {"#1B&l26A", "#1B&l%B%A0A", "%iA%sX%eY%E", "%iA%sX%e%E", "ESC", "#1B%%B", "#1B%%0A",
        "%f"
        "1 2+%A0"})
    EXPECT_TRUE(GPclTemplateExpander::Check(text)) << text;
}

TEST(TemplateCheck, BadTextsAreRefused) {
  // Each '+' takes two values and leaves one, so 100 of them bring 101 values down to one. The
  // depth is then the only thing wrong with this text.
  const std::string stack101 = "%f" + Repeat("A", 101) + Repeat("+", 100) + "%A0";
  // The counterpart at the limit: 100 values and 99 additions, which must pass.
  const std::string stack100 = "%f" + Repeat("A", 100) + Repeat("+", 99) + "%A0";
  EXPECT_TRUE(GPclTemplateExpander::Check(stack100.c_str()));
  // The universal exit is refused however it is spelled: "#1B#25#2D12345X" gives the same bytes as
  // "#1B%%-12345X", since 0x25 is '%' and 0x2D is '-'. A computed value, direct value or
  // conditional right behind an escape is refused too, and so is a computed value behind escape
  // and percent. A null text is refused, not read.
  for (const char* text : {"#1",
                           "#G1",
                           "#1G",
                           "%",
                           "%fA",
                           "%fA%",
                           "%fA%A",
                           "%fA%A8",
                           "%fA%F",
                           "%fA%I5",
                           "%fA%Q0",
                           "%f12345678%A0",
                           "%f+%A0",
                           "%fA+%A0",
                           "%f!%A0",
                           "%f%A0",
                           "%fA$%A0",
                           "%iA%sX",
                           "%iA%sX%e",
                           "%E",
                           "%e",
                           "%B",
                           "%B%A9",
                           "%0123%A0",
                           "%123456789012%A0",
                           "%12a%A0",
                           "#1B%%-12345X",
                           "\x1b%%-12345X",
                           "#1B#25#2D12345X",
                           "#1B%fA%A0",
                           "#1B%%%fA%I1",
                           "#1B%B%I1",
                           "#1B%iA%s%E",
                           static_cast<const char*>(nullptr),
                           stack101.c_str()})
    EXPECT_FALSE(GPclTemplateExpander::Check(text)) << (text ? text : "(null)");
}

}  // namespace
