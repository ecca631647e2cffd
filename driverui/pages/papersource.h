// The page groups of the Paper tab: all pages, or a first page, the other
// pages and a back cover, each with its own paper source and type. The tab
// strip above the size, source and type combos chooses the group they
// show and change.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "driverui/pages/checkbox.h"
#include "driverui/pages/feature.h"
#include "driverui/pages/listcontrols.h"
#include "driverui/pages/tabstrip.h"
#include "driverui/pages/wrapper.h"

// Settings of the page groups (document settings unless noted).
inline constexpr uint32_t kPaperTabKey = 0x40000054;  // in composite 283: tab 0, 1 or 2
inline constexpr uint32_t kPaperTabCount = 919;       // 3 offers the back cover
inline constexpr uint32_t kBackCover = 920;           // 0 none, 1 first-page source, 2 alternate
inline constexpr uint32_t kBackCoverSource = 921;
inline constexpr uint32_t kTypeNamedSources = 922;  // 1: sources named by paper type
inline constexpr uint32_t kLastSourceEntry = 923;
inline constexpr uint32_t kManualFeedTipShown = 926;
inline constexpr uint32_t kFirstSourceEntry = 931;  // mirrors the first tab's entry when present
inline constexpr uint32_t kBackCoverType = 973;
inline constexpr uint32_t kFurtherTypeNames = 701;  // further type names
inline constexpr uint32_t kTrayOrder = 1114;        // configuration: the source list's order

// Constraint states of the group.
inline constexpr uint32_t kSourceState = 0x400000CD;
inline constexpr uint32_t kFirstSourceState = 0x40000052;
inline constexpr uint32_t kOtherSourceState = 0x40000053;
inline constexpr uint32_t kTypeState = 0x400000CF;
inline constexpr uint32_t kTypeTipState = 0x40000097;
inline constexpr uint32_t kTypeTipMessage = 0x40000098;
inline constexpr uint32_t kBackCoverState = 0x400000A9;
inline constexpr uint32_t kDiffFirstState = 0x400000AF;

// The tray the manual-feed tip is shown for, and the source that lets the
// printer choose the tray by form.
inline constexpr int16_t kManualFeedTray = 6;
inline constexpr int16_t kSourceByForm = 19;

// The tab the page's source, type and size follow.
int16_t CurrentPaperTab(GUIContext* context);
// Whether the form-to-tray database (510) assigns any form.
bool HasFormTrayAssignments(GUIContext* context);

// One offered paper type: its display string and stored media key.
struct GMediaType {
  uint16_t stringId;
  const char* key;
};
// The types offered, in the combo's order.
const std::vector<GMediaType>& MediaTypes();
// The string id of a media key or of a type's display text; 0 when none.
uint16_t MediaTypeStringId(const std::u16string& stored);

class GDiffFirstTabsFeature : public GValueFeature {
 public:
  explicit GDiffFirstTabsFeature(GUIContext* context);
  void SetValue(int16_t value) override;
  int16_t GetValue() override;
  int32_t HasChanged() override;  // 264 or the tab
  int16_t GetTabCount();          // 919; 2 when absent
  bool IsDiffFirst();
  // With a back cover setting: none, and its source that of the first page.
  void ResetBackCover();
};

class GDiffFirstTabsWrapper : public GWrapper {
 public:
  static const GControlPair kControls[];  // strip 2010 and the frames 2011, 2012

  explicit GDiffFirstTabsWrapper(GDiffFirstTabsFeature* feature);
  ~GDiffFirstTabsWrapper() override;
  int32_t OnCommand(UINT message, WPARAM wParam, LPARAM lParam) override;
  void InitControls() override;
  void Refresh(int32_t force) override;
  void Store() override;
  void UpdateState() override {}

  const GTabStrip& Strip() const { return fStrip; }
  // The strip's subclass procedure: the arrow keys move between the tabs.
  static LRESULT TabProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

 private:
  GDiffFirstTabsFeature* Tabs() const { return static_cast<GDiffFirstTabsFeature*>(fFeature); }
  void Subclass(HWND strip);
  void Unsubclass();

  GTabStrip fStrip;
  HWND fStripWindow = nullptr;
};

