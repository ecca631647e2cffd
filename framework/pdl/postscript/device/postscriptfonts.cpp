// The PostScript device's font download: TrueType fonts as Type 42 fonts of
// 256 characters a block, bitmap fonts as one Type 3 font, the record of the
// blocks the printer holds, and the font handling answers.
#include <algorithm>
#include <cstdio>
#include <string>

#include "framework/object/os/unicode.h"
#include "framework/pdl/downloadedfontlist.h"
#include "framework/pdl/postscript/device/postscript.h"
#include "framework/pdl/postscript/device/psfontdata.h"
#include "framework/pipeline/commands/downloadface.h"
#include "framework/pipeline/text/devicefontlist.h"
#include "framework/pipeline/text/font.h"
#include "framework/pipeline/text/tabledata.h"
#include "framework/pipeline/text/textstring.h"
#include "framework/pipeline/text/ttftfile.h"

namespace {
// Sends fonts to the printer and remembers what has been sent. A download record carries a
// numbered name; the slot parsed from that name and a block number (high byte of the code) pick
// one bit in fGlyphBitmap, and a block whose bit is set is not defined again. Type 42 data runs
// from TablesOf, which caches the font's tables, through the glyph table and the sfnts array to
// single glyphs patched into that array, so a block has to be defined before its glyphs follow.
// DownloadFace sends a face up front and turns to Type 3 images when Type 42 cannot be used. The
// handling answers look for a resident font first and otherwise return a code for the way to
// download.
constexpr uint32_t kBitmapKind = 1;  // font kind bits
constexpr uint32_t kOutlineKind = 2;
constexpr int32_t kType3Procset = 1;  // per-document flags
constexpr int32_t kType42Procset = 2;
constexpr int32_t kBlocks = 256;
constexpr uint32_t kResidentListKey = 424;

// Each argument is a long, so a format may use %ld and its variants but not %d or %s.
std::string Format(const char* format, long a = 0, long b = 0, long c = 0, long d = 0, long e = 0,
                   long f = 0, long g = 0, long h = 0) {
  char text[160];
  int n = std::snprintf(text, sizeof text, format, a, b, c, d, e, f, g, h);
  // snprintf returns the length it wanted to write, so the count is cut to the 159 characters that
  // fit; a failure (negative) gives an empty string.
  return std::string(text, n > 0 ? std::min<size_t>(static_cast<size_t>(n), sizeof text - 1) : 0);
}

// Copies a whole font table. An absent table, a failed read and a table without data give the same
// empty string, which callers take as "no such table".
std::string Table(GFont& font, uint32_t position) {
  std::unique_ptr<GTableData> data;
  if (font.GetFontTableSize(position) == 0 || font.GetFontTableData(position, 0, &data) == 0 ||
      !data || !data->GetData())
    return {};
  return std::string(reinterpret_cast<const char*>(data->GetData()), data->GetLength());
}

// Encodings 1 and 16 to 23 are recorded as 2 and others stay as they are. DownloadFace uses this
// for outline records only; bitmap records keep the font's own encoding.
int32_t RecordEncoding(int32_t e) { return e == 1 || (e >= 16 && e <= 23) ? 2 : e; }

void AppendHex(std::string& out, const uint8_t* bytes, size_t count) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (size_t i = 0; i < count; ++i) {
    out += kHex[bytes[i] >> 4];
    out += kHex[bytes[i] & 15];
    // A line holds 39 bytes, or 78 digits. The second test avoids a trailing break: 39 bytes give
    // one line without a break, 40 bytes break after the 39th.
    if (i % 39 == 38 && i + 1 < count) out += "\r\n";
  }
}
}  // namespace

// Slot 7 and block 1 give /F007001. The download code spells the same pattern out in its own
// formats, so a change here must be made there too.
std::string PSFontName(int32_t slot, int32_t block) { return Format("/F%03ld%03ld", slot, block); }

// ---- Glyph bitmap

void GPostScript::AllocateGlyphBitmap() {
  if (fGlyphBitmap.empty()) fGlyphBitmap.resize(512);
}

// Forgets what the printer holds: IsBlockDefined then answers 0 for each block, and the next use
// of a font defines it again.
void GPostScript::FreeGlyphBitmap() {
  fGlyphBitmap.clear();
  fGlyphBitmap.shrink_to_fit();
  fHighestGlyphSlot = -1;
}

