/*
 * Drives the hyperlink code on a real dialog of three static controls: two become links and one
 * stays plain. The fixture builds the dialog and a font, and its helpers read back control frames
 * and the colours that text was drawn in. Results are taken from window properties, drawing
 * records and the recorded shell calls, so no browser is started. The shell state is reset around
 * each test, because the recorded calls and the shell's result would otherwise carry over.
 */
#include "toolbox/app/hyperlink.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/ansi/ansiapi.h"
#include "platform/win32/gdi/screendraw.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/window/commctrl.h"
#include "platform/win32/window/menus.h"
#include "platform/win32/window/windowansi.h"
#include "testing/dialogtemplate.h"
#include "testing/testmachine.h"
#include "toolbox/app/statustest.h"

namespace {

constexpr int kLeftLink = 1629;
constexpr int kRightLink = 1631;
constexpr int kPlain = 1632;
constexpr uint16_t kHandCursor = 2645;
// COLORREF holds red in its lowest byte, while the drawing records write red first: kBlue appears
// there as #0000FF and kRed as #FF0000.
constexpr COLORREF kBlue = 0x00FF0000;
constexpr COLORREF kRed = 0x000000FF;

// The window stand-in gives a dialog's messages to its dialog procedure
// rather than to a replaced window procedure, so this one hands the link
// messages on as the subclassed dialog would.
INT_PTR LinkDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_SETCURSOR:
    case WM_DRAWITEM:
      // Only these four messages are handed on. WM_PAINT is not among them, so the drawing seen by
      // the tests comes from mouse moves and draw requests.
      return HyperlinkWndProc(window, message, wParam, lParam);
    default:
      return 0;
  }
}

class HyperlinkTest : public kvstatustest::StatusTest {
 protected:
  void SetUp() override {
    StatusTest::SetUp();
    kvwin::ResetShell();
    // Supplies the cursor resource that MakeHyperlink loads; without it the HANDCURSOR property
    // would stay unset.
    KvSetModuleResource(kvstatustest::kLocalePath, {12, u""}, {kHandCursor, u""}, 0, {0, 0, 2, 0});
    // The second control carries style 0x2, SS_RIGHT, for the alignment test. The first is
    // left-aligned, and the third is never made a link.
    const auto bytes =
        KvDialogTemplate(u"Links", {{0, u"Static", kLeftLink, u"", 0, 5, 6, 60, 12},
                                    {0, u"Static", kRightLink, u"", 0x2, 100, 30, 80, 12},
                                    {0, u"Static", kPlain, u"plain", 0, 5, 60, 60, 12}});
    fDialog = CreateDialogIndirectParamW(
        fModule, reinterpret_cast<const DLGTEMPLATE*>(bytes.data()), fMain, &LinkDialogProc, 0);
    // ASSERT stops the setup here, as the steps below need a window.
    ASSERT_NE(fDialog, nullptr);
    // At the screen's origin, where the stand-in's screen frames of the
    // controls are also their places in the dialog.
    RECT frame{};
    GetWindowRect(fDialog, &frame);
    SetWindowPos(fDialog, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOZORDER);
    LOGFONTA face{};
    face.lfHeight = -11;
    std::strcpy(face.lfFaceName, "Sans");
    fFont = CreateFontIndirectA(&face);
    // MakeHyperlink derives the link's font from the dialog's font, so the dialog must have one.
    SendMessageA(fDialog, WM_SETFONT, reinterpret_cast<WPARAM>(fFont), 0);
  }
  void TearDown() override {
    // One test destroys the dialog itself, so the handle is checked first. The font is deleted
    // only after the windows that use it are gone.
    if (IsWindow(fDialog)) DestroyWindow(fDialog);
    kvwin::ResetShell();
    DeleteObject(fFont);
    StatusTest::TearDown();
  }
  HWND Item(int id) const { return GetDlgItem(fDialog, id); }
  // The control's frame in client coordinates of the dialog, the system in which mouse positions
  // are given to the tests.
  RECT Frame(int id) const {
    RECT r{};
    GetWindowRect(Item(id), &r);
    POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
    for (POINT& p : corners) ScreenToClient(fDialog, &p);
    return {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
  }
  // The colours the dialog's links were painted in since the last look,
  // in drawing order.
  std::vector<std::string> PaintedColours() {
    std::vector<std::string> out;
    const auto lines = kvwin::WindowDrawRecords(fDialog);
    for (size_t i = fSeen; i < lines.size(); ++i)
      if (lines[i].rfind("DrawText ", 0) == 0)
        out.push_back(lines[i].substr(lines[i].find('#'), 7));
    // Remembers how far the records were read, so the next call reports only newer drawing.
    fSeen = lines.size();
    return out;
  }
  size_t fSeen = 0;
  static POINT Centre(const RECT& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

  KvFreshMachine fMachine;
  HWND fDialog = nullptr;
  HFONT fFont = nullptr;
};

TEST_F(HyperlinkTest, ALinkIsSizedToItsTextAndASecondCallKeepsItsColoursAndAddress) {
  MakeHyperlink(fDialog, kLeftLink, kHandCursor, "Support", 1, kBlue, kRed,
                "http://example.test/support");
  HWND link = Item(kLeftLink);
  EXPECT_EQ(GetPropA(link, "HLINK"), reinterpret_cast<HANDLE>(1));
  // The type bits were replaced as a whole: a plain static has type 0 before the call.
  EXPECT_EQ(kvwin::WindowStyle(link) & 0xF, SS_OWNERDRAW);
  EXPECT_NE(GetPropA(fDialog, "HANDCURSOR"), nullptr);
  LOGFONTA font{};
  GetObjectA(reinterpret_cast<HGDIOBJ>(SendMessageA(link, WM_GETFONT, 0, 0)), sizeof font, &font);
  EXPECT_EQ(font.lfUnderline, 1);
  const RECT first = Frame(kLeftLink);

  // Two lines: as wide as the longer, two lines high, the corner kept.
  MakeHyperlink(fDialog, kLeftLink, kHandCursor, "Support pages\nand more", 0, 0x123456, 0x654321,
                nullptr);
  const RECT second = Frame(kLeftLink);
  EXPECT_EQ(second.left, first.left);
  EXPECT_EQ(second.top, first.top);
  // Holds only because FitControlToText measures with line breaks: two lines in the same font are
  // twice as high.
  EXPECT_EQ(second.bottom - second.top, 2 * (first.bottom - first.top));
  EXPECT_GT(second.right - second.left, first.right - first.left);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(GetPropA(link, "NormalColor")), kBlue);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(GetPropA(link, "HiliteColor")), kRed);
  // A null address on the second call must not remove the stored copy.
  EXPECT_STREQ(static_cast<const char*>(GetPropA(link, "JUMPURL")), "http://example.test/support");
}

