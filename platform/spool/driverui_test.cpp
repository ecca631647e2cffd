// The spooler's printer record written back, level-2 forms, and the calls
// into a driver's configuration file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/spool/winddiui.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/module.h"
#include "platform/win32/registry/machine.h"
#include "support/lebytes.h"

namespace {

// Each test starts from a reset machine with one driver whose configuration file is only a path.
// Whether a library answers at that path, and with which entries, is up to the test, which
// registers a module there or leaves it out.
class DriverCallsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KvMachine::Get().Reset();
    KvDriverSetup driver;
    driver.fName = u"Corvid";
    driver.fDriverPath = u"kvdrvgfx";
    driver.fDataFile = u"C:\\data.kvd";
    driver.fConfigFile = u"C:\\drivers\\ui.dll";
    KvAddPrinterDriver(driver);
  }
  // The module is unregistered as well as the machine reset, so that entries registered by one
  // test do not answer in the next.
  void TearDown() override {
    KvUnregisterModule(u"C:\\drivers\\ui.dll");
    KvMachine::Get().Reset();
  }
  // Kept out of SetUp because adding a printer asks the driver for its default device mode: a
  // module that should answer must be registered first.
  static void AddPrinter() {
    KvPrinterSetup printer;
    printer.fName = u"Printer";
    printer.fPort = u"LPT1:";
    printer.fDriver = u"Corvid";
    KvAddPrinter(printer);
  }
  // The caller owns the handle and must close it; the printer must have been added before.
  HANDLE Open(DWORD access) {
    std::u16string name = u"Printer";
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
    HANDLE h = nullptr;
    EXPECT_TRUE(OpenPrinterW(name.data(), &h, &defaults));
    return h;
  }
  // Copies the device mode out of the level-2 record, or returns an empty vector when there is
  // none. Its length is the sum of dmSize at byte 68 and dmDriverExtra at byte 70, so 220 and 80
  // give 300 bytes.
  static std::vector<uint8_t> StoredDevMode(HANDLE printer) {
    DWORD needed = 0;
    GetPrinterW(printer, 2, nullptr, 0, &needed);
    std::vector<uint8_t> buffer(needed);
    if (!GetPrinterW(printer, 2, buffer.data(), needed, &needed)) return {};
    const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
    const auto* dm = reinterpret_cast<const uint8_t*>(info->pDevMode);
    if (!dm) return {};
    return std::vector<uint8_t>(dm, dm + LoadU16(dm + 68) + LoadU16(dm + 70));
  }
};

