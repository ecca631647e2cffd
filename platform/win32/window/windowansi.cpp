// The ANSI window calls: the window model keeps no code page of its own, so
// they share the wide forms' slots and dispatch.
#include "platform/win32/window/windowansi.h"

#include <mutex>

#include "platform/win32/ansi/ansicodec.h"
#include "platform/win32/window/windowtable.h"

// Offers the ANSI forms of the window calls by widening the names and titles they take and leaving
// the work to the wide calls. Text inside messages is not widened here: SendMessageA and
// DefaultProc carry a flag for it. Both forms share one queue, so either can fetch what the other
// posted. On an empty queue GetMessageA asks the hook set by SetMessageWaitHook, where GetMessageW
// gives up at once.
LONG_PTR GetWindowLongPtrA(HWND window, int index) { return GetWindowLongPtrW(window, index); }

LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value) {
  return SetWindowLongPtrW(window, index, value);
}

// A window without a procedure reads as null under GWLP_WNDPROC, so a caller that replaced it can
// pass that null here and still reach the built-in behaviour.
LRESULT CallWindowProcA(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(window, message, wParam, lParam)
              : kvwin::DefaultProc(window, message, wParam, lParam, true);
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return PostMessageW(window, message, wParam, lParam);
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return kvwin::DefaultProc(window, message, wParam, lParam, true);
}

// A missing item gives a null window, which Send answers with 0 and an error code.
LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  return SendMessageA(GetDlgItem(dialog, id), message, wParam, lParam);
}

namespace {

std::mutex gWaitMutex;
kvwin::MessageWaitHook gWaitHook;

// Null becomes an empty string, so the wide calls get a valid pointer.
std::u16string Wide(LPCSTR text) { return text ? KvAnsiToWide(text) : std::u16string(); }

// Climbs the parents; the dialog counts as inside itself. An unknown window has no parent, so the
// climb ends.
bool IsInside(HWND window, HWND dialog) {
  for (HWND w = window; w; w = GetParent(w))
    if (w == dialog) return true;
  return false;
}

}  // namespace

ATOM RegisterClassA(const WNDCLASSA* windowClass) {
  if (!windowClass) return 0;
  // Both strings need names: the wide struct points into them until RegisterClassW returns.
  std::u16string name = Wide(windowClass->lpszClassName);
  std::u16string menu = Wide(windowClass->lpszMenuName);
  WNDCLASSW wide{windowClass->style,
                 windowClass->lpfnWndProc,
                 windowClass->cbClsExtra,
                 windowClass->cbWndExtra,
                 windowClass->hInstance,
                 windowClass->hIcon,
                 windowClass->hCursor,
                 windowClass->hbrBackground,
                 menu.c_str(),
                 name.c_str()};
  return RegisterClassW(&wide);
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance) {
  return UnregisterClassW(Wide(className).c_str(), instance);
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR text, DWORD style, int x, int y,
                     int width, int height, HWND parent, uintptr_t idOrMenu, HINSTANCE instance,
                     LPVOID param) {
  return CreateWindowExW(exStyle, Wide(className).c_str(), Wide(text).c_str(), style, x, y, width,
                         height, parent, idOrMenu, instance, param);
}

UINT RegisterWindowMessageA(LPCSTR name) { return RegisterWindowMessageW(Wide(name).c_str()); }

// A true answer from the hook means look again, since it may have posted something. No hook or a
// false answer ends with -1.
BOOL GetMessageA(MSG* message, HWND window, UINT first, UINT last) {
  for (;;) {
    if (PeekMessageW(message, window, first, last, PM_REMOVE))
      return message->message == WM_QUIT ? FALSE : TRUE;
    kvwin::MessageWaitHook hook;
    {
      // The hook is copied under the lock and called outside it, so it may itself call
      // SetMessageWaitHook; this mutex is not recursive.
      std::lock_guard<std::mutex> lock(gWaitMutex);
      hook = gWaitHook;
    }
    if (!hook || !hook()) return -1;
  }
}

BOOL PeekMessageA(MSG* message, HWND window, UINT first, UINT last, UINT remove) {
  return PeekMessageW(message, window, first, last, remove);
}

LRESULT DispatchMessageA(const MSG* message) {
  if (!message || !message->hwnd) return 0;
  return SendMessageA(message->hwnd, message->message, message->wParam, message->lParam);
}

// TRUE means the message is used up and the caller must not dispatch it again.
BOOL IsDialogMessageA(HWND dialog, MSG* message) {
  if (!dialog || !message || !message->hwnd || !IsInside(message->hwnd, dialog)) return FALSE;
  // Escape becomes Cancel and Enter becomes OK, sent to the dialog itself; the control with the
  // key never sees it.
  if (message->message == WM_KEYDOWN &&
      (message->wParam == VK_ESCAPE || message->wParam == VK_RETURN)) {
    SendMessageA(dialog, WM_COMMAND, message->wParam == VK_ESCAPE ? IDCANCEL : IDOK, 0);
    return TRUE;
  }
  DispatchMessageA(message);
  return TRUE;
}

namespace kvwin {

// An empty hook makes GetMessageA answer -1 on an empty queue again.
void SetMessageWaitHook(MessageWaitHook hook) {
  std::lock_guard<std::mutex> lock(gWaitMutex);
  gWaitHook = std::move(hook);
}

}  // namespace kvwin
