// The pages' change records.
#include "driverui/pages/uichangerecord.h"

#include "framework/object/persist/persist.h"
#include "framework/pipeline/store/setstore.h"

// Pairs a settings attribute with the key path leading to it and frees the attribute through
// StoreRelease, unless Release has handed it out first.
UIChangeRecord::UIChangeRecord(MPersistentObject* copy, GKeyPath path)
    : fCopy(copy), fPath(std::move(path)) {}

UIChangeRecord::~UIChangeRecord() = default;

void UIChangeRecord::Deleter::operator()(MPersistentObject* object) const { StoreRelease(object); }

bool UIChangeRecord::IsSameAs(const UIChangeRecord& other) const {
  // Copies compare by pointer, so two records of one attribute differ.
  return fCopy == other.fCopy && PathsEqual(fPath, other.fPath);
}

// The paths {1, 2} and {1, 3} count as equal.
bool UIChangeRecord::PathsEqual(const GKeyPath& a, const GKeyPath& b) {
  if (!a || !b) return !a && !b;
  return !a->empty() && a->size() == b->size() && a->front() == b->front();
}

uint32_t UIChangeRecord::Key() const { return fCopy ? fCopy->GetKey() : 0; }
