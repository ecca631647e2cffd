// The UI helper base: the string look-up and its language fallback, the
// language table, tab positions, the duplex rule, the restricted user's key
// and the installation-time printer-data writers.
#include "oem/oemui/uihelper.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "oem/shared/oemhelper.h"
#include "platform/com/objbase.h"
#include "platform/spool/winddiui.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/localheap.h"
#include "platform/win32/base/module.h"
#include "platform/win32/base/sysinfo.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/resource/nls.h"
#include "platform/win32/resource/resource.h"
#include "platform/win32/system/ansiinfo.h"
#include "platform/win32/system/localeinfo.h"
#include "platform/win32/system/sysparams.h"

namespace {

// Checks CUiHelper and its free functions against a simulated machine whose modules, printers,
// registry, languages and heap are set through the Kv calls. One fixture supplies a loaded string
// library, another a printer with a driver module, and the table tests need neither. A test sets
// the machine first and then constructs the helper, because the constructor takes over the user's
// interface language. The machine settings and StringLanguage are shared by the whole process, so
// a test that changes a language or font has to put it back. Both fixtures end by counting local
// heap blocks, which makes an unfreed buffer fail the test.
constexpr char16_t kLibrary[] = u"C:\\drivers\\3\\kvsvctab.DLL";
constexpr char16_t kConfig[] = u"C:\\drivers\\3\\unidrvui.dll";

// A string library with its texts in US English and German only.
class UiHelperTest : public ::testing::Test {
 protected:
  // The module must be registered before its strings are attached and before it is loaded.
  // DONT_RESOLVE_DLL_REFERENCES maps it without running its entry point, which is enough for
  // reading resources.
  void SetUp() override {
    KvRegisterModule(kLibrary, {});
    KvSetModuleStrings(kLibrary, 0x0409, {{874, u" [none]"}, {881, u"Tahoma"}});
    KvSetModuleStrings(kLibrary, 0x0407, {{874, u" [kein]"}, {881, u"Arial"}});
    fLibrary = LoadLibraryExW(kLibrary, nullptr, DONT_RESOLVE_DLL_REFERENCES);
    ASSERT_NE(fLibrary, nullptr);
  }
  // The languages go back to 1033 because they belong to the machine, not the fixture.
  // StringLanguage needs no reset for tests that make a CUiHelper, whose constructor sets it
  // again.
  void TearDown() override {
    FreeLibrary(fLibrary);
    KvUnregisterModule(kLibrary);
    KvClearModuleResources(kLibrary);
    KvMachineSetUILanguage(1033);
    KvMachineSetDefaultLanguages(1033, 1033);
    EXPECT_EQ(KvLocalBlockCount(), 0u);
  }
  HMODULE fLibrary = nullptr;
};

TEST_F(UiHelperTest, StringsFallBackToTheSamePrimaryLanguageOrToEnglish) {
  struct Case {
    LANGID fUser;
    const char16_t* fText;
    // The value of StringLanguage after the look-up. It differs from fUser exactly where the
    // fallback had to choose another language.
    WORD fLanguageAfter;
  };
  const Case cases[] = {
      {0x0409, u" [none]", 0x0409},
      {0x0407, u" [kein]", 0x0407},
      {0x0807, u" [kein]", 0x0407},  // Swiss German finds the German block
      {0x0419, u" [none]", 1033},    // no Russian block
  };
  for (const Case& c : cases) {
    // This must precede the construction of `ui`; otherwise StringLanguage would still hold the
    // language of the previous case.
    KvMachineSetUILanguage(c.fUser);
    CUiHelper ui;
    ui.hStringLibrary = fLibrary;
    WCHAR text[kUiTextChars] = {};
    ASSERT_TRUE(ui.LoadResString(kIdsNone, text)) << c.fUser;
    EXPECT_EQ(KvWide(text), c.fText) << c.fUser;
    EXPECT_EQ(StringLanguage.load(), c.fLanguageAfter) << c.fUser;
  }
  // A missing string leaves the buffer alone; a short buffer gets a cut copy.
  CUiHelper ui;
  ui.hStringLibrary = fLibrary;
  WCHAR text[kUiTextChars] = u"kept";
  EXPECT_FALSE(ui.LoadResString(875, text));
  EXPECT_EQ(KvWide(text), u"kept");
  WCHAR cut[4] = {};
  // The answer is the stored length, not the copied one: " [none]" has 7 characters, while a
  // buffer of 4 takes 3 of them and the terminator. A caller can detect a cut by comparing the
  // answer with its capacity.
  EXPECT_EQ(CUiHelper::LoadStringFromModule(fLibrary, kIdsNone, cut, 4), 7);
  EXPECT_EQ(KvWide(cut), u" [n");
}

TEST_F(UiHelperTest, AllLanguagesAndTheLocalizedNone) {
  KvMachineSetUILanguage(0x0407);
  LPWSTR* list = nullptr;
  ASSERT_TRUE(LoadStringAllLanguages(fLibrary, kIdsNone, &list));
  EXPECT_EQ(KvWide(list[0]), u" [none]");
  // The low ten bits of 0x1C07 are 7, the primary language of 0x0407 too, so the fallback finds
  // the German text although the library has no 0x1C07 block.
  EXPECT_EQ(KvWide(list[6]), u" [kein]");  // row 7 asks 0x1C07
  EXPECT_EQ(KvWide(list[18]), u" [none]");
  // No CUiHelper is made in this test, so this checks the list loader itself: after asking for all
  // 25 languages, it must leave StringLanguage at the user's interface language and not at the
  // last one it tried.
  EXPECT_EQ(StringLanguage.load(), 0x0407);
  OemHelper().FreeStringList(reinterpret_cast<void**>(list), kLanguageRows);

  EXPECT_TRUE(MatchesLocalizedNone(u" [KEIN]", fLibrary));
  EXPECT_FALSE(MatchesLocalizedNone(u"Draft", fLibrary));
  KvClearModuleResources(kLibrary);
  KvSetModuleStrings(kLibrary, 0x0409, {{881, u"Tahoma"}});
  // A missing string answers FALSE but leaves the list allocated, unlike running out of memory.
  // The caller still has to free it, or the block count in TearDown would not be 0.
  EXPECT_FALSE(LoadStringAllLanguages(fLibrary, kIdsNone, &list));
  OemHelper().FreeStringList(reinterpret_cast<void**>(list), kLanguageRows);
  EXPECT_FALSE(MatchesLocalizedNone(u" [none]", fLibrary));
}

TEST_F(UiHelperTest, NoneWatermarkOfAnyLanguageTakesTheUsersText) {
  CUiHelper ui;
  ui.hStringLibrary = fLibrary;
  OemPrivateDevmode dm{};
  // The name is German in capitals while the user's language is English. The match therefore
  // ignores both case and language, and the name and the text are both rewritten with string 874
  // in the user's language.
  OemSetFieldText(dm.wmName, u" [KEIN]");
  OemSetFieldText(dm.wmText, u"old");
  EXPECT_TRUE(ui.NormalizeNoneWatermark(&dm));
  EXPECT_EQ(OemFieldText(dm.wmName), u" [none]");
  EXPECT_EQ(OemFieldText(dm.wmText), u" [none]");
  // The library has no Russian block, so this match can only come from the texts kept in the
  // language table.
  OemSetFieldText(dm.wmName, u"\x0020\x005B\x00ED\x00E5\x00F2\x005D");  // Russian row
  EXPECT_TRUE(ui.NormalizeNoneWatermark(&dm));
  OemSetFieldText(dm.wmName, u"Draft");
  EXPECT_FALSE(ui.NormalizeNoneWatermark(&dm));
  EXPECT_EQ(OemFieldText(dm.wmName), u"Draft");
  // Without string 874 nothing is written.
  KvClearModuleResources(kLibrary);
  OemSetFieldText(dm.wmName, u" [ingen]");
  EXPECT_FALSE(ui.NormalizeNoneWatermark(&dm));
  EXPECT_EQ(OemFieldText(dm.wmName), u" [ingen]");
}

TEST_F(UiHelperTest, DialogFontByTheUsersLanguage) {
  // SimSun is in neither language of the library, so where it appears below it comes from the
  // system's message font and not from string 881.
  KvMachineSetMessageFont(u"SimSun");
  struct Case {
    LANGID fUser;
    bool fLibrary;
    const char16_t* fFace;
  };
  // The Chinese and Korean cases take the message font with or without a library, and Japanese
  // takes a fixed face. The others take string 881, or Arial when no library is loaded.
  const Case cases[] = {{0x0804, true, u"SimSun"},
                        {0x0412, false, u"SimSun"},
                        {0x0411, true, u"MS UI Gothic"},
                        {0x0409, true, u"Tahoma"},
                        {0x0407, false, u"Arial"}};
  for (const Case& c : cases) {
    // Only the default user language changes here. The interface language stays 1033, which is why
    // string 881 is read from the English block.
    KvMachineSetDefaultLanguages(1033, c.fUser);
    CUiHelper ui;
    ui.hStringLibrary = c.fLibrary ? fLibrary : nullptr;
    WCHAR face[kUiTextChars];
    ui.GetDialogFontName(face);
    EXPECT_EQ(KvWide(face), c.fFace) << c.fUser;
  }
  KvMachineSetMessageFont(u"Tahoma");
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = 504;
  // The call has to fail for a structure size the system does not accept, even though cbSize and
  // the size argument agree.
  EXPECT_FALSE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, 504, &metrics, 0));
}

