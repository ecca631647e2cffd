// The tray and media tables and the capability answers built on them:
// records decoded within their values, the form-to-tray rows with and
// without the universal driver's leading word, media pseudo-bins, the
// bin, media and quality answers of DeviceCapabilities.
#include "oem/oemui/traytables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "oem/oemui/oemui.h"
#include "oem/oemui/testitems.h"
#include "platform/spool/winddiui.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/module.h"
#include "platform/win32/base/wstr.h"
#include "testing/testmachine.h"

namespace {

using Bytes = std::vector<BYTE>;

// Characters go out low byte first and without a terminator; the callers add the zero bytes that
// their own format needs.
void PutWide(Bytes* b, const std::u16string& s) {
  for (char16_t c : s) {
    b->push_back(static_cast<BYTE>(c));
    b->push_back(static_cast<BYTE>(c >> 8));
  }
}
// Least significant byte first whatever the host order: 0x0102 is stored as 02 01 00 00.
void PutDword(Bytes* b, DWORD v) {
  for (int i = 0; i < 4; ++i) b->push_back(static_cast<BYTE>(v >> (8 * i)));
}

// Records as the format gives them: name, 00 00 00, u32 id; then the
// record-sized zero tail of the stored value.
Bytes Records(const std::vector<std::pair<std::u16string, DWORD>>& rows, size_t recordBytes) {
  Bytes b;
  for (const auto& [name, id] : rows) {
    PutWide(&b, name);
    // Records are packed without alignment: "Tray 1" takes 12 bytes of name, 3 zeros and 4 of id,
    // 19 in all, so the second record starts at an odd offset.
    b.insert(b.end(), {0, 0, 0});
    PutDword(&b, id);
  }
  // The larger of the two sizes is taken so that a long name is not cut off here. Two short rows
  // at 52 bytes give (2 + 1) * 52 = 156 bytes, of which the records fill only the start.
  b.resize(std::max(b.size(), (rows.size() + 1) * recordBytes), 0);
  return b;
}

// Rows of tray name, form name and 4 bytes, after an optional leading word.
Bytes FormTable(const std::vector<std::pair<std::u16string, std::u16string>>& rows, bool word) {
  Bytes b;
  // The word 0x1234 in memory order. A reader that took it for text would find a character ahead
  // of the first tray name.
  if (word) b.insert(b.end(), {0x34, 0x12});
  for (const auto& [tray, form] : rows) {
    PutWide(&b, tray);
    b.insert(b.end(), {0, 0});
    PutWide(&b, form);
    b.insert(b.end(), {0, 0});
    // Nonzero filler, so a reader that failed to step over these four bytes would take them for
    // the start of the next tray name.
    PutDword(&b, 0x0A0B0C0D);
  }
  return b;
}

// Reads one fixed-width slot. The search stops after `chars` characters, so a slot filled to its
// end without a zero does not run into the next one.
std::u16string Slot(const WCHAR* names, size_t i, size_t chars) {
  const WCHAR* s = names + i * chars;
  return std::u16string(s, std::find(s, s + chars, u'\0'));
}

class TrayTablesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(fPrinter = OpenOfficePrinter(), nullptr); }
  void TearDown() override { ClosePrinter(fPrinter); }
  // The name is copied because the call takes a non-const pointer. A failed assertion returns from
  // this helper only; the calling test runs on with the failure recorded.
  void Set(const char16_t* name, DWORD type, const Bytes& data) {
    std::u16string n = name;
    ASSERT_EQ(SetPrinterDataW(fPrinter, n.data(), type, const_cast<BYTE*>(data.data()),
                              static_cast<DWORD>(data.size())),
              0u);
  }
  void SetDword(const char16_t* name, DWORD v) {
    Bytes b;
    PutDword(&b, v);
    Set(name, REG_DWORD, b);
  }
  // A REG_MULTI_SZ value ends each name with a zero character and the list with one more:
  // {"Glossy"} becomes 12 + 2 + 2 = 16 bytes.
  void SetNames(const char16_t* name, const std::vector<std::u16string>& names) {
    Bytes b;
    for (const auto& n : names) {
      PutWide(&b, n);
      b.insert(b.end(), {0, 0});
    }
    b.insert(b.end(), {0, 0});
    Set(name, REG_MULTI_SZ, b);
  }
  // The printer's default device mode with the universal driver's private
  // part ("PRIV") or another driver's.
  void SetDefaultDevmode(bool universal) {
    Bytes dm(sizeof(DEVMODEW) + 8, 0);
    DEVMODEW pub{};
    pub.dmSize = sizeof(DEVMODEW);
    // dmDriverExtra must match the 8 bytes allocated behind the public part, since the private
    // part is found at dmSize and has this length.
    pub.dmDriverExtra = 8;
    std::memcpy(dm.data(), &pub, sizeof pub);
    std::memcpy(dm.data() + sizeof pub, universal ? "PRIV" : "KVDM", 4);
    PRINTER_INFO_2W info{};
    info.pDevMode = reinterpret_cast<DEVMODEW*>(dm.data());
    ASSERT_TRUE(SetPrinterW(fPrinter, 2, reinterpret_cast<BYTE*>(&info), 0));
  }
  // Stores the count and the records as two values, the same pair and the same 52-byte entry size
  // that CUiHelper::WriteTrayInfo uses.
  void Trays(const std::vector<std::pair<std::u16string, DWORD>>& rows) {
    SetDword(u"KVTrayCount", static_cast<DWORD>(rows.size()));
    Set(u"KVTRAYINFOREGDATA", REG_BINARY, Records(rows, 52));
  }
  void Media(const std::vector<std::pair<std::u16string, DWORD>>& rows) {
    SetDword(u"KVMediaCount", static_cast<DWORD>(rows.size()));
    Set(u"KVMEDIAINFOREGDATA", REG_BINARY, Records(rows, 132));
  }
  // Asks one capability. `dwOld` plays the driver's own answer, and `oemDM` false passes no
  // private device mode. The starting 0x5A5A shows up in a comparison if the method never sets its
  // result.
  DWORD Caps(WORD capability, void* output, DWORD dwOld, bool oemDM = true) {
    DWORD result = 0x5A5A;
    EXPECT_EQ(fUi.DeviceCapabilities(nullptr, fPrinter, const_cast<LPWSTR>(u"Office"), capability,
                                     output, nullptr, oemDM ? &fBlock : nullptr, dwOld, &result),
              S_OK);
    return result;
  }

  // Declared first, so it is built before the other members and destroyed after them; the printer
  // is opened and closed while it exists.
  KvFreshMachine fMachine;
  HANDLE fPrinter = nullptr;
  COemUI fUi;
  BYTE fBlock[16] = {};
};

