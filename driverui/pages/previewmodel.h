// The page preview's model: what the sheet looks like from the current
// settings (layout, paper, fit, colour treatments, two-sided binding and
// the watermark), and the two things a click on the preview changes.
#pragma once

#include <cstdint>
#include <string>

#include "driverui/pages/feature.h"

class GDuplexFeature;
class GOrientationFeature;
class GPaperSizeFeature;
class GWatermarkEditFeature;

struct GPreviewInputs {
  int16_t pagesPerSheet = 1;
  int16_t pageOrder = 0;
  bool borders = false;
  int16_t bookletSheet = 0;  // 0 without a booklet
  int16_t bookletBinding = 0;
  int16_t orientation = 0;
  int32_t paperWidth = 0, paperHeight = 0;
  int32_t targetWidth = 0, targetHeight = 0;
  bool fit = false;
  bool scaleToFit = false;
  int16_t scale = 100;
  bool grey = false, economy = false, negative = false, mirror = false;
  bool staple = false, binder = false, envelope = false;
  int16_t twoSided = 0;
  bool firstPageOnly = false;
  bool bookletMaker = false;
  std::u16string watermarkName;
  std::u16string label;
};

class GPreviewFeature : public GFeature {
 public:
  // Opens the watermark editing state, so the defaults exist from the start.
  explicit GPreviewFeature(GUIContext* context);
  ~GPreviewFeature() override;

  int16_t GetState() override { return 0; }
  int32_t HasChanged();

  // Reads the preview resolution again (the wrapper's InitControls does).
  void ReadResolution();
  int16_t Resolution() const { return fResolution; }
  // The size of a medium at the current orientation and the preview
  // resolution; false when the medium is unknown.
  bool MediaSize(int16_t paperId, int32_t* width, int32_t* height);
  // The current paper's size, Letter's when the paper is unknown.
  void PaperSize(int32_t* width, int32_t* height);
  GPreviewInputs Inputs();

  void ToggleOrientation();
  void ToggleUnits();

  GDuplexFeature* Duplex() const { return fDuplex; }
  GOrientationFeature* Orientation() const { return fOrientation; }
  GPaperSizeFeature* Paper() const { return fPaper; }
  GWatermarkEditFeature* Watermark() const { return fWatermark; }

 private:
  int16_t Setting(uint32_t key);
  GDuplexFeature* fDuplex;
  GOrientationFeature* fOrientation;
  GPaperSizeFeature* fPaper;
  GWatermarkEditFeature* fWatermark;
  int16_t fResolution;
};
