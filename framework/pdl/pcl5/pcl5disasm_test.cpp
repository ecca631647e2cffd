// The test disassembler of PCL 5 with KV-GL/2 against streams written by hand
// from the published syntax.
#include "testing/pcl5disasm.h"

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::string>;

// Feeds byte strings to the disassembler and compares its line list, or expects a refusal. Each
// case pairs a stream with the lines it must give, one per command, so a combined escape sequence
// comes out as several lines with the prefix repeated.
struct Case {
  std::string bytes;
  Lines lines;
};

TEST(Pcl5Disassembler, ReadsThePublishedSyntax) {
  // Literals are split where a hex escape is followed by a hex digit: joined, the E after \x1b
  // would be read as part of the escape. A zero byte would end the string early, so none appears
  // here.
  const Case cases[] = {
      {"\x1b"
       "E\x1b"
       "9",
       {"ESC E", "ESC 9"}},
      {"\x1b&l1O", {"ESC&l1O"}},
      {"\x1b*p10x-20Y", {"ESC*p10X", "ESC*p-20Y"}},
      {"\x1b(s1p12.5v0s4148T", {"ESC(s1P", "ESC(s12.5V", "ESC(s0S", "ESC(s4148T"}},
      {"\x1b(8U\x1b*rC\x1b*pR", {"ESC(8U", "ESC*rC", "ESC*pR"}},
      {"\x1b*b2m3W\x01\x02\x03", {"ESC*b2M", "ESC*b3W [01 02 03]"}},
      {"\x1b&p2XAB", {"ESC&p2X [41 42]"}},
      {"\x1b%-12345X@PJL JOB\r\n@PJL ENTER LANGUAGE=PCL\r\n\x1b"
       "E",
       {"UEL", "@PJL JOB", "@PJL ENTER LANGUAGE=PCL", "ESC E"}},
      {"\x1b%0BIN;SP1PD100,200;PW0.35\x1b%0A",
       {"ESC%0B", "GL IN", "GL SP1", "GL PD100,200", "GL PW0.35", "ESC%0A"}},
      {"\x1b%BLBHello\x03"
       "DT@;LBa,b@",
       {"ESC%B", "GL LB\"Hello\"", "GL DT@", "GL LB\"a,b\""}},
      // 100 is 200 in the sign-bit form: 63 + 8, then 191 + 3; -5 is 11.
      {"\x1b%BPE<=\x47\xc2\xca;", {"ESC%B", "GL PE < = 100,-5"}},
      // Pen 2 (4), then seven-bit numbers 3 (6) and -2 (5), terminal from 95.
      {"\x1b%BPE:\xc3"
       "7\x65\x64;",
       {"ESC%B", "GL PE :2 7 3,-2"}},
      {"Hi\x0c\r\n\x01", {"TEXT \"Hi\"", "FF", "CR", "LF", "BYTE 0x01"}},
  };
  for (const Case& c : cases) {
    PclDisassembly d = PclDisassemble(c.bytes);
    EXPECT_TRUE(d.ok) << d.error;
    // EXPECT rather than ASSERT lets the remaining cases run after a mismatch.
    EXPECT_EQ(d.lines, c.lines) << PclDisassembleText(c.bytes);
  }
}

// Each stream stops short or breaks the syntax: for instance 5 data bytes announced with 1
// present, a label without its end mark, and an encoded number whose last digit is not a terminal
// one.
TEST(Pcl5Disassembler, RefusesBrokenStreams) {
  for (const std::string& bytes :
       {std::string("\x1b"), std::string("\x1b*p"), std::string("\x1b*p12"),
        std::string("\x1b*b5W\x01"), std::string("\x1b\x10"), std::string("\x1b%BLBnever"),
        std::string("\x1b%BPE\x47;")}) {
    PclDisassembly d = PclDisassemble(bytes);
    EXPECT_FALSE(d.ok) << PclDisassembleText(bytes);
  }
}

}  // namespace