// The driver's default: 300 bytes, the size fields saying so.
BOOL ConvertDefault(LPWSTR, DEVMODEW*, DEVMODEW* output, LONG* size, DWORD mode) {
  if (mode != CDM_DRIVER_DEFAULT || !size) return FALSE;
  // KvTakeDriverDefaultDevMode arrives here first with no output and size 0, learns 300, and comes
  // back with a buffer that passes this test.
  if (!output || *size < 300) {
    *size = 300;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  auto* dm = reinterpret_cast<uint8_t*>(output);
  // The fill comes before the size fields, which it would otherwise overwrite. It also marks the
  // last byte, so the test can see that the driver's extra data was stored too.
  std::memset(dm, 0x5A, 300);
  StoreU16(dm + 68, 220);
  StoreU16(dm + 70, 80);
  return TRUE;
}

TEST_F(DriverCallsTest, AddingAPrinterTakesTheDriversDefaultDeviceMode) {
  // The module has to be in place before AddPrinter, which makes the only request for the default.
  KvRegisterModule(u"C:\\drivers\\ui.dll",
                   {{"DrvConvertDevMode", reinterpret_cast<FARPROC>(ConvertDefault)}});
  AddPrinter();
  HANDLE printer = Open(PRINTER_ACCESS_USE);
  std::vector<uint8_t> dm = StoredDevMode(printer);
  ASSERT_EQ(300u, dm.size());
  EXPECT_EQ(0x5A, dm[299]);
  EXPECT_EQ(0, KvModuleLoadCount(u"C:\\drivers\\ui.dll"));  // loaded for the call only
  ClosePrinter(printer);
}

TEST_F(DriverCallsTest, SetPrinterNeedsTheRightAndKeepsTheDeclaredSize) {
  AddPrinter();
  // The buffer is exactly as long as its two size fields declare, 220 and 10, so the stored copy
  // can be compared whole.
  std::vector<uint8_t> dm(220 + 10, 0x33);
  StoreU16(dm.data() + 68, 220);
  StoreU16(dm.data() + 70, 10);
  PRINTER_INFO_2W info{};
  info.pDevMode = reinterpret_cast<DEVMODEW*>(dm.data());
  HANDLE user = Open(PRINTER_ACCESS_USE);
  EXPECT_TRUE(StoredDevMode(user).empty());  // no configuration file gave one
  // Clearing the last error makes sure that the code checked below comes from this call.
  SetLastError(0);
  EXPECT_FALSE(SetPrinterW(user, 2, reinterpret_cast<LPBYTE>(&info), 0));
  EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
  HANDLE admin = Open(PRINTER_ALL_ACCESS);
  // The handle has the right this time, so the refusal is due to the level alone.
  EXPECT_FALSE(SetPrinterW(admin, 1, reinterpret_cast<LPBYTE>(&info), 0));
  EXPECT_EQ(ERROR_INVALID_LEVEL, GetLastError());
  EXPECT_TRUE(SetPrinterW(admin, 2, reinterpret_cast<LPBYTE>(&info), 0));
  // Reading through the other handle shows that the change went to the printer's record and not to
  // the handle that made it.
  EXPECT_EQ(dm, StoredDevMode(user));
  // The size fields end at byte 72, so a total of 10 cannot even cover them and is refused.
  StoreU16(dm.data() + 68, 10);  // sizes that do not reach the size fields
  StoreU16(dm.data() + 70, 0);
  EXPECT_FALSE(SetPrinterW(admin, 2, reinterpret_cast<LPBYTE>(&info), 0));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
  ClosePrinter(user);
  ClosePrinter(admin);
}

TEST_F(DriverCallsTest, LevelTwoFormsAreAdded) {
  AddPrinter();
  HANDLE admin = Open(PRINTER_ALL_ACCESS);
  std::u16string name = u"Kelvane Card";
  FORM_INFO_2W form{};
  form.pName = name.data();
  // Form sizes are in thousandths of a millimetre, so this is 100 by 150 mm, and the printable
  // area covers the whole sheet.
  form.Size = {100000, 150000};
  form.ImageableArea = {0, 0, 100000, 150000};
  EXPECT_TRUE(AddFormW(admin, 2, reinterpret_cast<LPBYTE>(&form)));
  EXPECT_FALSE(AddFormW(admin, 2, reinterpret_cast<LPBYTE>(&form)));  // once
  EXPECT_FALSE(AddFormW(admin, 3, reinterpret_cast<LPBYTE>(&form)));
  DWORD needed = 0;
  // Without a buffer the call has to fail, but the size it reports shows that the form was found
  // by its name.
  EXPECT_FALSE(GetFormW(admin, name.data(), 1, nullptr, 0, &needed));
  EXPECT_GT(needed, 0u);
  ClosePrinter(admin);
}

TEST_F(DriverCallsTest, CallsWithoutAConfigurationFileFail) {
  AddPrinter();
  HANDLE printer = Open(PRINTER_ACCESS_USE);
  std::u16string device = u"Printer";
  // The value for failure differs by function: -1 here and for the capabilities, 0 for the
  // advanced properties, FALSE for the printer's own properties.
  EXPECT_EQ(-1, DocumentPropertiesW(nullptr, printer, device.data(), nullptr, nullptr, 0));
  EXPECT_EQ(0, AdvancedDocumentPropertiesW(nullptr, printer, device.data(), nullptr, nullptr));
  EXPECT_EQ(-1, DeviceCapabilitiesW(u"Printer", u"LPT1:", DC_SIZE, nullptr, nullptr));
  // An unknown printer gives the same -1 as a known one without a library, so the result does not
  // tell the two apart.
  EXPECT_EQ(-1, DeviceCapabilitiesW(u"Nobody", u"LPT1:", DC_SIZE, nullptr, nullptr));
  EXPECT_FALSE(PrinterProperties(nullptr, printer));
  ClosePrinter(printer);
}

// What a configuration file heard of its printer events and upgrades.
struct Heard {
  // A copy of the text, since the pointer handed to the driver belongs to a string that ends with
  // the call.
  std::u16string printer;
  int event;
  DWORD flags;
  LPARAM param;
};
// The driver entries are plain function pointers without a context argument, so they can report
// only through globals, which a test must clear before use.
std::vector<Heard> sHeard;
// Only the address of the info is kept, for comparison; it is not read through later.
std::vector<std::pair<DWORD, LPBYTE>> sUpgrades;

// Serves the initialisation and the refresh, refuses the connection.
BOOL HearEvent(LPWSTR printer, int event, DWORD flags, LPARAM param) {
  // Recorded before the answer is chosen, so a refused event is counted as well.
  sHeard.push_back({printer ? printer : u"(none)", event, flags, param});
  return event != PRINTER_EVENT_ADD_CONNECTION;
}
BOOL HearUpgrade(DWORD level, LPBYTE info) {
  sUpgrades.emplace_back(level, info);
  return TRUE;
}

TEST_F(DriverCallsTest, PrinterEventsReachTheConfigurationFileOnceWithTheirArguments) {
  KvRegisterModule(u"C:\\drivers\\ui.dll",
                   {{"DrvPrinterEvent", reinterpret_cast<FARPROC>(HearEvent)},
                    {"DrvUpgradePrinter", reinterpret_cast<FARPROC>(HearUpgrade)}});
  sHeard.clear();
  sUpgrades.clear();
  // The module is already registered at this point, so an event raised by adding the printer would
  // have been recorded.
  AddPrinter();
  EXPECT_TRUE(sHeard.empty());  // the machine's own set-up raises no event
  // The params 7 and -1 show that the value passes through unchanged, sign included. The
  // connection expects FALSE because HearEvent refuses it.
  const struct {
    int event;
    DWORD flags;
    LPARAM param;
    BOOL answer;
  } cases[] = {
      {PRINTER_EVENT_INITIALIZE, PRINTER_EVENT_FLAG_NO_UI, 0, TRUE},
      {PRINTER_EVENT_ADD_CONNECTION, 0, 7, FALSE},  // the driver's answer, as it gave it
      {PRINTER_EVENT_CACHE_REFRESH, 0, -1, TRUE},
  };
  for (const auto& c : cases) {
    // Clearing on each round lets a size of 1 prove that the driver was called exactly once.
    sHeard.clear();
    EXPECT_EQ(c.answer, KvPrinterEvent(u"Printer", c.event, c.flags, c.param)) << c.event;
    ASSERT_EQ(1u, sHeard.size()) << c.event;
    EXPECT_EQ(u"Printer", sHeard[0].printer);
    EXPECT_EQ(c.event, sHeard[0].event);
    EXPECT_EQ(c.flags, sHeard[0].flags);
    EXPECT_EQ(c.param, sHeard[0].param);
  }
  std::u16string name = u"Printer", old = u"C:\\old";
  DRIVER_UPGRADE_INFO_1W info{name.data(), old.data()};
  EXPECT_TRUE(KvUpgradePrinter(u"Printer", 1, reinterpret_cast<LPBYTE>(&info)));
  ASSERT_EQ(1u, sUpgrades.size());
  EXPECT_EQ(1u, sUpgrades[0].first);
  // The same address shows that the caller's structure is handed over itself and not as a copy.
  EXPECT_EQ(reinterpret_cast<LPBYTE>(&info), sUpgrades[0].second);
  EXPECT_EQ(0, KvModuleLoadCount(u"C:\\drivers\\ui.dll"));  // loaded for each call only
  // OpenedPrinter has closed the handle of each call, the refused one included.
  EXPECT_EQ(0u, KvOpenPrinterCount());
}

// An event nobody serves answers FALSE and says why; the printer stays.
TEST_F(DriverCallsTest, APrinterEventNobodyServesSaysWhy) {
  AddPrinter();
  // Checks both entry points for the same reason, clearing the last error before each. The null
  // info is never read, as no driver function is reached.
  const auto check = [](const char16_t* printer, DWORD reason) {
    SetLastError(0);
    EXPECT_FALSE(KvPrinterEvent(printer, PRINTER_EVENT_INITIALIZE, 0, 0));
    EXPECT_EQ(reason, GetLastError());
    SetLastError(0);
    EXPECT_FALSE(KvUpgradePrinter(printer, 1, nullptr));
    EXPECT_EQ(reason, GetLastError());
  };
  // The three checks follow the steps of CallPrinterEntry: no such printer, then no library, then
  // a library without the entry.
  check(u"Nobody", ERROR_INVALID_PRINTER_NAME);
  check(u"Printer", ERROR_MOD_NOT_FOUND);  // its configuration file is nowhere
  KvRegisterModule(u"C:\\drivers\\ui.dll",
                   {{"DrvConvertDevMode", reinterpret_cast<FARPROC>(ConvertDefault)}});
  check(u"Printer", ERROR_PROC_NOT_FOUND);
  // Opening the printer again shows that the failed calls left it in place.
  HANDLE printer = Open(PRINTER_ACCESS_USE);
  EXPECT_NE(nullptr, printer);
  ClosePrinter(printer);
  EXPECT_EQ(0u, KvOpenPrinterCount());
}

}  // namespace
