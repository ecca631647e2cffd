// Raster graphics (stored form in rastergraphic.h).
#include "framework/pipeline/graphics/rastergraphic.h"

#include <algorithm>

#include "framework/pipeline/chain/peripheral.h"
#include "framework/pipeline/chain/pipeio.h"
#include "framework/pipeline/gstate/clip.h"
#include "framework/pipeline/gstate/graphicbundle.h"

// Holds two bitmap handles with a source and a destination rectangle, hands itself to a peripheral
// for drawing, and works out which part survives a clip. Pixels stay shared with the caller's
// bitmaps until MakeOwnCopy. Storing writes the graphic's part and then Save's fields; restoring
// goes in the same order, and Restore must read exactly what Save wrote. The pre-scaled class
// differs by its class number and its IsPreScaled answer.
KV_DEFINE_PERSISTENT(GRasterGraphic)
KV_DEFINE_PERSISTENT(GPreScaledRasterGraphic)
KV_DEFINE_ISKINDOF(GRasterGraphic, GGraphic)
KV_DEFINE_ISKINDOF(GPreScaledRasterGraphic, GRasterGraphic)

using namespace kvpipe;

namespace {
constexpr uint32_t kVersion = 1;

// Equal edges count as empty, which keeps the widths and heights that ClipRects divides by from
// being zero.
bool IsEmpty(const ShortRect& r) { return r.left == r.right || r.top == r.bottom; }

template <class In>
bool ReadBitmap(In& in, GBitmap& into) {
  MPersistentObject* object = nullptr;
  bool fresh = false;
  if (!ReadObjectOfKind(in, kGBitmapID, object, &fresh)) return false;
  if (auto* bitmap = dynamic_cast<GBitmap*>(object)) into.Assign(*bitmap);
  // An object not reported as fresh is not this call's to delete.
  if (fresh) delete object;
  return true;
}
}  // namespace

GRasterGraphic::GRasterGraphic() = default;

GRasterGraphic::GRasterGraphic(const GBitmap& bitmap, const ShortRect& source,
                               const ShortRect& destination, const GBitmap& second,
                               GGraphicBundle* bundle, const uint32_t* key)
    : GGraphic(bundle, key),
      fBitmap(bitmap),
      fSource(source),
      fDestination(destination),
      fSecond(second) {}

GRasterGraphic::GRasterGraphic(const GRasterGraphic& other) = default;
GRasterGraphic::~GRasterGraphic() = default;

uint16_t GRasterGraphic::Accept(GPeripheral* peripheral) { return peripheral->DrawRaster(this); }

int32_t GRasterGraphic::MakeOwnCopy() {
  // The second handle may borrow its pixels as well.
  fBitmap.MakeOwnCopy();
  fSecond.MakeOwnCopy();
  return 1;
}

// The class numbers must match exactly, so a pre-scaled raster never equals a plain one, even with
// the same bitmaps and rectangles.
bool GRasterGraphic::IsEqualTo(const MPersistentObject* other) const {
  if (other == this) return true;
  if (!other || other->IsA() != IsA() || !GGraphic::IsEqualTo(other)) return false;
  auto* o = dynamic_cast<const GRasterGraphic*>(other);
  return o && fBitmap.IsEqualTo(&o->fBitmap) && fSource == o->fSource &&
         fDestination == o->fDestination && fSecond.IsEqualTo(&o->fSecond);
}

