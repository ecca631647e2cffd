// A record file that a failed or half-done write interrupted never reopens
// as silently wrong records; composites on two threads stay whole.
#include <gtest/gtest.h>

#include <thread>

#include "framework/object/persist/ondisk.h"
#include "platform/rw/filemgr.h"
#include "testing/recordfiletest.h"

namespace {

using OnDiskCrash = RecordFileTest;

// Ten children, the fourth a composite of three, stored and unloaded; then
// three taken, one replaced, unloaded again. Answers the contents after
// each Unload that reported no error (empty otherwise).
struct Scenario {
  std::string afterFirst;
  std::string afterSecond;
};

// Each contents string is read back through DescribeChildren, which reopens the file just
// unloaded, so it shows what reached the file and not what was in memory. The three takes by class
// remove leaves 0, 1 and 2. The composite in the fourth place is of another class and stays, and
// the leaf under key 7 then changes its value to 77.
Scenario RunScenario(const RWCString& name) {
  Scenario s;
  MPersistentCompositeOnDisk disk(name, 0, nullptr);
  for (int32_t i = 0; i < 10; ++i) {
    if (i == 3) {
      disk.AddCounted(GCountedPtr(CompositeOf({100, 101, 102})));
    } else {
      disk.AddCounted(GCountedPtr(new TestLeaf(static_cast<uint32_t>(i), i)));
    }
  }
  disk.Unload();
  if (!disk.HasError()) s.afterFirst = DescribeChildren(&disk);
  const RWClassID leaf = kTestLeafID;
  for (int i = 0; i < 3; ++i) disk.FindCountedByClass(&leaf);
  const uint32_t key7 = 7;
  disk.ReplaceCountedByKey(&key7, GCountedPtr(new TestLeaf(7, 77)));
  disk.Unload();
  if (!disk.HasError()) s.afterSecond = DescribeChildren(&disk);
  disk.Unload();
  return s;
}

TEST_F(OnDiskCrash, EveryInterruptedWriteReopensAsDamagedOrAsTheLastUnload) {
  const uint64_t before = RWFile::DiskWrites();
  const Scenario clean = RunScenario(Name("clean.rec"));
  // RunScenario's composite is destroyed by now, so the difference covers its closing writes as
  // well. It bounds the sweep below, which fails each write of the same scenario in turn.
  const uint64_t writes = RWFile::DiskWrites() - before;
  EXPECT_EQ(clean.afterFirst, "0 1 2 [100 101 102] 4 5 6 7 8 9");
  EXPECT_EQ(clean.afterSecond, "[100 101 102] 4 5 6 77 8 9");
  ASSERT_GT(writes, 10u);

  int damaged = 0, intact = 0;
  for (uint64_t n = 1; n <= writes; ++n) {
    for (bool partial : {false, true}) {
      SCOPED_TRACE(testing::Message() << "write " << n << (partial ? " half" : " failed"));
      RWCString name = Name("sweep" + std::to_string(n) + (partial ? "h" : "f") + ".rec");
      RWFile::FailNthWrite(n, partial);
      const Scenario run = RunScenario(name);
      // Cleared before the file is opened again, so that a failure still pending cannot hit the
      // check itself.
      RWFile::FailNthWrite(0);
      // What the last Unload that reported no error left (nothing when none did).
      const std::string last = !run.afterSecond.empty() ? run.afterSecond : run.afterFirst;
      MPersistentCompositeOnDisk fresh(name, 0, nullptr);
      if (fresh.HasError()) {
        ++damaged;
        EXPECT_EQ(fresh.Count(), 0u);
        const RWClassID leaf = kTestLeafID;
        EXPECT_FALSE(fresh.MatchClassCounted(&leaf));
      } else {
        ++intact;
        std::string now = DescribeChildren(&fresh);
        EXPECT_EQ(now, last);
        EXPECT_FALSE(fresh.HasError());
      }
      // Closes the file before it is removed.
      fresh.Unload();
      RWFileManager::Remove(name.data());
    }
  }
  // Without a damaged outcome the sweep would not show that the failures reached the file.
  EXPECT_GT(damaged, 0);
}

// Each thread gets its own key range, 0 to 199 or 1000 to 1199, so a take by key cannot pick up
// the other thread's leaf. The counter belongs to one thread and is read after the join.
void StoreAndTake(MPersistentCompositeOnDisk* disk, uint32_t base, int* taken) {
  for (uint32_t i = 0; i < 200; ++i) disk->AddCounted(GCountedPtr(new TestLeaf(base + i, 1)));
  for (uint32_t i = 0; i < 200; ++i) {
    const uint32_t key = base + i;
    if (disk->FindCountedByKey(&key)) ++*taken;
  }
}

TEST_F(OnDiskCrash, TwoThreadsOnTwoFilesAndOnOne) {
  {
    MPersistentCompositeOnDisk a(Name("a.rec"), 1, nullptr);
    MPersistentCompositeOnDisk b(Name("b.rec"), 1, nullptr);
    int ta = 0, tb = 0;
    std::thread one(StoreAndTake, &a, 0, &ta);
    std::thread two(StoreAndTake, &b, 1000, &tb);
    one.join();
    two.join();
    EXPECT_EQ(ta, 200);
    EXPECT_EQ(tb, 200);
  }
  RWCString shared = Name("shared.rec");
  // Both composites share one implementation here, so the threads change the same index and tree.
  MPersistentCompositeOnDisk a(shared, 1, nullptr);
  MPersistentCompositeOnDisk b(shared, 1, nullptr);
  int ta = 0, tb = 0;
  std::thread one(StoreAndTake, &a, 0, &ta);
  std::thread two(StoreAndTake, &b, 1000, &tb);
  one.join();
  two.join();
  EXPECT_EQ(ta + tb, 400);
  EXPECT_EQ(a.Count(), 0u);
  EXPECT_FALSE(a.HasError());
}

}  // namespace