TEST(TrayMediaRecordsTest, RecordsAreDecodedWithinTheirValue) {
  using Rows = std::vector<std::pair<std::u16string, DWORD>>;
  const Rows given = {{u"Tray 1", 0x0102}, {u"Manual", 0x0304}};
  const Bytes two = Records(given, 52);
  Rows longRow(1);
  // Thirty characters exceed what a bin name slot keeps. The id after them must still come out as
  // 7, so the reader has to step over the whole stored name and not just the part it keeps.
  longRow[0].first.assign(30, u'x');
  longRow[0].second = 7;
  Rows cut = longRow;
  cut[0].first.resize(23);
  // 12 name bytes, 3 zeros and 2 of the 4 id bytes make 17 bytes. The record must be dropped
  // whole, not returned with half an id.
  const Bytes cutId(two.begin(), two.begin() + 2 * 6 + 3 + 2);  // the first id cut short
  // 156 bytes: two records of 19 bytes, then zero records of 7 bytes each.
  Rows tail = given;
  // The three added rows are what zero bytes decode to: an empty name and id 0. After the 38 bytes
  // of real records 118 zeros remain, ample for three records of 7.
  tail.resize(5, {u"", 0});
  const struct {
    const char* what;
    Bytes data;
    DWORD count;
    Rows want;
  } cases[] = {
      {"both", two, 2, given},
      {"the count limits", two, 1, Rows(given.begin(), given.begin() + 1)},
      {"a count past the records reads the zero tail", two, 5, tail},
      {"an id cut short", cutId, 2, {}},
      {"a name without its end", Bytes{'A', 0, 'B', 0}, 1, {}},
      {"a long name keeps 23 characters", Records(longRow, 52), 1, cut},
  };
  for (const auto& c : cases) {
    // An exact heap block, so that a read past the value shows.
    const std::vector<BYTE> exact(c.data);
    const auto got = DecodeTrayMediaRecords(exact.data(), static_cast<DWORD>(exact.size()), c.count,
                                            kBinNameSlot);
    // Fatal on purpose of the loop below, which indexes `c.want` by the size of `got`.
    ASSERT_EQ(got.size(), c.want.size()) << c.what;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].name, c.want[i].first) << c.what;
      EXPECT_EQ(got[i].id, c.want[i].second) << c.what;
    }
  }
}