TEST_F(HyperlinkTest, ARightAlignedControlKeepsItsRightEdge) {
  // SS_RIGHT: the link shrinks to its text against its right edge.
  const RECT before = Frame(kRightLink);
  // The control is 80 units wide in the template, far more than "Go" needs, so the left edge has
  // to move right.
  MakeHyperlink(fDialog, kRightLink, kHandCursor, "Go", 1, kBlue, kRed, nullptr);
  const RECT small = Frame(kRightLink);
  EXPECT_EQ(small.right, before.right);
  EXPECT_EQ(small.top, before.top);
  EXPECT_LT(small.right - small.left, before.right - before.left);

  // WS_EX_RIGHT on a plain static: it grows to the left.
  HWND plain = Item(kPlain);
  // 0x1000 is the extended style alone; the static type stays left-aligned, so this covers the
  // other half of the alignment test.
  SetWindowLongPtrA(plain, GWL_EXSTYLE, 0x1000);
  const RECT was = Frame(kPlain);
  SetWindowTextA(plain, "A much longer text than the control had");
  FitControlToText(plain);
  const RECT wide = Frame(kPlain);
  EXPECT_EQ(wide.right, was.right);
  EXPECT_EQ(wide.top, was.top);
  EXPECT_GT(wide.right - wide.left, was.right - was.left);
  // A null control must be accepted without effect.
  FitControlToText(nullptr);
}

TEST_F(HyperlinkTest, TheMouseLightsTheLinkUnderItAndClicksOpenTheAddress) {
  // The first link gets no address and so opens its text; the second has a text that differs from
  // its address, which shows which of the two is used.
  MakeHyperlink(fDialog, kLeftLink, kHandCursor, "http://example.test/a", 1, kBlue, kRed, nullptr);
  MakeHyperlink(fDialog, kRightLink, kHandCursor, "Second", 1, kBlue, kRed,
                "https://example.test/b");
  // Skips whatever was drawn while the links were made.
  PaintedColours();
  kvwin::MouseAt(fDialog, Centre(Frame(kLeftLink)), WM_MOUSEMOVE);
  // One entry per link in child order: the left one is under the mouse and red, the right one
  // blue.
  EXPECT_EQ(PaintedColours(), (std::vector<std::string>{"#FF0000", "#0000FF"}));
  EXPECT_EQ(kvwin::CurrentCursor(), GetPropA(fDialog, "HANDCURSOR"));
  kvwin::MouseAt(fDialog, Centre(Frame(kRightLink)), WM_MOUSEMOVE);
  // Moving to the other link swaps the colours, so the left link was also set back without a
  // message of its own.
  EXPECT_EQ(PaintedColours(), (std::vector<std::string>{"#0000FF", "#FF0000"}));
  kvwin::MouseAt(fDialog, Centre(Frame(kPlain)), WM_MOUSEMOVE);
  // The plain control lies under the mouse but is no link: it adds no entry, and both links return
  // to their normal colour.
  EXPECT_EQ(PaintedColours(), (std::vector<std::string>{"#0000FF", "#0000FF"}));
  EXPECT_FALSE(SetLinkCursor(fDialog)) << "off the links the dialog keeps its own cursor";

  // Drawing the owner-drawn item: its text in its normal colour.
  DRAWITEMSTRUCT item{};
  item.CtlID = kLeftLink;
  item.hwndItem = Item(kLeftLink);
  item.hDC = GetDC(fDialog);
  item.rcItem = Frame(kLeftLink);
  // TRUE tells the system that the item was drawn; it is returned only when the control is a link.
  EXPECT_EQ(HyperlinkWndProc(fDialog, WM_DRAWITEM, kLeftLink, reinterpret_cast<LPARAM>(&item)),
            TRUE);
  ReleaseDC(fDialog, item.hDC);
  EXPECT_EQ(PaintedColours(), (std::vector<std::string>{"#0000FF"}));

  // A link without an address opens its own text; one with opens it.
  kvwin::MouseAt(fDialog, Centre(Frame(kLeftLink)), WM_LBUTTONDOWN);
  kvwin::MouseAt(fDialog, Centre(Frame(kRightLink)), WM_LBUTTONDOWN);
  // A click on the plain control must not add a call, which is why only two are expected below.
  kvwin::MouseAt(fDialog, Centre(Frame(kPlain)), WM_LBUTTONDOWN);
  const auto calls = kvwin::ShellCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].fFile, "http://example.test/a");
  EXPECT_EQ(calls[0].fOperation, "open");
  EXPECT_EQ(calls[1].fFile, "https://example.test/b");

  // Destroying the dialog takes the properties away and frees the copy.
  HWND right = Item(kRightLink);
  // Item handles must be fetched before this, since GetDlgItem cannot find controls of a destroyed
  // dialog.
  DestroyWindow(fDialog);
  // The property is gone because WM_DESTROY reached the link's own procedure, which runs Unlink.
  EXPECT_EQ(GetPropA(right, "JUMPURL"), nullptr);
}

