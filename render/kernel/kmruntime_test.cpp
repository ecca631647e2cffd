/*
 * Exercises the kernel runtime over an engine whose pool can be measured and told to fail. The
 * fixture resets that engine, hooks the trace and starts the runtime, then takes this down again
 * after the test body, so that messages and live bytes belong to one test. The tests drive the
 * allocator, the exit table, the unit locks and the reserve handler, and judge them by pool bytes,
 * counters and exact trace lines. The counters survive a restart, so they are compared with a
 * snapshot taken earlier in the same test.
 */
#include "render/kernel/kmruntime.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "framework/object/persist/unitlock.h"
#include "platform/ddi/ddistate.h"
#include "render/kernel/kminit.h"
#include "render/kernel/kmreserve.h"
#include "render/kernel/kosfactry.h"

namespace {

// The listener is a plain function pointer and cannot carry the fixture, so the current test's
// trace is reached through this global. Null means that messages are dropped.
std::vector<std::string>* sTrace = nullptr;
void Listen(const char* text) {
  if (sTrace) sTrace->push_back(text);
}

// A started runtime whose trace the test reads.
class Runtime : public ::testing::Test {
 protected:
  // The trace is hooked before the start so that messages of the start itself are caught too.
  void SetUp() override {
    kvddi::ResetEngine();
    sTrace = &fTrace;
    SetRuntimeTraceListener(&Listen);
    StartKernelRuntime();
  }
  // The runtime stops while the trace is still hooked, because a stop writes its report there. The
  // hook must be gone before fTrace dies with the fixture, and the engine is reset last, once the
  // runtime no longer needs it.
  void TearDown() override {
    if (KernelRuntimeRunning()) StopKernelRuntime();
    SetRuntimeTraceListener(nullptr);
    sTrace = nullptr;
    kvddi::ResetEngine();
  }
  // Compares whole lines, so the expected text must include its tabs and its newline.
  bool Traced(const std::string& text) const {
    for (const std::string& line : fTrace)
      if (line == text) return true;
    return false;
  }
  std::vector<std::string> fTrace;
};

// A request of 0 bytes still gets a 4-byte user area. With the 32-byte header of a 64-bit host
// that makes 32 + 4 + 4 = 40 pool bytes, with the rear guard at user offset 4.
TEST_F(Runtime, BlocksCarryGuardsAroundTheUserArea) {
  uint64_t pool = kvddi::LiveBytes(kKernelPoolTag);
  MallocStatistics before = GetMallocStatistics();
  void* zero = km::malloc(0);
  ASSERT_NE(nullptr, zero);
  EXPECT_EQ(MallocBlockBytes(0), kvddi::LiveBytes(kKernelPoolTag) - pool);
  EXPECT_EQ(kMallocHeader + 4 + 4, MallocBlockBytes(0));
  const auto* header = static_cast<const uint8_t*>(zero) - kMallocHeader;
  uint32_t word;
  std::memcpy(&word, header, 4);
  EXPECT_EQ(kFrontGuard, word);
  // The size field follows the 4-byte front guard and keeps the size asked for, 0, not the 4 bytes
  // really reserved.
  std::memcpy(&word, header + 4, 4);
  EXPECT_EQ(0u, word);
  std::memcpy(&word, static_cast<const uint8_t*>(zero) + 4, 4);
  EXPECT_EQ(kRearGuard, word);
  EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(zero) % 16);
  MallocStatistics after = GetMallocStatistics();
  EXPECT_EQ(before.buckets[0] + 1, after.buckets[0]);
  km::free(zero);
  km::free(nullptr);
  // Two frees were called but the counter moves by one: freeing null is not counted.
  EXPECT_EQ(after.frees + 1, GetMallocStatistics().frees);
  EXPECT_EQ(pool, kvddi::LiveBytes(kKernelPoolTag));
}

