// Stored forms of object trees: golden bytes of each framing, round trips
// in every stream kind and in the file form, and hostile input.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "framework/object/persist/composite.h"
#include "framework/object/persist/registry.h"
#include "platform/rw/bstream.h"
#include "platform/rw/estream.h"
#include "platform/rw/pstream.h"
#include "platform/rw/rwfile.h"
#include "testing/testleaf.h"

namespace {

// Takes int so that values up to 0xFF can be written without a cast. Zero bytes are kept, since
// the string grows byte by byte.
std::string B(std::initializer_list<int> b) {
  std::string s;
  for (int v : b) s.push_back(static_cast<char>(v));
  return s;
}

class Framing : public ::testing::Test {
 protected:
  // Readers create objects by class id, so the test leaf has to be registered before a stream that
  // holds one is restored.
  void SetUp() override { TestLeaf::Register(); }

  // Composite (key 1, number 10) holding one leaf (key 2, number 11, value
  // 5) twice and a null child.
  static MPersistentComposite* SharedTree() {
    uint32_t key = 1;
    auto* tree = new MPersistentComposite(&key);
    tree->SetInstanceNumber(10);
    auto* leaf = new TestLeaf(2, 5);
    leaf->SetInstanceNumber(11);
    tree->AddChild(leaf);
    // The second addition of the same object is what makes the writer emit a back reference.
    tree->AddChild(leaf);
    // Appended straight to the vector because AddChild ignores null.
    tree->Children().Append(GCountedPtr());  // a null element, to see its form
    return tree;
  }
};

// Three little-endian 32-bit words: version 1, key 1 and instance number 10.
const std::string kRootPart1 = B({1, 0, 0, 0, 1, 0, 0, 0, 10, 0, 0, 0});
// The leaf's root part with key 2 and number 11, then its own version 1 and value 5.
const std::string kLeafParts = B({1, 0, 0, 0, 2, 0, 0, 0, 11, 0, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0});

TEST_F(Framing, BinaryGoldenOfSharedAndNullChildren) {
  std::unique_ptr<MPersistentComposite> tree(SharedTree());
  RWbostream out;
  RWWriteObject(out, tree.get());
  // The class id is little-endian: F0 02 is 752 and A0 0F is 4000. Objects are numbered in the
  // order met, so the tree is 1 and the leaf 2; the second child becomes reference 2 and the null
  // child reference 0. The stored count of 3 includes the null.
  const std::string expected = B({':', 0xF0, 0x02, '{'}) + kRootPart1 +
                               B({1, 0, 0, 0, 3, 0, 0, 0}) + B({':', 0xA0, 0x0F, '{'}) +
                               kLeafParts + B({'}'}) + B({'@', 2, 0, 0, 0}) + B({'@', 0, 0, 0, 0}) +
                               B({'}'});
  EXPECT_EQ(out.Bytes(), expected);
}

TEST_F(Framing, BinaryGoldenOfEmptyComposite) {
  uint32_t key = 1;
  MPersistentComposite empty(&key);
  empty.SetInstanceNumber(10);
  RWbostream out;
  RWWriteObject(out, &empty);
  EXPECT_EQ(out.Bytes(), B({':', 0xF0, 0x02, '{'}) + kRootPart1 + B({1, 0, 0, 0, 0, 0, 0, 0, '}'}));
  // The size covers the 12-byte root part and the two list words, not the marker, class id and
  // braces around them.
  EXPECT_EQ(empty.BinaryStoreSize(), 20u);
}

TEST_F(Framing, PortableGoldenUsesEscapedBraces) {
  std::unique_ptr<MPersistentComposite> tree(SharedTree());
  RWpostream out;
  RWWriteObject(out, tree.get());
  // The same sequence as the binary form, but with numbers as decimal text, each ended by a
  // newline, and braces written with a backslash.
  EXPECT_EQ(out.Bytes(), ":752\n\\[1\n1\n10\n1\n3\n:4000\n\\[1\n2\n11\n1\n5\n\\]@2\n@0\n\\]");
}

TEST_F(Framing, FileGoldenStartsWithMagic) {
  std::unique_ptr<MPersistentComposite> tree(SharedTree());
  RWFile f;
  RWWriteObject(f, tree.get());
  // The file form starts with the 4-byte magic and has no braces or marker before a class id. The
  // value FFFF in the place of an id says that a reference number follows.
  const std::string expected = B({0x88, 0x88, 0, 0, 0xF0, 0x02}) + kRootPart1 +
                               B({1, 0, 0, 0, 3, 0, 0, 0}) + B({0xA0, 0x0F}) + kLeafParts +
                               B({0xFF, 0xFF, 2, 0, 0, 0}) + B({0xFF, 0xFF, 0, 0, 0, 0});
  EXPECT_EQ(f.MemoryContents(), expected);
  tree->Children().RemoveAt(1);  // without the shared reference the size is exact
  // The whole file has 60 bytes, and dropping the shared reference leaves 54. The size is 12 + 8 +
  // 22 for the leaf + 6 for the null = 48; the tree's id adds 2 and the magic 4.
  EXPECT_EQ(tree->BinaryStoreSize() + 2 + 4, expected.size() - 6 - 6 + 6);
}

// Checks a restored copy of SharedTree: the leaf is one shared object and
// the null element is skipped.
void ExpectSharedTree(MPersistentObject* obj) {
  ASSERT_NE(obj, nullptr);
  ASSERT_EQ(obj->IsA(), kMPersistentCompositeID);
  auto* tree = static_cast<MPersistentComposite*>(obj);
  EXPECT_EQ(tree->GetKey(), 1u);
  EXPECT_EQ(tree->InstanceNumber(), 10u);
  ASSERT_EQ(tree->Count(), 2u);
  // Two equal pointers show that the back reference was resolved to the first leaf and not read as
  // a second object.
  EXPECT_EQ(tree->Children()[0].Get(), tree->Children()[1].Get());
  auto* leaf = dynamic_cast<TestLeaf*>(tree->Children()[0].Get());
  ASSERT_NE(leaf, nullptr);
  EXPECT_EQ(leaf->fValue, 5);
  EXPECT_EQ(leaf->InstanceNumber(), 11u);
  // Two handles in the list hold the leaf, which is a count of 1.
  EXPECT_EQ(leaf->ReferenceCount(), 1);
}

TEST_F(Framing, RoundTripInEveryKind) {
  std::unique_ptr<MPersistentComposite> tree(SharedTree());
  // Nest the tree once more so that references cross levels.
  MPersistentComposite outer;
  // The outer composite's handle becomes the tree's owner, so the unique_ptr has to give it up
  // first.
  outer.AddChild(tree.release());
  outer.AddChild(new TestLeaf(3, -7));

  // Takes ownership of the restored object, so each block below passes its result here exactly
  // once.
  auto check = [](MPersistentObject* back) {
    ASSERT_NE(back, nullptr);
    std::unique_ptr<MPersistentObject> owned(back);
    auto* o = static_cast<MPersistentComposite*>(back);
    ASSERT_EQ(o->Count(), 2u);
    ExpectSharedTree(o->Children()[0].Get());
    EXPECT_EQ(static_cast<TestLeaf*>(o->Children()[1].Get())->fValue, -7);
  };
  {
    RWbostream out;
    RWWriteObject(out, &outer);
    RWbistream in(out.Bytes().data(), out.Bytes().size());
    MPersistentObject* back = nullptr;
    MPersistentObject::ReadFromStream(in, back);
    EXPECT_TRUE(in.good());
    check(back);
  }
  {
    RWpostream out;
    RWWriteObject(out, &outer);
    RWpistream in(out.Bytes().data(), out.Bytes().size());
    MPersistentComposite* back = nullptr;
    // The typed reader takes a composite pointer and accepts the object because its class fits.
    MPersistentComposite::ReadFromStream(in, back);
    EXPECT_FALSE(in.fail());
    check(back);
  }
  for (RWeostream::Order order : {RWeostream::kLittle, RWeostream::kBig}) {
    RWeostream out(order);
    RWWriteObject(out, &outer);
    // The reader is not told the byte order, so it has to work for both writers from the data
    // alone.
    RWeistream in(out.Bytes().data(), out.Bytes().size());
    MPersistentObject* back = nullptr;
    MPersistentObject::ReadFromStream(in, back);
    check(back);
  }
  {
    RWFile f;
    RWWriteObject(f, &outer);
    // Writing left the position at the end; the read has to start at the magic.
    f.SeekToBegin();
    MPersistentObject* back = nullptr;
    MPersistentObject::ReadFromFile(f, back);
    EXPECT_FALSE(f.Error());
    check(back);
  }
}

TEST_F(Framing, CountedPointerSavesItsTargetOrNull) {
  GCountedPtr none;
  RWbostream out;
  none.SaveToStream(out);
  EXPECT_EQ(out.Bytes(), B({'@', 0, 0, 0, 0}));
  // The handle starts with a target, so the test also shows that restoring a null reference lets
  // the old object go.
  GCountedPtr back(new TestLeaf(1));
  RWbistream in(out.Bytes().data(), out.Bytes().size());
  back.RestoreFromStream(in);
  EXPECT_FALSE(back);

  GCountedPtr leaf(new TestLeaf(4, 44));
  RWFile f;
  leaf.SaveToFile(f);
  f.SeekToBegin();
  GCountedPtr restored;
  restored.RestoreFromFile(f);
  ASSERT_TRUE(restored);
  EXPECT_EQ(restored->ReferenceCount(), 0);
  // Equal in content although it is a newly made object with its own count.
  EXPECT_TRUE(restored->IsEqualTo(leaf.Get()));
}

struct BadStream {
  const char* name;
  std::string bytes;
  int error;  // 0: fail state and null; else the RWPersistErr kind
};

// Malformed input ends in one of two ways. Broken framing sets the fail state and gives null,
// while a bad reference or a class that cannot be created raises RWPersistErr with the matching
// kind.
TEST_F(Framing, HostileStreams) {
  // An opened composite up to the end of its root part; the cases add or cut bytes from here.
  const std::string comp = B({':', 0xF0, 0x02, '{'}) + kRootPart1;
  // The truncated case keeps 9 bytes, which end inside the key. The self reference names object 1,
  // the composite still being read. Id 05 03 is 773, the counted pointer, whose creator answers
  // null. In the last case a complete leaf has already been read when the unknown class is met.
  const BadStream cases[] = {
      {"empty", "", 0},
      {"bad first byte", "X", 0},
      {"missing brace", B({':', 0xF0, 0x02, '('}), 0},
      {"truncated parts", comp.substr(0, 9), 0},
      {"missing closing brace", comp + B({1, 0, 0, 0, 0, 0, 0, 0}), 0},
      {"collectable base is not persistent", B({':', 0x07, 0x80, '{', '}'}), 0},
      {"reference never read", B({'@', 5, 0, 0, 0}), RWPersistErr::kBadReference},
      {"negative reference", B({'@', 0xFF, 0xFF, 0xFF, 0xFF}), RWPersistErr::kBadReference},
      {"reference to itself while read", comp + B({1, 0, 0, 0, 1, 0, 0, 0, '@', 1, 0, 0, 0, '}'}),
       RWPersistErr::kBadReference},
      {"unknown class", B({':', 0x34, 0x12, '{', '}'}), RWPersistErr::kNoCreate},
      {"counted pointer has no creator", B({':', 0x05, 0x03, '{', '}'}), RWPersistErr::kNoCreate},
      {"unknown class inside a composite",
       comp + B({1, 0, 0, 0, 2, 0, 0, 0, ':', 0xA0, 0x0F, '{'}) + kLeafParts +
           B({'}', ':', 0x34, 0x12, '{'}),
       RWPersistErr::kNoCreate},
  };
  for (const BadStream& c : cases) {
    RWbistream in(c.bytes.data(), c.bytes.size());
    // A non-null start value that must not be dereferenced; it shows that the reader itself sets
    // the result to null on failure.
    MPersistentObject* obj = reinterpret_cast<MPersistentObject*>(1);
    if (c.error == 0) {
      EXPECT_NO_THROW(MPersistentObject::ReadFromStream(in, obj)) << c.name;
      EXPECT_EQ(obj, nullptr) << c.name;
      EXPECT_TRUE(in.fail()) << c.name;
    } else {
      // Caught by hand because the kind inside the error is checked, not just its type.
      try {
        MPersistentObject::ReadFromStream(in, obj);
        ADD_FAILURE() << c.name << ": no error raised";
      } catch (const RWPersistErr& e) {
        EXPECT_EQ(e.GetKind(), c.error) << c.name;
      }
    }
  }
  // After all that, a restore starts with clean tables.
  std::unique_ptr<MPersistentComposite> tree(SharedTree());
  RWbostream out;
  RWWriteObject(out, tree.get());
  RWbistream in(out.Bytes().data(), out.Bytes().size());
  MPersistentObject* back = nullptr;
  // The errors above left restores half done on this thread. Object numbers left over from them
  // would make reference 2 resolve to the wrong object.
  MPersistentObject::ReadFromStream(in, back);
  std::unique_ptr<MPersistentObject> owned(back);
  ExpectSharedTree(back);
}

TEST_F(Framing, EveryTruncationFailsCleanly) {
  std::unique_ptr<MPersistentComposite> tree(SharedTree());
  RWbostream out;
  RWWriteObject(out, tree.get());
  const std::string& all = out.Bytes();
  // Stops one short of the full length, so the longest prefix lacks only the closing brace, and
  // even that must fail.
  for (size_t n = 0; n < all.size(); ++n) {
    RWbistream in(all.data(), n);
    MPersistentObject* obj = nullptr;
    MPersistentObject::ReadFromStream(in, obj);
    EXPECT_EQ(obj, nullptr) << n;
    EXPECT_TRUE(in.fail()) << n;
  }
}

TEST_F(Framing, WrongClassForTypedReaderIsRejected) {
  TestLeaf leaf(1);
  RWbostream out;
  RWWriteObject(out, &leaf);
  RWbistream in(out.Bytes().data(), out.Bytes().size());
  // Starts non-null so that the rejection has to clear it.
  MPersistentComposite* comp = reinterpret_cast<MPersistentComposite*>(1);
  // The stream is well formed, but the object in it is a leaf, so the typed reader gives null and
  // sets the fail state.
  MPersistentComposite::ReadFromStream(in, comp);
  EXPECT_EQ(comp, nullptr);
  EXPECT_TRUE(in.fail());
}

TEST_F(Framing, DeepNestingFailsInsteadOfOverflowing) {
  std::string bytes;
  // Each head announces one child and is not closed, so the next head is read as that child and
  // 1000 copies nest 1000 levels deep.
  const std::string head = B({':', 0xF0, 0x02, '{'}) + kRootPart1 + B({1, 0, 0, 0, 1, 0, 0, 0});
  for (int i = 0; i < 1000; ++i) bytes += head;
  RWbistream in(bytes.data(), bytes.size());
  MPersistentObject* obj = nullptr;
  MPersistentObject::ReadFromStream(in, obj);
  EXPECT_EQ(obj, nullptr);
  EXPECT_TRUE(in.fail());

  RWFile f;
  // The magic stands once at the start of the file; nested objects begin with just their class id.
  f.Write(kRWFileMagic);
  for (int i = 0; i < 1000; ++i) {
    f.Write(uint16_t{kMPersistentCompositeID});
    f.Write(kRootPart1.data(), kRootPart1.size());
    // The list version, followed by a count of one child, which is the next round of the loop.
    f.Write(uint32_t{1});
    f.Write(uint32_t{1});
  }
  f.SeekToBegin();
  MPersistentObject::ReadFromFile(f, obj);
  EXPECT_EQ(obj, nullptr);
  EXPECT_TRUE(f.Error());
}

TEST_F(Framing, HostileFiles) {
  {
    // Only the first magic byte differs from a good file; the class id after it is valid.
    RWFile f(B({0x87, 0x88, 0, 0, 0xF0, 0x02}).data(), 6);
    MPersistentObject* obj = nullptr;
    try {
      MPersistentObject::ReadFromFile(f, obj);
      ADD_FAILURE() << "no bad-magic error";
    } catch (const RWPersistErr& e) {
      EXPECT_EQ(e.GetKind(), RWPersistErr::kBadMagic);
    }
  }
  {
    // The magic is right, but the first item refers to object 1 before any object has been read.
    const std::string bytes = B({0x88, 0x88, 0, 0, 0xFF, 0xFF, 1, 0, 0, 0});
    RWFile f(bytes.data(), bytes.size());
    MPersistentObject* obj = nullptr;
    EXPECT_THROW(MPersistentObject::ReadFromFile(f, obj), RWPersistErr);
  }
  std::unique_ptr<MPersistentComposite> tree(SharedTree());
  RWFile whole;
  RWWriteObject(whole, tree.get());
  const std::string all = whole.MemoryContents();
  for (size_t n = 0; n < all.size(); ++n) {
    RWFile f(all.data(), n);
    MPersistentObject* obj = nullptr;
    // An exception here would fail the test, so even a file shorter than the magic has to give
    // null quietly, unlike one with a wrong magic.
    MPersistentObject::ReadFromFile(f, obj);
    EXPECT_EQ(obj, nullptr) << n;
  }
}

TEST_F(Framing, VersionOtherThanOneStopsTheComposite) {
  // The root part is intact and only the list version is 2.
  const std::string bytes = B({':', 0xF0, 0x02, '{'}) + kRootPart1 + B({2, 0, 0, 0, '}'});
  RWbistream in(bytes.data(), bytes.size());
  MPersistentObject* obj = nullptr;
  MPersistentObject::ReadFromStream(in, obj);
  std::unique_ptr<MPersistentObject> owned(obj);
  // An unknown version does not lose the object: the key from the root part is kept and the child
  // list stays empty.
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(obj->Count(), 0u);
  EXPECT_EQ(obj->GetKey(), 1u);
}

TEST_F(Framing, ThreadsKeepTheirOwnTables) {
  std::unique_ptr<MPersistentComposite> tree(SharedTree());
  RWbostream out;
  RWWriteObject(out, tree.get());
  const std::string bytes = out.Bytes();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // The threads share the bytes by reference and only read them, so the string has to live until
    // the joins below.
    threads.emplace_back([&bytes] {
      for (int i = 0; i < 200; ++i) {
        RWbostream again;
        std::unique_ptr<MPersistentComposite> mine(SharedTree());
        RWWriteObject(again, mine.get());
        // Equal bytes mean that numbering starts over for each write and is not disturbed by other
        // threads; otherwise the reference to object 2 would carry another number.
        EXPECT_EQ(again.Bytes(), bytes);
        RWbistream in(bytes.data(), bytes.size());
        MPersistentObject* back = nullptr;
        MPersistentObject::ReadFromStream(in, back);
        std::unique_ptr<MPersistentObject> owned(back);
        ExpectSharedTree(back);
      }
    });
  }
  for (std::thread& t : threads) t.join();
}

