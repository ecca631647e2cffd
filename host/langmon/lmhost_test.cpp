// kvlmhost run from the shell: its help and script format, its refusals of
// bad command lines, its last line, and scripts whose bad lines stop it
// with the line's number instead of ending the process.
#include <gtest/gtest.h>

#include <fstream>

#include "testing/programrun.h"
#include "testing/testmachine.h"

namespace {

// Runs the host program through the shell and checks what comes back: the exit code, standard
// output and standard error. Each test makes its own fresh machine, joins shell words into a
// command line and compares the error text exactly. The tests fix three exit codes: 2 when the
// command line or script file is unusable, 1 when a script stops part way, and 0 for the help or a
// complete run.
std::string Host(const std::string& words) {
  return KvShellWord(KV_LMHOST) + (words.empty() ? "" : " " + words);
}

// The temporary stream is destroyed at the end of its statement, so the text is flushed and the
// file closed before a child process reads it. A later call on the same machine overwrites the
// same file.
std::string Script(const KvFreshMachine& m, const std::string& text) {
  const std::string path = m.Dir() + "/test.script";
  std::ofstream(path) << text;
  return path;
}

TEST(LmHostShellTest, HelpDocumentsEveryScriptCommandAndBadCommandLinesExitWith2) {
  KvFreshMachine m;
  const KvProgramRun help = KvRunProgram(Host("--help"));
  EXPECT_EQ(help.fExit, 0);
  for (const char* word : {"usage: kvlmhost KVLANGMON-LIBRARY SCRIPT",
                           "machine reset",
                           "os PLATFORM MAJOR MINOR",
                           "uilanguage ID",
                           "driver NAME PATH",
                           "printer NAME PORT DRIVER",
                           "strings MODULE",
                           "clock manual",
                           "advance MS",
                           "failsetport COUNT ERROR",
                           "load | unload",
                           "reply PORT length|raw TEXT [claim COUNT]",
                           "reply PORT fail ERROR",
                           "reply PORT empty",
                           "open PORT PRINTER",
                           "start PORT PRINTER JOB [LEVEL]",
                           "write PORT TEXT",
                           "end PORT | close PORT",
                           "received PORT",
                           "query PORT VALUE SIZE",
                           "bidi PORT ACTION SCHEMA",
                           "--help",
                           "host/langmon/testdata/job.script"})
    EXPECT_NE(help.fOut.find(word), std::string::npos) << word;

  const std::string script = Script(m, "machine reset\n");
  struct Case {
    std::string fWords, fWhy;
  };
  // The words reach the shell unquoted, so "a b c" arrives as three arguments. "--bogus a b" is
  // three words too, yet must be refused for its option, which fixes that options are checked
  // before the count.
  const Case cases[] = {
      {"", "needs the kvlangmon library and a script, got 0 argument(s)"},
      {KvShellWord(KV_LANGMON), "needs the kvlangmon library and a script, got 1 argument(s)"},
      {"a b c", "needs the kvlangmon library and a script, got 3 argument(s)"},
      {"--bogus a b", "unknown option: --bogus"},
  };
  for (const Case& c : cases) {
    const KvProgramRun run = KvRunProgram(Host(c.fWords));
    EXPECT_EQ(run.fExit, 2) << c.fWords;
    EXPECT_EQ(run.fErr, "kvlmhost: " + c.fWhy + " (kvlmhost --help shows the usage)\n");
    EXPECT_EQ(run.fOut, "");
  }
  // "lib" names no real library. The expected complaint is about the script, so an unreadable
  // script has to be reported ahead of a library that cannot load.
  const KvProgramRun run = KvRunProgram(Host("lib " + m.Dir() + "/missing.script"));
  EXPECT_EQ(run.fExit, 2);
  EXPECT_EQ(run.fErr, "kvlmhost: cannot read the script " + m.Dir() + "/missing.script\n");
}

TEST(LmHostShellTest, TheSampleScriptRunsToItsEndAndSaysSo) {
  KvFreshMachine m;
  const KvProgramRun run =
      KvRunProgram(Host(KvShellWord(KV_LANGMON) + " " + KvShellWord(KV_SAMPLE_SCRIPT)));
  EXPECT_EQ(run.fExit, 0) << run.fErr;
  EXPECT_EQ(run.fOut, KvReadText(KV_SAMPLE_TRANSCRIPT));
  // The count is written out here, so a command added to the sample script needs this number and
  // the transcript changed with it.
  EXPECT_EQ(run.fErr,
            std::string("kvlmhost: ran the 25 commands of ").append(KV_SAMPLE_SCRIPT).append("\n"));
}

TEST(LmHostShellTest, ABadLineStopsTheScriptWithItsNumberAndExit1) {
  KvFreshMachine m;
  struct Case {
    const char* fScript;
    const char* fTranscriptEnd;
    const char* fLast;
  };
  // A bad number or escape once ended the process with an uncaught
  // exception; an answer buffer past 4 GiB wrapped to an empty one.
  const Case cases[] = {
      {"clock manual\nadvance soon\n", "> advance soon\nline 2: bad number\n",
       "stopped at its line 2 after 1 commands"},
      {"advance 99999999999\n", "line 1: bad number\n", "stopped at its line 1 after 0 commands"},
      {"advance 5x\n", "line 1: bad number\n", "stopped at its line 1 after 0 commands"},
      {"reply USB001 raw \"\\xZZ\"\n", "line 1: unterminated quote or bad escape\n",
       "stopped at its line 1 after 0 commands"},
      {"# a comment\nload\nopen USB001 P\nquery USB001 KVSTATUS 4294967295\n",
       "line 4: bad command\n", "stopped at its line 4 after 2 commands"},
      {"open USB001 P\n", "line 1: bad command\n", "stopped at its line 1 after 0 commands"},
  };
  for (const Case& c : cases) {
    const std::string script = Script(m, c.fScript);
    const KvProgramRun run = KvRunProgram(Host(KvShellWord(KV_LANGMON) + " " + script));
    EXPECT_EQ(run.fExit, 1) << c.fScript;
    const std::string end = c.fTranscriptEnd;
    // The size is tested first because the subtraction is unsigned: 5 bytes of output less a 20
    // byte ending would wrap to a huge position, and compare would throw instead of failing the
    // check.
    EXPECT_TRUE(run.fOut.size() >= end.size() &&
                run.fOut.compare(run.fOut.size() - end.size(), end.size(), end) == 0)
        << c.fScript << "\n"
        << run.fOut;
    EXPECT_EQ(run.fErr, "kvlmhost: " + script + " " + c.fLast + "\n") << c.fScript;
  }
}

}  // namespace
