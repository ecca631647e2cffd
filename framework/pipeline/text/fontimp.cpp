// Font implementations (stored form in fontimp.h).
#include "framework/pipeline/text/fontimp.h"

#include <cmath>
#include <limits>
#include <vector>

#include "framework/object/os/gosfactory.h"
#include "framework/pipeline/chain/blockio.h"
#include "framework/pipeline/text/downloadedfont.h"
#include "framework/pipeline/text/ftdtabse.h"
#include "framework/pipeline/text/textstring.h"

using namespace kvpipe;

namespace {
// Written ahead of the font's own fields and compared on restore; another value leaves those
// fields as they were. A change to the stored layout needs a new number.
constexpr uint32_t kVersion = 1;

// Angles are stored as whole degrees, cut toward zero: 12.9 becomes 12 and -12.9 becomes -12.
int32_t Truncated(const GAngle& a) { return static_cast<int32_t>(std::trunc(a.GetDegrees())); }

// Compares field by field, so a field added to the description must be added here too, or two
// fonts that differ in it would compare equal.
bool SameDescription(const GFontDescription& a, const GFontDescription& b) {
  return a.verticalResolution == b.verticalResolution &&
         a.horizontalResolution == b.horizontalResolution && a.ascent == b.ascent &&
         a.internalLeading == b.internalLeading && a.externalLeading == b.externalLeading &&
         a.italic == b.italic && a.underline == b.underline && a.strikeout == b.strikeout &&
         a.weight == b.weight && a.encoding == b.encoding && a.scale1 == b.scale1 &&
         a.scale2 == b.scale2 && a.emHeight == b.emHeight && a.fixedPitch == b.fixedPitch &&
         a.family == b.family && a.averageWidth == b.averageWidth &&
         a.maximumWidth == b.maximumWidth && a.firstChar == b.firstChar &&
         a.lastChar == b.lastChar && a.defaultChar == b.defaultChar && a.breakChar == b.breakChar &&
         a.faceName == b.faceName && a.vertical == b.vertical && a.unitsPerEm == b.unitsPerEm;
}

// The flags and thirdAngle take no part, so requests that differ in those alone count as the same.
bool SameRequest(const GFontRequest& a, const GFontRequest& b) {
  return a.escapement.GetDegrees() == b.escapement.GetDegrees() &&
         a.secondAngle.GetDegrees() == b.secondAngle.GetDegrees() &&
         a.requestedWeight == b.requestedWeight && a.requestedItalic == b.requestedItalic &&
         a.requestedUnderline == b.requestedUnderline &&
         a.requestedStrikeout == b.requestedStrikeout && a.requestValue2 == b.requestValue2 &&
         a.requestValue1 == b.requestValue1;
}
}  // namespace

// Draws no font id and makes no metrics; Restore can fill both in from the stored form.
GFontImp::GFontImp() = default;

// Each font made this way draws a new process-wide id, even when its description equals another's.
// Without a factory, or when the factory's object is of another kind, the metrics stay null and
// width queries answer 0.
GFontImp::GFontImp(const GFontDescription& description, const GFontRequest& request,
                   void* creatorFont)
    : fCreatorFont(creatorFont),
      fFontId(GFontDownloadTable::NextDownloadId()),
      fDescription(description),
      fRequest(request) {
  if (GOSFactory* factory = GOSFactory::Instance()) {
    std::unique_ptr<MPersistentObject> made(factory->CreateFontMetrics());
    if (auto* metrics = dynamic_cast<GFontMetrics*>(made.get())) {
      // Released only once the cast has succeeded; an object of another kind stays with made and
      // is destroyed there.
      made.release();
      fMetrics.reset(metrics);
    }
  }
}

// Copies the base part alone: description, request, metrics and font id are not taken over. Assign
// copies the first three.
GFontImp::GFontImp(const GFontImp& other) : MPersistentObject(other) {}

GFontImp::~GFontImp() = default;

bool GFontImp::IsKindOf(RWClassID id) const {
  return id == kGFontImpClassId || MPersistentObject::IsKindOf(id);
}

// Font id, serial, use count and creator font are not compared, so two separately made fonts can
// be equal. Metrics match when both are missing or both compare equal; one missing side makes the
// fonts differ.
bool GFontImp::IsEqualTo(const MPersistentObject* other) const {
  if (other == this) return true;
  if (!other || other->IsA() != IsA() || !MPersistentObject::IsEqualTo(other)) return false;
  auto* o = dynamic_cast<const GFontImp*>(other);
  if (!o || !SameDescription(fDescription, o->fDescription) || !SameRequest(fRequest, o->fRequest))
    return false;
  const GFontMetrics* a = fMetrics.get();
  const GFontMetrics* b = o->fMetrics.get();
  return a == b || (a && b && a->IsEqualTo(b));
}

