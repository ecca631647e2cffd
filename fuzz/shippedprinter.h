// The shipped printer on the in-memory simulated machine, with the
// user-interface library as its driver, for the fuzz targets that run the
// library on it.
#pragma once

#include <cstdlib>
#include <string>

#include "driverui/ui/nt40qddi.h"
#include "fuzz/fuzzsupport.h"
#include "platform/spool/winddiui.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/module.h"
#include "platform/win32/registry/machine.h"
#include "testing/uiprinter.h"

namespace fuzz {

inline constexpr const char16_t* kUiModule = u"C:\\drivers\\kvdrvui.dll";
inline constexpr const char16_t* kShippedPrinter = u"Kelvane Corvid 4400";

// Installs the printer and its driver (the shipped data file, which the
// target names as KV_SHIPPED_DATA_FILE) and loads the library for the whole
// run; the printer's handle.
inline HANDLE InstallShippedPrinter() {
  UseInMemoryMachine();
  KvMachine::Get().Reset();
  auto p = [](auto f) { return reinterpret_cast<FARPROC>(f); };
  KvRegisterModule(kUiModule, {{"DllMain", p(DllMain)},
                               {"DrvDocumentPropertySheets", p(DrvDocumentPropertySheets)},
                               {"DrvConvertDevMode", p(DrvConvertDevMode)},
                               {"DrvDeviceCapabilities", p(DrvDeviceCapabilities)}});
  kvtest::AddUiPrinter(kShippedPrinter, kUiModule, KV_SHIPPED_DATA_FILE);
  if (!LoadLibraryW(kUiModule)) std::abort();
  std::u16string name = kShippedPrinter;
  HANDLE handle = nullptr;
  if (!OpenPrinterW(name.data(), &handle, nullptr)) std::abort();
  return handle;
}

}  // namespace fuzz
