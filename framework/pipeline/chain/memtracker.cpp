// The device memory account.
#include "framework/pipeline/chain/memtracker.h"

uint32_t GMemoryTracker::Release(uint32_t n) {
  // Releasing more than is used would wrap the unsigned difference, so it stops at 0.
  fUsed = n > fUsed ? 0 : fUsed - n;
  return fCapacity - fUsed;
}

uint32_t GMemoryTracker::Reserve(uint32_t n) {
  // Comparing with the remainder avoids an overflow in fUsed + n. An exact fit also answers 0.
  if (fCapacity - fUsed < n) {
    fUsed = fCapacity;
    return 0;
  }
  fUsed += n;
  return fCapacity - fUsed;
}

uint32_t GMemoryTracker::SetCapacity(uint32_t n) {
  fUsed = 0;
  fCapacity = n;
  return n;
}

uint32_t GMemoryTracker::Reset() {
  fUsed = 0;
  return fCapacity;
}

GConfigValueAccessor::~GConfigValueAccessor() = default;
