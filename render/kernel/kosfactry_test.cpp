/*
 * Runs the kernel factory against a simulated printer machine and graphics engine. Values written
 * through the factory are checked in the simulated registry or read back, and some cross over to
 * the user-mode factory to show that both agree on the stored form. The engine's state and the
 * registered factory are shared by the whole process, so the fixture resets both around each test.
 * The two tests that touch files also start and stop the kernel runtime, and remove their spool
 * folder before stopping it.
 */
#include "render/kernel/kosfactry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

#include "driverui/os/osfactry.h"
#include "driverui/server/prtbase.h"
#include "framework/object/persist/glock.h"
#include "framework/pipeline/store/massstoragefontfile.h"
#include "framework/pipeline/text/devicefontlist.h"
#include "platform/ddi/ddistate.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/machine.h"
#include "render/kernel/kmruntime.h"
#include "testing/kerneldevice.h"
#include "testing/massstoragetest.h"
#include "testing/testsupport.h"

namespace {

// Where the simulated printer's data lands. Reading it directly lets the tests see the stored
// chunks without going through the factory's own reader.
const char16_t kData[] =
    u"HKEY_LOCAL_"
    u"MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Corvid\\PrinterDriverData";

using TestDevice = KernelTestDevice;

// The bytes repeat only after 256 steps, and a chunk is 248 long, so neighbouring chunks differ:
// chunk 0 starts with 5 and chunk 1 with 157. Chunks joined in the wrong order would show.
std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 13 + 5);
  return v;
}

// Owns the printer machine, an admin handle to its printer and a device on that handle. The
// factory pointer is only borrowed, since the factory belongs to the process.
class KernelFactory : public ::testing::Test {
 protected:
  void SetUp() override {
    kvddi::ResetEngine();
    fHandle = fMachine.OpenAdmin();
    fDevice = std::make_unique<TestDevice>(fHandle);
    // The cast holds only because TearDown destroys the factory each time: an instance left
    // registered would be handed back here instead of a new one.
    fFactory = static_cast<GKernelOSFactory*>(CreateKernelOSFactory());
  }
  // The device goes before the handle it was built on. Destroying the factory also drops its bias,
  // seed and codec mode, so none of them reaches the next test.
  void TearDown() override {
    fDevice.reset();
    DestroyOSFactory();
    ClosePrinter(fHandle);
    kvddi::ResetEngine();
  }
  uint32_t StoredCount() {
    KvRegValue v;
    // Looks at the low byte of the little-endian count only, which is enough for the counts up to
    // 3 used here. A missing value, or one that is not four bytes, reads as 0.
    return KvMachineGetValue(kData, u"Pool", &v) && v.fData.size() == 4 ? v.fData[0] : 0;
  }
  PrinterMachine fMachine;
  HANDLE fHandle = nullptr;
  std::unique_ptr<TestDevice> fDevice;
  GKernelOSFactory* fFactory = nullptr;
};

