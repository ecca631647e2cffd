// On-disk composites: sharing a file, storing and taking children, the
// restored forms, and files that are damaged or not this process's.
#include "framework/object/persist/ondisk.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/rw/bstream.h"
#include "platform/rw/filemgr.h"
#include "testing/recordfiletest.h"

namespace {

using OnDisk = RecordFileTest;

constexpr RWClassID kLeaf = kTestLeafID;
constexpr RWClassID kComposite = kMPersistentCompositeID;

GCountedPtr Leaf(int32_t value, uint32_t key = 0) { return GCountedPtr(new TestLeaf(key, value)); }
int32_t ValueOf(const GCountedPtr& p) {
  auto* leaf = dynamic_cast<TestLeaf*>(p.Get());
  return leaf ? leaf->fValue : -1;
}

TEST_F(OnDisk, CompositesOfOneFileShareItsImplementation) {
  RWCString name = Name("shared.rec");
  MPersistentCompositeOnDisk a(name, 0, nullptr);
  MPersistentCompositeOnDisk b(name, 0, nullptr);
  EXPECT_EQ(a.GetImplementation().Get(), b.GetImplementation().Get());
  a.AddCounted(Leaf(1));
  b.AddCounted(Leaf(2));
  EXPECT_EQ(a.Count(), 2u);

  // A copy counts in the table: unloading it leaves the original's entry,
  // so a third composite still shares the one open file.
  {
    MPersistentCompositeOnDisk copy(a);
    EXPECT_EQ(copy.GetImplementation().Get(), a.GetImplementation().Get());
    copy.Unload();
  }
  b.Unload();
  MPersistentCompositeOnDisk c(name, 0, nullptr);
  EXPECT_EQ(c.GetImplementation().Get(), a.GetImplementation().Get());
  c.Unload();

  // The last unload writes the index; the next use reopens with the children.
  a.Unload();
  EXPECT_EQ(a.GetLoadState(), MPersistentCompositeOnDisk::kUnloaded);
  EXPECT_EQ(a.ChildCount(), 2u);
  EXPECT_EQ(DescribeChildren(&a), "1 2");
  EXPECT_EQ(a.GetLoadState(), MPersistentCompositeOnDisk::kLoaded);
  EXPECT_FALSE(a.HasError());
}

TEST_F(OnDisk, ACompositeChildIsAShellWithChildrenOfItsOwn) {
  MPersistentCompositeOnDisk disk(Name("shell.rec"), 0, nullptr);
  GCountedPtr composite(CompositeOf({7, 8, 9}, 55));
  const uint32_t instance = composite->InstanceNumber();
  disk.AddCounted(Leaf(1));
  disk.AddCounted(composite);
  disk.AddCounted(Leaf(2));
  // Two leaves and a composite of three: the leaves count, the composite not.
  EXPECT_EQ(disk.Count(), 5u);
  disk.Unload();

  GCountedPtr back = disk.FindCountedByClass(&kComposite);
  ASSERT_TRUE(back);
  EXPECT_NE(back.Get(), composite.Get());
  EXPECT_EQ(back->GetKey(), 55u);
  EXPECT_EQ(back->InstanceNumber(), instance);
  EXPECT_EQ(Describe(back.Get()), "[7 8 9]");
  EXPECT_EQ(DescribeChildren(&disk), "1 2");
  EXPECT_FALSE(disk.FindCountedByClass(&kComposite));
}

TEST_F(OnDisk, InsertFirstAppendsAndATakeRemoves) {
  MPersistentCompositeOnDisk disk(Name("order.rec"), 0, nullptr);
  disk.AddCounted(Leaf(1));
  disk.InsertCountedFirst(Leaf(2));
  EXPECT_EQ(DescribeChildren(&disk), "1 2");
  EXPECT_EQ(ValueOf(disk.MatchClassCounted(&kLeaf)), 1);  // read: stays
  EXPECT_EQ(ValueOf(disk.FindCountedByClass(&kLeaf)), 1);
  EXPECT_EQ(ValueOf(disk.FindCountedByClass(&kLeaf)), 2);
  EXPECT_FALSE(disk.FindCountedByClass(&kLeaf));  // taken out of the file already
  EXPECT_EQ(disk.Count(), 0u);
}

TEST_F(OnDisk, SearchesByKeyAndSameObject) {
  MPersistentCompositeOnDisk disk(Name("keys.rec"), 0, nullptr);
  GCountedPtr a = Leaf(10, 100);
  GCountedPtr b = Leaf(20, 200);
  disk.AddCounted(a);
  disk.AddCounted(b);
  const uint32_t k200 = 200, k300 = 300;
  EXPECT_EQ(ValueOf(disk.MatchKeyCounted(&k200)), 20);
  EXPECT_FALSE(disk.MatchKeyCounted(&k300));
  EXPECT_EQ(ValueOf(disk.MatchEqualCounted(a.Get())), 10);
  EXPECT_EQ(ValueOf(disk.FindCounted(b.Get())), 20);
  EXPECT_FALSE(disk.FindCounted(b.Get()));
  // A request that finds nothing changes nothing.
  EXPECT_EQ(disk.ReplaceCountedByKey(&k300, Leaf(1)), 0);
  EXPECT_EQ(DescribeChildren(&disk), "10");
}

TEST_F(OnDisk, AReplacedObjectKeepsItsPlace) {
  MPersistentCompositeOnDisk disk(Name("replace.rec"), 0, nullptr);
  GCountedPtr first = Leaf(1, 11);
  disk.AddCounted(first);
  disk.AddCounted(GCountedPtr(CompositeOf({2, 3})));
  disk.AddCounted(Leaf(4, 44));
  const uint32_t k44 = 44;
  EXPECT_EQ(disk.ReplaceCountedByKey(&k44, Leaf(5)), 1);
  // The same instance (a changed copy) moves to a new block under its key.
  auto* changed = new TestLeaf(11, 6);
  changed->SetInstanceNumber(first->InstanceNumber());
  EXPECT_EQ(disk.ReplaceCounted(first.Get(), GCountedPtr(changed)), 1);
  // Inside the nested composite record: the new child takes the old one's place.
  auto* imp = static_cast<MPersistentCompositeOnDiskImp*>(disk.GetImplementation().Get());
  GRecordComposite* nested = imp->Index().Entries()[1]->AsRecordComposite();
  ASSERT_NE(nested, nullptr);
  GCountedPtr second = imp->ReadObject(nested->Entries()[0].Get());
  EXPECT_EQ(disk.ReplaceCounted(second.Get(), Leaf(7)), 1);
  EXPECT_EQ(DescribeChildren(&disk), "6 [7 3] 5");
  disk.Unload();
  EXPECT_EQ(DescribeChildren(&disk), "6 [7 3] 5");
  EXPECT_EQ(disk.Count(), 4u);
}

TEST_F(OnDisk, AnUncreatableFileAnswersNothing) {
  MPersistentCompositeOnDisk disk(Name("missing/dir/x.rec"), 0, nullptr);
  EXPECT_TRUE(disk.HasError());
  disk.AddCounted(Leaf(1));
  EXPECT_EQ(disk.Count(), 0u);
  EXPECT_FALSE(disk.FindCountedByClass(&kLeaf));
  disk.Unload();
  EXPECT_TRUE(disk.HasError());  // kept while unloaded
}

TEST_F(OnDisk, RemoveAllChildrenLeavesAnEmptyFile) {
  RWCString name = Name("empty.rec");
  MPersistentCompositeOnDisk disk(name, 0, nullptr);
  disk.AddCounted(Leaf(1));
  disk.AddCounted(GCountedPtr(CompositeOf({2})));
  disk.RemoveAllChildren();
  EXPECT_EQ(disk.Count(), 0u);
  disk.AddCounted(Leaf(3));
  disk.Unload();
  EXPECT_EQ(DescribeChildren(&disk), "3");
}

TEST_F(OnDisk, DeleteOnDestroyRemovesTheFileWithItsLastHolder) {
  RWCString name = Name("temp.rec");
  {
    auto original = std::make_unique<MPersistentCompositeOnDisk>(name, 1, nullptr);
    original->AddCounted(Leaf(1));
    MPersistentCompositeOnDisk copy(*original);
    original.reset();
    // The copy still names the file: it stays, and so do its children.
    EXPECT_TRUE(std::filesystem::exists(name.data()));
    copy.Unload();
    EXPECT_EQ(DescribeChildren(&copy), "1");
  }
  EXPECT_FALSE(std::filesystem::exists(name.data()));
  RWCString kept = Name("kept.rec");
  { MPersistentCompositeOnDisk keep(kept, 0, nullptr); }
  EXPECT_TRUE(std::filesystem::exists(kept.data()));
}

// A composite stored in another's file comes back as a restored composite
// naming its own file, loaded whatever state it was stored in.
TEST_F(OnDisk, RestoredCompositesAreLoadedInEitherStoredState) {
  MPersistentCompositeOnDisk outer(Name("outer.rec"), 0, nullptr);
  for (int32_t state :
       {MPersistentCompositeOnDisk::kLoaded, MPersistentCompositeOnDisk::kUnloaded}) {
    SCOPED_TRACE(state);
    RWCString innerName = Name("inner" + std::to_string(state) + ".rec");
    auto* inner = new MPersistentCompositeOnDisk(innerName, 0, nullptr);
    GCountedPtr held(inner);
    inner->AddCounted(Leaf(state * 10));
    if (state == MPersistentCompositeOnDisk::kUnloaded) inner->Unload();
    outer.AddCounted(held);
    // A proxy answers requests from inside the nested file.
    EXPECT_EQ(ValueOf(outer.MatchClassCounted(&kLeaf)), state * 10);
    held.Release();
    outer.Unload();

    const RWClassID id = kMPersistentCompositeOnDiskID;
    GCountedPtr back = outer.FindCountedByClass(&id);
    ASSERT_TRUE(back);
    auto* restored = dynamic_cast<MPersistentCompositeOnDisk*>(back.Get());
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(restored->GetLoadState(), MPersistentCompositeOnDisk::kLoaded);
    EXPECT_EQ(restored->FileName(), innerName);
    EXPECT_EQ(DescribeChildren(restored), std::to_string(state * 10));
    restored->AddCounted(Leaf(99));
    EXPECT_EQ(restored->Count(), 2u);
    EXPECT_FALSE(restored->HasError());
  }
}

TEST_F(OnDisk, OnDiskCompositesNeverRestoreFromAStream) {
  MPersistentCompositeOnDisk disk(Name("stream.rec"), 1, nullptr);
  GRecord record(disk);
  for (const RWCollectable* stored :
       {static_cast<const RWCollectable*>(&disk), static_cast<const RWCollectable*>(&record)}) {
    RWbostream out;
    RWWriteObject(out, stored);
    const std::string bytes = out.Bytes();
    RWbistream in(bytes.data(), bytes.size());
    EXPECT_EQ(RWReadObject(in), nullptr);
    EXPECT_TRUE(in.fail());
  }
}

// A changed byte in a stored object: the take answers null, sets the error
// and removes nothing.
TEST_F(OnDisk, ADamagedObjectIsNeverTakenOrLost) {
  RWCString name = Name("damaged.rec");
  {
    MPersistentCompositeOnDisk disk(name, 0, nullptr);
    disk.AddCounted(Leaf(0x5A5A5A5A));
    disk.AddCounted(Leaf(2));
  }
  std::string bytes = Bytes(name);
  size_t at = bytes.find("\x5A\x5A\x5A\x5A");
  ASSERT_NE(at, std::string::npos);
  bytes[at] = 0x5B;
  Overwrite(name, bytes);
  MPersistentCompositeOnDisk disk(name, 0, nullptr);
  ASSERT_FALSE(disk.HasError());
  EXPECT_EQ(disk.Count(), 2u);
  EXPECT_FALSE(disk.FindCountedByClass(&kLeaf));
  EXPECT_TRUE(disk.HasError());
  EXPECT_EQ(disk.Count(), 2u);
  EXPECT_FALSE(disk.MatchClassCounted(&kLeaf));
}

TEST_F(OnDisk, DamagedOrForeignFilesGiveTheErrorState) {
  RWCString name = Name("whole.rec");
  {
    MPersistentCompositeOnDisk disk(name, 0, nullptr);
    disk.AddCounted(Leaf(1));
    disk.AddCounted(GCountedPtr(CompositeOf({2, 3})));
  }
  const std::string good = Bytes(name);
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"truncated", good.substr(0, good.size() - 9)},
      {"a changed byte late in the file",
       [&] {
         std::string b = good;
         b[b.size() - 20] ^= 1;
         return b;
       }()},
      {"empty", std::string()},
      {"planted header only", good.substr(0, 32)},
  };
  for (const auto& c : cases) {
    Overwrite(name, c.bytes);
    MPersistentCompositeOnDisk disk(name, 0, nullptr);
    EXPECT_TRUE(disk.HasError()) << c.what;
    EXPECT_EQ(disk.Count(), 0u) << c.what;
    EXPECT_FALSE(disk.MatchClassCounted(&kLeaf)) << c.what;
    disk.AddCounted(Leaf(4));
    EXPECT_EQ(disk.Count(), 0u) << c.what;
  }
  // A file of the same name that this process did not make is refused too.
  RWCString planted = Name("planted.rec");
  Overwrite(planted, good);
  MPersistentCompositeOnDisk other(planted, 1, nullptr);
  EXPECT_TRUE(other.HasError());
  EXPECT_EQ(Bytes(planted), good);
}

