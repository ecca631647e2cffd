/*
 * Turns an engine font and string into a printer font object and a text graphic. SelectCharsetSlot
 * picks a slot from the string's code page and the device's answers, which it keeps in the
 * consumer record hung on the font. CreateTextFont reads that record to choose between a resident
 * font, a TrueType download and bitmap glyphs, and BuildTextGraphic then pairs the font with codes
 * and positions. ConsumerRecordOf must run before slot selection, which dereferences the record.
 * The face functions skip the slot choice and work on slot 16 through the device's font cache.
 */
#include "render/device/nttext.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <new>
#include <vector>

#include "framework/object/os/gosfactory.h"
#include "framework/object/settings/configuration.h"
#include "framework/pdl/pdldevice.h"
#include "framework/pipeline/store/setstore.h"
#include "framework/pipeline/text/font.h"
#include "framework/pipeline/text/textgraphic.h"
#include "render/device/ntdevice.h"
#include "render/device/nttextmath.h"
#include "render/fonts/ntfntcache.h"
#include "render/fonts/ntfonts.h"

namespace nttext {

namespace {

// Packs four characters with the first in the highest byte, so 'maxp' becomes 0x6D617870. The
// uint8_t casts keep a negative char from spreading its sign over the other bytes.
constexpr uint32_t Tag(char a, char b, char c, char d) {
  return uint32_t(uint8_t(a)) << 24 | uint32_t(uint8_t(b)) << 16 | uint32_t(uint8_t(c)) << 8 |
         uint8_t(d);
}
constexpr uint32_t kPostScriptClass = 768;
constexpr uint8_t kSymbolCharset = 2;

// A zero-terminated 16-bit string at the offset inside the metrics; empty
// when it does not lie within them.
std::u16string MetricsString(const IFIMETRICS* ifi, LONG offset) {
  std::u16string out;
  if (!ifi || offset <= 0 || static_cast<ULONG>(offset) >= ifi->cjThis) return out;
  const auto* base = reinterpret_cast<const uint8_t*>(ifi);
  // A string without a terminator is cut at cjThis, not dropped. memcpy is used because the offset
  // need not be aligned for a 16-bit read.
  for (ULONG at = static_cast<ULONG>(offset); at + 2 <= ifi->cjThis; at += 2) {
    char16_t c;
    std::memcpy(&c, base + at, 2);
    if (c == 0) break;
    out.push_back(c);
  }
  return out;
}

// The font's charset list (16 entries), or null when the metrics have
// none inside them.
const uint8_t* CharsetList(const IFIMETRICS* ifi) {
  if (!ifi || ifi->dpCharSets <= 0) return nullptr;
  const ULONG at = static_cast<ULONG>(ifi->dpCharSets);
  // The offset is compared before the subtraction, which would otherwise wrap for an offset past
  // the end.
  if (at > ifi->cjThis || ifi->cjThis - at < 16) return nullptr;
  return reinterpret_cast<const uint8_t*>(ifi) + at;
}

std::string ToEngineText(const std::u16string& text) {
  if (text.empty()) return {};
  // Room for two bytes per UTF-16 unit plus two spare; the result is then cut to the count the
  // engine reports, never beyond the buffer.
  std::string out(text.size() * 2 + 2, '\0');
  std::u16string copy = text;
  ULONG written = 0;
  EngUnicodeToMultiByteN(out.data(), static_cast<ULONG>(out.size()), &written,
                         reinterpret_cast<PWSTR>(copy.data()),
                         static_cast<ULONG>(copy.size() * sizeof(char16_t)));
  out.resize(std::min<size_t>(written, out.size()));
  return out;
}

// Applies the font's transform to a notional vector, integers in and out. A missing or failing
// transform gives the zero vector, which callers see as length 0.
POINTL Transformed(FONTOBJ* font, LONG x, LONG y) {
  POINTL in{x, y}, out{0, 0};
  XFORMOBJ* xform = FONTOBJ_pxoGetXform(font);
  if (!xform || !XFORMOBJ_bApplyXform(xform, XF_LTOL, 1, &in, &out)) return POINTL{0, 0};
  return out;
}

// Length of a device vector. An axis-parallel one needs no root: its single component is taken
// without sign. The result is narrowed to 16 bits, so a component above 32767 does not survive;
// ComputeFontAspect shrinks its vectors for that reason.
int32_t LengthOf(POINTL p) {
  if (p.x != 0 && p.y != 0) return VectorLength(p.x, p.y);
  const int64_t v = p.x != 0 ? p.x : p.y;
  return static_cast<int16_t>(v < 0 ? -v : v);
}

const uint8_t* FileOf(FONTOBJ* font, ULONG* size) {
  *size = 0;
  return static_cast<const uint8_t*>(FONTOBJ_pvTrueTypeFontFile(font, size));
}

// The 'maxp' glyph count of the font's file at its directory; -1 without.
int32_t GlyphCountOf(FONTOBJ* font, const FontConsumerRecord* record) {
  ULONG size = 0;
  const uint8_t* file = FileOf(font, &size);
  if (!file) return -1;
  uint32_t offset = 0;
  // Without a record the search starts at directory offset 0, the place for a file that is not a
  // collection.
  const int64_t length = FindTableInDirectory(file, size, record ? record->collectionOffset : 0,
                                              Tag('m', 'a', 'x', 'p'), &offset);
  // The count is the big-endian word at bytes 4 and 5 of the table, so six bytes must lie inside
  // both the table and the file.
  if (length < 6 || offset > size || size - offset < 6) return -1;
  return file[offset + 4] << 8 | file[offset + 5];
}

FontConsumerRecord* RecordOf(FONTOBJ* font) {
  return static_cast<FontConsumerRecord*>(font->pvConsumer);
}

// A capability set under configuration node 112, or none.
GCapabilities* CapabilitySet(MPersistentObject* node, uint32_t key) {
  // Null both for a missing node and for a child of another type, so Bit reports either as clear.
  return node ? dynamic_cast<GCapabilities*>(node->FindByKey(&key)) : nullptr;
}
bool Bit(GCapabilities* set, uint32_t bit) { return set && set->Test(bit); }

GPdlDevice* PdlDeviceOf(GNTDevice& device) {
  return dynamic_cast<GPdlDevice*>(device.GetPDLNode());
}

// The bit pattern of a float, for exact comparison: 0.0 and -0.0 are equal as numbers but differ
// here.
uint32_t FloatImage(float f) { return std::bit_cast<uint32_t>(f); }

}  // namespace

// The TrueType test comes first and also needs a nonzero iTTUniq. A TrueType font without one is 0
// if its raster flag is set, otherwise -1.
int32_t ClassifyEngineFont(FONTOBJ* font) {
  if (!font) return -1;
  if ((font->flFontType & FO_TYPE_TRUETYPE) && font->iTTUniq != 0) return 1;
  if (font->flFontType & FO_TYPE_RASTER) return 0;
  return -1;
}

// Reduces the system version to 4 or 5: a high word below 5 gives 4, while anything else,
// including a failed query, gives 5. Zero marks "not read yet"; threads that race here may both
// query, and each stores its own result.
int32_t EngineMajorVersion() {
  static std::atomic<int32_t> version{0};
  int32_t v = version.load();
  if (v != 0) return v;
  OsVersionRecord record{};
  GOSFactory* factory = GOSFactory::Instance();
  v = (factory && factory->GetOsVersion(&record) && (record.version >> 16) < 5) ? 4 : 5;
  version.store(v);
  return v;
}

// Kind is the result of ClassifyEngineFont; only kind 1 touches the font file. The record belongs
// to the font through pvConsumer, and whoever releases the font must delete it and clear the
// pointer.
FontConsumerRecord* ConsumerRecordOf(FONTOBJ* font, int32_t kind) {
  FontConsumerRecord* record = RecordOf(font);
  if (!record) {
    // Fully made before it is hung on the font: a failure leaves none.
    record = new (std::nothrow) FontConsumerRecord();
    if (!record) return nullptr;
    if (kind == 1) {
      ULONG size = 0;
      const uint8_t* file = FileOf(font, &size);
      record->trueTypeFile = file;
      if (file) {
        IFIMETRICS* ifi = FONTOBJ_pifi(font);
        std::u16string face = MetricsString(ifi, ifi ? ifi->dpwszFaceName : 0);
        // The '@' marks a vertical face and is dropped before the face is looked up in the
        // collection.
        if (!face.empty() && face[0] == u'@') face.erase(0, 1);
        record->collectionOffset = static_cast<int32_t>(FindFontInCollection(file, size, face));
      }
    }
    font->pvConsumer = record;
  } else if (kind == 1) {
    // The file pointer is asked for again on each call for an existing record, so an older pointer
    // is not reused; the collection offset stays as found at creation.
    ULONG size = 0;
    record->trueTypeFile = FileOf(font, &size);
  }
  return record;
}

std::string FamilyName(FONTOBJ* font) {
  IFIMETRICS* ifi = FONTOBJ_pifi(font);
  return ToEngineText(MetricsString(ifi, ifi ? ifi->dpwszFamilyName : 0));
}

// Slots 0 to 15 translate the charset at that place in the font's list, with the family name as a
// second input. A symbol font gives 3 there, and a font without a list gives 0. Past the list,
// slot 16 gives 16, or 3 for a symbol font on engine 4; slot 17 gives 16 and later slots give 1.
int32_t SlotSymbolSet(FONTOBJ* font, uint32_t slot) {
  IFIMETRICS* ifi = FONTOBJ_pifi(font);
  const bool symbol = ifi && ifi->jWinCharSet == kSymbolCharset;
  if (slot < 16) {
    if (symbol) return 3;
    const uint8_t* list = CharsetList(ifi);
    if (!list) return 0;
    std::string family = FamilyName(font);
    if (!family.empty() && family[0] == '@') family.erase(0, 1);
    return CharsetToSymbolSet(list[slot], family);
  }
  if (slot == kAllCharsetsSlot) return symbol && EngineMajorVersion() < 5 ? 3 : 16;
  if (slot == kCoveredSlot) return 16;
  return 1;
}

int32_t DeviceLength(FONTOBJ* font, int32_t x, int32_t y) {
  return LengthOf(Transformed(font, x, y));
}

// Reads the rotation from where the vertical (0, 5760) and horizontal (5760, 0) vectors land.
// Right-angle cases report only 0 or 90 and leave the rest to the sign flags: a half turn maps
// them to (0, -5760) and (-5760, 0), giving angle 0 with both flags set. At other angles
// VectorAngle gives the whole answer and both flags stay false.
int32_t EscapementAngle(FONTOBJ* font, bool* negateHorizontal, bool* negateVertical) {
  const POINTL p0 = Transformed(font, 0, 5760), p1 = Transformed(font, 5760, 0);
  bool h = false, v = false;
  int32_t angle = 0;
  if (p0.x != 0 && p0.y != 0) {
    angle = VectorAngle(p0.x, p0.y);
  } else if (p0.x != 0) {
    angle = 90;
    h = p1.y > 0;
    v = p0.x < 0;
  } else {
    angle = 0;
    h = p1.x < 0;
    v = p0.y < 0;
  }
  if (negateHorizontal) *negateHorizontal = h;
  if (negateVertical) *negateVertical = v;
  return angle;
}

int32_t OrientationAngle(FONTOBJ* font) {
  const POINTL p0 = Transformed(font, 0, 5760);
  return VectorAngle(p0.x, p0.y);
}

float ComputeFontAspect(FONTOBJ* font) {
  LONG a = 10000, b = 10000;
  POINTL vertical{}, horizontal{};
  // Both lengths are halved together until each transformed component fits in 16 bits, which keeps
  // their ratio. If 10000 maps to 40000, one halving gives 5000 and 20000, and the loop stops.
  for (int round = 0; round < 32; ++round) {
    vertical = Transformed(font, 0, a);
    horizontal = Transformed(font, b, 0);
    auto big = [](POINTL p) {
      return p.x > 0x7FFF || p.y > 0x7FFF || p.x < -0x7FFF || p.y < -0x7FFF;
    };
    if (!big(vertical) && !big(horizontal)) break;
    a /= 2;
    b /= 2;
    if (a == 0 || b == 0) break;
  }
  const int32_t down = LengthOf(vertical);
  // A collapsed or failed transform has no vertical length; 1.0 avoids the division by zero.
  if (down == 0) return 1.0f;
  return static_cast<float>(LengthOf(horizontal)) / static_cast<float>(down);
}

// Translates the engine's metrics into the device's font description, with lengths put through the
// font transform. Without metrics only the resolutions, scales and encoding are filled in. Scales
// are positive here; BuildRenderChoice may negate them later.
GFontDescription BuildFontRequest(FONTOBJ* font, uint32_t slot) {
  GFontDescription r;
  IFIMETRICS* ifi = FONTOBJ_pifi(font);
  r.verticalResolution = static_cast<int16_t>(font->sizLogResPpi.cy);
  r.horizontalResolution = static_cast<int16_t>(font->sizLogResPpi.cx);
  r.scale1 = r.scale2 = 1.0f;
  r.encoding = SlotSymbolSet(font, slot);
  if (!ifi) return r;
  r.ascent = static_cast<int16_t>(DeviceLength(font, 0, ifi->fwdWinAscender));
  r.internalLeading = static_cast<int16_t>(
      DeviceLength(font, 0, ifi->fwdWinAscender + ifi->fwdWinDescender - ifi->fwdUnitsPerEm));
  r.emHeight = static_cast<int16_t>(DeviceLength(font, 0, ifi->fwdUnitsPerEm));
  const int64_t gap =
      std::max<int64_t>(0, int64_t{ifi->fwdMacAscender} + ifi->fwdMacLineGap - ifi->fwdWinAscender -
                               ifi->fwdWinDescender - ifi->fwdMacDescender);
  // The gap is scaled to the device em and rounded up: a gap of 67 at 2048 units and an em of 100
  // is 6700 / 2048, about 3.3, and becomes 4.
  if (ifi->fwdUnitsPerEm > 0)
    r.externalLeading =
        static_cast<int16_t>((gap * r.emHeight + ifi->fwdUnitsPerEm - 1) / ifi->fwdUnitsPerEm);
  r.italic = ifi->fsSelection & 1;
  r.underline = (ifi->fsSelection >> 1) & 1;
  r.strikeout = (ifi->fsSelection >> 4) & 1;
  r.weight = ifi->usWinWeight;
  if (ClassifyEngineFont(font) == 1) r.scale1 = ComputeFontAspect(font);
  r.fixedPitch = (ifi->jWinPitchAndFamily & 0x0F) == 1 ? 1 : 0;
  const uint8_t pf = ifi->jWinPitchAndFamily;
  // The high four bits hold the family and the low four the pitch. 0x31, for example, gives family
  // 48 and, by its low 1, fixed pitch. Values outside 16 to 95 count as family 0.
  if (pf < 16 || pf >= 96) {
    r.family = 0;
  } else {
    const int32_t high = pf & 0xF0;
    r.family = (high == 32 || high == 48 || high == 64 || high == 80) ? high : 16;
  }
  r.averageWidth = static_cast<int16_t>(DeviceLength(font, ifi->fwdAveCharWidth, 0));
  r.maximumWidth = static_cast<int16_t>(DeviceLength(font, ifi->fwdMaxCharInc, 0));
  r.firstChar = ifi->wcFirstChar;
  r.lastChar = ifi->wcLastChar;
  r.defaultChar = ifi->wcDefaultChar;
  r.breakChar = ifi->wcBreakChar;
  std::string family = FamilyName(font);
  if (!family.empty() && family[0] == '@') {
    r.vertical = 1;
    family.erase(0, 1);
  }
  r.faceName = RWCString(family.c_str());
  r.unitsPerEm = ifi->fwdUnitsPerEm;
  // This slot addresses glyphs by index, so the character range becomes the glyph range: 6253
  // glyphs give 0 to 6252. An unreadable count opens the range to 0xFFFF, and a count of 1 asks up
  // to 0xFFFE.
  if (slot == kGlyphIndexSlot && ClassifyEngineFont(font) == 1) {
    const int32_t count = GlyphCountOf(font, RecordOf(font));
    r.firstChar = 0;
    if (count < 0)
      r.lastChar = 0xFFFF;
    else if (count == 1)
      r.lastChar = 0xFFFE;
    else
      r.lastChar = static_cast<uint16_t>(count - 1);
  }
  return r;
}

namespace {

// The italic flag and weight the resident-font query is asked with: those of
// the request, with the engine's simulated italic and emboldening.
struct SimulatedStyle {
  int32_t italic;
  uint16_t weight;
  SimulatedStyle(const GFontDescription& request, const FONTOBJ* font)
      : italic(font->flFontType & FO_SIM_ITALIC ? 1 : request.italic), weight(request.weight) {
    // Only weights up to 400 are raised, so 400 asks for 700 while 500 stays. BuildRenderChoice
    // uses another rule: it adds 300 to any weight and stops at 1000.
    if ((font->flFontType & FO_SIM_BOLD) && weight <= 400)
      weight = static_cast<uint16_t>(weight + 300);
  }
};

}  // namespace

// The resident pointer is cleared first, so a caller never reads a stale one when there is no
// device. The answer's bits are the kAnswer constants; SelectCharsetSlot stores them per slot.
uint32_t QueryDeviceFont(GNTDevice& device, const GFontDescription& request, int32_t mode,
                         FONTOBJ* font, FontConsumerRecord* record,
                         const GDeviceFontDescription** resident) {
  if (resident) *resident = nullptr;
  GPdlDevice* pdl = PdlDeviceOf(device);
  if (!pdl) return 1;
  const SimulatedStyle style(request, font);
  const uint16_t* coverage = nullptr;
  const uint32_t answer =
      pdl->QueryResidentFont(request, mode, 0, &coverage, style.italic, style.weight, resident);
  if (coverage && record && !record->coverage && coverage[0] > 0) {
    // The table's first word counts its 16-bit words, itself included: 5 means 10 bytes to copy.
    // The record keeps its own copy, and only the first table to arrive. If the copy cannot be
    // allocated, the answer is still returned.
    const size_t bytes = size_t{coverage[0]} * 2;
    std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[bytes]);
    if (copy) {
      std::memcpy(copy.get(), coverage, bytes);
      record->coverage = std::move(copy);
    }
  }
  return answer;
}

