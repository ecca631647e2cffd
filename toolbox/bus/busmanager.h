// The bus manager: one worker thread per process that runs every queued
// printer exchange, one at a time and oldest first, while the submitting
// thread waits for its own request up to the channel's time-out.
#pragma once

#include <cstddef>
#include <memory>

#include "platform/win32/base/windef.h"

class CIORequest;

class CBusManager {
 public:
  static constexpr size_t kMaxQueued = 500;
  static constexpr DWORD kQueueWait = 10000;
  static constexpr DWORD kStopWait = 5000;

  // The manager, created on first call; null when it cannot be allocated.
  static CBusManager* Instance();
  // The manager when one exists, without creating it.
  static CBusManager* Current();
  // Stops the manager when it runs and frees it; requests still queued are
  // answered as failed, never run.
  static void DeleteInstance();

  // Creates the events, the semaphore and the worker and waits until the
  // worker runs; 1 then, 0 when any of them cannot be made.
  int Start();
  // Stops the worker; with wait flag 0 waits up to 5 s for it to end. The
  // handles are closed once the worker has ended, also when that is after
  // Stop returned (a request may still be running). Always 1.
  int Stop(int noWait);
  // Runs a private copy of the request on the worker; 1 when it completed
  // within the channel's time-out, with the answer copied back into the
  // request; 0 when the queue was busy for 10 s, more than 500 requests were
  // queued, the copy could not be made, or the time-out passed.
  int Enqueue(CIORequest* request);
  // The number of requests queued (abandoned ones included).
  size_t QueueCount() const;
  int IsRunning() const;

  struct Core;

 private:
  // The inter-bus manager runs a queue of its own of the same kind.
  friend class CInterBusManager;
  CBusManager();
  ~CBusManager();

  std::shared_ptr<Core> fCore;
  int fStopping = 0;
};
