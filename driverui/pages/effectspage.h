// The Effects tab: "% of Normal Size" with its scroll bar, printing the
// document on another paper size, the watermark choice with "First Page
// Only" and the "Ed&it..." button, and the builder of the tab.
#pragma once

#include <cstdint>
#include <string>

#include "driverui/pages/feature.h"
#include "driverui/pages/listcontrols.h"
#include "driverui/pages/watermarkselect.h"
#include "driverui/pages/wrapper.h"

struct PROPSHEETPAGEW;
class GCustomPaperFeature;
class GPropertyPage;
class MPersistentObject;

inline constexpr uint32_t kScaleState = 0x4000002B;
inline constexpr uint32_t kScaleMessage = 0x4000002C;
inline constexpr uint32_t kFitToPageState = 0x40000031;
inline constexpr uint32_t kFitToPageMessage = 0x40000032;

// The scale in percent (269) within the printer's range 200.
class GScaleFeature : public GRangeFeature {
 public:
  explicit GScaleFeature(GUIContext* context);
  int16_t GetState() override;
  int32_t HasChanged() override;
  bool IsFitToOn();
  // The percentage at which the document prints on the target paper; 100
  // without scale to fit, or when either paper has no usable size.
  int16_t GetFitScale();
};

// The scale's edit (6021) and label (6022) beside a horizontal scroll bar (6023).
class GScaleEditWrapper : public GWrapper {
 public:
  static const GControlPair kControls[];
  explicit GScaleEditWrapper(GScaleFeature* feature, const GControlPair* controls = kControls);
  ~GScaleEditWrapper() override;
  int32_t OnCommand(UINT message, WPARAM wParam, LPARAM lParam) override;
  void InitControls() override;
  void Refresh(int32_t force) override;
  void Store() override;
  void UpdateState() override;
  // A released thumb beyond 390 stands for the maximum.
  int32_t AdjustThumbRelease(int32_t value) const;

 private:
  GScaleFeature* Scale() const { return static_cast<GScaleFeature*>(fFeature); }
  int16_t Clamp(int32_t value) const;
  int16_t fMaximum, fMinimum, fLine, fPage;
};

// Print the document on another paper size (270, target 272, scale to fit 271).
class GFitToPageFeature : public GValueFeature {
 public:
  explicit GFitToPageFeature(GUIContext* context);
  int16_t GetState() override;
  int32_t HasChanged() override;
  int16_t Setting(uint32_t key);
};

class GFitToLetterWrapper : public GWrapper {
 public:
  // 6024 check box, 6033 paper combo, 6034 "&Scale to Fit", 6020 group.
  static const GControlPair kControls[];
  // Takes both features; the custom paper feature only reports changes.
  GFitToLetterWrapper(GFitToPageFeature* feature, GCustomPaperFeature* custom,
                      const GControlPair* controls = kControls);
  ~GFitToLetterWrapper() override;
  int32_t OnCommand(UINT message, WPARAM wParam, LPARAM lParam) override;
  void InitControls() override;
  void Refresh(int32_t force) override;
  void Store() override;
  void UpdateState() override;

  int32_t AddMedia(int16_t mediaId, const char16_t* name);
  // The enumeration callback: AddMedia of the wrapper given as user value.
  static int32_t MediaNameCallback(int32_t unused, int16_t mediaId, const char16_t* name,
                                   void* user);

 private:
  GFitToPageFeature* Fit() const { return static_cast<GFitToPageFeature*>(fFeature); }
  void Fill();
  GCustomPaperFeature* fCustom;
  GComboBoxControl fCombo;
};

// First page only (382), meaningful while a watermark is selected.
class GFirstPageOnlyFeature : public GValueFeature {
 public:
  explicit GFirstPageOnlyFeature(GUIContext* context);
  bool WatermarkSelected();
};

class GFirstPageOnlyWrapper : public GWrapper {
 public:
  static const GControlPair kControls[];  // 6012
  explicit GFirstPageOnlyWrapper(GFirstPageOnlyFeature* feature,
                                 const GControlPair* controls = kControls);
  ~GFirstPageOnlyWrapper() override;
  int32_t OnCommand(UINT message, WPARAM wParam, LPARAM lParam) override;
  void Refresh(int32_t force) override;
  void Store() override;
  void UpdateState() override;

 private:
  GFirstPageOnlyFeature* Pages() const { return static_cast<GFirstPageOnlyFeature*>(fFeature); }
};

// The watermark names of the pool after " (none)", ordered without regard
// to case (a stable order: equal names keep the pool's order).
void SortWatermarkNames(std::vector<std::u16string>* names);

class GWatermarkSelectWrapper : public GWrapper {
 public:
  static const GControlPair kControls[];  // 6011 combo, 6010 group
  explicit GWatermarkSelectWrapper(GWatermarkSelectFeature* feature,
                                   const GControlPair* controls = kControls);
  ~GWatermarkSelectWrapper() override;
  int32_t OnCommand(UINT message, WPARAM wParam, LPARAM lParam) override;
  void InitControls() override;
  void Refresh(int32_t force) override;
  void Store() override {}
  void UpdateState() override;

 private:
  GWatermarkSelectFeature* Choice() const {
    return static_cast<GWatermarkSelectFeature*>(fFeature);
  }
  void Fill();
  GComboBoxControl fCombo;
};

// The Effects page of the document sheet (template 6000, help 500): its
// tab title (string 1052) goes into the entry's page record.
// The device node (the configuration's page-description device) is not
// read by this tab.
GPropertyPage* BuildEffectsPage(PROPSHEETPAGEW* entry, GUIContext* context,
                                MPersistentObject* device, int32_t flags);
