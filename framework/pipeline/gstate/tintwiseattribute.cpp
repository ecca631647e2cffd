// The Tintwise attributes and their getters (stored forms in
// tintwiseattribute.h).
#include "framework/pipeline/gstate/tintwiseattribute.h"

#include <algorithm>
#include <new>

#include "framework/object/paper/paperio.h"

using kvpaper::Get;
using kvpaper::Put;

namespace {

// Implements three generations of choice tables, with their defaults, comparison, storage and
// range-checked access, and the free functions that read single entries out of a settings tree. A
// read goes from a named getter through FindTintwise to a dynamic_cast for the wanted generation,
// then to the accessor; a failure on the way comes back as 0xFFFF. Both later classes derive from
// the first and so hold tables A and B as well, but leave them out of their stored form and
// equality. The entry lists in the save and restore methods must stay in the same order.
constexpr uint8_t kDefaultA[3] = {15, 21, 31};
// Replaces the ordinary table A when the attribute is built with kTintwiseDefaultsKey; table B has
// no such second set.
constexpr uint8_t kKeyedDefaultA[3] = {16, 22, 32};
constexpr uint8_t kDefaultB[3] = {40, 50, 62};
constexpr uint8_t kDefaultC[3] = {70, 80, 91};
constexpr uint8_t kDefaultD[3] = {41, 51, 61};
constexpr uint8_t kDefaultE = 95;
constexpr uint8_t kDefaultF = 98;
constexpr uint8_t kDefaultG[3] = {100, 103, 106};

// A template so that the stream and the file methods write the same layout. The size is 4 bytes of
// version plus 2 for each entry, the figure BinaryStoreSize has to add.
template <class Out>
void PutEntries(Out& out, std::initializer_list<uint8_t> entries) {
  Put(out, MPersistentObject::ClassVersion());
  // Widening to uint16_t picks the 2-byte form of Put; passing the bare byte would not match what
  // GetEntries reads.
  for (uint8_t e : entries) Put(out, uint16_t{e});
}

// Reads the version and the entries into the given places; stops at the
// first failure, leaving the rest as they were.
template <class In>
void GetEntries(In& in, std::initializer_list<uint8_t*> entries) {
  uint32_t version = 0;
  // With another version the function returns without reading the entries, so the object keeps the
  // values it had and the input stays just behind the version word.
  if (!Get(in, version) || version != MPersistentObject::ClassVersion()) return;
  for (uint8_t* e : entries) {
    // Each value goes through this temporary so that a failed read cannot touch the entry. Only
    // the low byte is kept: a stored 0x0105 becomes 5.
    uint16_t word = 0;
    if (!Get(in, word)) return;
    *e = static_cast<uint8_t>(word & 0xFF);
  }
}

// Compares three entries even when given the four-entry tables C, D and G, so a difference in the
// fourth goes unnoticed.
bool Same3(const uint8_t* a, const uint8_t* b) { return std::equal(a, a + 3, b); }
// The destination comes first, the reverse of std::copy.
void Copy3(uint8_t* to, const uint8_t* from) { std::copy(from, from + 3, to); }

// A null object gives null, so the getters can be called without a settings tree. The getters only
// look at the result and do not delete it.
MPersistentObject* FindTintwise(MPersistentObject* object) {
  uint32_t key = kTintwiseKey;
  return object ? object->FindByKey(&key) : nullptr;
}

}  // namespace

// ---- GTintwiseAttribute

KV_DEFINE_PERSISTENT(GTintwiseAttribute)
KV_DEFINE_ISKINDOF(GTintwiseAttribute, GAttribute)

GTintwiseAttribute::GTintwiseAttribute() = default;

// The key may be null, hence the test before it is read. With kTintwiseDefaultsKey table A starts
// as 16, 22, 32, and with another key or none as 15, 21, 31.
GTintwiseAttribute::GTintwiseAttribute(const uint32_t* key) : GAttribute(key) {
  Copy3(fA, key && *key == kTintwiseDefaultsKey ? kKeyedDefaultA : kDefaultA);
  Copy3(fB, kDefaultB);
}

