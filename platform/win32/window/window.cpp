// Windows and messages of the stand-in layer. One table holds every window
// of the process under one lock; procedures are called without it, so a
// procedure may create, change and destroy windows.
#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "platform/win32/base/kernel.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/system/codepage.h"
#include "platform/win32/window/commctrl.h"
#include "platform/win32/window/controls.h"
#include "platform/win32/window/editcontrol.h"
#include "platform/win32/window/listboxsel.h"
#include "platform/win32/window/treeview.h"
#include "platform/win32/window/windowtable.h"

namespace kvwin {

// Keeps the windows in a table by handle and carries messages to them. Send picks the dialog
// procedure, the window procedure or DefaultProc, and DefaultProc offers what it doesn't know to
// the controls in turn. Posted messages wait in one queue until a caller fetches and dispatches
// them. The lock is recursive because some calls that hold it use others that take it. The table
// is made on first use and never freed, so it stays usable while other statics are destroyed.
WindowTable& Windows() {
  static WindowTable* table = new WindowTable();
  return *table;
}

// The shared pointer keeps the Window alive even if a procedure destroys it during the call. The
// lock ends with the return, so callers take it again for fields that change, such as the text. An
// unknown handle gives null.
std::shared_ptr<Window> FindWindowOf(HWND handle) {
  WindowTable& t = Windows();
  std::lock_guard<std::recursive_mutex> lock(t.fMutex);
  auto it = t.fWindows.find(handle);
  return it == t.fWindows.end() ? nullptr : it->second;
}

namespace {

bool ClassIs(const Window& w, const char16_t* name) { return KvNameEquals(w.fClass, name); }

// Copies at most capacity - 1 units, adds the zero and returns the count without it. "Plain paper"
// with capacity 6 gives min(11, 5) = 5, so "Plain" and a zero at index 5. Capacity counts bytes
// for ANSI and UTF-16 units otherwise. A capacity of 0 must leave early, since 0 - 1 would wrap to
// a huge number.
LRESULT CopyTextOut(const std::u16string& text, WPARAM capacity, LPARAM buffer, bool ansi) {
  if (!buffer || capacity == 0) return 0;
  if (ansi) {
    // Converted before cutting, because the limit applies to the bytes of the code page.
    std::string a = KvToCodePage(CP_ACP, text);
    const size_t n = std::min<size_t>(a.size(), capacity - 1);
    std::memcpy(reinterpret_cast<char*>(buffer), a.data(), n);
    reinterpret_cast<char*>(buffer)[n] = 0;
    return static_cast<LRESULT>(n);
  }
  const size_t n = std::min<size_t>(text.size(), capacity - 1);
  auto* out = reinterpret_cast<WCHAR*>(buffer);
  std::copy_n(text.data(), n, out);
  out[n] = 0;
  return static_cast<LRESULT>(n);
}

}  // namespace

// The built-in behaviour: texts for every window, check state and clicks
// for buttons.
LRESULT DefaultProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam, bool ansi) {
  std::shared_ptr<Window> w = FindWindowOf(handle);
  // No error code is set here; Send sets one before it gets this far.
  if (!w) return 0;
  WindowTable& t = Windows();
  switch (message) {
    case WM_SETTEXT: {
      // A null pointer clears the text. The conversion is done before the lock is taken.
      std::u16string text = !lParam ? std::u16string()
                            : ansi  ? KvFromCodePage(CP_ACP, reinterpret_cast<const char*>(lParam))
                                    : KvWide(reinterpret_cast<LPCWSTR>(lParam));
      std::lock_guard<std::recursive_mutex> lock(t.fMutex);
      w->fText = std::move(text);
      return TRUE;
    }
    case WM_GETTEXT: {
      std::u16string text;
      {
        // Only the copy needs the lock; converting and writing to the caller's buffer happen after
        // it.
        std::lock_guard<std::recursive_mutex> lock(t.fMutex);
        text = w->fText;
      }
      return CopyTextOut(text, wParam, lParam, ansi);
    }
    case WM_GETTEXTLENGTH: {
      std::lock_guard<std::recursive_mutex> lock(t.fMutex);
      // The ANSI length counts converted bytes, so it matches what an ANSI WM_GETTEXT with enough
      // room returns.
      return ansi ? static_cast<LRESULT>(KvToCodePage(CP_ACP, w->fText).size())
                  : static_cast<LRESULT>(w->fText.size());
    }
    case BM_GETCHECK: {
      std::lock_guard<std::recursive_mutex> lock(t.fMutex);
      return static_cast<LRESULT>(w->fCheck);
    }
    case BM_SETCHECK: {
      std::lock_guard<std::recursive_mutex> lock(t.fMutex);
      w->fCheck = wParam;
      return 0;
    }
    case BM_CLICK:
      // Other classes ignore the click: they answer 0 and tell the parent nothing.
      if (ClassIs(*w, u"Button")) {
        // The low four bits of a button's style hold its kind; the rest are separate flags.
        const DWORD kind = w->fStyle & 0xF;
        if (kind == BS_AUTOCHECKBOX) {
          std::lock_guard<std::recursive_mutex> lock(t.fMutex);
          // Flipped before the parent is told, so a handler that asks for the state gets the new
          // one. Any nonzero state becomes unchecked. The lock ends with this block, before the
          // parent's procedure runs.
          w->fCheck = w->fCheck ? BST_UNCHECKED : BST_CHECKED;
        }
        // The low word carries the id, cut to 16 bits, and the high word BN_CLICKED. The button's
        // handle goes in lParam.
        SendMessageW(w->fParent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(w->fId), BN_CLICKED),
                     reinterpret_cast<LPARAM>(handle));
      }
      return 0;
    case WM_CLOSE:
      DestroyWindow(handle);
      return 0;
    default: {
      // Since 0 can be a real answer, this flag tells whether a control took the message. The
      // first to take it wins, so the order of these calls matters where two know the same
      // message.
      bool handled = false;
      const LRESULT e = EditControlProc(handle, message, wParam, lParam, ansi, &handled);
      if (handled) return e;
      const LRESULT m = MultiSelectListProc(handle, message, wParam, lParam, ansi, &handled);
      if (handled) return m;
      const LRESULT r = ExtendedDefaultProc(handle, message, wParam, lParam, ansi, &handled);
      if (handled) return r;
      const LRESULT c = CommonControlProc(handle, message, wParam, lParam, &handled);
      if (handled) return c;
      const LRESULT v = TreeViewProc(handle, message, wParam, lParam, &handled);
      return handled ? v : 0;
    }
  }
}

