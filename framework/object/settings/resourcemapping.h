// Resource mappings: (string-resource id, system number, driver number)
// triples that translate paper sizes and bins between the device mode, the
// driver and the user interface, and the list that holds them.
//
// Stored parts (binary stream, file alike):
//   GResourceMapping      root part, version:u32 (1) string-id:u32
//                         system-id:u16 driver-id:u16
//   GResourceMappingList  the composite part, then version:u32 (1, not checked)
// Restored children that are not mappings are kept but never found.
#pragma once

#include <cstdint>

#include "framework/object/persist/composite.h"

class GResourceMapping : public MPersistentObject {
  KV_DECLARE_PERSISTENT(GResourceMapping)

 public:
  static constexpr uint32_t kNoStringId = 0x0FFFFFFF;

  GResourceMapping();  // string id 0x0FFFFFFF, system and driver id 0
  GResourceMapping(uint32_t stringId, uint16_t systemId, uint16_t driverId, const uint32_t* key);
  GResourceMapping(const GResourceMapping& other);
  GResourceMapping& operator=(const GResourceMapping& other);
  ~GResourceMapping() override;

  RWspace BinaryStoreSize() const override;  // root + 12
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;  // 1004 or 751
  bool IsEqualTo(const MPersistentObject* other) const override;

  uint32_t GetStringId() const { return fStringId; }
  uint16_t GetSystemId() const { return fSystemId; }
  uint16_t GetDriverId() const { return fDriverId; }

 private:
  uint32_t fStringId = kNoStringId;
  uint16_t fSystemId = 0;
  uint16_t fDriverId = 0;
};

class GResourceMappingList : public MVersionWordComposite {
  KV_DECLARE_PERSISTENT(GResourceMappingList)

 public:
  GResourceMappingList();
  explicit GResourceMappingList(const uint32_t* key);
  GResourceMappingList(const GResourceMappingList& other);  // shares the mappings
  ~GResourceMappingList() override;

  bool IsKindOf(RWClassID id) const override;  // 1005, 752, 751
  // Does nothing (the object stays the caller's): mappings enter only
  // through Add, AddUniqueDriverId, InsertChildFirst and restoring.
  void AddChild(MPersistentObject* child) override;
  // An empty list with the same key: the generic copy would add its copies
  // through AddChild, which takes none of them.
  MPersistentObject* DeepCopy() const override;

  // Appends and answers 1, or refuses (0; the caller keeps the mapping) when
  // a mapping with the same driver id, or else the same string id, is held.
  int Add(GResourceMapping* mapping);
  // The same, refusing only on an equal driver id.
  int AddUniqueDriverId(GResourceMapping* mapping);
  // The first mapping in list order with that field, or null.
  GResourceMapping* FindBySystemId(uint16_t systemId);
  GResourceMapping* FindByDriverId(uint16_t driverId);
  GResourceMapping* FindByStringId(uint32_t stringId);
  // The first such mapping removed (the caller owns what is answered), or null.
  MPersistentObject* RemoveBySystemId(uint16_t systemId);
  MPersistentObject* RemoveByStringId(uint32_t stringId);
  MPersistentObject* RemoveByDriverId(uint16_t driverId);
};