// The arguments run position by position, as in the stored form, and are regrouped by table here:
// 1, 2, 3, 4, 5, 6 gives A = 1, 3, 5 and B = 2, 4, 6.
GTintwiseAttribute::GTintwiseAttribute(const uint32_t* key, uint8_t a0, uint8_t b0, uint8_t a1,
                                       uint8_t b1, uint8_t a2, uint8_t b2)
    : GAttribute(key), fA{a0, a1, a2}, fB{b0, b1, b2} {}

GTintwiseAttribute::GTintwiseAttribute(const GTintwiseAttribute& other) = default;
GTintwiseAttribute& GTintwiseAttribute::operator=(const GTintwiseAttribute& other) = default;
GTintwiseAttribute::~GTintwiseAttribute() = default;

// The two later classes do not override this, so they also answer 0.
uint32_t GTintwiseAttribute::Accept(GPeripheral*) { return 0; }

// Table 2 passes the range check but writes nothing and still answers 1, so the caller must give
// the output a value beforehand.
int GTintwiseAttribute::GetChoice(int32_t position, int32_t table, uint8_t& out) const {
  if (position < 0 || position > 2 || table < 0 || table > 2) return 0;
  if (table == 0) out = fA[position];
  if (table == 1) out = fB[position];
  return 1;
}

// As with reading, table 2 answers 1 although nothing is stored; a result of 1 means the arguments
// were in range, not that an entry changed.
int GTintwiseAttribute::SetChoice(int32_t position, int32_t table, uint8_t value) {
  if (position < 0 || position > 2 || table < 0 || table > 2) return 0;
  if (table == 0) fA[position] = value;
  if (table == 1) fB[position] = value;
  return 1;
}

// Looks at the tables only, not at the key or anything else in the GAttribute part; a null
// argument gives false.
bool GTintwiseAttribute::SameChoices(const GTintwiseAttribute* other) const {
  return other && Same3(fA, other->fA) && Same3(fB, other->fB);
}

void GTintwiseAttribute::AssignChoices(const GTintwiseAttribute* other) {
  // Assigning to itself must stop here, because std::copy does not allow its destination to start
  // inside the source range.
  if (!other || other == this) return;
  Copy3(fA, other->fA);
  Copy3(fB, other->fB);
}

bool GTintwiseAttribute::IsEqualTo(const MPersistentObject* other) const {
  if (other == this) return true;
  auto* o = dynamic_cast<const GTintwiseAttribute*>(other);
  // The IsA check is needed because the cast also succeeds for the two derived classes. Without it
  // a basic attribute could equal an enhanced one that has the same A and B.
  return o && o->IsA() == IsA() && GAttribute::IsEqualTo(o) && SameChoices(o);
}

// 16 is the 4-byte version plus six entries of 2 bytes.
RWspace GTintwiseAttribute::BinaryStoreSize() const { return GAttribute::BinaryStoreSize() + 16; }

void GTintwiseAttribute::RestoreFromStream(RWvistream& s) {
  // The base part comes first in the record, so it has to be read before the entries.
  GAttribute::RestoreFromStream(s);
  GetEntries(s, {&fA[0], &fB[0], &fA[1], &fB[1], &fA[2], &fB[2]});
}

void GTintwiseAttribute::RestoreFromFile(RWFile& f) {
  GAttribute::RestoreFromFile(f);
  GetEntries(f, {&fA[0], &fB[0], &fA[1], &fB[1], &fA[2], &fB[2]});
}

void GTintwiseAttribute::SaveToStream(RWvostream& s) const {
  GAttribute::SaveToStream(s);
  // Position by position, A before B. Both restore methods list the addresses in this order, and a
  // change on one side alone would silently swap entries between tables.
  PutEntries(s, {fA[0], fB[0], fA[1], fB[1], fA[2], fB[2]});
}

void GTintwiseAttribute::SaveToFile(RWFile& f) const {
  GAttribute::SaveToFile(f);
  PutEntries(f, {fA[0], fB[0], fA[1], fB[1], fA[2], fB[2]});
}

