// Brushes and pens with their shared paint, the empty brush and pen, and the
// dashed pen.
//
// Stored parts, each after its base's part (GStateAttribute's):
//   GBrush       version:u32 (1) paint:object-reference
//   GPen         version:u32 (1) width:u16 paint:object-reference
//   GNoBrush     version:u32 (1; read and not tested)
//   GNoPen       version:u32 (1; read and not tested)
//   GDashedPen   version:u32 (1) offset:i16 count:u32 dash:i16{count}
// GBrush, GPen and GDashedPen stop their part at another version. A paint
// reference that is not a paint fails the restore; a dash count the input
// cannot supply fails the read and leaves the pen without dashes.
#pragma once

#include <memory>
#include <vector>

#include "framework/object/persist/countptr.h"
#include "framework/pipeline/gstate/stateattr.h"

class GPaint;

class GBrush : public GStateAttribute {
  KV_DECLARE_PERSISTENT(GBrush)

 public:
  GBrush() = default;
  GBrush(GPaint* paint, const uint32_t* key);  // takes a reference
  GBrush(const GBrush& other) = default;       // shares the paint
  // Key, instance number and changed flag; the other's paint when it has one.
  GBrush& operator=(const GBrush& other);
  ~GBrush() override;

  RWspace BinaryStoreSize() const override;  // + 4 + the paint's reference
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;
  bool IsEqualTo(const MPersistentObject* other) const override;
  RWClassID TypeId() const override;                  // 251
  uint32_t Accept(GPeripheral* peripheral) override;  // SetBrush
  virtual void SetPaint(GPaint* paint);
  virtual GPaint* GetPaint() const;

 protected:
  bool PaintsEqual(const GBrush& other) const;

 private:
  GCountedPtr fPaint;
};

class GPen : public GStateAttribute {
  KV_DECLARE_PERSISTENT(GPen)

 public:
  GPen() : GPen(1, nullptr, nullptr) {}
  // Keeps the low 16 bits of the width; takes a reference to the paint.
  GPen(uint32_t width, GPaint* paint, const uint32_t* key);
  GPen(const GPen& other) = default;
  GPen& operator=(const GPen& other);  // as the brush's, plus the width
  ~GPen() override;

  RWspace BinaryStoreSize() const override;  // + 6 + the paint's reference
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;
  bool IsEqualTo(const MPersistentObject* other) const override;
  RWClassID TypeId() const override;                  // 201
  uint32_t Accept(GPeripheral* peripheral) override;  // SetPen
  virtual void SetWidth(uint16_t width);
  virtual void SetPaint(GPaint* paint);
  virtual uint16_t GetWidth() const;
  virtual GPaint* GetPaint() const;

 private:
  uint16_t fWidth;
  GCountedPtr fPaint;
};

class GNoBrush : public GBrush {
  KV_DECLARE_PERSISTENT(GNoBrush)

 public:
  GNoBrush() = default;
  explicit GNoBrush(const uint32_t* key) : GBrush(nullptr, key) {}
  GNoBrush(const GNoBrush& other);  // an empty brush with the same key

  RWspace BinaryStoreSize() const override;  // + 4
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;
  bool IsEqualTo(const MPersistentObject* other) const override;
  uint32_t Accept(GPeripheral* peripheral) override;  // SetNoBrush
};

class GNoPen : public GPen {
  KV_DECLARE_PERSISTENT(GNoPen)

 public:
  GNoPen() : GPen(0, nullptr, nullptr) {}                          // width 0
  explicit GNoPen(const uint32_t* key) : GPen(1, nullptr, key) {}  // width 1
  GNoPen(const GNoPen& other);                                     // same width, no paint

  RWspace BinaryStoreSize() const override;  // + 4
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;
  bool IsEqualTo(const MPersistentObject* other) const override;
  uint32_t Accept(GPeripheral* peripheral) override;  // SetNoPen
};

class GDashedPen : public GPen {
  KV_DECLARE_PERSISTENT(GDashedPen)

 public:
  GDashedPen() : GPen(0, nullptr, nullptr) {}
  // Takes the array (allocated with new[]); without one the count is 0.
  GDashedPen(int16_t* dashes, uint32_t count, uint32_t width, GPaint* paint, int16_t offset,
             const uint32_t* key);
  GDashedPen(const GDashedPen& other);
  // The pen part, a copy of the dashes and the offset.
  GDashedPen& operator=(const GDashedPen& other);
  ~GDashedPen() override;

  RWspace BinaryStoreSize() const override;  // + 10 + 2 per dash
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;
  bool IsEqualTo(const MPersistentObject* other) const override;
  uint32_t Accept(GPeripheral* peripheral) override;  // SetDashedPen

  const int16_t* GetDashes() const { return fDashes.get(); }
  uint32_t GetDashCount() const { return fCount; }
  int16_t GetDashOffset() const { return fOffset; }

 private:
  void CopyDashes(const GDashedPen& other);

  std::unique_ptr<int16_t[]> fDashes;
  uint32_t fCount = 0;
  int16_t fOffset = 0;
};
