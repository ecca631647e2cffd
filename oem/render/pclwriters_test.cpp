/*
 * Checks the formatter and the writers by comparing whole byte strings. The FormatPcl tests work
 * on plain buffers, while the writer tests send through a KvOemTestDevice, which collects output
 * in fBytes and cursor moves in fMoves. A fresh device in each case keeps the expected strings
 * free of earlier output. The device can also be made to fail from a chosen write onwards.
 */
#include "oem/render/pclwriters.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "oem/render/glcontext.h"
#include "testing/oemdevice.h"

namespace {

std::string Format(const char* format, std::initializer_list<PclArg> args) {
  char buffer[64];
  // The fill is not zero, so the terminator checked below must have been written by FormatPcl.
  std::memset(buffer, 0x5A, sizeof buffer);
  int n = FormatPcl(buffer, sizeof buffer, format, args);
  if (n < 0) return "<fail>";
  EXPECT_EQ(buffer[n], 0) << format;
  return std::string(buffer, size_t(n));
}

// The table fixes the formatter's less obvious rules. %x pads to two digits, so 10 gives 0A. %f
// takes millionths and drops trailing zeros, so 2500000 gives 2.5 and 1 gives 0.000001. %c keeps
// the low byte, so 0x141 gives A. INT_MIN is included because its magnitude does not fit in an
// int.
TEST(FormatPcl, Directives) {
  struct Case {
    const char* format;
    std::initializer_list<PclArg> args;
    std::string out;
  } cases[] = {
      {"%x", {10}, "0A"},
      {"%X", {0x123}, "123"},
      {"%x", {0}, "00"},
      {"%x", {-1}, "FFFFFFFF"},
      {"%f", {2500000}, "2.5"},
      {"%f", {-500000}, "-0.5"},
      {"%f", {50000}, "0.05"},
      {"%f", {3000000}, "3"},
      {"%f", {1}, "0.000001"},
      {"%f", {INT_MIN}, "-2147.483648"},
      {"%%", {}, "%"},
      {"%d,%l", {-7, 12}, "-7,12"},
      {"%d", {INT_MIN}, "-2147483648"},
      {"%u", {-1}, "4294967295"},
      {"%b%b", {1, 0}, "truefalse"},
      {"%c", {0x141}, "A"},
      {"[%s]", {"name"}, "[name]"},
      {"%q%d", {5}, "q5"},  // an unknown directive takes no argument
      {"%d %s", {}, "0 "},  // missing arguments are 0 and empty
      {"\x1b*r%ds%dT", {640, 480}, "\x1b*r640s480T"},
      {"end%", {}, "end"},
  };
  for (const Case& c : cases) EXPECT_EQ(Format(c.format, c.args), c.out) << c.format;
}

TEST(FormatPcl, RefusesWhatDoesNotFit) {
  char buffer[6];
  // Six bytes hold five digits and the terminator; a sixth digit is refused, and the buffer is
  // left as an empty string rather than a cut number.
  EXPECT_EQ(FormatPcl(buffer, 6, "%d", {12345}), 5);  // exactly with its terminator
  EXPECT_STREQ(buffer, "12345");
  EXPECT_EQ(FormatPcl(buffer, 6, "%d", {123456}), -1);
  EXPECT_STREQ(buffer, "");
  // With no capacity there is no room even for the terminator, so an empty format fails too.
  EXPECT_EQ(FormatPcl(buffer, 0, "", {}), -1);
}

// Each raster command exactly as the PCL syntax spells it.
TEST(PclWriters, RasterCommands) {
  struct Case {
    const char* name;
    // The lambdas capture nothing, so they convert to plain function pointers and can sit in the
    // table.
    bool (*write)(PDEVOBJ);
    std::string bytes;
  } cases[] = {
      {"compression", [](PDEVOBJ d) { return SetCompressionMethod(d, 3); }, "\x1b*b3M"},
      {"start at cursor", [](PDEVOBJ d) { return StartRaster(d, kRasterAtCursor); }, "\x1b*r1A"},
      {"start scaled", [](PDEVOBJ d) { return StartRaster(d, kRasterAtCursorScaled); }, "\x1b*r3A"},
      {"end", [](PDEVOBJ d) { return EndRaster(d); }, "\x1b*rC"},
      {"source size", [](PDEVOBJ d) { return SendSourceSize(d, 640, 48); }, "\x1b*r640s48T"},
      {"destination", [](PDEVOBJ d) { return SendDestinationDecipoints(d, 7200, 3600); },
       "\x1b*t7200h3600V"},
      {"colour index", [](PDEVOBJ d) { return AssignColorIndex(d, 255, 128, 7, 12); },
       "\x1b*v255a128b7c12I"},
      {"foreground", [](PDEVOBJ d) { return SelectForegroundColor(d, 4); }, "\x1b*v0t4S"},
      {"row", [](PDEVOBJ d) { return SendRowData(d, "\x01\x02\x03", 3); }, "\x1b*b3W\x01\x02\x03"},
      {"empty row", [](PDEVOBJ d) { return SendRowData(d, nullptr, 0); }, "\x1b*b0W"},
  };
  for (const Case& c : cases) {
    KvOemTestDevice device;
    EXPECT_TRUE(c.write(device.Device())) << c.name;
    EXPECT_EQ(device.fBytes, c.bytes) << c.name;
  }
}

TEST(PclWriters, PclLeavesGlFirstOnce) {
  KvOemTestDevice device;
  device.fPdev.inGlContext = 1;
  // The answer is 4, the caller's own bytes, although the four bytes that leave KV-GL/2 were
  // written as well.
  EXPECT_EQ(WritePcl(device.Device(), "\x1b*rC", 4), 4u);
  // The flag was cleared by the first write, so the form feed goes out alone.
  EXPECT_EQ(WritePcl(device.Device(), "\x0c", 1), 1u);
  EXPECT_EQ(device.fBytes, "\x1b%0A\x1b*rC\x0c");
  EXPECT_EQ(device.fPdev.inGlContext, 0u);
  // Forced, it leaves again.
  EXPECT_TRUE(LeaveGl(device.Device(), true));
  EXPECT_TRUE(ReturnToPcl(device.Device()));
  EXPECT_EQ(device.fBytes, "\x1b%0A\x1b*rC\x0c\x1b%0A");
}

TEST(PclWriters, WithoutDeviceWriteNothing) {
  SetLastError(0);
  EXPECT_EQ(WriteSpool(nullptr, "x", 1), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
  // The error is cleared before each check, so that a value left by the previous call cannot
  // satisfy it.
  SetLastError(0);
  EXPECT_EQ(WritePcl(nullptr, "x", 1), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
  EXPECT_FALSE(WritePclFormatted(nullptr, "%d", {1}));
  EXPECT_EQ(WriteSpoolThroughServices(nullptr, "x", 1), 0u);
  KvOemTestDevice device;
  // A device object that can write but has no plug-in state is refused by WritePcl, since it could
  // not tell whether KV-GL/2 is active.
  device.fDevice.pdevOEM = nullptr;
  SetLastError(0);
  EXPECT_EQ(WritePcl(device.Device(), "x", 1), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
  EXPECT_EQ(device.fBytes, "");
}

// A short or failed spool write is a failed command, whatever it answered.
TEST(PclWriters, ShortSpoolWriteFails) {
  for (DWORD shortBy : {DWORD(1), ~DWORD(0)}) {
    KvOemTestDevice device;
    // The first write succeeds and writes fail from the second on. SendRowData therefore fails at
    // its header and never sends the row, and only the compression command is in the output.
    device.fFailFrom = 2;
    device.fShortBy = shortBy;
    EXPECT_TRUE(SetCompressionMethod(device.Device(), 2));
    EXPECT_FALSE(SendRowData(device.Device(), "\x01\x02", 2));
    EXPECT_FALSE(EndRaster(device.Device()));
    EXPECT_EQ(device.fBytes, "\x1b*b2M");
  }
}

TEST(PclWriters, CursorMovesLeaveGlAndAnswerResidue) {
  KvOemTestDevice device;
  device.fPdev.inGlContext = 1;
  device.fResidue = 3;
  EXPECT_EQ(MoveCursorX(device.Device(), 1200, kMoveXFlags), 3);
  EXPECT_EQ(MoveCursorY(device.Device(), -40, kMoveYFlags), 3);
  // Only the first move has to leave KV-GL/2; the second finds it already left.
  EXPECT_EQ(device.fBytes, "\x1b%0A");
  ASSERT_EQ(device.fMoves.size(), 2u);
  EXPECT_EQ(device.fMoves[0].axis, 'X');
  EXPECT_EQ(device.fMoves[0].position, 1200);
  // 20 is 4 + 16, graphics units with the X move command; the Y flags below are 36, or 4 + 32.
  EXPECT_EQ(device.fMoves[0].flags, 20u);
  EXPECT_EQ(device.fMoves[1].axis, 'Y');
  EXPECT_EQ(device.fMoves[1].position, -40);
  EXPECT_EQ(device.fMoves[1].flags, 36u);
  EXPECT_EQ(MoveCursorX(nullptr, 1, kMoveXFlags), 0);
}

}  // namespace