// A dialog procedure comes before a window procedure, and a window with neither gets the built-in
// behaviour. All are called without the lock. The ansi flag reaches only DefaultProc; procedures
// get the parameters as they came.
LRESULT Send(HWND handle, UINT message, WPARAM wParam, LPARAM lParam, bool ansi) {
  std::shared_ptr<Window> w = FindWindowOf(handle);
  if (!w) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  if (w->fDialogProc) {
    const INT_PTR handled = w->fDialogProc(handle, message, wParam, lParam);
    // These answers are the procedure's own result, not DWLP_MSGRESULT.
    // (the list keys and item messages: WM_VKEYTOITEM, WM_CHARTOITEM,
    // WM_QUERYDRAGICON, WM_COMPAREITEM)
    if (message == WM_INITDIALOG ||
        (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) || message == 0x002E ||
        message == 0x002F || message == 0x0037 || message == 0x0039)
      return handled;
    // A dialog procedure returns only whether it handled the message; the result itself is what it
    // stored under DWLP_MSGRESULT.
    if (handled) return GetWindowLongPtrW(handle, DWLP_MSGRESULT);
    // The dialog manager's own answer to a close: the Cancel command.
    if (message == WM_CLOSE) return Send(handle, WM_COMMAND, IDCANCEL, 0, ansi);
    // A command the dialog left alone ends here and is not offered to the controls.
    if (message == WM_COMMAND) return 0;
    return DefaultProc(handle, message, wParam, lParam, ansi);
  }
  if (w->fProc) return w->fProc(handle, message, wParam, lParam);
  return DefaultProc(handle, message, wParam, lParam, ansi);
}

