// The PostScript device's text: how a text's font reaches the printer
// (resident and re-encoded, or downloaded), the font selection and the
// characters at their advances.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "framework/object/os/unicode.h"
#include "framework/pdl/downloadedfontlist.h"
#include "framework/pdl/postscript/device/postscript.h"
#include "framework/pdl/postscript/device/psfontdata.h"
#include "framework/pdl/postscript/psencodings.h"
#include "framework/pipeline/text/devicefontlist.h"
#include "framework/pipeline/text/font.h"
#include "framework/pipeline/text/textgraphic.h"
#include "framework/pipeline/text/textstring.h"

namespace {
constexpr uint32_t kNoResidentFlag = 1;  // font flags bit 0
// Given to WriteDF as the shear when italic was asked for and the font itself is upright.
constexpr double kItalicShear = 0.3162;
// A share of the em height, cut to a whole number in DrawTextRun: an em of 100 gives 2.99 and so
// 2, an em of 30 gives 0.897 and so 0.
constexpr double kBoldFactor = 0.029909;

bool IsDoubleByteSet(int32_t v) { return v >= 17 && v <= 23; }

bool IsSingleByteCodePage(int32_t type) {
  return (type >= 4 && type <= 9) || type == 12 || type == 14 || type == 15;
}

// Keeps the low eight bits of each code, so the caller must have brought the codes down to 0 to
// 255 first. An empty list still gets a one-byte buffer, and the buffer's ownership passes through
// the value array to the text.
std::unique_ptr<GTextString> OneByteText(const std::vector<uint16_t>& codes, int32_t encoding) {
  auto bytes = std::make_unique<uint8_t[]>(codes.size() ? codes.size() : 1);
  for (size_t i = 0; i < codes.size(); ++i) bytes[i] = static_cast<uint8_t>(codes[i]);
  auto values =
      std::make_unique<GValueArray>(std::move(bytes), static_cast<uint32_t>(codes.size()), 1);
  return std::make_unique<GTextString>(std::move(values), static_cast<uint16_t>(codes.size()), 1,
                                       encoding);
}
}  // namespace

// Answers null when the font is flagged against resident use, has no description or matches no
// printer face. DrawTextString then goes on to make a download record.
GDownloadedFontRef* GPostScript::FindResidentFont(GFont& font) {
  if (font.GetFlags() & kNoResidentFlag) return nullptr;
  const GFontDescription* d = font.GetDescription();
  if (!d) return nullptr;
  const GDeviceFontDescription* face = SearchDeviceFonts(*d, &font, nullptr);
  if (!face) return nullptr;
  auto record = std::make_unique<GPSDownloadedFontRef>(this);
  record->SetPermanent(GDownloadedFont::kResident);
  // The record keeps the address of the face as an integer, and DrawTextString casts it back, so
  // the face must live as long as the record.
  record->SetValue1(reinterpret_cast<intptr_t>(face));
  const uint32_t first = font.GetFirstChar(), last = font.GetLastChar();
  // Counts the 256-code pages that the range touches. Characters 32 to 255 lie in one page, while
  // 32 to 65535 touch 256. A range whose last lies below its first counts as one page.
  const uint32_t pages = last >= first ? (last >> 8) - (first >> 8) + 1 : 1;
  // One more unit is charged once the range holds 256 characters or more: 32 to 255 is charged
  // 1,024 bytes, 32 to 65535 is charged 257 x 1,024.
  const uint32_t wide = last >= first && last - first + 1 >= 256 ? 1 : 0;
  record->AddBytes((pages + wide) * 1024);
  return AddRecord(font, std::move(record));
}