// The store refuses what it could not find again: an object filed already
// (the same instance) and a file inside itself.
TEST_F(OnDisk, AnObjectIsFiledOnce) {
  MPersistentCompositeOnDisk disk(Name("once.rec"), 0, nullptr);
  GCountedPtr leaf = Leaf(1);
  disk.AddCounted(leaf);
  disk.AddCounted(leaf);
  MPersistentCompositeOnDisk copy(disk);
  disk.AddCounted(GCountedPtr(new MPersistentCompositeOnDisk(copy)));
  EXPECT_EQ(disk.Count(), 1u);
  EXPECT_FALSE(disk.HasError());
}

}  // namespace

namespace {

// Requests that do not match a proxy itself go on inside the nested file:
// takes and class or key replaces; a replace of the same object is not
// passed on.
TEST_F(OnDisk, AProxyAnswersFromInsideItsFile) {
  MPersistentCompositeOnDisk outer(Name("outer.rec"), 0, nullptr);
  auto* inner = new MPersistentCompositeOnDisk(Name("inner.rec"), 0, nullptr);
  GCountedPtr held(inner);
  GCountedPtr first = Leaf(1, 10);
  inner->AddCounted(first);
  inner->AddCounted(Leaf(2, 20));
  outer.AddCounted(held);
  const uint32_t k20 = 20;
  EXPECT_EQ(outer.ReplaceCountedByKey(&k20, Leaf(3)), 1);
  EXPECT_EQ(outer.ReplaceCounted(first.Get(), Leaf(4)), 0);
  EXPECT_EQ(ValueOf(outer.FindCountedByClass(&kLeaf)), 1);
  EXPECT_EQ(DescribeChildren(inner), "3");
  EXPECT_EQ(outer.Count(), 1u);  // the nested file counts as one
}

// A replace whose new object cannot be written answers 0 and keeps the
// old object's record in its place.
TEST_F(OnDisk, AFailedReplaceKeepsTheOldObject) {
  MPersistentCompositeOnDisk disk(Name("keep.rec"), 0, nullptr);
  disk.AddCounted(Leaf(1, 10));
  disk.AddCounted(Leaf(2, 20));
  auto* imp = static_cast<MPersistentCompositeOnDiskImp*>(disk.GetImplementation().Get());
  GRecordPtr before = imp->Index().Entries()[0];
  RWFile::FailNthWrite(1);
  const uint32_t k10 = 10;
  EXPECT_EQ(disk.ReplaceCountedByKey(&k10, Leaf(3)), 0);
  EXPECT_TRUE(disk.HasError());
  ASSERT_EQ(imp->Index().EntryCount(), 2u);
  EXPECT_EQ(imp->Index().Entries()[0].Get(), before.Get());
}

}  // namespace

