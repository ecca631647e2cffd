// The graphics state of one drawing: a state with one slot, by key, for
// each attribute a graphic can carry. Its own key is always 244.
//
// Stored part, after the GState part: version:u32 (1; read and not tested).
#pragma once

#include "framework/object/settings/settingkeys.h"
#include "framework/pipeline/chain/state.h"

class GGraphicBundle : public GState {
  KV_DECLARE_PERSISTENT(GGraphicBundle)

 public:
  // The slots' keys.
  static constexpr uint32_t kBrushKey = kvkeys::kBrush;
  static constexpr uint32_t kPenKey = kvkeys::kPen;
  static constexpr uint32_t kCapKey = kvkeys::kCap;
  static constexpr uint32_t kJointKey = kvkeys::kJoint;
  static constexpr uint32_t kClipKey = kvkeys::kClip;
  static constexpr uint32_t kFillModeKey = kvkeys::kFillMode;
  static constexpr uint32_t kRasterOperationKey = kvkeys::kRasterOperation;

  GGraphicBundle();
  explicit GGraphicBundle(const uint32_t* ignored);
  GGraphicBundle(const GGraphicBundle& other);  // shares the children

  RWspace BinaryStoreSize() const override;  // + 4
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;  // 101, 758, 757, 753, 751
  RWClassID TypeId() const override;           // 101

  // Each store gives the attribute its slot's key and stores it by the
  // state's rule; the class is not checked.
  virtual void StoreBrush(GAttribute* attribute);
  virtual void StoreCap(GAttribute* attribute);
  virtual void StoreClip(GAttribute* attribute);
  virtual void StoreFillMode(GAttribute* attribute);
  virtual void StoreJoint(GAttribute* attribute);
  virtual void StorePen(GAttribute* attribute);
  virtual void StoreRasterOperation(GAttribute* attribute);
  // Each take removes the slot's attribute and hands it over (a copy when
  // it is shared); null for an empty slot.
  virtual GAttribute* TakeBrush();
  virtual GAttribute* TakeCap();
  virtual GAttribute* TakeClip();
  virtual GAttribute* TakeFillMode();
  virtual GAttribute* TakeJoint();
  virtual GAttribute* TakePen();
  virtual GAttribute* TakeRasterOperation();
  // Each get answers the slot's attribute (owned by the bundle), or null.
  virtual GAttribute* GetBrush();
  virtual GAttribute* GetCap();
  virtual GAttribute* GetClip();
  virtual GAttribute* GetFillMode();
  virtual GAttribute* GetJoint();
  virtual GAttribute* GetPen();
  virtual GAttribute* GetRasterOperation();

 private:
  void Store(GAttribute* attribute, uint32_t key);
  GAttribute* Take(uint32_t key);
  GAttribute* Get(uint32_t key);
};
