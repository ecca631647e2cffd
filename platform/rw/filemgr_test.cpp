// The file manager and the on-disk B-tree: blocks, reuse, commit and the
// refusal of files that are not this process's or not intact.
#include "platform/rw/filemgr.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/rw/diskbtree.h"
#include "platform/rw/rwfile.h"

namespace {

// Exercises the record file and the tree kept in it on real files, in a temporary directory that
// each test gets and loses again. Most tests write through one manager, let it close, and open the
// same path with another, which works because the process remembers the names it made. Damage is
// produced by rewriting the file's raw bytes with Bytes and Overwrite, or by arming the write hook
// of RWFile. The helpers further down encode tree nodes by hand, so that a file can be intact as a
// record file and still hold a malformed tree.
class FileManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to a
    // literal.
    char dir[] = "/tmp/kvfilemgrXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    fDir = dir;
  }
  void TearDown() override {
    // The hook is static state of RWFile; a test that stops early would otherwise leave it armed
    // for the next one.
    RWFile::FailNthWrite(0);
    std::filesystem::remove_all(fDir);
  }
  std::string Path(const char* leaf) const { return fDir + "/" + leaf; }

  static std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static void Overwrite(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
  }

  // A committed file holding two blocks and a tree of three keys.
  uint32_t MakeCommitted(const std::string& path, uint32_t* second = nullptr) {
    RWFileManager fm(path.c_str());
    EXPECT_TRUE(fm.IsValid());
    uint32_t a = fm.Store("first block");
    uint32_t b = fm.Store(std::string(300, 'x'));
    RWBTreeOnDisk tree(fm, 10);
    tree.InsertKeyAndValue("a", a);
    tree.InsertKeyAndValue("b", b);
    tree.InsertKeyAndValue("c", 0);
    // The tree's Commit runs first, as the argument: it yields the root that the file's Commit
    // then records in the header.
    EXPECT_TRUE(fm.Commit(tree.Commit()));
    EXPECT_FALSE(fm.Error());
    if (second) *second = b;
    return a;
  }

  std::string fDir;
};

TEST_F(FileManagerTest, BlocksReadBackAndSurviveACommit) {
  std::string path = Path("a.rec");
  uint32_t second = 0;
  uint32_t first = MakeCommitted(path, &second);
  EXPECT_GE(first, RWFileManager::kHeaderSize);
  struct stat st {};
  // lstat looks at the name itself, so a symbolic link would not pass with its target's mode.
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  RWFileManager fm(path.c_str());
  ASSERT_TRUE(fm.IsValid());
  EXPECT_TRUE(fm.Reopened());
  EXPECT_FALSE(fm.Error());
  RWBTreeOnDisk tree(fm, 10);
  EXPECT_EQ(tree.Entries(), 3u);
  uint32_t at = 0;
  ASSERT_TRUE(tree.FindKeyAndValue("a", at));
  EXPECT_EQ(at, first);
  std::string payload;
  ASSERT_TRUE(fm.Read(first, payload));
  EXPECT_EQ(payload, "first block");
  ASSERT_TRUE(fm.Read(second, payload));
  EXPECT_EQ(payload, std::string(300, 'x'));
}

TEST_F(FileManagerTest, FreedSpaceIsReused) {
  RWFileManager fm(Path("reuse.rec").c_str());
  // Each block takes 12 + 100 = 112 bytes, so a lies at 32 and b at 144. The later request for 40
  // bytes needs 52, which leaves 60 of a's region, enough to split off.
  uint32_t a = fm.Store(std::string(100, 'a'));
  uint32_t b = fm.Store(std::string(100, 'b'));
  ASSERT_TRUE(fm.Free(a));
  EXPECT_EQ(fm.Store(std::string(40, 'c')), a);  // first fit, the rest split off
  std::string payload;
  EXPECT_TRUE(fm.Read(b, payload));
  EXPECT_EQ(payload, std::string(100, 'b'));
  EXPECT_FALSE(fm.Error());
  // Freeing twice, or what is no block, is damage.
  RWFileManager twice(Path("twice.rec").c_str());
  uint32_t x = twice.Store("one");
  ASSERT_TRUE(twice.Free(x));
  // The size now comes from the header still on disk, and AddFree finds the region already free.
  EXPECT_FALSE(twice.Free(x));
  EXPECT_TRUE(twice.Error());
  RWFileManager stray(Path("stray.rec").c_str());
  uint32_t y = stray.Store("two");
  stray.Commit(0);
  // One byte off, the size field reads as 00 00 00 03, that is 0x03000000, far past the end of
  // this small file.
  EXPECT_FALSE(stray.Free(y + 1));
  EXPECT_TRUE(stray.Error());
}

