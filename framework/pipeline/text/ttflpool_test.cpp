// The reader pool: use counts of handles and entries, finds by generation,
// the settling of restored readers, job saves, and concurrent use.
#include "framework/pipeline/text/ttflpool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <thread>

#include "framework/object/os/unicode.h"
#include "framework/pipeline/text/fontcache.h"
#include "framework/pipeline/text/tabledata.h"
#include "framework/pipeline/text/ttftfile.h"
#include "platform/rw/bstream.h"
#include "platform/rw/collect.h"
#include "platform/rw/factory.h"
#include "platform/rw/rwfile.h"
#include "testing/sfntbuilder.h"
#include "testing/ttfsource.h"

using namespace ttftest;

namespace {

class PoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FontTestFactory::Install();
    RegisterTestReader();
  }
  void TearDown() override {
    DestroyCodePageConverter();
    DestroyOSFactory();
  }
  // A reader that has read its glyph count and the first glyphs.
  TestTTFontReader* Used(uint32_t identity, uint16_t glyphs) {
    auto* reader = new TestTTFontReader(identity);
    uint16_t count = 0;
    reader->GetGlyphCount(&fFont, &count);
    for (uint16_t g = 0; g < glyphs; ++g) {
      std::unique_ptr<GTableData> data;
      reader->GetGlyphData(&fFont, 1, g, &data);
    }
    return reader;
  }
  // The saved pool part of the job.
  RWFile Saved(GTTFontFilePool& pool, uint32_t jobId) {
    RWFile file;
    EXPECT_EQ(1, pool.SaveJob(file, jobId));
    file.SeekToBegin();
    return RWFile(file.MemoryContents().data(), file.MemoryContents().size());
  }
  static uint32_t CountIn(const RWFile& file) {
    const std::string& b = file.MemoryContents();
    return b.size() < 4 ? 0xFFFFFFFF
                        : uint32_t(uint8_t(b[0])) | uint32_t(uint8_t(b[1])) << 8 |
                              uint32_t(uint8_t(b[2])) << 16 | uint32_t(uint8_t(b[3])) << 24;
  }
  TTFontBytes fFont{TinyFont().Build()};
};

// Runs a pool operation on a thread of its own: one that waits for itself
// ends the run instead of hanging it.
template <class F>
int32_t ReturnsWithin(F run) {
  auto task = std::make_shared<std::packaged_task<int32_t()>>(run);
  std::future<int32_t> answer = task->get_future();
  std::thread([task] { (*task)(); }).detach();
  if (answer.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    std::fprintf(stderr, "the pool's restore did not return: it waits for its own lock\n");
    std::_Exit(1);
  }
  return answer.get();
}

// A pool's stream part whose one reader holds, where its table cache
// belongs, a handle naming a reader of the same identity: the handle's
// restore asks the process's pool for that reader.
std::string ReaderHoldingAHandle(uint32_t identity) {
  GTTFontFilePool saving;
  // A reader that read nothing: its parts end with its two null caches.
  auto handle = saving.MakeHandle(new TestTTFontReader(identity));
  handle->MarkUsed(1);
  RWbostream pool;
  EXPECT_EQ(1, saving.SaveJob(pool, 1));
  RWbostream none;
  RWWriteObject(none, nullptr);
  const std::string tail = none.Bytes() + none.Bytes() + "}";
  std::string bytes = pool.Bytes();
  if (bytes.size() < tail.size() ||
      bytes.compare(bytes.size() - tail.size(), tail.size(), tail) != 0) {
    ADD_FAILURE() << "the reader's part does not end with its two null caches";
    return {};
  }
  RWbostream nested;
  RWWriteObject(nested, handle.get());
  bytes.resize(bytes.size() - tail.size());
  return bytes + nested.Bytes() + none.Bytes() + "}";
}

