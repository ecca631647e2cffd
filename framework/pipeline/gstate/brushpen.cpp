// Brushes, pens, the empty brush and pen, and the dashed pen (stored forms
// in brushpen.h).
#include "framework/pipeline/gstate/brushpen.h"

#include <algorithm>

#include "framework/pipeline/chain/peripheral.h"
#include "framework/pipeline/chain/pipeio.h"
#include "framework/pipeline/raster/paint.h"

KV_DEFINE_PERSISTENT(GBrush)
KV_DEFINE_PERSISTENT(GPen)
KV_DEFINE_PERSISTENT(GNoBrush)
KV_DEFINE_PERSISTENT(GNoPen)
KV_DEFINE_PERSISTENT(GDashedPen)
KV_DEFINE_ISKINDOF(GBrush, GStateAttribute)
KV_DEFINE_ISKINDOF(GPen, GStateAttribute)
KV_DEFINE_ISKINDOF(GNoBrush, GBrush)
KV_DEFINE_ISKINDOF(GNoPen, GPen)
KV_DEFINE_ISKINDOF(GDashedPen, GPen)

using namespace kvpipe;

namespace {
constexpr uint32_t kVersion = 1;
constexpr RWClassID kPaintID = kPaintClassId;

// Decides equality for paints that may be absent. With either one null, only two nulls match;
// otherwise the same object matches at once, and IsEqualTo is asked only about two different
// objects.
bool PaintsMatch(const MPersistentObject* a, const MPersistentObject* b) {
  if (!a || !b) return a == b;
  return a == b || a->IsEqualTo(b);
}

// Returns false without touching paint when the object read is not of the paint kind, so the owner
// keeps the paint it held. This kind check is what lets GetPaint cast without a test of its own.
template <class In>
bool ReadPaint(In& in, GCountedPtr& paint) {
  MPersistentObject* object = nullptr;
  if (!ReadObjectOfKind(in, kPaintID, object)) return false;
  paint = GCountedPtr(object);
  return true;
}

template <class Out>
void WritePaint(Out& out, const GCountedPtr& paint) {
  RWWriteObject(out, paint.Get());
}
}  // namespace

// GBrush

GBrush::GBrush(GPaint* paint, const uint32_t* key) : GStateAttribute(key), fPaint(paint) {}

GBrush& GBrush::operator=(const GBrush& other) {
  if (this != &other) {
    GStateAttribute::operator=(other);
    // A brush without paint does not clear this one: the paint held here stays, while the
    // attribute part is still taken over.
    if (other.fPaint) fPaint = other.fPaint;
  }
  return *this;
}

GBrush::~GBrush() = default;

RWspace GBrush::BinaryStoreSize() const {
  return GStateAttribute::BinaryStoreSize() + 4 + RWReferenceStoreSize(fPaint.Get());
}
void GBrush::SaveToStream(RWvostream& s) const {
  GStateAttribute::SaveToStream(s);
  Put(s, kVersion);
  WritePaint(s, fPaint);
}
void GBrush::SaveToFile(RWFile& f) const {
  GStateAttribute::SaveToFile(f);
  Put(f, kVersion);
  WritePaint(f, fPaint);
}
void GBrush::RestoreFromStream(RWvistream& s) {
  GStateAttribute::RestoreFromStream(s);
  // Another version leaves the held paint alone, and what follows the version word is not read.
  if (GetVersion(s) == kVersion) ReadPaint(s, fPaint);
}
void GBrush::RestoreFromFile(RWFile& f) {
  GStateAttribute::RestoreFromFile(f);
  if (GetVersion(f) == kVersion) ReadPaint(f, fPaint);
}

bool GBrush::PaintsEqual(const GBrush& other) const {
  return PaintsMatch(fPaint.Get(), other.fPaint.Get());
}

bool GBrush::IsEqualTo(const MPersistentObject* other) const {
  if (other == this) return true;
  auto* o = dynamic_cast<const GBrush*>(other);
  // dynamic_cast gives null for a null or foreign object, which is unequal. The IsA test demands
  // the same class, so a GNoBrush does not equal a plain GBrush without paint.
  return o && o->IsA() == IsA() && GetKey() == o->GetKey() && PaintsEqual(*o);
}

// GNoBrush does not override this, so it answers the same type as a GBrush.
RWClassID GBrush::TypeId() const { return kGBrushID; }
uint32_t GBrush::Accept(GPeripheral* peripheral) {
  return peripheral ? peripheral->SetBrush(this) : 0;
}

void GBrush::SetPaint(GPaint* paint) {
  if (paint != fPaint.Get()) fPaint = GCountedPtr(paint);
}
GPaint* GBrush::GetPaint() const { return static_cast<GPaint*>(fPaint.Get()); }

