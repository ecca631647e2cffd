// A rendering device double: a job state with the printer object base, as
// the renderer's device is, over the store's own settings tree and
// configuration; its printer handle is the caller's.
#pragma once

#include "driverui/os/prtkey.h"
#include "driverui/server/prtbase.h"
#include "testing/chainjobstate.h"

class KernelTestDevice : public ChainJobState, public GPrinterBase {
 public:
  explicit KernelTestDevice(void* handle) : fHandle(handle) {
    fPrinterName = u"Corvid";
    fDriverName = u"Corvid 4400 PCL6";
  }
  void* GetPrinterHandle() override { return fHandle; }
  GPrinterKey* GetPrinterKey() override {
    return new GPrinterKey(fHandle, fPrinterName, fDriverName, fPortName, 0);
  }
  GJobState* GetDeviceInterface() override { return this; }
  GUISettingsStore* GetUIInterface() override { return nullptr; }
  void PrepareForCache() override {}
  void UpdateApplicationFlags(uint32_t flags) override {
    GPrinterBase::UpdateApplicationFlags(flags);
  }
  MPersistentObject* GetSettingsTree() const override { return GSettingsStore::GetSettingsTree(); }
  GConfiguration* GetConfiguration() const override { return GSettingsStore::GetConfiguration(); }
  MPersistentObject* GetPDLNode() const override { return GSettingsStore::GetPDLNode(); }
  GMediaPool* GetMediaSizes() override { return GSettingsStore::GetMediaSizes(); }
  uint32_t ReadPrinterValue(const char16_t* name, uint32_t fallback) override {
    return GSettingsStore::ReadPrinterValue(name, fallback);
  }

 private:
  void* fHandle;
};
