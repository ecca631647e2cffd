// The printhead status dialog and the command that shows it.
#include "toolbox/app/printheaddialog.h"

#include <string>

#include "platform/win32/gdi/gdi.h"
#include "platform/win32/gdi/screen.h"
#include "platform/win32/window/controls.h"
#include "platform/win32/window/windowansi.h"
#include "toolbox/app/hyperlink.h"
#include "toolbox/app/informationpage.h"
#include "toolbox/app/printerstatus.h"
#include "toolbox/app/settingsdialog.h"
#include "toolbox/app/toolboxapp.h"
#include "toolbox/app/toolboxbitmaps.h"
#include "toolbox/services/services.h"

namespace {

constexpr int kStripWidth = 47;
constexpr int kStripHeight = 144;
// Pictures start 48 pixels apart but are 47 wide, so one column between them is never copied.
// State 2 starts at x = 96.
constexpr int kStripStep = 48;
// Tested in capability word 0; without this bit, button 1610 opens no help.
constexpr uint32_t kCapHtmlHelp = 0x2000;

}  // namespace

CPrintheadStatusDialog::CPrintheadStatusDialog(HWND parent, const int32_t states[4])
    : CToolboxDialog(nullptr, kPrintheadTemplate, parent) {
  // The states are copied, so the caller's array need not outlive the constructor.
  for (int i = 0; i < 4; ++i) fStates[i] = states[i];
}

INT_PTR CPrintheadStatusDialog::OnInitDialog(HWND window, HWND, LPARAM) {
  fWindow = window;
  return 1;
}

// Runs for each owner-drawn control. A printhead picture also sets its label here, so the text
// appears with the first paint.
void CPrintheadStatusDialog::OnDrawItem(HWND window, const DRAWITEMSTRUCT* item) {
  if (!item) return;
  const int id = static_cast<int>(item->CtlID);
  // Picture 1684 is head 2: its name is string 1571 and its label control 603. In state 1 it
  // copies from x = 48 and adds string 606.
  if (id >= kPrintheadPicture && id < kPrintheadPicture + 4) {
    const int head = id - kPrintheadPicture;
    const int32_t state = fStates[head];
    std::string text = ToolboxString(static_cast<UINT>(1569 + head)) + ":\r\n";
    // The state selects both the strip offset and the string, so a value outside 0 to 2 gets no
    // picture and leaves just the name.
    if (state >= 0 && state <= 2) {
      auto* strip = static_cast<HBITMAP>(
          LoadImageA(fModule, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(kPrintheadStrip)),
                     IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
      if (strip) {
        HDC source = CreateCompatibleDC(item->hDC);
        HGDIOBJ before = SelectObject(source, strip);
        BitBlt(item->hDC, item->rcItem.left, item->rcItem.top, kStripWidth, kStripHeight, source,
               kStripStep * state, 0, SRCCOPY);
        // The strip must leave the DC first, because GDI does not delete a bitmap that is still
        // selected.
        SelectObject(source, before);
        DeleteDC(source);
        DeleteObject(strip);
      }
      text += ToolboxString(static_cast<UINT>(605 + state), 100) + " ";
    }
    HWND label = GetDlgItem(window, kPrintheadText + head);
    SetWindowTextA(label, text.c_str());
    FitControlToText(label);
    return;
  }
  // Any other picture is a bitmap of the resource module by its id.
  auto* picture = static_cast<HBITMAP>(LoadImageA(
      fModule, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(static_cast<uint16_t>(id))),
      IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR));
  if (!picture) return;
  DrawTransparentBitmap(picture, item->hDC, RGB(192, 192, 192), 0, 0);
  DeleteObject(picture);
}

void CPrintheadStatusDialog::OnCommand(HWND window, int id, HWND control, UINT code) {
  if (id == 1610) {
    CToolboxApp* app = CToolboxApp::Instance();
    CPrinterStatus* status = app ? app->CurrentStatus() : nullptr;
    if (status && (status->CapabilityWord(0) & kCapHtmlHelp)) OpenDialogHelp(702, 702, window);
  }
  // The base class gets every command, including 1610 after its help has opened.
  CToolboxDialog::OnCommand(window, id, control, code);
}

void ShowPrintheadStatus(CPrinterStatus* status, const char* printer, HWND page) {
  if (!printer || !*printer) return;
  if (!status) {
    DisplayHardwareInfo(printer, "", 0, page);
    return;
  }
  int32_t states[4] = {};
  // Read before the dialog exists, so a failed read shows no empty window.
  if (!ReadPrintheadStates(*status, states)) return;
  CPrintheadStatusDialog dialog(page, states);
  dialog.DoModal();
}
