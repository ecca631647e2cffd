// The bus manager's queue on the manual clock: limits, abandoned copies,
// failures, stopping, and the answers copied back.
#include "toolbox/bus/busmanager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "platform/win32/base/kernel.h"
#include "platform/win32/thread/clock.h"
#include "platform/win32/thread/synch.h"
#include "toolbox/bus/iochannel.h"

namespace {

// A channel whose requests wait for a gate (when one is set) and then
// succeed, except those whose first byte is listed as failing.
class GatedChannel : public CIOChannel {
 public:
  // The time-out is what Enqueue reads through GetTimeout as the submitter's wait; 0 makes the
  // submitter give up at once and leave its copy in the queue.
  explicit GatedChannel(DWORD timeout = kTimeout) : CIOChannel("USB001"), fTimeout(timeout) {}
  int Transact(CIORequest* request) override {
    // Counted before the gate, so a count of 1 tells a test that the worker has taken the request
    // and may be held there.
    ++fRuns;
    if (fGate) WaitForSingleObject(fGate, INFINITE);
    // Read before the flip below, so that fFailing is matched against the byte that was sent.
    const uint8_t first = request->Length() > 0 ? request->Data()[0] : 0;
    // Changes the queued copy in place; the caller sees it only after the answer is copied back.
    // For example 0x0F becomes 0xF0.
    if (request->Length() > 0) request->Data()[0] ^= 0xFF;  // the answer
    for (uint8_t failing : fFailing)
      if (first == failing) return 0;
    return 1;
  }
  int ReadStatus(char*, uint32_t, uint32_t*, const char*) override { return 0; }
  DWORD GetTimeout() override { return fTimeout; }

  DWORD fTimeout;
  // Borrowed from the fixture, which closes it.
  HANDLE fGate = nullptr;
  std::vector<uint8_t> fFailing;
  std::atomic<int> fRuns{0};
};

// One submitter on a thread of the layer, so that the clock waits for it.
struct Submitter {
  Submitter(CIOChannel* channel, uint8_t first) {
    const uint8_t data[3] = {first, 2, 3};
    int ok = 0;
    fRequest = std::make_unique<CIORequest>(data, 3, 16, channel, nullptr, nullptr, &ok);
    // Started last, because the thread uses fRequest through this pointer. The object must
    // therefore stay where it is until the thread has ended.
    fThread = CreateThread(nullptr, 0, &Run, this, 0, nullptr);
  }
  ~Submitter() {
    if (fThread) {
      // The thread still uses the members, so they must outlive it. Submitters local to a test are
      // destroyed before TearDown opens the gate, so each test lets them finish first.
      WaitForSingleObject(fThread, INFINITE);
      CloseHandle(fThread);
    }
  }
  static DWORD Run(LPVOID p) {
    auto* s = static_cast<Submitter*>(p);
    s->fSubmitted = s->fRequest->Channel()->Submit(s->fRequest.get());
    // Set after the result, so whoever sees fDone true also sees the final fSubmitted.
    s->fDone = true;
    return 0;
  }
  std::unique_ptr<CIORequest> fRequest;
  HANDLE fThread = nullptr;
  // -1 means that Submit has not returned yet, which keeps it apart from the answers 0 and 1.
  std::atomic<int> fSubmitted{-1};
  std::atomic<bool> fDone{false};
};

class BusManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KvClock::SetManual(true);
    fManager = CBusManager::Instance();
    ASSERT_NE(nullptr, fManager);
    ASSERT_EQ(1, fManager->Start());
    // Manual reset: one SetEvent opens the gate for the held request and for all that follow.
    fGate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  }
  void TearDown() override {
    // Opened before the manager is deleted: a worker still held in Transact would make Stop wait
    // on the manual clock, which nobody advances here.
    SetEvent(fGate);
    ASSERT_TRUE(KvClock::Settle());
    // Does no harm when the test has already deleted the manager, since the instance pointer is
    // null by then.
    CBusManager::DeleteInstance();
    CloseHandle(fGate);
    KvClock::SetManual(false);
  }
  CBusManager* fManager = nullptr;
  HANDLE fGate = nullptr;
};

TEST_F(BusManagerTest, ARequestRunsOnTheWorkerAndItsAnswerComesBack) {
  GatedChannel channel;
  int ok = 0;
  const uint8_t data[2] = {0x0F, 0x42};
  CIORequest request(data, 2, 8, &channel, nullptr, nullptr, &ok);
  ASSERT_EQ(1, ok);
  EXPECT_EQ(1, channel.Submit(&request));
  EXPECT_EQ(0xF0, request.Data()[0]);
  EXPECT_EQ(0x42, request.Data()[1]);
  EXPECT_EQ(2u, request.Length());
  // The worker takes the entry out of the queue before it completes the request, so the count is
  // already 0 when Submit returns.
  EXPECT_EQ(0u, fManager->QueueCount());
}

