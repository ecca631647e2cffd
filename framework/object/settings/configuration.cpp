// Configurations, capability sets and the mapped-value lookups (stored
// forms in configuration.h).
#include "framework/object/settings/configuration.h"

#include <algorithm>
#include <bit>
#include <new>

#include "framework/object/settings/association.h"
#include "framework/object/settings/attribute.h"
#include "platform/rw/rwfile.h"
#include "platform/rw/vstream.h"

namespace {
// Rounds up to whole bytes: 8 bits need 1 byte, 9 bits need 2. The sum is made in 64 bits because
// adding 7 to a length near 0xFFFFFFFF would wrap in 32 bits and give a tiny count.
size_t ByteCount(uint32_t bits) { return static_cast<size_t>((uint64_t{bits} + 7) / 8); }
}  // namespace

// ---- GConfiguration

KV_DEFINE_PERSISTENT(GConfiguration)
KV_DEFINE_ISKINDOF(GConfiguration, MVersionWordComposite)

GConfiguration::GConfiguration() = default;
GConfiguration::GConfiguration(const uint32_t* key) : MVersionWordComposite(key) {}
GConfiguration::GConfiguration(const GConfiguration& other) : MVersionWordComposite(other) {}
GConfiguration::~GConfiguration() = default;

// Takes over the child in every case: it is either appended or, when a direct child already equals
// it, dropped. The caller must therefore not use the pointer afterwards unless it holds a
// reference of its own.
void GConfiguration::AddChild(MPersistentObject* child) {
  if (!child) return;
  // Nested configurations skip the comparison, so equal ones may stand side by side.
  if (child->IsA() != kGConfigurationID) {
    for (size_t i = 0; i < fChildren.Entries(); ++i) {
      const MPersistentObject* held = fChildren.Data()[i].Get();
      // The very same object is not treated as its own duplicate; without the pointer test it
      // would be discarded while still in the list. It goes on to the base class instead.
      if (held && held != child && child->IsEqualTo(held)) {
        GCountedPtr discard(child);  // destroyed here unless someone else holds it
        return;
      }
    }
  }
  MPersistentComposite::AddChild(child);
}

// ---- GCapabilities

KV_DEFINE_PERSISTENT(GCapabilities)
KV_DEFINE_ISKINDOF(GCapabilities, MPersistentObject)

GCapabilities::GCapabilities() = default;
GCapabilities::GCapabilities(const uint32_t* key) : MPersistentObject(key) {}
GCapabilities::GCapabilities(const uint32_t* key, uint32_t size) : MPersistentObject(key) {
  Grow(size);
}
// The size is only a starting length. With size 8 and bit 12, Set grows the set to 13 bits in 2
// bytes.
GCapabilities::GCapabilities(const uint32_t* key, uint32_t size, uint32_t bit)
    : GCapabilities(key, size) {
  Set(bit);
}
GCapabilities::GCapabilities(const uint32_t* key, uint32_t size, const uint32_t* bits,
                             uint16_t count)
    : GCapabilities(key, size) {
  SetBits(bits, count);
}
GCapabilities::GCapabilities(const GCapabilities& other)
    : MPersistentObject(other), fLength(other.fLength), fBits(other.fBits) {}

GCapabilities& GCapabilities::operator=(const GCapabilities& other) {
  if (this != &other) {
    MPersistentObject::operator=(other);
    fLength = other.fLength;
    fBits = other.fBits;
  }
  return *this;
}

GCapabilities::~GCapabilities() = default;

void GCapabilities::Grow(uint32_t length) {
  // The length never shrinks here, so a smaller request cannot cut off bits that are set.
  if (length <= fLength) return;
  // New bytes start at 0, so added bits read as clear. Bytes and length change together, because
  // fBits must hold ByteCount(fLength) bytes for the indexing in Set, Clear and Test.
  fBits.resize(ByteCount(length), 0);
  fLength = length;
}

// Bit 0xFFFFFFFF cannot be held: its length would not fit the 32-bit word.
void GCapabilities::Set(uint32_t bit) {
  if (bit == UINT32_MAX) return;
  // The check above keeps bit + 1 from wrapping to 0. Setting bit 10 in an empty set gives length
  // 11, and then mask 4 goes into byte 1.
  if (bit >= fLength) Grow(bit + 1);
  fBits[bit / 8] = static_cast<uint8_t>(fBits[bit / 8] | (1u << (bit % 8)));
}

void GCapabilities::SetBits(const uint32_t* bits, uint16_t count) {
  // The count test is needed because max_element over an empty range returns the end, which must
  // not be read.
  if (!bits || count == 0) return;
  uint32_t largest = *std::max_element(bits, bits + count);
  // Growing once to the largest bit saves a resize per bit. If the largest is 0xFFFFFFFF, this
  // step is passed over; Set then grows for the others as needed and ignores that one.
  if (largest != UINT32_MAX && largest >= fLength) Grow(largest + 1);
  for (uint16_t i = 0; i < count; ++i) Set(bits[i]);
}

void GCapabilities::Clear(uint32_t bit) {
  // A bit beyond the length already reads as clear, so clearing it must not enlarge the set.
  if (bit >= fLength) return;
  fBits[bit / 8] = static_cast<uint8_t>(fBits[bit / 8] & ~(1u << (bit % 8)));
}

void GCapabilities::ClearBits(const uint32_t* bits, uint16_t count) {
  if (!bits) return;
  for (uint16_t i = 0; i < count; ++i) Clear(bits[i]);
}

