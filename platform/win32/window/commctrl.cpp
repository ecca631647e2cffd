// Common controls, focus, timers, help and the user's actions of the
// headless window model.
#include "platform/win32/window/commctrl.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "platform/win32/base/wstr.h"
#include "platform/win32/resource/resource.h"
#include "platform/win32/thread/clock.h"
#include "platform/win32/window/windowtable.h"

namespace {

// One State object, reached through S(), keeps what the window table does not: ranges, limits,
// selections, timers, focus, cursor and logs of calls. CommonControlProc answers the controls' own
// messages from it, the Win32 functions read and change it, and the kvwin functions play the user
// by changing it and sending the messages a real action would cause. The state's lock is released
// before a message is sent, so handlers may call back in and may change the state or destroy
// windows. Code that continues after a message therefore looks things up again.
struct Range {
  int fMin = 0;
  int fMax = 100;
  int fPos = 0;
};

struct Timer {
  HWND fWindow;
  UINT_PTR fId;
  UINT fInterval;
  // In KvClock milliseconds: the moment from which DispatchDueTimers may deliver the timer.
  uint64_t fDue;
};

struct State {
  std::recursive_mutex fMutex;
  std::map<HWND, Range> fRanges;
  // A window without an entry reports a limit of 0, which TypeText takes as no limit.
  std::map<HWND, WPARAM> fLimits;
  std::map<HWND, std::pair<int, int>> fSelections;  // an edit's start and end
  std::map<HWND, LPARAM> fBackgrounds;
  std::map<HWND, size_t> fInvalidated;
  std::map<HWND, LONG_PTR> fClassCursors;
  std::map<HWND, int> fSteps;          // a progress bar's step
  std::map<HWND, std::string> fClips;  // an animation's open clip
  std::vector<Timer> fTimers;
  std::vector<kvwin::WinHelpCall> fHelp;
  // One line for each recorded call, in call order, such as "EnableWindow 193 1".
  std::vector<std::string> fCalls;
  HWND fFocus = nullptr;
  POINT fCursor{0, 0};
  HCURSOR fCurrentCursor = nullptr;
};

State& S() {
  // Allocated once and not deleted, so the state is still there for code that runs while static
  // objects are being destroyed.
  static State* s = new State();
  return *s;
}

bool ClassIs(HWND window, const char16_t* name) {
  return KvNameEquals(kvwin::WindowClass(window), name);
}

RECT FrameOf(HWND window) {
  RECT r{0, 0, 0, 0};
  GetWindowRect(window, &r);
  return r;
}

// Sends a notification the way a control does: its id in the low word, the code in the high word
// and its handle in lParam. The call returns once the parent has handled it, so it must not be
// made with the state's lock held.
void Command(HWND control, WORD code) {
  SendMessageW(GetParent(control), WM_COMMAND,
               MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(control)), code),
               reinterpret_cast<LPARAM>(control));
}

// The first access creates the range 0 to 100 with position 0, so a control works before its range
// has been set.
Range& RangeOf(State& s, HWND window) { return s.fRanges[window]; }

int Clamp(const Range& r, int value) {
  // A range may run backwards, for example from 100 down to 0, and std::clamp needs its bounds in
  // order. With that range a value of 120 becomes 100.
  const int low = std::min(r.fMin, r.fMax), high = std::max(r.fMin, r.fMax);
  return std::clamp(value, low, high);
}

}  // namespace

BOOL EnableWindow(HWND window, BOOL enable) {
  if (!IsWindow(window)) return FALSE;
  {
    // The id first: the window table's lock goes before this state's.
    const std::string line =
        "EnableWindow " + std::to_string(GetDlgCtrlID(window)) + " " + (enable ? "1" : "0");
    State& s = S();
    std::lock_guard lock(s.fMutex);
    s.fCalls.push_back(line);
  }
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
  // The answer is the earlier state, read before the style changes: TRUE when the window was
  // disabled. The style bit is the sole record of it, and IsWindowEnabled reads the same bit.
  const bool was = style & WS_DISABLED;
  SetWindowLongPtrW(window, GWL_STYLE, enable ? style & ~WS_DISABLED : style | WS_DISABLED);
  return was ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND window) {
  return IsWindow(window) && !(GetWindowLongPtrW(window, GWL_STYLE) & WS_DISABLED);
}

LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
  HWND item = GetDlgItem(dialog, id);
  return item ? SendMessageW(item, message, wParam, lParam) : 0;
}

HWND SetFocus(HWND window) {
  State& s = S();
  HWND old;
  {
    std::lock_guard lock(s.fMutex);
    old = s.fFocus;
    if (old == window) return old;
    // The new focus is stored and the lock released before any message goes out, so a handler that
    // calls GetFocus already sees the new window. Asking for the window that has the focus sends
    // nothing.
    s.fFocus = window;
  }
  if (old && IsWindow(old)) {
    SendMessageW(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0);
    if (ClassIs(old, u"Edit")) Command(old, EN_KILLFOCUS);
    if (ClassIs(old, u"ComboBox")) Command(old, CBN_KILLFOCUS);
  }
  // Checked after the old window's messages, because their handlers may have destroyed this
  // window.
  if (window && IsWindow(window)) {
    SendMessageW(window, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    if (ClassIs(window, u"Edit")) Command(window, EN_SETFOCUS);
    if (ClassIs(window, u"ComboBox")) Command(window, CBN_SETFOCUS);
  }
  return old;
}

HWND GetFocus() {
  State& s = S();
  std::lock_guard lock(s.fMutex);
  // A destroyed window stays stored but reads as no focus, so destroying a window need not update
  // this state.
  return s.fFocus && IsWindow(s.fFocus) ? s.fFocus : nullptr;
}

HWND ChildWindowFromPoint(HWND parent, POINT point) {
  if (!IsWindow(parent)) return nullptr;
  const RECT outer = FrameOf(parent);
  // The point is relative to the parent's frame and is moved to screen coordinates, in which the
  // children's frames are given. A point outside the parent gives null; a point inside but on no
  // child gives the parent. Where children overlap, the first in ChildWindows' order wins, and
  // children of children are not searched.
  const POINT screen{outer.left + point.x, outer.top + point.y};
  if (!PtInRect(&outer, screen)) return nullptr;
  for (HWND child : kvwin::ChildWindows(parent)) {
    const RECT f = FrameOf(child);
    if (PtInRect(&f, screen)) return child;
  }
  return parent;
}

BOOL GetClientRect(HWND window, RECT* rect) {
  if (!rect || !IsWindow(window)) return FALSE;
  // Windows have no border or caption here, so the client area is the whole frame moved to the
  // origin: a frame from (10, 20) to (110, 70) gives 0, 0, 100, 50. ScreenToClient and
  // ClientToScreen rest on the same rule and shift by the frame's corner alone.
  const RECT f = FrameOf(window);
  *rect = {0, 0, f.right - f.left, f.bottom - f.top};
  return TRUE;
}

BOOL ScreenToClient(HWND window, POINT* point) {
  if (!point || !IsWindow(window)) return FALSE;
  const RECT f = FrameOf(window);
  point->x -= f.left;
  point->y -= f.top;
  return TRUE;
}

BOOL ClientToScreen(HWND window, POINT* point) {
  if (!point || !IsWindow(window)) return FALSE;
  const RECT f = FrameOf(window);
  point->x += f.left;
  point->y += f.top;
  return TRUE;
}

BOOL GetCursorPos(POINT* point) {
  if (!point) return FALSE;
  State& s = S();
  std::lock_guard lock(s.fMutex);
  *point = s.fCursor;
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  State& s = S();
  std::lock_guard lock(s.fMutex);
  s.fCursor = {x, y};
  return TRUE;
}

BOOL PtInRect(const RECT* rect, POINT point) {
  // The right and bottom edges lie outside: in a rectangle from 0 to 10, x = 9 is in and x = 10 is
  // not. Neighbours that share an edge therefore never both claim a point.
  return rect && point.x >= rect->left && point.x < rect->right && point.y >= rect->top &&
         point.y < rect->bottom;
}

BOOL InvalidateRect(HWND window, const RECT*, BOOL) {
  if (!IsWindow(window)) return FALSE;
  State& s = S();
  std::lock_guard lock(s.fMutex);
  // Nothing is painted; the calls are counted, and InvalidatedCount reads the number.
  ++s.fInvalidated[window];
  return TRUE;
}

// Width 8 in the low word and height 16 in the high word. The shift binds tighter than the or,
// which gives 0x100008.
LONG GetDialogBaseUnits() { return 8 | 16 << 16; }

// A dialog unit is a quarter of the base width and an eighth of the base height. With base units
// of 8 and 16 both come to 2 pixels, hence the one factor; it has to change along with
// GetDialogBaseUnits.
BOOL MapDialogRect(HWND dialog, RECT* rect) {
  if (!rect || !IsWindow(dialog)) return FALSE;
  *rect = {2 * rect->left, 2 * rect->top, 2 * rect->right, 2 * rect->bottom};
  return TRUE;
}

// Setting a window's timer again under the same id restarts it instead of adding a second one. The
// callback argument is ignored: delivery is by WM_TIMER, and it happens when DispatchDueTimers is
// called.
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT milliseconds, TIMERPROC) {
  if (!IsWindow(window)) return 0;
  State& s = S();
  std::lock_guard lock(s.fMutex);
  // Intervals below 10 ms count as 10, so a timer of 0 is not due at once. The interval is stored
  // as given, and DispatchDueTimers applies the same minimum again.
  const uint64_t due = KvClock::NowMs() + std::max<UINT>(milliseconds, 10);
  for (Timer& t : s.fTimers)
    if (t.fWindow == window && t.fId == id) {
      t.fInterval = milliseconds, t.fDue = due;
      return id;
    }
  s.fTimers.push_back({window, id, milliseconds, due});
  return id;
}

