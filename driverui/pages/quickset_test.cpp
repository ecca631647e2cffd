// The Quick Set pool over a printer object on the simulated spooler: the
// limit of the pool, the per-user store of a restricted user, the merge of
// the two stores, the default entry, matching, the usability rules and the
// default output bin.
#include "driverui/pages/quickset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driverui/pages/formstest.h"
#include "driverui/server/peruser.h"
#include "framework/object/os/unicode.h"

using namespace formstest;

namespace {

constexpr const char16_t* kUuid = u"0f8fad5b-d9cb-469f-a165-70867728950e";

class QuickSetTest : public PagesTest {
 protected:
  // The sheet has output bin 2 and the printer's defaults bin 1, so a check on a record's bin
  // tells which of the two it was filled from. The five keys under the defaults are the settings
  // that a saved record copies.
  void SetUp() override {
    PagesTest::SetUp();
    MPersistentObject* document = StoreFind(fTree, kDocumentSettings);
    for (auto [key, value] : std::vector<std::pair<uint32_t, int16_t>>{
             {kOutputBin, 2}, {kDuplex, 0}, {377, 0}, {kMediaSource, 7}, {kDuplexUnit, 0}})
      document->AddChild(Value(key, value));
    document->AddChild(new GStringAttribute("", &(k = kQuickSetName)));
    // The printer's defaults name the keys a Quick Set holds.
    auto* defaults = Composite(kQuickSetTemplate);
    for (auto [key, value] : std::vector<std::pair<uint32_t, int16_t>>{
             {kPaperSize, 23}, {kOutputBin, 1}, {285, 0}, {kDuplex, 0}, {kMediaSource, 7}})
      defaults->AddChild(Value(key, value));
    fPrinter->fConfiguration->AddChild(defaults);
    KvSetModuleStrings(fModule, 0x409,
                       {{11012, u"There are too many quicksets defined."},
                        {11056, u"Print Task Quick Sets"},
                        {11052, u" Default Print Settings"},
                        {14001, u"Everyday"}});
    GOSFactory::Instance()->WritePrinterString(fPrinter.get(), u"PrinterUUID", kUuid);
  }
  MPersistentObject* Stored(const char16_t* name) {
    return GOSFactory::Instance()->LoadObjectByName(fPrinter.get(), name, 0);
  }
  // Keeps the order of the pool's children, which the replace and merge tests compare. A null pool
  // gives an empty list, and a record without a name shows as "?" instead of being dropped.
  std::vector<std::string> Names(MPersistentObject* pool) {
    std::vector<std::string> names;
    if (!pool) return names;
    for (std::unique_ptr<GIterator> it = pool->CreateIterator(); it->Next();) {
      auto* name = dynamic_cast<GStringAttribute*>(StoreChild(it->Current(), kQuickSetName));
      names.push_back(name ? name->GetString().data() : "?");
    }
    return names;
  }
  static MPersistentObject* Record(const char* name, int16_t mark) {
    auto* record = Composite(0);
    record->AddChild(new GStringAttribute(name, &(k = kQuickSetName)));
    record->AddChild(Value(1124, mark));
    record->AddChild(Value(kPaperSize, 1));
    return record;
  }
  std::u16string UserPoolName() {
    return PerUserObjectName(fPrinter.get(), u"QuicksetPoolData\\QuicksetPool");
  }
};

// The limit is 25, but a new name is refused only once the pool holds more than that: with 25
// records the 26th still goes in, with 26 the 27th is turned down with a message.
TEST_F(QuickSetTest, ThePoolTakesTwentySixRecordsAndReplacesByName) {
  GQuickSetFeature feature(&Context());
  for (int i = 1; i <= 26; ++i) ASSERT_TRUE(feature.StoreQuickSet("Q" + std::to_string(i))) << i;
  EXPECT_TRUE(kvwin::MessageBoxRecords().empty());
  EXPECT_FALSE(feature.StoreQuickSet("Q27"));
  ASSERT_EQ(1u, kvwin::MessageBoxRecords().size());
  EXPECT_EQ(u"There are too many quicksets defined.", kvwin::MessageBoxRecords()[0].text);
  EXPECT_EQ(u"Print Task Quick Sets", kvwin::MessageBoxRecords()[0].caption);
  EXPECT_EQ(static_cast<UINT>(MB_ICONINFORMATION), kvwin::MessageBoxRecords()[0].type);
  Set(kOutputBin, 4);
  EXPECT_TRUE(feature.StoreQuickSet("Q3"));  // an existing name still saves
  // Saving Q3 again drops the old record and appends the new one, so the count stays 26 and Q3
  // moves to the end.
  EXPECT_EQ(26u, Names(feature.GetPool()).size());
  EXPECT_EQ("Q3", Names(feature.GetPool()).back());
  EXPECT_TRUE(feature.IsPoolChangeLogged());
}

TEST_F(QuickSetTest, ARestrictedUserSavesAMarkedRecordToTheUserStoreOnly) {
  fRecord.lockWord = 1 | 4 | 8;  // cannot save system settings
  {
    // The inner block destroys the feature before the context it was built on is reset below.
    GQuickSetFeature feature(&Context());
    EXPECT_EQ(0u, feature.LockFlags() & 1);
    ASSERT_TRUE(feature.StoreQuickSet("Mine"));
  }
  fContext.reset();  // the pool is saved when the sheet's context goes
  EXPECT_EQ(nullptr, Stored(u"QuicksetPool"));
  MPersistentObject* user = Stored(UserPoolName().c_str());
  ASSERT_NE(nullptr, user);
  EXPECT_EQ(std::vector<std::string>{"Mine"}, Names(user));
  EXPECT_EQ(1, TreeValue(user, 1124));
  StoreRelease(user);
}

// The shared pool holds A and B, the user's pool another A. Merging removes the shared A and
// appends the user's, which gives the order B, A.
TEST_F(QuickSetTest, AUserRecordReplacesASharedOneOfTheSameName) {
  auto* shared = Composite(kQuickSetPoolKey);
  shared->AddChild(Record("A", 0));
  shared->AddChild(Record("B", 0));
  ASSERT_TRUE(GOSFactory::Instance()->SaveObjectByName(fPrinter.get(), u"QuicksetPool", shared));
  auto* user = Composite(kQuickSetPoolKey);
  // The mark is 0 here, yet the merged record reads 1 below: merging from the user's store sets
  // it.
  auto* mine = Record("A", 0);
  // RemoveDescendant only detaches the node and hands it back, so it has to be released here. The
  // new size 23 sets this record apart from the shared A with size 1.
  StoreRelease(mine->RemoveDescendant(StoreChild(mine, kPaperSize)));
  mine->AddChild(Value(kPaperSize, 23));
  user->AddChild(mine);
  ASSERT_TRUE(
      GOSFactory::Instance()->SaveObjectByName(fPrinter.get(), UserPoolName().c_str(), user));
  StoreRelease(shared);
  StoreRelease(user);
  fRecord.lockWord = 4 | 8;
  GQuickSetFeature feature(&Context());
  MPersistentObject* pool = feature.GetPool();
  EXPECT_EQ((std::vector<std::string>{"B", "A"}), Names(pool));
  MPersistentObject* a = feature.FindQuickSet("A", pool);
  EXPECT_EQ(23, TreeValue(a, kPaperSize));
  EXPECT_EQ(1, TreeValue(a, 1124));
  std::string name;
  int32_t sharedFlag = -1;
  feature.ResetQuickSetIterator(pool);
  ASSERT_TRUE(feature.NextQuickSet(&name, &sharedFlag));
  // The flag is the inverse of mark 1124: B, unmarked, gives 1, and A, marked 1, gives 0.
  EXPECT_EQ(1, sharedFlag);
  ASSERT_TRUE(feature.NextQuickSet(&name, &sharedFlag));
  EXPECT_EQ(0, sharedFlag);
  EXPECT_FALSE(feature.NextQuickSet(&name, &sharedFlag));
}

// With an identifier that holds path separators, saving into the pool in memory still succeeds,
// but neither store receives it when the context goes.
TEST_F(QuickSetTest, ACraftedPrinterUuidKeepsTheUserStoreClosed) {
  GOSFactory::Instance()->WritePrinterString(fPrinter.get(), u"PrinterUUID",
                                             u"x\\..\\..\\Environment");
  fRecord.lockWord = 4 | 8;
  {
    GQuickSetFeature feature(&Context());
    ASSERT_TRUE(feature.StoreQuickSet("Mine"));
  }
  fContext.reset();
  HKEY key = nullptr;
  EXPECT_NE(ERROR_SUCCESS,
            RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Kelvane\\KVMonolithicPrinters", 0,
                          KEY_READ, &key));
  // The record must not fall back to the shared pool either, where it would no longer be the
  // user's own.
  EXPECT_EQ(nullptr, Stored(u"QuicksetPool"));
}

