// Threads, events and critical sections of the stand-in layer.
#include "platform/win32/thread/synch.h"

#include <functional>
#include <map>
#include <string>
#include <thread>

#include "platform/win32/base/kernel.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/thread/clock.h"

namespace {

class Thread : public KvWaitable {
 public:
  ~Thread() override {
    if (!fThread.joinable()) return;
    // The last reference may be the thread's own, dropped as it returns.
    if (fThread.get_id() == std::this_thread::get_id())
      fThread.detach();
    else
      fThread.join();
  }
  bool IsReadyLocked() const override { return fEnded; }

  std::thread fThread;
  bool fEnded = false;
  DWORD fExitCode = STILL_ACTIVE;
};

class Event : public KvWaitable {
 public:
  Event(bool manualReset, bool signalled) : fManualReset(manualReset), fSignalled(signalled) {}
  bool IsReadyLocked() const override { return fSignalled; }
  void ConsumeLocked() override {
    if (!fManualReset) fSignalled = false;
  }
  void Set(bool signalled) {
    auto lock = KvWaitLock();
    fSignalled = signalled;
    if (signalled) KvWaitNotifyLocked();
  }

 private:
  const bool fManualReset;
  bool fSignalled;
};

// Named events; the name holds no reference, the handles do.
struct Names {
  std::mutex fMutex;
  std::map<std::u16string, std::weak_ptr<Event>> fEvents;
};

Names& TheNames() {
  static Names* names = new Names();
  return *names;
}

HANDLE Fail(DWORD code) {
  SetLastError(code);
  return nullptr;
}

DWORD ThreadIdOf(const std::thread::id& id) {
  return static_cast<DWORD>(std::hash<std::thread::id>()(id));
}

}  // namespace

HANDLE CreateThread(void*, size_t, LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD flags,
                    LPDWORD threadId) {
  if (!start) return Fail(ERROR_INVALID_PARAMETER);
  if (flags & CREATE_SUSPENDED) return Fail(ERROR_NOT_SUPPORTED);
  auto thread = std::make_shared<Thread>();
  {
    auto lock = KvWaitLock();
    KvThreadStartedLocked();
  }
  std::weak_ptr<Thread> weak = thread;
  HANDLE handle = KvAddHandle(thread);
  std::shared_ptr<Thread> self = thread;
  auto lock = KvWaitLock();  // the thread records its end only after fThread is set
  thread->fThread = std::thread([self = std::move(self), start, parameter]() mutable {
    KvMarkLayerThread();
    DWORD code = start(parameter);
    auto end = KvWaitLock();
    self->fExitCode = code;
    self->fEnded = true;
    KvThreadEndedLocked();
    end.unlock();
    self.reset();
  });
  if (threadId) *threadId = ThreadIdOf(thread->fThread.get_id());
  return handle;
}

BOOL GetExitCodeThread(HANDLE handle, LPDWORD exitCode) {
  auto thread = KvFindHandleOf<Thread>(handle);
  if (!thread || !exitCode) {
    SetLastError(thread ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  auto lock = KvWaitLock();
  *exitCode = thread->fExitCode;
  return TRUE;
}

HANDLE CreateEventW(void*, BOOL manualReset, BOOL initialState, LPCWSTR name) {
  std::u16string key = KvWide(name);
  if (key.empty()) {
    SetLastError(ERROR_SUCCESS);
    return KvAddHandle(std::make_shared<Event>(manualReset, initialState));
  }
  Names& n = TheNames();
  std::lock_guard<std::mutex> lock(n.fMutex);
  if (auto existing = n.fEvents[key].lock()) {
    SetLastError(ERROR_ALREADY_EXISTS);
    return KvAddHandle(existing);
  }
  auto event = std::make_shared<Event>(manualReset, initialState);
  n.fEvents[key] = event;
  SetLastError(ERROR_SUCCESS);
  return KvAddHandle(event);
}

HANDLE OpenEventW(DWORD, BOOL, LPCWSTR name) {
  std::u16string key = KvWide(name);
  if (key.empty()) return Fail(ERROR_INVALID_PARAMETER);
  Names& n = TheNames();
  std::lock_guard<std::mutex> lock(n.fMutex);
  auto it = n.fEvents.find(key);
  std::shared_ptr<Event> event = it == n.fEvents.end() ? nullptr : it->second.lock();
  if (!event) return Fail(ERROR_FILE_NOT_FOUND);
  return KvAddHandle(event);
}

BOOL SetEvent(HANDLE handle) {
  auto event = KvFindHandleOf<Event>(handle);
  if (!event) return Fail(ERROR_INVALID_HANDLE) != nullptr;
  event->Set(true);
  return TRUE;
}

BOOL ResetEvent(HANDLE handle) {
  auto event = KvFindHandleOf<Event>(handle);
  if (!event) return Fail(ERROR_INVALID_HANDLE) != nullptr;
  event->Set(false);
  return TRUE;
}

void InitializeCriticalSection(CRITICAL_SECTION* section) {
  section->fLock = std::make_unique<std::recursive_mutex>();
}

void DeleteCriticalSection(CRITICAL_SECTION* section) { section->fLock.reset(); }

void EnterCriticalSection(CRITICAL_SECTION* section) { section->fLock->lock(); }

void LeaveCriticalSection(CRITICAL_SECTION* section) { section->fLock->unlock(); }

BOOL TryEnterCriticalSection(CRITICAL_SECTION* section) { return section->fLock->try_lock(); }
