// Hyperlink controls: making them, their painting, highlight, cursor and
// click, and opening an address in the browser.
#include "toolbox/app/hyperlink.h"

#include <cstring>
#include <string>

#include "platform/win32/ansi/ansiapi.h"
#include "platform/win32/ansi/tempfile.h"
#include "platform/win32/base/fileapi.h"
#include "platform/win32/base/kernel.h"
#include "platform/win32/gdi/drawtext.h"
#include "platform/win32/gdi/gdi.h"
#include "platform/win32/gdi/printerdc.h"
#include "platform/win32/gdi/screen.h"
#include "platform/win32/gdi/screendraw.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/window/commctrl.h"
#include "platform/win32/window/controls.h"
#include "platform/win32/window/menus.h"
#include "platform/win32/window/shellfind.h"
#include "platform/win32/window/windowansi.h"
#include "toolbox/app/toolboxapp.h"

namespace {

constexpr char kLink[] = "HLINK";
constexpr char kNormal[] = "NormalColor";
constexpr char kHighlight[] = "HiliteColor";
constexpr char kAddress[] = "JUMPURL";
constexpr char kOldProc[] = "OLDCALLBACK";
constexpr char kHand[] = "HANDCURSOR";

constexpr DWORD kRightAligned = 0x2;       // SS_RIGHT
constexpr DWORD kExRightAligned = 0x1000;  // WS_EX_RIGHT
constexpr UINT kFrameChanged = 0x0020;     // SWP_FRAMECHANGED
constexpr UINT kShowWindow = 0x0040;       // SWP_SHOWWINDOW
constexpr UINT kNoOwnerZOrder = 0x0200;    // SWP_NOOWNERZORDER
constexpr int kInstanceIndex = -6;         // GWLP_HINSTANCE
// Longer control texts are cut to this many characters. This also limits a link that opens its own
// text.
constexpr int kTextChars = 255;

HANDLE AsHandle(uintptr_t value) { return reinterpret_cast<HANDLE>(value); }
uintptr_t AsValue(HANDLE handle) { return reinterpret_cast<uintptr_t>(handle); }

// The property's value must be 1, not merely present, for a window to count as a link. The dialog
// is subclassed too but does not carry this mark, which is how the shared procedure tells the two
// apart.
bool IsLink(HWND window) { return window && AsValue(GetPropA(window, kLink)) == 1; }

// A colour is stored as the property's handle value itself, so nothing has to be freed. A missing
// property reads as 0, which is black.
COLORREF Colour(HWND window, const char* name) {
  return static_cast<COLORREF>(AsValue(GetPropA(window, name)));
}

std::string WindowTextOf(HWND window) {
  char text[kTextChars + 1] = {};
  GetWindowTextA(window, text, sizeof text);
  return text;
}

// The control's client rectangle in its parent's client coordinates.
RECT RectInParent(HWND control) {
  RECT r{};
  GetClientRect(control, &r);
  POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
  HWND parent = GetParent(control);
  // There is no direct way from child to parent coordinates here, so each corner goes through
  // screen coordinates.
  for (POINT& p : corners) {
    ClientToScreen(control, &p);
    ScreenToClient(parent, &p);
  }
  return {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

// Once only: a window whose procedure already is the link procedure keeps
// the procedure it replaced.
void Subclass(HWND window) {
  // Without this test a second call would store the link procedure as its own predecessor, and
  // passing a message on would never end.
  if (GetWindowLongPtrA(window, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&HyperlinkWndProc))
    return;
  const LONG_PTR old =
      SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&HyperlinkWndProc));
  SetPropA(window, kOldProc, AsHandle(static_cast<uintptr_t>(old)));
}

LRESULT PassOn(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The property holds the procedure that was in place before Subclass. A window without it, or
  // one that names this very procedure, gets the default handling, which keeps the call from
  // recursing.
  auto old = reinterpret_cast<WNDPROC>(GetPropA(window, kOldProc));
  if (!old || old == &HyperlinkWndProc) return DefWindowProcA(window, message, wParam, lParam);
  return CallWindowProcA(old, window, message, wParam, lParam);
}

// The low 16 bits are x and the next 16 are y, in client coordinates of the window that got the
// message.
POINT MousePoint(LPARAM lParam) {
  const auto bits = static_cast<uintptr_t>(lParam);
  return {static_cast<LONG>(bits & 0xFFFF), static_cast<LONG>((bits >> 16) & 0xFFFF)};
}

// Undoes Subclass and MakeHyperlink for one window, be it the dialog or a link. The old procedure
// has to be read and put back before the loop removes the property that holds it.
void Unlink(HWND window) {
  if (auto old = GetPropA(window, kOldProc))
    SetWindowLongPtrA(window, GWLP_WNDPROC, static_cast<LONG_PTR>(AsValue(old)));
  for (const char* name : {kHand, kOldProc, kLink, kNormal, kHighlight}) RemovePropA(window, name);
  // RemovePropA hands back the stored pointer, which is the copy that MakeHyperlink allocated with
  // new[]. A link without an address gives null and nothing is freed.
  if (auto* copy = static_cast<char*>(RemovePropA(window, kAddress))) delete[] copy;
}

// Only the text is lowered, so the prefix must be given in lower case. The folding covers the
// letters A to Z alone.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// ShellExecute and FindExecutable report success by a value above 32; smaller values are error
// codes in the guise of an instance handle.
bool Started(HINSTANCE result) { return reinterpret_cast<uintptr_t>(result) > 32; }

// The program that opens ".htm" files, found through an empty probe file
// made under a fresh name.
bool ProgramFromProbe(std::string& program) {
  char folder[256] = {};
  char name[MAX_PATH] = {};
  // A result as large as the buffer or larger means that the path did not fit and the buffer must
  // not be used.
  const DWORD length = GetTempPathA(sizeof folder, folder);
  if (length == 0 || length >= sizeof folder || !GetTempFileNameA(folder, "KVW", 0, name))
    return false;
  // GetTempFileNameA with a unique number of 0 creates the file it names. Only the name is wanted,
  // so that file goes away before the probe is made.
  DeleteFileA(name);
  const size_t n = std::strlen(name);
  if (n < 3) return false;
  // The name ends in "tmp", so writing over its last three characters gives an ".htm" name of the
  // same length.
  std::memcpy(name + n - 3, "htm", 3);
  // CREATE_NEW fails if the name is taken, so an existing file is never opened here or deleted
  // below.
  HANDLE probe =
      CreateFileA(name, 0, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (probe == INVALID_HANDLE_VALUE) return false;
  char found[MAX_PATH] = {};
  const bool ok = Started(FindExecutableA(name, nullptr, found));
  // The handle was opened without delete sharing, so it has to be closed before DeleteFileA can
  // succeed.
  CloseHandle(probe);
  DeleteFileA(name);
  if (ok) program = found;
  return ok;
}

// Reads the unnamed value of a key under HKEY_CLASSES_ROOT into `out`. Only the two string types
// count; a missing key, another type or a text that does not fit gives false.
bool DefaultText(const std::string& key, char* out, DWORD size) {
  HKEY handle = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
    return false;
  // One byte is held back for the terminator, because registry strings may be stored without one.
  DWORD bytes = size - 1;
  DWORD type = 0;
  const bool read = RegQueryValueExA(handle, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(out),
                                     &bytes) == ERROR_SUCCESS &&
                    (type == REG_SZ || type == REG_EXPAND_SZ);
  RegCloseKey(handle);
  // `bytes` now holds the length that was read, so the terminator goes right behind the data.
  if (read) out[bytes < size ? bytes : size - 1] = 0;
  return read;
}

}  // namespace

bool IsWebAddress(std::string_view address) {
  return StartsWithNoCase(address, "http://") || StartsWithNoCase(address, "https://");
}

// For "C:\Web\browse.exe -url %1" the first ".exe" ends the program and the arguments are dropped.
// The search is case-sensitive, so "BROWSE.EXE" gives an empty result.
std::string ProgramOfOpenCommand(std::string_view command) {
  const size_t exe = command.find(".exe");
  if (exe == std::string_view::npos) return {};
  std::string_view program = command.substr(0, exe + 4);
  if (!program.empty() && program[0] == '"') program.remove_prefix(1);
  return std::string(program);
}

std::string QuotedAddress(std::string_view address) {
  std::string out = "\"";
  for (char c : address) {
    // A quote inside the address would end the parameter early and let the rest be read as further
    // arguments of the program.
    if (c == '"')
      out += "%22";
    else
      out.push_back(c);
  }
  return out + "\"";
}

void FitControlToText(HWND control) {
  if (!control) return;
  const auto style = static_cast<DWORD>(GetWindowLongPtrA(control, GWL_STYLE));
  const auto exStyle = static_cast<DWORD>(GetWindowLongPtrA(control, GWL_EXSTYLE));
  // Alignment can come from the static control's own style or from the extended window style;
  // either one pins the right edge.
  const bool right = (style & kRightAligned) || (exStyle & kExRightAligned);
  HWND parent = GetParent(control);
  HDC dc = GetDC(parent);
  if (!dc) return;
  auto font = reinterpret_cast<HGDIOBJ>(SendMessageA(control, WM_GETFONT, 0, 0));
  // A new device context holds the system font, so the control's own font must be selected or the
  // measured size would not match.
  HGDIOBJ before = font ? SelectObject(dc, font) : nullptr;
  const std::string text = WindowTextOf(control);
  RECT measured{};
  // DT_CALCRECT only measures and draws nothing. Line breaks in the text count, so two lines give
  // twice the height.
  DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &measured, DT_CALCRECT);
  // The font goes back out before the device context is released, since the control goes on using
  // it.
  if (before) SelectObject(dc, before);
  ReleaseDC(parent, dc);
  const int width = measured.right - measured.left;
  const int height = measured.bottom - measured.top;
  if (right) {
    RECT frame{};
    GetWindowRect(control, &frame);
    POINT corners[2] = {{frame.left, frame.top}, {frame.right, frame.bottom}};
    for (POINT& p : corners) ScreenToClient(parent, &p);
    // The left edge follows from the right one: with the right edge at 180 and a text 20 wide, the
    // control starts at 160.
    SetWindowPos(control, nullptr, corners[1].x - width, corners[0].y, width, height,
                 kNoOwnerZOrder | kShowWindow);
  } else {
    SetWindowPos(control, nullptr, 0, 0, width, height,
                 SWP_NOMOVE | SWP_NOZORDER | kFrameChanged | kShowWindow | kNoOwnerZOrder);
  }
}

