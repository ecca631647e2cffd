// Clips and the 16-bit rectangle (stored forms in clip.h).
#include "framework/pipeline/gstate/clip.h"

#include <algorithm>

#include "framework/pipeline/chain/peripheral.h"
#include "framework/pipeline/chain/pipeio.h"
#include "framework/pipeline/graphics/graphic.h"

KV_DEFINE_PERSISTENT(GClipToPage)
KV_DEFINE_PERSISTENT(GClipToPath)
KV_DEFINE_PERSISTENT(GClipToSingleRectangle)
KV_DEFINE_PERSISTENT(GClipToRectangle)
KV_DEFINE_ISKINDOF(GClipToPage, GClip)
KV_DEFINE_ISKINDOF(GClipToPath, GClip)
KV_DEFINE_ISKINDOF(GClipToSingleRectangle, GClip)
KV_DEFINE_ISKINDOF(GClipToRectangle, GClip)

using namespace kvpipe;

namespace {
constexpr uint32_t kVersion = 1;

template <class Out>
void PutRect(Out& out, const ShortRect& r) {
  Put(out, r.left);
  Put(out, r.top);
  Put(out, r.right);
  Put(out, r.bottom);
}
// Reads into a local, so r changes only when all four edges were read.
template <class In>
bool GetRect(In& in, ShortRect& r) {
  ShortRect v;
  if (!Get(in, v.left) || !Get(in, v.top) || !Get(in, v.right) || !Get(in, v.bottom)) return false;
  r = v;
  return true;
}
}  // namespace

// Takes the larger left and top and the smaller right and bottom. {0,0,10,10} and {5,5,20,20} give
// {5,5,10,10}; {0,0,10,10} and {10,0,20,10} only touch, so left and right are both 10 and the
// answer is ShortRect{}.
ShortRect IntersectShortRects(const ShortRect& a, const ShortRect& b) {
  ShortRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
  if (r.left < r.right && r.top < r.bottom) return r;
  return ShortRect{};
}

// Empty input gets no special treatment: {0,0,0,0} with {10,10,20,20} gives {0,0,20,20}, so a
// caller should not start from an empty rectangle.
ShortRect UnionShortRects(const ShortRect& a, const ShortRect& b) {
  return ShortRect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                   std::max(a.bottom, b.bottom)};
}

// GClip

RWspace GClip::BinaryStoreSize() const { return GStateAttribute::BinaryStoreSize() + 12; }

namespace {
// The rule is written before the region, the reverse of the GClip constructor's argument order.
// Three u32 words make the 12 bytes BinaryStoreSize adds.
template <class Out>
void SaveClip(Out& out, uint32_t rule, uint32_t region) {
  Put(out, kVersion);
  Put(out, rule);
  Put(out, region);
}
// Both words are read before either is set, so input that ends early leaves rule and region as
// they were.
template <class In>
void RestoreClip(In& in, GClip& clip) {
  if (GetVersion(in) != kVersion) return;
  uint32_t rule = 0, region = 0;
  if (!Get(in, rule) || !Get(in, region)) return;
  clip.SetFillRule(rule);
  clip.SetClipRegion(region);
}
}  // namespace

void GClip::SaveToStream(RWvostream& s) const {
  GStateAttribute::SaveToStream(s);
  SaveClip(s, fFillRule, fRegion);
}
void GClip::SaveToFile(RWFile& f) const {
  GStateAttribute::SaveToFile(f);
  SaveClip(f, fFillRule, fRegion);
}
void GClip::RestoreFromStream(RWvistream& s) {
  GStateAttribute::RestoreFromStream(s);
  RestoreClip(s, *this);
}
void GClip::RestoreFromFile(RWFile& f) {
  GStateAttribute::RestoreFromFile(f);
  RestoreClip(f, *this);
}

bool GClip::IsKindOf(RWClassID id) const { return id == kGClipID || GStateAttribute::IsKindOf(id); }

// Compares the clip part and not the class. The derived versions test IsA first and call this for
// the shared values.
bool GClip::IsEqualTo(const MPersistentObject* other) const {
  auto* o = dynamic_cast<const GClip*>(other);
  return o && GetKey() == o->GetKey() && fFillRule == o->fFillRule && fRegion == o->fRegion;
}

RWClassID GClip::TypeId() const { return kGClipID; }

// GClipToPage

GClipToPage::GClipToPage() : GClip(0, 1, &kDefaultKey) {}

RWspace GClipToPage::BinaryStoreSize() const { return GClip::BinaryStoreSize() + 4; }
void GClipToPage::SaveToStream(RWvostream& s) const {
  GClip::SaveToStream(s);
  Put(s, kVersion);
}
void GClipToPage::SaveToFile(RWFile& f) const {
  GClip::SaveToFile(f);
  Put(f, kVersion);
}
void GClipToPage::RestoreFromStream(RWvistream& s) {
  GClip::RestoreFromStream(s);
  // The word is read although its value is unused, so that the input stands just past this part
  // for whatever is stored next.
  GetVersion(s);
}
void GClipToPage::RestoreFromFile(RWFile& f) {
  GClip::RestoreFromFile(f);
  GetVersion(f);
}
bool GClipToPage::IsEqualTo(const MPersistentObject* other) const {
  return other == this || (other && other->IsA() == IsA() && GClip::IsEqualTo(other));
}
uint32_t GClipToPage::Accept(GPeripheral* peripheral) {
  return peripheral ? peripheral->ClipToPage(this) : 0;
}
// Leaves out untouched; the 0 tells the caller that there is no rectangle to use.
int32_t GClipToPage::GetBounds(ShortRect*) { return 0; }

