// The uninstaller, run as a child process over a machine with the package
// installed; each test then reads the machine.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "platform/win32/resource/nls.h"
#include "platform/win32/session/session.h"
#include "platform/win32/window/messagebox.h"
#include "testing/scrub/scrubmachine.h"

namespace {

using kvtest::Family;
using kvtest::ScrubMachine;

// One row of the parameter table: which program runs, on which simulated Windows, and the name
// that marks it in test output. The family and the version must match, since a program on the
// other family's system only deletes itself.
struct Build {
  Family fFamily;
  ScrubMachine::Version fVersion;
  const char* fName;
};
// GoogleTest finds this overload by its name and signature; without it a failure would show the
// parameter as raw bytes.
void PrintTo(const Build& b, std::ostream* os) { *os << b.fName; }
const Build kBuilds[] = {{Family::kNT, ScrubMachine::kWindows2000, "kvscrub"},
                         {Family::k9x, ScrubMachine::kWindows98, "kvscrub9x"}};

// What the normal run leaves of the package.
void ExpectPackageRemoved(const ScrubMachine& m) {
  // The checks from here on are EXPECT, not ASSERT, so one leftover does not hide the others. The
  // branches below differ because the two families keep INF copies and driver files in different
  // folders.
  const bool win9x = m.fFamily == Family::k9x;
  for (const char16_t* p : {u"Corvid 4400 USB", u"Corvid 4400 DOT4", u"Corvid 4400 LPT"})
    EXPECT_FALSE(m.PrinterExists(p));
  EXPECT_FALSE(m.ConnectionExists(u"\\\\office\\Corvid 4400"));
  EXPECT_FALSE(m.DriverExists(u"Windows 4.0", kvtest::kDriverName));
  EXPECT_FALSE(m.DriverExists(u"Windows NT x86", kvtest::kDriverName));
  EXPECT_FALSE(m.DeviceExists(kvtest::kUsbDevice));
  EXPECT_FALSE(m.DeviceExists(kvtest::kDot4Device));
  EXPECT_FALSE(m.KeyExists(u"HKEY_LOCAL_MACHINE\\Software\\Kelvane"));
  EXPECT_FALSE(m.KeyExists(u"HKEY_CURRENT_USER\\Software\\Kelvane"));
  // Per-user keys must go from a hive loaded under HKEY_USERS by its SID as well as from the
  // current user's.
  EXPECT_FALSE(m.KeyExists(u"HKEY_USERS\\S-1-5-21-1000\\Software\\Kelvane"));
  EXPECT_FALSE(m.KeyExists(u"HKEY_CLASSES_ROOT\\CLSID\\{6D6ABF26-9F38-11D1-882A-00C04FB961EC}"));
  EXPECT_FALSE(
      m.KeyExists(u"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\"
                  u"Monitors\\Kelvane Network Port"));
  EXPECT_FALSE(m.FileExists(m.Inf() + "/kvcorvid.inf"));
  if (win9x) {
    EXPECT_FALSE(m.FileExists(m.Inf() + "/OTHER/KELVANECORVID.INF"));
    EXPECT_FALSE(m.FileExists(m.Inf() + "/OTHER/KELVANECORVID.PNF"));
    // The driver's dependent files, through their counts: none, 3 and 2.
    EXPECT_FALSE(m.FileExists(m.System() + "/kvres9x.dll"));
    EXPECT_TRUE(m.FileExists(m.System() + "/kvshare9x.dll"));
    EXPECT_EQ(2, m.SharedCount(m.System() + "/kvshare9x.dll"));
    EXPECT_EQ(1, m.SharedCount(m.System() + "/unidrv.dll"));
    EXPECT_FALSE(m.FileExists(m.Windows() + "/SYSTEM32/Drivers/kvport.sys"));
  } else {
    EXPECT_FALSE(m.FileExists(m.Inf() + "/oem3.inf"));
    EXPECT_FALSE(m.FileExists(m.Inf() + "/oem3.PNF"));
    // The NT build hands driver files to the spooler through DeletePrinterDriverExW with
    // DPD_DELETE_UNUSED_FILES, and the spooler keeps them by environment: w32x86 for "Windows NT
    // x86", win40 for "Windows 4.0". Windows 9x has to release its dependent files itself, hence
    // the counts checked above.
    const std::string w32 = m.System() + "/spool/drivers/w32x86";
    EXPECT_FALSE(m.FileExists(w32 + "/kvdrvgfx.dll"));
    EXPECT_FALSE(m.FileExists(w32 + "/kvres.dll"));
    EXPECT_FALSE(m.FileExists(m.System() + "/spool/drivers/win40/kvdrv9x.drv"));
    EXPECT_FALSE(m.FileExists(m.System() + "/Drivers/kvport.sys"));
  }
  // The file step's counts: none and 1 go, 3 becomes 2, 0 stays.
  EXPECT_FALSE(m.FileExists(m.System() + "/kvcore.dll"));
  EXPECT_FALSE(m.FileExists(m.System() + "/kvui.dll"));
  // The expected -1 is not the 0 of kvkeep.dll below: a count that reached zero through this run
  // must not be left behind as a zero.
  EXPECT_EQ(-1, m.SharedCount(m.System() + "/kvui.dll"));
  EXPECT_TRUE(m.FileExists(m.System() + "/kvshared.dll"));
  EXPECT_EQ(2, m.SharedCount(m.System() + "/kvshared.dll"));
  EXPECT_TRUE(m.FileExists(m.System() + "/kvkeep.dll"));
  EXPECT_EQ(0, m.SharedCount(m.System() + "/kvkeep.dll"));
}

class ScrubRunTest : public ::testing::TestWithParam<Build> {};

TEST_P(ScrubRunTest, ConfirmedRunRemovesThePackageAndNothingElse) {
  ScrubMachine m(GetParam().fFamily, GetParam().fVersion);
  // The answer has to be queued before the run, because the box is shown and answered inside it. A
  // box with no queued answer counts as Cancel, which would leave the package installed.
  kvwin::QueueMessageBoxAnswer(IDYES);
  EXPECT_EQ(0, m.Run({}).fExit);
  ExpectPackageRemoved(m);
  m.ExpectOtherMakerIntact();
  const auto& boxes = kvwin::MessageBoxRecords();
  // ASSERT ends the test here when a box is missing, so the indexing below cannot run past the
  // records.
  ASSERT_EQ(2u, boxes.size());
  EXPECT_EQ(u"Kelvane Corvid 4400", boxes[0].caption);
  EXPECT_NE(std::u16string::npos, boxes[0].text.find(u"remove all Kelvane Corvid 4400 devices"));
  // The whole type is compared, so a stray right-to-left flag under the default locale fails here
  // too.
  EXPECT_EQ(MB_YESNOCANCEL | MB_ICONQUESTION, boxes[0].type);
  EXPECT_EQ(0u, boxes[1].text.find(u"Successfully removed"));
  EXPECT_EQ(MB_ICONINFORMATION, boxes[1].type);
  // The script and the program stay after a run that was not silent.
  EXPECT_TRUE(m.FileExists(m.Script()));
  EXPECT_TRUE(m.FileExists(m.Program()));
}

// Tests of this suite defined further down are instantiated as well, since GoogleTest pairs tests
// with parameters at start-up. The lambda supplies the last part of the test name, as in
// "/kvscrub9x", and must give a different name for each row.
INSTANTIATE_TEST_SUITE_P(Builds, ScrubRunTest, ::testing::ValuesIn(kBuilds),
                         [](const auto& info) { return std::string(info.param.fName); });

}  // namespace

