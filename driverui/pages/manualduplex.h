// The pictures of the manual two-sided instructions (the stand-alone
// dialog 7400): three owner-drawn pictures drawn transparently.
#pragma once

#include <cstdint>

#include "driverui/pages/feature.h"
#include "driverui/pages/wrapper.h"

class GManualDuplexFeature : public GFeature {
 public:
  using GFeature::GFeature;
  // Setting 905; 0 when absent.
  int16_t GetPictureSetting();
};

class GManualDuplexPictureWrapper : public GWrapper {
 public:
  // Pictures 2070 to 2072 and OK, none with help.
  static const GControlPair kControls[];

  // Takes the feature.
  explicit GManualDuplexPictureWrapper(GManualDuplexFeature* feature,
                                       const GControlPair* controls = kControls);
  ~GManualDuplexPictureWrapper() override;
  int32_t OnCommand(UINT message, WPARAM wParam, LPARAM lParam) override;
  void Refresh(int32_t) override {}
  void Store() override {}
  void UpdateState() override {}
  // The two slots after the base's that do nothing.
  virtual void Unused17() {}
  virtual void Unused18() {}
};
