// Raster paints, their shared implementation, and hatch patterns.
#include "render/graphics/rasterpaint.h"

#include <algorithm>

#include "framework/object/persist/registry.h"
#include "framework/pdl/pdldevice.h"
#include "framework/pipeline/chain/pipeio.h"

// Lets several paints share one bitmap and carries that sharing through storage. A GRasterPaint
// points to a counted GRasterPaintImp: copying a paint adds a use, destroying it gives one up, and
// assignment does both. Saving writes a reference to the implementation, so that paints restored
// from one stream can meet again on the same object. GHatchPattern builds a small bitmap that such
// a paint can hold. Each save method and its restore counterpart must keep the same field order,
// and the size methods must match what is written.
KV_DEFINE_PERSISTENT(GRasterPaint)
KV_DEFINE_PERSISTENT(GRasterPaintImp)
KV_DEFINE_PERSISTENT(GHatchPattern)

using namespace kvpipe;

namespace {
constexpr uint32_t kVersion = 1;

// These overloads give the stream and file calls one name, so that the Save and Restore templates
// below can serve both.
void SaveBitmap(const GBitmap& b, RWvostream& s) { b.SaveToStream(s); }
void SaveBitmap(const GBitmap& b, RWFile& f) { b.SaveToFile(f); }
void RestoreBitmap(GBitmap& b, RWvistream& s) { b.RestoreFromStream(s); }
void RestoreBitmap(GBitmap& b, RWFile& f) { b.RestoreFromFile(f); }
}  // namespace

// --- GRasterPaintImp ----------------------------------------------------------

GRasterPaintImp::GRasterPaintImp(const GRasterPaintImp& other)
    : MPersistentObject(other), fBitmap(other.fBitmap), fTag(other.fTag) {}

GRasterPaintImp& GRasterPaintImp::operator=(const GRasterPaintImp& other) {
  if (this != &other) {
    MPersistentObject::operator=(other);
    fBitmap = other.fBitmap;
    fTag = other.fTag;
  }
  fUseCount = 1;
  return *this;
}

GRasterPaintImp::~GRasterPaintImp() = default;

// Takes the pointer by reference and nulls it, so a holder cannot reach the implementation after
// giving its use up. A null pointer is accepted.
void GRasterPaintImp::DropUse(GRasterPaintImp*& imp) {
  if (imp && --imp->fUseCount <= 0) delete imp;
  imp = nullptr;
}

bool GRasterPaintImp::IsKindOf(RWClassID id) const {
  return id == kGRasterPaintImpID || MPersistentObject::IsKindOf(id);
}

bool GRasterPaintImp::IsEqualTo(const MPersistentObject* other) const {
  if (other == this) return true;
  auto* o = dynamic_cast<const GRasterPaintImp*>(other);
  // The use count is left out: two implementations with equal content are equal however many
  // paints hold them.
  return o && o->IsA() == IsA() && o->fTag == fTag && fBitmap.IsEqualTo(&o->fBitmap);
}

// 4 bytes for the version and 2 for the tag, around the bitmap's own size.
RWspace GRasterPaintImp::BinaryStoreSize() const {
  return MPersistentObject::BinaryStoreSize() + 4 + fBitmap.BinaryStoreSize() + 2;
}

template <class Out>
void GRasterPaintImp::Save(Out& out) const {
  Put(out, kVersion);
  SaveBitmap(fBitmap, out);
  Put(out, fTag);
}

template <class In>
void GRasterPaintImp::Restore(In& in) {
  // The use count is not stored. A restored implementation starts with the one use of the paint
  // that caused it to be read; GRasterPaint::Restore adds the later ones.
  fUseCount = 1;
  // With another version the bitmap and tag keep the values they had, and their stored bytes stay
  // unread.
  if (GetVersion(in) != kVersion) return;
  RestoreBitmap(fBitmap, in);
  Get(in, fTag);
}

void GRasterPaintImp::SaveToStream(RWvostream& s) const {
  MPersistentObject::SaveToStream(s);
  Save(s);
}

void GRasterPaintImp::SaveToFile(RWFile& f) const {
  MPersistentObject::SaveToFile(f);
  Save(f);
}

void GRasterPaintImp::RestoreFromStream(RWvistream& s) {
  MPersistentObject::RestoreFromStream(s);
  Restore(s);
}

