// Common controls, focus, timers, help records, modeless dialogs and the
// property-sheet window of the headless window model.
#include "platform/win32/window/commctrl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/win32/base/module.h"
#include "platform/win32/resource/resource.h"
#include "platform/win32/thread/clock.h"
#include "platform/win32/window/compstui.h"

namespace {

// Log shared by both dialog procedures and the page callback, one line per message in order of
// arrival. The fixtures empty it in SetUp; tests also clear it midway, so that an exact comparison
// covers just the step at hand.
std::vector<std::string> gSeen;

// A dialog procedure that notes what it gets and answers what the test asks.
LRESULT gNotifyAnswer = 0;
// Returns 1 for a message it notes and 0 for the rest, WM_INITDIALOG among them, so creating a
// dialog leaves no line in the log.
INT_PTR NotingProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      // The control id is in the low word and the notification code in the high word, in decimal:
      // EN_CHANGE, 0x0300, reads as 768.
      gSeen.push_back("command " + std::to_string(LOWORD(wParam)) + " " +
                      std::to_string(HIWORD(wParam)));
      return 1;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      // Codes such as UDN_DELTAPOS are negative numbers stored in a UINT; the cast back to int
      // makes the line read -722.
      std::string line = "notify " + std::to_string(static_cast<int>(header->code));
      // The position and delta may be read just for this code, since other notifications can carry
      // a record that is shorter than NMUPDOWN.
      if (header->code == UDN_DELTAPOS)
        line += " " + std::to_string(reinterpret_cast<const NMUPDOWN*>(lParam)->iPos) + " " +
                std::to_string(reinterpret_cast<const NMUPDOWN*>(lParam)->iDelta);
      gSeen.push_back(line);
      // A dialog procedure's return value only says that the message was handled. The answer the
      // sender reads goes through DWLP_MSGRESULT, so it must be set before returning 1.
      SetWindowLongPtrW(dialog, DWLP_MSGRESULT, gNotifyAnswer);
      return 1;
    }
    case WM_VSCROLL:
    case WM_HSCROLL:
      gSeen.push_back(std::string(message == WM_VSCROLL ? "vscroll " : "hscroll ") +
                      std::to_string(LOWORD(wParam)) + " " + std::to_string(HIWORD(wParam)));
      return 1;
    case WM_TIMER:
      gSeen.push_back("timer " + std::to_string(wParam));
      return 1;
    case WM_SETCURSOR:
      // WM_SETCURSOR carries the window under the mouse in wParam; its control id is noted because
      // handles differ from run to run.
      gSeen.push_back("cursor " + std::to_string(GetDlgCtrlID(reinterpret_cast<HWND>(wParam))));
      return 1;
    case WM_LBUTTONDOWN:
      gSeen.push_back("button " + std::to_string(LOWORD(static_cast<uintptr_t>(lParam))) + " " +
                      std::to_string(HIWORD(static_cast<uintptr_t>(lParam))));
      return 1;
    default:
      return 0;
  }
}

// Gives each test a bare parent dialog at (100, 50), 300 by 200. It has no noting procedure, so
// only dialogs from MakeDialog write to the log.
class CommonControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Windows, focus and timers outlive a single test, so they are reset both before and after
    // each one.
    kvwin::ResetWindows();
    gSeen.clear();
    gNotifyAnswer = 0;
    fDialog =
        CreateWindowExW(0, u"#32770", u"", WS_POPUP, 0, 0, 0, 0, nullptr, 0, nullptr, nullptr);
    SetWindowPos(fDialog, nullptr, 100, 50, 300, 200, SWP_NOZORDER);
  }
  void TearDown() override {
    kvwin::ResetWindows();
    // Done here rather than in the test, so that the clock is put back even when an assertion ends
    // the test early.
    if (KvClock::IsManual()) KvClock::SetManual(false);
  }
  HWND Child(const char16_t* cls, int id, DWORD style, RECT frame) {
    HWND child = CreateWindowExW(0, cls, u"", WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, fDialog,
                                 static_cast<uintptr_t>(id), nullptr, nullptr);
    // The frame is given relative to the dialog; 100 and 50 are its origin from SetUp and must
    // change together with it.
    SetWindowPos(child, nullptr, 100 + frame.left, 50 + frame.top, frame.right - frame.left,
                 frame.bottom - frame.top, SWP_NOZORDER);
    return child;
  }
  HWND fDialog = nullptr;
};