TEST_F(HyperlinkTest, OnlyWebAddressesAreOpened) {
  for (const char* refused :
       {"", "mailto:someone@example.test", "file:///C:/Windows/system.ini", "javascript:alert(1)",
        "C:\\Program Files\\tool.exe", "httpx://example.test"}) {
    OpenUrlInBrowser(nullptr, refused);
    EXPECT_TRUE(kvwin::ShellCalls().empty()) << refused;
  }
  // The scheme is compared without regard to case, so capitals are accepted.
  OpenUrlInBrowser(nullptr, "HTTP://example.test/");
  EXPECT_EQ(kvwin::ShellCalls().size(), 1u);
}

TEST_F(HyperlinkTest, WhenTheShellFailsTheHtmlProgramOpensTheQuotedAddress) {
  // 2 is not above 32, so ShellExecuteA counts as failed each time and the code has to go through
  // all its fallbacks.
  kvwin::SetShellResult(2);
  // Writes the unnamed value of a key under HKEY_CLASSES_ROOT, the place where DefaultText looks.
  // The key is widened character by character, which is enough for plain ASCII names.
  auto set = [](const char* key, const char* value) {
    std::u16string wide;
    for (const char* c = key; *c; ++c) wide.push_back(static_cast<unsigned char>(*c));
    HKEY h = nullptr;
    RegCreateKeyExW(HKEY_CLASSES_ROOT, reinterpret_cast<LPCWSTR>(wide.c_str()), 0, nullptr, 0,
                    KEY_ALL_ACCESS, nullptr, &h, nullptr);
    // The stored size includes the terminator, as is usual for REG_SZ.
    RegSetValueExA(h, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                   static_cast<DWORD>(std::strlen(value) + 1));
    RegCloseKey(h);
  };
  set(".htm", "htmlfile");
  set("htmlfile\\shell\\open\\command", "\"C:\\Program Files\\Web\\browse.exe\" -nohome \"%1\"");
  // The quote inside the address is there to show that it reaches the program as %22 and cannot
  // end the parameter.
  OpenUrlInBrowser(nullptr, "http://example.test/a\"b");
  const auto calls = kvwin::ShellCalls();
  // The shell, the program the probe file finds, then the command's own.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[1].fFile, "C:\\Program Files\\Web\\browse.exe");
  // Probe and registry lead to the same program, because both follow the ".htm" entries written
  // above.
  EXPECT_EQ(calls[2].fFile, "C:\\Program Files\\Web\\browse.exe");
  EXPECT_EQ(calls[2].fParameters, "\"http://example.test/a%22b\"");
  // Puts back a value above 32, which counts as success.
  kvwin::SetShellResult(42);
}

// The rows cover a quoted path, a bare path, capitals that do not match, a command without ".exe"
// and an empty one.
TEST(OpenCommand, TheProgramIsTheTextUpToItsExe) {
  const std::pair<const char*, const char*> rows[] = {
      {"\"C:\\Web\\browse.exe\" \"%1\"", "C:\\Web\\browse.exe"},
      {"C:\\Web\\browse.exe -url %1", "C:\\Web\\browse.exe"},
      {"C:\\WEB\\BROWSE.EXE %1", ""},
      {"rundll32 url.dll,FileProtocolHandler %1", ""},
      {"", ""},
  };
  for (auto [command, program] : rows) EXPECT_EQ(ProgramOfOpenCommand(command), program) << command;
  // A space needs no escape, as the surrounding quotes already keep the address in one piece.
  EXPECT_EQ(QuotedAddress("http://a/b c"), "\"http://a/b c\"");
}

}  // namespace
