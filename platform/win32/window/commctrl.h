// Common controls and the rest of the dialog manager of the headless window
// model: notifications, enabling, focus, the point under the mouse, client
// frames, timers on the layer's clock, subclassing, modeless dialogs from
// templates, the up-down, track bar, scroll bar and rich edit controls, and
// WinHelp (recorded). The kvwin functions send what the system sends for a
// user's spin, scroll, typing, key or mouse action.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/win32/window/controls.h"

using UINT_PTR = uintptr_t;

inline constexpr UINT WM_SETFOCUS = 0x0007;
inline constexpr UINT WM_KILLFOCUS = 0x0008;
inline constexpr UINT WM_ERASEBKGND = 0x0014;
inline constexpr UINT WM_SETCURSOR = 0x0020;
inline constexpr UINT WM_VKEYTOITEM = 0x002E;
inline constexpr UINT WM_NOTIFY = 0x004E;
inline constexpr UINT WM_HELP = 0x0053;
inline constexpr UINT WM_CONTEXTMENU = 0x007B;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_HSCROLL = 0x0114;
inline constexpr UINT WM_VSCROLL = 0x0115;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
inline constexpr UINT WM_RBUTTONDOWN = 0x0204;
inline constexpr UINT WM_RBUTTONUP = 0x0205;
inline constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
// The keys and buttons held, in a mouse message's wParam.
inline constexpr WPARAM MK_LBUTTON = 0x0001;
inline constexpr WPARAM MK_RBUTTON = 0x0002;
inline constexpr WPARAM MK_SHIFT = 0x0004;
inline constexpr WPARAM MK_CONTROL = 0x0008;
inline constexpr WPARAM MK_MBUTTON = 0x0010;
inline constexpr UINT EM_GETLIMITTEXT = 0x00D5;
inline constexpr UINT EM_GETSEL = 0x00B0;
inline constexpr UINT EM_SETSEL = 0x00B1;
inline constexpr WORD EN_SETFOCUS = 0x0100;
inline constexpr WORD EN_KILLFOCUS = 0x0200;
inline constexpr WORD HTCLIENT = 1;
inline constexpr DWORD WS_DISABLED = 0x08000000u;
inline constexpr DWORD DS_CONTROL = 0x0400;

inline constexpr LPARAM MAKELPARAM(WORD low, WORD high) {
  return static_cast<LPARAM>(static_cast<DWORD>(high) << 16 | low);
}

// Notifications: WM_NOTIFY carries the control id in wParam and a record
// that starts with NMHDR in lParam.
struct NMHDR {
  HWND hwndFrom;
  UINT_PTR idFrom;
  UINT code;
};
struct PSHNOTIFY {
  NMHDR hdr;
  LPARAM lParam;
};
struct NMUPDOWN {
  NMHDR hdr;
  int iPos;
  int iDelta;
};
inline constexpr UINT kNotifyCode(int code) { return static_cast<UINT>(code); }
inline constexpr UINT PSN_SETACTIVE = kNotifyCode(-200);
inline constexpr UINT PSN_KILLACTIVE = kNotifyCode(-201);
inline constexpr UINT PSN_APPLY = kNotifyCode(-202);
inline constexpr UINT PSN_RESET = kNotifyCode(-203);
inline constexpr UINT PSN_HELP = kNotifyCode(-205);
inline constexpr UINT UDN_DELTAPOS = kNotifyCode(-722);
inline constexpr LRESULT PSNRET_NOERROR = 0;
inline constexpr LRESULT PSNRET_INVALID = 1;
inline constexpr LRESULT PSNRET_INVALID_NOCHANGEPAGE = 2;

// WM_HELP's record (lParam).
struct HELPINFO {
  UINT cbSize;
  int iContextType;
  int iCtrlId;
  HANDLE hItemHandle;
  DWORD_PTR dwContextId;
  POINT MousePos;
};
inline constexpr int HELPINFO_WINDOW = 1;

// WinHelp commands.
inline constexpr UINT HELP_CONTEXT = 0x0001;
inline constexpr UINT HELP_QUIT = 0x0002;
inline constexpr UINT HELP_CONTEXTMENU = 0x000A;
inline constexpr UINT HELP_WM_HELP = 0x000C;

