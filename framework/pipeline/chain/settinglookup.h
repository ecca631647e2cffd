// Small lookups of settings by key in job settings and configurations.
#pragma once

#include <cstdint>

#include "framework/object/persist/composite.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/configuration.h"

namespace kvsettings {

// The direct child of a node with that key, or null.
inline MPersistentObject* Child(MPersistentObject* node, uint32_t key) {
  if (!node) return nullptr;
  std::unique_ptr<GIterator> it = node->CreateIterator();
  if (!it) return nullptr;  // some composites answer no iterator
  while (it->Next())
    if (MPersistentObject* child = it->Current(); child && child->GetKey() == key) return child;
  return nullptr;
}

// Anywhere below the node, depth first.
inline MPersistentObject* Find(MPersistentObject* node, uint32_t key) {
  return node ? node->FindByKey(&key) : nullptr;
}

inline GValueAttribute* ValueAt(MPersistentObject* node, uint32_t key) {
  return dynamic_cast<GValueAttribute*>(Child(node, key));
}

inline bool Value(MPersistentObject* node, uint32_t key, int16_t& out) {
  GValueAttribute* v = ValueAt(node, key);
  if (v) out = v->GetValue();
  return v != nullptr;
}

inline bool ValueIs(MPersistentObject* node, uint32_t key, int16_t expected) {
  int16_t v = 0;
  return Value(node, key, v) && v == expected;
}

// The text of the node's string attribute with that key.
inline bool Text(MPersistentObject* node, uint32_t key, RWCString& out) {
  auto* t = dynamic_cast<GStringAttribute*>(Child(node, key));
  if (t) out = t->GetString();
  return t != nullptr;
}

inline GValueAttribute* FoundValue(MPersistentObject* node, uint32_t key) {
  return dynamic_cast<GValueAttribute*>(Find(node, key));
}

// The first value attribute with the key anywhere below the node, depth
// first, past objects of other classes under the same key.
inline GValueAttribute* FirstValueBelow(MPersistentObject* node, uint32_t key) {
  std::unique_ptr<GIterator> it = node ? node->CreateIterator() : nullptr;
  while (it && it->Next()) {
    MPersistentObject* child = it->Current();
    if (!child) continue;
    if (auto* v = dynamic_cast<GValueAttribute*>(child); v && child->GetKey() == key) return v;
    if (GValueAttribute* v = FirstValueBelow(child, key)) return v;
  }
  return nullptr;
}

// Bit of capability set `set` of node `node` of a configuration; present
// tells whether the set exists.
inline bool CapabilityBit(MPersistentObject* configuration, uint32_t node, uint32_t set,
                          uint32_t bit, bool* present = nullptr) {
  auto* caps = dynamic_cast<GCapabilities*>(Child(Find(configuration, node), set));
  if (present) *present = caps != nullptr;
  return caps && caps->Test(bit);
}

// Sets a value attribute of the node, adding it when absent.
inline void SetValue(MPersistentObject* node, uint32_t key, int16_t value) {
  if (!node) return;
  if (GValueAttribute* v = ValueAt(node, key))
    v->SetValue(value);
  else
    node->AddChild(new GValueAttribute(value, &key));
}

// A deep copy of the node's child with that key added to the target.
inline void AddCopyOf(MPersistentObject* target, MPersistentObject* node, uint32_t key) {
  if (MPersistentObject* child = Child(node, key); child && target)
    target->AddChild(child->DeepCopy());
}

// Removes and destroys the child with that key.
inline void Destroy(MPersistentObject* node, uint32_t key) {
  if (!node) return;
  MPersistentObject* removed = node->RemoveDescendantByKey(&key);
  if (removed && removed->ReferenceCount() < 0) delete removed;
}

}  // namespace kvsettings
