// The clock and the wait core of the stand-in layer. Every waitable object
// shares one lock and one condition variable: signals are rare in the
// system's code, and one lock lets Settle see every thread's state at once.
#include "platform/win32/thread/clock.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <list>

namespace {

using Steady = std::chrono::steady_clock;
// Runs timed waits on real time or on a manual clock that is stepped forward. A waiting thread
// links a Waiter from its own stack into the shared list and sleeps on fChanged; Settle and
// Advance read that list under the same mutex to tell whether the layer's threads are blocked.
// Waiters and settlers share one condition variable, so changes are announced with notify_all.
constexpr uint64_t kForever = std::numeric_limits<uint64_t>::max();

struct Waiter {
  const std::function<bool()>* fReady;
  uint64_t fDeadline;  // manual milliseconds, or kForever
  bool fLayerThread;
  DWORD fThread = 0;
};

struct Core {
  std::mutex fMutex;
  std::condition_variable fChanged;
  bool fManual = false;
  uint64_t fManualNow = 0;
  int fLayerThreads = 0;  // started and not yet ended
  std::list<Waiter*> fWaiters;
};

Core& TheCore() {
  static Core* core = new Core();
  return *core;
}

thread_local bool tLayerThread = false;

uint64_t RealMs() {
  using namespace std::chrono;
  return static_cast<uint64_t>(
      duration_cast<milliseconds>(Steady::now().time_since_epoch()).count());
}

// A waiter that is ready or due counts as running even before it wakes. After Advance moves the
// time, SettledLocked therefore stays false until that thread has left its wait.
bool BlockedLocked(const Waiter& w, const Core& c) {
  return !(*w.fReady)() && w.fDeadline > c.fManualNow;
}

bool SettledLocked(const Core& c) {
  int blocked = 0;
  for (const Waiter* w : c.fWaiters)
    if (w->fLayerThread && BlockedLocked(*w, c)) ++blocked;
  return blocked == c.fLayerThreads;
}

bool SettleLocked(std::unique_lock<std::mutex>& lock) {
  Core& c = TheCore();
  return c.fChanged.wait_for(lock, std::chrono::seconds(10), [&] { return SettledLocked(c); });
}

}  // namespace

void KvClock::SetManual(bool manual) {
  Core& c = TheCore();
  std::lock_guard<std::mutex> lock(c.fMutex);
  // Only the change from real to manual copies the tick count; a repeated call keeps the manual
  // time reached.
  if (manual && !c.fManual) c.fManualNow = RealMs();
  c.fManual = manual;
  c.fChanged.notify_all();
}

bool KvClock::IsManual() {
  Core& c = TheCore();
  std::lock_guard<std::mutex> lock(c.fMutex);
  return c.fManual;
}

uint64_t KvClock::NowMs() {
  Core& c = TheCore();
  std::lock_guard<std::mutex> lock(c.fMutex);
  return c.fManual ? c.fManualNow : RealMs();
}

bool KvClock::Settle() {
  Core& c = TheCore();
  std::unique_lock<std::mutex> lock(c.fMutex);
  return c.fManual && SettleLocked(lock);
}

bool KvClock::Advance(uint64_t ms) {
  Core& c = TheCore();
  std::unique_lock<std::mutex> lock(c.fMutex);
  if (!c.fManual) return false;
  const uint64_t target = c.fManualNow + ms;
  // Settling before each step lets a woken thread register its next deadline before the step is
  // chosen. From 1000, advancing 12000 with a thread that polls every 5000 stops at 6000, 11000
  // and 13000.
  for (;;) {
    if (!SettleLocked(lock)) return false;
    if (c.fManualNow >= target) return true;
    uint64_t next = target;
    for (const Waiter* w : c.fWaiters)
      if (w->fDeadline > c.fManualNow) next = std::min(next, w->fDeadline);
    c.fManualNow = next;
    c.fChanged.notify_all();
  }
}

std::unique_lock<std::mutex> KvWaitLock() { return std::unique_lock<std::mutex>(TheCore().fMutex); }

void KvWaitNotifyLocked() { TheCore().fChanged.notify_all(); }

DWORD KvWaitLocked(std::unique_lock<std::mutex>& lock, const std::function<bool()>& ready,
                   DWORD milliseconds) {
  Core& c = TheCore();
  if (ready()) return WAIT_OBJECT_0;
  if (milliseconds == 0) return WAIT_TIMEOUT;
  const bool forever = milliseconds == INFINITE;
  const bool manual = c.fManual;
  // A real-time wait is listed as kForever because its end is kept in realDeadline, not in manual
  // time. The entry points to this stack frame and to the caller's function, so it must leave the
  // list before the return.
  Waiter w{&ready, forever || !manual ? kForever : c.fManualNow + milliseconds, tLayerThread,
           GetCurrentThreadId()};
  const Steady::time_point realDeadline = Steady::now() + std::chrono::milliseconds(milliseconds);
  c.fWaiters.push_back(&w);
  auto self = std::prev(c.fWaiters.end());
  c.fChanged.notify_all();  // Settle may be waiting for this thread to block
  DWORD result = WAIT_TIMEOUT;
  for (;;) {
    // Tested before the deadline, so a signal that arrives together with the time-out wins.
    if (ready()) {
      result = WAIT_OBJECT_0;
      break;
    }
    if (manual ? w.fDeadline <= c.fManualNow : (!forever && Steady::now() >= realDeadline)) break;
    if (manual || forever)
      c.fChanged.wait(lock);
    else
      c.fChanged.wait_until(lock, realDeadline);
  }
  c.fWaiters.erase(self);
  c.fChanged.notify_all();
  return result;
}

DWORD KvWaitFor(KvWaitable& object, DWORD milliseconds) {
  auto lock = KvWaitLock();
  std::function<bool()> ready = [&object] { return object.IsReadyLocked(); };
  DWORD result = KvWaitLocked(lock, ready, milliseconds);
  // The lock is still held from the successful test, so no other waiter can take the same
  // auto-reset signal in between.
  if (result == WAIT_OBJECT_0) object.ConsumeLocked();
  return result;
}

// CreateThread counts a thread before starting it, so Settle also waits for one that has not
// reached its first wait.
void KvThreadStartedLocked() { ++TheCore().fLayerThreads; }

void KvThreadEndedLocked() {
  --TheCore().fLayerThreads;
  TheCore().fChanged.notify_all();
}

// Must run before the thread's first wait, since KvWaitLocked copies the mark into the Waiter.
void KvMarkLayerThread() { tLayerThread = true; }

bool KvClockTimedWaitOf(DWORD thread, uint64_t* deadline) {
  Core& c = TheCore();
  std::lock_guard<std::mutex> lock(c.fMutex);
  if (!c.fManual) return false;
  for (const Waiter* w : c.fWaiters)
    if (w->fThread == thread && w->fDeadline != kForever && BlockedLocked(*w, c)) {
      if (deadline) *deadline = w->fDeadline;
      return true;
    }
  return false;
}
