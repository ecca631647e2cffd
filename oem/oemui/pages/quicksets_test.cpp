// The Quick Set pool: the stored record's bytes, loading, the first-run
// rebuild, storing with its counters, capture and apply, and the
// availability rules.
#include "oem/oemui/quicksets.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "oem/oemui/optitems.h"
#include "oem/oemui/pages/poolstore.h"
#include "oem/oemui/pages/testpools.h"
#include "oem/oemui/testitems.h"
#include "oem/oemui/watermarkeditor.h"
#include "oem/shared/oemdevmode.h"
#include "platform/outside/kvsvctab.h"
#include "platform/spool/winspool.h"
#include "platform/unidrv/uniitems.h"
#include "platform/win32/base/module.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/machine.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/resource/resource.h"
#include "support/lebytes.h"

namespace {

// Checks the Quick Set store from the bytes of one record up to applying a set to the driver's
// items. Record builds stored bytes by hand, so the reader is tested against the format and not
// against the serializer. The QuickSetPoolTest fixture supplies a printer, a string library,
// driver items and a CQuickSets object made on first use. Cases put the store,
// InstallationComplete and the user's rights in place first, because Initialize reads them when it
// runs.
constexpr char16_t kGuid[] = u"1a2b3c4d-0001-0002-0304-05060708090a";
constexpr char16_t kDriverDir[] = u"C:\\drivers\\3";

// Writes the units low byte first and then three zero bytes, so "3" takes 2 x 1 + 3 = 5 bytes.
void Put(std::vector<BYTE>* out, const std::u16string& text) {
  for (char16_t c : text) out->insert(out->end(), {BYTE(c), BYTE(c >> 8)});
  out->insert(out->end(), {0, 0, 0});
}

// Writes the low byte first whatever the host's order: 82 becomes 52 00 00 00 in hex.
void U32(std::vector<BYTE>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<BYTE>(v >> (8 * i)));
}

// A record written by hand from the format: the head with a name field of
// `nameChars` characters and a block of `blockBytes`, then the entries.
std::vector<BYTE> Record(const std::u16string& name, DWORD kind, DWORD nameChars, DWORD blockBytes,
                         const std::vector<std::pair<std::u16string, std::u16string>>& entries,
                         BYTE separator = '.') {
  std::vector<BYTE> r;
  // Holds the place of the total size, which is filled in once the length is known.
  U32(&r, 0);
  U32(&r, kind);
  U32(&r, nameChars);
  // Pads the name with zeros to the field's width and cuts a longer one. A name that fills the
  // field has no terminator.
  for (DWORD i = 0; i < nameChars; ++i) {
    const char16_t c = i < name.size() ? name[i] : 0;
    r.insert(r.end(), {BYTE(c), BYTE(c >> 8)});
  }
  // The block starts with bytes 1, 0, 1, 0, which read as two 16-bit words of 1. One-sided
  // matters: a two-sided set would be hidden on a printer without a duplex unit and spoil the flag
  // checks.
  U32(&r, blockBytes);
  // One-sided and portrait, then a pattern.
  for (DWORD i = 0; i < blockBytes; ++i)
    r.push_back(i < 4 ? BYTE(i % 2 == 0) : static_cast<BYTE>(i * 7 + 1));
  U32(&r, static_cast<uint32_t>(entries.size()));
  for (const auto& [k, v] : entries) {
    Put(&r, k);
    r.push_back(separator);
    Put(&r, v);
    r.push_back('^');
  }
  r.insert(r.end(), {0, 0});
  StoreU32(r.data(), static_cast<uint32_t>(r.size()));
  return r;
}

