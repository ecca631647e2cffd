// The margin filters: GEmulateMarginsFilter fits pages laid out for another
// printer family's margins into this device's printable area (or hands the
// device its real medium for pages with symmetrical margins);
// GSymetricalDuplexFilter shrinks and centres two-sided pages so that both
// sides' printable areas line up.
//
// Stored part of each, after the GPeripheral part (file and virtual stream
// alike): version:u32 (1). Another version leaves the members as they are.
#pragma once

#include <cstdint>

#include "framework/object/paper/mediapool.h"
#include "framework/pipeline/chain/peripheral.h"
#include "framework/pipeline/gstate/transform.h"

class GJobState;

class GEmulateMarginsFilter : public GPeripheral {
  KV_DECLARE_PERSISTENT(GEmulateMarginsFilter)

 public:
  static constexpr uint32_t kVersion = 1;
  static constexpr uint32_t kIdleFlags = 0x8000;

  GEmulateMarginsFilter() = default;
  GEmulateMarginsFilter(const RWWString& name, GState* state, GConfiguration* configuration,
                        const uint32_t* key);
  GEmulateMarginsFilter(const GEmulateMarginsFilter& other) = default;

  RWspace BinaryStoreSize() const override;  // + 4
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;  // 1108, 760, 753, 751
  GCountedPtr Handle(const GCountedPtr& command) override;
  void SetAttribute(GState*) override {}
  void FlushAttributeGroup(uint32_t) override {}
  float* GetScaleFactors(float* result, GState* documentState, GState* pageState,
                         uint32_t pageNumber, uint32_t* mode) override;
  uint32_t GetProcessingFlags() override { return fFlags; }

  // Works out the device medium and the emulation transform for a page's
  // medium (nothing when it is the previous page's).
  void ComputeEmulation(const GMedia& medium);
  const GTransformAttribute& GetFilterTransform() const { return fTransform; }
  const GMedia& GetDeviceMedium() const { return fDeviceMedium; }
  int32_t GetMode() const { return fMode; }

 private:
  void Restored(uint32_t version);
  GCountedPtr HandlePageStart(const GCountedPtr& command);

  uint32_t fFlags = kIdleFlags;
  int32_t fMode = 0;
  GTransformAttribute fTransform;
  GMedia fPageMedium;
  GMedia fDeviceMedium;
  int32_t fSymmetric = 0;
  GJobState* fJobState = nullptr;  // not owned
};

class GSymetricalDuplexFilter : public GPeripheral {
  KV_DECLARE_PERSISTENT(GSymetricalDuplexFilter)

 public:
  static constexpr uint32_t kVersion = 1;

  GSymetricalDuplexFilter() = default;
  GSymetricalDuplexFilter(const RWWString& name, GState* state, GConfiguration* configuration,
                          const uint32_t* key);
  GSymetricalDuplexFilter(const GSymetricalDuplexFilter& other) = default;

  RWspace BinaryStoreSize() const override;  // + 4
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;  // 1117, 760, 753, 751
  GCountedPtr Handle(const GCountedPtr& command) override;
  void SetAttribute(GState*) override {}
  void FlushAttributeGroup(uint32_t) override {}
  float* GetScaleFactors(float* result, GState* documentState, GState* pageState,
                         uint32_t pageNumber, uint32_t* mode) override;
  uint32_t GetProcessingFlags() override { return fAutoScaling == 0 ? 10 : 0; }

  // The scale that centres the medium's printable area; 1 when its margins
  // are already equal or it has no printable size.
  static float SymmetricScale(const GMedia& medium);
  int16_t GetDuplexEdge() const { return fEdge; }
  int32_t GetSide() const { return fSide; }
  const GTransformAttribute& GetFilterTransform() const { return fTransform; }

 private:
  void Restored(uint32_t version);
  GCountedPtr HandlePageStart(const GCountedPtr& command);

  GTransformAttribute fTransform;
  int16_t fEdge = 0;
  int16_t fAutoScaling = 0;  // 0 on, 1 off
  int32_t fSide = 0;         // 0 front, 1 back
};
