// The settings store: the part of every printer-bound driver object that
// knows where the printer's settings live (the stored configuration, the
// mapping lists, the current settings tree, the stored named objects) and
// answers the questions the other parts ask of them. It is the virtual base
// of the job state and of the printer object base: those and the
// per-printer object supply the operations that need the spooler or the
// job; here they answer their documented empty results.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/object/paper/mediapool.h"
#include "framework/object/settings/configuration.h"
#include "platform/rw/wstring.h"

class GCustomMediaSize;
class GDeviceFontListComposite;
class GExtensionManager;
class GMedia;
class GJobState;
class GPrinterKey;
class GResourceMapping;
class GResourceMappingList;
class GTray;
class GUISettingsStore;
class MPersistentObject;

// Enumeration callbacks answer 1 to go on and set the found flag on every
// call (1 for a hit).
using GMediaCallback = int32_t (*)(GMedia* medium, GResourceMapping* mapping, int32_t index,
                                   void* user, int32_t* found);
using GTrayCallback = int32_t (*)(GTray* tray, GResourceMapping* mapping, int32_t index, void* user,
                                  int32_t* found);
using GExtraSourceCallback = int32_t (*)(GResourceMapping* mapping, int32_t index, void* user,
                                         int32_t* found, const char16_t* name);
using GFormCallback = int32_t (*)(int32_t count, int16_t driverId, const char16_t* name,
                                  void* context);

class GSettingsStore {
 public:
  GSettingsStore();
  virtual ~GSettingsStore();  // 1
  GSettingsStore(const GSettingsStore&) = delete;
  GSettingsStore& operator=(const GSettingsStore&) = delete;

  // The virtual operations, in slot order (the destructor is the first).
  virtual void UpdateApplicationFlags(uint32_t flags) { fFlags = flags; }  // 2
  virtual GJobState* GetDeviceInterface() = 0;     // 3: the device; none for a per-printer object
  virtual GUISettingsStore* GetUIInterface() = 0;  // 4: the per-printer object; none for a device
  // 5, 6: a new tree the caller owns, or none.
  virtual MPersistentObject* CreateDefaultSettings() { return nullptr; }
  virtual MPersistentObject* CreateCurrentSettings() { return nullptr; }
  virtual int32_t PublishConfiguration(int32_t flag);                // 7: 603 without a session
  virtual int32_t ApplyDeviceSettings(MPersistentObject* settings);  // 8
  virtual void InvalidateMediaCache(const GPrinterKey* key);         // 9: rebinds a reused spare
  virtual void PrepareForCache() = 0;  // 10: the object becomes the spare
  virtual int32_t FreeMemory();        // 11: non-zero when it freed some
  virtual int32_t GetCachedOption();   // 12: configuration 339
  virtual int32_t IsFormSupported(int32_t orientation, const uint16_t* resolution,
                                  int32_t customRange,
                                  int16_t systemId);                                  // 13
  virtual int32_t IsRemotePrinter() { return 0; }                                     // 14
  virtual int32_t IsBinSupported(int16_t systemId);                                   // 15
  virtual int32_t HasSizePair(int16_t first, int16_t second);                         // 16
  virtual int32_t SystemIdToDriverId(int16_t systemId, int16_t* driverId);            // 17
  virtual int32_t DriverIdToSystemId(int16_t driverId, int16_t* systemId);            // 18
  virtual int16_t GetLocaleSizeClass();                                               // 19: 1 or 23
  virtual int32_t AddCustomForm(GCustomMediaSize* size, MPersistentObject* list);     // 20
  virtual int32_t RemoveCustomForm(GCustomMediaSize* size, MPersistentObject* list);  // 21
  virtual int32_t EnumerateFittingForms(GFormCallback, void*, int32_t /*checkLimits*/,
                                        MPersistentObject*) {
    return 0;
  }  // 22
  virtual int32_t EnumerateAllFittingForms(GFormCallback, void*, int32_t /*checkLimits*/,
                                           MPersistentObject*) {
    return 0;
  }                                                                                      // 23
  virtual int32_t IsListedFormForSettings(MPersistentObject* settings, int16_t formId);  // 24
  virtual int32_t IsListedForm(void* unused, int16_t formId, int32_t orientation,
                               uint16_t xResolution,
                               uint16_t yResolution);  // 25: 1 listed, 2 not
  virtual RWWString GetResourceModuleName();           // 26
  virtual GPrinterKey* GetPrinterKey() = 0;            // 27: a new key; the caller deletes it
  virtual bool FindNamedEntry(const RWWString& name, MPersistentObject* target);  // 28
  virtual int16_t MapFormId(MPersistentObject* /*settings*/, int16_t driverId) {
    return driverId;
  }                                                                                // 29
  virtual int16_t RegisterExtension(const RWWString& name, int32_t registerFlag);  // 30
  virtual int32_t EnumerateFormDatabase(GFormCallback, void*) { return 0; }        // 31
  virtual int32_t IsFormInDatabase(const RWWString& /*name*/) { return 0; }        // 32
  virtual int16_t DriverIdToFormId(int16_t /*driverId*/) { return 0; }             // 33
  virtual int32_t ExtraSourcesEnabled() { return 0; }                              // 34
  virtual MPersistentObject* QueryPrinterHelper() { return nullptr; }              // 35