// A record without a table counts every string as covered. With a table, the string must carry its
// characters, since glyph handles alone cannot be looked up in it.
bool AreAllCharactersCovered(STROBJ* string, FontConsumerRecord* record, bool strict) {
  if (!record) return !strict;
  if (strict && !record->deviceForAllCharsets) return false;
  if (!record->coverage) return true;
  if (!string || !string->pwszOrg) return false;
  const auto* table = reinterpret_cast<const uint16_t*>(record->coverage.get());
  for (ULONG i = 0; i < string->cGlyphs; ++i)
    if (!IsCharacterCovered(static_cast<uint16_t>(string->pwszOrg[i]), table)) return false;
  return true;
}

// Works in three stages: find the charset and its place in the font's list, ask the device about
// that slot if not yet asked, then weigh the match against the characters in the string. The
// record must not be null. Its answers persist, so later strings in the same font cost no further
// queries.
uint32_t SelectCharsetSlot(GNTDevice& device, FONTOBJ* font, STROBJ* string,
                           FontConsumerRecord* record) {
  IFIMETRICS* ifi = FONTOBJ_pifi(font);
  const int32_t kind = ClassifyEngineFont(font);
  const int32_t engine = EngineMajorVersion();
  bool farEast = false;
  uint8_t charset = 255;
  if (ifi && ifi->jWinCharSet == kSymbolCharset) {
    charset = kSymbolCharset;
  } else {
    uint32_t codePage = STROBJ_dwGetCodePage(string);
    // With the code page unknown, a TrueType font's own name table may supply one. Any code page
    // found that way is treated as Far Eastern, whatever its number.
    if (codePage == 0 && kind == 1) {
      ULONG size = 0;
      const uint8_t* file = FileOf(font, &size);
      if (file) {
        if (uint32_t named = CodePageFromNameTable(file, size)) {
          codePage = named;
          farEast = true;
        }
      }
    }
    if (codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950) farEast = true;
    charset = CodePageToCharset(codePage);
  }
  // Slot 16 stands when the charset is unknown (255) or absent from the list; otherwise the first
  // matching entry wins.
  uint32_t position = kAllCharsetsSlot;
  if (charset != 255) {
    // A font without a charset list has no position in it.
    if (const uint8_t* list = CharsetList(ifi)) {
      for (uint32_t i = 0; i < 16; ++i)
        if (list[i] == charset) {
          position = i;
          break;
        }
    }
  }
  // Strings of glyph indices carry no characters to match, and a string that forbids substitution
  // must not get a device font. Both leave before the device is asked.
  if (string->flAccel & SO_GLYPHINDEX_TEXTOUT) return kGlyphIndexSlot;
  if (string->flAccel & SO_DO_NOT_SUBSTITUTE_DEVICE_FONT)
    return farEast ? position : kAllCharsetsSlot;

  FontConsumerRecord::Slot& slot = record->slots[position];
  if (!slot.asked) {
    // Marked before the query, so a font that is not asked about, or gets no match, is not tried
    // again.
    slot.asked = 1;
    const bool asks = kind == 1 || (ifi && (ifi->flInfo & 0x80000000u) && (ifi->flInfo & 0x40000u));
    if (asks) {
      GFontDescription request = BuildFontRequest(font, position);
      slot.deviceAnswer = QueryDeviceFont(device, request, 1, font, record);
      slot.deviceMatch = (slot.deviceAnswer & kAnswerMatch) ? 1 : 0;
      FontConsumerRecord::Slot& all = record->slots[kAllCharsetsSlot];
      // A slot from the charset list also settles slot 16, by repeating the same request with only
      // the encoding changed to 16. Its match sets deviceForAllCharsets, except for symbol fonts,
      // and that flag opens the way to slot 17.
      if (position < 16 && !all.asked) {
        all.asked = 1;
        request.encoding = 16;
        all.deviceAnswer = QueryDeviceFont(device, request, 1, font, record);
        all.deviceMatch = (all.deviceAnswer & kAnswerMatch) ? 1 : 0;
      }
    }
    if (record->slots[kAllCharsetsSlot].deviceMatch == 1 && charset != kSymbolCharset)
      record->deviceForAllCharsets = 1;
  }
  if (!slot.deviceMatch) {
    // Without a match, Far Eastern text and symbol text on engine 4 keep their own charset, and
    // other text uses slot 16. That leaves symbol fonts on engine 5, which go by glyph index; the
    // flag set on the string makes BuildTextGraphic take handles too.
    if ((engine < 5 && charset == kSymbolCharset) || farEast) return position;
    if (engine < 5 || charset != kSymbolCharset) return kAllCharsetsSlot;
    string->flAccel |= SO_GLYPHINDEX_TEXTOUT;
    return kGlyphIndexSlot;
  }
  if (record->deviceForAllCharsets && AreAllCharactersCovered(string, record, true)) {
    // Slot 17 means every character is in the resident font. It takes over the facts of slot 16
    // because CreateTextFont reads the device's answer from the slot it is given.
    record->slots[kCoveredSlot] = record->slots[kAllCharsetsSlot];
    return kCoveredSlot;
  }
  if (!record->deviceForAllCharsets && AreAllCharactersCovered(string, record, false))
    return position;
  if (position >= 16) return position;
  // Some characters are not covered. Slot 16 never counts as a match in CreateTextFont, so this
  // text is not drawn with the resident font.
  return farEast ? position : kAllCharsetsSlot;
}

