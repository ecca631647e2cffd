// Menus, window properties and accelerator tables of the headless layer.
#include "platform/win32/window/menus.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "platform/win32/resource/findresource.h"
#include "platform/win32/resource/resource.h"

namespace {

// Keeps menus, system menus, menu bars and window properties in one table behind a recursive
// mutex, and decodes menu and accelerator resources. An HMENU is a key that FindMenu looks up, not
// a pointer, so a destroyed handle is simply not found; an HACCEL points to a heap table that
// DestroyAcceleratorTable frees. A popup item carries its submenu's handle in fId, and destroying
// the parent destroys the submenu. Tracking a popup asks a hook for the choice, records it, and
// then returns it or posts it as WM_COMMAND.
struct Menu {
  std::vector<kvwin::MenuItemView> fItems;
};

// The mutex is recursive because the public functions call one another while holding it, as
// GetSystemMenu does with AppendMenuA and DestroyMenu does with itself.
struct MenuTable {
  std::recursive_mutex fMutex;
  std::map<HMENU, std::shared_ptr<Menu>> fMenus;
  std::map<HWND, HMENU> fSystemMenus;
  std::map<HWND, std::map<std::string, HANDLE>> fProps;
  std::vector<kvwin::MenuTracking> fTrackings;
  kvwin::MenuChoiceHook fHook;
  // Raised by 0x10 before each use, so the first handle is 0x7100010. ResetMenus leaves it alone,
  // which keeps handles from before a reset from naming new menus.
  uintptr_t fNext = 0x7100000;
  std::map<HWND, HMENU> fBars;
  std::map<HWND, int> fBarDraws;
};

// Never deleted, so menu calls made during static destruction still find the table.
MenuTable& Table() {
  static MenuTable* table = new MenuTable;
  return *table;
}

// The caller must hold the mutex. The shared pointer keeps the items alive even if the menu is
// erased from the table meanwhile, which DestroyMenu relies on.
std::shared_ptr<Menu> FindMenu(HMENU menu) {
  MenuTable& t = Table();
  auto it = t.fMenus.find(menu);
  return it == t.fMenus.end() ? nullptr : it->second;
}

// The index of the item named by position or command id; -1 when none.
int IndexOf(const Menu& m, UINT item, UINT flags) {
  if (flags & MF_BYPOSITION) return item < m.fItems.size() ? static_cast<int>(item) : -1;
  for (size_t i = 0; i < m.fItems.size(); ++i) {
    const kvwin::MenuItemView& v = m.fItems[i];
    // Popups are skipped because their fId is a handle, and separators because theirs is 0. The
    // search covers this one level and does not enter submenus; the first match wins.
    if (!(v.fFlags & (MF_POPUP | MF_SEPARATOR)) && v.fId == item) return static_cast<int>(i);
  }
  return -1;
}

// Just the state and kind bits are kept. MF_CHECKED is not among them, so a check mark has to be
// set afterwards with CheckMenuItem. A separator gets id 0 and no text whatever was passed.
kvwin::MenuItemView MakeItem(UINT flags, uintptr_t id, LPCSTR text) {
  kvwin::MenuItemView item;
  item.fFlags = flags & (MF_GRAYED | MF_DISABLED | MF_SEPARATOR | MF_POPUP);
  item.fId = (flags & MF_SEPARATOR) ? 0 : id;
  if (!(flags & MF_SEPARATOR) && text) item.fText = text;
  return item;
}

// Upper-cases ASCII letters so that property names match without regard to case: "Owner" and
// "OWNER" share one key. Other bytes are left as they are.
std::string PropKey(LPCSTR name) {
  std::string key = name ? name : "";
  for (char& c : key)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return key;
}

// The caller must hold the mutex, since both the counter and the map change.
HMENU NewMenu() {
  MenuTable& t = Table();
  HMENU menu = reinterpret_cast<HMENU>(t.fNext += 0x10);
  t.fMenus[menu] = std::make_shared<Menu>();
  return menu;
}

struct AcceleratorEntry {
  WORD fFlags;
  WORD fKey;
  WORD fCommand;
};
struct AcceleratorTable {
  std::vector<AcceleratorEntry> fEntries;
};

}  // namespace

HMENU CreatePopupMenu() {
  std::lock_guard<std::recursive_mutex> lock(Table().fMutex);
  return NewMenu();
}

