// The abstract paint that brushes and pens hold.
//
// Stored form after the root part: version:u32 (1); read and ignored.
#pragma once

#include <cstdint>

#include "framework/object/persist/persist.h"

class GPeripheral;

// The paint's class id (abstract: answered by IsKindOf, never registered).
inline constexpr RWClassID kPaintClassId = kGPaintID;

class GPaint : public MPersistentObject {
 public:
  GPaint() = default;
  explicit GPaint(const uint32_t* key) : MPersistentObject(key) {}

  bool IsKindOf(RWClassID id) const override;
  RWspace BinaryStoreSize() const override;
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;

  // Calls the device's pen handler for this kind of paint; its result.
  virtual uint16_t AcceptAsPen(GPeripheral* device) = 0;
  // Calls the device's brush handler for this kind of paint; its result.
  virtual uint16_t AcceptAsBrush(GPeripheral* device) = 0;

  // Reads a paint reference: a paint or null (anything else fails the read).
  static void ReadFromStream(RWvistream& s, GPaint*& out);
  static void ReadFromFile(RWFile& f, GPaint*& out);
};