namespace {

// The /d mode: local printers on DOT4 and USB ports only, no driver, no
// file; devices and keys only on Windows 9x; INF copies in every mode.
TEST_P(ScrubRunTest, DModeRemovesOnlyWhatItsColumnSays) {
  ScrubMachine m(GetParam().fFamily, GetParam().fVersion);
  const bool win9x = GetParam().fFamily == Family::k9x;
  EXPECT_EQ(0, m.Run({"/s", "/d"}).fExit);
  EXPECT_FALSE(m.PrinterExists(u"Corvid 4400 USB"));
  EXPECT_FALSE(m.PrinterExists(u"Corvid 4400 DOT4"));
  // The port decides: "LPT" begins with neither "DOT4" nor "USB", so the printer is passed over.
  // The connection below stays because this mode enumerates local printers only.
  EXPECT_TRUE(m.PrinterExists(u"Corvid 4400 LPT"));
  EXPECT_TRUE(m.ConnectionExists(u"\\\\office\\Corvid 4400"));
  EXPECT_TRUE(m.DriverExists(u"Windows 4.0", kvtest::kDriverName));
  // One comparison holds both expectations: on Windows 9x the device must be gone, on NT it must
  // still be there. The next two lines work the same way.
  EXPECT_EQ(win9x, !m.DeviceExists(kvtest::kUsbDevice));
  EXPECT_EQ(win9x, !m.DeviceExists(kvtest::kDot4Device));
  EXPECT_EQ(win9x, !m.KeyExists(u"HKEY_LOCAL_MACHINE\\Software\\Kelvane"));
  // The INF step reads the ids itself when the device step did not run.
  EXPECT_FALSE(m.FileExists(win9x ? m.Inf() + "/OTHER/KELVANECORVID.INF" : m.Inf() + "/oem3.inf"));
  EXPECT_FALSE(m.FileExists(m.Inf() + "/kvcorvid.inf"));
  EXPECT_TRUE(m.FileExists(m.System() + "/kvcore.dll"));
  // The count is still the 3 it started with, so the file step neither deleted the file nor
  // lowered its count.
  EXPECT_EQ(3, m.SharedCount(m.System() + "/kvshared.dll"));
  m.ExpectOtherMakerIntact();
  // A silent run deletes the default script and the program.
  EXPECT_FALSE(m.FileExists(m.Script()));
  EXPECT_FALSE(m.FileExists(m.Program()));
  EXPECT_TRUE(kvwin::MessageBoxRecords().empty());
}

// Walks the boxes that follow an answer other than Yes. No leads to a second question, where OK
// restarts the machine and Cancel ends with "No changes"; on none of these paths may anything be
// removed.
TEST_P(ScrubRunTest, ConfirmationAnswers) {
  struct Case {
    const char* fName;
    std::vector<int> fAnswers;
    bool fShutdownDenied;
    std::vector<int> fShown;  // message ids by their first words
    bool fRestart;
  };
  const Case cases[] = {
      {"cancel", {IDCANCEL}, false, {2, 3}, false},
      {"no then cancel", {IDNO, IDCANCEL}, false, {2, 5, 3}, false},
      {"no then ok", {IDNO, IDOK}, false, {2, 5}, true},
      {"no then ok, privilege refused", {IDNO, IDOK}, true, {2, 5, 3}, false},
  };
  const std::map<int, std::u16string> starts = {
      {2, u"This utility"}, {3, u"No changes"}, {5, u"You have chosen"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fName);
    // A new machine per case: the box and restart counts below are absolute, so they hold only if
    // nothing carries over from the case before.
    ScrubMachine m(GetParam().fFamily, GetParam().fVersion);
    KvMachineSetSessionDenials(false, c.fShutdownDenied);
    for (int a : c.fAnswers) kvwin::QueueMessageBoxAnswer(a);
    EXPECT_EQ(0, m.Run({}).fExit);
    // Windows 9x restarts without asking for the privilege.
    const bool restart = c.fRestart || (c.fShutdownDenied && GetParam().fFamily == Family::k9x);
    std::vector<int> shown = c.fShown;
    if (restart) shown.resize(2);
    const auto& boxes = kvwin::MessageBoxRecords();
    ASSERT_EQ(shown.size(), boxes.size());
    for (size_t i = 0; i < boxes.size(); ++i)
      EXPECT_EQ(0u, boxes[i].text.find(starts.at(shown[i]))) << i;
    EXPECT_EQ(restart ? 1u : 0u, KvExitWindowsCount());
    if (restart) {
      EXPECT_EQ(EWX_REBOOT, KvLastExitWindowsFlags());
    }
    EXPECT_TRUE(m.PrinterExists(u"Corvid 4400 USB"));
    EXPECT_TRUE(m.FileExists(m.System() + "/kvcore.dll"));
    EXPECT_EQ(3, m.SharedCount(m.System() + "/kvshared.dll"));
  }
}

TEST_P(ScrubRunTest, RightToLeftLocalesGetTheirFlags) {
  // The primary language alone does not decide: 17409 is 0x4401, whose low ten bits are 1 just as
  // in 1025 (0x401) and 16385 (0x4001), yet it is expected to read left to right.
  for (unsigned locale : {1037u, 1025u, 16385u, 1033u, 17409u}) {
    SCOPED_TRACE(locale);
    ScrubMachine m(GetParam().fFamily, GetParam().fVersion);
    KvMachineSetUserLocale(locale);
    EXPECT_EQ(0, m.Run({}).fExit);  // unanswered: Cancel
    const bool rtl = locale != 1033 && locale != 17409;
    for (const auto& box : kvwin::MessageBoxRecords())
      EXPECT_EQ(rtl ? MB_RIGHT | MB_RTLREADING : 0u, box.type & (MB_RIGHT | MB_RTLREADING));
  }
}

TEST_P(ScrubRunTest, MessagesInTheResourceLanguage) {
  struct Case {
    LANGID language;
    const char16_t* start;
  };
  // 2055 is 0x807 and 1031 is 0x407: the sublanguage differs but the primary language, 7, is the
  // same, so both get the German text.
  const Case cases[] = {{1031, u"Dieses Programm versucht"},
                        {2055, u"Dieses Programm versucht"},  // Swiss German: German
                        {1036, u"Cet utilitaire va tenter"},
                        {1081, u"This utility will attempt"}};  // no Hindi: English
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    ScrubMachine m(GetParam().fFamily, GetParam().fVersion);
    KvMachineSetUILanguage(c.language);
    EXPECT_EQ(0, m.Run({}).fExit);
    const auto& boxes = kvwin::MessageBoxRecords();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(0u, boxes[0].text.find(c.start));
    // The product's name is filled into the translated text too, not only into the English one.
    EXPECT_NE(std::u16string::npos, boxes[0].text.find(u"Kelvane Corvid 4400"));
  }
}