  // Supplied by the job state (it releases what a job holds); nothing here.
  virtual void ReleaseJobResources() {}
  // The paper id the PJL paper line uses for a form id 0x4000 to 0x43E7.
  virtual int16_t MapCustomFormId(int16_t formId) { return formId; }
  // The 16-bit media type of a driver paper id; here the paper id itself.
  virtual uint16_t GetMediaType(MPersistentObject* /*jobSettings*/, int16_t paperId) {
    return static_cast<uint16_t>(paperId);
  }
  // A 32-bit printer-data value of the store's printer, or the fallback;
  // the device object reads the printer's data, the store itself has none.
  virtual uint32_t ReadPrinterValue(const char16_t* /*name*/, uint32_t fallback) {
    return fallback;
  }

  // The nodes that the driver server hands over from the printer's data
  // file; each setter releases what it held.
  void SetSettingsTree(MPersistentObject* node);
  void SetResourceMappings(MPersistentObject* node);
  void SetOSTrayMap(MPersistentObject* node);
  void SetExtraSourceMappings(MPersistentObject* node);
  void SetCurrentSettings(MPersistentObject* node);
  void SetUserFormNode(MPersistentObject* node);
  int32_t SetEscapeValue(int32_t value) { return fEscapeValue = value; }
  // The stored peripheral tree; its top composite heads the job's chain.
  virtual MPersistentObject* GetSettingsTree() const { return fSettingsTree.get(); }
  GResourceMappingList* GetResourceMappingList() const;
  GResourceMappingList* GetOSTrayMapList() const;
  GResourceMappingList* GetExtraSourceMappingList() const;
  MPersistentObject* GetResourceMappings() const { return fResourceMappings.get(); }
  MPersistentObject* GetOSTrayMap() const { return fOSTrayMap.get(); }
  MPersistentObject* GetExtraSourceMappings() const { return fExtraSources.get(); }
  // The form mappings: system paper-size number to driver id.
  GResourceMappingList* GetFormMappings() const { return GetResourceMappingList(); }
  // The user forms' names (string attributes), or null.
  MPersistentObject* GetUserFormNode() const { return fUserForms.get(); }
  // Appends one mapping per child of the user-form node, in child order
  // (string id 0, system ids from 16690, driver ids from 50); answers the
  // node, or null when the store has none.
  MPersistentObject* BuildUserFormMappings(GResourceMappingList* list);
  // The current settings, made on first need.
  MPersistentObject* GetCurrentSettings();

  // The store's printer, driver and port names and its fourth name.
  const RWWString& GetPrinterName() const { return fPrinterName; }
  const RWWString& GetDriverName() const { return fDriverName; }
  const RWWString& GetPortName() const { return fPortName; }
  const RWWString& GetFourthName() const { return fFourthName; }
  uint32_t GetFlags() const { return fFlags; }
  // Set by the job state after each document start; cleared when the media
  // cache is invalidated.
  int32_t GetChainUsed() const { return fChainUsed; }
  void SetChainUsed(int32_t used) { fChainUsed = used; }
  int32_t GetEscapeValue() const { return fEscapeValue; }
  GExtensionManager* GetExtensionManager() const { return fExtensionManager.get(); }

