// The peripheral composite: an ordered set of peripherals that acts as one.
// A command passes through the enabled children in order; the children that
// take part in a document are fixed at its document start.
//
// Stored part, after the GPeripheral part:
//   version:u32 (1) children (the persistent composite's part, embedded)
//   own-current-state own-saved-state own-configuration   counted references
// The active list is not stored. Another version ends the part after the
// version word.
#pragma once

#include "framework/object/persist/composite.h"
#include "framework/pipeline/chain/peripheral.h"

class GPeripheralComposite : public GPeripheral {
  KV_DECLARE_PERSISTENT(GPeripheralComposite)

 public:
  GPeripheralComposite();
  explicit GPeripheralComposite(const uint32_t* key);
  GPeripheralComposite(const RWWString& name, GState* initialState, GConfiguration* configuration,
                       const uint32_t* key, const uint32_t* addOnListKey, uint32_t addOnKind,
                       uint32_t addOnMode);
  // Shares the own members and the children; the copy observes nothing.
  GPeripheralComposite(const GPeripheralComposite& other);
  GPeripheralComposite& operator=(const GPeripheralComposite& other);
  ~GPeripheralComposite() override;

  RWspace BinaryStoreSize() const override;
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;  // 770, 760, 753, 751
  bool IsEqualTo(const MPersistentObject* other) const override;

  // Peripherals only; anything else is destroyed. Observes the child.
  void AddChild(MPersistentObject* child) override;
  KV_DECLARE_CHILD_REMOVES;
  KV_DECLARE_CHILD_REPLACES;
  void RemoveAllChildren() override;
  KV_DECLARE_CHILD_FINDS;
  MPersistentObject* DeepCopy() const override;

  GCountedPtr Process(const GCountedPtr& command) override;
  void SetSavedState(GState* state) override;
  void SetCurrentState(GState* state) override;
  void SetConfiguration(GConfiguration* configuration) override;
  GState* TakeSavedState() override;
  GState* TakeCurrentState() override;
  GConfiguration* TakeConfiguration() override;
  void ResetState() override;
  // Rebuilds the merged configuration, then tells the observers.
  void NotifyChanged(GPeripheral* changed) override;
  int32_t AllowsPageScaling() override;
  float* GetScaleFactors(float* result, GState* documentState, GState* pageState,
                         uint32_t pageNumber, uint32_t* extra) override;
  uint32_t GetProcessingFlags() override;

  MPersistentComposite& ChildList() { return fChildren; }
  MPersistentComposite& ActiveList() { return fActive; }
  GState* GetOwnCurrentState() const;
  GState* GetOwnSavedState() const;
  GConfiguration* GetOwnConfiguration() const;

 protected:
  // Empties the merged configuration and refills it from the own one and
  // the children's, in child order.
  void RebuildConfiguration();
  // Builds one current and one saved state from the own states and the
  // children's, and makes this peripheral and every child share them (the
  // printer object and the devices keep one merged state with their parts).
  void ShareMergedStates();
  // The peripheral child with that key (children only, not deeper), or null.
  GPeripheral* FindChildPeripheral(uint32_t key) const;
  // Unregisters from a removed object when it is a peripheral.
  MPersistentObject* AfterRemove(MPersistentObject* removed);

 private:
  void InitOwnMembers();
  template <class Sink>
  void SaveOwnPart(Sink& sink) const;

  GCountedPtr fOwnCurrent;
  GCountedPtr fOwnSaved;
  GCountedPtr fOwnConfiguration;
  MPersistentComposite fChildren;
  MPersistentComposite fActive;
};

// True when the command is the class, or holds a part of it.
bool IsOrHolds(MPersistentObject* command, RWClassID id);