TEST_P(ScrubRunTest, MissingScriptIsReportedWithItsPath) {
  ScrubMachine m(GetParam().fFamily, GetParam().fVersion);
  std::filesystem::remove(m.Script());
  EXPECT_EQ(0, m.Run({}).fExit);
  const auto& boxes = kvwin::MessageBoxRecords();
  // A single box means the run stopped before its confirmation; the script is looked for first.
  ASSERT_EQ(1u, boxes.size());
  EXPECT_EQ(0u, boxes[0].text.find(u"File cannot be found.\n"));
  EXPECT_NE(std::u16string::npos, boxes[0].text.find(u"scrub"));
  EXPECT_EQ(MB_ICONWARNING, boxes[0].type);
  EXPECT_TRUE(m.PrinterExists(u"Corvid 4400 USB"));
}

TEST_P(ScrubRunTest, ScriptNamedByTheSwitchIsKeptBySilentMode) {
  ScrubMachine m(GetParam().fFamily, GetParam().fVersion);
  const std::string named = m.Drive() + "/Program/my script.ini";
  // Renaming leaves no script under the default name, so a removed printer proves that the switch
  // was followed. The space in the name makes the quotes in the argument below necessary.
  std::filesystem::rename(m.Script(), named);
  EXPECT_EQ(0, m.Run({"/s", "/f", "\"" + named + "\""}).fExit);
  EXPECT_FALSE(m.PrinterExists(u"Corvid 4400 USB"));
  // Silent mode deletes only a script it found by default; one named by the user stays, while the
  // program still goes.
  EXPECT_TRUE(m.FileExists(named));
  EXPECT_FALSE(m.FileExists(m.Program()));
}

