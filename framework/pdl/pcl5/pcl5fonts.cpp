// The PCL 5 device's fonts: which kind of font a text gets, the resident
// fonts of the configuration's lists and their selection, and the soft
// fonts it downloads (headers, bitmap characters and TrueType glyphs).
#include <cstdio>
#include <cstring>
#include <set>

#include "framework/pdl/pcl5/pcl5commands.h"
#include "framework/pdl/pcl5/pcl5e.h"
#include "framework/pdl/pcl5/pcl5templates.h"
#include "framework/pdl/pcl5/pcl5trig.h"
#include "framework/pdl/pcl5/pclfontformat.h"
#include "framework/pipeline/text/devicefontlist.h"
#include "framework/pipeline/text/scaledfont.h"
#include "framework/pipeline/text/tabledata.h"
#include "framework/pipeline/text/textstring.h"
#include "framework/pipeline/text/ttftfile.h"

namespace {

// The character code under which glyph 0 and the parts of composite glyphs are downloaded, as no
// text prints them by a code of their own.
constexpr uint16_t kUnusedCode = 65535;
// Added to a glyph index before it goes into a download record, which also holds 16-bit character
// codes. The offset keeps the two apart: code 65 is entry 65, glyph 65 is entry 65601.
constexpr uint32_t kGlyphMark = 65536;
// Composite glyphs nest at most this deep (the published format's own
// limit is the font's maxComponentDepth; hostile fonts get no more).
constexpr int kMaxComponentDepth = 16;
// Stored as the current name whenever a soft font is selected, so that the next resident font
// differs from it and is sent again.
const char kNoFont[] = "No Font";

float AngleOf(GFont* font) {
  GAngle a;
  font->GetSecondAngle(&a);
  return a.GetDegrees();
}

// Replaces the first occurrence only; a text without the placeholder comes back unchanged.
std::string ReplaceFirst(std::string text, const std::string& what, const std::string& with) {
  size_t at = text.find(what);
  if (at != std::string::npos) text.replace(at, what.size(), with);
  return text;
}

bool SymbolSetsHold(const GDeviceFontDescription& d, uint32_t encoding) {
  for (uint32_t s : d.GetSymbolSets())
    if (s == encoding) return true;
  return false;
}

}  // namespace

// ---- Kinds, symbol sets and resident fonts ----

int32_t GPcl5e::GetDownloadKind(int32_t encoding) { return PclDownloadKind(encoding); }

uint16_t GPcl5e::GetSymbolSetValue(int32_t encoding) { return PclSymbolSetValue(encoding); }

// Answers 1 when the resident font can stand in for the request. Weight must be equal, italic is
// compared as yes or no, the face name must agree byte for byte, and the encoding must be among
// the font's symbol sets. Encoding 16 is always refused.
int32_t GPcl5e::MatchResidentFont(const GDeviceFontDescription& e, const GFontDescription& s) {
  if (s.encoding == 16) return 0;
  if (e.GetWeight() != s.weight || (e.IsItalic() != 0) != (s.italic != 0)) return 0;
  const RWCString& face = e.GetTypeface();
  if (face.length() != s.faceName.length() ||
      std::string(face.data(), face.length()) !=
          std::string(s.faceName.data(), s.faceName.length()))
    return 0;
  if (!SymbolSetsHold(e, static_cast<uint32_t>(s.encoding))) return 0;
  // A scalable font serves any size. A fixed one must have exactly the requested height and no
  // scaling: a 12 point font answers 12 with both scales 1, but not 12.5.
  if (e.IsScalable()) return 1;
  return e.GetPointSize() == s.emHeight && s.scale1 == 1.0f && s.scale2 == 1.0f;
}

std::string GPcl5e::ResidentTemplate(const GDeviceFontDescription& d) {
  const RWCString& name = d.GetDeviceName();
  std::string n(name.data(), name.length());
  // For this storage kind the result serves as a key for comparing fonts and is not expanded
  // whole: SendResidentSelection expands the size part itself and writes the name as raw bytes.
  if (d.GetStorageKind() == 2) return std::string(kPclAlphanumericSize) + "|" + n;
  n = ReplaceFirst(n, "#HEIGHT", KV_PCL5_HEIGHT_EXPRESSION);
  n = ReplaceFirst(n, "#WIDTH", KV_PCL5_PITCH_EXPRESSION);
  // #WIDTH and #PITCH both become the pitch expression, so a device name may use either.
  return ReplaceFirst(n, "#PITCH", KV_PCL5_PITCH_EXPRESSION);
}

// Walks the lists in order and returns the first font accepted, so an earlier list wins over a
// later one. The result points at a description that belongs to the list. Null means no match, or
// that the device has no composite list.
const GDeviceFontDescription* GPcl5e::FindMatchingResident(const GFontDescription& request) {
  auto* lists = dynamic_cast<GDeviceFontListComposite*>(fDeviceFontLists);
  if (!lists) return nullptr;
  struct Query {
    const GFontDescription* request;
  } q{&request};
  // The lambda captures nothing; the request reaches it through the void pointer, wrapped in
  // Query.
  auto accept = [](const GDeviceFontDescription& d, void* user) -> int {
    const auto* query = static_cast<Query*>(user);
    if (!MatchResidentFont(d, *query->request)) return 0;
    // A selection text the expander would refuse is never sent: the font
    // is downloaded instead.
    if (d.GetStorageKind() != 2 && !GPclTemplateExpander::Check(ResidentTemplate(d).c_str()))
      return 0;
    return 1;
  };
  std::unique_ptr<GIterator> it = lists->CreateIterator();
  while (it && it->Next()) {
    auto* list = dynamic_cast<GDeviceFontList*>(it->Current());
    const GDeviceFontDescription* found = nullptr;
    if (list && list->FindFontIf(accept, &q, &found) && found) return found;
  }
  return nullptr;
}

