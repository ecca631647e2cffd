// Threads, events and critical sections of the stand-in layer.
#include "platform/win32/thread/synch.h"

#include <pthread.h>
#include <unistd.h>

#include <condition_variable>
#include <csetjmp>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/base/kernel.h"
#include "platform/win32/base/module.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/session/session.h"
#include "platform/win32/thread/clock.h"

namespace {

class Thread : public KvWaitable {
 public:
  ~Thread() override {
    if (fThread.joinable()) fThread.join();
  }
  bool IsReadyLocked() const override { return fEnded; }

  std::thread fThread;
  bool fEnded = false;
  DWORD fExitCode = STILL_ACTIVE;
  DWORD fReturned = 0;  // the start routine's code, until the thread is gone
};

// A thread's object is signalled only once its system thread is gone, as
// a thread's handle is: until then the C library still holds the thread's
// own storage (its error texts, its exit list), and a caller that waited
// for the thread and then checks for leaks would count it as lost. One
// thread of its own, outside the layer, joins each thread whose start
// routine has returned and then signals its object.
class ThreadJoiner {
 public:
  ThreadJoiner() {
    std::thread([this] { Run(); }).detach();
  }

  void Hand(std::shared_ptr<Thread> thread) {
    std::lock_guard<std::mutex> lock(fMutex);
    fEnding.push_back(std::move(thread));
    fChanged.notify_one();
  }

 private:
  [[noreturn]] void Run() {
    for (;;) {
      std::unique_lock<std::mutex> lock(fMutex);
      fChanged.wait(lock, [this] { return !fEnding.empty(); });
      std::shared_ptr<Thread> thread = std::move(fEnding.front());
      fEnding.pop_front();
      lock.unlock();
      // Its creator set fThread under the wait lock before the thread
      // could end.
      auto end = KvWaitLock();
      end.unlock();
      thread->fThread.join();
      end.lock();
      thread->fExitCode = thread->fReturned;
      thread->fEnded = true;
      KvThreadEndedLocked();
      end.unlock();
    }
  }

  std::mutex fMutex;
  std::condition_variable fChanged;
  std::deque<std::shared_ptr<Thread>> fEnding;
};

ThreadJoiner& TheThreadJoiner() {
  static ThreadJoiner* joiner = new ThreadJoiner();  // runs until the process ends
  return *joiner;
}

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

// The calling thread's object when the layer started it (its start
// routine's own reference, held while the routine runs), and where
// ExitThread leaves its start routine. Plain pointers: a thread-local with
// a destructor would give each thread an exit record in the C library.
thread_local const std::shared_ptr<Thread>* tLayerThreadObject = nullptr;
thread_local std::jmp_buf* tExitPoint = nullptr;
thread_local DWORD tExitCode = 0;

// A thread the layer did not start: signalled when the thread's own
// storage goes at its end. The program's main thread ends with the process
// (its storage goes at exit, while the other threads still run but are
// about to be ended, as the system ends them before any library hears of
// the exit): it is never signalled.
class ForeignThread : public KvWaitable {
 public:
  bool IsReadyLocked() const override { return fEnded; }
  bool fEnded = false;
};

struct ForeignHolder {
  std::shared_ptr<ForeignThread> fThread = std::make_shared<ForeignThread>();
  const bool fMain = ::gettid() == ::getpid();
  ~ForeignHolder() {
    if (fMain) return;
    auto lock = KvWaitLock();
    fThread->fEnded = true;
    KvWaitNotifyLocked();
  }
};

std::shared_ptr<ForeignThread> CurrentForeignThread() {
  thread_local ForeignHolder holder;
  return holder.fThread;
}

// Runs the start routine; a thread exit inside it lands here, with its code.
DWORD RunStart(LPTHREAD_START_ROUTINE start, LPVOID parameter) {
  std::jmp_buf exit;
  tExitPoint = &exit;
  if (setjmp(exit) != 0) {
    tExitPoint = nullptr;
    return tExitCode;
  }
  const DWORD code = start(parameter);
  tExitPoint = nullptr;
  return code;
}

const HANDLE kCurrentProcess = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));
const HANDLE kCurrentThread = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));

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
  HANDLE handle = KvAddHandle(thread);
  std::shared_ptr<Thread> self = thread;
  ThreadJoiner& joiner = TheThreadJoiner();
  auto lock = KvWaitLock();  // the thread's end is recorded only after fThread is set
  thread->fThread = std::thread([self = std::move(self), start, parameter, &joiner]() mutable {
    KvMarkLayerThread();
    tLayerThreadObject = &self;
    self->fReturned = RunStart(start, parameter);
    tLayerThreadObject = nullptr;
    joiner.Hand(std::move(self));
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

void ExitThread(DWORD exitCode) {
  if (tExitPoint) {
    tExitCode = exitCode;
    std::longjmp(*tExitPoint, 1);
  }
  pthread_exit(nullptr);
}

void FreeLibraryAndExitThread(HMODULE module, DWORD exitCode) {
  FreeLibrary(module);
  ExitThread(exitCode);
}

HANDLE GetCurrentThread() { return kCurrentThread; }

BOOL DuplicateHandle(HANDLE, HANDLE source, HANDLE, HANDLE* target, DWORD, BOOL, DWORD options) {
  if (!target) return Fail(ERROR_INVALID_PARAMETER) != nullptr;
  std::shared_ptr<KvObject> object;
  if (source == kCurrentThread) {
    if (tLayerThreadObject)
      object = *tLayerThreadObject;
    else
      object = CurrentForeignThread();
  } else if (source == kCurrentProcess) {
    return Fail(ERROR_NOT_SUPPORTED) != nullptr;
  } else {
    object = KvFindHandle(source);
  }
  if (!object) return Fail(ERROR_INVALID_HANDLE) != nullptr;
  *target = KvAddHandle(std::move(object));
  if ((options & DUPLICATE_CLOSE_SOURCE) && source != kCurrentThread) CloseHandle(source);
  return TRUE;
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
  if (waitAll) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return WAIT_FAILED;
  }
  if (count == 0 || count > 64 || !handles) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::vector<std::shared_ptr<KvWaitable>> objects;
  for (DWORD i = 0; i < count; ++i) {
    objects.push_back(KvFindHandleOf<KvWaitable>(handles[i]));
    if (!objects.back()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
  }
  auto lock = KvWaitLock();
  size_t which = 0;
  const std::function<bool()> ready = [&] {
    for (size_t i = 0; i < objects.size(); ++i)
      if (objects[i]->IsReadyLocked()) return which = i, true;
    return false;
  };
  const DWORD result = KvWaitLocked(lock, ready, milliseconds);
  if (result != WAIT_OBJECT_0) return result;
  objects[which]->ConsumeLocked();
  return WAIT_OBJECT_0 + static_cast<DWORD>(which);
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
