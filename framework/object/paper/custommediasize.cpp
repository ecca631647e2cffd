// Custom media sizes, unit conversion and the medium built from a custom
// size (stored form in custommediasize.h).
#include "framework/object/paper/custommediasize.h"

#include <algorithm>
#include <new>

#include "framework/object/paper/marginpool.h"
#include "framework/object/paper/mediapool.h"
#include "framework/object/paper/paperio.h"
#include "framework/object/settings/attributecomposite.h"

using kvpaper::Get;
using kvpaper::Put;

namespace {

// A factor kept as a fraction of whole numbers, so that Scale works without floating point. No
// denominator in the table is 0.
struct Ratio {
  uint32_t num;
  uint32_t den;
};

// [from][to]: value x num / den.
constexpr Ratio kConversions[4][4] = {
    {{1, 1}, {12700, 50000}, {100, 1}, {254, 1}},
    {{50000, 12700}, {1, 1}, {50000, 127}, {1000, 1}},
    {{1, 100}, {127, 50000}, {1, 1}, {127, 50}},
    {{50, 12700}, {1, 1000}, {50, 127}, {1, 1}},
};

// Values too large for 32 bits stop at the maximum instead of wrapping to a small size.
uint32_t Saturate(uint64_t v) { return v > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(v); }

// Nearest whole number, halves up, in 64 bits so that no product wraps.
uint32_t Scale(uint32_t v, Ratio r) {
  // Doubling both sides adds the half without a fraction. For 210 mm in hundredths of an inch, 2 x
  // 210 x 50000 + 12700 is 21012700, and dividing by 25400 gives 827 (exactly 826.77).
  uint64_t twice = 2 * uint64_t{v} * r.num + r.den;
  return Saturate(twice / (2 * uint64_t{r.den}));
}

// Guards the index into the 4 by 4 table, so a new unit needs a row, a column and a higher limit
// here.
bool ValidUnit(int32_t unit) { return unit >= 0 && unit <= 3; }

// Ten-thousandths of an inch to dots, truncated.
uint32_t ToDots(uint32_t tenThousandths, uint16_t resolution) {
  // The product is formed in 64 bits. A width of 82677 at 600 dots per inch gives 4960.62 and thus
  // 4960 dots.
  return Saturate(uint64_t{tenThousandths} * resolution / 10000);
}

// A setting's number, whichever value attribute holds it.
bool FindSettingValue(MPersistentObject* node, uint32_t key, int32_t& out) {
  // Each false return leaves out unchanged, and callers rely on that to keep the default they put
  // there.
  if (!node) return false;
  MPersistentObject* found = node->FindByKey(&key);
  if (auto* v = dynamic_cast<GValueAttribute*>(found)) {
    out = v->GetValue();
    return true;
  }
  if (auto* v = dynamic_cast<GValue32Attribute*>(found)) {
    out = v->GetValue();
    return true;
  }
  return false;
}

// Margins in ten-thousandths of an inch: left, top, right, bottom.
GMarginGroup FindMargins(MPersistentObject* configuration, int32_t orientation) {
  GMarginGroup m;
  if (!configuration) return m;
  uint32_t poolKey = kMarginPoolKey;
  // A margin pool takes precedence: once its node is found, the plain margins are not consulted,
  // even if the pool has no usable record or the orientation is not a quarter turn. The default
  // group is returned then.
  if (MPersistentObject* node = configuration->FindByKey(&poolKey)) {
    auto* pool = dynamic_cast<GMarginPool*>(node);
    const GMarginRecord* record = pool ? pool->GetRecord(0) : nullptr;
    int group = orientation == 0     ? 0
                : orientation == 90  ? 1
                : orientation == 180 ? 2
                : orientation == 270 ? 3
                                     : -1;
    if (!record || group < 0) return m;
    m = record->groups[group];
    // The four margins are passed as two pairs only because ConvertSize takes two values; both get
    // the same factor. 5080 micrometres become 2000.
    ConvertSize(kUnitMicrometre, kUnitTenThousandthInch, m.left, m.top);
    ConvertSize(kUnitMicrometre, kUnitTenThousandthInch, m.right, m.bottom);
    return m;
  }
  uint32_t plainKey = kPlainMarginsKey;
  MPersistentObject* plain = configuration->FindByKey(&plainKey);
  // Keys 332 to 335 hold left, top, right and bottom in this order. If one is missing, the default
  // group is returned rather than a partly filled one.
  int32_t v[4];
  for (int i = 0; i < 4; ++i)
    if (!FindSettingValue(plain, 332 + static_cast<uint32_t>(i), v[i])) return m;
  // Negative margins become 0; a bare cast would turn -1 into more than four thousand million.
  auto positive = [](int32_t x) { return static_cast<uint32_t>(std::max(x, 0)); };
  return {positive(v[0]), positive(v[1]), positive(v[2]), positive(v[3])};
}

// Limits to the 16-bit range, so 40000 becomes 32767 and not a negative number.
int16_t Narrow(int64_t v) {
  return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX));
}

}  // namespace

