/*
 * Checks the enumeration calls for printers and printer drivers against a machine that the fixture
 * fills through the Kv setup calls. Most printer tests go through Enum, which asks for the size,
 * tries a buffer one byte short and then one that fits, while the driver tests make the two calls
 * themselves. The records are then read in place from the returned bytes, so the expected values
 * depend on the order in which SetUp adds printers and drivers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/spool/winspool.h"
#include "platform/win32/base/sysinfo.h"
#include "platform/win32/base/wstr.h"
#include "testing/testmachine.h"

namespace {

class Enumerate : public ::testing::Test {
 protected:
  void SetUp() override {
    KvDriverSetup nt{u"Corvid 4400", u"C:\\drv\\kvdrvgfx.dll", u"C:\\drv\\c4400.cfg",
                     u"C:\\drv\\kvdrvui.dll"};
    KvDriverExtra ntExtra;
    ntExtra.fDependentFiles = {u"kvres.dll", u"kvhelp.hlp"};
    KvAddPrinterDriver(nt, ntExtra);
    // The second record shares the name Corvid 4400 and differs in version, environment and
    // dependent files. That is why a listing of all environments shows the name twice.
    KvDriverSetup win40 = nt;
    win40.fVersion = 0;
    KvDriverExtra win40Extra;
    win40Extra.fEnvironment = u"Windows 4.0";
    win40Extra.fDependentFiles = {u"kvres9x.dll"};
    KvAddPrinterDriver(win40, win40Extra);
    KvAddPrinterDriver({u"Other Laser", u"C:\\drv\\other.dll", u"C:\\drv\\other.cfg", u""});
    KvPrinterSetup p;
    p.fName = u"Corvid";
    p.fPort = u"USB001";
    p.fDriver = u"Corvid 4400";
    p.fDevMode.assign(sizeof(DEVMODEW), 0);
    // dmSpecVersion follows a device name of 32 two-byte characters, so it starts at byte 64.
    // Setting its low byte to 1 makes the field read back as 1.
    p.fDevMode[64] = 0x01;
    KvAddPrinter(p);
    KvPrinterSetup cafe;
    cafe.fName = u"Caf\u00e9";
    cafe.fPort = u"LPT1:";
    cafe.fDriver = u"Other Laser";
    KvAddPrinter(cafe);
    KvAddPrinterConnection(u"\\\\office\\Corvid", u"Corvid 4400");
  }
  // As a member it is constructed before SetUp runs and destroyed after the test body, so each
  // test starts from its own machine.
  KvFreshMachine fMachine;
};

// Runs the size query, the short call and the fitting call, and returns the filled bytes. Pointers
// inside the records point into this buffer, and returning the vector keeps its heap block, so
// they stay valid for the caller.
template <class Info, class Call>
std::vector<uint8_t> Enum(Call call, DWORD* count) {
  // The count starts at 99 so that the check for 0 proves the failing call wrote it.
  DWORD needed = 0;
  *count = 99;
  EXPECT_FALSE(call(nullptr, 0, &needed, count));
  EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, GetLastError());
  EXPECT_EQ(0u, *count);
  std::vector<uint8_t> buf(needed);
  // One byte short still fails and writes nothing.
  EXPECT_FALSE(call(buf.data(), needed - 1, &needed, count));
  EXPECT_TRUE(call(buf.data(), needed, &needed, count));
  return buf;
}

TEST_F(Enumerate, PrintersLocalAndConnections) {
  DWORD n = 0;
  auto buf = Enum<PRINTER_INFO_2W>(
      [](LPBYTE b, DWORD c, LPDWORD need, LPDWORD ret) {
        return EnumPrintersW(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 2, b, c, need,
                             ret);
      },
      &n);
  // Local printers come first in the order they were added, then the connection.
  ASSERT_EQ(3u, n);
  auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buf.data());
  EXPECT_EQ(u"Corvid", KvWide(info[0].pPrinterName));
  EXPECT_EQ(u"USB001", KvWide(info[0].pPortName));
  EXPECT_EQ(PRINTER_ATTRIBUTE_LOCAL, info[0].Attributes);
  ASSERT_NE(nullptr, info[0].pDevMode);
  EXPECT_EQ(1, info[0].pDevMode->dmSpecVersion);
  EXPECT_EQ(u"Other Laser", KvWide(info[1].pDriverName));
  // The second printer was set up without a DEVMODE, which must show as a null pointer and not as
  // an empty block.
  EXPECT_EQ(nullptr, info[1].pDevMode);
  EXPECT_EQ(u"\\\\office\\Corvid", KvWide(info[2].pPrinterName));
  // The server is the part of the connection name before its last backslash.
  EXPECT_EQ(u"\\\\office", KvWide(info[2].pServerName));
  EXPECT_EQ(u"Corvid 4400", KvWide(info[2].pDriverName));
  EXPECT_EQ(PRINTER_ATTRIBUTE_NETWORK, info[2].Attributes);

  // Local only, in the ANSI form with a code page 1252 name.
  buf = Enum<PRINTER_INFO_2A>(
      [](LPBYTE b, DWORD c, LPDWORD need, LPDWORD ret) {
        return EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, b, c, need, ret);
      },
      &n);
  ASSERT_EQ(2u, n);
  auto* ansi = reinterpret_cast<PRINTER_INFO_2A*>(buf.data());
  // U+00E9 is the single byte E9 in code page 1252.
  EXPECT_STREQ("Caf\xe9", ansi[1].pPrinterName);
  EXPECT_STREQ("LPT1:", ansi[1].pPortName);
}

TEST_F(Enumerate, PrinterErrors) {
  DWORD needed = 1, n = 1;
  EXPECT_FALSE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 1, nullptr, 0, &needed, &n));
  EXPECT_EQ(ERROR_INVALID_LEVEL, GetLastError());
  // A server name other than null is refused, even with a valid level.
  EXPECT_FALSE(EnumPrintersW(PRINTER_ENUM_LOCAL, const_cast<LPWSTR>(u"\\\\far"), 2, nullptr, 0,
                             &needed, &n));
  EXPECT_EQ(ERROR_INVALID_NAME, GetLastError());
  // No flag: nothing to list, which is no failure.
  EXPECT_TRUE(EnumPrintersW(0, nullptr, 2, nullptr, 0, &needed, &n));
  EXPECT_EQ(0u, needed);
  EXPECT_EQ(0u, n);
}

TEST_F(Enumerate, DriversByEnvironment) {
  struct Case {
    const char16_t* environment;
    DWORD platform;
    std::vector<std::u16string> names;
  };
  const Case cases[] = {
      {u"all", VER_PLATFORM_WIN32_NT, {u"Corvid 4400", u"Other Laser", u"Corvid 4400"}},
      {u"ALL", VER_PLATFORM_WIN32_NT, {u"Corvid 4400", u"Other Laser", u"Corvid 4400"}},
      {nullptr, VER_PLATFORM_WIN32_NT, {u"Corvid 4400", u"Other Laser"}},
      {nullptr, VER_PLATFORM_WIN32_WINDOWS, {u"Corvid 4400"}},
      {u"windows 4.0", VER_PLATFORM_WIN32_NT, {u"Corvid 4400"}},
      {u"Windows IA64", VER_PLATFORM_WIN32_NT, {}},
  };
  for (const Case& c : cases) {
    // With a null environment the running platform decides: NT lists its two drivers, the Windows
    // 95 family only the 4.0 one.
    KvMachineSetVersion(c.platform, 4, 10, 1998);
    DWORD needed = 0, n = 0;
    LPWSTR env = const_cast<LPWSTR>(c.environment);
    EnumPrinterDriversW(nullptr, env, 3, nullptr, 0, &needed, &n);
    // The extra byte keeps data() non-null when nothing is listed, as for Windows IA64.
    std::vector<uint8_t> buf(needed + 1);
    ASSERT_TRUE(EnumPrinterDriversW(nullptr, env, 3, buf.data(), needed, &needed, &n));
    ASSERT_EQ(c.names.size(), n);
    auto* info = reinterpret_cast<DRIVER_INFO_3W*>(buf.data());
    for (DWORD i = 0; i < n; ++i) EXPECT_EQ(c.names[i], KvWide(info[i].pName));
  }
}

TEST_F(Enumerate, DriverRecordFields) {
  DWORD needed = 0, n = 0;
  EnumPrinterDriversA(nullptr, const_cast<LPSTR>("all"), 3, nullptr, 0, &needed, &n);
  std::vector<uint8_t> buf(needed);
  ASSERT_TRUE(
      EnumPrinterDriversA(nullptr, const_cast<LPSTR>("all"), 3, buf.data(), needed, &needed, &n));
  ASSERT_EQ(3u, n);
  auto* info = reinterpret_cast<DRIVER_INFO_3A*>(buf.data());
  EXPECT_EQ(3u, info[0].cVersion);
  EXPECT_STREQ("Windows NT x86", info[0].pEnvironment);
  EXPECT_STREQ("C:\\drv\\kvdrvgfx.dll", info[0].pDriverPath);
  // 10 bytes for the first name with its NUL, 11 for the second and 1 for the closing NUL make 22.
  EXPECT_EQ(0, std::memcmp("kvres.dll\0kvhelp.hlp\0\0", info[0].pDependentFiles, 22));
  // A driver without dependent files has the empty list: two NULs.
  EXPECT_EQ(0, std::memcmp("\0\0", info[1].pDependentFiles, 2));
  EXPECT_EQ(0u, info[2].cVersion);
  EXPECT_STREQ("Windows 4.0", info[2].pEnvironment);
  EXPECT_EQ(0, std::memcmp("kvres9x.dll\0\0", info[2].pDependentFiles, 13));
  // The buffer would be large enough, so the level alone causes this failure.
  EXPECT_FALSE(EnumPrinterDriversA(nullptr, nullptr, 2, buf.data(), needed, &needed, &n));
  EXPECT_EQ(ERROR_INVALID_LEVEL, GetLastError());
}

}  // namespace

namespace {

TEST_F(Enumerate, PrinterNamesAtLevelsOneAndFour) {
  DWORD n = 0;
  auto four = Enum<PRINTER_INFO_4A>(
      [](LPBYTE b, DWORD c, LPDWORD need, LPDWORD ret) {
        return EnumPrintersA(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 4, b, c, need,
                             ret);
      },
      &n);
  ASSERT_EQ(3u, n);
  const auto* info4 = reinterpret_cast<const PRINTER_INFO_4A*>(four.data());
  EXPECT_STREQ("Corvid", info4[0].pPrinterName);
  // Only the local bit is compared, so other attribute bits may be set as well.
  EXPECT_EQ(uint32_t{PRINTER_ATTRIBUTE_LOCAL}, info4[0].Attributes & PRINTER_ATTRIBUTE_LOCAL);
  auto one = Enum<PRINTER_INFO_1A>(
      [](LPBYTE b, DWORD c, LPDWORD need, LPDWORD ret) {
        return EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 1, b, c, need, ret);
      },
      &n);
  ASSERT_EQ(2u, n);
  const auto* info1 = reinterpret_cast<const PRINTER_INFO_1A*>(one.data());
  EXPECT_STREQ("Corvid", info1[0].pName);
  // The description joins name, driver and a third part with commas; the third is empty here,
  // which leaves the trailing comma.
  EXPECT_STREQ("Corvid,Corvid 4400,", info1[0].pDescription);
  EXPECT_EQ(PRINTER_ENUM_ICON8, info1[0].Flags);
  DWORD needed = 0;
  EXPECT_FALSE(EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 3, nullptr, 0, &needed, &n));
  EXPECT_EQ(ERROR_INVALID_LEVEL, GetLastError());
}

}  // namespace