TEST_F(FileManagerTest, BTreeKeysCompareOverSixteenCharacters) {
  RWFileManager fm(Path("tree.rec").c_str());
  RWBTreeOnDisk tree(fm, 10);
  EXPECT_EQ(tree.InsertKeyAndValue("1f", 1), 1);
  EXPECT_EQ(tree.InsertKeyAndValue("1f", 2), 0);  // present: refused, value kept
  // Only the first 16 characters count.
  EXPECT_EQ(tree.InsertKeyAndValue("0123456789abcdefX", 3), 1);
  EXPECT_EQ(tree.InsertKeyAndValue("0123456789abcdefY", 4), 0);
  uint32_t v = 0;
  ASSERT_TRUE(tree.FindKeyAndValue("1f", v));
  EXPECT_EQ(v, 1u);
  // The final Z differs from the stored X only in the seventeenth character, so this removes that
  // entry; the bare sixteen characters then find nothing.
  ASSERT_TRUE(tree.RemoveKeyAndValue("0123456789abcdefZ", v));
  EXPECT_EQ(v, 3u);
  EXPECT_FALSE(tree.RemoveKeyAndValue("0123456789abcdef", v));
  EXPECT_FALSE(tree.FindKeyAndValue("2", v));
  tree.Clear();
  EXPECT_EQ(tree.Entries(), 0u);
}

TEST_F(FileManagerTest, AManyLevelTreeReadsBackInOrder) {
  std::string path = Path("big.rec");
  {
    RWFileManager fm(path.c_str());
    RWBTreeOnDisk tree(fm, 10, 16, 2);  // four entries a node: several levels
    // Unpadded decimal text does not arrive in text order: "10" sorts before "2" but is inserted
    // after it.
    for (uint32_t i = 0; i < 500; ++i) tree.InsertKeyAndValue(std::to_string(i).c_str(), i);
    ASSERT_TRUE(fm.Commit(tree.Commit()));
  }
  RWFileManager fm(path.c_str());
  RWBTreeOnDisk tree(fm, 10, 16, 2);
  ASSERT_FALSE(fm.Error());
  ASSERT_EQ(tree.Entries(), 500u);
  // Samples 14 keys, from 0 to 481.
  for (uint32_t i = 0; i < 500; i += 37) {
    uint32_t v = 0;
    ASSERT_TRUE(tree.FindKeyAndValue(std::to_string(i).c_str(), v));
    EXPECT_EQ(v, i);
  }
}

// Files that are not this process's, or not intact, do not open.
TEST_F(FileManagerTest, RefusesPlantedLinkedAndUnknownFiles) {
  std::string planted = Path("planted.rec");
  Overwrite(planted, "not ours");
  // The name exists but is not in the process's table, so the manager tries an exclusive creation,
  // which fails.
  RWFileManager a(planted.c_str());
  EXPECT_FALSE(a.IsValid());
  EXPECT_EQ(Bytes(planted), "not ours");  // left alone

  std::string target = Path("target");
  Overwrite(target, "secret");
  std::string link = Path("link.rec");
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  // The link occupies the name, so creation fails here as well and the target keeps its content.
  RWFileManager b(link.c_str());
  EXPECT_FALSE(b.IsValid());
  EXPECT_EQ(Bytes(target), "secret");

  // With create off, an unknown name is neither opened nor made.
  RWFileManager c(Path("new.rec").c_str(), false);  // reopen only
  EXPECT_FALSE(c.IsValid());
  EXPECT_FALSE(RWFileManager::Remove(planted.c_str()));
  EXPECT_TRUE(std::filesystem::exists(planted));
}

