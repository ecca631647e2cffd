// The shared OEM helpers: GetInfo, the control-panel texts, the pool-record
// codec, the small parsers and maps, job retention, the per-user values and
// the spooler records.
#include "oem/shared/oemhelper.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/spool/jobinfo.h"
#include "platform/spool/spooljobs.h"
#include "platform/spool/winddiui.h"
#include "platform/spool/winspool.h"
#include "platform/unidrv/printoem.h"
#include "platform/win32/base/localheap.h"
#include "platform/win32/base/module.h"
#include "platform/win32/base/sysinfo.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/system/localeinfo.h"
#include "testing/testmachine.h"

namespace {

// Runs the shared helpers against a simulated machine and checks results, cursor positions and
// leaks. Tests of pure functions walk tables of cases through this one constant object, which can
// be shared because it holds no data. Tests that need a printer start from a KvFreshMachine, then
// install the "Office" printer and open it, in that order; the fixture does this for the spooler
// tests. Where the local-heap block count is expected to be zero, every buffer handed out must
// have been freed first.
const OemHelper h;

// The printer "Office" on a driver in C:\drivers\3 with the plug-in among
// its dependent files.
void InstallOffice() {
  KvDriverSetup driver;
  driver.fName = u"Universal";
  driver.fDriverPath = u"C:\\drivers\\3\\unidrv.dll";
  driver.fConfigFile = u"C:\\drivers\\3\\unidrvui.dll";
  KvDriverExtra extra;
  // The mixed case of these two names matters: the dependent-file test looks for ".hlp" and
  // "KVOEMUI" and must find both.
  extra.fDependentFiles = {u"kvoemui.dll", u"kvhelp.HLP"};
  KvAddPrinterDriver(driver, extra);
  KvPrinterSetup printer;
  printer.fName = u"Office";
  printer.fPort = u"LPT1:";
  // Must equal the driver's fName above, which is what ties the printer to the driver's directory
  // and files.
  printer.fDriver = u"Universal";
  KvAddPrinter(printer);
}

TEST(OemHelperTest, GetInfoAnswersOneWordOfFourBytes) {
  struct Case {
    DWORD fMode;
    DWORD fSize;
    BOOL fOk;
    DWORD fWord;
  };
  // Sizes 2 and 5 show that the buffer must be exactly 4 bytes, not merely large enough. The last
  // row is a mode the switch doesn't know.
  const Case cases[] = {
      {OEMGI_GETSIGNATURE, 4, TRUE, 0x4B565549}, {OEMGI_GETINTERFACEVERSION, 4, TRUE, 0x10000},
      {OEMGI_GETVERSION, 4, TRUE, 0x110002},     {OEMGI_GETVERSION, 2, FALSE, 0xA5A5A5A5},
      {OEMGI_GETVERSION, 5, FALSE, 0xA5A5A5A5},  {4, 4, FALSE, 0xA5A5A5A5},
  };
  for (const Case& c : cases) {
    // The pattern survives in the rows that fail, which proves that a refused call leaves the
    // caller's buffer alone.
    DWORD word = 0xA5A5A5A5, needed = 0;
    EXPECT_EQ(h.OemGetInfo(c.fMode, &word, c.fSize, &needed), c.fOk) << c.fMode << " " << c.fSize;
    EXPECT_EQ(word, c.fWord);
    // An unknown mode returns before the needed size is set, so there is nothing to check; a wrong
    // size still reports 4.
    if (c.fMode > 3) continue;
    EXPECT_EQ(needed, 4u);
  }
  DWORD word = 0;
  // Cleared first, so that the error checked below can only come from this call.
  SetLastError(0);
  EXPECT_FALSE(h.OemGetInfo(OEMGI_GETVERSION, &word, 4, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
}

TEST(OemHelperTest, ReplaceUndisplayableCharsByEncoding) {
  struct Case {
    const char* fEncoding;
    std::u16string fText;
    std::u16string fExpected;
    BOOL fReplaced;
  };
  // "~" stands in for a character the encoding can't show, while control characters and the double
  // quote are dropped outright, which also counts as a change. Several rows sit on range edges:
  // under "UTF8", U+0217 and U+0300 stay while U+0218 and U+02FF between them are replaced. The
  // last row shows that the result reports replacements made, not the presence of "~" in the text.
  const Case cases[] = {
      {"UTF8", u"A/B", u"A~B", TRUE},
      {"UTF8", u"\u00e9\u4e2d", u"\u00e9\u4e2d", FALSE},
      {"UTF8", u"\x01\x1f\"", u"", TRUE},
      {"UTF8", u"a\u0217\u0218\u02ff\u0300b", u"a\u0217~~\u0300b", TRUE},
      {"UTF8", u"\u200b\u200a\uffe7\uffee\uffef", u"~\u200a~\uffee~", TRUE},
      {"UTF8", u"\u04c5\u04c4", u"~\u04c4", TRUE},
      {"8bitEncoding", u"\u00e9\u0100~", u"\u00e9~~", TRUE},
      {"8bitEncoding", u"\u00ff", u"\u00ff", FALSE},
      {"7bitEncoding", u"\u00e9\u0100x", u"~~x", TRUE},
      {"UTF8Subset", u"\u00e9x", u"~x", TRUE},
      {nullptr, u"x\x7f\x7e", u"x~\x7e", TRUE},
      {"7bitEncoding", u"~~", u"~~", FALSE},
  };
  for (const Case& c : cases) {
    // The function edits the text in place, so each case works on a copy.
    std::u16string text = c.fText;
    EXPECT_EQ(h.ReplaceUndisplayableChars(&text, c.fEncoding), c.fReplaced)
        << (c.fEncoding ? c.fEncoding : "none");
    EXPECT_EQ(text, c.fExpected) << (c.fEncoding ? c.fEncoding : "none");
  }
}

TEST(OemHelperTest, CleanJobTitle) {
  struct Case {
    const char16_t* fTitle;
    std::u16string fExpected;
  };
  // Titles are cut to 16 characters after any prefix or folder is removed. "Quarterly report" is
  // exactly 16 long, so its ".doc" goes by the cut alone; "annual-summary.t" shows that an
  // extension isn't stripped as such. A title with nothing left after cleaning becomes "UNTITLED",
  // as a null one does.
  const Case cases[] = {
      {u"Microsoft Word - Quarterly report.doc", u"Quarterly report"},
      {u"Microsoft Word - Plan", u"Plan"},
      {u"Exactly17CharsXYZ", u"Exactly17CharsXY"},
      {u"Microsoft Word - ", u"Microsoft Word -"},  // 17 characters: no prefix removed
      {u"C:\\Documents\\Reports/2003\\annual-summary.txt", u"annual-summary.t"},
      {u"iGrafx Image diagram.igx", u"diagram.igx"},
      {u"\x01\x02", u"UNTITLED"},
      {nullptr, u"UNTITLED"},
  };
  for (const Case& c : cases) {
    // Filled beforehand to show that the call replaces the old content and doesn't append to it.
    std::u16string out = u"junk";
    h.CleanJobTitle(nullptr, 0, c.fTitle, &out, "UTF8");
    EXPECT_EQ(out, c.fExpected);
  }
}

TEST(OemHelperTest, UntitledJobTakesItsSubmissionTime) {
  KvFreshMachine machine;
  KvMachineSetDefaultLanguages(1033, 1031);  // dd.MM.yyyy
  KvMachineSetTimeZoneBias(-60);             // an hour east of UTC
  InstallOffice();
  HANDLE printer = nullptr;
  std::u16string name = u"Office";
  ASSERT_TRUE(OpenPrinterW(name.data(), &printer, nullptr));
  int key = 0;
  // The empty document name leaves the job without a title of its own, so the submission time has
  // to serve.
  ASSERT_TRUE(kvspool::StartSpoolJob(&key, 41, u"Office", u""));
  SYSTEMTIME submitted = kvspool::SpoolJobs().back().fSubmitted;
  std::u16string out;
  h.CleanJobTitle(printer, 41, u"", &out, "UTF8");
  // The panel's UTF-8 font has no "/": the date is cleaned like any title.
  EXPECT_EQ(out[2], u'~');
  // This encoding keeps "/", so the layout of the date can be checked character by character.
  h.CleanJobTitle(printer, 41, u"", &out, "8bitEncoding");
  // The local day and time of the submission, as dd/mm/yyyy hh:mm cut at 16.
  EXPECT_EQ(out.size(), 16u);
  EXPECT_EQ(out[2], u'/');
  EXPECT_EQ(out[5], u'/');
  EXPECT_EQ(out[10], u' ');
  // In dd/mm/yyyy hh:mm the hour starts at offset 11. The recorded time is UTC, hence the added
  // hour, and the remainder turns 23 + 1 into 0.
  EXPECT_EQ(std::stoi(KvToUtf8(out.substr(11, 2))), (submitted.wHour + 1) % 24);
  // The job's datatype hasn't been set yet, and it counts as raw; so does "text" below, while the
  // EMF type does not.
  EXPECT_TRUE(h.IsRawDatatypeJob(printer, 41));
  kvspool::SetSpoolJobDatatype(41, u"NT EMF 1.008");
  EXPECT_FALSE(h.IsRawDatatypeJob(printer, 41));
  kvspool::SetSpoolJobDatatype(41, u"text");
  EXPECT_TRUE(h.IsRawDatatypeJob(printer, 41));
  // Job 42 was never started, so there is no submission time to fall back on, even with a valid
  // printer handle.
  h.CleanJobTitle(printer, 42, nullptr, &out, "UTF8");
  EXPECT_EQ(out, u"UNTITLED");
  kvspool::CancelSpoolJob(&key);
  ClosePrinter(printer);
  EXPECT_EQ(KvLocalBlockCount(), 0u);
}

TEST(OemHelperTest, FormatJobDatePadsEachPart) {
  KvFreshMachine machine;
  // The third field is the day of the week, so this is 5 July 2003; both day and month have one
  // digit, which makes the padding visible.
  const SYSTEMTIME date{2003, 7, 0, 5, 0, 0, 0, 0};
  struct Case {
    LANGID fLanguage;
    std::u16string fExpected;
  };
  // The order of the parts follows the language, but the separator is "/" for each, even for
  // German (1031), whose own format uses dots.
  const Case cases[] = {
      {1031, u"05/07/2003"}, {1033, u"07/05/2003"}, {1043, u"05/07/2003"}, {1041, u"2003/07/05"}};
  for (const Case& c : cases) {
    // Only the second language changes between cases, so it is the one that the date format
    // follows.
    KvMachineSetDefaultLanguages(1033, c.fLanguage);
    std::u16string out;
    ASSERT_TRUE(h.FormatJobDate(date, &out));
    EXPECT_EQ(out, c.fExpected) << c.fLanguage;
  }
}

TEST(OemHelperTest, BlobCodecRoundTripsAndReadsWholeUnits) {
  BYTE record[64];
  // A visible fill, so that bytes the codec skips can be told from zeros it writes.
  std::memset(record, 0xA5, sizeof record);
  BYTE* w = record;
  h.BlobWriteWideString(&w, u"AB");
  // Two characters of 2 bytes each and a terminator of three zero bytes make 7.
  EXPECT_EQ(w - record, 7);
  // The bytes are 41 00 00 01 42 00, with a pair of zeros straddling two units. A reader that
  // looked for two zero bytes at any offset would stop after "A".
  h.BlobWriteWideString(&w, u"A\u0100B");  // a unit ending in 0 before one starting with 0
  // The cursor moves 4 bytes for a word although only 2 are written, so two fill bytes remain in
  // the expected record.
  h.BlobWriteWord(&w, 0x1234);
  h.BlobWriteDword(&w, 0xC0C0C0);
  h.BlobWriteByte(&w, 9);
  const BYTE expected[] = {'A', 0, 'B', 0,    0,    0,    0,    'A',  0,    0x00, 0x01, 'B', 0,
                           0,   0, 0,   0x34, 0x12, 0xA5, 0xA5, 0xC0, 0xC0, 0xC0, 0x00, 9};
  ASSERT_EQ(static_cast<size_t>(w - record), sizeof expected);
  EXPECT_EQ(std::memcmp(record, expected, sizeof expected), 0);

  const BYTE* r = record;
  const BYTE* end = record + sizeof expected;
  std::u16string text;
  ASSERT_TRUE(h.BlobReadWideString(&r, end, &text));
  EXPECT_EQ(text, u"AB");
  EXPECT_EQ(r - record, 7);
  ASSERT_TRUE(h.BlobReadWideString(&r, end, &text));
  EXPECT_EQ(text, u"A\u0100B");
  EXPECT_EQ(r - record, 16);
  // Steps over the word's 4-byte slot, its two unwritten bytes included, to reach the double word.
  r += 4;
  EXPECT_EQ(h.BlobReadDword(&r), 0xC0C0C0u);
  EXPECT_EQ(h.BlobReadByte(&r), 9);
}

TEST(OemHelperTest, BlobTextStaysInsideTheRecordAnd256Characters) {
  // The largest text that is accepted: 256 units and the three-byte terminator, 515 bytes. Only
  // the low bytes are set below, the zero fill supplying the high ones.
  std::vector<BYTE> full(2 * 256 + 3, 0);
  for (size_t i = 0; i < 256; ++i) full[2 * i] = 'x';
  const BYTE* r = full.data();
  std::u16string text;
  ASSERT_TRUE(h.BlobReadWideString(&r, full.data() + full.size(), &text));
  EXPECT_EQ(text.size(), 256u);
  EXPECT_EQ(r, full.data() + full.size());

  std::vector<BYTE> tooLong(2 * 257 + 3, 0);
  for (size_t i = 0; i < 257; ++i) tooLong[2 * i] = 'x';
  r = tooLong.data();
  // One character over the limit fails although a terminator follows it, and the text left from
  // the earlier read is emptied.
  EXPECT_FALSE(h.BlobReadWideString(&r, tooLong.data() + tooLong.size(), &text));
  EXPECT_TRUE(text.empty());

  // No terminator before the record ends; a terminator without its third byte.
  const std::vector<BYTE> open = {'A', 0, 'B'};
  r = open.data();
  EXPECT_FALSE(h.BlobReadWideString(&r, open.data() + open.size(), &text));
  EXPECT_EQ(r, open.data() + open.size());
  // One character and a zero unit, but no third zero byte. The read succeeds, and the cursor must
  // stop at the end, not one byte past it.
  const std::vector<BYTE> cut = {'A', 0, 0, 0};
  r = cut.data();
  EXPECT_TRUE(h.BlobReadWideString(&r, cut.data() + cut.size(), &text));
  EXPECT_EQ(text, u"A");
  EXPECT_EQ(r, cut.data() + cut.size());
}

TEST(OemHelperTest, MemoryNamesAndChoiceMaps) {
  EXPECT_EQ(h.MemoryOptionMegabytes(u"64MB"), 64);
  EXPECT_EQ(h.MemoryOptionMegabytes(u"MB128"), 128);
  // With two numbers in the name the later one counts; a number too large for an int is held at
  // 2147483647, as the last case shows.
  EXPECT_EQ(h.MemoryOptionMegabytes(u"8-16MB"), 16);
  EXPECT_EQ(h.MemoryOptionMegabytes(u""), 0);
  EXPECT_EQ(h.MemoryOptionMegabytes(u"99999999999MB"), 2147483647);
  int low = 0, high = 0;
  EXPECT_TRUE(h.ParseMemoryRange(3, u"8-16MB", &low, &high));
  EXPECT_EQ(low, 8);
  EXPECT_EQ(high, 16);
  h.ParseMemoryRange(3, u"32MB", &low, &high);
  EXPECT_EQ(low, 32);
  EXPECT_EQ(high, 32);
  h.ParseMemoryRange(1, u"MB256", &low, &high);
  EXPECT_EQ(low, 256);
  EXPECT_EQ(high, 256);
  // Kind 2 takes the first number for both bounds, whereas kind 3 above splits "8-16MB" into 8 and
  // 16.
  h.ParseMemoryRange(2, u"48-96MB", &low, &high);
  EXPECT_EQ(low, 48);
  EXPECT_EQ(high, 48);

  // Choices 1 to 6 become indexes 0 to 5, and a choice outside that range falls back to index 0.
  const DWORD toIndex[][2] = {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 5}, {7, 0}};
  for (const auto& c : toIndex) EXPECT_EQ(h.NUpChoiceToIndex(c[0]), c[1]) << c[0];
  // The inverse for indexes 0 to 5. Index 6, which a booklet yields below, becomes choice 1, so a
  // booklet doesn't survive the round trip.
  const DWORD toChoice[][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 1}};
  for (const auto& c : toChoice) EXPECT_EQ(h.NUpIndexToChoice(c[0]), c[1]) << c[0];
  for (DWORD v = 0; v < 5; ++v) EXPECT_EQ(h.PosterOptionCode(v), v <= 3 ? v : 0);
  EXPECT_EQ(h.PosterOptionCode(0xFFFFFFFF), 0u);

  OemPrivateDevmode dm{};
  dm.nupChoice = 3;
  EXPECT_EQ(h.NUpIndexFromDevmode(&dm), 2u);
  // The booklet flag wins over the N-up choice, which is still 3 here and gave index 2 just
  // before.
  dm.booklet = 1;
  EXPECT_EQ(h.NUpIndexFromDevmode(&dm), 6u);
}

TEST(OemHelperTest, MetricLocaleByCountry) {
  KvFreshMachine machine;
  // The rows bracket two ranges that aren't metric: 50 to 59, with 49 and 60 metric on either
  // side, and 500 to 599, with 499 and 600.
  const DWORD cases[][2] = {{1, 0},  {2, 0},   {3, 1},   {49, 1},  {50, 0},  {52, 0},  {59, 0},
                            {60, 1}, {499, 1}, {500, 0}, {502, 0}, {599, 0}, {600, 1}, {44, 1}};
  for (const auto& c : cases) {
    KvMachineSetUserCountry(c[0]);
    EXPECT_EQ(h.IsMetricLocale(), c[1]) << c[0];
  }
  // Country 0 leaves no code to judge by, so the answer now comes from the second default
  // language.
  KvMachineSetUserCountry(0);
  KvMachineSetDefaultLanguages(1033, 1031);
  EXPECT_EQ(h.IsMetricLocale(), 1u);
  KvMachineSetDefaultLanguages(1033, 2058);  // Mexico
  EXPECT_EQ(h.IsMetricLocale(), 0u);
}

TEST(OemHelperTest, JobRetentionOverTheFourConstraints) {
  struct Case {
    const char* fWhat;
    LONG fDisk;
    DWORD fAvailable, fConstraint, fInstalled, fHardDisk;
    LONG fNeeded, fMemory;
    DWORD fList[4];
    BOOL fAllowed;
  };
  // fDisk 0, 1 and 2 are the full, partial and no hard-disk constraint named in the labels; other
  // values are refused. Memory equal to the need suffices (32 of 32), one less does not (33
  // against 32). The partial rows turn on the choice list: the first choice alone is refused,
  // while a later one alone is enough.
  const Case cases[] = {
      {"not available", 2, 0, 0, 0, 0, 0, 0, {}, FALSE},
      {"full: all met", 0, 1, 1, 1, 1, 32, 32, {}, TRUE},
      {"full: no disk", 0, 1, 0, 0, 0, 0, 64, {}, FALSE},
      {"full: memory short", 0, 1, 0, 0, 1, 33, 32, {}, FALSE},
      {"full: constraint not met", 0, 1, 1, 0, 1, 0, 64, {}, FALSE},
      {"none: met without a disk", 2, 1, 0, 0, 0, 16, 16, {}, TRUE},
      {"none: memory short", 2, 1, 0, 0, 0, 17, 16, {}, FALSE},
      {"partial: two choices", 1, 1, 0, 0, 1, 0, 0, {0, 1, 1, 0}, TRUE},
      {"partial: one choice, first off", 1, 1, 0, 0, 0, 0, 0, {0, 0, 0, 1}, TRUE},
      {"partial: first choice only", 1, 1, 0, 0, 1, 0, 0, {1, 0, 0, 0}, FALSE},
      {"partial: memory short", 1, 1, 0, 0, 1, 8, 4, {0, 1, 1, 0}, FALSE},
      {"invalid", -1, 1, 0, 0, 1, 0, 0, {}, FALSE},
      {"unknown", 3, 1, 0, 0, 1, 0, 0, {}, FALSE},
  };
  for (const Case& c : cases) {
    OemPrivateDevmode dm{};
    dm.jobRetentionAvailable = c.fAvailable;
    dm.hardDiskConstraint = c.fDisk;
    dm.jobRetentionConstraint = c.fConstraint;
    dm.jobRetentionInstalled = c.fInstalled;
    dm.hardDiskInstalled = c.fHardDisk;
    dm.memoryForRetention = c.fNeeded;
    dm.installedMemory = c.fMemory;
    // The list of the other disk state holds the opposite, so a swap shows.
    DWORD chosen[5] = {}, other[5] = {};
    // Covers the four choices of the case; the fifth entry stays 0 in both lists.
    for (int i = 0; i < 4; ++i) {
      chosen[i] = c.fList[i];
      other[i] = c.fList[i] ? 0 : 1;
    }
    // The installed-disk flag selects which list is to be read, so the case's own choices go
    // there.
    std::memcpy(c.fHardDisk ? dm.hdInstalledList : dm.hdNotInstalledList, chosen, sizeof chosen);
    std::memcpy(c.fHardDisk ? dm.hdNotInstalledList : dm.hdInstalledList, other, sizeof other);
    EXPECT_EQ(h.JobRetentionAllowed(&dm), c.fAllowed) << c.fWhat;
  }
}

// Gives each test its own machine with "Office" installed and an open handle. The machine is a
// member, so it exists before SetUp and outlives TearDown, where the handle is closed and the
// local heap must be empty. A test therefore has to free each buffer it receives.
class OemPrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallOffice();
    // Full access, because the tests also write printer data and replace the printer's record
    // through this handle.
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    std::u16string name = u"Office";
    ASSERT_TRUE(OpenPrinterW(name.data(), &fPrinter, &all));
  }
  void TearDown() override {
    ClosePrinter(fPrinter);
    EXPECT_EQ(KvLocalBlockCount(), 0u);
  }
  void SetGuid(const std::u16string& text) {
    // The size is in bytes and includes the terminator: a braced GUID of 38 characters is stored
    // as 78 bytes.
    SetPrinterDataExW(fPrinter, u"KVPresetRoot", u"KVRestrictedUserGuid", REG_SZ,
                      reinterpret_cast<const BYTE*>(text.c_str()),
                      static_cast<DWORD>((text.size() + 1) * 2));
  }
  KvFreshMachine fMachine;
  HANDLE fPrinter = nullptr;
};

