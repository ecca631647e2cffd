// The PCL XL device's text: fonts found on the printer or downloaded, their
// selection through the remembered text state, and the text itself.
#include <cstdio>
#include <cstring>
#include <memory>

#include "framework/object/paper/mediapool.h"
#include "framework/object/persist/composite.h"
#include "framework/pdl/pclxl/saltor.h"
#include "framework/pdl/pclxl/xldownloadedfont.h"
#include "framework/pdl/pclxl/xlencoders.h"
#include "framework/pipeline/text/devicefontlist.h"
#include "framework/pipeline/text/font.h"
#include "framework/pipeline/text/scaledfont.h"
#include "framework/pipeline/text/textgraphic.h"
#include "framework/pipeline/text/textstring.h"

namespace {

// Bold strength written when the face at hand is lighter than the requested weight; a face that is
// heavy enough gets 0.
constexpr float kSimulatedBold = 0.015f;
constexpr float kSimulatedItalic = 0.31623f;
// Stands in for a size of zero or less when a font is selected by name, so the size written is
// positive.
constexpr float kSmallestSize = 0.000001f;
constexpr uint32_t kScaledText = 0x10000;  // font request flag: the page scale applies

bool SymbolSetsHold(const GDeviceFontDescription& d, uint32_t encoding) {
  for (uint32_t s : d.GetSymbolSets())
    if (s == encoding) return true;
  return false;
}

// Compares the length before the bytes, so a prefix is no match. Case counts, and a zero byte
// inside a name is compared like the others.
bool SameBytes(const RWCString& a, const RWCString& b) {
  return a.length() == b.length() && std::memcmp(a.data(), b.data(), a.length()) == 0;
}

float SecondAngleOf(GFont* font) {
  GAngle a;
  font->GetSecondAngle(&a);
  return a.GetDegrees();
}

// Replaces the first occurrence only and returns the text unchanged when there is none, so a font
// name without a placeholder passes through intact.
std::string ReplaceFirst(std::string text, const char* what, const std::string& with) {
  const size_t at = text.find(what);
  if (at != std::string::npos) text.replace(at, std::strlen(what), with);
  return text;
}

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

}  // namespace

// Encoding 1 and the range 16 to 23 are downloaded under encoding 2; the others keep their own.
// DrawTextString hands CreateDownload both values, and later converts the text if the record's
// encoding differs from the text's.
int32_t GSaltor::GetDownloadEncoding(int32_t encoding) {
  return encoding == 1 || (encoding >= 16 && encoding <= 23) ? 2 : encoding;
}

// The value is the set's number times 32 plus the letter's place in the alphabet: 19U is 19 * 32 +
// 21 = 629, and 579L is 579 * 32 + 12 = 18540. An encoding without an entry gives 0. A new entry
// must follow the same sum.
uint16_t GSaltor::GetSymbolSet(int32_t encoding) {
  switch (encoding) {
    case 1:
      return 1;  // 0A
    case 2:
      return 2;  // 0B
    case 3:
      return 621;  // 19M
    case 4:
      return 629;  // 19U
    case 5:
      return 293;  // 9E
    case 6:
      return 180;  // 5T
    case 7:
      return 295;  // 9G
    case 8:
      return 296;  // 9H
    case 9:
      return 310;  // 9V
    case 12:
      return 620;  // 19L
    case 14:
      return 306;  // 9R
    case 15:
      return 628;  // 19T
    case 16:
      return 590;  // 18N
    case 17:
      return 619;  // 19K
    case 18:
      return 579;  // 18C
    case 19:
      return 643;  // 20C
    case 20:
    case 21:
      return 616;  // 19H
    case 22:
      return 584;  // 18H
    case 23:
      return 596;  // 18T
    case 53:
      return 18540;  // 579L
    case 54:
      return 18604;  // 581L
    case 55:
      return 460;  // 14L
    default:
      return 0;
  }
}