TEST(UiHelperTables, LayoutSizesByTheUsersLanguage) {
  struct Case {
    LANGID fUser;
    int fKind;
    int fSize;
  };
  // Kinds 0 to 2 choose a column of the row's sizes. 80 is the answer when nothing fits: kind 3
  // lies past the last column, and 0x0425 and 0 are expected to find no row. 0x0804 and 0x0404
  // share a primary language and the size 72.
  const Case cases[] = {{0x0804, 1, 72},  {0x0404, 1, 72}, {0x0409, 1, 220}, {0x0409, 0, 90},
                        {0x0C07, 2, 110}, {0x0425, 1, 80}, {0x0409, 3, 80},  {0, 1, 80}};
  for (const Case& c : cases) {
    KvMachineSetDefaultLanguages(1033, c.fUser);
    EXPECT_EQ(CUiHelper().GetLanguageLayoutValue(c.fKind), c.fSize) << c.fUser << " " << c.fKind;
  }
  KvMachineSetDefaultLanguages(1033, 1033);
  // The all-languages test relies on this id to reach the German fallback through row 7.
  EXPECT_EQ(LanguageTable[6].fullId, 0x1C07);
  EXPECT_EQ(std::u16string(LanguageTable[11].noneText), u" [\x201A\x00C8\x201A\x00B5]");
}

