// The modeless property sheet of the stand-in layer: a top-level window
// with OK, Cancel and (when a page has help) Help, whose pages are made
// from their templates when first shown and told what the sheet tells its
// pages (PSN_SETACTIVE, PSN_KILLACTIVE, PSN_APPLY, PSN_QUERYCANCEL,
// PSN_HELP, PSN_RESET); PSM_SETCURSEL and PSM_REMOVEPAGE move and remove
// pages.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/window/windowansi.h"

inline constexpr DWORD PSH_USEICONID = 0x0004;
inline constexpr DWORD PSH_PROPSHEETPAGE = 0x0008;
inline constexpr DWORD PSH_NOAPPLYNOW = 0x0080;
inline constexpr DWORD PSH_MODELESS = 0x0400;

struct PROPSHEETHEADERA {
  DWORD dwSize;
  DWORD dwFlags;
  HWND hwndParent;
  HINSTANCE hInstance;
  LPCSTR pszIcon;  // an icon id with PSH_USEICONID
  LPCSTR pszCaption;
  UINT nPages;
  UINT nStartPage;
  const PROPSHEETPAGEA* ppsp;
  void* pfnCallback;
};

inline constexpr UINT PSM_SETCURSEL = WM_USER + 101;
inline constexpr UINT PSM_REMOVEPAGE = WM_USER + 102;
inline constexpr UINT PSM_GETCURRENTPAGEHWND = WM_USER + 118;
// lParam a MSG*: TRUE when the message was for the sheet or a window in it
// (and was dispatched there).
inline constexpr UINT PSM_ISDIALOGMESSAGE = WM_USER + 117;

// Modeless sheets only (PSH_MODELESS with PSH_PROPSHEETPAGE): the sheet's
// window, or -1 when a page's template is missing or no page is given.
INT_PTR PropertySheetA(const PROPSHEETHEADERA* header);

namespace kvwin {

// The pages' windows in their order now (null for a page not shown yet),
// their tab texts, and the index of the page on top (-1 after Cancel).
std::vector<HWND> SheetPages(HWND sheet);
std::vector<std::string> SheetTitles(HWND sheet);
int SheetCurrentIndex(HWND sheet);

}  // namespace kvwin