TEST_F(OemPrinterTest, DriverDirectoryAndDependentFiles) {
  LPWSTR path = nullptr;
  ASSERT_TRUE(h.DriverDirectoryFile(fPrinter, &path, u"kvoemui.dll"));
  EXPECT_EQ(KvWide(path), u"C:\\drivers\\3\\kvoemui.dll");
  LocalFree(path);
  // A null file name yields the directory itself, without a trailing backslash.
  ASSERT_TRUE(h.DriverDirectoryFile(fPrinter, &path, nullptr));
  EXPECT_EQ(KvWide(path), u"C:\\drivers\\3");
  LocalFree(path);
  // The name sought may be any part of a file name, in any letter case: ".hlp" matches
  // "kvhelp.HLP".
  EXPECT_TRUE(h.DriverHasDependentFile(fPrinter, u".hlp"));
  EXPECT_TRUE(h.DriverHasDependentFile(fPrinter, u"KVOEMUI"));
  EXPECT_FALSE(h.DriverHasDependentFile(fPrinter, u"kvoemrender"));
  DRIVER_INFO_3W* info = nullptr;
  // With no handle given, the helper opens the printer by name itself, so the count below must
  // show the fixture's handle alone.
  EXPECT_TRUE(h.GetPrinterDriverInfo3(nullptr, u"Office", nullptr, &info));
  LocalFree(info);
  EXPECT_EQ(KvOpenPrinterCount(), 1u);  // the name's handle was closed again
  EXPECT_FALSE(h.GetPrinterDriverInfo3(nullptr, u"Nobody", nullptr, &info));
}