// A reader whose restore asks the pool whether it holds kProbed, once from
// the restoring thread and once from another thread.
class ProbingReader : public TestTTFontReader {
 public:
  static constexpr RWClassID kId = 9871;
  static constexpr uint32_t kProbed = 70;
  static void Register() {
    static const bool done = [] {
      RWFactory::Instance().AddFunction([]() -> RWCollectable* { return new ProbingReader(); }, kId,
                                        "ProbingReader");
      return true;
    }();
    (void)done;
  }
  ProbingReader() = default;
  explicit ProbingReader(uint32_t identity) : TestTTFontReader(identity) {}
  ProbingReader(const ProbingReader& other) = default;
  ProbingReader* NewSpecies() const override { return new ProbingReader(); }
  ProbingReader* Copy() const override { return new ProbingReader(*this); }
  RWClassID IsA() const override { return kId; }
  bool IsKindOf(RWClassID id) const override { return id == kId || TestTTFontReader::IsKindOf(id); }
  void RestoreFromStream(RWvistream& s) override {
    sameThread = pool->Contains(kProbed);
    otherThread = std::async(std::launch::async, [] { return pool->Contains(kProbed); });
    otherWaited =
        otherThread.wait_for(std::chrono::milliseconds(200)) == std::future_status::timeout;
    TestTTFontReader::RestoreFromStream(s);
  }

  static inline GTTFontFilePool* pool = nullptr;
  static inline int32_t sameThread = -1;
  static inline std::future<int32_t> otherThread;
  static inline bool otherWaited = false;
};

TEST_F(PoolTest, UseCountsOfTwoHandlesAndThePoolsEntry) {
  GTTFontFilePool pool;
  auto* reader = new TestTTFontReader(1);
  auto first = pool.MakeHandle(reader);
  auto second = pool.MakeHandle(reader);
  first->MarkUsed(10);
  EXPECT_EQ(1u, pool.ReaderCount());
  pool.AddEntry(std::make_unique<GTTFontPoolEntry>(reader));
  EXPECT_EQ(3u, reader->GetUseCount());
  first.reset();
  EXPECT_EQ(2u, reader->GetUseCount());
  EXPECT_EQ(1u, pool.EntryCount());
  second.reset();
  EXPECT_EQ(1u, reader->GetUseCount());
  EXPECT_EQ(0u, pool.EntryCount());  // the entry goes with the last handle
  EXPECT_TRUE(pool.Contains(1));
  // Nobody holds it: the release of any job destroys it.
  const int destroyed = TestTTFontReader::destroyed;
  pool.ReleaseJob(99);
  EXPECT_FALSE(pool.Contains(1));
  EXPECT_EQ(destroyed + 1, TestTTFontReader::destroyed);
}

TEST_F(PoolTest, TheLastHandleOfAnUnpooledReaderDestroysIt) {
  GTTFontFilePool pool;
  const int destroyed = TestTTFontReader::destroyed;
  auto handle = pool.MakeHandle(new TestTTFontReader(1));
  EXPECT_EQ(1u, handle->GetReader()->GetUseCount());
  handle.reset();
  EXPECT_EQ(destroyed + 1, TestTTFontReader::destroyed);
}

TEST_F(PoolTest, UseCountsArePinnedAtTheirLimitsInsteadOfWrapping) {
  TestTTFontReader reader(1);
  reader.SetUseCount(0xFFFFFFFF);
  reader.TakeUse();
  EXPECT_EQ(0xFFFFFFFFu, reader.GetUseCount());
  EXPECT_EQ(0xFFFFFFFFu, reader.GiveUse());  // a pinned reader is never freed by its count
  reader.SetUseCount(0);
  EXPECT_EQ(0u, reader.GiveUse());
  reader.SetUseCount(0xFFFF);  // past what a 16-bit count could hold
  reader.TakeUse();
  EXPECT_EQ(0x10000u, reader.GetUseCount());
}

