// The form-to-tray database: assignments, lookups, stored form.
#include "framework/object/paper/formtotraydatabase.h"

#include <gtest/gtest.h>

#include "testing/settingstest.h"

using namespace settingstest;

namespace {

// With no association stored, the lookups fall back to form 0 and type 11913, and a lookup adds
// nothing: the count is still 0 after all of them. Unassign answers 0 because tray 2 had nothing
// to drop.
TEST(GFormToTrayDatabase, FreshDatabaseAnswersTheDefaults) {
  GFormToTrayDatabase db;
  EXPECT_FALSE(db.HasAssignments());
  EXPECT_EQ(db.GetFormForTray(2), 0);
  EXPECT_EQ(db.GetTypeForTray(2), 11913);
  EXPECT_EQ(db.GetTypeForForm(9), 11913);
  EXPECT_EQ(db.GetFormForType(5), 0);
  EXPECT_EQ(db.FirstAssignedForm(), 0);
  EXPECT_EQ(db.FirstAssignedType(), 11913);
  EXPECT_EQ(db.GetDefaultType(), 11913);
  EXPECT_EQ(db.GetDefaultForm(), 0);
  EXPECT_EQ(db.Unassign(2), 0);
  EXPECT_EQ(db.GetAssociations().Count(), 0u);
  EXPECT_EQ(db.Accept(nullptr), 1u);
}

TEST(GFormToTrayDatabase, AssignmentsAndLookups) {
  GFormToTrayDatabase db;
  db.Assign(2, 9, 11913);
  db.Assign(2, 5, 12000);  // replaces tray 2's association
  EXPECT_EQ(db.GetAssociations().Count(), 1u);
  EXPECT_EQ(db.GetFormForTray(2), 5);
  db.Assign(3, 5, 12001);
  db.AssignNamed(4, 1, 11913, "Letterhead");
  // Trays 2 and 3 both hold form 5, with types 12000 and 12001, so only the order of assignment
  // decides this answer.
  EXPECT_EQ(db.GetTypeForForm(5), 12000);  // tray 2 was assigned first
  EXPECT_EQ(db.GetFormForType(12001), 5);
  EXPECT_EQ(db.FirstAssignedForm(), 5);
  EXPECT_EQ(db.FirstAssignedType(), 12000);
  EXPECT_TRUE(db.HasAssignments());
  EXPECT_TRUE(db.HasTray(3) && !db.HasTray(6));
  EXPECT_TRUE(db.HasForm(1) && !db.HasForm(2));
  EXPECT_TRUE(db.HasType(12001));
  EXPECT_TRUE(db.HasFormAndType(5, 12001));
  // Form 1 sits in tray 4 and type 12001 in tray 3. Both values exist, but one association must
  // hold the two together.
  EXPECT_FALSE(db.HasFormAndType(1, 12001));
  EXPECT_TRUE(db.HasFormNamed(1, RWWString(u"Letterhead")));
  EXPECT_FALSE(db.HasFormNamed(1, RWWString(u"letterhead")));
  EXPECT_FALSE(db.HasFormNamed(5, RWWString(u"Letterhead")));

  GTrayIdList trays;
  // The entry put in beforehand shows that CollectTrays appends: the list ends as 99, 2, 3, 4.
  trays.Append(99);
  db.CollectTrays(trays);
  ASSERT_EQ(trays.Entries(), 4u);
  EXPECT_EQ(trays[1], 2);
  EXPECT_EQ(trays[3], 4);

  EXPECT_EQ(db.Unassign(2), 1);
  // With tray 2 gone, tray 3's association is the first with form 5, so the answer moves from
  // 12000 to 12001.
  EXPECT_EQ(db.GetTypeForForm(5), 12001);
  db.Clear();
  EXPECT_FALSE(db.HasTray(3));
}

TEST(GFormToTrayDatabase, ResetTrayHoldsDefaultsThatDoNotCount) {
  GFormToTrayDatabase db;
  db.Assign(2, 9, 12000);
  db.ResetTray(2);
  // The reset tray keeps an association, holding form 0 and type 11913. HasTray looks for the
  // tray, while HasAssignments looks for values that differ from the defaults.
  EXPECT_TRUE(db.HasTray(2));
  EXPECT_FALSE(db.HasAssignments());
  EXPECT_EQ(db.GetFormForTray(2), 0);
  EXPECT_EQ(db.GetAssociations().Count(), 1u);
}

TEST(GFormToTrayDatabase, CopiesShareAssociationsAndCompareByThem) {
  uint32_t key = 194;
  GFormToTrayDatabase db(&key);
  db.Assign(1, 9, 12000);
  GFormToTrayDatabase copy(db);
  EXPECT_TRUE(copy.IsEqualTo(&db));
  EXPECT_EQ(copy.GetAssociations().Children()[0].Get(), db.GetAssociations().Children()[0].Get());
  // The association object is shared at this point, so Assign has to replace the entry in the
  // copy's own list. Changing the shared object in place would also turn the type in db into
  // 12001.
  copy.Assign(1, 9, 12001);
  EXPECT_FALSE(copy.IsEqualTo(&db));
  EXPECT_EQ(db.GetTypeForTray(1), 12000);

  GFormToTrayAssociation a(1, 9, 12000, RWWString(u"n")), b(a);
  EXPECT_TRUE(a.IsEqualTo(&b));
  GFormToTrayAssociation c(1, 9, 12000);
  EXPECT_FALSE(a.IsEqualTo(&c));  // names differ
}

TEST(GFormToTrayDatabase, StoredForm) {
  GFormToTrayDatabase db;
  db.Assign(2, 9, 12000);
  db.AssignNamed(3, 1, 11913, "Plain");
  EXPECT_TRUE(RoundTripsEqual(&db));
  auto back = As<GFormToTrayDatabase>(ReadBinary(SaveBinary(&db)));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->GetTypeForTray(2), 12000);
  EXPECT_TRUE(back->HasFormNamed(1, RWWString(u"Plain")));
  RWFile f;
  RWWriteObject(f, &db);
  // The file holds 6 bytes ahead of the object's parts, so this checks BinaryStoreSize against
  // what SaveToFile really writes.
  EXPECT_EQ(f.MemoryContents().size(), 4u + 2u + db.BinaryStoreSize());