// GClipToPath

GClipToPath::GClipToPath(GPathGraphic* path, uint32_t region, uint32_t fillRule,
                         const uint32_t* key)
    : GClip(region, fillRule, key), fPath(path) {}

// Copies the path rather than sharing it, because fPath belongs to one clip alone; a brush, in
// contrast, shares its paint.
GClipToPath::GClipToPath(const GClipToPath& other)
    : GClip(other), fPath(other.fPath ? other.GetPath()->Copy() : nullptr) {}

GClipToPath& GClipToPath::operator=(const GClipToPath& other) {
  if (this != &other) {
    GClip::operator=(other);
    // Assigning from a clip without a path clears this one's path, unlike GBrush, which keeps its
    // paint.
    fPath = GCountedPtr(other.fPath ? other.GetPath()->Copy() : nullptr);
  }
  return *this;
}

GClipToPath::~GClipToPath() = default;

// The cast holds because fPath is set only from a GPathGraphic, a Copy of one, or an object
// RestorePath read as that kind.
GPathGraphic* GClipToPath::GetPath() const { return static_cast<GPathGraphic*>(fPath.Get()); }

RWspace GClipToPath::BinaryStoreSize() const {
  return GClip::BinaryStoreSize() + 4 + RWReferenceStoreSize(fPath.Get());
}

void GClipToPath::SaveToStream(RWvostream& s) const {
  GClip::SaveToStream(s);
  Put(s, kVersion);
  RWWriteObject(s, fPath.Get());
}
void GClipToPath::SaveToFile(RWFile& f) const {
  GClip::SaveToFile(f);
  Put(f, kVersion);
  RWWriteObject(f, fPath.Get());
}

namespace {
// The version is tested first, so another version keeps the old path. Past that point the path is
// let go before the new one is read, so a reference of the wrong kind does not leave the old path
// beside the restored rule and region.
template <class In>
void RestorePath(In& in, GCountedPtr& path) {
  if (GetVersion(in) != kVersion) return;
  path.Release();
  MPersistentObject* object = nullptr;
  if (ReadObjectOfKind(in, kGPathGraphicID, object)) path = GCountedPtr(object);
}
}  // namespace

void GClipToPath::RestoreFromStream(RWvistream& s) {
  GClip::RestoreFromStream(s);
  RestorePath(s, fPath);
}
void GClipToPath::RestoreFromFile(RWFile& f) {
  GClip::RestoreFromFile(f);
  RestorePath(f, fPath);
}

bool GClipToPath::IsEqualTo(const MPersistentObject* other) const {
  if (other == this) return true;
  auto* o = dynamic_cast<const GClipToPath*>(other);
  if (!o || o->IsA() != IsA() || !GClip::IsEqualTo(o)) return false;
  const MPersistentObject* a = fPath.Get();
  const MPersistentObject* b = o->fPath.Get();
  // Two clips without a path match, one with and one without do not; two paths are compared by
  // IsEqualTo.
  return (!a && !b) || (a && b && a->IsEqualTo(b));
}

uint32_t GClipToPath::Accept(GPeripheral* peripheral) {
  return peripheral ? peripheral->ClipToPath(this) : 0;
}

// out may be null when the caller only wants to know whether there is a path. On 0 it is not
// written.
int32_t GClipToPath::GetBounds(ShortRect* out) {
  GPathGraphic* path = GetPath();
  if (!path) return 0;
  if (out) *out = path->GetBounds();
  return 1;
}

// GClipToSingleRectangle

RWspace GClipToSingleRectangle::BinaryStoreSize() const { return GClip::BinaryStoreSize() + 12; }
void GClipToSingleRectangle::SaveToStream(RWvostream& s) const {
  GClip::SaveToStream(s);
  Put(s, kVersion);
  PutRect(s, fRect);
}
void GClipToSingleRectangle::SaveToFile(RWFile& f) const {
  GClip::SaveToFile(f);
  Put(f, kVersion);
  PutRect(f, fRect);
}
void GClipToSingleRectangle::RestoreFromStream(RWvistream& s) {
  GClip::RestoreFromStream(s);
  // A short read or another version keeps the rectangle already held.
  if (GetVersion(s) == kVersion) GetRect(s, fRect);
}
void GClipToSingleRectangle::RestoreFromFile(RWFile& f) {
  GClip::RestoreFromFile(f);
  if (GetVersion(f) == kVersion) GetRect(f, fRect);
}
bool GClipToSingleRectangle::IsEqualTo(const MPersistentObject* other) const {
  if (other == this) return true;
  auto* o = dynamic_cast<const GClipToSingleRectangle*>(other);
  return o && o->IsA() == IsA() && GClip::IsEqualTo(o) && fRect == o->fRect;
}
uint32_t GClipToSingleRectangle::Accept(GPeripheral* peripheral) {
  return peripheral ? peripheral->ClipToSingleRectangle(this) : 0;
}
int32_t GClipToSingleRectangle::GetBounds(ShortRect* out) {
  if (out) *out = fRect;
  return 1;
}