TEST(UiHelperTables, TabPositionsFollowThePresentTabs) {
  OemPrivateDevmode dm{};
  dm.jobRetentionInstalled = 1;
  dm.colorMode = 2;
  dm.hasOutputBin = 1;
  dm.printPathLevel = 3;
  const CUiHelper ui;
  const int codes[] = {kTabPaperQuality, kTabFinishing, kTabEffects, kTabDestination,
                       kTabJobStorage,   kTabColor,     kTabCount,   7};
  // Expected positions, index by index with `codes`. Code 7 belongs to no tab and answers 0, the
  // same number as the first tab, so 0 alone does not prove that a tab exists.
  const int full[] = {0, 1, 2, 3, 4, 5, 6, 0};
  const int noEffects[] = {0, 1, 2, 2, 3, 4, 5, 0};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(ui.GetTabPosition(&dm, codes[i]), full[i]) << codes[i];
  // Level 1 removes the effects tab, so each tab behind it moves down by one: destination from 3
  // to 2, colour from 5 to 4, and the count from 6 to 5.
  dm.printPathLevel = 1;
  for (int i = 0; i < 8; ++i) {
    if (codes[i] == kTabEffects) continue;  // absent: not defined
    EXPECT_EQ(ui.GetTabPosition(&dm, codes[i]), noEffects[i]) << codes[i];
  }
}

