// The common property-sheet library of the stand-in layer.
#include "platform/win32/window/compstui.h"

#include <deque>
#include <mutex>

#include "platform/win32/resource/resource.h"
#include "platform/win32/window/commctrl.h"
#include "platform/win32/window/windowansi.h"

namespace {

// Runs a property sheet by calling the caller's property-sheet function once per stage, with or
// without a window behind it. CommonPropertySheetUIW keeps one Sheet on its stack. The function
// reaches it through Callback, which adds pages, and the sheet window reaches it through its user
// data, which the kvwin functions read back with SheetOf. When a window user is set, pages are
// copied into the window's state, selected, notified and pressed through to an answer, which then
// goes back to the function. The hooks and the last record are shared by the whole process under
// one mutex, and the change messages are kept under another.
struct SheetState {
  std::mutex fMutex;
  std::function<LONG(PROPSHEETUI_INFO&)> fUser;
  std::function<void(HWND)> fWindowUser;
  KvSheetRecord fLast;
};

SheetState& State() {
  // Allocated once and never deleted, so the mutex and hooks stay usable even while other static
  // objects are being destroyed.
  static SheetState* state = new SheetState();
  return *state;
}

// Lives on the stack of CommonPropertySheetUIW, so hComPropSheet and the window's user data, which
// both point here, are valid only until that call returns.
struct Sheet {
  KvSheetRecord fRecord;
  LONG_PTR fResult = CPSUI_CANCEL;
  // Zero-based page index, or -1 for SSP_TVPAGE. It is the page asked for, while fCurrent is the
  // page shown, with -1 there meaning none yet.
  int fStart = 0;
  // The sheet window's state.
  std::deque<PROPSHEETPAGEW> fLive;  // the records its pages see
  std::vector<HWND> fPageWindows;
  int fCurrent = -1;
  bool fEnded = false;
  // Set by a successful OK or Apply and not cleared afterwards, so a later Cancel still answers
  // CPSUI_OK.
  bool fApplied = false;
  LONG fAnswer = CPSUI_CANCEL;
};

Sheet* SheetOf(HWND window) {
  return reinterpret_cast<Sheet*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

// A page's answer to a notification from the sheet.
LRESULT Notify(HWND sheet, HWND page, UINT code) {
  PSHNOTIFY notice{};
  notice.hdr = {sheet, 0, code};
  // Cleared first so that an answer left over from an earlier notification can't be taken for the
  // reply to this one; a page that sets nothing thus answers 0, which means consent.
  SetWindowLongPtrW(page, DWLP_MSGRESULT, 0);
  return SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notice));
}

// Makes the dialog of one page on first show. The address of the fLive record goes both to the
// page's callback and to WM_INITDIALOG, so that record must not move while the sheet lives.
HWND MakePage(HWND window, Sheet& sheet, int index) {
  PROPSHEETPAGEW& page = sheet.fLive[static_cast<size_t>(index)];
  if ((page.dwFlags & PSP_USECALLBACK) && page.pfnCallback &&
      page.pfnCallback(nullptr, PSPCB_CREATE, &page) == 0)
    return nullptr;  // the page refused to be made
  HWND made = (page.dwFlags & PSP_DLGINDIRECT)
                  ? CreateDialogIndirectParamW(page.hInstance, page.pResource, window,
                                               page.pfnDlgProc, reinterpret_cast<LPARAM>(&page))
                  : CreateDialogParamW(page.hInstance, page.pszTemplate, window, page.pfnDlgProc,
                                       reinterpret_cast<LPARAM>(&page));
  // A failed creation stores null here, so the page still counts as not made and the next
  // selection tries again.
  sheet.fPageWindows[static_cast<size_t>(index)] = made;
  return made;
}

std::mutex gChangeMutex;
// One list for all sheets in the process, growing until ClearSheetChangeCalls; callers get copies.
std::vector<kvwin::SheetChangeCall> gChangeCalls;