TEST_F(BusManagerTest, FiveHundredQueuedAcceptOneMoreAndNoFurther) {
  GatedChannel blocking, quick(0);
  blocking.fGate = fGate;
  // The running request stays in the queue until Transact returns, so it counts as one of the 500
  // and the loop below adds 499.
  Submitter first(&blocking, 1);
  ASSERT_TRUE(KvClock::Settle());
  ASSERT_EQ(1, blocking.fRuns);
  int ok = 0;
  const uint8_t data[1] = {7};
  CIORequest request(data, 1, 4, &quick, nullptr, nullptr, &ok);
  // A zero time-out gives up at once and leaves its copy queued.
  while (fManager->QueueCount() < CBusManager::kMaxQueued)
    ASSERT_EQ(0, fManager->Enqueue(&request));
  EXPECT_EQ(1u, request.Abandoned());
  // Enqueue answers 0 both here and at the refusal below, so only the queue count tells an
  // accepted copy that timed out from one that was turned away.
  EXPECT_EQ(0, fManager->Enqueue(&request));
  EXPECT_EQ(CBusManager::kMaxQueued + 1, fManager->QueueCount());  // 500 queued: accepted
  EXPECT_EQ(0, fManager->Enqueue(&request));
  EXPECT_EQ(CBusManager::kMaxQueued + 1, fManager->QueueCount());  // 501 queued: refused
  SetEvent(fGate);
  ASSERT_TRUE(KvClock::Settle());
  // The clock was never advanced, so this submitter's time-out has not passed and it gets its
  // answer.
  EXPECT_EQ(1, first.fSubmitted);
  EXPECT_EQ(0u, fManager->QueueCount());
  EXPECT_EQ(1, blocking.fRuns);
  EXPECT_EQ(0, quick.fRuns);  // the abandoned copies were freed, not run
}

TEST_F(BusManagerTest, ASubmitterBehindABlockedRequestGivesUpAfterFortySeconds) {
  GatedChannel channel;
  channel.fGate = fGate;
  // The checks below hold whichever of the two reaches the head of the queue first.
  Submitter blocked(&channel, 1), behind(&channel, 2);
  ASSERT_TRUE(KvClock::Settle());
  // Stops one millisecond short of the time-out, so that the next step pins the exact moment of
  // giving up.
  ASSERT_TRUE(KvClock::Advance(CIOChannel::kTimeout - 1));
  EXPECT_FALSE(behind.fDone);
  ASSERT_TRUE(KvClock::Advance(1));
  EXPECT_EQ(0, blocked.fSubmitted);
  EXPECT_EQ(0, behind.fSubmitted);
  EXPECT_EQ(1u, behind.fRequest->Abandoned());
  // Giving up only marks a copy; the worker removes it. Both still count here, one running and one
  // waiting.
  EXPECT_EQ(2u, fManager->QueueCount());
  SetEvent(fGate);
  ASSERT_TRUE(KvClock::Settle());
  EXPECT_EQ(0u, fManager->QueueCount());
  EXPECT_EQ(1, channel.fRuns);  // the one behind was freed without running
}

TEST_F(BusManagerTest, AFailedRequestDoesNotHoldUpTheNext) {
  GatedChannel channel;
  channel.fGate = fGate;
  // Filled before any submitter starts, because the worker reads the list without a lock.
  channel.fFailing = {1};
  Submitter failing(&channel, 1);
  // Settling between the two submitters puts the failing request at the head of the queue.
  ASSERT_TRUE(KvClock::Settle());
  Submitter next(&channel, 2);
  ASSERT_TRUE(KvClock::Settle());
  SetEvent(fGate);
  ASSERT_TRUE(KvClock::Settle());
  EXPECT_EQ(0, failing.fSubmitted);
  EXPECT_EQ(0, failing.fRequest->Result());
  EXPECT_EQ(1, next.fSubmitted);
  EXPECT_EQ(0u, fManager->QueueCount());
}

// Stop runs on a thread of its own because its wait ends only when the test advances the clock.
DWORD StopWorker(LPVOID p) {
  static_cast<CBusManager*>(p)->Stop(0);
  return 0;
}

TEST_F(BusManagerTest, StopWhileBusyReturnsAfterFiveSeconds) {
  GatedChannel channel;
  channel.fGate = fGate;
  Submitter busy(&channel, 1);
  ASSERT_TRUE(KvClock::Settle());
  HANDLE stopper = CreateThread(nullptr, 0, &StopWorker, fManager, 0, nullptr);
  ASSERT_TRUE(KvClock::Settle());
  // A wait of 0 only polls, so it shows that Stop is still waiting without the clock moving.
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(stopper, 0));
  ASSERT_TRUE(KvClock::Advance(CBusManager::kStopWait));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(stopper, 0));
  CloseHandle(stopper);
  // The request still running finishes; the worker then leaves and lets go
  // of the handles it ran on.
  SetEvent(fGate);
  ASSERT_TRUE(KvClock::Settle());
  // Only the 5 s of the stop wait have passed, less than the channel's time-out, so the submitter
  // is still there to take its answer.
  EXPECT_EQ(1, busy.fSubmitted);
  // The stop event is manual reset: it ends the queue run after this request and then the worker's
  // outer loop, which clears the running flag.
  EXPECT_EQ(0, fManager->IsRunning());
  EXPECT_EQ(0, fManager->Enqueue(busy.fRequest.get()));
}