// Weight, slant, encoding and face name must agree exactly. A scalable font then fits at any size,
// while a fixed one also needs the same size and both scales at 1, since SelectResidentFont passes
// no scaling on for it.
int32_t GSaltor::MatchDeviceFont(const GDeviceFontDescription& d, const GFontDescription& s) {
  if (d.GetWeight() != s.weight || (d.IsItalic() != 0) != (s.italic != 0)) return 0;
  if (!SymbolSetsHold(d, static_cast<uint32_t>(s.encoding))) return 0;
  if (!SameBytes(d.GetTypeface(), s.faceName)) return 0;
  if (d.IsScalable() == 1) return 1;
  return d.GetPointSize() == s.emHeight && s.scale1 == 1.0f && s.scale2 == 1.0f ? 1 : 0;
}

// Searches the lists in order and returns the first fit, so list order decides between equal
// candidates. The result points to a description this method does not own; null means no lists or
// no fit.
const GDeviceFontDescription* GSaltor::FindMatchingDeviceFont(const GFontDescription& request) {
  auto* lists = dynamic_cast<GDeviceFontListComposite*>(GetDeviceFontLists());
  if (!lists) return nullptr;
  auto accept = [](const GDeviceFontDescription& d, void* user) -> int {
    return MatchDeviceFont(d, *static_cast<const GFontDescription*>(user));
  };
  std::unique_ptr<GIterator> it = lists->CreateIterator();
  while (it && it->Next()) {
    auto* list = dynamic_cast<GDeviceFontList*>(it->Current());
    const GDeviceFontDescription* found = nullptr;
    // The const_cast only carries the request through the untyped user pointer; accept turns it
    // back to const before reading it.
    if (list && list->FindFontIf(accept, const_cast<GFontDescription*>(&request), &found) && found)
      return found;
  }
  return nullptr;
}

// Makes a record for a font that needs no download: it is marked resident and stores the address
// of the matching description. DrawTextString turns that number back into a pointer, so the
// description must outlive the record and its copies. Fonts with flag bit 0 set are refused.
GDownloadedFontRef* GSaltor::FindDeviceFont(GFont* font) {
  if (font->GetFlags() & 1) return nullptr;
  const GFontDescription* s = font->GetDescription();
  if (!s) return nullptr;
  const GDeviceFontDescription* m = FindMatchingDeviceFont(*s);
  if (!m) return nullptr;
  auto ref = std::make_unique<GXLDownloadedFontRef>(this);
  ref->SetPermanent(GDownloadedFont::kResident);
  ref->SetValue1(reinterpret_cast<intptr_t>(m));
  const uint32_t n = static_cast<uint32_t>(font->GetLastChar()) - font->GetFirstChar() + 1;
  // The memory charge is counted in blocks of 1024 bytes. Characters 32 to 255 make 224 and count
  // as one page; 300 characters make (300 + 255) / 256 = 2 pages plus 1 extra, so 3 blocks on top
  // of the flag value.
  const uint32_t pages = n >= 256 ? (n + 255) / 256 : 1;
  const uint32_t extra = n >= 256 ? 1 : 0;
  ref->AddBytes((fMemory.GetFlag() + pages + extra) * 1024);
  GDownloadedFontRef* answer = font->SetDownloadedFont(std::move(ref));
  if (!answer) return nullptr;
  // The list receives its own copy, because the font keeps the record returned here. A font
  // without a request is listed under a default one.
  fDownloadList->Add(*s, font->GetRequest() ? *font->GetRequest() : GFontRequest(),
                     std::unique_ptr<GDownloadedFontRef>(answer->Copy()));
  return answer;
}

// Keeps the low byte of each wide character. A missing record or name gives an empty string.
std::string GSaltor::DownloadName(GDownloadedFontRef* record) const {
  std::string bytes;
  if (const RWWString* name = record ? record->GetName() : nullptr)
    for (size_t i = 0; i < name->length(); ++i) bytes += static_cast<char>((*name)[i] & 0xFF);
  return bytes;
}

