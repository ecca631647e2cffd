/*
 * Runs real modal dialogs and message boxes against the headless window model and compares the
 * text the console writes, and the answers it gives, with what is expected. The fixture gives each
 * test a fresh machine and collects the console's output in a string; Show installs the console
 * hooks and must come before the dialog or box it is to answer. One form serves as the test
 * dialog, and its default button deliberately does not close it, so the tests can follow what
 * happens to a dialog that outlives its answer. The last test checks the parsing of command-line
 * words and opens no windows.
 */
#include "platform/win32/window/console.h"

#include <gtest/gtest.h>

#include "platform/win32/window/controls.h"
#include "platform/win32/window/windowtext.h"
#include "testing/dialogtemplate.h"
#include "testing/testmachine.h"

namespace {

constexpr int kName = 101, kDuplex = 102, kPortrait = 103, kLandscape = 104, kPaper = 105;
constexpr int kApply = 12;

// The rows stand in the order in which kFormBlock lists them. The default push button is kApply,
// which FormProc ignores, so taking the default leaves the form open.
std::vector<uint8_t> Form() {
  return KvDialogTemplate(u"Print \"Setup\"",
                          {{0x82, u"", 100, u"&Name:", SS_LEFT},
                           {0x82, u"", 99, u"", SS_LEFT},  // an empty label shows nothing
                           {0x81, u"", kName, u"", ES_AUTOHSCROLL},
                           {0x80, u"", kDuplex, u"&Duplex", BS_AUTOCHECKBOX},
                           {0x80, u"", 98, u"Orientation", 0x7},
                           {0x80, u"", kPortrait, u"Portrait", BS_AUTORADIOBUTTON},
                           {0x80, u"", kLandscape, u"Landscape", BS_AUTORADIOBUTTON},
                           {0x85, u"", kPaper, u"", CBS_DROPDOWNLIST},
                           {0x80, u"", IDOK, u"OK", BS_PUSHBUTTON},
                           {0x80, u"", kApply, u"&Apply && close", BS_DEFPUSHBUTTON},
                           {0x80, u"", IDCANCEL, u"Cancel", BS_PUSHBUTTON}});
}

INT_PTR FormProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    // The line break is there to be escaped: the block must show it as a backslash and an n,
    // keeping the edit field on one line.
    SetDlgItemTextW(dialog, kName, u"Two\nlines");
    CheckDlgButton(dialog, kDuplex, BST_CHECKED);
    CheckDlgButton(dialog, kLandscape, BST_CHECKED);
    HWND paper = GetDlgItem(dialog, kPaper);
    SendMessageW(paper, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Letter"));
    SendMessageW(paper, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"A4"));
    // Index 1 is "A4" because the list is created without CBS_SORT and so keeps the order of
    // adding.
    SendMessageW(paper, CB_SETCURSEL, 1, 0);
    return TRUE;
  }
  // "Apply" keeps the dialog open.
  if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
    // The button's id becomes the result of DialogBoxIndirectParamW, so ShowForm returns which
    // button ended the form.
    EndDialog(dialog, LOWORD(wParam));
    return TRUE;
  }
  return FALSE;
}

INT_PTR ShowForm() {
  // The template bytes must outlive the call below. A local is enough, as the call is modal and
  // returns after the form has ended.
  const std::vector<uint8_t> form = Form();
  return DialogBoxIndirectParamW(nullptr, reinterpret_cast<const DLGTEMPLATE*>(form.data()),
                                 nullptr, FormProc, 0);
}

// What the console must write for the form as FormProc fills it. Mnemonic ampersands are gone, a
// doubled one shows as one, quotes inside the title are not escaped, and the empty label with id
// 99 has no line.
const char kFormBlock[] =
    "dialog \"Print \"Setup\"\"\n"
    "  text \"Name:\"\n"
    "  edit \"Two\\nlines\" (id 101)\n"
    "  check \"Duplex\" [x]\n"
    "  group \"Orientation\"\n"
    "  radio \"Portrait\" ( )\n"
    "  radio \"Landscape\" (o)\n"
    "  list \"A4\" (id 105) of \"Letter\", \"A4\"\n"
    "  button \"OK\" (id 1)\n"
    "  button \"Apply & close\" (id 12, default)\n"
    "  button \"Cancel\" (id 2)\n";

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override { kvwin::ResetWindows(); }
  // The write function installed by Show captures this fixture. Stopping the console drops it and
  // the hooks before the fixture dies, so a later dialog cannot write into a dead string.
  void TearDown() override { kvwin::StopConsole(); }
  void Show(std::vector<int> answers, bool unattended = false) {
    kvwin::ConsoleSettings settings;
    settings.fAnswers = std::move(answers);
    settings.fUnattended = unattended;
    settings.fWrite = [this](const std::string& text) { fText += text; };
    kvwin::ShowOnConsole(std::move(settings));
  }
  KvFreshMachine fMachine;
  std::string fText;
};

