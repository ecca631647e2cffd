// The Effects page: watermarks and scaling; it holds a copy of the effects
// group. A member of COemUI; the sheet assembly wires it (see pagebase.h).
#pragma once

#include "oem/oemui/pagebase.h"
#include "oem/oemui/watermarkeditor.h"

class CEffectsPage : public CPageBase {
 public:
  static constexpr UINT kTitleId = 812;
  CEffectsPage();

  // The shared objects the page paints and reads with, given before the
  // page is added to the sheet.
  void Initialize(CPreview* preview, CFeatureRules* rules, PrinterContext* printer);
  // Whether the page's watermark list changed during the sheet, and the
  // pool's save.
  BOOL WatermarkListChanged() const { return FALSE; }
  void SaveWatermarkPool() {}
  // Frees the page's lists at the sheet's end.
  void FreeLists() { FreeWatermarks(); }

  // The page's watermark list (effectswatermarks.cpp).
  // Loads the pool into the list (the none entry from the stored one, or
  // the built-in entries when nothing loads) and saves it back.
  void LoadWatermarks(OemPrivateDevmode* devmode, OEMCUIPPARAM* param, BOOL restricted,
                      HMODULE strings);
  // The working device mode's watermark becomes the none entry when the
  // list has no entry of its name.
  void ResetMissingWatermark(OemPrivateDevmode* working, const PrinterContext* context);
  void FillWatermarkCombo(HWND combo);
  int FindWatermarkComboIndex(HWND combo, const std::u16string& name) const;
  void ApplySelectedWatermark(HWND combo, OemPrivateDevmode* working);
  void UpdateDiagonalAngles(const PrinterContext* context);
  void FreeWatermarks() { fWatermarks.FreeLists(); }
  CWatermarkEditor& Watermarks() { return fWatermarks; }

  CPreview* preview = nullptr;
  CFeatureRules* featureRules = nullptr;
  PrinterContext* printerContext = nullptr;

 private:
  CWatermarkEditor fWatermarks;
};
