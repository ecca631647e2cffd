// Raster images drawn from a source rectangle of a bitmap into a
// destination rectangle of the page.
//
// Stored part, after the graphic's part:
//   version:u32 (1) bitmap:object-reference
//   source:4 x i16 destination:4 x i16 (left top right bottom)
//   second-bitmap:object-reference
// The pre-scaled raster writes nothing of its own. Another version leaves
// the fields as they were.
#pragma once

#include <cstdint>

#include "framework/pipeline/graphics/graphic.h"
#include "framework/pipeline/raster/bitmap.h"

class GClip;

class GRasterGraphic : public GGraphic {
  KV_DECLARE_PERSISTENT(GRasterGraphic)

 public:
  GRasterGraphic();
  // Keeps handles sharing both bitmaps.
  GRasterGraphic(const GBitmap& bitmap, const ShortRect& source, const ShortRect& destination,
                 const GBitmap& second, GGraphicBundle* bundle, const uint32_t* key = nullptr);
  GRasterGraphic(const GRasterGraphic& other);
  ~GRasterGraphic() override;

  RWspace BinaryStoreSize() const override;
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;  // 604, 602, 601, 751
  bool IsEqualTo(const MPersistentObject* other) const override;
  int32_t MakeOwnCopy() override;
  uint16_t Accept(GPeripheral* peripheral) override;  // DrawRaster
  virtual int32_t IsPreScaled() const { return 0; }

  GBitmap GetBitmap() const { return fBitmap; }
  GBitmap GetSecondBitmap() const { return fSecond; }
  const GBitmap& PeekBitmap() const { return fBitmap; }
  ShortRect GetSourceRect() const { return fSource; }
  ShortRect GetDestinationRect() const { return fDestination; }
  // The part of the source that lands inside the clip (a single-rectangle
  // clip, or none) and where it lands. 0 when the clipped destination does
  // not map exactly onto whole source pixels.
  int32_t ClipRects(GClip* clip, ShortRect* source, ShortRect* destination) const;

 private:
  template <class In>
  void Restore(In& in);
  template <class Out>
  void Save(Out& out) const;

  GBitmap fBitmap;
  ShortRect fSource;
  ShortRect fDestination;
  GBitmap fSecond;
};

// A raster whose image is already at device size.
class GPreScaledRasterGraphic : public GRasterGraphic {
  KV_DECLARE_PERSISTENT(GPreScaledRasterGraphic)

 public:
  using GRasterGraphic::GRasterGraphic;
  GPreScaledRasterGraphic(const GPreScaledRasterGraphic& other) = default;

  bool IsKindOf(RWClassID id) const override;  // 609, 604, 602, 601, 751
  int32_t IsPreScaled() const override { return 1; }
};