// One bit a block, eight blocks a byte: block 13 is bit 5 of byte 1. A slot or block outside the
// table counts as not defined.
int32_t GPostScript::IsBlockDefined(int32_t slot, int32_t block) const {
  if (slot < 0 || block < 0 || block >= kBlocks || static_cast<size_t>(slot) >= fGlyphBitmap.size())
    return 0;
  return (fGlyphBitmap[slot][block >> 3] >> (block & 7)) & 1;
}

// Grows the table when the slot lies past its end, so it also works before AllocateGlyphBitmap has
// run. New rows start with their bits clear. Negative slots and blocks outside 0 to 255 are
// ignored.
void GPostScript::MarkBlockDefined(int32_t slot, int32_t block) {
  if (slot < 0 || block < 0 || block >= kBlocks) return;
  if (static_cast<size_t>(slot) >= fGlyphBitmap.size()) fGlyphBitmap.resize(slot + 1);
  fGlyphBitmap[slot][block >> 3] |= static_cast<uint8_t>(1u << (block & 7));
  fHighestGlyphSlot = std::max(fHighestGlyphSlot, slot);
}

// Leaves fHighestGlyphSlot as it is, so that value is an upper bound and not proof that the slot
// still has blocks.
void GPostScript::ClearFontSlot(int32_t slot) {
  if (slot >= 0 && static_cast<size_t>(slot) < fGlyphBitmap.size()) fGlyphBitmap[slot].fill(0);
}

// Writes one removal line for each block marked in the slot, in the form that suits the kind of
// font, then clears the marks. The bits must be read before they are cleared, or nothing would be
// written.
void GPostScript::WriteFontRemoval(int16_t slot, int32_t kind) {
  for (int32_t b = 0; b < kBlocks; ++b) {
    if (!IsBlockDefined(slot, b)) continue;
    // A bitmap font is first defined anew under its old name. The %% in the format prints as a
    // single %, which makes "Font Delete" a PostScript comment; the line break after it is needed
    // to end that comment.
    if (kind == GDownloadedFont::kBitmap)
      fLib->WriteText(
          Format("%ld %ld %ld %ld DefineNewFont /F%03ld%03ld /DDL%03ld%03ld t3mF "
                 "%%Font Delete \r\n\r\n",
                 slot, b, 100, 100, slot, b, slot, b));
    else if (kind == GDownloadedFont::kType42)
      fLib->WriteText(Format("/F%03ld%03ld t42newfontname t42mF %%Font Delete \r\n\r\n", slot, b));
    else
      fLib->WriteText(
          Format("/F%03ld%03ld /DDL%03ld%03ld t1mF %%Font Delete \r\n\r\n", slot, b, slot, b));
  }
  ClearFontSlot(slot);
}

// ---- Records

void GPostScript::StampUse(GDownloadedFontRef& record) { record.SetValue2(fUseStampCounter++); }

GDownloadedFontRef* GPostScript::AddRecord(GFont& font,
                                           std::unique_ptr<GDownloadedFontRef> record) {
  // The list takes over the record below, so its address is kept here as the answer for the case
  // that the font returns no record of its own.
  GDownloadedFontRef* held = record.get();
  // The font gets the copy and the download list the original. This has to come before the
  // std::move, after which record is null.
  font.SetDownloadedFont(std::unique_ptr<GDownloadedFontRef>(record->Copy()));
  const GFontDescription* d = font.GetDescription();
  const GFontRequest* r = font.GetRequest();
  fDownloadList->Add(d ? *d : GFontDescription{}, r ? *r : GFontRequest{}, std::move(record));
  return font.GetDownloadedFont() ? font.GetDownloadedFont() : held;
}