// Gives the font a download record that stands for a resident font, so nothing is sent here. Null
// tells the caller that the font must be handled in another way.
GDownloadedFontRef* GPcl5e::FindResidentFont(GFont* font) {
  if (font->GetFlags() & 1) return nullptr;
  const GFontDescription* s = font->GetDescription();
  if (!s) return nullptr;
  const GDeviceFontDescription* m = FindMatchingResident(*s);
  if (!m) return nullptr;
  auto ref = std::make_unique<GPclDownloadedFontRef>(this);
  ref->SetPermanent(GDownloadedFont::kResident);
  // The record keeps the bare address of the description, so the font lists must outlive the
  // record.
  ref->SetValue1(reinterpret_cast<intptr_t>(m));
  const uint16_t first = font->GetFirstChar(), last = font->GetLastChar();
  uint32_t wide = 0, blocks = 1;
  // Codes are counted in blocks of 256. For 32 to 511, 480 codes, wide is 1 and blocks is (479 >>
  // 8) + 1 = 2, which adds 3 KB to the flag's share below.
  if (static_cast<uint16_t>(last - first + 1) > 255) {
    wide = 1;
    blocks = ((static_cast<uint32_t>(last) - first) >> 8) + 1;
  }
  ref->AddBytes((fMemory.GetFlag() + blocks + wide) * 1024);
  GDownloadedFontRef* answer = font->SetDownloadedFont(std::move(ref));
  if (!answer) return nullptr;
  // The list receives a copy, because the font already owns the record that is returned.
  fDownloadList->Add(*s, font->GetRequest() ? *font->GetRequest() : GFontRequest(),
                     std::unique_ptr<GDownloadedFontRef>(answer->Copy()));
  return answer;
}

// Turns a height in dots into 7200ths of an inch, that is hundredths of a point. At 600 dots per
// inch and scale 1, 150 dots give 150 / 600 * 7200 = 1800, or 18 points. The fraction is cut off.
int32_t GPcl5e::HeightArgument(float emHeight) {
  GFloatPair scale;
  GetTransformScale(&scale);
  // An unset resolution counts as 600, which also avoids a division by zero.
  const float y = fState.yResolution ? fState.yResolution : 600.0f;
  return static_cast<int32_t>(emHeight / y * scale.y * 7200.0f);
}

// Sends the selection of a resident font from the height and symbol set in fState.currentFont, so
// the caller must store these first. Rotated text is selected in vector mode, other text in PCL.
void GPcl5e::SendResidentSelection(GFont* font, const GDeviceFontDescription& d,
                                   const std::string& t, bool rotated) {
  const bool alphanumeric = d.GetStorageKind() == 2;
  const uint16_t symbolSet = fState.currentFont.symbolSet;
  // The font state: symbol set, or the alphanumeric id's font id.
  if (!rotated) {
    LeaveVectorMode(0, false);
    char esc[16];
    // A symbol set value is number * 32 + (letter - 64), and the command wants the two parts back.
    // 277 gives 277 >> 5 = 8 and (277 & 31) + 64 = 85, so "8U".
    const int n = std::snprintf(esc, sizeof esc, "\x1B(%u%c", symbolSet >> 5,
                                static_cast<char>((symbolSet & 31) + 64));
    WriteRawBytes(reinterpret_cast<const uint8_t*>(esc), static_cast<uint32_t>(n));
  } else if (alphanumeric) {
    LeaveVectorMode(0, false);
    // Sets 999 as the current font id. The steps at the end of this method assign the chosen font
    // to that id, and FI999 then selects it in vector mode.
    WriteRaw("\x1B*c999D");
  } else {
    EnterVectorMode(0);
    PclExpand(fExpander, kGlSymbolSet, {.a = symbolSet});
  }
  GFloatPair scale;
  GetTransformScale(&scale);
  const RWCString& name = d.GetDeviceName();
  const int16_t average = font->GetAverageWidth();
  // An average width of 0 counts as 50.
  const PclArgs args{.a = HeightArgument(fState.currentFont.height),
                     .b = static_cast<int32_t>(fState.xResolution * scale.x),
                     .c = rotated ? 1 : 0,
                     .d = static_cast<int32_t>(name.length()),
                     .e = average ? average : 50};
  if (rotated) {
    EnterVectorMode(0);
  } else {
    LeaveVectorMode(0, false);
  }
  if (!alphanumeric) {
    PclExpand(fExpander, t.c_str(), args);
    return;
  }
  // The id is data of its command: written as it stands, never expanded.
  PclExpand(fExpander, kPclAlphanumericSize, args);
  // The same id goes out three times, each time behind the next operation byte, in the order 0, 1,
  // 2.
  for (uint8_t op : {0, 1, 2}) {
    PclExpand(fExpander, kPclAlphanumericId, args);
    WriteRawBytes(&op, 1);
    WriteRawBytes(reinterpret_cast<const uint8_t*>(name.data()),
                  static_cast<uint32_t>(name.length()));
  }
  if (rotated) {
    LeaveVectorMode(0, false);
    // The font has to be assigned to id 999 in PCL before FI can name it, hence the switch out of
    // vector mode and back.
    WriteRaw("\x1B*c6F");
    EnterVectorMode(0);
    PclSend(fExpander, "FI999;");
  }
}

