// Text-string graphics (stored form in textgraphic.h).
#include "framework/pipeline/text/textgraphic.h"

#include <new>
#include <vector>

#include "framework/pipeline/chain/peripheral.h"
#include "framework/pipeline/chain/pipeio.h"
#include "framework/pipeline/gstate/graphicbundle.h"
#include "framework/pipeline/text/font.h"
#include "framework/pipeline/text/textjustification.h"
#include "framework/pipeline/text/textstring.h"

// Holds a drawable run of text as a font, the character codes, their advances and an origin. One
// constructor derives the advances from absolute positions; the other decodes encoded bytes and
// takes the widths from the caller or the font. Characters and advances may be views of the
// caller's arrays, so MakeOwnCopy must run before the graphic is kept beyond the drawing call.
// Accept hands the graphic to a peripheral, and Save and Restore store the parts in one fixed
// order.
KV_DEFINE_PERSISTENT(GTextStringGraphic)
KV_DEFINE_ISKINDOF(GTextStringGraphic, GGraphic)

using namespace kvpipe;

namespace {
// Written first by Save. Restore leaves the members of this class alone when it reads another
// number.
constexpr uint32_t kVersion = 1;

// Both ends are inclusive, and a `to` of 0 marks an unused slot.
struct CodeRange {
  uint16_t from;
  uint16_t to;
};

// Lead-byte ranges of the East Asian encodings.
struct LeadBytes {
  int32_t encoding;
  CodeRange ranges[2];
};
constexpr LeadBytes kLeadBytes[] = {
    {17, {{0x81, 0x9F}, {0xE0, 0xFC}}}, {18, {{0xA1, 0xFE}, {0, 0}}}, {20, {{0xA1, 0xFE}, {0, 0}}},
    {19, {{0x81, 0xFE}, {0, 0}}},       {21, {{0x81, 0xFE}, {0, 0}}}, {23, {{0x81, 0xFE}, {0, 0}}},
    {22, {{0x84, 0xF9}, {0, 0}}},
};

// User-defined (private) character ranges of the 2-byte encodings.
struct UserRanges {
  int32_t encoding;
  CodeRange ranges[4];
};
// Encoding 19 is absent because IsUserDefined tests its two bytes separately. An encoding that is
// found in neither place has no user-defined characters.
constexpr UserRanges kUserRanges[] = {
    {16, {{0xE000, 0xEDE7}, {0, 0}, {0, 0}, {0, 0}}},
    {17, {{0xF040, 0xF9FC}, {0, 0}, {0, 0}, {0, 0}}},
    {18, {{0x9A41, 0xA0FE}, {0xAA41, 0xAFFE}, {0xF8A1, 0xFEFE}, {0, 0}}},
    {21, {{0xC9A1, 0xC9FE}, {0xFEA1, 0xFEFE}, {0, 0}, {0, 0}}},
    {23, {{0x8140, 0x8DFE}, {0x8E40, 0xA0FE}, {0xC6A1, 0xC8FE}, {0xFA40, 0xFEFE}}},
};

bool InRange(uint16_t c, const CodeRange& r) { return r.to != 0 && c >= r.from && c <= r.to; }

bool IsUserDefined(int32_t encoding, uint16_t c) {
  if (encoding == 19) {
    const uint8_t hi = c >> 8, lo = c & 0xFF;
    // The low byte skips 0x7F, so one range over the whole code would not do: 0xA17E and 0xA180
    // match, 0xA17F does not.
    if (hi >= 0xA1 && hi <= 0xA7) return (lo >= 0x40 && lo <= 0x7E) || (lo >= 0x80 && lo <= 0xA0);
    if ((hi >= 0xAA && hi <= 0xAF) || (hi >= 0xF8 && hi <= 0xFE)) return lo >= 0xA1 && lo <= 0xFE;
    return false;
  }
  for (const UserRanges& u : kUserRanges) {
    if (u.encoding != encoding) continue;
    for (const CodeRange& r : u.ranges) {
      if (InRange(c, r)) return true;
    }
  }
  return false;
}

// A stored null counts as success and leaves `out` empty, so callers must expect missing parts.
template <class T, class In>
bool ReadOwned(In& in, RWClassID id, std::unique_ptr<T>& out) {
  MPersistentObject* object = nullptr;
  bool fresh = false;
  if (!ReadObjectOfKind(in, id, object, &fresh)) return false;
  if (object && !fresh) {
    // Each graphic owns its font, text and escapements: an object read
    // earlier belongs to its first holder.
    RWRejectObject(in);
    return false;
  }
  out.reset(dynamic_cast<T*>(object));
  return true;
}

template <class T>
std::unique_ptr<T> CopyOf(const std::unique_ptr<T>& p) {
  if (!p) return nullptr;
  return std::unique_ptr<T>(dynamic_cast<T*>(p->Copy()));
}

// Two nulls are equal; a null and an object are not.
template <class T>
bool SameOrEqual(const T* a, const T* b) {
  if (a == b) return true;
  return a && b && a->IsEqualTo(b);
}
}  // namespace

