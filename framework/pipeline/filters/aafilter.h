// The extension event filters: the two points of the chain at which the
// job's extension manager sees the document and page events and puts the
// extensions' data around page starts and page ends. GAAFilter1 covers the
// document start and the pages; GAAFilter2 the document end and the pages,
// also the page events inside spooled page lists.
//
// Stored part: nothing at all (not even the peripheral part); size 0.
#pragma once

#include "framework/pipeline/chain/peripheral.h"

class GExtensionManager;

class GAAFilterBase : public GPeripheral {
 public:
  GAAFilterBase() = default;
  GAAFilterBase(const GAAFilterBase& other) = default;

  RWspace BinaryStoreSize() const override;  // 0
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  void SetAttribute(GState* bundle) override;  // nothing reaches the state
  uint32_t GetProcessingFlags() override;      // 0

  GJobState* GetJobState() const { return fJobState; }
  GExtensionManager* GetExtensionManager() const { return fManager; }

 protected:
  // Takes the job state and its store's manager from a document start.
  void TakeJobOf(MPersistentObject* documentStart);
  GCountedPtr PageEvent(const GCountedPtr& command, int which);

 private:
  GJobState* fJobState = nullptr;         // not owned
  GExtensionManager* fManager = nullptr;  // not owned
};

class GAAFilter1 : public GAAFilterBase {
  KV_DECLARE_PERSISTENT(GAAFilter1)

 public:
  GAAFilter1() = default;
  GAAFilter1(const GAAFilter1& other) = default;
  bool IsKindOf(RWClassID id) const override;  // 1115, 760, 753, 751
  GCountedPtr Handle(const GCountedPtr& command) override;
};

class GAAFilter2 : public GAAFilterBase {
  KV_DECLARE_PERSISTENT(GAAFilter2)

 public:
  GAAFilter2() = default;
  GAAFilter2(const GAAFilter2& other) = default;
  bool IsKindOf(RWClassID id) const override;  // 1116, 760, 753, 751
  GCountedPtr Process(const GCountedPtr& command) override;
  GCountedPtr Handle(const GCountedPtr& command) override;
};