LRESULT SheetProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == PSM_CHANGED || message == PSM_UNCHANGED) {
    std::lock_guard lock(gChangeMutex);
    gChangeCalls.push_back({message, reinterpret_cast<HWND>(wParam)});
    return 0;
  }
  // The low word of wParam is the control's id, so a button's command takes the same path as a
  // direct PressSheetButton call. Without a Sheet attached the message falls through to the
  // default handling.
  if (message == WM_COMMAND && SheetOf(window)) {
    kvwin::PressSheetButton(window, LOWORD(wParam));
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

HWND OpenSheetWindow(Sheet& sheet, HWND parent) {
  const PROPSHEETUI_INFO_HEADER& header = sheet.fRecord.header;
  const char16_t* title = header.pTitle ? reinterpret_cast<const char16_t*>(header.pTitle) : u"";
  HWND window =
      CreateWindowExW(0, u"#32770", title, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 0, 0, 0,
                      0, nullptr, 0, nullptr, nullptr);
  if (!window) return nullptr;
  SetWindowPos(window, nullptr, 40, 30, 600, 480, SWP_NOZORDER);
  kvwin::SetWindowOwner(window, parent);
  // The Sheet is attached before SheetProc is installed, so the procedure finds it from its first
  // message on.
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&sheet));
  SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SheetProc));
  struct Part {
    const char16_t* fClass;
    const char16_t* fText;
    int fId;
    RECT fFrame;
  };
  static const Part kParts[] = {
      {u"SysTabControl32", u"", kvwin::kSheetTabControlId, {6, 6, 594, 430}},
      {u"Button", u"OK", IDOK, {270, 440, 345, 463}},
      {u"Button", u"Cancel", IDCANCEL, {350, 440, 425, 463}},
      {u"Button", u"&Apply", kvwin::kSheetApplyId, {430, 440, 505, 463}},
      {u"Button", u"Help", kvwin::kSheetHelpId, {510, 440, 585, 463}},
  };
  for (const Part& p : kParts) {
    HWND child = CreateWindowExW(0, p.fClass, p.fText, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 0,
                                 0, window, static_cast<uintptr_t>(p.fId), nullptr, nullptr);
    // The 40 and 30 repeat the sheet window's own position above, so the two must change together.
    // The tab control's frame {6, 6, 594, 430} becomes position 46, 36 and size 588 by 424.
    SetWindowPos(child, nullptr, 40 + p.fFrame.left, 30 + p.fFrame.top,
                 p.fFrame.right - p.fFrame.left, p.fFrame.bottom - p.fFrame.top, SWP_NOZORDER);
  }
  // The pages work on these copies, which leaves fRecord.pages as the function added them. A deque
  // keeps its elements in place as it grows, so addresses handed to pages stay good. fPageWindows
  // runs parallel to it, index for index.
  for (const PROPSHEETPAGEW& page : sheet.fRecord.pages) sheet.fLive.push_back(page);
  sheet.fPageWindows.assign(sheet.fLive.size(), nullptr);
  return window;
}

void CloseSheetWindow(HWND window, Sheet& sheet) {
  if (IsWindow(window)) DestroyWindow(window);
  // Every page hears its release once its window is gone.
  for (PROPSHEETPAGEW& page : sheet.fLive)
    if ((page.dwFlags & PSP_USECALLBACK) && page.pfnCallback)
      page.pfnCallback(nullptr, PSPCB_RELEASE, &page);
}

// Each request is logged before it is examined, so unsupported functions also show up in the
// record, although they answer 0.
LONG_PTR Callback(HANDLE handle, UINT function, LPARAM first, LPARAM second) {
  auto* sheet = static_cast<Sheet*>(handle);
  if (!sheet) return 0;
  sheet->fRecord.calls.push_back({function, first, second});
  switch (function) {
    case CPSFUNC_ADD_PROPSHEETPAGEW:
      // The record is copied, and the new count serves as the page's handle: the first page added
      // gets 1, the second 2. A null record adds nothing and just returns the count.
      if (first) sheet->fRecord.pages.push_back(*reinterpret_cast<const PROPSHEETPAGEW*>(first));
      return static_cast<LONG_PTR>(sheet->fRecord.pages.size());
    case CPSFUNC_SET_RESULT:
      sheet->fResult = second;
      return 1;
    case CPSFUNC_SET_HSTARTPAGE:
      // The handle of an added page is its number, from 1; SSP_TVPAGE is
      // the driver's own tree-view page.
      if (first == SSP_TVPAGE)
        sheet->fStart = -1;
      else if (first >= 1 && static_cast<size_t>(first) <= sheet->fRecord.pages.size())
        sheet->fStart = static_cast<int>(first - 1);
      return 1;
    default:
      return 0;
  }
}

}  // namespace

void KvSetSheetUser(std::function<LONG(PROPSHEETUI_INFO& info)> user) {
  std::lock_guard<std::mutex> lock(State().fMutex);
  State().fUser = std::move(user);
}

KvSheetRecord KvLastSheet() {
  std::lock_guard<std::mutex> lock(State().fMutex);
  return State().fLast;
}

