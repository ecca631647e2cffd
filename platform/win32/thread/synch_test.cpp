#include "platform/win32/thread/synch.h"

#include <gtest/gtest.h>

#include <atomic>

#include "platform/win32/base/kernel.h"
#include "platform/win32/thread/clock.h"

namespace {

class ManualClock : public ::testing::Test {
 protected:
  void SetUp() override { KvClock::SetManual(true); }
  void TearDown() override { KvClock::SetManual(false); }
};

struct Ticker {
  std::atomic<int> fTicks{0};
  HANDLE fStop = nullptr;
  DWORD fPeriod = 1000;
};

DWORD TickUntilStopped(LPVOID p) {
  auto* t = static_cast<Ticker*>(p);
  while (WaitForSingleObject(t->fStop, t->fPeriod) == WAIT_TIMEOUT) ++t->fTicks;
  return 42;
}

DWORD SleepTwice(LPVOID p) {
  auto* t = static_cast<Ticker*>(p);
  Sleep(300);
  ++t->fTicks;
  Sleep(300);
  ++t->fTicks;
  return 0;
}

TEST_F(ManualClock, TimedWaitsMoveOnlyWithTheClock) {
  Ticker fast, slow;
  fast.fStop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  slow.fStop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  slow.fPeriod = 2500;
  HANDLE a = CreateThread(nullptr, 0, TickUntilStopped, &fast, 0, nullptr);
  HANDLE b = CreateThread(nullptr, 0, TickUntilStopped, &slow, 0, nullptr);
  const DWORD start = GetTickCount();
  ASSERT_TRUE(KvClock::Settle());
  EXPECT_EQ(0, fast.fTicks);
  ASSERT_TRUE(KvClock::Advance(999));
  EXPECT_EQ(0, fast.fTicks);
  ASSERT_TRUE(KvClock::Advance(6001));  // every deadline on the way is met in order
  EXPECT_EQ(7, fast.fTicks);
  EXPECT_EQ(2, slow.fTicks);
  EXPECT_EQ(7000u, GetTickCount() - start);
  SetEvent(fast.fStop);
  SetEvent(slow.fStop);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(a, INFINITE));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(b, INFINITE));
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(a, &code));
  EXPECT_EQ(42u, code);
  for (HANDLE h : {a, b, fast.fStop, slow.fStop}) CloseHandle(h);
}

TEST_F(ManualClock, SleepIsTimedByTheClock) {
  Ticker t;
  HANDLE h = CreateThread(nullptr, 0, SleepTwice, &t, 0, nullptr);
  ASSERT_TRUE(KvClock::Advance(299));
  EXPECT_EQ(0, t.fTicks);
  ASSERT_TRUE(KvClock::Advance(301));
  EXPECT_EQ(2, t.fTicks);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(h, 0));
  CloseHandle(h);
}

TEST(Events, ManualAndAutoReset) {
  HANDLE manual = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(manual, 0));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(manual, 0));
  EXPECT_TRUE(ResetEvent(manual));
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(manual, 0));
  HANDLE automatic = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  EXPECT_TRUE(SetEvent(automatic));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(automatic, 0));
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(automatic, 0));
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(automatic, 20));  // real time
  CloseHandle(manual);
  CloseHandle(automatic);
  EXPECT_FALSE(SetEvent(manual));
  EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
  EXPECT_EQ(WAIT_FAILED, WaitForSingleObject(manual, 0));
}

TEST(Events, NamedEventsAreShared) {
  HANDLE first = CreateEventW(nullptr, TRUE, FALSE, u"KvTestStop");
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(ERROR_SUCCESS, GetLastError());
  HANDLE second = CreateEventW(nullptr, TRUE, FALSE, u"KvTestStop");
  EXPECT_EQ(ERROR_ALREADY_EXISTS, GetLastError());
  HANDLE opened = OpenEventW(EVENT_ALL_ACCESS, FALSE, u"KvTestStop");
  ASSERT_NE(nullptr, opened);
  EXPECT_TRUE(SetEvent(opened));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(first, 0));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(second, 0));
  for (HANDLE h : {first, second, opened}) CloseHandle(h);
  EXPECT_EQ(nullptr, OpenEventW(EVENT_ALL_ACCESS, FALSE, u"KvTestStop"));  // gone with its handles
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
}

TEST(Threads, HandleOutlivesOrPrecedesTheThread) {
  Ticker t;
  t.fStop = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  DWORD id = 0;
  HANDLE early = CreateThread(nullptr, 0, TickUntilStopped, &t, 0, &id);
  EXPECT_NE(0u, id);
  EXPECT_TRUE(CloseHandle(early));  // the thread runs on without its handle
  HANDLE late = CreateThread(nullptr, 0, TickUntilStopped, &t, 0, nullptr);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(late, INFINITE));
  CloseHandle(late);
  CloseHandle(t.fStop);
  EXPECT_EQ(nullptr, CreateThread(nullptr, 0, TickUntilStopped, &t, CREATE_SUSPENDED, nullptr));
  EXPECT_EQ(ERROR_NOT_SUPPORTED, GetLastError());
}

TEST(CriticalSections, ReEntrant) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  EnterCriticalSection(&cs);
  EXPECT_TRUE(TryEnterCriticalSection(&cs));
  LeaveCriticalSection(&cs);
  LeaveCriticalSection(&cs);
  LeaveCriticalSection(&cs);
  DeleteCriticalSection(&cs);
}

}  // namespace