// Stops at the maximum instead of wrapping to 0. The download table looks for a serial at least as
// high as the one asked for, so a wrapped serial would make the newest state look like the oldest.
uint32_t GFontImp::BumpSerial() {
  if (fSerial != std::numeric_limits<uint32_t>::max()) ++fSerial;
  return fSerial;
}

// Takes over what describes the font, but keeps this object's own font id, serial, use count,
// creator font, downloaded font and pending glyphs.
void GFontImp::Assign(const GFontImp& other) {
  if (&other == this) return;
  fDescription = other.fDescription;
  fRequest = other.fRequest;
  // The metrics are copied because each implementation owns its own; sharing the pointer would
  // free it twice.
  std::unique_ptr<MPersistentObject> copy(other.fMetrics ? other.fMetrics->Copy() : nullptr);
  auto* metrics = dynamic_cast<GFontMetrics*>(copy.get());
  if (metrics) copy.release();
  fMetrics.reset(metrics);
  fDeviceValue1 = other.fDeviceValue1;
  fDeviceValue2 = other.fDeviceValue2;
}

// A count that reaches the maximum stays there for good, as GiveUse does not lower it either. The
// true number of uses is then unknown, and counting down could reach 0 too early.
void GFontImp::TakeUse() {
  if (fUseCount != std::numeric_limits<uint32_t>::max()) ++fUseCount;
}

// Answers 1 just when the last use is given back: from 2 to 1 gives 0, from 1 to 0 gives 1.
// Nothing is freed here; the caller acts on the answer. A count of 0 stays 0 instead of wrapping.
int32_t GFontImp::GiveUse() {
  if (fUseCount == std::numeric_limits<uint32_t>::max() || fUseCount == 0) return 0;
  return --fUseCount == 0 ? 1 : 0;
}

void GFontImp::SetDownloadedFont(std::unique_ptr<GDownloadedFontRef> ref) {
  fDownloaded = std::move(ref);
}
// Hands ownership to the caller and leaves this font without a downloaded font.
std::unique_ptr<GDownloadedFontRef> GFontImp::TakeDownloadedFont() {
  return std::move(fDownloaded);
}
void GFontImp::SetMetrics(std::unique_ptr<GFontMetrics> metrics) { fMetrics = std::move(metrics); }

// On failure *out is left alone, so callers can put the default character's width in its place.
int32_t GFontImp::WidthOf(uint16_t code, int16_t* out) {
  int32_t width = 0;
  if (!fMetrics || !fMetrics->GetWidth(fCreatorFont, code, &width)) return 0;
  *out = static_cast<int16_t>(width);
  return 1;
}

// Fills as many entries as the text and the array both have; later entries keep their values. A
// character without a width gets the default character's. If that has none either, the answer is 0
// and the entries before it are already written.
int32_t GFontImp::GetCharWidths(const GTextString& text, GValueArray& widths) {
  if (!widths.MakeOwned()) return 0;
  int16_t fallback = 0;
  bool haveFallback = false;
  for (uint32_t i = 0; i < text.GetLength() && i < widths.Count(); ++i) {
    int16_t w = 0;
    if (!WidthOf(text.CharAt(i), &w)) {
      // The default width is looked up at the first miss and then kept, so a text with many
      // missing characters asks for it once.
      if (!haveFallback) {
        if (!WidthOf(fDescription.defaultChar, &fallback)) return 0;
        haveFallback = true;
      }
      w = fallback;
    }
    widths.SetAt(i, static_cast<uint16_t>(w));
  }
  return 1;
}