// Adds the children before their parent. If D holds A and B, and A holds C, the result is C, A, B,
// D. The caller must hold the lock; an unknown handle adds nothing.
void Collect(WindowTable& t, HWND handle, std::vector<HWND>* out) {
  auto it = t.fWindows.find(handle);
  if (it == t.fWindows.end()) return;
  for (HWND child : it->second->fChildren) Collect(t, child, out);
  out->push_back(handle);
}

// Enters the window in the table first and only then sends WM_CREATE, so the procedure can already
// use its handle. Returns null if the parent is unknown or the procedure refuses.
HWND CreateWindowFrom(const WindowSpec& spec) {
  WindowTable& t = Windows();
  auto w = std::make_shared<Window>();
  w->fClass = spec.fClass;
  w->fText = spec.fText;
  w->fStyle = spec.fStyle;
  w->fExStyle = spec.fExStyle;
  w->fId = spec.fId;
  w->fParent = spec.fParent;
  w->fProc = spec.fProc;
  w->fDialogProc = spec.fDialogProc;
  w->fThreadId = GetCurrentThreadId();
  w->fProcessId = GetCurrentProcessId();
  HWND handle;
  {
    std::lock_guard<std::recursive_mutex> lock(t.fMutex);
    // Checked under the same lock as the insertion, so the parent can't vanish in between.
    if (spec.fParent && !t.fWindows.count(spec.fParent)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    handle = reinterpret_cast<HWND>(t.fNext);
    // Handles only count up, and ResetWindows leaves the counter alone, so a handle from before a
    // reset doesn't come to mean a new window.
    t.fNext += 4;
    t.fWindows[handle] = w;
    t.fOrder.push_back(handle);
    if (spec.fParent) t.fWindows[spec.fParent]->fChildren.push_back(handle);
  }
  // A procedure that answers -1 to WM_CREATE refuses its window.
  if (w->fProc && w->fProc(handle, WM_CREATE, 0, 0) == -1) {
    // The window is already in the table and in its parent's list, so it is removed the full way
    // and still gets its WM_DESTROY.
    DestroyWindow(handle);
    return nullptr;
  }
  return handle;
}

// Empties the table without sending WM_DESTROY, so no procedure runs. Registered classes go too;
// the counters for handles and atoms keep their values.
void ResetWindows() {
  WindowTable& t = Windows();
  {
    std::lock_guard<std::recursive_mutex> lock(t.fMutex);
    t.fWindows.clear();
    t.fOrder.clear();
    t.fQueue.clear();
    t.fQueries.clear();
    t.fClasses.clear();
    t.fQuit = false;
  }
  // The controls' locks after the table's: a control's procedure takes the
  // table's while it holds its own.
  ResetControls();
  ResetCommonControls();
  ResetTreeViews();
}

// Reads the stored text directly, so a procedure with its own answer to WM_GETTEXT is not asked.
std::u16string WindowText(HWND window) {
  std::shared_ptr<Window> w = FindWindowOf(window);
  std::lock_guard<std::recursive_mutex> lock(Windows().fMutex);
  return w ? w->fText : std::u16string();
}

std::u16string WindowClass(HWND window) {
  std::shared_ptr<Window> w = FindWindowOf(window);
  return w ? w->fClass : std::u16string();
}

DWORD WindowStyle(HWND window) {
  std::shared_ptr<Window> w = FindWindowOf(window);
  return w ? w->fStyle : 0;
}

// Returns a copy, so the caller may destroy windows while walking it.
std::vector<HWND> ChildWindows(HWND window) {
  std::shared_ptr<Window> w = FindWindowOf(window);
  std::lock_guard<std::recursive_mutex> lock(Windows().fMutex);
  return w ? w->fChildren : std::vector<HWND>();
}

// In order of creation. A window made with a parent is left out whatever its style, even a popup.
std::vector<HWND> TopLevelWindows() {
  WindowTable& t = Windows();
  std::lock_guard<std::recursive_mutex> lock(t.fMutex);
  std::vector<HWND> out;
  for (HWND h : t.fOrder)
    if (auto it = t.fWindows.find(h); it != t.fWindows.end() && !it->second->fParent)
      out.push_back(h);
  return out;
}

// Counts the calls to IsWindow for this handle since the last reset, including those
// SetWindowTextW and SetWindowTextA make.
size_t IsWindowQueries(HWND window) {
  WindowTable& t = Windows();
  std::lock_guard<std::recursive_mutex> lock(t.fMutex);
  auto it = t.fQueries.find(window);
  return it == t.fQueries.end() ? 0 : it->second;
}

// Sends the dialog the command a click would cause without touching the button, so unlike BM_CLICK
// it leaves a check box as it was. If the id is missing the command still goes out, with a null
// lParam.
void ClickButton(HWND dialog, int id) {
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// The same command Send makes from an unhandled WM_CLOSE.
void PressEscape(HWND dialog) { SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0); }

}  // namespace kvwin