TEST_P(ScrubRunTest, SwitchesAreWholeTokens) {
  // None of these is "/s" or "/d": the run asks first, and Cancel ends it.
  ScrubMachine m(GetParam().fFamily, GetParam().fVersion);
  EXPECT_EQ(0, m.Run({"/silent", "/S", "x/d", "/f\"elsewhere.ini\""}).fExit);
  // Two boxes, the question and "No changes", rule out the misreadings: a silent run would show
  // none, and taking elsewhere.ini as the script would show only the missing-file box.
  ASSERT_EQ(2u, kvwin::MessageBoxRecords().size());
  EXPECT_TRUE(m.FileExists(m.Program()));
  EXPECT_TRUE(m.PrinterExists(u"Corvid 4400 LPT"));
}

// Each build changes nothing on the other family but deletes itself.
TEST(ScrubFamilies, OtherFamilyDeletesOnlyItself) {
  struct Case {
    Family fFamily;
    ScrubMachine::Version fVersion;
  };
  // Besides the opposite family's systems, the last row gives the NT build a version 3.1 system,
  // which it must treat as foreign too.
  for (const Case& c :
       {Case{Family::kNT, ScrubMachine::kWindows98}, Case{Family::kNT, ScrubMachine::kWindows95},
        Case{Family::k9x, ScrubMachine::kWindows2000}, Case{Family::k9x, ScrubMachine::kWindowsNT4},
        Case{Family::kNT, ScrubMachine::Version{3, 1, 0}}}) {
    ScrubMachine m(c.fFamily, c.fVersion);
    // The program is put in place by CopyProgram before the snapshot just as it is after the run,
    // so the two snapshots can differ only by what the run did.
    std::filesystem::remove(m.Program());
    m.CopyProgram();
    const std::string before = m.Snapshot();
    EXPECT_EQ(0, m.Run({}).fExit);
    EXPECT_FALSE(m.FileExists(m.Program()));
    EXPECT_TRUE(m.FileExists(m.Script()));
    EXPECT_TRUE(kvwin::MessageBoxRecords().empty());
    // The run deleted the program, so it has to be back before the comparison can ask for an
    // identical machine.
    m.CopyProgram();
    EXPECT_EQ(before, m.Snapshot());
  }
}

