// Font handles (stored form in font.h).
#include "framework/pipeline/text/font.h"

#include "framework/pipeline/chain/pipeio.h"
#include "framework/pipeline/job/jobstate.h"
#include "framework/pipeline/text/downloadedfont.h"
#include "framework/pipeline/text/ftdtabse.h"
#include "framework/pipeline/text/tabledata.h"
#include "framework/pipeline/text/textstring.h"

using namespace kvpipe;

namespace {
// Implements a handle that shares one GFontImp with other handles through a use count:
// constructors take a use, Release gives it back, and the ordinary calls pass through to the
// implementation or answer zero or null without one. A stored handle holds no font data. Save
// writes the job ticket, font id and serial and enters the implementation into the device's
// download table, and Restore looks the same id and serial up there. Restoring therefore needs the
// job and its table to be still reachable under that ticket.
constexpr uint32_t kVersion = 1;
}  // namespace

GFont::GFont() = default;

// Either pointer may be null. The device is only remembered, not counted or deleted, so the handle
// does not keep it alive.
GFont::GFont(GFontImp* imp, GJobState* device) : fImp(imp), fDevice(device) {
  if (fImp) fImp->TakeUse();
}

// The copy takes a use of its own because its destructor will give one back; without it the last
// handle would work on a deleted implementation.
GFont::GFont(const GFont& other)
    : MPersistentObject(other), fImp(other.fImp), fDevice(other.fDevice) {
  if (fImp) fImp->TakeUse();
}

GFont::~GFont() { Release(); }

// Clears fImp before giving the use back, so the handle is already empty when the implementation
// goes away and a second call does nothing. Restore relies on this to start from an empty handle.
void GFont::Release() {
  GFontImp* imp = fImp;
  fImp = nullptr;
  if (!imp) return;
  // True means this was the last use. With two handles the first release takes the else branch and
  // the second deletes.
  if (imp->GiveUse()) {
    delete imp;
  } else {
    // The creator's font object lives only while its drawing call runs.
    imp->SetCreatorFont(nullptr);
  }
}

bool GFont::IsKindOf(RWClassID id) const {
  return id == kGFontClassId || MPersistentObject::IsKindOf(id);
}

bool GFont::IsEqualTo(const MPersistentObject* other) const {
  if (other == this) return true;
  if (!MPersistentObject::IsEqualTo(other)) return false;
  // A differing class ends the comparison here, before fImp of the other object is read.
  auto* o = dynamic_cast<const GFont*>(other);
  if (!o) return false;
  // Covers two handles on one implementation and also two empty handles, since null equals null.
  // The next line then only has to reject the case where just one is null before comparing
  // contents.
  if (fImp == o->fImp) return true;
  return fImp && o->fImp && fImp->IsEqualTo(o->fImp);
}

// Returns the previous device, which lets a caller put it back later; neither device is deleted.
GJobState* GFont::SetDevice(GJobState* device) {
  GJobState* old = fDevice;
  fDevice = device;
  return old;
}

// The 16 bytes are the four 32-bit values written by Save; a change to the stored fields must
// change this number too.
RWspace GFont::BinaryStoreSize() const { return MPersistentObject::BinaryStoreSize() + 16; }

template <class Out>
void GFont::Save(Out& out) const {
  Put(out, kVersion);
  // A handle without a device or implementation writes zeros, so the record has the same length in
  // every case.
  Put(out, fDevice ? fDevice->GetJobId() : uint32_t{0});
  // The handle is const, but the shared implementation is changed: it is marked as saved for all
  // its handles.
  if (fImp) fImp->MarkSaved();
  Put(out, fImp ? fImp->GetFontId() : uint32_t{0});
  Put(out, fImp ? fImp->GetSerial() : uint32_t{0});
  if (fImp) {
    // The table entry holds a use of its own, so the implementation can outlive this handle until
    // the record is restored.
    if (GFontDownloadTable* table = FindFontDownloadTable(fDevice)) table->Add(fImp);
  }
}

// Reads all three values before changing anything; a different version or a short record leaves
// the current implementation and device in place.
template <class In>
void GFont::Restore(In& in) {
  if (GetVersion(in) != kVersion) return;
  uint32_t ticket = 0, fontId = 0, serial = 0;
  if (!Get(in, ticket) || !Get(in, fontId) || !Get(in, serial)) return;
  // Must come before fImp is assigned, or the old use would never be given back. It also leaves
  // fImp null when no table is found below.
  Release();
  fDevice = FindJobState(ticket);
  // Find hands over the use it takes.
  if (GFontDownloadTable* table = FindFontDownloadTable(fDevice))
    fImp = table->Find(fontId, serial);
}