// Both ends are included, so widths needs last - first + 1 entries. With a font of characters 32
// to 126 and a request for 30 to 34, entries 0 and 1 get the default width and entries 2 to 4 come
// from the metrics.
int32_t GFontImp::GetCharWidthRange(uint16_t first, uint16_t last, int16_t* widths) {
  if (last < first || !widths) return 0;
  const uint16_t lo = fDescription.firstChar;
  const uint16_t hi = fDescription.lastChar;
  int16_t d = 0;
  bool haveDefault = false;
  if (first < lo || last > hi) {
    if (!WidthOf(fDescription.defaultChar, &d)) return 0;
    haveDefault = true;
    // The counter is wider than the characters: a 16-bit one would wrap from 0xFFFF to 0 and the
    // loop would not end when last is 0xFFFF.
    for (uint32_t c = first; c <= last; ++c) {
      if (c < lo || c > hi) widths[c - first] = d;
    }
  }
  const uint32_t from = first > lo ? first : lo;
  const uint32_t to = last < hi ? last : hi;
  // Must come before the vector: for a request of 300 to 400 and a font that ends at 255, the
  // unsigned size 255 - 300 + 1 would wrap to a huge number.
  if (from > to) return 1;  // the whole range lies outside the font's characters
  std::vector<int32_t> range(to - from + 1);
  // One query for the whole range is tried first; if it fails, the loop below asks for each
  // character singly.
  if (fMetrics && fMetrics->GetWidths(fCreatorFont, from, to, range.data())) {
    for (uint32_t c = from; c <= to; ++c) widths[c - first] = static_cast<int16_t>(range[c - from]);
    return 1;
  }
  for (uint32_t c = from; c <= to; ++c) {
    int16_t w = 0;
    if (!WidthOf(static_cast<uint16_t>(c), &w)) {
      // The default width may already be known from the characters outside the font's range.
      if (!haveDefault) {
        if (!WidthOf(fDescription.defaultChar, &d)) return 0;
        haveDefault = true;
      }
      w = d;
    }
    widths[c - first] = w;
  }
  return 1;
}

int32_t GFontImp::GetMetricA(int32_t a, int32_t b) {
  // The metrics are asked for the height with internal leading included: an emHeight of 40 and a
  // leading of 8 give 48.
  const auto cell = static_cast<int16_t>(fDescription.emHeight + fDescription.internalLeading);
  return fMetrics ? fMetrics->GetMetricA(fCreatorFont, cell, a, b) : 0;
}

int32_t GFontImp::GetMetricB(int32_t a, int32_t b) {
  const auto cell = static_cast<int16_t>(fDescription.emHeight + fDescription.internalLeading);
  return fMetrics ? fMetrics->GetMetricB(fCreatorFont, cell, a, b) : 0;
}

// Only notes the codes; SecurePendingGlyphs prepares them later. A code that occurs twice is one
// bit, so it is visited once.
uint16_t GFontImp::MarkTextGlyphs(const GTextString& text) {
  for (uint32_t i = 0; i < text.GetLength(); ++i) fPending.Set(text.CharAt(i));
  return text.GetLength();
}

int32_t GFontImp::SecurePendingGlyphs() {
  // ForEach takes a plain function and a user pointer, so the lambda cannot capture; this struct
  // carries what it needs and lives until the walk ends.
  struct Walk {
    GFontImp* imp;
    int32_t encoding;
  } walk{this, fDescription.encoding};
  const int32_t last = fPending.ForEach(
      [](uint32_t code, void* user) {
        auto* w = static_cast<Walk*>(user);
        return w->imp->PrepareGlyph(code, w->encoding);
      },
      &walk);
  // ForEach gives the answer for the highest code, or 0 for an empty set, so with nothing marked
  // the result is 0 and IsUsable is not asked.
  return last == 0 ? 0 : IsUsable();
}

// The last 8 bytes are the font id and the serial. A field added to Save must be counted here as
// well.
RWspace GFontImp::BinaryStoreSize() const {
  return MPersistentObject::BinaryStoreSize() +
         static_cast<RWspace>(fDescription.faceName.length()) + 110 +
         RWReferenceStoreSize(fMetrics.get()) + 8;
}

// The fields carry no tags, so their order and widths must match Restore exactly.
template <class Out>
void GFontImp::Save(Out& out) const {
  const GFontDescription& d = fDescription;
  const GFontRequest& r = fRequest;
  Put(out, kVersion);
  // The loop variable's type sets the stored width, here two bytes for each value.
  for (int16_t v : {d.verticalResolution, d.horizontalResolution, d.ascent, d.internalLeading,
                    d.externalLeading})
    Put(out, v);
  for (int32_t v : {d.italic, d.underline, d.strikeout}) Put(out, v);
  Put(out, d.weight);
  Put(out, d.encoding);
  Put(out, d.scale1);
  Put(out, d.scale2);
  Put(out, d.emHeight);
  Put(out, d.fixedPitch);
  Put(out, d.family);
  Put(out, d.averageWidth);
  Put(out, d.maximumWidth);
  for (uint16_t v : {d.firstChar, d.lastChar, d.defaultChar, d.breakChar}) Put(out, v);
  Put(out, static_cast<uint32_t>(d.faceName.length()));
  PutBlock(out, reinterpret_cast<const uint8_t*>(d.faceName.data()),
           static_cast<uint32_t>(d.faceName.length()));
  Put(out, d.vertical);
  Put(out, d.unitsPerEm);
  Put(out, Truncated(r.escapement));
  Put(out, Truncated(r.secondAngle));
  Put(out, r.requestedWeight);
  for (int32_t v : {r.requestedItalic, r.requestedUnderline, r.requestedStrikeout}) Put(out, v);
  Put(out, r.flags);
  Put(out, Truncated(r.thirdAngle));
  Put(out, r.requestValue1);
  Put(out, r.requestValue2);
  RWWriteObject(out, fMetrics.get());
  Put(out, fFontId);
  Put(out, fSerial);
}