// Finds one code page of the face that can carry the whole text, since a run is drawn with a
// single encoding. Null means there is none, and the caller then draws nothing.
std::unique_ptr<GTextString> GPostScript::ConvertToSingleByte(const GTextString& text,
                                                              const GDeviceFontDescription& face) {
  const int32_t type = text.GetEncoding();
  const uint32_t n = text.GetLength();
  std::vector<uint16_t> codes(n);
  // For these types the low byte already is the character code, so 0x0141 becomes 0x41 and the
  // encoding type is kept.
  if (type == 3 || (type >= 53 && type <= 55)) {
    for (uint32_t i = 0; i < n; ++i) codes[i] = text.CharAt(i) & 0xFF;
    return OneByteText(codes, type);
  }
  if (type != 16) return nullptr;
  GCodePageConverterList* converter = GetCodePageConverter();
  const std::vector<uint32_t>& sets = face.GetSymbolSets();
  if (sets.empty() || !converter) return nullptr;
  // The search starts at the encoding in force, which spares writing another mapping when that one
  // fits. It wraps round the list: with sets 4 and 5 and 5 in force, the order is 5, then 4. If
  // the current encoding is not in the list, it starts at the front.
  size_t first = 0;
  for (size_t i = 0; i < sets.size(); ++i)
    if (static_cast<int32_t>(sets[i]) == fCurrentEncoding) first = i;
  for (size_t k = 0; k < sets.size(); ++k) {
    const int32_t set = static_cast<int32_t>(sets[(first + k) % sets.size()]);
    if (!IsSingleByteCodePage(set)) continue;
    bool all = true;
    for (uint32_t i = 0; i < n && all; ++i) {
      const uint16_t c = text.CharAt(i);
      if (c < 128) {
        codes[i] = c;
        continue;
      }
      const uint16_t out = converter->FromUnicode(c, set);
      // A result outside 128 to 255, such as 0, means that this set lacks the character. The loop
      // then ends early, and the half-filled codes do no harm because the next set fills them
      // again from the start.
      all = out >= 128 && out <= 255;
      codes[i] = out;
    }
    if (all) return OneByteText(codes, set);
  }
  return nullptr;
}

void GPostScript::SelectFont(GFont& font, int32_t kind, int32_t slot,
                             const GDeviceFontDescription* face, int32_t encodingType,
                             int32_t codeSize, int32_t subFont) {
  std::string name;
  if (face) {
    // A resident face is named by its device name and a three-digit vector number, as in
    // Times-Roman001. A downloaded font is named by its slot and sub-font instead.
    char suffix[8];
    std::snprintf(suffix, sizeof suffix, "%03d", PSEncodingForType(encodingType).vector);
    std::string text(face->GetDeviceName().data(), face->GetDeviceName().length());
    PSAppendString(name, text + suffix);
  } else {
    name = PSFontName(slot, subFont);
  }
  TextState s;
  s.name = name;
  s.size = font.GetEmHeight();
  s.codeSize = static_cast<int16_t>(codeSize);
  s.symbolSet = static_cast<int16_t>(PSEncodingForType(encodingType).symbolSet);
  double shear = 0.0, angle = 0.0;
  // Bitmap fonts keep the default scales and get neither angle nor shear.
  if (kind != GDownloadedFont::kBitmap) {
    s.scaleX = font.GetScale1();
    s.scaleY = font.GetScale2();
    const GFontRequest* request = font.GetRequest();
    const uint32_t requestKind = request ? request->requestValue2 : 0;
    GAngle second;
    font.GetSecondAngle(&second);
    angle = (kind == GDownloadedFont::kOutline && requestKind == 2) ? 0.0 : second.GetDegrees();
    // The slant is added when italic was requested and the font is not italic already. Request
    // kind 4 is left out.
    if (font.IsItalic() == 0 && font.GetRequestedItalic() != 0 && requestKind != 4)
      shear = kItalicShear;
  }
  // The remembered state holds the angle cut to whole degrees and the shear as a flag, while
  // WriteDF below receives both in full.
  s.angle = static_cast<uint32_t>(angle);
  s.shear = shear != 0.0 ? 1 : 0;
  fText = s;
  fLib->WriteDF(name, s.size, shear, 0.0, s.scaleX, s.scaleY, angle);
}

