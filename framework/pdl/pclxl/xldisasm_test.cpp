// The test disassembler must reject malformed streams, or goldens checked
// through it would pass on broken output.
#include "testing/xldisasm.h"

#include <gtest/gtest.h>

#include "framework/pdl/pclxl/xltesthelp.h"

namespace {

// Feeds the test disassembler short streams with one fault each and compares the full error text,
// then checks that a well-formed operator decodes. The number in an error is the count of bytes
// read when the fault was noticed, so a missing operator after four bytes is reported at 4.
TEST(XLDisasmTest, RejectsMalformedStreams) {
  struct Case {
    std::vector<uint8_t> bytes;
    const char* error;
  } cases[] = {
      {Bytes({0xC0, 0x01, 0xF8, 0x28}), "at 4: attributes without an operator"},
      {Bytes({0xC0, 0x01, 0x43}), "at 3: value without an attribute"},
      {Bytes({0xF8, 0x28, 0x43}), "at 2: attribute without a value"},
      {Bytes({0xC0, 0x01, 0xC0, 0x02}), "at 3: two values without an attribute"},
      {Bytes({0x45}), "at 1: unknown tag 0x45"},
      {Bytes({0xC6, 0x00}), "at 1: unknown data type tag 0xC6"},
      {Bytes({0xC1, 0x01}), "at 1: truncated value"},
      {Bytes({0xC8, 0xC2, 1, 0, 0, 0}), "at 2: array length of another type than ubyte or uint16"},
      {Bytes({0xC9, 0xC1, 2, 0, 1, 0}), "at 4: truncated array"},
      {Bytes({0x49, 0xFA, 9, 0, 0, 0, 1}), "at 6: truncated embedded data"},
      {Bytes({')', 'X'}), "at 2: header line without a line feed"},
  };
  for (const Case& c : cases) {
    XLDisassembly d = XLDisassemble(c.bytes);
    EXPECT_FALSE(d.ok) << Hex(c.bytes);
    EXPECT_EQ(d.error, c.error) << Hex(c.bytes);
  }
  // C8 C0 2 opens a ubyte array of length 2, F8 81 names it CommentData and 47 is the Comment
  // operator.
  XLDisassembly good = XLDisassemble(Bytes({0xC8, 0xC0, 2, 'h', 'i', 0xF8, 0x81, 0x47}));
  ASSERT_TRUE(good.ok) << good.error;
  EXPECT_EQ(good.lines[0], "Comment CommentData=ubyte[2]\"hi\"");
}

}  // namespace
