// The plug-in's module-wide state.
#include "oem/oemui/oemmodule.h"

#include <string_view>
#include <vector>

#include "platform/win32/base/actctx.h"
#include "platform/win32/base/interlocked.h"
#include "platform/win32/base/module.h"
#include "platform/win32/resource/resource.h"

// Compiled from the tables in resources/.
void RegisterOemUiResources(std::u16string_view module);

namespace {

// Holds the state that the whole plug-in shares: its instance handle, two counters, one activation
// context for each sheet and a handle to kernel32. OemProcessAttach must come first, since the
// manifest is later found through the instance it stores. A sheet's context is created once, then
// OemActivation makes it current for a scope and does nothing when there is none. Detach releases
// the contexts and then the kernel handle.
HINSTANCE gInstance = nullptr;
// Both counters change only through interlocked calls and are read atomically. COemUI adds one to
// this count when constructed and takes it off when destroyed.
LONG volatile gObjects = 0;
LONG volatile gLocks = 0;
// Indexed by the value of OemSheet, so a new sheet needs a new slot. Empty is -1 and not null,
// which is also what CreateActCtxW returns on failure.
HANDLE gContexts[2] = {INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE};
HMODULE gKernel = nullptr;
// The record's size on the system the plug-in's layout comes from.
constexpr ULONG kActCtxRecordSize = 32;
constexpr DWORD ACTCTX_FLAG_RESOURCE_NAME_VALID = 0x008;

// The entries are looked up, never linked: the plug-in also loads where the
// system has no activation contexts.
template <typename Proc>
Proc KernelEntry(const char* name) {
  // One handle is loaded on first use and kept until detach. A missing entry gives null, so
  // callers test the result before calling.
  if (!gKernel) gKernel = LoadLibraryW(u"kernel32.dll");
  return gKernel ? reinterpret_cast<Proc>(GetProcAddress(gKernel, name)) : nullptr;
}

}  // namespace

HINSTANCE OemModuleInstance() { return gInstance; }

void OemProcessAttach(HINSTANCE instance) {
  gInstance = instance;
  // The module's own resources enter it under its file.
  WCHAR path[261] = {0};
  // A path that does not fit returns the full buffer size, 261, and is refused below; up to 260
  // characters pass.
  const DWORD n = instance ? GetModuleFileNameW(instance, path, 261) : 0;
  if (n > 0 && n < 261) RegisterOemUiResources(std::u16string_view(path, n));
}

void OemProcessDetach() {
  for (HANDLE& context : gContexts) {
    if (context == INVALID_HANDLE_VALUE) continue;
    if (auto release = KernelEntry<ReleaseActCtxProc>("ReleaseActCtx")) release(context);
    context = INVALID_HANDLE_VALUE;
  }
  // Must follow the loop, which may itself load the kernel handle to find ReleaseActCtx.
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

void OemCreateSheetActivationContext(OemSheet sheet) {
  HANDLE& context = gContexts[static_cast<int>(sheet)];
  if (context != INVALID_HANDLE_VALUE) return;
  auto create = KernelEntry<CreateActCtxWProc>("CreateActCtxW");
  if (!create) return;
  // The module's path, in a buffer that doubles while the path does not fit.
  std::vector<WCHAR> path;
  DWORD capacity = MAX_PATH;
  DWORD length = 0;
  for (int tries = 0; tries < 10; ++tries, capacity *= 2) {
    path.assign(capacity, 0);
    length = GetModuleFileNameW(gInstance, path.data(), capacity);
    // A length equal to the capacity means the path was cut off, so the buffer grows from 260 to
    // 520, 1040 and so on; leaving here keeps the capacity that fitted.
    if (length == 0 || length < capacity) break;
  }
  if (length == 0 || length >= capacity) return;
  ACTCTXW request{};
  request.cbSize = kActCtxRecordSize;
  request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
  // The request only borrows this memory, so the vector must live until the create call returns.
  request.lpSource = path.data();
  request.lpResourceName = MAKEINTRESOURCEW(2);
  // A failure stores -1 again, so a later call makes a new attempt.
  context = create(&request);
}

// Windows keeps active contexts on a stack for each thread, so this object must end on the thread
// that made it, in reverse order of nesting. The cookie names the entry to remove.
OemActivation::OemActivation(OemSheet sheet) {
  const HANDLE context = OemSheetActivationContext(sheet);
  if (context == INVALID_HANDLE_VALUE) return;
  if (auto activate = KernelEntry<ActivateActCtxProc>("ActivateActCtx"))
    fActive = activate(context, &fCookie) != FALSE;
}

OemActivation::~OemActivation() {
  // Without a successful activation there is no valid cookie to hand back.
  if (!fActive) return;
  if (auto deactivate = KernelEntry<DeactivateActCtxProc>("DeactivateActCtx"))
    deactivate(0, fCookie);
}