// A dialog made from a template so that its procedure is a dialog one.
HWND MakeDialog(const std::vector<uint8_t>& bytes, HWND parent) {
  // The bytes may be a temporary of the caller: it lives until the full expression ends, which
  // covers the creation and its WM_INITDIALOG.
  return CreateDialogIndirectParamW(nullptr, reinterpret_cast<const DLGTEMPLATE*>(bytes.data()),
                                    parent, NotingProc, 0);
}

// Low byte first, as templates are stored. Bits above the low 16 are dropped, which U32 relies on
// when it writes its two halves.
void U16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void U32(std::vector<uint8_t>& b, uint32_t v) {
  U16(b, v & 0xFFFF);
  U16(b, v >> 16);
}
// UTF-16 units followed by a zero word, so empty text still takes two bytes.
void Text(std::vector<uint8_t>& b, std::u16string_view text) {
  for (char16_t c : text) U16(b, c);
  U16(b, 0);
}

// One control of a template. Position and size are in dialog units relative to the dialog, so they
// double when turned into pixels.
struct Item {
  const char16_t* cls;
  uint16_t id;
  uint32_t style;
  int16_t x, y, cx, cy;
};

// A template of the given items; a child one with DS_CONTROL.
std::vector<uint8_t> Template(const std::vector<Item>& items, bool child) {
  std::vector<uint8_t> b;
  // The fields must follow the DLGTEMPLATE layout exactly: style, extended style, item count,
  // frame, menu, class, title. Without DS_SETFONT in the style no font fields may follow the
  // title.
  U32(b, (child ? WS_CHILD | DS_CONTROL : WS_POPUP) | WS_VISIBLE);
  U32(b, 0);
  U16(b, static_cast<uint32_t>(items.size()));
  // In pixels this is an origin of (20, 10) and a size of 280 by 180, which the expected
  // coordinates in the tests build on.
  for (int v : {10, 5, 140, 90}) U16(b, static_cast<uint16_t>(v));
  // Two zero words: no menu, and the standard dialog class.
  U16(b, 0);
  U16(b, 0);
  Text(b, u"Test");
  // Each item must begin on a four-byte boundary. The header with "Test" takes 32 bytes; an
  // up-down item takes 54 and so ends at 86, and two zero bytes bring the next one to 88.
  for (const Item& item : items) {
    while (b.size() % 4) b.push_back(0);
    U32(b, item.style | WS_VISIBLE);
    U32(b, 0);
    for (int v : {item.x, item.y, item.cx, item.cy}) U16(b, static_cast<uint16_t>(v));
    U16(b, item.id);
    Text(b, item.cls);
    Text(b, u"");
    // A zero count: no creation data follows the item.
    U16(b, 0);
  }
  return b;
}

TEST_F(CommonControlsTest, AChildDialogSitsInsideItsParentWithItsControls) {
  HWND page = MakeDialog(Template({{u"Edit", 11, 0, 4, 4, 40, 10}}, true), fDialog);
  ASSERT_TRUE(page);
  EXPECT_EQ(fDialog, GetParent(page));
  RECT frame;
  GetWindowRect(page, &frame);
  // The parent's 100 plus 10 units of two pixels gives 120; likewise 50 plus 5 units gives 60 for
  // the top.
  EXPECT_EQ((RECT{120, 60, 400, 240}.left), frame.left);
  EXPECT_EQ(60, frame.top);
  RECT edit;
  GetWindowRect(GetDlgItem(page, 11), &edit);
  EXPECT_EQ(128, edit.left);
  // The point under the mouse, in the page's client coordinates.
  EXPECT_EQ(GetDlgItem(page, 11), ChildWindowFromPoint(page, {9, 9}));
  // The edit covers 8 to 88 across and 8 to 28 down. This point misses it but is within the page's
  // 280 by 180, whereas x = 500 lies outside the page.
  EXPECT_EQ(page, ChildWindowFromPoint(page, {200, 100}));
  EXPECT_EQ(nullptr, ChildWindowFromPoint(page, {500, 9}));
  RECT units{1, 2, 3, 4};
  MapDialogRect(page, &units);
  EXPECT_EQ(6, units.right);
}

