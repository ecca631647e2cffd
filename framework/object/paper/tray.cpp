// Trays and bins (stored forms in tray.h).
#include "framework/object/paper/tray.h"

#include <new>

#include "framework/object/paper/mediapool.h"
#include "framework/object/paper/paperio.h"

using kvpaper::Get;
using kvpaper::Put;

// Holds the state of trays and bins, checks fill levels against capacity, and writes and reads
// both classes in one layout for streams and files. The public save and restore methods run the
// GAttribute part first and then a shared template, SaveOwn or RestoreOwn, whose field orders must
// match each other and BinaryStoreSize. Medium and display string sit in counted handles, but
// copying a tray or bin duplicates them, so two objects never share one. The display handle must
// never be empty, since its accessors dereference it unchecked.
int SetPaperLevel(int32_t& level, int32_t capacity, int32_t value, int32_t percentage) {
  if (percentage == 0) {
    // With a capacity of kNoValue (-1) a level of 0 or more is refused here, so the capacity has
    // to be set before the level.
    if (value >= capacity) return 0;
    level = value;
    return 1;
  }
  // A negative percentage names no fill.
  if (capacity <= 0 || value > 100 || value < 0) return 0;
  // Adding 50 rounds to the nearest sheet count: capacity 250 at 33 percent gives (8250 + 50) /
  // 100 = 83. The product is formed in 64 bits because a large capacity times 100 overflows 32. At
  // 100 percent the level equals the capacity, which the absolute form refuses.
  level = static_cast<int32_t>((int64_t{capacity} * value + 50) / 100);
  return 1;
}

namespace {
// The cast is unchecked: it relies on the constructors filling the handle and on RestoreOwn
// replacing it only with a non-empty GDisplayString.
GDisplayString& DisplayOf(const GCountedPtr& handle) {
  return *static_cast<GDisplayString*>(handle.Get());
}
// Two missing media are equal, a missing and a present one are not; otherwise the contents decide,
// not the addresses.
bool MediaEqual(const MPersistentObject* a, const MPersistentObject* b) {
  if (!a || !b) return a == b;
  return a->IsEqualTo(b);
}
}  // namespace

// ---- GTray

KV_DEFINE_PERSISTENT(GTray)
KV_DEFINE_ISKINDOF(GTray, GAttribute)

GTray::GTray() : fDisplay(new GDisplayString()) {}

GTray::GTray(const char* name, int16_t trayId, const uint32_t* key)
    : GTray(0, nullptr, nullptr, name, trayId, 0, 0, kNoValue, kNoValue, nullptr, key) {}

GTray::GTray(const char* name, int16_t trayId, int32_t first, int32_t second, int32_t capacity,
             int32_t level, GMedia* medium, const uint32_t* key)
    : GTray(0, nullptr, nullptr, name, trayId, first, second, capacity, level, medium, key) {}

GTray::GTray(uint16_t stringId, const char* text, const char* secondText, const char* name,
             int16_t trayId, int32_t first, int32_t second, int32_t capacity, int32_t level,
             GMedia* medium, const uint32_t* key)
    : GAttribute(key),
      fName(name),
      fTrayId(trayId),
      fFirst(first),
      fSecond(second),
      fCapacity(capacity),
      fLevel(level),
      fMedium(medium),
      fDisplay(new GDisplayString(stringId, text, secondText)) {}

// Copying the handles instead would leave both trays with one medium and one display string, so a
// change through one tray would show in the other.
GTray::GTray(const GTray& other)
    : GAttribute(other),
      fName(other.fName),
      fTrayId(other.fTrayId),
      fFirst(other.fFirst),
      fSecond(other.fSecond),
      fCapacity(other.fCapacity),
      fLevel(other.fLevel),
      fMedium(other.GetMedium() ? new GMedia(*other.GetMedium()) : nullptr),
      fDisplay(new GDisplayString(other.GetDisplayString())) {}

GTray& GTray::operator=(const GTray& other) {
  if (this != &other) {
    GAttribute::operator=(other);
    fName = other.fName;
    fTrayId = other.fTrayId;
    fFirst = other.fFirst;
    fSecond = other.fSecond;
    fCapacity = other.fCapacity;
    fLevel = other.fLevel;
    // The medium is replaced by a new object, so a pointer from an earlier GetMedium must not be
    // used afterwards. The display string below is assigned in place, and references to it stay
    // valid.
    fMedium = GCountedPtr(other.GetMedium() ? new GMedia(*other.GetMedium()) : nullptr);
    GetDisplayString() = other.GetDisplayString();
  }
  return *this;
}

GTray::~GTray() = default;

