// The "Print Task Quick Sets" group of every document page: a combo box of
// the saved Quick Sets with Save and Delete. All selectors of a sheet share
// one state, so that every page shows the same choice.
#pragma once

#include <cstdint>
#include <string>

#include "driverui/pages/listcontrols.h"
#include "driverui/pages/wrapper.h"

class GQuickSetFeature;

struct GQuickSetSelectorState {
  // 0 the default entry, 1 a saved Quick Set that the settings match, 2
  // changed settings (the placeholder shows), 3 typing over the chosen
  // name, 4 typing a new name.
  uint16_t mode = 0;
  uint16_t saveTextId = 0;
  uint32_t needsStart = 1;
  std::u16string typed;
  std::u16string defaultEntry;  // " Default Print Settings"
  std::u16string placeholder;   // "Type new Quick Set name here"
  uint16_t users = 0;
};

class GQuickSetSelector : public GWrapper {
 public:
  // Combo 1011, Save 1012, Delete 1014, the group 1010.
  static const GControlPair kControls[];
  static constexpr uint32_t kNameLimit = 40;

  // Takes the feature.
  explicit GQuickSetSelector(GQuickSetFeature* feature, const GControlPair* controls = kControls);
  ~GQuickSetSelector() override;

  int32_t OnCommand(UINT message, WPARAM wParam, LPARAM lParam) override;
  void InitControls() override;
  void Refresh(int32_t force) override;
  void Store() override {}
  void UpdateState() override;

  virtual int32_t SaveQuickSet();
  virtual void DeleteQuickSet();
  virtual int32_t SaveTypedName();
  virtual void FillList();
  virtual void SetSaveText(uint16_t id);
  virtual void EnterDefaultMode();   // 0
  virtual void EnterChosenMode();    // 1
  virtual void EnterRenamingMode();  // 3
  virtual void EnterNamingMode();    // 4
  virtual void EnterModifiedMode();  // 2

  uint16_t Mode() const { return fState->mode; }
  const GQuickSetSelectorState& State() const { return *fState; }
  // The button the selector last made the default one (Enter presses it).
  int DefaultButton() const { return fDefaultButton; }

 private:
  GQuickSetFeature* QuickSets() const;
  void SetMode(uint16_t mode);
  void MakeDefault(int id);
  void PlainStyle(int id);
  void FocusCombo();
  // The name dialog; false when the user cancels it.
  bool AskName(std::u16string* name);
  // An existing name: 0 to stop (with the focus in the combo), 1 to go on.
  int32_t ConfirmReplace(const std::u16string& name);

  GQuickSetSelectorState* fState;
  GComboBoxControl fCombo;
  int fDefaultButton = 0;
};
