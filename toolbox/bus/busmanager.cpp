// The bus manager's queue and worker thread.
//
// The state the worker uses (handles, queue) is shared between the manager
// and the worker, and lives until both have let go: Stop may return while a
// request still runs, and the worker then closes the handles as it leaves.
// A queued copy is freed by exactly one side: the submitter when the worker
// completed it, the worker when the submitter gave up first. Which side it
// is, is decided under the queue semaphore.
#include "toolbox/bus/busmanager.h"

#include <atomic>
#include <mutex>
#include <new>

#include "platform/outside/kvcommon.h"
#include "platform/win32/base/kernel.h"
#include "platform/win32/thread/synch.h"
#include "platform/win32/thread/synchansi.h"
#include "toolbox/bus/iochannel.h"

struct CBusManager::Core {
  ~Core() {
    for (HANDLE* h : {&fStarted, &fStop, &fWork, &fSemaphore, &fThread})
      if (*h) CloseHandle(*h);
    // Only abandoned copies are left: the manager answered the others.
    CSListIterator it(fQueue);
    for (it.Head(); it.IsValid();) {
      delete static_cast<Entry*>(fQueue.Peek(it));
      fQueue.Delete(it);
    }
  }

  // A queued copy and who is to free it.
  struct Entry {
    explicit Entry(std::unique_ptr<CIORequest> copy) : fCopy(std::move(copy)) {}
    std::unique_ptr<CIORequest> fCopy;
    bool fDone = false;  // completed by the worker; the submitter frees it
  };

  bool Lock(DWORD milliseconds) {
    return WaitForSingleObject(fSemaphore, milliseconds) == WAIT_OBJECT_0;
  }
  void Unlock() { ReleaseSemaphore(fSemaphore, 1, nullptr); }

  Entry* Head() {
    CSListIterator it(fQueue);
    it.Head();
    return static_cast<Entry*>(fQueue.Peek(it));
  }
  void Remove(Entry* entry) {
    CSListIterator it(fQueue);
    for (it.Head(); it.IsValid(); it.GetNext())
      if (fQueue.Peek(it) == entry) {
        fQueue.Delete(it);
        return;
      }
  }

  HANDLE fThread = nullptr;
  HANDLE fStarted = nullptr;
  HANDLE fStop = nullptr;
  HANDLE fWork = nullptr;
  HANDLE fSemaphore = nullptr;
  std::atomic<int> fRunning{0};
  CSList fQueue;
  Entry* fRunningEntry = nullptr;  // the request the worker runs now
};

namespace {

std::mutex sInstanceMutex;
CBusManager* sInstance = nullptr;

using Core = CBusManager::Core;

// Runs the queue from its head until it is empty or a request failed.
void RunQueue(Core& core) {
  for (;;) {
    if (!core.Lock(INFINITE)) return;
    Core::Entry* entry = core.Head();
    if (!entry) {
      core.Unlock();
      return;
    }
    if (entry->fCopy->Abandoned()) {
      core.Remove(entry);
      core.Unlock();
      delete entry;
      continue;
    }
    core.fRunningEntry = entry;
    core.Unlock();
    CIORequest& request = *entry->fCopy;
    const int ran = request.Channel() ? request.Channel()->Transact(&request) : 1;
    core.Lock(INFINITE);
    core.fRunningEntry = nullptr;
    core.Remove(entry);
    if (request.Abandoned()) {
      core.Unlock();
      delete entry;
    } else {
      entry->fDone = true;
      request.Complete(ran ? 1 : 0);
      core.Unlock();
    }
    // A failed request does not hold up the ones behind it: the queue goes
    // on at its head.
    if (WaitForSingleObject(core.fStop, 0) == WAIT_OBJECT_0) return;
  }
}

DWORD BusManagerThread(LPVOID parameter) {
  std::unique_ptr<std::shared_ptr<Core>> held(static_cast<std::shared_ptr<Core>*>(parameter));
  Core& core = **held;
  core.fRunning = 1;
  SetEvent(core.fStarted);
  for (;;) {
    const HANDLE waits[2] = {core.fStop, core.fWork};
    const DWORD woken = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    if (woken != WAIT_OBJECT_0 + 1) break;
    RunQueue(core);
  }
  core.fRunning = 0;
  return 0;
}

}  // namespace

