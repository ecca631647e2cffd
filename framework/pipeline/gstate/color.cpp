// Colours, palettes, the colour paint and the gray converters (stored forms
// in color.h).
#include "framework/pipeline/gstate/color.h"

#include <cstring>
#include <new>

#include "framework/pipeline/chain/peripheral.h"
#include "framework/pipeline/chain/pipeio.h"
#include "framework/pipeline/raster/rasterbridge.h"

// Stores and restores RGB colours, palettes and the paint that carries one colour, does byte
// arithmetic on colours and turns RGB into gray. A save writes the base part, then a version, then
// the class's own fields, and a restore reads them in the same order, so the two must change
// together. Palettes and paints own their colours and duplicate them when they are copied
// themselves. A paint reaches a device through GColorPaintHandler. The weighted and table gray
// converters read process-wide data that the two setters replace.
KV_DEFINE_PERSISTENT(GRGBColor)
KV_DEFINE_PERSISTENT(GPaletteTable)
KV_DEFINE_PERSISTENT(GColorPaint)
KV_DEFINE_ISKINDOF(GRGBColor, GColor)
KV_DEFINE_ISKINDOF(GPaletteTable, MPersistentObject)
KV_DEFINE_ISKINDOF(GColorPaint, GPaint)

using namespace kvpipe;

namespace {
// Raising this makes RestoreRGB, RestoreEntries and RestoreColour stop at data stored with the old
// number.
constexpr uint32_t kVersion = 1;
constexpr uint8_t kOpaque = 255;
}  // namespace

// GColor

RWspace GColor::BinaryStoreSize() const { return MPersistentObject::BinaryStoreSize() + 4; }
void GColor::SaveToStream(RWvostream& s) const {
  MPersistentObject::SaveToStream(s);
  Put(s, kVersion);
}
void GColor::SaveToFile(RWFile& f) const {
  MPersistentObject::SaveToFile(f);
  Put(f, kVersion);
}
// The version has to be read even though its value is ignored, since the derived class's part
// starts right after it.
void GColor::RestoreFromStream(RWvistream& s) {
  MPersistentObject::RestoreFromStream(s);
  GetVersion(s);
}
void GColor::RestoreFromFile(RWFile& f) {
  MPersistentObject::RestoreFromFile(f);
  GetVersion(f);
}
bool GColor::IsKindOf(RWClassID id) const {
  return id == kClassId || MPersistentObject::IsKindOf(id);
}

// GRGBColor

RWspace GRGBColor::BinaryStoreSize() const { return GColor::BinaryStoreSize() + 8; }

namespace {
template <class Out>
void SaveRGB(Out& out, uint8_t r, uint8_t g, uint8_t b, uint8_t e) {
  Put(out, kVersion);
  Put(out, static_cast<unsigned char>(r));
  Put(out, static_cast<unsigned char>(g));
  Put(out, static_cast<unsigned char>(b));
  Put(out, static_cast<unsigned char>(e));
}
// Reads into a local array and hands the bytes over only when all four have arrived. On another
// version or a short read it answers false with the output untouched, so the caller's colour keeps
// its old fields.
template <class In>
bool RestoreRGB(In& in, uint8_t bytes[4]) {
  if (GetVersion(in) != kVersion) return false;
  unsigned char v[4] = {};
  for (unsigned char& c : v)
    if (!Get(in, c)) return false;
  std::memcpy(bytes, v, 4);
  return true;
}
}  // namespace

void GRGBColor::SaveToStream(RWvostream& s) const {
  GColor::SaveToStream(s);
  SaveRGB(s, fRed, fGreen, fBlue, fExtra);
}
void GRGBColor::SaveToFile(RWFile& f) const {
  GColor::SaveToFile(f);
  SaveRGB(f, fRed, fGreen, fBlue, fExtra);
}
void GRGBColor::RestoreFromStream(RWvistream& s) {
  GColor::RestoreFromStream(s);
  uint8_t b[4];
  // The comma operators put all four assignments under the if; b is uninitialised when RestoreRGB
  // fails.
  if (RestoreRGB(s, b)) fRed = b[0], fGreen = b[1], fBlue = b[2], fExtra = b[3];
}
void GRGBColor::RestoreFromFile(RWFile& f) {
  GColor::RestoreFromFile(f);
  uint8_t b[4];
  if (RestoreRGB(f, b)) fRed = b[0], fGreen = b[1], fBlue = b[2], fExtra = b[3];
}

