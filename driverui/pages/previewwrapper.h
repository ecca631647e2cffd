// The page preview on the document tabs and the Watermark Details dialog:
// an owner-drawn button that paints the sheet from the current settings; a
// click on the sheet turns the orientation, one on the label its units.
#pragma once

#include <cstdint>

#include "driverui/pages/previewpaint.h"
#include "driverui/pages/wrapper.h"

class GPreviewFeature;

class GPreviewWrapper : public GWrapper {
 public:
  static const GControlPair kControls[];  // 1070

  // Owns the feature.
  explicit GPreviewWrapper(GPreviewFeature* feature, const GControlPair* controls = kControls);
  ~GPreviewWrapper() override;
  void Update(int32_t force) override;
  int32_t OnCommand(UINT message, WPARAM wParam, LPARAM lParam) override;
  void InitControls() override;
  void Refresh(int32_t force) override;
  void Store() override {}
  void UpdateState() override;

  // The reference size: the larger side of two Letter pages side by side.
  int32_t Reference() const { return fReference; }
  // The hit areas of the last paint, in the control's pixels.
  const GPreviewHitAreas& HitAreas() const { return fHits; }

 private:
  GPreviewFeature* Preview() const;
  bool Locked() const;
  // The cursor's point in the control's client pixels.
  POINT CursorInControl() const;
  GPreviewInputs fInputs;
  GPreviewHitAreas fHits;
  int32_t fReference = 0;
  void* fHand = nullptr;
};

// A preview wrapper with its own model over 1070, as the tabs add it.
GPreviewWrapper* NewPreviewWrapper(GUIContext* context);
