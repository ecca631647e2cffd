// More of the headless window model: frames, fonts, radio groups, the
// drop-down list, system colours and the recorded shell.
#include "platform/win32/window/controls.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/win32/base/wstr.h"
#include "platform/win32/system/codepage.h"
#include "platform/win32/window/commctrl.h"
#include "platform/win32/window/windowtable.h"

namespace {

// What the model keeps for a window beyond its entry in the window table. Records are made on
// first use through fExtra[window], so a window nobody has touched reads as these defaults: an
// empty frame at the origin, no owner, no font and no selection.
struct Extra {
  RECT fFrame{0, 0, 0, 0};
  HWND fOwner = nullptr;
  WPARAM fFont = 0;
  std::vector<std::u16string> fItems;
  // Must stay the same length and order as fItems; adding, deleting and resetting change both
  // together.
  std::vector<LRESULT> fData;  // item data, beside fItems
  int fSelection = -1;
  WPARAM fLimit = 0;
  WPARAM fDroppedWidth = 0;
};

// The state shared by the functions here, guarded by fMutex. ResetControls and ResetShell each
// restore their own part of it.
struct State {
  std::recursive_mutex fMutex;
  std::map<HWND, Extra> fExtra;
  int fScreenWidth = 1024;
  int fScreenHeight = 768;
  HWND fDesktop = nullptr;
  HWND fForeground = nullptr;
  std::map<int, DWORD> fColours;
  std::vector<kvwin::ShellCall> fShell;
  uintptr_t fShellResult = 42;
};

State& S() {
  static State s;
  return s;
}

// A fixed handle with no entry in the window table, which is why GetWindowRect compares against it
// before asking IsWindow.
const HWND kDesktop = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x0C));

// Folds just A to Z; other characters compare by their code unit, so an accented letter sorts
// after z whatever its case.
bool Lower(char16_t a, char16_t b) {
  auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
  return fold(a) < fold(b);
}
bool LessNoCase(const std::u16string& a, const std::u16string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), Lower);
}
bool StartsNoCase(const std::u16string& text, const std::u16string& prefix) {
  return text.size() >= prefix.size() && KvNameEquals(text.substr(0, prefix.size()), prefix);
}

// Brings both message flavours to UTF-16, so the items are stored in one form. A null pointer
// counts as empty text.
std::u16string TextArg(LPARAM lParam, bool ansi) {
  if (!lParam) return {};
  return ansi ? KvFromCodePage(CP_ACP, reinterpret_cast<const char*>(lParam))
              : KvWide(reinterpret_cast<LPCWSTR>(lParam));
}

// Keeps the list's window text equal to its selected item.
void ShowSelection(HWND window, const Extra& e) {
  std::shared_ptr<kvwin::Window> w = kvwin::FindWindowOf(window);
  if (!w) return;
  // Taken while ListMessage's caller already holds the state lock. Code needing both locks must
  // keep this order, state first and window table second, or two threads can block each other.
  std::lock_guard lock(kvwin::Windows().fMutex);
  w->fText = e.fSelection >= 0 ? e.fItems[static_cast<size_t>(e.fSelection)] : std::u16string();
}