TEST_F(QuickSetTest, TheDefaultEntryHasTheLocalesSizeAndIsNeverStored) {
  {
    GQuickSetFeature first(&Context());
    GQuickSetFeature second(&Context());
    EXPECT_EQ(first.Shared(), second.Shared());
    first.RebuildDefaultQuickSet(" Default Print Settings");
    MPersistentObject* record = first.FindQuickSet(" Default Print Settings", first.GetPool());
    ASSERT_NE(nullptr, record);
    // The default entry mixes its sources: the paper size comes from the context, setting 285 from
    // the locale although the printer's defaults have 0, and bin 1 from those defaults, not from
    // the sheet with its 2.
    EXPECT_EQ(Context().GetDefaultPaperSize(), TreeValue(record, kPaperSize));
    EXPECT_EQ(1, TreeValue(record, 285));  // "iMeasure" "1"
    EXPECT_EQ(1, TreeValue(record, kOutputBin));
    first.StoreQuickSet("Kept");
  }
  EXPECT_EQ(nullptr, Context().QuickSetShared());
  fContext.reset();
  MPersistentObject* stored = Stored(u"QuicksetPool");
  ASSERT_NE(nullptr, stored);
  EXPECT_EQ(std::vector<std::string>{"Kept"}, Names(stored));
  StoreRelease(stored);
}