// An answer of 1 with both rectangles empty means there is nothing to draw, so callers must look
// at the rectangles too.
int32_t GRasterGraphic::ClipRects(GClip* clip, ShortRect* source, ShortRect* destination) const {
  *source = ShortRect();
  *destination = ShortRect();
  const ShortRect& S = fSource;
  const ShortRect& D = fDestination;
  if (IsEmpty(S) || IsEmpty(D)) return 1;
  if (!clip) {
    *source = S;
    *destination = D;
    return 1;
  }
  ShortRect C = D;
  ShortRect clipRect;
  if (clip->GetBounds(&clipRect)) C = IntersectShortRects(clipRect, D);
  // A clip with a nonzero region passes the raster whole, even where its bounds would cut it.
  if (C == D || clip->GetClipRegion() != 0) {
    *source = S;
    *destination = D;
    return 1;
  }
  if (IsEmpty(C)) return 1;
  // A span can exceed the int16_t range: from -30000 to 30000 is 60000, which uint16_t still
  // holds.
  const int64_t sw = static_cast<uint16_t>(S.right - S.left);
  const int64_t sh = static_cast<uint16_t>(S.bottom - S.top);
  const int64_t dw = static_cast<uint16_t>(D.right - D.left);
  const int64_t dh = static_cast<uint16_t>(D.bottom - D.top);
  // Left and top round down, right and bottom round up, so the source covers the whole clip. For a
  // source 100 wide, a destination 200 wide and a clip from 0 to 3, r is (300 + 199) / 200 = 2.
  int64_t l = (C.left - D.left) * sw / dw;
  int64_t r = ((C.right - D.left) * sw + dw - 1) / dw;
  int64_t t = (C.top - D.top) * sh / dh;
  int64_t b = ((C.bottom - D.top) * sh + dh - 1) / dh;
  l = std::clamp<int64_t>(l, 0, sw);
  r = std::clamp<int64_t>(r, 0, sw);
  t = std::clamp<int64_t>(t, 0, sh);
  b = std::clamp<int64_t>(b, 0, sh);
  if (l >= r || t >= b) return 1;  // nothing of the source is left
  // Maps the whole pixels back: in that example source 0 to 2 lands on 0 to 4 instead of 0 to 3,
  // so the answer is 0.
  const ShortRect mapped{
      static_cast<int16_t>(D.left + l * dw / sw), static_cast<int16_t>(D.top + t * dh / sh),
      static_cast<int16_t>(D.left + r * dw / sw), static_cast<int16_t>(D.top + b * dh / sh)};
  *destination = mapped;
  *source = ShortRect{static_cast<int16_t>(l + S.left), static_cast<int16_t>(t + S.top),
                      static_cast<int16_t>(r + S.left), static_cast<int16_t>(b + S.top)};
  return mapped == C ? 1 : 0;
}

// 4 is the version word and 16 the eight coordinates of two bytes; a change to Save must be
// matched here.
RWspace GRasterGraphic::BinaryStoreSize() const {
  return GGraphic::BinaryStoreSize() + 4 + RWReferenceStoreSize(&fBitmap) + 16 +
         RWReferenceStoreSize(&fSecond);
}

template <class Out>
void GRasterGraphic::Save(Out& out) const {
  Put(out, kVersion);
  RWWriteObject(out, &fBitmap);
  for (const ShortRect* r : {&fSource, &fDestination}) {
    for (int16_t v : {r->left, r->top, r->right, r->bottom}) Put(out, v);
  }
  RWWriteObject(out, &fSecond);
}

template <class In>
void GRasterGraphic::Restore(In& in) {
  if (GetVersion(in) != kVersion) return;
  // Everything is read into locals first, so input that breaks off halfway leaves this class's
  // fields as they were.
  GBitmap bitmap, second;
  ShortRect rects[2];
  if (!ReadBitmap(in, bitmap)) return;
  for (ShortRect& r : rects) {
    for (int16_t* v : {&r.left, &r.top, &r.right, &r.bottom}) {
      if (!Get(in, *v)) return;
    }
  }
  if (!ReadBitmap(in, second)) return;
  fBitmap.Assign(bitmap);
  fSource = rects[0];
  fDestination = rects[1];
  fSecond.Assign(second);
}

void GRasterGraphic::SaveToStream(RWvostream& s) const {
  GGraphic::SaveToStream(s);
  Save(s);
}
void GRasterGraphic::SaveToFile(RWFile& f) const {
  GGraphic::SaveToFile(f);
  Save(f);
}
void GRasterGraphic::RestoreFromStream(RWvistream& s) {
  GGraphic::RestoreFromStream(s);
  Restore(s);
}
void GRasterGraphic::RestoreFromFile(RWFile& f) {
  GGraphic::RestoreFromFile(f);
  Restore(f);
}
