// The configuration's version record (stored form in pmdversioninfo.h).
#include "framework/object/settings/pmdversioninfo.h"

#include <new>

#include "platform/rw/rwfile.h"
#include "platform/rw/vstream.h"

// Keeps two packed version words, a number, two values and a list of texts, and handles their
// stepping, copying, comparing and storing. Each version word has its major half in the high 16
// bits and its minor half in the low 16, and the four increment methods share two helpers that
// edit a word in place. A restore gathers the fields in a Stored record and hands it to Take after
// the last read succeeds, so the object does not end up with half of the new fields. Save and
// restore must agree on the field order, in which the second version precedes the first.
KV_DEFINE_PERSISTENT(GPMDVersionInfo)
KV_DEFINE_ISKINDOF(GPMDVersionInfo, MPersistentObject)

namespace {
// For 0x00040009 the word becomes 0x0004000A and the answer is 9. At 0xFFFF the word stays, since
// adding 1 would carry into the major half.
uint16_t StepMinor(uint32_t& word) {
  auto minor = static_cast<uint16_t>(word & 0xFFFF);
  if (minor != 0xFFFF) word = (word & 0xFFFF0000u) | (minor + 1u);
  return minor;
}

// For 0x0003000A the word becomes 0x00040000 and the answer is 3. At the limit the minor half is
// kept as well.
uint16_t StepMajor(uint32_t& word) {
  auto major = static_cast<uint16_t>(word >> 16);
  // The unsigned 1u keeps the shift out of signed arithmetic, which a major of 0x7FFF or more
  // would overflow.
  if (major != 0xFFFF) word = (major + 1u) << 16;
  return major;
}
}  // namespace

GPMDVersionInfo::GPMDVersionInfo() { fTexts.reserve(kTextGrowth); }

GPMDVersionInfo::GPMDVersionInfo(uint32_t firstVersion, uint32_t secondVersion, int16_t number,
                                 const uint32_t* key)
    : MPersistentObject(key),
      fFirstVersion(firstVersion),
      fSecondVersion(secondVersion),
      fNumber(number) {
  fTexts.reserve(kTextGrowth);
}

GPMDVersionInfo::GPMDVersionInfo(const GPMDVersionInfo& other)
    : MPersistentObject(other),
      fFirstVersion(other.fFirstVersion),
      fSecondVersion(other.fSecondVersion),
      fNumber(other.fNumber),
      fFirstValue(other.fFirstValue),
      fSecondValue(other.fSecondValue),
      fTexts(other.fTexts) {}

GPMDVersionInfo& GPMDVersionInfo::operator=(const GPMDVersionInfo& other) {
  if (this != &other) {
    MPersistentObject::operator=(other);
    fFirstVersion = other.fFirstVersion;
    fSecondVersion = other.fSecondVersion;
    fNumber = other.fNumber;
    fFirstValue = other.fFirstValue;
    fSecondValue = other.fSecondValue;
    fTexts = other.fTexts;
  }
  return *this;
}

GPMDVersionInfo::~GPMDVersionInfo() = default;

void GPMDVersionInfo::AddText(const RWCString& text) {
  // Room grows in steps of kTextGrowth: the 65th text raises a capacity of 64 to at least 128.
  if (fTexts.size() == fTexts.capacity()) fTexts.reserve(fTexts.size() + kTextGrowth);
  fTexts.push_back(text);
}

uint16_t GPMDVersionInfo::IncrementFirstMinor() { return StepMinor(fFirstVersion); }
uint16_t GPMDVersionInfo::IncrementSecondMinor() { return StepMinor(fSecondVersion); }
uint16_t GPMDVersionInfo::IncrementFirstMajor() { return StepMajor(fFirstVersion); }
uint16_t GPMDVersionInfo::IncrementSecondMajor() { return StepMajor(fSecondVersion); }

RWspace GPMDVersionInfo::BinaryStoreSize() const {
  // The 26 covers the version word, both version words of the record, the count and the two values
  // at 4 bytes each, plus 2 for the number. A text "abc" adds 3 + 4 = 7.
  RWspace size = MPersistentObject::BinaryStoreSize() + 26;
  for (const RWCString& text : fTexts) size += static_cast<RWspace>(text.length()) + 4;
  return size;
}