TEST_F(PoolTest, FindTakesAUseOnlyForAGenerationAtLeastTheOneAsked) {
  GTTFontFilePool pool;
  TestTTFontReader* reader = Used(5, 2);
  const uint32_t generation = reader->GetGeneration();
  ASSERT_EQ(1, pool.Add(reader));
  EXPECT_EQ(0, pool.Add(reader));  // already pooled: no second use
  EXPECT_EQ(1u, reader->GetUseCount());
  EXPECT_EQ(nullptr, pool.Find(5, generation + 1));
  EXPECT_EQ(1u, reader->GetUseCount());
  EXPECT_EQ(nullptr, pool.Find(6, 0));
  EXPECT_EQ(reader, pool.Find(5, generation));
  EXPECT_EQ(2u, reader->GetUseCount());
  pool.Release(reader);
  EXPECT_EQ(1u, reader->GetUseCount());
}

TEST_F(PoolTest, DiscardAndReleaseAllKeepReadersThatHandlesStillUse) {
  GTTFontFilePool pool;
  auto* kept = new TestTTFontReader(1);
  auto handle = pool.MakeHandle(kept);
  handle->MarkUsed(3);
  pool.Add(new TestTTFontReader(2));
  pool.Add(new TestTTFontReader(4));
  const int destroyed = TestTTFontReader::destroyed;
  EXPECT_EQ(1, pool.Discard(2));
  EXPECT_EQ(0, pool.Discard(2));
  EXPECT_EQ(destroyed + 1, TestTTFontReader::destroyed);
  pool.ReleaseAll();
  EXPECT_EQ(destroyed + 2, TestTTFontReader::destroyed);  // 4; 1 has its handle
  EXPECT_EQ(0u, pool.ReaderCount());
  EXPECT_EQ(1u, kept->GetUseCount());
  GTTFontReader* removed = nullptr;
  pool.Add(kept);
  removed = pool.Remove(1);
  EXPECT_EQ(kept, removed);
  EXPECT_EQ(2u, kept->GetUseCount());  // the pool's use passed to the caller
  kept->GiveUse();
  EXPECT_EQ(0u, pool.NextId());
  EXPECT_EQ(1u, pool.NextId());
  pool.Reset();
  EXPECT_EQ(0u, pool.NextId());
}

TEST_F(PoolTest, AJobSavesTheReadersItUsedOnceAndASecondSaveWritesNone) {
  GTTFontFilePool pool;
  auto a = pool.MakeHandle(new TestTTFontReader(1));
  auto b = pool.MakeHandle(new TestTTFontReader(2));
  auto c = pool.MakeHandle(new TestTTFontReader(3));
  a->MarkUsed(7);
  b->MarkUsed(7);
  b->MarkUsed(7);
  c->MarkUsed(8);
  EXPECT_EQ(2u, CountIn(Saved(pool, 7)));
  EXPECT_EQ(0u, CountIn(Saved(pool, 7)));
  EXPECT_EQ(1u, CountIn(Saved(pool, 8)));
  EXPECT_EQ(0u, CountIn(Saved(pool, 9)));  // a job that used no font
  a->MarkUsed(7);
  EXPECT_EQ(1u, CountIn(Saved(pool, 7)));
  EXPECT_FALSE(a->GetReader()->IsLocked());
}

TEST_F(PoolTest, ASpoolFileReadIntoASecondPoolGivesEqualReaders) {
  GTTFontFilePool first;
  auto handle = first.MakeHandle(Used(11, 3));
  handle->MarkUsed(7);
  auto other = first.MakeHandle(Used(12, 1));
  other->MarkUsed(7);
  RWFile file = Saved(first, 7);
  GTTFontFilePool second;
  ASSERT_EQ(1, second.RestoreJob(file));
  ASSERT_EQ(2u, second.ReaderCount());
  GTTFontReader* restored = second.Find(11, handle->GetReader()->GetGeneration());
  ASSERT_TRUE(restored);
  EXPECT_TRUE(restored->IsEqualTo(handle->GetReader()));
  EXPECT_EQ(handle->GetReader()->GetGeneration(), restored->GetGeneration());
  EXPECT_EQ(2u, restored->GetUseCount());  // the pool's and ours
  EXPECT_EQ(0u, restored->HolderCount());  // a plain restore records no holder
  second.Release(restored);
  // The restored reader serves glyphs from its caches.
  std::unique_ptr<GTableData> data;
  auto again = second.MakeHandle(restored);
  EXPECT_EQ(24u, again->GetGlyphData(nullptr, 1, 2, &data));
}