// Builds the complete wanted state and leaves it to ApplyTextState to write the differences. For a
// font that is not scalable the style fields keep their initial values, which also undoes any
// bold, shear or scaling left by an earlier text.
void GSaltor::SelectResidentFont(GFont* font, const GDeviceFontDescription& d, int32_t encoding) {
  XLTextState q;
  const RWCString& name = d.GetDeviceName();
  q.fontName.assign(name.data(), name.length());
  q.size = font->GetEmHeight();
  q.symbolSet = GetSymbolSet(encoding);
  if (d.IsScalable() == 1) {
    // Weight and slant are simulated only where the device font lacks them: a bold request on a
    // lighter font gets the bold value, an italic request on an upright one gets the shear.
    q.bold = d.GetWeight() < font->GetRequestedWeight() ? kSimulatedBold : 0.0f;
    q.shearX = !d.IsItalic() && font->GetRequestedItalic() ? kSimulatedItalic : 0.0f;
    q.scaleX = font->GetScale1();
    q.scaleY = font->GetScale2();
    q.angle = SecondAngleOf(font);
    q.subMode = font->IsVertical() ? 1 : 0;
    q.writingMode = font->IsVertical() ? 1 : 0;
  }
  ApplyTextState(q);
}

// Works like the scalable case of SelectResidentFont, but takes the name from the record attached
// to the font and the weight and slant from the font itself. The sub mode keeps its initial value
// even for vertical text.
void GSaltor::SelectOutlineDownload(GFont* font, int32_t encoding) {
  XLTextState q;
  q.fontName = DownloadName(font->GetDownloadedFont());
  q.size = font->GetEmHeight();
  q.symbolSet = GetSymbolSet(encoding);
  q.bold = font->GetWeight() < font->GetRequestedWeight() ? kSimulatedBold : 0.0f;
  q.shearX = !font->IsItalic() && font->GetRequestedItalic() ? kSimulatedItalic : 0.0f;
  q.scaleX = font->GetScale1();
  q.scaleY = font->GetScale2();
  q.angle = SecondAngleOf(font);
  q.writingMode = font->IsVertical() ? 1 : 0;
  ApplyTextState(q);
}

// Sets only name, size and symbol set. Bold, shear, scale, angle and writing mode return to their
// initial values, so nothing from an earlier outline font is applied to the bitmaps.
void GSaltor::SelectBitmapDownload(GScaledFont* font, int32_t encoding) {
  XLTextState q;
  q.fontName = DownloadName(font->GetDownloadedFont());
  q.size = font->GetEmHeight();
  q.symbolSet = GetSymbolSet(encoding);
  ApplyTextState(q);
}