// ---- GTintwiseEnhancedAttribute

KV_DEFINE_PERSISTENT(GTintwiseEnhancedAttribute)
KV_DEFINE_ISKINDOF(GTintwiseEnhancedAttribute, GAttribute)

GTintwiseEnhancedAttribute::GTintwiseEnhancedAttribute() = default;

// The base constructor also fills A and B with their defaults. The fourth entries of C and D stay
// 0 from the initializers in the class, since Copy3 writes three.
GTintwiseEnhancedAttribute::GTintwiseEnhancedAttribute(const uint32_t* key)
    : GTintwiseAttribute(key), fE(kDefaultE), fF(kDefaultF) {
  Copy3(fC, kDefaultC);
  Copy3(fD, kDefaultD);
}

// Gives C and D three entries each and a 0 in the fourth: 1, 2, 3, 4, 5, 6, 7, 8 becomes C = 1, 3,
// 5, 0, D = 2, 4, 6, 0, E = 7 and F = 8. A and B cannot be passed and take their defaults.
GTintwiseEnhancedAttribute::GTintwiseEnhancedAttribute(const uint32_t* key, uint8_t c0, uint8_t d0,
                                                       uint8_t c1, uint8_t d1, uint8_t c2,
                                                       uint8_t d2, uint8_t e, uint8_t f)
    : GTintwiseAttribute(key), fC{c0, c1, c2, 0}, fD{d0, d1, d2, 0}, fE(e), fF(f) {}

// Memberwise copying carries over A, B and the fourth entries as well, which AssignChoices leaves
// alone.
GTintwiseEnhancedAttribute::GTintwiseEnhancedAttribute(const GTintwiseEnhancedAttribute& other) =
    default;
GTintwiseEnhancedAttribute& GTintwiseEnhancedAttribute::operator=(
    const GTintwiseEnhancedAttribute& other) = default;
GTintwiseEnhancedAttribute::~GTintwiseEnhancedAttribute() = default;

int GTintwiseEnhancedAttribute::GetExtendedChoice(int32_t position, int32_t kind,
                                                  uint8_t& out) const {
  // Position 3 is allowed here, unlike in GetChoice, because C and D have four entries. The
  // position is checked even for E and F, which do not use it.
  if (position < 0 || position > 3 || kind < 0 || kind > 4) return 0;
  switch (kind) {
    case 0:
      out = fC[position];
      break;
    case 1:
      out = fD[position];
      break;
    case 2:
      out = fE;
      break;
    case 3:
      out = fF;
      break;
    // Only kind 4 gets here; the output keeps the caller's value and the answer is still 1.
    default:
      break;
  }
  return 1;
}

// A value set at position 3 of C or D lives in memory only: it is not saved, and SameChoices does
// not see it.
int GTintwiseEnhancedAttribute::SetExtendedChoice(int32_t position, int32_t kind, uint8_t value) {
  if (position < 0 || position > 3 || kind < 0 || kind > 4) return 0;
  switch (kind) {
    case 0:
      fC[position] = value;
      break;
    case 1:
      fD[position] = value;
      break;
    case 2:
      fE = value;
      break;
    case 3:
      fF = value;
      break;
    default:
      break;
  }
  return 1;
}

// Not virtual, and it hides the base version, so the static type decides: called through a
// GTintwiseAttribute pointer, the comparison covers A and B instead.
bool GTintwiseEnhancedAttribute::SameChoices(const GTintwiseEnhancedAttribute* other) const {
  return other && Same3(fC, other->fC) && Same3(fD, other->fD) && fE == other->fE &&
         fF == other->fF;
}

// Leaves A, B, the key and the fourth entries of C and D as they are.
void GTintwiseEnhancedAttribute::AssignChoices(const GTintwiseEnhancedAttribute* other) {
  if (!other || other == this) return;
  Copy3(fC, other->fC);
  Copy3(fD, other->fD);
  fE = other->fE;
  fF = other->fF;
}

