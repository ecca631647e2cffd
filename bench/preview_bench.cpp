// The page preview painted as a tab shows it after every change: 16 pages
// per sheet with borders, a watermark on each and mirror, at the template's
// item size (105 x 105 dialog units, 210 x 210 pixels).
#include <benchmark/benchmark.h>

#include "driverui/pages/previewmodel.h"
#include "driverui/pages/previewpaint.h"
#include "driverui/pages/uicontext.h"
#include "platform/win32/gdi/screendraw.h"
#include "platform/win32/window/controls.h"
#include "testing/devmodetest.h"
#include "testing/previewmedia.h"

namespace {

// Builds a settings tree for the preview, wraps it in a UI context and repeatedly paints the
// resulting model into a window's device context. Settings go in by key, replacing an entry that
// already exists, and they must be in place before the context is built. Only the painting is
// timed.
void SetIn(MPersistentObject* parent, uint32_t key, int16_t value) {
  if (MPersistentObject* old = parent->FindByKey(&key)) StoreRelease(parent->RemoveDescendant(old));
  parent->AddChild(new GValueAttribute(value, &key));
}

void BM_PreviewSixteenUpMirrored(benchmark::State& state) {
  TestStore store;
  kvtest::AddPreviewMedia(store.fConfiguration);
  MPersistentObject* tree = store.CreateDefaultSettings();
  uint32_t key = kvkeys::kLayout;
  MPersistentObject* layout = tree->FindByKey(&key);
  // The default settings may lack this group, so it is created on demand before its values go in.
  if (!layout) tree->AddChild(layout = new GAttributeComposite(&key));
  SetIn(layout, kvkeys::kNUp, 16);
  SetIn(layout, kvkeys::kNUpBorders, 1);
  for (uint32_t k : {kvkeys::kPaperSize, kvkeys::kMirror}) SetIn(tree, k, 1);
  SetIn(tree, kvkeys::kScale, 100);
  key = kvkeys::kWatermarks;
  if (!tree->FindByKey(&key)) tree->AddChild(new GAttributeComposite(&key));
  key = kvkeys::kWatermarkSelected;
  // SetIn makes only 16-bit values, so the string setting repeats its remove-then-add steps by
  // hand.
  if (MPersistentObject* old = tree->FindByKey(&key)) StoreRelease(tree->RemoveDescendant(old));
  tree->AddChild(new GStringAttribute("Confidential", &key));
  PageExtensionRecord record;
  record.printer = &store;
  record.currentSettings = tree;
  record.printerName = u"Corvid";
  {
    // The inner scope destroys the preview and its context before the settings tree they were
    // built on is released.
    GUIContext context(&record);
    GPreviewFeature preview(&context);
    HWND item = CreateWindowExW(0, u"Button", u"", 0, 0, 0, 210, 210, nullptr, 0, nullptr, nullptr);
    SetWindowPos(item, nullptr, 0, 0, 210, 210, SWP_NOZORDER);
    HDC dc = GetDC(item);
    const RECT area{0, 0, 210, 210};
    for (auto _ : state) benchmark::DoNotOptimize(PaintPreview(&preview, 10200, dc, area, false));
    // The device context goes back while its window still exists, then the window is destroyed.
    ReleaseDC(item, dc);
    DestroyWindow(item);
    kvwin::ResetWindowSurfaces();
  }
  StoreRelease(record.currentSettings);
}
BENCHMARK(BM_PreviewSixteenUpMirrored)->Unit(benchmark::kMicrosecond);

}  // namespace
