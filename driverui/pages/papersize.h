// The paper size choice of the Paper tab: the sizes the printer can take
// (the spooler's forms that fit and that a tray carries), the switch to
// "print document on" for a size outside the printable range and back,
// and the size text under the combo in inches or millimetres.
#pragma once

#include <cstdint>
#include <string>

#include "driverui/pages/feature.h"
#include "driverui/pages/listcontrols.h"
#include "driverui/pages/wrapper.h"
#include "framework/pipeline/store/setstore.h"

class GCustomPaperFeature;

// The user's regional settings under HKEY_CURRENT_USER "Control
// Panel\International": the decimal separator ("sDecimal", one character;
// "." when it cannot be read) and whether "iMeasure" is "1" (inches).
char16_t RegionalDecimalSeparator();
bool RegionalUnitIsInches();

class GPaperSizeFeature : public GValueFeature {
 public:
  explicit GPaperSizeFeature(GUIContext* context);

  int16_t GetState() override;            // hidden unless the first-page tab is 0
  void SetValue(int16_t value) override;  // with the out-of-range handling
  int32_t HasChanged() override;          // 260, 265, 285 or 264

  // The fitting forms (all of them when 915 is not 0); the callback answers 0 to stop.
  int32_t ListSizes(GFormCallback callback, void* user);
  // Larger than limit 17384 or smaller than limit 17385 in either
  // dimension; id 0 is the current size. False when a medium is unknown.
  bool IsOutOfRange(int16_t id);
  int16_t MapNamedSize(int16_t id);
  bool IsCarriedByTray(int16_t id);
  // "8.5 by 11 inches"; with the target flag the size that is printed on.
  // Empty when the size has no medium.
  std::u16string GetSizeText(bool target);
  void ToggleUnit();
  void SetValuePlain(int16_t id);

  int16_t RestoreSize() const { return fRestoreSize; }
  int16_t RestoreFlag() const { return fRestoreFlag; }

 private:
  int16_t Setting(uint32_t key);
  int16_t TargetFor(int16_t id);
  int16_t fRestoreSize = 0;
  int16_t fRestoreFlag = 0;
};

class GPaperSizeWrapper : public GWrapper {
 public:
  // Takes the paper size feature; the custom size feature only reports changes.
  GPaperSizeWrapper(GPaperSizeFeature* feature, GCustomPaperFeature* custom);
  ~GPaperSizeWrapper() override;

  void InitControls() override;
  int32_t OnCommand(UINT message, WPARAM wParam, LPARAM lParam) override;
  void Refresh(int32_t force) override;
  void Store() override;
  void UpdateState() override;

  void FillList();
  int32_t AddItem(int16_t paperId, const char16_t* formName);
  // The enumeration callback: AddItem of the wrapper given as user value.
  static int32_t MediaNameCallback(int32_t position, int16_t paperId, const char16_t* formName,
                                   void* user);

  static constexpr int kCombo = 2015;
  static constexpr int kSizeText = 2014;
  static constexpr int kLabel = 2013;
  static constexpr uint16_t kUnitCursor = 11270;

 private:
  GPaperSizeFeature* Paper() const;
  GCustomPaperFeature* fCustom;
  GComboBoxControl fCombo;
  void* fCursor = nullptr;  // the unit cursor
};