void MakeHyperlink(HWND dialog, int control, uint16_t cursor, const char* text, uint8_t underline,
                   COLORREF normal, COLORREF highlight, const char* address) {
  HWND link = GetDlgItem(dialog, control);
  // A dialog without this control is left unchanged.
  if (!dialog || !link) return;
  auto dialogFont = reinterpret_cast<HGDIOBJ>(SendMessageA(dialog, WM_GETFONT, 0, 0));
  LOGFONTA logFont{};
  if (dialogFont && GetObjectA(dialogFont, sizeof logFont, &logFont)) {
    // The link's font is the dialog's font with only the underline changed, so face and size match
    // the text around it.
    logFont.lfUnderline = underline;
    // The font lives as long as the program: controls keep what they get.
    if (HFONT font = CreateFontIndirectA(&logFont))
      SendMessageA(link, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
  }
  SendMessageA(link, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : ""));
  // The text and font must be set before this, as both are read back from the control for
  // measuring.
  FitControlToText(link);
  // The cursor is kept once for the whole dialog, so the first link's cursor serves the later ones
  // too.
  if (!GetPropA(dialog, kHand)) {
    auto module = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(dialog, kInstanceIndex));
    CToolboxApp* app = CToolboxApp::Instance();
    // A dialog without an instance of its own falls back to the application's resource module for
    // the cursor.
    if (!module && app) module = app->GetResourceModule();
    if (HCURSOR hand =
            LoadCursorW(module, reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(cursor))))
      SetPropA(dialog, kHand, hand);
  }
  // The dialog needs the link procedure as well: mouse moves, clicks and draw requests for the
  // links are handled there. The stored predecessor shows that it already has it.
  if (!GetPropA(dialog, kOldProc)) Subclass(dialog);
  // A second call ends here, after the font, text and size were renewed. Going on would replace
  // the address property and lose the only pointer to its copy.
  if (IsLink(link)) return;
  const auto style = static_cast<DWORD>(GetWindowLongPtrA(link, GWL_STYLE));
  // The low four bits hold the static control's type, so they are replaced as a whole. On this
  // first call FitControlToText has already read SS_RIGHT, which lies in these bits.
  SetWindowLongPtrA(link, GWL_STYLE, static_cast<LONG_PTR>((style & ~0xFu) | SS_OWNERDRAW));
  SetPropA(link, kLink, AsHandle(1));
  Subclass(link);
  SetPropA(link, kNormal, AsHandle(normal));
  SetPropA(link, kHighlight, AsHandle(highlight));
  // The caller's text may not outlive the call, so the link owns a copy, which Unlink frees on
  // WM_DESTROY. Without the property FollowLink uses the control's text.
  if (address) {
    const size_t length = std::strlen(address);
    char* copy = new char[length + 1];
    std::memcpy(copy, address, length + 1);
    SetPropA(link, kAddress, copy);
  }
}

