// Key objects for one 32-bit number, ordered by value, for association
// lists and keyed collections.
//
// Stored part, after the root part (file and virtual stream alike):
//   version:u32 (1) value:i32 (GPersistableLong) | value:u32 (GPersistableULong)
// Another version ends the part and keeps the value.
#pragma once

#include <cstdint>

#include "framework/object/persist/persist.h"

template <class Value>
class GPersistableNumber : public MPersistentObject {
 public:
  GPersistableNumber() = default;
  explicit GPersistableNumber(Value value) : fValue(value) {}
  GPersistableNumber(const GPersistableNumber& other) = default;

  RWspace BinaryStoreSize() const override { return MPersistentObject::BinaryStoreSize() + 8; }
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  // Same class: -1, 0 or 1 by value; another class: the root's order.
  int CompareTo(const RWCollectable* other) const override;
  bool IsEqual(const RWCollectable* other) const override;        // class and value
  bool IsEqualTo(const MPersistentObject* other) const override;  // class, key and value

  Value GetValue() const { return fValue; }

 private:
  Value fValue = 0;
};

class GPersistableLong : public GPersistableNumber<int32_t> {
  KV_DECLARE_PERSISTENT(GPersistableLong)

 public:
  using GPersistableNumber::GPersistableNumber;
  GPersistableLong() = default;
  bool IsKindOf(RWClassID id) const override;  // 777, 751
};

class GPersistableULong : public GPersistableNumber<uint32_t> {
  KV_DECLARE_PERSISTENT(GPersistableULong)

 public:
  using GPersistableNumber::GPersistableNumber;
  GPersistableULong() = default;
  bool IsKindOf(RWClassID id) const override;  // 778, 751
};
