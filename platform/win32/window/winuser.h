// Windows, messages and dialogs of the stand-in layer: a headless model.
// Windows have a class, a text, a style, an id, a parent and children;
// messages are sent and posted to window and dialog procedures; the
// built-in "Static", "Edit" and "Button" controls keep their state. A modal
// dialog's loop dispatches posted messages and, when none is left, runs the
// idle hook that a test sets: the test plays the user there.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/win32/base/windef.h"
#include "platform/win32/window/messagebox.h"

using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using INT_PTR = intptr_t;
using ATOM = WORD;

using WNDPROC = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
using DLGPROC = INT_PTR (*)(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_SETTEXT = 0x000C;
inline constexpr UINT WM_GETTEXT = 0x000D;
inline constexpr UINT WM_GETTEXTLENGTH = 0x000E;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_INITDIALOG = 0x0110;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_USER = 0x0400;
inline constexpr UINT BM_GETCHECK = 0x00F0;
inline constexpr UINT BM_SETCHECK = 0x00F1;
inline constexpr UINT BM_CLICK = 0x00F5;
inline constexpr UINT EM_LIMITTEXT = 0x00C5;
inline constexpr WORD BN_CLICKED = 0;
inline constexpr WORD EN_CHANGE = 0x0300;
inline constexpr WPARAM VK_ESCAPE = 0x1B;
inline constexpr WPARAM VK_RETURN = 0x0D;
inline constexpr WPARAM VK_LEFT = 0x25;
inline constexpr WPARAM VK_RIGHT = 0x27;
inline constexpr UINT WM_GETDLGCODE = 0x0087;
inline constexpr LRESULT DLGC_WANTARROWS = 0x0001;
inline constexpr WPARAM BST_UNCHECKED = 0;
inline constexpr WPARAM BST_CHECKED = 1;

inline constexpr DWORD WS_CHILD = 0x40000000u;
inline constexpr DWORD WS_VISIBLE = 0x10000000u;
inline constexpr DWORD WS_POPUP = 0x80000000u;
inline constexpr DWORD WS_CAPTION = 0x00C00000u;
inline constexpr DWORD WS_SYSMENU = 0x00080000u;
inline constexpr DWORD WS_TABSTOP = 0x00010000u;
inline constexpr DWORD WS_EX_LAYOUTRTL = 0x00400000u;
inline constexpr DWORD WS_EX_RTLREADING = 0x00002000u;
inline constexpr DWORD DS_SETFONT = 0x40;
inline constexpr DWORD DS_MODALFRAME = 0x80;
inline constexpr DWORD BS_PUSHBUTTON = 0x0;
inline constexpr DWORD BS_DEFPUSHBUTTON = 0x1;
inline constexpr DWORD BS_AUTOCHECKBOX = 0x3;
inline constexpr DWORD BS_AUTORADIOBUTTON = 0x9;
inline constexpr DWORD SS_LEFT = 0x0;
inline constexpr DWORD ES_AUTOHSCROLL = 0x80;

inline constexpr int GWL_STYLE = -16;
inline constexpr int GWL_EXSTYLE = -20;
inline constexpr int GWL_ID = -12;
inline constexpr int GWLP_WNDPROC = -4;
inline constexpr int GWLP_USERDATA = -21;
inline constexpr int DWLP_MSGRESULT = 0;
inline constexpr int DWLP_USER = 16;

inline constexpr WORD LOWORD(uintptr_t v) { return static_cast<WORD>(v & 0xFFFF); }
inline constexpr WORD HIWORD(uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
inline constexpr WPARAM MAKEWPARAM(WORD low, WORD high) {
  return static_cast<WPARAM>(static_cast<DWORD>(high) << 16 | low);
}

struct POINT {
  LONG x;
  LONG y;
};

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};

// Window classes: a registered class gives its windows its procedure.
struct WNDCLASSW {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  void* hIcon;
  void* hCursor;
  void* hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
};
inline constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;
// Answers the class atom, or 0 (ERROR_CLASS_ALREADY_EXISTS) for a name
// taken; names compare without case.
ATOM RegisterClassW(const WNDCLASSW* windowClass);
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance);

// Windows. A window of a registered class gets the class's procedure (and
// WM_CREATE); the others get the built-in behaviour of their class
// ("Static", "Edit", "Button", or texts only for other classes).
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR text, DWORD style, int x, int y,
                     int width, int height, HWND parent, uintptr_t idOrMenu, HINSTANCE instance,
                     LPVOID param);
// Sends WM_DESTROY to the window and its children (children first) and
// removes them.
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
HWND GetParent(HWND window);
HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND window);
LONG_PTR GetWindowLongPtrW(HWND window, int index);
LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value);

