// The ANSI forms of the window calls that the tray program uses, and the
// property-sheet page record with the notifications its pages answer.
#pragma once

#include <functional>

#include "platform/win32/window/commctrl.h"

LONG_PTR GetWindowLongPtrA(HWND window, int index);
LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value);
LRESULT CallWindowProcA(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
// A message for the dialog or one of its controls is dispatched to it
// (TRUE); any other message is left to the caller (FALSE). Keyboard
// navigation is not simulated.
BOOL IsDialogMessageA(HWND dialog, MSG* message);

struct WNDCLASSA {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  void* hIcon;
  void* hCursor;
  void* hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
};
ATOM RegisterClassA(const WNDCLASSA* windowClass);
BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance);
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR text, DWORD style, int x, int y,
                     int width, int height, HWND parent, uintptr_t idOrMenu, HINSTANCE instance,
                     LPVOID param);
UINT RegisterWindowMessageA(LPCSTR name);
// As GetMessageW, except that while the queue is empty the wait hook (when
// one is set) plays what the program waits for; -1 once the queue stays
// empty after the hook.
BOOL GetMessageA(MSG* message, HWND window, UINT first, UINT last);
BOOL PeekMessageA(MSG* message, HWND window, UINT first, UINT last, UINT remove);
LRESULT DispatchMessageA(const MSG* message);
// A message for the dialog or a window inside it is dispatched there and
// TRUE answered (Escape and Enter become IDCANCEL and IDOK); else FALSE.
BOOL IsDialogMessageA(HWND dialog, MSG* message);

inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_TCARD = 0x0052;
inline constexpr WPARAM SC_MINIMIZE = 0xF020;
inline constexpr int IDHELP = 9;

// A property-sheet page. The record is 40 bytes on the system the
// toolbox's format comes from (dwSize says so); here it may hold 64-bit
// pointers, since it never leaves the process.
inline constexpr DWORD kPropSheetPageSize = 40;
inline constexpr DWORD PSP_DEFAULT = 0x0000;
inline constexpr DWORD PSP_DLGINDIRECT = 0x0001;
inline constexpr DWORD PSP_USETITLE = 0x0008;
inline constexpr DWORD PSP_RTLREADING = 0x0010;
inline constexpr DWORD PSP_HASHELP = 0x0020;
struct PROPSHEETPAGEA {
  DWORD dwSize;
  DWORD dwFlags;
  HINSTANCE hInstance;
  LPCSTR pszTemplate;  // a template id in the low word, or a DLGTEMPLATE with PSP_DLGINDIRECT
  void* hIcon;
  LPCSTR pszTitle;  // a string id in the low word with PSP_USETITLE
  DLGPROC pfnDlgProc;
  LPARAM lParam;
  void* pfnCallback;
  UINT* pcRefParent;
};

namespace kvwin {
// Runs while GetMessageA finds the queue empty; answers false when it has
// nothing more to play. Null: no hook.
using MessageWaitHook = std::function<bool()>;
void SetMessageWaitHook(MessageWaitHook hook);
}  // namespace kvwin

inline constexpr UINT PSN_QUERYCANCEL = kNotifyCode(-209);
