// More of the headless window model: owner drawing, fonts on controls,
// system commands, control colours, radio groups, the drop-down list,
// window frames and centring, and the shell's open verb (recorded).
#pragma once

#include <string>
#include <vector>

#include "platform/win32/window/winuser.h"

struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};

inline constexpr UINT WM_DRAWITEM = 0x002B;
inline constexpr UINT WM_SETFONT = 0x0030;
inline constexpr UINT WM_GETFONT = 0x0031;
inline constexpr UINT WM_SYSCOMMAND = 0x0112;
inline constexpr UINT WM_CTLCOLORMSGBOX = 0x0132;
inline constexpr UINT WM_CTLCOLOREDIT = 0x0133;
inline constexpr UINT WM_CTLCOLORLISTBOX = 0x0134;
inline constexpr UINT WM_CTLCOLORBTN = 0x0135;
inline constexpr UINT WM_CTLCOLORDLG = 0x0136;
inline constexpr UINT WM_CTLCOLORSCROLLBAR = 0x0137;
inline constexpr UINT WM_CTLCOLORSTATIC = 0x0138;
inline constexpr WPARAM SC_CLOSE = 0xF060;

// The drop-down list ("ComboBox"): items kept in order, or sorted without
// case with CBS_SORT.
inline constexpr DWORD CBS_DROPDOWNLIST = 0x0003;
inline constexpr DWORD CBS_SORT = 0x0100;
inline constexpr UINT CB_ADDSTRING = 0x0143;
inline constexpr UINT CB_GETCOUNT = 0x0146;
inline constexpr UINT CB_GETCURSEL = 0x0147;
inline constexpr UINT CB_GETLBTEXT = 0x0148;
inline constexpr UINT CB_GETLBTEXTLEN = 0x0149;
inline constexpr UINT CB_RESETCONTENT = 0x014B;
inline constexpr UINT CB_SELECTSTRING = 0x014D;
inline constexpr UINT CB_SETCURSEL = 0x014E;
inline constexpr UINT CB_FINDSTRINGEXACT = 0x0158;
inline constexpr UINT CB_LIMITTEXT = 0x0141;
inline constexpr UINT CB_DELETESTRING = 0x0144;
inline constexpr UINT CB_GETITEMDATA = 0x0150;
inline constexpr UINT CB_SETITEMDATA = 0x0151;
inline constexpr UINT CB_GETDROPPEDWIDTH = 0x015F;
inline constexpr UINT CB_SETDROPPEDWIDTH = 0x0160;
inline constexpr LRESULT CB_ERR = -1;
inline constexpr WORD CBN_SELCHANGE = 1;
inline constexpr WORD CBN_EDITCHANGE = 5;
inline constexpr WORD CBN_SETFOCUS = 3;
inline constexpr WORD CBN_KILLFOCUS = 4;
inline constexpr DWORD CBS_DROPDOWN = 0x0002;

// The list box ("ListBox"): the same items with their data, sorted with
// LBS_SORT.
inline constexpr DWORD LBS_SORT = 0x0002;
inline constexpr UINT LB_ADDSTRING = 0x0180;
inline constexpr UINT LB_DELETESTRING = 0x0182;
inline constexpr UINT LB_SELECTSTRING = 0x018C;
inline constexpr UINT LB_RESETCONTENT = 0x0184;
inline constexpr UINT LB_SETCURSEL = 0x0186;
inline constexpr UINT LB_GETCURSEL = 0x0188;
inline constexpr UINT LB_GETTEXT = 0x0189;
inline constexpr UINT LB_GETTEXTLEN = 0x018A;
inline constexpr UINT LB_GETCOUNT = 0x018B;
inline constexpr UINT LB_GETITEMDATA = 0x0199;
inline constexpr UINT LB_SETITEMDATA = 0x019A;
inline constexpr UINT LB_FINDSTRINGEXACT = 0x01A2;
inline constexpr LRESULT LB_ERR = -1;
inline constexpr WORD LBN_SELCHANGE = 1;

inline constexpr DWORD BS_OWNERDRAW = 0x000B;
inline constexpr DWORD SS_OWNERDRAW = 0x000D;
inline constexpr UINT ODT_COMBOBOX = 3;
inline constexpr UINT ODT_BUTTON = 4;
inline constexpr UINT ODT_STATIC = 5;
inline constexpr UINT ODA_DRAWENTIRE = 1;

