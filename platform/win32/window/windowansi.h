// The ANSI forms of the window calls that the tray program uses, and the
// property-sheet page record with the notifications its pages answer.
#pragma once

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

inline constexpr UINT PSN_QUERYCANCEL = kNotifyCode(-209);
inline constexpr LRESULT PSNRET_INVALID_NOCHANGEPAGE = 2;