void GRasterPaintImp::RestoreFromFile(RWFile& f) {
  MPersistentObject::RestoreFromFile(f);
  Restore(f);
}

// --- GRasterPaint ---------------------------------------------------------------

GRasterPaint::GRasterPaint(const GBitmap& bitmap, int32_t hatch, int32_t twoColour)
    : fImp(new GRasterPaintImp(bitmap)), fHatch(hatch), fTwoColour(hatch | twoColour) {}

GRasterPaint::GRasterPaint(const GRasterPaint& other)
    : GPaint(other),
      GRasterPaintSource(other),
      fImp(other.fImp),
      fHatch(other.fHatch),
      fTwoColour(other.fTwoColour) {
  if (fImp) fImp->AddUse();
}

GRasterPaint& GRasterPaint::operator=(const GRasterPaint& other) {
  if (this == &other) return *this;
  GPaint::operator=(other);
  // The new use is taken before the old one is dropped. For two paints that already share an
  // implementation with count 2, the count goes 2, 3, 2.
  if (other.fImp) other.fImp->AddUse();
  GRasterPaintImp::DropUse(fImp);
  fImp = other.fImp;
  fHatch = other.fHatch;
  fTwoColour = other.fTwoColour;
  return *this;
}

GRasterPaint::~GRasterPaint() { GRasterPaintImp::DropUse(fImp); }

bool GRasterPaint::IsKindOf(RWClassID id) const {
  return id == kGRasterPaintID || GPaint::IsKindOf(id);
}

// Compares the implementations by content, so paints with separate but equal bitmaps and tags are
// equal. Two paints without an implementation are equal, and the hatch and two-colour flags take
// no part.
bool GRasterPaint::IsEqualTo(const MPersistentObject* other) const {
  if (other == this) return true;
  auto* o = dynamic_cast<const GRasterPaint*>(other);
  if (!o || o->IsA() != IsA()) return false;
  if (!fImp || !o->fImp) return !fImp && !o->fImp;
  return fImp->IsEqualTo(o->fImp);
}

RWspace GRasterPaint::BinaryStoreSize() const {
  // 4 bytes for the version and 8 for the two int32 flags, besides the reference.
  return GPaint::BinaryStoreSize() + 4 + RWReferenceStoreSize(fImp) + 8;
}

void GRasterPaint::SaveToStream(RWvostream& s) const {
  GPaint::SaveToStream(s);
  Put(s, kVersion);
  RWWriteObject(s, fImp);
  Put(s, fHatch);
  Put(s, fTwoColour);
}

void GRasterPaint::SaveToFile(RWFile& f) const {
  GPaint::SaveToFile(f);
  Put(f, kVersion);
  RWWriteObject(f, fImp);
  Put(f, fHatch);
  Put(f, fTwoColour);
}

template <class In>
void GRasterPaint::Restore(In& in) {
  if (GetVersion(in) != kVersion) return;
  // Dropped before reading, so fImp is already null if the stream holds no object or one of
  // another class.
  GRasterPaintImp::DropUse(fImp);
  bool fresh = false;
  // `fresh` tells whether this call created the object. When two paints name one implementation,
  // the first read is fresh and keeps count 1; the second is not and raises it to 2.
  RWCollectable* object = RWReadObject(in, &fresh);
  auto* imp = dynamic_cast<GRasterPaintImp*>(object);
  if (object && !imp) {
    // Not an implementation: the stream is damaged.
    if (fresh) {
      delete object;
      RWRejectObject(in);
    }
  } else if (imp) {
    // Every paint of the stream that names the implementation holds one use.
    if (!fresh) imp->AddUse();
    fImp = imp;
  }
  // Read in every branch above, damaged reference included, since the flags follow the reference
  // in the stored form.
  Get(in, fHatch);
  Get(in, fTwoColour);
}

void GRasterPaint::RestoreFromStream(RWvistream& s) {
  GPaint::RestoreFromStream(s);
  Restore(s);
}

void GRasterPaint::RestoreFromFile(RWFile& f) {
  GPaint::RestoreFromFile(f);
  Restore(f);
}

