// The ANSI forms of events, semaphores and mutexes.
#include "platform/win32/thread/synchansi.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "platform/win32/ansi/ansicodec.h"
#include "platform/win32/base/kernel.h"
#include "platform/win32/thread/clock.h"
#include "platform/win32/thread/synch.h"

namespace {

// Readiness depends on who asks: a free mutex is ready for every thread, a held one only for its
// owner. Both Locked methods expect the wait lock to be held by the caller, whereas Release takes
// it itself.
class Mutex : public KvWaitable {
 public:
  bool IsReadyLocked() const override {
    return fCount == 0 || fOwner == std::this_thread::get_id();
  }
  void ConsumeLocked() override {
    fOwner = std::this_thread::get_id();
    ++fCount;
  }
  // Undoes one taking. After two takings the first release only lowers the count from 2 to 1; the
  // second reaches 0, clears the owner and wakes the waiters.
  bool Release() {
    auto lock = KvWaitLock();
    if (fCount == 0 || fOwner != std::this_thread::get_id()) return false;
    if (--fCount == 0) {
      fOwner = std::thread::id();
      KvWaitNotifyLocked();
    }
    return true;
  }

 private:
  std::thread::id fOwner;
  // How often the owner has taken the mutex; 0 means free.
  unsigned fCount = 0;
};

struct State {
  std::mutex fMutex;
  std::set<HANDLE> fInheritable;
  // Weak, so a name alone does not keep its mutex alive.
  std::map<std::string, std::weak_ptr<Mutex>> fMutexes;
};

// Made at first use and never destroyed, so it stays usable while other statics are torn down at
// exit.
State& TheState() {
  static State* state = new State();
  return *state;
}

HANDLE Keep(HANDLE handle, LPSECURITY_ATTRIBUTES security) {
  if (handle && security && security->bInheritHandle) {
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.fMutex);
    s.fInheritable.insert(handle);
  }
  return handle;
}

}  // namespace

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES security, BOOL manualReset, BOOL initialState,
                    LPCSTR name) {
  // Holds the converted name until CreateEventW returns. A null name is passed on as null, not as
  // an empty text.
  const std::u16string wide = name ? KvAnsiToWide(name) : std::u16string();
  return Keep(CreateEventW(nullptr, manualReset, initialState,
                           name ? reinterpret_cast<LPCWSTR>(wide.c_str()) : nullptr),
              security);
}

HANDLE CreateSemaphoreA(LPSECURITY_ATTRIBUTES security, LONG initialCount, LONG maximumCount,
                        LPCSTR) {
  return Keep(CreateSemaphoreW(nullptr, initialCount, maximumCount, nullptr), security);
}

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES security, BOOL initialOwner, LPCSTR name) {
  std::shared_ptr<Mutex> mutex;
  // Cleared first, so that a caller can tell a new mutex from one that existed.
  SetLastError(ERROR_SUCCESS);
  if (name && *name) {
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.fMutex);
    // Null both for a name that [] has just added and for one whose mutex is gone; either way a
    // new one is made.
    mutex = s.fMutexes[name].lock();
    if (mutex) {
      SetLastError(ERROR_ALREADY_EXISTS);
      return Keep(KvAddHandle(mutex), security);
    }
    mutex = std::make_shared<Mutex>();
    s.fMutexes[name] = mutex;
  } else {
    mutex = std::make_shared<Mutex>();
  }
  if (initialOwner) {
    auto lock = KvWaitLock();
    mutex->ConsumeLocked();
  }
  return Keep(KvAddHandle(mutex), security);
}

// Tells two failures apart: a handle that is no mutex, and a mutex the calling thread does not
// hold.
BOOL ReleaseMutex(HANDLE handle) {
  auto mutex = KvFindHandleOf<Mutex>(handle);
  if (!mutex) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!mutex->Release()) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  return TRUE;
}

bool KvHandleInherits(HANDLE handle) {
  State& s = TheState();
  std::lock_guard<std::mutex> lock(s.fMutex);
  return s.fInheritable.count(handle) != 0;
}