bool GTintwiseEnhancedAttribute::IsEqualTo(const MPersistentObject* other) const {
  if (other == this) return true;
  auto* o = dynamic_cast<const GTintwiseEnhancedAttribute*>(other);
  // Calls GAttribute directly instead of the immediate base, whose test would include A and B. Two
  // enhanced attributes that differ only in those tables are therefore equal.
  return o && o->IsA() == IsA() && GAttribute::IsEqualTo(o) && SameChoices(o);
}

RWspace GTintwiseEnhancedAttribute::BinaryStoreSize() const {
  // 4 bytes of version plus eight entries of 2 bytes. It builds on the GAttribute size because the
  // 16 bytes of the basic part are not written.
  return GAttribute::BinaryStoreSize() + 20;
}

void GTintwiseEnhancedAttribute::RestoreFromStream(RWvistream& s) {
  // Skips the immediate base on purpose: that would read a version and six entries which are not
  // in the record. A and B keep what they held, which is 0 after the default constructor.
  GAttribute::RestoreFromStream(s);
  GetEntries(s, {&fC[0], &fD[0], &fC[1], &fD[1], &fC[2], &fD[2], &fE, &fF});
}

void GTintwiseEnhancedAttribute::RestoreFromFile(RWFile& f) {
  GAttribute::RestoreFromFile(f);
  GetEntries(f, {&fC[0], &fD[0], &fC[1], &fD[1], &fC[2], &fD[2], &fE, &fF});
}

void GTintwiseEnhancedAttribute::SaveToStream(RWvostream& s) const {
  GAttribute::SaveToStream(s);
  // E and F follow the three C and D pairs, and both restore methods depend on that order.
  PutEntries(s, {fC[0], fD[0], fC[1], fD[1], fC[2], fD[2], fE, fF});
}

void GTintwiseEnhancedAttribute::SaveToFile(RWFile& f) const {
  GAttribute::SaveToFile(f);
  PutEntries(f, {fC[0], fD[0], fC[1], fD[1], fC[2], fD[2], fE, fF});
}

// ---- GTintwiseEnhancedAttributeVer2

KV_DEFINE_PERSISTENT(GTintwiseEnhancedAttributeVer2)
KV_DEFINE_ISKINDOF(GTintwiseEnhancedAttributeVer2, GAttribute)

GTintwiseEnhancedAttributeVer2::GTintwiseEnhancedAttributeVer2() = default;

// As in the enhanced class, A and B come from the base constructor and each fourth entry stays 0;
// table G takes the place of the single entry F.
GTintwiseEnhancedAttributeVer2::GTintwiseEnhancedAttributeVer2(const uint32_t* key)
    : GTintwiseAttribute(key), fE(kDefaultE) {
  Copy3(fC, kDefaultC);
  Copy3(fD, kDefaultD);
  Copy3(fG, kDefaultG);
}

// Arguments come in threes, C, D and G for each position, then E: 1 to 10 in order gives C = 1, 4,
// 7, D = 2, 5, 8, G = 3, 6, 9 and E = 10, with 0 in each fourth entry.
GTintwiseEnhancedAttributeVer2::GTintwiseEnhancedAttributeVer2(const uint32_t* key, uint8_t c0,
                                                               uint8_t d0, uint8_t g0, uint8_t c1,
                                                               uint8_t d1, uint8_t g1, uint8_t c2,
                                                               uint8_t d2, uint8_t g2, uint8_t e)
    : GTintwiseAttribute(key), fC{c0, c1, c2, 0}, fD{d0, d1, d2, 0}, fG{g0, g1, g2, 0}, fE(e) {}

GTintwiseEnhancedAttributeVer2::GTintwiseEnhancedAttributeVer2(
    const GTintwiseEnhancedAttributeVer2& other) = default;
GTintwiseEnhancedAttributeVer2& GTintwiseEnhancedAttributeVer2::operator=(
    const GTintwiseEnhancedAttributeVer2& other) = default;
GTintwiseEnhancedAttributeVer2::~GTintwiseEnhancedAttributeVer2() = default;