namespace {

// The render choice of CreateTextFont's first two steps.
GFontRequest BuildRenderChoice(FONTOBJ* font, GFontDescription* request, uint32_t mode) {
  bool negateH = false, negateV = false;
  const int32_t escapement = EscapementAngle(font, &negateH, &negateV);
  if (negateH) request->scale1 = -request->scale1;
  if (negateV) request->scale2 = -request->scale2;
  GFontRequest choice;
  choice.escapement.Set(static_cast<float>(escapement));
  choice.secondAngle.Set(static_cast<float>(escapement));
  choice.thirdAngle.Set(static_cast<float>(OrientationAngle(font)));
  uint32_t weight = request->weight;
  if (font->flFontType & FO_SIM_BOLD) weight = std::min<uint32_t>(weight + 300, 1000);
  choice.requestedWeight = static_cast<uint16_t>(weight);
  choice.requestedItalic = (font->flFontType & FO_SIM_ITALIC) ? 1 : request->italic;
  choice.requestedUnderline = request->underline;
  choice.requestedStrikeout = request->strikeout;
  choice.flags = mode;
  choice.requestValue1 = 16;
  choice.requestValue2 = 4;
  return choice;
}

GFont* MakeBitmapFont(GNTDevice& device, FONTOBJ* font, const GFontDescription& request,
                      GFontRequest choice) {
  return new (std::nothrow) GBitmapFont(font, request, choice, &device);
}

// The small-font and device-font substitution choices of the job: only a
// PostScript device has them.
int32_t SmallFontChoice(GNTDevice& device) {
  if (!device.GetResolvedSettings().postScript) return 0;
  int16_t value = 0;
  if (!StoreValue(device.GetJobSettings(), 570, &value)) return 0;
  return value == 1 ? 1 : value == 2 ? 2 : 0;
}
int32_t SubstitutionChoice(GNTDevice& device) {
  if (!device.GetResolvedSettings().postScript) return 0;
  int16_t value = 0;
  if (!StoreValue(device.GetJobSettings(), 571, &value)) return 0;
  return value >= 0 && value <= 2 ? value : 0;
}

}  // namespace