// Up-down ("msctls_updown32"): a position within a range, vertical unless
// UDS_HORZ.
inline constexpr DWORD UDS_HORZ = 0x0040;
inline constexpr UINT UDM_SETRANGE = WM_USER + 101;
inline constexpr UINT UDM_GETRANGE = WM_USER + 102;
inline constexpr UINT UDM_SETPOS = WM_USER + 103;
inline constexpr UINT UDM_GETPOS = WM_USER + 104;
// Track bar ("msctls_trackbar32"): horizontal unless TBS_VERT.
inline constexpr DWORD TBS_VERT = 0x0002;
inline constexpr UINT TBM_GETPOS = WM_USER;
inline constexpr UINT TBM_GETRANGEMIN = WM_USER + 1;
inline constexpr UINT TBM_GETRANGEMAX = WM_USER + 2;
inline constexpr UINT TBM_SETPOS = WM_USER + 5;
inline constexpr UINT TBM_SETRANGE = WM_USER + 6;
inline constexpr UINT TBM_CLEARTICS = WM_USER + 9;
// Scroll bar ("ScrollBar"): horizontal unless SBS_VERT.
inline constexpr DWORD SBS_VERT = 0x0001;
inline constexpr UINT SBM_SETPOS = 0x00E0;
inline constexpr UINT SBM_GETPOS = 0x00E1;
inline constexpr UINT SBM_SETRANGE = 0x00E2;
inline constexpr UINT SBM_GETRANGE = 0x00E3;
inline constexpr WORD SB_LINEUP = 0;
inline constexpr WORD SB_LINEDOWN = 1;
inline constexpr WORD SB_PAGEUP = 2;
inline constexpr WORD SB_PAGEDOWN = 3;
// Progress bar ("msctls_progress32"): a position in a range (0 to 100 at
// first), moved by a step (10 at first); a step past the end starts over.
inline constexpr UINT PBM_SETRANGE = WM_USER + 1;
inline constexpr UINT PBM_SETPOS = WM_USER + 2;
inline constexpr UINT PBM_SETSTEP = WM_USER + 4;
inline constexpr UINT PBM_STEPIT = WM_USER + 5;
inline constexpr UINT PBM_GETPOS = WM_USER + 8;
// Animation ("SysAnimate32"): ACM_OPENA opens the clip `lParam` (a name or
// an integer id) of the module `wParam`; its "AVI" resource must exist.
inline constexpr UINT ACM_OPENA = WM_USER + 100;
inline constexpr WORD SB_THUMBPOSITION = 4;
inline constexpr WORD SB_ENDSCROLL = 8;
// Rich edit ("RichEdit20W"): its background colour is kept.
inline constexpr UINT EM_SETBKGNDCOLOR = WM_USER + 67;

BOOL EnableWindow(HWND window, BOOL enable);  // TRUE when it was disabled
BOOL IsWindowEnabled(HWND window);
LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
// Sends WM_KILLFOCUS to the window losing the focus and WM_SETFOCUS to the
// one getting it; an edit control tells its parent EN_KILLFOCUS and
// EN_SETFOCUS, a combo box CBN_KILLFOCUS and CBN_SETFOCUS. Answers the
// window that had it.
HWND SetFocus(HWND window);
// The dialog base units of the system font: 8 across (low word), 16 down,
// those MapDialogRect scales by.
LONG GetDialogBaseUnits();
HWND GetFocus();
// Client coordinates of `parent`: the child (visible or not) whose frame
// holds the point, else the parent itself; null outside the parent.
HWND ChildWindowFromPoint(HWND parent, POINT point);
BOOL GetClientRect(HWND window, RECT* rect);
BOOL ScreenToClient(HWND window, POINT* point);
BOOL ClientToScreen(HWND window, POINT* point);
BOOL GetCursorPos(POINT* point);
BOOL SetCursorPos(int x, int y);
BOOL PtInRect(const RECT* rect, POINT point);
// Counted (kvwin::InvalidatedCount); nothing is painted by it.
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
// Dialog units to pixels: two pixels a unit each way, as the templates.
BOOL MapDialogRect(HWND dialog, RECT* rect);
// Timers run on the layer's clock (KvClock): a modal dialog's loop sends
// WM_TIMER for each due timer when no message is left.
using TIMERPROC = void (*)(HWND window, UINT message, UINT_PTR id, DWORD time);
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT milliseconds, TIMERPROC proc);
BOOL KillTimer(HWND window, UINT_PTR id);
LRESULT CallWindowProcW(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// A modeless dialog: the template's windows, WM_INITDIALOG with the
// parameter; a DS_CONTROL or WS_CHILD template makes a child of the parent.
HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC proc,
                        LPARAM param);