// Holds everything a pool case needs. The driver's parameter record points into fName and fDm, so
// both must keep their place while fItems is in use.
class QuickSetPoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each case starts on a machine of its own.
    KvMachine::Get().Reset();
    fPrinter = OpenOfficePrinter();
    ASSERT_NE(fPrinter, nullptr);
    KvInstallSvcTabModule(kDriverDir);
    // Loaded without running its code or resolving its imports, which is enough to read string
    // resources.
    fLibrary =
        LoadLibraryExW(u"C:\\drivers\\3\\kvsvctab.DLL", nullptr, DONT_RESOLVE_DLL_REFERENCES);
    ASSERT_NE(fLibrary, nullptr);
    // The default items are an output bin and a copies feature with option 1 selected; MakeItems
    // replaces them where a case needs more.
    MakeItems({Feature("OutputBin", DMPUB_NONE, {"Upper", "Lower"}),
               Feature("", DMPUB_COPIES_COLLATE, {"0", "1", "2", "3", "4"}, 1)},
              {});
    fDm.orientation = 1;
    fDm.duplex = 1;
  }
  // The sets go first, since their destructor may close a printer handle and they use the library
  // and the items. The standard user and the failing writes are switched off so they do not reach
  // the next case.
  void TearDown() override {
    fSets.reset();
    if (fUser) ClosePrinter(fUser);
    fUser = nullptr;
    KvMachineSetStandardUser(false);
    KvSpoolFailDataWritesAfter(-1);
    FreeLibrary(fLibrary);
    KvRemoveSvcTabModule(kDriverDir);
    ClosePrinter(fPrinter);
  }
  // Starts over within a case. The framework's own TearDown then releases what this SetUp made.
  void Fresh() {
    TearDown();
    KvMachine::Get().Reset();
    SetUp();
  }
  // Settings come before constraints here, while the KvUniItems constructor takes them the other
  // way round.
  void MakeItems(std::vector<KvUniFeature> features, std::vector<KvUniSetting> settings,
                 std::vector<KvUniConstraint> constraints = {}) {
    // The CQuickSets object holds a pointer to the old items' record, so it must go before they
    // are replaced.
    fSets.reset();
    fItems = std::make_unique<KvUniItems>(std::move(features), std::move(constraints),
                                          std::move(settings));
    OEMCUIPPARAM* p = fItems->Param();
    // A case that has become restricted keeps its limited handle when the items change.
    p->hPrinter = fUser ? fUser : fPrinter;
    p->pPrinterName = fName.data();
    p->pOEMDM = &fDm;
  }
  // Repeated calls in a case reach the same object until MakeItems or TearDown drops it.
  CQuickSets& Sets() {
    if (!fSets) {
      fSets = std::make_unique<CQuickSets>();
      fSets->hStringLibrary = fLibrary;
      fSets->TakeRecord(fItems->Param());
    }
    return *fSets;
  }
  // Writes the bytes directly instead of through WriteSet, so that older and odd records can be
  // stored under a chosen index.
  void Store(DWORD index, const std::vector<BYTE>& record) {
    ASSERT_EQ(
        SetPrinterDataExW(fPrinter, kPresetPoolKey, PoolValueName(kPresetPoolValue, index).c_str(),
                          REG_BINARY, record.data(), static_cast<DWORD>(record.size())),
        ERROR_SUCCESS);
  }
  // TRUE selects the user's pool. The cases here call it after BecomeRestricted.
  void StoreForUser(DWORD index, const std::vector<BYTE>& record) {
    ASSERT_TRUE(CUiHelper().WriteUserOrPrinterValue(
        fPrinter, TRUE, kPresetPoolKey, PoolValueName(kPresetPoolValue, index).c_str(),
        record.data(), static_cast<DWORD>(record.size())));
  }
  // With 1, Initialize rebuilds the pool. With 0 it loads the pool and refuses short name fields,
  // which a store without this value would accept.
  void SetInstallationComplete(DWORD value) {
    SetPrinterDataW(fPrinter, const_cast<LPWSTR>(u"InstallationComplete"), REG_DWORD,
                    reinterpret_cast<LPBYTE>(&value), sizeof value);
  }
  // The identifier is written through the full handle before the rights are reduced. The new
  // handle asks only for the right to use the printer, and fPrinter stays open for setting up and
  // checking the store.
  void BecomeRestricted() {
    SetPrinterDataExW(fPrinter, kPresetRootKey, u"KVRestrictedUserGuid", REG_SZ,
                      reinterpret_cast<const BYTE*>(kGuid), sizeof kGuid);
    KvMachineSetStandardUser(true);
    PRINTER_DEFAULTSW use{nullptr, nullptr, PRINTER_ACCESS_USE};
    ASSERT_TRUE(OpenPrinterW(fName.data(), &fUser, &use));
    fItems->Param()->hPrinter = fUser;
  }
  // Lists the printer's pool as value name, "=" and set name, in stored order.
  std::vector<std::u16string> StoredNames() { return StoredSetNames(fPrinter); }
  std::u16string fName = u"Office";
  HANDLE fPrinter = nullptr;
  HANDLE fUser = nullptr;
  HMODULE fLibrary = nullptr;
  std::unique_ptr<KvUniItems> fItems;
  std::unique_ptr<CQuickSets> fSets;
  OemPrivateDevmode fDm{};
};

