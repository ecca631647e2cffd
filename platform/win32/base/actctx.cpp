// Activation contexts of the stand-in layer.
#include "platform/win32/base/actctx.h"

#include <atomic>

#include "platform/win32/base/module.h"
#include "platform/win32/registry/machine.h"
#include "support/lebytes.h"

namespace {

// Counts activation context calls without activating anything. KvRegisterKernelModule reads the
// machine setting each time it runs and enters the kernel library with or without the four
// functions, so a setting made through KvMachineSetActivationContexts has to come before it. The
// functions bump atomic counters shared with KvActivationContextCalls.
const char16_t kNamesKey[] = u"HKEY_LOCAL_MACHINE\\KvMachine\\Names";
const char16_t kKernel[] = u"C:\\WINDOWS\\system32\\kernel32.dll";

std::atomic<int> gCreated{0}, gActivated{0}, gDeactivated{0}, gReleased{0};
std::atomic<intptr_t> gNext{0x4000};

HANDLE Create(const ACTCTXW* context) {
  if (!context) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  ++gCreated;
  return reinterpret_cast<HANDLE>(gNext.fetch_add(4));
}

BOOL Activate(HANDLE, ULONG_PTR* cookie) {
  ++gActivated;
  if (cookie) *cookie = static_cast<ULONG_PTR>(gActivated.load());
  return TRUE;
}

BOOL Deactivate(DWORD, ULONG_PTR) {
  ++gDeactivated;
  return TRUE;
}

void Release(HANDLE) { ++gReleased; }

}  // namespace

void KvRegisterKernelModule() {
  KvRegValue v;
  // Only a 4-byte value of 0 takes the entries away; a missing value or one of another size leaves
  // them in. The size is tested first so that LoadU32 has four bytes to read.
  const bool present = !KvMachineGetValue(kNamesKey, u"ActivationContexts", &v) ||
                       v.fData.size() != 4 || LoadU32(v.fData.data()) != 0;
  std::map<std::string, FARPROC> entries;
  if (present) {
    entries["CreateActCtxW"] = reinterpret_cast<FARPROC>(&Create);
    entries["ActivateActCtx"] = reinterpret_cast<FARPROC>(&Activate);
    entries["DeactivateActCtx"] = reinterpret_cast<FARPROC>(&Deactivate);
    entries["ReleaseActCtx"] = reinterpret_cast<FARPROC>(&Release);
  }
  KvRegisterModule(kKernel, entries);
}

void KvMachineSetActivationContexts(bool present) {
  KvMachineSetDword(kNamesKey, u"ActivationContexts", present ? 1 : 0);
}

KvActCtxCalls KvActivationContextCalls() {
  return {gCreated.load(), gActivated.load(), gDeactivated.load(), gReleased.load()};
}
