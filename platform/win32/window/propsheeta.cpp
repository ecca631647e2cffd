// The modeless property sheet.
#include "platform/win32/window/propsheeta.h"

#include <map>
#include <mutex>

#include "platform/win32/resource/findresource.h"
#include "platform/win32/resource/loadstring.h"
#include "platform/win32/window/windowtable.h"
#include "support/lebytes.h"

namespace {

constexpr WORD kDialogType = 5;
constexpr DWORD kPopup = 0x80000000u;

// One page of a sheet. `fWindow` stays null until Select first shows the page.
struct Page {
  PROPSHEETPAGEA fRecord{};
  std::string fTitle;
  std::vector<uint8_t> fTemplate;  // made a child's template
  HWND fWindow = nullptr;
};

// `fCurrent` is -1 while no page is current: before the first selection, after the current page is
// removed, and after Cancel.
struct Sheet {
  std::vector<Page> fPages;
  int fCurrent = -1;
};

// The mutex is recursive because Select calls PageWindow while already holding it.
struct Sheets {
  std::recursive_mutex fMutex;
  std::map<HWND, Sheet> fSheets;
};

Sheets& S() {
  static Sheets sheets;
  return sheets;
}

// The template with its style made that of a child control of the sheet.
bool ChildTemplate(const PROPSHEETPAGEA& record, std::vector<uint8_t>* out) {
  // The template is taken as an integer resource id from the pointer's low 16 bits, not as a name.
  const auto id = static_cast<WORD>(reinterpret_cast<uintptr_t>(record.pszTemplate));
  HRSRC res = FindResourceA(record.hInstance, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(kDialogType));
  if (!res) return false;
  const auto* data = static_cast<const uint8_t*>(LockResource(LoadResource(record.hInstance, res)));
  const DWORD size = SizeofResource(record.hInstance, res);
  // 18 bytes is the fixed part of a DLGTEMPLATE, whose first field is the style changed below.
  if (!data || size < 18) return false;
  out->assign(data, data + size);
  // A window cannot be both pop-up and child, so the pop-up bit goes first. A style of 0x80C80000
  // becomes 0x40C80400. The change is made in the copy, not in the module's resource.
  StoreU32(out->data(), (LoadU32(data) & ~kPopup) | WS_CHILD | DS_CONTROL);
  return true;
}

// A null page answers 0, the same as a page with no objection, so pages not yet shown do not block
// anything. The notification lives on the stack and is valid only during the send.
LRESULT Notify(HWND sheet, HWND page, UINT code) {
  if (!page) return 0;
  PSHNOTIFY n{};
  n.hdr.hwndFrom = sheet;
  n.hdr.code = code;
  return SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
}

// Null covers an unknown sheet, an index out of range (such as -1 for no current page) and a page
// not yet shown.
HWND PageWindow(HWND sheet, int index) {
  std::lock_guard lock(S().fMutex);
  auto it = S().fSheets.find(sheet);
  if (it == S().fSheets.end() || index < 0 || index >= static_cast<int>(it->second.fPages.size()))
    return nullptr;
  return it->second.fPages[static_cast<size_t>(index)].fWindow;
}

// Makes the page's window on its first showing, then tells it it is on top.
bool Select(HWND sheet, int index) {
  HWND old = nullptr;
  Page* page = nullptr;
  {
    std::lock_guard lock(S().fMutex);
    auto it = S().fSheets.find(sheet);
    if (it == S().fSheets.end() || index < 0 || index >= static_cast<int>(it->second.fPages.size()))
      return false;
    old = PageWindow(sheet, it->second.fCurrent);
    page = &it->second.fPages[static_cast<size_t>(index)];
  }
  // A nonzero answer refuses the switch: the old page stays visible and current. This runs outside
  // the lock because it calls into the page's own procedure.
  if (old && Notify(sheet, old, PSN_KILLACTIVE) != 0) return false;
  if (old) ShowWindow(old, SW_HIDE);
  if (!page->fWindow) {
    // The page's record is passed as the init parameter, so the dialog procedure can read it in
    // WM_INITDIALOG.
    page->fWindow = CreateDialogIndirectParamW(
        page->fRecord.hInstance, reinterpret_cast<const DLGTEMPLATE*>(page->fTemplate.data()),
        sheet, page->fRecord.pfnDlgProc, reinterpret_cast<LPARAM>(&page->fRecord));
  }
  {
    std::lock_guard lock(S().fMutex);
    // Set before PSN_SETACTIVE, so a page that asks for the current page while handling it finds
    // itself.
    S().fSheets[sheet].fCurrent = index;
  }
  ShowWindow(page->fWindow, SW_SHOW);
  Notify(sheet, page->fWindow, PSN_SETACTIVE);
  return true;
}

LRESULT SheetProc(HWND sheet, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case PSM_SETCURSEL:
      return Select(sheet, static_cast<int>(wParam)) ? TRUE : FALSE;
    case PSM_REMOVEPAGE: {
      HWND window = nullptr;
      bool wasCurrent = false;
      {
        std::lock_guard lock(S().fMutex);
        Sheet& s = S().fSheets[sheet];
        if (wParam >= s.fPages.size()) return 0;
        window = s.fPages[wParam].fWindow;
        wasCurrent = s.fCurrent == static_cast<int>(wParam);
        s.fPages.erase(s.fPages.begin() + static_cast<ptrdiff_t>(wParam));
        // Keeps the index on the same page after the shift: with page 2 current, removing page 0
        // makes it 1, and removing page 3 leaves it 2.
        if (wasCurrent)
          s.fCurrent = -1;
        else if (s.fCurrent > static_cast<int>(wParam))
          --s.fCurrent;
      }
      if (window) DestroyWindow(window);
      // The index is -1 by now, so Select sends no PSN_KILLACTIVE to the destroyed window. With no
      // pages left it simply returns false.
      if (wasCurrent) Select(sheet, 0);
      return 0;
    }
    case PSM_ISDIALOGMESSAGE:
      return IsDialogMessageA(sheet, reinterpret_cast<MSG*>(lParam));
    case PSM_GETCURRENTPAGEHWND:
      return reinterpret_cast<LRESULT>(PageWindow(sheet, kvwin::SheetCurrentIndex(sheet)));
    case WM_COMMAND: {
      HWND current = PageWindow(sheet, kvwin::SheetCurrentIndex(sheet));
      switch (LOWORD(wParam)) {
        case IDOK:
          // OK first asks the current page, then applies page by page until one answers
          // PSNRET_INVALID_NOCHANGEPAGE. The sheet window itself is not destroyed here.
          if (Notify(sheet, current, PSN_KILLACTIVE) != 0) return 0;
          // SheetPages returns a copy, so the loop holds even if a handler changes the sheet's
          // pages.
          for (HWND page : kvwin::SheetPages(sheet))
            if (page && Notify(sheet, page, PSN_APPLY) == PSNRET_INVALID_NOCHANGEPAGE) return 0;
          return 0;
        case IDCANCEL:
          // A nonzero answer keeps the sheet as it is. IsWindow is asked afterwards because the
          // handler may have destroyed the sheet.
          if (Notify(sheet, current, PSN_QUERYCANCEL) != 0 || !IsWindow(sheet)) return 0;
          for (HWND page : kvwin::SheetPages(sheet)) Notify(sheet, page, PSN_RESET);
          {
            std::lock_guard lock(S().fMutex);
            // From here PSM_GETCURRENTPAGEHWND answers null, the usual sign to a modeless sheet's
            // owner that it may destroy the window.
            S().fSheets[sheet].fCurrent = -1;
          }
          return 0;
        case IDHELP:
          Notify(sheet, current, PSN_HELP);
          return 0;
        default:
          return 0;
      }
    }
    case WM_DESTROY: {
      std::lock_guard lock(S().fMutex);
      // Afterwards the lookups treat the handle as unknown and give null, -1 or an empty list.
      S().fSheets.erase(sheet);
      return 0;
    }
    default:
      return kvwin::DefaultProc(sheet, message, wParam, lParam, true);
  }
}

}  // namespace