using kvwin::FindWindowOf;
using kvwin::Windows;

// An empty name or one already taken is refused with 0 and an error code. Otherwise the atom
// stored with the class is returned and the counter moves on.
ATOM RegisterClassW(const WNDCLASSW* windowClass) {
  if (!windowClass || !windowClass->lpszClassName || !*windowClass->lpszClassName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  kvwin::WindowTable& t = Windows();
  std::lock_guard<std::recursive_mutex> lock(t.fMutex);
  const std::u16string name = KvWide(windowClass->lpszClassName);
  for (const auto& c : t.fClasses)
    if (KvNameEquals(c.fName, name)) return SetLastError(ERROR_CLASS_ALREADY_EXISTS), 0;
  t.fClasses.push_back({name, windowClass->lpfnWndProc, t.fNextAtom});
  return t.fNextAtom++;
}

// Windows of the class live on: each took its own copy of the procedure when it was created.
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE) {
  kvwin::WindowTable& t = Windows();
  std::lock_guard<std::recursive_mutex> lock(t.fMutex);
  const std::u16string name = KvWide(className);
  for (auto it = t.fClasses.begin(); it != t.fClasses.end(); ++it) {
    if (KvNameEquals(it->fName, name)) {
      t.fClasses.erase(it);
      return TRUE;
    }
  }
  return FALSE;
}

// Position, size, instance and the creation parameter are dropped. A class nobody registered is no
// error: the window simply has no procedure, and DefaultProc serves it.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR text, DWORD style, int, int, int,
                     int, HWND parent, uintptr_t idOrMenu, HINSTANCE, LPVOID) {
  kvwin::WindowSpec spec;
  {
    kvwin::WindowTable& t = Windows();
    // Held for the search only; CreateWindowFrom calls the procedure and must run without it.
    std::lock_guard<std::recursive_mutex> lock(t.fMutex);
    for (const auto& c : t.fClasses)
      if (KvNameEquals(c.fName, KvWide(className))) spec.fProc = c.fProc;
  }
  spec.fClass = KvWide(className);
  spec.fText = KvWide(text);
  spec.fStyle = style;
  spec.fExStyle = exStyle;
  // The argument is an id only for a child; for other windows it means a menu, and the id becomes
  // 0.
  spec.fId = (style & WS_CHILD) ? static_cast<int>(idOrMenu) : 0;
  spec.fParent = parent;
  return kvwin::CreateWindowFrom(spec);
}

