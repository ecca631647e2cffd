// Counted pointers: shared handles that keep a persistent object alive
// through its own reference count, and the vector of them that composites
// keep their children in.
//
// Stored form: only the target's object reference (collect.h); no target is
// the null reference. No key, version or instance number.
#pragma once

#include "framework/object/persist/persist.h"
#include "platform/rw/tvordvec.h"

class GCountedPtr : public RWCollectable {
 public:
  GCountedPtr() = default;
  GCountedPtr(MPersistentObject* target);  // NOLINT: takes the object, adds a reference
  GCountedPtr(const GCountedPtr& other);
  GCountedPtr(GCountedPtr&& other) noexcept;
  GCountedPtr& operator=(const GCountedPtr& other);  // same target: nothing changes
  GCountedPtr& operator=(GCountedPtr&& other) noexcept;

  // The collectable operations, in slot order.
  RWCollectable* NewSpecies() const override;  // null
  RWCollectable* Copy() const override;        // null
  RWClassID IsA() const override;              // 773
  ~GCountedPtr() override;                     // releases the target
  RWspace BinaryStoreSize() const override;    // the target reference's size (6 for none)
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  // Then its own.
  virtual bool IsKindOf(RWClassID id) const;  // 773 or 751
  // A DeepCopy of the target with count -1 (no holder), or null.
  virtual MPersistentObject* CloneTarget() const;

  // Drops the target; destroys it when this was its last holder.
  void Release();
  // Hands the target and this handle's reference to the caller: the handle
  // is left empty and the target's count is not changed.
  MPersistentObject* Detach();
  MPersistentObject* Get() const { return fTarget; }
  MPersistentObject* operator->() const { return fTarget; }
  MPersistentObject& operator*() const { return *fTarget; }
  explicit operator bool() const { return fTarget != nullptr; }
  friend bool operator==(const GCountedPtr& a, const GCountedPtr& b) {
    return a.fTarget == b.fTarget;
  }
  friend bool operator==(const GCountedPtr& a, const MPersistentObject* b) {
    return a.fTarget == b;
  }

  static RWClassID StaticIsA() { return kGCountedPtrID; }
  static const char* StaticClassName() { return "GCountedPtr"; }
  static RWCollectable* Create() { return nullptr; }  // never made from a stored id

 private:
  MPersistentObject* fTarget = nullptr;
};

using GCountedPtrVector = RWTValOrderedVector<GCountedPtr>;