// Four states are tried: value missing, one, zero, and two zero bytes of binary data. Only a
// proper DWORD of zero counts as complete.
TEST_F(TrayTablesTest, InstallationCompleteOnlyWhenPresentAndZero) {
  EXPECT_FALSE(IsInstallationComplete(fPrinter));
  SetDword(u"InstallationComplete", 1);
  EXPECT_FALSE(IsInstallationComplete(fPrinter));
  SetDword(u"InstallationComplete", 0);
  EXPECT_TRUE(IsInstallationComplete(fPrinter));
  Set(u"InstallationComplete", REG_BINARY, Bytes{0, 0});
  EXPECT_FALSE(IsInstallationComplete(fPrinter));
}

// The count and the list take the leading word by the same test, so a
// universal driver's table gives as many ids as its count says.
TEST_F(TrayTablesTest, CountAndListAgreeWithAndWithoutTheLeadingWord) {
  Trays({{u"Auto", 15}, {u"Tray 1", 1}, {u"Tray 2", 2}, {u"Tray 3", 3}});
  for (bool universal : {true, false}) {
    SetDefaultDevmode(universal);
    Set(u"TrayFormTable", REG_BINARY,
        FormTable({{u"Tray 1", u"A4"}, {u"Tray 3", u"Letter"}, {u"", u""}}, universal));
    // The empty last row counts too, so two named rows give 3. The list reaches the same number
    // another way: the first tray record's id 15, then 1 and 3 for the rows whose names match.
    DWORD rows = 0;
    ASSERT_TRUE(CountTrayFormRows(fPrinter, nullptr, &rows));
    EXPECT_EQ(rows, 3u) << universal;
    // 0xEEEE marks entries that were not written, which keeps them apart from the zero expected in
    // the last one.
    WORD ids[4] = {0xEEEE, 0xEEEE, 0xEEEE, 0xEEEE};
    DWORD count = 0;
    ASSERT_TRUE(AnswerBinList(fPrinter, nullptr, ids, 4, &count));
    EXPECT_EQ(count, rows);
    EXPECT_EQ(ids[0], 15);
    EXPECT_EQ(ids[1], 1);
    EXPECT_EQ(ids[2], 3);
    // No combined media: a zero for the tray record beyond the rows.
    EXPECT_EQ(ids[3], 0);
  }
}

