// Print quality on the Paper tab, the photo paper modes, and the options of
// the Print Quality Details dialog.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "driverui/pages/checkbox.h"
#include "driverui/pages/feature.h"
#include "driverui/pages/listcontrols.h"
#include "driverui/pages/wrapper.h"

class GModalDialog;

inline constexpr uint32_t kPhotoPrinting = 1029;  // 0 off, 1 or 2 a photo mode
inline constexpr uint32_t kRenderChoice = 566;    // configuration: 0 hides the rendering group
inline constexpr uint32_t kTransparencyTipShown = 908;

// Constraint states of single controls.
inline constexpr uint32_t kFastState = 0x40000088;
inline constexpr uint32_t kNormalState = 0x400000BE;
inline constexpr uint32_t kFastNormalState = 0x400000F6;
inline constexpr uint32_t kFirstPhotoState = 0x400000C1;
inline constexpr uint32_t kSecondPhotoState = 0x400000C4;
inline constexpr uint32_t kRasterGraphicsState = 0x400000EB;
inline constexpr uint32_t kRenderModeState = 0x400000E8;
inline constexpr uint32_t kTextAsBlackState = 0x400000EE;
inline constexpr uint32_t kTrueTypeBitmapsState = 0x4000004C;

// The media keys that choose the resolution and the photo modes.
bool IsPhotoMediaKey(const std::u16string& key);
bool IsTransparencyMediaKey(const std::u16string& key);

// The quality level (901: 1 best, 0 normal, -1 fast normal, -2 fast) with
// the resolution it sets (323, 324 in node 249).
class GQualityLevelFeature : public GFeature {
 public:
  explicit GQualityLevelFeature(GUIContext* context) : GFeature(context) {}
  // Index 0 best, 1 normal, 2 fast normal, 3 fast.
  void SetQuality(int index);
  int GetQuality();
  int32_t HasChanged();
  int16_t GetControlState(uint32_t stateKey);
  // On a transparency, the tip on the best quality's longer dry time.
  void ShowTransparencyTip(HWND owner);
};

class GQualityLevelWrapper : public GWrapper {
 public:
  // "&Best" 3031, "No&rmal" 3046, "Fast Norma&l" 3048, "&Fast" 3032, the group 3030.
  static const GControlPair kControls[];
  explicit GQualityLevelWrapper(GQualityLevelFeature* feature);
  ~GQualityLevelWrapper() override;
  int32_t OnCommand(UINT message, WPARAM wParam, LPARAM lParam) override;
  void Refresh(int32_t force) override;
  void Store() override;
  void UpdateState() override;

 private:
  GQualityLevelFeature* Quality() const { return static_cast<GQualityLevelFeature*>(fFeature); }
};

// "De&tails..." (3034): runs the Print Quality Details dialog with a
// snapshot, so that its Cancel restores what it changed.
class GQualityDetailsButtonWrapper : public GWrapper {
 public:
  static const GControlPair kControls[];
  // Takes the feature and the dialog.
  GQualityDetailsButtonWrapper(GQualityLevelFeature* feature, GModalDialog* dialog);
  ~GQualityDetailsButtonWrapper() override;
  int32_t OnCommand(UINT message, WPARAM wParam, LPARAM lParam) override;
  void Refresh(int32_t) override {}
  void Store() override {}
  void UpdateState() override;
  GModalDialog* Dialog() const { return fDetails.get(); }

 private:
  std::unique_ptr<GModalDialog> fDetails;
};

class GPhotoPrintingFeature : public GFeature {
 public:
  explicit GPhotoPrintingFeature(GUIContext* context) : GFeature(context) {}
  void SetMode(int16_t mode);  // 1 or 2, anything else 0
  int16_t GetMode();
  int16_t GetQualityValue();  // 901
  std::u16string GetFirstPageType();
};

class GPhotoPrintingWrapper : public GWrapper {
 public:
  static const GControlPair kControls[];  // 2302, 2303, the group 2301
  explicit GPhotoPrintingWrapper(GPhotoPrintingFeature* feature);
  ~GPhotoPrintingWrapper() override;
  void InitControls() override;
  void Refresh(int32_t force) override;
  void Store() override;
  void UpdateState() override;

 private:
  GPhotoPrintingFeature* Photo() const { return static_cast<GPhotoPrintingFeature*>(fFeature); }
};

// The rendering mode of the PCL 5 device (255).
class GRenderModeFeature : public GConstrainedFeature {
 public:
  explicit GRenderModeFeature(GUIContext* context);
};

class GRenderModeWrapper : public GWrapper {
 public:
  // Label 9020, radios 9021 to 9024, the group 9001.
  static const GControlPair kControls[];
  explicit GRenderModeWrapper(GRenderModeFeature* feature);
  ~GRenderModeWrapper() override;
  void Refresh(int32_t force) override;
  void Store() override;
  void UpdateState() override;

 private:
  GRenderModeFeature* Mode() const { return static_cast<GRenderModeFeature*>(fFeature); }
};

// The raster compression of the PCL XL device (405).
class GRasterCompressionFeature : public GValueFeature {
 public:
  explicit GRasterCompressionFeature(GUIContext* context);
};

class GRasterCompressionWrapper : public GWrapper {
 public:
  static const GControlPair kControls[];  // label 1002, combo 1005, the group 9001
  explicit GRasterCompressionWrapper(GRasterCompressionFeature* feature);
  ~GRasterCompressionWrapper() override;
  int32_t OnCommand(UINT message, WPARAM wParam, LPARAM lParam) override;
  void InitControls() override;
  void Refresh(int32_t force) override;
  void Store() override;
  void UpdateState() override;

 private:
  GComboBoxControl fCombo;
};

// The dry time (1133), 1 (low) to 10 (high).
class GDryTimeFeature : public GValueFeature {
 public:
  explicit GDryTimeFeature(GUIContext* context);
};

class GDryTimeWrapper : public GWrapper {
 public:
  static const GControlPair kControls[];  // track bar 14607, labels 14601, 14608, 14609
  explicit GDryTimeWrapper(GDryTimeFeature* feature);
  ~GDryTimeWrapper() override;
  int32_t OnCommand(UINT message, WPARAM wParam, LPARAM lParam) override;
  void InitControls() override;
  void Refresh(int32_t force) override;
  void Store() override;
  void UpdateState() override;
};

// The three boxes of the dialog.
class GTextAsBlackFeature : public GConstrainedFeature {
 public:
  explicit GTextAsBlackFeature(GUIContext* context);
};
class GScalePatternsFeature : public GValueFeature {
 public:
  explicit GScalePatternsFeature(GUIContext* context);
};
class GTrueTypeAsBitmapsFeature : public GConstrainedFeature {
 public:
  explicit GTrueTypeAsBitmapsFeature(GUIContext* context);
};

class GTextAsBlackWrapper : public GCheckBoxWrapper {
 public:
  static const GControlPair kControls[];  // 6044
  explicit GTextAsBlackWrapper(GTextAsBlackFeature* f) : GCheckBoxWrapper(f, kControls) {}
};
class GScalePatternsWrapper : public GCheckBoxWrapper {
 public:
  static const GControlPair kControls[];  // 9015, the group 9007
  explicit GScalePatternsWrapper(GScalePatternsFeature* f) : GCheckBoxWrapper(f, kControls) {}
};
class GTrueTypeAsBitmapsWrapper : public GCheckBoxWrapper {
 public:
  static const GControlPair kControls[];  // 3021, the group 9003
  explicit GTrueTypeAsBitmapsWrapper(GTrueTypeAsBitmapsFeature* f)
      : GCheckBoxWrapper(f, kControls) {}
};