  // Golden association: form 9, tray 2, type 12000, name "A".
  auto value = [](Bytes& b, int16_t v) {
    b.open(763)
        .attr(0, static_cast<uint32_t>(v) + 4, 1)
        .u32(1)
        .u16(static_cast<uint16_t>(v))
        .close();
  };
  Bytes g;
  g.open(1012).attr(0, 1, 1).u32(1);
  g.attr(0, 2, 1).u32(1).u32(1);  // the composite in place
  g.open(1013).attr(0, 3, 1).u32(1);
  // The stored order is form, tray, type, unlike the constructor's tray, form, type.
  value(g, 9);
  value(g, 2);
  value(g, 12000);
  g.u32(1).u16('A').close();
  g.close();
  auto restored = As<GFormToTrayDatabase>(ReadBinary(g.s));
  ASSERT_TRUE(restored);
  EXPECT_EQ(restored->GetFormForTray(2), 9);
  EXPECT_EQ(restored->GetTypeForForm(9), 12000);
  EXPECT_TRUE(restored->HasFormNamed(9, RWWString(u"A")));
  // Saving again must give the same bytes, which also pins the order and widths that SaveOwn uses.
  EXPECT_EQ(SaveBinary(restored.get()), g.s);

  // Version 2 keeps the associations the object has.
  GFormToTrayDatabase kept;
  kept.Assign(5, 1, 1);
  Bytes v2;
  // The data ends at the version word, so a restore that read on would find nothing there. The
  // object is restored directly, hence no opening or closing around the part.
  v2.attr(0, 1, 1).u32(2);
  RWbistream in(v2.s.data(), v2.s.size());
  kept.RestoreFromStream(in);
  EXPECT_TRUE(kept.HasTray(5));
}

}  // namespace
