// The services library's process state.
#include "toolbox/services/module.h"

#include <atomic>
#include <string>

#include "platform/win32/base/module.h"
#include "platform/win32/base/sysinfo.h"
#include "platform/win32/resource/loadstring.h"
#include "toolbox/services/captable.h"
#include "toolbox/services/dialogs.h"

namespace {

// Attach keeps the module, registers its resources under its path, settles this flag and creates
// the dialogs' brush; detach destroys the cached dialog objects, ends the capability table and
// clears the module last.
std::atomic<bool> gRightToLeft{false};

}  // namespace

bool RightToLeft() { return gRightToLeft.load(); }

BOOL OnProcessAttach(HINSTANCE module) {
  SetServicesModule(module);
  WCHAR path[1024];
  const DWORD n = GetModuleFileNameW(module, path, 1024);
  // A result of 1024 means that the path was cut short, so nothing is registered under it;
  // attaching still succeeds.
  if (n > 0 && n < 1024) RegisterServicesResources(std::u16string_view(path, n));
  const DWORD language = GetSystemDefaultLCID() & 0xFF;
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
  bool older = false;
  if (GetVersionExW(&version)) older = version.dwMajorVersion == 4 && version.dwMinorVersion == 0;
  if (version.dwMajorVersion == 3 && version.dwMinorVersion == 51) older = true;
  gRightToLeft.store((language == 1 || language == 13) && !older);
  ServiceDialogCache::Get().CreateBrush();
  return TRUE;
}

void OnProcessDetach() {
  ServiceDialogCache::Get().DestroyAll();
  CToolboxCap::ExitInstance();
  SetServicesModule(nullptr);
}
