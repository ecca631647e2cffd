// Key/value pairs of persistent objects and the list that keeps at most one
// pair per key object (the configuration's mapping tables).
//
// Stored parts, after the root part (binary stream, file alike):
//   MPersistentAssociation  version:u32 (1) key-reference value-reference
//   MAssociationList        the composite part (version:u32 count:u32
//                           association-reference{count}) then version:u32
//                           (1, read and not checked)
// Restored children that are not associations are kept but never answered
// by the lookups.
#pragma once

#include "framework/object/persist/composite.h"

class MPersistentAssociation : public MPersistentObject {
  KV_DECLARE_PERSISTENT(MPersistentAssociation)

 public:
  MPersistentAssociation();
  // Takes both objects (either may be null).
  MPersistentAssociation(MPersistentObject* keyObject, MPersistentObject* value,
                         const uint32_t* key);
  MPersistentAssociation(const MPersistentAssociation& other);  // copies both objects
  MPersistentAssociation& operator=(const MPersistentAssociation& other);
  ~MPersistentAssociation() override;

  RWspace BinaryStoreSize() const override;  // root + 4 + both references
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;  // 771 or 751
  bool IsEqualTo(const MPersistentObject* other) const override;

  // Both stay owned by the association. GetKey hides the root's accessor of
  // the 32-bit key: reach that one as MPersistentObject::GetKey.
  MPersistentObject* GetKey() const { return fKeyObject.Get(); }
  MPersistentObject* GetValue() const { return fValue.Get(); }

 private:
  // Counted, so that an object a restore shares with another holder is
  // released, never deleted twice.
  GCountedPtr fKeyObject;
  GCountedPtr fValue;
};

class MAssociationList : public MVersionWordComposite {
  KV_DECLARE_PERSISTENT(MAssociationList)

 public:
  MAssociationList();
  explicit MAssociationList(const uint32_t* key);
  MAssociationList(const MAssociationList& other);  // shares the associations
  ~MAssociationList() override;

  bool IsKindOf(RWClassID id) const override;  // 772, 752, 751
  // Associations go to Insert; any other object is ignored (not taken).
  void AddChild(MPersistentObject* child) override;

  // Replaces the pair of an equal key object (destroying it), then appends.
  void Insert(MPersistentAssociation* association);
  // The pair whose key object equals, removed; the caller owns it. Null
  // when none.
  MPersistentAssociation* Remove(const MPersistentAssociation* association);
  MPersistentAssociation* Remove(const MPersistentObject* keyObject);
  // The pair (or its value) whose key object equals; stays in the list.
  MPersistentAssociation* Find(const MPersistentObject* keyObject);
  MPersistentObject* FindValue(const MPersistentObject* keyObject);
};
