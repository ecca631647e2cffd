// The uninstaller on hostile scripts, on failures of the machine, and
// stopped after every change it makes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/win32/registry/machine.h"
#include "platform/win32/setup/setupapi.h"
#include "platform/win32/window/messagebox.h"
#include "testing/scrub/scrubmachine.h"

namespace {

namespace fs = std::filesystem;
using kvtest::Family;
using kvtest::ScrubMachine;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces the first `from` of the machine's script by `to`.
void EditScript(const ScrubMachine& m, const std::string& from, const std::string& to) {
  std::string text = ReadFile(m.Script());
  size_t at = text.find(from);
  ASSERT_NE(std::string::npos, at) << from;
  text.replace(at, from.size(), to);
  m.WriteScript(text);
}

// Runs with Yes and answers whether the run ended with message 4.
bool RunConfirmed(const ScrubMachine& m) {
  kvwin::ResetMessageBoxes();
  kvwin::QueueMessageBoxAnswer(IDYES);
  EXPECT_EQ(0, m.Run({}).fExit);
  const auto& boxes = kvwin::MessageBoxRecords();
  EXPECT_EQ(2u, boxes.size());
  return !boxes.empty() && boxes.back().text.find(u"Successfully") == 0;
}

struct Family2 {
  Family fFamily;
  ScrubMachine::Version fVersion;
  const char* fName;
};
void PrintTo(const Family2& f, std::ostream* os) { *os << f.fName; }
const Family2 kFamilies[] = {{Family::kNT, ScrubMachine::kWindows2000, "kvscrub"},
                             {Family::k9x, ScrubMachine::kWindows98, "kvscrub9x"}};

class ScrubSafety : public ::testing::TestWithParam<Family2> {
 protected:
  std::string Suffix() const { return GetParam().fFamily == Family::k9x ? ".9x" : ".2k"; }
};

// Each hostile entry is refused (the run ends with message 6) and what it
// names outside the package stays; the rest of the package still goes.
TEST_P(ScrubSafety, HostileScriptEntries) {
  struct Case {
    const char* fName;
    std::string fFrom, fTo;
    std::string fVictim;  // a file below the drive that must stay ("" none)
    std::u16string fKey;  // a key that must stay
  };
  const std::string s = Suffix();
  const std::vector<Case> cases = {
      {"dot dot", "kvcore.dll\n", "kvcore.dll\n..\\..\\victim.txt\n", "/victim.txt", u""},
      {"forward dot dot", "kvcore.dll\n", "kvcore.dll\n../../victim.txt\n", "/victim.txt", u""},
      {"absolute path", "kvcore.dll\n", "kvcore.dll\nC:\\victim.txt\n", "/victim.txt", u""},
      {"drive colon", "kvcore.dll\n", "kvcore.dll\nC:victim.txt\n", "/victim.txt", u""},
      {"overlong name", "kvcore.dll\n", "kvcore.dll\n" + std::string(240, 'v') + "\n", "", u""},
      {"key under SYSTEM", "Software\\Kelvane\\Corvid 4400\\Settings\n",
       "Software\\Kelvane\\Corvid 4400\\Settings\nSYSTEM\\CurrentControlSet\\Services\\Spooler\n",
       "", u"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\Spooler"},
      {"the maker's root key", "Software\\Kelvane\n", "Software\\Kelvane\nSoftware\n", "",
       u"HKEY_LOCAL_MACHINE\\Software\\Othermaker\\Laser"},
      {"another class id", "CLSID\\{6D6ABF26-9F38-11D1-882A-00C04FB961EC}\n",
       "CLSID\\{6D6ABF26-9F38-11D1-882A-00C04FB961EC}\nCLSID\\{11111111-2222-3333-4444-"
       "555555555555}\n",
       "", u"HKEY_CLASSES_ROOT\\CLSID\\{11111111-2222-3333-4444-555555555555}"},
      {"a folder outside", "[DriverFiles" + s + "]\nDirectory=DRIVERS",
       "[DriverFiles" + s + "]\nDirectory=SYSTEM\\..\\..", "", u""},
      {"no folder", "[DriverFiles" + s + "]\nDirectory=DRIVERS\n", "[DriverFiles" + s + "]\n", "",
       u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fName);
    ScrubMachine m(GetParam().fFamily, GetParam().fVersion);
    std::ofstream(m.Drive() + "/victim.txt") << "keep";
    std::ofstream(m.Windows() + "/victim.txt") << "keep";
    KvMachineSetString(u"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\Spooler",
                       u"Start", u"2");
    EditScript(m, c.fFrom, c.fTo);
    EXPECT_FALSE(RunConfirmed(m));
    EXPECT_TRUE(m.FileExists(m.Drive() + "/victim.txt"));
    EXPECT_TRUE(m.FileExists(m.Windows() + "/victim.txt"));
    if (!c.fKey.empty()) {
      EXPECT_TRUE(m.KeyExists(c.fKey));
    }
    EXPECT_FALSE(m.PrinterExists(u"Corvid 4400 USB"));
    EXPECT_FALSE(m.FileExists(m.System() + "/kvcore.dll"));
    m.ExpectOtherMakerIntact();
  }
}

// A link among the listed files goes as a link; a listed folder that is a
// link out of the Windows folder is refused.
TEST_P(ScrubSafety, LinksAreNeverFollowed) {
  ScrubMachine m(GetParam().fFamily, GetParam().fVersion);
  const std::string outside = m.Drive() + "/outside";
  fs::create_directories(outside);
  std::ofstream(outside + "/kvcore.dll") << "keep";
  std::ofstream(outside + "/kvport.sys") << "keep";
  ::chmod((outside + "/kvcore.dll").c_str(), 0444);
  fs::remove(m.System() + "/kvcore.dll");
  fs::create_symlink(outside + "/kvcore.dll", m.System() + "/kvcore.dll");
  const std::string drivers = GetParam().fFamily == Family::k9x ? m.Windows() + "/SYSTEM32/Drivers"
                                                                : m.System() + "/Drivers";
  fs::remove_all(drivers);
  fs::create_directory_symlink(outside, drivers);
  EXPECT_FALSE(RunConfirmed(m));
  EXPECT_FALSE(m.FileExists(m.System() + "/kvcore.dll"));
  EXPECT_TRUE(m.FileExists(outside + "/kvcore.dll"));
  struct stat st {};
  ASSERT_EQ(0, ::stat((outside + "/kvcore.dll").c_str(), &st));
  EXPECT_EQ(0444u, st.st_mode & 0777);
  EXPECT_TRUE(m.FileExists(outside + "/kvport.sys"));
}

TEST_P(ScrubSafety, HardwareIdsMatchWhole) {
  ScrubMachine m(GetParam().fFamily, GetParam().fVersion);
  // "USB" is a part of every USB id, and the other maker's INF names an id
  // that holds the package's USB id as a part: neither is taken.
  EditScript(m, "PnPID=DOT4\\KELVANECORVID_4400", "PnPID=USB,,DOT4\\KELVANECORVID_4400,");
  KvAddDevice({u"USB\\VID_1E0A&PID_44001\\1", {u"USB\\VID_1E0A&PID_44001"}});
  EXPECT_TRUE(RunConfirmed(m));
  EXPECT_TRUE(m.DeviceExists(u"USB\\VID_1E0A&PID_44001\\1"));
  EXPECT_FALSE(m.DeviceExists(kvtest::kUsbDevice));
  m.ExpectOtherMakerIntact();
}

TEST_P(ScrubSafety, EachBuildsDeviceRule) {
  ScrubMachine m(GetParam().fFamily, GetParam().fVersion);
  const bool win9x = GetParam().fFamily == Family::k9x;
  // The wanted id second in a device's list, and a second device with the
  // package's DOT4 id first.
  KvAddDevice({u"USB\\VID_1E0A&PID_4400&MI_01\\2",
               {u"USB\\VID_1E0A&PID_4400&REV_0200", u"usb\\vid_1e0a&pid_4400"}});
  KvAddDevice({u"DOT4\\KELVANECORVID_4400\\9&1&0&2", {u"DOT4\\KELVANECORVID_4400"}});
  KvAddDevice({u"ROOT\\NOIDS\\0000", {}});
  EXPECT_TRUE(RunConfirmed(m));
  EXPECT_EQ(!win9x, m.DeviceExists(u"USB\\VID_1E0A&PID_4400&MI_01\\2"));
  EXPECT_FALSE(m.DeviceExists(kvtest::kDot4Device));
  EXPECT_EQ(!win9x, m.DeviceExists(u"DOT4\\KELVANECORVID_4400\\9&1&0&2"));
  EXPECT_TRUE(m.DeviceExists(u"ROOT\\NOIDS\\0000"));
}

TEST_P(ScrubSafety, ReadOnlyFileIsDeleted) {
  ScrubMachine m(GetParam().fFamily, GetParam().fVersion);
  ::chmod((m.System() + "/kvcore.dll").c_str(), 0444);
  EXPECT_TRUE(RunConfirmed(m));
  EXPECT_FALSE(m.FileExists(m.System() + "/kvcore.dll"));
}

// Failures clear the result flag without stopping the run; what is already
// gone is no failure.
TEST_P(ScrubSafety, FailuresEndWithMessage6) {
  struct Case {
    const char* fName;
    std::function<void(const ScrubMachine&)> fSpoil;
    std::function<void(const ScrubMachine&)> fCheck;
  };
  const std::vector<Case> cases = {
      {"a printer that will not go",
       [](const ScrubMachine&) {
         KvMachineSetDword(
             u"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\"
             u"Printers\\Corvid 4400 LPT",
             u"KvLocked", 1);
       },
       [](const ScrubMachine& m) {
         EXPECT_TRUE(m.PrinterExists(u"Corvid 4400 LPT"));
         EXPECT_TRUE(m.DriverExists(u"Windows 4.0", kvtest::kDriverName));
       }},
      {"a device that will not go",
       [](const ScrubMachine&) {
         KvMachineSetDword(u"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Enum\\" +
                               std::u16string(kvtest::kUsbDevice),
                           u"KvLocked", 1);
       },
       [](const ScrubMachine& m) {
         EXPECT_TRUE(m.DeviceExists(kvtest::kUsbDevice));
         EXPECT_FALSE(m.DeviceExists(kvtest::kDot4Device));
       }},
      {"a key with a subkey the script does not list",
       [](const ScrubMachine&) {
         KvMachineSetDword(u"HKEY_LOCAL_MACHINE\\Software\\Kelvane\\Corvid 4400\\Other", u"x", 1);
       },
       [](const ScrubMachine& m) {
         EXPECT_TRUE(m.KeyExists(u"HKEY_LOCAL_MACHINE\\Software\\Kelvane\\Corvid 4400\\Other"));
         EXPECT_FALSE(m.KeyExists(u"HKEY_CURRENT_USER\\Software\\Kelvane"));
       }},
      {"a file that will not go",
       [](const ScrubMachine& m) {
         fs::remove(m.System() + "/kvcore.dll");
         fs::create_directory(m.System() + "/kvcore.dll");
         std::ofstream(m.System() + "/kvcore.dll/inside") << "x";
       },
       [](const ScrubMachine& m) { EXPECT_FALSE(m.FileExists(m.System() + "/kvui.dll")); }},
      {"no USBID", [](const ScrubMachine& m) { EditScript(m, "USBID=", "NoUSBID="); },
       [](const ScrubMachine& m) {
         EXPECT_FALSE(m.DeviceExists(kvtest::kDot4Device));
         EXPECT_TRUE(m.DeviceExists(kvtest::kUsbDevice));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fName);
    ScrubMachine m(GetParam().fFamily, GetParam().fVersion);
    c.fSpoil(m);
    EXPECT_FALSE(RunConfirmed(m));
    c.fCheck(m);
    EXPECT_FALSE(m.PrinterExists(u"Corvid 4400 USB"));
    m.ExpectOtherMakerIntact();
  }
}

TEST_P(ScrubSafety, SecondRunFindsNothingToFail) {
  ScrubMachine m(GetParam().fFamily, GetParam().fVersion);
  EXPECT_TRUE(RunConfirmed(m));
  EXPECT_TRUE(RunConfirmed(m));
  m.ExpectOtherMakerIntact();
}

TEST_P(ScrubSafety, ScriptEdges) {
  {
    SCOPED_TRACE("no product name");
    ScrubMachine m(GetParam().fFamily, GetParam().fVersion);
    EditScript(m, "ProductName=", "Product=");
    EXPECT_EQ(0, m.Run({}).fExit);  // unanswered: Cancel
    const auto& boxes = kvwin::MessageBoxRecords();
    ASSERT_EQ(2u, boxes.size());
    EXPECT_EQ(u"NOT FOUND", boxes[0].caption);
    EXPECT_NE(std::u16string::npos, boxes[0].text.find(u"remove all NOT FOUND devices"));
  }
  {
    SCOPED_TRACE("empty entries and a driver no printer uses");
    ScrubMachine m(GetParam().fFamily, GetParam().fVersion);
    EditScript(m, "Driver=Kelvane Corvid 4400",
               "Driver=,Othermaker LaserJet2,,Kelvane Corvid 4400,");
    EXPECT_TRUE(RunConfirmed(m));
    EXPECT_FALSE(m.DriverExists(u"Windows 4.0", kvtest::kDriverName));
    m.ExpectOtherMakerIntact();
  }
  {
    SCOPED_TRACE("a list longer than the first buffer");
    ScrubMachine m(GetParam().fFamily, GetParam().fVersion);
    std::string many;
    for (int i = 0; i < 60; ++i) many += "absent" + std::to_string(i) + ".dll\n";
    EditScript(m, "[SystemFileList]\n", "[SystemFileList]\n" + many);
    EXPECT_TRUE(RunConfirmed(m));
    EXPECT_FALSE(m.FileExists(m.System() + "/kvcore.dll"));  // listed after the 60
    EXPECT_EQ(2, m.SharedCount(m.System() + "/kvshared.dll"));
  }
  {
    SCOPED_TRACE("no closing quote: the default script");
    ScrubMachine m(GetParam().fFamily, GetParam().fVersion);
    EXPECT_EQ(
        0, m.Run({"/s", "/f", std::string("\"").append(m.Drive()).append("/nothing.ini")}).fExit);
    EXPECT_FALSE(m.PrinterExists(u"Corvid 4400 USB"));
    EXPECT_FALSE(m.FileExists(m.Script()));
  }
  {
    SCOPED_TRACE("a missing script named by the switch");
    ScrubMachine m(GetParam().fFamily, GetParam().fVersion);
    EXPECT_EQ(
        0, m.Run({"/s", "/f", std::string("\"").append(m.Drive()).append("/nothing.ini\"")}).fExit);
    EXPECT_TRUE(m.PrinterExists(u"Corvid 4400 USB"));
    EXPECT_TRUE(m.FileExists(m.Script()));
    EXPECT_FALSE(m.FileExists(m.Program()));  // silent: it still deletes itself
  }
}

TEST(ScrubSpooler, MissingExtendedDriverDeletionIsAFailure) {
  ScrubMachine m(Family::kNT, ScrubMachine::kWindows2000);
  KvMachineSetDword(u"HKEY_LOCAL_MACHINE\\KvMachine\\Spooler", u"NoDeleteEx", 1);
  EXPECT_FALSE(RunConfirmed(m));
  EXPECT_TRUE(m.DriverExists(u"Windows NT x86", kvtest::kDriverName));
  EXPECT_FALSE(m.PrinterExists(u"Corvid 4400 USB"));
}

// Stopped after its Nth change, for every N, and started again, a silent
// run leaves the machine as one run without a stop leaves it: with the
// default script beside the program and with one named by "/f", which the
// run keeps.
TEST_P(ScrubSafety, InterruptedRunsFinishOnTheNext) {
  for (bool named : {false, true}) {
    SCOPED_TRACE(named ? "/f" : "default script");
    auto words = [&](const ScrubMachine& m) {
      if (!named) return std::vector<std::string>{"/s"};
      const std::string script = m.Drive() + "/Program/my script.ini";
      if (!m.FileExists(script)) fs::rename(m.Script(), script);
      return std::vector<std::string>{"/s", "/f", "\"" + script + "\""};
    };
    std::string expected;
    {
      ScrubMachine m(GetParam().fFamily, GetParam().fVersion);
      ASSERT_EQ(0, m.Run(words(m)).fExit);
      expected = m.Snapshot();
    }
    int stops = 0;
    for (int n = 1; n < 200; ++n) {
      SCOPED_TRACE(n);
      ScrubMachine m(GetParam().fFamily, GetParam().fVersion);
      auto first = m.Run(words(m), n);
      if (!first.fStopped) {
        EXPECT_EQ(0, first.fExit);
        break;
      }
      ++stops;
      // A run stopped after deleting itself has nothing left to start; a
      // script named by "/f" then keeps its journal beside it, which lowers
      // nothing that a later run finds raised again.
      if (m.FileExists(m.Program())) {
        EXPECT_EQ(0, m.Run(words(m)).fExit);
      } else if (named) {
        fs::remove(m.Drive() + "/Program/my script.ini.journal");
      }
      EXPECT_EQ(expected, m.Snapshot());
      if (HasFailure()) return;
    }
    EXPECT_GT(stops, 20);
  }
}

// A count is lowered only once its record is in the journal: where the
// journal cannot be written, shared files and their counts stay.
TEST_P(ScrubSafety, NoCountIsLoweredWithoutItsJournalRecord) {
  ScrubMachine m(GetParam().fFamily, GetParam().fVersion);
  fs::create_directory(m.Script() + ".journal.new");
  ASSERT_EQ(0, m.Run({"/s"}).fExit);
  EXPECT_EQ(3, m.SharedCount(m.System() + "/kvshared.dll"));
  EXPECT_TRUE(m.FileExists(m.System() + "/kvshared.dll"));
  EXPECT_FALSE(m.PrinterExists(u"Corvid 4400 USB"));
}

INSTANTIATE_TEST_SUITE_P(Builds, ScrubSafety, ::testing::ValuesIn(kFamilies),
                         [](const auto& info) { return std::string(info.param.fName); });

}  // namespace