// The IsA test keeps an object of a derived class from equalling a plain GRGBColor. Keys are not
// compared, and a null argument fails the cast and gives false.
bool GRGBColor::IsEqualTo(const MPersistentObject* other) const {
  if (other == this) return true;
  auto* o = dynamic_cast<const GRGBColor*>(other);
  return o && o->IsA() == IsA() && fRed == o->fRed && fGreen == o->fGreen && fBlue == o->fBlue &&
         fExtra == o->fExtra;
}

// Placement new: the storage must be large enough and aligned for a GRGBColor, and no heap memory
// is taken for the object itself.
void GRGBColor::ToRGB(void* storage) const { new (storage) GRGBColor(*this); }

// A null pointer means that the caller does not want that component.
void GRGBColor::GetRGBA(uint8_t* red, uint8_t* green, uint8_t* blue, uint8_t* extra) const {
  if (red) *red = fRed;
  if (green) *green = fGreen;
  if (blue) *blue = fBlue;
  if (extra) *extra = GetExtra();
}

void GRGBColor::SetRGBA(uint8_t red, uint8_t green, uint8_t blue, uint8_t extra) {
  fRed = red;
  fGreen = green;
  fBlue = blue;
  SetExtra(extra);
}

// Two's complement negation modulo 256, not 255 minus the value: 1 becomes 255, 255 becomes 1 and
// 0 stays 0.
GRGBTriple GRGBColor::Negate() const {
  return GRGBTriple(static_cast<uint8_t>(-fRed), static_cast<uint8_t>(-fGreen),
                    static_cast<uint8_t>(-fBlue));
}

namespace {
// The operands are promoted to int, and the cast back keeps the low eight bits: 2 + 255 = 257
// gives 1. Sub and Mul wrap the same way, so 1 - 2 gives 255 and 16 * 16 gives 0. Nothing
// saturates.
struct Add {
  uint8_t operator()(uint8_t a, uint8_t b) const { return static_cast<uint8_t>(a + b); }
};
struct Sub {
  uint8_t operator()(uint8_t a, uint8_t b) const { return static_cast<uint8_t>(a - b); }
};
struct Mul {
  uint8_t operator()(uint8_t a, uint8_t b) const { return static_cast<uint8_t>(a * b); }
};
struct Div {
  uint8_t operator()(uint8_t a, uint8_t b) const {
    // Integer division by zero is undefined in C++, so the divisor is tested first.
    return b == 0 ? 0 : static_cast<uint8_t>(a / b);
  }
};
}  // namespace

// The operands' extra bytes are not passed in, so they have no influence on the result.
template <class Op>
GRGBColor GRGBColor::Combine(uint8_t ar, uint8_t ag, uint8_t ab, uint8_t br, uint8_t bg, uint8_t bb,
                             Op op) {
  return GRGBColor(op(ar, br), op(ag, bg), op(ab, bb), kOpaque);
}

// The components arrive by value, so an operand that is this same colour, as in c /= c, is read in
// full before fRed changes.
template <class Op>
GRGBColor& GRGBColor::Apply(uint8_t r, uint8_t g, uint8_t b, Op op) {
  fRed = op(fRed, r);
  fGreen = op(fGreen, g);
  fBlue = op(fBlue, b);
  SetExtra(kOpaque);
  return *this;
}

