// Custom paper sizes: a size the user enters by hand, kept in one of four
// length units, converted between them and into dots, and turned into a
// medium with the printer's margins.
//
// Stored part, after the GAttribute part (binary stream and file alike):
//   version:u32 (1) id:i16 name unit:i32 width:u32 height:u32
// A version other than 1 ends the part after the version word.
#pragma once

#include <cstdint>

#include "framework/object/settings/attribute.h"
#include "framework/object/settings/settingkeys.h"

class GMedia;

// Length units, by code.
enum : int32_t {
  kUnitHundredthInch = 0,
  kUnitMillimetre = 1,
  kUnitTenThousandthInch = 2,
  kUnitMicrometre = 3,
};

struct GSize32 {
  uint32_t cx = 0;
  uint32_t cy = 0;
  bool operator==(const GSize32&) const = default;
};

// Converts both values from one unit to another, rounding to the nearest
// whole number, halves up; a unit code outside 0 to 3 on either side leaves
// them unchanged. Results beyond 32 bits saturate at 0xFFFFFFFF.
void ConvertSize(int32_t fromUnit, int32_t toUnit, uint32_t& width, uint32_t& height);

class GCustomMediaSize : public GAttribute {
  KV_DECLARE_PERSISTENT(GCustomMediaSize)

 public:
  GCustomMediaSize();
  explicit GCustomMediaSize(const uint32_t* key);
  GCustomMediaSize(int16_t id, const char* name, int32_t unit, uint32_t width, uint32_t height,
                   const uint32_t* key);
  // From dots: taken in hundredths of an inch as dots x 100 / resolution
  // (truncated; a resolution of 0 gives 0), then converted to the unit.
  GCustomMediaSize(int16_t id, const char* name, uint16_t xResolution, uint16_t yResolution,
                   int32_t unit, uint32_t widthDots, uint32_t heightDots, const uint32_t* key);
  GCustomMediaSize(const GCustomMediaSize& other);
  GCustomMediaSize& operator=(const GCustomMediaSize& other);
  ~GCustomMediaSize() override;

  RWspace BinaryStoreSize() const override;
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;  // 775, 753, 751
  // Sizes in different units are compared in micrometres.
  bool IsEqualTo(const MPersistentObject* other) const override;
  uint32_t Accept(GPeripheral* peripheral) override;  // no handler: 0

  int16_t GetId() const { return fId; }
  void SetId(int16_t id) { fId = id; }
  const RWCString& GetName() const { return fName; }
  void SetName(const RWCString& name) { fName = name; }
  int32_t GetUnit() const { return fUnit; }
  GSize32 GetSize() const { return {fWidth, fHeight}; }
  void SetSize(uint32_t width, uint32_t height);
  void SetSize(GSize32 size) { SetSize(size.cx, size.cy); }
  void SetUnitAndSize(int32_t unit, uint32_t width, uint32_t height);
  void SetUnitAndSize(int32_t unit, GSize32 size) { SetUnitAndSize(unit, size.cx, size.cy); }
  void SetUnit(int32_t unit);  // converts the stored size into the unit
  GSize32 GetSizeInUnit(int32_t unit) const;
  // Ten-thousandths of an inch x resolution / 10000, truncated.
  GSize32 GetSizeInDots(uint16_t xResolution, uint16_t yResolution) const;

 private:
  template <class In>
  void RestoreOwn(In& in);
  template <class Out>
  void SaveOwn(Out& out) const;

  int16_t fId = 0;
  RWCString fName;
  int32_t fUnit = kUnitHundredthInch;
  uint32_t fWidth = 0;
  uint32_t fHeight = 0;
};

// Settings keys that the medium builders read.
inline constexpr uint32_t kMarginPoolKey = kvkeys::kMarginPool;
inline constexpr uint32_t kPlainMarginsKey =
    kvkeys::kPlainMargins;  // with 332 left, 333 top, 334 right, 335 bottom
inline constexpr uint32_t kResolutionNodeKey = kvkeys::kResolution;  // with 323 x and 324 y
inline constexpr uint32_t kOrientationKey = kvkeys::kOrientation;
inline constexpr uint32_t kCustomMediumKey = kvkeys::kBorderedMedium;

// A new medium (the caller owns it) for the custom size at the resolution
// and orientation, with the margins of the configuration (its margin pool
// 959, else the four plain margins of node 331, else none). A size whose
// dots do not fit the medium's 16-bit fields is built at the largest whole
// fraction of the resolution at which it fits, so that its dimensions
// stay positive and right.
GMedia* MediumFromCustomSize(const GCustomMediaSize& size, MPersistentObject* configuration,
                             uint16_t xResolution, uint16_t yResolution, int32_t orientation);
// The same with the resolution (keys 323 and 324 in node 249) and the
// orientation (key 265) taken from the job settings; 600 dpi and 0 degrees
// where they are missing.
GMedia* MediumFromJobSettings(const GCustomMediaSize& size, MPersistentObject* configuration,
                              MPersistentObject* jobSettings);
// The user interface's form: its own resolution, the orientation of key 265.
GMedia* MediumFromUserSettings(const GCustomMediaSize& size, MPersistentObject* configuration,
                               MPersistentObject* settings, uint16_t xResolution,
                               uint16_t yResolution);