struct HDC__;
struct DRAWITEMSTRUCT {
  UINT CtlType;
  UINT CtlID;
  UINT itemID;
  UINT itemAction;
  UINT itemState;
  HWND hwndItem;
  HDC__* hDC;
  RECT rcItem;
  uintptr_t itemData;
};

inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
// The vertical scroll bar's width and a 3-D edge's: 17 and 2 pixels.
inline constexpr int SM_CXVSCROLL = 2;
inline constexpr int SM_CXEDGE = 45;
inline constexpr UINT SWP_NOSIZE = 0x0001;
inline constexpr UINT SWP_NOMOVE = 0x0002;
inline constexpr UINT SWP_NOZORDER = 0x0004;
inline constexpr UINT SWP_NOREDRAW = 0x0008;
inline constexpr UINT SWP_NOACTIVATE = 0x0010;
inline constexpr UINT SWP_SHOWWINDOW = 0x0040;
inline constexpr UINT SWP_HIDEWINDOW = 0x0080;
// The place after which SetWindowPos puts the window in the z-order.
inline HWND const HWND_TOP = nullptr;
inline HWND const HWND_BOTTOM = reinterpret_cast<HWND>(1);
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOW = 5;
inline constexpr UINT GW_OWNER = 4;

inline constexpr int COLOR_WINDOW = 5;
inline constexpr int COLOR_WINDOWTEXT = 8;
inline constexpr int COLOR_HIGHLIGHT = 13;
inline constexpr int COLOR_HIGHLIGHTTEXT = 14;
inline constexpr int COLOR_BTNFACE = 15;
inline constexpr int COLOR_BTNSHADOW = 16;
inline constexpr int COLOR_BTNHIGHLIGHT = 20;
inline constexpr int COLOR_INFOBK = 24;

// Checks `check` and clears the other buttons from `first` to `last`.
BOOL CheckRadioButton(HWND dialog, int first, int last, int check);

// Frames in screen pixels. A dialog's frame and its controls' come from its
// template (one dialog unit is two pixels across and two down); other
// windows have an empty frame until one is set. SWP_HIDEWINDOW also hides
// the window, as ShowWindow does; SWP_SHOWWINDOW and the z-order are not
// kept.
BOOL GetWindowRect(HWND window, RECT* rect);
BOOL SetWindowPos(HWND window, HWND after, int x, int y, int width, int height, UINT flags);
int GetSystemMetrics(int index);
// The desktop: a window without a parent that covers the screen.
HWND GetDesktopWindow();
// The owner of a modal dialog is the parent given to the dialog call.
HWND GetWindow(HWND window, UINT relation);
BOOL ShowWindow(HWND window, int show);
BOOL IsWindowVisible(HWND window);
BOOL SetForegroundWindow(HWND window);
BOOL UpdateWindow(HWND window);
DWORD GetSysColor(int index);

// The shell's verbs: answers a value above 32 on success.
HINSTANCE ShellExecuteA(HWND window, LPCSTR operation, LPCSTR file, LPCSTR parameters,
                        LPCSTR directory, int show);

namespace kvwin {

void SetScreenSize(int width, int height);  // 1024 by 768 by default
void SetWindowOwner(HWND window, HWND owner);
void SetSysColor(int index, DWORD colour);
// Who is in the foreground, and how often windows were brought there.
HWND ForegroundWindow();

struct ShellCall {
  std::string fOperation;
  std::string fFile;
  std::string fParameters;
  int fShow = 0;
  std::string fDirectory;  // the folder the file starts in
};
std::vector<ShellCall> ShellCalls();
// The answer of the next shell calls (42 by default: success).
void SetShellResult(uintptr_t result);
void ResetShell();

// The built-in behaviour of the classes and messages of this file; the
// window layer's default procedure hands them here.
LRESULT ExtendedDefaultProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool ansi,
                            bool* handled);
// What a user picking an item of a drop-down list sends: the selection,
// then WM_COMMAND with CBN_SELCHANGE. False when no item has that text.
bool ChooseListItem(HWND dialog, int id, std::u16string_view text);
// The same for a list box (LBN_SELCHANGE).
bool ChooseListBoxItem(HWND dialog, int id, std::u16string_view text);
// Forgets the frames, fonts and lists of windows (between tests).
void ResetControls();

}  // namespace kvwin