// Buckets split at powers of two: below 16 is bucket 0, 16 to 31 is bucket 1, and so on up to
// bucket 17, which takes everything from 1M. The cases sit on both sides of the borders.
TEST_F(Runtime, SizesFallIntoTheirBuckets) {
  struct Case {
    uint32_t size;
    unsigned bucket;
  } cases[] = {{15, 0},   {16, 1},       {31, 1},       {32, 2},      {1023, 6},
               {1024, 7}, {1048575, 16}, {1048576, 17}, {3000000, 17}};
  for (const Case& c : cases) {
    MallocStatistics before = GetMallocStatistics();
    void* p = km::malloc(c.size);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(before.buckets[c.bucket] + 1, GetMallocStatistics().buckets[c.bucket]) << c.size;
    km::free(p);
    // A free takes the block out of its bucket again, so the buckets count live blocks and not
    // past requests.
    EXPECT_EQ(before.buckets[c.bucket], GetMallocStatistics().buckets[c.bucket]);
  }
}

TEST_F(Runtime, DamagedGuardsAreCountedAndAFrontDamagedBlockIsLeftAlone) {
  MallocStatistics before = GetMallocStatistics();
  auto* rear = static_cast<uint8_t*>(km::malloc(8));
  // The guard 0x55555555 loses its lowest byte on a little-endian host, hence the 55555500 in the
  // expected message. A block with only its rear guard damaged is reported.
  rear[8] = 0;  // the word after the user area
  km::free(rear);
  EXPECT_TRUE(Traced("\tRear Watchdog Altered!  55555500\n"));
  EXPECT_EQ(before.rearErrors + 1, GetMallocStatistics().rearErrors);

  uint64_t pool = kvddi::LiveBytes(kKernelPoolTag);
  auto* front = static_cast<uint8_t*>(km::malloc(8));
  // The header lies directly before the user area, so stepping back by its size reaches the first
  // guard byte.
  front[-int(kMallocHeader)] = 0;  // the front guard
  km::free(front);
  EXPECT_TRUE(Traced("\tFront Watchdog Altered!\n"));
  EXPECT_EQ(before.frontErrors + 1, GetMallocStatistics().frontErrors);
  // Neither unlinked nor freed: still in the pool and in the leak list.
  EXPECT_EQ(pool + MallocBlockBytes(8), kvddi::LiveBytes(kKernelPoolTag));
  fTrace.clear();
  DisplayMemoryLeaks();
  ASSERT_GE(fTrace.size(), 2u);
  EXPECT_EQ(0u, fTrace[1].find("--Leak 0: Address"));
  EXPECT_NE(std::string::npos, fTrace[1].find("Size 8\n"));
  // The block is repaired so that the pool can take it back.
  uint32_t guard = kFrontGuard;
  std::memcpy(front - kMallocHeader, &guard, 4);
  km::free(front);
}

// The snapshot is taken after the last allocation and free, so its figures are the ones the report
// prints.
TEST_F(Runtime, ReportFollowsTheFixedFormats) {
  void* a = km::malloc(20);
  void* b = km::malloc(5000);
  km::free(a);
  fTrace.clear();
  MallocStatistics s = GetMallocStatistics();
  MallocDebugReport();
  // The report has one more line once the total has wrapped. That line comes before the buckets,
  // so it moves the first of them from index 9 to 10.
  ASSERT_EQ(s.timesWrapped ? 34u : 33u, fTrace.size());
  EXPECT_EQ("   MallocDebugReport:  counts for malloc/free\n", fTrace[0]);
  char line[128];
  std::snprintf(line, sizeof line, "\tNumber of mallocs made:              %9lu\n",
                static_cast<unsigned long>(s.mallocs));
  EXPECT_EQ(line, fTrace[1]);
  std::snprintf(line, sizeof line, "\tMemory currently allocated:          %9lu\n",
                static_cast<unsigned long>(s.current));
  EXPECT_EQ(line, fTrace[3]);
  size_t bucket = s.timesWrapped ? 10 : 9;
  EXPECT_EQ("\n", fTrace[bucket - 1]);
  std::snprintf(line, sizeof line, "\t# mallocs of size <    16: %9lu\n",
                static_cast<unsigned long>(s.buckets[0]));
  EXPECT_EQ(line, fTrace[bucket]);
  std::snprintf(line, sizeof line, "\t# mallocs of size >=   4K: %9lu\n",
                static_cast<unsigned long>(s.buckets[9]));
  EXPECT_EQ(line, fTrace[bucket + 9]);
  std::snprintf(line, sizeof line, "\t# mallocs of size >= 1M  : %9lu\n",
                static_cast<unsigned long>(s.buckets[17]));
  EXPECT_EQ(line, fTrace[bucket + 17]);
  EXPECT_EQ("\tNOT Resetting counts!\n", fTrace.back());
  km::free(b);
}