// Makes the record that later decides the download format. The kind comes from the font unless
// fForceBitmap overrides it; an outline font becomes Type 42 only while fTrueTypeDownload is 8,
// and kOutline otherwise.
GDownloadedFontRef* GPostScript::CreateDownloadRecord(GFont& font, int32_t recordEncoding,
                                                      int32_t) {
  uint32_t kind = font.GetFontKind();
  if (fForceBitmap) kind = kBitmapKind;
  auto record = std::make_unique<GPSDownloadedFontRef>(this);
  // One counter names every record, so two records never share a slot.
  const bool outline = (kind & kOutlineKind) != 0;
  // This change lasts beyond the call: a setting of 1 is 2 from here on.
  if (fTrueTypeDownload == 1) fTrueTypeDownload = 2;
  const int32_t permanent = !outline                 ? GDownloadedFont::kBitmap
                            : fTrueTypeDownload == 8 ? GDownloadedFont::kType42
                                                     : GDownloadedFont::kOutline;
  std::u16string name;
  // The counter leads the name because the slot is later parsed from it. Counter 12 with an
  // outline face "Sans" gives "12TTSans"; as a bitmap font it would be "12BMSans".
  for (char c : std::to_string(fDownloadNameCounter++)) name += static_cast<char16_t>(c);
  name += outline ? u"TT" : u"BM";
  // Bytes go through uint8_t first, so that 0xE9 becomes 0x00E9 and not a sign-extended 0xFFE9.
  if (const RWCString* face = font.GetFaceName())
    for (char c : std::string(face->data(), face->length()))
      name += static_cast<char16_t>(static_cast<uint8_t>(c));
  record->SetName(RWWString(name.data(), name.size()));
  record->SetPermanent(permanent);
  record->SetValue3(recordEncoding);
  // The ids are reset for the first record only, for as long as fRecordPrepared stays set.
  if (!fRecordPrepared) {
    record->ResetFontIds();
    fRecordPrepared = 1;
  }
  return AddRecord(font, std::move(record));
}

// ---- Font handling

namespace {
// Carries the search arguments through the void pointer of FindFontIf. Both pointers are borrowed
// and need to live only as long as the search.
struct ResidentMatch {
  const GFontDescription* wanted;
  GFont* font;  // none: match by the description alone
};

// Whether the comma-separated list holds the name as one of its items.
bool ListHoldsFace(const RWCString& list, const RWCString& face) {
  // Compares whole items exactly, with case and blanks: "Sans" is in "Serif,Sans" but not in
  // "Serif, Sans", where the item is " Sans", nor in "SansBold".
  const std::string_view all(list.data(), list.length());
  const std::string_view name(face.data(), face.length());
  // Without this test an empty name would match an empty item, as in "A,,B" or an empty list.
  if (name.empty()) return false;
  size_t start = 0;
  for (;;) {
    const size_t comma = all.find(',', start);
    // The last item has no comma after it, so it runs to the end of the list.
    const std::string_view item =
        all.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    if (item == name) return true;
    if (comma == std::string_view::npos) return false;
    start = comma + 1;
  }
}

// Callback for FindFontIf: 1 accepts the font, 0 passes on to the next. Weight, slant, symbol set
// and size are tested before the typeface list is taken apart.
int MatchResidentFace(const GDeviceFontDescription& d, void* user) {
  const auto& m = *static_cast<ResidentMatch*>(user);
  const GFontDescription& w = *m.wanted;
  if (d.GetWeight() != w.weight || d.IsItalic() != w.italic) return 0;
  if (d.GetSymbolSetVector().IndexOf(static_cast<uint32_t>(w.encoding)) < 0) return 0;
  // A font that cannot be scaled fits only at its exact size and with both scales at 1; a scalable
  // one fits at any size.
  if (!d.IsScalable() && !(d.GetPointSize() == w.emHeight && w.scale1 == 1.0f && w.scale2 == 1.0f))
    return 0;
  return ListHoldsFace(d.GetTypeface(), w.faceName) ? 1 : 0;
}
}  // namespace

// Returns the first match in the iterator's order, or null. The list pointer is written only on a
// match, so a caller that reads it must set it beforehand. fDeviceFontUsed is set even when there
// are no lists to search.
const GDeviceFontDescription* GPostScript::SearchDeviceFonts(const GFontDescription& wanted,
                                                             GFont* font, const void** list) {
  fDeviceFontUsed = 1;
  if (!fDeviceFontLists) return nullptr;
  std::unique_ptr<GIterator> it = fDeviceFontLists->CreateIterator();
  if (!it) return nullptr;
  ResidentMatch match{&wanted, font};
  while (it->Next()) {
    auto* fonts = dynamic_cast<GDeviceFontList*>(it->Current());
    // Entries of another type are skipped, and with setting 2 so is each list but the one with the
    // resident key.
    if (!fonts || (fResidentFontSetting == 2 && fonts->GetKey() != kResidentListKey)) continue;
    const GDeviceFontDescription* found = nullptr;
    if (fonts->FindFontIf(&MatchResidentFace, &match, &found) && found) {
      if (list) *list = fonts;
      return found;
    }
  }
  return nullptr;
}