TEST(ScrubFamilies, WindowsNT4RunsOnlySilently) {
  ScrubMachine m(Family::kNT, ScrubMachine::kWindowsNT4);
  const std::string before = m.Snapshot();
  EXPECT_EQ(0, m.Run({}).fExit);
  // Unlike on a foreign family, the snapshot matches without copying the program back: this run
  // does not even delete itself.
  EXPECT_EQ(before, m.Snapshot());
  EXPECT_TRUE(kvwin::MessageBoxRecords().empty());
  // Silent, it reads scrubNT.ini, whose sections have no suffix.
  EXPECT_EQ(0, m.Run({"/s"}).fExit);
  // The same machine is used again, which works only because the first run left it untouched.
  EXPECT_FALSE(m.PrinterExists(u"Corvid 4400 USB"));
  EXPECT_FALSE(m.KeyExists(u"HKEY_CURRENT_USER\\Software\\Kelvane"));
  EXPECT_FALSE(m.FileExists(m.System() + "/kvcore.dll"));
  EXPECT_FALSE(m.FileExists(m.Drive() + "/Program/scrubNT.ini"));
  m.ExpectOtherMakerIntact();
}

TEST(ScrubFamilies, Windows95TakesTheWindows98Script) {
  ScrubMachine m(Family::k9x, ScrubMachine::kWindows95);
  EXPECT_EQ(0, m.Run({"/s"}).fExit);
  EXPECT_FALSE(m.PrinterExists(u"Corvid 4400 USB"));
  EXPECT_FALSE(m.DeviceExists(kvtest::kUsbDevice));
  // Windows 95 keeps no INF copies to search.
  EXPECT_TRUE(m.FileExists(m.Inf() + "/OTHER/KELVANECORVID.INF"));
  // The INF file under its own name is still deleted on Windows 95; only the search through the
  // copies is left out.
  EXPECT_FALSE(m.FileExists(m.Inf() + "/kvcorvid.inf"));
  // Its DRIVERS folder is SYSTEM32\Drivers as on Windows 98.
  EXPECT_FALSE(m.FileExists(m.Windows() + "/SYSTEM32/Drivers/kvport.sys"));
}

}  // namespace
