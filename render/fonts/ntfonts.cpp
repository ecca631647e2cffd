// The renderer's font handles and implementations.
#include "render/fonts/ntfonts.h"

#include <new>

#include "framework/object/os/gosfactory.h"
#include "framework/object/persist/registry.h"
#include "framework/pipeline/chain/pipeio.h"
#include "framework/pipeline/job/jobstate.h"
#include "framework/pipeline/text/allowedread.h"
#include "framework/pipeline/text/tabledata.h"
#include "framework/pipeline/text/textstring.h"
#include "render/fonts/bmfontnt.h"
#include "render/fonts/ntfntmtr.h"
#include "render/fonts/ttfontnt.h"

// Implements two kinds of font as handle and implementation pairs, the TrueType pair derived from
// the bitmap pair. A handle casts its implementation to the kind it needs and forwards the query,
// answering 0 or a plain default when the cast gives null. The bitmap implementation passes glyph
// queries to its provider, and the TrueType one passes table, outline and glyph-loading queries to
// its file handle, both with the engine font that is current at the time of the call. Storing
// follows the class chain: each class writes its base's part first and its own after it, and
// restoring reads in the same order.
KV_DEFINE_PERSISTENT(GBitmapFontImp)
KV_DEFINE_PERSISTENT(GTTFontImp)
KV_DEFINE_PERSISTENT(GBitmapFont)
KV_DEFINE_PERSISTENT(GTTFont)
KV_DEFINE_ISKINDOF(GBitmapFontImp, GFontImp)
KV_DEFINE_ISKINDOF(GTTFontImp, GBitmapFontImp)
KV_DEFINE_ISKINDOF(GBitmapFont, GFont)
KV_DEFINE_ISKINDOF(GTTFont, GBitmapFont)

namespace {
// Shared by handles and implementations. The implementations' Restore reads on only when the
// stored number equals it, so a new value makes them pass over data written with the old one.
constexpr uint32_t kVersion = 1;

// Reads an owned object reference of the kind into out; false when the
// restore failed.
template <class T, class In>
bool ReadOwned(In& in, RWClassID id, std::unique_ptr<T>* out) {
  // On success out takes ownership, and a stored nil reference succeeds with a null pointer. On
  // failure out is untouched, so the caller's object survives.
  MPersistentObject* object = nullptr;
  bool fresh = false;
  if (!kvpipe::ReadAllowedObject(in, id, object, &fresh)) return false;
  // An object that is not fresh is refused without being deleted, because out would become a
  // second owner of it and it would be destroyed twice.
  if (object && !fresh) {
    RWRejectObject(in);
    return false;
  }
  // The cast also gives null for a null object, so the test below must look at object to tell a
  // nil reference from one of the wrong class. The wrong one is fresh and has no other owner here,
  // hence the delete.
  auto* typed = dynamic_cast<T*>(object);
  if (object && !typed) {
    delete object;
    RWRejectObject(in);
    return false;
  }
  out->reset(typed);
  return true;
}
}  // namespace

// --- GBitmapFontImp ---------------------------------------------------------------

GBitmapFontImp::GBitmapFontImp() = default;

GBitmapFontImp::GBitmapFontImp(FONTOBJ* font, const GFontDescription& request,
                               const GFontRequest& choice)
    : GFontImp(request, choice, font) {
  if (GOSFactory* factory = GOSFactory::Instance()) {
    // The unique_ptr owns the made object until the cast has succeeded; an object of another class
    // is destroyed at the end of the block. With no factory or no provider the font still exists,
    // but its glyph queries answer 0.
    std::unique_ptr<MPersistentObject> made(factory->CreateBitmapFontManager());
    if (auto* provider = dynamic_cast<GBitmapFontManager*>(made.get())) {
      made.release();
      fProvider.reset(provider);
    }
  }
}

GBitmapFontImp::GBitmapFontImp(const GBitmapFontImp& other) : GFontImp(other) {
  Assign(other);
  // The provider is cloned rather than shared, since each implementation deletes its own.
  if (other.fProvider) fProvider.reset(static_cast<GBitmapFontManager*>(other.fProvider->Copy()));
}

GBitmapFontImp::~GBitmapFontImp() = default;

// A requested weight of 700 on a description of weight 400 gives 1, while equal weights give 0.
// The result goes to the provider with each measuring or image request.
int32_t GBitmapFontImp::IsEmboldened() const {
  return GetRequest()->requestedWeight > GetDescription()->weight ? 1 : 0;
}