TEST_F(PoolTest, RestoredReadersReplaceMergeOrAreDiscarded) {
  struct Case {
    const char* name;
    uint16_t pooledGlyphs;  // the pooled reader's generation grows with them
    bool pooledHasHandle;
    bool replaced;
    bool merged;
  };
  const Case cases[] = {
      {"newer restored, pooled unused: replaces", 0, false, true, false},
      {"newer restored, pooled in use: merged into it", 0, true, false, true},
      {"older restored: discarded", 5, false, false, false},
      {"equal generation: discarded", 3, false, false, false},
  };
  for (const Case& c : cases) {
    GTTFontFilePool saving;
    auto saved = saving.MakeHandle(Used(20, 3));
    saved->MarkUsed(1);
    RWFile file = Saved(saving, 1);
    GTTFontFilePool pool;
    TestTTFontReader* pooled = Used(20, c.pooledGlyphs);
    pool.Add(pooled);
    std::unique_ptr<GTTFontFile> handle;
    if (c.pooledHasHandle) handle = pool.MakeHandle(pooled);
    const uint32_t before = pooled->GetGeneration();
    ASSERT_EQ(1, pool.RestoreJob(file)) << c.name;
    ASSERT_EQ(1u, pool.ReaderCount()) << c.name;
    GTTFontReader* now = pool.Find(20, 0);
    EXPECT_EQ(c.replaced, now != pooled) << c.name;
    EXPECT_EQ(c.replaced || c.merged ? saved->GetReader()->GetGeneration() : before,
              now->GetGeneration())
        << c.name;
    if (c.merged) {
      EXPECT_TRUE(pooled->FindCachedGlyph(2)) << c.name;  // the restored reader's glyph
    }
    pool.Release(now);
  }
}

TEST_F(PoolTest, FileIdRestoreRecordsTheJobAsHolderUntilItsRelease) {
  GTTFontFilePool saving;
  auto saved = saving.MakeHandle(Used(30, 1));
  saved->MarkUsed(4);
  const std::string path = ::testing::TempDir() + "pool_file_id.fnt";
  RWWString name;
  ToWideString(path.c_str(), name);
  ASSERT_EQ(1, saving.SaveJobToFileId(name.data(), 4));
  GTTFontFilePool pool;
  ASSERT_EQ(1, pool.RestoreJobFromFileId(name.data(), 6));
  GTTFontReader* reader = pool.Find(30, 0);
  ASSERT_TRUE(reader);
  EXPECT_EQ(1u, reader->HolderCount());
  pool.Release(reader);
  pool.ReleaseJob(5);  // another job: still held
  EXPECT_TRUE(pool.Contains(30));
  pool.ReleaseJob(6);
  EXPECT_FALSE(pool.Contains(30));
  EXPECT_EQ(0, pool.RestoreJobFromFileId(u"/nonexistent/folder/none.fnt", 6));
  std::remove(path.c_str());
}

TEST_F(PoolTest, RestoresRefuseWhatIsNotAReader) {
  // A reader's place holding a table cache, a count beyond the file, and a
  // file cut inside its reader.
  GTTFontFilePool saving;
  auto saved = saving.MakeHandle(Used(40, 2));
  saved->MarkUsed(1);
  const std::string good = Saved(saving, 1).MemoryContents();
  RWFile foreign;
  foreign.Write(uint32_t{1});
  foreign.Write(uint32_t{40});
  GTTTableCache cache;
  RWWriteObject(foreign, &cache);
  std::string huge = good;
  huge[3] = 0x7F;
  const std::string inputs[] = {foreign.MemoryContents(), huge, good.substr(0, good.size() - 9),
                                good.substr(0, 6)};
  for (const std::string& bytes : inputs) {
    RWFile file(bytes.data(), bytes.size());
    GTTFontFilePool pool;
    EXPECT_EQ(0, pool.RestoreJob(file));
    EXPECT_EQ(0u, pool.ReaderCount());
  }
}

