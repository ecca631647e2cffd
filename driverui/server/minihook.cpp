// The per-printer hook of the outside mini-installer library.
#include "driverui/server/minihook.h"

#include "framework/object/os/gosfactory.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/module.h"

// Drives the mini-installer library through two entries looked up by name. The constructor only
// prepares the printer handle and the library path; the inherited StartIfRequested loads the
// library and reaches Initialize through Start. Kill calls the closing entry and unloads.
MiniInstallerHook::MiniInstallerHook(const RWWString& printer, void* handle)
    : GUpdateRequestLibrary(printer, 0), fPrinterHandle(handle) {
  if (!fPrinterHandle) {
    HANDLE h = nullptr;
    if (OpenPrinterW(const_cast<LPWSTR>(printer.data()), &h, nullptr)) {
      fPrinterHandle = h;
      fOpened = true;
    }
  }
  // Only by its full path in the driver's own folder, never searched for.
  GOSFactory* factory = GOSFactory::Instance();
  const RWWString folder = factory ? factory->GetModuleDirectory() : RWWString();
  if (folder.length() > 0) fLibraryPath = folder + RWWString(u"\\kvminisetup.DLL");
}

MiniInstallerHook::~MiniInstallerHook() {
  // Kill comes before ClosePrinter because its entry takes the printer handle. If Kill answers -1
  // the module stays set, and the base destructor's Unload frees it when fLoaded is 1.
  if (fModule) Kill();
  // A handle passed in by the caller stays open; only one opened by the constructor is closed.
  if (fOpened) ClosePrinter(fPrinterHandle);
}

int32_t MiniInstallerHook::Start() { return Initialize(); }

void MiniInstallerHook::Stop() { Kill(); }

int32_t MiniInstallerHook::Initialize() {
  if (!fModule) return -1;
  auto entry = reinterpret_cast<Entry>(
      GetProcAddress(static_cast<HMODULE>(fModule), "InitializeMiniInstaller"));
  if (!entry) return -1;
  if (fPrinterHandle) return entry(fPrinterHandle, 0, 1);
  if (!fHandle) return -1;
  return entry(nullptr, fHandle, 1);
}

int32_t MiniInstallerHook::Kill() {
  if (!fModule || !fPrinterHandle) return -1;
  auto entry =
      reinterpret_cast<Entry>(GetProcAddress(static_cast<HMODULE>(fModule), "KillMiniInstaller"));
  if (!entry) return -1;
  int32_t result = entry(fPrinterHandle, 0, 1);
  FreeLibrary(static_cast<HMODULE>(fModule));
  fModule = nullptr;
  fLoaded = 0;
  return result;
}
