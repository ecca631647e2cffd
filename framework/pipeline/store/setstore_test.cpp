// The settings store's own queries over a small configuration.
#include "framework/pipeline/store/setstore.h"

#include <gtest/gtest.h>

#include "framework/object/paper/custommediasize.h"
#include "testing/devmodetest.h"

namespace {

// Runs the store's edits and lookups on small hand-built trees and checks the answers: the id
// given to a new custom size, form and id queries, values carried between trees, and extension
// registration.
TEST(SettingsStore, CustomFormIdsFillTheFirstGap) {
  TestStore store;
  uint32_t k = 276;
  GAttributeComposite list(&k);
  list.AddChild(new GCustomMediaSize(16385, "a", 3, 100, 100, &(k = 0)));
  list.AddChild(new GCustomMediaSize(16387, "b", 3, 100, 100, &(k = 0)));
  // The new size comes in with id 0 and shares its name with 16387. Since 16385 is taken, 16386 is
  // the first free id.
  auto* fresh = new GCustomMediaSize(0, "b", 3, 200, 200, &(k = 0));
  EXPECT_EQ(1, store.AddCustomForm(fresh, &list));
  EXPECT_EQ(16386, fresh->GetId());
  EXPECT_EQ(2u, list.Count());  // the same-named size was replaced
  EXPECT_EQ(1, store.RemoveCustomForm(fresh, &list));
  EXPECT_EQ(0, store.RemoveCustomForm(fresh, &list));
}

TEST(SettingsStore, ListedFormsAndMappings) {
  TestStore store;
  EXPECT_EQ(2, store.IsListedForm(nullptr, 0x4000, 0, 600, 600));
  EXPECT_EQ(1, store.IsListedForm(nullptr, 1, 0, 600, 600));  // no node 192
  int16_t id = 0;
  // The mapped id comes back through the second argument and the result tells whether a mapping
  // exists; 77 has none, so the answer is 0.
  EXPECT_EQ(1, store.SystemIdToDriverId(9, &id));
  EXPECT_EQ(23, id);
  EXPECT_EQ(1, store.DriverIdToSystemId(1, &id));
  EXPECT_EQ(1, id);
  EXPECT_EQ(0, store.SystemIdToDriverId(77, &id));
}

TEST(SettingsStore, CarryOverCopiesOnlyValueAttributes) {
  TestStore store;
  uint32_t k = 360;
  GAttributeComposite source(&k), target(&(k = 360));
  auto* from = new GAttributeComposite(&(k = 362));
  from->AddChild(new GValueAttribute(5, &(k = 266)));
  from->AddChild(new GValueAttribute(6, &(k = 267)));
  source.AddChild(from);
  auto* to = new GAttributeComposite(&(k = 329));
  to->AddChild(new GValueAttribute(0, &(k = 266)));
  // The target holds a string under 267, so the source's 6 finds no value attribute to land in,
  // while 266 goes from 0 to 5.
  to->AddChild(new GStringAttribute("x", &(k = 267)));
  target.AddChild(to);
  store.CarryOverValues(&source, &target);
  int16_t v = 0;
  EXPECT_TRUE(StoreValue(&target, 266, &v));
  EXPECT_EQ(5, v);
}

TEST(SettingsStore, RegisterExtensionWithoutPermission) {
  TestStore store;
  EXPECT_EQ(0, store.RegisterExtension(RWWString(), 1));
  EXPECT_EQ(5, store.RegisterExtension(RWWString(u"ext"), 1));
}

}  // namespace
