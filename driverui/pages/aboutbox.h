// The "About This Driver" box (dialog 11520) and the two buttons that open
// it: the version, the model texts, the printer's driver extensions and how
// the printer was last configured.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "driverui/pages/feature.h"
#include "driverui/pages/wrapper.h"

class GAboutFeature : public GFeature {
 public:
  static constexpr uint16_t kAboutBox = 11520;

  using GFeature::GFeature;
  // The four lines and the separator of every named record of list 987.
  void CollectExtensionLines();
  // Automatic configuration, administrator preferences, the last
  // configuration and its kind.
  void CollectStatusLines();
  // Collects both lists and runs the box modally over the parent.
  INT_PTR ShowAboutBox(HWND parent, uint16_t dialogId);
  static INT_PTR AboutBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  const std::vector<std::u16string>& ExtensionLines() const { return fExtensionLines; }
  const std::vector<std::u16string>& StatusLines() const { return fStatusLines; }

 private:
  std::u16string PrinterString(const char16_t* name);
  void InitBox(HWND window);

  std::vector<std::u16string> fExtensionLines;
  std::vector<std::u16string> fStatusLines;
};

// The Basics tab's "A&bout..." push button.
class GAboutButtonWrapper : public GWrapper {
 public:
  static const GControlPair kControls[];  // 1050

  explicit GAboutButtonWrapper(GAboutFeature* feature, const GControlPair* controls = kControls);
  ~GAboutButtonWrapper() override;
  int32_t OnCommand(UINT message, WPARAM wParam, LPARAM lParam) override;
  void Refresh(int32_t) override {}
  void Store() override {}
  void UpdateState() override;
};

// The owner-drawn about button every tab carries.
class GAboutIconWrapper : public GWrapper {
 public:
  static const GControlPair kControls[];  // 11525

  explicit GAboutIconWrapper(GAboutFeature* feature, const GControlPair* controls = kControls);
  ~GAboutIconWrapper() override;
  int32_t OnCommand(UINT message, WPARAM wParam, LPARAM lParam) override;
  void Refresh(int32_t) override {}
  void Store() override {}
  void UpdateState() override {}
};
