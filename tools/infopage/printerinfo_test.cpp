/*
 * Checks the lookups that feed the information page, from the Windows version and string tables to
 * a printer's complete record. Most tests first set up a simulated machine, change its settings
 * and only then create the object or call the function under test. A bare KvFreshMachine is enough
 * for system settings, while tests that need printers or the tool's resources use InfoPageMachine.
 * CollectPrinterInfo is driven through the page's public fields: fPrinterName goes in as the
 * request and comes back in the spooler's spelling, beside the fields that were filled.
 */
#include "tools/infopage/printerinfo.h"

#include <gtest/gtest.h>

#include "platform/win32/resource/resource.h"
#include "tools/infopage/infopage.h"
#include "tools/infopage/infopagetest.h"

namespace {

using namespace infopagetest;

TEST(CSystemInfoTest, ClassifiesEachVersionIntoExactlyOneFlag) {
  struct Case {
    DWORD platform, major, minor;
    const char* flag;
  };
  // On the Windows 9x platform, minor 90 of version 4 is Me and 10 is 98. Whatever fits no other
  // row falls back to 98, such as 5.0 on that platform or the unknown platform 7. NT is told apart
  // by its major version, so 5.0 and 5.1 share a flag.
  const Case cases[] = {
      {VER_PLATFORM_WIN32s, 3, 11, "win32s"},
      {VER_PLATFORM_WIN32_WINDOWS, 3, 95, "95"},
      {VER_PLATFORM_WIN32_WINDOWS, 4, 0, "95"},
      {VER_PLATFORM_WIN32_WINDOWS, 4, 10, "98"},
      {VER_PLATFORM_WIN32_WINDOWS, 4, 90, "me"},
      {VER_PLATFORM_WIN32_WINDOWS, 5, 0, "98"},
      {VER_PLATFORM_WIN32_NT, 3, 51, "nt3"},
      {VER_PLATFORM_WIN32_NT, 4, 0, "nt4"},
      {VER_PLATFORM_WIN32_NT, 5, 0, "2000"},
      {VER_PLATFORM_WIN32_NT, 5, 1, "2000"},
      {7, 5, 0, "98"},
  };
  KvFreshMachine machine;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.platform) + " " + std::to_string(c.major) + "." +
                 std::to_string(c.minor));
    KvMachineSetVersion(c.platform, c.major, c.minor, 1);
    CSystemInfo s;
    const std::pair<const char*, bool> flags[] = {
        {"win32s", s.IsWin32s()},      {"95", s.IsWin95()}, {"98", s.IsWin98()},
        {"me", s.IsWinMe()},           {"nt3", s.IsNT3()},  {"nt4", s.IsNT4()},
        {"2000", s.IsWin2000OrLater()}};
    // Every flag is compared, not just the expected one: for 4.90 "me" must be set and the other
    // six clear. The std::string makes this a comparison of text rather than of pointers.
    for (const auto& [name, set] : flags) EXPECT_EQ(set, std::string(name) == c.flag) << name;
  }
  // A version query the machine refuses counts as Windows 98.
  KvMachineSetVersionInfoSizes({999});
  // Only a structure size of 999 is accepted now, which is not the size of a version structure.
  EXPECT_TRUE(CSystemInfo().IsWin98());
}

TEST(CSystemInfoTest, KeepsTheFoldersAndTheSystemsLanguage) {
  KvFreshMachine machine;
  KvMachineSetDirectories(u"D:\\WINNT", u"D:\\WINNT\\system32");
  // The two languages differ so that the test shows which one is kept: the first, 1036.
  KvMachineSetDefaultLanguages(1036, 1033);
  CSystemInfo s;
  EXPECT_EQ(s.WindowsDirectory(), "D:\\WINNT");
  EXPECT_EQ(s.SystemDirectory(), "D:\\WINNT\\system32");
  EXPECT_EQ(s.DefaultLanguage(), 1036);
  // 300 characters is beyond MAX_PATH, which is 260.
  KvMachineSetDirectories(u"", std::u16string(300, u'x'));
  CSystemInfo none;
  EXPECT_TRUE(none.WindowsDirectory().IsEmpty());
  EXPECT_TRUE(none.SystemDirectory().IsEmpty()) << "a folder longer than the buffer is none";
}