namespace {

// A leaf that carries an on-disk composite inside its own stored part: an
// on-disk composite may come back only through a proxy record.
class Smuggler : public TestLeaf {
 public:
  static constexpr RWClassID kId = 4001;
  Smuggler() = default;
  explicit Smuggler(MPersistentCompositeOnDisk* inner) : TestLeaf(0, 1), fInner(inner) {}
  Smuggler* Copy() const override { return new Smuggler(*this); }
  RWClassID IsA() const override { return kId; }
  void SaveToFile(RWFile& f) const override {
    TestLeaf::SaveToFile(f);
    RWWriteObject(f, fInner);
  }
  void RestoreFromFile(RWFile& f) override {
    TestLeaf::RestoreFromFile(f);
    std::unique_ptr<RWCollectable> inner(RWReadObject(f));
    restored = inner != nullptr;
  }
  MPersistentCompositeOnDisk* fInner = nullptr;
  bool restored = false;
};

TEST_F(OnDisk, AnOnDiskCompositeInsideAStoredObjectIsRefused) {
  RWFactory::Instance().AddFunction([]() -> RWCollectable* { return new Smuggler(); },
                                    Smuggler::kId, "Smuggler");
  MPersistentCompositeOnDisk inner(Name("smuggled.rec"), 0, nullptr);
  MPersistentCompositeOnDisk disk(Name("carrier.rec"), 0, nullptr);
  disk.AddCounted(GCountedPtr(new Smuggler(&inner)));
  EXPECT_EQ(disk.Count(), 1u);
  const RWClassID id = Smuggler::kId;
  EXPECT_FALSE(disk.FindCountedByClass(&id));
  EXPECT_TRUE(disk.HasError());
  EXPECT_EQ(disk.Count(), 1u);  // refused, not lost
}

}  // namespace