// Generates five operators per symbol. A single byte is spread over red, green and blue, and the
// form with the byte on the left keeps its operand order, which matters for - and /: 10 - colour
// is not colour - 10.
#define KV_COLOUR_OPS(sym, Op)                                                             \
  GRGBColor operator sym(const GRGBColor& a, const GRGBColor& b) {                         \
    return GRGBColor::Combine(a.fRed, a.fGreen, a.fBlue, b.fRed, b.fGreen, b.fBlue, Op()); \
  }                                                                                        \
  GRGBColor operator sym(const GRGBColor& a, uint8_t b) {                                  \
    return GRGBColor::Combine(a.fRed, a.fGreen, a.fBlue, b, b, b, Op());                   \
  }                                                                                        \
  GRGBColor operator sym(uint8_t a, const GRGBColor& b) {                                  \
    return GRGBColor::Combine(a, a, a, b.fRed, b.fGreen, b.fBlue, Op());                   \
  }                                                                                        \
  GRGBColor& GRGBColor::operator sym##=(const GRGBColor& o) {                              \
    return Apply(o.fRed, o.fGreen, o.fBlue, Op());                                         \
  }                                                                                        \
  GRGBColor& GRGBColor::operator sym##=(uint8_t v) { return Apply(v, v, v, Op()); }
KV_COLOUR_OPS(+, Add)
KV_COLOUR_OPS(-, Sub)
KV_COLOUR_OPS(*, Mul)
KV_COLOUR_OPS(/, Div)
#undef KV_COLOUR_OPS

// GPaletteTable

GPaletteTable::GPaletteTable() {
  fEntries.emplace_back(new GRGBColor(255, 255, 255, kOpaque));
  fEntries.emplace_back(new GRGBColor(0, 0, 0, kOpaque));
}

// Null pointers are skipped, so later colours move down: {a, null, b} puts b at index 1.
GPaletteTable::GPaletteTable(const std::vector<const GColor*>& colours) {
  for (const GColor* c : colours)
    if (c) fEntries.emplace_back(c->Copy());
}

GPaletteTable::GPaletteTable(const GPaletteTable& other) : MPersistentObject(other) {
  Assign(other);
}

GPaletteTable& GPaletteTable::operator=(const GPaletteTable& other) {
  if (this != &other) {
    MPersistentObject::operator=(other);
    Assign(other);
  }
  return *this;
}

GPaletteTable::~GPaletteTable() = default;

// The copies are complete before the swap, so if a Copy throws, this palette keeps its entries.
// The old entries leave with the local vector. The base part is not assigned here; operator= does
// that itself.
void GPaletteTable::Assign(const GPaletteTable& other) {
  if (this == &other) return;
  std::vector<GCountedPtr> copies;
  for (const GCountedPtr& e : other.fEntries) copies.emplace_back(e ? e->Copy() : nullptr);
  fEntries.swap(copies);
}

// The palette keeps ownership of the result. The unchecked cast relies on fEntries taking in
// nothing but GColor objects, which the constructors, Append and RestoreEntries ensure.
GColor* GPaletteTable::At(size_t index) const {
  if (index >= fEntries.size()) RWThrowIndexError(index, fEntries.size());
  return static_cast<GColor*>(fEntries[index].Get());
}

// A null colour is ignored and leaves the count as it was.
void GPaletteTable::Append(GColor* colour) {
  if (colour) fEntries.emplace_back(colour);
}

// Comparing green and blue with red is enough to show that all three are equal. Entries that are
// not GRGBColor are passed over, so a palette without RGB entries, or an empty one, answers 1.
int32_t GPaletteTable::IsGrayscale() const {
  for (const GCountedPtr& e : fEntries) {
    auto* c = dynamic_cast<const GRGBColor*>(e.Get());
    if (!c) continue;
    if (c->GetGreen() != c->GetRed() || c->GetBlue() != c->GetRed()) return 0;
  }
  return 1;
}

RWspace GPaletteTable::BinaryStoreSize() const {
  // The 8 bytes are the version and the entry count, four each.
  RWspace size = MPersistentObject::BinaryStoreSize() + 8;
  for (const GCountedPtr& e : fEntries) size += RWReferenceStoreSize(e.Get());
  return size;
}