TEST_F(CommonControlsTest, FocusMovesTellTheEditsAndCombosParent) {
  HWND page = MakeDialog(
      Template({{u"Edit", 11, 0, 4, 4, 40, 10}, {u"Edit", 12, 0, 4, 20, 40, 10}}, true), fDialog);
  kvwin::TypeText(page, 11, u"abc");
  kvwin::MoveFocus(page, 12);
  EXPECT_EQ(GetDlgItem(page, 12), GetFocus());
  // 256 is EN_SETFOCUS, 768 EN_CHANGE and 512 EN_KILLFOCUS. The edit losing the focus reports
  // before the one that gets it.
  EXPECT_EQ((std::vector<std::string>{"command 11 256", "command 11 768", "command 11 512",
                                      "command 12 256"}),
            gSeen);
  // A combo box with an edit field tells its own focus changes.
  HWND combos = MakeDialog(
      Template({{u"ComboBox", 13, CBS_DROPDOWN, 4, 36, 40, 40}, {u"Button", 14, 0, 4, 52, 40, 10}},
               true),
      fDialog);
  // Edit 12 on the first page still has the focus here, so the next log starts with its
  // EN_KILLFOCUS although the typing happens in another dialog.
  gSeen.clear();
  kvwin::TypeText(combos, 13, u"abc");
  kvwin::MoveFocus(combos, 14);
  EXPECT_EQ(
      (std::vector<std::string>{"command 12 512", "command 13 3", "command 13 5", "command 13 4"}),
      gSeen);
  // An edit's limit cuts what is typed.
  SendDlgItemMessageW(page, 12, EM_LIMITTEXT, 2, 0);
  kvwin::TypeText(page, 12, u"wxyz");
  EXPECT_EQ(u"wx", kvwin::WindowText(GetDlgItem(page, 12)));
}

TEST_F(CommonControlsTest, ASpinAsksTheDialogThenMovesWithinTheRangeAndScrolls) {
  HWND page = MakeDialog(Template({{u"msctls_updown32", 21, 0, 4, 4, 10, 10},
                                   {u"msctls_updown32", 22, UDS_HORZ, 20, 4, 10, 10}},
                                  true),
                         fDialog);
  SendDlgItemMessageW(page, 21, UDM_SETRANGE, 0, MAKELPARAM(5, 1));  // max 5, min 1
  SendDlgItemMessageW(page, 21, UDM_SETPOS, 0, 4);
  kvwin::Spin(page, 21, 3);
  // 4 + 3 would be 7, which is held to the maximum of 5. The notification still shows the old
  // position and the full delta, since it is sent before the move.
  EXPECT_EQ(5, SendDlgItemMessageW(page, 21, UDM_GETPOS, 0, 0));
  EXPECT_EQ((std::vector<std::string>{"notify -722 4 3", "vscroll 4 5", "vscroll 8 0"}), gSeen);
  gSeen.clear();
  gNotifyAnswer = 1;  // refused: no move, no scroll
  kvwin::Spin(page, 21, -1);
  EXPECT_EQ(5, SendDlgItemMessageW(page, 21, UDM_GETPOS, 0, 0));
  EXPECT_EQ(std::vector<std::string>{"notify -722 5 -1"}, gSeen);
  gSeen.clear();
  gNotifyAnswer = 0;
  kvwin::Spin(page, 22, 1);
  // Entry 0 is the notification; UDS_HORZ turns the scroll that follows it into WM_HSCROLL, here
  // with position 1.
  EXPECT_EQ("hscroll 4 1", gSeen[1]);
}