void GFont::SaveToStream(RWvostream& s) const {
  MPersistentObject::SaveToStream(s);
  Save(s);
}
void GFont::SaveToFile(RWFile& f) const {
  MPersistentObject::SaveToFile(f);
  Save(f);
}
void GFont::RestoreFromStream(RWvistream& s) {
  MPersistentObject::RestoreFromStream(s);
  Restore(s);
}
void GFont::RestoreFromFile(RWFile& f) {
  MPersistentObject::RestoreFromFile(f);
  Restore(f);
}

// Defines one const getter without arguments per use; Default is the answer of an empty handle.
#define KV_FONT_FORWARD(Type, Name, Default) \
  Type GFont::Name() const { return fImp ? fImp->Name() : Default; }

KV_FONT_FORWARD(const GFontDescription*, GetDescription, nullptr)
KV_FONT_FORWARD(const GFontRequest*, GetRequest, nullptr)
KV_FONT_FORWARD(void*, GetCreatorFont, nullptr)
KV_FONT_FORWARD(int16_t, GetHorizontalResolution, 0)
KV_FONT_FORWARD(int16_t, GetVerticalResolution, 0)
KV_FONT_FORWARD(int16_t, GetAscent, 0)
KV_FONT_FORWARD(int16_t, GetInternalLeading, 0)
KV_FONT_FORWARD(int16_t, GetExternalLeading, 0)
KV_FONT_FORWARD(int32_t, IsItalic, 0)
KV_FONT_FORWARD(int32_t, IsUnderline, 0)
KV_FONT_FORWARD(int32_t, IsStrikeout, 0)
KV_FONT_FORWARD(uint16_t, GetWeight, 0)
KV_FONT_FORWARD(int32_t, GetEncoding, 0)
KV_FONT_FORWARD(float, GetScale1, 0.0f)
KV_FONT_FORWARD(float, GetScale2, 0.0f)
KV_FONT_FORWARD(int16_t, GetEmHeight, 0)
KV_FONT_FORWARD(int32_t, IsFixedPitch, 0)
KV_FONT_FORWARD(int32_t, GetFamily, 0)
KV_FONT_FORWARD(int16_t, GetAverageWidth, 0)
KV_FONT_FORWARD(int16_t, GetMaximumWidth, 0)
KV_FONT_FORWARD(uint16_t, GetFirstChar, 0)
KV_FONT_FORWARD(uint16_t, GetLastChar, 0)
KV_FONT_FORWARD(uint16_t, GetDefaultChar, 0)
KV_FONT_FORWARD(uint16_t, GetBreakChar, 0)
KV_FONT_FORWARD(int32_t, IsVertical, 0)
KV_FONT_FORWARD(int32_t, GetRequestedItalic, 0)
KV_FONT_FORWARD(int32_t, GetRequestedUnderline, 0)
KV_FONT_FORWARD(int32_t, GetRequestedStrikeout, 0)
KV_FONT_FORWARD(uint16_t, GetRequestedWeight, 0)
KV_FONT_FORWARD(uint32_t, GetFlags, 0)
KV_FONT_FORWARD(int16_t, GetDeviceValue1, 0)
KV_FONT_FORWARD(int32_t, GetDeviceValue2, 0)
#undef KV_FONT_FORWARD

