// Message routing and the shared behaviour of the toolbox's pages.
#include "toolbox/app/toolboxpage.h"

#include <cstdio>
#include <cstring>

#include "platform/outside/kvcommon.h"
#include "platform/win32/gdi/gdiraster.h"
#include "platform/win32/resource/loadstring.h"
#include "platform/win32/window/windowansi.h"
#include "toolbox/app/toolboxapp.h"
#include "toolbox/app/toolboxbitmaps.h"
#include "toolbox/bus/bus.h"

namespace {

// The sheet's buttons and the strings they get.
struct SheetButton {
  int fId;
  UINT fString;
};
// Cancel gets string 1556, and pressing it closes the whole program; OK only hides the sheet.
constexpr SheetButton kSheetButtons[] = {{IDOK, 1575}, {IDCANCEL, 1556}, {IDHELP, 1549}};
// LoadStringA cuts a longer string to 63 characters and a terminator.
constexpr int kButtonTextSize = 64;

// A bit of word 0 in a printer's capability record.
constexpr uint32_t kCapLocalPortsHidden = 0x200;
constexpr COLORREF kBannerBackground = 0x000080;  // red 128, green 0, blue 0

// Null when no toolbox is running, so callers test the result before using it.
CToolboxApp* App() { return CToolboxApp::Instance(); }

// A dialog procedure's own return value only says whether a notification was handled; the answer
// the sheet reads has to be stored in DWLP_MSGRESULT.
void SetMessageResult(HWND window, LRESULT result) {
  SetWindowLongPtrA(window, DWLP_MSGRESULT, result);
}

bool IsLocal(EnumPortType type) {
  return type == ePort_LocalLPT || type == ePort_LocalCOM || type == ePort_LocalUSB ||
         type == ePort_Dot4;
}

}  // namespace

CToolboxPage::CToolboxPage(uint32_t templateId, uint32_t titleId, HINSTANCE module)
    : fTemplateId(templateId), fTitleId(titleId), fModule(module) {}

CToolboxPage::~CToolboxPage() = default;

// Describes the page for the sheet. The object's address travels in lParam and is kept by
// PageProc, so the object must outlive the page's window.
void CToolboxPage::FillPageDescriptor(PROPSHEETPAGEA* page) {
  std::memset(page, 0, sizeof *page);
  page->dwSize = kPropSheetPageSize;
  page->dwFlags = PSP_USETITLE | PSP_HASHELP;
  page->hInstance = fModule;
  // The id is passed in place of a pointer, the MAKEINTRESOURCE form, so 200 means template 200
  // and not an address. The title below works the same way.
  page->pszTemplate = reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(fTemplateId));
  page->pszTitle = reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(fTitleId));
  page->pfnDlgProc = &CToolboxPage::PageProc;
  page->lParam = reinterpret_cast<LPARAM>(this);
}

// Adds to what the combo already holds, so a second filling has to go through RefillPrinterCombo.
// fWindow must be set first, and without a list or an app nothing changes.
void CToolboxPage::FillPrinterCombo(CSList* printers, int selection) {
  HWND combo = GetDlgItem(fWindow, kPrinterCombo);
  CToolboxApp* app = App();
  if (!printers || !app) return;
  CSListIterator it(*printers);
  it.Head();
  const auto* first = static_cast<const PrinterPortInfo*>(printers->Peek(it));
  uint32_t cap[20] = {};
  // The first printer's record decides for the whole list whether local ports are hidden. Without
  // a first entry the words stay 0 and nothing is hidden.
  if (first) app->GetCapabilityRecord(first->fRealName, cap);
  const bool hideLocal = (cap[0] & kCapLocalPortsHidden) && Bus::Instance();
  const size_t count = printers->Count();
  for (uint8_t n = 0; n < count && it.IsValid(); ++n, it.GetNext()) {
    const auto* p = static_cast<const PrinterPortInfo*>(printers->Peek(it));
    if (!p) continue;
    if (hideLocal && IsLocal(app->GetPrinterPortType(p->fPrinterName, p->fPortName))) continue;
    char text[512];
    // The precisions stop the reading at the end of each array, even if a name fills it without a
    // terminator. A row reads "Corvid Lab on USB002".
    std::snprintf(text, sizeof text, "%.*s on %.*s", static_cast<int>(sizeof p->fPrinterName),
                  p->fPrinterName, static_cast<int>(sizeof p->fPortName), p->fPortName);
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    // Set only when a row is really added, so entries that were skipped don't count as listed.
    app->SetPrinterListed(true);
  }
  // A selection outside the list falls back to the first row: with two printers, both -1 and 2
  // give 0.
  const WPARAM chosen =
      selection >= 0 && static_cast<size_t>(selection) < count ? static_cast<WPARAM>(selection) : 0;
  SendMessageA(combo, CB_SETCURSEL, chosen, 0);
}