// Converts both values in place. With an unknown unit or two equal units they stay as they are,
// and the caller is not told.
void ConvertSize(int32_t fromUnit, int32_t toUnit, uint32_t& width, uint32_t& height) {
  if (!ValidUnit(fromUnit) || !ValidUnit(toUnit) || fromUnit == toUnit) return;
  Ratio r = kConversions[fromUnit][toUnit];
  width = Scale(width, r);
  height = Scale(height, r);
}

// ---- GCustomMediaSize

KV_DEFINE_PERSISTENT(GCustomMediaSize)
KV_DEFINE_ISKINDOF(GCustomMediaSize, GAttribute)

GCustomMediaSize::GCustomMediaSize() = default;
GCustomMediaSize::GCustomMediaSize(const uint32_t* key) : GAttribute(key) {}

GCustomMediaSize::GCustomMediaSize(int16_t id, const char* name, int32_t unit, uint32_t width,
                                   uint32_t height, const uint32_t* key)
    : GAttribute(key), fId(id), fName(name), fUnit(unit), fWidth(width), fHeight(height) {}

// Builds the size from dots by way of hundredths of an inch. 4960 dots at 600 dots per inch are
// 826 hundredths after truncation, which become 210 in millimetres.
GCustomMediaSize::GCustomMediaSize(int16_t id, const char* name, uint16_t xResolution,
                                   uint16_t yResolution, int32_t unit, uint32_t widthDots,
                                   uint32_t heightDots, const uint32_t* key)
    : GAttribute(key), fId(id), fName(name), fUnit(unit) {
  // A resolution of 0 names no size rather than dividing by zero.
  fWidth = xResolution ? Saturate(uint64_t{widthDots} * 100 / xResolution) : 0;
  fHeight = yResolution ? Saturate(uint64_t{heightDots} * 100 / yResolution) : 0;
  ConvertSize(kUnitHundredthInch, unit, fWidth, fHeight);
}

GCustomMediaSize::GCustomMediaSize(const GCustomMediaSize& other) = default;
GCustomMediaSize& GCustomMediaSize::operator=(const GCustomMediaSize& other) = default;
GCustomMediaSize::~GCustomMediaSize() = default;

// The numbers are taken to be in the current unit. SetUnitAndSize replaces the unit along with
// them, and neither converts anything.
void GCustomMediaSize::SetSize(uint32_t width, uint32_t height) {
  fWidth = width;
  fHeight = height;
}

void GCustomMediaSize::SetUnitAndSize(int32_t unit, uint32_t width, uint32_t height) {
  fUnit = unit;
  SetSize(width, height);
}