BOOL KillTimer(HWND window, UINT_PTR id) {
  State& s = S();
  std::lock_guard lock(s.fMutex);
  const auto before = s.fTimers.size();
  std::erase_if(s.fTimers, [&](const Timer& t) { return t.fWindow == window && t.fId == id; });
  // TRUE when a timer was removed, FALSE when none matched.
  return s.fTimers.size() != before;
}

LRESULT CallWindowProcW(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(window, message, wParam, lParam)
              : kvwin::DefaultProc(window, message, wParam, lParam, false);
}

BOOL WinHelpA(HWND window, LPCSTR file, UINT command, ULONG_PTR data) {
  kvwin::WinHelpCall call;
  call.fWindow = window;
  call.fFile = file ? file : "";
  call.fCommand = command;
  call.fData = data;
  if ((command == HELP_WM_HELP || command == HELP_CONTEXTMENU) && data) {
    // The pairs up to the end pair; a list without one is read no further
    // than a help file would sensibly hold.
    const auto* words = reinterpret_cast<const DWORD*>(data);
    // The words come in pairs and a first word of 0 ends them: 101, 5, 0, 0 records the single
    // pair (101, 5). The cap of 4096 pairs bounds the read when no end pair comes.
    for (size_t i = 0; i < 4096 && words[2 * i] != 0; ++i)
      call.fPairs.emplace_back(words[2 * i], words[2 * i + 1]);
  }
  {
    State& s = S();
    std::lock_guard lock(s.fMutex);
    s.fHelp.push_back(std::move(call));
  }
  // A training-card topic for the secondary window opens that window (a
  // hidden top-level window of the help engine's class); quitting the
  // training card closes it.
  constexpr UINT kTrainingCard = 0x8000;
  const std::string path = file ? file : "";
  // The length is tested first because size() - 7 would wrap around for a shorter name.
  // "app.hlp>second" matches.
  const bool secondary = path.size() >= 7 && path.compare(path.size() - 7, 7, ">second") == 0;
  const LPCWSTR topicClass = reinterpret_cast<LPCWSTR>(u"MS_WINTOPIC_SECONDARY");
  if (command == (kTrainingCard | HELP_CONTEXT) && secondary) {
    if (!FindWindowW(topicClass, nullptr))
      CreateWindowExW(0, topicClass, reinterpret_cast<LPCWSTR>(u""), 0, 0, 0, 0, 0, nullptr, 0,
                      nullptr, nullptr);
  } else if (command == (kTrainingCard | HELP_QUIT)) {
    // Closes matching windows until none is found. If one cannot be destroyed the loop must stop,
    // since FindWindowW would go on returning it.
    while (HWND topic = FindWindowW(topicClass, nullptr))
      if (!DestroyWindow(topic)) break;
  }
  return TRUE;
}

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
  // Without a module the name itself, usually a small number, becomes the handle. Different names
  // thus give different cursors that can be compared, and nothing is loaded.
  if (!instance) return const_cast<void*>(static_cast<const void*>(name));
  HRSRC group = FindResourceExW(instance, MAKEINTRESOURCEW(12), name, 0);
  if (!group) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  // The resource's bytes stand for the cursor while the module is loaded.
  return LockResource(LoadResource(instance, group));
}