// Carries out one drop-down list message on `e`. The caller holds the state lock throughout,
// because `e` is a reference into the shared map. A null `window` means the selection is not to be
// shown as window text.
LRESULT ListMessage(HWND window, Extra& e, UINT message, WPARAM wParam, LPARAM lParam, bool ansi,
                    DWORD style) {
  switch (message) {
    case CB_ADDSTRING: {
      const std::u16string text = TextArg(lParam, ansi);
      auto at = e.fItems.end();
      // upper_bound places a new item after those equal to it, so equal names keep the order of
      // adding.
      if (style & CBS_SORT)
        at = std::upper_bound(e.fItems.begin(), e.fItems.end(), text, LessNoCase);
      // The position is turned into an index before the insertion, which invalidates the iterator;
      // the index then serves for the data, the selection and the result.
      const auto index = at - e.fItems.begin();
      e.fData.insert(e.fData.begin() + index, 0);
      e.fItems.insert(at, text);
      // Keeps the same item selected: with item 1 selected, a new item at 0 moves the selection to
      // 2. The window text is unchanged, so it needs no refresh.
      if (e.fSelection >= index) ++e.fSelection;
      return index;
    }
    case CB_GETCOUNT:
      return static_cast<LRESULT>(e.fItems.size());
    case CB_GETCURSEL:
      return e.fSelection;
    case CB_RESETCONTENT:
      e.fItems.clear();
      e.fData.clear();
      e.fSelection = -1;
      ShowSelection(window, e);
      return 0;
    case CB_SETCURSEL:
      // Also the way to clear the selection: -1 arrives as a huge unsigned value, lands here, and
      // gets CB_ERR although the clearing worked.
      if (wParam >= e.fItems.size()) {
        e.fSelection = -1;
        ShowSelection(window, e);
        return CB_ERR;
      }
      e.fSelection = static_cast<int>(wParam);
      ShowSelection(window, e);
      return e.fSelection;
    case CB_SELECTSTRING:
    case CB_FINDSTRINGEXACT: {
      const std::u16string text = TextArg(lParam, ansi);
      const size_t count = e.fItems.size();
      // The search begins after item wParam and wraps round. With three items, wParam 0 visits 1,
      // 2, 0, while wParam 2 gives 3, which the remainder below turns into item 0. A negative
      // wParam starts at the top. The + 1 in the divisor keeps it above zero for an empty list,
      // where the loop does not run.
      const size_t start = static_cast<intptr_t>(wParam) < 0 ? 0 : (wParam + 1) % (count + 1);
      for (size_t k = 0; k < count; ++k) {
        const size_t i = (start + k) % count;
        // CB_SELECTSTRING accepts an item that begins with the text; CB_FINDSTRINGEXACT wants the
        // whole item and leaves the selection alone.
        const bool match = message == CB_FINDSTRINGEXACT ? KvNameEquals(e.fItems[i], text)
                                                         : StartsNoCase(e.fItems[i], text);
        if (!match) continue;
        if (message == CB_SELECTSTRING) {
          e.fSelection = static_cast<int>(i);
          ShowSelection(window, e);
        }
        return static_cast<LRESULT>(i);
      }
      return CB_ERR;
    }
    case CB_GETLBTEXTLEN:
    case CB_GETLBTEXT: {
      if (wParam >= e.fItems.size()) return CB_ERR;
      const std::u16string& text = e.fItems[wParam];
      // The ANSI length counts bytes after conversion, which can differ from the number of UTF-16
      // units. Both flavours return the length without the terminator yet copy the terminator too,
      // so the caller's buffer needs one place more than CB_GETLBTEXTLEN reports.
      if (ansi) {
        const std::string a = KvToCodePage(CP_ACP, text);
        if (message == CB_GETLBTEXT && lParam)
          std::copy(a.c_str(), a.c_str() + a.size() + 1, reinterpret_cast<char*>(lParam));
        return static_cast<LRESULT>(a.size());
      }
      if (message == CB_GETLBTEXT && lParam)
        std::copy(text.c_str(), text.c_str() + text.size() + 1, reinterpret_cast<WCHAR*>(lParam));
      return static_cast<LRESULT>(text.size());
    }
    case CB_DELETESTRING:
      if (wParam >= e.fItems.size()) return CB_ERR;
      e.fItems.erase(e.fItems.begin() + static_cast<ptrdiff_t>(wParam));
      e.fData.erase(e.fData.begin() + static_cast<ptrdiff_t>(wParam));
      // Deleting the selected item leaves nothing selected; deleting one before it moves the index
      // down, so selection 2 becomes 1 when item 0 goes.
      if (e.fSelection == static_cast<int>(wParam))
        e.fSelection = -1;
      else if (e.fSelection > static_cast<int>(wParam))
        --e.fSelection;
      ShowSelection(window, e);
      return static_cast<LRESULT>(e.fItems.size());
    case CB_GETITEMDATA:
      return wParam < e.fData.size() ? e.fData[wParam] : CB_ERR;
    case CB_SETITEMDATA:
      if (wParam >= e.fData.size()) return CB_ERR;
      e.fData[wParam] = lParam;
      return 0;
    case CB_LIMITTEXT:
      // Just recorded here; ExtendedDefaultProc hands it back for EM_GETLIMITTEXT.
      e.fLimit = wParam;
      return TRUE;
    case CB_SETDROPPEDWIDTH:
      e.fDroppedWidth = wParam;
      return static_cast<LRESULT>(wParam);
    case CB_GETDROPPEDWIDTH:
      return static_cast<LRESULT>(e.fDroppedWidth);
    default:
      return 0;
  }
}