void CToolboxPage::RefillPrinterCombo(CSList* printers, int selection) {
  HWND combo = GetDlgItem(fWindow, kPrinterCombo);
  // Must be read before the reset, which clears the choice. A selection of 0 means keep the
  // current row; if none is chosen, CB_GETCURSEL gives -1 and the filling picks row 0.
  if (selection == 0) selection = static_cast<int>(SendMessageA(combo, CB_GETCURSEL, 0, 0));
  SendMessageA(combo, CB_RESETCONTENT, 0, 0);
  FillPrinterCombo(printers, selection);
}

INT_PTR CToolboxPage::InitPage(HWND window, bool helpButtonText) {
  HWND sheet = GetParent(window);
  // The buttons belong to the sheet, the parent of the page, and not to the page itself. A button
  // that is missing is passed over.
  for (const SheetButton& b : kSheetButtons) {
    if (b.fId == IDHELP && !helpButtonText) continue;
    HWND button = GetDlgItem(sheet, b.fId);
    if (!button) continue;
    char text[kButtonTextSize];
    LoadStringA(fModule, b.fString, text, sizeof text);
    SetWindowTextA(button, text);
  }
  // Has to come before the filling, which finds the combo through this window.
  fWindow = window;
  fInitialised = 1;
  CToolboxApp* app = App();
  FillPrinterCombo(app ? app->GetPrinterList() : nullptr, 0);
  if ((LookupOptionWord(fModule, kResourceOptionTable, kOptionFeatureBits) &
       kFeatureAdvancedDialogs)) {
    HWND banner = GetDlgItem(window, kBanner);
    const LONG_PTR old =
        SetWindowLongPtrA(banner, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AdvancedSettingsHook));
    // The banner's former window procedure is kept in its user data, since the hook has taken its
    // place.
    SetWindowLongPtrA(banner, GWLP_USERDATA, old);
  }
  return 1;
}

INT_PTR CToolboxPage::OnInitDialog(HWND window, WPARAM, LPARAM) { return InitPage(window, true); }

// Returns 1 for its two controls even when there is no bitmap to draw, and 0 for any other
// control.
INT_PTR CToolboxPage::OnDrawItem(const DRAWITEMSTRUCT* item) {
  CToolboxApp* app = App();
  if (!item || !app) return 0;
  if (item->CtlID == kPrinterPicture) {
    if (HBITMAP picture = app->GetPrinterPicture()) {
      CSMakeTransparentBitmap(item->hDC, picture);
      CSDrawBitmap(item->hDC, picture, item->rcItem.left, item->rcItem.top);
    }
    return 1;
  }
  if (item->CtlID == kBanner) {
    if (HBITMAP banner = app->GetBanner()) {
      RecolourBitmap(banner, item->hDC, kBannerBackground);
      BlitBitmap(banner, item);
    }
    return 1;
  }
  return 0;
}

// These five do nothing and return 0. PageProc passes on the result of the last two only and
// ignores the other three.
INT_PTR CToolboxPage::OnCommand(HWND, WPARAM, LPARAM) { return 0; }
INT_PTR CToolboxPage::OnLButtonDown(HWND, WPARAM, LPARAM) { return 0; }
INT_PTR CToolboxPage::OnMouseMove(HWND, WPARAM, LPARAM) { return 0; }
INT_PTR CToolboxPage::OnSetCursor(HWND, WPARAM, LPARAM) { return 0; }
INT_PTR CToolboxPage::OnTrainingCard(HWND, WPARAM, LPARAM) { return 0; }

