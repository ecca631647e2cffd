// The document sheet's constraint rules after the pages-per-sheet rule, in
// their registration order's families: the layout and permission rules,
// and the paper, tray, two-sided, quality and lock rules. Each keeps the
// states of the controls it constrains in composite 283 and explains a
// conflict in an "Incompatible Options" box.
#pragma once

#include <cstdint>
#include <string>

#include "driverui/pages/constraintrule.h"

class MPersistentObject;

// A rule that resets a fixed set of constraint pairs in Prepare.
class GPairRule : public GConstraintRule {
 public:
  GPairRule(GUIContext* context, uint32_t state) : GConstraintRule(context), fState(state) {}
  void Prepare() override { ResetValue(fState); }

 protected:
  // Raises the pair's state to the level and stores the message after it.
  void Raise(uint32_t message, int16_t level = 1);
  uint32_t fState;
};

// % of Normal Size (0x4000002B): pages per sheet, booklet, print-on.
class GScaleRule : public GPairRule {
 public:
  explicit GScaleRule(GUIContext* context) : GPairRule(context, 0x4000002B) {}
  void Check(const GKeyList& changed, int32_t all) override;
};

// Print Document On (0x40000031): as the scale, and the scale itself, and a
// paper size outside the limits while scaling from large paper is allowed.
class GFitToPageRule : public GPairRule {
 public:
  explicit GFitToPageRule(GUIContext* context) : GPairRule(context, 0x40000031) {}
  void Check(const GKeyList& changed, int32_t all) override;
};

// Send TrueType as Bitmaps (0x4000004C) is off while the page is sent as raster.
class GTrueTypeBitmapsRule : public GPairRule {
 public:
  explicit GTrueTypeBitmapsRule(GUIContext* context) : GPairRule(context, 0x4000004C) {}
  void Check(const GKeyList& changed, int32_t all) override;
};

// The back cover (0x400000A9) is unavailable with a booklet.
class GBackCoverBookletRule : public GPairRule {
 public:
  explicit GBackCoverBookletRule(GUIContext* context) : GPairRule(context, 0x400000A9) {}
  void Check(const GKeyList& changed, int32_t all) override;
};

// Ordered printing (0x400000E5) is forced on with two-sided printing.
class GOrderedPrintingRule : public GPairRule {
 public:
  explicit GOrderedPrintingRule(GUIContext* context) : GPairRule(context, 0x400000E5) {}
  void Check(const GKeyList& changed, int32_t all) override;
};

// The custom-size and watermark edit buttons (0x40000049) and the Quick Set
// buttons (0x400000DE) need the right to save system settings.
class GSystemSettingsRule : public GConstraintRule {
 public:
  using GConstraintRule::GConstraintRule;
  void Prepare() override;
  void Check(const GKeyList& changed, int32_t all) override;
};

// Watermark Details (0x400000E2) without the right to save system settings.
class GLocalWatermarkRule : public GPairRule {
 public:
  explicit GLocalWatermarkRule(GUIContext* context) : GPairRule(context, 0x400000E2) {}
  void Check(const GKeyList& changed, int32_t all) override;
};

// The automatic configuration's status pairs (0x4000003D, 0x40000040).
class GAutoConfigStatusRule : public GConstraintRule {
 public:
  using GConstraintRule::GConstraintRule;
  void Prepare() override;
  void Check(const GKeyList& changed, int32_t all) override;
};

// A changed optional paper source re-applies the device settings.
class GOptionalSourcesRule : public GConstraintRule {
 public:
  using GConstraintRule::GConstraintRule;
  void Check(const GKeyList& changed, int32_t all) override;
};

// The tip beside the paper size (0x40000046) while the document is printed
// on another size; an A2-sized custom form prints on paper 22.
class GPrintOnSizeTipRule : public GPairRule {
 public:
  explicit GPrintOnSizeTipRule(GUIContext* context) : GPairRule(context, 0x40000046) {}
  void Check(const GKeyList& changed, int32_t all) override;
};

