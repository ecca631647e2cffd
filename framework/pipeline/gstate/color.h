// Colours, palettes, the solid-colour paint and the colour-to-gray
// converters.
//
// Stored parts, each after its base's part:
//   GColor        version:u32 (1; read and not tested)
//   GRGBColor     version:u32 (1) red:u8 green:u8 blue:u8 extra:u8
//   GPaletteTable version:u32 (1) count:u32 colour:object-reference{count}
//   GColorPaint   version:u32 (1) colour:object-reference
// GRGBColor, GPaletteTable and GColorPaint stop their part at another
// version. An entry or colour that is not a colour fails the restore.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/object/persist/countptr.h"
#include "framework/pipeline/raster/paint.h"

struct GRGBTriple {
  GRGBTriple() = default;
  GRGBTriple(uint8_t r, uint8_t g, uint8_t b) : red(r), green(g), blue(b) {}
  uint8_t GetRed() const { return red; }
  uint8_t GetGreen() const { return green; }
  uint8_t GetBlue() const { return blue; }
  bool operator==(const GRGBTriple&) const = default;

  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
};

class GRGBColor;

class GColor : public MPersistentObject {
 public:
  static constexpr RWClassID kClassId = kGColorID;

  GColor() = default;
  GColor(const GColor& other) = default;
  GColor& operator=(const GColor& other) = default;

  RWspace BinaryStoreSize() const override;  // + 4
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;  // 51, 751

  virtual void SetExtra(uint8_t extra) = 0;
  virtual uint8_t GetExtra() const = 0;
  // Constructs a GRGBColor equal to this colour in the caller's storage.
  virtual void ToRGB(void* storage) const = 0;
};

class GRGBColor : public GColor {
  KV_DECLARE_PERSISTENT(GRGBColor)

 public:
  GRGBColor() = default;
  GRGBColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t extra)
      : fRed(red), fGreen(green), fBlue(blue), fExtra(extra) {}
  GRGBColor(const GRGBTriple& rgb, uint8_t extra)
      : GRGBColor(rgb.red, rgb.green, rgb.blue, extra) {}
  GRGBColor(const GRGBColor& other) = default;
  GRGBColor& operator=(const GRGBColor& other) = default;

  RWspace BinaryStoreSize() const override;  // + 8
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;                     // 53, 51, 751
  bool IsEqualTo(const MPersistentObject* other) const override;  // class and four bytes
  void SetExtra(uint8_t extra) override { fExtra = extra; }
  uint8_t GetExtra() const override { return fExtra; }
  void ToRGB(void* storage) const override;

  uint8_t GetRed() const { return fRed; }
  uint8_t GetGreen() const { return fGreen; }
  uint8_t GetBlue() const { return fBlue; }
  void GetRGBA(uint8_t* red, uint8_t* green, uint8_t* blue, uint8_t* extra) const;
  void SetRed(uint8_t v) { fRed = v; }
  void SetGreen(uint8_t v) { fGreen = v; }
  void SetBlue(uint8_t v) { fBlue = v; }
  void SetRGBA(uint8_t red, uint8_t green, uint8_t blue, uint8_t extra);
  GRGBTriple Negate() const;

  // Component arithmetic modulo 256 (unsigned division; a zero divisor
  // gives 0). Results carry 255 in the extra byte.
  friend GRGBColor operator+(const GRGBColor& a, const GRGBColor& b);
  friend GRGBColor operator-(const GRGBColor& a, const GRGBColor& b);
  friend GRGBColor operator*(const GRGBColor& a, const GRGBColor& b);
  friend GRGBColor operator/(const GRGBColor& a, const GRGBColor& b);
  friend GRGBColor operator+(const GRGBColor& a, uint8_t b);
  friend GRGBColor operator-(const GRGBColor& a, uint8_t b);
  friend GRGBColor operator*(const GRGBColor& a, uint8_t b);
  friend GRGBColor operator/(const GRGBColor& a, uint8_t b);
  friend GRGBColor operator+(uint8_t a, const GRGBColor& b);
  friend GRGBColor operator-(uint8_t a, const GRGBColor& b);
  friend GRGBColor operator*(uint8_t a, const GRGBColor& b);
  friend GRGBColor operator/(uint8_t a, const GRGBColor& b);
  GRGBColor& operator+=(const GRGBColor& o);
  GRGBColor& operator-=(const GRGBColor& o);
  GRGBColor& operator*=(const GRGBColor& o);
  GRGBColor& operator/=(const GRGBColor& o);
  GRGBColor& operator+=(uint8_t v);
  GRGBColor& operator-=(uint8_t v);
  GRGBColor& operator*=(uint8_t v);
  GRGBColor& operator/=(uint8_t v);

 private:
  template <class Op>
  static GRGBColor Combine(uint8_t ar, uint8_t ag, uint8_t ab, uint8_t br, uint8_t bg, uint8_t bb,
                           Op op);
  template <class Op>
  GRGBColor& Apply(uint8_t r, uint8_t g, uint8_t b, Op op);

  uint8_t fRed = 0;
  uint8_t fGreen = 0;
  uint8_t fBlue = 0;
  uint8_t fExtra = 0;
};