ULONG_PTR SetClassLongPtrW(HWND window, int index, LONG_PTR value) {
  if (!IsWindow(window) || index != GCLP_HCURSOR) return 0;
  State& s = S();
  std::lock_guard lock(s.fMutex);
  // Kept by window although the call speaks of the class, so other windows of the same class are
  // unaffected. A new entry starts at 0, which is then returned as the previous value.
  LONG_PTR& cursor = s.fClassCursors[window];
  return static_cast<ULONG_PTR>(std::exchange(cursor, value));
}

ULONG_PTR GetClassLongPtrW(HWND window, int index) {
  if (!IsWindow(window) || index != GCLP_HCURSOR) return 0;
  State& s = S();
  std::lock_guard lock(s.fMutex);
  auto it = s.fClassCursors.find(window);
  return it == s.fClassCursors.end() ? 0 : static_cast<ULONG_PTR>(it->second);
}

HCURSOR SetCursor(HCURSOR cursor) {
  State& s = S();
  std::lock_guard lock(s.fMutex);
  HCURSOR old = s.fCurrentCursor;
  s.fCurrentCursor = cursor;
  return old;
}

namespace kvwin {

std::vector<WinHelpCall> WinHelpCalls() {
  State& s = S();
  std::lock_guard lock(s.fMutex);
  // Returns a copy, which the caller can read without the lock and which later calls do not
  // change.
  return s.fHelp;
}

void ClearWinHelpCalls() {
  State& s = S();
  std::lock_guard lock(s.fMutex);
  s.fHelp.clear();
}

std::vector<std::string> WindowCalls() {
  State& s = S();
  std::lock_guard lock(s.fMutex);
  return s.fCalls;
}

void ClearWindowCalls() {
  State& s = S();
  std::lock_guard lock(s.fMutex);
  s.fCalls.clear();
}

void RecordShowWindow(HWND window, int show) {
  // The window table's lock is taken (and given back) before this state's:
  // a reset takes them in that order.
  const std::string line =
      "ShowWindow " + std::to_string(GetDlgCtrlID(window)) + " " + std::to_string(show);
  State& s = S();
  std::lock_guard lock(s.fMutex);
  s.fCalls.push_back(line);
}

size_t InvalidatedCount(HWND window) {
  State& s = S();
  std::lock_guard lock(s.fMutex);
  auto it = s.fInvalidated.find(window);
  return it == s.fInvalidated.end() ? 0 : it->second;
}

HCURSOR CurrentCursor() {
  State& s = S();
  std::lock_guard lock(s.fMutex);
  return s.fCurrentCursor;
}

int DispatchDueTimers() {
  std::vector<Timer> due;
  {
    State& s = S();
    std::lock_guard lock(s.fMutex);
    const uint64_t now = KvClock::NowMs();
    // Timers of destroyed windows are dropped here, since destroying a window does not touch this
    // list.
    std::erase_if(s.fTimers, [](const Timer& t) { return !IsWindow(t.fWindow); });
    for (Timer& t : s.fTimers)
      if (t.fDue <= now) {
        // The copy is taken before the new due time is set, so the sort below still sees when the
        // timer was due.
        due.push_back(t);
        // Counts from now and not from the missed time, so several missed periods give one
        // message. A 100 ms timer due at 100 and first looked at when the clock says 350 fires
        // once and is next due at 450.
        t.fDue = now + std::max<UINT>(t.fInterval, 10);
      }
  }
  std::sort(due.begin(), due.end(), [](const Timer& a, const Timer& b) { return a.fDue < b.fDue; });
  // Runs on copies and without the lock, because a handler may set or kill timers and so change
  // fTimers. It may also destroy windows, which is why each one is tested again before its
  // message.
  for (const Timer& t : due)
    if (IsWindow(t.fWindow)) SendMessageW(t.fWindow, WM_TIMER, t.fId, 0);
  return static_cast<int>(due.size());
}

bool HasTimer(HWND window, UINT_PTR id) {
  State& s = S();
  std::lock_guard lock(s.fMutex);
  return std::any_of(s.fTimers.begin(), s.fTimers.end(),
                     [&](const Timer& t) { return t.fWindow == window && t.fId == id; });
}

void MoveFocus(HWND dialog, int id) {
  if (HWND control = GetDlgItem(dialog, id)) SetFocus(control);
}

void TypeText(HWND dialog, int id, std::u16string_view text) {
  HWND control = GetDlgItem(dialog, id);
  if (!control) return;
  // Focus moves first, as it would for a user, so the notifications for leaving the old control
  // arrive before the change of this one.
  SetFocus(control);
  std::u16string typed(text);
  // A limit of 4 cuts "abcdef" to "abcd", and a limit of 0 leaves the text whole. The control's
  // whole text is then replaced, not added to, and the change is reported to the parent once,
  // however long the text is.
  if (const auto limit = static_cast<size_t>(SendMessageW(control, EM_GETLIMITTEXT, 0, 0));
      limit > 0 && typed.size() > limit)
    typed.resize(limit);
  SendMessageW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(typed.c_str()));
  Command(control, ClassIs(control, u"ComboBox") ? CBN_EDITCHANGE : EN_CHANGE);
}

