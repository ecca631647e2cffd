// The watermark pool: the stored record's bytes, loading from the printer's
// and the user's stores, seeding, saving and the naming rules.
#include "oem/oemui/watermarkeditor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "oem/oemui/effectspage.h"
#include "oem/oemui/pages/poolstore.h"
#include "oem/oemui/testitems.h"
#include "oem/shared/oemdevmode.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/machine.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/window/controls.h"
#include "platform/win32/window/winuser.h"

namespace {

// Checks the watermark editor against a simulated machine with a printer, its data store and a
// user's store. The record tests need no machine and compare bytes directly. The pool tests share
// a fixture that fills the stores, can turn the sheet's user into a restricted one and reads the
// printer's store back. In those tests the printer's values are stored first, then the user is
// restricted, and only then are the user's values stored. The last test covers names and needs
// only an editor and a list box.
constexpr char16_t kGuid[] = u"1a2b3c4d-0001-0002-0304-05060708090a";

// Uses the name as the text too and leaves flags, direction and colour at their defaults. A test
// that saves such an entry must set its flags, since SavePool writes only editable ones to the
// printer.
WatermarkEntry Entry(const std::u16string& name, DWORD size = 90) {
  WatermarkEntry e;
  e.name = e.text = name;
  e.font = u"Arial";
  e.angle = 52;
  e.size = size;
  e.shade = 1;
  e.style = 1;
  return e;
}

std::vector<std::u16string> Names(const std::list<WatermarkEntry>& list) {
  std::vector<std::u16string> names;
  for (const WatermarkEntry& e : list) names.push_back(e.name);
  return names;
}

// Keeps two handles: fPrinter, which writes and reads the printer's store throughout, and fUser,
// which exists only after BecomeRestricted. fParam carries whichever of them the sheet is meant to
// hold.
class WatermarkPoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each case starts on a machine of its own.
    KvMachine::Get().Reset();
    fPrinter = OpenOfficePrinter();
    ASSERT_NE(fPrinter, nullptr);
    fParam.hPrinter = fPrinter;
    fParam.pPrinterName = fName.data();
  }
  // The standard-user switch and the write failure are set outside the fixture's own members, so
  // they are put back here and do not reach the next test.
  void TearDown() override {
    if (fUser) ClosePrinter(fUser);
    KvMachineSetStandardUser(false);
    KvSpoolFailDataWritesAfter(-1);
    ClosePrinter(fPrinter);
  }
  // Another machine for the next case of a table.
  void Fresh() {
    TearDown();
    // TearDown closes this handle but does not clear it; without this line the next TearDown would
    // close it a second time.
    fUser = nullptr;
    KvMachine::Get().Reset();
    SetUp();
  }
  // Writes through fPrinter under the exact index given, so a test can choose both the numbers and
  // the order in which the values are created.
  void Store(int index, const WatermarkEntry& e) {
    const std::vector<BYTE> record = CWatermarkEditor::PackEntry(e);
    ASSERT_EQ(SetPrinterDataExW(fPrinter, kWatermarkPoolKey,
                                PoolValueName(kWatermarkPoolValue, index).c_str(), REG_BINARY,
                                record.data(), kWatermarkRecordSize),
              ERROR_SUCCESS);
  }
  // The TRUE sends the record to the user's store instead of the printer's. The tests call this
  // after BecomeRestricted.
  void StoreForUser(int index, const WatermarkEntry& e) {
    const std::vector<BYTE> record = CWatermarkEditor::PackEntry(e);
    ASSERT_TRUE(CUiHelper().WriteUserOrPrinterValue(
        fPrinter, TRUE, kWatermarkPoolKey, PoolValueName(kWatermarkPoolValue, index).c_str(),
        record.data(), kWatermarkRecordSize));
  }
  // From here on the sheet belongs to a user who may not write printer data.
  void BecomeRestricted() {
    // The size is that of the whole array, so the terminator is stored with the string, as REG_SZ
    // data expects.
    SetPrinterDataExW(fPrinter, u"KVPresetRoot", u"KVRestrictedUserGuid", REG_SZ,
                      reinterpret_cast<const BYTE*>(kGuid), sizeof kGuid);
    KvMachineSetStandardUser(true);
    // Asks for use access only, so the editor gets a handle without the right to administer the
    // printer. The fixture's own fPrinter stays open beside it and can still store values.
    PRINTER_DEFAULTSW use{nullptr, nullptr, PRINTER_ACCESS_USE};
    ASSERT_TRUE(OpenPrinterW(fName.data(), &fUser, &use));
    fParam.hPrinter = fUser;
  }
  // Lists the printer's store as "value=name" in the order of enumeration, which need not be the
  // order of the indices.
  std::vector<std::u16string> StoredNames() {
    std::vector<std::u16string> names;
    for (const PoolValue& v : ReadPrinterPoolValues(fPrinter, kWatermarkPoolKey)) {
      WatermarkEntry e;
      EXPECT_TRUE(UnpackWatermarkEntry(v.data.data(), static_cast<DWORD>(v.data.size()), &e));
      names.push_back(v.name + u"=" + e.name);
    }
    return names;
  }
  std::u16string fName = u"Office";
  HANDLE fPrinter = nullptr;
  HANDLE fUser = nullptr;
  OEMCUIPPARAM fParam{};
};