TEST_F(TrayTablesTest, ATrayNameNotAmongTheRecordsAddsNoId) {
  Trays({{u"Auto", 15}, {u"Tray 1", 1}});
  Set(u"TrayFormTable", REG_BINARY, FormTable({{u"Tray 9", u"A4"}, {u"tray 1", u"A4"}}, false));
  WORD ids[3] = {0xEEEE, 0xEEEE, 0xEEEE};
  DWORD count = 0;
  // The answer is 2, the number of rows, although only the first record's id is written: "Tray 9"
  // has no record and "tray 1" differs in case.
  ASSERT_TRUE(AnswerBinList(fPrinter, nullptr, ids, 3, &count));
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(ids[0], 15);
  EXPECT_EQ(ids[1], 0xEEEE);  // the names are compared with their case
}

TEST_F(TrayTablesTest, MediaTypesAsPseudoBins) {
  // Two of the three media are blank but there is only one user-defined name. The first blank
  // takes it and the second is left out, hence two pseudo-bins from three records.
  Media({{u"Plain", 257}, {u" ", 258}, {u" ", 259}});
  SetNames(u"UserDefinedMedia", {u"Glossy"});
  DWORD count = 9;
  WORD ids[4] = {0xEEEE, 0xEEEE, 0xEEEE, 0xEEEE};
  WCHAR names[4 * kBinNameSlot];
  std::fill(std::begin(names), std::end(names), u'#');
  DWORD added = 9;
  // Not combined: nothing is added.
  for (DWORD combined : {0u, 1u}) {
    // The pass with 1 comes last, so the combined state stays set for the calls after the loop.
    // With 0 each function must return FALSE.
    SetDword(u"CombinedMediaStatus", combined);
    EXPECT_EQ(CountMediaBins(fPrinter, &count), combined != 0);
    EXPECT_EQ(AppendMediaBinIds(fPrinter, ids, 1, 4, &added), combined != 0);
  }
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(added, 2u);
  EXPECT_EQ(ids[0], 0xEEEE);
  // A pseudo-bin id is the media id plus 1000: 257 becomes 1257, and the blank medium 258 that
  // "Glossy" names becomes 1258.
  EXPECT_EQ(ids[1], 1257);
  EXPECT_EQ(ids[2], 1258);
  EXPECT_EQ(ids[3], 0xEEEE);
  ASSERT_TRUE(AppendMediaBinNames(fPrinter, names, 1, 4, &added));
  EXPECT_EQ(added, 2u);
  EXPECT_EQ(names[0], u'#');
  EXPECT_EQ(Slot(names, 1, kBinNameSlot), u"Plain");
  EXPECT_EQ(Slot(names, 2, kBinNameSlot), u"Glossy");
  EXPECT_EQ(names[3 * kBinNameSlot], u'#');
  // Never past the entries the application was given.
  WORD one[2] = {0xEEEE, 0xEEEE};
  // Starting at entry 1 of 2 leaves room for a single id. Only that one is written, while `added`
  // still reports both.
  ASSERT_TRUE(AppendMediaBinIds(fPrinter, one, 1, 2, &added));
  EXPECT_EQ(added, 2u);
  EXPECT_EQ(one[1], 1257);
}

TEST_F(TrayTablesTest, AFortyCharacterMediaNameIsCutToTwentyThree) {
  const std::u16string forty = u"Heavy Glossy Photo Paper 240 gsm Premium";
  ASSERT_EQ(forty.size(), 40u);
  Media({{forty, 300}});
  SetDword(u"CombinedMediaStatus", 1);
  std::vector<WCHAR> names(2 * kBinNameSlot, u'#');
  DWORD added = 0;
  ASSERT_TRUE(AppendMediaBinNames(fPrinter, names.data(), 1, 2, &added));
  EXPECT_EQ(Slot(names.data(), 1, kBinNameSlot), forty.substr(0, 23));
  // The 24th character of the slot is the terminator, so a cut name is still a proper string.
  EXPECT_EQ(names[kBinNameSlot + 23], 0);
}