TEST_F(CommonControlsTest, ScrollBarsAndTrackBarsScrollByTheirOrientation) {
  HWND page = MakeDialog(Template({{u"ScrollBar", 31, SBS_VERT, 4, 4, 10, 40},
                                   {u"msctls_trackbar32", 32, 0, 20, 4, 60, 10}},
                                  true),
                         fDialog);
  // This message takes the minimum in wParam and the maximum in lParam. The track bar below packs
  // both into lParam with the minimum low, the reverse of the up-down's order.
  SendDlgItemMessageW(page, 31, SBM_SETRANGE, 0, 400);
  kvwin::Scroll(page, 31, SB_THUMBPOSITION, 250);
  SendDlgItemMessageW(page, 32, TBM_SETRANGE, TRUE, MAKELPARAM(0, 10));
  SendDlgItemMessageW(page, 32, TBM_SETPOS, TRUE, 9);
  kvwin::Scroll(page, 32, SB_LINEDOWN);
  kvwin::Scroll(page, 32, SB_LINEDOWN);  // stays at the end
  EXPECT_EQ(250, SendDlgItemMessageW(page, 31, SBM_GETPOS, 0, 0));
  EXPECT_EQ(10, SendDlgItemMessageW(page, 32, TBM_GETPOS, 0, 0));
  // The line steps carry the resulting position too: 9 becomes 10, and the second step repeats 10
  // yet still sends both messages.
  EXPECT_EQ((std::vector<std::string>{"vscroll 4 250", "vscroll 8 0", "hscroll 1 10", "hscroll 8 0",
                                      "hscroll 1 10", "hscroll 8 0"}),
            gSeen);
}

TEST_F(CommonControlsTest, TheMouseSetsTheCursorThenClicks) {
  HWND page = MakeDialog(Template({{u"Button", 41, 0, 10, 10, 40, 20}}, true), fDialog);
  kvwin::MouseAt(page, {25, 30}, WM_LBUTTONDOWN);
  // The button covers 20 to 100 across and 20 to 60 down in pixels, so (25, 30) is over it. The
  // click itself still goes to the dialog, with the dialog's client coordinates.
  EXPECT_EQ((std::vector<std::string>{"cursor 41", "button 25 30"}), gSeen);
  POINT at;
  GetCursorPos(&at);
  EXPECT_EQ(120 + 25, at.x);
  EXPECT_EQ(60 + 30, at.y);
}

TEST_F(CommonControlsTest, TimersFireOnTheLayersClockInsideAModalLoop) {
  // With the clock under manual control, time passes only through the Advance call in the idle
  // hook, so the number of rounds is exact.
  KvClock::SetManual(true);
  const std::vector<uint8_t> bytes = Template({}, false);
  int rounds = 0;
  kvwin::SetDialogIdleHook([&](HWND dialog) {
    // Set once, in the first round. Without a timer procedure the ticks arrive as WM_TIMER in
    // NotingProc.
    if (rounds++ == 0) SetTimer(dialog, 7, 250, nullptr);
    if (gSeen.size() == 3) {
      KillTimer(dialog, 7);
      EndDialog(dialog, 3);
      return;
    }
    KvClock::Advance(100);
  });
  EXPECT_EQ(3, DialogBoxIndirectParamW(nullptr, reinterpret_cast<const DLGTEMPLATE*>(bytes.data()),
                                       nullptr, NotingProc, 0));
  // The hook holds a reference to the local rounds and must not outlive this test.
  kvwin::SetDialogIdleHook(nullptr);
  EXPECT_EQ((std::vector<std::string>{"timer 7", "timer 7", "timer 7"}), gSeen);
  // Each round ends 100 ms later. The ticks come at 300, 600 and 900, as each wait of 250 ms
  // starts anew from the tick before; the tenth round sees three ticks and ends the dialog.
  EXPECT_EQ(10, rounds);  // 3 ticks of 250 ms at 100 ms a round
}