TEST(WatermarkRecordTest, TheRecordsBytesFollowTheTable) {
  std::vector<BYTE> want;
  for (const char16_t* text : {u"Confidential", u"Confidential", u"Arial"}) {
    // The letters are all ASCII, so the low byte is the character and the high byte is zero.
    for (const char16_t* c = text; *c; ++c) want.insert(want.end(), {BYTE(*c), 0});
    want.insert(want.end(), {0, 0, 0});
  }
  // Twelve letters take 24 bytes and three zeros, so 27 for each "Confidential"; "Arial" takes 13,
  // and 27 + 27 + 13 = 67.
  ASSERT_EQ(want.size(), 67u);
  want.insert(want.end(), {52, 0, 0, 0, 90, 0, 0, 0});  // angle at 67, size at 71
  want.insert(want.end(), {0, 1, 1});                   // direction, shade, style at 75-77
  want.insert(want.end(), {0xC0, 0xC0, 0xC0, 0});       // 78
  want.insert(want.end(), {0, 0, 0, 0});                // colour at 82
  want.insert(want.end(), {0xC0, 0xC0, 0xC0, 0});       // 86
  want.resize(1568, 0);                                 // zeros from 90
  EXPECT_EQ(CWatermarkEditor::PackEntry(Entry(u"Confidential")), want);

  // A Latin letter before U+4E00 has a zero high byte before a zero low
  // byte; the name still reads back whole, and the fields behind it.
  WatermarkEntry e = Entry(u"A\u4E00");
  // The name takes 41 00 00 4E and three zero bytes, seven in all, so the empty text starts at
  // offset 7.
  e.text.clear();
  // Colour and direction get values other than their defaults, so that a field read from the wrong
  // place shows.
  e.colour = 6;
  e.direction = 2;
  const std::vector<BYTE> record = CWatermarkEditor::PackEntry(e);
  EXPECT_EQ(std::vector<BYTE>(record.begin() + 7, record.begin() + 10),
            (std::vector<BYTE>{0, 0, 0}));  // the empty text: three zero bytes
  WatermarkEntry back;
  ASSERT_TRUE(UnpackWatermarkEntry(record.data(), kWatermarkRecordSize, &back));
  EXPECT_EQ(back.name, u"A\u4E00");
  EXPECT_EQ(back.text, u"");
  EXPECT_EQ(back.font, u"Arial");
  EXPECT_EQ(back.angle, 52u);
  EXPECT_EQ(back.size, 90u);
  EXPECT_EQ(back.direction, 2u);
  EXPECT_EQ(back.colour, 6u);
}