INT_PTR CToolboxPage::OnSysCommand(HWND, WPARAM command, LPARAM) {
  // Windows uses the low four bits of the command itself, so they are masked off: 0xF022 still
  // counts as SC_MINIMIZE, 0xF020.
  if ((command & 0xFFF0) != SC_MINIMIZE) return 0;
  CToolboxApp* app = App();
  if (app) ShowWindow(app->GetSheetWindow(), SW_HIDE);
  return 1;
}

// Each page has a combo of its own, so the current printer is selected again here in case it was
// changed on another page. The result 0 accepts the activation.
void CToolboxPage::OnSetActive(HWND window) {
  fActive = 1;
  SetMessageResult(window, 0);
  CToolboxApp* app = App();
  if (app)
    SendDlgItemMessageA(window, kPrinterCombo, CB_SETCURSEL,
                        static_cast<WPARAM>(app->GetCurrentPrinterIndex()), 0);
}

void CToolboxPage::OnKillActive(HWND window) {
  fActive = 0;
  // 0 lets the sheet leave this page; another value would hold it there.
  SetMessageResult(window, 0);
}

INT_PTR CToolboxPage::PageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    const auto* page = reinterpret_cast<const PROPSHEETPAGEA*>(lParam);
    // At WM_INITDIALOG lParam points to the page's descriptor, whose own lParam is the object
    // stored by FillPageDescriptor. It is saved in the window for the messages that follow.
    auto* self = page ? reinterpret_cast<CToolboxPage*>(page->lParam) : nullptr;
    SetWindowLongPtrA(window, DWLP_USER, reinterpret_cast<LONG_PTR>(self));
    return self ? self->OnInitDialog(window, wParam, lParam) : 0;
  }
  auto* self = reinterpret_cast<CToolboxPage*>(GetWindowLongPtrA(window, DWLP_USER));
  // Messages such as WM_SETFONT arrive before WM_INITDIALOG, when no object is stored yet.
  if (!self) return 0;
  switch (message) {
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (!header) return 0;
      switch (header->code) {
        case PSN_SETACTIVE:
          self->OnSetActive(window);
          return 1;
        case PSN_KILLACTIVE:
          self->OnKillActive(window);
          return 1;
        case PSN_APPLY:
          // OK keeps the sheet and its pages; it only goes out of sight.
          SetMessageResult(window, PSNRET_INVALID_NOCHANGEPAGE);
          if (CToolboxApp* app = App()) ShowWindow(app->GetSheetWindow(), SW_HIDE);
          return 1;
        case PSN_HELP:
          self->OnHelp();
          return 1;
        case PSN_QUERYCANCEL:
          // Sent and not posted, so the main window has handled WM_CLOSE before the sheet gets its
          // answer.
          if (CToolboxApp* app = App()) SendMessageA(app->GetMainWindow(), WM_CLOSE, 0, 0);
          SetMessageResult(window, 0);
          return 0;
        default:
          return 1;
      }
    }
    case WM_COMMAND:
      self->OnCommand(window, wParam, lParam);
      return 0;
    case WM_DRAWITEM:
      return self->OnDrawItem(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
    case WM_SETCURSOR:
      return self->OnSetCursor(window, wParam, lParam);
    case WM_SYSCOMMAND:
      return self->OnSysCommand(window, wParam, lParam);
    case WM_TCARD:
      return self->OnTrainingCard(window, wParam, lParam);
    case WM_MOUSEMOVE:
      self->OnMouseMove(window, wParam, lParam);
      return 0;
    case WM_LBUTTONDOWN:
      self->OnLButtonDown(window, wParam, lParam);
      return 0;
    case WM_HELP:
      ShowContextHelp(self->fHelpMap, reinterpret_cast<const HELPINFO*>(lParam));
      return 0;
    case WM_CONTEXTMENU:
      // The two halves are signed screen coordinates, negative on a monitor left of or above the
      // main one. Through int16_t 0xFFFF becomes -1; without the cast it would be 65535.
      ShowContextMenuHelp(self->fHelpMap, reinterpret_cast<HWND>(wParam),
                          static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lParam))),
                          static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(lParam))));
      return 0;
    default:
      return 0;
  }
}