// Builds the answer as a sum: 16 for an upright outline font, 4 when there is no bitmap form, 32
// when there is one. Outline alone gives 20, both forms give 48, bitmap alone gives 32. A resident
// match replaces the sum with 8, but is looked for only if the font has a bitmap form.
uint8_t GPostScript::GetFontHandling(GFont* font) {
  if (!font) return 4;
  const int32_t e = font->GetEncoding();
  // Encodings 17 to 23 are answered with 128 at once, before any search, and leave fDoubleByte set
  // for the device. Encoding 16 takes the normal path.
  if (e >= 17 && e <= 23) {
    fDoubleByte = 1;
    return 128;
  }
  const uint32_t k = font->GetFontKind();
  uint8_t answer = 0;
  if (font->IsVertical()) {
    if (k & kOutlineKind) return 128;
  } else if (k & kOutlineKind) {
    answer = 16;
  }
  if (!(k & kBitmapKind)) return static_cast<uint8_t>(answer + 4);
  answer += 32;
  const GFontDescription* d = font->GetDescription();
  if (d && SearchDeviceFonts(*d, font, nullptr)) return 8;
  return answer;
}

// The answer for a given glyph mode: 32 for mode 0, 48 for modes 1 and 2, 4 for others, and 8 once
// a resident font is found. The void pointer description must point to a GDeviceFontDescription
// pointer.
uint8_t GPostScript::SelectDeviceFont(GFont* font, int32_t glyphMode, int32_t codeKind,
                                      uint16_t* code, int32_t, int32_t, void* description) {
  // Both outputs are cleared before the first return, so callers never see old values when no font
  // is chosen.
  if (code) *code = 0;
  auto* out = static_cast<const GDeviceFontDescription**>(description);
  if (out) *out = nullptr;
  const GFontDescription* d = font ? font->GetDescription() : nullptr;
  if (!d) return 4;
  if (d->vertical && (glyphMode == 1 || glyphMode == 2)) return 128;
  if (d->encoding >= 17 && d->encoding <= 23) {
    fDoubleByte = 1;
    return 128;
  }
  uint8_t answer;
  if (glyphMode == 0)
    answer = 32;
  else if (glyphMode == 1 || glyphMode == 2)
    answer = 48;
  else
    return 4;
  const void* list = nullptr;
  const GDeviceFontDescription* match = SearchDeviceFonts(*d, font, &list);
  if (!match) return answer;
  if (out) *out = match;
  // The description's code value stands for the list's code (its table
  // code); an encoding lookup gives the description's native symbol set.
  if (code && codeKind == 0 && match->GetTableCode() != 0) *code = match->GetTableCode();
  if (code && codeKind == 1) *code = static_cast<uint16_t>(match->GetNativeSymbolSet());
  return 8;
}

// Gives the same answers as SelectDeviceFont, written in hex, but from a request without a font.
// Unlike that method it does not set fDoubleByte.
uint32_t GPostScript::QueryResidentFont(const GFontDescription& request, int32_t mode,
                                        int32_t value, const uint16_t** coverage, int32_t, uint16_t,
                                        const GDeviceFontDescription** resident) {
  if (coverage) *coverage = nullptr;
  if (resident) *resident = nullptr;
  if (request.vertical && (mode == 1 || mode == 2)) return 0x80;
  if (request.encoding >= 17 && request.encoding <= 23) return 0x80;
  uint32_t answer;
  if (mode == 0)
    answer = 0x20;
  else if (mode == 1 || mode == 2)
    answer = 0x30;
  else
    return 4;
  const GDeviceFontDescription* match = SearchDeviceFonts(request, nullptr, nullptr);
  if (!match) return answer;
  if (resident) *resident = match;
  // Coverage is filled in only on a resident match with value 0; in other cases the pointer stays
  // null.
  if (coverage && value == 0) *coverage = SymbolSetCoverage(request.encoding);
  return 8;
}

// ---- Download-face command

