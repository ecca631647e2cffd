// The feature-tip indicator: a small owner-drawn button beside a control
// that shows when a rule has disabled the control or has a tip for it, and
// tells the rule's explanation in a "Feature Tip" box when clicked.
#pragma once

#include <cstdint>

#include "driverui/pages/feature.h"
#include "driverui/pages/wrapper.h"

class GFeatureTipFeature : public GFeature {
 public:
  // The message id that keeps the indicator hidden beside a disabled control.
  static constexpr uint16_t kSilentMessage = 11902;

  GFeatureTipFeature(GUIContext* context, uint32_t stateKey, uint32_t messageKey)
      : GFeature(context), fStateKey(stateKey), fMessageKey(messageKey) {}
  // 0 (shown) or 2 (hidden) for the button.
  int16_t GetState() override;
  // The message id of the pair; 0 when absent.
  int16_t GetMessage();

 private:
  uint32_t fStateKey;
  uint32_t fMessageKey;
};

class GFeatureTipWrapper : public GWrapper {
 public:
  static constexpr uint16_t kFirstFace = 11280;  // style 0; style 1 from 11282
  static constexpr uint16_t kHandCursor = 11270;
  static constexpr uint32_t kCaption = 11901;
  // The Paper tab's indicator that also opens its details (2063).
  static constexpr uint16_t kDetailsButton = 13713;
  static constexpr uint16_t kDetailsCommand = 2063;

  // Takes the feature.
  GFeatureTipWrapper(GFeatureTipFeature* feature, const GControlPair* controls, int32_t style);
  ~GFeatureTipWrapper() override;
  int32_t OnCommand(UINT message, WPARAM wParam, LPARAM lParam) override;
  void InitControls() override;
  void Refresh(int32_t) override {}
  void Store() override {}
  void UpdateState() override;

 private:
  GFeatureTipFeature* Tip() const { return static_cast<GFeatureTipFeature*>(fFeature); }

  int32_t fStyle;
  void* fHand = nullptr;
};