uint32_t GCapabilities::CountSet() const {
  uint32_t n = 0;
  // Counts through Test up to fLength, so unused bits at the top of the last byte are left out.
  for (uint32_t bit = 0; bit < fLength; ++bit) n += Test(bit) ? 1 : 0;
  return n;
}

bool GCapabilities::Test(uint32_t bit) const {
  // The range test comes first and guards the index; bits outside the set simply read as not set.
  return bit < fLength && (fBits[bit / 8] >> (bit % 8) & 1) != 0;
}

bool GCapabilities::TestAll(const uint32_t* bits, uint16_t count) const {
  // A list with any bit beyond the length cannot be fully set. An empty list passes and gives
  // true, even when the pointer is null, whereas TestAny answers false for it.
  if (!AllInRange(bits, count)) return false;
  for (uint16_t i = 0; i < count; ++i)
    if (!Test(bits[i])) return false;
  return true;
}

bool GCapabilities::TestAny(const uint32_t* bits, uint16_t count) const {
  if (!bits) return false;
  for (uint16_t i = 0; i < count; ++i)
    if (Test(bits[i])) return true;
  return false;
}

bool GCapabilities::AllInRange(const uint32_t* bits, uint16_t count) const {
  if (!bits) return count == 0;
  for (uint16_t i = 0; i < count; ++i)
    if (bits[i] >= fLength) return false;
  return true;
}

RWspace GCapabilities::BinaryStoreSize() const {
  // The 8 bytes are version and length; 10 bits, for example, add 2 bytes to them.
  return MPersistentObject::BinaryStoreSize() + static_cast<RWspace>(ByteCount(fLength)) + 8;
}

void GCapabilities::SaveToStream(RWvostream& s) const {
  MPersistentObject::SaveToStream(s);
  // The length is stored in bits and no byte count follows. The reader derives it with ByteCount,
  // so both sides must round the same way.
  s << ClassVersion() << fLength;
  for (uint8_t b : fBits) s << static_cast<unsigned char>(b);
}

void GCapabilities::SaveToFile(RWFile& f) const {
  MPersistentObject::SaveToFile(f);
  f.Write(ClassVersion());
  f.Write(fLength);
  if (!fBits.empty()) f.Write(reinterpret_cast<const char*>(fBits.data()), fBits.size());
}

// The length is outside data: the bytes are gathered as they arrive, so a
// length beyond the input fails the restore without allocating it, and the
// old bits stay.
void GCapabilities::RestoreFromStream(RWvistream& s) {
  MPersistentObject::RestoreFromStream(s);
  if (!VersionOk(s)) return;
  uint32_t length = 0;
  s >> length;
  // A stored length of 0 ends the restore here as well, so the object keeps the bits it had.
  if (s.fail() || length == 0) return;
  std::vector<uint8_t> bytes;
  for (size_t i = 0, n = ByteCount(length); i < n; ++i) {
    unsigned char c = 0;
    s >> c;
    if (s.fail()) return;
    bytes.push_back(c);
  }
  // Length and bytes are replaced together, after the last byte has arrived, so they always fit
  // each other.
  fLength = length;
  fBits.swap(bytes);
}

void GCapabilities::RestoreFromFile(RWFile& f) {
  MPersistentObject::RestoreFromFile(f);
  if (!VersionOk(f)) return;
  uint32_t length = 0;
  if (!f.Read(length) || length == 0) return;
  std::vector<uint8_t> bytes;
  char chunk[4096];
  for (size_t left = ByteCount(length); left > 0;) {
    size_t take = std::min(left, sizeof chunk);
    // A short read leaves before the members are touched, so the old set survives intact.
    if (!f.Read(chunk, take)) return;
    bytes.insert(bytes.end(), chunk, chunk + take);
    left -= take;
  }
  fLength = length;
  fBits.swap(bytes);
}

bool GCapabilities::IsEqualTo(const MPersistentObject* other) const {
  if (other == this) return true;
  auto* o = dynamic_cast<const GCapabilities*>(other);
  // The length is compared as well as the bytes, since sets of 9 and 10 bits both fill 2 bytes and
  // could otherwise look equal.
  return o && o->IsA() == IsA() && o->GetKey() == GetKey() && o->fLength == fLength &&
         o->fBits == fBits;
}

// ---- Lookups

namespace {
MPersistentObject* FindMapped(const uint32_t* listKey, const GCountedPtr& configuration,
                              int16_t value) {
  if (!configuration || !listKey) return nullptr;
  // The cast gives null both when the key is not found and when the object found is not an
  // association list, so both end as no mapping.
  auto* list = dynamic_cast<MAssociationList*>(configuration->FindByKey(listKey));
  if (!list) return nullptr;
  uint32_t key = 0;
  // The probe wraps the plain number as an attribute for the search; it is a local that lasts just
  // for this call.
  GValueAttribute probe(value, &key);
  return list->FindValue(&probe);
}
}  // namespace

int16_t LookupMappedValue(const uint32_t* listKey, const GCountedPtr& configuration,
                          int16_t value) {
  auto* mapped = dynamic_cast<GValueAttribute*>(FindMapped(listKey, configuration, value));
  // The 0 for a missing mapping, or for a mapped object of another class, looks the same as a
  // value mapped to 0; callers cannot tell them apart.
  return mapped ? mapped->GetValue() : 0;
}

void LookupStringValue(RWCString& out, const uint32_t* listKey, const GCountedPtr& configuration,
                       int16_t value) {
  auto* mapped = dynamic_cast<GStringAttribute*>(FindMapped(listKey, configuration, value));
  // The output is always overwritten, with an empty string when no string attribute is found, so
  // no earlier text survives in it.
  out = mapped ? mapped->GetString() : RWCString();
}