TEST_F(TrayTablesTest, UserMediaNamesReplaceTheBlankMediaNames) {
  SetNames(u"UserDefinedMedia", {u"Glossy", u"Card"});
  // Zero-filled because the copies below leave out the terminators.
  std::vector<WCHAR> names(4 * kMediaNameSlot, 0);
  const char16_t* given[] = {u"Plain", u" ", u"Transparency", u" "};
  for (size_t i = 0; i < 4; ++i)
    std::memcpy(&names[i * kMediaNameSlot], given[i], 2 * std::u16string(given[i]).size());
  EXPECT_EQ(Caps(DC_MEDIATYPENAMES, names.data(), 4), 4u);  // the install pass is not over
  EXPECT_EQ(Slot(names.data(), 1, kMediaNameSlot), u" ");
  // Writing zero opens the gate: the same call on the same buffer now fills the blanks at 1 and 3,
  // taking the user's names in order.
  SetDword(u"InstallationComplete", 0);
  EXPECT_EQ(Caps(DC_MEDIATYPENAMES, names.data(), 4), 4u);
  EXPECT_EQ(Slot(names.data(), 0, kMediaNameSlot), u"Plain");
  EXPECT_EQ(Slot(names.data(), 1, kMediaNameSlot), u"Glossy");
  EXPECT_EQ(Slot(names.data(), 2, kMediaNameSlot), u"Transparency");
  EXPECT_EQ(Slot(names.data(), 3, kMediaNameSlot), u"Card");
}

TEST_F(TrayTablesTest, BinNamesFollowTheFormToTrayTable) {
  Trays({{u"Auto", 15}, {u"Tray 1", 1}, {u"Tray 2", 2}, {u"Tray 3", 3}});
  SetDefaultDevmode(true);
  Set(u"TrayFormTable", REG_BINARY,
      FormTable({{u"Tray 1", u"A4"},
                 {u"Tray 2", u"Letter"},
                 {u"Upper Tray With A Very Long Name", u"A5"},
                 {u"", u""}},
                true));
  std::vector<WCHAR> names(4 * kBinNameSlot, u'#');
  // Copies 24 characters, then the next line ends the text at 23: "Automatically Select Tr". With
  // a blank put in front, only 23 characters may remain, which drops the final "r".
  std::memcpy(names.data(), u"Automatically Select Tray", 2 * 24);
  names[23] = 0;
  // Before the install pass: the driver's answer, the output untouched.
  EXPECT_EQ(Caps(DC_BINNAMES, names.data(), 4), 4u);
  EXPECT_EQ(names[kBinNameSlot], u'#');
  SetDword(u"InstallationComplete", 0);
  // Without an output buffer the call only counts: three named rows and the empty one give 4.
  EXPECT_EQ(Caps(DC_BINNAMES, nullptr, 4), 4u);
  EXPECT_EQ(Caps(DC_BINNAMES, names.data(), 4), 4u);
  EXPECT_EQ(Slot(names.data(), 0, kBinNameSlot), u" Automatically Select T");
  EXPECT_EQ(Slot(names.data(), 1, kBinNameSlot), u" Tray 1");
  EXPECT_EQ(Slot(names.data(), 2, kBinNameSlot), u" Tray 2");
  // This name has no tray record, so bin names must come from the table's rows themselves. Blank
  // included, it is cut to 23 characters.
  EXPECT_EQ(Slot(names.data(), 3, kBinNameSlot), u" Upper Tray With A Very");
  // Without the private device mode the driver's answer stands.
  EXPECT_EQ(Caps(DC_BINNAMES, nullptr, 7, false), 7u);
  // Only three ids are checked below, as the fourth bin's name matches no tray record.
  WORD ids[4] = {};
  EXPECT_EQ(Caps(DC_BINS, ids, 4), 4u);
  EXPECT_EQ(ids[0], 15);
  EXPECT_EQ(ids[1], 1);
  EXPECT_EQ(ids[2], 2);
}

