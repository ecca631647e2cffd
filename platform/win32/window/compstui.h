// The common property-sheet library of the stand-in layer. A sheet runs its
// property-sheet function through INIT, GET_INFO_HEADER, the user's answer,
// SET_RESULT and DESTROY; the user is a hook that a test sets (OK by
// default). The callback that the function gets records what is asked of
// the sheet: pages added, results set, the start page.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/win32/base/windef.h"
#include "platform/win32/window/winuser.h"

inline constexpr WORD PROPSHEETUI_REASON_INIT = 0;
inline constexpr WORD PROPSHEETUI_REASON_GET_INFO_HEADER = 1;
inline constexpr WORD PROPSHEETUI_REASON_DESTROY = 2;
inline constexpr WORD PROPSHEETUI_REASON_SET_RESULT = 3;

inline constexpr WORD PSUIHDRF_NOAPPLYNOW = 0x0002;
inline constexpr WORD PSUIHDRF_PROPTITLE = 0x0004;
inline constexpr WORD PSUIHDRF_DEFTITLE = 0x0010;

inline constexpr UINT CPSFUNC_ADD_PROPSHEETPAGEW = 1;
inline constexpr UINT CPSFUNC_SET_HSTARTPAGE = 7;
inline constexpr UINT CPSFUNC_SET_RESULT = 9;

// The reason the sheet asks for its icon; the start-page handle of the
// driver's own tree-view page.
inline constexpr WORD PROPSHEETUI_REASON_GET_ICON = 4;
inline constexpr LPARAM SSP_TVPAGE = 10000;

inline constexpr LONG CPSUI_CANCEL = 0;
inline constexpr LONG CPSUI_OK = 1;
inline constexpr LONG ERR_CPSUI_GETLASTERROR = -1;

using PFNCOMPROPSHEET = LONG_PTR (*)(HANDLE sheet, UINT function, LPARAM first, LPARAM second);

struct PROPSHEETUI_INFO {
  WORD cbSize;
  WORD Version;
  WORD Flags;
  WORD Reason;
  HANDLE hComPropSheet;
  PFNCOMPROPSHEET pfnComPropSheet;
  LPARAM lParamInit;
  ULONG_PTR UserData;
  ULONG_PTR Result;
};

struct PROPSHEETUI_INFO_HEADER {
  WORD cbSize;
  WORD Flags;
  LPWSTR pTitle;
  HWND hWndParent;
  HINSTANCE hInst;
  ULONG_PTR IconID;
};

struct SETRESULT_INFO {
  WORD cbSize;
  WORD wReserved;
  HANDLE hSetResult;
  LRESULT Result;
};

// The part of a property-sheet page record that the sheet and its pages use.
inline constexpr DWORD PSP_USECALLBACK = 0x0080;
// With PSP_DLGINDIRECT (windowansi.h) the page's dialog is the template at pResource, not
// one of hInstance; with PSP_USEFUSIONCONTEXT the page is made under
// hActCtx.
inline constexpr DWORD PSP_USEFUSIONCONTEXT = 0x4000;
inline constexpr UINT PSPCB_RELEASE = 1;
inline constexpr UINT PSPCB_CREATE = 2;
struct PROPSHEETPAGEW;
using LPFNPSPCALLBACKW = UINT (*)(HWND window, UINT message, PROPSHEETPAGEW* page);
struct PROPSHEETPAGEW {
  DWORD dwSize;
  DWORD dwFlags;
  HINSTANCE hInstance;
  LPCWSTR pszTemplate;
  LPCWSTR pszTitle;
  DLGPROC pfnDlgProc;
  LPARAM lParam;
  LPFNPSPCALLBACKW pfnCallback;
  const DLGTEMPLATE* pResource;  // with PSP_DLGINDIRECT
  HANDLE hActCtx;                // with PSP_USEFUSIONCONTEXT
};

using PFNPROPSHEETUI = LONG (*)(PROPSHEETUI_INFO* info, LPARAM param);