void Spin(HWND dialog, int id, int delta) {
  HWND updown = GetDlgItem(dialog, id);
  if (!updown) return;
  int position;
  {
    State& s = S();
    std::lock_guard lock(s.fMutex);
    position = RangeOf(s, updown).fPos;
  }
  // The dialog is asked before anything moves. It may refuse with a nonzero answer or change
  // iDelta, and the changed value is what gets applied below.
  NMUPDOWN notice{};
  notice.hdr = {updown, static_cast<UINT_PTR>(id), UDN_DELTAPOS};
  notice.iPos = position;
  notice.iDelta = delta;
  if (SendMessageW(dialog, WM_NOTIFY, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&notice)))
    return;  // the dialog refused the change
  {
    State& s = S();
    std::lock_guard lock(s.fMutex);
    // Fetched again because the lock was free while the dialog ran, and its handler may have set
    // the range or position. With position 5, a delta of 1 gives 6 in the range 0 to 100 but 4 in
    // the range 100 to 0.
    Range& r = RangeOf(s, updown);
    // The range's order says which way "up" goes.
    r.fPos = Clamp(r, r.fPos + (r.fMin <= r.fMax ? notice.iDelta : -notice.iDelta));
    position = r.fPos;
  }
  const UINT message = (GetWindowLongPtrW(updown, GWL_STYLE) & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL;
  // The new position comes first, then the end of the scroll, as separate messages. The position
  // travels as 16 bits, so -1 arrives as 0xFFFF and has to be read back as a signed word.
  SendMessageW(dialog, message, MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(position)),
               reinterpret_cast<LPARAM>(updown));
  SendMessageW(dialog, message, MAKEWPARAM(SB_ENDSCROLL, 0), reinterpret_cast<LPARAM>(updown));
}

