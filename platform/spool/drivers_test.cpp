/*
 * Exercises the removal of printer drivers, printers and connections, and the lookup of driver
 * folders, on a scratch machine whose Windows folder lies on the host's disk. The fixture installs
 * two drivers that share one dependent file, so a test can tell a file that has lost its last user
 * from one still needed. Calls are judged by their result and last error, and the deletions also
 * by which files remain. Paths come in two forms that must name the same folder: the host's, with
 * slashes, for the file checks, and the machine's, with backslashes, for the driver records.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/spool/winspool.h"
#include "platform/win32/base/module.h"
#include "platform/win32/base/sysinfo.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/file/drive.h"
#include "platform/win32/registry/machine.h"
#include "platform/win32/system/ansiinfo.h"
#include "testing/testmachine.h"

namespace {

namespace fs = std::filesystem;

class Drivers : public ::testing::Test {
 protected:
  void SetUp() override {
    KvMachineSetDirectories(Win(fMachine.Dir() + "/WINDOWS"),
                            Win(fMachine.Dir() + "/WINDOWS/system32"));
    // This is the folder that the first case of DriverFoldersByEnvironmentAndFamily expects for
    // the default NT environment under this system folder.
    fFolder = fMachine.Dir() + "/WINDOWS/system32/spool/drivers/w32x86";
    fs::create_directories(fFolder);
    // Real files are needed, since the tests tell deletion from mere unregistration by looking on
    // the disk.
    for (const char* f : {"a.dll", "shared.dll", "b.dll", "dep.dll"})
      std::ofstream(fFolder + "/" + f) << "x";
    const std::u16string w = Win(fFolder);
    KvDriverExtra a;
    // dep.dll belongs to A alone and shared.dll also to B, so removing A may take the first and
    // must leave the second.
    a.fDependentFiles = {u"dep.dll", u"shared.dll"};
    // One path fills all three file fields, so a driver's repeated mention of its own file must
    // not count as another user of it.
    KvAddPrinterDriver({u"A", w + u"\\a.dll", w + u"\\a.dll", w + u"\\a.dll"}, a);
    KvDriverExtra b;
    b.fDependentFiles = {u"shared.dll"};
    KvAddPrinterDriver({u"B", w + u"\\b.dll", w + u"\\b.dll", w + u"\\b.dll"}, b);
  }
  // Turns a host path into the machine's form: "/tmp/x/WINDOWS" becomes "\tmp\x\WINDOWS", with no
  // drive letter added.
  static std::u16string Win(const std::string& host) {
    std::u16string p = KvFromUtf8(host);
    for (char16_t& c : p)
      if (c == u'/') c = u'\\';
    return p;
  }
  KvFreshMachine fMachine;
  std::string fFolder;
};

TEST_F(Drivers, ExtendedDeletionTakesOnlyUnusedFiles) {
  KvPrinterSetup p;
  p.fName = u"P";
  p.fPort = u"LPT1:";
  p.fDriver = u"A";
  KvAddPrinter(p);
  // Printer P still names driver A, so the deletion is refused; the same call can succeed only
  // after KvDeletePrinter below.
  EXPECT_FALSE(DeletePrinterDriverExW(nullptr, nullptr, const_cast<LPWSTR>(u"A"),
                                      DPD_DELETE_UNUSED_FILES, 0));
  EXPECT_EQ(ERROR_PRINTER_DRIVER_IN_USE, GetLastError());
  ASSERT_TRUE(KvDeletePrinter(u"P"));
  // The spelled-out environment reaches the driver that was added without naming one.
  ASSERT_TRUE(DeletePrinterDriverExW(nullptr, const_cast<LPWSTR>(u"Windows NT x86"),
                                     const_cast<LPWSTR>(u"A"), DPD_DELETE_UNUSED_FILES, 0));
  EXPECT_FALSE(fs::exists(fFolder + "/a.dll"));
  EXPECT_FALSE(fs::exists(fFolder + "/dep.dll"));
  EXPECT_TRUE(fs::exists(fFolder + "/shared.dll"));  // driver B uses it
  // A is already gone, so a repeated deletion reports an unknown driver and not success.
  EXPECT_FALSE(DeletePrinterDriverExW(nullptr, nullptr, const_cast<LPWSTR>(u"A"), 0, 0));
  EXPECT_EQ(ERROR_UNKNOWN_PRINTER_DRIVER, GetLastError());
  // The plain deletion keeps the files.
  ASSERT_TRUE(DeletePrinterDriverA(nullptr, nullptr, const_cast<LPSTR>("b")));
  // The driver was added as "B" and deleted as "b", so the name matched without regard to case.
  EXPECT_TRUE(fs::exists(fFolder + "/b.dll"));
  // B no longer exists here, yet the error is about the environment, so the environment is checked
  // before the driver's name.
  EXPECT_FALSE(
      DeletePrinterDriverW(nullptr, const_cast<LPWSTR>(u"Windows IA64"), const_cast<LPWSTR>(u"B")));
  EXPECT_EQ(ERROR_INVALID_ENVIRONMENT, GetLastError());
}

TEST_F(Drivers, TheExtendedDeletionLeavesFilesOutsideTheDriverFolder) {
  // A host installs with its own library and a data file of the machine's
  // folder; the deletion once took them with the driver, the build's
  // library included.
  const std::string outside = fMachine.Dir() + "/host", near = fFolder + "-old";
  fs::create_directories(outside);
  // This path begins with the whole text of the driver folder's path ("w32x86-old" against
  // "w32x86"), so a plain prefix comparison would wrongly count it as inside.
  fs::create_directories(near);
  for (const std::string& f : {outside + "/libui.so", outside + "/data.kvd", near + "/c.dll"})
    std::ofstream(f) << "x";
  KvAddPrinterDriver(
      {u"C", u"kvdrvgfx", KvFromUtf8(outside + "/data.kvd"), KvFromUtf8(outside + "/libui.so")},
      {});
  KvDriverExtra extra;
  // The relative name climbs out of the driver folder and ends in the sibling, so it has to be
  // resolved before its place is judged.
  extra.fDependentFiles = {u"..\\w32x86-old\\c.dll"};
  extra.fHelpFile = Win(fFolder) + u"\\c.hlp";
  std::ofstream(fFolder + "/c.hlp") << "x";
  // D mixes the cases: c.dll lies in the sibling, a.dll is also used by A, and only c.hlp is both
  // inside the folder and unshared.
  KvAddPrinterDriver({u"D", u"kvdrvgfx", Win(near) + u"\\c.dll", Win(fFolder) + u"\\a.dll"}, extra);
  ASSERT_TRUE(DeletePrinterDriverExW(nullptr, nullptr, const_cast<LPWSTR>(u"C"),
                                     DPD_DELETE_UNUSED_FILES, 0));
  EXPECT_TRUE(fs::exists(outside + "/libui.so"));
  EXPECT_TRUE(fs::exists(outside + "/data.kvd"));
  ASSERT_TRUE(DeletePrinterDriverExW(nullptr, nullptr, const_cast<LPWSTR>(u"D"),
                                     DPD_DELETE_UNUSED_FILES, 0));
  EXPECT_FALSE(fs::exists(fFolder + "/c.hlp")) << "a file of the driver folder goes";
  EXPECT_TRUE(fs::exists(near + "/c.dll")) << "a folder that only starts alike is another";
  EXPECT_TRUE(fs::exists(fFolder + "/a.dll")) << "driver A still names it";
}

TEST_F(Drivers, SpoolerModuleExportsTheExtendedDeletion) {
  for (bool with : {true, false}) {
    KvRegisterSpoolerModule(with);
    HMODULE m = LoadLibraryW(u"winspool.drv");
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(with, GetProcAddress(m, "DeletePrinterDriverExW") != nullptr);
    FreeLibrary(m);
  }
  // The loop ends with the export left out, so it is put back.
  KvRegisterSpoolerModule(true);
}

TEST_F(Drivers, DriverFoldersByEnvironmentAndFamily) {
  struct Case {
    DWORD platform;
    const char* system;
    const char16_t* environment;
    const char* folder;
  };
  // Without an environment the system family decides: NT gives its w32x86 folder and 9x the system
  // folder itself. A named environment gets its own subfolder on either family, whatever its case.
  const Case cases[] = {
      {VER_PLATFORM_WIN32_NT, "/system32", nullptr, "/system32/spool/drivers/w32x86"},
      {VER_PLATFORM_WIN32_NT, "/system32", u"Windows 4.0", "/system32/spool/drivers/win40"},
      {VER_PLATFORM_WIN32_WINDOWS, "/SYSTEM", nullptr, "/SYSTEM"},
      {VER_PLATFORM_WIN32_WINDOWS, "/SYSTEM", u"windows nt x86", "/SYSTEM/spool/drivers/w32x86"},
  };
  const std::string w = fMachine.Dir() + "/WINDOWS";
  for (const Case& c : cases) {
    KvMachineSetVersion(c.platform, 4, 10, 1);
    KvMachineSetDirectories(Win(w), Win(w + c.system));
    DWORD needed = 0;
    LPWSTR env = const_cast<LPWSTR>(c.environment);
    // The sizing call fails but still stores the byte count in needed, which the second call
    // relies on.
    EXPECT_FALSE(GetPrinterDriverDirectoryW(nullptr, env, 1, nullptr, 0, &needed));
    EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, GetLastError());
    std::vector<BYTE> buffer(needed);
    ASSERT_TRUE(GetPrinterDriverDirectoryW(nullptr, env, 1, buffer.data(), needed, &needed));
    EXPECT_EQ(Win(w + c.folder), KvWide(reinterpret_cast<LPWSTR>(buffer.data())));
  }
}

TEST_F(Drivers, PrintersAndConnectionsGo) {
  KvPrinterSetup p;
  p.fName = u"P";
  p.fPort = u"USB001";
  p.fDriver = u"A";
  KvAddPrinter(p);
  HANDLE h = nullptr;
  // Null defaults give a handle with the right to use the printer only, so DeletePrinter needs the
  // second, full-access handle.
  ASSERT_TRUE(OpenPrinterA(const_cast<LPSTR>("P"), &h, nullptr));
  EXPECT_FALSE(DeletePrinter(h));  // opened for use only
  EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
  ClosePrinter(h);
  PRINTER_DEFAULTSA all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  ASSERT_TRUE(OpenPrinterA(const_cast<LPSTR>("P"), &h, &all));
  EXPECT_TRUE(DeletePrinter(h));
  ClosePrinter(h);
  HANDLE again = nullptr;
  EXPECT_FALSE(OpenPrinterW(const_cast<LPWSTR>(u"P"), &again, nullptr));
  KvAddPrinterConnection(u"\\\\srv\\P", u"A");
  EXPECT_FALSE(DeletePrinterConnectionW(const_cast<LPWSTR>(u"\\\\srv\\Q")));
  EXPECT_EQ(ERROR_INVALID_PRINTER_NAME, GetLastError());
  // The connection was added as "\\srv\P", so this match ignores case in both the server and the
  // printer.
  EXPECT_TRUE(DeletePrinterConnectionA(const_cast<LPSTR>("\\\\SRV\\p")));
  DWORD needed = 0, n = 0;
  // With nothing to list, a null buffer of size 0 is enough and the call succeeds.
  EXPECT_TRUE(EnumPrintersW(PRINTER_ENUM_CONNECTIONS, nullptr, 2, nullptr, 0, &needed, &n));
  EXPECT_EQ(0u, n);
}

}  // namespace