TEST_F(TrayTablesTest, MediaBinsJoinTheBinAnswers) {
  Trays({{u"Auto", 15}, {u"Tray 1", 1}});
  Set(u"TrayFormTable", REG_BINARY, FormTable({{u"Tray 1", u"A4"}, {u"", u""}}, false));
  Media({{u"Plain", 257}, {u" ", 258}});
  SetNames(u"UserDefinedMedia", {u"Glossy"});
  SetDword(u"CombinedMediaStatus", 1);
  SetDword(u"InstallationComplete", 0);
  // The driver's 2 bins plus 2 media give 4. The buffers below are sized by this answer, not by
  // `dwOld`, which stays 2.
  EXPECT_EQ(Caps(DC_BINS, nullptr, 2), 4u);
  std::vector<WORD> ids(4, 0xEEEE);
  EXPECT_EQ(Caps(DC_BINS, ids.data(), 2), 4u);
  EXPECT_EQ(ids, (std::vector<WORD>{15, 1, 1257, 1258}));
  std::vector<WCHAR> names(4 * kBinNameSlot, 0);
  std::memcpy(names.data(), u"Auto", 8);
  EXPECT_EQ(Caps(DC_BINNAMES, names.data(), 2), 4u);
  // Tray names carry a leading blank; the media names that follow them do not.
  EXPECT_EQ(Slot(names.data(), 1, kBinNameSlot), u" Tray 1");
  EXPECT_EQ(Slot(names.data(), 2, kBinNameSlot), u"Plain");
  EXPECT_EQ(Slot(names.data(), 3, kBinNameSlot), u"Glossy");
  // An answer below the driver's own is raised to it.
  EXPECT_EQ(Caps(DC_BINS, nullptr, 9), 9u);
}

TEST_F(TrayTablesTest, PrintQualitiesAsResolutions) {
  const struct {
    const char16_t* program;
    bool report;
    DWORD dwOld;
    bool output;
    // 0xFFFFFFFF is -1 as a DWORD, the value with which DeviceCapabilities reports failure.
    DWORD want;
  } cases[] = {
      {u"C:\\Office\\winword.exe", true, 3, true, 3},
      {u"C:\\Office\\winword.exe", true, 2, true, 2},
      {u"C:\\Office\\winword.exe", true, 3, false, 3},
      {u"C:\\WINDOWS\\system32\\spoolsv.exe", true, 3, true, 0xFFFFFFFFu},
      {u"C:\\Apps\\qpw.exe", true, 3, true, 0xFFFFFFFFu},
      {u"C:\\Office\\winword.exe", true, 5, true, 0xFFFFFFFFu},
      {u"C:\\Office\\winword.exe", true, 5, false, 0xFFFFFFFFu},
      // One pair's buffer cannot take two pairs.
      {u"C:\\Office\\winword.exe", true, 1, true, 0xFFFFFFFFu},
      {u"C:\\Office\\winword.exe", false, 3, true, 3},
  };
  for (const auto& c : cases) {
    KvSetProgramPath(c.program);
    SetDword(u"ReportPQToApplication", c.report ? 1 : 0);
    // Each resolution is a pair of LONGs, x and y. 77 marks the places that no answer wrote.
    std::vector<LONG> pairs(2 * c.dwOld, 77);
    const DWORD got = Caps(DC_ENUMRESOLUTIONS, c.output ? pairs.data() : nullptr, c.dwOld);
    EXPECT_EQ(got, c.want) << KvToUtf8(c.program) << " " << c.dwOld;
    const bool wrote = c.report && c.output && c.want != 0xFFFFFFFFu;
    for (DWORD i = 0; i < c.dwOld && c.output; ++i) {
      // The qualities run upwards from -4, so an answer of 3 gives the pairs (-4, -4), (-3, -3)
      // and (-2, -2). In a refused or unreported case the whole buffer must still hold 77.
      const LONG q = wrote && i < c.want ? -4 + static_cast<LONG>(i) : 77;
      EXPECT_EQ(pairs[2 * i], q) << i;
      EXPECT_EQ(pairs[2 * i + 1], q) << i;
    }
  }
}

}  // namespace