void GCustomMediaSize::SetUnit(int32_t unit) {
  // Must run before fUnit changes, since it needs the old unit. The result is rounded, so changing
  // back may not restore the number: 826 hundredths of an inch become 210 mm and return as 827.
  ConvertSize(fUnit, unit, fWidth, fHeight);
  fUnit = unit;
}

GSize32 GCustomMediaSize::GetSizeInUnit(int32_t unit) const {
  // Works on a copy, so asking for another unit never rounds the stored size.
  GSize32 size{fWidth, fHeight};
  ConvertSize(fUnit, unit, size.cx, size.cy);
  return size;
}

GSize32 GCustomMediaSize::GetSizeInDots(uint16_t xResolution, uint16_t yResolution) const {
  GSize32 size = GetSizeInUnit(kUnitTenThousandthInch);
  return {ToDots(size.cx, xResolution), ToDots(size.cy, yResolution)};
}

uint32_t GCustomMediaSize::Accept(GPeripheral*) { return 0; }

bool GCustomMediaSize::IsEqualTo(const MPersistentObject* other) const {
  if (other == this) return true;
  // A null other fails the cast and compares unequal. The IsA test then also rules out an object
  // of a derived class.
  auto* o = dynamic_cast<const GCustomMediaSize*>(other);
  if (!o || o->IsA() != IsA() || !GAttribute::IsEqualTo(o) || o->fId != fId || o->fName != fName)
    return false;
  // With equal units the numbers must match exactly. Otherwise both are compared in micrometres,
  // so 1000 hundredths of an inch equal 254 mm, both being 254000.
  if (o->fUnit == fUnit) return o->fWidth == fWidth && o->fHeight == fHeight;
  return o->GetSizeInUnit(kUnitMicrometre) == GetSizeInUnit(kUnitMicrometre);
}

// Mirrors SaveOwn: 4 bytes for the version, 2 for the id, 4 plus the characters for the name, and
// 12 for unit, width and height. A field added there must be counted here.
RWspace GCustomMediaSize::BinaryStoreSize() const {
  return GAttribute::BinaryStoreSize() + 4 + 2 + 4 + static_cast<RWspace>(fName.length()) + 12;
}

template <class Out>
void GCustomMediaSize::SaveOwn(Out& out) const {
  // The version goes first so that RestoreOwn can refuse a form it does not know. The order of the
  // fields below is the stored format and must match the order of reading.
  Put(out, ClassVersion());
  Put(out, fId);
  Put(out, fName);
  Put(out, fUnit);
  Put(out, fWidth);
  Put(out, fHeight);
}

template <class In>
void GCustomMediaSize::RestoreOwn(In& in) {
  uint32_t version = 0;
  // With another version the fields keep their values and the rest of the data stays unread. The
  // chain below stops at the first failed read, so later fields keep their values too.
  if (!Get(in, version) || version != ClassVersion()) return;
  (void)(Get(in, fId) && Get(in, fName) && Get(in, fUnit) && Get(in, fWidth) && Get(in, fHeight));
}

void GCustomMediaSize::RestoreFromStream(RWvistream& s) {
  // The base part comes first, as in SaveToStream; the file versions follow the same order.
  GAttribute::RestoreFromStream(s);
  RestoreOwn(s);
}

void GCustomMediaSize::RestoreFromFile(RWFile& f) {
  GAttribute::RestoreFromFile(f);
  RestoreOwn(f);
}

void GCustomMediaSize::SaveToStream(RWvostream& s) const {
  GAttribute::SaveToStream(s);
  SaveOwn(s);
}

void GCustomMediaSize::SaveToFile(RWFile& f) const {
  GAttribute::SaveToFile(f);
  SaveOwn(f);
}

// ---- media from custom sizes

