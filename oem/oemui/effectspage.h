// The Effects page: watermarks and scaling; it holds a copy of the effects
// group. A member of COemUI; the sheet assembly wires it (see pagebase.h).
#pragma once

#include "oem/oemui/pagebase.h"

class CEffectsPage : public CPageBase {
 public:
  static constexpr UINT kTitleId = 812;
  CEffectsPage();

  // The shared objects the page paints and reads with, given before the
  // page is added to the sheet.
  void Initialize(CPreview* preview, CFeatureRules* rules, PrinterContext* printer);
  // Whether the page's watermark list changed during the sheet, and the
  // pool's save; the page without lists of its own has nothing to save.
  BOOL WatermarkListChanged() const { return FALSE; }
  void SaveWatermarkPool() {}
  // Frees the page's lists at the sheet's end.
  void FreeLists() {}

  CPreview* preview = nullptr;
  CFeatureRules* featureRules = nullptr;
  PrinterContext* printerContext = nullptr;
};