TEST(CharsetForCodePageTest, MapsEachCodePageOfTheTable) {
  // The second numbers are the GDI character sets, such as 128 for Shift-JIS and 204 for Russian.
  // The code pages 437, 1257 and 65001 get 1, DEFAULT_CHARSET.
  const std::pair<UINT, BYTE> table[] = {
      {874, 222},  {932, 128},  {936, 134}, {949, 129},  {950, 136},
      {1250, 238}, {1251, 204}, {1252, 0},  {1253, 161}, {1254, 162},
      {1255, 177}, {1256, 178}, {437, 1},   {1257, 1},   {65001, 1},
  };
  for (const auto& [codePage, charset] : table)
    EXPECT_EQ(CInfoPage::CharsetForCodePage(codePage), charset) << codePage;
  KvFreshMachine machine;
  KvMachineSetAnsiCodePage(1251);
  // Without an argument the machine's ANSI code page counts, here 1251.
  EXPECT_EQ(CInfoPage::CharsetForCodePage(), 204);
}

TEST(FileNamePartTest, TakesTheTextAfterTheLastBackslash) {
  // A path that ends in a backslash has an empty name, and text without a backslash is returned
  // whole.
  const std::pair<const char*, const char*> table[] = {
      {"C:\\WINDOWS\\system32\\kvdrvgfx.dll", "kvdrvgfx.dll"},
      {"kvdrvui.dll", "kvdrvui.dll"},
      {"C:\\drivers\\", ""},
      {"", ""},
      {"\\\\server\\share", "share"},
  };
  for (const auto& [path, name] : table) EXPECT_EQ(CInfoPage::FileNamePart(path), name) << path;
}

TEST(MatchesConnectionTest, ByPrinterNameOrByServerAndShareWithoutCase) {
  // Writable arrays, because the record's fields are pointers to non-const char; the record only
  // points at them.
  char server[] = "\\\\prtsrv";
  char printer[] = "\\\\prtsrv\\Kelvane Corvid 4400";
  char share[] = "hall";
  PRINTER_INFO_2A record{};
  record.pServerName = server;
  record.pPrinterName = printer;
  record.pShareName = share;
  EXPECT_TRUE(infopage::MatchesConnection(record, "\\\\prtsrv\\Kelvane Corvid 4400"));
  // The printer name does not match here, so the match comes from server, backslash and share
  // joined and compared without case.
  EXPECT_TRUE(infopage::MatchesConnection(record, "\\\\PRTSRV\\HALL"));
  EXPECT_EQ(infopage::ConnectionName(record), "\\\\prtsrv\\hall");
  EXPECT_FALSE(infopage::MatchesConnection(record, "\\\\prtsrv\\hal"));
  EXPECT_FALSE(infopage::MatchesConnection(record, "hall"));
  record.pShareName = nullptr;
  // Without a share the joined name would be "\\prtsrv\", exactly the name asked for; the check
  // for a share before joining keeps this from matching.
  EXPECT_FALSE(infopage::MatchesConnection(record, "\\\\prtsrv\\"));
}

TEST(SameNameTest, FoldsWholeCharactersOfTheAnsiCodePage) {
  KvFreshMachine machine;
  EXPECT_TRUE(infopage::SameName("Kelvane Corvid", "KELVANE corvid"));
  EXPECT_FALSE(infopage::SameName("Kelvane Corvid", "Kelvane Corvid "));
  // In Shift-JIS the trail byte 0x61 ('a') of a double-byte character is
  // not a letter to fold: "\x83\x61" is one character, "\x83\x41" another.
  KvMachineSetAnsiCodePage(932);
  // Folding byte by byte would turn 0x61 into 0x41 and make these two names equal.
  EXPECT_FALSE(infopage::SameName("P\x83\x61", "P\x83\x41"));
  EXPECT_TRUE(infopage::SameName("p\x83\x61", "P\x83\x61"));
}

