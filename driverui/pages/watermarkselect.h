// The watermark choice of the Effects tab: the name in 383, the pages
// switch 382 and the kind 1112, checked against the watermark pool 378.
#pragma once

#include <string>

#include "driverui/pages/feature.h"

class GWatermarkSelectFeature : public GFeature {
 public:
  using GFeature::GFeature;

  // The selected name (383). A name no pool record carries is cleared
  // (Select of the empty name); 1 only when 383 is present and a record
  // carries it.
  int32_t GetCurrentName(std::u16string* name);
  // " (none)" selects no watermark and writes 382 = 2; any other name
  // turns 382 = 2 into 0. Then 1112 (0 none, 1 "Confidential", 2 "Draft",
  // 3 "SAMPLE", 999 any other) and 383 = the name.
  void Select(const std::u16string& name);
  // Whether a pool record's name (384) equals the name exactly.
  bool PoolHolds(const std::u16string& name);
};