TEST(QuickSetRecordTest, TheRecordsBytesFollowTheTable) {
  QuickSet set;
  set.name = u"Mine";
  for (size_t i = 0; i < set.block.size(); ++i) set.block[i] = static_cast<BYTE>(i * 7 + 1);
  // The second entry covers a character beyond Latin-1 and an empty value.
  set.entries = {{u"Copies", u"3"}, {u"A\u4E00", u""}};
  const std::vector<BYTE> record = SerializeQuickSet(&set);
  // The entries take 22 and 12 bytes, so the total is 1952 + 22 + 12 + 2 = 1988.
  const size_t total = 1952 + (2 * 6 + 2 * 1 + 8) + (2 * 2 + 0 + 8) + 2;
  ASSERT_EQ(record.size(), total);
  EXPECT_EQ(set.totalSize, total);
  std::vector<BYTE> want;
  U32(&want, static_cast<uint32_t>(total));
  U32(&want, 2);
  U32(&want, 82);
  for (char16_t c : std::u16string(u"Mine")) want.insert(want.end(), {BYTE(c), 0});
  // The head of 12 bytes and 82 characters of 2 bytes end at 176.
  want.resize(176, 0);
  U32(&want, 1768);
  want.insert(want.end(), set.block.begin(), set.block.end());
  // 176 + 4 for the block length + 1768 for the block; the entry count starts here.
  ASSERT_EQ(want.size(), 1948u);
  U32(&want, 2);
  Put(&want, u"Copies");
  want.push_back(0x2E);
  Put(&want, u"3");
  want.push_back(0x5E);
  // The key's units are 41 00 and 00 4E with three zeros after them. The empty value is three
  // zeros alone.
  want.insert(want.end(), {0x41, 0, 0, 0x4E, 0, 0, 0, 0x2E, 0, 0, 0, 0x5E});
  want.insert(want.end(), {0, 0});
  EXPECT_EQ(record, want);

  QuickSet back;
  // Reading with short names refused shows that the serializer writes the full field of 82
  // characters.
  ASSERT_TRUE(ReadQuickSetRecord(record.data(), record.size(), true, &back));
  EXPECT_EQ(back.name, u"Mine");
  EXPECT_EQ(back.block, set.block);
  ASSERT_EQ(back.entries.size(), 2u);
  EXPECT_EQ(back.entries[1].key, u"A\u4E00");
  EXPECT_EQ(back.entries[1].value, u"");
}