// Compares the wanted state with fText, which remembers what was last written, and sends only what
// changed. Code that writes one of these settings to the stream elsewhere must update fText too,
// or a needed change would be skipped.
void GSaltor::ApplyTextState(const XLTextState& q) {
  XLTextState& s = fText;
  if (q.bold != s.bold) {
    s.bold = q.bold;
    XLSetCharBoldValue(*fStream, s.bold);
  }
  // Shear, scale and angle are one group: a change in any of the five values writes all three
  // operators again.
  if (q.shearX != s.shearX || q.shearY != s.shearY || q.scaleX != s.scaleX ||
      q.scaleY != s.scaleY || q.angle != s.angle) {
    s.shearX = q.shearX;
    s.shearY = q.shearY;
    s.scaleX = q.scaleX;
    s.scaleY = q.scaleY;
    s.angle = q.angle;
    XLSetCharShear(*fStream, s.shearX, s.shearY);
    XLSetCharScale(*fStream, s.scaleX, s.scaleY);
    XLSetCharAngle(*fStream, s.angle);
  }
  if (q.subMode != s.subMode) {
    s.subMode = q.subMode;
    XLSetCharSubMode(*fStream, &s.subMode, 1);
  }
  if (q.writingMode != s.writingMode) {
    s.writingMode = q.writingMode;
    XLSetCharAttributes(*fStream, s.writingMode);
  }
  if (q.fontName == s.fontName && q.size == s.size && q.symbolSet == s.symbolSet) return;
  s.fontName = q.fontName;
  s.size = q.size;
  s.symbolSet = q.symbolSet;
  // An escape character marks the name as a PCL selection string, which needs its placeholders
  // filled in below. Other names are selected directly with size and symbol set.
  if (s.fontName.find('\x1B') == std::string::npos) {
    XLSetFont(*fStream, Bytes(s.fontName), static_cast<uint32_t>(s.fontName.size()),
              s.size > 0.0f ? s.size : kSmallestSize, s.symbolSet);
    return;
  }
  // Hundredths of a point, to the nearest quarter point; never 0, so that
  // the pitch of a tiny size stays defined.
  const int64_t truncated = static_cast<int64_t>(s.size);
  // The resolution divides the next line, so an unset one is taken as 600.
  const int64_t y = fYResolution ? fYResolution : 600;
  // With 7200 hundredths of a point to the inch, size 53 at 600 dpi gives 636; adding 12 and
  // cutting to a multiple of 25 gives 625, written as "6.25".
  int64_t h = (7200 * truncated / y + 12) / 25 * 25;
  if (h < 25) h = 25;
  char height[32], pitch[32];
  std::snprintf(height, sizeof height, "%lld.%02lld", static_cast<long long>(h / 100),
                static_cast<long long>(h % 100));
  // The pitch is 120 divided by the point size, cut to a whole number: 12000 / 625 gives "19.00".
  // The width placeholder receives the same text.
  std::snprintf(pitch, sizeof pitch, "%lld.00", static_cast<long long>(12000 / h));
  s.fontName = ReplaceFirst(s.fontName, "#HEIGHT", height);
  s.fontName = ReplaceFirst(s.fontName, "#PITCH", pitch);
  s.fontName = ReplaceFirst(s.fontName, "#WIDTH", pitch);
  XLSetFontPCL(*fStream, Bytes(s.fontName), static_cast<uint32_t>(s.fontName.size()));
}

// Places the cursor and writes the characters in the current font, so the font must be selected
// first. An empty text still moves the cursor, and a character size other than 1 or 2 writes no
// text.
void GSaltor::SendText(int16_t x, int16_t y, const GTextString& text,
                       const GTextEscapements* spacing) {
  if (fTextOffset && fCurrentMedia)
    x = static_cast<int16_t>(x + fCurrentMedia->GetImageableOrigin().x);
  XLSetCursor(*fStream, x, y);
  const uint32_t n = text.GetLength();
  // Advances go out only when they cover every character.
  const bool whole = spacing && spacing->GetCount() >= n;
  const int16_t* dx = whole ? spacing->GetXArray() : nullptr;
  const int16_t* dy = whole ? spacing->GetYArray() : nullptr;
  if (n == 0 || !text.GetChars()) return;
  if (text.GetCharSize() == 1) {
    XLText(*fStream, static_cast<const uint8_t*>(text.GetChars()), n, dx, dy);
  } else if (text.GetCharSize() == 2) {
    XLText16(*fStream, static_cast<const uint16_t*>(text.GetChars()), n, dx, dy);
  }
}