// Runs the sheet; with a sheet-window user set (kvwin::SetSheetWindowUser)
// the sheet opens as a window: a tab control (0x3020), OK, Cancel, Apply
// (0x3021) and Help (9), its start page made and activated, and the user
// acting on it until a button ends it (a user who stops without that
// cancels the sheet). *result takes the result that the function set (the
// SET_RESULT record's), or CPSUI_CANCEL. Answers 1 when the sheet ran, and
// ERR_CPSUI_GETLASTERROR when INIT failed.
LONG CommonPropertySheetUIW(HWND parent, PFNPROPSHEETUI function, LPARAM param, LPDWORD result);

// What a sheet was asked through its callback, in order.
struct KvSheetCall {
  UINT function;
  LPARAM first;
  LPARAM second;
};
struct KvSheetRecord {
  std::vector<KvSheetCall> calls;
  std::vector<PROPSHEETPAGEW> pages;  // copies of the pages added
  std::vector<WORD> reasons;          // the reasons the function was called with
  PROPSHEETUI_INFO_HEADER header{};   // as the function filled it
};
// The user of the next sheets: called after GET_INFO_HEADER with the
// sheet's record; answers CPSUI_OK or CPSUI_CANCEL. None: OK.
void KvSetSheetUser(std::function<LONG(PROPSHEETUI_INFO& info)> user);
// The record of the last sheet run in this process.
KvSheetRecord KvLastSheet();

// A page tells its sheet that it changed, or no longer does.
inline constexpr UINT PSM_CHANGED = WM_USER + 104;
inline constexpr UINT PSM_UNCHANGED = WM_USER + 109;

namespace kvwin {

inline constexpr int kSheetTabControlId = 0x3020;
inline constexpr int kSheetApplyId = 0x3021;
inline constexpr int kSheetHelpId = 9;

// The sheet window's user: gets the window once the start page is active.
// None (the default): the sheet runs without a window, as above.
void SetSheetWindowUser(std::function<void(HWND sheet)> user);
// A tab change, as the user's click on tab `index`: PSN_KILLACTIVE to the
// page being left (TRUE in its DWLP_MSGRESULT keeps it: false), then the
// new page is made when first shown (PSPCB_CREATE, its dialog from its
// template with the page record in WM_INITDIALOG) and gets PSN_SETACTIVE.
bool SelectSheetPage(HWND sheet, int index);
// A click on a sheet button: IDOK (PSN_KILLACTIVE, then PSN_APPLY to every
// page made; a page answering PSNRET_INVALID or PSNRET_INVALID_NOCHANGEPAGE
// keeps the sheet open),
// kSheetApplyId (the same, the sheet stays), IDCANCEL (PSN_RESET to every
// page made) or kSheetHelpId (PSN_HELP to the current page).
void PressSheetButton(HWND sheet, int id);
// The sheet's message loop: dispatches what is queued until it takes a
// WM_QUIT, which ends the sheet (no page is told; the quit goes no further
// than the sheet, the outermost loop of a sheet run without a user), and
// answers true; false when the queue runs dry first or the sheet has ended.
bool RunSheetLoop(HWND sheet);
// The window of page `index` (null before it is first shown), the current
// page's index, and whether a button ended the sheet.
HWND SheetPageWindow(HWND sheet, int index);
int SheetCurrentPage(HWND sheet);
bool SheetEnded(HWND sheet);
// The titles of the sheet's page entries, in order (empty for none).
std::vector<std::u16string> SheetPageTitles(HWND sheet);
// The PSM_CHANGED and PSM_UNCHANGED messages the sheets were sent, with the
// page that sent each, since the last clear.
struct SheetChangeCall {
  UINT message;
  HWND page;
};
std::vector<SheetChangeCall> SheetChangeCalls();
void ClearSheetChangeCalls();
// The start page that the sheet's function set: the index of an added page,
// or -1 for the driver's tree-view page (SSP_TVPAGE); 0 when none was set.
int SheetStartPage(HWND sheet);

}  // namespace kvwin
