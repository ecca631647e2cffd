// Library holder of the per-printer outside libraries.
#include "driverui/server/libhold.h"

#include "framework/object/os/gosfactory.h"
#include "platform/win32/base/module.h"

// Loads an outside library for one printer when a registry value asks for it, and frees it again
// on destruction. StartIfRequested reads the value, calls Load and records the outcome in fLoaded;
// Load leaves the decision to keep the library to the subclass's Start.
GLibraryHolder::GLibraryHolder(const RWWString& printer, uint32_t handle)
    : fPrinter(printer), fHandle(handle) {}

GLibraryHolder::~GLibraryHolder() = default;

GUpdateRequestLibrary::GUpdateRequestLibrary(const RWWString& printer, uint32_t handle)
    : GLibraryHolder(printer, handle) {}

GUpdateRequestLibrary::~GUpdateRequestLibrary() { Unload(); }

int32_t GUpdateRequestLibrary::IsStarted() { return 0; }

int32_t GUpdateRequestLibrary::PrepareStart(int32_t) { return 1; }

void GUpdateRequestLibrary::StartIfRequested() {
  GOSFactory* factory = GOSFactory::Instance();
  if (!factory) return;
  RWWString key = RWWString(u"System\\CurrentControlSet\\Control\\Print\\Printers\\") + fPrinter;
  if (!factory->MachineKeyExists(key.data())) return;
  key += RWWString(u"\\PrinterDriverData");
  // 0xFFFFFFFF stands for a missing value. A missing value is written as 0 and still goes on to
  // load, so the first run starts the library and a later run that reads 0 returns.
  uint32_t request = factory->ReadMachineDword(key.data(), u"KvrdbUpdateRequest", 0xFFFFFFFFu);
  if (request == 0xFFFFFFFFu) {
    factory->SetMachineDwordIfAbsent(key.data(), u"KvrdbUpdateRequest", 0);
  } else if (request != 1) {
    return;
  }
  if (IsStarted() != 0) return;
  PrepareStart(1);
  if (Load()) {
    fLoaded = 1;
  } else {
    PrepareStart(0);
    fLoaded = 0;
  }
}

int32_t GUpdateRequestLibrary::Load() {
  if (fLibraryPath.isNull()) return 0;
  HMODULE module = LoadLibraryW(fLibraryPath.data());
  if (!module) return 0;
  // Set before Start, because a subclass's Start looks up its entry point through fModule.
  fModule = module;
  int32_t started = Start();
  if (started == 0 || started == 1) return 1;
  FreeLibrary(module);
  fModule = nullptr;
  return 0;
}

void GUpdateRequestLibrary::Unload() {
  if (!fLoaded) return;
  if (fModule) FreeLibrary(static_cast<HMODULE>(fModule));
  fModule = nullptr;
  fLoaded = 0;
}