namespace {
template <class Out>
void SaveEntries(Out& out, const std::vector<GCountedPtr>& entries) {
  Put(out, kVersion);
  Put(out, static_cast<uint32_t>(entries.size()));
  for (const GCountedPtr& e : entries) RWWriteObject(out, e.Get());
}

// Each entry is a colour of its own: one that another holder shares (a back
// reference) is copied.
template <class In>
void RestoreEntries(In& in, std::vector<GCountedPtr>& entries) {
  // Another version returns before the clear, so the present entries survive. Past this point they
  // are gone, and a failed read leaves just those restored so far.
  if (GetVersion(in) != kVersion) return;
  entries.clear();
  uint32_t count = 0;
  if (!Get(in, count)) return;
  for (uint32_t i = 0; i < count; ++i) {
    MPersistentObject* colour = nullptr;
    bool fresh = false;
    if (!ReadObjectOfKind(in, GColor::kClassId, colour, &fresh)) return;
    // A null reference uses up one of the count but adds no entry, so the palette can end up
    // shorter than the stored count.
    if (!colour) continue;
    entries.emplace_back(fresh ? colour : colour->Copy());
  }
}
}  // namespace

void GPaletteTable::SaveToStream(RWvostream& s) const {
  MPersistentObject::SaveToStream(s);
  SaveEntries(s, fEntries);
}
void GPaletteTable::SaveToFile(RWFile& f) const {
  MPersistentObject::SaveToFile(f);
  SaveEntries(f, fEntries);
}
void GPaletteTable::RestoreFromStream(RWvistream& s) {
  MPersistentObject::RestoreFromStream(s);
  RestoreEntries(s, fEntries);
}
void GPaletteTable::RestoreFromFile(RWFile& f) {
  MPersistentObject::RestoreFromFile(f);
  RestoreEntries(f, fEntries);
}

// Unlike colours, palettes must also agree in their key. Entries are compared by position, so the
// same colours in another order are not equal.
bool GPaletteTable::IsEqualTo(const MPersistentObject* other) const {
  if (other == this) return true;
  auto* o = dynamic_cast<const GPaletteTable*>(other);
  if (!o || o->IsA() != IsA() || o->GetKey() != GetKey() || o->fEntries.size() != fEntries.size())
    return false;
  for (size_t i = 0; i < fEntries.size(); ++i) {
    const MPersistentObject* a = fEntries[i].Get();
    const MPersistentObject* b = o->fEntries[i].Get();
    // The pointer test comes first so that two null entries match and a null a is never
    // dereferenced.
    if (a != b && (!a || a->IsNotEqualTo(b))) return false;
  }
  return true;
}

// GColorPaint

GColorPaint::GColorPaint(GColor* colour) : fColour(colour) {}
GColorPaint::GColorPaint(const GColorPaint& other)
    : GPaint(other), fColour(other.fColour ? other.fColour->Copy() : nullptr) {}

GColorPaint& GColorPaint::operator=(const GColorPaint& other) {
  if (this != &other) {
    GPaint::operator=(other);
    fColour = GCountedPtr(other.fColour ? other.fColour->Copy() : nullptr);
  }
  return *this;
}

GColorPaint::~GColorPaint() = default;

RWspace GColorPaint::BinaryStoreSize() const {
  return GPaint::BinaryStoreSize() + 4 + RWReferenceStoreSize(fColour.Get());
}

void GColorPaint::SaveToStream(RWvostream& s) const {
  GPaint::SaveToStream(s);
  Put(s, kVersion);
  RWWriteObject(s, fColour.Get());
}
void GColorPaint::SaveToFile(RWFile& f) const {
  GPaint::SaveToFile(f);
  Put(f, kVersion);
  RWWriteObject(f, fColour.Get());
}

namespace {
// Another version leaves the colour alone. Otherwise the old colour is let go before the read, so
// a null reference or a failed read leaves the paint without one.
template <class In>
void RestoreColour(In& in, GCountedPtr& colour) {
  if (GetVersion(in) != kVersion) return;
  colour.Release();
  MPersistentObject* c = nullptr;
  bool fresh = false;
  if (ReadObjectOfKind(in, GColor::kClassId, c, &fresh) && c)
    colour = GCountedPtr(fresh ? c : c->Copy());
}
}  // namespace

void GColorPaint::RestoreFromStream(RWvistream& s) {
  GPaint::RestoreFromStream(s);
  RestoreColour(s, fColour);
}
void GColorPaint::RestoreFromFile(RWFile& f) {
  GPaint::RestoreFromFile(f);
  RestoreColour(f, fColour);
}

