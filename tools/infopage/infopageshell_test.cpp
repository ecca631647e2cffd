// kvinfopage run from the shell: its help, its refusals of bad command
// lines, its result dialog as text, the answers it takes and its last line.
#include <gtest/gtest.h>

#include <filesystem>

#include "testing/programrun.h"
#include "tools/infopage/infopagetest.h"

namespace {

using infopagetest::InfoPageMachine;

// The result is put into shell command lines, with options appended after a blank and once an
// environment assignment in front, so the path has to be a single shell word.
std::string Program() { return KvShellWord(KV_INFOPAGE); }

// Counts every entry of the machine's spool folder, whatever its name. A folder that cannot be
// opened counts as 0, because the error_code form of the iterator sets ec instead of throwing and
// the loop never starts.
size_t SpooledFiles(const InfoPageMachine& m) {
  std::error_code ec;
  size_t n = 0;
  for (auto it = std::filesystem::directory_iterator(m.machine.Dir() + "/spool", ec);
       !ec && it != std::filesystem::directory_iterator(); ++it)
    ++n;
  return n;
}

TEST(KvinfopageShellTest, HelpNamesEveryOptionAndABadCommandLineExitsWith2SayingWhy) {
  InfoPageMachine m;
  const KvProgramRun help = KvRunProgram(Program() + " --help");
  EXPECT_EQ(help.fExit, 0);
  // The synopsis writes "/lang LANGUAGE-ID", so "/lang ID" is found in the option lines. "--help"
  // is in neither kUsage nor kExits and has to come from the shared console help printed between
  // them.
  for (const char* option : {"/printer NAME", "/logo 0|1", "/lang ID", "--answer ID", "--help"})
    EXPECT_NE(help.fOut.find(option), std::string::npos) << option;

  struct Case {
    const char* fWords;
    const char* fWhy;
  };
  // Checking stops at the first bad word: "/bogus 1" is reported for /bogus, not for the stray 1.
  // 65536 is one past 0xFFFF, the largest language id taken. The reasons for --answer come from
  // TakeConsoleOptions, as CheckOptions has no such texts.
  const Case cases[] = {
      {"/bogus 1", "unknown option: /bogus"},
      {"/Printer x", "unknown option: /Printer"},  // names are case-sensitive
      {"--bogus", "unknown option: --bogus"},
      {"/printer", "/printer needs a value"},
      {"/lang en", "/lang takes a language id from 1 to 65535, not en"},
      {"/lang 65536", "/lang takes a language id from 1 to 65535, not 65536"},
      {"/logo yes", "/logo takes 0 or 1, not yes"},
      {"stray", "unexpected argument: stray"},
      {"--answer maybe", "--answer maybe: no such button"},
      {"--answer", "--answer needs a button"},
  };
  for (const Case& c : cases) {
    const KvProgramRun run = KvRunProgram(Program() + " " + c.fWords);
    EXPECT_EQ(run.fExit, 2) << c.fWords;
    // The whole of standard error is compared, so a dialog shown before the refusal would fail the
    // case too.
    EXPECT_EQ(run.fErr,
              std::string("kvinfopage: ") + c.fWhy + " (kvinfopage --help lists the options)\n")
        << c.fWords;
  }
  // Counted once after all runs, the --help run included; main returns from each of them before it
  // starts the application.
  EXPECT_EQ(SpooledFiles(m), 0u) << "a refused command line prints nothing";
}

TEST(KvinfopageShellTest, TheResultDialogIsShownAndTakesItsDefaultButtonThenNamesTheSpooledFile) {
  InfoPageMachine m;
  const KvProgramRun run = KvRunProgram(Program());
  EXPECT_EQ(run.fExit, 0) << run.fErr;
  // No printer is named, so the title is the default printer's name. The ellipsis leaves open the
  // part of the file name that differs from job to job. The dialog's lines come first, since main
  // writes the outcome after RunApplication has returned.
  EXPECT_TRUE(
      KvTextMatches("dialog \"Kelvane Corvid 4400\"\n"
                    "  text \"The information page was sent to the printer.\"\n"
                    "  button \"OK\" (id 1, default)\n"
                    "  button \"Close\" (id 1013)\n"
                    "  -> OK: the default button\n"
                    "kvinfopage: the information page went to \"Kelvane Corvid 4400\", "
                    "spooled as " +
                        m.machine.Dir() + "/spool/job….spl\n",
                    run.fErr))
      << run.fErr;
  const std::string last = run.LastErrorLine();
  const std::string file = last.substr(last.rfind(' ') + 1);
  EXPECT_TRUE(std::filesystem::is_regular_file(file)) << file;
  EXPECT_GT(std::filesystem::file_size(file), 0u);
}

TEST(KvinfopageShellTest, AnswersComeFromTheCommandLineInOrder) {
  InfoPageMachine m;
  // Cancel opens the help, which the person closes; the program then ends.
  KvProgramRun run = KvRunProgram(Program() + " --answer cancel");
  // The exit code tells whether the page was printed, not which button was chosen.
  EXPECT_EQ(run.fExit, 0);
  // The word cancel is echoed as its id, 2 (IDCANCEL), and is accepted although the dialog lists
  // only OK and Close.
  EXPECT_NE(run.fErr.find("  -> Cancel: --answer 2\n"
                          "help \"kvinfopage.chm::/infopage.htm\"\n"
                          "  -> closed\n"),
            std::string::npos)
      << run.fErr;
  // The value may also follow an equals sign, and a button may be given by number: 1013 is
  // kIdcClose.
  run = KvRunProgram(Program() + " --answer=1013");
  EXPECT_NE(run.fErr.find("  -> Close: --answer 1013\n"), std::string::npos) << run.fErr;
  // An answer the dialog has no button for leaves the choice to the default.
  run = KvRunProgram(Program() + " --answer yes");
  // "yes" is a known word, id 6 (IDYES), so unlike "maybe" it passes the command line check and is
  // only set aside when the dialog appears.
  EXPECT_NE(run.fErr.find("  -> OK: the default button (--answer 6 is not a button here)\n"),
            std::string::npos)
      << run.fErr;
  // Unattended, as on a test's machine, the dialog gets Enter.
  run = KvRunProgram(Program(), "", true);
  EXPECT_NE(run.fErr.find("  -> OK: unattended\n"), std::string::npos) << run.fErr;
}

TEST(KvinfopageShellTest, TheLastLineSaysWhyNothingWasPrinted) {
  InfoPageMachine m;
  KvProgramRun run = KvRunProgram(Program() + " /printer 'No Such Printer'");
  EXPECT_EQ(run.fExit, 1);
  // Outcome works out the reason afterwards: a name is present, but the printer cannot be opened.
  EXPECT_EQ(run.LastErrorLine(),
            "kvinfopage: nothing printed: the machine has no printer \"No Such Printer\"");
  EXPECT_NE(run.fErr.find("  text \"The information page could not be printed.\"\n"),
            std::string::npos)
      << run.fErr;
  KvMachineSetDefaultPrinter(u"", u"");
  run = KvRunProgram(Program());
  EXPECT_EQ(run.fExit, 1);
  // With both the named and the default printer empty, Outcome answers before it tries to open a
  // printer, which would otherwise report the name "".
  EXPECT_EQ(run.LastErrorLine(),
            "kvinfopage: nothing printed: no printer was named and the machine has no default "
            "printer");
  EXPECT_EQ(SpooledFiles(m), 0u);
}

TEST(KvinfopageShellTest, OnWindowsNT4TheResultIsAMessageBox) {
  InfoPageMachine m;
  // Has to follow the machine's constructor, which sets version 5.0.
  KvMachineSetVersion(VER_PLATFORM_WIN32_NT, 4, 0, 1381);
  const KvProgramRun run = KvRunProgram(Program() + " /logo 0");
  EXPECT_EQ(run.fExit, 0);
  // The text is cut where the outcome line begins, so everything before it must be exactly this
  // message box, with no dialog block.
  EXPECT_EQ(run.fErr.substr(0, run.fErr.find("kvinfopage:")),
            "message box \"Kelvane Corvid 4400\"\n"
            "  The information page was sent to the printer.\n"
            "  buttons: OK (default)\n"
            "  -> OK: the default button\n");
}

TEST(KvinfopageShellTest, WithAScreenshotFolderTheDialogIsAlsoAPng) {
  InfoPageMachine m;
  const std::string folder = m.machine.Dir() + "/shots";
  std::filesystem::create_directory(folder);
  KvProgramRun run = KvRunProgram("KV_SCREENSHOTS=" + KvShellWord(folder) + " " + Program());
  EXPECT_EQ(run.fExit, 0);
  // The screenshot line stands between the buttons and the answer: the picture is reported before
  // the dialog is answered.
  EXPECT_NE(run.fErr.find("  button \"Close\" (id 1013)\n"
                          "  screenshot " +
                          folder + "/kvinfopage-01-dialog.png\n  -> OK"),
            std::string::npos)
      << run.fErr;
  // These eight bytes are the signature that opens every PNG file.
  EXPECT_EQ(KvReadText(folder + "/kvinfopage-01-dialog.png").substr(0, 8), "\x89PNG\r\n\x1A\n");
  // Only the shots folder was created, so its subfolder "none" does not exist and the picture has
  // nowhere to go.
  run = KvRunProgram("KV_SCREENSHOTS=" + KvShellWord(folder + "/none") + " " + Program());
  EXPECT_EQ(run.fExit, 0) << "a picture that cannot be written stops nothing";
  EXPECT_NE(run.fErr.find("  no screenshot: " + folder +
                          "/none/kvinfopage-01-dialog.png could not be written\n"),
            std::string::npos)
      << run.fErr;
}

}  // namespace