// Finds a font record in a fixed order: the one attached to the font, the download list, a
// resident font, then a new download. The record's kind decides how the font is selected and
// whether glyphs must be sent before the text.
uint16_t GSaltor::DrawTextString(GTextStringGraphic* graphic) {
  GFont* font = graphic ? graphic->GetFont() : nullptr;
  GTextString* text = graphic ? graphic->GetText() : nullptr;
  if (!font || !text) return Done();
  if (!IsInPath()) XLNewPath(*fStream);
  const bool transparency =
      (fBrushKind == kXLPaintColour || fBrushKind == kXLPaintPatternPlain) && fTransparent;
  // Both modes go to opaque for the text and back to transparent at the end. An early return added
  // in between would leave the page opaque.
  if (transparency) {
    XLSetPaintTxMode(*fStream, 0);
    XLSetSourceTxMode(*fStream, 0);
  }
  const int32_t e = text->GetEncoding();
  GDownloadedFontRef* record = font->GetDownloadedFont();
  // A record that is no longer fresh is detached and the pointer cleared, so that the searches
  // below run as if the font had none.
  if (record && !record->IsFresh()) {
    font->TakeDownloadedFont();
    record = nullptr;
  }
  if (!record) record = fDownloadList->Find(*font);
  // Text in encoding 1 skips the resident search and goes straight to a download.
  if (!record && e != 1) record = FindDeviceFont(font);
  if (!record) record = CreateDownload(font, GetDownloadEncoding(e), e);
  // A font that could be downloaded but cannot hold its record has lost
  // its realisation: a text left blank would pass for printed.
  if (!record && (font->GetFontKind() & 3)) Fail(kTextUnprintable);

  const GShortPoint origin = graphic->GetOrigin();
  const GTextEscapements* spacing = graphic->GetEscapements();
  const int32_t k = record ? record->IsPermanent() : 0;
  float sx = 1.0f, sy = 1.0f;
  const GFontRequest* request = font->GetRequest();
  // The scale stays 1 unless the request carries the flag, and only the bitmap branch uses it.
  if (request && (request->flags & kScaledText)) GetCurrentScale(&sx, &sy);

  if (k == GDownloadedFont::kResident) {
    const auto* d = reinterpret_cast<const GDeviceFontDescription*>(record->GetValue1());
    if (d) {
      int32_t p = font->GetEncoding();
      // Chooses the encoding to send. The text's own is kept if the font holds it, or if both are
      // 16; otherwise the font's encoding is used. Encoding 3 on a font whose native set is 53, 54
      // or 55 switches to that set: with 54 the text is converted and symbol set 18604 selected.
      if (SymbolSetsHold(*d, static_cast<uint32_t>(e)) ||
          (e == 16 && d->GetNativeSymbolSet() == 16)) {
        const int32_t own = d->GetNativeSymbolSet();
        p = e == 3 && (own == 53 || own == 54 || own == 55) ? own : e;
      }
      SelectResidentFont(font, *d, p);
      if (p == e) {
        SendText(origin.x, origin.y, *text, spacing);
      } else {
        GTextString converted(*text, p, fCharCodeMap.get());
        // No characters after conversion, though the source had some, counts as lack of memory. If
        // the source had none either, nothing was lost and the text goes on.
        if (converted.GetChars() || !text->GetChars())
          SendText(origin.x, origin.y, converted, spacing);
        else
          Fail(kNoMemory);
      }
    }
  } else if (k == GDownloadedFont::kOutline || k == GDownloadedFont::kBitmap) {
    // The encoding the record was made for. Text in another one is converted, and both forms go to
    // the glyph download: the original and the codes actually sent.
    const int32_t c = record->GetValue3();
    std::unique_ptr<GTextString> converted;
    if (c != e) converted = std::make_unique<GTextString>(*text, c, fCharCodeMap.get());
    const GTextString& sent = converted ? *converted : *text;
    if (converted && !converted->GetChars() && text->GetChars()) {
      Fail(kNoMemory);
    } else if (k == GDownloadedFont::kOutline && record->GetDeviceFontId() == 0) {
      // No header could be made: a text left blank would pass for printed.
      Fail(kTextUnprintable);
    } else {
      // The order matters: the glyphs must reach the printer before the font is selected and the
      // text refers to them.
      if (k == GDownloadedFont::kOutline) {
        DownloadTrueTypeGlyphs(font, *text, sent);
        SelectOutlineDownload(font, c);
      } else {
        GScaledFont scaled(font, sx, sy);
        DownloadBitmapGlyphs(&scaled, *text, sent);
        SelectBitmapDownload(&scaled, c);
      }
      SendText(origin.x, origin.y, sent, spacing);
      // The stamp rises with each text sent from a download, so a higher value marks a more
      // recently used record. Resident fonts and failed texts get none.
      record->SetValue2(static_cast<int32_t>(fUseStampCounter++));
    }
  }
  if (transparency) {
    XLSetPaintTxMode(*fStream, 1);
    XLSetSourceTxMode(*fStream, 1);
  }
  return Done();
}

