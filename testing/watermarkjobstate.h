// A job state for the page-filter tests that supplies the watermark: the
// font is a token it counts, and the watermark command is a diamond (a
// square turned by 45 degrees) in the middle of the page's printable area,
// filled with the watermark colour.
#pragma once

#include <cstdint>
#include <vector>

#include "testing/chainjobstate.h"

class WatermarkJobState : public ChainJobState {
 public:
  explicit WatermarkJobState(uint32_t id = 7) : ChainJobState(id) {}

  void* CreateWatermarkFont(const void* description, const void* paperSize,
                            uint32_t* value) override;
  void ReleaseWatermarkFont(void* font) override;
  GCountedPtr CreateWatermarkCommand(RWWString text, void* font, uint32_t value,
                                     const GRGBColor& color, GMedia* medium,
                                     uint32_t size) override;

  // The half diagonal of the diamond, in device units.
  static constexpr int16_t kRadius = 400;
  // The diamond's corners for a medium: top, right, bottom, left.
  static std::vector<std::pair<int16_t, int16_t>> DiamondFor(const GMedia& medium);

  int fontsMade = 0, fontsReleased = 0, commandsMade = 0;
  int32_t lastHeight = 0;
  RWWString lastText;
  GRGBColor lastColor;

 private:
  int fToken = 0;
};