// Double dispatch: the paint passes itself to the device. A null device, or one that is not a
// GPdlDevice, yields 0.
uint16_t GRasterPaint::AcceptAsPen(GPeripheral* device) {
  auto* pdl = dynamic_cast<GPdlDevice*>(device);
  return pdl ? pdl->SetPenRasterPaint(this) : 0;
}

uint16_t GRasterPaint::AcceptAsBrush(GPeripheral* device) {
  auto* pdl = dynamic_cast<GPdlDevice*>(device);
  return pdl ? pdl->SetBrushRasterPaint(this) : 0;
}

uint16_t GRasterPaint::GetTag() const { return fImp ? fImp->GetTag() : 0; }

GBitmap GRasterPaint::GetBitmap() {
  if (!fImp) fImp = new GRasterPaintImp();
  return fImp->GetBitmap();
}

// The tag lives in the shared implementation, so setting it changes the tag of every paint that
// shares it. Without an implementation the value is dropped.
void GRasterPaint::SetTag(uint16_t tag) {
  if (fImp) fImp->SetTag(tag);
}

// The pointer leads into the shared implementation and is valid only while some paint still holds
// that. Null stands for both a missing implementation and a null bitmap.
const GBitmap* GRasterPaint::GetPatternBitmap() const {
  return fImp && !fImp->Bitmap().IsNull() ? &fImp->Bitmap() : nullptr;
}

// --- GHatchPattern ----------------------------------------------------------------

const uint8_t* GHatchPattern::RowsOf(uint32_t style) {
  static constexpr uint8_t kRows[6][8] = {
      {0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},  // horizontal
      {0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F},  // vertical
      {0x3F, 0x9F, 0xCF, 0xE7, 0xF3, 0xF9, 0xFC, 0x7E},  // top left to bottom right
      {0xFC, 0xF9, 0xF3, 0xE7, 0xCF, 0x9F, 0x3F, 0x7E},  // top right to bottom left
      {0x27, 0x8F, 0x8F, 0x27, 0x72, 0xF8, 0xF8, 0x72},  // diagonal cross
      {0x00, 0x00, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F},  // horizontal and vertical cross
  };
  // Clamped to the last row set: style 9 gives the same rows as style 5, and no index leaves the
  // table.
  return kRows[std::min<uint32_t>(style, 5)];
}

GHatchPattern::GHatchPattern(uint32_t style, const GRGBColor& foreground,
                             const GRGBColor& background) {
  // A heap copy, because the bitmap is told that it owns its data and the static table must not be
  // given away.
  auto* rows = new uint8_t[8];
  std::copy_n(RowsOf(style), 8, rows);
  GBitmapDescription d;
  d.ownsData = 1;
  d.data = rows;
  // 8 rows of 8 one-bit pixels, one byte a row.
  d.dataSize = 8;
  d.rowUnit = 1;
  d.left = 0, d.top = 0, d.right = 8, d.bottom = 8;
  d.bitsPerComponent = 1;
  d.planes = 1;
  // The order matters: entry 0 is the foreground and entry 1 the background, matching the bit
  // values in the rows.
  d.palette = new GPaletteTable(std::vector<const GColor*>{&foreground, &background});
  Assign(GBitmap(d));
}

bool GHatchPattern::IsKindOf(RWClassID id) const { return GBitmap::IsKindOf(id); }

RWspace GHatchPattern::BinaryStoreSize() const { return GBitmap::BinaryStoreSize() + 4; }

void GHatchPattern::SaveToStream(RWvostream& s) const {
  GBitmap::SaveToStream(s);
  Put(s, kVersion);
}

void GHatchPattern::SaveToFile(RWFile& f) const {
  GBitmap::SaveToFile(f);
  Put(f, kVersion);
}

void GHatchPattern::RestoreFromStream(RWvistream& s) {
  // The base part comes first, as it was saved. The version's value is ignored, but its 4 bytes
  // must be consumed so that the next read starts in the right place.
  GBitmap::RestoreFromStream(s);
  GetVersion(s);
}

void GHatchPattern::RestoreFromFile(RWFile& f) {
  GBitmap::RestoreFromFile(f);
  GetVersion(f);
}

void RegisterRasterPaintClasses() {
  KV_REGISTER_CLASS(GRasterPaint);
  KV_REGISTER_CLASS(GRasterPaintImp);
  KV_REGISTER_CLASS(GHatchPattern);
}
