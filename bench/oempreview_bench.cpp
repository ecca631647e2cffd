// The plug-in's page preview repainted whole, as after every change on a
// tab: 16 pages a sheet with a watermark on each, staples and the
// two-sided marks; and a 5 x 5 poster with its watermark.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "oem/oemui/preview.h"
#include "platform/win32/gdi/screendraw.h"
#include "platform/win32/window/commctrl.h"

// Declared at global scope on purpose: inside the unnamed namespace it would name a different
// function, local to this file.
void RegisterOemUiResources();

namespace {

// Fills one descriptor for both benchmarks. The poster fields are set here too, but posterOn stays
// zero until PaintPreview turns it on.
PreviewDescriptor Request(HWND portrait, HWND landscape) {
  PreviewDescriptor d{};
  d.orientation = 1;
  d.duplex = 2;
  d.pagesPerSheet = 6;
  d.pageBorders = 1;
  d.econoMode = 2;
  d.scale = 100;
  d.stapleCode = 3;
  d.letterOrA4 = 1;
  d.processorLevel = 3;
  d.colourDevice = 1;
  d.portraitFrame = portrait;
  d.landscapeFrame = landscape;
  d.paperWidth = 2159, d.paperHeight = 2794;
  const std::u16string face = u"Arial", text = u"Confidential";
  // The copies bring no terminating zero; it comes from the zeroed descriptor. The length stored
  // below is 12 for this text.
  std::copy(face.begin(), face.end(), d.watermark.fontFace);
  std::copy(text.begin(), text.end(), d.watermark.text);
  d.watermark.textLength = static_cast<int32_t>(text.size());
  d.watermark.size = 720, d.watermark.angle = 52, d.watermark.shadeIndex = 3;
  d.posterOption = 3, d.tilesPerSide = 5;
  // Leaves out tiles 0, 3, 6 and so on to 24, so 16 of the 25 are on and the painter meets both
  // kinds.
  for (int i = 0; i < 25; ++i) d.posterTiles[i] = i % 3 != 0;
  return d;
}

void PaintPreview(benchmark::State& state, bool poster) {
  // Clears windows and surfaces left by an earlier benchmark, before the resources are registered
  // and the dialog is made.
  kvwin::ResetWindows();
  kvwin::ResetWindowSurfaces();
  RegisterOemUiResources();
  HWND dialog =
      CreateWindowExW(0, u"#32770", u"", WS_POPUP, 0, 0, 0, 0, nullptr, 0, nullptr, nullptr);
  HWND portrait = CreateWindowExW(0, u"Button", u"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, dialog, 311,
                                  nullptr, nullptr);
  HWND landscape = CreateWindowExW(0, u"Button", u"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, dialog,
                                   310, nullptr, nullptr);
  // The frames are created with no size and get it here, one upright and one wide, before the
  // first paint.
  SetWindowPos(portrait, nullptr, 0, 0, 106, 150, SWP_NOZORDER);
  SetWindowPos(landscape, nullptr, 0, 0, 172, 96, SWP_NOZORDER);
  PreviewDescriptor request = Request(portrait, landscape);
  if (poster) request.pagesPerSheet = 1, request.duplex = 1, request.posterOn = 1;
  CPreview preview;
  for (auto _ : state) {
    // The request is handed over again on every pass, though unchanged, as after a change on a
    // tab.
    preview.SetRequest(request);
    preview.Paint();
    // Reads back a pixel inside the 106 x 150 portrait frame, so the painted result is used.
    benchmark::DoNotOptimize(kvwin::WindowPixel(portrait, 50, 50));
  }
  kvwin::ResetWindowSurfaces();
  kvwin::ResetWindows();
}

void BM_OemPreviewSixteenUp(benchmark::State& state) { PaintPreview(state, false); }
void BM_OemPreviewPoster(benchmark::State& state) { PaintPreview(state, true); }

}  // namespace

BENCHMARK(BM_OemPreviewSixteenUp)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OemPreviewPoster)->Unit(benchmark::kMicrosecond);
