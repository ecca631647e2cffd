// The Basics tab: copies with ordered printing, the orientation, and the
// builder that puts the tab together.
#pragma once

#include <cstdint>

#include "driverui/pages/feature.h"
#include "driverui/pages/wrapper.h"

struct PROPSHEETPAGEW;
class GPropertyPage;
class MPersistentObject;

// The constraint states and messages of the tab (in composite 283).
inline constexpr uint32_t kCopiesState = 0x400000AC;
inline constexpr uint32_t kOrderedPrintingState = 0x400000E5;
inline constexpr uint32_t kOrderedPrintingMessage = 0x400000E6;
inline constexpr uint32_t kQuickSetTipState = 0x400000DE;
inline constexpr uint32_t kQuickSetTipMessage = 0x400000DF;

// The copies (291) within the printer's range (199).
class GCopiesFeature : public GRangeFeature {
 public:
  explicit GCopiesFeature(GUIContext* context);
  int16_t GetState() override;
};

// The copies edit with its spin and the two labels, "&Copy" for one copy
// and "&Copies" for more.
class GCopiesWrapper : public GWrapper {
 public:
  // Edit 1021, spin 1022, "&Copy" 1024, "&Copies" 1023, the group 1020.
  static const GControlPair kControls[];

  // Takes the feature; keeps its range's maximum, minimum and step.
  explicit GCopiesWrapper(GCopiesFeature* feature, const GControlPair* controls = kControls);
  ~GCopiesWrapper() override;
  int32_t OnCommand(UINT message, WPARAM wParam, LPARAM lParam) override;
  void InitControls() override;
  void Refresh(int32_t force) override;
  void Store() override;
  void UpdateState() override;

 private:
  GCopiesFeature* Copies() const { return static_cast<GCopiesFeature*>(fFeature); }
  int16_t Clamp(int32_t count) const;
  void ShowLabel(int16_t count);

  int16_t fMaximum;
  int16_t fMinimum;
  int16_t fStep;
};

// Ordered printing (710).
class GOrderedPrintingFeature : public GConstrainedFeature {
 public:
  explicit GOrderedPrintingFeature(GUIContext* context);
};

class GOrderedPrintingWrapper : public GWrapper {
 public:
  static const GControlPair kControls[];  // 1025

  explicit GOrderedPrintingWrapper(GOrderedPrintingFeature* feature,
                                   const GControlPair* controls = kControls);
  ~GOrderedPrintingWrapper() override;
  void Refresh(int32_t force) override;
  void Store() override;
  void UpdateState() override;
};

// The orientation in degrees (265); turning between portrait and landscape
// moves the two-sided binding (253) to the other edge.
class GOrientationFeature : public GValueFeature {
 public:
  explicit GOrientationFeature(GUIContext* context);
  // Short edge (1) and long edge (2) trade places; other values stay.
  void SwapBinding();
  // The media pool offers the current paper (260) turned by 180 degrees.
  bool CanRotate();
};

class GOrientationWrapper : public GWrapper {
 public:
  // Portrait 1031, Landscape 1032, Rotate by 180 degrees 1033, the group 1030.
  static const GControlPair kControls[];

  explicit GOrientationWrapper(GOrientationFeature* feature,
                               const GControlPair* controls = kControls);
  ~GOrientationWrapper() override;
  void Refresh(int32_t force) override;
  void Store() override;
  void UpdateState() override;

 private:
  GOrientationFeature* Orientation() const { return static_cast<GOrientationFeature*>(fFeature); }
  bool Checked(size_t index);
  void Check(size_t index, bool on);
};

// The Basics page of the document sheet (template 1000, help 100): its tab
// title (string 1055) goes into the entry's page record.
GPropertyPage* BuildBasicsPage(PROPSHEETPAGEW* entry, GUIContext* context,
                               MPersistentObject* device, int32_t flags);