GMedia* GTray::GetMedium() const { return static_cast<GMedia*>(fMedium.Get()); }
void GTray::SetMedium(GMedia* medium) { fMedium = GCountedPtr(medium); }
// When another handle also holds the medium the answer is a copy, so it may differ from the
// pointer GetMedium gave before.
GMedia* GTray::TakeMedium() { return static_cast<GMedia*>(kvpaper::TakeFromHandle(fMedium)); }

GDisplayString& GTray::GetDisplayString() { return DisplayOf(fDisplay); }
const GDisplayString& GTray::GetDisplayString() const { return DisplayOf(fDisplay); }
void GTray::SetDisplayString(const GDisplayString& display) { GetDisplayString() = display; }

bool GTray::IsEqualTo(const MPersistentObject* other) const {
  if (other == this) return true;
  auto* o = dynamic_cast<const GTray*>(other);
  // The class check keeps a derived object, which passes the cast, from being equal to a plain
  // tray. A null argument fails the cast and answers false.
  return o && o->IsA() == IsA() && GAttribute::IsEqualTo(o) && o->fName == fName &&
         o->fTrayId == fTrayId && o->fFirst == fFirst && o->fSecond == fSecond &&
         o->fCapacity == fCapacity && o->fLevel == fLevel &&
         o->GetDisplayString().IsEqualTo(&GetDisplayString()) &&
         MediaEqual(o->fMedium.Get(), fMedium.Get());
}

// version, name, id, four values, presence flag, medium, display string.
RWspace GTray::BinaryStoreSize() const {
  // Version 4, name length 4 plus its characters, id 2, four values 16, flag 4: an empty name
  // makes 30 bytes before the references. A field added to SaveOwn must be added here too.
  RWspace size =
      GAttribute::BinaryStoreSize() + 4 + 4 + static_cast<RWspace>(fName.length()) + 2 + 16 + 4;
  if (fMedium) size += RWReferenceStoreSize(fMedium.Get());
  return size + RWReferenceStoreSize(fDisplay.Get());
}

template <class Out>
void GTray::SaveOwn(Out& out) const {
  Put(out, ClassVersion());
  Put(out, fName);
  Put(out, fTrayId);
  Put(out, fFirst);
  Put(out, fSecond);
  Put(out, fCapacity);
  Put(out, fLevel);
  // The flag tells the reader whether a reference follows; without a medium none is written, not
  // even a null one.
  Put(out, int32_t{fMedium ? 1 : 0});
  if (fMedium) RWWriteObject(out, fMedium.Get());
  RWWriteObject(out, fDisplay.Get());
}

template <class In>
void GTray::RestoreOwn(In& in) {
  uint32_t version = 0;
  // A newer version returns before anything is changed, so the tray keeps its own fields and its
  // medium.
  if (!Get(in, version) || version > ClassVersion()) return;
  // Dropped before the fields are read, so a stored tray without a medium does not keep the old
  // one. If a later read fails, the fields read so far stay changed and the medium is gone.
  fMedium.Release();
  int32_t present = 0;
  if (!(Get(in, fName) && Get(in, fTrayId) && Get(in, fFirst) && Get(in, fSecond) &&
        Get(in, fCapacity) && Get(in, fLevel) && Get(in, present)))
    return;
  if (present == 1) {
    fMedium = kvpaper::ReadHeld<GMedia>(in);
    // An empty handle alone is no error, as a null reference gives one too; only a failed source
    // ends the restore here.
    if (kvpaper::Failed(in)) return;
  }
  if (version < 2) return;
  // A null or foreign reference leaves the present display string in place, which keeps the handle
  // filled for DisplayOf.
  if (GCountedPtr display = kvpaper::ReadHeld<GDisplayString>(in)) fDisplay = display;
}

void GTray::RestoreFromStream(RWvistream& s) {
  GAttribute::RestoreFromStream(s);
  // If the base part has failed the stream, the version read fails as well and the tray's own
  // fields stay untouched.
  RestoreOwn(s);
}

void GTray::RestoreFromFile(RWFile& f) {
  GAttribute::RestoreFromFile(f);
  RestoreOwn(f);
}

void GTray::SaveToStream(RWvostream& s) const {
  GAttribute::SaveToStream(s);
  SaveOwn(s);
}

void GTray::SaveToFile(RWFile& f) const {
  GAttribute::SaveToFile(f);
  SaveOwn(f);
}

// ---- GBin

KV_DEFINE_PERSISTENT(GBin)
KV_DEFINE_ISKINDOF(GBin, GAttribute)

GBin::GBin() : fDisplay(new GDisplayString()) {}

GBin::GBin(const char* name, int16_t binId, const uint32_t* key)
    : GBin(0, nullptr, nullptr, name, binId, 0, 0, kNoValue, kNoValue, 0, 0, key) {}

GBin::GBin(const char* name, int16_t binId, int32_t first, int32_t second, int32_t capacity,
           int32_t level, int32_t stacking, int32_t further, const uint32_t* key)
    : GBin(0, nullptr, nullptr, name, binId, first, second, capacity, level, stacking, further,
           key) {}

