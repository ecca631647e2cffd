/*
 * Exercises the framework classes from the command line up to dialogs and device contexts. The
 * text, map and command-line tests work on plain objects, while the dialog and font tests run
 * against the platform layer's windows and drawing contexts. The dialog test builds its template
 * byte by byte, registers it as a module resource and lets an idle hook act as the user while
 * DoModal runs. It clears both the hook and the resources afterwards, since they would otherwise
 * outlast the test.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/mfc/afxwin.h"
#include "platform/win32/resource/resource.h"
#include "support/lebytes.h"

namespace {

// The escaped rows are easier to read without the C++ escapes: a\"b gives a"b, since one backslash
// makes the quote literal. In a\\"b c" the two backslashes give one, and the quote then opens a
// group that keeps the blank. An unclosed quote runs to the end of the line.
TEST(SplitCommandLineTest, SplitsAsTheRuntimeDoes) {
  const std::pair<const char*, std::vector<std::string>> table[] = {
      {"", {}},
      {"  /a  b ", {"/a", "b"}},
      {"/printer \"Kelvane Corvid 4400\" /logo 0",
       {"/printer", "Kelvane Corvid 4400", "/logo", "0"}},
      {"\\\\server\\share", {"\\\\server\\share"}},
      {"\"\\\\server\\Corvid Hall\"", {"\\\\server\\Corvid Hall"}},
      {"a\\\"b", {"a\"b"}},
      {"a\\\\\"b c\"", {"a\\b c"}},
      {"\"open", {"open"}},
  };
  for (const auto& [line, tokens] : table) EXPECT_EQ(kvmfc::SplitCommandLine(line), tokens) << line;
}

class Recorder : public CCommandLineInfo {
 public:
  void ParseParam(LPCSTR param, BOOL flag, BOOL last) override {
    // Each token is noted as "flag:" for a switch, then the text, then "!" for the last one, so
    // one comparison checks all three arguments.
    seen.push_back(std::string(flag ? "flag:" : "") + param + (last ? "!" : ""));
    CCommandLineInfo::ParseParam(param, flag, last);
  }
  std::vector<std::string> seen;
};

TEST(CommandLineInfoTest, FlagsLoseTheirMarkAndTheFirstPlainTokenIsTheFile) {
  CWinApp app;
  app.SetCommandLine("-x report.txt /Y other");
  Recorder info;
  app.ParseCommandLine(info);
  // Case is kept in "Y", and "other" is reported but does not replace report.txt as the file name.
  EXPECT_EQ(info.seen, (std::vector<std::string>{"flag:x", "report.txt", "flag:Y", "other!"}));
  EXPECT_EQ(info.m_strFileName, "report.txt");
  EXPECT_EQ(info.m_nShellCommand, CCommandLineInfo::FileOpen);
  EXPECT_EQ(AfxGetApp(), &app);
}

TEST(CStringTest, PiecesAreClampedToTheText) {
  const CString s = "Corvid 4400";
  EXPECT_EQ(s.Left(6), "Corvid");
  EXPECT_EQ(s.Left(99), "Corvid 4400");
  EXPECT_EQ(s.Left(-1), "");
  EXPECT_EQ(s.Mid(7), "4400");
  EXPECT_EQ(s.Mid(20), "");
  EXPECT_EQ(s.Mid(7, 2), "44");
  EXPECT_EQ(s.Right(4), "4400");
  // The text has its two 4s at positions 7 and 8, so the searches from either end differ.
  EXPECT_EQ(s.Find('4'), 7);
  EXPECT_EQ(s.ReverseFind('4'), 8);
  EXPECT_EQ(s.Find('z'), -1);
  EXPECT_EQ(s.CompareNoCase("CORVID 4400"), 0);
  // The first seven bytes match when folded; then '4' sorts before '5', although the left text is
  // longer.
  EXPECT_LT(s.CompareNoCase("corvid 5"), 0);
  CString f;
  f.Format("%u.%u", 4u, 17u);
  EXPECT_EQ(f, "4.17");
  CString b;
  std::strcpy(b.GetBuffer(10), "abc");
  b.ReleaseBuffer();
  EXPECT_EQ(b.GetLength(), 3);
}

TEST(CMapStringToStringTest, KeysAreComparedWithCase) {
  CMapStringToString map(10);
  map.SetAt("printer", "A");
  map.SetAt("Printer", "B");
  CString v;
  ASSERT_TRUE(map.Lookup("printer", v));
  EXPECT_EQ(v, "A");
  ASSERT_TRUE(map.Lookup("Printer", v));
  EXPECT_EQ(v, "B");
  EXPECT_FALSE(map.Lookup("PRINTER", v));
  EXPECT_EQ(map.GetCount(), 2);
}

// A dialog with one edit control 7 and an OK button.
std::vector<uint8_t> EditTemplate() {
  std::vector<uint8_t> b;
  auto text = [&](const std::u16string& s) {
    AppendUtf16(b, s);
    AppendU16(b, 0);
  };
  AppendU32(b, WS_POPUP | WS_CAPTION);
  AppendU32(b, 0);
  // Two controls follow the header; the loop below must write exactly that many.
  AppendU16(b, 2);
  // Position and size, then two zero words for no menu and the standard window class, then the
  // caption.
  for (int i = 0; i < 4; ++i) AppendU16(b, 10);
  AppendU16(b, 0);
  AppendU16(b, 0);
  text(u"Edit it");
  // 0x81 and 0x80 are the predefined class numbers for an edit control and a button. The padding
  // is needed because each item must start on a four-byte boundary.
  for (const auto& [cls, id] : {std::pair<uint16_t, uint16_t>{0x81, 7}, {0x80, IDOK}}) {
    while (b.size() % 4) b.push_back(0);
    AppendU32(b, WS_CHILD);
    AppendU32(b, 0);
    for (int i = 0; i < 4; ++i) AppendU16(b, 5);
    AppendU16(b, id);
    // 0xFFFF announces that a class number follows instead of a class name.
    AppendU16(b, 0xFFFF);
    AppendU16(b, cls);
    text(u"");
    AppendU16(b, 0);
  }
  return b;
}

class EditDialog : public CDialog {
 public:
  EditDialog() : CDialog(4321) {}
  void DoDataExchange(CDataExchange* dx) override { DDX_Text(dx, 7, fName); }
  CString fName = "first";
};

TEST(CDialogTest, DataExchangeFillsTheControlsAndReadsThemBackOnOk) {
  kvwin::ResetWindows();
  KvSetModuleResource(u"", KvResourceKey{kRtDialog, u""}, KvResourceKey{4321, u""}, 0,
                      EditTemplate());
  std::u16string shown;
  // By the time the hook runs, OnInitDialog has copied "first" into the control. The hook then
  // types a new text and presses OK, which makes DDX_Text read it back.
  kvwin::SetDialogIdleHook([&](HWND dialog) {
    shown = kvwin::WindowText(GetDlgItem(dialog, 7));
    SetDlgItemTextW(dialog, 7, u"second");
    kvwin::ClickButton(dialog, IDOK);
  });
  EditDialog dialog;
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(shown, u"first");
  EXPECT_EQ(dialog.fName, "second");
  // WM_DESTROY clears the handle, so the same object can run DoModal again below.
  EXPECT_EQ(dialog.m_hWnd, nullptr);
  // Cancel keeps the member as it was.
  kvwin::SetDialogIdleHook([](HWND dialog) {
    SetDlgItemTextW(dialog, 7, u"third");
    kvwin::PressEscape(dialog);
  });
  // OnCancel ends the dialog without UpdateData, so "third" never reaches the member.
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_EQ(dialog.fName, "second");
  kvwin::SetDialogIdleHook(nullptr);
  KvClearModuleResources(u"");
  EXPECT_EQ(EditDialog().DoModal(), -1) << "no template";
}

TEST(CDCTest, SelectingAnswersThePreviousObjectWithoutOwningIt) {
  CDC dc;
  ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
  EXPECT_EQ(dc.m_hAttribDC, dc.m_hDC);
  CFont first, second;
  LOGFONTA lf{};
  lf.lfHeight = 40;
  ASSERT_TRUE(first.CreateFontIndirect(&lf));
  lf.lfHeight = 60;
  ASSERT_TRUE(second.CreateFontIndirect(&lf));
  CFont* stock = dc.SelectObject(&first);
  ASSERT_NE(stock, nullptr);
  CFont* previous = dc.SelectObject(&second);
  ASSERT_NE(previous, nullptr);
  // The answer is a separate wrapper, so the handles are compared and not the CFont addresses.
  EXPECT_EQ(previous->m_hObject, first.m_hObject);
  TEXTMETRICA m{};
  ASSERT_TRUE(dc.GetTextMetrics(&m));
  EXPECT_EQ(m.tmHeight, 60);
  LOGFONTA back{};
  EXPECT_GT(second.GetLogFont(&back), 0);
  EXPECT_EQ(back.lfHeight, 60);
  // Puts the context's initial font back, so that second is no longer selected when it is deleted.
  dc.SelectObject(stock);
  EXPECT_TRUE(dc.DeleteDC());
  EXPECT_TRUE(second.DeleteObject()) << "the wrapper of the previous font never deleted it";
}

}  // namespace
