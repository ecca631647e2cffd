// The graphics-state attribute base and the line styles: cap, joint and
// miter joint.
//
// Stored parts, each after its base's part:
//   GStateAttribute  version:u32 (1; read and not tested)
//   GCap             version:u32 (1) style:u32
//   GJoint           version:u32 (1) style:u32
//   GMiterJoint      version:u32 (1) limit:f32
// GCap, GJoint and GMiterJoint stop their part at another version.
#pragma once

#include "framework/object/settings/attribute.h"

class GStateAttribute : public GAttribute {
 public:
  explicit GStateAttribute(const uint32_t* key = nullptr) : GAttribute(key) {}
  GStateAttribute(const GStateAttribute& other) = default;
  GStateAttribute& operator=(const GStateAttribute& other) = default;
  ~GStateAttribute() override;

  RWspace BinaryStoreSize() const override;  // + 4
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;                     // 754, 753, 751
  bool IsEqualTo(const MPersistentObject* other) const override;  // keys only
};

// Line cap: 0 round, 1 square, 2 flat.
class GCap : public GStateAttribute {
  KV_DECLARE_PERSISTENT(GCap)

 public:
  GCap() : GCap(1, nullptr) {}
  GCap(uint32_t style, const uint32_t* key) : GStateAttribute(key), fStyle(style) {}
  GCap(const GCap& other) = default;

  RWspace BinaryStoreSize() const override;  // + 8
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;
  bool IsEqualTo(const MPersistentObject* other) const override;
  uint32_t Accept(GPeripheral* peripheral) override;  // SetCap
  virtual uint32_t GetStyle() const;

 private:
  uint32_t fStyle;
};

// Line joint: 0 miter (miter joints only), 1 round, 2 bevel, 3 none.
class GJoint : public GStateAttribute {
  KV_DECLARE_PERSISTENT(GJoint)

 public:
  GJoint() : GJoint(3, nullptr) {}
  GJoint(uint32_t style, const uint32_t* key);  // style 0 becomes 3
  GJoint(const GJoint& other) = default;

  RWspace BinaryStoreSize() const override;  // + 8
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;
  bool IsEqualTo(const MPersistentObject* other) const override;
  RWClassID TypeId() const override;                  // 351
  uint32_t Accept(GPeripheral* peripheral) override;  // SetJoint
  virtual void SetStyle(uint32_t style);              // stored as given, 0 included
  virtual uint32_t GetStyle() const;

 protected:
  uint32_t fStyle;
};

class GMiterJoint : public GJoint {
  KV_DECLARE_PERSISTENT(GMiterJoint)

 public:
  GMiterJoint() : GMiterJoint(0.0f, nullptr) {}
  GMiterJoint(float limit, const uint32_t* key);  // style 0
  GMiterJoint(const GMiterJoint& other) = default;

  RWspace BinaryStoreSize() const override;  // + 8
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;
  bool IsEqualTo(const MPersistentObject* other) const override;
  uint32_t Accept(GPeripheral* peripheral) override;  // SetMiterJoint

  float GetMiterLimit() const { return fLimit; }

 private:
  float fLimit;
};
