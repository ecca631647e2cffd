// The per-source-unit lock: each unit owns one, for its static state.
// Declare it constinit at namespace scope (`constinit GUnitLock sLock;`): it
// needs no start-up code and lives until the process ends.
#pragma once

#include <mutex>

class GUnitLock {
 public:
  constexpr GUnitLock() = default;
  GUnitLock(const GUnitLock&) = delete;
  GUnitLock& operator=(const GUnitLock&) = delete;
  void Enter() { fMutex.lock(); }
  void Leave() { fMutex.unlock(); }

  class Holder {
   public:
    explicit Holder(GUnitLock& lock) : fLock(lock) { fLock.Enter(); }
    ~Holder() { fLock.Leave(); }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

   private:
    GUnitLock& fLock;
  };

 private:
  std::mutex fMutex;
};
