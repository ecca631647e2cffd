// The raster operation and the fill mode of the graphics state.
//
// Stored parts, after the GStateAttribute part:
//   GRasterOperation  version:u32 (1) operation:u16 mode:i32
//   GFillMode         version:u32 (1) mode:i32
// Another version stops the part.
#pragma once

#include "framework/pipeline/gstate/stateattr.h"

class GRasterOperation : public GStateAttribute {
  KV_DECLARE_PERSISTENT(GRasterOperation)

 public:
  GRasterOperation() = default;  // operation 0, mode 2
  GRasterOperation(uint16_t operation, int32_t mode, const uint32_t* key)
      : GStateAttribute(key), fOperation(operation), fMode(mode) {}
  GRasterOperation(const GRasterOperation& other) = default;
  GRasterOperation& operator=(const GRasterOperation& other) = default;

  RWspace BinaryStoreSize() const override;  // + 10
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;
  bool IsEqualTo(const MPersistentObject* other) const override;  // class, operation, mode
  uint32_t Accept(GPeripheral* peripheral) override;              // SetRasterOperation

  uint16_t GetRop() const { return fOperation; }
  int32_t GetMode() const { return fMode; }

 private:
  uint16_t fOperation = 0;
  int32_t fMode = 2;
};

// 0 alternate (even-odd), 1 winding; other values leave the devices' rule.
class GFillMode : public GStateAttribute {
  KV_DECLARE_PERSISTENT(GFillMode)

 public:
  GFillMode() = default;  // mode 2
  GFillMode(int32_t mode, const uint32_t* key) : GStateAttribute(key), fMode(mode) {}
  GFillMode(const GFillMode& other) = default;
  GFillMode& operator=(const GFillMode& other) = default;

  RWspace BinaryStoreSize() const override;  // + 8
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;
  bool IsEqualTo(const MPersistentObject* other) const override;  // class, mode
  uint32_t Accept(GPeripheral* peripheral) override;              // SetFillMode

  int32_t GetMode() const { return fMode; }

 private:
  int32_t fMode = 2;
};
