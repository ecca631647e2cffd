// The base of the sheet's constraint rules, as the UI context runs them:
// Prepare once at the start of a run, then Check in every pass with the
// keys changed in the previous one.
#pragma once

#include <cstdint>

#include "driverui/pages/uichangerecord.h"

class GUIContext;

class GConstraintRule {
 public:
  explicit GConstraintRule(GUIContext* context) : fContext(context) {}
  virtual ~GConstraintRule() = default;
  GConstraintRule(const GConstraintRule&) = delete;
  GConstraintRule& operator=(const GConstraintRule&) = delete;

  // Resets the rule's own state values.
  virtual void Prepare() {}
  // The rule's test and consequences; all is 1 when every key counts as changed.
  virtual void Check(const GKeyList& changed, int32_t all) = 0;

 protected:
  GUIContext* fContext;
};
