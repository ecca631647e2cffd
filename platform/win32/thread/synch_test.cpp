/*
 * Runs worker threads against events, waits, thread exits and critical sections, and checks the
 * outcome through wait results, exit codes and last errors. A worker gets its data through the
 * start parameter and answers through the struct behind it, a static counter or its exit code.
 * Tests on the ManualClock fixture move time themselves with KvClock::Advance, while the plain
 * ones run on real time. The static counters and flags keep their values from test to test, so a
 * new test needs its own.
 */
#include "platform/win32/thread/synch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/win32/base/kernel.h"
#include "platform/win32/base/module.h"
#include "platform/win32/session/session.h"
#include "platform/win32/thread/clock.h"

namespace {

// Switches the clock to manual for one test and back afterwards. The switch is static, so without
// TearDown a later test with a real timeout, such as the 20 ms wait in ManualAndAutoReset, would
// run on a clock that nobody advances.
class ManualClock : public ::testing::Test {
 protected:
  void SetUp() override { KvClock::SetManual(true); }
  void TearDown() override { KvClock::SetManual(false); }
};

struct Ticker {
  // Atomic because the worker counts while the test's thread reads.
  std::atomic<int> fTicks{0};
  HANDLE fStop = nullptr;
  DWORD fPeriod = 1000;
};

// Uses the stop event's timeout as its period: each wait that runs out is one tick, and the next
// period starts only then. Any other wait result ends the loop, so an event that is set beforehand
// gives no tick at all. The 42 is what GetExitCodeThread must report.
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
  // Both workers have to be in their first wait before time moves, or their periods would be
  // counted from a later start.
  ASSERT_TRUE(KvClock::Settle());
  EXPECT_EQ(0, fast.fTicks);
  ASSERT_TRUE(KvClock::Advance(999));
  EXPECT_EQ(0, fast.fTicks);
  // 999 + 6001 makes 7000 ms in all. The fast worker's waits run out at 1000, 2000 and so on to
  // 7000, which is 7 ticks; the slow one's at 2500 and 5000, which is 2, as 7500 lies beyond the
  // end. Jumping straight to 7000 would give each worker a single tick.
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
  // 299 + 301 reaches 600 ms, where the second sleep ends. That sleep begins only once the first
  // is over at 300, so the worker has to run in the middle of this one advance.
  ASSERT_TRUE(KvClock::Advance(301));
  EXPECT_EQ(2, t.fTicks);
  // The zero timeout demands that the thread has already ended when Advance returns.
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(h, 0));
  CloseHandle(h);
}

TEST(Events, ManualAndAutoReset) {
  HANDLE manual = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(manual, 0));
  // A manual-reset event stays set through a successful wait, so the second wait succeeds too;
  // only ResetEvent clears it.
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(manual, 0));
  EXPECT_TRUE(ResetEvent(manual));
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(manual, 0));
  HANDLE automatic = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  EXPECT_TRUE(SetEvent(automatic));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(automatic, 0));
  // The wait before this one consumed the auto-reset event's single signal.
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(automatic, 0));
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(automatic, 20));  // real time
  CloseHandle(manual);
  CloseHandle(automatic);
  // The handle value is still in the variable but closed, so both setting it and waiting on it
  // must fail rather than time out.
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
  // Set through the third handle and seen through the other two: all three stand for one event.
  // Manual reset lets both waits succeed.
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(first, 0));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(second, 0));
  for (HANDLE h : {first, second, opened}) CloseHandle(h);
  EXPECT_EQ(nullptr, OpenEventW(EVENT_ALL_ACCESS, FALSE, u"KvTestStop"));  // gone with its handles
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
}

TEST(Threads, HandleOutlivesOrPrecedesTheThread) {
  Ticker t;
  // Set from the start, so a worker leaves at its first wait.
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

// A thread's handle is signalled once the thread is gone, its own storage
// released, not as its start routine returns: a caller that waited may
// count what is left as lost.
std::atomic<bool> sStorageGone{false};

struct SlowToRelease {
  // The 50 ms widen the gap between the start routine's return and the end of the thread. A handle
  // signalled at the return would let the waiting test find sStorageGone still false.
  ~SlowToRelease() {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    sStorageGone = true;
  }
};

DWORD KeepsThreadStorage(LPVOID) {
  // Constructed when the thread passes this declaration and destroyed at thread exit, after the
  // function has returned 7.
  thread_local SlowToRelease storage;
  (void)&storage;
  return 7;
}

TEST(Threads, TheHandleIsSignalledOnceTheThreadsStorageIsReleased) {
  HANDLE thread = CreateThread(nullptr, 0, KeepsThreadStorage, nullptr, 0, nullptr);
  ASSERT_NE(nullptr, thread);
  DWORD code = 0;
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, INFINITE));
  EXPECT_TRUE(sStorageGone);
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(7u, code);
  CloseHandle(thread);
}

TEST(CriticalSections, ReEntrant) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  EnterCriticalSection(&cs);
  // The third level of entry by the same thread; the three leaves below match it and the two
  // enters above.
  EXPECT_TRUE(TryEnterCriticalSection(&cs));
  LeaveCriticalSection(&cs);
  LeaveCriticalSection(&cs);
  LeaveCriticalSection(&cs);
  DeleteCriticalSection(&cs);
}

}  // namespace