// Works in three steps: list the window and all below it, tell them, then remove them. They stay
// in the table while their procedures run, so handlers can still look up parents and items.
BOOL DestroyWindow(HWND window) {
  kvwin::WindowTable& t = Windows();
  std::vector<HWND> doomed;
  {
    std::lock_guard<std::recursive_mutex> lock(t.fMutex);
    if (!t.fWindows.count(window)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    kvwin::Collect(t, window, &doomed);
  }
  // First every window gets WM_DESTROY, children before parents, and only then does the last round
  // begin.
  for (HWND h : doomed) SendMessageW(h, WM_DESTROY, 0, 0);
  // The last message a window gets, once its children have had theirs.
  for (HWND h : doomed) SendMessageW(h, 0x0082 /* WM_NCDESTROY */, 0, 0);
  std::lock_guard<std::recursive_mutex> lock(t.fMutex);
  // Looked up afresh, since a handler may have destroyed the window meanwhile. Only the topmost
  // one has to leave a child list that survives; the others go along with their parents.
  if (auto it = t.fWindows.find(window); it != t.fWindows.end() && it->second->fParent) {
    if (auto p = t.fWindows.find(it->second->fParent); p != t.fWindows.end()) {
      auto& siblings = p->second->fChildren;
      siblings.erase(std::remove(siblings.begin(), siblings.end(), window), siblings.end());
    }
  }
  for (HWND h : doomed) {
    // Erasing a handle that is already gone does nothing.
    t.fWindows.erase(h);
    t.fOrder.erase(std::remove(t.fOrder.begin(), t.fOrder.end(), h), t.fOrder.end());
  }
  return TRUE;
}

// Counts the question even when the handle is unknown, which is what IsWindowQueries reports.
BOOL IsWindow(HWND window) {
  kvwin::WindowTable& t = Windows();
  std::lock_guard<std::recursive_mutex> lock(t.fMutex);
  ++t.fQueries[window];
  return t.fWindows.count(window) ? TRUE : FALSE;
}

HWND GetParent(HWND window) {
  std::shared_ptr<kvwin::Window> w = FindWindowOf(window);
  return w ? w->fParent : nullptr;
}

// Searches direct children only, in order of creation, so the first one wins when two share an id.
HWND GetDlgItem(HWND dialog, int id) {
  kvwin::WindowTable& t = Windows();
  std::lock_guard<std::recursive_mutex> lock(t.fMutex);
  auto it = t.fWindows.find(dialog);
  if (it == t.fWindows.end()) return nullptr;
  for (HWND child : it->second->fChildren) {
    auto c = t.fWindows.find(child);
    if (c != t.fWindows.end() && c->second->fId == id) return child;
  }
  return nullptr;
}

int GetDlgCtrlID(HWND window) {
  std::shared_ptr<kvwin::Window> w = FindWindowOf(window);
  return w ? w->fId : 0;
}

// The named indexes read fields of the window; any other index is a slot of its own.
// DWLP_MSGRESULT is such a slot, written by dialog procedures and read by Send.
LONG_PTR GetWindowLongPtrW(HWND window, int index) {
  std::shared_ptr<kvwin::Window> w = FindWindowOf(window);
  if (!w) return 0;
  std::lock_guard<std::recursive_mutex> lock(Windows().fMutex);
  switch (index) {
    case GWL_STYLE:
      return static_cast<LONG_PTR>(w->fStyle);
    case GWL_EXSTYLE:
      return static_cast<LONG_PTR>(w->fExStyle);
    case GWL_ID:
      return w->fId;
    case GWLP_WNDPROC:
      return reinterpret_cast<LONG_PTR>(w->fProc);
    default:
      return w->fLongs[index];
  }
}

LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value) {
  std::shared_ptr<kvwin::Window> w = FindWindowOf(window);
  if (!w) return 0;
  std::lock_guard<std::recursive_mutex> lock(Windows().fMutex);
  // Takes the lock a second time on the same thread, which only a recursive mutex allows.
  LONG_PTR old = GetWindowLongPtrW(window, index);
  switch (index) {
    case GWL_STYLE:
      w->fStyle = static_cast<DWORD>(value);
      break;
    case GWL_EXSTYLE:
      w->fExStyle = static_cast<DWORD>(value);
      break;
    case GWL_ID:
      w->fId = static_cast<int>(value);
      break;
    case GWLP_WNDPROC:
      // Takes effect with the next message. Null gives the window back to DefaultProc.
      w->fProc = reinterpret_cast<WNDPROC>(value);
      break;
    default:
      w->fLongs[index] = value;
      break;
  }
  return old;
}

// The text goes as a message, so the window's own procedure may change or refuse it, and its
// answer is the result.
BOOL SetWindowTextW(HWND window, LPCWSTR text) {
  if (!IsWindow(window)) return SetLastError(ERROR_INVALID_HANDLE), FALSE;
  return static_cast<BOOL>(SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)));
}

BOOL SetWindowTextA(HWND window, LPCSTR text) {
  if (!IsWindow(window)) return SetLastError(ERROR_INVALID_HANDLE), FALSE;
  return static_cast<BOOL>(SendMessageA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)));
}

