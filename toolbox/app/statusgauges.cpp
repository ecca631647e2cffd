// The status page's gauge controls of a printer status object: which of
// them the model's display layout shows, and the notice shown in their
// place when the printer gives no status.
#include "platform/win32/resource/loadstring.h"
#include "platform/win32/window/controls.h"
#include "toolbox/app/gaugepictures.h"
#include "toolbox/app/printerstatus.h"
#include "toolbox/app/toolboxapp.h"

namespace {

constexpr int kControlRefresh = 4;
constexpr int kControlNotice = 4014;
constexpr int kPortInfrared = 6;

void Show(HWND page, int control, int show) {
  if (HWND item = page ? GetDlgItem(page, control) : nullptr) ShowWindow(item, show);
}

void SetNotice(HWND page, UINT string) {
  CToolboxApp* app = CToolboxApp::Instance();
  char text[256] = {};
  LoadStringA(app ? app->GetResourceModule() : nullptr, string, text, sizeof text);
  SetDlgItemTextA(page, kControlNotice, text);
}

}  // namespace

void CPrinterStatus::HideStatusControls() {
  HWND page = GetPageWindow();
  if (!page) return;
  for (uint16_t control : StatusControls(LayoutToHide(CapabilityWord(13))))
    Show(page, control, SW_HIDE);
  Show(page, kControlNotice, SW_SHOW);
  for (int control = 1027; control <= 1030; ++control) Show(page, control, SW_HIDE);
  Show(page, kControlRefresh, GetPortType() == ePort_FILE ? SW_HIDE : SW_SHOW);
}

void CPrinterStatus::ShowStatusControls() {
  HWND page = GetPageWindow();
  if (!page) return;
  const uint32_t layout = LayoutToShow(CapabilityWord(13));
  for (uint16_t control : StatusControls(layout)) Show(page, control, SW_SHOW);
  if (layout == kLayoutInkGauges) Show(page, kInkGaugeFrame, SW_SHOW);
  Show(page, kControlNotice, SW_HIDE);
  Show(page, kControlRefresh, SW_HIDE);
}

void CPrinterStatus::ShowNoStatusMessage(HWND page) {
  if (!page) return;
  if (GetPortType() == ePort_FILE) {
    SetNotice(page, 2313);
  } else if (GetPortType() == kPortInfrared) {
    SetNotice(page, 2935);
    Show(page, kControlRefresh, SW_HIDE);
  } else {
    SetNotice(page, 1807);
  }
  Show(page, kControlNotice, SW_SHOW);
}
