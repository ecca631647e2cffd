// The ANSI window calls: the window model keeps no code page of its own, so
// they share the wide forms' slots and dispatch.
#include "platform/win32/window/windowansi.h"

#include "platform/win32/window/windowtable.h"

LONG_PTR GetWindowLongPtrA(HWND window, int index) { return GetWindowLongPtrW(window, index); }

LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value) {
  return SetWindowLongPtrW(window, index, value);
}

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

LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  return SendMessageA(GetDlgItem(dialog, id), message, wParam, lParam);
}

BOOL IsDialogMessageA(HWND dialog, MSG* message) {
  if (!dialog || !message || !message->hwnd) return FALSE;
  HWND owner = message->hwnd;
  while (owner && owner != dialog) owner = GetParent(owner);
  if (owner != dialog) return FALSE;
  DispatchMessageW(message);
  return TRUE;
}