BOOL SetWindowTextW(HWND window, LPCWSTR text);
BOOL SetWindowTextA(HWND window, LPCSTR text);  // in the ANSI code page
int GetWindowTextW(HWND window, LPWSTR buffer, int capacity);
int GetWindowTextA(HWND window, LPSTR buffer, int capacity);
int GetWindowTextLengthW(HWND window);
BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text);
BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text);
UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int capacity);
UINT GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int capacity);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);

// Text messages carry UTF-16 texts in the W form and ANSI texts in the A form.
LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Sends on a thread of its own and waits at most `timeout` ms of the
// layer's clock: 0 with ERROR_TIMEOUT when the window did not answer in
// time (the call still ends on its thread), else nonzero and *result.
inline constexpr UINT SMTO_BLOCK = 0x0001;
inline constexpr UINT SMTO_ABORTIFHUNG = 0x0002;
inline constexpr DWORD ERROR_TIMEOUT = 1460;
LRESULT SendMessageTimeoutW(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT flags,
                            UINT timeout, DWORD_PTR* result);
// The first top-level window of that class (and, unless null, that text),
// names compared without regard to case; null when none.
HWND FindWindowW(LPCWSTR className, LPCWSTR windowName);
// A message number in 0xC000-0xFFFF, the same for every registration of the
// name (without regard to case); 0 for a null or empty name.
UINT RegisterWindowMessageW(LPCWSTR name);
// The thread that made the window (0 for no window) and, unless null, its
// process.
DWORD GetWindowThreadProcessId(HWND window, LPDWORD processId);
void PostQuitMessage(int exitCode);
// Answers FALSE for WM_QUIT and -1 when the queue is empty (a headless
// program that waits for input it never gets would hang instead).
BOOL GetMessageW(MSG* message, HWND window, UINT first, UINT last);
BOOL PeekMessageW(MSG* message, HWND window, UINT first, UINT last, UINT remove);
LRESULT DispatchMessageW(const MSG* message);
BOOL TranslateMessage(const MSG* message);
inline constexpr UINT PM_NOREMOVE = 0;
inline constexpr UINT PM_REMOVE = 1;
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Dialog templates in the system's binary layout (DLGTEMPLATE followed by
// its DLGITEMTEMPLATE entries, each aligned to 4 bytes):
//   style u32 | exStyle u32 | items u16 | x y cx cy i16 | menu | class
//   | title | [point size u16 | face] (with DS_SETFONT)
//   item: style u32 | exStyle u32 | x y cx cy i16 | id u16 | class | title
//         | extra size u16 | extra bytes
// where menu, class and title are 0x0000 (none), 0xFFFF then an ordinal,
// or a NUL-terminated UTF-16LE text; ordinals 0x80 to 0x82 are the classes
// "Button", "Edit" and "Static".
struct DLGTEMPLATE;
inline constexpr WORD kRtDialog = 5;

// Both answer the value given to EndDialog, or -1 when the template is
// missing (ERROR_RESOURCE_NAME_NOT_FOUND) or malformed (ERROR_INVALID_DATA).
INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC proc,
                        LPARAM param);
INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC proc,
                        LPARAM param);
INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, const DLGTEMPLATE* dialogTemplate, HWND parent,
                                DLGPROC proc, LPARAM param);
INT_PTR DialogBoxIndirectParamA(HINSTANCE instance, const DLGTEMPLATE* dialogTemplate, HWND parent,
                                DLGPROC proc, LPARAM param);
BOOL EndDialog(HWND dialog, INT_PTR result);

namespace kvwin {

// Runs whenever a modal dialog has no posted message left. Without a hook
// the dialog is sent what Enter sends (WM_COMMAND with IDOK). A dialog that
// is still open after 64 idle rounds in a row is ended with IDCANCEL, as a
// user closing it would.
using IdleHook = std::function<void(HWND dialog)>;
void SetDialogIdleHook(IdleHook hook);
// Test hook: the window counts as made by another process.
void SetWindowProcessId(HWND window, DWORD processId);

// What the user's actions send: a click is WM_COMMAND with BN_CLICKED from
// the button; Escape is WM_COMMAND with IDCANCEL.
void ClickButton(HWND dialog, int id);
void PressEscape(HWND dialog);

std::u16string WindowText(HWND window);
std::u16string WindowClass(HWND window);
// The caption of a dialog template of the module; empty when there is none.
std::u16string DialogTemplateCaption(HINSTANCE instance, LPCWSTR name);
DWORD WindowStyle(HWND window);
std::vector<HWND> ChildWindows(HWND window);
// Top-level windows that exist now, oldest first.
std::vector<HWND> TopLevelWindows();
// How many times IsWindow was asked about the window.
size_t IsWindowQueries(HWND window);
// Destroys every window, forgets the registered classes and empties the
// queue (between tests).
void ResetWindows();

}  // namespace kvwin