// Measures the glyph through the provider and then looks it up in the provider's cache to learn
// whether that worked. The code itself serves as the glyph number, cut to 16 bits, and the
// encoding is not used; GTTFontImp's override maps the code to a glyph index instead.
int32_t GBitmapFontImp::PrepareGlyph(uint32_t code, int32_t) {
  if (!fProvider) return 0;
  const GFontDescription& d = *GetDescription();
  const auto glyph = static_cast<uint16_t>(code);
  const uint32_t before = fProvider->GetGlyphCount();
  fProvider->MeasureGlyph(EngineFont(), glyph,
                          GReal::FromSingle(GetRequest()->secondAngle.GetDegrees()), d.emHeight,
                          GReal::FromSingle(d.scale1), GReal::FromSingle(d.scale2), IsEmboldened());
  // The count is compared with the one taken before measuring, so asking again for a glyph that is
  // already cached leaves the serial as it is.
  if (fProvider->GetGlyphCount() > before) BumpSerial();
  GGlyphRecord record;
  if (!fProvider->FindGlyphMetrics(glyph, &record)) return 0;
  // A record of height 0 counts as a failure, which also ends the loops of SecureFace and
  // SecureTextGlyphs below.
  return record.height != 0 ? 1 : 0;
}

int32_t GBitmapFontImp::SecureFace(int32_t flags, int32_t encoding) {
  // Bit 0 concerns bitmap fonts and bit 1 TrueType fonts. With flags 2 this version answers 1
  // without preparing anything, and GTTFontImp's does so with flags 1.
  if (!(flags & 1)) return 1;
  for (uint32_t code = 32; code <= 255; ++code)
    if (!PrepareGlyph(code, encoding)) return 0;
  return 1;
}

int32_t GBitmapFontImp::SecureTextGlyphs(const GTextString& text, int32_t flags) {
  if (!(flags & 1)) return 1;
  for (uint32_t i = 0; i < text.GetLength(); ++i)
    if (!PrepareGlyph(text.CharAt(i), text.GetEncoding())) return 0;
  return 1;
}

uint32_t GBitmapFontImp::GetGlyphImage(uint16_t glyph, int32_t cacheFlag, GGlyphRecord* record,
                                       std::unique_ptr<GTableData>* bits) {
  if (!fProvider) {
    if (record) *record = GGlyphRecord{};
    // The caller gets a block of length 0 here, not a null pointer; GBitmapFont::GetGlyphImage
    // gives null when there is no implementation at all.
    if (bits) *bits = std::make_unique<GTableData>(nullptr, 0, 1);
    return 0;
  }
  const GFontDescription& d = *GetDescription();
  return fProvider->GetGlyph(EngineFont(), glyph, cacheFlag,
                             GReal::FromSingle(GetRequest()->secondAngle.GetDegrees()), d.emHeight,
                             GReal::FromSingle(d.scale1), GReal::FromSingle(d.scale2), record, bits,
                             IsEmboldened());
}

int32_t GBitmapFontImp::GetGlyphRecord(uint16_t glyph, GGlyphRecord* record) {
  if (!fProvider) {
    if (record) *record = GGlyphRecord{};
    return 0;
  }
  return fProvider->GetGlyphMetrics(EngineFont(), glyph, 0, 0, record);
}

// Afterwards the other implementation has no provider, so its glyph queries answer 0. Pointers
// obtained earlier from this object's GetProvider are stale, as the old provider is destroyed.
void GBitmapFontImp::TakeProvider(GBitmapFontImp& other) {
  if (&other == this) return;
  fProvider = std::move(other.fProvider);
}

bool GBitmapFontImp::IsEqualTo(const MPersistentObject* other) const {
  if (other == this) return true;
  auto* o = dynamic_cast<const GBitmapFontImp*>(other);
  if (!o || !GFontImp::IsEqualTo(other)) return false;
  // Two missing providers are equal through this pointer test. When just one is missing the next
  // line answers false, and only two different providers are compared by content.
  if (fProvider.get() == o->fProvider.get()) return true;
  return fProvider && o->fProvider && fProvider->IsEqualTo(o->fProvider.get());
}

