// The peripheral proxy: stands in the chain for an add-on peripheral that
// lives in an outside library, made and taken back through the library's
// create and destroy entries. Also the installation of a peripheral's
// add-ons in front of its children for the length of a document.
//
// Stored part, after the GPeripheral part:
//   version:u32 (1) library (GDynamicLibrary part, embedded)
//   create-entry destroy-entry (wide strings) mode:u32 kind:u32
//   add-on (counted reference)
// Another version ends the part after the version word.
#pragma once

#include "framework/pipeline/chain/dynamiclibrary.h"
#include "framework/pipeline/chain/peripheral.h"

class GPeripheralProxy : public GPeripheral {
  KV_DECLARE_PERSISTENT(GPeripheralProxy)

 public:
  enum : uint32_t { kModePerCommand = 0, kModeKept = 1, kModeNever = 2 };

  GPeripheralProxy();
  explicit GPeripheralProxy(GPeripheral* addOn);  // held, counted
  GPeripheralProxy(const RWWString& libraryName, uint32_t kind, uint32_t mode);
  GPeripheralProxy(const GPeripheralProxy& other);
  ~GPeripheralProxy() override;

  RWspace BinaryStoreSize() const override;
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;  // 779, 760, 753, 751
  bool IsEqualTo(const MPersistentObject* other) const override;

  GCountedPtr Process(const GCountedPtr& command) override;
  uint32_t GetProcessingFlags() override;  // 0

  // Makes the add-on through the library's create entry; null on failure.
  GPeripheral* CreateAddOn();
  // Hands the add-on back through the destroy entry and unloads the library.
  void ReleaseAddOn();
  int32_t HasAddOn() const { return fAddOn ? 1 : 0; }

  const RWWString& GetCreateEntry() const { return fCreateEntry; }
  const RWWString& GetDestroyEntry() const { return fDestroyEntry; }
  uint32_t GetKind() const { return fKind; }
  uint32_t GetMode() const { return fMode; }
  GDynamicLibrary& GetLibrary() { return fLibrary; }

 private:
  void SelectEntries();
  void KeepAddOn(GPeripheral* made, GCountedPtr& stored);
  template <class Source>
  void RestoreOwnPart(Source& src);

  GCountedPtr fAddOn;
  RWWString fCreateEntry;
  RWWString fDestroyEntry;
  uint32_t fKind = 6;
  uint32_t fMode = kModeNever;
  GDynamicLibrary fLibrary;
};

// Places a proxy for each library named in the peripheral's add-on list in
// front of its children. Nothing with add-on mode 2.
void InstallAddOns(GPeripheral& peripheral);
// Removes the proxies again; each hands its add-on back.
void RemoveAddOns(GPeripheral& peripheral);
