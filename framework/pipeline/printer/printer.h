// The printer object: the composite at the end of the chain. It holds the
// page-description device (child key 101) and the PJL wrapper (106), opens
// and closes the job's output port, routes each command to both in a fixed
// order and shares one merged attribute state with them.
//
// Stored part, after the GPeripheralComposite part:
//   version:u32 (1) setting:u32
// Another version ends the part after the version word.
#pragma once

#include "framework/object/settings/settingkeys.h"
#include "framework/pipeline/chain/peripheralcomposite.h"

class GPrinter : public GPeripheralComposite {
  KV_DECLARE_PERSISTENT(GPrinter)

 public:
  static constexpr uint32_t kDeviceKey = kvkeys::kDeviceChild;  // "e"
  static constexpr uint32_t kPJLKey = kvkeys::kPjlChild;        // "j"
  static constexpr uint32_t kDeviceNameKey = kvkeys::kDeviceName;
  // No provider made a usable output port.
  static constexpr uint16_t kNoPort = 601;

  GPrinter();
  explicit GPrinter(const uint32_t* key);
  GPrinter(const RWWString& name, GState* initialState, GConfiguration* configuration,
           const uint32_t* key);
  GPrinter(const GPrinter& other);
  ~GPrinter() override;

  RWspace BinaryStoreSize() const override;  // composite + 8
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;  // 761, 770, 760, 753, 751
  bool IsEqualTo(const MPersistentObject* other) const override;

  void AddChild(MPersistentObject* child) override;
  KV_DECLARE_CHILD_REMOVES;

  // The peripheral's own Process: merge the bundle, then Handle.
  GCountedPtr Process(const GCountedPtr& command) override;
  GCountedPtr Handle(const GCountedPtr& command) override;
  void FlushAttributeGroup(uint32_t key) override;  // nothing: the children flush
  void NotifyChanged(GPeripheral* changed) override;
  uint16_t StartDocument(GDocumentStart* command) override;
  uint16_t EndDocument(GDocumentEnd* command) override;
  uint16_t AbortJob(GJobAbort* command) override;
  uint16_t EndPage(GPageEnd* command) override;
  uint16_t ManualDuplexFirstHalf(GManualDuplexFirstHalf* command) override;
  uint16_t HandleSaltor(GSaltor* device) override;
  uint16_t HandlePcl5e(GPcl5e* device) override;
  uint16_t HandlePostScript(GPostScript* device) override;
  uint16_t HandlePJL(GPJL* wrapper) override;

  // 1 when the setting is 1 (nothing in the system asks).
  virtual int32_t TestSetting() const;

  GPeripheral* GetDevice() const { return fDevice; }
  GPeripheral* GetPJL() const { return fPJL; }
  uint32_t GetSetting() const { return fSetting; }

 private:
  uint16_t InstallChild(uint32_t key, MPersistentObject* copy);
  void ForgetDeviceName(MPersistentObject* removed);
  // Replaces the command by an error command when the code is not 0.
  static void Fail(GCountedPtr& command, uint16_t code);

  uint32_t fSetting = 2;
  GPeripheral* fPJL = nullptr;     // a child; not counted
  GPeripheral* fDevice = nullptr;  // a child; not counted
};