// Must match what Save writes: 4 bytes for the version and then the provider's reference. A field
// added to Save has to be added here and to Restore as well.
RWspace GBitmapFontImp::BinaryStoreSize() const {
  return GFontImp::BinaryStoreSize() + 4 + RWReferenceStoreSize(fProvider.get());
}

template <class Out>
void GBitmapFontImp::Save(Out& out) const {
  kvpipe::Put(out, kVersion);
  RWWriteObject(out, fProvider.get());
}

template <class In>
void GBitmapFontImp::Restore(In& in) {
  // Another version ends the reading here, with the provider left as it was and the rest of this
  // part not consumed.
  if (kvpipe::GetVersion(in) != kVersion) return;
  // Read into a local first, so a failed read does not cost the object its present provider.
  std::unique_ptr<GBitmapFontManagerNT> provider;
  if (!ReadOwned(in, kGBitmapFontManagerNTID, &provider)) return;
  fProvider = std::move(provider);
}

void GBitmapFontImp::SaveToStream(RWvostream& s) const {
  GFontImp::SaveToStream(s);
  Save(s);
}
void GBitmapFontImp::SaveToFile(RWFile& f) const {
  GFontImp::SaveToFile(f);
  Save(f);
}
void GBitmapFontImp::RestoreFromStream(RWvistream& s) {
  GFontImp::RestoreFromStream(s);
  // Nothing more is read once the base's part has failed, because the position in the stream no
  // longer means anything for this part.
  if (!s.fail()) Restore(s);
}
void GBitmapFontImp::RestoreFromFile(RWFile& f) {
  GFontImp::RestoreFromFile(f);
  if (!f.Error()) Restore(f);
}

// --- GTTFontImp -------------------------------------------------------------------

GTTFontImp::GTTFontImp() = default;

GTTFontImp::GTTFontImp(FONTOBJ* font, const GFontDescription& request, const GFontRequest& choice)
    : GBitmapFontImp(font, request, choice) {
  // When the pool is absent or of another class, fFile stays null. CanDownload then answers 0,
  // which is the caller's sign to use a bitmap font instead.
  if (auto* pool = dynamic_cast<GTTFontFilePoolNT*>(GetTTFontFilePool()))
    fFile = pool->FindFontFile(font);
}

GTTFontImp::GTTFontImp(const GTTFontImp& other) : GBitmapFontImp(other) {
  // The new handle comes from the pool that the other handle belongs to. If the other has no file,
  // reader or pool, the copy has no file and its TrueType queries answer 0.
  if (other.fFile && other.fFile->GetReader() && other.fFile->GetPool())
    fFile = other.fFile->GetPool()->MakeHandle(other.fFile->GetReader());
}

GTTFontImp::~GTTFontImp() = default;

int32_t GTTFontImp::CanDownload() const {
  return fFile ? fFile->HasRequiredTables(GetCreatorFont()) : 0;
}

// Hides the bitmap version completely: the glyph goes through the file handle and the provider is
// not touched. The character code is first mapped to a glyph index, and both are put in the
// request.
int32_t GTTFontImp::PrepareGlyph(uint32_t code, int32_t encoding) {
  if (!fFile) return 0;
  // A local copy of the description, which load.params points to; the pointer is good only until
  // this method returns.
  GFontDescription request = *GetDescription();
  GGlyphRequest load;
  load.font = GetCreatorFont();
  load.glyph = GetGlyphIndex(code, encoding);
  load.code = static_cast<uint16_t>(code);
  load.value = GetRequest()->requestValue1;
  load.codeType = encoding;
  load.params = &request;
  return fFile->LoadGlyph(load) ? 1 : 0;
}

int32_t GTTFontImp::SecureFace(int32_t flags, int32_t encoding) {
  if (!(flags & 2)) return 1;
  int32_t all = 1;
  // A failure is remembered but does not end the loop, so the remaining codes of the 224 are still
  // loaded.
  for (uint32_t code = 32; code <= 255; ++code)
    if (!PrepareGlyph(code, encoding)) all = 0;
  return all;
}

int32_t GTTFontImp::SecureTextGlyphs(const GTextString& text, int32_t flags) {
  if (!(flags & 2)) return 1;
  // A page kept past its drawing call (spooled for a page filter) is
  // replayed without the engine's font: the tables a download reads are
  // cached now, with the text's glyphs.
  Preload();
  // The result of Preload does not count here; only glyphs that fail to load turn the answer to 0.
  int32_t all = 1;
  for (uint32_t i = 0; i < text.GetLength(); ++i)
    if (!PrepareGlyph(text.CharAt(i), text.GetEncoding())) all = 0;
  return all;
}

