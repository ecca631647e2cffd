// The uninstaller's test machine.
#include "testing/scrub/scrubmachine.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/spool/spoolstore.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/sysinfo.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/file/drive.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/setup/setupapi.h"
#include "platform/win32/system/ansiinfo.h"
#include "support/lebytes.h"

// Sets up a simulated machine holding an installed printer package beside another maker's items,
// runs the uninstaller program on it and reads the result back. The constructor fixes the drive
// folder and hands over to Install, which sets the version and the directories, lays down the
// package by family, then adds the other maker's items and what both families share. Files lie
// under the drive folder, while printers, drivers, devices and keys go in through the platform
// calls. Run starts the copied program as a child process; afterwards the Exists queries,
// SharedCount and Snapshot read the registry and the drive.
extern char** environ;

namespace kvtest {
namespace {

namespace fs = std::filesystem;

// The value names under this key are whole file paths in backslash form and the data a DWORD
// count, so writers and SharedCount must both spell a path through Win.
const char16_t kShared[] =
    u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";

// A file that can't be opened gives an empty string, not an error; Install tells a missing script
// by that.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The USB and DOT4 ids stand only under [NTx86], while [Kelvane] has just the LPTENUM id, so a
// search that ends at the first models section misses the USB id. Install9x swaps the signature
// text, so "$Windows NT$" must stay in here.
const char kPackageInf[] =
    "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Printer\r\nProvider=%Kelvane%\r\n\r\n"
    "[Manufacturer]\r\n%Kelvane%=Kelvane,NTx86\r\n\r\n"
    "[Kelvane]\r\n\"Kelvane Corvid 4400 (parallel)\" = CORVID.INST, LPTENUM\\KELVANECORVID_4400\r\n"
    "\r\n[NTx86]\r\n; the id only in the second models section\r\n"
    "\"Kelvane Corvid 4400\" = CORVID.INST, USB\\VID_1E0A&PID_4400, DOT4\\KELVANECORVID_4400\r\n"
    "\r\n[Strings]\r\nKelvane=\"Kelvane\"\r\n";

// Another maker's INF: one of its ids holds the package's USB id as a part.
const char kOtherInf[] =
    "[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Printer\r\n\r\n"
    "[Manufacturer]\r\nOthermaker=Othermaker\r\n\r\n"
    "[Othermaker]\r\n\"Othermaker LaserJet\" = OTH.INST, USB\\VID_2222&PID_0001, "
    "USB\\VID_1E0A&PID_44001\r\n";

// Holds zero bytes, so it must be turned into a string with an explicit length, sizeof less 1 for
// the closing zero. Taken as a plain C string it would end after five characters.
const char kPnf[] = "PNF\x02\x01\x00\x00\x00 precompiled";

}  // namespace

// Only the slashes change and no drive letter is added: /tmp/m/drive/WINDOWS becomes
// \tmp\m\drive\WINDOWS.
std::u16string ScrubMachine::Win(const std::string& host) {
  std::u16string path = KvFromUtf8(host);
  for (char16_t& c : path)
    if (c == u'/') c = u'\\';
  return path;
}

// The family and the drive path must be set before Install runs, because System, Program and
// Script build their paths from them.
ScrubMachine::ScrubMachine(Family family, Version version) : fFamily(family) {
  fDrive = fMachine.Dir() + "/drive";
  Install(version);
}

std::string ScrubMachine::System() const {
  return Windows() + (fFamily == Family::k9x ? "/SYSTEM" : "/system32");
}

std::string ScrubMachine::Program() const {
  return fDrive + (fFamily == Family::k9x ? "/Program/kvscrub9x" : "/Program/kvscrub");
}

std::string ScrubMachine::Script() const {
  return fDrive + (fFamily == Family::k9x ? "/Program/scrub9x.ini" : "/Program/scrub2k.ini");
}

// Creates missing parent folders and overwrites a file that is already there, so a test can
// replace a script or a planted file with the same call.
void ScrubMachine::Put(const std::string& host, const std::string& text) const {
  fs::create_directories(fs::path(host).parent_path());
  std::ofstream(host, std::ios::binary) << text;
}

// Overwriting is allowed because a test may call this again after Install; without the option
// copy_file throws when the target exists.
void ScrubMachine::CopyProgram() const {
  fs::create_directories(fDrive + "/Program");
  fs::copy_file(fFamily == Family::k9x ? KV_SCRUB_9X : KV_SCRUB_NT, Program(),
                fs::copy_options::overwrite_existing);
}

void ScrubMachine::WriteScript(const std::string& text) const { Put(Script(), text); }

void ScrubMachine::Install(Version version) {
  KvMachineSetVersion(version.fPlatform, version.fMajor, version.fMinor, 1381);
  KvMachineSetDirectories(Win(Windows()), Win(System()));
  for (const char* folder : {"/Program", "/WINDOWS/INF"}) fs::create_directories(fDrive + folder);
  CopyProgram();
  // Without KV_TESTDATA the scripts are looked up in a testdata folder relative to the working
  // directory.
  const char* testdata = std::getenv("KV_TESTDATA");
  std::string script = ReadAll(std::string(testdata ? testdata : "testdata") +
                               (fFamily == Family::k9x ? "/scrub9x.ini" : "/scrub2k.ini"));
  // This records a failure but does not stop: the installation goes on with an empty script.
  EXPECT_FALSE(script.empty()) << "the family's script is missing";
  WriteScript(script);
  // Both names start with the same text, but a later WriteScript replaces only scrub2k.ini, the
  // one Script names; scrubNT.ini keeps what was read here.
  if (fFamily == Family::kNT) {
    // Windows NT 4.0 reads the same script by its own name.
    Put(fDrive + "/Program/scrubNT.ini", script);
    InstallNT();
  } else {
    Install9x();
  }
  // The other driver depends on unidrv.dll, which InstallOther does not write itself; it relies on
  // the copy the family's installation puts in the same folder.
  InstallOther();

  // The package's printers, one on each kind of port, and a connection.
  for (auto [name, port] :
       {std::pair{u"Corvid 4400 USB", u"USB001"}, std::pair{u"Corvid 4400 DOT4", u"DOT4_001"},
        std::pair{u"Corvid 4400 LPT", u"LPT1:"}}) {
    KvPrinterSetup p;
    p.fName = name;
    p.fPort = port;
    p.fDriver = kDriverName;
    KvAddPrinter(p);
  }
  KvAddPrinterConnection(u"\\\\office\\Corvid 4400", kDriverName);
  // The first id is one the package's INF lists. The second adds a revision that the INF doesn't
  // mention.
  KvAddDevice({kUsbDevice, {u"USB\\VID_1E0A&PID_4400", u"USB\\VID_1E0A&PID_4400&REV_0100"}});
  KvAddDevice({kDot4Device, {u"DOT4\\KELVANECORVID_4400"}});

  // The package's files with their shared-file counts: none, 1, 3 (another
  // package shares the file) and 0.
  const std::u16string system = Win(System());
  for (const char* name : {"kvcore.dll", "kvui.dll", "kvshared.dll", "kvkeep.dll"})
    Put(System() + "/" + name);
  KvMachineSetDword(kShared, system + u"\\kvui.dll", 1);
  KvMachineSetDword(kShared, system + u"\\kvshared.dll", 3);
  // A count of 0 differs from no count at all: SharedCount gives 0 for kvkeep.dll and -1 for
  // kvcore.dll.
  KvMachineSetDword(kShared, system + u"\\kvkeep.dll", 0);
  // On 9x the port driver goes to SYSTEM32/Drivers under the Windows folder, not below System(),
  // which is SYSTEM there.
  const std::string drivers =
      fFamily == Family::k9x ? Windows() + "/SYSTEM32/Drivers" : System() + "/Drivers";
  Put(drivers + "/kvport.sys");
  Put(Inf() + "/kvcorvid.inf", kPackageInf);

  // The package's keys.
  KvMachineSetDword(u"HKEY_LOCAL_MACHINE\\Software\\Kelvane\\Corvid 4400\\Settings", u"Level", 2);
  // The same key is set for the current user and under one user's id in HKEY_USERS, with different
  // data, so a snapshot shows which of the two is left.
  KvMachineSetString(u"HKEY_CURRENT_USER\\Software\\Kelvane\\Corvid", u"Last", u"USB001");
  KvMachineSetString(u"HKEY_USERS\\S-1-5-21-1000\\Software\\Kelvane\\Corvid", u"Last", u"LPT1:");
  KvMachineSetString(
      u"HKEY_CLASSES_ROOT\\CLSID\\{6D6ABF26-9F38-11D1-882A-00C04FB961EC}\\InprocServer32", u"",
      u"kvoemrender.dll");
  KvMachineSetString(
      u"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors"
      u"\\Kelvane Network Port\\PortNames",
      u"NET1", u"00C0EE112233");
}

// Registers one driver name twice, for the default environment and for "Windows 4.0", each with
// its own folder. Both folders hold a file named c4400.cfg, so a file must be told apart by its
// full path, not by its name.
void ScrubMachine::InstallNT() {
  const std::string w32 = System() + "/spool/drivers/w32x86",
                    w40 = System() + "/spool/drivers/win40";
  for (const char* name :
       {"kvdrvgfx.dll", "c4400.cfg", "kvdrvui.dll", "kvdrv.hlp", "kvres.dll", "unidrv.dll"})
    Put(w32 + "/" + name);
  for (const char* name : {"kvdrv9x.drv", "c4400.cfg", "kvui9x.dll", "kvres9x.dll"})
    Put(w40 + "/" + name);
  const std::u16string w = Win(w32), n = Win(w40);
  KvDriverExtra nt;
  nt.fHelpFile = w + u"\\kvdrv.hlp";
  // Dependent files are given as bare names, unlike the full paths of the driver's other files.
  // unidrv.dll is also a dependent of the other maker's driver, so it must outlive this one.
  nt.fDependentFiles = {u"kvres.dll", u"unidrv.dll"};
  KvAddPrinterDriver({kDriverName, w + u"\\kvdrvgfx.dll", w + u"\\c4400.cfg", w + u"\\kvdrvui.dll"},
                     nt);
  KvDriverExtra win40;
  win40.fEnvironment = u"Windows 4.0";
  win40.fDependentFiles = {u"kvres9x.dll"};
  KvAddPrinterDriver(
      {kDriverName, n + u"\\kvdrv9x.drv", n + u"\\c4400.cfg", n + u"\\kvui9x.dll", 0}, win40);
  // The same text as kvcorvid.inf under a second name, so the package can be recognised here only
  // by what the INF says.
  Put(Inf() + "/oem3.inf", kPackageInf);
  Put(Inf() + "/oem3.PNF", std::string(kPnf, sizeof kPnf - 1));
}

// All driver files share the system folder here, and there is one driver entry, for "Windows 4.0".
// Of its dependent files kvshare9x.dll and unidrv.dll carry shared counts, 3 and 2, while
// kvres9x.dll has none.
void ScrubMachine::Install9x() {
  const std::string system = System();
  for (const char* name :
       {"kvdrv9x.drv", "c4400.cfg", "kvui9x.dll", "kvres9x.dll", "kvshare9x.dll", "unidrv.dll"})
    Put(system + "/" + name);
  const std::u16string s = Win(system);
  KvDriverExtra win40;
  win40.fEnvironment = u"Windows 4.0";
  win40.fDependentFiles = {u"kvres9x.dll", u"kvshare9x.dll", u"unidrv.dll"};
  KvAddPrinterDriver(
      {kDriverName, s + u"\\kvdrv9x.drv", s + u"\\c4400.cfg", s + u"\\kvui9x.dll", 0}, win40);
  KvMachineSetDword(kShared, s + u"\\kvshare9x.dll", 3);
  KvMachineSetDword(kShared, s + u"\\unidrv.dll", 2);
  std::string inf = kPackageInf;
  // 12 is the length of "$Windows NT$". If the INF lost that text, find would return npos and
  // replace would throw.
  inf.replace(inf.find("$Windows NT$"), 12, "$CHICAGO$");
  Put(Inf() + "/OTHER/KELVANECORVID.INF", inf);
  Put(Inf() + "/OTHER/KELVANECORVID.PNF", std::string(kPnf, sizeof kPnf - 1));
}

// Adds what a run has to leave alone. ExpectOtherMakerIntact repeats these names and paths, so a
// change here needs the same change there.
void ScrubMachine::InstallOther() {
  const bool win9x = fFamily == Family::k9x;
  const std::string folder = win9x ? System() : System() + "/spool/drivers/w32x86";
  Put(folder + "/othdrv.dll");
  const std::u16string f = Win(folder);
  KvDriverExtra extra;
  extra.fEnvironment = win9x ? u"Windows 4.0" : u"Windows NT x86";
  extra.fDependentFiles = {u"unidrv.dll"};
  // One file serves as all three parts of the driver. The last field is 0 on 9x and 3 on NT.
  KvAddPrinterDriver({kOtherDriver, f + u"\\othdrv.dll", f + u"\\othdrv.dll", f + u"\\othdrv.dll",
                      win9x ? 0u : 3u},
                     extra);
  KvPrinterSetup p;
  p.fName = u"Othermaker Laser";
  p.fPort = u"USB002";
  p.fDriver = kOtherDriver;
  KvAddPrinter(p);
  KvAddDevice({kOtherDevice, {u"USB\\VID_2222&PID_0001"}});
  std::string inf = kOtherInf;
  if (win9x) inf.replace(inf.find("$Windows NT$"), 12, "$CHICAGO$");
  // Not a folder but a path without its extension; the two lines below complete it to the INF and
  // its PNF.
  const std::string infFolder = win9x ? Inf() + "/OTHER/OTHERMAKER" : Inf() + "/oem7";
  Put(infFolder + ".inf", inf);
  Put(infFolder + ".PNF", std::string(kPnf, sizeof kPnf - 1));
  Put(System() + "/othercore.dll");
  KvMachineSetString(u"HKEY_LOCAL_MACHINE\\Software\\Othermaker\\Laser", u"Level", u"1");
  KvMachineSetString(u"HKEY_CLASSES_ROOT\\CLSID\\{11111111-2222-3333-4444-555555555555}", u"",
                     u"other.dll");
}

// Checks that things exist, not what they hold: a changed value or file content passes. Each check
// is an EXPECT, so one run reports every missing item.
void ScrubMachine::ExpectOtherMakerIntact() const {
  const bool win9x = fFamily == Family::k9x;
  EXPECT_TRUE(PrinterExists(u"Othermaker Laser"));
  EXPECT_TRUE(DriverExists(win9x ? u"Windows 4.0" : u"Windows NT x86", kOtherDriver));
  EXPECT_TRUE(DeviceExists(kOtherDevice));
  const std::string infFolder = win9x ? Inf() + "/OTHER/OTHERMAKER" : Inf() + "/oem7";
  EXPECT_TRUE(FileExists(infFolder + ".inf"));
  EXPECT_TRUE(FileExists(infFolder + ".PNF"));
  const std::string folder = win9x ? System() : System() + "/spool/drivers/w32x86";
  EXPECT_TRUE(FileExists(folder + "/othdrv.dll"));
  // This file is also on the package's own list of dependent files, so it shows whether a run
  // spared a file still in use by another driver.
  EXPECT_TRUE(FileExists(folder + "/unidrv.dll"));
  EXPECT_TRUE(FileExists(System() + "/othercore.dll"));
  EXPECT_TRUE(KeyExists(u"HKEY_LOCAL_MACHINE\\Software\\Othermaker\\Laser"));
  EXPECT_TRUE(KeyExists(u"HKEY_CLASSES_ROOT\\CLSID\\{11111111-2222-3333-4444-555555555555}"));
}

// Waits for the child to end, with no time limit. The words follow the program's path as separate
// arguments, so no shell splits or expands them.
ScrubRun ScrubMachine::Run(const std::vector<std::string>& words, int stopAfter) const {
  std::vector<std::string> args{Program()};
  args.insert(args.end(), words.begin(), words.end());
  // The pointers refer into the strings of args, so args must not grow from here on; a
  // reallocation would leave them dangling. The same holds for env and envp below.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // An inherited KV_STOP_AFTER_CHANGES is dropped, so the child gets the switch only when this
  // call asks for it.
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("KV_STOP_AFTER_CHANGES=", 0) != 0) env.emplace_back(*e);
  if (stopAfter > 0) env.push_back("KV_STOP_AFTER_CHANGES=" + std::to_string(stopAfter));
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  ScrubRun run;
  pid_t pid = 0;
  // A failed start returns the default result, exit code -1 and not stopped.
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return run;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return run;
  // A child ended by a signal also gives -1. Exit code 3 counts as stopped only if a stop was
  // asked for: with stopAfter 2 it sets fStopped, with 0 it is an ordinary exit code.
  run.fExit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.fStopped = stopAfter > 0 && run.fExit == 3;
  return run;
}