TEST(QuickSetRecordTest, ARecordIsReadOnlyWithinItsValue) {
  const std::vector<std::pair<std::u16string, std::u16string>> two = {{u"Copies", u"3"},
                                                                      {u"OutputBin", u"Upper"}};
  std::vector<BYTE> badSeparator = Record(u"S", 2, 82, 1768, {{u"Bad", u"x"}});
  // "Bad" then "#" where "." belongs: the entry goes, the next one stays.
  badSeparator = Record(u"S", 2, 82, 1768, {});
  // The count is raised to 2 and the two closing zeros are cut off, so the entries can be added by
  // hand. The size at the start stays as it was, since the reader does not compare it with the
  // data.
  StoreU32(badSeparator.data() + 1948, 2);
  badSeparator.resize(badSeparator.size() - 2);
  Put(&badSeparator, u"Bad");
  // With a wrong separator the reader expects no value, takes the "^" and goes on to the next
  // entry.
  badSeparator.insert(badSeparator.end(), {'#', '^'});
  Put(&badSeparator, u"Copies");
  badSeparator.push_back('.');
  Put(&badSeparator, u"3");
  badSeparator.insert(badSeparator.end(), {'^', 0, 0});
  const std::vector<BYTE> whole = Record(u"Name", 2, 82, 1768, two);
  struct Case {
    const char* what;
    std::vector<BYTE> data;
    bool refuseShort;
    bool ok;
    size_t entries;
  };
  // Each limit is tried just beyond its edge, 83 and 1769, and the same 60-character record is
  // read both ways. The last value with its end marks takes 16 bytes, so cutting 8 ends the data
  // inside it.
  const Case cases[] = {
      {"today's record", whole, true, true, 2},
      {"name length 83", Record(u"Name", 2, 83, 1768, two), false, false, 0},
      {"block length 1769", Record(u"Name", 2, 82, 1769, two), false, false, 0},
      {"name length 60, normal use", Record(u"Old", 1, 60, 1768, two), true, false, 0},
      {"name length 60, rebuild", Record(u"Old", 1, 60, 1768, two), false, true, 2},
      {"a shorter block", Record(u"Old", 1, 82, 1000, two), true, true, 2},
      {"cut inside the last value", {whole.begin(), whole.end() - 8}, false, false, 0},
      {"cut inside the block", {whole.begin(), whole.begin() + 900}, false, false, 0},
      {"a separator that is not a dot", badSeparator, true, true, 1},
      {"nothing", {}, false, false, 0},
  };
  for (const Case& c : cases) {
    // The extra byte gives even the empty record a real block, so it is refused for its size and
    // not for a null pointer.
    auto block = std::make_unique<BYTE[]>(c.data.size() + 1);
    std::copy(c.data.begin(), c.data.end(), block.get());
    QuickSet set;
    // A refused record must leave the caller's set untouched; this name shows whether it did.
    set.name = u"kept";
    EXPECT_EQ(ReadQuickSetRecord(block.get(), c.data.size(), c.refuseShort, &set), c.ok) << c.what;
    EXPECT_EQ(set.entries.size(), c.entries) << c.what;
    if (!c.ok) {
      EXPECT_EQ(set.name, u"kept") << c.what;
    }
  }
  QuickSet old;
  // 59 characters and a terminator fill the older field exactly, so a reader that stopped too
  // early or too late would misplace the block and the entries.
  const std::vector<BYTE> sixty = Record(std::u16string(59, u'n'), 1, 60, 1768, two);
  ASSERT_TRUE(ReadQuickSetRecord(sixty.data(), sixty.size(), false, &old));
  EXPECT_EQ(old.name.size(), 59u);
  EXPECT_EQ(old.entries[1].value, u"Upper");
}

TEST_F(QuickSetPoolTest, LoadingFollowsTheStoreAndItsLimits) {
  // An empty store: no set, and the current name is the prompt.
  Sets().Initialize(nullptr, nullptr);
  // There is no default set in an empty store, so the name put into the device mode finds nothing
  // and the prompt is shown.
  EXPECT_EQ(Sets().sets.size(), 0u);
  EXPECT_EQ(Sets().currentName, u"Type new Quick Set name here");
  EXPECT_FALSE(Sets().selected);
  EXPECT_EQ(OemFieldText(fDm.quickSetName), u" Default Print Settings");

  // 30 values: 25 load, and a restricted user's own are not read then.
  Fresh();
  // Names carry their index, so the last set loaded, P24, proves that the first 25 values were
  // taken.
  for (DWORD i = 0; i < 30; ++i)
    Store(i, Record(u"P" + KvFromUtf8(std::to_string(i)), 2, 82, 1768, {}));
  BecomeRestricted();
  StoreForUser(0, Record(u"U0", 2, 82, 1768, {}));
  Sets().Initialize(nullptr, nullptr);
  EXPECT_EQ(Sets().sets.size(), 25u);
  EXPECT_EQ(Sets().sets.back().name, u"P24");
  // The printer's sets are read-only because the user cannot write to the printer.
  EXPECT_EQ(Sets().sets.back().flags, kQuickSetReadOnly);

  // Below the limit the user's sets follow; one named like a printer set
  // is hidden; another language's default name becomes the user's.
  Fresh();
  // The German default name, which must be recognised and replaced by the current language's text.
  Store(4, Record(u" Standarddruckeinstellungen", 2, 82, 1768, {}));
  Store(7, Record(u"Shared", 2, 82, 1768, {}));
  Store(8, Record(u"Short", 1, 60, 1768, {}));  // refused in normal use
  // Makes this normal use after installation, the state in which the 60-character record is
  // refused.
  SetInstallationComplete(0);
  BecomeRestricted();
  StoreForUser(3, Record(u"Shared", 2, 82, 1768, {}));
  StoreForUser(9, Record(u"Mine", 2, 82, 1768, {}));
  Sets().Initialize(nullptr, nullptr);
  // The default set, the printer's "Shared", the user's "Shared" and "Mine"; "Short" is missing.
  ASSERT_EQ(Sets().sets.size(), 4u);
  auto it = Sets().sets.begin();
  EXPECT_EQ(it->name, u" Default Print Settings");
  EXPECT_EQ(it->flags, kQuickSetReadOnly);
  // The index comes from the value name, not from the place in the list.
  EXPECT_EQ(it->index, 4u);
  ++it;
  EXPECT_EQ(it->flags, kQuickSetReadOnly);  // a printer set, seen by a restricted user
  ++it;
  EXPECT_EQ(it->name, u"Shared");
  EXPECT_EQ(it->flags, kQuickSetUser | kQuickSetHidden);
  ++it;
  EXPECT_EQ(it->flags, kQuickSetUser);
  EXPECT_EQ(it->index, 9u);
  // The device mode names the default set in force.
  EXPECT_TRUE(Sets().selected);
  EXPECT_EQ(Sets().currentName, u" Default Print Settings");
}