TEST(UiHelperTables, DuplexForEveryLayout) {
  // choice, orientation, flip -> binding when not forced (forced is 3).
  struct Row {
    DWORD fChoice;
    SHORT fOrientation;
    DWORD fFlip;
    int fMode;
  };
  // Changing any one of the three inputs swaps the binding. For example, 2-up in orientation 1
  // without the flip gives 3, and turning the orientation, setting the flip or choosing 3 each
  // gives 2.
  const Row rows[] = {{2, 1, 0, 3}, {2, 2, 0, 2}, {2, 1, 1, 2}, {2, 2, 1, 3},
                      {3, 1, 0, 2}, {3, 2, 0, 3}, {3, 1, 1, 3}, {3, 2, 1, 2}};
  for (const Row& r : rows) {
    EXPECT_EQ(DuplexModeForLayout(r.fChoice, r.fOrientation, r.fFlip, 0), r.fMode)
        << r.fChoice << r.fOrientation << r.fFlip;
    EXPECT_EQ(DuplexModeForLayout(r.fChoice, r.fOrientation, r.fFlip, 1), 3);
  }
  // One page per sheet has no n-up fold to follow and gets the long edge.
  EXPECT_EQ(DuplexModeForLayout(1, 1, 0, 0), 2);
}

TEST(UiHelperTables, UniqueIdHashesBothTextsFromTheLastCharacter) {
  std::u16string a = u"DESK", b = u"DESK";
  for (int i = 1; i <= 10; ++i) {
    WCHAR text[40];
    GUID guid{static_cast<DWORD>(i), 0, 0, {0, 0, 0, 0, 0, 0, 0, static_cast<BYTE>(i)}};
    // 39 counts the 38 characters of a braced GUID and the terminator. Odd numbers extend `a` and
    // even ones `b`, so each text ends with 4 + 5 x 38 = 194 characters and the modulo is really
    // exercised.
    ASSERT_EQ(StringFromGUID2(guid, text, 40), 39);
    (i % 2 ? a : b) += KvWide(text);
  }
  // Worked by hand: A hashes to 24241988 (base 32 ending "pq4"), B to
  // 56760394 (ending "62a"); "AB" to 16961 ("gi1"), "A" to 65 ("21").
  EXPECT_EQ(UniqueIdOf(a, b), u"KVpq462a");
  // Starting from the last character, "AB" is 66 x 256 + 65 = 16961, which is 16, 18, 1 in base
  // 32, or "gi1". 65 is 2 x 32 + 1, only two digits, and is not padded, so this id has 7
  // characters instead of 8.
  EXPECT_EQ(UniqueIdOf(u"AB", u"A"), u"KVgi121");
  WCHAR id[16] = {};
  KvMachineSetComputerName(u"DESK");
  CUiHelper().BuildUniqueId(id);
  // Only the form is checked: "KV" and three digits from each hash make 8 characters.
  EXPECT_EQ(std::char_traits<char16_t>::length(id), 8u);
  EXPECT_EQ(KvWide(id).substr(0, 2), u"KV");
}

TEST(UiHelperTables, UserGuidTextsThatMayNameAKey) {
  // The text becomes one component of a registry path, so a backslash or dots must not pass, and
  // an empty text would name the parent key. Braces are optional. The first group may be shorter
  // than 8 digits but not longer, while the other groups need their full width.
  const std::pair<const char16_t*, bool> cases[] = {
      {u"1a2b3c4d-0001-0002-0304-05060708090a", true},
      {u"{1A2B3C4D-0001-0002-0304-05060708090A}", true},
      {u"abc-0001-0002-0304-05060708090a", true},  // Data1 written with %lx
      {u"", false},
      {u"..\\Other", false},
      {u"1a2b3c4d-0001-0002-0304-05060708090a\\x", false},
      {u"1a2b3c4d-0001-0002-0304", false},
      {u"123456789-0001-0002-0304-05060708090a", false},
      {u"1a2b3c4d-001-0002-0304-05060708090a", false},
  };
  for (const auto& [text, ok] : cases) EXPECT_EQ(IsUserGuidText(text), ok) << KvToUtf8(text);
}

// A driver of two bins (or of gBins bins of 23-character names) and three
// media types, the last a help entry.
int gBins = 2;

