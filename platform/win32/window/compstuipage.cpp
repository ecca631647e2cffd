// The option-item page of the common property-sheet library as a window.
#include "platform/win32/window/compstuipage.h"

#include <string>

#include "platform/win32/window/commctrl.h"
#include "platform/win32/window/winuser.h"

namespace {

using Notify = std::function<LONG(UINT code)>;

// Reads the callback pointer from the page's user data on each message. That slot holds zero until
// CreateOptionItemPage fills it and again once DestroyOptionItemPage clears it, so at those times,
// or when the function object is empty, a notification goes to DefWindowProcW.
LRESULT PageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* notify = reinterpret_cast<Notify*>(GetWindowLongPtrW(page, GWLP_USERDATA));
  if (message == WM_NOTIFY && notify && *notify && lParam) {
    const LONG answer = (*notify)(reinterpret_cast<const NMHDR*>(lParam)->code);
    // The callback's answer travels in the DWLP_MSGRESULT slot; the return value just says the
    // notification was handled.
    SetWindowLongPtrW(page, DWLP_MSGRESULT, answer);
    return TRUE;
  }
  return DefWindowProcW(page, message, wParam, lParam);
}

}  // namespace

namespace kvwin {

HWND CreateOptionItemPage(std::u16string_view title, std::function<LONG(UINT code)>* notify) {
  const std::u16string caption(title);
  HWND sheet = CreateWindowExW(0, u"#32770", caption.c_str(), WS_POPUP | WS_CAPTION | WS_VISIBLE, 0,
                               0, 0, 0, nullptr, 0, nullptr, nullptr);
  if (!sheet) return nullptr;
  HWND page = CreateWindowExW(0, u"#32770", u"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, sheet, 0,
                              nullptr, nullptr);
  if (!page) {
    // Without this the sheet window would stay behind with nobody holding its handle.
    DestroyWindow(sheet);
    return nullptr;
  }
  // Stores the bare pointer, with no copy of the function, and does so before PageProc is
  // installed, so the first message PageProc sees already finds it.
  SetWindowLongPtrW(page, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(notify));
  SetWindowLongPtrW(page, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&PageProc));
  static const struct {
    const char16_t* fText;
    int fId;
  } kControls[] = {{u"OK", kOptionPageOkId},
                   {u"Cancel", kOptionPageCancelId},
                   {u"", kOptionPageButton1503},
                   {u"", kOptionPageButton1504}};
  for (const auto& c : kControls)
    CreateWindowExW(0, u"Button", c.fText, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0, 0, 0, page,
                    static_cast<uintptr_t>(c.fId), nullptr, nullptr);
  return page;
}

void DestroyOptionItemPage(HWND page) {
  if (!IsWindow(page)) return;
  // Cut the callback off first: a notification arriving during the teardown then no longer reaches
  // the caller's function.
  SetWindowLongPtrW(page, GWLP_USERDATA, 0);
  HWND sheet = GetParent(page);
  DestroyWindow(sheet ? sheet : page);
}

bool RunOptionItemPageLoop(HWND page) {
  MSG message;
  // IsWindow is asked again on each round because a dispatched message may have destroyed the
  // page. The peek does not wait, which is what lets the loop end on an empty queue.
  while (IsWindow(page) && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) return true;
    DispatchMessageW(&message);
  }
  return false;
}

}  // namespace kvwin
