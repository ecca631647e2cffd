/*
 * Checks the picture arithmetic, the pen-type table and the choice of controls by display layout
 * against fixed tables of expected ids. The level rows sit on both sides of the steps where a
 * picture changes and past the ends of the range. Four small adapters give the picture functions
 * one signature so that a single table can drive them. The last test goes through a CPrinterStatus
 * object, since the ink-gauge question is answered from its capability word 13.
 */
#include "toolbox/app/gaugepictures.h"

#include <gtest/gtest.h>

#include <vector>

#include "toolbox/app/printerstatus.h"

namespace {

// The adapters take plain ints so that one function pointer type fits the four picture functions.
uint16_t Ink(int gauge, int level) { return InkGaugePicture(gauge, level); }
uint16_t Two(int gauge, int level) { return TwoGaugePicture(gauge, static_cast<uint32_t>(level)); }
// The level is narrowed to 8 bits here, so rows must stay within 0 to 255 to reach the function
// unchanged.
uint16_t Level(int base, int level) {
  return LevelGaugePicture(static_cast<uint16_t>(base), static_cast<uint8_t>(level));
}
uint16_t Battery(int level, int step) { return BatteryPicture(level, step); }

TEST(GaugePictures, PicturesByLevel) {
  struct Case {
    // For ink and two-gauge rows `a` is the gauge and `b` the level; for level rows `a` is the
    // base picture; for battery rows `a` is the level and `b` the step.
    uint16_t (*pick)(int, int);
    const char* what;
    int a, b;
    uint16_t picture;
  } cases[] = {
      // Ink gauge, level.
      {Ink, "ink", 0, 0, 80},
      {Ink, "ink", 0, 6, 80},
      {Ink, "ink", 0, 7, 81},
      {Ink, "ink", 0, 100, 88},
      {Ink, "ink", 0, 19, 82},
      {Ink, "ink", 1, 50, 94},
      {Ink, "ink", 2, 100, 108},
      {Ink, "ink", 3, 0, 110},
      {Ink, "ink", 3, 100, 118},
      {Ink, "ink past 100 stays on its gauge", 0, 255, 88},
      {Ink, "ink", 1, -1, 90},
      // Two-gauge gauge, level.
      {Two, "two", 0, 0, 121},
      {Two, "two", 0, 9, 121},
      {Two, "two", 0, 10, 122},
      {Two, "two", 0, 94, 130},
      {Two, "two", 0, 95, 130},
      {Two, "two", 1, 95, 140},
      {Two, "two", 1, 65535, 140},
      {Two, "two", 1, 0, 131},
      // One-pen level gauge: base, level.
      {Level, "level", 150, 1, 150},
      {Level, "level", 150, 10, 150},
      {Level, "level", 150, 11, 151},
      {Level, "level", 150, 100, 159},
      {Level, "level", 160, 55, 165},
      {Level, "level 0", 170, 0, 170},
      {Level, "level past 100", 170, 200, 179},
      // Battery: level, step.
      {Battery, "battery", 0, 25, 2744},
      {Battery, "battery", 4, 25, 2744},
      {Battery, "battery", 5, 25, 2745},
      {Battery, "battery", 5, 20, 2745},
      {Battery, "battery", 24, 25, 2745},
      {Battery, "battery", 25, 25, 2746},
      {Battery, "battery", 20, 20, 2746},
      {Battery, "battery", 100, 25, 2749},
      {Battery, "battery", 100, 20, 2750},
      {Battery, "battery past 100", 180, 20, 2750},
  };
  // The row's name and arguments are printed on a mismatch, because the loop's line number alone
  // would not tell which row failed.
  for (const Case& c : cases)
    EXPECT_EQ(c.pick(c.a, c.b), c.picture) << c.what << " " << c.a << " " << c.b;
}

TEST(GaugePictures, PenTypes) {
  struct Pen {
    char letter;
    bool shown;
    uint16_t string, picture;
  } pens[] = {
      {'A', true, 4862, 2743}, {'C', true, 2932, 2741}, {'D', true, 2932, 2741},
      {'L', true, 2933, 2742}, {'R', true, 2933, 2742}, {'a', false, 0, 0},
      {'\0', false, 0, 0},
  };
  for (const Pen& c : pens) {
    // Starts at zero, so the rows for unknown letters also prove that PenTypeOf leaves the output
    // untouched when it returns false.
    PenTypeShown shown{};
    EXPECT_EQ(PenTypeOf(c.letter, &shown), c.shown) << c.letter;
    EXPECT_EQ(shown.string, c.string) << c.letter;
    EXPECT_EQ(shown.picture, c.picture) << c.letter;
  }
}

// The two layout functions differ only where 0x01 and 0x20 are both set: 0x21 hides 0x20 but shows
// 0x01, and 0x29 hides 0x08 but shows 0x01.
TEST(GaugePictures, StatusControlsByDisplayLayout) {
  struct Case {
    uint32_t word, hide, show;
  } cases[] = {
      {0x00, 0, 0},       {0x01, 0x01, 0x01}, {0x21, 0x20, 0x01},
      {0x03, 0x01, 0x01}, {0x22, 0x02, 0x02}, {0x28, 0x08, 0x08},
      {0x20, 0x20, 0x20}, {0x04, 0, 0},       {0x29, 0x08, 0x01},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LayoutToHide(c.word), c.hide) << c.word;
    EXPECT_EQ(LayoutToShow(c.word), c.show) << c.word;
  }
  // Copies the span into a vector, since std::span has no operator== for EXPECT_EQ to use.
  const auto ids = [](uint32_t layout) {
    const auto span = StatusControls(layout);
    return std::vector<uint16_t>(span.begin(), span.end());
  };
  EXPECT_EQ(ids(0x01), (std::vector<uint16_t>{975, 976, 977, 978, 991, 992, 993, 994, 1040}));
  EXPECT_EQ(ids(0x02), (std::vector<uint16_t>{1606, 1607, 991, 995, 1040}));
  EXPECT_EQ(ids(0x08), (std::vector<uint16_t>{1620, 1621, 1622, 1624, 1623, 1625, 1626}));
  EXPECT_EQ(ids(0x20), (std::vector<uint16_t>{1713, 1714, 1625, 1037, 1038, 1039, 1624, 1628, 1626,
                                              1627, 1040}));
  // StatusControls takes exactly one layout bit; a combined word such as 0x03 matches no case and
  // gives an empty span.
  EXPECT_TRUE(ids(0x03).empty());
  EXPECT_TRUE(ids(0).empty());
}

TEST(GaugePictures, InkGaugesByDisplayLayout) {
  CPrinterStatus status(ePort_LocalUSB, nullptr);
  // Before a capability word is set, word 13 reads without bit 0x01.
  EXPECT_FALSE(status.HasInkGauges());
  for (uint32_t word : {0x01u, 0x21u, 0xFFFFFFFFu}) {
    status.SetCapabilityWord(13, word);
    EXPECT_TRUE(status.HasInkGauges()) << word;
  }
  // 0x2A holds the three other layout bits together, so none of them may count as ink gauges.
  for (uint32_t word : {0x02u, 0x08u, 0x20u, 0x2Au}) {
    status.SetCapabilityWord(13, word);
    EXPECT_FALSE(status.HasInkGauges()) << word;
  }
  // kCapabilityWords is the first index past the end: setting it must be ignored and reading it
  // must give 0.
  status.SetCapabilityWord(CPrinterStatus::kCapabilityWords, 1);
  EXPECT_EQ(status.CapabilityWord(CPrinterStatus::kCapabilityWords), 0u);
}

}  // namespace