TEST_F(KernelFactory, ChunkedValuesSplitIntoChunksOf248) {
  struct Case {
    size_t length;
    uint32_t count;
    std::vector<size_t> chunks;
  } cases[] = {{0, 1, {0}}, {248, 2, {248, 0}}, {600, 3, {248, 248, 104}}, {100, 1, {100}}};
  for (const Case& c : cases) {
    std::vector<uint8_t> value = Pattern(c.length);
    ASSERT_EQ(1, fFactory->WriteChunkedValue(fDevice.get(), u"Pool", value.data(),
                                             static_cast<uint32_t>(value.size())));
    EXPECT_EQ(c.count, StoredCount());
    for (size_t i = 0; i < c.chunks.size(); ++i) {
      KvRegValue v;
      // Builds the one-digit chunk index by hand, which works up to index 9.
      std::u16string name = u"Pool:" + std::u16string(1, static_cast<char16_t>(u'0' + i));
      ASSERT_TRUE(KvMachineGetValue(kData, name, &v));
      EXPECT_EQ(c.chunks[i], v.fData.size()) << c.length << " chunk " << i;
    }
    // The reader wants room for count full chunks even when the last is short, so the 100-byte
    // value still needs 248 bytes here. The true length comes back separately.
    std::vector<uint8_t> back(c.count * 248);
    uint32_t length = 0;
    ASSERT_EQ(1, fFactory->ReadChunkedValue(fDevice.get(), u"Pool", back.data(),
                                            static_cast<uint32_t>(back.size()), &length));
    back.resize(length);
    EXPECT_EQ(value, back);
  }
  // The last write (100 bytes) left the 600-byte value's chunks 1 and 2.
  KvRegValue stale;
  EXPECT_TRUE(KvMachineGetValue(kData, u"Pool:2", &stale));
  uint32_t needed = 0;
  // Without a buffer the call only reports the room needed: 1 chunk times 248, not the 100 bytes
  // stored.
  EXPECT_EQ(1, fFactory->ReadChunkedValue(fDevice.get(), u"Pool", nullptr, 0, &needed));
  EXPECT_EQ(248u, needed);
  // One byte short of the full chunk is refused although the value has just 100 bytes, and the
  // size needed is still reported.
  std::vector<uint8_t> small(247);
  EXPECT_EQ(0, fFactory->ReadChunkedValue(fDevice.get(), u"Pool", small.data(), 247, &needed));
  EXPECT_EQ(248u, needed);
}

TEST_F(KernelFactory, ACountNoValueCanHaveReadsAsNothing) {
  fFactory->WritePrinterDword(fDevice.get(), u"Pool", 0xFFFFFFFF);
  uint32_t needed = 7;
  // 0xFFFFFFFF chunks of 248 bytes do not fit a 32-bit length, so the read stops before it touches
  // the output, and the 7 stays.
  EXPECT_EQ(0, fFactory->ReadChunkedValue(fDevice.get(), u"Pool", nullptr, 0, &needed));
  EXPECT_EQ(7u, needed);
  // A missing chunk fails the read.
  fFactory->WritePrinterDword(fDevice.get(), u"Pool", 3);
  // The buffer has room for all 3 chunks, so the failure can only come from the chunks, none of
  // which this test has written.
  std::vector<uint8_t> buffer(3 * 248);
  EXPECT_EQ(0, fFactory->ReadChunkedValue(fDevice.get(), u"Pool", buffer.data(), 744, &needed));
}

TEST_F(KernelFactory, ReadsWhatTheUserModeFactoryWrote) {
  GNTServices user;
  FakePrinterObject store(u"Corvid", u"Corvid 4400", fHandle);
  // 777 bytes are three full chunks and one of 33, which makes 4 chunks and explains the 992-byte
  // buffer below.
  std::vector<uint8_t> value = Pattern(777);
  ASSERT_EQ(1, user.WriteChunkedValue(&store, u"Pool", value.data(), 777));
  ASSERT_EQ(1, user.WritePrinterString(&store, u"Text", u"Kelvane"));
  // Four different bytes, so a reader with the wrong byte order would get another number.
  ASSERT_EQ(1, user.WritePrinterDword(&store, u"Word", 0x01020304));
  std::vector<uint8_t> back(4 * 248);
  uint32_t length = 0;
  ASSERT_EQ(1, fFactory->ReadChunkedValue(fDevice.get(), u"Pool", back.data(), 992, &length));
  back.resize(length);
  EXPECT_EQ(value, back);
  EXPECT_EQ(RWWString(u"Kelvane"),
            fFactory->ReadPrinterString(fDevice.get(), u"Text", RWWString()));
  EXPECT_EQ(0x01020304u, fFactory->ReadPrinterDword(fDevice.get(), u"Word", 9));
  // And back: the kernel's string has no terminating null, and the user
  // factory reads it whole.
  ASSERT_EQ(1, fFactory->WritePrinterString(fDevice.get(), u"Back", u"Corvid"));
  EXPECT_EQ(RWWString(u"Corvid"), user.ReadPrinterString(&store, u"Back", RWWString()));
}

