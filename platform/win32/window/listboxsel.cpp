// List boxes of several selected items and their tab stops.
#include "platform/win32/window/listboxsel.h"

#include <map>
#include <mutex>

#include "platform/win32/base/wstr.h"

namespace kvwin {

namespace {

// Adds multiple selection and tab stops to a basic list box by keeping, for each window, one flag
// per item beside the list's own items. MultiSelectListProc passes item changes to the basic list,
// then shifts the flags to match, and answers the selection messages from the flags. One plain
// mutex guards both maps, so messages to the list are sent before it is taken. The helpers at the
// end work through those messages, except ListBoxTabStops, which reads its map directly.
struct Lists {
  std::mutex lock;
  std::map<HWND, std::vector<char>> selected;
  std::map<HWND, std::vector<int>> tabStops;
};

// The object is never deleted, so it can still be used while other statics are being destroyed.
Lists& TheLists() {
  static Lists* lists = new Lists;
  return *lists;
}

bool IsListBox(HWND window) { return KvNameEquals(WindowClass(window), u"ListBox"); }

// The selection flags, as many as the list has items.
std::vector<char>& Flags(HWND window, size_t count) {
  // The caller must hold the lock. A window seen for the first time gets an empty vector, and
  // items added by resizing start unselected.
  std::vector<char>& flags = TheLists().selected[window];
  flags.resize(count, 0);
  return flags;
}

}  // namespace

LRESULT MultiSelectListProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool ansi,
                            bool* handled) {
  *handled = false;
  // *handled stays false, so the caller can still process the destruction. Erasing here keeps a
  // later window with the same handle from inheriting old flags.
  if (message == WM_DESTROY) {
    Lists& l = TheLists();
    std::lock_guard<std::mutex> hold(l.lock);
    l.selected.erase(window);
    l.tabStops.erase(window);
    return 0;
  }
  if (message != LB_SETSEL && message != LB_GETSEL && message != LB_GETSELCOUNT &&
      message != LB_GETSELITEMS && message != LB_SETTABSTOPS && message != LB_ADDSTRING &&
      message != LB_DELETESTRING && message != LB_RESETCONTENT)
    return 0;
  if (!IsListBox(window)) return 0;
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
  if (message == LB_SETTABSTOPS) {
    *handled = true;
    if (!(style & LBS_USETABSTOPS)) return FALSE;
    const auto* stops = reinterpret_cast<const int*>(lParam);
    Lists& l = TheLists();
    std::lock_guard<std::mutex> hold(l.lock);
    // A null array counts as zero stops whatever wParam says, which clears the list.
    l.tabStops[window].assign(stops, stops + (stops ? wParam : 0));
    return TRUE;
  }
  const bool multiple = style & (LBS_EXTENDEDSEL | LBS_MULTIPLESEL);
  if (!multiple) {
    // Without a multiple-selection style there are no flags to move, so item changes are left to
    // the basic list, while the selection messages are answered with LB_ERR.
    if (message == LB_ADDSTRING || message == LB_DELETESTRING || message == LB_RESETCONTENT)
      return 0;
    *handled = true;
    return LB_ERR;
  }
  // The item changes go to the basic list first; the flags follow them.
  if (message == LB_ADDSTRING || message == LB_DELETESTRING || message == LB_RESETCONTENT) {
    // The count is taken before the change because the flags must first match the old items.
    // Sending it under the lock could come back into this procedure and deadlock.
    const size_t before = static_cast<size_t>(SendMessageW(window, LB_GETCOUNT, 0, 0));
    bool inner = false;
    const LRESULT result = ExtendedDefaultProc(window, message, wParam, lParam, ansi, &inner);
    *handled = true;
    Lists& l = TheLists();
    std::lock_guard<std::mutex> hold(l.lock);
    // Flags 1,0,1 with a new item placed at 0 become 0,1,0,1, so each selection stays with its
    // item. A failed add or delete leaves them alone.
    std::vector<char>& flags = Flags(window, before);
    if (message == LB_RESETCONTENT)
      flags.clear();
    else if (message == LB_ADDSTRING && result >= 0 && static_cast<size_t>(result) <= before)
      flags.insert(flags.begin() + result, 0);
    else if (message == LB_DELETESTRING && result != LB_ERR && wParam < before)
      flags.erase(flags.begin() + static_cast<ptrdiff_t>(wParam));
    return result;
  }
  *handled = true;
  const size_t count = static_cast<size_t>(SendMessageW(window, LB_GETCOUNT, 0, 0));
  Lists& l = TheLists();
  std::lock_guard<std::mutex> hold(l.lock);
  std::vector<char>& flags = Flags(window, count);
  switch (message) {
    case LB_SETSEL: {
      const auto item = static_cast<intptr_t>(lParam);
      if (item == -1) {
        for (char& f : flags) f = wParam ? 1 : 0;
        return 0;
      }
      if (item < 0 || static_cast<size_t>(item) >= count) return LB_ERR;
      flags[static_cast<size_t>(item)] = wParam ? 1 : 0;
      return 0;
    }
    case LB_GETSEL:
      return wParam < count ? flags[wParam] : LB_ERR;
    case LB_GETSELCOUNT: {
      LRESULT n = 0;
      // The flags hold just 0 or 1, so their sum is the number selected.
      for (char f : flags) n += f;
      return n;
    }
    case LB_GETSELITEMS: {
      auto* out = reinterpret_cast<int*>(lParam);
      LRESULT n = 0;
      // The loop ends once wParam indexes are found. A null buffer still gets the count, up to
      // that limit.
      for (size_t i = 0; i < count && static_cast<WPARAM>(n) < wParam; ++i)
        if (flags[i]) {
          if (out) out[n] = static_cast<int>(i);
          ++n;
        }
      return n;
    }
    default:
      return 0;
  }
}

std::vector<std::u16string> ListBoxItems(HWND list) {
  std::vector<std::u16string> items;
  const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    const LRESULT length = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
    // One extra unit holds the terminator, and a failed length still leaves a buffer of one unit.
    // The text is then cut at its first null.
    std::u16string text(static_cast<size_t>(length < 0 ? 0 : length) + 1, u'\0');
    SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
    text.resize(KvWideLength(text.c_str()));
    items.push_back(text);
  }
  return items;
}

bool SelectListBoxItems(HWND dialog, int id, const std::vector<std::u16string>& texts) {
  HWND list = GetDlgItem(dialog, id);
  if (!list) return false;
  std::vector<LRESULT> at;
  // All texts are looked up before anything is changed, so one missing text leaves the old
  // selection as it was and sends no notification.
  for (const std::u16string& text : texts) {
    const LRESULT i = SendMessageW(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                   reinterpret_cast<LPARAM>(text.c_str()));
    if (i == LB_ERR) return false;
    at.push_back(i);
  }
  SendMessageW(list, LB_SETSEL, FALSE, -1);
  for (LRESULT i : at) SendMessageW(list, LB_SETSEL, TRUE, i);
  // Sent after the last selection, so the dialog's handler sees the final state.
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), LBN_SELCHANGE),
               reinterpret_cast<LPARAM>(list));
  return true;
}

std::vector<int> ListBoxTabStops(HWND list) {
  Lists& l = TheLists();
  std::lock_guard<std::mutex> hold(l.lock);
  auto at = l.tabStops.find(list);
  return at == l.tabStops.end() ? std::vector<int>() : at->second;
}

}  // namespace kvwin
