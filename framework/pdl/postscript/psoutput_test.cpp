/*
 * Checks the output buffer of GPSLib: when bytes are held, when they are handed to the sink, and
 * how they are escaped on the way. Tests of the flush timing put a PSCaptureSink behind the
 * library and compare fWrites, the sizes of the hand-overs, before Flush passes on the rest;
 * fBytes then gives the joined stream. PSCapture serves where only the resulting text matters.
 */
#include <gtest/gtest.h>

#include <string>

#include "framework/pdl/postscript/pstesthelp.h"

namespace {

// Leaves exactly `free` bytes free in the buffer.
void FillTo(GPSLib& lib, uint32_t free) {
  // Counts on an empty buffer and on a free value no larger than the capacity.
  std::string filler(kPSBufferCapacity - free, 'x');
  lib.WriteText(filler);
}

TEST(PSOutputTest, TextsAgainstTheFreeSpace) {
  struct Case {
    uint32_t free;
    size_t length;
    std::vector<uint32_t> handOvers;  // before the final flush
  };
  const Case cases[] = {
      {10, 10, {}},                        // fills the free space exactly: no flush
      {10, 11, {kPSBufferCapacity - 10}},  // one byte more: flushed first
      {10,
       3 * kPSBufferCapacity + 5,  // beyond the buffer: passed on in pieces
       {kPSBufferCapacity - 10, kPSBufferCapacity, kPSBufferCapacity, kPSBufferCapacity}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    PSCaptureSink sink;
    GPSLib lib(&sink);
    FillTo(lib, c.free);
    std::string text(c.length, 'y');
    EXPECT_EQ(lib.WriteText(text), kPSOk);
    // Compared before the final flush, so only hand-overs forced by WriteText count. In the last
    // row they add up to 4 * capacity - 10 of the 4 * capacity - 5 bytes; the remaining 5 wait for
    // Flush.
    EXPECT_EQ(sink.fWrites, c.handOvers);
    lib.Flush();
    EXPECT_EQ(sink.fBytes, std::string(kPSBufferCapacity - c.free, 'x') + text);
  }
}

TEST(PSOutputTest, QuotingOfTheNineBytesWithOneByteFree) {
  const uint8_t quoted[] = {0x01, 0x03, 0x04, 0x05, 0x11, 0x13, 0x14, 0x1B, 0x1C};
  for (uint8_t b : quoted) {
    SCOPED_TRACE(static_cast<int>(b));
    PSCaptureSink sink;
    GPSLib lib(&sink);
    FillTo(lib, 1);
    const uint8_t data[] = {b, 0x41};
    EXPECT_EQ(lib.WriteBytesQuoted(data, 2), kPSOk);
    // Fewer than two bytes free: flushed before the pair, never split.
    EXPECT_EQ(sink.fWrites, std::vector<uint32_t>{kPSBufferCapacity - 1});
    lib.Flush();
    std::string tail = sink.fBytes.substr(kPSBufferCapacity - 1);
    // The pair is 0x01 and the byte with bit 0x40 flipped: 0x04 goes out as 0x01 0x44.
    const std::string expected = {'\x01', static_cast<char>(b ^ 0x40), 'A'};
    EXPECT_EQ(tail, expected);
  }
  // Neighbours of the quoted bytes go out as they stand.
  const uint8_t plain[] = {0x00, 0x02, 0x06, 0x10, 0x12, 0x15, 0x1A, 0x1D, 0x7F, 0x80, 0xFF};
  std::string out = PSCapture([&](GPSLib& lib) { lib.WriteBytesQuoted(plain, sizeof plain); });
  // The length is passed because the data starts with 0x00, where a C string would end.
  EXPECT_EQ(out, std::string(reinterpret_cast<const char*>(plain), sizeof plain));
}

TEST(PSOutputTest, DataIsQuotedOnlyInBinaryMode) {
  const uint8_t data[] = {'a', 0x04, 'b'};
  // The literals are split because \x04b would be read as one hex escape.
  EXPECT_EQ(PSCapture([&](GPSLib& lib) { lib.WriteData(data, 3); }),
            "a\x04"
            "b");
  EXPECT_EQ(PSCapture([&](GPSLib& lib) {
              lib.SetBinary(true);
              lib.WriteData(data, 3);
            }),
            "a\x01\x44"
            "b");
}

TEST(PSOutputTest, BytesFlushWheneverTheBufferIsFull) {
  PSCaptureSink sink;
  GPSLib lib(&sink);
  std::vector<uint8_t> data(2 * kPSBufferCapacity + 1, 0x33);
  EXPECT_EQ(lib.WriteBytes(data.data(), static_cast<uint32_t>(data.size())), kPSOk);
  // The odd last byte stays in the buffer until Flush.
  EXPECT_EQ(sink.fWrites, (std::vector<uint32_t>{kPSBufferCapacity, kPSBufferCapacity}));
  lib.Flush();
  EXPECT_EQ(sink.fBytes.size(), data.size());
}

TEST(PSOutputTest, WithoutASinkTheBytesStayAndWritesAnswerFive) {
  GPSLib lib(nullptr);
  EXPECT_EQ(lib.WriteText("abc"), kPSOk);
  EXPECT_EQ(lib.Flush(), kPSNoSink);
  // The full buffer cannot be handed on: the write that needs room fails.
  EXPECT_EQ(lib.WriteText(std::string(kPSBufferCapacity - 3, 'x')), kPSOk);
  EXPECT_EQ(lib.WriteText("more"), kPSNoSink);
  const uint8_t b = 1;
  // Even one byte fails: the failed Flush kept "abc", and 3 plus capacity - 3 bytes leave no room.
  EXPECT_EQ(lib.WriteBytes(&b, 1), kPSNoSink);
  EXPECT_EQ(lib.WriteBytesQuoted(&b, 1), kPSNoSink);
  EXPECT_EQ(lib.WriteInt(5), kPSNoSink);
  EXPECT_EQ(lib.Rectangle(0, 0, 1, 1, true), kPSNoSink);
  EXPECT_EQ(lib.ClipToRectangle(0, 0, 1, 1, 0), kPSNoSink);
  // The structure writers ignore their writes' results.
  EXPECT_EQ(lib.WritePageTrailer(), kPSOk);
}

TEST(PSOutputTest, StringsFromSettingsAreEscaped) {
  // Space and ~ stay as they are, while a byte such as 0xE9 becomes three octal digits, \351. The
  // zero is added as a char, since inside the literal it would cut the string short.
  std::string out = PSCapture(
      [](GPSLib& lib) { lib.WriteString(std::string("a(b)c\\d\x04\r\x7F\xE9 ") + '\0' + "~"); });
  EXPECT_EQ(out, "(a\\(b\\)c\\\\d\\004\\015\\177\\351 \\000~)");
  EXPECT_EQ(PSCapture([](GPSLib& lib) { lib.WriteString(""); }), "()");
}

TEST(PSOutputTest, TextObjects) {
  EXPECT_EQ(PSCapture([](GPSLib& lib) { lib.WriteTextObject(std::string("gsave\r\n")); }),
            "gsave\r\n");
}

TEST(PSOutputTest, ResetEmptiesTheBufferWithoutWritingIt) {
  PSCaptureSink sink;
  GPSLib lib(&sink);
  lib.WriteText("lost");
  lib.Reset();
  lib.WriteText("kept");
  lib.Flush();
  EXPECT_EQ(sink.fBytes, "kept");
}

}  // namespace
