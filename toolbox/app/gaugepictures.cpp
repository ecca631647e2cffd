// The gauge pictures, by level.
#include "toolbox/app/gaugepictures.h"

#include <algorithm>

#include "toolbox/app/printerstatus.h"

namespace {

constexpr int kFull = 100;

}  // namespace

uint16_t InkGaugePicture(int gauge, int level) {
  const int shown = std::clamp(level, 0, kFull);
  return static_cast<uint16_t>(80 + 10 * gauge + (shown * 8 + 50) / 100);
}

uint16_t TwoGaugePicture(int gauge, uint32_t level) {
  return static_cast<uint16_t>((gauge == 0 ? 121 : 131) + std::min<uint32_t>(level / 10, 9));
}

uint16_t LevelGaugePicture(uint16_t base, uint8_t level) {
  const int shown = std::clamp(static_cast<int>(level), 1, kFull);
  return static_cast<uint16_t>(base + (shown - 1) / 10);
}

uint16_t BatteryPicture(int level, int step) {
  if (level <= 4) return 2744;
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