// The kind tells the byte constructor how to read its input: 1 is 16-bit units, 2 is single bytes
// mixed with lead-byte pairs, and 0 is single bytes.
int32_t GTextStringGraphic::GetCharKind(int32_t encoding) {
  if (encoding == 1 || encoding == 16) return 1;
  if (encoding >= 17 && encoding <= 23) return 2;
  return 0;
}

// Judges the one byte alone. The caller must check that a second byte follows.
int32_t GTextStringGraphic::IsLeadByte(int32_t encoding, uint8_t byte) {
  for (const LeadBytes& l : kLeadBytes) {
    if (l.encoding != encoding) continue;
    for (const CodeRange& r : l.ranges) {
      if (InRange(byte, r)) return 1;
    }
  }
  return 0;
}

// Adds the justification to each width in place and answers the sum of all widths. Widths 500,
// 250, 500 with a break in the middle, BreakExtra 20 and CharacterExtra 5 become 505, 270, 505 and
// answer 1280. Without active justification the widths are only summed.
int16_t GTextStringGraphic::AddExtraSpacing(GTextJustification* justification, const GFont* font,
                                            const GTextString& text, GValueArray& widths) {
  if (justification && justification->IsActive()) {
    const uint16_t breakChar = font ? font->GetBreakChar() : 0;
    // Must come before SetAt, since the widths may be a view of the caller's array.
    widths.MakeOwned();
    for (uint32_t i = 0; i < widths.Count(); ++i) {
      const int16_t extra = text.CharAt(i) == breakChar ? justification->BreakExtra()
                                                        : justification->CharacterExtra();
      widths.SetAt(i, static_cast<uint16_t>(static_cast<int16_t>(widths.At(i)) + extra));
    }
  }
  // The sum is kept in 16 bits and wraps beyond that range.
  int16_t sum = 0;
  for (uint32_t i = 0; i < widths.Count(); ++i)
    sum = static_cast<int16_t>(sum + static_cast<int16_t>(widths.At(i)));
  return sum;
}

GTextStringGraphic::GTextStringGraphic() = default;

// A list with fewer positions than characters is passed on as null, which makes the text empty.
GTextStringGraphic::GTextStringGraphic(std::unique_ptr<GFont> font, const uint16_t* chars,
                                       int32_t copy, int32_t encoding, const GPointList& positions,
                                       int32_t textFlag, uint16_t count, GGraphicBundle* bundle)
    : GTextStringGraphic(std::move(font), chars, copy, encoding,
                         positions.count >= count ? positions.points : nullptr, textFlag, count,
                         bundle) {}

