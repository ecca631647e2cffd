/*
 * Checks that values cut into 248-byte chunks come back byte for byte, from printer data and from
 * a registry path, and that damaged ones are refused. Tests write through the factory, inspect or
 * damage the raw values in the test machine's registry, then read back through the factory. Later
 * tests store whole objects on top of the same chunks, in both stored forms.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "driverui/os/objstore.h"
#include "framework/object/settings/attributecomposite.h"
#include "platform/win32/registry/machine.h"
#include "platform/win32/registry/registry.h"
#include "support/lebytes.h"
#include "testing/codectest.h"
#include "testing/settingsgen.h"
#include "testing/testsupport.h"

namespace {

// Where the values of the printer "Corvid" land, so that tests can look at them and damage them
// behind the factory's back.
const char16_t kData[] =
    u"HKEY_LOCAL_"
    u"MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Corvid\\PrinterDriverData";

// The bytes repeat only after 256 positions, more than a chunk holds, so swapped chunks show:
// chunk 0 starts with 1, chunk 1 with 201.
std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + 1);
  return v;
}

class ChunkedValue : public ::testing::Test {
 protected:
  // Built first and destroyed last, so the machine is there for the whole life of the factory and
  // the printer.
  PrinterMachine fMachine;
  GNTServices fFactory;
  FakePrinterObject fStore{u"Corvid", u"Corvid 4400"};  // no handle: opened by name
};

TEST_F(ChunkedValue, CountsChunkSizesAndRoundTrip) {
  // The count is length / 248 + 1, so an exact multiple ends in an empty chunk: 248 gives 2
  // chunks, the last of 0 bytes, and 1000 gives 4 full ones and 8 bytes.
  struct Case {
    size_t length;
    uint32_t count;
    size_t lastChunk;
  } cases[] = {{0, 1, 0},   {1, 1, 1},   {247, 1, 247}, {248, 2, 0},
               {249, 2, 1}, {496, 3, 0}, {1000, 5, 8}};
  for (const auto& c : cases) {
    std::vector<uint8_t> value = Pattern(c.length);
    ASSERT_EQ(1, fFactory.WriteChunkedValue(&fStore, u"Pool", value.data(),
                                            static_cast<uint32_t>(value.size())));
    KvRegValue v;
    ASSERT_TRUE(KvMachineGetValue(kData, u"Pool", &v));
    EXPECT_EQ(4u, v.fType);
    // Compares only the low byte of the little-endian count, which is enough for counts up to 5.
    // The one-digit chunk name below likewise holds only up to ten chunks.
    EXPECT_EQ(c.count, v.fData[0]) << c.length;
    std::u16string last = u"Pool:" + std::u16string(1, static_cast<char16_t>(u'0' + c.count - 1));
    ASSERT_TRUE(KvMachineGetValue(kData, last, &v)) << c.length;
    EXPECT_EQ(c.lastChunk, v.fData.size());
    EXPECT_EQ(3u, v.fType);

    uint32_t needed = 0;
    // A null buffer asks for the size, and the answer is whole chunks, not the true length: 1240
    // for 1000 bytes. Only the real read below gives the exact length.
    EXPECT_EQ(1, fFactory.ReadChunkedValue(&fStore, u"Pool", nullptr, 0, &needed));
    EXPECT_EQ(c.count * 248, needed);
    std::vector<uint8_t> back(needed);
    uint32_t length = 0;
    ASSERT_EQ(1, fFactory.ReadChunkedValue(&fStore, u"Pool", back.data(), needed, &length));
    back.resize(length);
    EXPECT_EQ(value, back);
  }
}

TEST_F(ChunkedValue, RewriteDeletesStaleChunks) {
  // 600 bytes take three chunks and 10 take one, so the second write has to remove :1 and :2.
  std::vector<uint8_t> three = Pattern(600), one = Pattern(10);
  ASSERT_EQ(1, fFactory.WriteChunkedValue(&fStore, u"Pool", three.data(), 600));
  ASSERT_EQ(1, fFactory.WriteChunkedValue(&fStore, u"Pool", one.data(), 10));
  EXPECT_TRUE(KvMachineGetValue(kData, u"Pool:0", nullptr));
  EXPECT_FALSE(KvMachineGetValue(kData, u"Pool:1", nullptr));
  EXPECT_FALSE(KvMachineGetValue(kData, u"Pool:2", nullptr));
}

TEST_F(ChunkedValue, SmallBufferReportsTheUpperBound) {
  std::vector<uint8_t> value = Pattern(300);
  fFactory.WriteChunkedValue(&fStore, u"Pool", value.data(), 300);
  // Room enough for the 300 bytes, yet refused, because the reader compares the buffer with the
  // bound of 2 * 248. The length is set despite the 0 result; LoadObjectByName relies on that to
  // retry with a larger buffer.
  std::vector<uint8_t> buffer(400);
  uint32_t length = 7;
  EXPECT_EQ(0, fFactory.ReadChunkedValue(&fStore, u"Pool", buffer.data(), 400, &length));
  EXPECT_EQ(496u, length);
}

// What stays untouched is the length; chunks ahead of the bad one may already have been copied
// into the buffer. The 600 bytes make two full chunks and one of 104. With the count raised to 4,
// the read fails at :2, which is short but no longer last.
TEST_F(ChunkedValue, DamagedValuesFailWithoutTouchingTheOutput) {
  std::vector<uint8_t> value = Pattern(600);
  struct Case {
    const char* what;
    void (*damage)();
  } cases[] = {
      {"missing chunk",
       [] {
         KvMachine::Get().Write([](KvRegKey& r) {
           return KvMachine::Find(r, KvSplitKeyPath(kData))->RemoveValue(u"Pool:1");
         });
       }},
      {"chunk of the wrong type", [] { KvMachineSetDword(kData, u"Pool:1", 5); }},
      {"short middle chunk", [] { KvMachineSetBinary(kData, u"Pool:1", "ab", 2); }},
      {"count of the wrong type", [] { KvMachineSetString(kData, u"Pool", u"3"); }},
      {"count too large", [] { KvMachineSetDword(kData, u"Pool", 0xFFFFFFF0u); }},
      {"count promises more", [] { KvMachineSetDword(kData, u"Pool", 4); }},
  };
  for (const auto& c : cases) {
    // Writing anew repairs the damage of the round before. After the huge count this stays quick,
    // since deleting stale chunks stops at the first missing one.
    ASSERT_EQ(1, fFactory.WriteChunkedValue(&fStore, u"Pool", value.data(), 600));
    c.damage();
    // Larger than the 992 bytes that even a count of 4 asks for, so these failures do not come
    // from a small buffer.
    std::vector<uint8_t> buffer(2000);
    uint32_t length = 12345;
    EXPECT_EQ(0, fFactory.ReadChunkedValue(&fStore, u"Pool", buffer.data(), 2000, &length))
        << c.what;
    EXPECT_EQ(12345u, length) << c.what;
  }
}

// A damaged count once made a loader allocate for millions of chunks that
// were never written: the size query believes a count only with its last chunk.
TEST_F(ChunkedValue, SizeQueryOfACountWithoutItsChunksFails) {
  std::vector<uint8_t> value = Pattern(600);
  ASSERT_EQ(1, fFactory.WriteChunkedValue(&fStore, u"Pool", value.data(), 600));
  // 16,777,216 lies below the reader's limit of 17,318,416, so only the missing last chunk gives
  // this count away.
  KvMachineSetDword(kData, u"Pool", 0x01000000u);
  uint32_t length = 12345;
  EXPECT_EQ(0, fFactory.ReadChunkedValue(&fStore, u"Pool", nullptr, 0, &length));
  EXPECT_EQ(12345u, length);
  std::vector<uint8_t> small(16);
  EXPECT_EQ(0, fFactory.ReadChunkedValue(&fStore, u"Pool", small.data(), 16, &length));
  EXPECT_EQ(12345u, length);
  // The failed read leaves the loader's length at 0, so it never allocates a second buffer.
  EXPECT_EQ(nullptr, fFactory.LoadObjectByName(&fStore, u"Pool", 1));
}

// Named objects are read from printer data, which anyone may damage: a
// stored object of an unknown class is no object, not an escaping error.
TEST_F(ChunkedValue, NamedObjectOfUnknownClassLoadsAsNone) {
  const uint8_t stored[] = {':', 0xF0, 0x32, '{', '}'};
  // Five bytes fit in one chunk, so the value itself reads well and the null result comes from
  // reading the object.
  ASSERT_EQ(1, fFactory.WriteChunkedValue(&fStore, u"Obj", stored, sizeof stored));
  EXPECT_EQ(nullptr, fFactory.LoadObjectByName(&fStore, u"Obj", 1));
}

// A tree whose composite the settings-tree stream cannot count (a length
// word past 65,535) is refused, and the tree stored before stays as it was.
TEST_F(ChunkedValue, ATreeTooLongForItsLengthWordLeavesTheStoredOneAlone) {
  uint32_t k = 42;
  GAttributeComposite fits(&k), tooLong(&k);
  // One character decides: 65,523 bring the length word to 65,535, the most 16 bits hold, and
  // 65,524 would need 65,536.
  fits.AddChild(new GStringAttribute(std::string(65523, 'a').c_str(), &(k = 370)));
  tooLong.AddChild(new GStringAttribute(std::string(65524, 'b').c_str(), &(k = 370)));
  ASSERT_EQ(1, SaveObjectAsChunks(fFactory, &fStore, u"Tree", &fits, 1));
  // The stored 65,563 bytes take 265 chunks, so the reader wants room for 65,720.
  std::vector<uint8_t> before(70000), after(70000);
  uint32_t beforeLength = 0, afterLength = 0;
  ASSERT_EQ(1, fFactory.ReadChunkedValue(&fStore, u"Tree", before.data(), 70000, &beforeLength));
  // 20 + (1 + 4 + 4 + 2) + (1 + 4 + 2 + 65,524) + 1: the length word 65,535.
  EXPECT_EQ(20u + 11 + 65531 + 1, beforeLength);
  EXPECT_EQ(0, SaveObjectAsChunks(fFactory, &fStore, u"Tree", &tooLong, 1));
  ASSERT_EQ(1, fFactory.ReadChunkedValue(&fStore, u"Tree", after.data(), 70000, &afterLength));
  EXPECT_EQ(beforeLength, afterLength);
  EXPECT_EQ(before, after);
}

// A printer object whose default settings are a generated tree's shape.
class ShapedPrinter : public FakePrinterObject {
 public:
  // The shape is borrowed, not owned: it must outlive the printer.
  explicit ShapedPrinter(const MPersistentObject* shape)
      : FakePrinterObject(u"Corvid", u"Corvid 4400"), fShape(shape) {}
  // Each call makes a new copy, so changes to the defaults cannot reach the tree used for
  // comparison.
  MPersistentObject* CreateDefaultSettings() override { return fShape->DeepCopy(); }

 private:
  const MPersistentObject* fShape;
};

// Named objects of every leaf kind through printer data and back, in both
// stored forms (the settings-tree stream, the generic persistence), small
// and as large as the tree stream's length word holds.
TEST_F(ChunkedValue, GeneratedNamedObjectsRoundTrip) {
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(seed);
    std::unique_ptr<GAttributeComposite> tree(settingsgen::Tree(seed));
    if (seed == 40) {
      // Filled to the length word's last value in the 32-bit form: the tree
      // without the filler, then a string of the bytes left (8 of frame).
      std::vector<uint8_t> plain(1 << 17);
      GLEWriter out(plain.data(), plain.size());
      GSettingsCodec sizing;
      ASSERT_EQ(1, sizing.WriteTree(tree.get(), out, 1));
      uint32_t key = 1999;
      // Were the length word 1,000, the filler would be 64,527 characters, and its 8 bytes of
      // frame would bring the sum to 65,535.
      tree->AddChild(new GStringAttribute(
          std::string(65535 - LoadU16(plain.data() + 29) - 8, 'f').c_str(), &key));
    }
    ShapedPrinter printer(tree.get());
    // Both forms go under the same name, so the second save also replaces a value written in the
    // other form.
    for (uint16_t mode : {uint16_t{1}, uint16_t{0}}) {
      SCOPED_TRACE(mode);
      ASSERT_EQ(1, SaveObjectAsChunks(fFactory, &printer, u"Generated", tree.get(), mode));
      std::unique_ptr<MPersistentObject, codectest::Owned> back(
          LoadObjectFromChunks(fFactory, &printer, u"Generated", 0, mode));
      ASSERT_TRUE(back);
      EXPECT_TRUE(back->IsEqualTo(tree.get()));
    }
  }
}

TEST_F(ChunkedValue, RegistryValuePathForm) {
  EXPECT_EQ(1, fFactory.IsRegistryValuePath(u"???\\1\\A\\B"));
  EXPECT_EQ(0, fFactory.IsRegistryValuePath(u"??"));
  EXPECT_EQ(0, fFactory.IsRegistryValuePath(u"??\\1\\A"));

  // 2147483649 is 0x80000001, the number of HKEY_CURRENT_USER. The last part is the value's name
  // and the parts between are its key. The store may be null here, as this path never uses it.
  const char16_t name[] = u"???\\2147483649\\Software\\A\\B\\Pool";
  std::vector<uint8_t> three = Pattern(600), one = Pattern(3);
  ASSERT_EQ(1, fFactory.WriteChunkedValue(nullptr, name, three.data(), 600));
  KvRegValue v;
  ASSERT_TRUE(KvMachineGetValue(u"HKEY_CURRENT_USER\\Software\\A\\B", u"Pool", &v));
  EXPECT_EQ(3, v.fData[0]);
  ASSERT_EQ(1, fFactory.WriteChunkedValue(nullptr, name, one.data(), 3));
  EXPECT_FALSE(KvMachineGetValue(u"HKEY_CURRENT_USER\\Software\\A\\B", u"Pool:1", nullptr));
  // One chunk's worth is the least the reader accepts, even for 3 bytes.
  std::vector<uint8_t> back(248);
  uint32_t length = 0;
  ASSERT_EQ(1, fFactory.ReadChunkedValue(nullptr, name, back.data(), 248, &length));
  back.resize(length);
  EXPECT_EQ(one, back);
}

}  // namespace
