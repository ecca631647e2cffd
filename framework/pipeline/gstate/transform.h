// The page transform: rotation, offset and scale, which the geometry
// filters chain with Compose.
//
// Stored part, after the GAttribute part:
//   version:u32 (1) rotation:i16 x-offset:i16 y-offset:i16 x-scale:f32 y-scale:f32
// Another version stops the part.
#pragma once

#include "framework/object/settings/attribute.h"

struct GShortPair {
  int16_t x = 0;
  int16_t y = 0;
};
struct GFloatPair {
  float x = 1.0f;
  float y = 1.0f;
};

class GTransformAttribute : public GAttribute {
  KV_DECLARE_PERSISTENT(GTransformAttribute)

 public:
  GTransformAttribute() = default;
  GTransformAttribute(int16_t rotation, GShortPair offset, GFloatPair scale);
  GTransformAttribute(const GTransformAttribute& other) = default;
  GTransformAttribute& operator=(const GTransformAttribute& other) = default;  // never the count

  RWspace BinaryStoreSize() const override;  // + 18
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;  // 103, 753, 751
  bool IsEqualTo(const MPersistentObject* other) const override;
  uint32_t Accept(GPeripheral* peripheral) override;  // SetTransform

  // The transform that applies inner first and outer after it (key 0).
  static GTransformAttribute* Compose(const GTransformAttribute& outer,
                                      const GTransformAttribute& inner);

  void SetRotation(int16_t rotation) { fRotation = rotation; }
  void SetOffset(GShortPair offset) { fOffset = offset; }
  void SetScale(GFloatPair scale) { fScale = scale; }
  int16_t GetRotation() const { return fRotation; }
  GShortPair GetOffset() const { return fOffset; }
  GFloatPair GetScale() const { return fScale; }

 private:
  int16_t fRotation = 0;
  GShortPair fOffset;
  GFloatPair fScale;
};