TEST_F(QuickSetPoolTest, TheRebuildWritesTheBuiltInSetsFirst) {
  Store(3, Record(u"Kept", 1, 60, 1768, {{u"OutputBin", u"Lower"}}));  // an older record
  Store(5, Record(u" Default Print Settings", 2, 82, 1768, {}));
  Store(9, Record(u"Later", 2, 82, 1768, {}));
  SetInstallationComplete(1);
  // These values differ from what the user guide set must hold, so the checks below show that it
  // overrides the sheet. Landscape is kept and decides its duplex mode.
  fDm.nupChoice = 4;
  fDm.booklet = 1;
  fDm.scalePercent = 50;
  fDm.fitToOtherSize = 1;
  fDm.orientation = 2;
  Sets().Initialize(nullptr, nullptr);
  EXPECT_TRUE(Sets().sets.empty());  // released afterwards
  // Value 3 is overwritten in place and stays first in the listing; 0, 1 and 2 are added behind
  // it. The stored default set gave way to the built-in one, and values 5 and 9 were removed.
  EXPECT_EQ(StoredNames(), (std::vector<std::u16string>{
                               u"PresetPool:3=Later", u"PresetPool:0= Default Print Settings",
                               u"PresetPool:1=User Guide Print Settings", u"PresetPool:2=Kept"}));
  std::vector<PoolValue> values = ReadPrinterPoolValues(fPrinter, kPresetPoolKey);
  QuickSet guide, kept;
  // The listing order puts value 1, the user guide set, at position 2 and "Kept" at position 3.
  ASSERT_TRUE(ReadQuickSetRecord(values[2].data.data(), values[2].data.size(), true, &guide));
  EXPECT_EQ(LoadU32(guide.block.data() + 60), 2u);   // two pages per sheet
  EXPECT_EQ(LoadU32(guide.block.data() + 56), 0u);   // no booklet
  EXPECT_EQ(LoadU32(guide.block.data() + 588), 0u);  // no fit
  EXPECT_EQ(LoadU32(guide.block.data() + 600), 100u);
  EXPECT_EQ(LoadU16(guide.block.data() + 0), 2u);  // landscape, two up: long edge
  // "Kept" was stored with 60 characters and now passes the strict reading, so it was rewritten at
  // full length.
  ASSERT_TRUE(ReadQuickSetRecord(values[3].data.data(), values[3].data.size(), true, &kept));
  // Its old kind lacked the poster tiles bit, so the pattern bytes at 1668 must have given way to
  // 25 words of 1.
  for (size_t i = 0; i < 25; ++i) EXPECT_EQ(LoadU32(kept.block.data() + 1668 + 4 * i), 1u) << i;
  EXPECT_EQ(kept.entries.at(0).value, u"Lower");
  BYTE counter[4] = {};
  DWORD type = 0, needed = 0;
  ASSERT_EQ(
      GetPrinterDataExW(fPrinter, kPresetRootKey, kPresetMaxIndexValue, &type, counter, 4, &needed),
      ERROR_SUCCESS);
  // Four sets were written as 0 to 3, which leaves 4 as the next index.
  EXPECT_EQ(LoadU32(counter), 4u);
}