TEST_F(Runtime, LeakListShowsTheNewestThousand) {
  std::vector<void*> blocks;
  for (int i = 0; i < 1500; ++i) blocks.push_back(km::malloc(static_cast<uint32_t>(i)));
  fTrace.clear();
  DisplayMemoryLeaks();
  ASSERT_EQ(1001u, fTrace.size());
  EXPECT_EQ(" Displaying memory leak data!\n", fTrace[0]);
  EXPECT_NE(std::string::npos, fTrace[1].find("Size 1499\n"));
  EXPECT_NE(std::string::npos, fTrace[1000].find("--Leak 999: "));
  EXPECT_NE(std::string::npos, fTrace[1000].find("Size 500\n"));
  // Freed out of order, the list stays whole.
  for (size_t i = 0; i < blocks.size(); i += 2) km::free(blocks[i]);
  // Freeing the even blocks first unlinks entries that have neighbours on both sides; the odd ones
  // then have to be found through the repaired links.
  for (size_t i = 1; i < blocks.size(); i += 2) km::free(blocks[i]);
  fTrace.clear();
  DisplayMemoryLeaks();
  EXPECT_EQ("Tail of linked memory list is NULL!\n", fTrace.back());
}

// Exit routines take no arguments, so they record their order through this pointer. It must point
// to a live vector until the stop has run them.
std::vector<int>* sOrder = nullptr;
// The number is a template argument because each routine needs its own address and can receive
// nothing at run time.
template <int N>
void Routine() {
  sOrder->push_back(N);
}

TEST_F(Runtime, ExitRoutinesRunLastFirstPastTheGrowth) {
  std::vector<int> order;
  sOrder = &order;
  size_t capacity = KernelExitCapacity();
  std::vector<KernelExitRoutine> routines;
  // Expands to Routine<0> up to Routine<39>. Forty entries are more than one step of 32, so the
  // table has to grow.
  [&]<int... I>(std::integer_sequence<int, I...>) { (routines.push_back(&Routine<I>), ...); }
  (std::make_integer_sequence<int, 40>());
  for (KernelExitRoutine r : routines) ASSERT_EQ(0, RegisterExitRoutine(r));
  EXPECT_GT(KernelExitCapacity(), capacity);
  EXPECT_EQ(0u, KernelExitCapacity() % 32);
  StopKernelRuntime();
  ASSERT_EQ(40u, order.size());
  // Routine 39 was registered last and runs first, so position i holds 39 - i.
  for (int i = 0; i < 40; ++i) EXPECT_EQ(39 - i, order[static_cast<size_t>(i)]);
  sOrder = nullptr;
}

TEST_F(Runtime, RegisteringFailsWhenThePoolCannotGrowTheTable) {
  // Within 33 registrations the array has to grow at least once.
  size_t capacity = KernelExitCapacity();
  // The second argument makes the failure last, from the first request on, until a call with 0
  // ends it.
  kvddi::FailAllocation(1, true);
  int failures = 0;
  for (int i = 0; i < 40; ++i) failures += RegisterExitRoutine(nullptr) == -1;
  kvddi::FailAllocation(0);
  EXPECT_GT(failures, 0);
  // A failed growth leaves the old table and its capacity in place.
  EXPECT_EQ(capacity, KernelExitCapacity());
}