LONG CommonPropertySheetUIW(HWND parent, PFNPROPSHEETUI function, LPARAM param, LPDWORD result) {
  // Set before anything can fail, so each early return leaves the caller with a cancelled result.
  if (result) *result = static_cast<DWORD>(CPSUI_CANCEL);
  if (!function) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return ERR_CPSUI_GETLASTERROR;
  }
  Sheet sheet;
  PROPSHEETUI_INFO info{};
  info.cbSize = sizeof info;
  info.Version = 0x0100;
  info.hComPropSheet = &sheet;
  info.pfnComPropSheet = Callback;
  info.lParamInit = param;
  // Every stage passes the same info, so what the function stores in UserData during INIT is still
  // there at DESTROY.
  auto call = [&](WORD reason, LPARAM arg) {
    info.Reason = reason;
    sheet.fRecord.reasons.push_back(reason);
    return function(&info, arg);
  };
  // Publishes the record for KvLastSheet. The null-function return above doesn't come through
  // here, so it leaves the previous record in place.
  auto finish = [&](LONG answer) {
    std::lock_guard<std::mutex> lock(State().fMutex);
    State().fLast = sheet.fRecord;
    return answer;
  };
  if (call(PROPSHEETUI_REASON_INIT, param) <= 0) {
    // A function that refuses INIT still gets its DESTROY, so the recorded reasons are then just
    // those two.
    call(PROPSHEETUI_REASON_DESTROY, 0);
    return finish(ERR_CPSUI_GETLASTERROR);
  }
  PROPSHEETUI_INFO_HEADER header{};
  header.cbSize = sizeof header;
  header.hWndParent = parent;
  call(PROPSHEETUI_REASON_GET_INFO_HEADER, reinterpret_cast<LPARAM>(&header));
  sheet.fRecord.header = header;
  std::function<LONG(PROPSHEETUI_INFO&)> user;
  std::function<void(HWND)> windowUser;
  {
    // The hooks are copied out and the lock released before they run. The mutex isn't recursive,
    // so a hook that called KvSetSheetUser or KvLastSheet under the lock would deadlock.
    std::lock_guard<std::mutex> lock(State().fMutex);
    user = State().fUser;
    windowUser = State().fWindowUser;
  }
  LONG answer = CPSUI_OK;
  // The window user takes precedence; the plain user is asked only when no window user is set.
  if (windowUser) {
    HWND window = OpenSheetWindow(sheet, parent);
    if (window) {
      // A start page of -1 has no entry among the added pages, so the first page is opened
      // instead.
      if (!sheet.fLive.empty()) kvwin::SelectSheetPage(window, sheet.fStart < 0 ? 0 : sheet.fStart);
      windowUser(window);
      if (!sheet.fEnded && IsWindow(window)) kvwin::PressSheetButton(window, IDCANCEL);
      answer = sheet.fAnswer;
      // The window goes and the pages are released before the function hears SET_RESULT and
      // DESTROY.
      CloseSheetWindow(window, sheet);
    } else {
      answer = CPSUI_CANCEL;
    }
  } else if (user) {
    answer = user(info);
  }
  SETRESULT_INFO set{sizeof(SETRESULT_INFO), 0, &sheet, answer};
  call(PROPSHEETUI_REASON_SET_RESULT, reinterpret_cast<LPARAM>(&set));
  call(PROPSHEETUI_REASON_DESTROY, answer == CPSUI_OK ? 1 : 0);
  if (result) *result = static_cast<DWORD>(answer);
  return finish(1);
}