CBusManager::CBusManager() = default;

CBusManager::~CBusManager() {
  Stop(0);
  if (!fCore) return;
  // Answer the requests nobody will run: their submitters free them.
  Core& core = *fCore;
  if (core.fSemaphore && core.Lock(INFINITE)) {
    CSListIterator it(core.fQueue);
    for (it.Head(); it.IsValid();) {
      auto* entry = static_cast<Core::Entry*>(core.fQueue.Peek(it));
      if (entry->fCopy->Abandoned() || entry == core.fRunningEntry) {
        it.GetNext();
        continue;
      }
      core.fQueue.Delete(it);
      entry->fDone = true;
      entry->fCopy->Complete(0);
    }
    core.Unlock();
  }
}

CBusManager* CBusManager::Instance() {
  std::lock_guard<std::mutex> lock(sInstanceMutex);
  if (!sInstance) sInstance = new (std::nothrow) CBusManager();
  return sInstance;
}

CBusManager* CBusManager::Current() {
  std::lock_guard<std::mutex> lock(sInstanceMutex);
  return sInstance;
}

void CBusManager::DeleteInstance() {
  CBusManager* manager;
  {
    std::lock_guard<std::mutex> lock(sInstanceMutex);
    manager = sInstance;
    sInstance = nullptr;
  }
  delete manager;
}

int CBusManager::Start() {
  if (fCore && fCore->fRunning) return 1;
  auto core = std::make_shared<Core>();
  core->fStarted = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  core->fStop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  core->fWork = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  core->fSemaphore = CreateSemaphoreA(nullptr, 1, 1, nullptr);
  if (!core->fStarted || !core->fStop || !core->fWork || !core->fSemaphore) return 0;
  auto* held = new (std::nothrow) std::shared_ptr<Core>(core);
  if (!held) return 0;
  core->fThread = CreateThread(nullptr, 0, BusManagerThread, held, 0, nullptr);
  if (!core->fThread) {
    delete held;
    return 0;
  }
  WaitForSingleObject(core->fStarted, INFINITE);
  fCore = std::move(core);
  return fCore->fRunning ? 1 : 0;
}

int CBusManager::Stop(int noWait) {
  if (fStopping || !fCore) return 1;
  fStopping = 1;
  SetEvent(fCore->fStop);
  if (noWait == 0) WaitForSingleObject(fCore->fThread, kStopWait);
  fStopping = 0;
  return 1;
}

int CBusManager::IsRunning() const { return fCore && fCore->fRunning ? 1 : 0; }

size_t CBusManager::QueueCount() const {
  if (!fCore || !fCore->Lock(INFINITE)) return 0;
  const size_t count = fCore->fQueue.Count();
  fCore->Unlock();
  return count;
}

int CBusManager::Enqueue(CIORequest* request) {
  std::shared_ptr<Core> core = fCore;
  if (!request || !core || !core->fRunning) return 0;
  if (!core->Lock(kQueueWait)) return 0;
  if (core->fQueue.Count() > kMaxQueued) {
    core->Unlock();
    return 0;
  }
  int ok = 0;
  auto copy = std::unique_ptr<CIORequest>(new (std::nothrow) CIORequest(*request, &ok));
  auto* entry = copy && ok ? new (std::nothrow) Core::Entry(std::move(copy)) : nullptr;
  if (!entry) {
    core->Unlock();
    return 0;
  }
  CIORequest& queued = *entry->fCopy;
  const DWORD timeout = queued.Channel() ? queued.Channel()->GetTimeout() : 0;
  CSListIterator tail(core->fQueue);
  tail.Tail();
  core->fQueue.Append(tail, entry);
  SetEvent(core->fWork);
  core->Unlock();

  const bool signalled = WaitForSingleObject(queued.Event(), timeout) == WAIT_OBJECT_0;
  core->Lock(INFINITE);
  if (!signalled && !entry->fDone) {
    // The worker frees it when it meets it, before or after running it.
    queued.SetAbandoned(1);
    queued.SetResult(0);
    core->Unlock();
    request->SetAbandoned(1);
    return 0;
  }
  core->Unlock();
  // Completed, perhaps just as the time-out passed: the answer is there.
  request->CopyAnswerFrom(queued);
  delete entry;
  return 1;
}
