// Shared raster images: the counted handle GBitmap and the pixel storage
// GBitmapImp that delivers any span of any row in a few output forms.
//
// Stored forms after the root part:
//   GBitmap:    version:u32 (1) implementation:object-reference
//   GBitmapImp: version:u32 (2) owns-data:i32 data-size:u32 left:i16 top:i16
//     right:i16 bottom:i16 bits-per-component:u8 planes:u8 order:i32
//     compression:i32 bottom-up:i32 row-unit:u8 rows-per-segment:i16
//     further:u32 segment-step:u16 decoded-size:u32 decoded-valid:i32
//     padded-row-bytes:u32 row-bytes:u32 masks-given:i32
//     3 x (mask:u32 shift:u8 bit-count:u8) palette:object-reference
//     mirrored:i32 pixels:u8[data-size]
#pragma once

#include <cstdint>
#include <memory>

#include "framework/object/persist/persist.h"
#include "framework/pipeline/raster/rasterbridge.h"
#include "framework/pipeline/raster/rastertypes.h"

class GPaletteTable;

// The record a bitmap is built from (in memory only).
struct GBitmapDescription {
  int32_t ownsData = 0;  // 1: the bitmap frees the data
  const uint8_t* data = nullptr;
  uint32_t dataSize = 0;
  uint32_t rowUnit = 1;
  int16_t left = 0, top = 0, right = 0, bottom = 0;
  uint32_t bitsPerComponent = 8;
  uint32_t planes = 1;
  int32_t order = 0;                 // 1: 24-bit pixels stored red, green, blue
  int32_t compression = 0;           // 0 none, 1 4-bit run-length, 2 8-bit run-length
  GPaletteTable* palette = nullptr;  // taken over by the bitmap
  int32_t bottomUp = 0;
  int32_t mirrored = 0;
  int32_t masksGiven = 0;
  uint32_t masks[3] = {0, 0, 0};
  uint32_t segmentStep = 0;
  uint32_t rowsPerSegment = 0;
  uint32_t further = 0;
};

struct GChannelMask {
  uint32_t mask = 0;
  uint8_t shift = 0;
  uint8_t bits = 0;
};

class GBitmapImp : public MPersistentObject {
  KV_DECLARE_PERSISTENT(GBitmapImp)

 public:
  GBitmapImp();
  // Copies the fields; decodes run-length data into owned storage.
  explicit GBitmapImp(const GBitmapDescription& d);
  // Its own copy of the pixels and of the palette; handle count 1.
  GBitmapImp(const GBitmapImp& other);
  GBitmapImp& operator=(const GBitmapImp& other);
  ~GBitmapImp() override;

  bool IsKindOf(RWClassID id) const override;
  bool IsEqualTo(const MPersistentObject* other) const override;
  RWspace BinaryStoreSize() const override;
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  static uint32_t ClassVersion() { return 2; }

  GRasterRect GetBounds() const { return {fLeft, fTop, fRight, fBottom}; }
  // The depth of the pixels GetScanLine delivers.
  uint8_t GetBitsPerPixel() const;
  uint32_t GetRowBytes(int32_t fromX, int32_t toX) const;
  // Writes pixels fromX to toX - 1 of row (0 = top of the bounds) in the
  // given form; answers the bytes written. Forms 0, 1 and 4 of 24-bit
  // pixels give gray; form 3 gives red, green, blue, the others the stored
  // order. Rows outside the image or the data read as zero pixels.
  uint32_t GetScanLine(uint8_t* buffer, int32_t fromX, int32_t toX, int32_t row,
                       int32_t form) const;
  uint32_t GetDataSize() const { return fDataSize; }
  uint32_t GetDecodedSize();
  const uint8_t* GetBits() const { return fData; }
  uint8_t GetRowUnit() const { return fRowUnit; }
  const GPaletteTable* GetPalette() const { return fPalette.get(); }
  void SetPalette(GPaletteTable* palette) { fPalette.reset(palette); }
  void MakeOwnCopy();
  void SetLuminanceFunction(GGrayConverter f) { fLuminance = f; }
  int32_t GetCompression() const { return fCompression; }
  int32_t GetOrder() const { return fOrder; }  // 1: 24-bit pixels stored red, green, blue
  const GChannelMask& GetChannelMask(int index) const { return fMasks[index]; }
  int32_t HasChannelMasks() const { return fMasksGiven; }
  int32_t IsBottomUp() const { return fBottomUp; }
  int32_t IsMirrored() const { return fMirrored; }
  int16_t GetRowsPerSegment() const { return fRowsPerSegment; }
  uint16_t GetSegmentStep() const { return fSegmentStep; }
  uint32_t GetFurtherValue() const { return fFurther; }
  uint8_t GetBitsPerComponent() const { return fBits; }
  uint8_t GetPlanes() const { return fPlanes; }
  uint32_t GetPaddedRowBytes() const { return fPaddedRowBytes; }

  int16_t fHandleCount = 1;  // the GBitmap handles that hold this object

