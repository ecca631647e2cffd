// The Effects page: watermarks and scaling.
// A member of COemUI; its behaviour arrives with the sheets.
#pragma once

#include "oem/oemui/watermarkeditor.h"

struct OemPrivateDevmode;
struct PrinterContext;

class CEffectsPage {
 public:
  CEffectsPage() = default;
  CEffectsPage(const CEffectsPage&) = delete;
  CEffectsPage& operator=(const CEffectsPage&) = delete;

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

 private:
  CWatermarkEditor fWatermarks;
};