// Turns absolute positions into advances between neighbours. With x at 10, 16, 16 and a constant
// y, dx becomes 6, 0, 0 and dy is not made at all. The last character has no successor, so its
// advance stays 0.
GTextStringGraphic::GTextStringGraphic(std::unique_ptr<GFont> font, const uint16_t* chars,
                                       int32_t copy, int32_t encoding, const GShortPoint* positions,
                                       int32_t textFlag, uint16_t count, GGraphicBundle* bundle)
    : GGraphic(bundle), fFont(std::move(font)), fTextFlag(textFlag) {
  if (!chars || !positions) count = 0;
  if (count) fOrigin = positions[0];
  auto array = std::make_unique<GValueArray>(chars, count, 2);
  if (copy) array = array->Clone();
  fText = std::make_unique<GTextString>(std::move(array), count, 2, encoding);
  bool xMoves = false, yMoves = false;
  for (uint32_t i = 0; i + 1 < count; ++i) {
    xMoves = xMoves || positions[i + 1].x != positions[i].x;
    yMoves = yMoves || positions[i + 1].y != positions[i].y;
  }
  std::unique_ptr<GValueArray> dx = xMoves ? GValueArray::Zeros(count, 2) : nullptr;
  std::unique_ptr<GValueArray> dy = yMoves ? GValueArray::Zeros(count, 2) : nullptr;
  for (uint32_t i = 0; i + 1 < count; ++i) {
    // Negative steps are stored as their 16-bit pattern: from 10 to 7 gives 0xFFFD, which is -3
    // when read as signed.
    if (dx) dx->SetAt(i, static_cast<uint16_t>(positions[i + 1].x - positions[i].x));
    if (dy) dy->SetAt(i, static_cast<uint16_t>(positions[i + 1].y - positions[i].y));
  }
  fEscapements = std::make_unique<GTextEscapements>(std::move(dx), std::move(dy), count);
}

// `length` counts 16-bit units for kind 1 and bytes otherwise, and byteWidths has one entry for
// each of those. For encoding 17 the bytes 0x41 0x81 0x40 with widths 6, 4, 4 become the codes
// 0x41 and 0x8140 with widths 6 and 8, so count drops from 3 to 2.
GTextStringGraphic::GTextStringGraphic(std::unique_ptr<GFont> font, int32_t encoding,
                                       const void* bytes, const int16_t* byteWidths,
                                       int32_t textFlag, uint16_t length, GShortPoint origin,
                                       GTextJustification* justification, GGraphicBundle* bundle)
    : GGraphic(bundle), fFont(std::move(font)), fTextFlag(textFlag), fOrigin(origin) {
  if (!bytes) length = 0;
  std::unique_ptr<GValueArray> chars;
  std::unique_ptr<GValueArray> widths;
  uint16_t count = length;
  int32_t size = 1;
  const int32_t kind = GetCharKind(encoding);
  if (kind == 1) {
    const auto* wide = static_cast<const uint16_t*>(bytes);
    GValueArray view(wide, length, 2);
    // Text whose units all fit in 8 bits is stored with one byte per character; a single larger
    // unit keeps the whole run at two.
    bool narrow = true;
    for (uint32_t i = 0; i < length && narrow; ++i) narrow = view.At(i) <= 0xFF;
    if (narrow) {
      chars = GValueArray::Zeros(length, 1);
      for (uint32_t i = 0; i < length; ++i) chars->SetAt(i, view.At(i));
    } else {
      size = 2;
      chars = std::make_unique<GValueArray>(wide, length, 2);
    }
  } else {
    const auto* b = static_cast<const uint8_t*>(bytes);
    std::vector<uint16_t> codes;
    std::vector<int16_t> summed;
    bool pairs = false;
    if (kind == 2) {
      for (uint32_t i = 0; i < length; ++i) {
        // A lead byte at the very end has no partner and is kept as a single character, which also
        // keeps b[i + 1] inside the input.
        if (IsLeadByte(encoding, b[i]) && i + 1 < length) {
          codes.push_back(static_cast<uint16_t>(b[i] << 8 | b[i + 1]));
          if (byteWidths) summed.push_back(static_cast<int16_t>(byteWidths[i] + byteWidths[i + 1]));
          pairs = true;
          ++i;
        } else {
          codes.push_back(b[i]);
          if (byteWidths) summed.push_back(byteWidths[i]);
        }
      }
    }
    // Without pairs the decoded lists are dropped, as the input bytes already are the characters.
    if (!pairs) {
      chars = std::make_unique<GValueArray>(b, length, 1);
    } else {
      size = 2;
      count = static_cast<uint16_t>(codes.size());
      chars = GValueArray::Zeros(count, 2);
      for (uint32_t i = 0; i < count; ++i) chars->SetAt(i, codes[i]);
      if (byteWidths) {
        widths = GValueArray::Zeros(count, 2);
        for (uint32_t i = 0; i < count; ++i) widths->SetAt(i, static_cast<uint16_t>(summed[i]));
      }
    }
  }
  // Reached with caller widths only when no pairs were joined, so count still equals length and
  // the entries match one to one.
  if (!widths && byteWidths) widths = std::make_unique<GValueArray>(byteWidths, count, 2);
  fText = std::make_unique<GTextString>(std::move(chars), count, size, encoding);
  // The font measures the finished text, so fText has to be built first. Without a font the widths
  // stay 0.
  if (!widths) {
    widths = GValueArray::Zeros(count, 2);
    if (fFont) fFont->GetCharWidths(*fText, *widths);
  }
  // The total is taken before the widths are moved into the escapements.
  fWidth = AddExtraSpacing(justification, fFont.get(), *fText, *widths);
  GAngle escapement;
  if (fFont) fFont->GetEscapement(&escapement);
  fEscapements = std::make_unique<GTextEscapements>(escapement.GetDegrees(), std::move(widths));
}

