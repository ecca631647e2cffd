/*
 * Exercises the system calls for code pages, dates and times, the default printer, version blocks,
 * the Windows version and UUIDs. Tests that depend on machine settings first declare a
 * KvFreshMachine, store what they need through the KvMachineSet functions and then read it back
 * through the Win32-style calls. The conversions with explicit code pages and the UUID test need
 * no machine. Much of the checking concerns size protocols: whether a count includes the NUL, and
 * what a buffer one character short gets.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/win32/system/ansiinfo.h"
#include "platform/win32/system/codepage.h"
#include "platform/win32/system/uuid.h"
#include "platform/win32/system/verinfo.h"
#include "support/lebytes.h"
#include "testing/testmachine.h"

namespace {

// Covers single-byte pages, a double-byte one (932, two bytes per character) and UTF-8. The last
// row holds a surrogate pair: three UTF-16 units become six bytes, two for U+00E9 and four for
// U+1F600.
TEST(CodePageTest, ConvertsEachCodePageBothWays) {
  struct Case {
    UINT codePage;
    std::u16string wide;
    std::string bytes;
  };
  const Case cases[] = {
      {1252, u"Caf\u00E9 \u20AC", "Caf\xE9 \x80"},
      {1256, u"\u0627\u0633\u0645", "\xC7\xD3\xE3"},
      {1251, u"\u041F\u0440", "\xCF\xF0"},
      {932, u"\u65E5\u672C", "\x93\xFA\x96\x7B"},
      {65001, u"\u00E9\U0001F600", "\xC3\xA9\xF0\x9F\x98\x80"},
  };
  for (const Case& c : cases) {
    // Names the code page in a failure message, as all rows share the same two checks.
    SCOPED_TRACE(c.codePage);
    EXPECT_EQ(KvToCodePage(c.codePage, c.wide), c.bytes);
    EXPECT_EQ(KvFromCodePage(c.codePage, c.bytes), c.wide);
  }
}

TEST(CodePageTest, MissingCharactersAndUndefinedBytesAreReplaced) {
  bool used = false;
  // U+0627 exists in 1256, as the test above shows, but not in 1252, so it alone is replaced and
  // its neighbours stay.
  EXPECT_EQ(KvToCodePageDefault(1252, u"a\u0627b", "?", &used), "a?b");
  EXPECT_TRUE(used);
  // 0x81 is undefined in 1252; a lead byte without its trail in 932.
  EXPECT_EQ(KvFromCodePage(1252, "a\x81z"), u"a\uFFFDz");
  // 0x93 begins a two-byte character in 932. With nothing after it, it gives a single U+FFFD.
  EXPECT_EQ(KvFromCodePage(932, "a\x93"), u"a\uFFFD");
}

TEST(CodePageTest, TheCallsAnswerSizesAndRefuseShortBuffers) {
  KvFreshMachine machine;
  KvMachineSetAnsiCodePage(1251);
  EXPECT_EQ(GetACP(), 1251u);
  const char16_t* text = u"\u041F\u0440\u0438";
  // Three letters and the NUL that length -1 includes make 4.
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr), 4);
  char out[4];
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, text, -1, out, 4, nullptr, nullptr), 4);
  EXPECT_STREQ(out, "\xCF\xF0\xE8");
  SetLastError(0);
  // Three bytes would hold the letters but not the NUL, so the whole call fails instead of cutting
  // the text.
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, text, -1, out, 3, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  BOOL used = FALSE;
  // 1251 has no U+00E9, so the caller's "#" stands in for it. With length 1 no NUL is written,
  // hence the check of out[0] alone.
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"\u00E9", 1, out, 4, "#", &used), 1);
  EXPECT_EQ(out[0], '#');
  EXPECT_TRUE(used);
  WCHAR wide[4];
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "\xCF\xF0", 2, wide, 4), 2);
  EXPECT_EQ(std::u16string(wide, 2), u"\u041F\u0440");
  // Two letters and the NUL need three units, one more than the buffer has.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "\xCF\xF0", -1, wide, 2), 0);
}

TEST(DateTimeFormatTest, EachLocaleHasItsOwnFormat) {
  KvFreshMachine machine;
  // The third field of SYSTEMTIME is the day of the week, so this is 7 March. Its single digits
  // show which formats pad with zeros, while the evening's hour 21 shows the 12-hour clocks.
  const SYSTEMTIME morning{2026, 3, 2, 7, 9, 5, 4, 0};
  const SYSTEMTIME evening{2026, 12, 2, 24, 21, 45, 30, 0};
  struct Case {
    LCID locale;
    const SYSTEMTIME* time;
    const char* date;
    const char* clock;
  };
  const Case cases[] = {
      {1033, &morning, "3/7/2026", "9:05:04 AM"},   {1033, &evening, "12/24/2026", "9:45:30 PM"},
      {1031, &morning, "07.03.2026", "09:05:04"},   {1025, &evening, "24/12/26", "09:45:30 PM"},
      {1041, &morning, "2026/03/07", "9:05:04"},    {1042, &evening, "2026-12-24", "PM 9:45:30"},
      {0x0C0C, &morning, "3/7/2026", "9:05:04 AM"},  // not in the table: US English
  };
  char buffer[64];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    // An assertion rather than an expectation, because after a failure the buffer would still hold
    // the previous text.
    ASSERT_GT(GetDateFormatA(c.locale, 0, c.time, nullptr, buffer, 64), 0);
    EXPECT_STREQ(buffer, c.date);
    ASSERT_GT(GetTimeFormatA(c.locale, 0, c.time, nullptr, buffer, 64), 0);
    EXPECT_STREQ(buffer, c.clock);
  }
  // Quoted text in a picture is copied literally and the quotes vanish: "Day 7" is five
  // characters, six with the NUL.
  EXPECT_EQ(GetDateFormatA(1033, 0, &morning, "'Day' d", buffer, 64), 6);
  EXPECT_STREQ(buffer, "Day 7");
  // The user's default locale, the size needed, a short buffer.
  KvMachineSetDefaultLanguages(1033, 1031);
  // The answer shows that the user's language is 1031: "07.03.2026" and its NUL take 11, where the
  // format of 1033 would take 9. The next call therefore falls short by exactly one.
  EXPECT_EQ(GetDateFormatA(LOCALE_USER_DEFAULT, 0, &morning, nullptr, nullptr, 0), 11);
  SetLastError(0);
  EXPECT_EQ(GetDateFormatA(LOCALE_USER_DEFAULT, 0, &morning, nullptr, buffer, 10), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

TEST(DefaultPrinterTest, OneSettingGivesTheDefaultPrinterAndWinIni) {
  KvFreshMachine machine;
  char buffer[64];
  DWORD size = 64;
  SetLastError(0);
  // Before a printer is set, the direct call fails, while the profile call falls back to the
  // default text it was given.
  EXPECT_FALSE(GetDefaultPrinterA(buffer, &size));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // The profile call counts characters without the NUL, unlike the printer call below, whose size
  // includes it.
  EXPECT_EQ(GetProfileStringA("windows", "device", "none", buffer, 64), 4u);
  EXPECT_STREQ(buffer, "none");

  KvMachineSetDefaultPrinter(u"Corvid", u"LPT1:");
  size = 64;
  EXPECT_TRUE(GetDefaultPrinterA(buffer, &size));
  EXPECT_STREQ(buffer, "Corvid");
  // The size goes in as capacity and comes back as the length with the NUL: six letters and one
  // make 7. It is updated on failure too, as the next call checks.
  EXPECT_EQ(size, 7u);
  size = 6;
  EXPECT_FALSE(GetDefaultPrinterA(buffer, &size));
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(size, 7u);
  // The same setting now answers as name, driver and port: 6 + 1 + 8 + 1 + 5 = 21. Section and key
  // are found despite their different case.
  EXPECT_EQ(GetProfileStringA("Windows", "Device", "", buffer, 64), 21u);
  EXPECT_STREQ(buffer, "Corvid,winspool,LPT1:");
  // A capacity of 8 leaves room for seven characters and the NUL.
  EXPECT_EQ(GetProfileStringA("windows", "device", "", buffer, 8), 7u) << "cut, not overrun";
  EXPECT_STREQ(buffer, "Corvid,");
  EXPECT_EQ(GetProfileStringA("windows", "spooler", "yes", buffer, 64), 3u);
  // A device line stored directly comes back as it is, with no driver or port added.
  KvMachineSetWinIniDevice(u"Only A Name");
  GetProfileStringA("windows", "device", "", buffer, 64);
  EXPECT_STREQ(buffer, "Only A Name");
}

TEST(VersionInfoTest, TheFixedPartOfAWholeBlockIsAnswered) {
  KvFreshMachine machine;
  KvMachineSetFileVersion(u"C:\\WINDOWS\\system32\\kvui.dll", {4, 2, 17, 301}, {4, 2, 0, 0});
  // Found by its path or by its name alone, without case.
  for (const char* name : {"C:\\WINDOWS\\system32\\kvui.dll", "KVUI.DLL"}) {
    SCOPED_TRACE(name);
    const DWORD size = GetFileVersionInfoSizeA(name, nullptr);
    // The root's 6-byte head and its 32-byte key end at 38 and are padded to 40; the 52 bytes of
    // VS_FIXEDFILEINFO follow, which makes 92.
    ASSERT_EQ(size, 92u);
    std::vector<uint8_t> block(size);
    ASSERT_TRUE(GetFileVersionInfoA(name, 0, size, block.data()));
    void* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", &value, &length));
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    EXPECT_EQ(fixed->dwSignature, VS_FFI_SIGNATURE);
    // Each half packs two parts, the first in the high word: 4.2 gives 0x00040002, and 17.301
    // gives 0x0011 and 0x012D.
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00040002u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x0011012Du);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00040002u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0u);
    // This block carries the fixed part only, so there are no texts to find.
    EXPECT_FALSE(VerQueryValueA(block.data(), "\\StringFileInfo", &value, &length));
  }
  SetLastError(0);
  EXPECT_EQ(GetFileVersionInfoSizeA("other.dll", nullptr), 0u);
  EXPECT_NE(GetLastError(), 0u);
}

TEST(VersionInfoTest, TheTranslationAndTheTextsOfAProgramsBlock) {
  KvFreshMachine machine;
  // The language and code page also name the string table: 0x0407 and 1252 (0x04E4) form the
  // "040704E4" in the queries below.
  const std::vector<uint8_t> made = KvMakeVersionBlockWithStrings(
      {2, 1, 0, 0}, {2, 1, 0, 0}, 0x0407, 1252,
      {{u"FileDescription", u"Berichte"}, {u"ProductVersion", u"2.1"}});
  KvMachineSetFileVersionBlock(u"C:\\apps\\report.exe", made);
  const DWORD size = GetFileVersionInfoSizeW(u"report.exe", nullptr);
  ASSERT_EQ(size, made.size());
  std::vector<uint8_t> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(u"report.exe", 0, size, block.data()));
  void* value = nullptr;
  UINT length = 0;
  // The value is two 16-bit words, the language first and then the code page.
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &value, &length));
  ASSERT_EQ(length, 4u);
  EXPECT_EQ(LoadU16(static_cast<const uint8_t*>(value)), 0x0407u);
  EXPECT_EQ(LoadU16(static_cast<const uint8_t*>(value) + 2), 1252u);
  // Texts in the wide form, keys without case; the narrow form has none.
  ASSERT_TRUE(VerQueryValueW(block.data(), u"\\StringFileInfo\\040704E4\\fileDescription", &value,
                             &length));
  // The length counts characters with the NUL: eight letters and one.
  EXPECT_EQ(length, 9u);
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(value)), u"Berichte");
  EXPECT_FALSE(
      VerQueryValueA(block.data(), "\\StringFileInfo\\040704e4\\ProductVersion", &value, &length));
  // ProductName was never put in the block, so a valid table with an unknown key fails as well.
  EXPECT_FALSE(
      VerQueryValueW(block.data(), u"\\StringFileInfo\\040704e4\\ProductName", &value, &length));
  // A text claiming more than its node holds is refused.
  std::vector<uint8_t> bad = block;
  const std::u16string key = u"Berichte";
  // Searches for the text's raw UTF-16 bytes, so the test finds the node without walking the block
  // itself.
  const auto at = std::search(bad.begin(), bad.end(), reinterpret_cast<const uint8_t*>(key.data()),
                              reinterpret_cast<const uint8_t*>(key.data() + key.size()));
  // Must stop the test here, since the position is dereferenced below.
  ASSERT_NE(at, bad.end());
  // The String node's value length sits 38 bytes before its text (the
  // 6-byte head, "FileDescription" and its zero, padded to 40).
  StoreU16(&*at - 38, 400);
  EXPECT_FALSE(
      VerQueryValueW(bad.data(), u"\\StringFileInfo\\040704e4\\FileDescription", &value, &length));
  // ProductVersion is intact but comes after the damaged FileDescription.
  EXPECT_FALSE(
      VerQueryValueW(bad.data(), u"\\StringFileInfo\\040704e4\\ProductVersion", &value, &length))
      << "the walk ends at the bad node";
}

TEST(VersionInfoTest, ACutOrMalformedBlockIsRefused) {
  KvFreshMachine machine;
  // The last argument adds 3,000 bytes to the 92 of the plain block, enough for a 2,048-byte copy
  // to be a real cut.
  KvMachineSetFileVersion(u"big.dll", {1, 2, 3, 4}, {1, 2, 0, 0}, 3000);
  const DWORD size = GetFileVersionInfoSizeA("big.dll", nullptr);
  ASSERT_EQ(size, 92u + 3000u);
  std::vector<uint8_t> block(size);
  void* value = nullptr;
  UINT length = 0;
  // The cut copy has to come before the full one: the block is still zero past 2,048 bytes,
  // whereas a full copy would leave its tail there.
  ASSERT_TRUE(GetFileVersionInfoA("big.dll", 0, 2048, block.data()));
  EXPECT_FALSE(VerQueryValueA(block.data(), "\\", &value, &length)) << "a copy cut at 2,048 bytes";
  ASSERT_TRUE(GetFileVersionInfoA("big.dll", 0, size, block.data()));
  EXPECT_TRUE(VerQueryValueA(block.data(), "\\", &value, &length));

  struct Case {
    const char* name;
    size_t at;
    uint16_t value;
  };
  // The offsets are those of the 16-bit fields: 0 the total length, 2 the value length, 40 the
  // start of the signature, 92 the first child's length. The value length 51 is one less than the
  // 52 bytes required, a child of 4 is smaller than its own 6-byte head, and a total of 60 ends
  // inside the root's fixed part.
  for (const Case& c : {Case{"signature", 40, 0}, Case{"value length", 2, 51},
                        Case{"child past the block", 92, 0xFF40}, Case{"child too small", 92, 4},
                        Case{"total shorter than the root", 0, 60}}) {
    SCOPED_TRACE(c.name);
    // A sound block is built anew for each case, so exactly one field is wrong at a time.
    std::vector<uint8_t> bad = KvMakeVersionBlock({1, 0, 0, 0}, {1, 0, 0, 0}, VFT_DLL, 64);
    StoreU16(bad.data() + c.at, c.value);
    KvMachineSetFileVersionBlock(u"bad.dll", bad);
    std::vector<uint8_t> copy(GetFileVersionInfoSizeA("bad.dll", nullptr));
    // Copying the block still succeeds; the damage is refused only when the block is queried.
    ASSERT_TRUE(GetFileVersionInfoA("bad.dll", 0, static_cast<DWORD>(copy.size()), copy.data()));
    EXPECT_FALSE(VerQueryValueA(copy.data(), "\\", &value, &length));
  }
}

TEST(VersionExTest, TheAnsiRecordTakesItsOwnSizes) {
  KvFreshMachine machine;
  KvMachineSetVersion(VER_PLATFORM_WIN32_WINDOWS, 4, 10, 2222);
  OSVERSIONINFOA v{};
  v.dwOSVersionInfoSize = 148;
  ASSERT_TRUE(GetVersionExA(&v));
  EXPECT_EQ(v.dwPlatformId, VER_PLATFORM_WIN32_WINDOWS);
  EXPECT_EQ(v.dwMajorVersion, 4u);
  EXPECT_EQ(v.dwMinorVersion, 10u);
  // 276 is the wide record's size. The ANSI call does not recognise it and must fail rather than
  // treat the record as a wide one.
  v.dwOSVersionInfoSize = 276;
  EXPECT_FALSE(GetVersionExA(&v));
}

}  // namespace

TEST(UuidTest, NewIdentifiersAreRandomVersionFourInTheirTextForm) {
  // Both texts are kept for the comparison after the loop, which shows that two calls give
  // different identifiers.
  std::string texts[2];
  for (std::string& text : texts) {
    UUID uuid{};
    ASSERT_EQ(UuidCreate(&uuid), RPC_S_OK);
    // The version sits in the top four bits of Data3, the variant in the top two bits of Data4[0].
    // The variant bits are binary 10, which limits that hex digit to 8, 9, a or b.
    EXPECT_EQ(uuid.Data3 >> 12, 4);
    EXPECT_EQ(uuid.Data4[0] >> 6, 2);
    unsigned char* s = nullptr;
    ASSERT_EQ(UuidToStringA(&uuid, &s), RPC_S_OK);
    text = reinterpret_cast<const char*>(s);
    // The string belongs to the caller, so it is copied into `text` before being released.
    // Releasing also resets the pointer to null.
    EXPECT_EQ(RpcStringFreeA(&s), RPC_S_OK);
    EXPECT_EQ(s, nullptr);
    ASSERT_EQ(text.size(), 36u);
    // Groups of 8, 4, 4, 4 and 12 digits put the dashes here and give 36 characters in all.
    for (size_t i : {8u, 13u, 18u, 23u}) EXPECT_EQ(text[i], '-') << text;
    // Position 14 opens the third group, which is Data3, and position 19 opens the fourth, so the
    // bits checked above show up in the text.
    EXPECT_EQ(text[14], '4');
    EXPECT_NE(std::string("89ab").find(text[19]), std::string::npos) << text;
    EXPECT_EQ(text.find_first_not_of("0123456789abcdef-"), std::string::npos) << text;
  }
  EXPECT_NE(texts[0], texts[1]);
  // The text of a known identifier: the fields in order, most significant
  // digit first.
  const UUID known{0x6B29FC40, 0xCA47, 0x1067, {0xB3, 0x1D, 0x00, 0xDD, 0x01, 0x06, 0x62, 0xDA}};
  unsigned char* s = nullptr;
  ASSERT_EQ(UuidToStringA(&known, &s), RPC_S_OK);
  // The first three fields print as whole numbers and Data4 byte by byte, its first two bytes
  // forming the fourth group. The digits are lower case.
  EXPECT_STREQ(reinterpret_cast<const char*>(s), "6b29fc40-ca47-1067-b31d-00dd010662da");
  RpcStringFreeA(&s);
  EXPECT_EQ(UuidCreate(nullptr), RPC_S_INVALID_ARG);
}