void GTTFontImp::MarkUsed(uint32_t jobId) {
  // The base's mark is set even when there is no file handle to mark.
  MarkSaved();
  if (fFile) fFile->MarkUsed(jobId);
}

int32_t GTTFontImp::GetUnderline(int16_t* position, int16_t* size) {
  if (!fFile) return 0;
  return fFile->GetUnderlineMetrics(GetCreatorFont(), GetDescription()->emHeight, position, size);
}

int32_t GTTFontImp::GetStrikeout(int16_t* position, int16_t* size) {
  // Written before the file is checked, so the position holds the ascent even when the answer is
  // 0. The size is not written in that case.
  if (position) *position = GetDescription()->ascent;
  if (!fFile) return 0;
  return fFile->GetStrikeoutMetrics(GetCreatorFont(), GetDescription()->emHeight, position, size);
}

int32_t GTTFontImp::Preload() {
  return fFile ? fFile->PreloadTables(GetCreatorFont(), GetDescription()->encoding) : 0;
}

// This query and those after it share one pattern: the file handle is asked with the current
// engine font, and without a handle the answer is 0 and the outputs are left untouched. A caller
// must therefore check the result before it uses an output.
uint32_t GTTFontImp::GetTable(uint32_t index, std::unique_ptr<GTableData>* out) {
  return fFile ? fFile->GetTable(GetCreatorFont(), index, 0, out) : 0;
}
uint32_t GTTFontImp::LoadTable(uint32_t index, std::unique_ptr<GTableData>* out) {
  return fFile ? fFile->LoadTable(GetCreatorFont(), index, out) : 0;
}
uint32_t GTTFontImp::ReadTableBytes(uint32_t index, uint32_t offset, uint8_t* destination,
                                    uint32_t length) {
  return fFile ? fFile->ReadTableBytes(GetCreatorFont(), index, offset, 0, destination, length) : 0;
}
uint32_t GTTFontImp::GetGlyphData(uint16_t glyph, std::unique_ptr<GTableData>* out) {
  return fFile ? fFile->GetGlyphData(GetCreatorFont(), 0, glyph, out) : 0;
}
uint32_t GTTFontImp::GetGlyphOutline(uint16_t glyph, std::unique_ptr<GTableData>* out) {
  if (!fFile) return 0;
  // The outline calls are given the address of this copy, so the description held by the
  // implementation is not exposed to them.
  GFontDescription request = *GetDescription();
  return fFile->GetGlyphOutline(GetCreatorFont(), 0, glyph, out, &request, glyph, 0);
}
uint32_t GTTFontImp::GetGlyphOutlineSize(uint16_t glyph) {
  if (!fFile) return 0;
  GFontDescription request = *GetDescription();
  return fFile->GetGlyphOutlineSize(GetCreatorFont(), glyph, &request);
}
uint32_t GTTFontImp::GetGlyphOffset(uint16_t glyph) {
  return fFile ? fFile->GetGlyphOffset(GetCreatorFont(), glyph) : 0;
}
int32_t GTTFontImp::GetFontBoundingBox(int16_t box[4]) {
  return fFile ? fFile->GetFontBoundingBox(GetCreatorFont(), box) : 0;
}
uint16_t GTTFontImp::GetGlyphIndex(uint32_t code, int32_t codeType) {
  if (!fFile) return 0;
  // The description's vertical setting takes part in the mapping, so the same code may give
  // another glyph in a vertical font. Codes are cut to 16 bits: 0x10041 is looked up as 0x0041.
  return fFile->GetGlyphIndex(GetCreatorFont(), GetDescription()->vertical,
                              static_cast<uint16_t>(code), codeType);
}
int32_t GTTFontImp::GetGlyphCount(uint16_t* count) {
  return fFile ? fFile->GetGlyphCount(GetCreatorFont(), count) : 0;
}
int32_t GTTFontImp::GetTypoDescender(int16_t* descender) {
  return fFile ? fFile->GetTypoDescender(GetCreatorFont(), descender) : 0;
}
int32_t GTTFontImp::GetHorizontalMetrics(uint16_t glyph, int16_t* advance, int16_t* bearing) {
  return fFile ? fFile->GetHorizontalMetrics(GetCreatorFont(), glyph, advance, bearing) : 0;
}
int32_t GTTFontImp::GetVerticalMetrics(uint16_t glyph, int16_t* advance, int16_t* bearing) {
  return fFile ? fFile->GetVerticalMetrics(GetCreatorFont(), glyph, advance, bearing) : 0;
}