GFont* CreateTextFont(GNTDevice& device, FONTOBJ* font, FontConsumerRecord* record, uint32_t slot,
                      int32_t bitmapWish) {
  IFIMETRICS* ifi = FONTOBJ_pifi(font);
  const int32_t kind = ClassifyEngineFont(font);
  const bool symbol = ifi && ifi->jWinCharSet == kSymbolCharset;
  const FontConsumerRecord::Slot none{};
  // Without a record, or for a slot outside the table, an empty set of facts stands in, so the
  // tests below need no null checks.
  const FontConsumerRecord::Slot& facts = record && slot < kSlotCount ? record->slots[slot] : none;
  int32_t match = 0;
  if (slot < 16)
    match = facts.deviceMatch ? 1 : 0;
  else if (slot == kCoveredSlot || slot == 19)
    match = 1;
  const bool raster = kind == 0;
  bool b = bitmapWish != 0;

  GFontDescription request = BuildFontRequest(font, slot);
  GFontRequest choice = BuildRenderChoice(font, &request, slot == kCoveredSlot ? 2 : 1);
  const bool escaped = choice.escapement.GetDegrees() != 0.0f;

  // The printer's text capabilities; a set the node lacks counts as clear.
  MPersistentObject* caps = StoreFind(device.GetConfiguration(), 112);
  // These defaults apply when the whole node is absent: rotation, scaling and simulated styles are
  // then taken as supported. A node that lacks the sets is different, since its bits read as clear
  // and turned text goes to bitmaps.
  bool c127_19 = true, c127_20 = true, c127_11 = true, c127_10 = true, c127_22 = false,
       c128_21 = false, extended = false;
  if (caps) {
    GCapabilities* s127 = CapabilitySet(caps, 127);
    GCapabilities* s128 = CapabilitySet(caps, 128);
    c127_19 = Bit(s127, 19);
    c127_20 = Bit(s127, 20);
    c127_11 = Bit(s127, 11);
    c127_10 = Bit(s127, 10);
    c127_22 = Bit(s127, 22);
    c128_21 = Bit(s128, 21);
    extended = !Bit(s128, 8) || !Bit(s128, 9) || !Bit(s128, 7) || Bit(s128, 23);
  }
  if (extended) choice.requestValue2 |= 0x10000;
  // Without bit 20, only equal, non-negative scales can stay outlines. A mirrored font with scales
  // -1.0 and 1.0 is sent as bitmaps.
  if (!c127_20) {
    const bool same = FloatImage(request.scale1) == FloatImage(request.scale2) &&
                      !(request.scale1 < 0) && !(request.scale2 < 0);
    if (!same) b = true;
  }
  // Choice 1 discards a resident match before the mode is settled, so the later tests treat the
  // font as a download.
  if (SubstitutionChoice(device) == 1) {
    match = 0;
    choice.flags = kModeDownload;
  } else if (match) {
    choice.flags = kModeResident;
  }
  if ((facts.deviceAnswer & kAnswerNotServed) || (!(choice.flags & kModeResident) && c127_22))
    choice.flags |= kModeGlyphCodes;
  // Glyph numbers above 255 need bit 0 of set 136. The rule applies only where that set exists.
  if (slot == kGlyphIndexSlot && kind == 1 && !match && request.lastChar > 255 && caps) {
    uint32_t key = 136;
    auto* s136 = dynamic_cast<GCapabilities*>(caps->FindByKey(&key));
    if (s136 && !s136->Test(0)) b = true;
  }
  const bool simBold = (font->flFontType & FO_SIM_BOLD) != 0;
  const bool simItalic = (font->flFontType & FO_SIM_ITALIC) != 0;
  // When the size rule is on, it has the last word on b further down, so the steps between may
  // also switch it off.
  bool sizeRule = c128_21;
  if (!match) {
    if ((escaped && !c127_19) || (simItalic && !c127_11) || (simBold && !c127_10) ||
        (choice.flags & kModeGlyphCodes)) {
      b = true;
      // A PostScript device that cannot do the style keeps the size rule only inside a watermark
      // bracket; elsewhere the bitmap decision stands.
      if (device.GetDeviceClassId() == kPostScriptClass)
        sizeRule = device.GetWatermarkBracket() != 0;
    }
    if (!sizeRule && escaped && (simBold || simItalic)) b = true;
  }
  if (request.vertical) {
    b = true;
    // Vertical faces must stay bitmaps, so the size rule is switched off before it could reset b.
    sizeRule = false;
  }
  if (sizeRule && !match) {
    const int32_t res = request.verticalResolution;
    // This assigns b, replacing earlier decisions. At 600 dpi, 600 * 10 / 72 is 83, so an em of 83
    // goes as bitmaps and 84 as outlines; small-font choice 1 moves the limit to 416.
    b = (res * 10 / 72) >= request.emHeight ||
        (SmallFontChoice(device) == 1 && static_cast<int16_t>(res * 50 / 72) >= request.emHeight);
    if (symbol) b = true;
  }
  if (symbol && EngineMajorVersion() < 5) {
    USHORT oem = 0, ansi = 0;
    EngGetCurrentCodePage(&oem, &ansi);
    if (ansi == 1255 || ansi == 1256) b = true;
  }
  // A resident match survives the bitmap decision only if the device answered with
  // kAnswerKeepResident.
  if ((b || raster) && (!match || !(facts.deviceAnswer & kAnswerKeepResident))) {
    if (kind == 1) choice.flags = (choice.flags & ~kModeResident) | kModeDownload;
    return MakeBitmapFont(device, font, request, choice);
  }
  auto* tt = new (std::nothrow) GTTFont(font, request, choice, &device);
  if (!tt) return nullptr;
  // A font that is neither resident nor downloadable falls back to bitmap glyphs, with the mode
  // changed to match. The TrueType object is deleted first, since it is not handed on.
  if (!(choice.flags & kModeResident) && !tt->CanDownload()) {
    delete tt;
    choice.flags = (choice.flags | kModeDownload) & ~kModeResident;
    return MakeBitmapFont(device, font, request, choice);
  }
  return tt;
}

