#include <gtest/gtest.h>

#include <memory>

#include "framework/object/os/glocaleinfo.h"
#include "framework/object/os/gpmldescriptor.h"
#include "framework/object/os/osversion.h"
#include "framework/object/os/unicode.h"
#include "platform/rw/bstream.h"
#include "platform/rw/collect.h"
#include "platform/rw/pstream.h"
#include "platform/win32/base/sysinfo.h"
#include "platform/win32/registry/machine.h"
#include "testing/testmachine.h"

namespace {

TEST(LocaleInfo, DefaultsAndRoundTrip) {
  RegisterPlatformInfoClasses();
  GLocaleInfo info;
  EXPECT_EQ(409, info.GetNumber(GLocaleInfo::kLocale));
  EXPECT_EQ(RWCString("United States"), info.GetText(GLocaleInfo::kSCountry));
  EXPECT_EQ(RWCString("dddd, MMMM dd, yyyy"), info.GetText(GLocaleInfo::kSLongDate));
  EXPECT_EQ(RWCString("M/d/yy"), info.GetText(GLocaleInfo::kSShortDate));

  info.SetSCountry("Deutschland");
  info.SetIMeasure(0);
  for (int kind = 0; kind < 2; ++kind) {
    std::unique_ptr<RWvostream> out(kind ? static_cast<RWvostream*>(new RWbostream())
                                         : static_cast<RWvostream*>(new RWpostream()));
    RWWriteObject(*out, &info);
    std::string bytes = kind ? static_cast<RWbostream*>(out.get())->Bytes()
                             : static_cast<RWpostream*>(out.get())->Bytes();
    std::unique_ptr<RWvistream> in(
        kind ? static_cast<RWvistream*>(new RWbistream(bytes.data(), bytes.size()))
             : static_cast<RWvistream*>(new RWpistream(bytes.data(), bytes.size())));
    GLocaleInfo* back = nullptr;
    GLocaleInfo::ReadFromStream(*in, back);
    ASSERT_NE(nullptr, back) << kind;
    EXPECT_TRUE(back->IsEqualTo(&info));
    GLocaleInfo fresh;
    EXPECT_FALSE(back->IsEqualTo(&fresh));
    delete back;
  }
  // 12 root + 48 numbers and version + (length + 4) for each of the twelve defaults.
  EXPECT_EQ(159u, GLocaleInfo().BinaryStoreSize());
}

TEST(PmlDescriptor, EqualityIgnoresNumberAndData) {
  GPMLDescriptor a(u"Tray", 1, "abc"), b(u"Tray", 2, "xyz"), c(u"Bin", 1, "abc");
  EXPECT_TRUE(a.IsEqualTo(&b));
  EXPECT_FALSE(a.IsEqualTo(&c));
  EXPECT_TRUE(c.IsLessThan(a));
  EXPECT_EQ(12u + 2 * 4 + 3 + 16, a.BinaryStoreSize());
}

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
    KvMachineDeleteKeyTree(kOptions);
    KvMachineSetString(kOptions, u"ProductType", c.productType);
    if (c.suite) KvMachineSetString(kOptions, u"ProductSuite", u"");
    KvMachineSetVersion(c.platform, c.major, c.minor, c.build);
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
  EXPECT_EQ(99u, r.platform);
  // Only the 552-byte request answers: the 95 family is code 5 whatever its version.
  KvMachineSetVersionInfoSizes({552});
  KvMachineSetVersion(VER_PLATFORM_WIN32_WINDOWS, 4, 10, 1998);
  ASSERT_TRUE(GetOsVersionCode(&r));
  EXPECT_EQ(5u, r.platform);
  // Neither: the plain version number.
  KvMachineSetVersionInfoSizes({});
  KvMachineSetVersion(VER_PLATFORM_WIN32_NT, 4, 0, 1381);
  KvMachineDeleteKeyTree(kOptions);
  EXPECT_FALSE(GetOsVersionCode(&r));  // code 9 needs the product options
}

TEST(OsVersion, Families) {
  const uint32_t families[15] = {0, 1, 2, 2, 2, 3, 0, 0, 0, 4, 4, 4, 6, 4, 4};
  for (uint32_t code = 0; code < 15; ++code) EXPECT_EQ(families[code], OsFamilyOf(code)) << code;
  EXPECT_EQ(0u, OsFamilyOf(77));
  uint32_t a = 0, b = 0;
  GetDriverVersionWords(&a, &b);
  EXPECT_EQ(0x00040002u, a);
  EXPECT_EQ(0x00010008u, b);
}

TEST(TextConversion, AsciiAndAnsi) {
  RWCString narrow;
  ToNarrowString(RWWString(u"plain"), narrow);
  EXPECT_EQ(RWCString("plain"), narrow);
  ToNarrowString(RWWString(u"caf\u00e9 \u20ac \u4e00"), narrow);
  EXPECT_EQ(RWCString("caf\xe9 \x80 ?"), narrow);
  RWWString wide;
  ToWideString(RWCString("caf\xe9 \x80"), wide);
  EXPECT_EQ(RWWString(u"caf\u00e9 \u20ac"), wide);
}

TEST(CodePageConverter, EastAsianCodeTypes) {
  GIconvCodePageConverter c;
  EXPECT_EQ(0x3042, c.ToUnicode(0x82A0, kCodeShiftJis));  // hiragana a
  EXPECT_EQ(0x82A0, c.FromUnicode(0x3042, kCodeShiftJis));
  EXPECT_EQ(0x4E00, c.ToUnicode(0xD2BB, kCodeGb1));
  EXPECT_EQ(0x0041, c.ToUnicode(0x41, kCodeUnicode));
  EXPECT_EQ(1, c.IsLeadByte(0x82, kCodeShiftJis));
  EXPECT_EQ(0, c.IsLeadByte(0x41, kCodeShiftJis));
  uint16_t out[8];
  EXPECT_EQ(3, c.BytesToUnicode("a\x80z", out, 3));
  EXPECT_EQ(0x20AC, out[1]);
}

}  // namespace