// Selects a resident font, sending its commands only when something differs from what the printer
// was last told. The label direction is settled last, by SetLabelDirection.
void GPcl5e::SelectResidentFont(GFont* font, const GDeviceFontDescription& d, int32_t encoding) {
  // A resident font displaces the selected soft font. With -1 here, SelectFontId sends its command
  // again even for the id used before.
  fState.selectedFontId = -1;
  PclCurrentFont r;
  r.name = ResidentTemplate(d);
  r.height = font->GetEmHeight();
  // Encoding 16 has no symbol set of its own here and borrows the one of encoding 4.
  r.symbolSet = GetSymbolSetValue(encoding == 16 ? 4 : encoding);
  // A font that is not scalable keeps the defaults, angle 0 and vertical 0, whatever the text asks
  // for.
  if (d.IsScalable()) {
    r.scale1 = font->GetScale1();
    r.scale2 = font->GetScale2();
    r.angle = AngleOf(font);
    r.vertical = font->IsVertical() ? -1 : 0;
  }
  PclCurrentFont& c = fState.currentFont;
  // Angles are compared in whole degrees, so a step from 30.2 to 30.7 does not select the font
  // again. SetLabelDirection compares exactly and still sends the new direction.
  if (r.name != c.name || r.height != c.height || r.symbolSet != c.symbolSet ||
      r.vertical != c.vertical || static_cast<int32_t>(r.angle) != static_cast<int32_t>(c.angle)) {
    // Stored before the call because SendResidentSelection reads height and symbol set from the
    // state. The angle is left out on purpose: if it were stored here, SetLabelDirection would see
    // no change and send nothing.
    c.name = r.name;
    c.softFontId = 0;
    c.height = r.height;
    c.symbolSet = r.symbolSet;
    c.vertical = r.vertical;
    SendResidentSelection(font, d, r.name, r.angle != 0.0f);
  }
  SetLabelDirection(r.angle);
}

// The variant for text drawn as vector labels: it selects in vector mode even at angle 0, and it
// sends on each call without comparing with the current font.
void GPcl5e::SelectResidentFontForLabels(GFont* font, const GDeviceFontDescription& d,
                                         int32_t encoding) {
  fState.selectedFontId = -1;
  PclCurrentFont& c = fState.currentFont;
  c.name = ResidentTemplate(d);
  c.softFontId = 0;
  c.height = font->GetEmHeight();
  c.symbolSet = GetSymbolSetValue(encoding == 16 ? 4 : encoding);
  c.vertical = d.IsScalable() && font->IsVertical() ? -1 : 0;
  SendResidentSelection(font, d, c.name, true);
  SetLabelDirection(d.IsScalable() ? AngleOf(font) : 0.0f);
}

// Selects a downloaded TrueType font by its soft font id. Angled text uses vector commands;
// upright text uses PCL, where missing bold and italic are emulated.
void GPcl5e::SelectTrueTypeFont(GFont* font, int32_t kind) {
  GDownloadedFontRef* record = RecordOf(font);
  const int32_t id = SoftFontIdOf(record);
  const float height = font->GetEmHeight();
  const uint16_t symbolSet = GetSymbolSetValue(kind);
  const int16_t vertical = font->IsVertical() ? -1 : 0;
  const bool bold = font->GetRequestedWeight() > font->GetWeight();
  const bool italic = !font->IsItalic() && font->GetRequestedItalic();
  const float angle = AngleOf(font);
  PclCurrentFont& c = fState.currentFont;
  // This test only keeps the record of the current font up to date. The height is sent on each
  // call regardless, while id, text path and emulation are filtered by state of their own.
  if (id != c.softFontId || height != c.height || symbolSet != c.symbolSet ||
      vertical != c.vertical) {
    c.name = kNoFont;
    c.softFontId = id;
    c.height = height;
    c.symbolSet = symbolSet;
    c.vertical = vertical;
  }
  // This branch has no emulation of bold or italic, which is why GetFontHandling refuses an angled
  // font that would need it.
  if (angle != 0.0f) {
    EnterVectorMode(0);
    PclExpand(fExpander, kGlFontHeight, {.a = HeightArgument(height)});
    PclExpand(fExpander, kGlFontSelect, {.a = id});
  } else {
    LeaveVectorMode(0, false);
    WriteRaw("\x1B(16A");
    GFloatPair scale;
    GetTransformScale(&scale);
    const GFontDescription* d = font->GetDescription();
    if (d && d->fixedPitch == 1) {
      // An average width of 0 would divide by zero: 50 as the resident
      // selection's E argument has it.
      const int16_t average = font->GetAverageWidth();
      PclExpand(fExpander, kPclFixedPitchSize,
                {.a = static_cast<int32_t>(fState.yResolution * scale.x),
                 .b = average ? average : 50,
                 .c = HeightArgument(height)});
    } else {
      PclExpand(fExpander, kPclProportionalSize, {.a = HeightArgument(height)});
    }
    SetTextPath(vertical);
    SelectFontId(static_cast<int16_t>(id));
    // Emulation stays on in the printer until it is turned off, so the state remembers it. The
    // next font that does not need it sends the reset once.
    if (italic) {
      WriteRaw("\x1B(s1S");
      fState.italicEmulation = 1;
    } else if (fState.italicEmulation) {
      WriteRaw("\x1B(s0S");
      fState.italicEmulation = 0;
    }
    if (bold) {
      // The emulated stroke weight has two steps: a requested weight of 700 sends 3, and 800 sends
      // 4.
      WriteRaw(font->GetRequestedWeight() > 700 ? "\x1B(s4B" : "\x1B(s3B");
      fState.boldEmulation = 1;
    } else if (fState.boldEmulation) {
      WriteRaw("\x1B(s0B");
      fState.boldEmulation = 0;
    }
  }
  SetLabelDirection(angle);
}

// Bitmap soft fonts are selected in PCL only. The size is already in the downloaded characters, so
// no height command is sent.
void GPcl5e::SelectBitmapFont(GScaledFont* font, int32_t kind) {
  const int32_t id = SoftFontIdOf(font->GetDownloadedFont());
  const float height = font->GetEmHeight();
  const uint16_t symbolSet = GetSymbolSetValue(kind);
  PclCurrentFont& c = fState.currentFont;
  if (id != c.softFontId || height != c.height || symbolSet != c.symbolSet) {
    c.name = kNoFont;
    c.softFontId = id;
    c.height = height;
    c.symbolSet = symbolSet;
  }
  LeaveVectorMode(0, false);
  SelectFontId(static_cast<int16_t>(id));
}