TEST_F(QuickSetPoolTest, AFailedWriteOfTheRebuildKeepsTheStoredSets) {
  Store(0, Record(u"First", 2, 82, 1768, {}));
  Store(1, Record(u"Second", 2, 82, 1768, {}));
  Store(2, Record(u"Third", 2, 82, 1768, {}));
  SetInstallationComplete(1);
  // One write succeeds: value 0 takes the built-in default set. The write of value 1 fails, which
  // ends the loop and skips the deletion, so values 1 and 2 keep their sets.
  KvSpoolFailDataWritesAfter(1);
  Sets().Initialize(nullptr, nullptr);
  KvSpoolFailDataWritesAfter(-1);
  const std::vector<std::u16string> names = StoredNames();
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[0], u"PresetPool:0= Default Print Settings");
  EXPECT_EQ(names[1], u"PresetPool:1=Second");
  EXPECT_EQ(names[2], u"PresetPool:2=Third");
}

TEST_F(QuickSetPoolTest, ANewSetTakesAValueNameNoStoredSetUses) {
  // The counter keeps 16 bits: 70,000 is stored as 4,464 and read so.
  CQuickSets& q = Sets();
  q.Initialize(nullptr, nullptr);
  q.printerIndex = 70000;
  ASSERT_TRUE(q.WriteMaxIndex());
  // Cleared so that the number checked next can only come from the store.
  q.printerIndex = 0;
  q.ReadMaxIndex();
  EXPECT_EQ(q.printerIndex, 4464u);
  Store(4464, Record(u"Old", 2, 82, 1768, {}));
  Store(4465, Record(u"Older", 2, 82, 1768, {}));
  QuickSet set;
  set.name = u"New";
  // The search starts at 4464, finds it and 4465 in use and takes 4466.
  ASSERT_TRUE(q.WriteSet(&set, FALSE));
  EXPECT_EQ(set.index, 4466u);
  EXPECT_EQ(q.printerIndex, 4466u);
  EXPECT_EQ(StoredNames().back(), u"PresetPool:4466=New");
  EXPECT_EQ(StoredNames().front(), u"PresetPool:4464=Old");
  // Replacing keeps the set's own value name.
  set.name = u"Renewed";
  ASSERT_TRUE(q.WriteSet(&set, TRUE));
  EXPECT_EQ(StoredNames().back(), u"PresetPool:4466=Renewed");
}

TEST_F(QuickSetPoolTest, TheJobPinIsNeitherStoredNorAppliedNorCompared) {
  CQuickSets& q = Sets();
  q.Initialize(nullptr, nullptr);
  OemPrivateDevmode dm{};
  dm.requirePin = 1;
  dm.jobPin = 4711;
  dm.retentionMode = 2;
  OemSetFieldText(dm.jobName, u"Budget");
  OemSetFieldText(dm.wmName, u"Draft");
  // The last of the 25 tiles, stored at 1668 + 4 x 24 = 1764.
  dm.posterTiles[24] = 1;
  QuickSet set;
  q.CaptureSet(dm, &set);
  // The PIN itself is stored as 0, while the word at 608 keeps the fact that one is required.
  EXPECT_EQ(LoadU32(set.block.data() + 612), 0u);
  EXPECT_EQ(LoadU32(set.block.data() + 608), 1u);
  EXPECT_EQ(LoadU32(set.block.data() + 1644), 2u);
  EXPECT_EQ(LoadU32(set.block.data() + 1668 + 96), 1u);
  EXPECT_EQ(set.block[1130], 'B');
  EXPECT_EQ(set.block[76], 'D');
  // The device mode still has PIN 4711 and the block 0, so a comparison that included the PIN
  // would report a difference.
  EXPECT_FALSE(q.JobStorageDiffers(dm, set));
  dm.retentionMode = 3;
  EXPECT_TRUE(q.JobStorageDiffers(dm, set));

  OemPrivateDevmode& working = *q.Working();
  // A PIN of its own and requirePin off make the two outcomes distinct: the first must survive the
  // apply, the second must be replaced from the set.
  working.jobPin = 1234;
  working.requirePin = 0;
  q.ApplySet(set);
  EXPECT_EQ(working.jobPin, 1234u);
  EXPECT_EQ(working.requirePin, 1u);
  EXPECT_EQ(working.retentionMode, 2u);
  EXPECT_EQ(OemFieldText(working.jobName), u"Budget");
  EXPECT_EQ(OemFieldText(working.wmName), u" [none]");  // no watermark list: the none entry
  EXPECT_EQ(fItems->Param()->pDrvOptItems[1].Sel, 1);   // copies stay as captured
}