// Follows the DeviceCapabilities convention: without an output buffer it only answers the count,
// and with one it fills the buffer too. An index it does not know answers -1, the failure value.
DWORD Capabilities(HANDLE, LPWSTR, WORD index, void* output, DEVMODEW*) {
  static const char16_t* kBins[] = {u" Tray 1", u"Manual feed tray number"};
  static const WORD kBinIds[] = {1, 4};
  // Any count other than 2 replaces the bin list with ids 1 to gBins and equal names. The 46 bytes
  // copied are 23 characters without a terminator, so the 24th character of a cell is whatever the
  // caller's buffer held.
  if (gBins != 2 && (index == DC_BINNAMES || index == DC_BINS)) {
    for (int i = 0; output && i < gBins; ++i) {
      if (index == DC_BINS)
        static_cast<WORD*>(output)[i] = static_cast<WORD>(i + 1);
      else
        std::memcpy(static_cast<WCHAR*>(output) + i * 24, kBins[1], 46);
    }
    return static_cast<DWORD>(gBins);
  }
  static const char16_t* kMedia[] = {u"Plain", u"Glossy", u"HelpIndex 7"};
  static const DWORD kMediaIds[] = {1, 259, 999};
  auto names = [&](const char16_t* const* list, int n, size_t chars) {
    // Names sit in cells of fixed width, 24 characters for bins and 64 for media. No terminator is
    // written here either, so the end of a short name depends on a zeroed buffer.
    for (int i = 0; output && i < n; ++i)
      std::memcpy(static_cast<WCHAR*>(output) + i * chars, list[i],
                  2 * std::min(chars, std::char_traits<char16_t>::length(list[i])));
    return static_cast<DWORD>(n);
  };
  switch (index) {
    case DC_BINNAMES:
      return names(kBins, 2, 24);
    case DC_MEDIATYPENAMES:
      return names(kMedia, 3, 64);
    case DC_BINS:
      if (output) std::memcpy(output, kBinIds, sizeof kBinIds);
      return 2;
    case DC_MEDIATYPES:
      if (output) std::memcpy(output, kMediaIds, sizeof kMediaIds);
      return 3;
  }
  return static_cast<DWORD>(-1);
}

// A printer "Desk" whose driver names kConfig as its configuration file. That module exports
// Capabilities as DrvDeviceCapabilities, so the helper's capability queries are answered by the
// function above.
class UiPrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KvDriverSetup driver;
    driver.fName = u"Universal";
    driver.fDriverPath = u"C:\\drivers\\3\\unidrv.dll";
    driver.fConfigFile = kConfig;
    KvAddPrinterDriver(driver);
    KvPrinterSetup printer;
    printer.fName = fName;
    printer.fPort = u"LPT1:";
    printer.fDriver = u"Universal";
    KvAddPrinter(printer);
    KvRegisterModule(kConfig,
                     {{"DrvDeviceCapabilities", reinterpret_cast<FARPROC>(&Capabilities)}});
    // Full access is requested because the tests write printer data through this handle
    // themselves.
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(fName.data(), &fPrinter, &all));
  }
  void TearDown() override {
    ClosePrinter(fPrinter);
    KvUnregisterModule(kConfig);
    EXPECT_EQ(KvLocalBlockCount(), 0u);
  }
  // Reads a printer value in two calls: the first passes no buffer and only learns the size, the
  // second fetches that many bytes.
  std::vector<BYTE> Data(const char16_t* name) {
    DWORD type = 0, needed = 0;
    GetPrinterDataW(fPrinter, const_cast<LPWSTR>(name), &type, nullptr, 0, &needed);
    std::vector<BYTE> data(needed);
    GetPrinterDataW(fPrinter, const_cast<LPWSTR>(name), &type, data.data(), needed, &needed);
    return data;
  }
  std::u16string fName = u"Desk";
  HANDLE fPrinter = nullptr;
};

// Builds one expected record: the UTF-16 name in little-endian order, three zero bytes, then the
// id in four bytes, lowest first. A name of n characters takes 2n + 7 bytes, so 23 characters take
// 53. The id is not aligned.
void Put(std::vector<BYTE>* out, std::u16string_view name, DWORD id) {
  for (char16_t c : name) out->insert(out->end(), {BYTE(c), BYTE(c >> 8)});
  out->insert(out->end(), {0, 0, 0, BYTE(id), BYTE(id >> 8), BYTE(id >> 16), BYTE(id >> 24)});
}

