// List boxes of several selected items (LBS_EXTENDEDSEL, LBS_MULTIPLESEL)
// and their tab stops, over the basic list box of controls.h.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/window/controls.h"

inline constexpr DWORD LBS_NOTIFY = 0x0001;
inline constexpr DWORD LBS_MULTIPLESEL = 0x0008;
inline constexpr DWORD LBS_USETABSTOPS = 0x0080;
inline constexpr DWORD LBS_EXTENDEDSEL = 0x0800;
inline constexpr UINT LB_SETSEL = 0x0185;
inline constexpr UINT LB_GETSEL = 0x0187;
inline constexpr UINT LB_GETSELCOUNT = 0x0190;
inline constexpr UINT LB_GETSELITEMS = 0x0191;
inline constexpr UINT LB_SETTABSTOPS = 0x0192;

namespace kvwin {

// The messages of a list box of several selections: LB_SETSEL (wParam
// TRUE or FALSE, lParam the item or -1 for all), LB_GETSEL, LB_GETSELCOUNT,
// LB_GETSELITEMS (at most wParam indexes, ascending), LB_SETTABSTOPS (on
// any list box with LBS_USETABSTOPS), and the item changes that move the
// selections with their items. Sets *handled for what it answers.
LRESULT MultiSelectListProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool ansi,
                            bool* handled);
// What a user selecting exactly these items (by text) does: the
// selections, then WM_COMMAND with LBN_SELCHANGE. False when one is missing.
bool SelectListBoxItems(HWND dialog, int id, const std::vector<std::u16string>& texts);
// The list's items in order, and its tab stops in dialog units.
std::vector<std::u16string> ListBoxItems(HWND list);
std::vector<int> ListBoxTabStops(HWND list);

}  // namespace kvwin