TEST_F(QuickSetPoolTest, AvailabilityHidesWhatThePrinterCannotPrint) {
  // Builds a set with the duplex mode in the block's first word and, if given, one output bin
  // entry.
  auto setWith = [](SHORT duplex, const char16_t* bin) {
    QuickSet s;
    StoreU16(s.block.data(), static_cast<uint16_t>(duplex));
    if (bin) s.entries.push_back({u"OutputBin", bin});
    return s;
  };
  // Two-sided printing without a duplex unit or manual two-sided printing.
  QuickSet twoSided = setWith(2, nullptr);
  Sets().CheckAvailability(&twoSided);
  EXPECT_EQ(twoSided.flags, kQuickSetHidden);
  QuickSet oneSided = setWith(1, u"Upper");
  Sets().CheckAvailability(&oneSided);
  EXPECT_EQ(oneSided.flags, 0u);

  // An output bin the constraints rule out.
  MakeItems({Feature("OutputBin", DMPUB_NONE, {"Upper", "Lower"}),
             Feature("Stapling", DMPUB_NONE, {"None", "One"}, 1)},
            {}, {{"Stapling", "One", "OutputBin", "Lower"}});
  QuickSet lower = setWith(1, u"Lower");
  Sets().CheckAvailability(&lower);
  EXPECT_EQ(lower.flags, kQuickSetHidden);
  // The check must leave the driver's selection as it found it.
  EXPECT_EQ(fItems->Current("OutputBin"), "Upper");  // put back
  QuickSet upper = setWith(1, u"Upper");
  Sets().CheckAvailability(&upper);
  EXPECT_EQ(upper.flags, 0u);

  // A locked setting hides a set that differs from the default set there.
  const std::u16string lock = u"Lock";
  // The size counts 4 characters and the terminator, 2 x 4 + 2 = 10 bytes.
  SetPrinterDataExW(fPrinter, u"CFXLockData\\Printing", u"OutputBin", REG_SZ,
                    reinterpret_cast<const BYTE*>(lock.c_str()), 2 * lock.size() + 2);
  // The lock check needs a default set to compare with, and MakeItems dropped the earlier object,
  // so one is added by hand.
  QuickSet* def = &Sets().sets.emplace_back(setWith(1, u"Upper"));
  def->name = u" Default Print Settings";
  QuickSet locked = setWith(1, u"upper");
  Sets().CheckAvailability(&locked);
  EXPECT_EQ(locked.flags, 0u);  // the same bin, in another case
  // A set without an entry for the locked feature counts as different from the default set.
  QuickSet noBin = setWith(1, nullptr);
  Sets().CheckAvailability(&noBin);
  EXPECT_EQ(noBin.flags, kQuickSetHidden);
}

}  // namespace