// "&Use different paper for first page" (264).
class GDiffFirstFeature : public GValueFeature {
 public:
  // With the option off, the other pages follow the first page's source and type.
  explicit GDiffFirstFeature(GUIContext* context);
  void SetValue(int16_t value) override;
  int16_t GetState() override;  // hidden unless on the first tab
  void CopyToOtherPages();
};

class GDiffFirstWrapper : public GCheckBoxWrapper {
 public:
  static const GControlPair kControls[];  // 2022, the label 2023
  explicit GDiffFirstWrapper(GDiffFirstFeature* feature) : GCheckBoxWrapper(feature, kControls) {}
};

// The back cover (920): none, the first page's source and type, or an
// alternate source of its own.
class GBackCoverFeature : public GValueFeature {
 public:
  explicit GBackCoverFeature(GUIContext* context);
  void SetValue(int16_t value) override;
  int16_t GetState() override;    // shown on the back-cover tab only
  int32_t HasChanged() override;  // 264 or the tab
  // 921 := 258 and 973 := 261; unless forced only when the value is 1.
  void CopyFirstPage(bool force);
};

class GBackCoverWrapper : public GWrapper {
 public:
  // Radios 2056, 2057, 2058 and the labels 2059, 2060.
  static const GControlPair kControls[];
  explicit GBackCoverWrapper(GBackCoverFeature* feature);
  ~GBackCoverWrapper() override;
  int32_t OnCommand(UINT message, WPARAM wParam, LPARAM lParam) override;
  void InitControls() override;
  void Refresh(int32_t force) override;
  void Store() override;
  void UpdateState() override;

 private:
  GBackCoverFeature* Cover() const { return static_cast<GBackCoverFeature*>(fFeature); }
};

// The paper source of the current tab: a tray of an installed input
// device, or a source named by its paper type.
class GPaperSourceFeature : public GValueFeature {
 public:
  explicit GPaperSourceFeature(GUIContext* context);
  int16_t GetValue() override;
  int16_t GetState() override;
  int32_t HasChanged() override;
  // The trays offered, (tray id, name), in the order of list 1114 when the
  // configuration has it.
  std::vector<std::pair<int16_t, std::u16string>> ListTrays();
  // The user chose entry `entry` (a tray id or a type-named source's string
  // id) on the page window `owner`.
  void Choose(int32_t entry, HWND owner);
};

class GPaperSourceWrapper : public GWrapper {
 public:
  static const GControlPair kControls[];  // combo 2020, label 2019
  explicit GPaperSourceWrapper(GPaperSourceFeature* feature);
  ~GPaperSourceWrapper() override;
  int32_t OnCommand(UINT message, WPARAM wParam, LPARAM lParam) override;
  void InitControls() override;
  void Refresh(int32_t force) override;
  void Store() override;
  void UpdateState() override;

 private:
  GPaperSourceFeature* Source() const { return static_cast<GPaperSourceFeature*>(fFeature); }
  void Fill();
  GComboBoxControl fCombo;
};

// The paper type of the current tab, stored as a media key or a type name.
class GPaperTypeFeature : public GFeature {
 public:
  explicit GPaperTypeFeature(GUIContext* context) : GFeature(context) {}
  int16_t GetState() override;
  int32_t HasChanged();
  // The stored type of the tab, a media key shown as its text.
  std::u16string GetTypeText();
  void SetType(const std::u16string& text, uint16_t stringId);
  // A form-to-tray association holds the current form with this type.
  bool IsTypeAssignable(uint16_t stringId);
};

class GPaperTypeWrapper : public GWrapper {
 public:
  static const GControlPair kControls[];  // combo 2018, label 2017
  explicit GPaperTypeWrapper(GPaperTypeFeature* feature);
  ~GPaperTypeWrapper() override;
  int32_t OnCommand(UINT message, WPARAM wParam, LPARAM lParam) override;
  void InitControls() override;
  void Refresh(int32_t force) override;
  void Store() override;
  void UpdateState() override;

 private:
  GPaperTypeFeature* Type() const { return static_cast<GPaperTypeFeature*>(fFeature); }
  void Fill();
  GComboBoxControl fCombo;
};
