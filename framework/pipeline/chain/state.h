// The attribute state: an ordered set of attributes that holds at most one
// attribute of each kind (TypeId) and key. Peripherals keep their current
// and saved states in it, with nested groups 244 (graphics), 246 (document)
// and 256 (page).
//
// Stored part, after the GAttributeComposite part:
//   version:u32 (1; read and not tested)
#pragma once

#include "framework/object/settings/attributecomposite.h"

class GState : public GAttributeComposite {
  KV_DECLARE_PERSISTENT(GState)

 public:
  GState();  // key 0
  explicit GState(const uint32_t* key);
  // Same key, instance number and changed flag; the children are shared.
  GState(const GState& other);
  ~GState() override;

  RWspace BinaryStoreSize() const override;  // composite + 4
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;  // 758, 757, 753, 751

  // The store rule: replaces the child of the same kind and key in place,
  // drops the offered attribute when that child is equal, else appends.
  // Changed flags are not touched.
  void AddChild(MPersistentObject* child) override;
  // Merge (the slot of the attribute assignment): see Merge.
  void Assign(const GAttribute* other) override;

  // Brings another state in attribute by attribute; whatever it adds or
  // replaces gets its changed flag set. A state of another kind or key is
  // stored whole, as one child. The other state's attributes are shared.
  void Merge(GState* other);

  // The index of the first child of that kind and key, or npos.
  size_t IndexOfKind(RWClassID kind, uint32_t key) const;
};
