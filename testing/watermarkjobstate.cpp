/*
 * Supplies a token font and a diamond-shaped watermark command, counting the requests and keeping
 * the last height, text and colour. The font is the address of a private member, so nothing is
 * allocated for it. The command takes its corners from DiamondFor(), which a test can call itself
 * to learn where the ink should land.
 */
#include "testing/watermarkjobstate.h"

#include "framework/object/paper/mediapool.h"
#include "framework/pipeline/filters/watermarkfilter.h"
#include "framework/pipeline/graphics/shapes.h"
#include "framework/pipeline/gstate/brushpen.h"
#include "framework/pipeline/gstate/color.h"
#include "framework/pipeline/gstate/graphicbundle.h"
#include "framework/pipeline/gstate/rasterop.h"

void* WatermarkJobState::CreateWatermarkFont(const void* description, const void*,
                                             uint32_t* value) {
  ++fontsMade;
  lastHeight = static_cast<const GWatermarkFontDescription*>(description)->height;
  if (value) *value = 77;
  return &fToken;
}

void WatermarkJobState::ReleaseWatermarkFont(void* font) {
  // Another pointer is not counted, so a test can compare this with fontsMade.
  if (font == &fToken) ++fontsReleased;
}

std::vector<std::pair<int16_t, int16_t>> WatermarkJobState::DiamondFor(const GMedia& medium) {
  GSize16 area = medium.GetImageableSize();
  // An area of 4800 by 6400 has its centre at (2400, 3200), which puts the top corner at (2400,
  // 2800) and the right one at (2800, 3200).
  auto cx = static_cast<int16_t>(area.cx / 2), cy = static_cast<int16_t>(area.cy / 2);
  return {{cx, int16_t(cy - kRadius)},
          {int16_t(cx + kRadius), cy},
          {cx, int16_t(cy + kRadius)},
          {int16_t(cx - kRadius), cy}};
}

GCountedPtr WatermarkJobState::CreateWatermarkCommand(RWWString text, void*, uint32_t,
                                                      const GRGBColor& color, GMedia* medium,
                                                      uint32_t) {
  ++commandsMade;
  lastText = text;
  lastColor = color;
  std::vector<GShortPoint> corners;
  for (auto [x, y] : DiamondFor(*medium)) corners.push_back(GShortPoint{x, y});
  GPointList points{corners.data(), static_cast<uint32_t>(corners.size()), 1};
  auto* bundle = new GGraphicBundle();
  bundle->StoreBrush(new GBrush(new GColorPaint(new GRGBColor(color)), nullptr));
  // Without a pen the outline adds no ink beyond the corners.
  bundle->StorePen(new GNoPen(nullptr));
  bundle->StoreRasterOperation(new GRasterOperation(0xF0, 0, nullptr));
  return GCountedPtr(new GPolygonGraphic(points, bundle, nullptr));
}
