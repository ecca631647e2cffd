// The page preview's painting: the sheet and its logical pages laid out in
// the logical units of an isotropic mapping, then drawn with a dummy
// document (text lines, a picture, a bar chart), the watermark, cell
// numbers, binding, staple and binder marks and the paper label.
#pragma once

#include <cstdint>
#include <vector>

#include "driverui/pages/previewmodel.h"
#include "platform/win32/gdi/screen.h"

class GPreviewFeature;

// Where the preview draws, in logical units of its isotropic mapping.
struct GPreviewLayout {
  int32_t extent = 0;  // the window extent both ways; 0: nothing but the face
  int32_t unit = 1;    // logical units in one device pixel
  RECT page{0, 0, 0, 0}, sheet{0, 0, 0, 0};
  int32_t margin = 0, cellMargin = 0, pitch = 0;
  int32_t scale = 100;
  bool sameSize = false;
  int32_t rows = 0, columns = 0;
  std::vector<RECT> cells;  // in visiting order; none for a sheet with a zero side
};

// The mapping, the page, the sheet and the cells for an item of that size
// in pixels. `in` already holds the booklet sheet's size and two pages.
GPreviewLayout LayOutPreview(const GPreviewInputs& in, int32_t reference, int32_t width,
                             int32_t height);

// The colour treatments of the drawing: negative, then economy.
COLORREF TreatPreviewColour(COLORREF colour, bool negative, bool economy);

// The watermark's colour from its shade and stored colour.
COLORREF PreviewWatermarkColour(int16_t shade, int16_t red, int16_t green, int16_t blue, bool grey);

// The cursor-and-click areas of a paint, in device pixels of the item.
struct GPreviewHitAreas {
  RECT sheet{0, 0, 0, 0};
  RECT label{0, 0, 0, 0};
};

// Paints the preview of the feature's current settings into an owner-drawn
// item (its left and top at 0).
GPreviewHitAreas PaintPreview(GPreviewFeature* feature, int32_t reference, HDC dc, const RECT& item,
                              bool focus);