uint16_t GPostScript::DownloadFace(GDownloadFace* command) {
  // Tries Type 42 first for an outline font, then falls through to a Type 3 font with 256 glyph
  // images in block 0. Without a font or a download list nothing is sent, and the command still
  // ends through Done.
  GFont* font = command ? command->GetFont() : nullptr;
  if (!font || !fDownloadList) return Done();
  const int32_t e = font->GetEncoding();
  GDownloadedFontRef* record = font->GetDownloadedFont();
  // A record that is no longer fresh is treated as absent, so a new one with a new slot is made
  // below.
  if (record && !record->IsFresh()) record = nullptr;
  const uint32_t kind = font->GetFontKind();
  if ((kind & kOutlineKind) && !fForceBitmap) {
    if (!record) {
      // The setting is 8 just for this call, so that CreateDownloadRecord picks Type 42; the
      // user's setting is put back right after.
      const int32_t setting = fTrueTypeDownload;
      fTrueTypeDownload = 8;
      record = CreateDownloadRecord(*font, RecordEncoding(e), e);
      fTrueTypeDownload = setting;
    }
    AllocateGlyphBitmap();
    if (record->IsPermanent() == GDownloadedFont::kType42) {
      if (CanDownloadType42(*font)) {
        DownloadType42Block(*font, *record, 0, 1);
        return Done();
      }
      // Without a usable character map or glyph locations the font goes
      // as bitmaps.
      record->SetPermanent(GDownloadedFont::kBitmap);
    }
    // A record kept as kOutline sends nothing here; only bitmap records go on to the image code.
    if (record->IsPermanent() != GDownloadedFont::kBitmap) return Done();
  } else if (!record) {
    record = CreateDownloadRecord(*font, e, e);
  }
  AllocateGlyphBitmap();
  const int32_t slot = PSParseFontNumber(*record->GetName());
  uint32_t n = 0;
  // The procset goes out once per document and before the first line that uses its operators.
  if (fDocumentFlags[kType3Procset] == 0 && fPassThroughMode == 0) {
    n += WriteType3Procset(*fLib);
    fDocumentFlags[kType3Procset] = 1;
  }
  if (!IsBlockDefined(slot, 0)) {
    MarkBlockDefined(slot, 0);
    const int16_t em = font->GetEmHeight();
    // With slot 4 and an em height of 50 this is "4 0 50 50 DefineNewFont /F004000 /DDL004000
    // t3mF".
    std::string line = Format("%ld 0 %ld %ld DefineNewFont /F%03ld000 /DDL%03ld000 t3mF \r\n\r\n",
                              slot, em, em, slot, slot);
    fLib->WriteText(line);
    n += static_cast<uint32_t>(line.size());
    record->AddBytes(n);
    record->AddBytes(2 * n);
    StampUse(*record);
  }
  // The glyph limit of the record, read unsigned: a new record (-1) has room.
  if (static_cast<uint16_t>(record->GetDeviceFontId()) <
      static_cast<uint32_t>(record->GetGlyphCount()) + 256)
    record->Release();
  for (uint32_t i = 0; i < 256; ++i) {
    // For encoding 16 the glyph is asked for by its Unicode value, while the printer still knows
    // it by the byte i; for other encodings both are i.
    const uint32_t glyph = e == 16 ? psfont::Cp1252ToUnicode(static_cast<uint8_t>(i)) : i;
    record->AddGlyphCount(1);
    uint32_t bytes = 0;
    WriteGlyphImage(*font, slot, static_cast<uint16_t>(i), glyph, e, 0, "AddImgStd", &bytes);
    record->AddBytes(bytes);
  }
  return Done();
}

// ---- Type 42

GPostScript::FontData* GPostScript::TablesOf(GFont& font) {
  // Tables are read once for each pair of font implementation and id. A font without an
  // implementation is read again on each call, and storing the new data frees the old, so a
  // pointer from an earlier call must not be kept across another one.
  const GFontImp* imp = font.GetImp();
  const uint32_t id = imp ? imp->GetFontId() : 0;
  std::shared_ptr<FontData>& cached = fFontData[{imp, id}];
  if (cached && imp) return cached.get();
  auto data = std::make_shared<FontData>();
  data->imp = imp;
  data->fontId = id;
  data->cmap = Table(font, GTTFontReader::kCmap);
  data->head = Table(font, GTTFontReader::kHead);
  data->loca = Table(font, GTTFontReader::kLoca);
  data->maxp = Table(font, GTTFontReader::kMaxp);
  data->glyf = Table(font, GTTFontReader::kGlyf);
  data->locations = psfont::Locations(data->head, data->maxp, data->loca);
  data->map = psfont::CharMap(data->cmap);
  data->chunks = psfont::BuildChunks(data->locations);
  // A glyf table that fits in one string becomes a single chunk from 0 to its full size.
  // WriteType42Sfnts uses the same limit to choose its layout, and the two tests must agree or
  // chunk numbers and array elements would drift apart.
  if (data->glyf.size() <= psfont::kStringLimit - 1)
    data->chunks.assign(1, psfont::Chunk{static_cast<uint32_t>(data->glyf.size()), 0,
                                         static_cast<uint32_t>(data->glyf.size())});
  // Must come after the tables are loaded, since PSSfntHeader reads them from data. The count is
  // the array index of the first glyph string.
  if (data->IsUsable())
    data->headerStrings =
        static_cast<uint32_t>(psfont::SplitSfntHeader(PSSfntHeader(font, *data)).size());
  cached = std::move(data);
  return cached.get();
}