TEST_F(KernelFactory, WrongTypesAndMissingDevicesAnswerTheDefault) {
  fFactory->WritePrinterString(fDevice.get(), u"Word", u"text");
  // The value exists but holds a string, so the number asked for is the fallback.
  EXPECT_EQ(5u, fFactory->ReadPrinterDword(fDevice.get(), u"Word", 5));
  EXPECT_EQ(RWWString(u"d"), fFactory->ReadPrinterString(fDevice.get(), u"None", RWWString(u"d")));
  // This store is given a printer handle, yet the kernel calls do not use it: PrinterHandleOf asks
  // only the store's device for one.
  FakePrinterObject noDevice(u"Corvid", u"Corvid 4400", fHandle);
  EXPECT_EQ(0, fFactory->WritePrinterDword(&noDevice, u"Word", 1));
  EXPECT_EQ(6u, fFactory->ReadPrinterDword(&noDevice, u"Word", 6));
  EXPECT_EQ(0, fFactory->WriteChunkedValue(&noDevice, u"Pool", "x", 1));
  // The registry is out of reach.
  EXPECT_EQ(7u, fFactory->ReadMachineDword(u"SOFTWARE", u"x", 7));
  EXPECT_EQ(0, fFactory->MachineKeyExists(u"SOFTWARE"));
}

// The cases cross a leap day, a common February, the two century rules (1900 and 2000), the year's
// end both ways and a month of 30 days, and end with a bias of zero that must change nothing.
TEST_F(KernelFactory, TimesMoveByTheBiasAcrossDaysAndYears) {
  struct Case {
    ENG_TIME_FIELDS now;
    int16_t bias;
    uint16_t year, month, day, hour, minute;
  } cases[] = {
      {{2024, 3, 1, 0, 30, 5, 0, 5}, -90, 2024, 2, 29, 23, 0},
      {{2023, 3, 1, 0, 30, 5, 0, 3}, -90, 2023, 2, 28, 23, 0},
      {{1900, 3, 1, 0, 30, 5, 0, 4}, -90, 1900, 2, 28, 23, 0},
      {{2000, 3, 1, 0, 30, 5, 0, 3}, -90, 2000, 2, 29, 23, 0},
      {{2024, 12, 31, 23, 30, 0, 0, 2}, 60, 2025, 1, 1, 0, 30},
      {{2024, 1, 1, 0, 10, 0, 0, 1}, -20, 2023, 12, 31, 23, 50},
      {{2024, 4, 30, 22, 0, 0, 0, 2}, 150, 2024, 5, 1, 0, 30},
      {{2024, 6, 15, 12, 0, 0, 0, 6}, 0, 2024, 6, 15, 12, 0},
  };
  for (const Case& c : cases) {
    kvddi::SetLocalTime(c.now);
    // The bias stays in the factory between cases, so each case sets its own.
    fFactory->SetTimeZoneBias(c.bias);
    OsDateTime local{}, shifted{};
    int32_t bias = 0;
    ASSERT_EQ(1, fFactory->GetTimes(&local, &shifted, &bias));
    EXPECT_EQ(c.bias, bias);
    EXPECT_EQ(c.now.usHour, local.hour);
    EXPECT_EQ(c.now.usWeekday, shifted.dayOfWeek);  // not moved
    // GetTimes does not assign this field; it is 0 because the record starts out cleared.
    EXPECT_EQ(0, shifted.zero);
    EXPECT_EQ(c.year, shifted.year) << c.now.usYear << "-" << c.now.usMonth << "-" << c.now.usDay;
    EXPECT_EQ(c.month, shifted.month);
    EXPECT_EQ(c.day, shifted.day);
    EXPECT_EQ(c.hour, shifted.hour);
    EXPECT_EQ(c.minute, shifted.minute);
  }
}