TEST(WatermarkRecordTest, ARecordIsReadOnlyWithinItsValue) {
  const std::vector<BYTE> whole = CWatermarkEditor::PackEntry(Entry(u"Draft"));
  // Five letters take 10 bytes and three zeros, so each text is 13 bytes long and the sum is 39 +
  // 23 = 62. The case one byte shorter leaves 22 bytes for the fixed fields, and the cut at 30
  // leaves four bytes of the font face.
  const DWORD fields = 3 * 13 + 23;  // "Draft" twice, "Arial", the fixed fields
  struct Case {
    const char* what;
    std::vector<BYTE> data;
    bool ok;
  };
  // No byte is zero, so the search for the end of the first text must stop at the end of the data.
  std::vector<BYTE> unterminated(600, 'x');
  const Case cases[] = {
      {"all fields and nothing more", {whole.begin(), whole.begin() + fields}, true},
      {"one byte short of the colour's word", {whole.begin(), whole.begin() + fields - 1}, false},
      {"cut inside the font face", {whole.begin(), whole.begin() + 30}, false},
      {"a text without a terminator", unterminated, false},
      {"nothing", {}, false},
  };
  for (const Case& c : cases) {
    // An exact heap block, so that a read past it shows.
    auto block = std::make_unique<BYTE[]>(c.data.size() + 1);
    std::copy(c.data.begin(), c.data.end(), block.get());
    WatermarkEntry e;
    // The name set beforehand shows whether a failed read left the caller's entry alone.
    e.name = u"kept";
    EXPECT_EQ(UnpackWatermarkEntry(block.get(), static_cast<DWORD>(c.data.size()), &e), c.ok)
        << c.what;
    EXPECT_EQ(e.name, c.ok ? u"Draft" : u"kept") << c.what;
  }
  // A text of 256 characters is cut to the field's 255.
  WatermarkEntry wide = Entry(std::u16string(300, u'w'));
  // The 256 letters fill bytes 0 to 511 and the rest is zero. The other two texts thus read as
  // empty, three bytes each, and enough bytes remain for the fixed fields.
  std::vector<BYTE> record(2 * 256 + 3 + 13 + 13 + 23, 0);
  for (size_t i = 0; i < 256; ++i) record[2 * i] = 'w';
  WatermarkEntry back;
  ASSERT_TRUE(UnpackWatermarkEntry(record.data(), static_cast<DWORD>(record.size()), &back));
  EXPECT_EQ(back.name.size(), 255u);
  // The 300 letters are cut while packing, so the record keeps its fixed size.
  EXPECT_EQ(CWatermarkEditor::PackEntry(wide).size(), 1568u);
}

TEST_F(WatermarkPoolTest, LoadingTakesAtMost31ValuesAndTheUsersBelowThat) {
  struct Case {
    int printerValues;
    int userValues;
    size_t loaded;
  };
  // The cases are no values at all, a printer pool that leaves room for some of the user's, one
  // that is exactly full, so that the user's five are not taken, and one with two values too many.
  const Case cases[] = {{0, 0, 0}, {10, 25, 31}, {31, 5, 31}, {33, 0, 31}};
  for (const Case& c : cases) {
    // Each row needs empty stores and an unrestricted user, because the printer's values are
    // stored before the user is restricted.
    Fresh();
    for (int i = 0; i < c.printerValues; ++i) Store(i, Entry(u"P" + KvFromUtf8(std::to_string(i))));
    BecomeRestricted();
    for (int i = 0; i < c.userValues; ++i)
      StoreForUser(i, Entry(u"U" + KvFromUtf8(std::to_string(i))));
    CWatermarkEditor editor;
    EXPECT_EQ(editor.LoadPool(&fParam, TRUE), c.loaded > 0) << c.printerValues;
    EXPECT_EQ(editor.CountEntries(), c.loaded) << c.printerValues;
    if (c.printerValues == 10) {
      EXPECT_EQ(editor.entries.back().name, u"U20");  // 21 of the user's 25
      // The first entry came from "WatermarkPool:0" and carries that mark as well, so the mark is
      // masked out before the comparison.
      EXPECT_EQ(editor.entries.front().flags & ~kWatermarkFromIndexZero, kWatermarkReadOnly);
      EXPECT_EQ(editor.entries.back().flags, kWatermarkEditable);
    }
  }
}