TEST_F(CommonControlsTest, WinHelpKeepsThePairsUpToTheEndPair) {
  // The help id 0xFFFFFFFF is kept like any other. The pair after the zero pair is there to show
  // that reading stops at the end.
  const DWORD pairs[] = {1001, 501, 1002, 0xFFFFFFFF, 0, 0, 1003, 503};
  WinHelpA(fDialog, "a.hlp", HELP_WM_HELP, reinterpret_cast<ULONG_PTR>(pairs));
  WinHelpA(fDialog, "a.hlp", HELP_CONTEXT, 77);
  const std::vector<kvwin::WinHelpCall> calls = kvwin::WinHelpCalls();
  ASSERT_EQ(2u, calls.size());
  EXPECT_EQ((std::vector<std::pair<DWORD, DWORD>>{{1001, 501}, {1002, 0xFFFFFFFF}}),
            calls[0].fPairs);
  // For HELP_CONTEXT the data is a plain number, so it must not be followed as a pointer to pairs.
  EXPECT_TRUE(calls[1].fPairs.empty());
  EXPECT_EQ(77u, calls[1].fData);
}

TEST_F(CommonControlsTest, EnablingIsAStyleBitAndACall) {
  HWND button = Child(u"Button", 51, 0, {0, 0, 10, 10});
  kvwin::ClearWindowCalls();
  // The answer tells whether the window was disabled before the call, hence false here and true on
  // the next one.
  EXPECT_FALSE(EnableWindow(button, FALSE));
  EXPECT_FALSE(IsWindowEnabled(button));
  EXPECT_TRUE(EnableWindow(button, TRUE));
  ShowWindow(button, SW_HIDE);
  EXPECT_EQ((std::vector<std::string>{"EnableWindow 51 0", "EnableWindow 51 1", "ShowWindow 51 0"}),
            kvwin::WindowCalls());
}

// --- The property-sheet window ----------------------------------------------

struct SheetPages {
  std::vector<uint8_t> bytes;
  std::vector<PROPSHEETPAGEW> pages;
};

LRESULT gKillAnswer = 0;
LRESULT gApplyAnswer = 0;
// Notes a page's life under the number 1 to 3 that Run gave it. WM_INITDIALOG stores that number
// in DWLP_USER, because later messages no longer carry the page record.
INT_PTR PageProc(HWND page, UINT message, WPARAM, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    gSeen.push_back("init " + std::to_string(reinterpret_cast<PROPSHEETPAGEW*>(lParam)->lParam));
    SetWindowLongPtrW(page, DWLP_USER, reinterpret_cast<PROPSHEETPAGEW*>(lParam)->lParam);
    return 1;
  }
  if (message == WM_DESTROY)
    gSeen.push_back("destroy " + std::to_string(GetWindowLongPtrW(page, DWLP_USER)));
  if (message != WM_NOTIFY) return 0;
  const UINT code = reinterpret_cast<const NMHDR*>(lParam)->code;
  gSeen.push_back(std::to_string(GetWindowLongPtrW(page, DWLP_USER)) + " " +
                  std::to_string(static_cast<int>(code)));
  // Only leaving and applying take an answer from the test; a nonzero kill answer keeps the sheet
  // on the page.
  if (code == PSN_KILLACTIVE) SetWindowLongPtrW(page, DWLP_MSGRESULT, gKillAnswer);
  if (code == PSN_APPLY) SetWindowLongPtrW(page, DWLP_MSGRESULT, gApplyAnswer);
  return 1;
}

// Message 2 announces a page about to be created, where returning 0 would prevent it; message 1
// announces its release.
UINT PageCallback(HWND, UINT message, PROPSHEETPAGEW* page) {
  gSeen.push_back("callback " + std::to_string(message) + " " + std::to_string(page->lParam));
  return 1;
}

