// The Custom Paper Size dialog (template 8000) and the "Custo&m..." button
// of the Paper tab that opens it: the name combo with its Save, Rename and
// Delete button, the width and height edits with their arrows, and the
// unit button.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "driverui/pages/gdialog.h"
#include "driverui/pages/listcontrols.h"
#include "driverui/pages/wrapper.h"

class GCustomPaperFeature;

// The action button's states, by the string id of its caption.
inline constexpr uint16_t kCustomSaveState = 11026;
inline constexpr uint16_t kCustomRenameState = 11027;
inline constexpr uint16_t kCustomDeleteState = 11028;

class GCustomPaperNameWrapper : public GWrapper {
 public:
  static const GControlPair kControls[];  // 2050, 2051, Close 8, the group 2049
  explicit GCustomPaperNameWrapper(GCustomPaperFeature* feature);
  int32_t OnCommand(UINT message, WPARAM wParam, LPARAM lParam) override;
  void InitControls() override;
  void Refresh(int32_t force) override;
  void Store() override;
  void UpdateState() override;
  // Stops (0) at a built-in form with the scratch's name, else 1.
  static int32_t MediaNameCallback(int32_t position, int16_t paperId, const char16_t* formName,
                                   void* user);
  uint16_t State() const { return fState; }

 private:
  GCustomPaperFeature* Custom() const;
  void SetState(uint16_t state);
  void FillList();
  std::string EditName();
  void Act();
  bool Refuse(uint16_t textId, UINT style);

  GComboBoxControl fCombo;
  uint16_t fState = kCustomSaveState;
  std::string fRemembered;  // the stored name while renaming
};

// The width edit; the height wrapper is the same over the other dimension.
class GCustomWidthWrapper : public GWrapper {
 public:
  static const GControlPair kControls[];
  explicit GCustomWidthWrapper(GCustomPaperFeature* feature,
                               const GControlPair* controls = kControls, bool height = false);
  int32_t OnCommand(UINT message, WPARAM wParam, LPARAM lParam) override;
  void InitControls() override;
  void Refresh(int32_t force) override;
  void Store() override;
  void UpdateState() override;

 private:
  GCustomPaperFeature* Custom() const;
  uint32_t Value();
  void Put(uint32_t value);
  void Show();
  bool fHeight;
};

class GCustomHeightWrapper : public GCustomWidthWrapper {
 public:
  static const GControlPair kControls[];
  explicit GCustomHeightWrapper(GCustomPaperFeature* feature)
      : GCustomWidthWrapper(feature, kControls, true) {}
};

class GCustomUnitsWrapper : public GWrapper {
 public:
  static const GControlPair kControls[];  // 2052
  explicit GCustomUnitsWrapper(GCustomPaperFeature* feature);
  int32_t OnCommand(UINT message, WPARAM wParam, LPARAM lParam) override;
  void Refresh(int32_t force) override;
  void Store() override {}
  void UpdateState() override;

 private:
  GCustomPaperFeature* Custom() const;
};

// Template 8000 with the four wrappers over one custom size feature,
// which the dialog owns.
class GCustomPaperDialog : public GModalDialog {
 public:
  static constexpr uint16_t kTemplate = 8000;
  static constexpr uint16_t kHelp = 219;
  explicit GCustomPaperDialog(GUIContext* context);
  ~GCustomPaperDialog() override;
  GCustomPaperFeature* Feature() const { return fFeature.get(); }

 private:
  std::unique_ptr<GCustomPaperFeature> fFeature;
};

// "Custo&m..." (2016) of the Paper tab: loads the scratch from the current
// size and runs the dialog without a snapshot, so its changes stay.
class GCustomPaperButtonWrapper : public GWrapper {
 public:
  static const GControlPair kControls[];
  static constexpr uint32_t kStateKey = 0x40000049;
  // Takes the feature.
  explicit GCustomPaperButtonWrapper(GCustomPaperFeature* feature);
  ~GCustomPaperButtonWrapper() override;
  int32_t OnCommand(UINT message, WPARAM wParam, LPARAM lParam) override;
  void Refresh(int32_t) override {}
  void Store() override {}
  void UpdateState() override;
  GCustomPaperDialog* Dialog() const { return fDialogObject.get(); }

 private:
  GCustomPaperFeature* Custom() const;
  std::unique_ptr<GCustomPaperDialog> fDialogObject;
};