namespace {

std::atomic<int> sAfterExit{0};

// Puts one more frame between the start routine and the exit, so that ending the thread has to
// abandon both.
void EndFromDeepInside(DWORD code) { ExitThread(code); }

DWORD ExitsEarly(LPVOID) {
  EndFromDeepInside(7);
  ++sAfterExit;  // never reached
  return 1;
}

int sDetaches = 0;
// Serves as the registered module's DllMain. Only the process detach is counted, so the calls for
// other reasons do not disturb the expected 1.
BOOL CountDetaches(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_DETACH) ++sDetaches;
  return TRUE;
}

DWORD FreesItsOwnLibrary(LPVOID module) {
  // Needs no return statement after it, as the callee is declared [[noreturn]]; the 3 becomes the
  // thread's exit code.
  FreeLibraryAndExitThread(static_cast<HMODULE>(module), 3);
}

struct Owned {
  HANDLE fSelf = nullptr;
};
// Turns the caller's pseudo handle into a real one that other threads can wait on. It has to run
// on the thread in question, because GetCurrentThread means whichever thread calls it.
DWORD DuplicatesItself(LPVOID p) {
  auto* owned = static_cast<Owned*>(p);
  DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &owned->fSelf, 0,
                  FALSE, DUPLICATE_SAME_ACCESS);
  return 0;
}

}  // namespace

TEST(Threads, ExitThreadEndsTheThreadWithItsCodeWithoutReturningIntoIt) {
  HANDLE t = CreateThread(nullptr, 0, ExitsEarly, nullptr, 0, nullptr);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(t, INFINITE));
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(7u, code);
  EXPECT_EQ(0, sAfterExit);
  CloseHandle(t);

  // A thread lets go of the library it runs in and ends: the library's
  // last load goes (its detach runs on that thread), and nothing returns
  // into it.
  const std::u16string path = u"C:\\drivers\\kvself.DLL";
  KvRegisterModule(path, {{"DllMain", reinterpret_cast<FARPROC>(&CountDetaches)}});
  HMODULE module = LoadLibraryW(path.c_str());
  ASSERT_NE(module, nullptr);
  // The module handle travels as the start parameter, and the worker gives up the one load made
  // above. The count of 0 and the single detach are read only after the wait.
  t = CreateThread(nullptr, 0, FreesItsOwnLibrary, module, 0, nullptr);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(t, INFINITE));
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(3u, code);
  EXPECT_EQ(0, KvModuleLoadCount(path));
  EXPECT_EQ(1, sDetaches);
  CloseHandle(t);
  KvUnregisterModule(path);
}

TEST(Threads, ADuplicatedCurrentThreadIsSignalledWhenTheThreadEnds) {
  // A thread the layer started, and one it did not.
  Owned layer;
  HANDLE t = CreateThread(nullptr, 0, DuplicatesItself, &layer, 0, nullptr);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(t, INFINITE));
  ASSERT_NE(layer.fSelf, nullptr);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(layer.fSelf, INFINITE));
  CloseHandle(layer.fSelf);
  CloseHandle(t);
  Owned foreign;
  std::thread other([&] { DuplicatesItself(&foreign); });
  other.join();
  ASSERT_NE(foreign.fSelf, nullptr);
  // Once join has returned the thread is over, so a zero timeout must be enough.
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(foreign.fSelf, 0));
  CloseHandle(foreign.fSelf);
  // The running thread's own handle is not signalled.
  HANDLE self = nullptr;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &self,
                              0, FALSE, DUPLICATE_SAME_ACCESS));
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(self, 0));
  CloseHandle(self);
}

TEST(Threads, WaitingForAnyOfSeveralObjects) {
  HANDLE a = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE b = CreateEventW(nullptr, FALSE, TRUE, nullptr);
  const HANDLE both[] = {a, b};
  // Only b starts out set, so the result is its index, 1.
  EXPECT_EQ(WAIT_OBJECT_0 + 1, WaitForMultipleObjects(2, both, FALSE, 0));
  // The auto-reset event was taken: nothing is ready now.
  EXPECT_EQ(WAIT_TIMEOUT, WaitForMultipleObjects(2, both, FALSE, 0));
  SetEvent(a);
  SetEvent(b);
  // With both set, the lower index wins. This also takes a's signal, so a is not ready in the
  // check with the bad handle below.
  EXPECT_EQ(WAIT_OBJECT_0, WaitForMultipleObjects(2, both, FALSE, 0));
  EXPECT_EQ(WAIT_FAILED, WaitForMultipleObjects(2, both, TRUE, 0));
  const HANDLE bad[] = {a, reinterpret_cast<HANDLE>(uintptr_t{0x7777})};
  // An unready a with a good partner would give WAIT_TIMEOUT; the unknown handle has to turn the
  // whole wait into a failure.
  EXPECT_EQ(WAIT_FAILED, WaitForMultipleObjects(2, bad, FALSE, 0));
  CloseHandle(a);
  CloseHandle(b);
}