const RWCString* GFont::GetFaceName() const {
  // Static, so the pointer handed out for an empty handle stays valid after the call and can be
  // dereferenced.
  static const RWCString kNone;
  return fImp ? fImp->GetFaceName() : &kNone;
}
void GFont::GetEscapement(GAngle* out) const {
  *out = fImp ? fImp->GetRequest()->escapement : GAngle();
}
void GFont::GetThirdAngle(GAngle* out) const {
  *out = fImp ? fImp->GetRequest()->thirdAngle : GAngle();
}
void GFont::GetSecondAngle(GAngle* out) const {
  *out = fImp ? fImp->GetRequest()->secondAngle : GAngle();
}
// An answer of 0 without an implementation leaves widths untouched.
int32_t GFont::GetCharWidths(const GTextString& text, GValueArray& widths) {
  return fImp ? fImp->GetCharWidths(text, widths) : 0;
}
int32_t GFont::GetCharWidthRange(uint16_t first, uint16_t last, int16_t* widths) {
  return fImp ? fImp->GetCharWidthRange(first, last, widths) : 0;
}
int32_t GFont::GetMetricA(int32_t a, int32_t b) { return fImp ? fImp->GetMetricA(a, b) : 0; }
int32_t GFont::GetMetricB(int32_t a, int32_t b) { return fImp ? fImp->GetMetricB(a, b) : 0; }
void GFont::SetDeviceValue1(int16_t v) {
  if (fImp) fImp->SetDeviceValue1(v);
}
void GFont::SetDeviceValue2(int32_t v) {
  if (fImp) fImp->SetDeviceValue2(v);
}

// The base versions below leave their out parameters unwritten, so a caller must look at the
// result before using them.
uint32_t GFont::GetFontTableSize(uint32_t) { return 0; }
uint32_t GFont::GetFontTableData(uint32_t, uint32_t, std::unique_ptr<GTableData>*) { return 0; }
int32_t GFont::GetNumGlyphs(uint16_t*) { return 0; }
int32_t GFont::GetTypoDescender(int16_t*) { return 0; }
uint16_t GFont::GetGlyphId(uint32_t, int32_t) { return 0; }
uint32_t GFont::GetGlyphBytes(uint32_t, uint16_t, std::unique_ptr<GTableData>*) { return 0; }
int32_t GFont::GetHorizontalGlyphMetrics(uint16_t, int16_t*, int16_t*) { return 0; }
int32_t GFont::GetVerticalGlyphMetrics(uint16_t, int16_t*, int16_t*) { return 0; }
uint32_t GFont::GetGlyphBitmap(uint32_t, int32_t, int16_t[4], std::unique_ptr<GTableData>*) {
  return 0;
}
std::unique_ptr<GTableData> GFont::GetGlyphOutline(uint32_t) { return nullptr; }
int32_t GFont::GetGlyphBox(uint32_t, int16_t[4]) { return 0; }

GDownloadedFontRef* GFont::GetDownloadedFont() const {
  return fImp ? fImp->GetDownloadedFont() : nullptr;
}
GDownloadedFontRef* GFont::SetDownloadedFont(std::unique_ptr<GDownloadedFontRef> ref) {
  if (!fImp) return nullptr;
  fImp->SetDownloadedFont(std::move(ref));
  // Asks the implementation again because ref is empty after the move.
  return fImp->GetDownloadedFont();
}
std::unique_ptr<GDownloadedFontRef> GFont::TakeDownloadedFont() {
  return fImp ? fImp->TakeDownloadedFont() : nullptr;
}
void GFont::SetCreatorFont(void* font) {
  if (fImp) fImp->SetCreatorFont(font);
}
uint16_t GFont::MarkTextGlyphs(const GTextString& text) {
  return fImp ? fImp->MarkTextGlyphs(text) : 0;
}
int32_t GFont::SecurePendingGlyphs() { return fImp ? fImp->SecurePendingGlyphs() : 0; }

// The flag is tested before usability, so a font that needs no loading succeeds even when its
// implementation is not usable. Only then is the text passed on, and only if IsUsable answers
// exactly 1.
int32_t GFont::SecureTextGlyphs(const GTextString& text, int32_t charSize) {
  if (!fImp) return 0;
  if (fImp->GetFlags() & GFontRequest::kNoLoading) return 1;
  if (fImp->IsUsable() != 1) return 0;
  return fImp->SecureTextGlyphs(text, charSize);
}

// Keeps the same order of checks as SecureTextGlyphs.
int32_t GFont::SecureFace(int32_t charSize, int32_t encoding) {
  if (!fImp) return 0;
  if (fImp->GetFlags() & GFontRequest::kNoLoading) return 1;
  if (fImp->IsUsable() != 1) return 0;
  return fImp->SecureFace(charSize, encoding);
}

int16_t GFont::GetUnitsPerEm() const { return fImp ? fImp->GetUnitsPerEm() : 0; }
void GFont::SetUnitsPerEm(int16_t v) {
  if (fImp) fImp->SetUnitsPerEm(v);
}