bool GColorPaint::IsEqualTo(const MPersistentObject* other) const {
  if (other == this) return true;
  auto* o = dynamic_cast<const GColorPaint*>(other);
  if (!o || o->IsA() != IsA()) return false;
  if (!GPaint::IsEqualTo(o)) return false;
  // Colours are compared only when both paints have one. A paint without a colour therefore equals
  // a paint of any colour whose base part agrees.
  if (fColour && o->fColour) return fColour->IsEqualTo(o->fColour.Get());
  return true;
}

// The handler is an interface unrelated by type to GPeripheral, hence the dynamic_cast across the
// device's bases. A null device also answers 0.
uint16_t GColorPaint::AcceptAsPen(GPeripheral* device) {
  auto* handler = dynamic_cast<GColorPaintHandler*>(device);
  return handler ? handler->SetPenColorPaint(this) : 0;
}

uint16_t GColorPaint::AcceptAsBrush(GPeripheral* device) {
  auto* handler = dynamic_cast<GColorPaintHandler*>(device);
  return handler ? handler->SetBrushColorPaint(this) : 0;
}

// Handing back the colour already held does nothing, which avoids wrapping the same raw pointer a
// second time. Null removes the colour.
void GColorPaint::SetColor(GColor* colour) {
  if (colour != fColour.Get()) fColour = GCountedPtr(colour);
}
GColor* GColorPaint::GetColor() const { return static_cast<GColor*>(fColour.Get()); }

GColorPaintHandler::~GColorPaintHandler() = default;

// Gray converters

namespace {
// The field order must match the byte order of SetGrayWeights, which fills the struct by position.
struct GrayWeights {
  uint8_t shift = 8, red = 76, green = 151, blue = 28;
};
GrayWeights gWeights;
uint8_t gTables[5][256] = {};
}  // namespace

// The weights add up to 255, and adding 255 before the division makes a neutral colour keep its
// value: for 77, (255 * 77 + 255) / 256 = 19890 / 256 = 77.
uint8_t LumaToGray(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<uint8_t>((76 * int32_t{r} + 151 * int32_t{g} + 28 * int32_t{b} + 255) / 256);
}

uint8_t WeightedToGray(uint8_t r, uint8_t g, uint8_t b) {
  int32_t sum =
      int32_t{r} * gWeights.red + int32_t{g} * gWeights.green + int32_t{b} * gWeights.blue;
  // The modulo keeps the shift below the width of int32_t, so 33 shifts by 1. With the default
  // weights white gives 65025 >> 8 = 254, since no rounding term is added.
  return static_cast<uint8_t>(sum >> (gWeights.shift % 32));
}

uint8_t TableToGray(uint8_t r, uint8_t g, uint8_t b) {
  int32_t m = (gTables[0][r] + gTables[1][g] + gTables[2][b]) % 256;
  auto diff = [](int32_t x, int32_t y) { return x > y ? x - y : y - x; };
  // Half the sum of the three differences is the largest component minus the smallest, so the
  // index stays within 0 to 255. For (200, 10, 30) it is (190 + 20 + 170) / 2 = 190.
  int32_t c = (diff(r, g) + diff(g, b) + diff(b, r)) / 2;
  int32_t w = gTables[4][c];
  // Blends the mapped gray with m by w: 255 gives exactly gTables[3][m] and 0 gives exactly m.
  return static_cast<uint8_t>((gTables[3][m] * w + (255 - w) * m + 255) / 256);
}

void SetGrayWeights(const uint8_t weights[4]) {
  gWeights = {weights[0], weights[1], weights[2], weights[3]};
}
// Always reads 5 * 256 = 1280 bytes. The array size in the parameter is not enforced, so the
// caller must supply them all.
void SetGrayTables(const uint8_t tables[1280]) { std::memcpy(gTables, tables, sizeof gTables); }

// The result does not depend on SetGrayWeights or SetGrayTables.
GGrayConverter StandardGrayConverter() { return &LumaToGray; }
