// Attribute composites (settings-tree nodes that offer a peripheral only
// their changed children) and enumerations (a composite of choices with a
// current choice).
//
// Stored parts (binary stream, file alike), after the GAttribute part:
//   GAttributeComposite  version:u32 (1) count:u32 child-reference{count}
//   GEnumAttribute       the composite part, then
//                        version:u32 (1) current-reference choice-class:u16
// The current choice is normally a back reference ('@' n) to a child just
// written, or the null reference. Restored children are appended as read;
// null references are skipped, and children that are not attributes are kept
// but never offered to a peripheral. A restored current choice that is not
// one of the children is replaced by the first child.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/object/persist/composite.h"
#include "framework/object/settings/attribute.h"

class GAttributeComposite : public GAttribute {
  KV_DECLARE_PERSISTENT(GAttributeComposite)

 public:
  static constexpr size_t kInitialCapacity = 10;

  GAttributeComposite();
  explicit GAttributeComposite(const uint32_t* key);
  GAttributeComposite(const GAttributeComposite& other);  // shares the children
  GAttributeComposite& operator=(const GAttributeComposite& other);
  ~GAttributeComposite() override;

  RWspace BinaryStoreSize() const override;
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;  // 757, 753, 751
  bool IsEqualTo(const MPersistentObject* other) const override;

  // Child operations as MPersistentComposite's (depth first, pre-order, the
  // composite itself never tested), except: AddChild appends attributes only
  // (null ignored, any other object destroyed); InsertChildFirst does
  // nothing; FindEqual finds the very object (pointer identity).
  void AddChild(MPersistentObject* child) override;
  KV_DECLARE_CHILD_REMOVES;
  KV_DECLARE_CHILD_REPLACES;
  void RemoveAllChildren() override;  // count 0, capacity 64
  // The root's result type is a plain composite, so the children that
  // FindAll... gathers come back in an MPersistentComposite (null when none
  // matched).
  KV_DECLARE_CHILD_FINDS;

  // Null ignored; another class or key: a copy of the other becomes a
  // child; the same class and key: copies of its children are appended.
  void Assign(const GAttribute* other) override;
  // Offers each changed child to the peripheral, clears its own flag and
  // answers the last non-zero low 16 bits of the children's answers.
  uint32_t Accept(GPeripheral* peripheral) override;

  // Added after Accept, in this order. Both flag operations reach the
  // direct children only, then this composite.
  virtual void MarkChangedDeep();
  virtual void ClearChangedDeep();
  virtual void ForEachChild(GChildFunction fn, void* user);
  virtual MPersistentObject* FindChildIf(GChildPredicate fn, void* user);

  GCountedPtrVector& Children() { return fChildren; }
  const GCountedPtrVector& Children() const { return fChildren; }

 protected:
  // Appends without the attribute test (restoring, subclasses).
  void AppendChild(MPersistentObject* child);

  GCountedPtrVector fChildren;
};

class GEnumAttribute : public GAttributeComposite {
  KV_DECLARE_PERSISTENT(GEnumAttribute)

 public:
  GEnumAttribute();
  explicit GEnumAttribute(const uint32_t* key);
  GEnumAttribute(const GEnumAttribute& other);  // shares the children and the current choice
  GEnumAttribute& operator=(const GEnumAttribute& other);
  ~GEnumAttribute() override;

  RWspace BinaryStoreSize() const override;  // + 6 + the current reference's size
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;  // 764, 757, 753, 751
  bool IsEqualTo(const MPersistentObject* other) const override;
  RWClassID TypeId() const override;  // 764

  // A choice of another class than the first choice's is destroyed; the
  // first choice added becomes the current one.
  void AddChild(MPersistentObject* choice) override;
  // Removal keeps the current choice valid: the first remaining child takes
  // over when the current one goes.
  KV_DECLARE_CHILD_REMOVES;
  void RemoveAllChildren() override;              // no current choice; the choice class stays
  void Assign(const GAttribute* other) override;  // does nothing
  // The peripheral's SetEnumAttribute, then the own flag is cleared.
  uint32_t Accept(GPeripheral* peripheral) override;

  MPersistentObject* GetCurrent() const { return fCurrent; }
  RWClassID GetChoiceClass() const { return fChoiceClass; }
  // Makes a descendant (the very object) the current choice; answers it, or
  // null when it is not a descendant.
  MPersistentObject* Select(MPersistentObject* choice);
  void SelectNext();
  void SelectPrevious();

 private:
  size_t IndexOfCurrent() const;  // npos when the current choice is not a child
  void ValidateCurrent();

  MPersistentObject* fCurrent = nullptr;  // one of the children; not counted
  RWClassID fChoiceClass = 0;
};