// The two blocks are left allocated across the stop, so the leak list is not empty when it is
// written.
TEST_F(Runtime, StartsAgainAfterAStop) {
  void* survivor = km::malloc(24);
  void* older = km::malloc(8);
  StopKernelRuntime();
  StopKernelRuntime();  // a second stop does nothing
  EXPECT_FALSE(KernelRuntimeRunning());
  EXPECT_TRUE(Traced(" Displaying memory leak data!\n"));
  StartKernelRuntime();
  EXPECT_TRUE(KernelRuntimeRunning());
  void* p = km::malloc(64);
  EXPECT_NE(nullptr, p);
  km::free(p);
  // Blocks that outlived the stop are freed without touching the new list.
  km::free(older);
  km::free(survivor);
  fTrace.clear();
  DisplayMemoryLeaks();
  EXPECT_EQ("Tail of linked memory list is NULL!\n", fTrace.back());
  StopKernelRuntime();
  StartKernelRuntime();
}

// The lock is static because the runtime refers to it until the stop, beyond any single holder.
TEST_F(Runtime, UnitLocksBecomeEngineSemaphoresMadeOnce) {
  static constinit GUnitLock lock;
  // The counter is atomic so that two threads inside at once would be seen as 2. The maximum may
  // be a plain int, since it is written only under the lock.
  std::atomic<int> inside{0};
  int most = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        GUnitLock::Holder hold(lock);
        int now = ++inside;
        most = std::max(most, now);
        --inside;
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(1, most);
  StopKernelRuntime();  // deletes the semaphore; the mutex serves again
  GUnitLock::Holder hold(lock);
}

TEST_F(Runtime, OperatorNewGivesUpAfterBoundedRetries) {
  // The handler is a lambda without captures, as a function pointer requires, so its counter must
  // be static. It is zeroed for repeated runs in one process.
  static int calls = 0;
  calls = 0;
  KernelNewHandler old = SetNewHandler([] { ++calls; });
  kvddi::FailAllocation(1, true);
  EXPECT_EQ(nullptr, KernelOperatorNew(100));
  kvddi::FailAllocation(0);
  EXPECT_EQ(kNewHandlerRetries, calls);
  SetNewHandler(old);
  // The size is one more than 32 bits can hold. Cut down to 32 bits it would become a request of 0
  // bytes, which succeeds, so null shows that it was refused.
  EXPECT_EQ(nullptr, KernelOperatorNew(0x100000000ull));  // no handler: no retry
}

// The factory is created first, because installing the handler without one makes no reserve.
TEST_F(Runtime, ReserveIsGivenBackAndRemadeWhenThePoolFails) {
  EXPECT_NE(nullptr, CreateKernelOSFactory());
  km::InstallReserveNewHandler(1024);
  const void* reserve = km::ReserveBlock();
  ASSERT_NE(nullptr, reserve);
  EXPECT_EQ(1024u, km::ReserveSize());
  // The first pool request fails; the handler frees the reserve and makes
  // a new one, and the retried request succeeds.
  kvddi::FailAllocation(1);
  void* p = KernelOperatorNew(200);
  EXPECT_NE(nullptr, p);
  EXPECT_NE(nullptr, km::ReserveBlock());
  KernelOperatorDelete(p);

  // With every request failing: code 101 once, a bounded wait, then null.
  kvddi::FailAllocation(1, true);
  EXPECT_EQ(nullptr, KernelOperatorNew(200));
  kvddi::FailAllocation(0);
  // The handler gave the reserve up and could not make another one, so none is left until the next
  // install.
  EXPECT_EQ(nullptr, km::ReserveBlock());
  km::InstallReserveNewHandler(0);
  EXPECT_NE(nullptr, km::ReserveBlock());
  km::RemoveReserveNewHandler();
  EXPECT_EQ(nullptr, km::ReserveBlock());
}

// The factory may be left over from an earlier test, so it is destroyed explicitly.
TEST_F(Runtime, ReserveWithoutAFactoryDoesNothing) {
  DestroyOSFactory();
  km::InstallReserveNewHandler(1024);
  EXPECT_EQ(nullptr, km::ReserveBlock());
}

}  // namespace
