// The document sheet's constraint rules: the pages-per-sheet rule that the
// sheet assembly registers right after the Finishing page, and the
// installer of every other rule in its registration order.
#pragma once

#include <cstdint>

#include "driverui/pages/constraintrule.h"

class GPropertyPage;
class MPersistentObject;

// Pages per Sheet (state 0x40000028) is disabled while the scale is not
// 100 (5108), booklet printing is on (5115) or the document is printed on
// another size (5135).
class GPagesPerSheetRule : public GConstraintRule {
 public:
  static constexpr uint32_t kState = 0x40000028, kMessage = 0x40000029;
  GPagesPerSheetRule(GUIContext* context, GPropertyPage* finishing)
      : GConstraintRule(context), fFinishing(finishing) {}
  void Prepare() override;
  void Check(const GKeyList& changed, int32_t all) override;
  GPropertyPage* FinishingPage() const { return fFinishing; }

 private:
  GPropertyPage* fFinishing;  // not owned
};

// A rule's maker: the rule for this sheet, or null where the printer's
// page-description device has none.
using GRuleMaker = GConstraintRule* (*)(GUIContext* context, MPersistentObject* device);

// Creates the sheet's other rules and registers them with the context in
// their fixed order (every one after the pages-per-sheet rule); answers
// how many it registered.
int32_t InstallConstraintRules(GUIContext* context, MPersistentObject* device);