// Print on Both Sides (0x4000001C) against the two-sided unit, the size and
// the paper types.
class GDuplexMediaRule : public GPairRule {
 public:
  explicit GDuplexMediaRule(GUIContext* context) : GPairRule(context, 0x4000001C) {}
  void Prepare() override {
    ForgetAnswers();
    GPairRule::Prepare();
  }
  void Check(const GKeyList& changed, int32_t all) override;
  // Whether the unit can print both sides of the paper id.
  bool IsDuplexableSize(int16_t id);

 private:
  void TurnOffOnAnswer(int answer, bool (GDuplexMediaRule::*conflict)());
  bool SizeFails();  // the document size cannot be printed on both sides
  bool TypeFails();  // a page group's type cannot
};

// Booklet Printing (0x4000002E) needs two-sided printing on Letter or A4.
class GBookletRule : public GPairRule {
 public:
  explicit GBookletRule(GUIContext* context) : GPairRule(context, 0x4000002E) {}
  void Check(const GKeyList& changed, int32_t all) override;

 private:
  void Constrain(int16_t level);
};

// The page groups' sources against the installed trays, their types and
// the size.
class GTrayMediaRule : public GConstraintRule {
 public:
  using GConstraintRule::GConstraintRule;
  void Prepare() override;
  void Check(const GKeyList& changed, int32_t all) override;
  // Whether the tray takes the paper id.
  bool SizeFitsTray(int16_t id, int16_t tray);
};

// Page groups printed from one tray share its paper type (0x40000097).
class GSharedTrayTypeRule : public GPairRule {
 public:
  explicit GSharedTrayTypeRule(GUIContext* context) : GPairRule(context, 0x40000097) {}
  void Prepare() override {
    ForgetAnswers();
    GPairRule::Prepare();
  }
  void Check(const GKeyList& changed, int32_t all) override;
};

// Black Ink Only (0x400000C9) needs plain paper printed on one side.
class GBlackInkRule : public GPairRule {
 public:
  explicit GBlackInkRule(GUIContext* context) : GPairRule(context, 0x400000C9) {}
  void Check(const GKeyList& changed, int32_t all) override;
};

// Emulated (0x4000008B) and symmetrical (0x4000008E) margins exclude each
// other and give way to automatic two-sided printing.
class GMarginsRule : public GConstraintRule {
 public:
  using GConstraintRule::GConstraintRule;
  void Prepare() override;
  void Check(const GKeyList& changed, int32_t all) override;

 private:
  void Recompute();
  void Reset();
  void HideBoth();
};

// The print-quality and photo-printing radios the first page's paper type allows.
class GMediaQualityRule : public GConstraintRule {
 public:
  using GConstraintRule::GConstraintRule;
  void Prepare() override { Apply(); }
  void Check(const GKeyList& changed, int32_t all) override;

 private:
  void Apply();
};

// The raster modes of the PCL 5e device (0x400000E8, 0x400000EB, 0x400000EE).
class GRasterModeRule : public GConstraintRule {
 public:
  using GConstraintRule::GConstraintRule;
  void Prepare() override;
  void Check(const GKeyList& changed, int32_t all) override;
};

// With trays assigned forms, the printer picks the tray by form: the
// sources are 19 and disabled, and the size and types follow the assignments.
class GFormToTrayRule : public GConstraintRule {
 public:
  using GConstraintRule::GConstraintRule;
  void Prepare() override;
  void Check(const GKeyList& changed, int32_t all) override;

 private:
  bool fHasAssignments = false;  // from Prepare to the Check of the same run
};

// The features on the administrator's list show 5200 and stay disabled.
class GAdminLockRule : public GConstraintRule {
 public:
  using GConstraintRule::GConstraintRule;
  void Prepare() override;
  void Check(const GKeyList& changed, int32_t all) override;
};

// Shared by the rules: the media of a paper id in inches at the settings'
// resolution, by the medium's own resolutions; false without a medium.
bool PaperInches(GUIContext* context, int16_t id, double* width, double* height);