void GPcl5e::SetLabelDirection(float angle) {
  // The state holds the angle last sent, and an exact match sends nothing, which spares upright
  // text two mode switches.
  if (angle == fState.currentFont.angle) return;
  if (angle != 0.0f) {
    EnterVectorMode(0);
    PclSend(fExpander, kGlLabelSpacing);
    // The direction is worked out in tenths of a degree with the rest cut off, so 12.34 degrees
    // becomes 123. It is sent as a cosine and sine pair, both divided by 4 so that their ratio is
    // kept.
    const int32_t tenths = static_cast<int32_t>(angle * 10.0f);
    PclExpand(fExpander, kGlDirection, {.a = CosTenths(tenths) / 4, .b = SinTenths(tenths) / 4});
  } else {
    // The reset is a vector command, but upright text is printed from PCL, so the mode is left
    // again at once.
    EnterVectorMode(0);
    PclSend(fExpander, kGlDirectionReset);
    LeaveVectorMode(0, false);
  }
  fState.currentFont.angle = angle;
}

void GPcl5e::SelectFontId(int16_t id) {
  // A negative stored id means that the selection is unknown, so it never counts as a match.
  if (id == fState.selectedFontId && fState.selectedFontId >= 0) return;
  PclExpand(fExpander, kPclSelectFontId, {.a = id});
  fState.selectedFontId = id;
}

void GPcl5e::SetTextPath(int16_t path) {
  // Only the low byte is compared and stored: -1 for vertical text is kept as 255, and 0, the
  // starting value, sends nothing for horizontal text.
  if (static_cast<uint8_t>(path) == fState.textPathSent) return;
  PclExpand(fExpander, kPclTextPath, {.a = path});
  fState.textPathSent = static_cast<uint8_t>(path);
}

// Answers with bits that say how the font can be printed; 128 refuses it. A resident match
// replaces the other bits with 8, or with 72 (8 and 64) for storage kinds 4 to 6.
uint8_t GPcl5e::GetFontHandling(GFont* font) {
  const bool universal = fCaps.wideCodes;
  const int32_t encoding = font->GetEncoding();
  const bool bolder = font->GetRequestedWeight() > font->GetWeight();
  if (!universal) {
    if (encoding >= 17 && encoding <= 23) return 128;
    if (bolder) return 128;
    if (!font->IsItalic() && font->GetRequestedItalic() == 1) return 128;
  }
  // SelectTrueTypeFont emulates bold and italic in its upright branch only, so an angled font that
  // needs either is refused.
  if (AngleOf(font) != 0.0f && (font->GetRequestedItalic() == 1 || bolder)) return 128;
  const uint32_t kind = font->GetFontKind();
  uint8_t r = (kind & 2) ? 16 : 0;
  // The sums for the kinds are 4 for neither bit, 20 for bit 1 alone, 32 for bit 0 alone and 48
  // for both.
  if (kind & 1) r += 28;
  r += 4;
  if (kind & 1) {
    // Set as soon as resident fonts are looked up, whether or not one matches.
    fDeviceFontUsed = 1;
    if (const GFontDescription* d = font->GetDescription()) {
      if (const GDeviceFontDescription* m = FindMatchingResident(*d)) {
        const int32_t k = m->GetStorageKind();
        r = (k >= 4 && k <= 6) ? 72 : 8;
      }
    }
  }
  // Without wide codes a font to be downloaded cannot reach past code 255. A resident match,
  // marked by bit 8 or 64, is exempt because it is not downloaded.
  if (!universal && font->GetLastChar() > 255 && !(r & (8 | 64))) return 128;
  return r;
}

// Gives the same kind of answer as GetFontHandling, but for a wanted weight and slant. It also
// hands back the resident font and a code for it.
uint8_t GPcl5e::SelectDeviceFont(GFont* font, int32_t glyphMode, int32_t codeKind, uint16_t* code,
                                 int32_t italic, int32_t weight, void* description) {
  // The description here is the font's own.
  if (code) *code = 0;
  const GFontDescription* d = font ? font->GetDescription() : nullptr;
  if (!d) return 128;
  const bool universal = fCaps.wideCodes;
  // The font's own description must be at least as heavy as wanted, and italic when italic is
  // wanted, because this path adds no emulation.
  if (d->weight < weight || (italic != 0 && !d->italic) ||
      (!universal && d->encoding >= 17 && d->encoding <= 23))
    return 128;
  uint8_t r = glyphMode == 0 ? 32 : (glyphMode == 1 || glyphMode == 2) ? 48 : 4;
  // The description pointer is written for glyph modes 0 to 2 only; otherwise the caller's value
  // stays as it was, as it does on the refusals above.
  auto** out = static_cast<const GDeviceFontDescription**>(description);
  if (glyphMode >= 0 && glyphMode <= 2) {
    fDeviceFontUsed = 1;
    GFontDescription request = *d;
    // The lookup uses the wanted weight and slant, not those of the font, since a resident font
    // must match the weight exactly.
    request.weight = static_cast<uint16_t>(weight);
    request.italic = italic;
    if (out) *out = nullptr;
    if (const GDeviceFontDescription* m = FindMatchingResident(request)) {
      if (code) {
        // A table code of 0 means that the resident font has none, and the caller's code then
        // stays 0.
        if (codeKind == 0 && m->GetTableCode() != 0) *code = m->GetTableCode();
        if (codeKind == 1) *code = static_cast<uint16_t>(d->encoding);
      }
      if (out) *out = m;
      const int32_t k = m->GetStorageKind();
      r = (k >= 4 && k <= 6) ? 72 : 8;
    }
  }
  if (!universal && d->lastChar >= 256 && !(r & (8 | 64))) return 128;
  return r;
}