GBin::GBin(uint16_t stringId, const char* text, const char* secondText, const char* name,
           int16_t binId, int32_t first, int32_t second, int32_t capacity, int32_t level,
           int32_t stacking, int32_t further, const uint32_t* key)
    : GAttribute(key),
      fName(name),
      fBinId(binId),
      fFirst(first),
      fSecond(second),
      fCapacity(capacity),
      fLevel(level),
      fStacking(stacking),
      fFurther(further),
      fDisplay(new GDisplayString(stringId, text, secondText)) {}

GBin::GBin(const GBin& other)
    : GAttribute(other),
      fName(other.fName),
      fBinId(other.fBinId),
      fFirst(other.fFirst),
      fSecond(other.fSecond),
      fCapacity(other.fCapacity),
      fLevel(other.fLevel),
      fStacking(other.fStacking),
      fFurther(other.fFurther),
      fDisplay(new GDisplayString(other.GetDisplayString())) {}

GBin& GBin::operator=(const GBin& other) {
  if (this != &other) {
    GAttribute::operator=(other);
    fName = other.fName;
    fBinId = other.fBinId;
    fFirst = other.fFirst;
    fSecond = other.fSecond;
    fCapacity = other.fCapacity;
    fLevel = other.fLevel;
    fStacking = other.fStacking;
    fFurther = other.fFurther;
    // Assigns into the bin's existing display object, so references handed out earlier remain
    // valid and show the new text.
    GetDisplayString() = other.GetDisplayString();
  }
  return *this;
}

GBin::~GBin() = default;

GDisplayString& GBin::GetDisplayString() { return DisplayOf(fDisplay); }
const GDisplayString& GBin::GetDisplayString() const { return DisplayOf(fDisplay); }
void GBin::SetDisplayString(const GDisplayString& display) { GetDisplayString() = display; }

// The argument is not used, so the answer is the same for any peripheral, null included.
uint32_t GBin::Accept(GPeripheral*) { return 1; }

bool GBin::IsEqualTo(const MPersistentObject* other) const {
  if (other == this) return true;
  auto* o = dynamic_cast<const GBin*>(other);
  return o && o->IsA() == IsA() && GAttribute::IsEqualTo(o) && o->fName == fName &&
         o->fBinId == fBinId && o->fFirst == fFirst && o->fSecond == fSecond &&
         o->fCapacity == fCapacity && o->fLevel == fLevel && o->fStacking == fStacking &&
         o->fFurther == fFurther && o->GetDisplayString().IsEqualTo(&GetDisplayString());
}

RWspace GBin::BinaryStoreSize() const {
  // The 24 bytes are six 32-bit values, two more than a tray has, and there is no presence flag:
  // an empty name makes 34 bytes before the display reference.
  return GAttribute::BinaryStoreSize() + 4 + 4 + static_cast<RWspace>(fName.length()) + 2 + 24 +
         RWReferenceStoreSize(fDisplay.Get());
}

template <class Out>
void GBin::SaveOwn(Out& out) const {
  Put(out, ClassVersion());
  Put(out, fName);
  Put(out, fBinId);
  Put(out, fFirst);
  Put(out, fSecond);
  Put(out, fCapacity);
  Put(out, fLevel);
  Put(out, fStacking);
  Put(out, fFurther);
  // The display string goes last, so the fields before it have the same layout in versions 1 and
  // 2.
  RWWriteObject(out, fDisplay.Get());
}

template <class In>
void GBin::RestoreOwn(In& in) {
  uint32_t version = 0;
  if (!Get(in, version) || version > ClassVersion()) return;
  // Reading stops at the first failure; fields already read keep their new values, the rest their
  // old ones.
  if (!(Get(in, fName) && Get(in, fBinId) && Get(in, fFirst) && Get(in, fSecond) &&
        Get(in, fCapacity) && Get(in, fLevel) && Get(in, fStacking) && Get(in, fFurther)))
    return;
  // A version 1 part ends here; reading on would take bytes that are not a display reference.
  if (version < 2) return;
  if (GCountedPtr display = kvpaper::ReadHeld<GDisplayString>(in)) fDisplay = display;
}

void GBin::RestoreFromStream(RWvistream& s) {
  GAttribute::RestoreFromStream(s);
  RestoreOwn(s);
}

void GBin::RestoreFromFile(RWFile& f) {
  GAttribute::RestoreFromFile(f);
  RestoreOwn(f);
}

void GBin::SaveToStream(RWvostream& s) const {
  GAttribute::SaveToStream(s);
  SaveOwn(s);
}

void GBin::SaveToFile(RWFile& f) const {
  GAttribute::SaveToFile(f);
  SaveOwn(f);
}
