// The tree view control ("SysTreeView32") of the headless window model:
// items with a text, two images, a state and item data under a parent, in
// sibling order; one selected item (the caret) and one first visible item
// (the scroll position). A click as the user makes it tells the parent
// NM_CLICK, then TVN_SELCHANGING (a nonzero answer keeps the old item) and
// TVN_SELCHANGED; a click on an item's button toggles its expansion between
// TVN_ITEMEXPANDING and TVN_ITEMEXPANDED.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/window/commctrl.h"

struct KvTreeItem;
using HTREEITEM = KvTreeItem*;

inline constexpr WCHAR WC_TREEVIEWW[] = u"SysTreeView32";

inline constexpr UINT TV_FIRST = 0x1100;
inline constexpr UINT TVM_DELETEITEM = TV_FIRST + 1;
inline constexpr UINT TVM_EXPAND = TV_FIRST + 2;
inline constexpr UINT TVM_GETCOUNT = TV_FIRST + 5;
inline constexpr UINT TVM_GETNEXTITEM = TV_FIRST + 10;
inline constexpr UINT TVM_SELECTITEM = TV_FIRST + 11;
inline constexpr UINT TVM_ENSUREVISIBLE = TV_FIRST + 20;
inline constexpr UINT TVM_INSERTITEMW = TV_FIRST + 50;
inline constexpr UINT TVM_GETITEMW = TV_FIRST + 62;
inline constexpr UINT TVM_SETITEMW = TV_FIRST + 63;

// TVM_GETNEXTITEM and TVM_SELECTITEM (CARET and FIRSTVISIBLE).
inline constexpr WPARAM TVGN_ROOT = 0x0000;
inline constexpr WPARAM TVGN_NEXT = 0x0001;
inline constexpr WPARAM TVGN_PREVIOUS = 0x0002;
inline constexpr WPARAM TVGN_PARENT = 0x0003;
inline constexpr WPARAM TVGN_CHILD = 0x0004;
inline constexpr WPARAM TVGN_FIRSTVISIBLE = 0x0005;
inline constexpr WPARAM TVGN_CARET = 0x0009;

// TVM_EXPAND.
inline constexpr WPARAM TVE_COLLAPSE = 0x0001;
inline constexpr WPARAM TVE_EXPAND = 0x0002;
inline constexpr WPARAM TVE_TOGGLE = 0x0003;

// TVITEMW's mask and states.
inline constexpr UINT TVIF_TEXT = 0x0001;
inline constexpr UINT TVIF_IMAGE = 0x0002;
inline constexpr UINT TVIF_PARAM = 0x0004;
inline constexpr UINT TVIF_STATE = 0x0008;
inline constexpr UINT TVIF_HANDLE = 0x0010;
inline constexpr UINT TVIF_SELECTEDIMAGE = 0x0020;
inline constexpr UINT TVIF_CHILDREN = 0x0040;
inline constexpr UINT TVIS_SELECTED = 0x0002;
inline constexpr UINT TVIS_EXPANDED = 0x0020;

// The places of TVINSERTSTRUCTW.
inline const HTREEITEM TVI_ROOT = reinterpret_cast<HTREEITEM>(-static_cast<intptr_t>(0x10000));
inline const HTREEITEM TVI_FIRST = reinterpret_cast<HTREEITEM>(-static_cast<intptr_t>(0x0FFFF));
inline const HTREEITEM TVI_LAST = reinterpret_cast<HTREEITEM>(-static_cast<intptr_t>(0x0FFFE));

struct TVITEMW {
  UINT mask;
  HTREEITEM hItem;
  UINT state;
  UINT stateMask;
  LPWSTR pszText;
  int cchTextMax;
  int iImage;
  int iSelectedImage;
  int cChildren;
  LPARAM lParam;
};

struct TVINSERTSTRUCTW {
  HTREEITEM hParent;
  HTREEITEM hInsertAfter;
  TVITEMW item;
};

// The notifications, with NMTREEVIEWW for the TVN_ ones.
inline constexpr UINT NM_CLICK = kNotifyCode(-2);
inline constexpr UINT NM_DBLCLK = kNotifyCode(-3);
inline constexpr UINT TVN_SELCHANGINGW = kNotifyCode(-450);
inline constexpr UINT TVN_SELCHANGEDW = kNotifyCode(-451);
inline constexpr UINT TVN_ITEMEXPANDINGW = kNotifyCode(-454);
inline constexpr UINT TVN_ITEMEXPANDEDW = kNotifyCode(-455);
inline constexpr UINT TVC_UNKNOWN = 0x0000;
inline constexpr UINT TVC_BYMOUSE = 0x0001;

struct NMTREEVIEWW {
  NMHDR hdr;
  UINT action;
  TVITEMW itemOld;
  TVITEMW itemNew;
  POINT ptDrag;
};

namespace kvwin {

// The built-in behaviour of tree views.
LRESULT TreeViewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool* handled);
// Forgets every tree's items (ResetWindows calls it).
void ResetTreeViews();

// The user's actions on tree `id` of `dialog`.
// A click on the item's label: NM_CLICK, then the selection moves to it
// with TVC_BYMOUSE unless TVN_SELCHANGING is answered nonzero.
bool ClickTreeItem(HWND dialog, int id, HTREEITEM item);
// A click on the item's expand button: TVN_ITEMEXPANDINGW (a nonzero
// answer keeps the item as it is), the toggle, TVN_ITEMEXPANDEDW.
bool ClickTreeButton(HWND dialog, int id, HTREEITEM item);
// The first item, depth first, whose text is `text`; null when none.
HTREEITEM FindTreeItem(HWND tree, std::u16string_view text);
// The tree as text, one line per item depth first, two blanks of indent a
// level, "+" before an expanded item and "*" before the selected one.
std::vector<std::string> TreeLines(HWND tree);

}  // namespace kvwin
