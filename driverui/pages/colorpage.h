// The Color tab: printing in grayscale, in high quality or with the black
// ink only.
#pragma once

#include <cstdint>
#include <string>

#include "driverui/pages/feature.h"
#include "driverui/pages/wrapper.h"

struct PROPSHEETPAGEW;
class GPropertyPage;
class MPersistentObject;

inline constexpr uint32_t kGrayscaleState = 0x400000BC;
inline constexpr uint32_t kGrayscaleMessage = 0x400000BD;
inline constexpr uint32_t kHighQualityLock = 0x400000C8;
inline constexpr uint32_t kBlackOnlyLock = 0x400000C9;
inline constexpr uint32_t kBlackOnlyMessage = 0x400000CB;

// Print in grayscale (296) with its method (410: 1 black ink only).
class GGrayscaleFeature : public GConstrainedFeature {
 public:
  explicit GGrayscaleFeature(GUIContext* context);
  int32_t HasChanged() override;  // 296 or 410
  void SetBlackOnly(int16_t on);
  bool IsBlackOnly();
  int16_t TwoSided();
  std::u16string MediaKey();
  bool HighQualityLocked();
  bool BlackOnlyLocked();
  // The black ink serves one-sided plain paper only.
  bool BlackAllowed();
};

class GGrayscaleWrapper : public GWrapper {
 public:
  // "Print In &Grayscale" 14116, "High Q&uality" 14515, "&Black Ink Only"
  // 14514, the group 14005.
  static const GControlPair kControls[];
  explicit GGrayscaleWrapper(GGrayscaleFeature* feature);
  ~GGrayscaleWrapper() override;
  void InitControls() override;
  void Refresh(int32_t force) override;
  void Store() override;
  void UpdateState() override;

 private:
  GGrayscaleFeature* Gray() const { return static_cast<GGrayscaleFeature*>(fFeature); }
  bool Checked(size_t index);
  void Set(size_t index, bool enabled, bool checked);
};

// The Color page (template 14000, help 900, title string 1056).
GPropertyPage* BuildColorPage(PROPSHEETPAGEW* entry, GUIContext* context, MPersistentObject* device,
                              int32_t flags);
