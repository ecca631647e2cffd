// The class library's index error.
#include "platform/rw/defs.h"

#include <cstdio>

// Turns a refused index into a bounds exception whose text gives count - 1 as the upper limit.
void RWThrowIndexError(size_t index, size_t count) {
  char msg[80];
  std::snprintf(msg, sizeof msg, "[INDEX] Index (%u) out of range [0->%u]",
                static_cast<unsigned>(index), static_cast<unsigned>(count - 1));
  throw RWBoundsErr(msg);
}