TEST(ClassTable, IdsAndNamesAreOnePieceOfData) {
  EXPECT_EQ(kMPersistentCompositeID, 752);
  // Two class names share one id, so a lookup by id can answer only one of them, while a lookup by
  // name still finds both.
  EXPECT_EQ(kGHalftoneEnhancedID, kGHalftoneID);
  const GClassEntry* e = FindClassEntry(RWClassID{790});
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(e->name, "GHalftoneEnhanced");  // first entry for the shared id
  ASSERT_NE(FindClassEntry("GHalftone"), nullptr);
  EXPECT_EQ(FindClassEntry("GHalftone")->id, 790);
  EXPECT_EQ(FindClassEntry(RWClassID{751}), nullptr);  // abstract bases are not entered
  EXPECT_EQ(FindClassEntry("GSRGBExtension")->id, 1202);
}

TEST(Registry, RegistersThisLibrarysClasses) {
  RegisterObjectLibraryClasses();  // a second call changes nothing
  // The factory hands over a new object with no holder, so the caller has to own it.
  std::unique_ptr<RWCollectable> made(RWFactory::Instance().Create(kMPersistentCompositeID));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->IsA(), kMPersistentCompositeID);
  // The name is registered, as the next check shows, but its creator makes nothing, so a null from
  // Create does not by itself mean an unknown class.
  EXPECT_EQ(RWFactory::Instance().Create("GCountedPtr"), nullptr);
  EXPECT_NE(RWFactory::Instance().GetFunction("GCountedPtr"), nullptr);
}

}  // namespace