TEST_F(WatermarkPoolTest, ARestrictedUserSeesThePrintersEntriesReadOnly) {
  // The none text starts with a space. An entry under exactly this name is treated as the none
  // entry and stays editable for a restricted user.
  Store(0, Entry(u" [none]", 80));
  Store(1, Entry(u"Shared"));
  BecomeRestricted();
  StoreForUser(0, Entry(u"Shared", 120));  // hidden behind the printer's
  StoreForUser(1, Entry(u"Mine"));
  CWatermarkEditor editor;
  ASSERT_TRUE(editor.LoadPool(&fParam, TRUE));
  // The printer's entries come first, then the user's. "Shared" appears twice because the user's
  // copy is kept in the list and only hidden.
  ASSERT_EQ(Names(editor.entries),
            (std::vector<std::u16string>{u" [none]", u"Shared", u"Shared", u"Mine"}));
  auto it = editor.entries.begin();
  EXPECT_EQ((it++)->flags & ~kWatermarkFromIndexZero, kWatermarkEditable);  // the none entry
  EXPECT_EQ((it++)->flags, kWatermarkReadOnly);
  EXPECT_EQ((it++)->flags, kWatermarkEditable | kWatermarkHidden);
  EXPECT_EQ(it->flags, kWatermarkEditable);
  EXPECT_EQ(editor.CountHiddenEntries(), 1u);

  // The hidden entry is saved again; a deleted one is gone from the user's
  // store although the store is read back before it is rewritten.
  editor.RemoveEntry(&editor.entries.back());
  // Taking the entry out of the list is not enough: SavePool would find "Mine" in the user's store
  // and write it again. The deleted name prevents that.
  editor.AppendDeletedName(u"Mine");
  ASSERT_TRUE(editor.SavePool(&fParam));
  std::vector<PoolValue> values;
  ASSERT_TRUE(ReadUserPoolValues(fUser, kWatermarkPoolKey, 99, &values));
  std::vector<std::u16string> names;
  for (const PoolValue& v : values) {
    WatermarkEntry e;
    ASSERT_TRUE(UnpackWatermarkEntry(v.data.data(), static_cast<DWORD>(v.data.size()), &e));
    names.push_back(v.name + u"=" + e.name);
  }
  // Of the three entries left, the none entry is skipped for a restricted user and the printer's
  // "Shared" is read-only, so only the hidden one is written, now under index 0.
  EXPECT_EQ(names, (std::vector<std::u16string>{u"WatermarkPool:0=Shared"}));
  // The deleted names serve one save and are cleared by it.
  EXPECT_TRUE(editor.deletedNames.empty());
}