void Scroll(HWND dialog, int id, WORD code, int position) {
  HWND bar = GetDlgItem(dialog, id);
  if (!bar) return;
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(bar, GWL_STYLE));
  // The two classes mark "vertical" with different style bits, so the class has to be known before
  // the style is read.
  const bool track = ClassIs(bar, u"msctls_trackbar32");
  const bool vertical = track ? (style & TBS_VERT) != 0 : (style & SBS_VERT) != 0;
  // Stays 0 when a scroll bar is moved by line or page: its owner learns the code and sets the
  // position itself.
  WORD high = 0;
  if (track || code == SB_THUMBPOSITION) {
    // A track bar moves itself; a scroll bar's owner sets its position, but
    // the thumb is where the user let it go.
    State& s = S();
    std::lock_guard lock(s.fMutex);
    Range& r = RangeOf(s, bar);
    // A line moves by 1 and a page by 10, held within the range: page down from 95 in 0 to 100
    // stops at 100. The position argument counts for SB_THUMBPOSITION alone, and a code not listed
    // here leaves the position as it is.
    if (code == SB_THUMBPOSITION)
      r.fPos = Clamp(r, position);
    else if (code == SB_LINEUP || code == SB_PAGEUP)
      r.fPos = Clamp(r, r.fPos - (code == SB_LINEUP ? 1 : 10));
    else if (code == SB_LINEDOWN || code == SB_PAGEDOWN)
      r.fPos = Clamp(r, r.fPos + (code == SB_LINEDOWN ? 1 : 10));
    high = static_cast<WORD>(r.fPos);
  }
  const UINT message = vertical ? WM_VSCROLL : WM_HSCROLL;
  SendMessageW(dialog, message, MAKEWPARAM(code, high), reinterpret_cast<LPARAM>(bar));
  SendMessageW(dialog, message, MAKEWPARAM(SB_ENDSCROLL, 0), reinterpret_cast<LPARAM>(bar));
}

void PressKey(HWND dialog, WPARAM key) {
  HWND focus = GetFocus();
  if (focus && ClassIs(focus, u"ListBox")) {
    // Without a selection the list box answers -1, which becomes 0xFFFF in this word.
    const auto caret = static_cast<WORD>(SendMessageW(focus, LB_GETCURSEL, 0, 0));
    // A focused list box's key is offered to its parent, and the key is not sent to the list box
    // itself. The parent's answer is not used, so the selection moves only if the handler moves
    // it.
    SendMessageW(GetParent(focus), WM_VKEYTOITEM, MAKEWPARAM(static_cast<WORD>(key), caret),
                 reinterpret_cast<LPARAM>(focus));
    return;
  }
  SendMessageW(focus ? focus : dialog, WM_KEYDOWN, key, 0);
}

void MouseAt(HWND dialog, POINT point, UINT message) {
  POINT screen = point;
  ClientToScreen(dialog, &screen);
  // The cursor moves before anything is sent, so handlers that call GetCursorPos find it in place.
  // It moves even when the point lies outside the dialog, in which case no message follows.
  SetCursorPos(screen.x, screen.y);
  HWND under = ChildWindowFromPoint(dialog, point);
  if (!under) return;
  // WM_SETCURSOR names the window under the point, and the mouse message after it goes to the
  // dialog with dialog coordinates, even when a child lies there.
  SendMessageW(dialog, WM_SETCURSOR, reinterpret_cast<WPARAM>(under),
               MAKELPARAM(HTCLIENT, static_cast<WORD>(message)));
  SendMessageW(dialog, message, 0,
               MAKELPARAM(static_cast<WORD>(point.x), static_cast<WORD>(point.y)));
}

std::string AnimationClip(HWND animation) {
  State& s = S();
  std::lock_guard lock(s.fMutex);
  auto it = s.fClips.find(animation);
  return it == s.fClips.end() ? std::string() : it->second;
}

// Empties this state alone; windows live in the window table and are not touched. Ranges go back
// to 0 to 100 and steps to 10 at the next access.
void ResetCommonControls() {
  State& s = S();
  std::lock_guard lock(s.fMutex);
  s.fRanges.clear();
  s.fSteps.clear();
  s.fClips.clear();
  s.fLimits.clear();
  s.fSelections.clear();
  s.fBackgrounds.clear();
  s.fInvalidated.clear();
  s.fClassCursors.clear();
  s.fTimers.clear();
  s.fHelp.clear();
  s.fCalls.clear();
  s.fFocus = nullptr;
  s.fCursor = {0, 0};
  s.fCurrentCursor = nullptr;
}

