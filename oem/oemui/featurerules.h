// The feature rules that keep the pages and the driver's features in step.
// A member of COemUI; its behaviour arrives with the sheets.
#pragma once

class CFeatureRules {
 public:
  CFeatureRules() = default;
  CFeatureRules(const CFeatureRules&) = delete;
  CFeatureRules& operator=(const CFeatureRules&) = delete;
};