// Q is saved with the sheet's bin 2. Changing the sheet's current name leaves the match alone, bin
// 5 breaks it, and applying Q writes 2 back and makes Q the current name.
TEST_F(QuickSetTest, MatchingIgnoresTheNameAndTheUserMark) {
  GQuickSetFeature feature(&Context());
  ASSERT_TRUE(feature.StoreQuickSet("Q"));
  EXPECT_TRUE(feature.QuickSetMatches("Q"));
  Context().Settings().SetString(kQuickSetName, std::string("Other"));
  EXPECT_TRUE(feature.QuickSetMatches("Q"));
  Set(kOutputBin, 5);
  EXPECT_FALSE(feature.QuickSetMatches("Q"));
  feature.ApplyQuickSet("Q");
  EXPECT_EQ(2, Int(kOutputBin));
  EXPECT_TRUE(feature.QuickSetMatches("Q"));
  std::string current;
  ASSERT_TRUE(feature.GetCurrentQuickSetName(&current));
  EXPECT_EQ("Q", current);
  EXPECT_FALSE(feature.IsSettingsModified());
  EXPECT_TRUE(feature.RenameQuickSet("R"));
  EXPECT_FALSE(feature.QuickSetExists("Q"));
  EXPECT_TRUE(feature.RemoveQuickSet("R"));
  EXPECT_FALSE(feature.RemoveQuickSet("R"));
}

TEST_F(QuickSetTest, UsabilityRules) {
  // The record values replace those of the saved record, and the sheet values go into the document
  // settings. In "two-sided with the unit" the record gets duplex 1 while the sheet keeps 0 and
  // only its duplex unit is switched on.
  struct Case {
    const char* what;
    std::vector<std::pair<uint32_t, int16_t>> record, sheet;
    const char* optionalPart;
    bool usable;
  } cases[] = {
      {"plain", {}, {}, "", true},
      {"two-sided without a unit", {{kDuplex, 1}}, {}, "", false},
      {"two-sided with the unit", {{kDuplex, 1}}, {{kDuplexUnit, 1}}, "", true},
      {"out of range", {{kPaperSize, 21}}, {}, "", false},
      {"out of range, scaled", {{kPaperSize, 21}}, {{kScaleFromLargePaper, 1}}, "", true},
      {"source 1 without the tray", {{kMediaSource, 1}}, {}, "", false},
      {"source 1 with K5113A", {{kMediaSource, 1}}, {}, "K5113A", true},
      {"source 1 with K5114A", {{kMediaSource, 1}}, {}, "K5114A", true},
      {"source 1 with another part", {{kMediaSource, 1}}, {}, "K5115A", false},
      {"bin 1 in accessory mode", {{kOutputBin, 1}}, {{kScanner, 1}}, "", false},
  };
  for (const Case& c : cases) {
    // Each case on a fresh printer and sheet.
    TearDown();
    // The framework has already run SetUp once and runs TearDown once after the body, so tearing
    // down first keeps the calls paired.
    SetUp();
    MPersistentObject* document = StoreFind(fTree, kDocumentSettings);
    document->AddChild(new GStringAttribute(c.optionalPart, &(k = kOptionalPaperSources)));
    // Adds a key only where the tree lacks it, so that it does not occur twice; Set writes the
    // value below.
    for (auto [key, value] : c.sheet)
      if (!StoreFind(fTree, key)) document->AddChild(Value(key, value));
    {
      GQuickSetFeature feature(&Context());
      for (auto [key, value] : c.sheet) Set(key, value);
      ASSERT_TRUE(feature.StoreQuickSet("Q"));
      MPersistentObject* record = feature.FindQuickSet("Q", feature.GetPool());
      // StoreQuickSet copies the sheet, so the record is edited after the save, which leaves the
      // sheet as it was. The keys used here are all among those of the printer's defaults, so
      // StoreChild finds a node to replace.
      for (auto [key, value] : c.record) {
        StoreRelease(record->RemoveDescendant(StoreChild(record, key)));
        record->AddChild(Value(key, value));
      }
      EXPECT_EQ(c.usable, feature.IsQuickSetUsable("Q")) << c.what;
    }
  }
}

TEST_F(QuickSetTest, DefaultOutputBinFollowsTheAccessoryMode) {
  MPersistentObject* document = StoreFind(fTree, kDocumentSettings);
  document->AddChild(Value(kScanner, 0));
  document->AddChild(Value(1004, 0));
  GQuickSetFeature feature(&Context());
  EXPECT_EQ(1, feature.DefaultOutputBin());  // no administrator's store
  Set(kScanner, 1);
  // Setting 1004 counts only while kScanner is 1: before that the bin was 1. Mode 9, which has no
  // bin of its own, gives 2 like mode 0.
  const std::pair<int16_t, int16_t> modes[] = {{0, 2}, {1, 4}, {2, 4}, {3, 12}, {9, 2}};
  for (auto [mode, bin] : modes) {
    Set(1004, mode);
    EXPECT_EQ(bin, feature.DefaultOutputBin()) << mode;
  }
}

}  // namespace