// With no answers given, the first idle call clicks the default, id 12, which FormProc ignores.
// The second finds the dialog already answered and the queue empty, so it presses Escape; that
// arrives as IDCANCEL and ends the form. Hence the block appears twice.
TEST_F(ConsoleTest, ADialogIsWrittenWithEveryControlAndTakesItsDefaultButton) {
  Show({});
  EXPECT_EQ(ShowForm(), IDCANCEL) << "the default button keeps this dialog open";
  std::string want = kFormBlock;
  want += "  -> Apply & close: the default button\n";
  want += kFormBlock;
  want += "  -> Cancel: the dialog stayed open after its answer\n";
  EXPECT_EQ(fText, want);
}

// After 12 is taken the queue still holds 1, so the second idle call describes the form again and
// takes that answer instead of pressing Escape.
TEST_F(ConsoleTest, ADialogStillOpenAfterItsAnswerTakesTheNextAnswerGiven) {
  Show({kApply, IDOK});
  EXPECT_EQ(ShowForm(), IDOK);
  std::string want = kFormBlock;
  want += "  -> Apply & close: --answer 12\n";
  want += kFormBlock;
  want += "  -> OK: --answer 1\n";
  EXPECT_EQ(fText, want);
}

// The queue is 1, 7, 6. The form takes 1 and the Yes/No box 7. The OK box takes 6, which it does
// not offer: the answer is used up all the same and the default stands in. The last box finds the
// queue empty and gets its default, Retry.
TEST_F(ConsoleTest, AnswersGoToTheDialogsAndBoxesInTheOrderTheyCome) {
  Show({IDOK, IDNO, IDYES});
  EXPECT_EQ(ShowForm(), IDOK);
  EXPECT_EQ(MessageBoxW(nullptr, u"Replace the file?  \r\nIt is older.", u"Copy",
                        MB_YESNO | MB_DEFBUTTON2 | MB_ICONWARNING),
            IDNO);
  // Yes is not a button of an OK box: the default answers it.
  EXPECT_EQ(MessageBoxW(nullptr, u"Done", nullptr, MB_OK), IDOK);
  EXPECT_EQ(MessageBoxW(nullptr, u"Retry?", u"Port", MB_RETRYCANCEL | MB_ICONERROR), IDRETRY);
  std::string want = kFormBlock;
  want +=
      "  -> OK: --answer 1\n"
      "message box \"Copy\" (warning)\n"
      "  Replace the file?\n"
      "  It is older.\n"
      "  buttons: Yes, No (default)\n"
      "  -> No: --answer 7\n"
      "message box \"\"\n"
      "  Done\n"
      "  buttons: OK (default)\n"
      "  -> OK: the default button (--answer 6 is not a button here)\n"
      "message box \"Port\" (error)\n"
      "  Retry?\n"
      "  buttons: Retry (default), Cancel\n"
      "  -> Retry: the default button\n";
  EXPECT_EQ(fText, want);
  // What the boxes answered is recorded on the machine as before.
  ASSERT_EQ(kvwin::MessageBoxRecords().size(), 3u);
  EXPECT_EQ(kvwin::MessageBoxRecords()[0].answer, IDNO);
}