// `dc` must belong to the control's parent, because the rectangle is worked out in the parent's
// client coordinates. Everything selected or set on it is put back before returning.
void PaintLinkText(HWND control, HDC dc, COLORREF colour) {
  if (!control || !dc) return;
  const int mode = SetBkMode(dc, TRANSPARENT);
  const COLORREF before = SetTextColor(dc, colour);
  HFONT copy = nullptr;
  LOGFONTA logFont{};
  auto font = reinterpret_cast<HGDIOBJ>(SendMessageA(control, WM_GETFONT, 0, 0));
  // Draws with a font of its own made from the control's description, which can be deleted
  // afterwards without touching the control's font.
  if (font && GetObjectA(font, sizeof logFont, &logFont)) copy = CreateFontIndirectA(&logFont);
  HGDIOBJ oldFont = copy ? SelectObject(dc, copy) : nullptr;
  const std::string text = WindowTextOf(control);
  RECT area = RectInParent(control);
  DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &area, DT_SINGLELINE);
  // A font must not be deleted while it is selected, so the old one goes back first.
  if (oldFont) SelectObject(dc, oldFont);
  SetTextColor(dc, before);
  SetBkMode(dc, mode);
  if (copy) DeleteObject(copy);
}

// Unlike PaintLinkText this draws in the item's own device context and rectangle, always in the
// normal colour, and breaks lines where the text does.
void DrawLinkItem(const DRAWITEMSTRUCT* item) {
  if (!item) return;
  const COLORREF before = SetTextColor(item->hDC, Colour(item->hwndItem, kNormal));
  const std::string text = WindowTextOf(item->hwndItem);
  RECT area = item->rcItem;
  DrawTextA(item->hDC, text.c_str(), static_cast<int>(text.size()), &area, 0);
  SetTextColor(item->hDC, before);
}

