// Message routing and defaults of the toolbox's modal dialogs.
#include "toolbox/app/toolboxdialog.h"

#include "platform/outside/kvcommontoolbox.h"
#include "platform/win32/gdi/gdiraster.h"
#include "platform/win32/window/windowansi.h"
#include "toolbox/app/toolboxapp.h"

namespace {

// Copies at most size - 1 characters and then terminates, so size must be at least 1. A name of 70
// characters keeps its first 63 in the 64-byte printer name.
void CopyText(char* out, size_t size, const char* text) {
  size_t i = 0;
  for (; i + 1 < size && text[i]; ++i) out[i] = text[i];
  out[i] = 0;
}

// The halves are signed: left of or above the primary monitor, screen coordinates are negative,
// and 0xFFF6 has to become -10, not 65526.
int16_t X(LPARAM p) { return static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(p))); }
int16_t Y(LPARAM p) { return static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(p))); }

}  // namespace

CToolboxDialog::CToolboxDialog(HINSTANCE module, uint32_t templateId, HWND parent)
    : fTemplateId(templateId), fParent(parent), fModule(module) {
  CToolboxApp* app = CToolboxApp::Instance();
  // Without an application object, a null parent or module stays null.
  if (!fParent && app) fParent = app->GetMainWindow();
  if (!fModule && app) fModule = app->GetResourceModule();
  // The colour is read once here, so the brush keeps it even if the system colours change while
  // the dialog lives.
  fBackground = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
}

CToolboxDialog::~CToolboxDialog() {
  if (fFont) DeleteObject(fFont);
  if (fBackground) DeleteObject(fBackground);
}

void CToolboxDialog::OnDrawItem(HWND, const DRAWITEMSTRUCT*) {}

void CToolboxDialog::OnCommand(HWND window, int id, HWND, UINT) {
  // Goes by the control's id alone. An override that doesn't pass these two ids on has to end the
  // dialog itself.
  if (id == IDOK) EndDialog(window, 1);
  if (id == IDCANCEL) EndDialog(window, 2);
}

// 0 lets the system paint the control in its default colours; an override returns a brush instead.
INT_PTR CToolboxDialog::OnCtlColor(HWND, HDC, HWND, UINT) { return 0; }

void CToolboxDialog::SetPrinterName(const char* name) {
  // A null name keeps the one set before.
  if (name) CopyText(fPrinterName, sizeof fPrinterName, name);
}

void CToolboxDialog::SetPortName(const char* name) {
  if (name) CopyText(fPortName, sizeof fPortName, name);
}

INT_PTR CToolboxDialog::OnHelp(HWND, const HELPINFO* info) {
  ShowContextHelp(fHelpMap, info);
  return 1;
}

void CToolboxDialog::OnContextMenu(HWND, HWND under, int x, int y) {
  ShowContextMenuHelp(fHelpMap, under, x, y);
}

void CToolboxDialog::OnPaint(HWND, HDC) {}
void CToolboxDialog::OnDestroy(HWND) {}
void CToolboxDialog::OnLButtonDown(WPARAM, int, int) {}
void CToolboxDialog::OnRButtonDown(WPARAM, int, int) {}
void CToolboxDialog::OnMouseMove(WPARAM, int, int) {}
// 0 leaves the choice of cursor to the dialog's default handling.
INT_PTR CToolboxDialog::OnSetCursor(WPARAM, int, int) { return 0; }
int CToolboxDialog::CanShow() { return 1; }

INT_PTR CToolboxDialog::DoModal() {
  if (!CanShow()) return -1;
  // The object travels as the init parameter, from which DialogProc stores it with the window. The
  // call returns only when the dialog has ended, so the object can live on the caller's stack.
  return DialogBoxParamA(fModule, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(fTemplateId)),
                         fParent, &CToolboxDialog::DialogProc, reinterpret_cast<LPARAM>(this));
}

int CToolboxDialog::InitDialogCommon(HWND window) {
  fWindow = window;
  if (!fFont) {
    // A dialog in the system font may answer with null; no copy is made then and fFont stays null.
    auto font = reinterpret_cast<HGDIOBJ>(SendMessageA(window, WM_GETFONT, 0, 0));
    LOGFONTA logFont{};
    if (font && GetObjectA(font, sizeof logFont, &logFont)) {
      // Only the weight changes in the copy. The dialog's own font is left alone, and the
      // destructor deletes just the copy.
      logFont.lfWeight = FW_NORMAL;
      fFont = CreateFontIndirectA(&logFont);
    }
  }
  CSCenterWindow(window, fParent);
  // Handed back by OnInitDialog, 1 lets the system give the focus to the default control.
  return 1;
}

INT_PTR CToolboxDialog::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    // Stored before OnInitDialog runs, because the messages that its work causes come back here
    // and need the object.
    SetWindowLongPtrA(window, GWLP_USERDATA, lParam);
    auto* self = reinterpret_cast<CToolboxDialog*>(lParam);
    if (!self) return 0;
    self->fWindow = window;
    return self->OnInitDialog(window, reinterpret_cast<HWND>(wParam), lParam);
  }
  auto* self = reinterpret_cast<CToolboxDialog*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  // Messages such as WM_SETFONT arrive before WM_INITDIALOG, when no object is stored yet; 0
  // leaves them to the default handling.
  if (!self) return 0;
  switch (message) {
    case WM_COMMAND:
      self->OnCommand(window, LOWORD(wParam), reinterpret_cast<HWND>(lParam), HIWORD(wParam));
      return 0;
    case WM_DRAWITEM:
      self->OnDrawItem(window, reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint{};
      // The begin and end calls are needed even when OnPaint draws nothing: they validate the
      // window, which would otherwise get WM_PAINT again and again.
      HDC dc = BeginPaint(window, &paint);
      self->OnPaint(window, dc);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_DESTROY:
      self->OnDestroy(window);
      return 0;
    case WM_HELP:
      return self->OnHelp(window, reinterpret_cast<const HELPINFO*>(lParam));
    case WM_CONTEXTMENU:
      self->OnContextMenu(window, reinterpret_cast<HWND>(wParam), X(lParam), Y(lParam));
      return 0;
    case WM_SETCURSOR:
      // These halves are a hit-test code and a message number, not coordinates, so they are not
      // sign-extended.
      return self->OnSetCursor(wParam, LOWORD(static_cast<uintptr_t>(lParam)),
                               HIWORD(static_cast<uintptr_t>(lParam)));
    case WM_MOUSEMOVE:
      self->OnMouseMove(wParam, X(lParam), Y(lParam));
      return 0;
    case WM_LBUTTONDOWN:
      self->OnLButtonDown(wParam, X(lParam), Y(lParam));
      return 0;
    case WM_RBUTTONDOWN:
      self->OnRButtonDown(wParam, X(lParam), Y(lParam));
      return 0;
    default:
      // The colour messages have consecutive numbers, and a dialog procedure answers them with the
      // brush itself as its return value.
      if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC)
        return self->OnCtlColor(window, reinterpret_cast<HDC>(wParam),
                                reinterpret_cast<HWND>(lParam), message);
      return 0;
  }
}