BOOL DestroyMenu(HMENU menu) {
  MenuTable& t = Table();
  std::lock_guard<std::recursive_mutex> lock(t.fMutex);
  std::shared_ptr<Menu> m = FindMenu(menu);
  if (!m) return FALSE;
  // Erased before its submenus are visited, so a menu that contains itself is not found the second
  // time and the recursion ends. The local shared pointer keeps the items readable during the
  // loop.
  t.fMenus.erase(menu);
  for (const kvwin::MenuItemView& item : m->fItems)
    if (item.fFlags & MF_POPUP) DestroyMenu(reinterpret_cast<HMENU>(item.fId));
  return TRUE;
}

BOOL IsMenu(HMENU menu) {
  std::lock_guard<std::recursive_mutex> lock(Table().fMutex);
  return FindMenu(menu) != nullptr;
}

BOOL AppendMenuA(HMENU menu, UINT flags, uintptr_t id, LPCSTR text) {
  std::lock_guard<std::recursive_mutex> lock(Table().fMutex);
  std::shared_ptr<Menu> m = FindMenu(menu);
  if (!m) return FALSE;
  m->fItems.push_back(MakeItem(flags, id, text));
  return TRUE;
}

BOOL InsertMenuA(HMENU menu, UINT position, UINT flags, uintptr_t id, LPCSTR text) {
  std::lock_guard<std::recursive_mutex> lock(Table().fMutex);
  std::shared_ptr<Menu> m = FindMenu(menu);
  if (!m) return FALSE;
  // The new item goes before the one found. A position past the end appends, so 9 in a menu of
  // three items becomes 3, but an unknown command id fails.
  int at = IndexOf(*m, position, flags & MF_BYPOSITION);
  if (at < 0) {
    if (!(flags & MF_BYPOSITION)) return FALSE;
    at = static_cast<int>(m->fItems.size());
  }
  m->fItems.insert(m->fItems.begin() + at, MakeItem(flags & ~MF_BYPOSITION, id, text));
  return TRUE;
}

