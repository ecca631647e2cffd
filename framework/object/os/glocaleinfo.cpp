// The user's regional settings as a persistent record.
#include "framework/object/os/glocaleinfo.h"

#include <new>

#include "framework/object/os/gpmldescriptor.h"
#include "framework/object/persist/registry.h"
#include "platform/rw/rwfile.h"
#include "platform/rw/vstream.h"

// Entries pair by position with kNumberDefaults and the Number enum, so a new value needs the same
// index in all three. Index 10, for example, is Locale with the default 409.
const char16_t* const GLocaleInfo::kNumberNames[kNumberCount] = {
    u"iCountry", u"iCurrDigits", u"iCurrency", u"iDate",   u"iDigits", u"iLZero",
    u"iMeasure", u"iNegCurr",    u"iTime",     u"iTLZero", u"Locale"};
const int32_t GLocaleInfo::kNumberDefaults[kNumberCount] = {1, 2, 0, 0, 2, 1, 1, 1, 0, 0, 409};
// Same pairing as for the numbers: index 2 is sCountry here, kSCountry in the enum and "United
// States" in the defaults.
const char16_t* const GLocaleInfo::kTextNames[kStringCount] = {
    u"s1159",     u"s2359", u"sCountry",  u"sCurrency",  u"sDate",     u"sDecimal",
    u"sLanguage", u"sList", u"sLongDate", u"sShortDate", u"sThousand", u"sTime"};
const char* const GLocaleInfo::kTextDefaults[kStringCount] = {
    "AM",  "PM", "United States",       "$",      "/", ".",
    "ENU", ",",  "dddd, MMMM dd, yyyy", "M/d/yy", ",", ":"};

KV_DEFINE_PERSISTENT(GLocaleInfo)
KV_DEFINE_ISKINDOF(GLocaleInfo, MPersistentObject)

GLocaleInfo::GLocaleInfo() { SetDefaults(); }

// The defaults are filled in here too, so a keyed object has usable values even if a later restore
// gives up.
GLocaleInfo::GLocaleInfo(const uint32_t* key) : MPersistentObject(key) { SetDefaults(); }

// fNumbers has no initializer of its own, so each constructor written out here has to call this
// before anything reads the numbers.
void GLocaleInfo::SetDefaults() {
  for (int i = 0; i < kNumberCount; ++i) fNumbers[i] = kNumberDefaults[i];
  for (int i = 0; i < kStringCount; ++i) fTexts[i] = kTextDefaults[i];
}

bool GLocaleInfo::IsEqualTo(const MPersistentObject* other) const {
  auto* o = dynamic_cast<const GLocaleInfo*>(other);
  // A null or unrelated object fails the cast and compares unequal. The IsA test also rejects a
  // derived class, which the cast alone would accept.
  if (!o || o->IsA() != IsA() || o->GetKey() != GetKey()) return false;
  for (int i = 0; i < kNumberCount; ++i)
    if (fNumbers[i] != o->fNumbers[i]) return false;
  for (int i = 0; i < kStringCount; ++i)
    if (!(fTexts[i] == o->fTexts[i])) return false;
  return true;
}

RWspace GLocaleInfo::BinaryStoreSize() const {
  // 48 is the version and eleven numbers at 4 bytes each: 4 + 11 * 4. Each text then adds its
  // length plus 4.
  RWspace size = MPersistentObject::BinaryStoreSize() + 48;
  for (const auto& t : fTexts) size += static_cast<RWspace>(t.length() + 4);
  return size;
}

void GLocaleInfo::SaveToStream(RWvostream& s) const {
  MPersistentObject::SaveToStream(s);
  s << ClassVersion();
  for (int32_t n : fNumbers) s << n;
  for (const auto& t : fTexts) s << t;
}

void GLocaleInfo::RestoreFromStream(RWvistream& s) {
  MPersistentObject::RestoreFromStream(s);
  uint32_t version = 0;
  s >> version;
  // An unknown version stops here with the rest of the record unread; the root part has been
  // restored by then, the settings keep their values.
  if (s.fail() || version != ClassVersion()) return;
  // Values are collected in locals and copied to the fields only once the whole record has been
  // read.
  int32_t numbers[kNumberCount];
  for (int32_t& n : numbers) s >> n;
  RWCString texts[kStringCount];
  for (auto& t : texts) s >> t;
  if (s.fail()) return;  // a broken record changes nothing
  for (int i = 0; i < kNumberCount; ++i) fNumbers[i] = numbers[i];
  for (int i = 0; i < kStringCount; ++i) fTexts[i] = texts[i];
}

void GLocaleInfo::SaveToFile(RWFile& f) const {
  MPersistentObject::SaveToFile(f);
  f.Write(ClassVersion());
  for (int32_t n : fNumbers) f.Write(n);
  for (const auto& t : fTexts) f << t;
}

void GLocaleInfo::RestoreFromFile(RWFile& f) {
  MPersistentObject::RestoreFromFile(f);
  uint32_t version = 0;
  if (!f.Read(version) || version != ClassVersion()) return;
  int32_t numbers[kNumberCount];
  for (int32_t& n : numbers) f.Read(n);
  RWCString texts[kStringCount];
  for (auto& t : texts) f >> t;
  // The single reads above are not tested one by one; this check decides whether the fields are
  // replaced.
  if (f.Error()) return;
  for (int i = 0; i < kNumberCount; ++i) fNumbers[i] = numbers[i];
  for (int i = 0; i < kStringCount; ++i) fTexts[i] = texts[i];
}

void RegisterPlatformInfoClasses() {
  KV_REGISTER_CLASS(GLocaleInfo);
  KV_REGISTER_CLASS(GPMLDescriptor);
}