 private:
  void ComputeLayout();
  void SetMasks(const uint32_t* masks);
  void DecodeRunLength(const uint8_t* data, uint32_t size);
  void FreeData();
  // Start of stored row index within the data, or null when the row's
  // bytes (all planes) do not lie inside it.
  const uint8_t* RowAddress(int32_t index) const;
  bool LayoutIsConsistent() const;
  template <class In>
  void Restore(In& in);
  template <class Out>
  void Save(Out& out) const;

  int32_t fOwnsData = 0;  // the stored owns-data word
  uint32_t fDataSize = 0;
  int16_t fLeft = 0, fTop = 0, fRight = 0, fBottom = 0;
  uint8_t fBits = 0;
  uint8_t fPlanes = 1;
  int32_t fCompression = 0;
  int32_t fOrder = 0;
  int32_t fBottomUp = 0;
  const uint8_t* fData = nullptr;
  std::unique_ptr<uint8_t[]> fOwned;  // the pixels when owned (fData points at them)
  uint8_t fRowUnit = 1;
  GPaletteHolder fPalette;
  int16_t fRowsPerSegment = 0;
  uint16_t fSegmentStep = 0;
  uint32_t fFurther = 0;
  uint32_t fDecodedSize = 0;
  int32_t fDecodedValid = 0;
  uint32_t fRowBytes = 0;
  uint32_t fPaddedRowBytes = 0;
  int32_t fMasksGiven = 0;
  GChannelMask fMasks[3];
  int32_t fMirrored = 0;
  GGrayConverter fLuminance = nullptr;  // null: the standard function
};

class GBitmap : public MPersistentObject {
  KV_DECLARE_PERSISTENT(GBitmap)

 public:
  GBitmap() = default;
  explicit GBitmap(const GBitmapDescription& d);
  // Shares the other handle's implementation.
  GBitmap(const GBitmap& other);
  GBitmap& operator=(const GBitmap& other) {
    Assign(other);
    return *this;
  }
  ~GBitmap() override;
  void Assign(const GBitmap& other);

  bool IsKindOf(RWClassID id) const override;
  bool IsEqualTo(const MPersistentObject* other) const override;
  RWspace BinaryStoreSize() const override;
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;

  int32_t IsNull() const { return fImp == nullptr; }
  GBitmapImp* GetImp() const { return fImp; }
  GRasterRect GetBounds() const { return fImp ? fImp->GetBounds() : GRasterRect{}; }
  uint8_t GetBitsPerPixel() const { return fImp ? fImp->GetBitsPerPixel() : 0; }
  uint32_t GetRowBytes(int32_t fromX, int32_t toX) const {
    return fImp ? fImp->GetRowBytes(fromX, toX) : 0;
  }
  uint32_t GetScanLine(uint8_t* buffer, int32_t fromX, int32_t toX, int32_t row,
                       int32_t form) const {
    return fImp ? fImp->GetScanLine(buffer, fromX, toX, row, form) : 0;
  }
  uint32_t GetDataSize() const { return fImp ? fImp->GetDataSize() : 0; }
  uint32_t GetDecodedSize() const { return fImp ? fImp->GetDecodedSize() : 0; }
  const uint8_t* GetBits() const { return fImp ? fImp->GetBits() : nullptr; }
  uint8_t GetRowUnit() const { return fImp ? fImp->GetRowUnit() : 0; }
  const GPaletteTable* GetPalette() const { return fImp ? fImp->GetPalette() : nullptr; }
  void SetPalette(GPaletteTable* palette);
  void MakeOwnCopy() {
    if (fImp) fImp->MakeOwnCopy();
  }
  void SetLuminanceFunction(GGrayConverter f) {
    if (fImp) fImp->SetLuminanceFunction(f);
  }
  int32_t GetCompression() const { return fImp ? fImp->GetCompression() : 0; }
  int32_t IsCompressed() const { return GetCompression() != 0; }
  int32_t HasChannelMasks() const { return fImp ? fImp->HasChannelMasks() : 0; }
  int32_t IsBottomUp() const { return fImp ? fImp->IsBottomUp() : 0; }
  int32_t IsMirrored() const { return fImp ? fImp->IsMirrored() : 0; }
  int16_t GetRowsPerSegment() const { return fImp ? fImp->GetRowsPerSegment() : 0; }
  uint16_t GetSegmentStep() const { return fImp ? fImp->GetSegmentStep() : 0; }
  int32_t IsSegmented() const { return GetSegmentStep() != 0; }
  uint32_t GetFurtherValue() const { return fImp ? fImp->GetFurtherValue() : 0; }

  // The same image at a lower depth when nothing is lost (at most 256
  // colours of a small true-colour image to 8-bit indexed, a palette of at
  // most two entries to 1 bit); else a handle sharing this image.
  GBitmap Reduce() const;

 private:
  void Release();
  GBitmapImp* fImp = nullptr;
};

// Enters GBitmap, GBitmapImp and GDitherMatrix in the class factory.
void RegisterRasterClasses();