// Uses lstat, so a link counts as existing even when its target is gone. Folders count too.
bool ScrubMachine::FileExists(const std::string& host) const {
  struct stat st {};
  return ::lstat(host.c_str(), &st) == 0;
}

bool ScrubMachine::KeyExists(std::u16string_view path) const {
  bool found = false;
  KvMachine::Get().Read([&](const KvRegKey& root) {
    found = KvMachine::Find(root, KvSplitKeyPath(path)) != nullptr;
  });
  return found;
}

bool ScrubMachine::PrinterExists(std::u16string_view name) const {
  return KeyExists(std::u16string(kvspool::kPrinters) + u"\\" + std::u16string(name));
}

// Connection keys are stored with commas for backslashes, since a backslash would split the name
// into several keys: \\office\Corvid 4400 is looked up as ,,office,Corvid 4400.
bool ScrubMachine::ConnectionExists(std::u16string_view name) const {
  std::u16string key(name);
  for (char16_t& c : key)
    if (c == u'\\') c = u',';
  return KeyExists(std::u16string(kvspool::kConnections) + u"\\" + key);
}

// Drivers lie one level deeper than printers, under a version key: environment, Drivers, version,
// name. A match under any version is enough, and an environment without a Drivers key gives false.
bool ScrubMachine::DriverExists(std::u16string_view environment, std::u16string_view name) const {
  bool found = false;
  KvMachine::Get().Read([&](const KvRegKey& root) {
    KvRegPath path = KvSplitKeyPath(kvspool::kEnvironments);
    path.push_back(std::u16string(environment));
    path.push_back(u"Drivers");
    KvRegKey* versions = KvMachine::Find(root, path);
    if (versions)
      for (const auto& v : versions->fSubkeys) found = found || v->FindSubkey(name) != nullptr;
  });
  return found;
}

