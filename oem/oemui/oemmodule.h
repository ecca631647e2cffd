// The plug-in's module-wide state: its instance handle, the live-object
// and lock counts, and the two sheets' activation contexts with the
// kernel's ReleaseActCtx, looked up by name on first use.
#pragma once

#include "platform/win32/base/windef.h"

enum class OemSheet { kDocument = 0, kDevice = 1 };

HINSTANCE OemModuleInstance();
// Process attach keeps the instance; detach releases the activation
// contexts that were made.
void OemProcessAttach(HINSTANCE instance);
void OemProcessDetach();

void OemObjectCreated();
void OemObjectDestroyed();
void OemLockServer(bool lock);
LONG OemLiveObjects();
LONG OemServerLocks();

// INVALID_HANDLE_VALUE (-1) while the sheet has none.
HANDLE OemSheetActivationContext(OemSheet sheet);
void OemSetSheetActivationContext(OemSheet sheet, HANDLE context);

// Creates the sheet's activation context once per process, from manifest
// resource 2 of the plug-in's own module file (CreateActCtxW looked up by
// name); the context stays -1 when it cannot be made.
void OemCreateSheetActivationContext(OemSheet sheet);

// The sheet's activation context (when it has one) is active for the scope.
class OemActivation {
 public:
  explicit OemActivation(OemSheet sheet);
  ~OemActivation();
  OemActivation(const OemActivation&) = delete;
  OemActivation& operator=(const OemActivation&) = delete;

 private:
  ULONG_PTR fCookie = 0;
  bool fActive = false;
};