// A made file replaced by a copy from elsewhere keeps its name but not its id.
TEST_F(FileManagerTest, RefusesAForeignFileUnderAnOwnName) {
  std::string mine = Path("mine.rec");
  std::string other = Path("other.rec");
  MakeCommitted(mine);
  MakeCommitted(other);
  // The copied header is committed and its CRC is right; only the file id differs from the one
  // remembered for this name.
  Overwrite(mine, Bytes(other));
  RWFileManager fm(mine.c_str());
  // The file does open, so the refusal shows in Error and not in IsValid.
  ASSERT_TRUE(fm.IsValid());
  EXPECT_TRUE(fm.Error());
}

TEST_F(FileManagerTest, DamagedFilesOpenWithTheError) {
  std::string path = Path("damage.rec");
  uint32_t second = 0;
  MakeCommitted(path, &second);
  const std::string good = Bytes(path);
  struct Case {
    const char* what;
    size_t at;  // byte to change; npos: truncate to half
  };
  // Offsets 0 to 29 fall in the file header: the id covers bytes 12 to 19 and the CRC 28 to 31.
  // The length case turns 300 (0x12C) into 364 (0x16C), more than the 300 payload bytes its
  // 312-byte block can hold.
  const Case cases[] = {
      {"magic", 0},
      {"committed flag", 8},
      {"file id", 13},
      {"header crc", 29},
      {"a block's payload", second + RWFileManager::kBlockHeader + 7},
      {"a block's length", second + 4},
      {"the end (truncated)", std::string::npos},
  };
  for (const Case& c : cases) {
    std::string bytes = good;
    if (c.at == std::string::npos) {
      // The free list is the last block, so half the file no longer contains it and the open fails
      // on it.
      bytes.resize(bytes.size() / 2);
    } else {
      // Flips a single bit, so the byte is certain to change.
      bytes[c.at] = static_cast<char>(bytes[c.at] ^ 0x40);
    }
    Overwrite(path, bytes);
    RWFileManager fm(path.c_str());
    RWBTreeOnDisk tree(fm, 10);
    std::string payload;
    // Caught when the file opens, or when the damaged block is read.
    EXPECT_FALSE(!fm.Error() && fm.Read(second, payload)) << c.what;
    EXPECT_TRUE(fm.Error()) << c.what;
  }
  Overwrite(path, good);
  // With the original bytes back the file opens, which ties the errors above to the changes made.
  RWFileManager fm(path.c_str());
  EXPECT_FALSE(fm.Error());
}

// The first change marks the file uncommitted: a session that ends without
// Commit leaves a file that opens as damaged.
TEST_F(FileManagerTest, AnUncommittedSessionLeavesTheFileDamaged) {
  std::string path = Path("session.rec");
  MakeCommitted(path);
  {
    RWFileManager fm(path.c_str());
    ASSERT_FALSE(fm.Error());
    // Store writes the uncommitted header before its block, and the destructor does not commit.
    fm.Store("change");
  }
  RWFileManager fm(path.c_str());
  EXPECT_TRUE(fm.Error());
}

TEST_F(FileManagerTest, TheWriteHookFailsOrHalvesTheNthWrite) {
  for (bool partial : {false, true}) {
    std::string path = Path(partial ? "half.rec" : "fail.rec");
    RWFileManager fm(path.c_str());
    ASSERT_TRUE(fm.IsValid());
    uint64_t before = RWFile::DiskWrites();
    // Creation already left the header uncommitted, so each Store costs exactly one write and the
    // second write belongs to the second Store.
    RWFile::FailNthWrite(2, partial);
    EXPECT_NE(fm.Store(std::string(64, 'a')), 0u);
    EXPECT_EQ(fm.Store(std::string(64, 'b')), 0u);
    EXPECT_TRUE(fm.Error());
    EXPECT_EQ(fm.Store("c"), 0u);  // stays failed
    // The third Store stopped at the error check in Allocate, before it reached the disk.
    EXPECT_EQ(RWFile::DiskWrites() - before, 2u);
    RWFile::FailNthWrite(0);
  }
  // The half-written block is there and never reads as the whole.
  EXPECT_GT(std::filesystem::file_size(Path("half.rec")),
            std::filesystem::file_size(Path("fail.rec")));
}