bool ScrubMachine::DeviceExists(std::u16string_view instance) const {
  return KvDeviceExists(instance);
}

// Data that is not exactly four bytes long is treated like a missing count and also gives -1.
long ScrubMachine::SharedCount(const std::string& host) const {
  KvRegValue v;
  if (!KvMachineGetValue(kShared, Win(host), &v) || v.fData.size() != 4) return -1;
  return static_cast<long>(LoadU32(v.fData.data()));
}

// Meant for comparing whole machines: a key's values come before its subkeys, both in stored
// order. Files appear by path and mode only, so a change of content alone does not show.
std::string ScrubMachine::Snapshot() const {
  std::ostringstream out;
  // A std::function rather than a plain lambda, because the walk calls itself by name.
  std::function<void(const KvRegKey&, const std::string&)> walk = [&](const KvRegKey& key,
                                                                      const std::string& path) {
    for (const auto& v : key.fValues) {
      out << path << " : " << KvToUtf8(v.fName) << " = " << v.fType << ":";
      // Zeros become bars so that the ends of strings stay visible: a list of "a" and "b" prints
      // as a|b||. Other types print as decimal bytes, so a DWORD of 2 reads "4: 2 0 0 0".
      if (v.fType == REG_SZ || v.fType == REG_MULTI_SZ) {
        std::u16string text = LoadUtf16(v.fData.data(), v.fData.size() / 2);
        for (char16_t& c : text)
          if (c == 0) c = u'|';
        out << ' ' << KvToUtf8(text);
      } else {
        for (uint8_t b : v.fData) out << ' ' << static_cast<int>(b);
      }
      out << '\n';
    }
    for (const auto& k : key.fSubkeys) {
      const std::string child = path + "\\" + KvToUtf8(k->fName);
      // The walk starts with an empty path, hence the leading backslash. Skipping here leaves out
      // the whole subtree.
      if (child == "\\HKEY_LOCAL_MACHINE\\KvMachine") continue;  // the machine's bookkeeping
      out << child << '\n';
      walk(*k, child);
    }
  };
  KvMachine::Get().Read([&](const KvRegKey& root) { walk(root, ""); });
  std::vector<std::string> files;
  for (auto it = fs::recursive_directory_iterator(fDrive); it != fs::recursive_directory_iterator();
       ++it) {
    struct stat st {};
    ::lstat(it->path().c_str(), &st);
    files.push_back(it->path().string().substr(fDrive.size()) + " mode " +
                    std::to_string(st.st_mode));
  }
  // Directory iteration has no fixed order, so the lines are sorted to keep equal drives equal in
  // text.
  std::sort(files.begin(), files.end());
  for (const auto& f : files) out << f << '\n';
  // Two machines differ in their folder only.
  std::string text = out.str();
  // The folder occurs with slashes and, in registry data written through Win, with backslashes;
  // both spellings are replaced.
  for (const std::string& dir : {fMachine.Dir(), KvToUtf8(Win(fMachine.Dir()))})
    for (size_t at = 0; (at = text.find(dir, at)) != std::string::npos;)
      text.replace(at, dir.size(), "<machine>");
  return text;
}

}  // namespace kvtest
