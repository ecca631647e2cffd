// Kind-checked references on hostile input: a reference of another kind is
// refused before its object is restored, and a restore that throws any of
// the class library's errors is a failed read, never an escaping exception.
#include "framework/pipeline/text/allowedread.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/pipeline/text/fontimp.h"
#include "platform/rw/bstream.h"
#include "platform/rw/collect.h"
#include "platform/rw/rwfile.h"
#include "testing/testleaf.h"

namespace {

constexpr RWClassID kThrowingLeafID = 4003;

// A leaf whose restore counts itself and then fails as a stored form that
// cannot be (the peripheral's observer list throws so on a bad marker).
class ThrowingLeaf : public TestLeaf {
 public:
  ThrowingLeaf* NewSpecies() const override { return new ThrowingLeaf(); }
  ThrowingLeaf* Copy() const override { return new ThrowingLeaf(*this); }
  RWClassID IsA() const override { return kThrowingLeafID; }
  bool IsKindOf(RWClassID id) const override {
    return id == kThrowingLeafID || TestLeaf::IsKindOf(id);
  }
  void RestoreFromStream(RWvistream&) override { Fail(); }
  void RestoreFromFile(RWFile&) override { Fail(); }
  static RWCollectable* Create() { return new ThrowingLeaf(); }

  static inline int sRestores = 0;

 private:
  static void Fail() {
    ++sRestores;
    throw RWInternalErr("a stored form that cannot be");
  }
};

class AllowedRead : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    TestLeaf::Register();
    RWFactory::Instance().AddFunction(&ThrowingLeaf::Create, kThrowingLeafID, "ThrowingLeaf");
  }
  void SetUp() override { ThrowingLeaf::sRestores = 0; }

  static std::string StreamBytes(const RWCollectable& object) {
    RWbostream out;
    RWWriteObject(out, &object);
    return out.Bytes();
  }
};

TEST_F(AllowedRead, StreamFormRefusesAnotherKindBeforeRestoringIt) {
  const std::string bytes = StreamBytes(ThrowingLeaf());
  RWbistream in(bytes.data(), bytes.size());
  MPersistentObject* out = reinterpret_cast<MPersistentObject*>(1);
  bool fresh = true;
  EXPECT_FALSE(kvpipe::ReadAllowedObject(in, kGFontImpID, out, &fresh));
  EXPECT_EQ(nullptr, out);
  EXPECT_FALSE(fresh);
  EXPECT_EQ(0, ThrowingLeaf::sRestores);
  EXPECT_TRUE(in.fail());
}

// The kind is right, the restore throws RWInternalErr: in both forms the
// read answers false.
TEST_F(AllowedRead, EveryErrorOfTheClassLibraryIsAFailedRead) {
  {
    const std::string bytes = StreamBytes(ThrowingLeaf());
    RWbistream in(bytes.data(), bytes.size());
    MPersistentObject* out = nullptr;
    EXPECT_FALSE(kvpipe::ReadAllowedObject(in, kThrowingLeafID, out));
    EXPECT_EQ(nullptr, out);
    EXPECT_TRUE(in.fail());
  }
  {
    RWFile file;
    const ThrowingLeaf leaf;
    RWWriteObject(file, &leaf);
    file.SeekTo(0);
    MPersistentObject* out = nullptr;
    EXPECT_FALSE(kvpipe::ReadAllowedObject(file, kThrowingLeafID, out, nullptr, true));
    EXPECT_EQ(nullptr, out);
  }
  EXPECT_EQ(2, ThrowingLeaf::sRestores);
}

// The kind rule adds to a filter that stands outside it: an object of the
// right kind that the outer filter refuses is still refused, one it admits
// is read whole.
bool sOuterAdmits = true;
bool OuterFilter(const RWCollectable*) { return sOuterAdmits; }

TEST_F(AllowedRead, TheOuterFilterStillDecides) {
  const std::string bytes = StreamBytes(TestLeaf(7, 42));
  RWRestoreFilter outer(&OuterFilter);
  for (bool admits : {false, true}) {
    sOuterAdmits = admits;
    RWbistream in(bytes.data(), bytes.size());
    MPersistentObject* out = nullptr;
    bool fresh = false;
    EXPECT_EQ(admits, kvpipe::ReadAllowedObject(in, kTestLeafID, out, &fresh)) << admits;
    ASSERT_EQ(admits, out != nullptr);
    if (out) {
      EXPECT_TRUE(fresh);
      EXPECT_EQ(42, static_cast<TestLeaf*>(out)->fValue);
      delete out;
    }
  }
}

}  // namespace