namespace {

TEST_F(QuickSetPoolTest, ApplyingSetsTheDriversItemsFromTheEntries) {
  // The constraint pairs copies 3 with stapling, which is on. It serves both the apply and the
  // conflict check at the end.
  MakeItems({Feature("OutputBin", DMPUB_NONE, {"Upper", "Lower"}),
             Feature("", DMPUB_COPIES_COLLATE, {"0", "1", "2", "3", "4"}, 1),
             Feature("Stapling", DMPUB_NONE, {"None", "One"}, 1)},
            {}, {{"Stapling", "One", "pub:3", "3"}});
  CQuickSets& q = Sets();
  CWatermarkEditor watermarks;
  WatermarkEntry draft;
  draft.name = u"Draft";
  draft.text = u"DRAFT";
  draft.size = 123;
  watermarks.entries.push_back(draft);
  q.UseWatermarks(&watermarks);
  QuickSet set;
  // The watermark name field starts at byte 76 of the block. The set stores just the name, and the
  // text and size must come from the editor's list.
  OemSetFieldText(reinterpret_cast<BYTE(&)[512]>(set.block[76]), u"Draft");
  StoreU16(set.block.data(), 1);
  StoreU16(set.block.data() + 2, 1);
  // "lower" has to find the option "Lower" despite its case, and "Duplex" has no matching feature
  // among these items.
  set.entries = {{u"OutputBin", u"lower"}, {u"Copies", u"3"}, {u"Duplex", u"NONE"}};
  fItems->TakeLog();
  q.ApplySet(set);
  EXPECT_EQ(fItems->Current("OutputBin"), "Lower");
  // Copies take the number even where a constraint marks the option.
  EXPECT_EQ(fItems->Param()->pDrvOptItems[1].Sel, 3);
  EXPECT_EQ(OemFieldText(q.Working()->wmText), u"DRAFT");
  EXPECT_EQ(q.Working()->wmFontSize, 123u);
  EXPECT_EQ(q.Working()->wmSelected, 1u);

  // The recheck and the apply-time conflict drop the selection.
  q.sets.push_back(set);
  q.sets.back().name = u"Mine";
  q.currentName = u"Mine";
  q.selected = TRUE;
  // The working settings still match the set just applied, so the selection holds.
  q.RecheckSelection();
  EXPECT_TRUE(q.selected);
  // Changing one item by hand is enough for the next recheck to drop the selection and show the
  // prompt text.
  SelectOptionByKeywordValue(fItems->Param(), u"OutputBin", u"Upper", 1);
  q.RecheckSelection();
  EXPECT_FALSE(q.selected);
  EXPECT_EQ(q.currentName, q.customText);
  // Selected again by hand, because the recheck has just dropped it.
  q.currentName = u"Mine";
  q.selected = TRUE;
  q.DropSelectionOnConflict();
  EXPECT_FALSE(q.selected);  // copies 3 is marked while stapling is on
}

// A preset's texts go through the configuration names: device-mode names
// into the block, driver features into the entries, "Duplex" last.
TEST_F(QuickSetPoolTest, APresetLaysItsSettingsOverTheSheet) {
  CQuickSets& q = Sets();
  // The last two texts cover a feature the driver lacks and a text without a dot; neither may
  // leave a trace in the entries.
  std::u16string texts[] = {u"BookletPrintingChoice.ON", u"OutputBin.Lower", u"Duplex.Vertical",
                            u"Unknown.Value", u"NoDot"};
  LPWSTR settings[] = {texts[0].data(), texts[1].data(), texts[2].data(),
                       texts[3].data(), texts[4].data(), nullptr};
  QuickSet set;
  // The count of 6 includes the null pointer at the end, which must be skipped.
  q.BuildSetFromPreset(&set, settings, 6);
  EXPECT_EQ(fDm.booklet, 0u);  // the sheet's own settings stay
  // A set built from no settings shows how many entries the sheet has by itself.
  QuickSet sheet;
  q.BuildSetFromPreset(&sheet, nullptr, 0);
  ASSERT_EQ(set.entries.size(), sheet.entries.size());  // no entry is added
  ASSERT_EQ(set.entries[0].key, u"OutputBin");
  EXPECT_EQ(set.entries[0].value, u"Lower");
  // "Duplex.Vertical" comes after the booklet setting, so its 2 is the value that remains.
  EXPECT_EQ(LoadU16(set.block.data()), 2u);  // after the booklet's own duplex
  EXPECT_EQ(LoadU32(set.block.data() + 56), 1u);
  fItems->TakeLog();
  q.ApplySet(set);
  EXPECT_EQ(q.Working()->booklet, 1u);
  // No text names the pages per sheet; the 2 follows from the booklet.
  EXPECT_EQ(q.Working()->nupChoice, 2u);
  EXPECT_EQ(fItems->Current("OutputBin"), "Lower");
}

TEST_F(QuickSetPoolTest, TheEffectsCompareTakesTheNoneTextOfAnyLanguageAsOne) {
  CQuickSets& q = Sets();
  QuickSet set;
  // The set holds the German text for no watermark and the device mode the English one; the two
  // must compare as equal.
  OemSetFieldText(reinterpret_cast<BYTE(&)[512]>(set.block[76]), u" [kein]");
  OemPrivateDevmode dm{};
  OemSetFieldText(dm.wmName, u" [none]");
  EXPECT_FALSE(q.EffectsDiffer(dm, set));
  OemSetFieldText(dm.wmName, u"Draft");
  EXPECT_TRUE(q.EffectsDiffer(dm, set));
  // Back to equal names, so the scale of 90 against the block's 0 is the only difference left.
  OemSetFieldText(dm.wmName, u" [none]");
  dm.scalePercent = 90;
  EXPECT_TRUE(q.EffectsDiffer(dm, set));
}

}  // namespace