// The same decision as SelectDeviceFont, made from a bare description when there is no font
// object. Both outputs are cleared first, so after a refusal they are null.
uint32_t GPcl5e::QueryResidentFont(const GFontDescription& request, int32_t mode, int32_t value,
                                   const uint16_t** coverage, int32_t italic, uint16_t weight,
                                   const GDeviceFontDescription** resident) {
  if (coverage) *coverage = nullptr;
  if (resident) *resident = nullptr;
  const bool universal = fCaps.wideCodes;
  if (request.weight < weight || (italic != 0 && !request.italic) ||
      (!universal && request.encoding >= 17 && request.encoding <= 23))
    return 0x80;
  uint32_t r = mode == 0 ? 0x20 : (mode == 1 || mode == 2) ? 0x30 : 4;
  if (mode >= 0 && mode <= 2) {
    fDeviceFontUsed = 1;
    GFontDescription wanted = request;
    wanted.weight = weight;
    wanted.italic = italic;
    if (const GDeviceFontDescription* m = FindMatchingResident(wanted)) {
      if (resident) *resident = m;
      // The coverage table is looked up only when value is 0 and a resident font was found.
      if (coverage && value == 0) *coverage = SymbolSetCoverage(request.encoding);
      const int32_t k = m->GetStorageKind();
      r = (k >= 4 && k <= 6) ? 0x48 : 8;
    }
  }
  if (!universal && request.lastChar >= 256 && !(r & (8 | 64))) return 0x80;
  return r;
}

// ---- Downloads ----

GDownloadedFontRef* GPcl5e::RecordOf(GFont* font) { return font->GetDownloadedFont(); }

// Returns 0 when there is no record or when the record is of another type; a dynamic_cast of null
// gives null.
int32_t GPcl5e::SoftFontIdOf(GDownloadedFontRef* record) {
  auto* pcl = dynamic_cast<GPclDownloadedFontRef*>(record);
  return pcl ? pcl->GetSoftFontId() : 0;
}

void GPcl5e::WriteRaw(const std::string& text) {
  WriteRawBytes(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()));
}

// Returns a copy of one font table. An absent, unreadable or empty table gives an empty string, so
// callers need only one test.
std::string GPcl5e::ReadFontTable(GFont* font, uint32_t position) {
  const uint32_t size = font->GetFontTableSize(position);
  if (size == 0) return {};
  std::unique_ptr<GTableData> data;
  font->GetFontTableData(position, 0, &data);
  if (!data || !data->GetData()) return {};
  // The data delivered may be shorter than the announced size, and the smaller of the two bounds
  // the copy.
  const uint32_t n = std::min(size, data->GetLength());
  return std::string(reinterpret_cast<const char*>(data->GetData()), n);
}

// Keeps the tables of one font, the last one asked for, so that a run of glyphs does not read them
// again. The reference stays valid only until a call with another font replaces the cache, so it
// must not be held across one.
const PclFontTables& GPcl5e::TablesOf(GFont* font) {
  const GFontImp* imp = font->GetImp();
  const uint32_t id = imp ? imp->GetFontId() : 0;
  if (!fFontTables || fFontTables->imp != imp || fFontTables->fontId != id) {
    auto t = std::make_unique<PclFontTables>();
    t->imp = imp;
    t->fontId = id;
    t->cmap = ReadFontTable(font, GTTFontReader::kCmap);
    t->head = ReadFontTable(font, GTTFontReader::kHead);
    t->loca = ReadFontTable(font, GTTFontReader::kLoca);
    t->glyf = ReadFontTable(font, GTTFontReader::kGlyf);
    t->hhea = ReadFontTable(font, GTTFontReader::kHhea);
    t->hmtx = ReadFontTable(font, GTTFontReader::kHmtx);
    const std::string maxp = ReadFontTable(font, GTTFontReader::kMaxp);
    // The glyph count is the big-endian 16-bit number at bytes 4 and 5 of 'maxp'. A shorter table
    // leaves the count at its default. DownloadGlyph checks component numbers against it.
    if (maxp.size() >= 6)
      t->glyphCount = static_cast<uint16_t>(uint8_t(maxp[4]) << 8 | uint8_t(maxp[5]));
    fFontTables = std::move(t);
  }
  return *fFontTables;
}

uint16_t GPcl5e::GetSpaceAdvance(GFont* font) {
  const PclFontTables& t = TablesOf(font);
  return PclAdvanceOf(t.hhea, t.hmtx, PclCmapGlyph(t.cmap, 32));
}

// The font's own mapping comes first. Its answer 0 means no glyph, and the 'cmap' table is then
// tried with the same code; 0 from both means the glyph is missing.
uint16_t GPcl5e::GetGlyphIndex(GFont* font, uint16_t code, int32_t encoding) {
  if (uint16_t g = font->GetGlyphId(code, encoding)) return g;
  return PclCmapGlyph(TablesOf(font).cmap, code);
}

uint16_t GPcl5e::GetPointSize(GScaledFont* font) {
  return PclPointSize(font->GetEmHeight(), font->GetVerticalResolution());
}

