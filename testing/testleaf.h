// A small persistent leaf for the tests of this folder: the root part
// followed by version:u32 (1) value:i32.
#pragma once

#include "framework/object/persist/persist.h"
#include "platform/rw/factory.h"
#include "platform/rw/rwfile.h"
#include "platform/rw/vstream.h"

inline constexpr RWClassID kTestLeafID = 4000;

class TestLeaf : public MPersistentObject {
 public:
  TestLeaf() = default;
  explicit TestLeaf(uint32_t key, int32_t value = 0) : MPersistentObject(&key), fValue(value) {}
  TestLeaf* NewSpecies() const override { return new TestLeaf(); }
  TestLeaf* Copy() const override { return new TestLeaf(*this); }
  RWClassID IsA() const override { return kTestLeafID; }
  bool IsKindOf(RWClassID id) const override {
    return id == kTestLeafID || MPersistentObject::IsKindOf(id);
  }
  bool IsEqualTo(const MPersistentObject* o) const override {
    auto* t = dynamic_cast<const TestLeaf*>(o);
    // The cast gives null for a null or foreign object, so the base comparison runs only against
    // another leaf.
    return t && MPersistentObject::IsEqualTo(o) && t->fValue == fValue;
  }
  // The 8 bytes are the version and the value, 4 each; the sum must match what the save methods
  // write after the root part.
  RWspace BinaryStoreSize() const override { return MPersistentObject::BinaryStoreSize() + 8; }
  void SaveToStream(RWvostream& s) const override {
    MPersistentObject::SaveToStream(s);
    s << uint32_t{1} << fValue;
  }
  void SaveToFile(RWFile& f) const override {
    MPersistentObject::SaveToFile(f);
    f.Write(uint32_t{1});
    f.Write(fValue);
  }
  void RestoreFromStream(RWvistream& s) override {
    MPersistentObject::RestoreFromStream(s);
    uint32_t v = 0;
    s >> v;
    // A version other than 1 leaves fValue as it was. Starting v at 0 means that a read which
    // delivers nothing is not taken for version 1.
    if (v == 1) s >> fValue;
  }
  void RestoreFromFile(RWFile& f) override {
    MPersistentObject::RestoreFromFile(f);
    uint32_t v = 0;
    if (f.Read(v) && v == 1) f.Read(fValue);
  }
  static RWCollectable* Create() { return new TestLeaf(); }
  // Create() gives a leaf with value 0, which a restore then fills; the id must equal what IsA()
  // answers.
  static void Register() { RWFactory::Instance().AddFunction(&Create, kTestLeafID, "TestLeaf"); }

  int32_t fValue = 0;
};