TEST_F(WatermarkPoolTest, SeedingPutsTheBuiltInEntriesFirst) {
  Store(0, Entry(u"Draft", 33));  // a built-in name: the built-in attributes return
  Store(1, Entry(u"Zeta"));
  Store(2, Entry(u"Alpha"));
  // The device mode names a stored entry that is not built in, so its attributes can be told from
  // those in the pool.
  OemPrivateDevmode dm{};
  OemSetFieldText(dm.wmName, u"Alpha");
  OemSetFieldText(dm.wmText, u"Alpha text");
  OemSetFieldText(dm.wmFont, u"Courier");
  dm.wmDirection = 0;
  // With direction 0 this angle must not survive: both the entry and the device mode end up with
  // the diagonal 52.
  dm.wmAngle = 17;
  dm.wmFontSize = 44;
  fParam.pOEMDM = &dm;
  CWatermarkEditor seeder;
  ASSERT_TRUE(seeder.SeedPool(&fParam, FALSE));
  EXPECT_TRUE(seeder.entries.empty());
  // Four built-in entries plus "Zeta" and "Alpha" make six; the stored "Draft" is dropped in
  // favour of the built-in one.
  EXPECT_EQ(StoredNames().size(), 6u);
  std::vector<WatermarkEntry> byIndex;
  // Reads each value by its number, as the enumeration order would not prove which index an entry
  // was saved under.
  for (int i = 0; i < 6; ++i) {
    std::vector<BYTE> record(kWatermarkRecordSize);
    DWORD type = 0, needed = 0;
    ASSERT_EQ(GetPrinterDataExW(fPrinter, kWatermarkPoolKey,
                                PoolValueName(kWatermarkPoolValue, i).c_str(), &type, record.data(),
                                kWatermarkRecordSize, &needed),
              ERROR_SUCCESS);
    WatermarkEntry e;
    ASSERT_TRUE(UnpackWatermarkEntry(record.data(), needed, &e));
    byIndex.push_back(e);
  }
  const char16_t* order[] = {u" [none]", u"Confidential", u"Draft", u"SAMPLE", u"Zeta", u"Alpha"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(byIndex[i].name, order[i]) << i;
  EXPECT_EQ(byIndex[1].size, 90u);  // English sizes
  // The stored size was 33, so 220 shows that the built-in attributes replaced the stored ones.
  EXPECT_EQ(byIndex[2].size, 220u);
  EXPECT_EQ(byIndex[3].size, 140u);
  EXPECT_EQ(byIndex[5].text, u"Alpha text");  // the device mode's watermark
  EXPECT_EQ(byIndex[5].font, u"Courier");
  EXPECT_EQ(byIndex[5].angle, 52u);  // diagonal
  EXPECT_EQ(byIndex[5].size, 44u);
  EXPECT_EQ(dm.wmAngle, 52u);

  // A restricted user seeds nothing.
  BecomeRestricted();
  // Stored through fPrinter, which can still write although the user is now restricted. This is
  // the seventh value counted below.
  Store(9, Entry(u"Other"));
  CWatermarkEditor restricted;
  EXPECT_TRUE(restricted.SeedPool(&fParam, TRUE));
  EXPECT_EQ(StoredNames().size(), 7u);
}

TEST_F(WatermarkPoolTest, AFailedWriteKeepsTheStoredPool) {
  for (int i = 0; i < 4; ++i) Store(i, Entry(u"Old" + KvFromUtf8(std::to_string(i))));
  const std::vector<std::u16string> before = StoredNames();
  CWatermarkEditor editor;
  for (const char16_t* name : {u" [none]", u"New1", u"New2"}) {
    *editor.AppendEntry() = Entry(name);
    // Without this flag SavePool would pass the entry over and have nothing to write.
    editor.entries.back().flags = kWatermarkEditable;
  }
  // Lets one write through and fails the next, so the save breaks off at "WatermarkPool:1".
  KvSpoolFailDataWritesAfter(1);
  EXPECT_FALSE(editor.SavePool(&fParam));
  std::vector<std::u16string> after = StoredNames();
  // The values are deleted only after all writes succeed, so there are still four. Index 0 was
  // already overwritten by the one write that went through, while "Old1" to "Old3" are as before.
  EXPECT_EQ(after.size(), 4u);
  EXPECT_EQ(after[0], u"WatermarkPool:0= [none]");
  EXPECT_EQ(std::vector<std::u16string>(after.begin() + 1, after.end()),
            std::vector<std::u16string>(before.begin() + 1, before.end()));

  // A negative count turns the failure off again. The second save then writes indices 0 to 2 and
  // removes the leftover "WatermarkPool:3".
  KvSpoolFailDataWritesAfter(-1);
  ASSERT_TRUE(editor.SavePool(&fParam));
  EXPECT_EQ(StoredNames(),
            (std::vector<std::u16string>{u"WatermarkPool:0= [none]", u"WatermarkPool:1=New1",
                                         u"WatermarkPool:2=New2"}));
  editor.FreeLists();
  EXPECT_FALSE(editor.SavePool(&fParam));  // nothing to save
  EXPECT_FALSE(editor.SavePool(nullptr));
}

TEST_F(WatermarkPoolTest, TheNoneEntryComesFromIndexZeroWhereverItIsEnumerated) {
  // Index 1 is created before index 0 and is enumerated first, so the none entry is not at the
  // front of the list.
  Store(1, Entry(u"Draft"));
  // The stored name is not the none text. Loading must replace name and text but keep the size of
  // 77 and the font.
  WatermarkEntry stored = Entry(u"None of it", 77);
  stored.font = u"Tahoma";
  Store(0, stored);  // created after "WatermarkPool:1"
  CEffectsPage page;
  page.LoadWatermarks(nullptr, &fParam, FALSE, nullptr);
  ASSERT_EQ(Names(page.Watermarks().entries), (std::vector<std::u16string>{u"Draft", u" [none]"}));
  // "Draft" keeps its own size of 90, which shows that the none record did not land in the first
  // entry.
  EXPECT_EQ(page.Watermarks().entries.front().size, 90u);
  EXPECT_EQ(page.Watermarks().entries.back().text, u" [none]");
  EXPECT_EQ(page.Watermarks().entries.back().size, 77u);
  EXPECT_EQ(page.Watermarks().entries.back().font, u"Tahoma");

  // A device mode naming no entry falls back to the none entry.
  OemPrivateDevmode dm{};
  OemSetFieldText(dm.wmName, u"Gone");
  dm.wmSelected = dm.wmFirstPageOnly = 1;
  page.ResetMissingWatermark(&dm, nullptr);
  EXPECT_EQ(OemFieldText(dm.wmName), u" [none]");
  // The expected size is 80, that of the built-in none entry, and not the 77 of the stored one
  // loaded above.
  EXPECT_EQ(dm.wmFontSize, 80u);
  // Both switches were set to 1, so a sum of zero means that both were cleared.
  EXPECT_EQ(dm.wmSelected + dm.wmFirstPageOnly, 0u);
}

TEST(WatermarkNamesTest, NumberSuffixesAndUntitledNames) {
  CWatermarkEditor editor;
  *editor.AppendEntry() = Entry(u"Memo");
  *editor.AppendEntry() = Entry(u"Memo #2");
  // The base name itself is taken, and so is "Memo #2", so the first free candidate is number 3.
  std::u16string name = u"Memo";
  ASSERT_TRUE(editor.MakeUniqueName(&name));
  EXPECT_EQ(name, u"Memo #3");
  // Fills the numbers 3 to 30; with the 2 from above every candidate is then in use.
  for (int n = 3; n <= 30; ++n)
    *editor.AppendEntry() = Entry(u"Memo #" + KvFromUtf8(std::to_string(n)));
  name = u"Memo";
  EXPECT_FALSE(editor.MakeUniqueName(&name));  // all 29 taken: refused
  EXPECT_EQ(name, u"Memo");

  // Only the last mark counts, so "A #1 #12" keeps its first number. A name without a mark is
  // unchanged, and one that starts with its only mark becomes empty.
  const std::pair<std::u16string, std::u16string> strips[] = {
      {u"Untitled #2", u"Untitled"}, {u"A #1 #12", u"A #1"}, {u"Plain", u"Plain"}, {u"#5", u""}};
  for (const auto& [in, out] : strips) {
    std::u16string s = in;
    StripNumberSuffix(&s);
    EXPECT_EQ(s, out) << KvToUtf8(in);
  }

  EXPECT_EQ(editor.untitled[0].name, u"Untitled");
  EXPECT_EQ(editor.untitled[29].name, u"Untitled #30");
  // The list box has no sort style, so the names stay in the order in which they are added, and
  // "Untitled #4" is at index 2.
  HWND list = CreateWindowExW(0, u"ListBox", u"", 0, 0, 0, 10, 10, nullptr, 0, nullptr, nullptr);
  for (const char16_t* shown : {u"Untitled", u"Untitled #2", u"Untitled #4"})
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shown));
  // The gap is filled first: number 3 is given out although 4 is already shown.
  ASSERT_TRUE(editor.TakeUntitledName(list, &name));
  EXPECT_EQ(name, u"Untitled #3");
  EXPECT_EQ(editor.FindListIndex(list, u"Untitled #4"), 2);
  // The lower-case spelling must not be found, as names that differ only in case are different
  // entries.
  EXPECT_EQ(editor.FindListIndex(list, u"untitled #4"), -1);
  DestroyWindow(list);
}

}  // namespace