// handled is set to true at the start and back to false at the end, so a case that returns has
// dealt with the message and one that breaks out leaves it to the caller. The edit messages in the
// first switch are answered for whatever class the window has; the later ones depend on the class.
// The lock is held until the return.
LRESULT CommonControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool* handled) {
  *handled = true;
  // An edit's length, read before the controls' lock is taken.
  const int length = message == EM_SETSEL ? static_cast<int>(kvwin::WindowText(window).size()) : 0;
  State& s = S();
  std::lock_guard lock(s.fMutex);
  switch (message) {
    case EM_LIMITTEXT:
      s.fLimits[window] = wParam;
      return 0;
    case EM_SETSEL: {
      // A start of -1 drops the selection and leaves the caret.
      auto& [start, end] = s.fSelections[window];
      const auto from = static_cast<int>(static_cast<intptr_t>(wParam));
      const auto to = static_cast<int>(lParam);
      if (from == -1) {
        // The selection collapses onto its end, where the caret stays.
        start = end;
      } else {
        // A negative position or one past the text means its end. With 5 characters, 0 and -1
        // select 0 to 5, and 4 and 2 are put in order as 2 to 4.
        const auto place = [&](int at) { return at < 0 || at > length ? length : at; };
        start = std::min(place(from), place(to));
        end = std::max(place(from), place(to));
      }
      return 0;
    }
    case EM_GETSEL: {
      const auto [start, end] = s.fSelections[window];
      // Either pointer may be null. The returned words hold 16 bits each, so positions above 65535
      // come whole through the pointers alone.
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(start);
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(end);
      return MAKELPARAM(static_cast<WORD>(start), static_cast<WORD>(end));
    }
    case EM_GETLIMITTEXT: {
      auto it = s.fLimits.find(window);
      return it == s.fLimits.end() ? 0 : static_cast<LRESULT>(it->second);
    }
    default:
      break;
  }
  if (ClassIs(window, u"msctls_updown32")) {
    Range& r = RangeOf(s, window);
    switch (message) {
      case UDM_SETRANGE:
        // An up-down control takes its minimum in the high word and its maximum in the low word,
        // the reverse of the track bar below. The cast to int16_t keeps the sign: 0xFFFF is -1,
        // not 65535.
        r.fMin = static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(lParam)));
        r.fMax = static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lParam)));
        // A new range can leave the old position outside it, so the position is pulled to the
        // nearer end: 80 becomes 50 when the range shrinks to 0 to 50.
        r.fPos = Clamp(r, r.fPos);
        return 0;
      case UDM_GETRANGE:
        return MAKELPARAM(static_cast<WORD>(r.fMax), static_cast<WORD>(r.fMin));
      case UDM_SETPOS: {
        const int old = r.fPos;
        // The low word alone counts and is read as signed. The caller gets the earlier position,
        // not the clamped new one.
        r.fPos = Clamp(r, static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lParam))));
        return old;
      }
      case UDM_GETPOS:
        // Returned as an unsigned word, so a position of -1 reads as 65535 until the caller casts
        // it to a signed 16-bit value.
        return static_cast<WORD>(r.fPos);
      default:
        break;
    }
  }
  if (ClassIs(window, u"msctls_trackbar32")) {
    Range& r = RangeOf(s, window);
    switch (message) {
      case TBM_SETRANGE:
        // Minimum in the low word and maximum in the high word here. The range is packed into 16
        // bits a side, while TBM_SETPOS and TBM_GETPOS use a full int.
        r.fMin = static_cast<int16_t>(LOWORD(static_cast<uintptr_t>(lParam)));
        r.fMax = static_cast<int16_t>(HIWORD(static_cast<uintptr_t>(lParam)));
        r.fPos = Clamp(r, r.fPos);
        return 0;
      case TBM_SETPOS:
        r.fPos = Clamp(r, static_cast<int>(lParam));
        return 0;
      case TBM_GETPOS:
        return r.fPos;
      case TBM_GETRANGEMIN:
        return r.fMin;
      case TBM_GETRANGEMAX:
        return r.fMax;
      default:
        break;
    }
  }
  if (ClassIs(window, u"ScrollBar")) {
    Range& r = RangeOf(s, window);
    switch (message) {
      case SBM_SETRANGE:
        // Both ends come as full ints in separate parameters, so this range is not bound to 16
        // bits.
        r.fMin = static_cast<int>(wParam);
        r.fMax = static_cast<int>(lParam);
        r.fPos = Clamp(r, r.fPos);
        return 0;
      case SBM_GETRANGE:
        if (wParam) *reinterpret_cast<int*>(wParam) = r.fMin;
        if (lParam) *reinterpret_cast<int*>(lParam) = r.fMax;
        return 0;
      case SBM_SETPOS: {
        const int old = r.fPos;
        r.fPos = Clamp(r, static_cast<int>(wParam));
        return old;
      }
      case SBM_GETPOS:
        return r.fPos;
      default:
        break;
    }
  }
  if (ClassIs(window, u"msctls_progress32")) {
    Range& r = RangeOf(s, window);
    // A step of 10 is stored at the bar's first message; try_emplace leaves a step set by
    // PBM_SETSTEP alone.
    auto step = s.fSteps.try_emplace(window, 10).first;
    switch (message) {
      case PBM_SETRANGE: {
        // The old range is packed before it is overwritten, as it is the answer. The new ends are
        // read without a sign and so run from 0 to 65535.
        const LRESULT old = MAKELPARAM(static_cast<WORD>(r.fMin), static_cast<WORD>(r.fMax));
        r.fMin = LOWORD(static_cast<uintptr_t>(lParam));
        r.fMax = HIWORD(static_cast<uintptr_t>(lParam));
        r.fPos = Clamp(r, r.fPos);
        return old;
      }
      case PBM_SETPOS: {
        const int old = r.fPos;
        r.fPos = Clamp(r, static_cast<int>(wParam));
        return old;
      }
      case PBM_SETSTEP: {
        const int old = step->second;
        step->second = static_cast<int>(wParam);
        return old;
      }
      case PBM_STEPIT: {
        const int old = r.fPos;
        r.fPos += step->second;
        // Past the maximum the bar starts over and carries the excess: in 0 to 100, position 95
        // with step 10 reaches 105 and becomes 5. The clamp after it catches a step larger than
        // the range and a negative one that falls below the minimum.
        if (r.fPos > r.fMax) r.fPos = r.fMin + (r.fPos - r.fMax);
        r.fPos = Clamp(r, r.fPos);
        return old;
      }
      case PBM_GETPOS:
        return r.fPos;
      default:
        break;
    }
  }
  if (message == ACM_OPENA && ClassIs(window, u"SysAnimate32")) {
    const auto module = reinterpret_cast<HMODULE>(wParam);
    const auto name = reinterpret_cast<LPCSTR>(lParam);
    // Below 0x10000 the value is a resource number and not an address, so it must not be read as
    // text. It is recorded as "#" and the number, for example "#120".
    const bool byId = static_cast<uintptr_t>(lParam) < 0x10000;
    std::string clip;
    if (name) clip = byId ? "#" + std::to_string(static_cast<uintptr_t>(lParam)) : name;
    // Declared out here because resourceName points into it until the lookup is done. The bytes
    // are widened as unsigned, so one above 0x7F does not turn into a 0xFFxx character.
    std::u16string wideName;
    if (name && !byId)
      for (const char* p = name; *p; ++p) wideName.push_back(static_cast<unsigned char>(*p));
    const LPCWSTR resourceName =
        byId ? MAKEINTRESOURCEW(static_cast<WORD>(static_cast<uintptr_t>(lParam)))
             : reinterpret_cast<LPCWSTR>(wideName.c_str());
    const bool found = name && FindResourceExW(module, reinterpret_cast<LPCWSTR>(u"AVI"),
                                               resourceName, 0) != nullptr;
    // A null name or a missing resource clears the stored clip and returns FALSE, so AnimationClip
    // reports an empty text and not the clip opened before.
    s.fClips[window] = found ? clip : std::string();
    return found ? TRUE : FALSE;
  }
  if (message == EM_SETBKGNDCOLOR && ClassIs(window, u"RichEdit20W")) {
    LPARAM& colour = s.fBackgrounds[window];
    const LPARAM old = colour;
    // A nonzero wParam stores 0xFFFFFFFF and ignores lParam. The next call returns that as the old
    // colour, and the first call returns 0.
    colour = wParam ? static_cast<LPARAM>(0xFFFFFFFF) : lParam;
    return old;
  }
  *handled = false;
  return 0;
}

}  // namespace kvwin