void GPMDVersionInfo::SaveToStream(RWvostream& s) const {
  MPersistentObject::SaveToStream(s);
  // The text count must go out before the texts, because the restore loop depends on it.
  s << ClassVersion() << fSecondVersion << fFirstVersion << fNumber << fFirstValue << fSecondValue
    << static_cast<uint32_t>(fTexts.size());
  for (const RWCString& text : fTexts) s << text;
}

void GPMDVersionInfo::SaveToFile(RWFile& f) const {
  MPersistentObject::SaveToFile(f);
  f.Write(ClassVersion());
  f.Write(fSecondVersion);
  f.Write(fFirstVersion);
  f.Write(fNumber);
  f.Write(fFirstValue);
  f.Write(fSecondValue);
  f.Write(static_cast<uint32_t>(fTexts.size()));
  for (const RWCString& text : fTexts) f << text;
}

// The defaults matter little, as Take is reached only after every field was read.
struct GPMDVersionInfo::Stored {
  uint32_t second = 0, first = 0;
  int16_t number = 0;
  int32_t firstValue = 0, secondValue = 0;
  uint32_t count = 0;
  std::vector<RWCString> texts;
};

void GPMDVersionInfo::Take(Stored& r) {
  fSecondVersion = r.second;
  fFirstVersion = r.first;
  fNumber = r.number;
  fFirstValue = r.firstValue;
  fSecondValue = r.secondValue;
  // The old texts are replaced, not added to, so restoring into a used record leaves no leftovers.
  fTexts.clear();
  for (RWCString& text : r.texts) AddText(text);
}

// The text count is outside data: the texts are read one by one until it
// or the input runs out, and nothing is taken over from a failed restore.
void GPMDVersionInfo::RestoreFromStream(RWvistream& s) {
  // The root part is read before the version is known, so a version mismatch stops just this
  // class's own fields.
  MPersistentObject::RestoreFromStream(s);
  uint32_t version = 0;
  s >> version;
  if (s.fail() || version != ClassVersion()) return;
  Stored r;
  s >> r.second >> r.first >> r.number >> r.firstValue >> r.secondValue >> r.count;
  // No space is reserved from the count. With a count of 0xFFFFFFFF and one text in the input, the
  // second pass fails and ends the loop.
  for (uint32_t i = 0; i < r.count && !s.fail(); ++i) {
    RWCString text;
    s >> text;
    // A text whose read failed is not kept.
    if (!s.fail()) r.texts.push_back(text);
  }
  if (!s.fail()) Take(r);
}

void GPMDVersionInfo::RestoreFromFile(RWFile& f) {
  MPersistentObject::RestoreFromFile(f);
  uint32_t version = 0;
  if (!f.Read(version) || version != ClassVersion()) return;
  Stored r;
  // The chain stops at the first failed read, and its order must match SaveToFile.
  if (!f.Read(r.second) || !f.Read(r.first) || !f.Read(r.number) || !f.Read(r.firstValue) ||
      !f.Read(r.secondValue) || !f.Read(r.count))
    return;
  for (uint32_t i = 0; i < r.count && !f.Error(); ++i) {
    RWCString text;
    f >> text;
    if (!f.Error()) r.texts.push_back(text);
  }
  if (!f.Error()) Take(r);
}

bool GPMDVersionInfo::IsEqualTo(const MPersistentObject* other) const {
  if (other == this) return true;
  auto* o = dynamic_cast<const GPMDVersionInfo*>(other);
  // Texts compare by content and order, so the same texts in another order are unequal. The
  // instance number is not looked at.
  return o && o->IsA() == IsA() && o->GetKey() == GetKey() && o->fFirstVersion == fFirstVersion &&
         o->fSecondVersion == fSecondVersion && o->fNumber == fNumber &&
         o->fFirstValue == fFirstValue && o->fSecondValue == fSecondValue && o->fTexts == fTexts;
}
