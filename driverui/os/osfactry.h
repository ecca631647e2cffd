// The user-interface build of the OS factory: GNTServices (the Windows
// service layer, with the guard lock and the time-zone bias) and
// GNTOSFactory over it.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/object/os/gosfactory.h"

class GNTServices : public GOSFactory {
 public:
  GNTServices();
  ~GNTServices() override;

  KV_DECLARE_OS_FACTORY_SLOTS;

  // Slots 56-58, of this build's service layer alone.
  // Opens the key of a RegistryValuePath ("???\<root>\<key path>\<value>"),
  // creating it; the value name is returned even when opening fails.
  virtual int32_t OpenRegistryValuePath(const char16_t* path, void** key,
                                        RWWString* valueName);  // 56
  virtual int32_t IsRegistryValuePath(const char16_t* name);    // 57
  virtual void* GetPrinterHandle(GSettingsStore* store);        // 58

  uint16_t GetCodecMode() const { return fCodecMode; }

 protected:
  RWWString fModuleDirectory;
  void* fModule = nullptr;
  uint16_t fCodecMode = 0xFFFF;
  int32_t fBias = 0;
  std::unique_ptr<GLock> fGuard;

 private:
  void ReadCodecMode(GSettingsStore* store);
  // The printer handle for the printer-data operations: the store's, or
  // one opened here by name (closed by the caller when *opened).
  void* PrinterFor(GSettingsStore* store, bool openByName, bool* opened);
};

class GNTOSFactory : public GNTServices {
 public:
  // Makes the factory once; later calls answer the existing one.
  static GOSFactory* Create();
};

// Process-wide seed of the factory's random generator (for tests).
void SetRandomSeedForTest(uint32_t seed);