// The list box's messages as the drop-down list's (a list box keeps no
// window text of its selection).
UINT ComboMessageOfList(UINT message) {
  // Zero means the message has no counterpart, which ExtendedDefaultProc takes as not a list
  // message. Results need no translation back, as LB_ERR and CB_ERR are the same value.
  switch (message) {
    case LB_ADDSTRING:
      return CB_ADDSTRING;
    case LB_DELETESTRING:
      return CB_DELETESTRING;
    case LB_RESETCONTENT:
      return CB_RESETCONTENT;
    case LB_SETCURSEL:
      return CB_SETCURSEL;
    case LB_GETCURSEL:
      return CB_GETCURSEL;
    case LB_GETTEXT:
      return CB_GETLBTEXT;
    case LB_GETTEXTLEN:
      return CB_GETLBTEXTLEN;
    case LB_GETCOUNT:
      return CB_GETCOUNT;
    case LB_SELECTSTRING:
      return CB_SELECTSTRING;
    case LB_FINDSTRINGEXACT:
      return CB_FINDSTRINGEXACT;
    case LB_GETITEMDATA:
      return CB_GETITEMDATA;
    case LB_SETITEMDATA:
      return CB_SETITEMDATA;
    default:
      return 0;
  }
}

}  // namespace

// Ids in the range that have no control are skipped. When `check` lies outside first to last, the
// whole group ends up unchecked.
BOOL CheckRadioButton(HWND dialog, int first, int last, int check) {
  if (!IsWindow(dialog)) return FALSE;
  for (int id = first; id <= last; ++id)
    if (HWND button = GetDlgItem(dialog, id))
      SendMessageW(button, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
  return TRUE;
}

BOOL GetWindowRect(HWND window, RECT* rect) {
  if (!rect) return FALSE;
  State& s = S();
  std::lock_guard lock(s.fMutex);
  if (window == kDesktop) {
    *rect = {0, 0, s.fScreenWidth, s.fScreenHeight};
    return TRUE;
  }
  if (!IsWindow(window)) return FALSE;
  *rect = s.fExtra[window].fFrame;
  return TRUE;
}

BOOL SetWindowPos(HWND window, HWND, int x, int y, int width, int height, UINT flags) {
  // The window to insert after is ignored: the model keeps no stacking order here.
  if (!IsWindow(window)) return FALSE;
  {
    State& s = S();
    std::lock_guard lock(s.fMutex);
    RECT& f = s.fExtra[window].fFrame;
    // The missing values come from the old frame, so they are read before it is overwritten. A
    // frame of 10, 20, 110, 70 moved to 0, 0 with SWP_NOSIZE has width 100 and height 50 and
    // becomes 0, 0, 100, 50.
    if (flags & SWP_NOSIZE) width = f.right - f.left, height = f.bottom - f.top;
    if (flags & SWP_NOMOVE) x = f.left, y = f.top;
    f = {x, y, x + width, y + height};
  }
  // Runs after the block above has released the state lock.
  if (flags & SWP_HIDEWINDOW) ShowWindow(window, SW_HIDE);
  return TRUE;
}

int GetSystemMetrics(int index) {
  State& s = S();
  std::lock_guard lock(s.fMutex);
  if (index == SM_CXSCREEN) return s.fScreenWidth;
  if (index == SM_CYSCREEN) return s.fScreenHeight;
  if (index == SM_CXVSCROLL) return 17;
  if (index == SM_CXEDGE) return 2;
  return 0;
}

HWND GetDesktopWindow() { return kDesktop; }

HWND GetWindow(HWND window, UINT relation) {
  if (relation != GW_OWNER || !IsWindow(window)) return nullptr;
  State& s = S();
  std::lock_guard lock(s.fMutex);
  // Looks up with find, not [], so that asking for an owner does not create a record.
  auto it = s.fExtra.find(window);
  return it == s.fExtra.end() ? nullptr : it->second.fOwner;
}

BOOL ShowWindow(HWND window, int show) {
  if (IsWindow(window)) kvwin::RecordShowWindow(window, show);
  const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
  // The earlier visibility is the result, as in Win32, so it is taken before the style changes. A
  // `show` value other than SW_HIDE makes the window visible.
  const bool was = style & WS_VISIBLE;
  SetWindowLongPtrW(window, GWL_STYLE,
                    show == SW_HIDE ? style & ~LONG_PTR(WS_VISIBLE) : style | WS_VISIBLE);
  return was;
}

BOOL IsWindowVisible(HWND window) {
  // Looks at the window's own style bit alone; a hidden parent does not count.
  return IsWindow(window) && (GetWindowLongPtrW(window, GWL_STYLE) & WS_VISIBLE) != 0;
}

BOOL SetForegroundWindow(HWND window) {
  if (!IsWindow(window)) return FALSE;
  State& s = S();
  std::lock_guard lock(s.fMutex);
  s.fForeground = window;
  return TRUE;
}

BOOL UpdateWindow(HWND window) { return IsWindow(window); }

DWORD GetSysColor(int index) {
  State& s = S();
  std::lock_guard lock(s.fMutex);
  // A colour set through SetSysColor wins over the defaults below. Values are laid out as blue,
  // green, red from the high byte down, so 0xE1FFFF is a pale yellow.
  auto it = s.fColours.find(index);
  if (it != s.fColours.end()) return it->second;
  switch (index) {
    case COLOR_BTNFACE:
      return 0xC0C0C0;
    case COLOR_BTNSHADOW:
      return 0x808080;
    case COLOR_BTNHIGHLIGHT:
    case COLOR_WINDOW:
    case COLOR_HIGHLIGHTTEXT:
      return 0xFFFFFF;
    case COLOR_HIGHLIGHT:
      return 0x800000;  // navy
    case COLOR_INFOBK:
      return 0xE1FFFF;
    default:
      return 0;
  }
}

// Starts nothing: the call is recorded for ShellCalls and the preset result returned. Win32
// reports success with a value above 32, so the initial 42 reads as success. Null strings are
// recorded as empty ones.
HINSTANCE ShellExecuteA(HWND, LPCSTR operation, LPCSTR file, LPCSTR parameters, LPCSTR directory,
                        int show) {
  State& s = S();
  std::lock_guard lock(s.fMutex);
  s.fShell.push_back({operation ? operation : "", file ? file : "", parameters ? parameters : "",
                      show, directory ? directory : ""});
  return reinterpret_cast<HINSTANCE>(s.fShellResult);
}

namespace kvwin {

void SetScreenSize(int width, int height) {
  State& s = S();
  std::lock_guard lock(s.fMutex);
  s.fScreenWidth = width;
  s.fScreenHeight = height;
}

void SetWindowOwner(HWND window, HWND owner) {
  State& s = S();
  std::lock_guard lock(s.fMutex);
  // Creates the record if needed, without asking whether the window exists.
  s.fExtra[window].fOwner = owner;
}

void SetSysColor(int index, DWORD colour) {
  State& s = S();
  std::lock_guard lock(s.fMutex);
  s.fColours[index] = colour;
}

HWND ForegroundWindow() {
  State& s = S();
  std::lock_guard lock(s.fMutex);
  return s.fForeground;
}

std::vector<ShellCall> ShellCalls() {
  State& s = S();
  std::lock_guard lock(s.fMutex);
  // Returns a copy, which the caller can read after the lock is gone.
  return s.fShell;
}

void SetShellResult(uintptr_t result) {
  State& s = S();
  std::lock_guard lock(s.fMutex);
  s.fShellResult = result;
}

// Separate from ResetControls, which leaves the recorded calls and the preset result alone.
void ResetShell() {
  State& s = S();
  std::lock_guard lock(s.fMutex);
  s.fShell.clear();
  s.fShellResult = 42;
}

// Tries fonts, then combo box messages, then list box messages, then the edit limit. `handled`
// starts true so that each branch can simply return; falling through to the end sets it false,
// which tells the caller that the 0 is no answer.
LRESULT ExtendedDefaultProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool ansi,
                            bool* handled) {
  *handled = true;
  State& s = S();
  if (message == WM_SETFONT || message == WM_GETFONT) {
    std::lock_guard lock(s.fMutex);
    Extra& e = s.fExtra[window];
    if (message == WM_GETFONT) return static_cast<LRESULT>(e.fFont);
    e.fFont = wParam;
    return 0;
  }
  // The class is checked as well as the number, so another kind of window that receives a message
  // in this range falls through. Numbers in the range that ListMessage does not know count as
  // handled and yield 0.
  if (message >= CB_LIMITTEXT && message <= CB_SETDROPPEDWIDTH &&
      KvNameEquals(WindowClass(window), u"ComboBox")) {
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
    std::lock_guard lock(s.fMutex);
    return ListMessage(window, s.fExtra[window], message, wParam, lParam, ansi, style);
  }
  if (const UINT combo = ComboMessageOfList(message);
      combo && KvNameEquals(WindowClass(window), u"ListBox")) {
    // ListMessage tests the combo box's sort bit, so the list box's LBS_SORT is passed on as
    // CBS_SORT.
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
    std::lock_guard lock(s.fMutex);
    // No window: a list box's text is its caption, not its selection.
    return ListMessage(nullptr, s.fExtra[window], combo, wParam, lParam, ansi,
                       style & LBS_SORT ? CBS_SORT : 0);
  }
  // The edit field of a drop-down combo box takes no more than its limit.
  if (message == EM_GETLIMITTEXT && KvNameEquals(WindowClass(window), u"ComboBox")) {
    std::lock_guard lock(s.fMutex);
    return static_cast<LRESULT>(s.fExtra[window].fLimit);
  }
  *handled = false;
  return 0;
}

// Acts as a user picking an item: finds the exact text, selects it, then tells the dialog. False,
// with nothing changed, when the control or the item is missing.
bool ChooseListBoxItem(HWND dialog, int id, std::u16string_view text) {
  HWND list = GetDlgItem(dialog, id);
  if (!list) return false;
  const std::u16string wanted(text);
  // Starting from -1 searches from the first item, so the first of several equal items is found.
  const LRESULT at = SendMessageW(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                  reinterpret_cast<LPARAM>(wanted.c_str()));
  if (at == LB_ERR) return false;
  SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
  // Selecting by message sends no notification of its own, so the dialog would not notice the
  // choice without this. The id goes in the low word and the notification code in the high word.
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), LBN_SELCHANGE),
               reinterpret_cast<LPARAM>(list));
  return true;
}

bool ChooseListItem(HWND dialog, int id, std::u16string_view text) {
  HWND list = GetDlgItem(dialog, id);
  if (!list) return false;
  const std::u16string wanted(text);
  const LRESULT at = SendMessageW(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                  reinterpret_cast<LPARAM>(wanted.c_str()));
  if (at == CB_ERR) return false;
  // Must precede the notification: it also sets the control's window text, so a dialog reading
  // either the selection or the text on CBN_SELCHANGE sees the new item.
  SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(list));
  return true;
}

void ResetControls() {
  State& s = S();
  std::lock_guard lock(s.fMutex);
  // Drops the frames, owners, fonts and list contents of all windows at once; a window that still
  // exists starts again from the defaults of Extra.
  s.fExtra.clear();
  s.fForeground = nullptr;
  s.fColours.clear();
  s.fScreenWidth = 1024;
  s.fScreenHeight = 768;
}

}  // namespace kvwin