TEST_F(OemPrinterTest, UniversalDriverDevmodeNeedsTheWholePrivWord) {
  struct Case {
    WORD fExtra;
    const char* fWord;
    BOOL fUniversal;
  };
  // The word lies directly behind the public part. Four extra bytes are just enough, three are too
  // few even though "PRI" matches, and "PRIW" differs in its last letter only.
  const Case cases[] = {
      {8, "PRIV", TRUE}, {4, "PRIV", TRUE}, {3, "PRIV", FALSE}, {8, "PRIW", FALSE}};
  for (const Case& c : cases) {
    PRINTER_INFO_2W info{};
    std::vector<BYTE> dm(sizeof(DEVMODEW) + c.fExtra, 0);
    DEVMODEW pub{};
    pub.dmSize = sizeof(DEVMODEW);
    pub.dmDriverExtra = c.fExtra;
    std::memcpy(dm.data(), &pub, sizeof pub);
    // Copies no more than the extra bytes allocated, so the case with 3 doesn't write past the
    // vector.
    std::memcpy(dm.data() + sizeof pub, c.fWord, std::min<size_t>(4, c.fExtra));
    info.pDevMode = reinterpret_cast<DEVMODEW*>(dm.data());
    ASSERT_TRUE(SetPrinterW(fPrinter, 2, reinterpret_cast<BYTE*>(&info), 0));
    EXPECT_EQ(h.IsUniversalDriverDevmode(fPrinter), c.fUniversal) << c.fExtra << c.fWord;
  }
}