// GPen

GPen::GPen(uint32_t width, GPaint* paint, const uint32_t* key)
    : GStateAttribute(key), fWidth(static_cast<uint16_t>(width)), fPaint(paint) {}

GPen& GPen::operator=(const GPen& other) {
  if (this != &other) {
    GStateAttribute::operator=(other);
    fWidth = other.fWidth;
    // The width is taken in any case, the paint only when there is one: a width 3 pen without
    // paint assigned to a width 1 pen with paint gives width 3 and the old paint.
    if (other.fPaint) fPaint = other.fPaint;
  }
  return *this;
}

GPen::~GPen() = default;

RWspace GPen::BinaryStoreSize() const {
  // Six bytes are the u32 version and the u16 width.
  return GStateAttribute::BinaryStoreSize() + 6 + RWReferenceStoreSize(fPaint.Get());
}
void GPen::SaveToStream(RWvostream& s) const {
  GStateAttribute::SaveToStream(s);
  Put(s, kVersion);
  Put(s, fWidth);
  WritePaint(s, fPaint);
}
void GPen::SaveToFile(RWFile& f) const {
  GStateAttribute::SaveToFile(f);
  Put(f, kVersion);
  Put(f, fWidth);
  WritePaint(f, fPaint);
}

namespace {
// Shared by the stream and file restores. The width goes through a local, so a failed read keeps
// the old one; it is stored before the paint is read, so a refused paint leaves the new width
// beside the old paint.
template <class In>
void RestorePen(In& in, uint16_t& width, GCountedPtr& paint) {
  if (GetVersion(in) != kVersion) return;
  uint16_t w = 0;
  if (!Get(in, w)) return;
  width = w;
  ReadPaint(in, paint);
}
}  // namespace

void GPen::RestoreFromStream(RWvistream& s) {
  GStateAttribute::RestoreFromStream(s);
  RestorePen(s, fWidth, fPaint);
}
void GPen::RestoreFromFile(RWFile& f) {
  GStateAttribute::RestoreFromFile(f);
  RestorePen(f, fWidth, fPaint);
}

bool GPen::IsEqualTo(const MPersistentObject* other) const {
  if (other == this) return true;
  auto* o = dynamic_cast<const GPen*>(other);
  return o && o->IsA() == IsA() && GetKey() == o->GetKey() && fWidth == o->fWidth &&
         PaintsMatch(fPaint.Get(), o->fPaint.Get());
}

RWClassID GPen::TypeId() const { return kGPenID; }
uint32_t GPen::Accept(GPeripheral* peripheral) { return peripheral ? peripheral->SetPen(this) : 0; }
void GPen::SetWidth(uint16_t width) { fWidth = width; }
void GPen::SetPaint(GPaint* paint) {
  if (paint != fPaint.Get()) fPaint = GCountedPtr(paint);
}
uint16_t GPen::GetWidth() const { return fWidth; }
GPaint* GPen::GetPaint() const { return static_cast<GPaint*>(fPaint.Get()); }

// GNoBrush and GNoPen: a version word of their own, read and not tested.

GNoBrush::GNoBrush(const GNoBrush& other) : GBrush(nullptr, nullptr) {
  // The base was built without paint, and only the attribute part is copied, so paint the other
  // may hold is not shared.
  GStateAttribute::operator=(other);
}

KV_DEFINE_VERSION_ONLY_PART(GNoBrush, GBrush)
KV_DEFINE_VERSION_ONLY_PART(GNoPen, GPen)

bool GNoBrush::IsEqualTo(const MPersistentObject* other) const {
  // Paint is left out of the comparison: class and key decide.
  return other == this || (other && other->IsA() == IsA() && other->GetKey() == GetKey());
}
uint32_t GNoBrush::Accept(GPeripheral* peripheral) {
  return peripheral ? peripheral->SetNoBrush(this) : 0;
}

GNoPen::GNoPen(const GNoPen& other) : GPen(other.GetWidth(), nullptr, nullptr) {
  GStateAttribute::operator=(other);
}

bool GNoPen::IsEqualTo(const MPersistentObject* other) const {
  if (other == this) return true;
  auto* o = dynamic_cast<const GNoPen*>(other);
  // GPen::IsEqualTo has already matched the paints, so finding none here means neither pen has
  // one.
  return o && o->IsA() == IsA() && GPen::IsEqualTo(o) && GetWidth() == o->GetWidth() && !GetPaint();
}
uint32_t GNoPen::Accept(GPeripheral* peripheral) {
  return peripheral ? peripheral->SetNoPen(this) : 0;
}

