// Media and the media pool (stored forms in mediapool.h).
#include "framework/object/paper/mediapool.h"

#include <algorithm>
#include <new>

#include "framework/object/paper/paperio.h"

using kvpaper::Get;
using kvpaper::Put;

namespace {

// Limits to the 16-bit range instead of wrapping: an edge at 32000 + 1000 = 33000 becomes 32767,
// not a negative number. Callers must do their sums in 32 bits first, or there is nothing left to
// limit.
int16_t Narrow(int32_t v) {
  return static_cast<int16_t>(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX));
}

// Walks the pool's list and stops only at the media that match.
class GMediaSearchIterator : public GIterator {
 public:
  // Keeps the address of the pool's own list, not a copy, so the list must stay alive as long as
  // the iterator. The base is built without a source and is pointed at the list in the body.
  GMediaSearchIterator(GCountedPtrVector& list, int32_t orientation, uint16_t xResolution,
                       uint16_t yResolution, GSize16 minimum, GSize16 maximum)
      : GIterator(nullptr),
        fOrientation(orientation),
        fXResolution(xResolution),
        fYResolution(yResolution),
        fMinimum(minimum),
        fMaximum(maximum) {
    fList = &list;
  }

  // The base class moves fPosition and this loop merely skips the stops that do not match, so
  // Current needs no change of its own. A child that is not a GMedia becomes null in the cast and
  // is skipped too.
  bool Next() override {
    while (GIterator::Next()) {
      if (Matches(dynamic_cast<GMedia*>((*fList)[static_cast<size_t>(fPosition)].Get())))
        return true;
    }
    return false;
  }

 private:
  bool Matches(const GMedia* m) const {
    if (!m) return false;
    // Both ends of the size range count: from 100 x 100 to 200 x 300, a medium of 200 x 300
    // matches and one of 201 x 300 does not. Orientation is compared as stored, so 360 does not
    // find a medium at 0.
    GSize16 size = m->GetPaperSize();
    return m->GetOrientation() == fOrientation && m->GetXResolution() == fXResolution &&
           m->GetYResolution() == fYResolution && size.cx >= fMinimum.cx &&
           size.cx <= fMaximum.cx && size.cy >= fMinimum.cy && size.cy <= fMaximum.cy;
  }

  int32_t fOrientation;
  uint16_t fXResolution;
  uint16_t fYResolution;
  GSize16 fMinimum;
  GSize16 fMaximum;
};

}  // namespace

// ---- GMedia

KV_DEFINE_PERSISTENT(GMedia)
KV_DEFINE_ISKINDOF(GMedia, GAttribute)

GMedia::GMedia() = default;

GMedia::GMedia(const char* name, GSize16 paperSize, GSize16 imageableSize, GPoint16 imageableOrigin,
               int32_t orientation, int16_t paperId, uint16_t xResolution, uint16_t yResolution,
               const uint32_t* key, uint16_t furtherValue, const char* firstText,
               const char* secondText)
    : GAttribute(key),
      fName(name),
      fPaperSize(paperSize),
      fImageableSize(imageableSize),
      fOrigin(imageableOrigin),
      fOrientation(orientation),
      fXResolution(xResolution),
      fYResolution(yResolution),
      fFurther(furtherValue),
      fFirstText(firstText),
      fSecondText(secondText),
      fPaperId(paperId) {}

GMedia::GMedia(const GMedia& other) = default;

// The fields are listed by hand, so a new one must be added here as well as in IsEqualTo, SaveOwn,
// RestoreOwn and BinaryStoreSize.
GMedia& GMedia::operator=(const GMedia& other) {
  if (this != &other) {
    GAttribute::operator=(other);
    fName = other.fName;
    fPaperSize = other.fPaperSize;
    fImageableSize = other.fImageableSize;
    fOrigin = other.fOrigin;
    fOrientation = other.fOrientation;
    fXResolution = other.fXResolution;
    fYResolution = other.fYResolution;
    fFurther = other.fFurther;
    fFirstText = other.fFirstText;
    fSecondText = other.fSecondText;
    fPaperId = other.fPaperId;
  }
  return *this;
}

GMedia::~GMedia() = default;

GRect16 GMedia::GetImageableRect() const {
  GPoint16 end = GetImageableEnd();
  return {fOrigin.x, fOrigin.y, end.x, end.y};
}

// Origin plus imageable size: origin 120, 100 with size 4760 x 6716 ends at 4880, 6816.
GPoint16 GMedia::GetImageableEnd() const {
  return {Narrow(int32_t{fOrigin.x} + fImageableSize.cx),
          Narrow(int32_t{fOrigin.y} + fImageableSize.cy)};
}

// What remains of the paper after origin and imageable size: 4960 - 120 - 4760 = 80 on the right.
// The result is negative when the imageable area reaches past the paper's edge.
GSize16 GMedia::GetRightBottomMargins() const {
  return {Narrow(int32_t{fPaperSize.cx} - fOrigin.x - fImageableSize.cx),
          Narrow(int32_t{fPaperSize.cy} - fOrigin.y - fImageableSize.cy)};
}

// version 4, name 4 + length, six sizes 12, orientation 4, three u16 6,
// two texts 8 + lengths, paper id 2.
RWspace GMedia::BinaryStoreSize() const {
  // The texts count one byte a character: name "Ltr" with texts "" and "L" gives 40 + 4 = 44 after
  // the attribute part.
  return GAttribute::BinaryStoreSize() + 40 +
         static_cast<RWspace>(fName.length() + fFirstText.length() + fSecondText.length());
}

