// The per-printer hook of the outside mini-installer library
// ("kvminisetup.DLL" beside the driver), started on the network registry
// agent's update request.
#pragma once

#include "driverui/server/libhold.h"

class MiniInstallerHook : public GUpdateRequestLibrary {
 public:
  // Without a handle the printer is opened by name (and closed again when
  // the hook is destroyed); a printer that cannot be opened leaves it inert.
  MiniInstallerHook(const RWWString& printer, void* handle);
  ~MiniInstallerHook() override;

  int32_t Start() override;  // Initialize
  void Stop() override;      // Kill

  // "InitializeMiniInstaller" with (handle, 0, 1), or (0, the holder's
  // value, 1) without a handle; -1 when the entry or both values are missing.
  int32_t Initialize();
  // "KillMiniInstaller" with (handle, 0, 1), then frees the library; -1 when
  // the library is not loaded, the entry is missing or there is no handle.
  int32_t Kill();

  bool IsInert() const { return fPrinterHandle == nullptr; }

  using Entry = int32_t (*)(void* handle, uint32_t value, uint32_t flag);

 private:
  void* fPrinterHandle = nullptr;
  bool fOpened = false;
};
