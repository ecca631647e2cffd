// The fatal-report hook.
#include "framework/object/persist/fatal.h"

#include <atomic>

namespace {
std::atomic<GFatalHook> gHook{nullptr};
}  // namespace

GFatalHook SetFatalHook(GFatalHook hook) { return gHook.exchange(hook); }

void ReportFatal(int severity, unsigned code, const char* file, int line) {
  // The hook is loaded once, so a concurrent SetFatalHook cannot make it null between test and
  // call.
  if (GFatalHook hook = gHook.load()) hook(severity, code, file, line);
}