TEST_F(KernelFactory, VersionRandomAndFolders) {
  OsVersionRecord version{};
  // 0x20000 and 0x30000 lie on the two sides of the limit in GetOsVersion, the second exactly on
  // it.
  fFactory->SetEngineVersion(0x20000);
  fFactory->GetOsVersion(&version);
  EXPECT_EQ(11u, version.platform);
  EXPECT_EQ(0x40000u, version.version);
  EXPECT_EQ(0x20000u, version.build);
  fFactory->SetEngineVersion(0x30000);
  fFactory->GetOsVersion(&version);
  EXPECT_EQ(0x50000u, version.version);

  // The linear congruence of the seed, bits 16 to 30.
  kvddi::SetLocalTime({2024, 6, 15, 12, 34, 56, 789, 6});
  fFactory->SeedRandom();
  uint32_t seed = (15u << 27) | (12u << 22) | (34u << 16) | (56u << 10) | 789u;
  // Several draws show that each one starts from the seed the last one left.
  for (int i = 0; i < 3; ++i) {
    seed = seed * 22695477u + 1u;
    EXPECT_EQ(static_cast<int32_t>((seed >> 16) & 0x7FFF), fFactory->Random());
  }

  // The host folders of the kernel's names, which the spool files' host
  // calls open.
  auto host = [](const char16_t* kernel) {
    // Expected folders go through the same conversion as the factory's answer, so the comparisons
    // check which folder is chosen. The leading slash checked below shows that the answer is a
    // host path.
    return RWWString(KvFromUtf8(kvddi::HostPath(kernel)).c_str());
  };
  const RWWString spool = host(u"\\SystemRoot\\System32\\Spool\\Printers");
  // No folder has been stored yet, so this is the default.
  EXPECT_EQ(spool, fFactory->GetTempDirectory(fDevice.get()));
  EXPECT_EQ(spool.str()[0], u'/');
  struct Folder {
    const char16_t* stored;
    bool kept;
  } folders[] = {{u"\\SystemRoot\\Temp", true},
                 {u"\\SystemRoot\\..\\etc", false},
                 {u"C:\\Temp", false},
                 {u"..", false},
                 {u"\\SystemRoot\\a..b", true}};
  // "C:\Temp" and ".." fail for want of a leading backslash, and "\SystemRoot\..\etc" for its
  // middle component. Two dots inside a longer name, as in "a..b", are allowed.
  for (const Folder& f : folders) {
    fFactory->WritePrinterString(fDevice.get(), u"TempDirectoryLocation", f.stored);
    EXPECT_EQ(f.kept ? host(f.stored) : spool, fFactory->GetTempDirectory(fDevice.get()));
  }
}

TEST_F(KernelFactory, FilesAreCreatedExclusively) {
  StartKernelRuntime();
  // Fetched again because the runtime has been started since SetUp; the call answers whichever
  // factory is registered now.
  fFactory = static_cast<GKernelOSFactory*>(CreateKernelOSFactory());
  std::string dir = kvddi::SystemRootFolder() + "/System32/Spool/Printers";
  const RWWString folder(u"\\SystemRoot\\System32\\Spool\\Printers");
  // A create argument of 1 claims the name on disk, which is why the file exists right after.
  RWWString name = fFactory->MakeUniqueFileName(folder, RWWString(u"kv&&&&.tmp"), 1);
  ASSERT_FALSE(name.isNull());
  // The 11 characters are the separator and the ten of "kv&&&&.tmp": the marks are replaced one
  // for one.
  EXPECT_EQ(folder.str().size() + 11, name.str().size());
  EXPECT_EQ(1, fFactory->FileExists(name));
  EXPECT_EQ(0, fFactory->CreateEmptyFile(name));  // never taken over
  RWWString other = folder + RWWString(u"\\other.tmp");
  EXPECT_EQ(0, fFactory->FileExists(other));
  EXPECT_EQ(1, fFactory->CreateEmptyFile(other));
  EXPECT_EQ(1, fFactory->FileExists(other));
  std::filesystem::remove_all(dir);
  StopKernelRuntime();
}