// One body serves stream and file, which keeps the two forms alike. The order here must stay the
// same as in RestoreOwn, since the fields carry no tags.
template <class Out>
void GMedia::SaveOwn(Out& out) const {
  Put(out, ClassVersion());
  Put(out, fName);
  Put(out, fPaperSize.cx);
  Put(out, fPaperSize.cy);
  Put(out, fImageableSize.cx);
  Put(out, fImageableSize.cy);
  Put(out, fOrigin.x);
  Put(out, fOrigin.y);
  Put(out, fOrientation);
  Put(out, fXResolution);
  Put(out, fYResolution);
  Put(out, fFurther);
  Put(out, fFirstText);
  Put(out, fSecondText);
  Put(out, fPaperId);
}

template <class In>
void GMedia::RestoreOwn(In& in) {
  uint32_t version = 0;
  // On another version the bytes after the version word are not read here, and the fields keep
  // their values.
  if (!Get(in, version) || version != ClassVersion()) return;
  // The chain stops at the first read that fails: fields before it already have their new values,
  // those after it keep the old ones.
  Get(in, fName) && Get(in, fPaperSize.cx) && Get(in, fPaperSize.cy) &&
      Get(in, fImageableSize.cx) && Get(in, fImageableSize.cy) && Get(in, fOrigin.x) &&
      Get(in, fOrigin.y) && Get(in, fOrientation) && Get(in, fXResolution) &&
      Get(in, fYResolution) && Get(in, fFurther) && Get(in, fFirstText) && Get(in, fSecondText) &&
      Get(in, fPaperId);
}

// The attribute part comes first because SaveToStream writes it first.
void GMedia::RestoreFromStream(RWvistream& s) {
  GAttribute::RestoreFromStream(s);
  RestoreOwn(s);
}

void GMedia::RestoreFromFile(RWFile& f) {
  GAttribute::RestoreFromFile(f);
  RestoreOwn(f);
}

void GMedia::SaveToStream(RWvostream& s) const {
  GAttribute::SaveToStream(s);
  SaveOwn(s);
}

void GMedia::SaveToFile(RWFile& f) const {
  GAttribute::SaveToFile(f);
  SaveOwn(f);
}

bool GMedia::IsEqualTo(const MPersistentObject* other) const {
  if (other == this) return true;
  auto* o = dynamic_cast<const GMedia*>(other);
  // The cast alone would accept a class derived from GMedia; comparing IsA demands exactly the
  // same class. The attribute part counts too, so media with different keys are unequal.
  return o && o->IsA() == IsA() && GAttribute::IsEqualTo(o) && o->fName == fName &&
         o->fPaperSize == fPaperSize && o->fImageableSize == fImageableSize &&
         o->fOrigin == fOrigin && o->fOrientation == fOrientation &&
         o->fXResolution == fXResolution && o->fYResolution == fYResolution &&
         o->fFurther == fFurther && o->fFirstText == fFirstText && o->fSecondText == fSecondText &&
         o->fPaperId == fPaperId;
}

int32_t NormalizeAngle(int32_t angle) {
  // In C++ the remainder takes the sign of the angle: -90 % 360 is -90, which becomes 270, while
  // -360 gives 0 and needs no correction.
  int32_t r = angle % 360;
  return r < 0 ? r + 360 : r;
}

// ---- GMediaPool

KV_DEFINE_PERSISTENT(GMediaPool)

bool GMediaPool::IsKindOf(RWClassID id) const {
  return id == kGMediaPoolID || GEnumAttribute::IsKindOf(id);
}

GMediaPool::GMediaPool() = default;
GMediaPool::GMediaPool(const uint32_t* key) : GEnumAttribute(key) {}
GMediaPool::GMediaPool(const GMediaPool& other) = default;
GMediaPool::~GMediaPool() = default;

// The 4 bytes are the version word; the media are counted by the base class.
RWspace GMediaPool::BinaryStoreSize() const { return GEnumAttribute::BinaryStoreSize() + 4; }

void GMediaPool::RestoreFromStream(RWvistream& s) {
  GEnumAttribute::RestoreFromStream(s);
  uint32_t version = 0;
  // Read only to move past the word, so that whatever follows the pool is read from the right
  // place.
  Get(s, version);
}

void GMediaPool::RestoreFromFile(RWFile& f) {
  GEnumAttribute::RestoreFromFile(f);
  uint32_t version = 0;
  Get(f, version);
}

void GMediaPool::SaveToStream(RWvostream& s) const {
  GEnumAttribute::SaveToStream(s);
  Put(s, ClassVersion());
}

void GMediaPool::SaveToFile(RWFile& f) const {
  GEnumAttribute::SaveToFile(f);
  Put(f, ClassVersion());
}

std::unique_ptr<GIterator> GMediaPool::CreateSearchIterator(int32_t orientation,
                                                            uint16_t xResolution,
                                                            uint16_t yResolution, GSize16 minimum,
                                                            GSize16 maximum) {
  return std::make_unique<GMediaSearchIterator>(fChildren, orientation, xResolution, yResolution,
                                                minimum, maximum);
}

GMedia* GMediaPool::FindMedium(int16_t paperId, int32_t orientation, uint16_t xResolution,
                               uint16_t yResolution) {
  // The range is open to all sizes from 0 to 32767, so only a medium with a negative width or
  // height falls outside it. The paper id is not part of the search and is checked in the loop.
  GMediaSearchIterator it(fChildren, orientation, xResolution, yResolution, {0, 0},
                          {INT16_MAX, INT16_MAX});
  while (it.Next()) {
    // The cast needs no check because the iterator stops only at children that passed its own cast
    // to GMedia.
    auto* m = static_cast<GMedia*>(it.Current());
    if (m->GetPaperId() == paperId) return m;
  }
  return nullptr;
}

GMedia* GMediaPool::FindMedium(int16_t paperId, int32_t orientation, uint16_t resolution) {
  return FindMedium(paperId, orientation, resolution, resolution);
}