int32_t GPostScript::CanDownloadType42(GFont& font) { return TablesOf(font)->IsUsable() ? 1 : 0; }

namespace {
// Without a converter the code is returned unchanged.
uint16_t FromCodePage(uint16_t code, void* user) {
  GCodePageConverterList* converter = GetCodePageConverter();
  return converter ? converter->ToUnicode(code, *static_cast<int32_t*>(user)) : code;
}
}  // namespace

// Fills the table for one block of 256 codes. A whole-face download goes by the font's encoding, a
// text download by that of the text; 16 means the codes are Unicode already.
int32_t GPostScript::BuildType42GlyphTable(GFont& font, int32_t block, psfont::GlyphTable* table,
                                           int32_t whole, int32_t textEncoding) {
  FontData* data = TablesOf(font);
  int32_t encoding = font.GetEncoding();
  psfont::BlockCodes codes;
  codes.whole = whole;
  codes.unicodeText = (whole ? encoding : textEncoding) == 16 ? 1 : 0;
  codes.toUnicode = &FromCodePage;
  // Points at a local variable, so codes must not outlive this call.
  codes.user = &encoding;
  return psfont::BuildGlyphTable(data->map, data->locations, block, codes, table) ? 1 : 0;
}

// Defines one block as a Type 42 font, once. With whole set the glyph data goes along; otherwise
// empty strings are reserved, which SendType42Glyph fills later.
void GPostScript::DownloadType42Block(GFont& font, GDownloadedFontRef& record, int32_t block,
                                      int32_t whole) {
  if (fDocumentFlags[kType42Procset] == 0 && (whole == 0 || fPassThroughMode == 0)) {
    WriteType42Procset(*fLib);
    fDocumentFlags[kType42Procset] = 1;
  }
  const int32_t slot = PSParseFontNumber(*record.GetName());
  if (IsBlockDefined(slot, block)) return;
  psfont::GlyphTable table;
  // The table is built before the block is marked, so a block that fails here stays undefined and
  // is tried again at the next use.
  if (!BuildType42GlyphTable(font, block, &table, whole, font.GetEncoding())) return;
  MarkBlockDefined(slot, block);
  WriteType42Sfnts(font, record, slot, block, whole);
  fLib->WriteText(Format("%ld %ld initFont\r\n", slot, block));
  fLib->WriteText("25 dict begin\r\n/FontName t42newfontname def\r\n");
  long count = 0;
  // This count goes to the printer ahead of the entries, so it must skip glyph 0 just as the loop
  // below does.
  for (const auto& e : table) count += e.glyph != 0;
  fLib->WriteText(Format("t42CSB %ld t42BBC\r\n", count));
  long onLine = 0;
  for (size_t i = 0; i < table.size(); ++i) {
    if (table[i].glyph == 0) continue;
    // Entry 65 with glyph 36 is written as "/G65 36 ", ten entries a line.
    fLib->WriteText(Format("/G%ld %ld ", static_cast<long>(i), table[i].glyph));
    if (++onLine == 10) {
      fLib->WriteText("\r\n");
      onLine = 0;
    }
  }
  if (onLine) fLib->WriteText("\r\n");
  fLib->WriteText("t42EBC\r\nType42Encoding\r\n");
  // Refers to the array by the name that WriteType42Sfnts gave it, which is why that call comes
  // first.
  fLib->WriteText(Format("Type42DictBegin fontstring%03ld%03ld def\r\n", slot, block));
  fLib->WriteText("currentdict dup\r\n/FontName get exch definefont pop end\r\n");
  fLib->WriteText(Format("/F%03ld%03ld t42newfontname t42mF\r\n", slot, block));
  StampUse(record);
}