TEST(LoadStringInLanguageTest, AnswersOnlyAStringOfThatLanguage) {
  InfoPageMachine m;
  // Adds a Spanish block with one text and one empty entry to the tool's own strings.
  KvSetModuleStrings(u"", 3082, {{59141, u"Archivo:"}, {59143, u""}});
  CString text = "kept";
  EXPECT_TRUE(CInfoPage::LoadStringInLanguage(text, 59141, 3082));
  EXPECT_EQ(text, "Archivo:");
  text = "kept";
  EXPECT_FALSE(CInfoPage::LoadStringInLanguage(text, 59143, 3082)) << "an empty entry";
  EXPECT_FALSE(CInfoPage::LoadStringInLanguage(text, 59141, 0)) << "language 0";
  EXPECT_FALSE(CInfoPage::LoadStringInLanguage(text, 59141, 1040)) << "no block in Italian";
  EXPECT_FALSE(CInfoPage::LoadStringInLanguage(text, 100, 1033)) << "no such block";
  // Four failed loads in a row have left the caller's text as it was.
  EXPECT_EQ(text, "kept");
  // Characters outside the ANSI code page become "?".
  EXPECT_TRUE(CInfoPage::LoadStringInLanguage(text, 59142, 1025));
  EXPECT_EQ(text.Str().find_first_not_of("? :"), std::string::npos);
  // A block cut short answers nothing rather than read past it.
  KvSetModuleResource(u"", KvResourceKey{6, u""}, KvResourceKey{59141 / 16 + 1, u""}, 1049,
                      {5, 0, 'A', 0});
  // String blocks hold 16 entries, so id 59141 is entry 5 of block 3697. Entry 0 claims five
  // characters but only one follows, so the walk to entry 5 would leave the block.
  EXPECT_FALSE(CInfoPage::LoadStringInLanguage(text, 59141, 1049));
}

TEST(CollectPrinterInfoTest, FillsWhatItFoundAndAnswersFalseForWhatIsMissing) {
  InfoPageMachine m;
  CInfoPage page;
  page.fPrinterName = "Office Plain";
  // The printer is there, its driver is not.
  EXPECT_FALSE(page.CollectPrinterInfo());
  // The printer's fields are copied before the driver is looked up, so they stay filled although
  // the answer is false.
  EXPECT_TRUE(page.fFoundLocal);
  EXPECT_EQ(page.fPortName, "LPT1:");
  EXPECT_EQ(page.fComment, "No driver on this machine");
  EXPECT_EQ(page.fComputerName, "DESK-7");
  EXPECT_TRUE(page.fDriverFile.IsEmpty());

  CInfoPage connection;
  // The local printers are searched first; only when none matches are the connections listed.
  connection.fPrinterName = "\\\\PRTSRV\\corvid hall";
  EXPECT_TRUE(connection.CollectPrinterInfo());
  EXPECT_TRUE(connection.fFoundConnection);
  EXPECT_EQ(connection.fPrinterName, "\\\\prtsrv\\Corvid Hall");
  EXPECT_EQ(connection.fDriverFile, "kvdrvgfx");
  // Three is the default number of dependent files that InfoPageMachine gives the driver.
  EXPECT_EQ(connection.DependentFileCount(), 3u);

  CInfoPage none;
  none.fPrinterName = "Nobody";
  EXPECT_FALSE(none.CollectPrinterInfo());
  // No record matched, so the collecting ended before any field was copied from one.
  EXPECT_TRUE(none.fPortName.IsEmpty());

  // An empty name takes the default printer.
  CInfoPage fallback;
  EXPECT_TRUE(fallback.CollectPrinterInfo());
  EXPECT_EQ(fallback.fPrinterName, "Kelvane Corvid 4400");
  KvMachineSetDefaultPrinter(u"", u"");
  CInfoPage nothing;
  // With no default printer either, the collecting stops before it lists any printers.
  EXPECT_FALSE(nothing.CollectPrinterInfo());
}

}  // namespace