// Three sources in turn: an answer queued on the machine bypasses the console's choice altogether,
// the second box gets the model's own answer, and the form gets IDOK, although its default button
// is kApply.
TEST_F(ConsoleTest, QueuedAndUnattendedAnswersComeBeforeTheDefaultButton) {
  Show({}, true);
  kvwin::QueueMessageBoxAnswer(IDYES);
  EXPECT_EQ(MessageBoxW(nullptr, u"Go?", u"A", MB_YESNOCANCEL | MB_DEFBUTTON3), IDYES);
  // The unattended answer is passed on without a check against the box's buttons, so Cancel comes
  // back from a box that offers Yes and No.
  EXPECT_EQ(MessageBoxW(nullptr, u"Go?", u"A", MB_YESNO), IDCANCEL);
  EXPECT_EQ(ShowForm(), IDOK) << "Enter, as the model answers";
  const std::string text = fText;
  EXPECT_NE(text.find("  buttons: Yes, No, Cancel (default)\n"
                      "  -> Yes: the answer queued on the machine\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("  -> Cancel: unattended\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  -> OK: unattended\n"), std::string::npos) << text;
}

TEST_F(ConsoleTest, WithAFolderAndAPainterEachDialogAndBoxIsAlsoAPictureNamedInOrder) {
  std::vector<std::string> painted;
  kvwin::SetScreenshotPainter(
      [&](HWND dialog, const kvwin::MessageBoxRecord* box, const std::string& path) {
        painted.push_back(path);
        // A box is painted from its record, a dialog from its window.
        return box ? box->text == u"Sure?" : kvwin::WindowText(dialog) == u"Print \"Setup\"";
      });
  // Built by hand because Show sets neither the folder nor the program name, and both go into the
  // picture's path.
  kvwin::ConsoleSettings settings;
  settings.fAnswers = {IDOK};
  settings.fScreenshots = "shots";
  settings.fProgram = "prog";
  settings.fWrite = [this](const std::string& text) { fText += text; };
  kvwin::ShowOnConsole(std::move(settings));
  ShowForm();
  MessageBoxW(nullptr, u"Sure?", u"A", MB_OK);
  // The painter returns false for this text. The picture still uses up number 03, since the
  // counter rises before the painter is called.
  MessageBoxW(nullptr, u"Other", u"A", MB_OK);
  // StopConsole leaves the painter in place, and this one refers to the local `painted`, so it has
  // to be removed before the test returns.
  kvwin::SetScreenshotPainter(nullptr);
  EXPECT_EQ(painted,
            (std::vector<std::string>{"shots/prog-01-dialog.png", "shots/prog-02-message.png",
                                      "shots/prog-03-message.png"}));
  EXPECT_NE(fText.find("  screenshot shots/prog-01-dialog.png\n  -> OK"), std::string::npos);
  EXPECT_NE(fText.find("  screenshot shots/prog-02-message.png\n"), std::string::npos);
  EXPECT_NE(fText.find("  no screenshot: shots/prog-03-message.png could not be written\n"),
            std::string::npos)
      << fText;
}

TEST(ConsoleOptionsTest, TheHostsOptionsAreTakenOutAndTheRestKeptInOrder) {
  const char* words[] = {"prog", "/s", "--answer", "No", "--answer=1013", "--help", "x"};
  kvwin::ConsoleArguments a = kvwin::TakeConsoleOptions(7, const_cast<char**>(words));
  EXPECT_EQ(a.fProgram, "prog");
  EXPECT_TRUE(a.fHelp);
  EXPECT_EQ(a.fAnswers, (std::vector<int>{IDNO, 1013}));
  EXPECT_EQ(a.fRest, (std::vector<std::string>{"/s", "x"}));
  EXPECT_EQ(a.fError, "");

  struct Case {
    const char* fWord;
    int fAnswer;
  };
  // Names match without regard to case, numbers run from 1 to 65535, and the whole word must fit:
  // "12a" is refused, not read as 12.
  const Case cases[] = {{"ok", IDOK},
                        {"CANCEL", IDCANCEL},
                        {"tryagain", IDTRYAGAIN},
                        {"continue", 11},
                        {"1", 1},
                        {"65535", 65535},
                        {"0", -1},
                        {"65536", -1},
                        {"-1", -1},
                        {"", -1},
                        {"try again", -1},
                        {"12a", -1}};
  for (const Case& c : cases) EXPECT_EQ(kvwin::ParseAnswer(c.fWord), c.fAnswer) << c.fWord;

  // The empty value after "--answer=" sets the error. The good "--answer yes" that follows is
  // still taken but does not clear it.
  const char* bad[] = {"prog", "--answer=", "--answer", "yes"};
  a = kvwin::TakeConsoleOptions(4, const_cast<char**>(bad));
  EXPECT_EQ(a.fError, "--answer : no such button") << "the first fault is named";
  const char* cut[] = {"prog", "--answer"};
  EXPECT_EQ(kvwin::TakeConsoleOptions(2, const_cast<char**>(cut)).fError,
            "--answer needs a button");
}

}  // namespace
