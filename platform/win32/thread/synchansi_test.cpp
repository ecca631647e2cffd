// The ANSI events, semaphores and mutexes: names, the inherit flag, and a
// mutex's owner.
#include "platform/win32/thread/synchansi.h"

#include <gtest/gtest.h>

#include <atomic>

#include "platform/win32/base/kernel.h"
#include "platform/win32/thread/synch.h"

namespace {

TEST(AnsiObjects, NamedEventsAreSharedAndTheInheritFlagIsKept) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE a = CreateEventA(&inherit, FALSE, FALSE, "KvAnsiEvent");
  ASSERT_NE(nullptr, a);
  EXPECT_EQ(ERROR_SUCCESS, GetLastError());
  EXPECT_TRUE(KvHandleInherits(a));
  HANDLE b = CreateEventA(nullptr, FALSE, FALSE, "KvAnsiEvent");
  EXPECT_EQ(ERROR_ALREADY_EXISTS, GetLastError());
  // The inherit flag belongs to the handle, not to the event: b names the same event as a but was
  // made without attributes.
  EXPECT_FALSE(KvHandleInherits(b));
  HANDLE wide = OpenEventW(SYNCHRONIZE, FALSE, reinterpret_cast<LPCWSTR>(u"KvAnsiEvent"));
  ASSERT_NE(nullptr, wide);
  SetEvent(b);
  // Set through b and taken through the wide handle, which shows that the ANSI and wide names meet
  // in one event.
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(wide, 0));
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(a, 0));  // auto-reset: taken once
  HANDLE semaphore = CreateSemaphoreA(&inherit, 1, 1, nullptr);
  EXPECT_TRUE(KvHandleInherits(semaphore));
  // An initial count above the maximum is refused with a null handle.
  EXPECT_EQ(nullptr, CreateSemaphoreA(nullptr, 2, 1, nullptr));
  for (HANDLE h : {a, b, wide, semaphore}) CloseHandle(h);
}

struct MutexRun {
  HANDLE fMutex;
  HANDLE fLetGo;
  // 0 until the worker owns the mutex, 1 while it holds it, 2 just before it lets go.
  std::atomic<int> fStep{0};
};

DWORD TakeAndHold(LPVOID p) {
  auto* run = static_cast<MutexRun*>(p);
  WaitForSingleObject(run->fMutex, INFINITE);
  run->fStep = 1;
  WaitForSingleObject(run->fLetGo, INFINITE);
  // Written before the release, so whoever gets the mutex next must see 2.
  run->fStep = 2;
  ReleaseMutex(run->fMutex);
  return 0;
}

TEST(AnsiObjects, AMutexHasOneOwnerWhoMayEnterAgain) {
  // Created owned, which counts as the first taking. The wait below makes it two, so two releases
  // succeed and the third fails.
  MutexRun run{CreateMutexA(nullptr, TRUE, nullptr), CreateEventA(nullptr, TRUE, FALSE, nullptr)};
  ASSERT_NE(nullptr, run.fMutex);
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(run.fMutex, 0));  // the owner again
  EXPECT_TRUE(ReleaseMutex(run.fMutex));
  EXPECT_TRUE(ReleaseMutex(run.fMutex));
  EXPECT_FALSE(ReleaseMutex(run.fMutex));  // released as often as taken
  EXPECT_EQ(ERROR_NOT_OWNER, GetLastError());
  // Started only after the mutex is fully released; otherwise the worker would block and fStep
  // would stay 0.
  HANDLE thread = CreateThread(nullptr, 0, &TakeAndHold, &run, 0, nullptr);
  while (run.fStep == 0) Sleep(1);
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(run.fMutex, 0));  // another thread's
  EXPECT_FALSE(ReleaseMutex(run.fMutex));
  SetEvent(run.fLetGo);
  // Blocks until the worker has released. The step of 2 then proves that the mutex was not handed
  // over early.
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(run.fMutex, INFINITE));
  EXPECT_EQ(2, run.fStep);
  EXPECT_TRUE(ReleaseMutex(run.fMutex));
  HANDLE named = CreateMutexA(nullptr, FALSE, "KvAnsiMutex");
  HANDLE again = CreateMutexA(nullptr, FALSE, "KvAnsiMutex");
  EXPECT_EQ(ERROR_ALREADY_EXISTS, GetLastError());
  WaitForSingleObject(thread, INFINITE);
  for (HANDLE h : {run.fMutex, run.fLetGo, thread, named, again}) CloseHandle(h);
}

}  // namespace
