// The output provider registered under "Basic Spooler" and the spool port
// it makes: the port that hands the job's bytes to the spooler with
// EngWritePrinter, the only caller of it in the system.
//
// Stored part of the provider: the provider base's part, then
// version:u32 (1).
#pragma once

#include "framework/object/settings/provider.h"
#include "framework/pipeline/chain/outputport.h"

class GSpoolerProvider : public GProvider {
  KV_DECLARE_PERSISTENT(GSpoolerProvider)

 public:
  static constexpr const char* kRegisteredName = "Basic Spooler";

  GSpoolerProvider() = default;
  GSpoolerProvider(const GSpoolerProvider& other) = default;

  RWspace BinaryStoreSize() const override;  // provider + 4
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;                     // 953, 952, 751
  bool IsEqualTo(const MPersistentObject* other) const override;  // the same object only

  GProviderSession* CreateSession(GSettingsStore*, const char*, uint32_t,
                                  const char16_t*) override {
    return nullptr;
  }
  // A spool port of the OS factory for the requesting device.
  MPersistentObject* CreateDeviceObject(GJobState* job, const char* registeredName, uint32_t mask,
                                        const char16_t* portName) override;
  uint32_t GetCapabilities() const override { return 3; }
};

// Also a persistent object, so that the provider registry can hand it out.
class GNTSpoolPort : public MPersistentObject, public GOutputPort {
 public:
  GNTSpoolPort(void* printerHandle, const RWWString& portName);
  ~GNTSpoolPort() override;

  // 1 without a printer handle; starts an opened port; 5 for a failed or
  // short write; a closed or shut port writes nothing and answers 1.
  uint16_t WriteRaw(const uint8_t* data, uint32_t count, uint32_t* written) override;
  int32_t IsValid() override { return GetState() != kShut; }

 private:
  void* fPrinter;
};

// Enters GSpoolerProvider in the class factory.
void RegisterSpoolerProviderClass();
