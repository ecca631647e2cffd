// The plug-in's module-wide state.
#include "oem/oemui/oemmodule.h"

#include <string_view>

#include "platform/win32/base/actctx.h"
#include "platform/win32/base/interlocked.h"
#include "platform/win32/base/module.h"

// Compiled from the tables in resources/.
void RegisterOemUiResources(std::u16string_view module);

namespace {

HINSTANCE gInstance = nullptr;
LONG volatile gObjects = 0;
LONG volatile gLocks = 0;
HANDLE gContexts[2] = {INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE};
HMODULE gKernel = nullptr;

// The entries are looked up, never linked: the plug-in also loads where the
// system has no activation contexts.
template <typename Proc>
Proc KernelEntry(const char* name) {
  if (!gKernel) gKernel = LoadLibraryW(u"kernel32.dll");
  return gKernel ? reinterpret_cast<Proc>(GetProcAddress(gKernel, name)) : nullptr;
}

}  // namespace

HINSTANCE OemModuleInstance() { return gInstance; }

void OemProcessAttach(HINSTANCE instance) {
  gInstance = instance;
  // The module's own resources enter it under its file.
  WCHAR path[261] = {0};
  const DWORD n = instance ? GetModuleFileNameW(instance, path, 261) : 0;
  if (n > 0 && n < 261) RegisterOemUiResources(std::u16string_view(path, n));
}

void OemProcessDetach() {
  for (HANDLE& context : gContexts) {
    if (context == INVALID_HANDLE_VALUE) continue;
    if (auto release = KernelEntry<ReleaseActCtxProc>("ReleaseActCtx")) release(context);
    context = INVALID_HANDLE_VALUE;
  }
  if (gKernel) FreeLibrary(gKernel);
  gKernel = nullptr;
}

void OemObjectCreated() { InterlockedIncrement(&gObjects); }
void OemObjectDestroyed() { InterlockedDecrement(&gObjects); }
void OemLockServer(bool lock) {
  lock ? InterlockedIncrement(&gLocks) : InterlockedDecrement(&gLocks);
}
LONG OemLiveObjects() { return __atomic_load_n(&gObjects, __ATOMIC_SEQ_CST); }
LONG OemServerLocks() { return __atomic_load_n(&gLocks, __ATOMIC_SEQ_CST); }

HANDLE OemSheetActivationContext(OemSheet sheet) { return gContexts[static_cast<int>(sheet)]; }

void OemSetSheetActivationContext(OemSheet sheet, HANDLE context) {
  gContexts[static_cast<int>(sheet)] = context;
}

OemActivation::OemActivation(OemSheet sheet) {
  const HANDLE context = OemSheetActivationContext(sheet);
  if (context == INVALID_HANDLE_VALUE) return;
  if (auto activate = KernelEntry<ActivateActCtxProc>("ActivateActCtx"))
    fActive = activate(context, &fCookie) != FALSE;
}

OemActivation::~OemActivation() {
  if (!fActive) return;
  if (auto deactivate = KernelEntry<DeactivateActCtxProc>("DeactivateActCtx"))
    deactivate(0, fCookie);
}