int GTintwiseEnhancedAttributeVer2::GetExtendedChoice(int32_t position, int32_t kind,
                                                      uint8_t& out) const {
  if (position < 0 || position > 3 || kind < 0 || kind > 4) return 0;
  switch (kind) {
    case 0:
      out = fC[position];
      break;
    case 1:
      out = fD[position];
      break;
    case 2:
      out = fE;
      break;
    // Kind 3 means something else than in the enhanced class: there it is the single entry F, here
    // it is G and depends on the position. Callers must know which class they hold.
    case 3:
      out = fG[position];
      break;
    default:
      break;
  }
  return 1;
}

// Follows the same kinds as GetExtendedChoice of this class, so kind 3 needs the right position
// and kind 4 answers 1 without storing.
int GTintwiseEnhancedAttributeVer2::SetExtendedChoice(int32_t position, int32_t kind,
                                                      uint8_t value) {
  if (position < 0 || position > 3 || kind < 0 || kind > 4) return 0;
  switch (kind) {
    case 0:
      fC[position] = value;
      break;
    case 1:
      fD[position] = value;
      break;
    case 2:
      fE = value;
      break;
    case 3:
      fG[position] = value;
      break;
    default:
      break;
  }
  return 1;
}

bool GTintwiseEnhancedAttributeVer2::SameChoices(
    const GTintwiseEnhancedAttributeVer2* other) const {
  return other && Same3(fC, other->fC) && Same3(fD, other->fD) && Same3(fG, other->fG) &&
         fE == other->fE;
}

// Copies three entries of each table and E; A, B, the key and the fourth entries stay as they
// were.
void GTintwiseEnhancedAttributeVer2::AssignChoices(const GTintwiseEnhancedAttributeVer2* other) {
  if (!other || other == this) return;
  Copy3(fC, other->fC);
  Copy3(fD, other->fD);
  Copy3(fG, other->fG);
  fE = other->fE;
}

bool GTintwiseEnhancedAttributeVer2::IsEqualTo(const MPersistentObject* other) const {
  if (other == this) return true;
  auto* o = dynamic_cast<const GTintwiseEnhancedAttributeVer2*>(other);
  // GAttribute is called directly here too, so A and B do not count towards equality.
  return o && o->IsA() == IsA() && GAttribute::IsEqualTo(o) && SameChoices(o);
}

RWspace GTintwiseEnhancedAttributeVer2::BinaryStoreSize() const {
  // 4 bytes of version plus ten entries of 2 bytes.
  return GAttribute::BinaryStoreSize() + 24;
}

void GTintwiseEnhancedAttributeVer2::RestoreFromStream(RWvistream& s) {
  GAttribute::RestoreFromStream(s);
  // Three entries per position, with E last. The list must match the one in SaveToStream, and A
  // and B are not read.
  GetEntries(s, {&fC[0], &fD[0], &fG[0], &fC[1], &fD[1], &fG[1], &fC[2], &fD[2], &fG[2], &fE});
}

void GTintwiseEnhancedAttributeVer2::RestoreFromFile(RWFile& f) {
  GAttribute::RestoreFromFile(f);
  GetEntries(f, {&fC[0], &fD[0], &fG[0], &fC[1], &fD[1], &fG[1], &fC[2], &fD[2], &fG[2], &fE});
}

void GTintwiseEnhancedAttributeVer2::SaveToStream(RWvostream& s) const {
  GAttribute::SaveToStream(s);
  PutEntries(s, {fC[0], fD[0], fG[0], fC[1], fD[1], fG[1], fC[2], fD[2], fG[2], fE});
}

void GTintwiseEnhancedAttributeVer2::SaveToFile(RWFile& f) const {
  GAttribute::SaveToFile(f);
  PutEntries(f, {fC[0], fD[0], fG[0], fC[1], fD[1], fG[1], fC[2], fD[2], fG[2], fE});
}

// ---- getters