// The provider is compared through the base's test, so two fonts on equal files still differ when
// their providers do.
bool GTTFontImp::IsEqualTo(const MPersistentObject* other) const {
  if (other == this) return true;
  auto* o = dynamic_cast<const GTTFontImp*>(other);
  if (!o || !GBitmapFontImp::IsEqualTo(other)) return false;
  if (fFile.get() == o->fFile.get()) return true;
  return fFile && o->fFile && fFile->IsEqualTo(o->fFile.get());
}

// The sizes add up along the class chain, each class counting its own version and reference; here
// that is 4 bytes and the file handle's reference.
RWspace GTTFontImp::BinaryStoreSize() const {
  return GBitmapFontImp::BinaryStoreSize() + 4 + RWReferenceStoreSize(fFile.get());
}

template <class Out>
void GTTFontImp::Save(Out& out) const {
  kvpipe::Put(out, kVersion);
  RWWriteObject(out, fFile.get());
}

template <class In>
void GTTFontImp::Restore(In& in) {
  // The bitmap part before this one has a version of its own, so each of the two can be skipped by
  // its own check.
  if (kvpipe::GetVersion(in) != kVersion) return;
  std::unique_ptr<GTTFontFile> file;
  if (!ReadOwned(in, kGTTFontFileID, &file)) return;
  fFile = std::move(file);
}

void GTTFontImp::SaveToStream(RWvostream& s) const {
  GBitmapFontImp::SaveToStream(s);
  Save(s);
}
void GTTFontImp::SaveToFile(RWFile& f) const {
  GBitmapFontImp::SaveToFile(f);
  Save(f);
}
void GTTFontImp::RestoreFromStream(RWvistream& s) {
  GBitmapFontImp::RestoreFromStream(s);
  // The check covers the base's whole chain, since a failure in any earlier part leaves the stream
  // failed.
  if (!s.fail()) Restore(s);
}
void GTTFontImp::RestoreFromFile(RWFile& f) {
  GBitmapFontImp::RestoreFromFile(f);
  if (!f.Error()) Restore(f);
}

// --- Handles ------------------------------------------------------------------------

GBitmapFont::GBitmapFont(FONTOBJ* font, const GFontDescription& request, const GFontRequest& choice,
                         GJobState* owner)
    : GFont(new GBitmapFontImp(font, request, choice), owner) {}

// Without an implementation the handle calls itself a bitmap font, kind 1.
uint32_t GBitmapFont::GetFontKind() const { return GetImp() ? GetImp()->GetFontKind() : 1; }

// Through the virtual call a TrueType handle gets GTTFontImp's check of the tables, while a plain
// bitmap implementation answers 1.
int32_t GBitmapFont::CanDownload() const {
  GBitmapFontImp* imp = BitmapImp();
  return imp ? imp->CanDownload() : 0;
}

uint32_t GBitmapFont::GetGlyphImage(uint16_t glyph, int32_t cacheFlag, GGlyphRecord* record,
                                    std::unique_ptr<GTableData>* bits) {
  GBitmapFontImp* imp = BitmapImp();
  if (!imp) {
    if (record) *record = GGlyphRecord{};
    if (bits) bits->reset();
    return 0;
  }
  return imp->GetGlyphImage(glyph, cacheFlag, record, bits);
}

int32_t GBitmapFont::GetGlyphRecord(uint16_t glyph, GGlyphRecord* record) {
  GBitmapFontImp* imp = BitmapImp();
  // Unlike GetGlyphImage, this leaves the record untouched when there is no implementation.
  return imp ? imp->GetGlyphRecord(glyph, record) : 0;
}