TEST_F(FileManagerTest, RemoveDeletesOnlyOwnFiles) {
  std::string path = Path("gone.rec");
  MakeCommitted(path);
  EXPECT_TRUE(RWFileManager::IsOwn(path.c_str()));
  EXPECT_TRUE(RWFileManager::Remove(path.c_str()));
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(RWFileManager::IsOwn(path.c_str()));
  // The name can be made again, exclusively.
  RWFileManager again(path.c_str());
  EXPECT_TRUE(again.IsValid());
  // Remove forgot the name, so the file was created, not reopened.
  EXPECT_FALSE(again.Reopened());
}

}  // namespace

namespace {

// Encodes a leaf: a 0 byte, the number of keys, another 0, then for each key 16 zero-padded
// characters and the value 1 in four bytes, low byte first. One key gives 3 + 20 = 23 bytes.
std::string Leaf(std::initializer_list<const char*> keys) {
  std::string node(1, '\0');
  node.push_back(static_cast<char>(keys.size()));
  node.push_back('\0');
  for (const char* k : keys) {
    std::string key = k;
    if (key.size() < 16) key.resize(16, '\0');
    // The explicit length is needed because the literal contains zero bytes, at which a plain C
    // string would end.
    node += key + std::string("\1\0\0\0", 4);
  }
  return node;
}

// Encodes an inner node: a 1 byte, the number of children, a 0, then each child's block offset in
// four bytes, low byte first. It holds no keys.
std::string Inner(std::initializer_list<uint32_t> children) {
  std::string node(1, '\1');
  node.push_back(static_cast<char>(children.size()));
  node.push_back('\0');
  for (uint32_t c : children)
    for (int i = 0; i < 4; ++i) node.push_back(static_cast<char>(c >> (8 * i)));
  return node;
}

// Trees that a damaged (or planted) file could hold are damage, not a
// wrong tree, a deep recursion or an endless walk.
TEST_F(FileManagerTest, MalformedTreesAreDamage) {
  using Build = std::function<uint32_t(RWFileManager&)>;  // answers the root
  const std::pair<const char*, Build> cases[] = {
      {"a child listed twice",
       [](RWFileManager& fm) {
         uint32_t leaf = fm.Store(Leaf({"a"}));
         return fm.Store(Inner({leaf, leaf}));
       }},
      {"keys out of order",
       [](RWFileManager& fm) {
         return fm.Store(Leaf({"b", "a"}));
       }},
      {"a key filed twice",
       [](RWFileManager& fm) {
         // Each leaf is in order by itself; the fault shows only across the two, where "c" ends
         // one and begins the next.
         uint32_t one = fm.Store(Leaf({"a", "c"}));
         uint32_t two = fm.Store(Leaf({"c", "d"}));
         return fm.Store(Inner({one, two}));
       }},
      {"a count the node cannot hold",
       [](RWFileManager& fm) {
         std::string node = Leaf({"a"});
         // Claims two entries in 23 bytes, where two would take 43.
         node[1] = 2;
         return fm.Store(node);
       }},
      {"nested past the fixed depth",
       [](RWFileManager& fm) {
         uint32_t node = fm.Store(Leaf({"a"}));
         // Wraps the leaf in kMaxDepth inner nodes, one level more than kMaxDepth counting the
         // leaf.
         for (unsigned i = 0; i < RWBTreeOnDisk::kMaxDepth; ++i) node = fm.Store(Inner({node}));
         return node;
       }},
  };
  int serial = 0;
  for (const auto& [what, build] : cases) {
    std::string path = Path(("tree" + std::to_string(serial++) + ".rec").c_str());
    {
      RWFileManager fm(path.c_str());
      // Commits the bad tree with correct lengths and CRCs, so the reopen below succeeds and the
      // error can come only from the tree's own checks.
      ASSERT_TRUE(fm.Commit(build(fm))) << what;
    }
    RWFileManager fm(path.c_str());
    ASSERT_FALSE(fm.Error()) << what;
    RWBTreeOnDisk tree(fm, 10);
    EXPECT_TRUE(fm.Error()) << what;
    // A refused tree ends up empty, not partly loaded.
    EXPECT_EQ(tree.Entries(), 0u) << what;
  }
}

}  // namespace
