// The provider registry: the process-wide table of named providers that
// open output channels for jobs (capability bits 0-15) or attach outside
// services to printers as sessions (bits above 0xFFFF). Also the bases of
// providers, their sessions and the driver server's request keys, and the
// classification of port names.
//
// Stored part of a provider, after the root part: version:u32 (1, read and
// not checked). Two providers are equal as two persistent objects are (the
// same key).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/object/persist/persist.h"
#include "platform/rw/cstring.h"
#include "platform/rw/wstring.h"

class GJobState;
class GProviderSession;
class GSettingsStore;

class GProvider : public MPersistentObject {
 public:
  GProvider();
  GProvider(const GProvider& other);
  ~GProvider() override;

  RWspace BinaryStoreSize() const override;  // root + 4
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;  // 952, 751

  // Added after DeepCopy, in this order.
  // A new session for the printer, or null (the base answers null).
  virtual GProviderSession* CreateSession(GSettingsStore* owner, const char* registeredName,
                                          uint32_t mask, const char16_t* printerName);
  // A new device-side object (an output port) for the job, or null.
  virtual MPersistentObject* CreateDeviceObject(GJobState* job, const char* registeredName,
                                                uint32_t mask, const char16_t* portName);
  virtual uint32_t GetCapabilities() const = 0;
  // True when every bit of the mask is among the capabilities.
  virtual bool Supports(uint32_t mask);
};

// What a provider makes for a printer. It does not own its provider or owner.
class GProviderSession {
 public:
  GProviderSession(GProvider* provider, GSettingsStore* owner, const char16_t* printerName);
  GProviderSession(const GProviderSession&) = delete;
  GProviderSession& operator=(const GProviderSession&) = delete;

  virtual ~GProviderSession();
  virtual bool IsValid() = 0;
  virtual const RWCString& GetFirstText() const;
  virtual const RWCString& GetSecondText() const;
  // Does the session's work on a settings tree; answers a 16-bit result.
  virtual uint16_t Run(MPersistentObject* settingsTree, void* callback) = 0;

  GProvider* GetProvider() const { return fProvider; }
  GSettingsStore* GetOwner() const { return fOwner; }
  const RWWString& GetPrinterName() const { return fPrinterName; }

 protected:
  GProvider* fProvider;
  GSettingsStore* fOwner;
  RWWString fPrinterName;
  RWCString fFirstText;
  RWCString fSecondText;
};

// The abstract key of a driver-server request.
class GRequestKey {
 public:
  GRequestKey() = default;
  virtual ~GRequestKey();
  virtual bool Matches(const GRequestKey* other) const;  // false
  virtual bool MatchesDriver(const GRequestKey* other) const = 0;
};

// Registration happens only at attach and detach, when no request runs, so
// the registry has no lock. It does not own the providers.
class GProviderRegistry {
 public:
  static GProviderRegistry& Instance();

  // 1 (nothing changed) when the name is taken, else 0.
  int Register(GProvider* provider, const char* name);
  int Unregister(const char* name);  // 0; the provider is left to its owner
  MPersistentObject* CreateDeviceObject(GJobState* job, const char16_t* portName, uint32_t mask);
  GProviderSession* CreateSession(GSettingsStore* owner, const char16_t* printerName,
                                  uint32_t mask);
  uint32_t CountProviders(uint32_t mask);
  GProvider* Find(const char* name) const;

  // Empties both lists (the unload step; also for tests).
  void Reset();

 private:
  struct Entry {
    std::string name;
    GProvider* provider;
  };
  std::vector<Entry> fDeviceProviders;   // a capability bit in 0-15
  std::vector<Entry> fSessionProviders;  // a capability bit above 0xFFFF
};

// Port kinds.
enum : int {
  kPortOther = 0,
  kPortNamed = 1,
  kPortFile = 2,
  kPortParallel = 3,
  kPortSerial = 4,
  kPortNetwork = 5,
};
int ClassifyPortName(const char16_t* portName);