void GPostScript::DrawTextRun(GFont& font, int32_t kind, int32_t slot,
                              const GDeviceFontDescription* face, int32_t encodingType,
                              GShortPoint origin, const GTextString& text,
                              const GTextEscapements* advances) {
  uint16_t bold = 0;
  // Bold is imitated when a weight of 600 or more was asked for and the font is lighter than that
  // request. It applies to outline and Type 42 downloads; resident and bitmap fonts pass 0.
  if (font.GetWeight() < font.GetRequestedWeight() && font.GetRequestedWeight() >= 600 &&
      (kind == GDownloadedFont::kOutline || kind == GDownloadedFont::kType42))
    bold = static_cast<uint16_t>(static_cast<int32_t>(font.GetEmHeight() * kBoldFactor));
  fLib->WriteText("BRUSH_TYPE psisfill pop\r\n");
  const uint32_t n = text.GetLength();
  std::vector<int16_t> xs(n), ys(n);
  const bool hasX = advances && advances->GetXArray();
  const bool hasY = advances && advances->GetYArray();
  for (uint32_t i = 0; i < n; ++i) {
    xs[i] = hasX ? advances->GetX(i) : 0;
    ys[i] = hasY ? advances->GetY(i) : 0;
  }
  std::vector<uint16_t> codes(n);
  for (uint32_t i = 0; i < n; ++i) codes[i] = text.CharAt(i);
  if (text.GetCharSize() != 2) {
    fLib->MoveOrLine(origin.x, origin.y);
    SelectFont(font, kind, slot, face, encodingType, 1, 0);
    fLib->ShowText(codes.data(), n, hasX ? xs.data() : nullptr, hasY ? ys.data() : nullptr, 1,
                   bold);
    return;
  }
  // Two-byte codes: one pass per high byte (sub-font), each from its first
  // character's position; a left-out character's advance goes to the last
  // character taken, so that every position stays exact.
  std::vector<bool> done(256, false);
  // The start of each character is worked out once from the full list of advances, so a later pass
  // can begin at its own first character without relying on where the previous pass ended.
  std::vector<int32_t> px(n), py(n);
  int32_t x = origin.x, y = origin.y;
  for (uint32_t i = 0; i < n; ++i) {
    px[i] = x;
    py[i] = y;
    x += xs[i];
    y += ys[i];
  }
  uint32_t start = 0;
  while (start < n) {
    const uint8_t high = static_cast<uint8_t>(codes[start] >> 8);
    std::vector<uint16_t> passCodes;
    std::vector<int16_t> passX, passY;
    uint32_t next = n;
    for (uint32_t i = start; i < n; ++i) {
      const uint8_t h = static_cast<uint8_t>(codes[i] >> 8);
      if (h == high) {
        passCodes.push_back(codes[i] & 0xFF);
        passX.push_back(xs[i]);
        passY.push_back(ys[i]);
      } else {
        // With codes 0x0141, 0x0242, 0x0143 and advances 30, 40, 50, the first pass takes
        // characters one and three with advances 70 and 50. The second starts 30 to the right and
        // takes the middle one with 90.
        if (!passX.empty()) {
          passX.back() = static_cast<int16_t>(passX.back() + xs[i]);
          passY.back() = static_cast<int16_t>(passY.back() + ys[i]);
        }
        // Remembers the first character whose high byte has had no pass yet. No character with
        // that high byte lies before it, so one pass for each high byte covers the text, and next
        // stays n when none is left.
        if (next == n && !done[h]) next = i;
      }
    }
    done[high] = true;
    fLib->MoveOrLine(static_cast<int16_t>(px[start]), static_cast<int16_t>(py[start]));
    SelectFont(font, kind, slot, face, encodingType, 2, high);
    // The low bytes go to a sub-font of 256 codes, one byte each.
    fLib->ShowText(passCodes.data(), static_cast<uint32_t>(passCodes.size()),
                   hasX ? passX.data() : nullptr, hasY ? passY.data() : nullptr, 1, bold);
    start = next;
  }
}