namespace kvwin {

void SetSheetWindowUser(std::function<void(HWND sheet)> user) {
  std::lock_guard<std::mutex> lock(State().fMutex);
  State().fWindowUser = std::move(user);
}

bool SelectSheetPage(HWND window, int index) {
  Sheet* sheet = SheetOf(window);
  if (!sheet || sheet->fEnded || index < 0 || static_cast<size_t>(index) >= sheet->fLive.size())
    return false;
  // Selecting the current page again succeeds without notifying it.
  if (index == sheet->fCurrent) return true;
  HWND old =
      sheet->fCurrent >= 0 ? sheet->fPageWindows[static_cast<size_t>(sheet->fCurrent)] : nullptr;
  if (old && Notify(window, old, PSN_KILLACTIVE)) return false;  // the page stays
  HWND page = sheet->fPageWindows[static_cast<size_t>(index)];
  // The new page is made before the old one is hidden, so a failure leaves the visible page and
  // fCurrent unchanged.
  if (!page) page = MakePage(window, *sheet, index);
  if (!page) return false;
  if (old) ShowWindow(old, SW_HIDE);
  // Updated before PSN_SETACTIVE, so a page that asks for the current page while handling it finds
  // itself.
  sheet->fCurrent = index;
  ShowWindow(page, SW_SHOW);
  Notify(window, page, PSN_SETACTIVE);
  return true;
}

void PressSheetButton(HWND window, int id) {
  Sheet* sheet = SheetOf(window);
  if (!sheet || sheet->fEnded) return;
  HWND current =
      sheet->fCurrent >= 0 ? sheet->fPageWindows[static_cast<size_t>(sheet->fCurrent)] : nullptr;
  switch (id) {
    case IDOK:
    case kSheetApplyId: {
      if (current && Notify(window, current, PSN_KILLACTIVE)) return;
      for (HWND page : sheet->fPageWindows) {
        // Pages never shown have no window and count as agreeing. A refusal stops the loop at
        // once, so pages after it aren't asked and fApplied isn't set by this press.
        const LRESULT answer = page ? Notify(window, page, PSN_APPLY) : PSNRET_NOERROR;
        if (answer == PSNRET_INVALID || answer == PSNRET_INVALID_NOCHANGEPAGE) return;
      }
      sheet->fApplied = true;
      if (id == IDOK) {
        sheet->fEnded = true;
        sheet->fAnswer = CPSUI_OK;
      } else if (current) {
        // Apply leaves the page active again.
        Notify(window, current, PSN_SETACTIVE);
      }
      return;
    }
    case IDCANCEL:
      for (HWND page : sheet->fPageWindows)
        if (page) Notify(window, page, PSN_RESET);
      sheet->fEnded = true;
      sheet->fAnswer = sheet->fApplied ? CPSUI_OK : CPSUI_CANCEL;
      return;
    case kSheetHelpId:
      if (current) Notify(window, current, PSN_HELP);
      return;
    default:
      return;
  }
}

bool RunSheetLoop(HWND window) {
  Sheet* sheet = SheetOf(window);
  if (!sheet || sheet->fEnded) return false;
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      sheet->fEnded = true;
      sheet->fAnswer = sheet->fApplied ? CPSUI_OK : CPSUI_CANCEL;
      return true;
    }
    DispatchMessageW(&message);
    // Checked after each message because the dispatch may have pressed a button or destroyed the
    // window; messages still queued are then left alone.
    if (!IsWindow(window) || sheet->fEnded) return false;
  }
  return false;
}

HWND SheetPageWindow(HWND window, int index) {
  Sheet* sheet = SheetOf(window);
  if (!sheet || index < 0 || static_cast<size_t>(index) >= sheet->fPageWindows.size())
    return nullptr;
  return sheet->fPageWindows[static_cast<size_t>(index)];
}

int SheetCurrentPage(HWND window) {
  Sheet* sheet = SheetOf(window);
  return sheet ? sheet->fCurrent : -1;
}

bool SheetEnded(HWND window) {
  Sheet* sheet = SheetOf(window);
  return sheet && sheet->fEnded;
}

// Each page yields exactly one entry, if only an empty one, so a title's position matches the page
// index that SelectSheetPage takes.
std::vector<std::u16string> SheetPageTitles(HWND window) {
  std::vector<std::u16string> titles;
  if (Sheet* sheet = SheetOf(window))
    for (const PROPSHEETPAGEW& page : sheet->fLive) {
      // A page without a title of its own is named by its template's caption.
      if (page.pszTitle && page.pszTitle[0])
        titles.emplace_back(page.pszTitle);
      else if (!(page.dwFlags & PSP_DLGINDIRECT))
        titles.push_back(DialogTemplateCaption(page.hInstance, page.pszTemplate));
      else
        titles.emplace_back();
    }
  return titles;
}

// Gives the request rather than the page shown: after SSP_TVPAGE it is -1, although the sheet
// opened on page 0.
int SheetStartPage(HWND window) {
  Sheet* sheet = SheetOf(window);
  return sheet ? sheet->fStart : 0;
}

}  // namespace kvwin

namespace kvwin {

std::vector<SheetChangeCall> SheetChangeCalls() {
  std::lock_guard lock(gChangeMutex);
  return gChangeCalls;
}

void ClearSheetChangeCalls() {
  std::lock_guard lock(gChangeMutex);
  gChangeCalls.clear();
}

}  // namespace kvwin