uint16_t ReadTintwiseChoice(MPersistentObject* object, int32_t position, int32_t table) {
  // The cast also accepts the two later classes, since they derive from this one; the answer is
  // then the A or B they hold in memory.
  auto* a = dynamic_cast<GTintwiseAttribute*>(FindTintwise(object));
  uint8_t entry = 0;
  // The accessor runs as part of the condition, so the entry is filled before it is returned. An
  // entry is at most 255 and cannot be mistaken for 0xFFFF. Table 2 yields the initial 0, not
  // 0xFFFF.
  return a && a->GetChoice(position, table, entry) ? entry : 0xFFFF;
}

uint16_t ReadEnhancedChoice(MPersistentObject* object, int32_t position, int32_t kind) {
  // A second-version attribute fails this cast, because the two later classes are siblings, and
  // the result is 0xFFFF.
  auto* a = dynamic_cast<GTintwiseEnhancedAttribute*>(FindTintwise(object));
  uint8_t entry = 0;
  return a && a->GetExtendedChoice(position, kind, entry) ? entry : 0xFFFF;
}

uint16_t ReadVer2Choice(MPersistentObject* object, int32_t position, int32_t kind) {
  auto* a = dynamic_cast<GTintwiseEnhancedAttributeVer2*>(FindTintwise(object));
  uint8_t entry = 0;
  return a && a->GetExtendedChoice(position, kind, entry) ? entry : 0xFFFF;
}

namespace {
constexpr int32_t kEnhancedOptionSet = 3;
uint16_t ReadExtended(MPersistentObject* object, int32_t optionSet, int32_t position,
                      int32_t kind) {
  // Every option set other than 3 goes to the second version, not just 4. If the tree holds an
  // attribute of another class, the answer is 0xFFFF.
  return optionSet == kEnhancedOptionSet ? ReadEnhancedChoice(object, position, kind)
                                         : ReadVer2Choice(object, position, kind);
}
}  // namespace

// The last two arguments are position and table. In the getters for C to G below they are position
// and kind.
uint16_t TintwiseA0(MPersistentObject* o) { return ReadTintwiseChoice(o, 0, 0); }
uint16_t TintwiseA1(MPersistentObject* o) { return ReadTintwiseChoice(o, 1, 0); }
uint16_t TintwiseA2(MPersistentObject* o) { return ReadTintwiseChoice(o, 2, 0); }
uint16_t TintwiseB0(MPersistentObject* o) { return ReadTintwiseChoice(o, 0, 1); }
uint16_t TintwiseB1(MPersistentObject* o) { return ReadTintwiseChoice(o, 1, 1); }
uint16_t TintwiseB2(MPersistentObject* o) { return ReadTintwiseChoice(o, 2, 1); }
uint16_t TintwiseC0(MPersistentObject* o, int32_t set) { return ReadExtended(o, set, 0, 0); }
uint16_t TintwiseC1(MPersistentObject* o, int32_t set) { return ReadExtended(o, set, 1, 0); }
uint16_t TintwiseC2(MPersistentObject* o, int32_t set) { return ReadExtended(o, set, 2, 0); }
uint16_t TintwiseD0(MPersistentObject* o, int32_t set) { return ReadExtended(o, set, 0, 1); }
uint16_t TintwiseD1(MPersistentObject* o, int32_t set) { return ReadExtended(o, set, 1, 1); }
uint16_t TintwiseD2(MPersistentObject* o, int32_t set) { return ReadExtended(o, set, 2, 1); }
// E does not depend on the position; the 3 only has to pass the range check of 0 to 3.
uint16_t TintwiseE(MPersistentObject* o, int32_t set) { return ReadExtended(o, set, 3, 2); }
// Takes no option set because only the enhanced class has F. The first 3 is an unused position,
// the second the kind.
uint16_t TintwiseF(MPersistentObject* o) { return ReadEnhancedChoice(o, 3, 3); }
// Kind 3 again, but read through the second version, where it selects table G and the position
// matters.
uint16_t TintwiseG0(MPersistentObject* o) { return ReadVer2Choice(o, 0, 3); }
uint16_t TintwiseG1(MPersistentObject* o) { return ReadVer2Choice(o, 1, 3); }
uint16_t TintwiseG2(MPersistentObject* o) { return ReadVer2Choice(o, 2, 3); }