TEST_F(UiPrinterTest, TrayAndMediaValuesHoldEveryName) {
  const CUiHelper ui;
  ui.WriteTrayInfo(fName.c_str());
  std::vector<BYTE> trays;
  Put(&trays, u"Tray 1", 1);
  Put(&trays, u"Manual feed tray number", 4);
  // The value has room for one entry more than the two bins, 3 x 52 bytes. The records fill 19 +
  // 53 = 72 of them and the rest must be zero. The driver's " Tray 1" is expected without its
  // leading blank.
  trays.resize(156);
  EXPECT_EQ(Data(u"KVTRAYINFOREGDATA"), trays);
  EXPECT_EQ(Data(u"KVTrayCount"), (std::vector<BYTE>{2, 0, 0, 0}));

  ui.WriteMediaInfo(fName.c_str());
  std::vector<BYTE> media;
  Put(&media, u"Plain", 1);
  Put(&media, u"Glossy", 259);
  // The help entry is neither written nor counted: the records take 17 + 19 = 36 bytes, and the
  // other 360 of the 396 stay zero.
  media.resize(3 * 132);
  EXPECT_EQ(Data(u"KVMEDIAINFOREGDATA"), media);
  EXPECT_EQ(Data(u"KVMediaCount"), (std::vector<BYTE>{2, 0, 0, 0}));
}

TEST_F(UiPrinterTest, TrayValueGrowsForLongNames) {
  // 60 names of 23 characters need 60 x 53 bytes, more than 61 x 52.
  gBins = 60;
  CUiHelper().WriteTrayInfo(fName.c_str());
  // Put back before any check, because ASSERT_EQ leaves the test on failure and later tests read
  // the same global.
  gBins = 2;
  const std::vector<BYTE> value = Data(u"KVTRAYINFOREGDATA");
  ASSERT_EQ(value.size(), 60u * 53);
  std::vector<BYTE> last;
  Put(&last, u"Manual feed tray number", 60);
  // The last record starts at 59 x 53 = 3127. Finding it whole shows that the value was not cut at
  // the smaller size.
  EXPECT_TRUE(std::equal(last.begin(), last.end(), value.end() - 53));
}

TEST_F(UiPrinterTest, InstallDateIsUtc) {
  // The third member is the day of the week, so the 4 after it is the day. The expected text puts
  // the month first: 03/04/2026.
  const SYSTEMTIME fixed{2026, 3, 2, 4, 5, 6, 7, 0};
  KvMachineSetLocalTime(&fixed);
  // With a bias of 0 local time and UTC agree, so the expected text repeats the fixed fields
  // unshifted.
  KvMachineSetTimeZoneBias(0);
  EXPECT_TRUE(CUiHelper().StampInstallDate(fName.c_str()));
  KvMachineSetLocalTime(nullptr);
  const std::u16string text = u"03/04/2026:05:06:07";
  // The stored value includes the terminator: 19 characters and a zero make 40 bytes.
  std::vector<BYTE> want(reinterpret_cast<const BYTE*>(text.c_str()),
                         reinterpret_cast<const BYTE*>(text.c_str()) + 2 * text.size() + 2);
  EXPECT_EQ(Data(u"InstallDate"), want);
  EXPECT_FALSE(CUiHelper().StampInstallDate(u"Nowhere"));
}

