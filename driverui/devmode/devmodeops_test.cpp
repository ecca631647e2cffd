// The device mode's resolution, colour-management, custom-size and named-bin
// mapping, and the checks of Validate beyond the basic fields.
#include <gtest/gtest.h>

#include <vector>

#include "driverui/devmode/devmode.h"
#include "framework/object/paper/mediapool.h"
#include "support/lebytes.h"
#include "testing/devmodetest.h"

using namespace devmode;

namespace {

// The key goes in by address, and the by-value parameter supplies a local to point at. Entry uses
// this too, so each value node is built the same way.
void AddValue(MPersistentObject* node, uint32_t key, int16_t value) {
  node->AddChild(new GValueAttribute(value, &key));
}

// Builds one group with key 0 whose children carry the settings, so that groups in a list differ
// only by the values inside them.
GAttributeComposite* Entry(std::initializer_list<std::pair<uint32_t, int16_t>> values) {
  uint32_t k = 0;
  auto* e = new GAttributeComposite(&k);
  for (auto [key, value] : values) AddValue(e, key, value);
  return e;
}

// A store with a resolution list 206 of 300, 600 (two variants) and 1200 dpi.
struct ResolutionStore : TestStore {
  // The two 600 dpi entries differ only in 325, the variant. They are there to show that a quality
  // counts distinct resolutions, not entries.
  ResolutionStore() {
    uint32_t k = 206;
    auto* list = new GAttributeComposite(&k);
    list->AddChild(Entry({{323, 300}, {324, 300}, {325, 1}}));
    list->AddChild(Entry({{323, 600}, {324, 600}, {325, 1}}));
    list->AddChild(Entry({{323, 600}, {324, 600}, {325, 2}}));
    list->AddChild(Entry({{323, 1200}, {324, 1200}, {325, 4}}));
    fConfiguration->AddChild(list);
  }
};

// Gives a device mode with the public part only. Everything but the spec version, the size and the
// field flags stays zero, so a test must both pass the flag of a field and store its value for
// Merge to take it.
std::vector<uint8_t> Public(uint32_t fields) {
  std::vector<uint8_t> app(kPublicSize, 0);
  StoreU16(app.data() + kSpec, 0x401);
  StoreU16(app.data() + kSize, 220);
  StoreU32(app.data() + kFields, fields);
  return app;
}

TEST(DevModeOps, NegativeQualitiesFromTheResolutionList) {
  ResolutionStore store;
  GDevMode dm(&store, nullptr);
  // Qualities count down from the finest resolution: -4 is 1200, -3 is 600 and -2 is 300. As there
  // is no fourth step, -1 also ends at 300. For 600 the expected variant is 2, not 1. Both -5 and
  // the positive 600 are refused, since only -1 to -4 are names for a list position.
  struct Case {
    int16_t quality;
    int32_t ok;
    int16_t x, variant;
  } cases[] = {{-1, 1, 300, 1},  {-2, 1, 300, 1}, {-3, 1, 600, 2},
               {-4, 1, 1200, 4}, {-5, 0, 0, 0},   {600, 0, 0, 0}};
  for (const Case& c : cases) {
    int16_t x = 0, y = 0, v = 0;
    EXPECT_EQ(c.ok, dm.ResolutionForQuality(c.quality, &x, &y, &v)) << c.quality;
    // The outputs are compared only after a success; for a refused quality just the return value
    // is checked.
    if (c.ok) {
      EXPECT_EQ(c.x, x) << c.quality;
      EXPECT_EQ(c.x, y) << c.quality;
      EXPECT_EQ(c.variant, v) << c.quality;
    }
  }
  // The way back needs no settings tree: 1200 by 1200 gives -4, while 150 by 150 is not in the
  // list and gives 0.
  int16_t mode = 0;
  EXPECT_EQ(1, dm.QualityForResolution(1200, 1200, nullptr, &mode));
  EXPECT_EQ(-4, mode);
  EXPECT_EQ(0, dm.QualityForResolution(150, 150, nullptr, &mode));
}

TEST(DevModeOps, QualityRecordsCopyTheirSettingsWhenNoneMatchesExactly) {
  TestStore store;
  // Each record ties a quality mode (902) to the settings it stands for. Both records have 600 by
  // 600 dpi, so only 1400 can decide between them.
  uint32_t k = 903;
  auto* records = new GAttributeComposite(&k);
  records->AddChild(Entry({{902, -1}, {323, 600}, {324, 600}, {1400, 3}}));
  records->AddChild(Entry({{902, -4}, {323, 600}, {324, 600}, {1400, 9}}));
  store.fConfiguration->AddChild(records);
  GDevMode dm(&store, nullptr);
  MPersistentObject* tree = dm.GetTree();
  AddValue(tree, 1400, 9);
  int16_t mode = 0;
  EXPECT_EQ(1, dm.QualityForResolution(600, 600, tree, &mode));
  EXPECT_EQ(-4, mode);  // the record matching 1400 = 9 exactly
  // With 5, the tree agrees with neither record (3 and 9), which forces the fallback to the first
  // one.
  static_cast<GValueAttribute*>(StoreFind(tree, 1400))->SetValue(5);
  EXPECT_EQ(1, dm.QualityForResolution(600, 600, tree, &mode));
  EXPECT_EQ(-1, mode);  // no exact match: the first record, whose 1400 is copied
  EXPECT_EQ(3, TreeValue(tree, 1400));
  int16_t x = 0, y = 0, v = 0;
  // The records also serve the other direction: -4 has a record and gives 600, while -3 has none
  // and is refused.
  EXPECT_EQ(1, dm.ResolutionForQuality(-4, &x, &y, &v));
  EXPECT_EQ(600, x);
  EXPECT_EQ(0, dm.ResolutionForQuality(-3, &x, &y, &v));
}

TEST(DevModeOps, MergedQualitySetsPairModeAndVariant) {
  ResolutionStore store;
  GDevMode dm(&store, nullptr);
  // The mode and the variant are added beside the tree's resolution with values other than the
  // expected ones (-3 and 2), so the checks below can only pass if Merge changes both.
  MPersistentObject* resolution = StoreFind(dm.GetTree(), 249);
  AddValue(resolution, 902, -3);
  AddValue(resolution, 325, 2);
  std::vector<uint8_t> app = Public(kDmPrintQuality);
  // The field is an unsigned 16-bit store, so -4 goes in as 65532 and has to be read back through
  // int16_t to compare as -4.
  StoreU16(app.data() + kPrintQuality, static_cast<uint16_t>(-4));
  dm.Merge(app.data(), app.size());
  EXPECT_EQ(1200, TreeValue(dm.GetTree(), 323));
  EXPECT_EQ(1200, TreeValue(dm.GetTree(), 324));
  EXPECT_EQ(-4, TreeValue(dm.GetTree(), 902));
  EXPECT_EQ(4, TreeValue(dm.GetTree(), 325));  // the pair's only entry
  // The packed public part shows the quality mode for a tree with 902 < 1.
  EXPECT_EQ(-4, static_cast<int16_t>(LoadU16(dm.GetBuffer() + kPrintQuality)));
  // A negative quality already stands for both axes, so the separate y resolution is not flagged.
  EXPECT_EQ(0u, LoadU32(dm.GetBuffer() + kFields) & kDmYResolution);

  // A positive pair the store does not know leaves the tree's pair.
  std::vector<uint8_t> odd = Public(kDmPrintQuality | kDmYResolution);
  StoreU16(odd.data() + kPrintQuality, 450);
  StoreU16(odd.data() + kYResolution, 450);
  // 450 by 450 matches no list entry, so the 1200 set by the previous merge must survive.
  dm.Merge(odd.data(), odd.size());
  EXPECT_EQ(1200, TreeValue(dm.GetTree(), 323));
}

TEST(DevModeOps, ColourManagementBothWays) {
  TestStore store;
  GDevMode dm(&store, nullptr);
  MPersistentObject* tree = dm.GetTree();
  AddValue(tree, 298, 1);
  AddValue(tree, 350, 0);
  AddValue(tree, 351, 0);
  // The tree holds fewer methods than the public field: 2 and 4 both become 1 and come back as 2.
  // In the last row method 7 becomes 0 and is reported as 1, while intent 2 is kept as 0 and comes
  // back as 2.
  struct Case {
    uint32_t method, intent;
    int16_t tree350, tree351;
    uint32_t outMethod, outIntent;
  } cases[] = {
      {2, 1, 1, 1, 2, 1},  // method 2..4 -> 1; intent 1 -> 1
      {1, 3, 0, 2, 1, 3},  // method 1 -> 0; intent 3 -> 2
      {4, 4, 1, 3, 2, 4},
      {7, 2, 0, 0, 1, 2},  // unknown values -> 0
  };
  // All rows run on the same object, so each starts from the values the row before left. The last
  // row thus also shows that an unknown method overwrites the earlier 1 with 0.
  for (const Case& c : cases) {
    std::vector<uint8_t> app = Public(kDmICMMethod | kDmICMIntent);
    StoreU32(app.data() + kICMMethod, c.method);
    StoreU32(app.data() + kICMIntent, c.intent);
    dm.Merge(app.data(), app.size());
    EXPECT_EQ(c.tree350, TreeValue(dm.GetTree(), 350)) << c.method;
    EXPECT_EQ(c.tree351, TreeValue(dm.GetTree(), 351)) << c.intent;
    const uint8_t* b = dm.GetBuffer();
    EXPECT_EQ(c.outMethod, LoadU32(b + kICMMethod)) << c.method;
    EXPECT_EQ(c.outIntent, LoadU32(b + kICMIntent)) << c.intent;
    EXPECT_EQ(kDmICMMethod | kDmICMIntent, LoadU32(b + kFields) & (kDmICMMethod | kDmICMIntent));
  }
  // Without the switch the method field is not reported.
  uint32_t k = 298;
  // The removed node is handed back to the caller, who releases it. Since the tree was changed
  // directly and not through Merge, Pack has to run before the buffer is read again.
  StoreRelease(dm.GetTree()->RemoveDescendantByKey(&k));
  dm.Pack(nullptr);
  EXPECT_EQ(0u, LoadU32(dm.GetBuffer() + kFields) & kDmICMMethod);
}

// A store whose media list has the limit sheets and Letter.
struct LimitStore : TestStore {
  // Letter is 5100 by 6600 units at 600 per inch, or 8.5 by 11 inches. In tenths of a millimetre
  // that is 5100 / 600 * 254 = 2159 by 2794, the size expected further down when no width is
  // given.
  LimitStore() {
    uint32_t k = 189;
    auto* pool = new GMediaPool(&k);
    AddLimitSheets(pool);
    pool->AddChild(new GMedia("Letter", {5100, 6600}, {4900, 6400}, {100, 100}, 0, 1, 600, 600,
                              &(k = 0), 0, nullptr, nullptr));
    fConfiguration->AddChild(pool);
  }
};

TEST(DevModeOps, CustomSizesAreClampedToTheSheetLimits) {
  LimitStore store;
  GDevMode dm(&store, nullptr);
  // The rows cover a size inside the limits, one above both and one below both. Each side is
  // clamped on its own: 4000 by 5000 becomes 3048 by 3556, and 100 by 200 becomes 762 by 1270.
  struct Case {
    int16_t width, length, expectWidth, expectLength;
  } cases[] = {{2000, 2500, 2000, 2500}, {4000, 5000, 3048, 3556}, {100, 200, 762, 1270}};
  for (const Case& c : cases) {
    std::vector<uint8_t> app = Public(kDmPaperSize | kDmPaperWidth | kDmPaperLength);
    StoreU16(app.data() + kPaperSize, 256);
    StoreU16(app.data() + kPaperWidth, static_cast<uint16_t>(c.width));
    StoreU16(app.data() + kPaperLength, static_cast<uint16_t>(c.length));
    dm.Merge(app.data(), app.size());
    EXPECT_EQ(0x4000, TreeValue(dm.GetTree(), 260));
    EXPECT_EQ(c.expectWidth, TreeValue(dm.GetTree(), 1260)) << c.width;
    EXPECT_EQ(c.expectLength, TreeValue(dm.GetTree(), 1261)) << c.length;
  }
  // Without a width the default paper's sheet gives the size (Letter).
  std::vector<uint8_t> app = Public(kDmPaperSize);
  StoreU16(app.data() + kPaperSize, 256);
  dm.Merge(app.data(), app.size());
  EXPECT_EQ(2159, TreeValue(dm.GetTree(), 1260));
  EXPECT_EQ(2794, TreeValue(dm.GetTree(), 1261));

  uint32_t failed = 0;
  // Unlike Merge, Validate does not clamp. The width 3000 is within 3048, but the length 3600 is
  // over 3556, so only the length flag is reported. Orientation, colour and copies get plausible
  // values to keep them out of the result.
  std::vector<uint8_t> big = Public(kDmPaperSize | kDmPaperWidth | kDmPaperLength);
  StoreU16(big.data() + kOrientation, 1);
  StoreU16(big.data() + kColor, 2);
  StoreU16(big.data() + kCopies, 1);
  StoreU16(big.data() + kPaperSize, 256);
  StoreU16(big.data() + kPaperWidth, 3000);
  StoreU16(big.data() + kPaperLength, 3600);
  EXPECT_EQ(0, dm.Validate(big.data(), big.size(), 1, &failed));
  EXPECT_EQ(kDmPaperLength, failed);
}

TEST(DevModeOps, NamedSourcesTravelAsExtraBinNumbers) {
  TestStore store;
  GDevMode dm(&store, nullptr);
  // The names' order gives their numbers: "Envelope feeder" is 16690 and "Bulk" is 16691. That
  // makes 16692 the first number without a name.
  uint32_t k = 701;
  auto* sources = new GAttributeComposite(&k);
  sources->AddChild(new GStringAttribute("Envelope feeder", &(k = 0)));
  sources->AddChild(new GStringAttribute("Bulk", &(k = 0)));
  dm.GetTree()->AddChild(sources);
  std::vector<uint8_t> app = Public(kDmDefaultSource);
  StoreU16(app.data() + kDefaultSource, 16691);
  dm.Merge(app.data(), app.size());
  // Merging a named bin must leave a string node at 261, which the cast checks before the text is
  // compared.
  auto* named = dynamic_cast<GStringAttribute*>(StoreFind(dm.GetTree(), 261));
  ASSERT_NE(nullptr, named);
  EXPECT_EQ(RWCString("Bulk"), named->GetString());
  EXPECT_EQ(16691, static_cast<int16_t>(LoadU16(dm.GetBuffer() + kDefaultSource)));
  EXPECT_TRUE(LoadU32(dm.GetBuffer() + kFields) & kDmDefaultSource);
  RWCString name;
  EXPECT_FALSE(dm.BinNameForNumber(dm.GetTree(), 16692, &name));
  int16_t number = 0;
  EXPECT_FALSE(dm.BinNumberForName(dm.GetTree(), RWCString("Cassette"), &number));
}

TEST(DevModeOps, ValidateChecksQualityDuplexAndSource) {
  ResolutionStore store;
  uint32_t k = 203;
  // A range of 0 to 1 admits only one of the two duplex forms, so the cases below can show one
  // that passes (3) and one that fails (2).
  store.fConfiguration->AddChild(new GRangeAttribute(0, 1, 0, 0, &k));  // long-edge duplex only
  GDevMode dm(&store, nullptr);
  std::vector<uint8_t> good(kTotalSize);
  dm.CopyOut(good.data(), good.size());
  StoreU16(good.data() + kOrientation, 1);
  StoreU16(good.data() + kCopies, 1);
  uint32_t failed = 0;
  // Each case changes one thing in these bytes, so a baseline that did not validate would make
  // their results meaningless; hence the assertion that stops the test.
  ASSERT_EQ(1, dm.Validate(good.data(), good.size(), 1, &failed));
  struct Case {
    const char* name;
    void (*change)(uint8_t*);
    uint32_t failed;
  } cases[] = {
      {"unknown negative quality",
       [](uint8_t* b) { StoreU16(b + kPrintQuality, static_cast<uint16_t>(-9)); },
       kDmPrintQuality | kDmYResolution},
      {"known negative quality",
       [](uint8_t* b) { StoreU16(b + kPrintQuality, static_cast<uint16_t>(-4)); }, 0},
      {"short-edge duplex is 1 in portrait", [](uint8_t* b) { StoreU16(b + kDuplex, 3); }, 0},
      {"long-edge duplex", [](uint8_t* b) { StoreU16(b + kDuplex, 2); }, kDmDuplex},
      {"an unknown bin",
       [](uint8_t* b) {
         // The flag is added along with the value, because a source that is not flagged would not
         // be checked.
         StoreU32(b + kFields, LoadU32(b + kFields) | kDmDefaultSource);
         StoreU16(b + kDefaultSource, 7);
       },
       kDmDefaultSource},
      {"manual form without assignments",
       [](uint8_t* b) {
         StoreU32(b + kFields, LoadU32(b + kFields) | kDmDefaultSource);
         StoreU16(b + kDefaultSource, 15);
       },
       kDmDefaultSource},
  };
  // Every case works on a fresh copy, but `failed` is shared. A passing case after a failing one
  // therefore also proves that Validate resets it to 0.
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    c.change(bytes.data());
    EXPECT_EQ(c.failed ? 0 : 1, dm.Validate(bytes.data(), bytes.size(), 1, &failed)) << c.name;
    EXPECT_EQ(c.failed, failed) << c.name;
  }
}

}  // namespace