// Creates the download record of a font and sends its header, as TrueType when the font has
// outlines and otherwise as a bitmap font. Null means that the font offers neither or did not take
// the record.
GDownloadedFontRef* GPcl5e::CreateFontDownload(GFont* font, int32_t kind) {
  const uint32_t kinds = font->GetFontKind();
  if (!(kinds & 3)) return nullptr;
  GDownloadedFontRef* record =
      font->SetDownloadedFont(std::make_unique<GPclDownloadedFontRef>(this));
  if (!record) return nullptr;
  // Kept for DownloadExtraGlyphs, which chooses its additional character by this value.
  record->SetValue3(kind);
  const RWCString* face = font->GetFaceName();
  auto name = [&](const char* suffix) {
    char head[24];
    std::snprintf(head, sizeof head, "%u%s", fDownloadNameCounter++, suffix);
    std::u16string w(head, head + std::strlen(head));
    // The cast to uint8_t keeps face name bytes above 127 from being sign-extended when they are
    // widened to 16 bits.
    if (face)
      for (size_t i = 0; i < face->length(); ++i) w += static_cast<char16_t>(uint8_t((*face)[i]));
    record->SetName(RWWString(w.c_str()));
  };
  bool bitmap = !(kinds & 2);
  if (!bitmap) {
    name("TT");
    record->SetPermanent(GDownloadedFont::kOutline);
    if (DownloadTrueTypeHeader(font)) {
      DownloadExtraGlyphs(font);
    } else if (kinds & 1) {
      // No TrueType header can be made (a missing table, or one past what
      // its command can announce): a font that also gives bitmaps goes as
      // a bitmap soft font.
      bitmap = true;
    } else {
      // The device font id serves as the glyph capacity, and 0 marks a font without a header:
      // DownloadTrueTypeGlyphs returns at once for it.
      record->SetDeviceFontId(0);
      record->SetValue2(static_cast<int32_t>(fUseStampCounter++));
    }
  }
  if (bitmap) {
    name("BM");
    record->SetPermanent(GDownloadedFont::kBitmap);
    GFloatPair scale;
    GetTransformScale(&scale);
    GScaledFont g(font, scale.x, scale.y);
    DownloadBitmapHeader(&g);
  }
  const GFontDescription* d = font->GetDescription();
  // Copied last, after the name, the kind of download and the byte counts have been entered in the
  // record.
  fDownloadList->Add(d ? *d : GFontDescription(),
                     font->GetRequest() ? *font->GetRequest() : GFontRequest(),
                     std::unique_ptr<GDownloadedFontRef>(record->Copy()));
  return record;
}

std::vector<uint8_t> GPcl5e::BuildBitmapHeader(GScaledFont* font, bool format20) {
  PclBitmapFontValues v;
  font->GetDescription(&v.description);
  if (const RWCString* face = font->GetFaceName()) v.description.faceName = *face;
  v.xResolution = font->GetHorizontalResolution();
  v.yResolution = font->GetVerticalResolution();
  v.fontId = SoftFontIdOf(font->GetDownloadedFont());
  return PclBitmapHeader(
      v, format20 ? PclBitmapHeaderKind::kFormat20 : PclBitmapHeaderKind::kFormat16);
}

// Makes room in the printer's font memory, sends the header and enters its cost in the record.
// DownloadBitmapChars calls it again when a release has emptied the record.
void GPcl5e::DownloadBitmapHeader(GScaledFont* font) {
  GDownloadedFontRef* record = font->GetDownloadedFont();
  if (!record) return;
  const PclCharRange range = PclRangeOf(font->GetFirstChar(), font->GetLastChar());
  // The capacity is stored in the device font id, where CodesToSend and the download loops read it
  // back as an unsigned number.
  record->SetDeviceFontId(static_cast<int16_t>(range.capacity));
  const uint32_t table = (fMemory.GetFlag() + range.blocks + range.wide) * 1024;
  FreeFontMemory(table + 658);
  const std::vector<uint8_t> header = BuildBitmapHeader(font, !fCaps.wideCodes);
  LeaveVectorMode(0, false);
  // The font id must come before the header, since the printer attaches the header to the current
  // id.
  PclExpand(fExpander, kPclFontId, {.a = SoftFontIdOf(record)});
  PclExpand(fExpander, kPclFontHeader, {.a = static_cast<int32_t>(header.size())});
  WriteRawBytes(header.data(), static_cast<uint32_t>(header.size()));
  record->AddBytes(static_cast<uint32_t>(header.size()));
  record->AddBytes(table + 650);
  record->SetValue2(static_cast<int32_t>(fUseStampCounter++));
}

// Sends the TrueType header and returns 1, or returns 0 when none can be built.
int32_t GPcl5e::DownloadTrueTypeHeader(GFont* font) {
  GDownloadedFontRef* record = RecordOf(font);
  if (!record) return 0;
  PclTrueTypeFontValues v;
  if (const RWCString* face = font->GetFaceName()) v.faceName = *face;
  const GFontDescription* d = font->GetDescription();
  v.weight = d ? d->weight : font->GetWeight();
  v.fontId = SoftFontIdOf(record);
  const std::string pclt = ReadFontTable(font, GTTFontReader::kPCLT);
  // The space advance is needed only when the font has no 'PCLT' table, so the other tables are
  // not read for it otherwise.
  if (pclt.empty()) v.spaceAdvance = GetSpaceAdvance(font);
  const std::vector<uint8_t> header = PclTrueTypeHeader(
      v, [&](uint32_t position) { return ReadFontTable(font, position); }, fCaps.wideCodes);
  // Tested before memory is freed or a byte is written, so the caller can still turn to a bitmap
  // font under the same id.
  if (header.empty()) return 0;
  const uint32_t length = static_cast<uint32_t>(header.size());
  FreeFontMemory(2 * length + 6);
  LeaveVectorMode(0, false);
  PclExpand(fExpander, kPclFontId, {.a = v.fontId});
  PclExpand(fExpander, kPclFontHeader, {.a = static_cast<int32_t>(length)});
  WriteRawBytes(header.data(), length);
  record->AddBytes(length);
  // The length is counted twice, in line with the 2 * length that was asked for above.
  record->AddBytes(length);
  record->SetValue2(static_cast<int32_t>(fUseStampCounter++));
  return 1;
}

