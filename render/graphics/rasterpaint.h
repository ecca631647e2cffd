// The rendering driver's bitmap paint: GRasterPaint paints with a shared
// bitmap (GRasterPaintImp), either the pattern of an engine brush or an
// 8 x 8 hatch (GHatchPattern). The page-description devices read it
// through GRasterPaintSource.
//
// Stored forms after the root part:
//   GRasterPaint:    paint part, version:u32 (1) implementation:object-reference
//                    hatch:i32 two-colour:i32
//   GRasterPaintImp: version:u32 (1) bitmap (GBitmap's form) tag:u16
//   GHatchPattern:   GBitmap's part, version:u32 (1)
#pragma once

#include <cstdint>

#include "framework/pdl/rasterpaintsource.h"
#include "framework/pipeline/gstate/color.h"
#include "framework/pipeline/raster/bitmap.h"
#include "framework/pipeline/raster/paint.h"

class GRasterPaintImp : public MPersistentObject {
  KV_DECLARE_PERSISTENT(GRasterPaintImp)

 public:
  GRasterPaintImp() = default;
  explicit GRasterPaintImp(const GBitmap& bitmap) : fBitmap(bitmap) {}
  // Bitmap and tag; use count 1.
  GRasterPaintImp(const GRasterPaintImp& other);
  GRasterPaintImp& operator=(const GRasterPaintImp& other);
  ~GRasterPaintImp() override;

  bool IsKindOf(RWClassID id) const override;  // 154, 751
  bool IsEqualTo(const MPersistentObject* other) const override;
  RWspace BinaryStoreSize() const override;
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;

  GBitmap GetBitmap() const { return fBitmap; }
  const GBitmap& Bitmap() const { return fBitmap; }
  uint16_t GetTag() const { return fTag; }
  void SetTag(uint16_t tag) { fTag = tag; }
  int16_t GetUseCount() const { return fUseCount; }
  void AddUse() { ++fUseCount; }
  // Gives one use up; destroys the implementation after its last one.
  static void DropUse(GRasterPaintImp*& imp);

 private:
  template <class Out>
  void Save(Out& out) const;
  template <class In>
  void Restore(In& in);
  GBitmap fBitmap;
  uint16_t fTag = 0;
  int16_t fUseCount = 1;
};

class GRasterPaint : public GPaint, public GRasterPaintSource {
  KV_DECLARE_PERSISTENT(GRasterPaint)

 public:
  GRasterPaint() = default;
  // A new implementation holding (a handle of) the bitmap; the two-colour
  // flag is the hatch flag ORed with `twoColour`.
  GRasterPaint(const GBitmap& bitmap, int32_t hatch, int32_t twoColour);
  GRasterPaint(const GRasterPaint& other);  // shares the implementation
  GRasterPaint& operator=(const GRasterPaint& other);
  ~GRasterPaint() override;

  bool IsKindOf(RWClassID id) const override;  // 153, 151, 751
  bool IsEqualTo(const MPersistentObject* other) const override;
  RWspace BinaryStoreSize() const override;
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  uint16_t AcceptAsPen(GPeripheral* device) override;    // the device's SetPenRasterPaint
  uint16_t AcceptAsBrush(GPeripheral* device) override;  // the device's SetBrushRasterPaint

  virtual uint16_t GetTag() const;
  // A paint without an implementation first gets one of an empty bitmap.
  virtual GBitmap GetBitmap();
  virtual int32_t GetHatchFlag() const { return fHatch; }
  virtual int32_t GetTwoColourFlag() const { return fTwoColour; }
  virtual void SetTag(uint16_t tag);
  GRasterPaintImp* GetImp() const { return fImp; }

  // What the devices read.
  const GBitmap* GetPatternBitmap() const override;
  uint32_t GetFirstValue() const override { return static_cast<uint32_t>(fHatch); }
  uint32_t GetSecondValue() const override { return static_cast<uint32_t>(fTwoColour); }

 private:
  template <class In>
  void Restore(In& in);
  GRasterPaintImp* fImp = nullptr;
  int32_t fHatch = 0;
  int32_t fTwoColour = 0;
};

class GHatchPattern : public GBitmap {
  KV_DECLARE_PERSISTENT(GHatchPattern)

 public:
  GHatchPattern() = default;
  // The style's 8 x 8 one-bit image; bit 0 pixels take the foreground.
  GHatchPattern(uint32_t style, const GRGBColor& foreground, const GRGBColor& background);
  GHatchPattern(const GHatchPattern& other) = default;

  bool IsKindOf(RWClassID id) const override;  // 551, 751
  RWspace BinaryStoreSize() const override;
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;

  // The rows of a style, top first (any style above 4 is the cross).
  static const uint8_t* RowsOf(uint32_t style);
};

// Enters the three classes in the class factory (the hatch pattern beside
// GBitmap under 551).
void RegisterRasterPaintClasses();