class GPaletteTable : public MPersistentObject {
  KV_DECLARE_PERSISTENT(GPaletteTable)

 public:
  GPaletteTable();  // white, black
  // Copies of the given colours, in order.
  explicit GPaletteTable(const std::vector<const GColor*>& colours);
  GPaletteTable(const GPaletteTable& other);  // copies of every entry
  GPaletteTable& operator=(const GPaletteTable& other);
  ~GPaletteTable() override;

  RWspace BinaryStoreSize() const override;  // + 8 + the entries
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;  // 553, 751
  bool IsEqualTo(const MPersistentObject* other) const override;

  void Assign(const GPaletteTable& other);
  // The colour at index; RWBoundsErr at or past the count.
  GColor* At(size_t index) const;
  uint32_t GetCount() const { return static_cast<uint32_t>(fEntries.size()); }
  void Append(GColor* colour);  // taken over
  int32_t IsGrayscale() const;

 private:
  std::vector<GCountedPtr> fEntries;  // each colour held by this palette alone
};

class GColorPaint : public GPaint {
  KV_DECLARE_PERSISTENT(GColorPaint)

 public:
  GColorPaint() = default;
  explicit GColorPaint(GColor* colour);   // taken over
  GColorPaint(const GColorPaint& other);  // a copy of the colour
  GColorPaint& operator=(const GColorPaint& other);
  ~GColorPaint() override;

  RWspace BinaryStoreSize() const override;  // + 4 + the colour's reference
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;  // 152, 151, 751
  bool IsEqualTo(const MPersistentObject* other) const override;
  uint16_t AcceptAsPen(GPeripheral* device) override;    // the device's SetPenColorPaint
  uint16_t AcceptAsBrush(GPeripheral* device) override;  // the device's SetBrushColorPaint
  virtual void SetColor(GColor* colour);                 // taken over; the old one destroyed
  virtual GColor* GetColor() const;

 private:
  GCountedPtr fColour;
};

// The devices' paint handlers, which the solid-colour paint calls back.
// The device base provides them; a peripheral that is not a device answers 0.
class GColorPaintHandler {
 public:
  virtual ~GColorPaintHandler();
  virtual uint16_t SetPenColorPaint(GColorPaint* paint) = 0;
  virtual uint16_t SetBrushColorPaint(GColorPaint* paint) = 0;
};

// Colour-to-gray converters (process-wide weights and tables, no lock).
uint8_t LumaToGray(uint8_t red, uint8_t green, uint8_t blue);
uint8_t WeightedToGray(uint8_t red, uint8_t green, uint8_t blue);
uint8_t TableToGray(uint8_t red, uint8_t green, uint8_t blue);
// Shift, red weight, green weight, blue weight.
void SetGrayWeights(const uint8_t weights[4]);
// Red, green, blue, mapping and blend tables, 256 bytes each.
void SetGrayTables(const uint8_t tables[1280]);