// Sends the glyphs a new TrueType font needs before its text: glyph 0 when wide codes are in use,
// and one additional character for encoding 17. The font must already have its record.
uint32_t GPcl5e::DownloadExtraGlyphs(GFont* font) {
  GDownloadedFontRef* record = RecordOf(font);
  const int32_t id = SoftFontIdOf(record);
  uint32_t bytes = 0;
  if (fCaps.wideCodes) {
    LeaveVectorMode(0, false);
    PclExpand(fExpander, kPclFontId, {.a = id});
    record->AddGlyph(kUnusedCode);
    bytes += DownloadGlyph(font, record, 0, kUnusedCode);
  }
  if (font->GetEncoding() == 17) {
    uint16_t glyph = 0, code = 0;
    const int32_t v = record->GetValue3();
    if (v == 17 || v == 2) {
      code = 165;
      glyph = GetGlyphIndex(font, code, 17);
    } else if (v == 16) {
      code = 65381;
      glyph = GetGlyphIndex(font, code, 16);
    }
    // The code is recorded even when the font has no glyph for it, so the text loop will not look
    // for it again.
    if (code) record->AddGlyph(code);
    if (glyph != 0) {
      LeaveVectorMode(0, false);
      PclExpand(fExpander, kPclFontId, {.a = id});
      bytes += DownloadGlyph(font, record, glyph, code);
      record->AddGlyphCount(1);
    }
  }
  record->AddBytes(bytes);
  return bytes;
}

// Sends one character under the current font id, which the caller must have set. The result counts
// the descriptor and the bitmap, without the two-byte prefixes of continuation blocks.
uint32_t GPcl5e::WriteBitmapChar(uint16_t code, const int16_t box[4], const uint8_t* data,
                                 uint32_t length) {
  uint8_t descriptor[16];
  PclBitmapCharDescriptor(box, descriptor);
  PclExpand(fExpander, kPclCharCode, {.a = code});
  if (16u + length <= kPclMaxCommandData) {
    PclExpand(fExpander, kPclCharData, {.a = static_cast<int32_t>(16 + length)});
    WriteRawBytes(descriptor, 16);
    WriteRawBytes(data, length);
    return 16 + length;
  }
  // A long bitmap is split. For 40000 bytes the first command carries the descriptor and 16384
  // bytes, the next two 16400 and 7216, each behind a two-byte prefix. The first write assumes at
  // least 16384 bytes of data, so kPclMaxCommandData must not fall below 16399.
  constexpr uint32_t kFirst = 16384, kBlock = 16400;
  PclExpand(fExpander, kPclCharData, {.a = static_cast<int32_t>(kBlock)});
  WriteRawBytes(descriptor, 16);
  WriteRawBytes(data, kFirst);
  static constexpr uint8_t kContinuation[2] = {4, 1};
  for (uint32_t at = kFirst; at < length; at += kBlock) {
    const uint32_t n = std::min(kBlock, length - at);
    PclExpand(fExpander, kPclCharData, {.a = static_cast<int32_t>(n + 2)});
    WriteRawBytes(kContinuation, 2);
    WriteRawBytes(data + at, n);
  }
  return 16 + length;
}

namespace {

// The codes of the printed text not yet on the printer, each once.
uint32_t CountNewCodes(const GDownloadedFontRef& record, const GTextString& printed) {
  std::set<uint16_t> codes;
  for (uint32_t i = 0; i < printed.GetLength(); ++i) {
    const uint16_t c = printed.CharAt(i);
    if (!record.HasGlyph(c)) codes.insert(c);
  }
  return static_cast<uint32_t>(codes.size());
}
// Ignores the record, because after a release no code is on the printer any more.
uint32_t CountDistinct(const GTextString& printed) {
  std::set<uint16_t> codes;
  for (uint32_t i = 0; i < printed.GetLength(); ++i) codes.insert(printed.CharAt(i));
  return static_cast<uint32_t>(codes.size());
}

// The new codes of a text; when they exceed the glyph capacity the record
// is released and every distinct code of the text counts.
uint32_t CodesToSend(GDownloadedFontRef& record, const GTextString& printed) {
  const uint32_t n = CountNewCodes(record, printed);
  if (n == 0) return 0;
  const uint16_t capacity = static_cast<uint16_t>(record.GetDeviceFontId());
  // With a capacity of 256, 250 glyphs sent and 10 new codes, 260 does not fit, so the record is
  // released. The callers then find its byte count at 0 and send the header again.
  if (capacity >= n + static_cast<uint16_t>(record.GetGlyphCount())) return n;
  record.Release();
  return CountDistinct(printed);
}

}  // namespace

// Sends the characters the printer lacks. Both texts are read at the same index: printed supplies
// the code stored in the printer, text the character whose bitmap is fetched.
void GPcl5e::DownloadBitmapChars(GScaledFont* font, const GTextString& text,
                                 const GTextString& printed) {
  GDownloadedFontRef* record = font->GetDownloadedFont();
  if (!record) return;
  const uint32_t n = CodesToSend(*record, printed);
  if (n == 0) return;
  const int32_t h = font->GetEmHeight();
  // An estimate of the bitmap bytes: a height of 40 gives 40 * (40 / 8) = 200 bytes for each new
  // code.
  FreeFontMemory(static_cast<uint32_t>(std::max(0, h * (h / 8)) * n));
  if (record->GetBytes() == 0) DownloadBitmapHeader(font);
  // After a release at most the capacity goes out; the rest is left out.
  uint32_t room = static_cast<uint16_t>(record->GetDeviceFontId());
  uint32_t total = 0;
  bool first = true;
  for (uint32_t i = 0; i < printed.GetLength(); ++i) {
    const uint16_t code = printed.CharAt(i);
    if (record->HasGlyph(code)) continue;
    if (static_cast<uint16_t>(record->GetGlyphCount()) >= room) break;
    // The font id is sent once, and not at all when there is no character to download.
    if (first) {
      LeaveVectorMode(0, false);
      PclExpand(fExpander, kPclFontId, {.a = SoftFontIdOf(record)});
      first = false;
    }
    record->AddGlyphCount(1);
    int16_t box[4] = {0, 0, 0, 0};
    std::unique_ptr<GTableData> bits;
    const uint32_t size = font->GetGlyphBitmap(text.CharAt(i), 0, box, &bits);
    if (size == 0 || !bits || !bits->GetData()) continue;
    total += WriteBitmapChar(code, box, bits->GetData(), std::min(size, bits->GetLength()));
    record->AddGlyph(code);
  }
  record->AddBytes(total);
}