TEST_F(PoolTest, AHandleInsideAReaderOfThePoolsOwnRestoreFindsNoReaderInsteadOfWaiting) {
  RegisterTrueTypeClasses();
  const std::string bytes = ReaderHoldingAHandle(60);
  ASSERT_FALSE(bytes.empty());
  InstallTTFontFilePool(std::make_unique<GTTFontFilePool>());
  GTTFontFilePool& pool = *GetTTFontFilePool();
  TestTTFontReader* pooled = Used(60, 0);  // what the handle names
  ASSERT_EQ(1, pool.Add(pooled));
  const int32_t done = ReturnsWithin([&] {
    RWbistream in(bytes.data(), bytes.size());
    return pool.RestoreJob(in);
  });
  // The handle restores without a reader, and the reader refuses it where
  // its table cache belongs.
  EXPECT_EQ(0, done);
  EXPECT_EQ(1u, pool.ReaderCount());
  EXPECT_EQ(1u, pooled->GetUseCount());  // the handle took no use of it
  // After the restore the pool answers on that thread again.
  EXPECT_EQ(pooled, pool.Find(60, 0));
  pool.Release(pooled);
  DestroyTTFontFilePool();
}

TEST_F(PoolTest, OnlyTheRestoringThreadGoesWithoutThePoolsLockDuringItsRestore) {
  ProbingReader::Register();
  GTTFontFilePool saving;
  auto handle = saving.MakeHandle(new ProbingReader(71));
  handle->MarkUsed(1);
  RWbostream out;
  ASSERT_EQ(1, saving.SaveJob(out, 1));
  GTTFontFilePool pool;
  ASSERT_EQ(1, pool.Add(new TestTTFontReader(ProbingReader::kProbed)));
  ProbingReader::pool = &pool;
  const std::string bytes = out.Bytes();
  EXPECT_EQ(1, ReturnsWithin([&] {
              RWbistream in(bytes.data(), bytes.size());
              return pool.RestoreJob(in);
            }));
  EXPECT_EQ(0, ProbingReader::sameThread);  // answered at once, as without the lock
  EXPECT_TRUE(ProbingReader::otherWaited);  // another thread waits for the restore
  EXPECT_EQ(1, ProbingReader::otherThread.get());
  EXPECT_EQ(2u, pool.ReaderCount());
  ProbingReader::pool = nullptr;
}

TEST_F(PoolTest, TwoThreadsReadOneFontWhileAThirdSavesIt) {
  GTTFontFilePool pool;
  TTFontBytes dejavu = TTFontBytes::FromFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  ASSERT_TRUE(dejavu.IsOpen());
  auto* reader = new TestTTFontReader(50);
  auto one = pool.MakeHandle(reader);
  auto two = pool.MakeHandle(reader);
  one->MarkUsed(1);
  auto reading = [&](GTTFontFile* handle, uint16_t from) {
    for (uint16_t c = from; c < from + 400; ++c) {
      const uint16_t glyph = handle->GetGlyphIndex(&dejavu, 0, c, kCodeUnicode);
      GGlyphRequest request;
      request.font = &dejavu;
      request.glyph = glyph;
      handle->LoadGlyph(request);
      int16_t a, b;
      handle->GetHorizontalMetrics(&dejavu, glyph, &a, &b);
    }
  };
  std::thread first(reading, one.get(), 0x20);
  std::thread second(reading, two.get(), 0x100);
  std::thread saver([&] {
    for (int i = 0; i < 20; ++i) {
      one->MarkUsed(1);
      RWFile file;
      EXPECT_EQ(1, pool.SaveJob(file, 1));
    }
  });
  first.join();
  second.join();
  saver.join();
  std::unique_ptr<GTableData> data;
  EXPECT_GT(one->GetGlyphData(&dejavu, 1, 36, &data), 0u);
  EXPECT_EQ(3u, reader->GetUseCount());
}

}  // namespace
