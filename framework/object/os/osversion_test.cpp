/*
 * Sets up a simulated machine's version and product options, then checks the record
 * GetOsVersionCode fills in. The first test walks through its three sources in order: the first
 * version request, the 552-byte request and the plain version number. The steps after the table
 * build on each other, because the machine keeps the settings made before them. The second test
 * covers the pure lookups, which need no machine.
 */
#include "framework/object/os/osversion.h"

#include <gtest/gtest.h>

#include "platform/win32/base/sysinfo.h"
#include "platform/win32/registry/machine.h"
#include "testing/testmachine.h"

namespace {

TEST(OsVersion, CodesOfTheListedVersions) {
  KvFreshMachine machine;
  struct Case {
    DWORD platform, major, minor, build;
    const char16_t* productType;
    bool suite;
    uint32_t code;
  } cases[] = {
      {VER_PLATFORM_WIN32_NT, 5, 0, 2195, u"ServerNT", true, 10},
      {VER_PLATFORM_WIN32_NT, 5, 0, 2195, u"WINNT", true, 13},
      {VER_PLATFORM_WIN32_NT, 5, 0, 2195, u"WinNT", false, 9},
      {VER_PLATFORM_WIN32_NT, 5, 1, 2600, u"ServerNT", true, 14},
      {VER_PLATFORM_WIN32_WINDOWS, 4, 10, 1998, u"WinNT", true, 7},
      {VER_PLATFORM_WIN32_WINDOWS, 4, 90, 3000, u"WinNT", true, 8},
      {VER_PLATFORM_WIN32_WINDOWS, 4, 0, 950, u"WinNT", true, 6},
      {VER_PLATFORM_WIN32s, 3, 1, 0, u"WinNT", true, 4},
  };
  const char16_t kOptions[] =
      u"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\ProductOptions";
  for (const auto& c : cases) {
    // Clears what the previous case left: the third case expects code 9 and would get 13 if the
    // second case's ProductSuite were still there.
    KvMachineDeleteKeyTree(kOptions);
    KvMachineSetString(kOptions, u"ProductType", c.productType);
    if (c.suite) KvMachineSetString(kOptions, u"ProductSuite", u"");
    KvMachineSetVersion(c.platform, c.major, c.minor, c.build);
    // The value 99 occurs in no expected result, so a field that was not written shows up.
    OsVersionRecord r{99, 99, 99};
    ASSERT_TRUE(GetOsVersionCode(&r)) << c.code;
    EXPECT_EQ(c.code, r.platform);
    EXPECT_EQ(c.major << 16 | c.minor, r.version);
    EXPECT_EQ(c.build & 0xFFFF, r.build);
  }
  // A first answer that cannot be classified ends the request.
  KvMachineSetVersion(VER_PLATFORM_WIN32_NT, 6, 0, 6000);
  OsVersionRecord r{99, 99, 99};
  EXPECT_FALSE(GetOsVersionCode(&r));
  // Major version 6 is refused, and the record must keep its old content.
  EXPECT_EQ(99u, r.platform);
  // Only the 552-byte request answers: the 95 family is code 5 whatever its version.
  KvMachineSetVersionInfoSizes({552});
  KvMachineSetVersion(VER_PLATFORM_WIN32_WINDOWS, 4, 10, 1998);
  // The same 4.10 gave code 7 in the table, where the first request answered.
  ASSERT_TRUE(GetOsVersionCode(&r));
  EXPECT_EQ(5u, r.platform);
  // Neither: the plain version number.
  KvMachineSetVersionInfoSizes({});
  KvMachineSetVersion(VER_PLATFORM_WIN32_NT, 4, 0, 1381);
  // Major version 4 leads to code 9, and opening the deleted key then fails.
  KvMachineDeleteKeyTree(kOptions);
  EXPECT_FALSE(GetOsVersionCode(&r));  // code 9 needs the product options
}

TEST(OsVersion, Families) {
  // The index is the platform code and the entry its family, so a new code needs a new entry and a
  // higher loop limit.
  const uint32_t families[15] = {0, 1, 2, 2, 2, 3, 0, 0, 0, 4, 4, 4, 6, 4, 4};
  for (uint32_t code = 0; code < 15; ++code) EXPECT_EQ(families[code], OsFamilyOf(code)) << code;
  EXPECT_EQ(0u, OsFamilyOf(77));
  uint32_t a = 0, b = 0;
  GetDriverVersionWords(&a, &b);
  EXPECT_EQ(0x00040002u, a);
  EXPECT_EQ(0x00010008u, b);
}

}  // namespace