// Like CreateTextFont for slot 16 but without capabilities or a record: raster fonts become
// bitmaps, others outlines if they can be downloaded.
GFont* CreateFaceFont(GNTDevice& device, FONTOBJ* font) {
  GFontDescription request = BuildFontRequest(font, kAllCharsetsSlot);
  GFontRequest choice = BuildRenderChoice(font, &request, kModeDownload);
  if (ClassifyEngineFont(font) == 0) return MakeBitmapFont(device, font, request, choice);
  auto* tt = new (std::nothrow) GTTFont(font, request, choice, &device);
  if (!tt) return nullptr;
  if (!tt->CanDownload()) {
    delete tt;
    return MakeBitmapFont(device, font, request, choice);
  }
  return tt;
}

GFont* FindOrCreateFaceFont(GNTDevice& device, FONTOBJ* font, int32_t* raster,
                            const GDeviceFontDescription** resident) {
  if (resident) *resident = nullptr;
  const int32_t kind = ClassifyEngineFont(font);
  if (kind < 0) return nullptr;
  FontConsumerRecord* record = ConsumerRecordOf(font, kind);
  if (!record) return nullptr;
  GFontCache* cache = device.GetFontCache();
  // Gives a new font the next id from the cache. A font that already has one keeps it, so asking
  // again does not use up numbers.
  auto number = [cache](GFont* made) {
    if (!made) return;
    if (made->GetDeviceValue1() == 0 && cache) {
      made->SetDeviceValue1(static_cast<int16_t>(cache->GetNextFontId()));
      cache->AdvanceFontId();
    }
    made->SetDeviceValue2(0);
  };
  GFont* result = nullptr;
  const uint32_t key = static_cast<uint32_t>(font->iUniq) << 5;
  // An iUniq of 0 identifies no font, so such a font is made anew on each call and never cached.
  // Otherwise the key leaves its low five bits clear: iUniq 3 gives 96.
  if (font->iUniq != 0 && cache) {
    result = cache->FindEngineFont(key, kAllCharsetsSlot);
    if (!result) {
      GFont* made = CreateFaceFont(device, font);
      if (!made) return nullptr;
      cache->PutEngineFont(key, made, kAllCharsetsSlot);
      result = cache->FindEngineFont(key, kAllCharsetsSlot);
      number(result);
    }
  } else {
    result = CreateFaceFont(device, font);
    number(result);
  }
  if (!result) return nullptr;
  // The font may come from the cache, so it is pointed at the engine font of this call each time.
  result->SetCreatorFont(font);
  if (GPdlDevice* pdl = PdlDeviceOf(device)) {
    const GFontDescription* kept = result->GetDescription();
    GFontDescription request = kept ? *kept : GFontDescription{};
    const SimulatedStyle style(request, font);
    const uint16_t* coverage = nullptr;
    const GDeviceFontDescription* named = nullptr;
    // Asked on every call because the cached font does not carry the device's name for it. Only
    // the named font is used; the answer bits and coverage are ignored.
    pdl->QueryResidentFont(request, 1, 0, &coverage, style.italic, style.weight, &named);
    if (resident) *resident = named;
  }
  if (raster) *raster = kind == 0 ? 1 : 0;
  return result;
}

