// The gauge pictures, by level.
#include "toolbox/app/gaugepictures.h"

#include <algorithm>

#include "toolbox/app/printerstatus.h"

namespace {

constexpr int kFull = 100;

constexpr uint16_t kInkControls[] = {975, 976, 977, 978, 991, 992, 993, 994, 1040};
constexpr uint16_t kTwoGaugeControls[] = {1606, 1607, 991, 995, 1040};
constexpr uint16_t kOnePenControls[] = {1620, 1621, 1622, 1624, 1623, 1625, 1626};
constexpr uint16_t kOnePenLevelControls[] = {1713, 1714, 1625, 1037, 1038, 1039,
                                             1624, 1628, 1626, 1627, 1040};

// The list order is the priority: 0x21 gives 0x01 and 0x28 gives 0x08. Bits outside the list are
// ignored, so 0x04 gives 0.
uint32_t FirstLayout(uint32_t word) {
  for (const uint32_t bit :
       {kLayoutInkGauges, kLayoutTwoGauges, kLayoutOnePen, kLayoutOnePenLevels})
    if (word & bit) return bit;
  return 0;
}

}  // namespace

uint32_t LayoutToHide(uint32_t word13) {
  // Dropping 0x01 beside 0x20 lets the next bit in order win: 0x21 gives 0x20, but 0x29 gives
  // 0x08.
  if (word13 & kLayoutOnePenLevels) word13 &= ~uint32_t{kLayoutInkGauges};
  return FirstLayout(word13);
}

uint32_t LayoutToShow(uint32_t word13) { return FirstLayout(word13); }

std::span<const uint16_t> StatusControls(uint32_t layout) {
  switch (layout) {
    case kLayoutInkGauges:
      return kInkControls;
    case kLayoutTwoGauges:
      return kTwoGaugeControls;
    case kLayoutOnePen:
      return kOnePenControls;
    case kLayoutOnePenLevels:
      return kOnePenLevelControls;
    default:
      return {};
  }
}

uint16_t InkGaugePicture(int gauge, int level) {
  // Without the limit, level 255 would add 20 and land on picture 100, which belongs to gauge 2.
  const int shown = std::clamp(level, 0, kFull);
  // Adding 50 before the division rounds half up: level 19 gives 202 / 100 = 2, so gauge 0 shows
  // 82.
  return static_cast<uint16_t>(80 + 10 * gauge + (shown * 8 + 50) / 100);
}

uint16_t TwoGaugePicture(int gauge, uint32_t level) {
  // The cap keeps gauge 0 within 121 to 130; level 100 would otherwise reach 131, the first
  // picture of gauge 1.
  return static_cast<uint16_t>((gauge == 0 ? 121 : 131) + std::min<uint32_t>(level / 10, 9));
}

uint16_t LevelGaugePicture(uint16_t base, uint8_t level) {
  const int shown = std::clamp(static_cast<int>(level), 1, kFull);
  return static_cast<uint16_t>(base + (shown - 1) / 10);
}

uint16_t BatteryPicture(int level, int step) {
  if (level <= 4) return 2744;
  // `step` must not be 0. Level 100 gives 2749 with step 25 and 2750 with step 20.
  return static_cast<uint16_t>(2745 + std::min(level, kFull) / step);
}

bool PenTypeOf(char letter, PenTypeShown* out) {
  static constexpr struct {
    char letter;
    PenTypeShown shown;
  } kPens[] = {
      {'A', {4862, 2743}}, {'C', {2932, 2741}}, {'D', {2932, 2741}},
      {'L', {2933, 2742}}, {'R', {2933, 2742}},
  };
  for (const auto& pen : kPens)
    if (pen.letter == letter) {
      *out = pen.shown;
      return true;
    }
  return false;
}

bool CPrinterStatus::HasInkGauges() const { return CapabilityWord(13) & kLayoutInkGauges; }
