// A page of the common property-sheet library described by its items
// rather than by a dialog: the records a caller hands the library to insert
// a tree-view page, and the library's item callback. The records stay in
// the caller's memory for the sheet's life; the cbSize fields carry the
// library's version marks, not the sizes of these structures.
#pragma once

#include <functional>
#include <string_view>

#include "platform/win32/base/windef.h"
#include "platform/win32/window/compstui.h"

struct OPTITEM;
struct CPSUICBPARAM;

inline constexpr WORD PROPSHEETUI_REASON_GET_INFO = PROPSHEETUI_REASON_GET_INFO_HEADER;
inline constexpr UINT CPSFUNC_INSERT_PSUIPAGEW = 17;
inline constexpr BYTE PSUIPAGEINSERT_PCOMPROPSHEETUI = 1;
inline constexpr BYTE INSPSUIPAGE_MODE_INDEX = 4;
inline constexpr WORD CPSUIF_UPDATE_PERMISSION = 0x0001;
inline constexpr WORD PSUIHDRF_EXACT_PTITLE = 0x0020;
inline constexpr BYTE TVOT_COMBOBOX = 6;
inline constexpr WORD kComPropSheetUiMark = 64, kOptItemMark = 52, kOptTypeMark = 32,
                      kOptParamMark = 24, kInsertPageMark = 16;
// The page's dialog-page pointer that asks for the tree view alone.
inline const void* const CPSUI_PDLGPAGE_TREEVIEWONLY = reinterpret_cast<const void*>(4);

using PFNCPSUICALLBACK = LONG (*)(CPSUICBPARAM* param);

struct COMPROPSHEETUI {
  WORD cbSize;
  WORD Flags;
  HINSTANCE hInstCaller;
  LPWSTR pCallerName;
  ULONG_PTR UserData;
  LPWSTR pHelpFile;
  PFNCPSUICALLBACK pfnCallBack;
  OPTITEM* pOptItem;
  const void* pDlgPage;
  WORD cOptItem;
  WORD cDlgPage;
  ULONG_PTR IconID;
  LPWSTR pOptItemName;
  WORD CallerVersion;
  WORD OptItemVersion;
  ULONG_PTR dwReserved[4];
};

struct INSERTPSUIPAGE_INFO {
  WORD cbSize;
  BYTE Type;
  BYTE Mode;
  ULONG_PTR dwData1;
  ULONG_PTR dwData2;
  ULONG_PTR dwData3;
};

namespace kvwin {

// The controls of the option-item page that the library keeps on it: its
// OK and Cancel, and its two buttons of the tree view.
inline constexpr int kOptionPageOkId = 1;
inline constexpr int kOptionPageCancelId = 2;
inline constexpr int kOptionPageButton1503 = 1503;
inline constexpr int kOptionPageButton1504 = 1504;

// The option-item page as a window: a sheet window titled `title` holding
// the page, and on the page the controls above. The page answers the
// sheet's notifications (WM_NOTIFY with PSN_SETACTIVE, PSN_KILLACTIVE,
// PSN_APPLY, PSN_RESET) through `notify`, which the caller keeps alive
// while the page is; its answer becomes the page's DWLP_MSGRESULT. The
// page, or null when no window could be made.
HWND CreateOptionItemPage(std::u16string_view title, std::function<LONG(UINT code)>* notify);
// Ends the page with its sheet window.
void DestroyOptionItemPage(HWND page);
// The page's sheet loop: dispatches what is queued until it takes a
// WM_QUIT (true: the sheet ends there), or the queue runs dry (false).
bool RunOptionItemPageLoop(HWND page);

}  // namespace kvwin
