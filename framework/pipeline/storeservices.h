// What the job state, the PJL wrapper and the extension filters ask of the
// settings store that a job runs under: its flags, the chain, the job
// settings, the configuration and its media and form services. The
// driver's device object supplies it together with the job state; every
// operation answers "none" until a store overrides it.
#pragma once

#include <cstdint>

#include "platform/rw/wstring.h"

class GConfiguration;
class GExtensionManager;
class GMediaPool;
class GPeripheral;
class MPersistentObject;

class GSettingsStoreServices {
 public:
  virtual ~GSettingsStoreServices();

  // The store's 32-bit flag word.
  virtual uint32_t GetFlags() { return 0; }
  // The head of the job's chain: the top composite of the settings tree.
  virtual GPeripheral* GetChainHead() { return nullptr; }
  // Set after each document start; a set flag resets the chain first.
  virtual int32_t GetChainUsed() { return fChainUsed; }
  virtual void SetChainUsed(int32_t used) { fChainUsed = used; }
  // The job settings node (children 362 document, 363 page, 364 job, 365).
  virtual MPersistentObject* GetJobSettings() { return nullptr; }
  // The store's fourth name: the string that names the port.
  virtual RWWString GetPortString() { return RWWString(); }
  virtual GConfiguration* GetConfiguration() { return nullptr; }
  // The first page-description device of the settings tree's child 76.
  virtual MPersistentObject* GetPDLNode() { return nullptr; }
  virtual MPersistentObject* GetCurrentSettings() { return nullptr; }
  // A 32-bit printer-data value of the store's printer, or the fallback.
  virtual uint32_t ReadPrinterValue(const char16_t* /*name*/, uint32_t fallback) {
    return fallback;
  }
  virtual GExtensionManager* GetExtensionManager() { return nullptr; }
  // The paper id the PJL paper line uses for a form id 0x4000 to 0x43E7.
  virtual int16_t MapCustomFormId(int16_t formId) { return formId; }
  // The media sizes searched by paper id, orientation and resolution.
  virtual GMediaPool* GetMediaSizes() { return nullptr; }
  virtual uint16_t GetMediaType(MPersistentObject* /*jobSettings*/, int16_t paperId) {
    return static_cast<uint16_t>(paperId);
  }
  // 1 and the system id when the mapping list knows the driver id.
  virtual int32_t DriverIdToSystemId(int16_t /*driverId*/, int16_t* /*systemId*/) { return 0; }
  virtual int32_t IsFormAvailable(int32_t /*orientation*/, const uint16_t* /*resolution*/,
                                  int32_t /*limitFlag*/, int16_t /*systemId*/) {
    return 0;
  }
  virtual void InvalidateMediaCache() {}
  virtual void ReleaseJobResources() {}

 private:
  int32_t fChainUsed = 0;
};
