// The size filters: GFitToSizeFilter prints every page on a chosen target
// medium, scaled to fit or centred at its own size; GScalePageFilter scales
// every page by a percentage.
//
// Stored parts, after the GPeripheral part (file and virtual stream alike):
//   GFitToSizeFilter  version:u32 (1) target-medium:object-reference (GMedia)
//   GScalePageFilter  version:u32 (1)
// Another version leaves the members as they are.
#pragma once

#include <cstdint>

#include "framework/object/paper/mediapool.h"
#include "framework/pipeline/chain/peripheral.h"
#include "framework/pipeline/gstate/transform.h"

class GJobState;

class GFitToSizeFilter : public GPeripheral {
  KV_DECLARE_PERSISTENT(GFitToSizeFilter)

 public:
  static constexpr uint32_t kVersion = 1;

  GFitToSizeFilter() = default;
  GFitToSizeFilter(const RWWString& name, GState* state, GConfiguration* configuration,
                   const uint32_t* key);
  GFitToSizeFilter(const GFitToSizeFilter& other) = default;

  RWspace BinaryStoreSize() const override;  // + 4 + the target medium's reference
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;  // 1103, 760, 753, 751
  GCountedPtr Handle(const GCountedPtr& command) override;
  void SetAttribute(GState*) override {}
  void FlushAttributeGroup(uint32_t) override {}
  float* GetScaleFactors(float* result, GState* documentState, GState* pageState,
                         uint32_t pageNumber, uint32_t* mode) override;
  uint32_t GetProcessingFlags() override { return fScaling == 1 ? 10 : 0; }

  // The transform that puts page medium p on target t: scaled to fit, or
  // centred at its own size. Identity when either has no size.
  static GTransformAttribute FitTransform(const GMedia& p, const GMedia& t, bool scaling);
  const GTransformAttribute& GetFilterTransform() const { return fTransform; }
  const GMedia& GetTargetMedium() const { return fTarget; }

 private:
  template <class In>
  void RestoreOwn(In& in);
  GCountedPtr HandlePageStart(const GCountedPtr& command);
  // The target turned to an orientation, with the page's second text.
  GMedia TargetFor(const GMedia& page, GState* pageState);

  GTransformAttribute fTransform;
  GMedia fPageMedium;
  GMedia fTarget;
  int32_t fScaling = 0;            // 1 scale to fit, 0 centre at the page's size
  GJobState* fJobState = nullptr;  // not owned
};

class GScalePageFilter : public GPeripheral {
  KV_DECLARE_PERSISTENT(GScalePageFilter)

 public:
  static constexpr uint32_t kVersion = 1;
  static constexpr int16_t kMinimumPercent = 25;
  static constexpr int16_t kMaximumPercent = 400;

  GScalePageFilter() = default;
  GScalePageFilter(const RWWString& name, GState* state, GConfiguration* configuration,
                   const uint32_t* key);
  GScalePageFilter(const GScalePageFilter& other) = default;

  RWspace BinaryStoreSize() const override;  // + 4
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;  // 1104, 760, 753, 751
  GCountedPtr Handle(const GCountedPtr& command) override;
  void SetAttribute(GState*) override {}
  void FlushAttributeGroup(uint32_t) override {}
  float* GetScaleFactors(float* result, GState* documentState, GState* pageState,
                         uint32_t pageNumber, uint32_t* mode) override;
  uint32_t GetProcessingFlags() override { return fActive ? 10 : 0; }

  // The scale of a document state's percentage (269), kept within 25 to
  // 400 percent; 1 without one.
  static float ScaleOf(GState* documentState);
  float GetScale() const { return fScale; }

 private:
  void Restored(uint32_t version);

  GTransformAttribute fTransform;
  float fScale = 1.0f;
  int32_t fActive = 0;
};