// Fetches image and record together and copies the record's four measures to the box. The box is
// filled even when 0 bytes come back; without an implementation or provider it then comes from an
// empty record. The glyph number is cut to 16 bits.
uint32_t GBitmapFont::GetGlyphBitmap(uint32_t glyph, int32_t cacheFlag, int16_t box[4],
                                     std::unique_ptr<GTableData>* out) {
  GGlyphRecord record;
  const uint32_t n = GetGlyphImage(static_cast<uint16_t>(glyph), cacheFlag, &record, out);
  if (box) {
    box[0] = record.left;
    box[1] = record.top;
    box[2] = static_cast<int16_t>(record.rowWidth);
    box[3] = static_cast<int16_t>(record.height);
  }
  return n;
}

RWspace GBitmapFont::BinaryStoreSize() const { return GFont::BinaryStoreSize() + 4; }
void GBitmapFont::SaveToStream(RWvostream& s) const {
  GFont::SaveToStream(s);
  kvpipe::Put(s, kVersion);
}
void GBitmapFont::SaveToFile(RWFile& f) const {
  GFont::SaveToFile(f);
  kvpipe::Put(f, kVersion);
}
void GBitmapFont::RestoreFromStream(RWvistream& s) {
  GFont::RestoreFromStream(s);
  // The version is read only to move past it and is not compared, since no field of the handle
  // follows it.
  if (!s.fail()) kvpipe::GetVersion(s);
}
void GBitmapFont::RestoreFromFile(RWFile& f) {
  GFont::RestoreFromFile(f);
  if (!f.Error()) kvpipe::GetVersion(f);
}

// The TrueType implementation goes in through the base's protected constructor. As GTTFontImp is
// also a GBitmapFontImp, the inherited bitmap queries work on this handle too.
GTTFont::GTTFont(FONTOBJ* font, const GFontDescription& request, const GFontRequest& choice,
                 GJobState* owner)
    : GBitmapFont(new GTTFontImp(font, request, choice), owner) {}

void GTTFont::SaveToStream(RWvostream& s) const {
  GBitmapFont::SaveToStream(s);
  // Saving is const for the handle but changes the implementation, which records the use. A handle
  // without a device marks job 0. The class writes no data of its own, which is why it needs no
  // restoring methods.
  if (GTTFontImp* imp = TTImp()) imp->MarkUsed(GetDevice() ? GetDevice()->GetJobId() : 0);
}
void GTTFont::SaveToFile(RWFile& f) const {
  GBitmapFont::SaveToFile(f);
  if (GTTFontImp* imp = TTImp()) imp->MarkUsed(GetDevice() ? GetDevice()->GetJobId() : 0);
}

// TTImp gives null both for an empty handle and for an implementation of another kind. Each
// forwarding query from here on then answers 0 and leaves its outputs alone.
uint32_t GTTFont::GetTable(uint32_t index, std::unique_ptr<GTableData>* out) {
  GTTFontImp* imp = TTImp();
  return imp ? imp->GetTable(index, out) : 0;
}
uint32_t GTTFont::ReadTableBytes(uint32_t index, uint32_t offset, uint8_t* destination,
                                 uint32_t length) {
  GTTFontImp* imp = TTImp();
  return imp ? imp->ReadTableBytes(index, offset, destination, length) : 0;
}
uint32_t GTTFont::GetGlyphData(uint16_t glyph, std::unique_ptr<GTableData>* out) {
  GTTFontImp* imp = TTImp();
  return imp ? imp->GetGlyphData(glyph, out) : 0;
}
uint32_t GTTFont::GetGlyphOutlineBlock(uint16_t glyph, std::unique_ptr<GTableData>* out) {
  GTTFontImp* imp = TTImp();
  return imp ? imp->GetGlyphOutline(glyph, out) : 0;
}
uint32_t GTTFont::GetGlyphOutlineSize(uint16_t glyph) {
  GTTFontImp* imp = TTImp();
  return imp ? imp->GetGlyphOutlineSize(glyph) : 0;
}
uint32_t GTTFont::GetGlyphOffset(uint16_t glyph) {
  GTTFontImp* imp = TTImp();
  return imp ? imp->GetGlyphOffset(glyph) : 0;
}
int32_t GTTFont::GetFontBoundingBox(int16_t box[4]) {
  GTTFontImp* imp = TTImp();
  return imp ? imp->GetFontBoundingBox(box) : 0;
}
uint16_t GTTFont::GetGlyphIndex(uint32_t code, int32_t codeType) {
  GTTFontImp* imp = TTImp();
  return imp ? imp->GetGlyphIndex(code, codeType) : 0;
}
int32_t GTTFont::GetGlyphCount(uint16_t* count) {
  GTTFontImp* imp = TTImp();
  return imp ? imp->GetGlyphCount(count) : 0;
}
int32_t GTTFont::GetTypoDescender(int16_t* descender) {
  GTTFontImp* imp = TTImp();
  return imp ? imp->GetTypoDescender(descender) : 0;
}
int32_t GTTFont::GetHorizontalMetrics(uint16_t glyph, int16_t* advance, int16_t* bearing) {
  GTTFontImp* imp = TTImp();
  return imp ? imp->GetHorizontalMetrics(glyph, advance, bearing) : 0;
}
int32_t GTTFont::GetVerticalMetrics(uint16_t glyph, int16_t* advance, int16_t* bearing) {
  GTTFontImp* imp = TTImp();
  return imp ? imp->GetVerticalMetrics(glyph, advance, bearing) : 0;
}
uint32_t GTTFont::LoadTable(uint32_t index, std::unique_ptr<GTableData>* out) {
  GTTFontImp* imp = TTImp();
  return imp ? imp->LoadTable(index, out) : 0;
}