// Looks for the font's record in a fixed order: the one kept on the font, the download list, a
// resident face, and last a new download record. The record's kind then decides how glyphs are
// sent and which codes are drawn.
uint16_t GPostScript::DrawTextString(GTextStringGraphic* graphic) {
  GFont* font = graphic ? graphic->GetFont() : nullptr;
  GTextString* text = graphic ? graphic->GetText() : nullptr;
  if (!font || !text || text->GetLength() == 0 || !fDownloadList) return Done();
  if (!IsInPath()) fLib->NewPath();
  const int32_t encoding = text->GetEncoding();
  GDownloadedFontRef* record = font->GetDownloadedFont();
  // A record that is no longer fresh is taken off the font, so the search below starts over and
  // the font can be sent again.
  if (record && !record->IsFresh()) {
    font->TakeDownloadedFont();
    record = nullptr;
  }
  if (!record) {
    record = fDownloadList->Find(*font);
    if (!record && encoding != 1) record = FindResidentFont(*font);
    if (!record) {
      // Text of encoding 1 and of 16 to 23 shares a record encoding of 2. The differing value
      // makes the bitmap and outline branch re-code such text further down.
      const int32_t recordEncoding =
          encoding == 1 || (encoding >= 16 && encoding <= 23) ? 2 : encoding;
      record = CreateDownloadRecord(*font, recordEncoding, encoding);
      const GFontDescription* d = font->GetDescription();
      const GFontRequest* r = font->GetRequest();
      if ((d && IsDoubleByteSet(d->encoding)) ||
          (r && IsDoubleByteSet(static_cast<int32_t>(r->requestValue1))))
        fDoubleByte = 1;
    }
  }
  if (!record) return Done();
  const int32_t slot = PSParseFontNumber(*record->GetName());
  const GShortPoint origin = graphic->GetOrigin();
  const GTextEscapements* advances = graphic->GetEscapements();
  int32_t kind = record->IsPermanent();
  if (kind == GDownloadedFont::kType42) {
    // The table of defined blocks has to exist before the glyph downloads mark blocks in it.
    AllocateGlyphBitmap();
    if (CanDownloadType42(*font)) {
      DownloadType42Glyphs(*font, *record, *text);
      DrawTextRun(*font, kind, slot, nullptr, encoding, origin, *text, advances);
      StampUse(*record);
      return Done();
    }
    // No usable character map or glyph locations: the font goes as bitmaps.
    record->SetPermanent(GDownloadedFont::kBitmap);
    kind = GDownloadedFont::kBitmap;
  }
  if (kind == GDownloadedFont::kBitmap || kind == GDownloadedFont::kOutline) {
    AllocateGlyphBitmap();
    std::unique_ptr<GTextString> recoded;
    // The downloaders get both forms, the original text and the codes in the record's encoding.
    // The run is drawn with the codes, because those are what the glyphs were defined under.
    if (record->GetValue3() != encoding)
      recoded = std::make_unique<GTextString>(*text, record->GetValue3(), GetCharCodeMap());
    const GTextString& codes = recoded ? *recoded : *text;
    if (kind == GDownloadedFont::kOutline)
      DownloadType1Glyphs(*font, *record, *text, codes);
    else
      DownloadType3Glyphs(*font, *record, *text, codes);
    DrawTextRun(*font, kind, slot, nullptr, encoding, origin, codes, advances);
    StampUse(*record);
    return Done();
  }
  if (kind != GDownloadedFont::kResident) return Done();
  const auto* face = reinterpret_cast<const GDeviceFontDescription*>(record->GetValue1());
  if (!face) return Done();
  int32_t type = encoding;
  const int32_t native = face->GetNativeSymbolSet();
  // Text of type 3 takes on the face's own symbol set when that is one of 53 to 55, so that the
  // mapping written matches the face.
  if (type == 3 && native >= 53 && native <= 55) type = native;
  if (text->GetCharSize() != 2) {
    // The mapping is written when the encoding changes, not for each text. The new value has to be
    // remembered, or the next text would write it again.
    if (type != fCurrentEncoding) {
      fCurrentEncoding = type;
      WriteMapping(*fLib, type, fOutputMode == kDeviceDrawing, fSentMappings);
    }
    DrawTextRun(*font, kind, slot, face, type, origin, *text, advances);
    return Done();
  }
  // Two-byte text cannot go to a resident face as it stands. The converted text brings its own
  // encoding, which may differ from the one in force.
  std::unique_ptr<GTextString> single = ConvertToSingleByte(*text, *face);
  if (!single) return Done();  // no symbol set of the face carries the text
  const int32_t converted = single->GetEncoding();
  if (converted != fCurrentEncoding) {
    fCurrentEncoding = converted;
    WriteMapping(*fLib, converted, fOutputMode == kDeviceDrawing, fSentMappings);
  }
  DrawTextRun(*font, kind, slot, face, converted, origin, *single, advances);
  return Done();
}
