// The uninstallers run from the shell: their help, their refusals of bad
// command lines, their message boxes as text, the answers they take and
// the lines that say what was removed and left.
#include <gtest/gtest.h>

#include "platform/win32/session/session.h"
#include "platform/win32/window/messagebox.h"
#include "testing/programrun.h"
#include "testing/scrub/scrubmachine.h"

namespace {

using kvtest::Family;
using kvtest::ScrubMachine;

// The copied program with the command-line words given.
KvProgramRun RunCopy(const ScrubMachine& m, const std::string& words, bool unattended = false) {
  return KvRunProgram(KvShellWord(m.Program()) + (words.empty() ? "" : " " + words), "",
                      unattended);
}

// The first box of a run that is not silent.
const char kConfirm[] =
    "message box \"Kelvane Corvid 4400\" (question)\n"
    "  This utility will attempt to remove all Kelvane Corvid 4400 devices from your system.\n"
    "  It is recommended that you disconnect the device and restart Windows before "
    "continuing.\n"
    "\n"
    "  Do you want to continue without rebooting?\n"
    "  buttons: Yes (default), No, Cancel\n";

TEST(ScrubShellTest, HelpNamesEveryOptionAndABadCommandLineExitsWith2ChangingNothing) {
  for (Family family : {Family::kNT, Family::k9x}) {
    ScrubMachine m(family,
                   family == Family::kNT ? ScrubMachine::kWindows2000 : ScrubMachine::kWindows98);
    const std::string name = family == Family::kNT ? "kvscrub" : "kvscrub9x";
    const KvProgramRun help = RunCopy(m, "--help");
    EXPECT_EQ(help.fExit, 0);
    EXPECT_EQ(help.fOut.rfind("usage: " + name + " ", 0), 0u) << help.fOut;
    for (const char* option : {"/s ", "/d ", "/f SCRIPT", "--answer ID", "--help"})
      EXPECT_NE(help.fOut.find(option), std::string::npos) << name << " " << option;

    const std::string before = m.Snapshot();
    struct Case {
      const char* fWords;
      const char* fWhy;
    };
    const Case cases[] = {
        {"--bogus", "unknown option: --bogus"},
        {"/s --dry-run", "unknown option: --dry-run"},
        {"--answer", "--answer needs a button"},
        {"--answer 0", "--answer 0: no such button"},
        {"/f 'a\"b.ini'", "/f: a script path holds no double quote"},
    };
    for (const Case& c : cases) {
      const KvProgramRun run = RunCopy(m, c.fWords);
      EXPECT_EQ(run.fExit, 2) << c.fWords;
      EXPECT_EQ(run.fErr, name + ": " + c.fWhy + " (" + name + " --help lists the options)\n");
    }
    EXPECT_EQ(m.Snapshot(), before) << "a refused command line changes nothing";
    EXPECT_TRUE(m.FileExists(m.Program()));
  }
}

TEST(ScrubShellTest, TheConfirmationTakesItsDefaultYesAndTheLastLineSaysWhatWentAndWhatStayed) {
  ScrubMachine m(Family::kNT, ScrubMachine::kWindows2000);
  const KvProgramRun run = RunCopy(m, "");
  EXPECT_EQ(run.fExit, 0);
  EXPECT_EQ(run.fErr.rfind(std::string(kConfirm).append("  -> Yes: the default button\n"), 0), 0u)
      << run.fErr;
  EXPECT_NE(run.fErr.find("  Successfully removed the device(s) !\n"), std::string::npos);
  // The package's three printers and connection and its driver in two
  // environments go; the other maker's printer and driver stay.
  EXPECT_TRUE(KvTextMatches(
      "…\n"
      "kvscrub: removed printer \"Corvid 4400 USB\"\n"
      "…\n"
      "kvscrub: removed driver \"Kelvane Corvid 4400\" (Windows NT x86)\n"
      "…\n"
      "kvscrub: left printer \"Othermaker Laser\"\n"
      "kvscrub: left driver \"Othermaker LaserJet\" (Windows NT x86)\n"
      "kvscrub: removed 4 printers, 2 drivers and … files; left 1 printer, 1 driver; the removal "
      "is complete; a restart was offered and not taken\n",
      run.fErr))
      << run.fErr;
  EXPECT_NE(run.fErr.find("kvscrub: removed file "), std::string::npos);
  m.ExpectOtherMakerIntact();
}

TEST(ScrubShellTest, AnswersTakenInOrderDecideBetweenStoppingAndRestarting) {
  struct Case {
    const char* fAnswers;
    const char* fTaken;
    const char* fLast;
    DWORD fRestarts;
  };
  const Case cases[] = {
      {"--answer no --answer cancel", "  -> No: --answer 7\n",
       "kvscrub: nothing removed: the removal was not confirmed; a restart was offered and not "
       "taken",
       0},
      {"--answer no --answer ok", "  -> OK: --answer 1\n",
       "kvscrub: nothing removed: the removal was not confirmed; a restart was offered and "
       "taken: the machine restarts",
       1},
      {"--answer cancel", "  -> Cancel: --answer 2\n",
       "kvscrub: nothing removed: the removal was not confirmed; a restart was offered and not "
       "taken",
       0},
  };
  for (const Case& c : cases) {
    ScrubMachine m(Family::kNT, ScrubMachine::kWindows2000);
    const std::string before = m.Snapshot();
    const KvProgramRun run = RunCopy(m, c.fAnswers);
    EXPECT_EQ(run.fExit, 0) << c.fAnswers;
    EXPECT_NE(run.fErr.find(c.fTaken), std::string::npos) << run.fErr;
    EXPECT_EQ(run.LastErrorLine(), c.fLast) << c.fAnswers;
    EXPECT_EQ(KvExitWindowsCount(), c.fRestarts) << c.fAnswers;
    EXPECT_TRUE(m.PrinterExists(u"Corvid 4400 USB")) << c.fAnswers;
  }
}

TEST(ScrubShellTest, AQueuedOrAnUnattendedAnswerComesBeforeTheDefaultButton) {
  {
    ScrubMachine m(Family::kNT, ScrubMachine::kWindows2000);
    kvwin::QueueMessageBoxAnswer(IDNO);
    kvwin::QueueMessageBoxAnswer(IDCANCEL);
    const KvProgramRun run = RunCopy(m, "--answer yes");
    EXPECT_EQ(run.fErr.rfind(
                  std::string(kConfirm).append("  -> No: the answer queued on the machine\n"), 0),
              0u)
        << run.fErr;
    EXPECT_TRUE(m.PrinterExists(u"Corvid 4400 USB"));
  }
  ScrubMachine m(Family::kNT, ScrubMachine::kWindows2000);
  const KvProgramRun run = RunCopy(m, "", true);
  EXPECT_EQ(run.fErr.rfind(std::string(kConfirm).append("  -> Cancel: unattended\n"), 0), 0u)
      << run.fErr;
  EXPECT_TRUE(m.PrinterExists(u"Corvid 4400 USB"));
}

TEST(ScrubShellTest, SilentAndRefusedRunsSayWhyAndWhetherTheProgramDeletedItself) {
  {
    ScrubMachine m(Family::kNT, ScrubMachine::kWindows2000);
    const KvProgramRun run = RunCopy(m, "/s");
    EXPECT_EQ(run.fExit, 0);
    EXPECT_EQ(run.fErr.find("message box"), std::string::npos) << "a silent run shows no box";
    EXPECT_TRUE(KvTextMatches(
        "kvscrub: removed 4 printers, 2 drivers and … files; left 1 printer, 1 driver; the "
        "removal is complete; no restart offered; the program deleted itself",
        run.LastErrorLine()))
        << run.fErr;
    EXPECT_FALSE(m.FileExists(m.Program()));
  }
  {
    // The build of the other family changes nothing and goes.
    ScrubMachine m(Family::k9x, ScrubMachine::kWindows2000);
    const KvProgramRun run = RunCopy(m, "");
    EXPECT_EQ(run.LastErrorLine(),
              "kvscrub9x: nothing removed: this machine is not of the Windows 9x family (kvscrub "
              "serves the NT family); no restart offered; the program deleted itself");
    EXPECT_FALSE(m.FileExists(m.Program()));
  }
  {
    ScrubMachine m(Family::kNT, ScrubMachine::kWindowsNT4);
    EXPECT_EQ(RunCopy(m, "").LastErrorLine(),
              "kvscrub: nothing removed: on Windows NT 4.0 the program runs only silently (/s); no "
              "restart offered");
  }
  ScrubMachine m(Family::kNT, ScrubMachine::kWindows2000);
  const std::string missing = m.Drive() + "/none.ini";
  const KvProgramRun run = RunCopy(m, "/f " + KvShellWord(missing));
  EXPECT_NE(run.fErr.find("message box \"\" (warning)\n"), std::string::npos) << run.fErr;
  EXPECT_EQ(run.LastErrorLine(),
            "kvscrub: nothing removed: no removal script at " + missing + "; no restart offered");
}

}  // namespace