// `position` is in client coordinates of the dialog. Every link is repainted on each call, which
// also turns the highlight off on the link the mouse has just left.
void HighlightLinksAt(HWND dialog, POINT position) {
  HDC dc = GetDC(dialog);
  if (!dc) return;
  for (HWND child : kvwin::ChildWindows(dialog)) {
    if (!IsLink(child)) continue;
    POINT p = position;
    ClientToScreen(dialog, &p);
    ScreenToClient(child, &p);
    RECT r{};
    GetClientRect(child, &r);
    // The right and bottom edges lie outside, as in Windows rectangles, so two touching links
    // never light up together.
    const bool inside = p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
    PaintLinkText(child, dc, Colour(child, inside ? kHighlight : kNormal));
  }
  ReleaseDC(dialog, dc);
}

void FollowLink(HWND control) {
  const auto* address = static_cast<const char*>(GetPropA(control, kAddress));
  const std::string target = address ? std::string(address) : WindowTextOf(control);
  OpenUrlInBrowser(control, target.c_str());
}

// Returns TRUE only when the hand was set, which tells the caller to stop handling the message.
// The hand is stored on the dialog, so the test cannot succeed for a link control itself.
BOOL SetLinkCursor(HWND window) {
  POINT p{};
  GetCursorPos(&p);
  ScreenToClient(window, &p);
  // ChildWindowFromPoint returns the window itself where no child lies and null outside it, hence
  // the tests below.
  HWND under = ChildWindowFromPoint(window, p);
  HANDLE hand = GetPropA(window, kHand);
  if (under && under != window && IsLink(under) && hand) {
    SetCursor(hand);
    return TRUE;
  }
  return FALSE;
}