// GDashedPen

GDashedPen::GDashedPen(int16_t* dashes, uint32_t count, uint32_t width, GPaint* paint,
                       int16_t offset, const uint32_t* key)
    : GPen(width, paint, key), fDashes(dashes), fCount(dashes ? count : 0), fOffset(offset) {}

// GPen's copy shares the paint, but the dash array has one owner and must be duplicated.
GDashedPen::GDashedPen(const GDashedPen& other) : GPen(other) { CopyDashes(other); }

GDashedPen& GDashedPen::operator=(const GDashedPen& other) {
  if (this != &other) {
    // The pen part too: width and paint are what the dash pattern is drawn with.
    GPen::operator=(other);
    CopyDashes(other);
  }
  return *this;
}

GDashedPen::~GDashedPen() = default;

// Must not be given this pen itself, since the old array is freed before the other is read;
// operator= tests for that. The count is zeroed first and set last, so a failed allocation leaves
// no count without an array.
void GDashedPen::CopyDashes(const GDashedPen& other) {
  fDashes.reset();
  fCount = 0;
  if (other.fDashes && other.fCount) {
    fDashes.reset(new int16_t[other.fCount]);
    std::copy(other.fDashes.get(), other.fDashes.get() + other.fCount, fDashes.get());
    fCount = other.fCount;
  }
  fOffset = other.fOffset;
}

// Ten bytes are version 4, offset 2 and count 4; with four dashes the part takes 18.
RWspace GDashedPen::BinaryStoreSize() const { return GPen::BinaryStoreSize() + 10 + 2 * fCount; }

namespace {
// The order must match RestoreDashed. With a count of 0 the dashes pointer is not read, so it may
// be null.
template <class Out>
void SaveDashes(Out& out, int16_t offset, uint32_t count, const int16_t* dashes) {
  Put(out, kVersion);
  Put(out, offset);
  Put(out, count);
  for (uint32_t i = 0; i < count; ++i) Put(out, dashes[i]);
}

// Dashes are read into a growing vector, so a count past the data costs
// no more memory than the data itself.
template <class In>
bool ReadDashes(In& in, uint32_t count, std::vector<int16_t>& out) {
  for (uint32_t i = 0; i < count; ++i) {
    int16_t v = 0;
    if (!Get(in, v)) return false;
    out.push_back(v);
  }
  return true;
}

// The version is tested before the old dashes are dropped, so another version keeps them. After
// that a short read ends with none: a count of 5 with data for three values gives count 0, though
// the new offset is already stored.
template <class In>
void RestoreDashed(In& in, int16_t& offset, std::unique_ptr<int16_t[]>& dashes, uint32_t& count) {
  if (GetVersion(in) != kVersion) return;
  dashes.reset();
  count = 0;
  int16_t o = 0;
  uint32_t n = 0;
  if (!Get(in, o) || !Get(in, n)) return;
  offset = o;
  std::vector<int16_t> values;
  if (!ReadDashes(in, n, values) || values.empty()) return;
  dashes.reset(new int16_t[values.size()]);
  std::copy(values.begin(), values.end(), dashes.get());
  count = static_cast<uint32_t>(values.size());
}
}  // namespace

void GDashedPen::SaveToStream(RWvostream& s) const {
  GPen::SaveToStream(s);
  SaveDashes(s, fOffset, fCount, fDashes.get());
}
void GDashedPen::SaveToFile(RWFile& f) const {
  GPen::SaveToFile(f);
  SaveDashes(f, fOffset, fCount, fDashes.get());
}
void GDashedPen::RestoreFromStream(RWvistream& s) {
  GPen::RestoreFromStream(s);
  RestoreDashed(s, fOffset, fDashes, fCount);
}
void GDashedPen::RestoreFromFile(RWFile& f) {
  GPen::RestoreFromFile(f);
  RestoreDashed(f, fOffset, fDashes, fCount);
}

bool GDashedPen::IsEqualTo(const MPersistentObject* other) const {
  if (other == this) return true;
  auto* o = dynamic_cast<const GDashedPen*>(other);
  if (!o || o->IsA() != IsA() || !GPen::IsEqualTo(o)) return false;
  if (fCount != o->fCount || fOffset != o->fOffset) return false;
  // std::equal is given no end for the second array, so the count test above must come first. Two
  // null arrays with count 0 compare equal.
  return std::equal(fDashes.get(), fDashes.get() + fCount, o->fDashes.get());
}

uint32_t GDashedPen::Accept(GPeripheral* peripheral) {
  return peripheral ? peripheral->SetDashedPen(this) : 0;
}