// Font, text and escapements are copied as objects of their own, because each graphic destroys the
// ones it holds.
GTextStringGraphic::GTextStringGraphic(const GTextStringGraphic& other)
    : GGraphic(other),
      fFont(CopyOf(other.fFont)),
      fText(CopyOf(other.fText)),
      fEscapements(CopyOf(other.fEscapements)),
      fWidth(other.fWidth),
      fTextFlag(other.fTextFlag),
      fOrigin(other.fOrigin) {}

GTextStringGraphic::~GTextStringGraphic() = default;

// The peripheral chooses how to draw, and its answer is passed back. It must not be null.
uint16_t GTextStringGraphic::Accept(GPeripheral* peripheral) {
  return peripheral->DrawTextString(this);
}

// When the held font is passed in again, two owners point at one object. Without the release, the
// parameter would destroy the font that the graphic still uses.
void GTextStringGraphic::SetFont(std::unique_ptr<GFont> font) {
  if (font.get() == fFont.get()) {
    font.release();  // the same object: already held
    return;
  }
  fFont = std::move(font);
}

// A graphic without a font answers 2.
int32_t GTextStringGraphic::SecureCharSize() const {
  return fFont && fFont->GetFontKind() == 1 ? 1 : 2;
}

int32_t GTextStringGraphic::MakeOwnCopy() {
  int32_t ok = 1;
  if (fFont && fText) {
    fFont->SecureTextGlyphs(*fText, SecureCharSize());
    ok = fText->MakeOwned();
  }
  // Advances given by the caller are viewed as well and must not outlive
  // the drawing call.
  if (fEscapements && !fEscapements->MakeOwned()) ok = 0;
  return ok;
}

int32_t GTextStringGraphic::HasUserDefinedChars() const {
  // The user-defined ranges apply to 2-byte codes, so text stored at one byte per character is
  // answered at once.
  if (!fText || fText->GetCharSize() != 2) return 0;
  for (uint32_t i = 0; i < fText->GetLength(); ++i) {
    if (IsUserDefined(fText->GetEncoding(), fText->CharAt(i))) return 1;
  }
  return 0;
}

