// The printer's margins per orientation: records of four groups (0, 90,
// 180 and 270 degrees), each left, top, right and bottom in micrometres.
//
// Stored part, after the root part (binary stream and file alike):
//   version:u32 (1) count:u32 record{count}
//   record := (left:u32 top:u32 right:u32 bottom:u32){4}   64 bytes
// A restore first empties the pool; a version other than 1 leaves it empty.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/object/persist/persist.h"

struct GMarginGroup {
  uint32_t left = 0;
  uint32_t top = 0;
  uint32_t right = 0;
  uint32_t bottom = 0;
};

struct GMarginRecord {
  GMarginGroup groups[4];  // orientations 0, 90, 180, 270
};
static_assert(sizeof(GMarginRecord) == 64, "a margin record is 64 bytes");

class GMarginPool : public MPersistentObject {
  KV_DECLARE_PERSISTENT(GMarginPool)

 public:
  GMarginPool();
  explicit GMarginPool(const uint32_t* key);
  GMarginPool(const GMarginPool& other);  // its own copy of the records
  GMarginPool& operator=(const GMarginPool& other);
  ~GMarginPool() override;

  RWspace BinaryStoreSize() const override;  // root + 8 + 64 a record
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;  // 1014, 751
  // The root equality (same key); the records are not compared.

  // Appends a copy and answers its index; -1 for null or when memory is
  // short, the pool unchanged.
  int32_t Add(const GMarginRecord* record);
  const GMarginRecord* GetRecord(uint32_t index) const;  // null when out of range
  uint32_t RecordCount() const { return static_cast<uint32_t>(fRecords.size()); }

 private:
  template <class In>
  void RestoreOwn(In& in);
  template <class Out>
  void SaveOwn(Out& out) const;

  std::vector<GMarginRecord> fRecords;
};