TEST_F(UiPrinterTest, RestrictedUsersWriteUnderTheirOwnKey) {
  const CUiHelper ui;
  const BYTE data[] = {1, 2, 3};
  EXPECT_FALSE(ui.WriteUserOrPrinterValue(fPrinter, TRUE, u"Sub", u"V", data, 3));  // no GUID yet
  ASSERT_TRUE(ui.CreateRestrictedUserGuid(fName.c_str()));
  // The second call must refuse, since a new GUID would cut the user off from values stored under
  // the old one.
  EXPECT_FALSE(ui.CreateRestrictedUserGuid(fName.c_str()));  // already there
  BYTE raw[520] = {};
  DWORD type = 0, needed = 0;
  ASSERT_EQ(GetPrinterDataExW(fPrinter, u"KVPresetRoot", u"KVRestrictedUserGuid", &type, raw,
                              sizeof raw, &needed),
            ERROR_SUCCESS);
  const std::u16string guid = OemFieldText(raw);
  // The stored size is the text, its terminator and two bytes more, hence + 4 and not + 2.
  EXPECT_EQ(needed, 2 * guid.size() + 4);
  EXPECT_TRUE(IsUserGuidText(guid)) << KvToUtf8(guid);

  ASSERT_TRUE(ui.WriteUserOrPrinterValue(fPrinter, TRUE, u"Sub", u"V", data, 3));
  const std::u16string root = u"Software\\Kelvane\\" + guid;
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, (root + u"\\Sub").c_str(), 0, KEY_READ, &key),
            ERROR_SUCCESS);
  RegCloseKey(key);
  // A nested key is added so that the deletion below has to remove a tree with more than one
  // level.
  ASSERT_TRUE(ui.WriteUserOrPrinterValue(fPrinter, TRUE, u"Sub\\Deeper", u"V", data, 3));
  // An empty subkey would stand for the root of the user's registry itself, so it must be refused.
  EXPECT_FALSE(ui.DeleteUserKeyTree(u""));
  EXPECT_TRUE(ui.DeleteUserKeyTree(root.c_str()));
  EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, root.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);

  // A GUID that would climb out of the user's key is refused.
  const std::u16string bad = u"..\\..\\Other";
  SetPrinterDataExW(fPrinter, u"KVPresetRoot", u"KVRestrictedUserGuid", REG_SZ,
                    reinterpret_cast<const BYTE*>(bad.c_str()), 2 * bad.size() + 2);
  EXPECT_FALSE(ui.WriteUserOrPrinterValue(fPrinter, TRUE, nullptr, u"V", data, 3));
  // Without the restriction the value goes into the printer's data and the stored GUID plays no
  // part, so the same bad GUID does not matter.
  EXPECT_TRUE(ui.WriteUserOrPrinterValue(fPrinter, FALSE, nullptr, u"V", data, 3));
  EXPECT_EQ(Data(u"V"), (std::vector<BYTE>{1, 2, 3}));
}

TEST_F(UiPrinterTest, StringLibraryComesFromTheDriversDirectory) {
  CUiHelper ui;
  EXPECT_FALSE(ui.LoadStringLibrary(u"Nowhere"));
  EXPECT_FALSE(ui.LoadStringLibrary(fName.c_str()));  // not installed
  KvRegisterModule(kLibrary, {});
  ASSERT_TRUE(ui.LoadStringLibrary(fName.c_str()));
  const HMODULE loaded = ui.hStringLibrary;
  EXPECT_EQ(KvModuleLoadCount(kLibrary), 1);
  EXPECT_TRUE(ui.LoadStringLibrary(fName.c_str()));  // kept, not loaded twice
  EXPECT_EQ(ui.hStringLibrary, loaded);
  EXPECT_EQ(KvModuleLoadCount(kLibrary), 1);
  // The helper never frees its library, so the test releases the one reference before the module
  // is unregistered.
  FreeLibrary(loaded);
  KvUnregisterModule(kLibrary);
}

TEST(UiHelperTables, DecimalsLoseTrailingZeros) {
  struct Case {
    LANGID fUi;
    float fValue;
    const char16_t* fText;
  };
  // Only zeros behind the decimal separator are dropped: 11.00 becomes 11, but 10 keeps its zero
  // and 0 stays 0. The German and French cases show that the separator has to come from the
  // locale.
  const Case cases[] = {{1033, 8.5f, u"8.5"},
                        {1033, 11.0f, u"11"},
                        {1033, 0.0f, u"0"},
                        {1033, 10.0f, u"10"},
                        {1033, 1234.5f, u"1,234.5"},
                        {1031, 8.5f, u"8,5"},
                        {1036, 1234.25f, u"1\u00A0234,25"},
                        {1033, -2.75f, u"-2.75"}};
  for (const Case& c : cases) {
    KvMachineSetUILanguage(c.fUi);
    LPWSTR text = nullptr;
    ASSERT_TRUE(CUiHelper().FormatDecimal(c.fValue, &text));
    EXPECT_EQ(KvWide(text), c.fText) << c.fValue;
    LocalFree(text);
  }
  KvMachineSetUILanguage(1033);
  WCHAR out[8];
  EXPECT_EQ(GetNumberFormatW(1033, 0, u"12x", nullptr, out, 8), 0);
  // Without a buffer the answer is the room needed with the terminator: "1.01" and a zero make 5.
  // The half is rounded up from the decimal digits of the text.
  EXPECT_EQ(GetNumberFormatW(1033, 0, u"1.005", nullptr, nullptr, 0), 5);  // "1.01"
  // Rounding carries through every digit, so the result is longer than the input: "100.00" and its
  // terminator take 7 of the 8 places.
  EXPECT_EQ(GetNumberFormatW(1033, 0, u"99.999", nullptr, out, 8), 7);
  EXPECT_EQ(KvWide(out), u"100.00");
  EXPECT_EQ(GetNumberFormatW(1033, 0, u"1234", nullptr, out, 4), 0);
  // The heap is made to refuse an allocation for this one call and is restored after it, so that
  // later tests can allocate.
  KvLocalAllocFail(0, 1);
  LPWSTR none = nullptr;
  EXPECT_FALSE(CUiHelper().FormatDecimal(1.0f, &none));
  KvLocalAllocFail(0, 0);
}