int GetWindowTextW(HWND window, LPWSTR buffer, int capacity) {
  // A negative capacity would turn into a huge one in the unsigned WPARAM.
  if (capacity <= 0) return 0;
  return static_cast<int>(SendMessageW(window, WM_GETTEXT, static_cast<WPARAM>(capacity),
                                       reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextA(HWND window, LPSTR buffer, int capacity) {
  if (capacity <= 0) return 0;
  return static_cast<int>(SendMessageA(window, WM_GETTEXT, static_cast<WPARAM>(capacity),
                                       reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthW(HWND window) {
  return static_cast<int>(SendMessageW(window, WM_GETTEXTLENGTH, 0, 0));
}

BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) {
  HWND item = GetDlgItem(dialog, id);
  return item ? SetWindowTextW(item, text) : FALSE;
}

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text) {
  HWND item = GetDlgItem(dialog, id);
  return item ? SetWindowTextA(item, text) : FALSE;
}

UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int capacity) {
  HWND item = GetDlgItem(dialog, id);
  if (!item) {
    // Leaves an empty string, so a caller who ignores the result doesn't read old content.
    if (buffer && capacity > 0) buffer[0] = 0;
    return 0;
  }
  return static_cast<UINT>(GetWindowTextW(item, buffer, capacity));
}

UINT GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int capacity) {
  HWND item = GetDlgItem(dialog, id);
  if (!item) {
    if (buffer && capacity > 0) buffer[0] = 0;
    return 0;
  }
  return static_cast<UINT>(GetWindowTextA(item, buffer, capacity));
}

// TRUE means that the item exists, not that its state changed.
BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND item = GetDlgItem(dialog, id);
  if (!item) return FALSE;
  SendMessageW(item, BM_SETCHECK, check, 0);
  return TRUE;
}

// A missing item reads the same as an unchecked one.
UINT IsDlgButtonChecked(HWND dialog, int id) {
  HWND item = GetDlgItem(dialog, id);
  return item ? static_cast<UINT>(SendMessageW(item, BM_GETCHECK, 0, 0)) : 0;
}

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return kvwin::Send(window, message, wParam, lParam, false);
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return kvwin::Send(window, message, wParam, lParam, true);
}

// Goes straight to DefaultProc; through Send, a procedure calling it would be called again without
// end.
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return kvwin::DefaultProc(window, message, wParam, lParam, false);
}

// The parameters are queued as they are, so anything they point to must live until the message is
// dispatched. A null window is accepted, but such a message is not dispatched to anyone.
BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  kvwin::WindowTable& t = Windows();
  std::lock_guard<std::recursive_mutex> lock(t.fMutex);
  if (window && !t.fWindows.count(window)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  t.fQueue.push_back(MSG{window, message, wParam, lParam, 0, {0, 0}});
  return TRUE;
}

void PostQuitMessage(int exitCode) {
  kvwin::WindowTable& t = Windows();
  std::lock_guard<std::recursive_mutex> lock(t.fMutex);
  // Joins the end of the queue, so messages posted earlier are fetched before the quit.
  t.fQueue.push_back(MSG{nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0, 0, {0, 0}});
}

// The window and range filters are ignored: the oldest message comes out, whoever it is for.
// Without PM_REMOVE it stays and the next call sees it again.
BOOL PeekMessageW(MSG* message, HWND, UINT, UINT, UINT remove) {
  kvwin::WindowTable& t = Windows();
  std::lock_guard<std::recursive_mutex> lock(t.fMutex);
  if (t.fQueue.empty() || !message) return FALSE;
  *message = t.fQueue.front();
  if (remove & PM_REMOVE) t.fQueue.pop_front();
  return TRUE;
}

// Doesn't wait: an empty queue gives -1. That is nonzero, so a loop has to test for a result above
// 0.
BOOL GetMessageW(MSG* message, HWND window, UINT first, UINT last) {
  if (!PeekMessageW(message, window, first, last, PM_REMOVE)) return -1;
  return message->message == WM_QUIT ? FALSE : TRUE;
}

// No character messages are made from keys.
BOOL TranslateMessage(const MSG*) { return FALSE; }

LRESULT DispatchMessageW(const MSG* message) {
  if (!message || !message->hwnd) return 0;
  // The window may have been destroyed since the post; Send then answers 0 and sets the error.
  return SendMessageW(message->hwnd, message->message, message->wParam, message->lParam);
}