// GClipToRectangle

GClipToRectangle::GClipToRectangle(const ShortRect& rect, uint32_t region, uint32_t fillRule,
                                   const uint32_t* key)
    : GClip(region, fillRule, key), fRects{rect} {}

GClipToRectangle::GClipToRectangle(const std::vector<ShortRect>& rects, uint32_t region,
                                   uint32_t fillRule, const uint32_t* key)
    : GClip(region, fillRule, key), fRects(rects) {}

// Eight bytes are the version and the count, and each rectangle is four i16 values: three
// rectangles add 8 + 24 = 32.
RWspace GClipToRectangle::BinaryStoreSize() const {
  return GClip::BinaryStoreSize() + 8 + 8 * static_cast<RWspace>(fRects.size());
}

namespace {
template <class Out>
void SaveRects(Out& out, const std::vector<ShortRect>& rects) {
  Put(out, kVersion);
  Put(out, static_cast<uint32_t>(rects.size()));
  for (const ShortRect& r : rects) PutRect(out, r);
}

// The stored list replaces the held one; a count past the data fails the
// read and leaves the list as it was.
template <class In>
void RestoreRectList(In& in, std::vector<ShortRect>& rects) {
  if (GetVersion(in) != kVersion) return;
  uint32_t count = 0;
  if (!Get(in, count)) return;
  std::vector<ShortRect> read;
  for (uint32_t i = 0; i < count; ++i) {
    ShortRect r;
    if (!GetRect(in, r)) return;
    read.push_back(r);
  }
  // Reached only after every rectangle was read. A count of 0 gets here too and empties the held
  // list.
  rects.swap(read);
}
}  // namespace

void GClipToRectangle::SaveToStream(RWvostream& s) const {
  GClip::SaveToStream(s);
  SaveRects(s, fRects);
}
void GClipToRectangle::SaveToFile(RWFile& f) const {
  GClip::SaveToFile(f);
  SaveRects(f, fRects);
}
void GClipToRectangle::RestoreFromStream(RWvistream& s) {
  GClip::RestoreFromStream(s);
  RestoreRectList(s, fRects);
}
void GClipToRectangle::RestoreFromFile(RWFile& f) {
  GClip::RestoreFromFile(f);
  RestoreRectList(f, fRects);
}

bool GClipToRectangle::IsEqualTo(const MPersistentObject* other) const {
  if (other == this) return true;
  auto* o = dynamic_cast<const GClipToRectangle*>(other);
  // Vector equality counts order and repeats: the same rectangles in another order make unequal
  // clips.
  return o && o->IsA() == IsA() && GClip::IsEqualTo(o) && fRects == o->fRects;
}

uint32_t GClipToRectangle::Accept(GPeripheral* peripheral) {
  return peripheral ? peripheral->ClipToRectangle(this) : 0;
}

int32_t GClipToRectangle::GetBounds(ShortRect* out) {
  if (fRects.empty()) return 0;
  // Starts from a real member, since a rectangle of zeros would pull the origin into the union.
  // {10,10,20,20} and {30,5,40,15} give {10,5,40,20}.
  ShortRect r = fRects.front();
  for (const ShortRect& each : fRects) r = UnionShortRects(r, each);
  if (out) *out = r;
  return 1;
}

ShortRect GClipToRectangle::GetRectangle(size_t index) const {
  return index < fRects.size() ? fRects[index] : ShortRect{};
}

// The index holds until the list shrinks: Remove and RemoveAll move later rectangles down.
int32_t GClipToRectangle::Find(const ShortRect& rect) const {
  auto it = std::find(fRects.begin(), fRects.end(), rect);
  return it == fRects.end() ? -1 : static_cast<int32_t>(it - fRects.begin());
}

uint32_t GClipToRectangle::Occurrences(const ShortRect& rect) const {
  return static_cast<uint32_t>(std::count(fRects.begin(), fRects.end(), rect));
}

// Takes out one match per call, so a rectangle listed twice is still found once afterwards.
bool GClipToRectangle::Remove(const ShortRect& rect) {
  auto it = std::find(fRects.begin(), fRects.end(), rect);
  if (it == fRects.end()) return false;
  fRects.erase(it);
  return true;
}

// std::remove packs the kept rectangles to the front in their old order, erase cuts off the rest,
// and the drop in size is the number removed, 0 when nothing matched.
uint32_t GClipToRectangle::RemoveAll(const ShortRect& rect) {
  auto before = fRects.size();
  fRects.erase(std::remove(fRects.begin(), fRects.end(), rect), fRects.end());
  return static_cast<uint32_t>(before - fRects.size());
}
