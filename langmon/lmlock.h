// A critical section that the monitor owns, and a scoped hold of it.
#pragma once

#include "platform/win32/thread/synch.h"

// Pairs InitializeCriticalSection with DeleteCriticalSection; copying is deleted because two
// owners would delete one section twice.
class LmCriticalSection {
 public:
  LmCriticalSection() { InitializeCriticalSection(&fSection); }
  ~LmCriticalSection() { DeleteCriticalSection(&fSection); }
  LmCriticalSection(const LmCriticalSection&) = delete;
  LmCriticalSection& operator=(const LmCriticalSection&) = delete;
  void Enter() { EnterCriticalSection(&fSection); }
  void Leave() { LeaveCriticalSection(&fSection); }

 private:
  CRITICAL_SECTION fSection;
};

// The destructor leaves the section, so an early return or an exception inside the scope still
// releases it.
class LmHold {
 public:
  explicit LmHold(LmCriticalSection& section) : fSection(section) { fSection.Enter(); }
  ~LmHold() { fSection.Leave(); }
  LmHold(const LmHold&) = delete;
  LmHold& operator=(const LmHold&) = delete;

 private:
  // A reference, so the section must outlive the hold.
  LmCriticalSection& fSection;
};
