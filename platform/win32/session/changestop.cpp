// The stop switch of the stand-in layer.
#include "platform/win32/session/changestop.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>

void KvNoteChange() {
  // Read once, at the first change; later edits to the variable have no effect.
  static const long limit = [] {
    const char* text = std::getenv("KV_STOP_AFTER_CHANGES");
    return text && *text ? std::strtol(text, nullptr, 10) : 0L;
  }();
  static std::atomic<long> changes{0};
  // The atomic count lets just one thread hit the limit, and _exit skips destructors and exit
  // handlers.
  if (limit > 0 && ++changes == limit) ::_exit(kKvStoppedExitCode);
}