// Writes the array of hex strings: the header strings, then the glyph data. Whole downloads carry
// the bytes; others get strings of the right size but no content.
void GPostScript::WriteType42Sfnts(GFont& font, GDownloadedFontRef& record, int32_t slot,
                                   int32_t block, int32_t whole) {
  FontData& data = *TablesOf(font);
  const uint32_t glyfLength = static_cast<uint32_t>(data.glyf.size());
  const std::string header = PSSfntHeader(font, data);
  // The glyf length is rounded up to a multiple of four: 1001 bytes count as 1004.
  const uint32_t estimate = static_cast<uint32_t>(header.size()) + ((glyfLength + 3) & ~3u);
  FreeFontMemory(estimate, record.GetRecord());

  fLib->WriteText(Format("/fontstring%03ld%03ld [<", slot, block));
  fLib->WriteText("\r\n");
  const std::vector<uint32_t> pieces = psfont::SplitSfntHeader(header);
  uint32_t start = 0;
  // The pieces are end offsets: 100 and 250 give one string of 100 bytes and one of 150.
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i) fLib->WriteText(">\r\n<\r\n");
    fLib->WriteHexRun(reinterpret_cast<const uint8_t*>(header.data()) + start, pieces[i] - start);
    start = pieces[i];
  }
  // The glyph strings follow the header's strings in the array.
  const auto* glyf = reinterpret_cast<const uint8_t*>(data.glyf.data());
  // Writes bytes from "from" up to but not including "to". With a table of 1000 bytes, 950 to 1100
  // gives 50 real bytes and 100 zeros, sent as 64 and 36.
  auto writeBytes = [&](uint32_t from, uint32_t to) {
    // Bytes that loca places beyond the table are zeros.
    const uint32_t real = std::min<uint32_t>(to, glyfLength);
    if (from < real) fLib->WriteHexRun(glyf + from, real - from);
    static const uint8_t kZeros[64] = {};
    for (uint32_t at = std::max(from, real); at < to; at += 64)
      fLib->WriteHexRun(kZeros, std::min<uint32_t>(64, to - at));
  };
  if (glyfLength > psfont::kStringLimit - 1) {
    if (whole) {
      fLib->WriteText(">\r\n");
      for (const psfont::Chunk& c : data.chunks) {
        fLib->WriteText("<\r\n");
        writeBytes(c.start, c.end);
        fLib->WriteText(">\r\n");
      }
      fLib->WriteText(" ] def\r\n\r\n");
    } else {
      fLib->WriteText("> ");
      // One string is reserved for each chunk, in order, because SendType42Glyph finds its string
      // by the chunk's number.
      for (const psfont::Chunk& c : data.chunks) fLib->WriteText(Format("%ld string ", c.size));
      fLib->WriteText("] def");
      fLib->WriteText("\r\n\r\n");
    }
  } else {
    if (whole) {
      fLib->WriteText(">\r\n<\r\n");
      writeBytes(0, glyfLength);
      fLib->WriteText("> ] def\r\n\r\n");
    } else {
      fLib->WriteText(Format("> %ld string] def", static_cast<long>(glyfLength)));
      fLib->WriteText("\r\n\r\n");
    }
  }
  record.AddBytes(estimate);
}

// Patches one glyph into the reserved strings of a defined block. A glyph that is empty, unknown
// or runs past the glyf table is left out.
void GPostScript::SendType42Glyph(FontData& data, int32_t slot, int32_t block, uint16_t glyph) {
  uint32_t offset, length;
  if (!data.locations.Get(glyph, &offset, &length) || length == 0 ||
      uint64_t{offset} + length > data.glyf.size())
    return;
  // Chunk numbers start at 1, and 0 means that none holds the glyph. With 2 header strings, chunk
  // 3 is element 4; offset 5200 in a chunk that starts at 5000 goes to position 200.
  const uint32_t k = psfont::FindChunk(data.chunks, offset, length);
  if (k == 0) return;
  const uint32_t element = data.headerStrings + k - 1;
  const long position = static_cast<long>(offset - data.chunks[k - 1].start);
  fLib->WriteText(Format("\r\n fontstring%03ld%03ld %ld get<\r\n", slot, block, element));
  std::string hex;
  AppendHex(hex, reinterpret_cast<const uint8_t*>(data.glyf.data()) + offset, length);
  fLib->WriteText(hex);
  fLib->WriteText(Format("> %ld exch putinterval \r\n", position));
}