// Without bit 0 the answer is 4, or 20 with bit 1. With bit 0 it is 32, or 48 with both bits,
// unless a device font matches: then it is 72 for storage kinds 4 to 6 and 8 for the rest.
uint8_t GSaltor::GetFontHandling(GFont* font) {
  const uint32_t b = font->GetFontKind();
  uint8_t r = static_cast<uint8_t>(((b & 2) ? 16 : 0) + 28 * (b & 1) + 4);
  if (b & 1) {
    fDeviceFontUsed = 1;
    if (const GFontDescription* d = font->GetDescription())
      if (const GDeviceFontDescription* m = FindMatchingDeviceFont(*d)) {
        const int32_t t = m->GetStorageKind();
        r = t >= 4 && t <= 6 ? 72 : 8;
      }
  }
  return r;
}

// Answers 4 for an unknown glyph mode, before the description output is touched. Otherwise a match
// gives 8 or 72 by storage kind, and no match gives the mode's own value, 32 or 48.
uint8_t GSaltor::SelectDeviceFont(GFont* font, int32_t glyphMode, int32_t codeKind, uint16_t* code,
                                  int32_t, int32_t, void* description) {
  if (code) *code = 0;
  uint8_t r = 0;
  if (glyphMode == 0) {
    r = 32;
  } else if (glyphMode == 1 || glyphMode == 2) {
    r = 48;
  } else {
    return 4;
  }
  fDeviceFontUsed = 1;
  auto** out = static_cast<const GDeviceFontDescription**>(description);
  if (out) *out = nullptr;
  const GFontDescription* d = font ? font->GetDescription() : nullptr;
  const GDeviceFontDescription* m = d ? FindMatchingDeviceFont(*d) : nullptr;
  if (!m) return r;
  // The table code is reported only for code kind 0; otherwise the caller keeps the 0 set at the
  // start.
  if (code && codeKind == 0 && m->GetTableCode() != 0) *code = m->GetTableCode();
  if (out) *out = m;
  const int32_t t = m->GetStorageKind();
  return t >= 4 && t <= 6 ? 72 : 8;
}

// Gives the same answers as SelectDeviceFont, written in hexadecimal, for a bare description
// instead of a font. Both outputs are cleared before the mode is checked, so they are null on
// every path without a match.
uint32_t GSaltor::QueryResidentFont(const GFontDescription& request, int32_t mode, int32_t value,
                                    const uint16_t** coverage, int32_t, uint16_t,
                                    const GDeviceFontDescription** resident) {
  if (coverage) *coverage = nullptr;
  if (resident) *resident = nullptr;
  uint32_t r = 0;
  if (mode == 0) {
    r = 0x20;
  } else if (mode == 1 || mode == 2) {
    r = 0x30;
  } else {
    return 4;
  }
  fDeviceFontUsed = 1;
  const GDeviceFontDescription* m = FindMatchingDeviceFont(request);
  if (!m) return r;
  if (resident) *resident = m;
  // Coverage follows the requested encoding, not the matched font's native set, and is given only
  // when the value is 0.
  if (coverage && value == 0) *coverage = SymbolSetCoverage(request.encoding);
  const int32_t t = m->GetStorageKind();
  return t >= 4 && t <= 6 ? 0x48 : 8;
}
