// The check-box wrapper of the pages: one box over a value feature that
// stores 1 when checked and 0 when not.
#pragma once

#include <cstdint>

#include "driverui/pages/feature.h"
#include "driverui/pages/wrapper.h"

class GCheckBoxWrapper : public GWrapper {
 public:
  // Takes the feature; the box is the list's first control.
  GCheckBoxWrapper(GValueFeature* feature, const GControlPair* controls);
  ~GCheckBoxWrapper() override;
  void Refresh(int32_t force) override;
  void Store() override;
  void UpdateState() override;

 protected:
  GValueFeature* Value() const { return static_cast<GValueFeature*>(fFeature); }
};

// A box that also sets its state after every refresh (the margin options).
class GStatedCheckBoxWrapper : public GCheckBoxWrapper {
 public:
  using GCheckBoxWrapper::GCheckBoxWrapper;
  void Refresh(int32_t force) override;
};
