// The Paper tab: the page groups with their size, source and type, the
// margin options, print quality with its details, the custom sizes, and
// the builder that puts the tab together for the printer's language.
#pragma once

#include <cstdint>

#include "driverui/pages/feature.h"

struct PROPSHEETPAGEW;
class GPropertyPage;
class MPersistentObject;

inline constexpr uint32_t kEmulateMarginsState = 0x4000008B;
inline constexpr uint32_t kSymmetricalMarginsState = 0x4000008E;

// The margin options: a change is carried into the printer configuration
// at once, whose media sizes follow the margins.
class GEmulateMarginsFeature : public GConstrainedFeature {
 public:
  explicit GEmulateMarginsFeature(GUIContext* context);
  void SetValue(int16_t value) override;
};

class GSymmetricalMarginsFeature : public GConstrainedFeature {
 public:
  explicit GSymmetricalMarginsFeature(GUIContext* context);
  void SetValue(int16_t value) override;
};

// The Paper page (help 200, title string 1053): template 2000 with the
// photo paper group for the PCL XL device, 15001 for the PCL 5 device; no
// page for another device.
GPropertyPage* BuildPaperPage(PROPSHEETPAGEW* entry, GUIContext* context, MPersistentObject* device,
                              int32_t withHelp);