TEST(UiHelperTables, DiagonalAngleAlongThePaper) {
  WORD ids[] = {9, 1};
  OemPoint sizes[] = {{2100, 2970}, {2159, 2794}};
  PrinterContext context;
  context.fPaperIds = ids;
  context.fPaperSizes = sizes;
  context.fPaperCount = 2;
  OemPrivateDevmode oem{};
  DEVMODEW dm{};
  OEMCUIPPARAM param{};
  param.pOEMDM = &oem;
  param.pPublicDM = &dm;
  CUiHelper ui;
  ui.pageSheetParam = &param;
  struct Case {
    SHORT fPaper, fOrientation;
    DWORD fFit, fFitPaper;
    int fAngle;
  };
  // The angle is the arc tangent of height over width, cut to whole degrees: 2794 / 2159 gives
  // 52.3, so 52, and turned to landscape 37.7, so 37. With the fit switched on, fitPaperSize
  // replaces the paper, so paper 9 answers 52 instead of 54. Paper 70 is not in the list and gets
  // the default.
  const Case cases[] = {{1, 1, 0, 0, 52}, {1, 2, 0, 0, 37},  {9, 1, 0, 0, 54},
                        {9, 1, 1, 1, 52}, {70, 1, 0, 0, 52}, {9, 1, 1, 70, 52}};
  for (const Case& c : cases) {
    dm.dmPaperSize = c.fPaper;
    oem.orientation = c.fOrientation;
    oem.fitToOtherSize = c.fFit;
    oem.fitPaperSize = c.fFitPaper;
    EXPECT_EQ(ui.GetDiagonalAngle(&context), c.fAngle) << c.fPaper << " " << c.fOrientation;
  }
  // The context points at this array, so the change takes effect at once. A paper that is listed
  // with a zero width must be refused like an unknown one.
  sizes[1].x = 0;
  OemPoint size{};
  EXPECT_FALSE(ui.GetPaperDimensions(1, &size, &context));
}

TEST(UiHelperTables, RegistryValueIsSetAndTheKeyClosed) {
  const DWORD one = 1;
  const CUiHelper ui;
  ASSERT_TRUE(ui.WriteRegistryValue(HKEY_CURRENT_USER, u"Software\\Kelvane\\Test", u"One",
                                    REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4));
  DWORD value = 0, size = 4, type = 0;
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Kelvane\\Test", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExW(key, u"One", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(value, 1u);
  // Flushing works on an open key, while the made-up handle below must be reported as invalid.
  EXPECT_EQ(RegFlushKey(key), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(RegFlushKey(reinterpret_cast<HKEY>(uintptr_t{0x1234})), ERROR_INVALID_HANDLE);
  EXPECT_TRUE(ui.DeleteUserKeyTree(u"Software\\Kelvane\\Test"));
}

TEST_F(UiPrinterTest, WritableHandleIsKept) {
  HANDLE out = nullptr;
  int reopened = 0;
  EXPECT_EQ(CUiHelper().OpenPrinterForWrite(fPrinter, fName.c_str(), nullptr, &out, &reopened), 0);
  // The handle that comes back is the caller's own, so `reopened` stays 0 and there is no second
  // handle to close.
  EXPECT_EQ(out, fPrinter);
  EXPECT_EQ(reopened, 0);
  EXPECT_EQ(Data(u"KVDUMMY"), (std::vector<BYTE>{0, 0, 0, 0}));
  EXPECT_TRUE(CUiHelper().IsLocalPrinter(fPrinter));
}

}  // namespace