// The renderer reads a device's font directory through its own file layer.
TEST_F(KernelFactory, MassStorageFontDirectoryReadsThroughKernelFiles) {
  StartKernelRuntime();
  fFactory = static_cast<GKernelOSFactory*>(CreateKernelOSFactory());
  std::string dir = kvddi::SystemRootFolder() + "/System32/Spool/Printers";
  // The host stream below does not create folders, so the spool folder must be there first.
  std::filesystem::create_directories(dir);
  mstest::FontRecord font;
  font.name = "Kernel Sans";
  font.codes = {5, 6};
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // the reader opens it.
  std::ofstream(dir + "/flash.dir", std::ios::binary) << mstest::FontDirectory(4, {font, font});
  fFactory->WritePrinterString(fDevice.get(), u"FlashFonts1",
                               u"\\SystemRoot\\System32\\Spool\\Printers\\flash.dir");
  {
    // The inner block destroys the reader and the list before the folder is removed and the
    // runtime stops.
    GMassStorageFontReader reader(4, fDevice.get());
    uint32_t key = 0;
    ASSERT_NE(nullptr, reader.Open(&key));
    std::unique_ptr<GDeviceFontList> list(reader.BuildFontList());
    ASSERT_TRUE(list);
    EXPECT_EQ(418u, list->GetKey());
    EXPECT_EQ(4u, list->GetStamp());
    ASSERT_EQ(2u, list->GetCount());
    GDeviceFontDescription d;
    list->GetFontAt(1, d);
    EXPECT_EQ("Kernel Sans", d.GetTypeface().str());
    EXPECT_EQ((std::vector<uint32_t>{3, 53, 16}), d.GetSymbolSets());
  }
  std::filesystem::remove_all(dir);
  StopKernelRuntime();
}

TEST_F(KernelFactory, PrinterKeyTakesItsNamesFromTheEngine) {
  // The given name differs from the printer's real one, so the checks show that the engine's name
  // replaces it. The flags pass through unchanged.
  GPrinterKey key = MakeKernelPrinterKey(fHandle, RWWString(u"given"), 0x1234);
  EXPECT_EQ(RWWString(u"Corvid"), key.GetPrinterName());
  EXPECT_EQ(RWWString(u"Corvid 4400"), key.GetDriverName());
  EXPECT_EQ(RWWString(u"USB001"), key.GetPortName());
  EXPECT_EQ(0x1234u, key.GetFlags());
  // A null handle skips the engine query: the given name stays and the driver name is left empty.
  GPrinterKey none = MakeKernelPrinterKey(nullptr, RWWString(u"given"), 1);
  EXPECT_EQ(RWWString(u"given"), none.GetPrinterName());
  EXPECT_TRUE(none.GetDriverName().isNull() || none.GetDriverName().str().empty());
}

TEST_F(KernelFactory, LocksAreEngineSemaphores) {
  GLock* slot = nullptr;
  fFactory->EnsureLock(&slot);
  ASSERT_NE(nullptr, slot);
  GLock* same = slot;
  // A filled slot is left as it is, so the pointer must not change.
  fFactory->EnsureLock(&slot);
  EXPECT_EQ(same, slot);
  EXPECT_EQ(0, slot->Acquire());
  EXPECT_EQ(0, slot->Acquire());  // recursive, as the engine's
  EXPECT_EQ(0, slot->Release());
  EXPECT_EQ(0, slot->Release());
  // EnsureLock keeps no hold on the lock it makes; the owner of the slot deletes it.
  delete slot;
  EXPECT_EQ(nullptr, fFactory->CreatePrinterUI(nullptr));
  // This test sets no makers, so the device slot has nothing to call and answers null.
  EXPECT_EQ(nullptr, fFactory->CreateDevice(nullptr));
}

}  // namespace
