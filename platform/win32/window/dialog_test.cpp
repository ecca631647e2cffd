/*
 * Runs modal dialogs and plain windows from end to end without a user. The dialog tests build a
 * template in memory, let an idle hook play the user from inside the modal loop, and check the
 * returned result together with what FormProc recorded in gSeen. The window tests register a
 * procedure or create windows directly and check the order of messages, the lifetime of children
 * and the conversion of texts. The records are globals, so each test must reset them before it
 * creates a window.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/win32/resource/resource.h"
#include "platform/win32/window/winuser.h"
#include "support/lebytes.h"
#include "testing/dialogtemplate.h"

namespace {

constexpr int kEdit = 101;
constexpr int kCheck = 102;
constexpr int kLabel = 103;

// Mixes classes given by ordinal (0x80 to 0x82) with one given by name, so both branches of the
// template parser are used.
std::vector<uint8_t> Form() {
  return KvDialogTemplate(u"Settings", {{0x82, u"", kLabel, u"Name:", SS_LEFT},
                                        {0x81, u"", kEdit, u"", ES_AUTOHSCROLL},
                                        {0, u"Button", kCheck, u"Duplex", BS_AUTOCHECKBOX},
                                        {0x80, u"", IDOK, u"OK", BS_DEFPUSHBUTTON}});
}

struct Seen {
  std::u16string edit;
  UINT check = 0;
  int commands = 0;
  int destroyed = 0;
  LPARAM param = 0;
};
// Global because a DLGPROC is a plain function pointer and can't capture a test's locals.
Seen gSeen;

// Each way of ending has its own result, so a test can tell which path closed the dialog: 42 for
// OK, IDCANCEL for Cancel and 7 for the posted WM_USER.
INT_PTR FormProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      gSeen.param = lParam;
      SetDlgItemTextW(dialog, kEdit, u"draft");
      return TRUE;
    case WM_COMMAND:
      // Counts every command, also the check box's click, which matches neither id below and
      // returns FALSE.
      ++gSeen.commands;
      if (LOWORD(wParam) == IDOK) {
        WCHAR text[64];
        GetDlgItemTextW(dialog, kEdit, text, 64);
        gSeen.edit = text;
        gSeen.check = IsDlgButtonChecked(dialog, kCheck);
        EndDialog(dialog, 42);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
      }
      return FALSE;
    case WM_USER:
      EndDialog(dialog, 7);
      return TRUE;
    case WM_DESTROY:
      ++gSeen.destroyed;
      return FALSE;
    default:
      return FALSE;
  }
}

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gSeen = Seen{};
    kvwin::ResetWindows();
  }
  // The hooks capture locals of the test by reference, so one left in place would use dead
  // variables in the next dialog.
  void TearDown() override { kvwin::SetDialogIdleHook(nullptr); }
  INT_PTR Run(const std::vector<uint8_t>& bytes) {
    return DialogBoxIndirectParamW(nullptr, reinterpret_cast<const DLGTEMPLATE*>(bytes.data()),
                                   nullptr, FormProc, 1234);
  }
};

TEST_F(DialogTest, TheUserTypesChecksAndClicksAndTheProcedureReadsTheControls) {
  std::vector<uint8_t> form = Form();
  std::u16string caption, label, labelClass, initial;
  DWORD checkStyle = 0;
  // The modal loop calls this after WM_INITDIALOG, so the edit box already holds "draft" and not
  // the template's empty text.
  kvwin::SetDialogIdleHook([&](HWND dialog) {
    caption = kvwin::WindowText(dialog);
    label = kvwin::WindowText(GetDlgItem(dialog, kLabel));
    labelClass = kvwin::WindowClass(GetDlgItem(dialog, kLabel));
    initial = kvwin::WindowText(GetDlgItem(dialog, kEdit));
    checkStyle = kvwin::WindowStyle(GetDlgItem(dialog, kCheck));
    SetWindowTextW(GetDlgItem(dialog, kEdit), u"final");
    // The click checks the automatic check box and sends its command, and the OK after it makes
    // FormProc read both controls.
    SendMessageW(GetDlgItem(dialog, kCheck), BM_CLICK, 0, 0);
    kvwin::ClickButton(dialog, IDOK);
  });
  EXPECT_EQ(Run(form), 42);
  EXPECT_EQ(gSeen.param, 1234);
  EXPECT_EQ(caption, u"Settings");
  EXPECT_EQ(label, u"Name:");
  EXPECT_EQ(labelClass, u"Static");
  EXPECT_EQ(initial, u"draft");
  // The low four bits of a button's style hold its type, so the other style bits are masked off.
  EXPECT_EQ(checkStyle & 0xF, BS_AUTOCHECKBOX);
  EXPECT_TRUE(checkStyle & WS_CHILD);
  EXPECT_EQ(gSeen.edit, u"final");
  EXPECT_EQ(gSeen.check, BST_CHECKED);
  EXPECT_EQ(gSeen.commands, 2) << "the check box's click, then OK";
  EXPECT_EQ(gSeen.destroyed, 1);
  EXPECT_TRUE(kvwin::TopLevelWindows().empty());
}

TEST_F(DialogTest, EscapeCloseAndPostedMessagesReachTheProcedure) {
  std::vector<uint8_t> form = Form();
  kvwin::SetDialogIdleHook([](HWND dialog) { kvwin::PressEscape(dialog); });
  EXPECT_EQ(Run(form), IDCANCEL);
  kvwin::SetDialogIdleHook([](HWND dialog) { SendMessageW(dialog, WM_CLOSE, 0, 0); });
  EXPECT_EQ(Run(form), IDCANCEL) << "the dialog manager turns a close into Cancel";
  // Posting only queues the message. The hook returns, and the loop's next round dispatches
  // WM_USER, which ends the dialog with 7.
  kvwin::SetDialogIdleHook([](HWND dialog) { PostMessageW(dialog, WM_USER, 0, 0); });
  EXPECT_EQ(Run(form), 7) << "a posted message is dispatched by the modal loop";
}

TEST_F(DialogTest, WithoutAUserEnterIsPressedAndAnIdleUserEndsInCancel) {
  std::vector<uint8_t> form = Form();
  // With no hook set, the loop sends IDOK itself and FormProc answers 42.
  EXPECT_EQ(Run(form), 42);
  int rounds = 0;
  // This hook never acts, so each call is one idle round and the loop gives up after 64.
  kvwin::SetDialogIdleHook([&](HWND) { ++rounds; });
  EXPECT_EQ(Run(form), IDCANCEL);
  EXPECT_EQ(rounds, 64);
}

TEST_F(DialogTest, MissingOrMalformedTemplatesShowNoDialog) {
  // Clears any earlier error, so the code checked below must come from this call.
  SetLastError(0);
  EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(999), nullptr, FormProc, 0), -1);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
  // A template cut inside its third item, from the resources (whose size
  // bounds the read).
  std::vector<uint8_t> form = Form();
  std::vector<uint8_t> cut(form.begin(),
                           form.begin() + static_cast<std::ptrdiff_t>(form.size() - 20));
  KvSetModuleResource(u"", KvResourceKey{kRtDialog, u""}, KvResourceKey{900, u""}, 1033, cut);
  EXPECT_EQ(
      DialogBoxParamA(nullptr, reinterpret_cast<LPCSTR>(uintptr_t{900}), nullptr, FormProc, 0), -1);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
  // The cut template is refused while parsing, before its first window exists.
  EXPECT_TRUE(kvwin::TopLevelWindows().empty());
  // The whole template from the resources, in any language the module has.
  KvSetModuleResource(u"", KvResourceKey{kRtDialog, u""}, KvResourceKey{901, u""}, 1031, form);
  // The template is stored under 1031 alone, so the neutral lookup misses it. It is found as the
  // user's language or, failing that, as the first one the module has.
  EXPECT_EQ(DialogBoxParamW(nullptr, MAKEINTRESOURCEW(901), nullptr, FormProc, 0), 42);
  // Module resources outlive the test, so they are removed here.
  KvClearModuleResources(u"");
}

int gCreated = 0;
std::vector<UINT> gMessages;

// Handles WM_CLOSE by posting a quit instead of passing it on, so the window survives the message
// loop and can be destroyed later in the test. WM_USER returns twice its wParam, which shows that
// a sent message's answer comes back.
LRESULT CounterProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  gMessages.push_back(message);
  if (message == WM_CREATE) ++gCreated;
  if (message == WM_USER) return static_cast<LRESULT>(wParam * 2);
  if (message == WM_CLOSE) {
    PostQuitMessage(5);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

TEST(WindowTest, ARegisteredClassesProcedureGetsSentAndPostedMessages) {
  kvwin::ResetWindows();
  gCreated = 0;
  gMessages.clear();
  WNDCLASSW wc{};
  wc.lpfnWndProc = CounterProc;
  wc.lpszClassName = u"KvCounter";
  EXPECT_NE(RegisterClassW(&wc), 0);
  wc.lpszClassName = u"KVCOUNTER";
  // Class names compare without case, so the upper-case spelling is a duplicate. The window below
  // is created with a third spelling.
  EXPECT_EQ(RegisterClassW(&wc), 0);
  EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
  HWND w = CreateWindowExW(0, u"kvcounter", u"Counter", WS_POPUP, 0, 0, 0, 0, nullptr, 0, nullptr,
                           nullptr);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(gCreated, 1);
  EXPECT_EQ(SendMessageW(w, WM_USER, 21, 0), 42);
  SetWindowTextW(w, u"Renamed");
  EXPECT_EQ(kvwin::WindowText(w), u"Renamed") << "texts through the default procedure";
  PostMessageW(w, WM_USER, 1, 0);
  PostMessageW(w, WM_CLOSE, 0, 0);
  // Still dispatched although the WM_CLOSE before it posts the quit: WM_QUIT is handed out only
  // once the posted messages are gone. That makes three dispatches.
  PostMessageW(w, WM_USER, 2, 0);
  MSG message{};
  int dispatched = 0;
  // GetMessageW gives 0 for WM_QUIT and -1 on an error, so the comparison with 0 stops on both.
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    DispatchMessageW(&message);
    ++dispatched;
  }
  EXPECT_EQ(message.message, WM_QUIT);
  EXPECT_EQ(message.wParam, 5u);
  EXPECT_EQ(dispatched, 3) << "the quit comes after what was posted before it";
  EXPECT_EQ(GetMessageW(&message, nullptr, 0, 0), -1) << "an empty queue does not block";
  // The window outlives its class and keeps its procedure: the destroy messages checked below
  // still reach CounterProc.
  EXPECT_TRUE(UnregisterClassW(u"KvCounter", nullptr));
  // One was sent directly and two were posted.
  EXPECT_EQ(std::count(gMessages.begin(), gMessages.end(), WM_USER), 3);
  DestroyWindow(w);
  ASSERT_GE(gMessages.size(), 2u);
  EXPECT_EQ(gMessages[gMessages.size() - 2], WM_DESTROY);
  EXPECT_EQ(gMessages.back(), 0x0082u) << "WM_NCDESTROY is the last";
}

TEST(WindowTest, ChildrenAreDestroyedFirstAndTextsAreCutToTheBuffer) {
  kvwin::ResetWindows();
  HWND top =
      CreateWindowExW(0, u"Frame", u"Top", WS_POPUP, 0, 0, 0, 0, nullptr, 0, nullptr, nullptr);
  HWND child =
      CreateWindowExW(0, u"Edit", u"abcdef", WS_CHILD, 0, 0, 0, 0, top, 5, nullptr, nullptr);
  EXPECT_EQ(GetParent(child), top);
  EXPECT_EQ(GetDlgItem(top, 5), child);
  EXPECT_EQ(GetDlgCtrlID(child), 5);
  WCHAR small[4];
  // Four units hold three characters and the closing zero, and the returned count leaves the zero
  // out.
  EXPECT_EQ(GetWindowTextW(child, small, 4), 3);
  EXPECT_EQ(std::u16string(small), u"abc");
  char ansi[16];
  SetWindowTextA(child, "caf\xE9");
  EXPECT_EQ(GetWindowTextA(child, ansi, 16), 4);
  EXPECT_EQ(std::string(ansi), "caf\xE9");
  // The byte E9 was converted through the ANSI code page to U+00E9, so the window keeps UTF-16
  // text.
  EXPECT_EQ(kvwin::WindowText(child), u"caf\u00E9");
  // The handle 8 names no window, and a child can't be created without a valid parent.
  EXPECT_EQ(CreateWindowExW(0, u"Edit", u"", WS_CHILD, 0, 0, 0, 0, reinterpret_cast<HWND>(8), 1,
                            nullptr, nullptr),
            nullptr);
  EXPECT_TRUE(DestroyWindow(top));
  EXPECT_FALSE(IsWindow(child));
  EXPECT_FALSE(IsWindow(top));
  EXPECT_FALSE(DestroyWindow(top));
  // Only the explicit IsWindow(top) above is counted. The two DestroyWindow calls add nothing.
  EXPECT_EQ(kvwin::IsWindowQueries(top), 1u);
}

}  // namespace
