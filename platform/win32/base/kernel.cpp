// Kernel objects of the stand-in layer.
#include "platform/win32/base/kernel.h"

#include <unistd.h>

#include <functional>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/win32/thread/clock.h"

namespace {

// Holds the handle table through which files, mappings and semaphores are reached, along with the
// last error, waits and ticks. KvAddHandle gives an object an id, KvFindHandle hands out shared
// ownership of it, and CloseHandle drops only the table's share. The table has its own mutex,
// while semaphore counts change under the common wait lock from KvWaitLock. The last error is kept
// per thread, so one thread's failure does not disturb another's.
thread_local DWORD tLastError = 0;

struct HandleTable {
  std::mutex fMutex;
  std::unordered_map<uintptr_t, std::shared_ptr<KvObject>> fObjects;
  uintptr_t fNext = 0x100;
};

HandleTable& Table() {
  // Never deleted, so handles still work while static objects are destroyed at exit.
  static HandleTable* table = new HandleTable();
  return *table;
}

class Semaphore : public KvWaitable {
 public:
  Semaphore(LONG count, LONG maximum) : fCount(count), fMaximum(maximum) {}
  bool Release(LONG n, LONG* previous) {
    auto lock = KvWaitLock();
    // Subtracting from the maximum avoids overflowing the sum. With count 1 and maximum 1,
    // releasing 1 compares 1 > 0 and is refused, leaving count and previous untouched.
    if (n <= 0 || fCount > fMaximum - n) return false;
    if (previous) *previous = fCount;
    fCount += n;
    // Waiters are woken after the count has risen and under the same lock, so they see the new
    // count.
    KvWaitNotifyLocked();
    return true;
  }
  // Neither this nor ConsumeLocked takes a lock: the caller must hold the wait lock across both,
  // or two waiters could take the same count.
  bool IsReadyLocked() const override { return fCount > 0; }
  void ConsumeLocked() override { --fCount; }

 private:
  LONG fCount;
  LONG fMaximum;
};

}  // namespace

KvObject::~KvObject() = default;

DWORD GetLastError() { return tLastError; }
void SetLastError(DWORD code) { tLastError = code; }

HANDLE KvAddHandle(std::shared_ptr<KvObject> object) {
  HandleTable& t = Table();
  std::lock_guard<std::mutex> lock(t.fMutex);
  uintptr_t id = t.fNext;
  // Ids only rise (0x100, 0x104, 0x108), so a closed handle does not come to name a newer object.
  t.fNext += 4;
  t.fObjects[id] = std::move(object);
  return reinterpret_cast<HANDLE>(id);
}

std::shared_ptr<KvObject> KvFindHandle(HANDLE handle) {
  HandleTable& t = Table();
  std::lock_guard<std::mutex> lock(t.fMutex);
  auto it = t.fObjects.find(reinterpret_cast<uintptr_t>(handle));
  return it == t.fObjects.end() ? nullptr : it->second;
}

bool KvRemoveHandle(HANDLE handle) {
  // Declared before the guard because locals are destroyed in reverse order; a destructor may then
  // use the table without deadlock.
  std::shared_ptr<KvObject> object;  // destroyed outside the table's lock
  HandleTable& t = Table();
  std::lock_guard<std::mutex> lock(t.fMutex);
  auto it = t.fObjects.find(reinterpret_cast<uintptr_t>(handle));
  if (it == t.fObjects.end()) return false;
  object = std::move(it->second);
  t.fObjects.erase(it);
  return true;
}

BOOL CloseHandle(HANDLE handle) {
  if (!KvRemoveHandle(handle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

HANDLE CreateSemaphoreW(void*, LONG initialCount, LONG maximumCount, LPCWSTR) {
  if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return KvAddHandle(std::make_shared<Semaphore>(initialCount, maximumCount));
}

BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LONG* previousCount) {
  auto s = KvFindHandleOf<Semaphore>(semaphore);
  if (!s) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!s->Release(releaseCount, previousCount)) {
    SetLastError(ERROR_TOO_MANY_POSTS);
    return FALSE;
  }
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  auto object = KvFindHandleOf<KvWaitable>(handle);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  return KvWaitFor(*object, milliseconds);
}

void Sleep(DWORD milliseconds) {
  if (milliseconds == 0) {
    std::this_thread::yield();
    return;
  }
  auto lock = KvWaitLock();
  // The condition is never true, so only the timeout ends the wait.
  KvWaitLocked(
      lock, [] { return false; }, milliseconds);
}

// Keeps the low 32 bits, so the count wraps to 0 after about 49.7 days; differences must be taken
// unsigned.
DWORD GetTickCount() { return static_cast<DWORD>(KvClock::NowMs()); }

DWORD GetCurrentThreadId() {
  return static_cast<DWORD>(std::hash<std::thread::id>()(std::this_thread::get_id()));
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(::getpid()); }