INT_PTR PropertySheetA(const PROPSHEETHEADERA* header) {
  // Only modeless sheets with an array of page records are accepted; page handles, a null array or
  // no pages give -1.
  if (!header || !(header->dwFlags & PSH_MODELESS) || !(header->dwFlags & PSH_PROPSHEETPAGE) ||
      !header->ppsp || header->nPages == 0)
    return -1;
  Sheet sheet;
  bool help = false;
  for (UINT i = 0; i < header->nPages; ++i) {
    Page page;
    page.fRecord = header->ppsp[i];
    // Every template is loaded before the window is made, so a bad page fails the call with no
    // window to undo.
    if (!ChildTemplate(page.fRecord, &page.fTemplate)) return -1;
    if (page.fRecord.dwFlags & PSP_USETITLE) {
      char title[256];
      LoadStringA(page.fRecord.hInstance,
                  static_cast<UINT>(reinterpret_cast<uintptr_t>(page.fRecord.pszTitle)), title,
                  sizeof title);
      page.fTitle = title;
    }
    // One page with PSP_HASHELP is enough to give the whole sheet a Help button.
    help = help || (page.fRecord.dwFlags & PSP_HASHELP);
    sheet.fPages.push_back(std::move(page));
  }
  kvwin::WindowSpec spec;
  spec.fClass = u"#32770";
  spec.fStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE;
  spec.fParent = header->hwndParent;
  spec.fProc = &SheetProc;
  HWND window = kvwin::CreateWindowFrom(spec);
  if (!window) return -1;
  SetWindowTextA(window, header->pszCaption ? header->pszCaption : "");
  struct Button {
    int fId;
    const char16_t* fText;
  };
  for (const Button& b :
       {Button{IDOK, u"OK"}, Button{IDCANCEL, u"Cancel"}, Button{IDHELP, u"Help"}})
    if (b.fId != IDHELP || help)
      CreateWindowExW(0, u"Button", b.fText, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 0, 0, window,
                      static_cast<uintptr_t>(b.fId), nullptr, nullptr);
  {
    std::lock_guard lock(S().fMutex);
    // The pages are keyed by the window handle, so they can be stored only once it exists, and
    // must be before Select looks them up.
    S().fSheets[window] = std::move(sheet);
  }
  // A start page out of range falls back to the first: with 3 pages, 3 becomes 0.
  const UINT start = header->nStartPage < header->nPages ? header->nStartPage : 0;
  Select(window, static_cast<int>(start));
  return reinterpret_cast<INT_PTR>(window);
}

namespace kvwin {

// One entry per page in page order, null for those not yet shown, so positions match the sheet's
// indices.
std::vector<HWND> SheetPages(HWND sheet) {
  std::lock_guard lock(S().fMutex);
  std::vector<HWND> out;
  auto it = S().fSheets.find(sheet);
  if (it != S().fSheets.end())
    for (const Page& p : it->second.fPages) out.push_back(p.fWindow);
  return out;
}

std::vector<std::string> SheetTitles(HWND sheet) {
  std::lock_guard lock(S().fMutex);
  std::vector<std::string> out;
  auto it = S().fSheets.find(sheet);
  if (it != S().fSheets.end())
    for (const Page& p : it->second.fPages) out.push_back(p.fTitle);
  return out;
}

int SheetCurrentIndex(HWND sheet) {
  std::lock_guard lock(S().fMutex);
  auto it = S().fSheets.find(sheet);
  return it == S().fSheets.end() ? -1 : it->second.fCurrent;
}

}  // namespace kvwin
