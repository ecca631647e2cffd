// A paper-handling device: one input or output unit of the printer (its own
// trays or bins, or an optional accessory) with the variants it can be
// built in, one of them selected.
//
// Stored part, after the GAttribute part (binary stream and file alike):
//   version:u32 (2) name direction:i32 installable:i32 installed:i32
//   selected-id:u16 count:u32 (id:u16 variant-reference){count}
//   detection-rule:i32 select-by-device-memory:i32 display-string-reference
// Version 1 ends after the variants: the detection rule becomes 1 and
// select by device memory 1 when two or more variants were read, else 0;
// the display string stays. A version above 2 ends the part after the
// version word. Variants are written in iteration order (below) and
// re-inserted in stream order, so the order survives a round trip.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "framework/object/settings/attribute.h"
#include "framework/object/settings/displaystring.h"
#include "platform/rw/tvordvec.h"

using GShortIdList = RWTValOrderedVector<uint16_t>;

class GPaperHandlingDevice : public GAttribute {
  KV_DECLARE_PERSISTENT(GPaperHandlingDevice)

 public:
  enum : int32_t { kInput = 0, kOutput = 1 };
  // How the automatic configuration recognises the unit.
  enum : int32_t { kNoRule = 0, kNameContained = 1, kNameEquals = 2, kByTrayCapacities = 3 };
  static constexpr size_t kBuckets = 16;
  static uint32_t ClassVersion() { return 2; }

  GPaperHandlingDevice();  // input, installable, not installed
  // Installable 0 forces installed to 1.
  GPaperHandlingDevice(const char* name, int32_t direction, int32_t installable, int32_t installed,
                       int32_t detectionRule, int32_t selectByDeviceMemory, const uint32_t* key);
  GPaperHandlingDevice(const char* name, int32_t direction, int32_t installable, int32_t installed,
                       int32_t detectionRule, int32_t selectByDeviceMemory, const uint32_t* key,
                       uint16_t stringId, const char* text, const char* secondText);
  GPaperHandlingDevice(const GPaperHandlingDevice& other);  // shares the variants
  GPaperHandlingDevice& operator=(const GPaperHandlingDevice& other);
  ~GPaperHandlingDevice() override;

  RWspace BinaryStoreSize() const override;
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;  // 1010, 753, 751
  // The variants themselves are not compared, only their number.
  bool IsEqualTo(const MPersistentObject* other) const override;
  // Over the members of the selected variant; empty when no variant has
  // the selected id. It must not outlive the variant.
  std::unique_ptr<GIterator> CreateIterator() override;
  uint32_t Accept(GPeripheral* peripheral) override;  // no handler: 1

  using MPersistentObject::AddChild;
  // Replaces a variant stored under the id, else appends it to its bucket;
  // a selected id of 0 then becomes this id.
  void AddChild(uint16_t id, const GCountedPtr& variant);
  // The variant, owned by the caller (a copy when another holder shares
  // it), or null. Removing the selected variant selects the first one left.
  MPersistentObject* RemoveChild(uint16_t id);
  int SetSelectedId(uint16_t id);  // 0 and nothing changed when no variant has it
  uint16_t GetSelectedId() const { return fSelectedId; }
  bool HasChild(uint16_t id) const;
  uint32_t ChildCount() const { return fCount; }
  // Empties the list, then appends every variant id in iteration order.
  void CollectChildIds(GShortIdList& list) const;
  uint32_t SelectedVariantSize() const;
  uint32_t MinVariantSize() const;  // smallest non-zero member count
  uint32_t MaxVariantSize() const;

  RWCString GetName() const { return fName; }
  int32_t GetDirection() const { return fDirection; }
  int32_t IsInstallable() const { return fInstallable; }
  int32_t IsInstalled() const { return fInstalled; }
  int SetInstalled(int32_t installed);  // refused (0) unless installable is 1
  void SetInstallable(int32_t installable);
  int32_t GetDetectionRule() const { return fDetectionRule; }
  int32_t SetDetectionRule(int32_t rule);  // answers the old value
  int32_t GetSelectByDeviceMemory() const { return fSelectByMemory; }
  int32_t SetSelectByDeviceMemory(int32_t flag);  // answers the old value
  GDisplayString& GetDisplayString();
  const GDisplayString& GetDisplayString() const;
  void SetDisplayString(const GDisplayString& display);

 private:
  struct Entry {
    uint16_t id;
    GCountedPtr variant;
  };

  // Bucket 0 to 15, each in insertion order.
  template <class Fn>
  void ForEachEntry(Fn fn) const {
    for (const auto& bucket : fBuckets)
      for (const Entry& e : bucket) fn(e);
  }
  const Entry* FindEntry(uint16_t id) const;
  void Insert(uint16_t id, const GCountedPtr& variant);  // no selection rule
  void ClearVariants();
  template <class In>
  void RestoreOwn(In& in);
  template <class Out>
  void SaveOwn(Out& out) const;

  RWCString fName;
  int32_t fDirection = kInput;
  int32_t fInstallable = 1;
  int32_t fInstalled = 0;
  uint16_t fSelectedId = 0;
  std::array<std::vector<Entry>, kBuckets> fBuckets;
  uint32_t fCount = 0;
  int32_t fDetectionRule = kNoRule;
  int32_t fSelectByMemory = 0;
  // Always a GDisplayString, counted because a restore enters it in the
  // stream's object table.
  GCountedPtr fDisplay;
};
