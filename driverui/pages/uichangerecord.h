// One recorded settings change of the property pages: a copy of the
// attribute as it was just before the change, and the path of composite
// keys that leads to it (none for the top of the tree).
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

class MPersistentObject;

using GKeyPath = std::optional<std::vector<uint32_t>>;
// Keys as the cascade hands them on: newest first, repeats kept.
using GKeyList = std::deque<uint32_t>;

class UIChangeRecord {
 public:
  // Takes the copy.
  UIChangeRecord(MPersistentObject* copy, GKeyPath path);
  virtual ~UIChangeRecord();
  UIChangeRecord(const UIChangeRecord&) = delete;
  UIChangeRecord& operator=(const UIChangeRecord&) = delete;

  // The same attribute copy and equal paths.
  virtual bool IsSameAs(const UIChangeRecord& other) const;
  // Both absent, or both non-empty with as many keys and the same first key.
  static bool PathsEqual(const GKeyPath& a, const GKeyPath& b);

  MPersistentObject* Attribute() const { return fCopy.get(); }
  // Hands the copy to the caller.
  MPersistentObject* Release() { return fCopy.release(); }
  uint32_t Key() const;
  const GKeyPath& Path() const { return fPath; }

 private:
  struct Deleter {
    void operator()(MPersistentObject* object) const;
  };
  std::unique_ptr<MPersistentObject, Deleter> fCopy;
  GKeyPath fPath;
};

using UIChangeList = std::deque<std::unique_ptr<UIChangeRecord>>;