GMedia* MediumFromCustomSize(const GCustomMediaSize& size, MPersistentObject* configuration,
                             uint16_t xResolution, uint16_t yResolution, int32_t orientation) {
  GMarginGroup margins = FindMargins(configuration, orientation);
  bool turned = orientation == 90 || orientation == 270;

  // The medium's sizes are 16-bit: a size too large for them at the asked
  // resolution is counted at a whole fraction of it instead, which keeps
  // the paper's real dimensions (dots / resolution) right.
  uint16_t xRes = xResolution;
  uint16_t yRes = yResolution;
  GSize32 dots = size.GetSizeInDots(xRes, yRes);
  // Each round divides the original resolution, not the last one. A 60 inch width at 600 dots per
  // inch is 36000 dots, too many, and k = 2 gives 18000 at 300. Both axes are reduced together,
  // and the loop ends at the latest when both reach 1.
  for (uint32_t k = 2; (dots.cx > INT16_MAX || dots.cy > INT16_MAX) && (xRes > 1 || yRes > 1);
       ++k) {
    // The lower limit of 1 keeps a large k from producing a resolution of 0.
    xRes = static_cast<uint16_t>(std::max<uint32_t>(xResolution / k, 1));
    yRes = static_cast<uint16_t>(std::max<uint32_t>(yResolution / k, 1));
    dots = size.GetSizeInDots(xRes, yRes);
  }
  // The custom size is stored unturned, so a quarter turn swaps its sides. The margins are not
  // swapped, because a pool's group was already picked by orientation.
  if (turned) std::swap(dots.cx, dots.cy);

  // Uses the possibly reduced resolution, so margins and paper are counted in the same dots.
  int64_t left = ToDots(margins.left, xRes);
  int64_t top = ToDots(margins.top, yRes);
  int64_t right = ToDots(margins.right, xRes);
  int64_t bottom = ToDots(margins.bottom, yRes);
  GSize16 paper{Narrow(dots.cx), Narrow(dots.cy)};
  // Subtracts in signed 64 bits, so margins wider than the paper give a negative size instead of
  // wrapping. A width of 5100 dots with margins of 150 on either side leaves 4800.
  GSize16 imageable{Narrow(int64_t{dots.cx} - right - left),
                    Narrow(int64_t{dots.cy} - bottom - top)};
  GPoint16 origin{Narrow(left), Narrow(top)};
  uint32_t key = kCustomMediumKey;
  // The medium gets the resolution actually used, without which its dots would not give the real
  // paper size. Nothing here keeps the new object, so it is the caller's to delete.
  return new GMedia(size.GetName().data(), paper, imageable, origin, orientation, size.GetId(),
                    xRes, yRes, &key, 0, nullptr, nullptr);
}

GMedia* MediumFromJobSettings(const GCustomMediaSize& size, MPersistentObject* configuration,
                              MPersistentObject* jobSettings) {
  int32_t x = GMedia::kDefaultResolution;
  int32_t y = GMedia::kDefaultResolution;
  int32_t orientation = 0;
  if (jobSettings) {
    uint32_t nodeKey = kResolutionNodeKey;
    MPersistentObject* node = jobSettings->FindByKey(&nodeKey);
    // The results are ignored on purpose: a missing node or value leaves the default resolution.
    // The orientation is looked up in the job settings themselves, not in the resolution node.
    FindSettingValue(node, kvkeys::kResolutionX, x);
    FindSettingValue(node, kvkeys::kResolutionY, y);
    FindSettingValue(jobSettings, kOrientationKey, orientation);
  }
  return MediumFromCustomSize(size, configuration, static_cast<uint16_t>(x),
                              static_cast<uint16_t>(y), orientation);
}

GMedia* MediumFromUserSettings(const GCustomMediaSize& size, MPersistentObject* configuration,
                               MPersistentObject* settings, uint16_t xResolution,
                               uint16_t yResolution) {
  int32_t orientation = 0;
  // Null settings or a missing value leave orientation 0. The resolution is the caller's, unlike
  // in MediumFromJobSettings.
  FindSettingValue(settings, kOrientationKey, orientation);
  return MediumFromCustomSize(size, configuration, xResolution, yResolution, orientation);
}