uint32_t GTTFont::GetFontTableSize(uint32_t position) {
  GTTFontImp* imp = TTImp();
  // The length is asked of the file handle directly, so both the implementation and its file have
  // to be present.
  GTTFontFile* file = imp ? imp->GetFile() : nullptr;
  return file ? file->GetTableLength(imp->GetCreatorFont(), position) : 0;
}
// Returns the table from the given offset to its end. For a table of 100 bytes, offset 40 gives a
// block of 60 bytes and offset 100 gives 0.
uint32_t GTTFont::GetFontTableData(uint32_t position, uint32_t offset,
                                   std::unique_ptr<GTableData>* out) {
  if (!out) return 0;
  // Cleared first, so that each failure below leaves the caller a null block and not an old one.
  out->reset();
  if (offset == 0) return GetTable(position, out);
  const uint32_t length = GetFontTableSize(position);
  // This test must come before the subtraction: the values are unsigned, and 100 - 120 would wrap
  // to a huge size.
  if (offset >= length) return 0;
  std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[length - offset]);
  // A short read counts as a failure, so the caller does not get a partly filled block.
  if (!bytes || ReadTableBytes(position, offset, bytes.get(), length - offset) != length - offset)
    return 0;
  *out = std::make_unique<GTableData>(std::move(bytes), length - offset);
  return length - offset;
}
int32_t GTTFont::GetNumGlyphs(uint16_t* count) { return GetGlyphCount(count); }
uint16_t GTTFont::GetGlyphId(uint32_t code, int32_t encoding) {
  return GetGlyphIndex(code, encoding);
}
// The offset argument is ignored, as the glyph number alone selects the data.
uint32_t GTTFont::GetGlyphBytes(uint32_t, uint16_t glyph, std::unique_ptr<GTableData>* out) {
  return GetGlyphData(glyph, out);
}
int32_t GTTFont::GetHorizontalGlyphMetrics(uint16_t glyph, int16_t* advance, int16_t* bearing) {
  return GetHorizontalMetrics(glyph, advance, bearing);
}
int32_t GTTFont::GetVerticalGlyphMetrics(uint16_t glyph, int16_t* advance, int16_t* bearing) {
  return GetVerticalMetrics(glyph, advance, bearing);
}
// The byte count is dropped, so a null pointer is how the caller learns that there is no TrueType
// implementation or file.
std::unique_ptr<GTableData> GTTFont::GetGlyphOutline(uint32_t glyph) {
  std::unique_ptr<GTableData> out;
  GetGlyphOutlineBlock(static_cast<uint16_t>(glyph), &out);
  return out;
}

// The list reaches beyond the classes above: GBitmapFontManagerNT, for one, is the class that
// GBitmapFontImp expects when it restores its provider.
void RegisterRenderFontClasses() {
  KV_REGISTER_CLASS(GBitmapFont);
  KV_REGISTER_CLASS(GTTFont);
  KV_REGISTER_CLASS(GBitmapFontImp);
  KV_REGISTER_CLASS(GTTFontImp);
  KV_REGISTER_CLASS(GBitmapGlyphCacheNode);
  KV_REGISTER_CLASS(GBitmapFontManagerNT);
  KV_REGISTER_CLASS(GTTFontFileNT);
  KV_REGISTER_CLASS(GFontMetricsNT);
}