// The TrueType counterpart of DownloadBitmapChars, with the same pairing of text and printed and
// the same handling of a released record.
void GPcl5e::DownloadTrueTypeGlyphs(GFont* font, const GTextString& text,
                                    const GTextString& printed) {
  GDownloadedFontRef* record = RecordOf(font);
  if (!record || record->GetDeviceFontId() == 0) return;
  const uint32_t n = CodesToSend(*record, printed);
  if (n == 0) return;
  FreeFontMemory(250 * n);
  if (record->GetBytes() == 0) {
    if (!DownloadTrueTypeHeader(font)) return;
    DownloadExtraGlyphs(font);
  }
  const uint32_t room = static_cast<uint16_t>(record->GetDeviceFontId());
  uint32_t total = 0;
  bool first = true;
  for (uint32_t i = 0; i < printed.GetLength(); ++i) {
    const uint16_t code = printed.CharAt(i);
    if (record->HasGlyph(code)) continue;
    if (static_cast<uint16_t>(record->GetGlyphCount()) >= room) break;
    record->AddGlyphCount(1);
    // Recorded before the glyph is looked up, so a code without a glyph is not tried again and
    // repeats in the text are skipped.
    record->AddGlyph(code);
    const uint16_t glyph = GetGlyphIndex(font, text.CharAt(i), text.GetEncoding());
    // With wide codes, glyph 0 has already been sent by DownloadExtraGlyphs and need not go out
    // for each missing character. Without them it is downloaded under the code itself.
    if (glyph == 0 && fCaps.wideCodes) continue;
    if (first) {
      LeaveVectorMode(0, false);
      PclExpand(fExpander, kPclFontId, {.a = SoftFontIdOf(record)});
      first = false;
    }
    total += DownloadGlyph(font, record, glyph, code);
  }
  record->AddBytes(total);
}

// Sends a glyph under its character code, then the parts of a composite glyph that the printer
// does not have yet. The result is the bytes sent plus a fixed 10, for the caller to add to the
// record.
uint32_t GPcl5e::DownloadGlyph(GFont* font, GDownloadedFontRef* record, uint16_t glyph,
                               uint16_t code) {
  const PclFontTables& t = TablesOf(font);
  auto send = [&](uint16_t g, uint16_t c, const uint8_t* data, uint32_t length) -> uint32_t {
    const std::vector<uint8_t> r = PclGlyphRecord(g, data, length);
    if (r.empty()) {
      // Too long for one character command: the text would print without it.
      Fail(kTextUnprintable);
      return 0;
    }
    PclExpand(fExpander, kPclCharCode, {.a = c});
    PclExpand(fExpander, kPclCharData, {.a = static_cast<int32_t>(r.size())});
    WriteRawBytes(r.data(), static_cast<uint32_t>(r.size()));
    return static_cast<uint32_t>(r.size());
  };
  // Marks the glyph as present, so that a later composite using it as a part does not send it
  // again.
  record->AddGlyph(kGlyphMark + glyph);
  const uint8_t* data = nullptr;
  uint32_t length = 0;
  // A glyph that cannot be read goes on with no data, and no components are then found for it.
  if (!PclGlyphBytes(t.head, t.loca, t.glyf, glyph, &data, &length)) {
    data = nullptr;
    length = 0;
  }
  uint32_t total = send(glyph, code, data, length);
  // Every component of a composite glyph, at any depth, goes out once as
  // code 65535; a component that refers back to a glyph on the walk, lies
  // beyond the glyph count or beyond 'glyf' ends that branch.
  struct Pending {
    uint16_t glyph;
    int depth;
  };
  std::vector<Pending> stack;
  const std::vector<uint16_t> top = PclCompositeComponents(data, length);
  // Pushed in reverse, so that the parts come off the stack in the order in which the glyph lists
  // them.
  for (auto it = top.rbegin(); it != top.rend(); ++it) stack.push_back({*it, 1});
  // Starts with the glyph itself, so a chain such as 5, 9, 5 ends at the second 5.
  std::set<uint16_t> visited = {glyph};
  while (!stack.empty()) {
    const Pending p = stack.back();
    stack.pop_back();
    if (p.depth > kMaxComponentDepth || p.glyph >= t.glyphCount || visited.count(p.glyph)) continue;
    visited.insert(p.glyph);
    const uint8_t* cd = nullptr;
    uint32_t cl = 0;
    if (!PclGlyphBytes(t.head, t.loca, t.glyf, p.glyph, &cd, &cl)) continue;
    // A part already on the printer is not sent again, but its own parts are still walked below.
    if (!record->HasGlyph(kGlyphMark + p.glyph)) {
      total += send(p.glyph, kUnusedCode, cd, cl);
      record->AddGlyph(kGlyphMark + p.glyph);
    }
    const std::vector<uint16_t> inner = PclCompositeComponents(cd, cl);
    for (auto it = inner.rbegin(); it != inner.rend(); ++it) stack.push_back({*it, p.depth + 1});
  }
  return total + 10;
}
