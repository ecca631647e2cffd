// The one clock behind every timed wait, Sleep and GetTickCount of the
// stand-in layer, and the wait core that every waitable object shares.
//
// In manual mode time moves only when a test advances it: Advance steps to
// each due deadline in turn and, after each step, waits until every thread
// the layer started is blocked in a wait again (or has ended), so that a
// five-second poll is tested without sleeping.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>

#include "platform/win32/base/kernel.h"

class KvClock {
 public:
  // Switch modes only while no thread waits. Manual time starts where the
  // real tick count stood.
  static void SetManual(bool manual);
  static bool IsManual();
  // Milliseconds of the current mode.
  static uint64_t NowMs();
  // Manual mode: moves time forward by `ms`, stopping at every deadline on
  // the way. Answers false when the threads did not settle within a few
  // seconds of real time (a thread that never blocks), or in real mode.
  static bool Advance(uint64_t ms);
  // Waits until every thread of the layer is blocked or ended (manual mode).
  static bool Settle();
};

// An object a thread can wait on. State is read and changed only under
// the wait core's lock (KvWaitLock); changes end with KvWaitNotifyLocked.
class KvWaitable : public KvObject {
 public:
  virtual bool IsReadyLocked() const = 0;
  // Called once when a wait is satisfied (auto-reset, counts).
  virtual void ConsumeLocked() {}
};

std::unique_lock<std::mutex> KvWaitLock();
void KvWaitNotifyLocked();
// Blocks until `ready` holds (WAIT_OBJECT_0) or the time-out passes
// (WAIT_TIMEOUT); INFINITE waits without limit.
DWORD KvWaitLocked(std::unique_lock<std::mutex>& lock, const std::function<bool()>& ready,
                   DWORD milliseconds);
// Waits on an object and consumes it when ready.
DWORD KvWaitFor(KvWaitable& object, DWORD milliseconds);

// Bookkeeping of the threads the layer starts (for Settle).
void KvThreadStartedLocked();
void KvThreadEndedLocked();
// Marks the calling thread as one of the layer's threads.
void KvMarkLayerThread();

// Manual mode: true (with its deadline in manual milliseconds) while the
// thread is blocked in a wait that ends at a time, such as a Sleep.
bool KvClockTimedWaitOf(DWORD thread, uint64_t* deadline);