// Called by the sheet for several reasons; pages may be added only on the init call. The handle of
// the last page added becomes the start page.
LONG SheetFunction(PROPSHEETUI_INFO* info, LPARAM) {
  if (info->Reason != PROPSHEETUI_REASON_INIT) return 1;
  auto* pages = reinterpret_cast<std::vector<PROPSHEETPAGEW>*>(info->lParamInit);
  LONG_PTR last = 0;
  for (PROPSHEETPAGEW& page : *pages)
    last = info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_PROPSHEETPAGEW,
                                 reinterpret_cast<LPARAM>(&page), 0);
  info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_SET_HSTARTPAGE, last, 0);
  return 1;
}

constexpr char16_t kPagesModule[] = u"C:\\test\\pages.dll";

class SheetWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kvwin::ResetWindows();
    gSeen.clear();
    gKillAnswer = gApplyAnswer = 0;
    // The module and its dialog resource are registered before LoadLibraryW, so that pages can
    // find template 100 through the handle. TearDown undoes this in the opposite order.
    KvRegisterModule(kPagesModule, {});
    KvSetModuleResource(kPagesModule, KvResourceKey{kRtDialog, u""}, KvResourceKey{100, u""}, 0,
                        Template({}, true));
    fModule = LoadLibraryW(kPagesModule);
  }
  void TearDown() override {
    // The user function captures locals of the test by reference, so it is dropped first; the
    // windows go before the module their templates came from.
    kvwin::SetSheetWindowUser(nullptr);
    kvwin::ResetWindows();
    FreeLibrary(fModule);
    KvClearModuleResources(kPagesModule);
    KvUnregisterModule(kPagesModule);
  }
  // Runs a sheet of three pages (lParam 1 to 3) that starts on the last.
  DWORD Run(std::function<void(HWND)> user) {
    // The pages stay on this stack frame while the sheet runs, as the call below returns only
    // after it has ended.
    std::vector<PROPSHEETPAGEW> pages(3);
    for (size_t i = 0; i < pages.size(); ++i) {
      pages[i] = PROPSHEETPAGEW{};
      pages[i].dwFlags = PSP_USECALLBACK;
      pages[i].hInstance = fModule;
      pages[i].pszTemplate = MAKEINTRESOURCEW(100);
      pages[i].pfnDlgProc = PageProc;
      pages[i].lParam = static_cast<LPARAM>(i + 1);
      pages[i].pfnCallback = PageCallback;
    }
    kvwin::SetSheetWindowUser(std::move(user));
    // Neither OK nor Cancel, so a result that was never written shows up in the test.
    DWORD result = 99;
    EXPECT_EQ(1, CommonPropertySheetUIW(nullptr, SheetFunction, reinterpret_cast<LPARAM>(&pages),
                                        &result));
    return result;
  }
  HMODULE fModule = nullptr;
};