HWND CreateDialogIndirectParamW(HINSTANCE instance, const DLGTEMPLATE* dialogTemplate, HWND parent,
                                DLGPROC proc, LPARAM param);
// Recorded; answers TRUE.
BOOL WinHelpA(HWND window, LPCSTR file, UINT command, ULONG_PTR data);
// The cursor shapes: shared handles by id.
using HCURSOR = void*;
inline const LPCWSTR IDC_ARROW = reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(32512));
inline const LPCWSTR IDC_WAIT = reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(32514));
inline const LPCWSTR IDC_HAND = reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(32649));
// With an instance, its cursor resource (group type 12) by number, else
// null; without one, the system's shared cursors.
HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
HCURSOR SetCursor(HCURSOR cursor);
// The class cursor of a window's class (kept per window in this layer).
inline constexpr int GCLP_HCURSOR = -12;
ULONG_PTR SetClassLongPtrW(HWND window, int index, LONG_PTR value);
ULONG_PTR GetClassLongPtrW(HWND window, int index);

namespace kvwin {

// One WinHelp call; for HELP_WM_HELP and HELP_CONTEXTMENU the (control id,
// help id) pairs of the data up to the end pair (control id 0).
struct WinHelpCall {
  HWND fWindow = nullptr;
  std::string fFile;
  UINT fCommand = 0;
  ULONG_PTR fData = 0;
  std::vector<std::pair<DWORD, DWORD>> fPairs;
};
std::vector<WinHelpCall> WinHelpCalls();
void ClearWinHelpCalls();

// The EnableWindow and ShowWindow calls since the last clear, one line each:
//   EnableWindow <control id> <0|1>  |  ShowWindow <control id> <show>
std::vector<std::string> WindowCalls();
void ClearWindowCalls();
size_t InvalidatedCount(HWND window);
HCURSOR CurrentCursor();

// Sends WM_TIMER for every due timer, oldest deadline first; answers how
// many were sent.
int DispatchDueTimers();
bool HasTimer(HWND window, UINT_PTR id);

// The user's actions.
// Typing: the focus moves to the edit (EN_KILLFOCUS to the one left), its
// text becomes `text` (cut to its limit), then WM_COMMAND with EN_CHANGE
// (CBN_EDITCHANGE for a combo box).
void TypeText(HWND dialog, int id, std::u16string_view text);
// Moves the focus to the control (EN_KILLFOCUS when an edit loses it).
void MoveFocus(HWND dialog, int id);
// A click on an up-down's arrow: WM_NOTIFY with UDN_DELTAPOS and its
// NMUPDOWN; unless the dialog answers nonzero, the position moves within
// the range and WM_VSCROLL (WM_HSCROLL with UDS_HORZ) with SB_THUMBPOSITION
// and the new position, then SB_ENDSCROLL, follow.
void Spin(HWND dialog, int id, int delta);
// A scroll bar or track bar action: the code (the new position with
// SB_THUMBPOSITION) sets the position, then WM_HSCROLL or WM_VSCROLL by
// the control's orientation, then SB_ENDSCROLL.
void Scroll(HWND dialog, int id, WORD code, int position = 0);
// A key on the window that has the focus: a list box tells its parent
// WM_VKEYTOITEM; any other window gets WM_KEYDOWN.
void PressKey(HWND dialog, WPARAM key);
// The mouse at a point of the dialog's client area: the cursor moves there,
// the dialog gets WM_SETCURSOR for the window under it, then `message`
// (WM_MOUSEMOVE, a button message) with the point.
void MouseAt(HWND dialog, POINT point, UINT message);

// The clip an animation control opened ("#<id>" for an id); empty when
// none.
std::string AnimationClip(HWND animation);
// Forgets timers, focus, calls and cursors (ResetWindows calls it).
void ResetCommonControls();
// The built-in behaviour of the common controls.
LRESULT CommonControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool* handled);

}  // namespace kvwin
