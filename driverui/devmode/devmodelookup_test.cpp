// The device mode's print-quality and form-name lookups: a quality table
// with conditions and settings, the default quality list, the form-name
// list with the store's and the user forms' mappings.
#include <gtest/gtest.h>

#include <memory>

#include "driverui/devmode/devmode.h"
#include "framework/object/persist/composite.h"
#include "framework/object/settings/association.h"
#include "framework/pipeline/chain/settinglookup.h"
#include "testing/devmodetest.h"

namespace {

// Checks the quality and form lookups against small hand-built stores and trees. One store carries
// a quality table and another only a default list, so the same test loop covers both sources; a
// third adds user forms to the store's mappings. Every case builds a fresh tree in the quality
// tests, because a lookup may write settings into it. Outputs start from marker values, -9 or
// "unchanged", so that a failed lookup can be seen to leave them alone.
uint32_t k = 0;
// The constructors take a pointer to the key, and the assignment to k supplies an address. Every
// helper reuses the same variable, so this works only as long as the constructors copy the key.
GAttributeComposite* NewNode(uint32_t key) { return new GAttributeComposite(&(k = key)); }
void Add(MPersistentObject* node, uint32_t key, int16_t value) {
  node->AddChild(new GValueAttribute(value, &(k = key)));
}
void AddText(MPersistentObject* node, uint32_t key, const char* text) {
  node->AddChild(new GStringAttribute(text, &(k = key)));
}

// Rows: (condition 500 = 7) -3 300 dpi; -3 600 dpi with settings 501 = 9
// and 502 "fine"; -4 1200 dpi; (condition 777 = 3) -2 150 dpi, no depth.
struct QualityStore : TestStore {
  // Child order matters in these rows: conditions stand before key 902, resolution and settings
  // after it. The first two rows both carry -3, so only the failing condition on 500 lets the
  // second be chosen.
  QualityStore() {
    GAttributeComposite* table = NewNode(903);
    GAttributeComposite* r1 = NewNode(0);
    Add(r1, 500, 7), Add(r1, 902, -3), Add(r1, 323, 300), Add(r1, 324, 300), Add(r1, 325, 1);
    Add(r1, 501, 5);
    GAttributeComposite* r2 = NewNode(0);
    Add(r2, 902, -3), Add(r2, 323, 600), Add(r2, 324, 600), Add(r2, 325, 2), Add(r2, 501, 9);
    AddText(r2, 502, "fine");
    GAttributeComposite* r3 = NewNode(0);
    Add(r3, 902, -4), Add(r3, 323, 1200), Add(r3, 324, 1200), Add(r3, 325, 4);
    GAttributeComposite* r4 = NewNode(0);
    // The tree has no key 777, so this condition does not reject the row.
    Add(r4, 777, 3), Add(r4, 902, -2), Add(r4, 323, 150), Add(r4, 324, 150);
    for (auto* r : {r1, r2, r3, r4}) table->AddChild(r);
    fConfiguration->AddChild(table);
  }
};

// A default list: a row without resolution values (skipped), 300 dpi as
// -1, 600 dpi as -4.
struct DefaultListStore : TestStore {
  // With the bare row skipped, 300 dpi is at position 0 and 600 dpi at 1. ApplyPrintQuality goes
  // by these positions, so -4 gives 300 dpi, while MatchPrintQuality reports the 902 value, so 600
  // dpi gives -4.
  DefaultListStore() {
    GAttributeComposite* list = NewNode(206);
    GAttributeComposite* bare = NewNode(0);
    Add(bare, 902, -2);
    GAttributeComposite* low = NewNode(0);
    Add(low, 323, 300), Add(low, 324, 300), Add(low, 325, 1), Add(low, 902, -1);
    GAttributeComposite* high = NewNode(0);
    // No depth here, so a lookup that ends on this row leaves the depth output at -9.
    Add(high, 323, 600), Add(high, 324, 600), Add(high, 902, -4);
    for (auto* r : {bare, low, high}) list->AddChild(r);
    fConfiguration->AddChild(list);
  }
};

// The settings the rows are tested against: 500 = 1 fails the condition 500 = 7, while 501 and 502
// differ from the 600 dpi row's 9 and "fine".
struct Tree {
  Tree() {
    node.reset(NewNode(362));
    Add(node.get(), 500, 1);
    Add(node.get(), 501, 0);
    AddText(node.get(), 502, "x");
  }
  std::unique_ptr<GAttributeComposite> node;
};

TEST(DevModeLookupTest, PrintQualityThroughTheTableAndTheDefaultList) {
  struct Case {
    const char* what;
    bool table;
    int16_t quality;
    int32_t answer;
    int16_t x, y, depth;  // -9: left untouched
  };
  const Case cases[] = {
      {"first row's condition fails, the second is chosen", true, -3, 1, 600, 600, 2},
      {"a condition on a missing key does not reject; rows not chosen write nothing", true, -2, 1,
       150, 150, -9},
      {"high", true, -4, 1, 1200, 1200, 4},
      {"no row", true, -1, 0, -9, -9, -9},
      {"default list: -4 the first row with a resolution", false, -4, 1, 300, 300, 1},
      {"default list shorter than asked: the last row", false, -1, 1, 600, 600, -9},
      {"default list: -2 likewise", false, -2, 1, 600, 600, -9},
      {"a positive quality is not a position", false, 300, 0, -9, -9, -9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cast gives both branches a common pointer type; the two stores are related only through
    // TestStore.
    std::unique_ptr<TestStore> store(c.table ? static_cast<TestStore*>(new QualityStore())
                                             : new DefaultListStore());
    GDevMode dm(store.get(), nullptr);
    Tree tree;
    int16_t x = -9, y = -9, depth = -9;
    EXPECT_EQ(dm.ApplyPrintQuality(tree.node.get(), c.quality, &x, &y, &depth), c.answer);
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
    EXPECT_EQ(depth, c.depth);
    // The row chosen for -3 is the one chosen here that carries settings, so the tree must go from
    // 0 to 9 and from "x" to "fine".
    if (c.table && c.quality == -3) {
      EXPECT_EQ(TreeValue(tree.node.get(), 501), 9);
      RWCString text;
      EXPECT_TRUE(kvsettings::Text(tree.node.get(), 502, text));
      EXPECT_EQ(text, RWCString("fine"));
    }
  }
}

// In the nearest case, 600 dpi with 501 = 0 passes the second row's resolution but not its setting
// 9. No later row has 600 dpi, so that row is taken, gives -3 and sets 501 to 9.
TEST(DevModeLookupTest, MatchPrintQualityExactNearestAndNone) {
  struct Case {
    const char* what;
    bool table;
    int16_t x, y;
    int16_t setting501;
    int32_t answer;
    int16_t quality;  // -9: left untouched
    int16_t after501;
  };
  const Case cases[] = {
      {"exact: resolution and settings", true, 600, 600, 9, 1, -3, 9},
      {"nearest: a setting differs and is applied", true, 600, 600, 0, 1, -3, 9},
      {"high", true, 1200, 1200, 0, 1, -4, 0},
      {"the 300 dpi row's condition fails", true, 300, 300, 0, 0, -9, 0},
      {"no row, output untouched", true, 999, 999, 0, 0, -9, 0},
      {"default list", false, 600, 600, 0, 1, -4, 0},
      {"default list, no row", false, 150, 150, 0, 0, -9, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<TestStore> store(c.table ? static_cast<TestStore*>(new QualityStore())
                                             : new DefaultListStore());
    GDevMode dm(store.get(), nullptr);
    Tree tree;
    StoreValue(tree.node.get(), 501, nullptr);
    dynamic_cast<GValueAttribute*>(tree.node->FindByKey(&(k = 501)))->SetValue(c.setting501);
    // An exact match needs both settings of the 600 dpi row to agree, so the text is set along
    // with the 9.
    if (c.setting501 == 9)
      dynamic_cast<GStringAttribute*>(tree.node->FindByKey(&(k = 502)))->SetString("fine");
    int16_t quality = -9;
    EXPECT_EQ(dm.MatchPrintQuality(tree.node.get(), c.x, c.y, &quality), c.answer);
    EXPECT_EQ(quality, c.quality);
    // Shows whether the tree was written: 0 becomes 9 only in the nearest case, and stays 0 for
    // 1200 dpi, whose row has no settings.
    EXPECT_EQ(TreeValue(tree.node.get(), 501), c.after501);
  }
}

// Store mappings: system 1 to driver 1 (Letter), 9 to 23 (A4). The tree's
// form names: driver 23 "A4", 51 "Banner", 99 "Nowhere" (driver 1 has no
// name). User forms: "Poster" and "Banner" (system 16690 and 16691, driver
// 50 and 51).
struct FormStore : TestStore {
  // Only names are given here; the lookup pairs them by position with the mappings that the store
  // builds.
  FormStore() {
    GAttributeComposite* users = NewNode(0);
    AddText(users, 0, "Poster");
    AddText(users, 0, "Banner");
    SetUserFormNode(users);
  }
};

// The caller owns the returned tree. Driver ids serve as the association keys and the names as
// their values, the direction GetFormName searches directly and GetFormSystemId has to walk.
MPersistentObject* FormTree() {
  auto* tree = new MPersistentComposite(&(k = 362));
  auto* names = new MAssociationList(&(k = 193));
  uint32_t zero = 0;
  for (auto [id, name] :
       {std::pair<int16_t, const char*>{23, "A4"}, {51, "Banner"}, {99, "Nowhere"}})
    names->Insert(new MPersistentAssociation(new GValueAttribute(id, &zero),
                                             new GStringAttribute(name, &zero), &zero));
  tree->AddChild(names);
  return tree;
}

// The two directions differ for "Poster": its system id finds the name through the user forms, but
// the name finds no id, because that search begins with the tree's list. "Banner" is in both, so
// it works either way.
TEST(DevModeLookupTest, FormNamesAndSystemIds) {
  FormStore store;
  GDevMode dm(&store, nullptr);
  std::unique_ptr<MPersistentObject> tree(FormTree());
  struct NameCase {
    int16_t system;
    int32_t answer;
    const char* name;
  };
  const NameCase names[] = {
      {9, 1, "A4"},          // through the store's mappings
      {1, 0, "unchanged"},   // mapped, but the tree names no form for driver 1
      {16691, 1, "Banner"},  // a user form
      {16690, 1, "Poster"}, {77, 0, "unchanged"},
  };
  for (const NameCase& c : names) {
    RWCString name("unchanged");
    EXPECT_EQ(dm.GetFormName(tree.get(), c.system, &name), c.answer) << c.system;
    EXPECT_EQ(name, RWCString(c.name)) << c.system;
  }
  struct IdCase {
    const char* name;
    int32_t answer;
    int16_t system;  // -9: left untouched
  };
  const IdCase ids[] = {
      {"A4", 1, 9},         {"a4", 0, -9},       // the bytes must match
      {"A4 ", 0, -9},                            // and the length
      {"Banner", 1, 16691}, {"Nowhere", 0, -9},  // its driver id is in neither list
      {"Poster", 0, -9},                         // a user form the tree does not name
  };
  for (const IdCase& c : ids) {
    int16_t system = -9;
    EXPECT_EQ(dm.GetFormSystemId(tree.get(), c.name, &system), c.answer) << c.name;
    EXPECT_EQ(system, c.system) << c.name;
  }
  // A tree without a form-name list gives no names to walk, so the lookup answers 0 even for a
  // name that the store's mappings could resolve.
  std::unique_ptr<MPersistentObject> empty(NewNode(362));
  int16_t system = -9;
  EXPECT_EQ(dm.GetFormSystemId(empty.get(), "A4", &system), 0);
  // Null outputs are fine here, as nothing is written.
  EXPECT_EQ(dm.ReservedLookup(tree.get(), 1, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(dm.ReservedLookup(tree.get(), 1), 0);
}

}  // namespace