TEST_F(SheetWindowTest, TheStartPageIsMadeFirstAndOthersWhenFirstShown) {
  const DWORD result = Run([&](HWND sheet) {
    EXPECT_EQ(2, kvwin::SheetCurrentPage(sheet));
    // Index 2 is the page numbered 3. Its callback comes before its WM_INITDIALOG, then
    // PSN_SETACTIVE; the other pages have no lines because they are not made yet.
    EXPECT_EQ((std::vector<std::string>{"callback 2 3", "init 3", "3 -200"}), gSeen);
    for (int id : {IDOK, IDCANCEL, kvwin::kSheetApplyId, kvwin::kSheetHelpId})
      EXPECT_TRUE(GetDlgItem(sheet, id)) << id;
    gSeen.clear();
    // The page left may keep the sheet on it.
    gKillAnswer = 1;
    EXPECT_FALSE(kvwin::SelectSheetPage(sheet, 0));
    EXPECT_EQ(2, kvwin::SheetCurrentPage(sheet));
    gKillAnswer = 0;
    EXPECT_TRUE(kvwin::SelectSheetPage(sheet, 0));
    // Leaving a page hides its window and keeps it, while a page that was never shown has no
    // window at all.
    EXPECT_FALSE(IsWindowVisible(kvwin::SheetPageWindow(sheet, 2)));
    EXPECT_EQ(nullptr, kvwin::SheetPageWindow(sheet, 1));
    kvwin::PressSheetButton(sheet, kvwin::kSheetHelpId);
    gSeen.clear();
    // Cancel, as the sheet's own button sends it.
    SendMessageW(sheet, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(kvwin::SheetEnded(sheet));
  });
  EXPECT_EQ(static_cast<DWORD>(CPSUI_CANCEL), result);
  // PSN_RESET reaches only the two made pages, in page order, while their windows are destroyed in
  // the order they were made. The release callback comes for all three, page 2 included.
  EXPECT_EQ((std::vector<std::string>{"1 -203", "3 -203", "destroy 3", "destroy 1", "callback 1 1",
                                      "callback 1 2", "callback 1 3"}),
            gSeen);
}

TEST_F(SheetWindowTest, OkAppliesEveryMadePageAndAnInvalidOneKeepsTheSheet) {
  const DWORD result = Run([&](HWND sheet) {
    kvwin::SelectSheetPage(sheet, 1);
    gSeen.clear();
    gApplyAnswer = PSNRET_INVALID;
    kvwin::PressSheetButton(sheet, IDOK);
    EXPECT_FALSE(kvwin::SheetEnded(sheet));
    // The current page is asked to let go and is applied first; its refusal stops the round before
    // page 3 hears of it.
    EXPECT_EQ((std::vector<std::string>{"2 -201", "2 -202"}), gSeen);
    gApplyAnswer = 0;
    gSeen.clear();
    kvwin::PressSheetButton(sheet, kvwin::kSheetApplyId);
    EXPECT_FALSE(kvwin::SheetEnded(sheet));
    // After a full apply the current page is made active again. Page 1 was never made and is not
    // told.
    EXPECT_EQ((std::vector<std::string>{"2 -201", "2 -202", "3 -202", "2 -200"}), gSeen);
    kvwin::PressSheetButton(sheet, IDCANCEL);
  });
  // Applied before the Cancel: the sheet's result is OK.
  EXPECT_EQ(static_cast<DWORD>(CPSUI_OK), result);
}

TEST_F(SheetWindowTest, AUserWhoStopsCancelsTheSheet) {
  // The user function returns without pressing a button, which ends the sheet as a Cancel and
  // resets the made page once.
  EXPECT_EQ(static_cast<DWORD>(CPSUI_CANCEL), Run([](HWND) {}));
  EXPECT_EQ(1, std::count(gSeen.begin(), gSeen.end(), "3 -203"));
}

// A quit ends the sheet's loop where it stands: what was queued before it
// is dispatched, what follows stays queued, and no page is told to reset.
TEST_F(SheetWindowTest, AQuitEndsTheSheetsLoopAndGoesNoFurther) {
  // Static because a posted message holds only the pointer, and the record must still exist when
  // the loop dispatches it.
  static NMHDR help{nullptr, 0, PSN_HELP};
  const DWORD result = Run([&](HWND sheet) {
    HWND page = kvwin::SheetPageWindow(sheet, 2);
    gSeen.clear();
    EXPECT_FALSE(kvwin::RunSheetLoop(sheet)) << "an empty queue";
    EXPECT_FALSE(kvwin::SheetEnded(sheet));
    PostMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&help));
    PostQuitMessage(0);
    // Posted after the quit, so it must still be in the queue once the loop has stopped.
    PostMessageW(page, WM_USER, 7, 0);
    EXPECT_TRUE(kvwin::RunSheetLoop(sheet));
    EXPECT_TRUE(kvwin::SheetEnded(sheet));
    EXPECT_EQ((std::vector<std::string>{"3 -205"}), gSeen);
    MSG message{};
    ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_USER);
    EXPECT_FALSE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) << "the quit was taken";
    EXPECT_FALSE(kvwin::RunSheetLoop(sheet)) << "an ended sheet";
  });
  EXPECT_EQ(static_cast<DWORD>(CPSUI_CANCEL), result);
  EXPECT_EQ(0, std::count(gSeen.begin(), gSeen.end(), "3 -203"));
}

}  // namespace