void OpenUrlInBrowser(HWND window, const char* address) {
  // The check comes before any shell call, because "open" would also start programs and local
  // files.
  if (!address || !*address || !IsWebAddress(address)) return;
  // The plain shell call is enough in the normal case; the steps below run only if it fails.
  if (Started(ShellExecuteA(nullptr, "open", address, nullptr, nullptr, SW_SHOWNORMAL))) return;
  // From here the address is an argument on a command line and no longer the thing being opened,
  // so it needs quoting.
  const std::string parameter = QuotedAddress(address);
  std::string program;
  // First fallback: let the system name the program for a real ".htm" file. If it is not found or
  // does not start, the registry is read directly.
  if (ProgramFromProbe(program) &&
      Started(ShellExecuteA(window, "open", program.c_str(), parameter.c_str(), nullptr,
                            SW_SHOWNORMAL)))
    return;
  // The default value of ".htm" names a class, and that class holds the command: "htmlfile" leads
  // to "htmlfile\shell\open\command".
  char kind[260] = {};
  if (!DefaultText(".htm", kind, sizeof kind)) return;
  const std::string key = std::string(kind) + "\\shell\\open\\command";
  // Keeps the composed key name within the length that the buffers here allow for.
  if (key.size() >= 260) return;
  char command[260] = {};
  if (!DefaultText(key, command, sizeof command)) return;
  program = ProgramOfOpenCommand(command);
  if (program.empty()) return;
  // This is the last attempt, so its result is not looked at and a failure stays silent.
  ShellExecuteA(window, "open", program.c_str(), parameter.c_str(), nullptr, SW_SHOWNORMAL);
}

// Serves both the dialog and its links. WM_PAINT matters for a link, while cursor, draw, move and
// click messages act on the children of the window that gets them. Messages not answered here go
// on to the replaced procedure.
LRESULT HyperlinkWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_DESTROY: {
      // Read before Unlink, which removes the property; afterwards the replaced procedure could no
      // longer be found for this message.
      auto old = reinterpret_cast<WNDPROC>(GetPropA(window, kOldProc));
      Unlink(window);
      return old ? CallWindowProcA(old, window, message, wParam, lParam)
                 : DefWindowProcA(window, message, wParam, lParam);
    }
    case WM_PAINT:
      if (IsLink(window)) {
        HWND parent = GetParent(window);
        // PaintLinkText works in the parent's coordinates, so it gets the parent's device context.
        // BeginPaint is not called here, so the message must still go on to the replaced
        // procedure.
        HDC dc = GetDC(parent);
        PaintLinkText(window, dc, Colour(window, kNormal));
        ReleaseDC(parent, dc);
      }
      break;
    case WM_SETCURSOR:
      if (SetLinkCursor(window)) return TRUE;
      break;
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      // The request comes to the dialog and names the control. Owner-drawn controls that are not
      // links are left to the dialog's own procedure.
      if (item && IsLink(item->hwndItem)) {
        DrawLinkItem(item);
        return TRUE;
      }
      break;
    }
    case WM_MOUSEMOVE:
      HighlightLinksAt(window, MousePoint(lParam));
      break;
    case WM_LBUTTONDOWN: {
      HWND under = ChildWindowFromPoint(window, MousePoint(lParam));
      // The message still goes on after the link was followed, so the dialog sees the click as
      // well.
      if (under && under != window && IsLink(under)) FollowLink(under);
      break;
    }
    default:
      break;
  }
  return PassOn(window, message, wParam, lParam);
}
