// The Finishing tab: two-sided printing, Preserve Layout, booklets and
// pages per sheet inside the Document Options group, and the builder that
// puts the tab together. The feature list combo and the inverted check box
// serve other tabs too.
#pragma once

#include <cstdint>
#include <vector>

#include "driverui/pages/feature.h"
#include "driverui/pages/listcontrols.h"
#include "driverui/pages/wrapper.h"

struct PROPSHEETPAGEW;
class GPropertyPage;
class MPersistentObject;

// The constraint states and messages of the tab (in composite 283).
inline constexpr uint32_t kDuplexState = 0x4000001C;
inline constexpr uint32_t kDuplexMessage = 0x4000001D;
inline constexpr uint32_t kDocOptionsState = 0x4000001F;
inline constexpr uint32_t kPagesPerSheetState = 0x40000028;
inline constexpr uint32_t kPagesPerSheetMessage = 0x40000029;
inline constexpr uint32_t kBookletState = 0x4000002E;
inline constexpr uint32_t kBookletMessage = 0x4000002F;

// The layout count (string 11051, "4" untranslated); 4 when it cannot be read.
int32_t LayoutCount();

// The Document Options group box, whose top edge follows the accessories.
class GDocOptionsGroupFeature : public GFeature {
 public:
  using GFeature::GFeature;
  // The group's top edge in dialog units: 46, 157 or 118.
  int32_t TopEdge();
};

class GDocOptionsGroupWrapper : public GWrapper {
 public:
  static const GControlPair kControls[];  // 3010
  explicit GDocOptionsGroupWrapper(GDocOptionsGroupFeature* feature,
                                   const GControlPair* controls = kControls);
  ~GDocOptionsGroupWrapper() override;
  void Refresh(int32_t) override {}
  void Store() override {}
  void UpdateState() override;
};

// Automatic two-sided scaling (983); hidden without a two-sided unit.
class GPreserveLayoutFeature : public GValueFeature {
 public:
  explicit GPreserveLayoutFeature(GUIContext* context);
  int16_t GetState() override;
};

// A check box that shows the inverse of its feature's value 1.
class GInverseCheckWrapper : public GWrapper {
 public:
  static const GControlPair kPreserveLayout[];  // 3047
  GInverseCheckWrapper(GValueFeature* feature, const GControlPair* controls);
  ~GInverseCheckWrapper() override;
  int32_t OnCommand(UINT message, WPARAM wParam, LPARAM lParam) override;
  void Refresh(int32_t force) override;
  void Store() override;
  void UpdateState() override;
};

// Booklet printing (279 binding, 280 sheet); its value is an item number.
class GBookletFeature : public GValueFeature {
 public:
  static constexpr int16_t kItemCount = 15;

  explicit GBookletFeature(GUIContext* context);
  int16_t GetState() override;
  int32_t HasChanged() override;
  int16_t GetValue() override;
  void SetValue(int16_t item) override;

  // The items the printer offers for the current paper, item 0 first.
  std::vector<int16_t> Items();
  // Both large media (21 and 22) are in the printer's media pool.
  bool HasLargeSheets();
  static uint32_t ItemText(int16_t item);

 private:
  // The printer's booklet entry of the current paper, or none.
  class GBookletComposite* TableEntry(bool* hasTable);
};

class GBookletWrapper : public GWrapper {
 public:
  static const GControlPair kControls[];  // 3024 label, 3025 combo
  explicit GBookletWrapper(GBookletFeature* feature, const GControlPair* controls = kControls);
  ~GBookletWrapper() override;
  int32_t OnCommand(UINT message, WPARAM wParam, LPARAM lParam) override;
  void InitControls() override;
  void Refresh(int32_t force) override;
  void Store() override;
  void UpdateState() override;

 private:
  void Fill();
  GBookletFeature* Booklet() const { return static_cast<GBookletFeature*>(fFeature); }
  GComboBoxControl fCombo;
};