// list[0] holds the number of codes that follow, and these must ascend because the search stops at
// the first larger one. With the list 3, 5, 9, 12 the character 7 is given up at 9.
int32_t GTextStringGraphic::ContainsAnyChar(const uint16_t* list) const {
  if (!list || list[0] == 0 || !fText) return 0;
  const uint16_t n = list[0];
  for (uint32_t i = 0; i < fText->GetLength(); ++i) {
    const uint16_t c = fText->CharAt(i);
    for (uint32_t j = 1; j <= n && list[j] <= c; ++j) {
      if (list[j] == c) return 1;
    }
  }
  return 0;
}

bool GTextStringGraphic::IsEqualTo(const MPersistentObject* other) const {
  if (other == this) return true;
  if (!other || other->IsA() != IsA() || !GGraphic::IsEqualTo(other)) return false;
  auto* o = dynamic_cast<const GTextStringGraphic*>(other);
  if (!o || fWidth != o->fWidth || !(fOrigin == o->fOrigin)) return false;
  return SameOrEqual<MPersistentObject>(fFont.get(), o->fFont.get()) &&
         SameOrEqual<MPersistentObject>(fText.get(), o->fText.get()) &&
         SameOrEqual<MPersistentObject>(fEscapements.get(), o->fEscapements.get());
}

// Must agree with what Save writes: 4 bytes for the version, and 10 for the width (2), the flag
// (4) and the origin (2 + 2).
RWspace GTextStringGraphic::BinaryStoreSize() const {
  return GGraphic::BinaryStoreSize() + 4 + RWReferenceStoreSize(fFont.get()) +
         RWReferenceStoreSize(fText.get()) + RWReferenceStoreSize(fEscapements.get()) + 10;
}

template <class Out>
void GTextStringGraphic::Save(Out& out) const {
  // The font download table saved beside the page must hold every glyph.
  if (fFont && fText) fFont->SecureTextGlyphs(*fText, SecureCharSize());
  Put(out, kVersion);
  RWWriteObject(out, fFont.get());
  RWWriteObject(out, fText.get());
  RWWriteObject(out, fEscapements.get());
  Put(out, static_cast<uint16_t>(fWidth));
  Put(out, fTextFlag);
  Put(out, fOrigin.x);
  Put(out, fOrigin.y);
}

// Everything is read into locals first, so a failure part way leaves these members unchanged and
// the locals free what was read. The order must match Save.
template <class In>
void GTextStringGraphic::Restore(In& in) {
  if (GetVersion(in) != kVersion) return;
  std::unique_ptr<GFont> font;
  std::unique_ptr<GTextString> text;
  std::unique_ptr<GTextEscapements> escapements;
  if (!ReadOwned(in, kGFontClassId, font) || !ReadOwned(in, kGTextStringID, text) ||
      !ReadOwned(in, kGTextEscapementsID, escapements))
    return;
  uint16_t width = 0;
  int32_t flag = 0;
  GShortPoint origin;
  if (!Get(in, width) || !Get(in, flag) || !Get(in, origin.x) || !Get(in, origin.y)) return;
  fFont = std::move(font);
  fText = std::move(text);
  fEscapements = std::move(escapements);
  // Save wrote the width as unsigned; the cast brings a negative width back.
  fWidth = static_cast<int16_t>(width);
  fTextFlag = flag;
  fOrigin = origin;
}

// The base class part goes first here and in the three methods below, so saving and restoring stay
// in step.
void GTextStringGraphic::SaveToStream(RWvostream& s) const {
  GGraphic::SaveToStream(s);
  Save(s);
}
void GTextStringGraphic::SaveToFile(RWFile& f) const {
  GGraphic::SaveToFile(f);
  Save(f);
}
void GTextStringGraphic::RestoreFromStream(RWvistream& s) {
  GGraphic::RestoreFromStream(s);
  Restore(s);
}
void GTextStringGraphic::RestoreFromFile(RWFile& f) {
  GGraphic::RestoreFromFile(f);
  Restore(f);
}