// Replaces the grayed and disabled bits together and answers the old ones; flags with neither bit
// enable the item. The check mark and the item's kind are kept.
UINT EnableMenuItem(HMENU menu, UINT item, UINT flags) {
  std::lock_guard<std::recursive_mutex> lock(Table().fMutex);
  std::shared_ptr<Menu> m = FindMenu(menu);
  int at = m ? IndexOf(*m, item, flags) : -1;
  if (at < 0) return kMenuItemMissing;
  UINT& state = m->fItems[static_cast<size_t>(at)].fFlags;
  UINT previous = state & (MF_GRAYED | MF_DISABLED);
  state = (state & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
  return previous;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  std::lock_guard<std::recursive_mutex> lock(Table().fMutex);
  std::shared_ptr<Menu> m = FindMenu(menu);
  int at = m ? IndexOf(*m, item, flags) : -1;
  // The stored flags are answered as they are, so 0 means a plain enabled item and is distinct
  // from a missing one.
  return at < 0 ? kMenuItemMissing : m->fItems[static_cast<size_t>(at)].fFlags;
}

int GetMenuItemCount(HMENU menu) {
  std::lock_guard<std::recursive_mutex> lock(Table().fMutex);
  std::shared_ptr<Menu> m = FindMenu(menu);
  return m ? static_cast<int>(m->fItems.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position) {
  std::lock_guard<std::recursive_mutex> lock(Table().fMutex);
  std::shared_ptr<Menu> m = FindMenu(menu);
  if (!m || position < 0 || static_cast<size_t>(position) >= m->fItems.size())
    return kMenuItemMissing;
  const kvwin::MenuItemView& item = m->fItems[static_cast<size_t>(position)];
  // Popups and separators have no command id, so they give the same answer as a position out of
  // range.
  return (item.fFlags & (MF_POPUP | MF_SEPARATOR)) ? kMenuItemMissing : static_cast<UINT>(item.fId);
}

HMENU GetSubMenu(HMENU menu, int position) {
  std::lock_guard<std::recursive_mutex> lock(Table().fMutex);
  std::shared_ptr<Menu> m = FindMenu(menu);
  if (!m || position < 0 || static_cast<size_t>(position) >= m->fItems.size()) return nullptr;
  const kvwin::MenuItemView& item = m->fItems[static_cast<size_t>(position)];
  return (item.fFlags & MF_POPUP) ? reinterpret_cast<HMENU>(item.fId) : nullptr;
}

int GetMenuStringA(HMENU menu, UINT item, LPSTR buffer, int capacity, UINT flags) {
  std::lock_guard<std::recursive_mutex> lock(Table().fMutex);
  std::shared_ptr<Menu> m = FindMenu(menu);
  int at = m ? IndexOf(*m, item, flags) : -1;
  if (at < 0) return 0;
  const std::string& text = m->fItems[static_cast<size_t>(at)].fText;
  // Without a usable buffer the answer is the full length, not counting the terminator.
  if (!buffer || capacity <= 0) return static_cast<int>(text.size());
  // One byte is kept for the terminator: a capacity of 4 cuts "&Close" to "&Cl" and answers 3.
  size_t n = std::min(text.size(), static_cast<size_t>(capacity - 1));
  std::memcpy(buffer, text.data(), n);
  buffer[n] = 0;
  return static_cast<int>(n);
}

// The menu is built on first request and kept for the window. With revert the old one is
// destroyed, a default one is put in its place at once, and the answer is null; handles obtained
// earlier are then no longer valid.
HMENU GetSystemMenu(HWND window, BOOL revert) {
  MenuTable& t = Table();
  std::lock_guard<std::recursive_mutex> lock(t.fMutex);
  if (!IsWindow(window)) return nullptr;
  auto it = t.fSystemMenus.find(window);
  if (it != t.fSystemMenus.end() && revert) {
    DestroyMenu(it->second);
    t.fSystemMenus.erase(it);
    it = t.fSystemMenus.end();
  }
  if (it == t.fSystemMenus.end()) {
    HMENU menu = NewMenu();
    AppendMenuA(menu, MF_STRING, SC_MOVE, "&Move");
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(menu, MF_STRING, SC_CLOSE, "&Close");
    it = t.fSystemMenus.emplace(window, menu).first;
  }
  return revert ? nullptr : it->second;
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int, int, int, HWND window, const RECT*) {
  MenuTable& t = Table();
  kvwin::MenuChoiceHook hook;
  {
    std::lock_guard<std::recursive_mutex> lock(t.fMutex);
    if (!FindMenu(menu)) return FALSE;
    // The hook is copied so that it can run without the mutex; other threads can use menus while
    // it decides.
    hook = t.fHook;
  }
  // Without a hook the choice is 0, as if the menu had been dismissed.
  UINT choice = hook ? hook(menu, window) : 0;
  {
    std::lock_guard<std::recursive_mutex> lock(t.fMutex);
    // Recorded after the hook returns, because the record includes the choice.
    t.fTrackings.push_back({menu, window, flags, choice});
  }
  if (flags & TPM_RETURNCMD) return static_cast<BOOL>(choice);
  // Posted rather than sent, so the command is handled after this call has returned. A choice of 0
  // posts nothing.
  if (choice) PostMessageW(window, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(choice), 0), 0);
  return TRUE;
}

BOOL SetPropA(HWND window, LPCSTR name, HANDLE data) {
  MenuTable& t = Table();
  std::lock_guard<std::recursive_mutex> lock(t.fMutex);
  if (!IsWindow(window) || !name) return FALSE;
  // Setting a name again replaces its value.
  t.fProps[window][PropKey(name)] = data;
  return TRUE;
}

namespace {

// The property's value, removed with `remove`; null when there is none.
HANDLE TakeProp(HWND window, LPCSTR name, bool remove) {
  MenuTable& t = Table();
  std::lock_guard<std::recursive_mutex> lock(t.fMutex);
  auto w = t.fProps.find(window);
  // A window without properties and a null name both answer null. A property stored as null
  // therefore looks the same as a missing one.
  if (w == t.fProps.end() || !name) return nullptr;
  auto p = w->second.find(PropKey(name));
  if (p == w->second.end()) return nullptr;
  HANDLE data = p->second;
  if (remove) w->second.erase(p);
  return data;
}

}  // namespace

HANDLE GetPropA(HWND window, LPCSTR name) { return TakeProp(window, name, false); }

HANDLE RemovePropA(HWND window, LPCSTR name) { return TakeProp(window, name, true); }

// The resource is read as eight-byte entries: flags, key and command, two bytes each, with the
// last two bytes ignored. The caller owns the table until DestroyAcceleratorTable.
HACCEL LoadAcceleratorsA(HINSTANCE instance, LPCSTR name) {
  HRSRC found = FindResourceA(instance, name, MAKEINTRESOURCEA(kRtAccelerator));
  if (!found) return nullptr;
  const BYTE* bytes = static_cast<const BYTE*>(LockResource(LoadResource(instance, found)));
  DWORD size = SizeofResource(instance, found);
  if (!bytes) return nullptr;
  auto* table = new AcceleratorTable;
  // A tail shorter than eight bytes is ignored, so 20 bytes give at most two entries. The flag
  // checked below can end the table sooner.
  for (DWORD at = 0; at + 8 <= size; at += 8) {
    auto word = [&](DWORD offset) {
      // Built from single bytes, low byte first, so the data needs no alignment.
      return static_cast<WORD>(bytes[at + offset] | bytes[at + offset + 1] << 8);
    };
    table->fEntries.push_back({word(0), word(2), word(4)});
    if (word(0) & kAccelLastEntry) break;
  }
  return reinterpret_cast<HACCEL>(table);
}

int TranslateAcceleratorA(HWND window, HACCEL table, MSG* message) {
  if (!table || !message || message->message != WM_KEYDOWN || !window) return 0;
  for (const AcceleratorEntry& e : reinterpret_cast<AcceleratorTable*>(table)->fEntries) {
    if ((e.fFlags & FVIRTKEY) && e.fKey == message->wParam) {
      // Sent, not posted, so the command has been handled before 1 is returned. The 1 in the high
      // word marks it as coming from an accelerator.
      SendMessageW(window, WM_COMMAND, MAKEWPARAM(e.fCommand, 1), 0);
      return 1;
    }
  }
  return 0;
}

BOOL DestroyAcceleratorTable(HACCEL table) {
  // Deleting null does nothing, so a null table just answers FALSE.
  delete reinterpret_cast<AcceleratorTable*>(table);
  return table != nullptr;
}

namespace kvwin {

std::vector<MenuItemView> MenuItems(HMENU menu) {
  std::lock_guard<std::recursive_mutex> lock(Table().fMutex);
  std::shared_ptr<Menu> m = FindMenu(menu);
  // The items are copied, so the caller's list does not change with the menu.
  return m ? m->fItems : std::vector<MenuItemView>{};
}

void SetMenuChoiceHook(MenuChoiceHook hook) {
  std::lock_guard<std::recursive_mutex> lock(Table().fMutex);
  Table().fHook = std::move(hook);
}

std::vector<MenuTracking> MenuTrackings() {
  std::lock_guard<std::recursive_mutex> lock(Table().fMutex);
  return Table().fTrackings;
}

void ResetMenus() {
  MenuTable& t = Table();
  std::lock_guard<std::recursive_mutex> lock(t.fMutex);
  t.fMenus.clear();
  t.fSystemMenus.clear();
  t.fProps.clear();
  t.fTrackings.clear();
  t.fHook = nullptr;
  t.fBars.clear();
  t.fBarDraws.clear();
}

int MenuBarDraws(HWND window) {
  std::lock_guard<std::recursive_mutex> lock(Table().fMutex);
  auto it = Table().fBarDraws.find(window);
  return it == Table().fBarDraws.end() ? 0 : it->second;
}

}  // namespace kvwin

namespace {

// Reads the items of one level of a menu template into `menu`; false when
// the bytes end inside an item or nest too deep.
bool ReadMenuLevel(const BYTE* bytes, DWORD size, DWORD* at, HMENU menu, int depth) {
  // The top level is depth 0, so nine levels are accepted.
  if (depth > 8) return false;
  // Reads one little-endian word and moves the offset on; at the end of the bytes it fails without
  // moving it.
  auto word = [&](WORD* out) {
    if (*at + 2 > size) return false;
    *out = static_cast<WORD>(bytes[*at] | bytes[*at + 1] << 8);
    *at += 2;
    return true;
  };
  for (;;) {
    WORD flags = 0, id = 0;
    if (!word(&flags)) return false;
    // An item that opens a popup has no id word in the template; its text follows the flags
    // directly.
    if (!(flags & MF_POPUP) && !word(&id)) return false;
    std::string text;
    for (WORD unit = 0;;) {
      if (!word(&unit)) return false;
      if (!unit) break;
      // Item text is stored as bytes, so units up to 0xFF are narrowed and higher ones become a
      // question mark.
      text += unit < 0x100 ? static_cast<char>(unit) : '?';
    }
    const UINT state = flags & (MF_GRAYED | MF_DISABLED);
    if (flags & MF_POPUP) {
      HMENU popup = CreatePopupMenu();
      // The popup is filled before it is attached, so on failure it must be destroyed here. Once
      // appended, it goes with its parent.
      if (!ReadMenuLevel(bytes, size, at, popup, depth + 1)) {
        DestroyMenu(popup);
        return false;
      }
      AppendMenuA(menu, MF_POPUP | state, reinterpret_cast<uintptr_t>(popup), text.c_str());
    } else if (!id && text.empty()) {
      // An item with id 0 and no text is the template's form of a separator.
      AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    } else {
      AppendMenuA(menu, MF_STRING | state, id, text.c_str());
    }
    // AppendMenuA drops the check mark, so it is put on the item just added, found by position
    // because its id may be 0 or repeated.
    if (flags & MF_CHECKED)
      CheckMenuItem(menu, GetMenuItemCount(menu) - 1, MF_BYPOSITION | MF_CHECKED);
    if (flags & 0x80) return true;  // the last item of its level
  }
}

}  // namespace

HMENU CreateMenu() { return CreatePopupMenu(); }

HMENU LoadMenuA(HINSTANCE instance, LPCSTR name) {
  HRSRC found = FindResourceA(instance, name, MAKEINTRESOURCEA(kRtMenu));
  if (!found) return nullptr;
  const BYTE* bytes = static_cast<const BYTE*>(LockResource(LoadResource(instance, found)));
  const DWORD size = SizeofResource(instance, found);
  // Version 0 with no extra header bytes is the only form written.
  if (!bytes || size < 4 || bytes[0] | bytes[1] | bytes[2] | bytes[3]) return nullptr;
  HMENU menu = CreateMenu();
  // The items start right after the four header bytes.
  DWORD at = 4;
  if (!ReadMenuLevel(bytes, size, &at, menu, 0)) {
    // Also destroys the submenus already attached to the part that was read.
    DestroyMenu(menu);
    return nullptr;
  }
  return menu;
}

// Changes the check mark alone and answers its earlier state, 0 when it was unchecked.
UINT CheckMenuItem(HMENU menu, UINT item, UINT flags) {
  std::lock_guard<std::recursive_mutex> lock(Table().fMutex);
  std::shared_ptr<Menu> m = FindMenu(menu);
  const int at = m ? IndexOf(*m, item, flags) : -1;
  if (at < 0) return kMenuItemMissing;
  UINT& state = m->fItems[static_cast<size_t>(at)].fFlags;
  const UINT previous = state & MF_CHECKED;
  state = (state & ~MF_CHECKED) | (flags & MF_CHECKED);
  return previous;
}

BOOL DeleteMenu(HMENU menu, UINT item, UINT flags) {
  std::lock_guard<std::recursive_mutex> lock(Table().fMutex);
  std::shared_ptr<Menu> m = FindMenu(menu);
  const int at = m ? IndexOf(*m, item, flags) : -1;
  if (at < 0) return FALSE;
  // Copied before the erase, because the submenu's handle is still needed afterwards.
  const kvwin::MenuItemView removed = m->fItems[static_cast<size_t>(at)];
  m->fItems.erase(m->fItems.begin() + at);
  if (removed.fFlags & MF_POPUP) DestroyMenu(reinterpret_cast<HMENU>(removed.fId));
  return TRUE;
}

BOOL SetMenu(HWND window, HMENU menu) {
  std::lock_guard<std::recursive_mutex> lock(Table().fMutex);
  if (!IsWindow(window) || (menu && !FindMenu(menu))) return FALSE;
  // A null menu is stored too and makes GetMenu answer null. The bar set before is not destroyed
  // and stays with its owner.
  Table().fBars[window] = menu;
  return TRUE;
}

HMENU GetMenu(HWND window) {
  std::lock_guard<std::recursive_mutex> lock(Table().fMutex);
  auto it = Table().fBars.find(window);
  // The entry can outlast its menu, so the handle is looked up again and a destroyed menu reads as
  // no bar.
  return it == Table().fBars.end() || !FindMenu(it->second) ? nullptr : it->second;
}

// Nothing is painted; the call is counted for MenuBarDraws, and just when the window has a live
// menu bar.
BOOL DrawMenuBar(HWND window) {
  std::lock_guard<std::recursive_mutex> lock(Table().fMutex);
  if (!GetMenu(window)) return FALSE;
  ++Table().fBarDraws[window];
  return TRUE;
}