// Takes the font in every case: an early return destroys it. Positions come from the string's own
// array, or from enumeration when it has none.
GTextStringGraphic* BuildTextGraphic(GNTDevice& device, STROBJ* string, std::unique_ptr<GFont> font,
                                     GGraphicBundle* bundle) {
  if (!string || !font) return nullptr;
  const GFontDescription* description = font->GetDescription();
  const GFontRequest* choice = font->GetRequest();
  const bool symbol = description && description->encoding == 3;
  const uint32_t technology = font->GetFontKind();
  const uint32_t mode = choice ? choice->flags : 0;
  // A string graphic counts its characters in 16 bits.
  const ULONG count = std::min<ULONG>(string->cGlyphs, 0xFFFF);
  if (count == 0) return nullptr;

  std::vector<GLYPHPOS> enumerated;
  const GLYPHPOS* glyphs = string->pgp;
  if (!glyphs) {
    enumerated.reserve(count);
    STROBJ_vEnumStart(string);
    bool more = true;
    while (more && enumerated.size() < count) {
      ULONG n = 0;
      GLYPHPOS* batch = nullptr;
      more = STROBJ_bEnum(string, &n, &batch) != 0;
      if (!batch && n > 0) return nullptr;
      for (ULONG i = 0; i < n && enumerated.size() < count; ++i) enumerated.push_back(batch[i]);
      // An empty batch that promises more would keep the loop running forever, so it ends the
      // text.
      if (n == 0 && more) return nullptr;
    }
    if (enumerated.size() < count) return nullptr;
    if (device.RendersAsRaster(false) && !device.RendersAsRaster(true) &&
        device.Band().IsBanding()) {
      // Enumerated positions are shifted by the top of the current band, and only in the one
      // raster state tested above.
      const LONG offset = device.Band().BandRect().top;
      if (offset != 0)
        for (GLYPHPOS& g : enumerated) g.ptl.y += offset;
    }
    glyphs = enumerated.data();
  }

  std::vector<uint16_t> codes(count);
  bool glyphHandles = false;
  // Glyph handles serve as codes when the string asks for them, when the font kind is below 2,
  // when the mode demands glyph codes, or when there are no characters to use.
  const bool firstCase = (string->flAccel & SO_GLYPHINDEX_TEXTOUT) || technology < 2 ||
                         (mode & kModeGlyphCodes) || !string->pwszOrg;
  if (firstCase) {
    glyphHandles = true;
    for (ULONG i = 0; i < count; ++i) codes[i] = static_cast<uint16_t>(glyphs[i].hg);
  } else if (symbol) {
    if (EngineMajorVersion() >= 5)
      for (ULONG i = 0; i < count; ++i)
        codes[i] = static_cast<uint16_t>(string->pwszOrg[i] & 0xFFF);
    else
      for (ULONG i = 0; i < count; ++i) codes[i] = static_cast<uint16_t>(glyphs[i].hg);
  } else {
    for (ULONG i = 0; i < count; ++i) codes[i] = static_cast<uint16_t>(string->pwszOrg[i]);
  }

  std::vector<GShortPoint> positions(count);
  auto at = [](LONG x, LONG y) {
    return GShortPoint{static_cast<int16_t>(x), static_cast<int16_t>(y)};
  };
  // With a fixed advance only the first glyph's position is read and the rest are computed. An
  // advance of 50 in a reversed horizontal string puts the third glyph 100 to the left of the
  // first.
  if (string->ulCharInc != 0) {
    const LONG step = (string->flAccel & SO_REVERSED) ? -static_cast<LONG>(string->ulCharInc)
                                                      : static_cast<LONG>(string->ulCharInc);
    const bool horizontal = (string->flAccel & SO_HORIZONTAL) != 0;
    for (ULONG i = 0; i < count; ++i) {
      const LONG d = step * static_cast<LONG>(i);
      positions[i] = horizontal ? at(glyphs[0].ptl.x + d, glyphs[0].ptl.y)
                                : at(glyphs[0].ptl.x, glyphs[0].ptl.y + d);
    }
  } else if (string->flAccel & SO_HORIZONTAL) {
    for (ULONG i = 0; i < count; ++i) positions[i] = at(glyphs[i].ptl.x, glyphs[0].ptl.y);
  } else if (string->flAccel & SO_VERTICAL) {
    for (ULONG i = 0; i < count; ++i) positions[i] = at(glyphs[0].ptl.x, glyphs[i].ptl.y);
  } else {
    for (ULONG i = 0; i < count; ++i) positions[i] = at(glyphs[i].ptl.x, glyphs[i].ptl.y);
  }

  int32_t encoding = symbol ? 3 : 16;
  // Handles go out in symbol set 1 unless the mode is exactly kModeResident; resident combined
  // with glyph codes also gets 1.
  if (glyphHandles && firstCase && mode != kModeResident) encoding = 1;
  // The characters are copied: the graphic may outlive the engine's string.
  return new (std::nothrow) GTextStringGraphic(
      std::move(font), codes.data(), 1, encoding, positions.data(),
      (string->flAccel & SO_FLAG_DEFAULT_PLACEMENT) ? 1 : 0, static_cast<uint16_t>(count), bundle);
}

}  // namespace nttext
