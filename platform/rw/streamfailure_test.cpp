// Streams after a failure (zero-filled, silent, partial strings dropped),
// the bool byte, and the object nesting limit at 256 and 257 on input that
// is complete.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>

#include "platform/rw/bstream.h"
#include "platform/rw/collect.h"
#include "platform/rw/factory.h"
#include "platform/rw/pstream.h"
#include "platform/rw/rwfile.h"
#include "platform/rw/vstream.h"

namespace {

std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int v : b) s.push_back(static_cast<char>(v));
  return s;
}

TEST(StreamFailure, FailedBinaryReadsZeroFillAndStayFailed) {
  const std::string data = Bytes({1, 2, 3, 4, 5, 6, 7, 8});
  RWbistream in(data.data(), data.size());
  char block[12];
  std::memset(block, 0xAA, sizeof block);
  in.get(block, sizeof block);  // more than there is
  EXPECT_TRUE(in.fail());
  for (char c : block) EXPECT_EQ(c, 0);
  // Every later read answers zero, also where the bytes would still be there.
  RWbistream again(data.data(), data.size());
  int64_t big = 0;
  again.get(big);
  EXPECT_EQ(big, 0x0807060504030201);
  uint8_t tooMuch = 9;
  again.get(tooMuch);
  ASSERT_TRUE(again.fail());
  EXPECT_EQ(tooMuch, 0);
  const std::string more = Bytes({1, 1, 1, 1});
  RWbistream failed(more.data(), more.size());
  failed.setstate(RWvios::failbit);
  int16_t s16 = 5;
  uint32_t u32 = 5;
  bool flag = true;
  float real = 5.0f;
  char16_t unit = u'x';
  failed.get(s16).get(u32).get(flag).get(real).get(unit);
  EXPECT_EQ(s16, 0);
  EXPECT_EQ(u32, 0u);
  EXPECT_FALSE(flag);
  EXPECT_EQ(real, 0.0f);
  EXPECT_EQ(unit, 0);
  EXPECT_EQ(failed.get(), -1);
  char two[2] = {'a', 'b'};
  failed.get(two, 2);
  EXPECT_EQ(two[0], 0);
  EXPECT_EQ(two[1], 0);
}

TEST(StreamFailure, BoolByteIsTrueForAnyNonZero) {
  const std::string data = Bytes({0, 1, 2, 0xFF});
  RWbistream in(data.data(), data.size());
  const bool expected[] = {false, true, true, true};
  for (bool e : expected) {
    bool b = !e;
    in.get(b);
    EXPECT_EQ(b, e);
  }
  EXPECT_FALSE(in.fail());
}

TEST(StreamFailure, PartialStringIsDiscarded) {
  // A count of 5,000 with 4,500 bytes behind it: the first chunk is read
  // before the end shows.
  std::string data = Bytes({0x88, 0x13, 0, 0}) + std::string(4500, 'z');
  RWbistream in(data.data(), data.size());
  std::string out = "keep";
  in.getString(out);
  EXPECT_TRUE(in.fail());
  EXPECT_TRUE(out.empty());
  // The portable form: a count past the quoted characters.
  std::istringstream text("9\n\"abcd\"");
  RWpistream pin(text);
  out = "keep";
  pin.getString(out);
  EXPECT_TRUE(pin.fail());
  EXPECT_TRUE(out.empty());
  // A string read on a failed stream is empty too.
  std::string good = Bytes({2, 0, 0, 0, 'o', 'k'});
  RWbistream failed(good.data(), good.size());
  failed.setstate(RWvios::failbit);
  out = "keep";
  failed.getString(out);
  EXPECT_TRUE(out.empty());
}

TEST(StreamFailure, WritesAfterAFailureDoNothing) {
  // Refuses the first write and takes every later one: only a sticky state
  // keeps the later writes out.
  struct FlakyBuf : std::streambuf {
    std::string got;
    int writes = 0;
    std::streamsize xsputn(const char* s, std::streamsize n) override {
      if (writes++ == 1) return 0;
      got.append(s, static_cast<size_t>(n));
      return n;
    }
    int_type overflow(int_type c) override {
      if (writes++ == 1) return traits_type::eof();
      got.push_back(traits_type::to_char_type(c));
      return c;
    }
  } flaky;
  std::ostream sink(&flaky);
  RWbostream out(sink);
  out.put(int16_t{0x0201});
  out.put(int32_t{0x06050403});  // refused: the stream turns bad
  EXPECT_TRUE(out.fail());
  sink.clear();  // the stream's own state must keep it silent, not the ostream's
  out.put('x');
  out.put(true);
  out.put(uint64_t{7});
  out.putString("abc", 3);
  out.put("de", 2);
  out.flush();
  EXPECT_TRUE(out.fail());
  EXPECT_EQ(flaky.got, Bytes({1, 2}));
}