// Two-sided printing (253). The wrapper sees 0 off, 1 both sides and 2
// flip pages up; what is stored depends on the orientation.
class GDuplexFeature : public GValueFeature {
 public:
  explicit GDuplexFeature(GUIContext* context);
  ~GDuplexFeature() override;
  int16_t GetState() override;
  int32_t HasChanged() override;
  int16_t GetValue() override;
  void SetValue(int16_t value) override;
  GBookletFeature* Booklet() const { return fBooklet; }

 private:
  bool Portrait();
  GBookletFeature* fBooklet;
};

class GDuplexWrapper : public GWrapper {
 public:
  static const GControlPair kControls[];  // 3011, 3012
  explicit GDuplexWrapper(GDuplexFeature* feature, const GControlPair* controls = kControls);
  ~GDuplexWrapper() override;
  int32_t OnCommand(UINT message, WPARAM wParam, LPARAM lParam) override;
  void Refresh(int32_t force) override;
  void Store() override;
  void UpdateState() override;

 private:
  GDuplexFeature* Duplex() const { return static_cast<GDuplexFeature*>(fFeature); }
};

// Pages per sheet (266), page borders (267) and page order (268) of the
// layout composite 329.
class GPagesPerSheetFeature : public GValueFeature {
 public:
  explicit GPagesPerSheetFeature(GUIContext* context);
  int16_t GetState() override;
  int32_t HasChanged() override;
  int16_t GetValue() override;
  void SetValue(int16_t value) override;

  bool Borders();
  void SetBorders(bool on);
  int16_t Order();
  void SetOrder(int16_t order);

  // 1, 2, 4, 6, 9 or 16: the count the typed number stands for.
  static int16_t Normalise(int64_t count);
  // The next count up or down, wrapping from 16 to 1 and back.
  static int16_t Step(int16_t count, bool up);

 private:
  int16_t Layout(uint32_t key);
  void SetLayout(uint32_t key, int16_t value);
};

class GPagesPerSheetWrapper : public GWrapper {
 public:
  // Edit 3015, spin 3016, label 3017, borders 3019, order label 3040, order 3041.
  static const GControlPair kControls[];
  explicit GPagesPerSheetWrapper(GPagesPerSheetFeature* feature,
                                 const GControlPair* controls = kControls);
  ~GPagesPerSheetWrapper() override;
  int32_t OnCommand(UINT message, WPARAM wParam, LPARAM lParam) override;
  void InitControls() override;
  void Refresh(int32_t force) override;
  void Store() override;
  void UpdateState() override;

 private:
  GPagesPerSheetFeature* Pages() const { return static_cast<GPagesPerSheetFeature*>(fFeature); }
  void EnableOptions(bool on);
  GComboBoxControl fOrder;
};

// A value feature that lists its own items, for GFeatureListWrapper.
class GListFeature : public GValueFeature {
 public:
  using GValueFeature::GValueFeature;
  // Adds every item with its value as item data.
  virtual void AddItems(GComboBoxControl* combo) = 0;
};

// A combo box filled by its feature; no selection stores 7.
class GFeatureListWrapper : public GWrapper {
 public:
  GFeatureListWrapper(GListFeature* feature, const GControlPair* controls);
  ~GFeatureListWrapper() override;
  int32_t OnCommand(UINT message, WPARAM wParam, LPARAM lParam) override;
  void InitControls() override;
  void Refresh(int32_t force) override;
  void Store() override;
  void UpdateState() override;

 private:
  void Fill();
  GListFeature* List() const { return static_cast<GListFeature*>(fFeature); }
  GComboBoxControl fCombo;
};

// The Finishing page of the document sheet (template 3000, help 300): its
// tab title (string 1051) goes into the entry's page record.
// The device node (the configuration's page-description device) is not
// read by this tab.
GPropertyPage* BuildFinishingPage(PROPSHEETPAGEW* entry, GUIContext* context,
                                  MPersistentObject* device, int32_t flags);