// Reads into locals and assigns them at the end, so a form that breaks off midway leaves the
// font's own fields unchanged. After the first failed read, ok stops the later ones.
template <class In>
void GFontImp::Restore(In& in) {
  if (GetVersion(in) != kVersion) return;
  GFontDescription d;
  GFontRequest r;
  bool ok = true;
  for (int16_t* v : {&d.verticalResolution, &d.horizontalResolution, &d.ascent, &d.internalLeading,
                     &d.externalLeading})
    ok = ok && Get(in, *v);
  for (int32_t* v : {&d.italic, &d.underline, &d.strikeout}) ok = ok && Get(in, *v);
  ok = ok && Get(in, d.weight) && Get(in, d.encoding) && Get(in, d.scale1) && Get(in, d.scale2) &&
       Get(in, d.emHeight) && Get(in, d.fixedPitch) && Get(in, d.family) &&
       Get(in, d.averageWidth) && Get(in, d.maximumWidth);
  for (uint16_t* v : {&d.firstChar, &d.lastChar, &d.defaultChar, &d.breakChar})
    ok = ok && Get(in, *v);
  uint32_t nameLength = 0;
  std::unique_ptr<uint8_t[]> name;
  ok = ok && Get(in, nameLength) && GetBlock(in, nameLength, name);
  if (!ok) return;
  // The stored name has no terminator, so its length is passed along.
  if (name) d.faceName.append(reinterpret_cast<const char*>(name.get()), nameLength);
  int32_t escapement = 0, second = 0, third = 0;
  ok = Get(in, d.vertical) && Get(in, d.unitsPerEm) && Get(in, escapement) && Get(in, second) &&
       Get(in, r.requestedWeight);
  for (int32_t* v : {&r.requestedItalic, &r.requestedUnderline, &r.requestedStrikeout})
    ok = ok && Get(in, *v);
  ok = ok && Get(in, r.flags) && Get(in, third) && Get(in, r.requestValue1) &&
       Get(in, r.requestValue2);
  if (!ok) return;
  MPersistentObject* metrics = nullptr;
  bool fresh = false;
  if (!ReadObjectOfKind(in, GFontMetrics::kClassId, metrics, &fresh)) return;
  if (metrics && !fresh) {
    // The metrics object is owned; one read earlier belongs to its first holder.
    RWRejectObject(in);
    return;
  }
  // Owned from here on, so a failed read of the id or serial below frees the metrics.
  std::unique_ptr<GFontMetrics> owned(dynamic_cast<GFontMetrics*>(metrics));
  uint32_t fontId = 0, serial = 0;
  if (!Get(in, fontId) || !Get(in, serial)) return;
  r.escapement.Set(static_cast<float>(escapement));
  r.secondAngle.Set(static_cast<float>(second));
  r.thirdAngle.Set(static_cast<float>(third));
  fDescription = std::move(d);
  fRequest = r;
  fMetrics = std::move(owned);
  fFontId = fontId;
  fSerial = serial;
  // The creator's font pointer is not stored and would mean nothing to a restored font, so the
  // metrics are then asked with null.
  fCreatorFont = nullptr;
}

// The base part goes first, as the restoring methods read it before the font's fields.
void GFontImp::SaveToStream(RWvostream& s) const {
  MPersistentObject::SaveToStream(s);
  Save(s);
}
void GFontImp::SaveToFile(RWFile& f) const {
  MPersistentObject::SaveToFile(f);
  Save(f);
}
void GFontImp::RestoreFromStream(RWvistream& s) {
  MPersistentObject::RestoreFromStream(s);
  Restore(s);
}
void GFontImp::RestoreFromFile(RWFile& f) {
  MPersistentObject::RestoreFromFile(f);
  Restore(f);
}