// A collectable holding one optional child, for nesting.
class NestBox : public RWCollectable {
 public:
  static constexpr RWClassID kId = 0xF3A1;
  static RWCollectable* Create() { return new NestBox(); }
  static void Register() { RWFactory::Instance().AddFunction(&Create, kId, "NestBox"); }

  RWCollectable* NewSpecies() const override { return new NestBox(); }
  RWClassID IsA() const override { return kId; }
  void SaveToStream(RWvostream& s) const override { RWWriteObject(s, fChild.get()); }
  void RestoreFromStream(RWvistream& s) override { fChild.reset(RWReadObject(s)); }
  void SaveToFile(RWFile& f) const override { RWWriteObject(f, fChild.get()); }
  void RestoreFromFile(RWFile& f) override { fChild.reset(RWReadObject(f)); }

  std::unique_ptr<RWCollectable> fChild;
};

std::unique_ptr<NestBox> Chain(int depth) {
  auto root = std::make_unique<NestBox>();
  NestBox* at = root.get();
  for (int i = 1; i < depth; ++i) {
    at->fChild = std::make_unique<NestBox>();
    at = static_cast<NestBox*>(at->fChild.get());
  }
  return root;
}

int DepthOf(const RWCollectable* obj) {
  int depth = 0;
  for (; obj; obj = static_cast<const NestBox*>(obj)->fChild.get()) ++depth;
  return depth;
}

// Deleting a long chain from the top would recurse; unlink it level by level.
void Drop(std::unique_ptr<RWCollectable> obj) {
  while (obj) {
    std::unique_ptr<RWCollectable> next = std::move(static_cast<NestBox*>(obj.get())->fChild);
    obj = std::move(next);
  }
}

TEST(StreamFailure, NestingLimitIsTwoHundredFiftySix) {
  NestBox::Register();
  for (int depth : {255, 256, 257}) {
    std::unique_ptr<NestBox> chain = Chain(depth);
    RWbostream out;
    RWWriteObject(out, chain.get());
    ASSERT_FALSE(out.fail());
    const std::string bytes = out.Bytes();
    RWbistream in(bytes.data(), bytes.size());
    std::unique_ptr<RWCollectable> back(RWReadObject(in));
    if (depth <= kRWMaxNesting) {
      EXPECT_FALSE(in.fail()) << depth;
      EXPECT_EQ(DepthOf(back.get()), depth);
      // The whole input was used: nothing stopped early.
      EXPECT_EQ(in.get(), -1);
    } else {
      EXPECT_TRUE(in.fail()) << depth;
      EXPECT_EQ(back, nullptr) << depth;
    }
    Drop(std::move(back));

    RWFile file;
    RWWriteObject(file, chain.get());
    file.SeekToBegin();
    std::unique_ptr<RWCollectable> fromFile(RWReadObject(file));
    EXPECT_EQ(file.Error(), depth > kRWMaxNesting) << depth;
    EXPECT_EQ(DepthOf(fromFile.get()), depth <= kRWMaxNesting ? depth : 0) << depth;
    Drop(std::move(fromFile));
    Drop(std::move(chain));
  }
}

}  // namespace

namespace {

// A collectable that reads two references and keeps only a copy of the
// first: the object it read is destroyed before the restore ends.
constexpr RWClassID kKeepsACopyID = 4090;
class KeepsACopy : public RWCollectable {
 public:
  RWClassID IsA() const override { return kKeepsACopyID; }
  void RestoreFromStream(RWvistream& s) override {
    bool fresh = false;
    RWCollectable* first = RWReadObject(s, &fresh);
    if (fresh) delete first;
    second = RWReadObject(s);
  }
  RWCollectable* second = nullptr;
};

}  // namespace

TEST(ReadTable, AReferenceToAnObjectDestroyedDuringTheRestoreIsABadReference) {
  RWFactory::Instance().AddFunction([]() -> RWCollectable* { return new KeepsACopy(); },
                                    kKeepsACopyID, "KeepsACopy");
  // ':' 4090 '{'  then a plain collectable (number 2) and '@' 2 for it.
  const std::string bytes{':', '\xFA', '\x0F', '{',  ':',  '\x07', '\x80', '{',
                          '}', '@',    '\x02', '\0', '\0', '\0',   '}'};
  RWbistream in(bytes.data(), bytes.size());
  try {
    std::unique_ptr<RWCollectable> read(RWReadObject(in));
    ADD_FAILURE() << "the dangling reference was answered";
  } catch (const RWPersistErr& e) {
    EXPECT_EQ(e.GetKind(), RWPersistErr::kBadReference);
  }
}
