// The settings-store part of every printer-bound driver object, as far as
// the driver server and the OS factory reach it. The store's full interface
// grows with the per-printer object and the printer object base.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/rw/wstring.h"

class GJobState;
class GPrinterKey;
class GUISettingsStore;
class MPersistentObject;

class GSettingsStore {
 public:
  GSettingsStore();
  virtual ~GSettingsStore();
  GSettingsStore(const GSettingsStore&) = delete;
  GSettingsStore& operator=(const GSettingsStore&) = delete;

  // The operations the driver server and the OS factory use, in slot order.
  virtual GJobState* GetDeviceInterface() = 0;      // the device; none for a per-printer object
  virtual GUISettingsStore* GetUIInterface() = 0;   // the per-printer object's interface; none for a device
  virtual void InvalidateMediaCache(const GPrinterKey* key);  // rebinds a reused spare
  virtual void PrepareForCache() = 0;               // the object becomes the spare
  virtual int32_t FreeMemory();                     // non-zero when it freed some; 0 here
  virtual GPrinterKey* GetPrinterKey() = 0;         // a new key; the caller deletes it

  // The nodes that the driver server hands over from the printer's data
  // file; each setter releases what it held.
  void SetSettingsTree(MPersistentObject* node);
  void SetResourceMappings(MPersistentObject* node);
  void SetOSTrayMap(MPersistentObject* node);
  void SetExtraSourceMappings(MPersistentObject* node);
  MPersistentObject* GetSettingsTree() const { return fSettingsTree.get(); }
  MPersistentObject* GetResourceMappings() const { return fResourceMappings.get(); }
  MPersistentObject* GetOSTrayMap() const { return fOSTrayMap.get(); }
  MPersistentObject* GetExtraSourceMappings() const { return fExtraSources.get(); }

  // The store's printer, driver and port names and its fourth name.
  const RWWString& GetPrinterName() const { return fPrinterName; }
  const RWWString& GetDriverName() const { return fDriverName; }
  const RWWString& GetPortName() const { return fPortName; }
  const RWWString& GetFourthName() const { return fFourthName; }

 protected:
  struct NodeDeleter {
    void operator()(MPersistentObject* node) const;
  };
  using Node = std::unique_ptr<MPersistentObject, NodeDeleter>;

  RWWString fPrinterName;
  RWWString fDriverName;
  RWWString fPortName;
  RWWString fFourthName;
  Node fSettingsTree;
  Node fResourceMappings;
  Node fOSTrayMap;
  Node fExtraSources;
  int32_t fOptionCacheDirty = 1;
};

// The user-interface mix-in of the per-printer object.
class GUISettingsStore : public virtual GSettingsStore {
 public:
  GJobState* GetDeviceInterface() override { return nullptr; }
  GUISettingsStore* GetUIInterface() override { return this; }
  void PrepareForCache() override {}
};