TEST_F(OemPrinterTest, PerUserValuesNeedAWellFormedGuid) {
  BYTE* data = nullptr;
  DWORD size = 0;
  EXPECT_FALSE(h.ReadPerUserValue(fPrinter, u"ShowJobStorageDlg", &data, &size));  // no GUID
  // A relative path, a well-formed GUID with a subkey behind it, and a GUID missing its last
  // group: the whole text must match, because it becomes part of a registry path.
  for (const char16_t* bad : {u"..\\..\\Software", u"{ABCE80D7-9F46-11D1-882A-00C04FB961EC}\\x",
                              u"ABCE80D7-9F46-11D1-882A"}) {
    SetGuid(bad);
    EXPECT_FALSE(h.ReadPerUserValue(fPrinter, u"ShowJobStorageDlg", &data, &size)) << KvToUtf8(bad);
  }
  SetGuid(u"{ABCE80D7-9F46-11D1-882A-00C04FB961EC}");
  ASSERT_TRUE(h.ReadPerUserValue(fPrinter, u"ShowJobStorageDlg", &data, &size));
  ASSERT_EQ(size, 1u);
  EXPECT_EQ(data[0], 1);  // made on first read
  LocalFree(data);
  const BYTE zero[4] = {0, 0, 0, 0};
  // Writes below the same GUID that the printer data names, so the next read must return these 4
  // bytes in place of the one-byte default.
  EXPECT_TRUE(h.WritePerUserValue(u"{ABCE80D7-9F46-11D1-882A-00C04FB961EC}", u"ShowJobStorageDlg",
                                  zero, 4));
  ASSERT_TRUE(h.ReadPerUserValue(fPrinter, u"ShowJobStorageDlg", &data, &size));
  EXPECT_EQ(size, 4u);
  LocalFree(data);

  // A path of 260 characters is written; one more is refused, not written to the root.
  const std::u16string root = u"Software\\Kelvane\\";
  // The root takes 17 of the 260 characters, which leaves 243 for the subkey that fits and 244 for
  // the one that doesn't.
  const std::u16string fits(260 - root.size(), u'k'), over(261 - root.size(), u'k');
  EXPECT_TRUE(h.WritePerUserValue(fits.c_str(), u"V", zero, 1));
  EXPECT_FALSE(h.WritePerUserValue(over.c_str(), u"V", zero, 1));
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Kelvane", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  DWORD type = 0, bytes = 0;
  // The accepted write put its "V" under its own long subkey, so finding one here would mean that
  // the refused write had landed in the root.
  EXPECT_EQ(RegQueryValueExW(key, u"V", nullptr, &type, nullptr, &bytes), ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);

  DWORD needed = 0;
  SetLastError(0);
  // The returned code and the thread's last error differ: the call answers 6 while GetLastError
  // gives ERROR_INVALID_DATA.
  EXPECT_EQ(
      h.GetPrinterDataExChecked({fPrinter, u"KVPresetRoot", u"X", nullptr, nullptr, 0, &needed}),
      6u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
}

TEST_F(OemPrinterTest, UserDefinedMediaCountsNamesToTheFirstEmptyOne) {
  // The empty name after "Matte" ends the list, so "Ignored" isn't counted though it lies within
  // the stored size.
  const char16_t names[] = u"Glossy\0Matte\0\0Ignored\0";
  std::u16string value = u"UserDefinedMedia";
  SetPrinterDataW(fPrinter, value.data(), REG_MULTI_SZ,
                  reinterpret_cast<BYTE*>(const_cast<char16_t*>(names)), sizeof names);
  LPWSTR list = nullptr;
  DWORD count = 0;
  ASSERT_TRUE(h.ReadUserDefinedMedia(fPrinter, &list, &count));
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(KvWide(list), u"Glossy");
  LocalFree(list);
}

// The bin names of a driver whose names begin with a blank.
DWORD BinCapabilities(HANDLE, LPWSTR, WORD index, void* output, DEVMODEW*) {
  if (index != DC_BINNAMES) return static_cast<DWORD>(-1);
  // A null output asks for the count alone, so that the caller can size its array before asking
  // for the names.
  if (output) {
    auto* names = static_cast<WCHAR*>(output);
    // The sizes include the terminators: 8 and 7 units of 2 bytes. Each name has a fixed slot of
    // 24 units, so the second starts at unit 24.
    std::memcpy(names, u" Tray 1", 16);
    std::memcpy(names + 24, u"Manual", 14);
  }
  return 2;
}

TEST_F(OemPrinterTest, BinNamesLoseALeadingBlankAndFailedListsAreFalse) {
  // Registered under the path that InstallOffice gives as the driver's fConfigFile, so that
  // capability queries for "Office" reach the stub.
  KvRegisterModule(u"C:\\drivers\\3\\unidrvui.dll",
                   {{"DrvDeviceCapabilities", reinterpret_cast<FARPROC>(&BinCapabilities)}});
  LPWSTR names = nullptr;
  DWORD count = 0;
  ASSERT_TRUE(h.GetBinNames(u"Office", u"LPT1:", nullptr, &names, &count));
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(KvWide(names), u"Tray 1");
  EXPECT_EQ(KvWide(names + 24), u"Manual");
  LocalFree(names);
  WORD* ids = nullptr;
  // The stub answers -1 for bin ids, which must come back as a failure with a null array, not as a
  // huge count.
  EXPECT_FALSE(h.GetBinIds(u"Office", u"LPT1:", nullptr, &ids, &count));
  EXPECT_EQ(ids, nullptr);
  KvUnregisterModule(u"C:\\drivers\\3\\unidrvui.dll");
}

TEST(OemHelperTest, TextConversionAllocatesWithRoom) {
  char* utf8 = nullptr;
  ASSERT_TRUE(h.WideToMultiByte(u"\u00f6l", &utf8, 65001));
  EXPECT_STREQ(utf8, "\xC3\xB6l");
  // The text takes 4 bytes in UTF-8, two for the first letter, one for "l" and the terminator, so
  // the block holds at least 10.
  EXPECT_GE(LocalSize(utf8), 2 * 4 + 2u);
  LPWSTR wide = nullptr;
  ASSERT_TRUE(h.MultiByteToWide(&wide, utf8, 65001));
  EXPECT_EQ(KvWide(wide), u"\u00f6l");
  // The zero-filled block leaves entry 1 null, so freeing must step over the gap and still release
  // entry 2 and the array.
  void** list = static_cast<void**>(LocalAlloc(LPTR, 3 * sizeof(void*)));
  list[0] = utf8;
  list[2] = wide;
  h.FreeStringList(list, 3);
  EXPECT_EQ(KvLocalBlockCount(), 0u);
}

}  // namespace