// Sends the characters of a text that the record lacks. The first pass ends the work early when
// nothing is missing.
void GPostScript::DownloadType42Glyphs(GFont& font, GDownloadedFontRef& record,
                                       const GTextString& text) {
  const uint32_t n = text.GetLength();
  bool missing = false;
  for (uint32_t i = 0; i < n && !missing; ++i) missing = !record.HasGlyph(text.CharAt(i));
  if (!missing) return;
  const int32_t slot = PSParseFontNumber(*record.GetName());
  const int32_t encoding = text.GetEncoding();
  psfont::GlyphTable table;
  int32_t current = -1;
  for (uint32_t i = 0; i < n; ++i) {
    const uint16_t g = text.CharAt(i);
    if (record.HasGlyph(g)) continue;
    const int32_t high = g >> 8;
    if (high != current) {
      current = high;
      // A failed build clears the table, so entries of the previous block are not taken for this
      // one.
      if (!BuildType42GlyphTable(font, current, &table, 0, encoding)) table = {};
    }
    // Called for each missing character, but returns early once the block is defined. Code 0x0141
    // belongs to block 1, entry 65.
    DownloadType42Block(font, record, current, 0);
    record.AddGlyphCount(1);
    const psfont::GlyphEntry* entry = nullptr;
    // Encoding 1 texts hold glyph numbers, so the table is searched by glyph. For other encodings
    // the low byte is the index, and the stored code must equal the full character.
    if (encoding == 1) {
      for (const auto& e : table)
        if (e.glyph == g) entry = &e;
    } else if (table[g & 0xFF].glyph != 0 && table[g & 0xFF].code == g) {
      entry = &table[g & 0xFF];
    }
    // A glyph the font cannot give stays unsent (the printer shows
    // .notdef) and is not asked for again.
    record.AddGlyph(g);
    if (!entry) continue;
    FontData& data = *TablesOf(font);
    SendType42Glyph(data, slot, current, entry->glyph);
    // A composite glyph draws its parts by glyph number, so their data must be in the same block's
    // strings even if the text never uses them.
    for (uint16_t component : psfont::CompositeComponents(data.glyf, data.locations, entry->glyph))
      SendType42Glyph(data, slot, current, component);
  }
}

// Builds the sfnt header with the tables in this fixed order, leaving out those the font lacks.
// The head, maxp and loca tables come from the cached data, so the header agrees with the
// locations used for the glyphs.
std::string PSSfntHeader(GFont& font, const GPostScript::FontData& data) {
  struct Wanted {
    const char* tag;
    uint32_t position;
  };
  static constexpr Wanted kOrder[] = {
      {"cvt ", GTTFontReader::kCvt},  {"fpgm", GTTFontReader::kFpgm},
      {"head", GTTFontReader::kHead}, {"hhea", GTTFontReader::kHhea},
      {"hmtx", GTTFontReader::kHmtx}, {"maxp", GTTFontReader::kMaxp},
      {"prep", GTTFontReader::kPrep}, {"loca", GTTFontReader::kLoca},
      {"vmtx", GTTFontReader::kVmtx}, {"vhea", GTTFontReader::kVhea}};
  std::vector<std::string> bytes;
  std::vector<psfont::SfntTable> tables;
  // Without this a growing vector would move the strings, and what tables holds of them could turn
  // stale.
  bytes.reserve(std::size(kOrder));
  for (const Wanted& w : kOrder) {
    bytes.push_back(w.position == GTTFontReader::kHead   ? data.head
                    : w.position == GTTFontReader::kMaxp ? data.maxp
                    : w.position == GTTFontReader::kLoca ? data.loca
                                                         : Table(font, w.position));
    if (bytes.back().empty()) continue;
    psfont::SfntTable t{};
    // Five characters, so the closing zero of the tag is copied too.
    std::copy(w.tag, w.tag + 5, t.tag);
    t.data = bytes.back();
    tables.push_back(t);
  }
  const uint32_t glyfLength = static_cast<uint32_t>(data.glyf.size());
  // The glyf table enters by length and checksum alone; its bytes are written separately by
  // WriteType42Sfnts.
  return psfont::BuildSfntHeader(
      tables, glyfLength,
      psfont::TableChecksum(reinterpret_cast<const uint8_t*>(data.glyf.data()), glyfLength));
}
