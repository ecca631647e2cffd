/*
 * Runs the OS factory's service layer against a simulated machine whose clock, registry, printers
 * and modules the tests fill in, and then checks the semaphore lock and the mini installer hook.
 * Tests that need only the service layer build a GNTServices of their own. The installer and
 * converter tests use the process-wide instance from GNTOSFactory::Create and end with
 * DestroyOSFactory, so that the next test starts without one. Environment variables and registered
 * modules also outlast a test and are removed by the test that set them.
 */
#include "driverui/os/osfactry.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "driverui/server/libhold.h"
#include "driverui/server/minihook.h"
#include "driverui/server/semlock.h"
#include "framework/object/os/glocaleinfo.h"
#include "framework/object/os/gprinterdataaccessor.h"
#include "framework/object/os/unicode.h"
#include "framework/object/persist/composite.h"
#include "platform/win32/base/module.h"
#include "platform/win32/base/sysinfo.h"
#include "platform/win32/registry/machine.h"
#include "testing/testsupport.h"

namespace {

TEST(OSFactory, ShiftedTimeCrossesTheLeapDay) {
  KvFreshMachine machine;
  GNTServices f;
  // SYSTEMTIME puts the day of the week before the day, so this is Monday 1 March 2004, 00:30:15.
  // Ninety minutes earlier is 23:00 on 29 February.
  SYSTEMTIME local{2004, 3, 1, 1, 0, 30, 15, 0};
  KvMachineSetLocalTime(&local);
  f.SetTimeZoneBias(-90);
  OsDateTime now{}, shifted{};
  int32_t bias = 0;
  ASSERT_EQ(1, f.GetTimes(&now, &shifted, &bias));
  EXPECT_EQ(-90, bias);
  // OsDateTime has the day third and the day of the week last, unlike SYSTEMTIME; only the day is
  // compared.
  EXPECT_EQ((OsDateTime{2004, 3, 1, 0, 30, 15, 0, 1}.day), now.day);
  EXPECT_EQ(2004, shifted.year);
  EXPECT_EQ(2, shifted.month);
  EXPECT_EQ(29, shifted.day);
  EXPECT_EQ(23, shifted.hour);
  EXPECT_EQ(0, shifted.minute);
  // Friday 31 December 1999, 23:50. Fifteen minutes more gives minute 65, which carries through
  // hour, day, month and year to 00:05 on 1 January 2000.
  SYSTEMTIME eve{1999, 12, 5, 31, 23, 50, 0, 0};
  KvMachineSetLocalTime(&eve);
  f.SetTimeZoneBias(15);
  ASSERT_EQ(1, f.GetTimes(&now, &shifted, &bias));
  EXPECT_EQ(2000, shifted.year);
  EXPECT_EQ(1, shifted.month);
  EXPECT_EQ(1, shifted.day);
  EXPECT_EQ(5, shifted.minute);
}

TEST(OSFactory, LocaleDefaultsAndDecimalLocale) {
  KvFreshMachine machine;
  GNTServices f;
  std::unique_ptr<GLocaleInfo> info(f.CreateLocaleInfo());
  GLocaleInfo defaults;
  // The fresh registry has no International key, so the object must come back with its defaults.
  EXPECT_TRUE(info->IsEqualTo(&defaults));
  KvMachineSetString(u"HKEY_CURRENT_USER\\Control Panel\\International", u"Locale", u"00000409");
  KvMachineSetString(u"HKEY_CURRENT_USER\\Control Panel\\International", u"sCountry", u"Canada");
  KvMachineSetDword(u"HKEY_CURRENT_USER\\Control Panel\\International", u"iMeasure",
                    0);  // not text: default
  info.reset(f.CreateLocaleInfo());
  // The digits are read as decimal; a hexadecimal reading would give 1033.
  EXPECT_EQ(409, info->GetNumber(GLocaleInfo::kLocale));
  EXPECT_EQ(RWCString("Canada"), info->GetText(GLocaleInfo::kSCountry));
  // The 1 is the default: the stored 0 is a DWORD and is skipped.
  EXPECT_EQ(1, info->GetNumber(GLocaleInfo::kIMeasure));
}

TEST(OSFactory, TempDirectoryFallbacks) {
  PrinterMachine machine;
  GNTServices f;
  // Passes an open handle because WritePrinterString does not open the printer by name and would
  // answer 0 without one.
  FakePrinterObject store(u"Corvid", u"Corvid 4400", machine.OpenAdmin());
  ::unsetenv("TMP");
  ::unsetenv("TEMP");
  EXPECT_EQ(RWWString(u"\\SystemRoot\\System32\\Spool\\Printers"), f.GetTempDirectory(&store));
  ::setenv("TEMP", "/t2", 1);
  EXPECT_EQ(RWWString(u"/t2"), f.GetTempDirectory(&store));
  ::setenv("TMP", "", 1);
  // TEMP is still "/t2" here, so this shows that an empty TMP wins over it.
  EXPECT_EQ(RWWString(u""), f.GetTempDirectory(&store));
  // The printer's own setting must now win over both variables.
  ASSERT_EQ(1, f.WritePrinterString(&store, u"TempDirectoryLocation", u"/spool"));
  EXPECT_EQ(RWWString(u"/spool"), f.GetTempDirectory(&store));
  ::unsetenv("TMP");
  ::unsetenv("TEMP");
  // The handle was opened by this test, so it is closed here.
  ClosePrinter(store.fHandle);
}

TEST(OSFactory, UniqueNamesAreCreatedExclusively) {
  GNTServices f;
  // The process id keeps test runs at the same time out of each other's folder, and the removal
  // clears what an earlier run with the same id left.
  auto dir = std::filesystem::temp_directory_path() / ("kvunique-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  RWWString folder(std::u16string(dir.u16string()));
  RWWString a = f.MakeUniqueFileName(folder, RWWString(), 1);
  ASSERT_FALSE(a.isNull());
  EXPECT_EQ(1, f.FileExists(a));
  EXPECT_EQ(folder.length() + 13, a.length());  // separator and "&&&&&&&&.&&&"
  // A template without "&" names one file: the second request cannot have it.
  RWWString b = f.MakeUniqueFileName(folder, RWWString(u"fixed.tmp"), 1);
  EXPECT_FALSE(b.isNull());
  EXPECT_TRUE(f.MakeUniqueFileName(folder, RWWString(u"fixed.tmp"), 1).isNull());
  // A missing folder fails for a reason other than a taken name, and the search must end with a
  // null name.
  EXPECT_TRUE(f.MakeUniqueFileName(RWWString(u"/nonexistent/kv"), RWWString(), 1).isNull());
  std::filesystem::remove_all(dir);
}

TEST(OSFactory, PrinterDataAndObjectStore) {
  PrinterMachine machine;
  GNTServices f;
  FakePrinterObject store(u"Corvid", u"Corvid 4400");
  EXPECT_EQ(255u, f.ReadPrinterDword(&store, u"PassThrough", 255));
  ASSERT_EQ(1, f.WritePrinterDword(&store, u"PassThrough", 3));
  EXPECT_EQ(3u, f.ReadPrinterDword(&store, u"PassThrough", 255));
  ASSERT_EQ(1, f.WriteChunkedValue(&store, u"Odd", "abc", 3));
  // The first chunk is stored under the name with ":0" added. Its type is not REG_DWORD, so the
  // caller's 9 comes back.
  EXPECT_EQ(9u, f.ReadPrinterDword(&store, u"Odd:0", 9));  // binary of 3 bytes: the default
  EXPECT_EQ(1, f.DeletePrinterDataValue(&store, u"PassThrough"));
  // The value is already gone, so the second delete reports failure.
  EXPECT_EQ(0, f.DeletePrinterDataValue(&store, u"PassThrough"));

  // Empty text is refused and nothing is written.
  EXPECT_EQ(0, f.WritePrinterKeyString(&store, u"Sub", u"Name", u""));
  ASSERT_EQ(1, f.WritePrinterKeyString(&store, u"Sub", u"Name", u"text"));
  EXPECT_EQ(RWWString(u"text"),
            f.ReadPrinterKeyString(&store, u"Sub", u"Name", RWWString(u"none")));

  uint32_t key = 42;
  MPersistentComposite object(&key);
  uint32_t childKey = 7;
  object.AddChild(new MPersistentComposite(&childKey));
  GPrinterDataAccessor accessor(&store, &f);
  ASSERT_EQ(1, accessor.SaveObjectByNumber(42, &object));
  // Looks in the registry itself to show that number 42 is stored under the decimal name "42".
  EXPECT_TRUE(KvMachineGetValue(
      u"HKEY_LOCAL_"
      u"MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Corvid\\PrinterDriverData",
      u"42", nullptr));
  std::unique_ptr<MPersistentObject> back(accessor.LoadObjectByNumber(42, 0));
  ASSERT_NE(nullptr, back);
  EXPECT_EQ(42u, back->GetKey());
  // Passes if the object has one direct child or if its node count is at least 2, the parent and
  // its child.
  EXPECT_EQ(1u, back->Count() == 1 ? 1u : back->NodeCount() >= 2 ? 1u : 0u);
  ASSERT_EQ(1, f.SaveObjectByName(&store, u"OPKBinPool", &object));
  back.reset(f.LoadObjectByName(&store, u"OPKBinPool", 0));
  ASSERT_NE(nullptr, back);
  // The field starts at 0xFFFF, so 0 shows that the mode was read and that the configuration gave
  // none.
  EXPECT_EQ(0, f.GetCodecMode());
  EXPECT_EQ(nullptr, f.LoadObjectByName(&store, u"Missing", 0));
}

TEST(OSFactory, ModuleDirectoryAndLocks) {
  GNTServices f;
  KvRegisterModule(u"C:\\Drivers\\kvdrvui.dll", {});
  HMODULE m = LoadLibraryW(u"kvdrvui.dll");
  // Must come before GetModuleDirectory, which keeps its first answer.
  f.SetModuleHandle(m);
  EXPECT_EQ(RWWString(u"C:\\Drivers"), f.GetModuleDirectory());
  FreeLibrary(m);
  KvUnregisterModule(u"C:\\Drivers\\kvdrvui.dll");

  GLock* slot = nullptr;
  f.EnsureLock(&slot);
  GLock* first = slot;
  ASSERT_NE(nullptr, first);
  // A filled slot must be left alone, or users of the first lock would no longer exclude users of
  // the second.
  f.EnsureLock(&slot);
  EXPECT_EQ(first, slot);
  // The lock belongs to whoever owns the slot; the factory keeps no pointer to it.
  delete slot;
  EXPECT_EQ(92, f.GetPathSeparator());
  EXPECT_EQ(RWWString(u"&&&&&&&&.&&&"), f.GetNameTemplate());
  EXPECT_EQ(0, f.AskYesNo());
  EXPECT_EQ(-1, f.QueryValue32());
}

TEST(SemaphoreLock, SecondAcquireWaitsForRelease) {
  GSemaphoreLock lock;
  ASSERT_EQ(0, lock.Acquire());
  std::atomic<bool> entered{false};
  std::thread other([&] {
    lock.Acquire();
    entered = true;
    lock.Release();
  });
  // Gives the other thread time to reach Acquire. If it is slow to start, the check below still
  // holds, so a busy machine cannot make the test fail.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(entered.load());
  EXPECT_EQ(0, lock.Release());
  other.join();
  EXPECT_TRUE(entered.load());
  // Both holders have released, so the count is full and one more release is refused.
  EXPECT_EQ(-2, lock.Release());  // past the maximum count
}

int32_t sInitCalls = 0;
// Counts its calls and answers 0 through the comma operator, so the test can tell how often the
// library was started.
int32_t Init(void*, uint32_t, uint32_t) { return ++sInitCalls, 0; }
int32_t Kill(void*, uint32_t, uint32_t) { return 0; }

// The three blocks depend on their order: the first leaves the request value at 0, which the
// second needs in order to see no start, and the third sets it to 1 to ask again.
TEST(MiniInstaller, StartsOnUpdateRequestOnly) {
  PrinterMachine machine;
  GNTOSFactory::Create();
  KvRegisterModule(u"C:\\Drivers\\kvdrvui.dll", {});
  KvRegisterModule(u"C:\\Drivers\\kvminisetup.DLL",
                   {{"InitializeMiniInstaller", reinterpret_cast<FARPROC>(&Init)},
                    {"KillMiniInstaller", reinterpret_cast<FARPROC>(&Kill)}});
  HMODULE self = LoadLibraryW(u"kvdrvui.dll");
  GOSFactory::Instance()->SetModuleHandle(self);
  const char16_t kData[] =
      u"HKEY_LOCAL_"
      u"MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Corvid\\PrinterDriverData";
  {
    // Absent: the value becomes 0 and the library starts once.
    MiniInstallerHook hook(RWWString(u"Corvid"), nullptr);
    hook.StartIfRequested();
    EXPECT_EQ(1, hook.IsLoaded());
    EXPECT_EQ(1, sInitCalls);
    KvRegValue v;
    ASSERT_TRUE(KvMachineGetValue(kData, u"KvrdbUpdateRequest", &v));
    EXPECT_EQ(0, v.fData[0]);
    EXPECT_EQ(1, KvModuleLoadCount(u"kvminisetup.DLL"));
  }
  // Leaving the block destroyed the hook, which must have released the library.
  EXPECT_EQ(0, KvModuleLoadCount(u"kvminisetup.DLL"));
  {
    MiniInstallerHook hook(RWWString(u"Corvid"), nullptr);  // value 0: not started
    hook.StartIfRequested();
    EXPECT_EQ(0, hook.IsLoaded());
    // Still 1 from the first block, so Init was not called again.
    EXPECT_EQ(1, sInitCalls);
  }
  KvMachineSetDword(kData, u"KvrdbUpdateRequest", 1);
  {
    MiniInstallerHook hook(RWWString(u"Corvid"), nullptr);
    hook.StartIfRequested();
    EXPECT_EQ(1, hook.IsLoaded());
    EXPECT_EQ(0, hook.Kill());
    // The library was already shut down by the first Kill, so the second one reports -1.
    EXPECT_EQ(-1, hook.Kill());
  }
  FreeLibrary(self);
  KvUnregisterModule(u"C:\\Drivers\\kvminisetup.DLL");
  KvUnregisterModule(u"C:\\Drivers\\kvdrvui.dll");
  DestroyOSFactory();
}

// The factory's CreateCodePageConverter answers null, and the global getter must pass that on;
// destroying a converter that was never made must also work.
TEST(CodePageConverter, TheUserInterfaceFactoryMakesNone) {
  GNTOSFactory::Create();
  EXPECT_EQ(nullptr, GetCodePageConverter());
  DestroyCodePageConverter();
  DestroyOSFactory();
}

}  // namespace