  // Stored objects, child 76; its configuration; its page-description node.
  // The tree, the configuration, the page-description node and the media
  // sizes may be answered from elsewhere by a derived class.
  MPersistentObject* GetPrinterObject() const;
  virtual GConfiguration* GetConfiguration() const;
  virtual MPersistentObject* GetPDLNode() const;
  MPersistentObject* GetMediaList() const;             // configuration node 189
  MPersistentObject* GetPaperHandlingDevices() const;  // configuration node 90
  int16_t GetJobOption() const;                        // configuration node 958
  // Node 195 with margin emulation, node 189, or the symmetric copy of 189.
  virtual GMediaPool* GetMediaSizes();

  // Walks; each answers 1 when some visit was a hit, else -1, and the number
  // of visits in count.
  int32_t EnumerateMedia(GMediaCallback callback, void* user, int32_t orientation,
                         const uint16_t* resolution, int32_t useMappings, int32_t customRange,
                         int32_t* count);
  int32_t EnumerateTrays(GTrayCallback callback, void* user, int32_t useMappings, int32_t* count);
  int32_t EnumerateExtraSources(GExtraSourceCallback callback, void* user, int32_t useItems,
                                int32_t* count);
  // 1 when the custom size with the form id lies within media 17389 and
  // 17388 for the settings (or the current settings).
  int32_t IsFormInRange(int16_t formId, MPersistentObject* settings);

  // The printer's stored objects by name (codec mode 0).
  MPersistentObject* LoadNamedObject(const char16_t* name);
  int32_t SaveNamedObject(const char16_t* name, MPersistentObject* object);
  // The stored "AddedFonts" brought up to date with the mass-storage devices'
  // font directories (saved again when it changed); null when there is none.
  // The caller owns it.
  GDeviceFontListComposite* LoadAddedFonts();

  // (The upgrade of stored objects through the settings-tree codec is
  // driverui/codec/storeupgrade.h: the codec lives above the pipeline.)
  // 0 when the device settings stored as "PhySetting" differ from these.
  int32_t IsPhySettingCurrent(MPersistentObject* settings);

  int32_t BuildExtraSourceMappings(MPersistentObject* list, MPersistentObject** sources);
  int32_t IsExtraSource(int16_t systemId);
  bool IsNameUnlisted(const char* name) const;
  // 266-268 of node 362 of the source into node 329 of the target.
  MPersistentObject* CarryOverValues(MPersistentObject* source, MPersistentObject* target);

 protected:
  struct NodeDeleter {
    void operator()(MPersistentObject* node) const;
  };
  using Node = std::unique_ptr<MPersistentObject, NodeDeleter>;

  RWWString fPrinterName;
  RWWString fDriverName;
  RWWString fPortName;
  RWWString fFourthName;
  uint32_t fFlags = 0;
  int32_t fChainUsed = 0;
  Node fSettingsTree;
  int32_t fOptionCacheDirty = 1;
  int32_t fCachedOption = 0;
  Node fResourceMappings;
  Node fOSTrayMap;
  Node fExtraSources;
  Node fCurrentSettings;
  Node fUserForms;
  Node fSymmetricMedia;
  int16_t fDefaultPaper = 0;
  std::unique_ptr<GExtensionManager> fExtensionManager;
  int32_t fEscapeValue = 0;
};

// The user-interface mix-in of the per-printer object.
class GUISettingsStore : public virtual GSettingsStore {
 public:
  GJobState* GetDeviceInterface() override { return nullptr; }
  GUISettingsStore* GetUIInterface() override { return this; }
  void PrepareForCache() override {}
};

// A node's direct child with that key, or null.
MPersistentObject* StoreChild(MPersistentObject* node, uint32_t key);
// Anywhere below the node (FindByKey), or null.
MPersistentObject* StoreFind(MPersistentObject* node, uint32_t key);
// The 16-bit value of a value or range attribute found below the node.
bool StoreValue(MPersistentObject* node, uint32_t key, int16_t* value);
// Releases an object that a tree may share.
void StoreRelease(MPersistentObject* object);
// Releases the first custom size of the list, other than size, that has
// size's name (the size about to be added takes its place).
void StoreReleaseNamesake(MPersistentObject* list, const GCustomMediaSize* size);
