// Menus, window properties and accelerators of the stand-in layer.
// Menus are lists of items (text, command id or pop-up, state); a window's
// system menu is made on first request with Move, a separator and Close.
// TrackPopupMenu shows nothing: the choice comes from a hook that a test
// sets, playing the user, and every tracking is recorded.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/win32/window/controls.h"

struct HMENU__;
using HMENU = HMENU__*;
struct HACCEL__;
using HACCEL = HACCEL__*;
struct RECT;

inline constexpr UINT MF_STRING = 0x0000;
inline constexpr UINT MF_ENABLED = 0x0000;
inline constexpr UINT MF_BYCOMMAND = 0x0000;
inline constexpr UINT MF_GRAYED = 0x0001;
inline constexpr UINT MF_DISABLED = 0x0002;
inline constexpr UINT MF_POPUP = 0x0010;
inline constexpr UINT MF_BYPOSITION = 0x0400;
inline constexpr UINT MF_SEPARATOR = 0x0800;
inline constexpr UINT kMenuItemMissing = 0xFFFFFFFFu;

inline constexpr UINT TPM_LEFTALIGN = 0x0000;
inline constexpr UINT TPM_RIGHTBUTTON = 0x0002;
inline constexpr UINT TPM_RETURNCMD = 0x0100;

inline constexpr WPARAM SC_MOVE = 0xF010;
inline constexpr WPARAM SC_RESTORE = 0xF120;

inline constexpr UINT WM_INITMENUPOPUP = 0x0117;
inline constexpr UINT WM_UNINITMENUPOPUP = 0x0125;

HMENU CreatePopupMenu();
// Destroys the menu and the pop-ups it holds.
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);
// With MF_POPUP `id` is the pop-up menu; with MF_SEPARATOR the text is not
// read.
BOOL AppendMenuA(HMENU menu, UINT flags, uintptr_t id, LPCSTR text);
// Before the item at `position` (MF_BYPOSITION) or with that command id; a
// position past the end appends.
BOOL InsertMenuA(HMENU menu, UINT position, UINT flags, uintptr_t id, LPCSTR text);
// The item's previous MF_GRAYED/MF_DISABLED state, kMenuItemMissing when
// there is no such item.
UINT EnableMenuItem(HMENU menu, UINT item, UINT flags);
// The state flags of the item (MF_GRAYED, MF_DISABLED, MF_SEPARATOR,
// MF_POPUP), kMenuItemMissing when there is no such item.
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
int GetMenuItemCount(HMENU menu);  // -1 for no menu
// The command id at the position; kMenuItemMissing for a pop-up, a
// separator or no item.
UINT GetMenuItemID(HMENU menu, int position);
HMENU GetSubMenu(HMENU menu, int position);
int GetMenuStringA(HMENU menu, UINT item, LPSTR buffer, int capacity, UINT flags);
// The window's system menu (made on first request); with `revert` the menu
// is made afresh and null answered.
HMENU GetSystemMenu(HWND window, BOOL revert);
// The hook's choice: without TPM_RETURNCMD a chosen command is posted to
// the window as WM_COMMAND and TRUE answered; with it the command (0 for
// none) is answered.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND window,
                    const RECT* rect);

// Window properties by name (letter case ignored).
BOOL SetPropA(HWND window, LPCSTR name, HANDLE data);
HANDLE GetPropA(HWND window, LPCSTR name);
HANDLE RemovePropA(HWND window, LPCSTR name);

// Accelerator tables (resource type 9): entries of 8 bytes, flags u16 |
// key u16 | command u16 | pad u16, the last entry with flags bit 0x80.
inline constexpr WORD kRtAccelerator = 9;
inline constexpr WORD FVIRTKEY = 0x01;
inline constexpr WORD kAccelLastEntry = 0x80;
// Null when the module has no such table.
HACCEL LoadAcceleratorsA(HINSTANCE instance, LPCSTR name);
// A WM_KEYDOWN of a virtual key in the table sends WM_COMMAND (command id,
// 1) to the window and answers 1; anything else answers 0. The layer keeps
// no keyboard state, so modifier keys an entry names count as held.
int TranslateAcceleratorA(HWND window, HACCEL table, MSG* message);
BOOL DestroyAcceleratorTable(HACCEL table);

// Menu bars, menu resources and check marks.
inline constexpr UINT MF_UNCHECKED = 0x0000;
inline constexpr UINT MF_CHECKED = 0x0008;
inline constexpr WORD kRtMenu = 4;
HMENU CreateMenu();
// A menu from the module's menu template (resource type 4): its pop-ups,
// items, separators and grayed states. Null when the module has none or
// its bytes are not a whole template.
HMENU LoadMenuA(HINSTANCE instance, LPCSTR name);
// The item's previous check state (MF_CHECKED or MF_UNCHECKED);
// kMenuItemMissing when there is no such item.
UINT CheckMenuItem(HMENU menu, UINT item, UINT flags);
// Removes the item; a pop-up it held is destroyed.
BOOL DeleteMenu(HMENU menu, UINT item, UINT flags);
// The window's menu bar; the menu stays the caller's to destroy.
BOOL SetMenu(HWND window, HMENU menu);
HMENU GetMenu(HWND window);
BOOL DrawMenuBar(HWND window);

namespace kvwin {

struct MenuItemView {
  std::string fText;
  uintptr_t fId;  // the command, or the pop-up menu
  UINT fFlags;    // MF_GRAYED, MF_DISABLED, MF_SEPARATOR, MF_POPUP
};
std::vector<MenuItemView> MenuItems(HMENU menu);

// The user's choice in a tracked menu: a command id, or 0 to dismiss it.
// Without a hook every menu is dismissed.
using MenuChoiceHook = std::function<UINT(HMENU menu, HWND owner)>;
void SetMenuChoiceHook(MenuChoiceHook hook);
struct MenuTracking {
  HMENU fMenu;
  HWND fOwner;
  UINT fFlags;
  UINT fChoice;
};
std::vector<MenuTracking> MenuTrackings();
// How often the window's menu bar was redrawn.
int MenuBarDraws(HWND window);
// Forgets every menu, property and tracking (between tests).
void ResetMenus();

}  // namespace kvwin