// On its own thread for the same reason as StopWorker: the destructor calls Stop(0).
DWORD DeleteManager(LPVOID) {
  CBusManager::DeleteInstance();
  return 0;
}

TEST_F(BusManagerTest, DeletingTheManagerAnswersWhatIsStillQueued) {
  GatedChannel channel;
  channel.fGate = fGate;
  auto busy = std::make_unique<Submitter>(&channel, 1);
  // Makes sure the first request is the running one. The destructor skips that entry and completes
  // the one behind it with 0.
  ASSERT_TRUE(KvClock::Settle());
  auto waiting = std::make_unique<Submitter>(&channel, 2);
  ASSERT_TRUE(KvClock::Settle());
  HANDLE deleter = CreateThread(nullptr, 0, &DeleteManager, nullptr, 0, nullptr);
  ASSERT_TRUE(KvClock::Settle());
  ASSERT_TRUE(KvClock::Advance(CBusManager::kStopWait));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(deleter, INFINITE));
  CloseHandle(deleter);
  ASSERT_TRUE(KvClock::Settle());
  EXPECT_EQ(0, waiting->fSubmitted);  // answered as failed, never run
  SetEvent(fGate);
  ASSERT_TRUE(KvClock::Settle());
  // The worker and the submitter each hold a share of the core, so the running request can finish
  // after the manager is gone.
  EXPECT_EQ(1, busy->fSubmitted);
  EXPECT_EQ(1, channel.fRuns);
  fManager = nullptr;
}

TEST(IORequest, CopyBackAcrossCapacities) {
  GatedChannel channel;
  int ok = 0;
  const uint8_t mine[4] = {1, 2, 3, 4}, theirs[3] = {9, 8, 7};
  CIORequest caller(mine, 4, 16, &channel, nullptr, nullptr, &ok);
  // Capacity 32 against the caller's 16: the answer's bytes are not taken and the caller's data is
  // emptied, yet the result is still copied.
  CIORequest wider(theirs, 3, 32, &channel, nullptr, nullptr, &ok);
  wider.SetResult(1);
  caller.CopyAnswerFrom(wider);
  EXPECT_EQ(0u, caller.Length());
  for (uint32_t i = 0; i < caller.Capacity(); ++i) ASSERT_EQ(0, caller.Data()[i]);
  EXPECT_EQ(1, caller.Result());
  // With equal capacities of 16 the length and the bytes do come across.
  CIORequest same(theirs, 3, 16, &channel, nullptr, nullptr, &ok);
  caller.CopyAnswerFrom(same);
  EXPECT_EQ(3u, caller.Length());
  EXPECT_EQ(9, caller.Data()[0]);
  // Set data: a length of 0 with data, or more than the capacity, is refused.
  EXPECT_EQ(0, caller.SetData(mine, 0));
  // One more than the capacity of 16.
  EXPECT_EQ(0, caller.SetData(mine, 17));
  EXPECT_EQ(0, caller.SetData(nullptr, 2));
  // Null with length 0 is the accepted way to clear: the length goes from 3 to 0.
  EXPECT_EQ(1, caller.SetData(nullptr, 0));
  EXPECT_EQ(0u, caller.Length());
  // No channel, or capacity 0: not a request that can be queued.
  CIORequest orphan(mine, 4, 16, nullptr, nullptr, nullptr, &ok);
  EXPECT_EQ(0, ok);
  CIORequest empty(nullptr, 0, 0, &channel, nullptr, nullptr, &ok);
  EXPECT_EQ(0, ok);
  // A copy of an unusable request reports 0 too, and Enqueue relies on that flag to refuse a copy
  // that could not be made.
  CIORequest copy(empty, &ok);
  EXPECT_EQ(0, ok);
}

// Runs without the fixture, so no manager has been created or started for it.
TEST(IORequest, WithoutAManagerNothingIsSubmitted) {
  GatedChannel channel;
  int ok = 0;
  CIORequest request(nullptr, 0, 8, &channel, nullptr, nullptr, &ok);
  EXPECT_EQ(0, channel.Submit(&request));
  EXPECT_EQ(CIOChannel::kTimeout, channel.GetTimeout());
  // This and the queued-job answer come from CIOChannel itself, as GatedChannel does not override
  // them; the time-out above comes from its override.
  EXPECT_EQ(uint32_t{eBidi_Level_Unknown}, channel.GetBidiLevel());
  EXPECT_EQ(0, channel.HasQueuedJob());
}

}  // namespace
