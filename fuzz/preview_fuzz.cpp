// Fuzz target: the page preview painted from whatever the stored settings
// hold. The input sets the preview's settings (pages per sheet, order,
// borders, booklet and its sheet, orientation, paper and fit target, fit,
// scale, colour treatments, staple and binder marks, two-sided, first page
// only, the selected watermark) to values of a list with the extremes,
// removes some of them or the watermark's attributes, and paints at item
// sizes from 0 x 0 up, with and without focus, then clicks the sheet.
// Input: width:u8 height:u8 flags:u8, then pairs of op:u8 arg:u8.
#include <cstddef>
#include <cstdint>
#include <string>

#include "driverui/pages/previewmodel.h"
#include "driverui/pages/previewpaint.h"
#include "driverui/pages/uicontext.h"
#include "driverui/pages/watermarks.h"
#include "framework/object/persist/composite.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/attributecomposite.h"
#include "framework/object/settings/settingkeys.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/gdi/screendraw.h"
#include "platform/win32/window/controls.h"
#include "testing/devmodetest.h"
#include "testing/previewmedia.h"

namespace {

constexpr uint32_t kKeys[] = {266, 268, 267, 279, 280, 265, 260, 272, 270, 271, 269, 296,
                              252, 576, 575, 278, 612, 308, 245, 253, 382, 982, 248};
constexpr int16_t kValues[] = {0,   1,  2,   3,  4,  6,  7,   9,   16, 21,    22,     23, 90, 180,
                               270, 99, 400, 25, -1, 11, 100, 200, 5,  32767, -32768, 8,  50, 1000};
const char* const kNames[] = {"", "Confidential", "Draft", "SAMPLE", "missing"};
constexpr uint32_t kWatermarkKeys[] = {385, 386, 387, 388, 390, 393, 394, 398, 399, 400, 403};

// The composite a key lives in: the layout's own, else the tree's root.
MPersistentObject* Home(MPersistentObject* tree, uint32_t key) {
  if (key != kvkeys::kNUp && key != kvkeys::kNUpBorders && key != kvkeys::kNUpPageOrder)
    return tree;
  uint32_t layoutKey = kvkeys::kLayout;
  MPersistentObject* layout = tree->FindByKey(&layoutKey);
  if (!layout) tree->AddChild(layout = new GAttributeComposite(&layoutKey));
  return layout;
}

void Remove(MPersistentObject* tree, uint32_t key) {
  if (MPersistentObject* found = tree->FindByKey(&key)) StoreRelease(tree->RemoveDescendant(found));
}

void SetValue(MPersistentObject* tree, uint32_t key, int16_t value) {
  Remove(tree, key);
  Home(tree, key)->AddChild(new GValueAttribute(value, &key));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  // Item sides from 0 up; the larger ones stay within a few hundred pixels.
  const int width = data[0] * 3 / 2, height = data[1] * 3 / 2;
  const uint8_t flags = data[2];
  TestStore store;
  kvtest::AddPreviewMedia(store.fConfiguration);
  MPersistentObject* tree = store.CreateDefaultSettings();
  uint32_t key = kvkeys::kWatermarkSelected;
  if (!tree->FindByKey(&key)) tree->AddChild(new GStringAttribute("", &key));
  PageExtensionRecord record;
  record.printer = &store;
  record.currentSettings = tree;
  record.printerName = u"Corvid";
  record.lockWord = (flags & 1) ? 1 : 0;
  {
    GUIContext context(&record);
    GPreviewFeature preview(&context);  // opens the editing state: the defaults
    for (size_t pos = 3; pos + 2 <= size; pos += 2) {
      const uint8_t op = data[pos], arg = data[pos + 1];
      const uint32_t target = kKeys[arg % std::size(kKeys)];
      switch (op & 3) {
        case 0:
          SetValue(tree, target, kValues[(op >> 2) % std::size(kValues)]);
          break;
        case 1:
          Remove(tree, target);
          break;
        case 2:
          context.Settings().SetString(kvkeys::kWatermarkSelected,
                                       KvFromUtf8(kNames[(op >> 2) % std::size(kNames)]));
          break;
        default:
          // An attribute missing from every watermark record.
          for (MPersistentObject* r : WatermarkRecords(&context)) {
            uint32_t k = kWatermarkKeys[arg % std::size(kWatermarkKeys)];
            if (MPersistentObject* found = r->FindByKey(&k))
              StoreRelease(r->RemoveDescendant(found));
          }
          preview.Watermark()->SetMode(static_cast<int16_t>((op >> 2) % 5));
          break;
      }
    }
    HWND item =
        CreateWindowExW(0, u"Button", u"", 0, 0, 0, width, height, nullptr, 0, nullptr, nullptr);
    SetWindowPos(item, nullptr, 0, 0, width, height, SWP_NOZORDER);
    HDC dc = GetDC(item);
    int32_t w = 0, h = 0;
    preview.MediaSize(1, &w, &h);
    const RECT area{0, 0, width, height};
    const GPreviewHitAreas hits = PaintPreview(
        &preview, w < h ? std::max(h, 2 * w) : std::max(2 * h, w), dc, area, (flags & 2) != 0);
    ReleaseDC(item, dc);
    if (hits.sheet.right > width + 1 || hits.sheet.bottom > height + 1) std::abort();
    if (flags & 4) preview.ToggleOrientation();
    if (flags & 8) preview.ToggleUnits();
    DestroyWindow(item);
    kvwin::ResetWindowSurfaces();
  }
  StoreRelease(record.currentSettings);
  return 0;
}
