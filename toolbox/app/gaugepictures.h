// Which picture each supply gauge of the status page shows: bitmap ids of
// the resource module (ink and level gauges) and of the services library
// (two-gauge, battery and pen-type pictures), chosen from the levels of the
// last full status.
#pragma once

#include <cstdint>
#include <span>

// Capability word 13, the model's display layout: which status records are
// read and which gauges the status page has.
enum DisplayLayout : uint32_t {
  kLayoutInkGauges = 0x01,     // four ink levels (query 102)
  kLayoutTwoGauges = 0x02,     // two 16-bit levels (query 137)
  kLayoutOnePen = 0x08,        // battery, power mode, pen type (query 143)
  kLayoutOnePenLevels = 0x20,  // battery, state, three levels (query 154)
};

// The layout whose status controls are hidden (bit 0x01 only without
// 0x20) and the one whose controls are shown: the first bit of 0x01, 0x02,
// 0x08 and 0x20 that the word holds; 0 when it holds none.
uint32_t LayoutToHide(uint32_t word13);
uint32_t LayoutToShow(uint32_t word13);
// The status page's controls of one layout bit (empty for any other value);
// showing the ink-gauge layout also shows kInkGaugeFrame.
std::span<const uint16_t> StatusControls(uint32_t layout);
inline constexpr uint16_t kInkGaugeFrame = 989;

// An ink gauge (0-3) at a level in percent: 80, 90, 100 or 110 plus the
// level's eighth part of a hundred, rounded half up (0 to 8). Levels past
// 100 draw as full.
uint16_t InkGaugePicture(int gauge, int level);
// A two-gauge picture (gauge 0 or 1): 121 or 131 plus a tenth of the level,
// at most 9.
uint16_t TwoGaugePicture(int gauge, uint32_t level);

// The one-pen level record's "no level" mark.
inline constexpr uint8_t kNoLevel = 254;
// A one-pen level gauge's picture for a level of 1-100: `base` (150 for
// level A, 160 for B, 170 for C) plus (level - 1) / 10. Levels past 100
// draw as full, 0 as the lowest.
uint16_t LevelGaugePicture(uint16_t base, uint8_t level);
// A battery picture in power mode 2: 2744 up to level 4, else 2745 plus
// the level divided by `step` (25 in the one-pen level layout, 20 in the
// one-pen printer layout). Levels past 100 draw as full.
uint16_t BatteryPicture(int level, int step);

// The pen-type letter's string and picture; false for none or another
// letter.
struct PenTypeShown {
  uint16_t string;
  uint16_t picture;
};
bool PenTypeOf(char letter, PenTypeShown* out);
