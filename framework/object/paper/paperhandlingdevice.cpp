// Paper-handling devices (stored form in paperhandlingdevice.h).
#include "framework/object/paper/paperhandlingdevice.h"

#include <new>

#include "framework/object/paper/paperio.h"
#include "framework/object/settings/attributecomposite.h"

using kvpaper::Get;
using kvpaper::Put;

// Holds the variants of a device in 16 buckets chosen by id % 16 and keeps one id selected.
// AddChild(), RemoveChild() and SetSelectedId() maintain the selection, while Insert() only
// stores, which lets a restore keep the selected id it has read. FindEntry() serves the lookups by
// id, and ForEachEntry() gives the one order used for listing, sizes, saving and choosing a new
// selection. fCount must follow each change to the buckets, because it is written as the stored
// count.
KV_DEFINE_PERSISTENT(GPaperHandlingDevice)
KV_DEFINE_ISKINDOF(GPaperHandlingDevice, GAttribute)

GPaperHandlingDevice::GPaperHandlingDevice() : fDisplay(new GDisplayString()) {}

// Delegates with string id 0 and null texts, so the rule that ties installed to installable stays
// in one constructor.
GPaperHandlingDevice::GPaperHandlingDevice(const char* name, int32_t direction, int32_t installable,
                                           int32_t installed, int32_t detectionRule,
                                           int32_t selectByDeviceMemory, const uint32_t* key)
    : GPaperHandlingDevice(name, direction, installable, installed, detectionRule,
                           selectByDeviceMemory, key, 0, nullptr, nullptr) {}

// An installable of 0 overrides the installed argument: (0, 0) gives installed 1, while (1, 0)
// stays 0. SetInstallable() applies the same rule later.
GPaperHandlingDevice::GPaperHandlingDevice(const char* name, int32_t direction, int32_t installable,
                                           int32_t installed, int32_t detectionRule,
                                           int32_t selectByDeviceMemory, const uint32_t* key,
                                           uint16_t stringId, const char* text,
                                           const char* secondText)
    : GAttribute(key),
      fName(name),
      fDirection(direction),
      fInstallable(installable),
      fInstalled(installable == 0 ? 1 : installed),
      fDetectionRule(detectionRule),
      fSelectByMemory(selectByDeviceMemory),
      fDisplay(new GDisplayString(stringId, text, secondText)) {}

// Copying the buckets copies counted handles, so both devices point at the same variant objects.
// The display string gets a new object, so changing it in one device leaves the other alone.
GPaperHandlingDevice::GPaperHandlingDevice(const GPaperHandlingDevice& other)
    : GAttribute(other),
      fName(other.fName),
      fDirection(other.fDirection),
      fInstallable(other.fInstallable),
      fInstalled(other.fInstalled),
      fSelectedId(other.fSelectedId),
      fBuckets(other.fBuckets),
      fCount(other.fCount),
      fDetectionRule(other.fDetectionRule),
      fSelectByMemory(other.fSelectByMemory),
      fDisplay(new GDisplayString(other.GetDisplayString())) {}

GPaperHandlingDevice& GPaperHandlingDevice::operator=(const GPaperHandlingDevice& other) {
  if (this != &other) {
    GAttribute::operator=(other);
    fName = other.fName;
    fDirection = other.fDirection;
    fInstallable = other.fInstallable;
    fInstalled = other.fInstalled;
    fSelectedId = other.fSelectedId;
    fBuckets = other.fBuckets;
    fCount = other.fCount;
    fDetectionRule = other.fDetectionRule;
    fSelectByMemory = other.fSelectByMemory;
    // Assigns into the display object this device already has; copying the handle instead would
    // make both devices share one string.
    GetDisplayString() = other.GetDisplayString();
  }
  return *this;
}

GPaperHandlingDevice::~GPaperHandlingDevice() = default;

// The cast is unchecked and the handle is dereferenced, so fDisplay must hold a non-null
// GDisplayString at all times. A restore can put another object there, so do not keep the
// reference across one.
GDisplayString& GPaperHandlingDevice::GetDisplayString() {
  return *static_cast<GDisplayString*>(fDisplay.Get());
}
const GDisplayString& GPaperHandlingDevice::GetDisplayString() const {
  return *static_cast<const GDisplayString*>(fDisplay.Get());
}
void GPaperHandlingDevice::SetDisplayString(const GDisplayString& display) {
  GetDisplayString() = display;
}

// ---- variants

const GPaperHandlingDevice::Entry* GPaperHandlingDevice::FindEntry(uint16_t id) const {
  for (const Entry& e : fBuckets[id % kBuckets])
    if (e.id == id) return &e;
  return nullptr;
}

// An entry with the same id is erased first, so ids stay unique and fCount ends unchanged. The new
// entry goes to the back: a bucket holding 4, 20 becomes 20, 4 when 4 is replaced.
void GPaperHandlingDevice::Insert(uint16_t id, const GCountedPtr& variant) {
  auto& bucket = fBuckets[id % kBuckets];
  for (auto it = bucket.begin(); it != bucket.end(); ++it) {
    if (it->id == id) {
      bucket.erase(it);
      --fCount;
      break;
    }
  }
  bucket.push_back({id, variant});
  ++fCount;
}

void GPaperHandlingDevice::ClearVariants() {
  for (auto& bucket : fBuckets) bucket.clear();
  fCount = 0;
}

void GPaperHandlingDevice::AddChild(uint16_t id, const GCountedPtr& variant) {
  Insert(id, variant);
  // 0 means that nothing is selected, yet it is also a valid id. After adding variant 0 the
  // selection is still 0, and the next id added takes it.
  if (fSelectedId == 0) fSelectedId = id;
}

MPersistentObject* GPaperHandlingDevice::RemoveChild(uint16_t id) {
  auto& bucket = fBuckets[id % kBuckets];
  GCountedPtr handle;
  bool found = false;
  for (auto it = bucket.begin(); it != bucket.end(); ++it) {
    if (it->id == id) {
      // The handle is copied before the erase, so the variant outlives its entry until
      // TakeFromHandle() passes it on.
      handle = it->variant;
      bucket.erase(it);
      --fCount;
      found = true;
      break;
    }
  }
  if (!found) return nullptr;
  if (id == fSelectedId) {
    // Stays 0 when no variant is left. ForEachEntry() cannot stop early, so the flag lets only the
    // first entry set the id.
    fSelectedId = 0;
    bool first = true;
    ForEachEntry([&](const Entry& e) {
      if (first) fSelectedId = e.id;
      first = false;
    });
  }
  return kvpaper::TakeFromHandle(handle);
}

int GPaperHandlingDevice::SetSelectedId(uint16_t id) {
  if (!FindEntry(id)) return 0;
  fSelectedId = id;
  return 1;
}

bool GPaperHandlingDevice::HasChild(uint16_t id) const { return FindEntry(id) != nullptr; }

void GPaperHandlingDevice::CollectChildIds(GShortIdList& list) const {
  list.Clear();
  ForEachEntry([&](const Entry& e) { list.Append(e.id); });
}

std::unique_ptr<GIterator> GPaperHandlingDevice::CreateIterator() {
  const Entry* e = FindEntry(fSelectedId);
  // An empty iterator stands in for a missing variant, so the caller can call Next() without a
  // null test.
  if (!e || !e->variant) return std::make_unique<GIterator>();
  return e->variant->CreateIterator();
}

uint32_t GPaperHandlingDevice::SelectedVariantSize() const {
  const Entry* e = FindEntry(fSelectedId);
  return e && e->variant ? e->variant->Count() : 0;
}

uint32_t GPaperHandlingDevice::MinVariantSize() const {
  uint32_t smallest = 0;
  ForEachEntry([&](const Entry& e) {
    uint32_t n = e.variant ? e.variant->Count() : 0;
    // 0 doubles as "none found yet", which is why empty and null variants are passed over: sizes
    // 0, 2, 1 give 1.
    if (n != 0 && (smallest == 0 || n < smallest)) smallest = n;
  });
  return smallest;
}

uint32_t GPaperHandlingDevice::MaxVariantSize() const {
  uint32_t largest = 0;
  ForEachEntry([&](const Entry& e) {
    uint32_t n = e.variant ? e.variant->Count() : 0;
    if (n > largest) largest = n;
  });
  return largest;
}

// ---- flags

int GPaperHandlingDevice::SetInstalled(int32_t installed) {
  // Only exactly 1 allows a change; 0 and other values such as 2 are refused.
  if (fInstallable != 1) return 0;
  fInstalled = installed;
  return 1;
}

void GPaperHandlingDevice::SetInstallable(int32_t installable) {
  fInstallable = installable;
  if (installable == 0) fInstalled = 1;
}

int32_t GPaperHandlingDevice::SetDetectionRule(int32_t rule) {
  int32_t old = fDetectionRule;
  fDetectionRule = rule;
  return old;
}

int32_t GPaperHandlingDevice::SetSelectByDeviceMemory(int32_t flag) {
  int32_t old = fSelectByMemory;
  fSelectByMemory = flag;
  return old;
}

uint32_t GPaperHandlingDevice::Accept(GPeripheral*) { return 1; }

bool GPaperHandlingDevice::IsEqualTo(const MPersistentObject* other) const {
  if (other == this) return true;
  auto* o = dynamic_cast<const GPaperHandlingDevice*>(other);
  // The IsA() test demands the same class on both sides, since dynamic_cast alone would also
  // accept a derived one.
  return o && o->IsA() == IsA() && GAttribute::IsEqualTo(o) && o->fName == fName &&
         o->fDirection == fDirection && o->fInstallable == fInstallable &&
         o->fInstalled == fInstalled && o->fSelectedId == fSelectedId &&
         o->fDetectionRule == fDetectionRule && o->fSelectByMemory == fSelectByMemory &&
         o->GetDisplayString().IsEqualTo(&GetDisplayString()) && o->fCount == fCount;
}

// ---- stored form

RWspace GPaperHandlingDevice::BinaryStoreSize() const {
  // Version, name length, name, three flags, selected id and count: with the name "Opt" that is 4
  // + 4 + 3 + 12 + 2 + 4 = 29 bytes beside the base part. A field added to SaveOwn() must be added
  // here too.
  RWspace size =
      GAttribute::BinaryStoreSize() + 4 + 4 + static_cast<RWspace>(fName.length()) + 12 + 2 + 4;
  ForEachEntry([&](const Entry& e) { size += 2 + RWReferenceStoreSize(e.variant.Get()); });
  return size + 8 + RWReferenceStoreSize(fDisplay.Get());
}

template <class Out>
void GPaperHandlingDevice::SaveOwn(Out& out) const {
  Put(out, ClassVersion());
  Put(out, fName);
  Put(out, fDirection);
  Put(out, fInstallable);
  Put(out, fInstalled);
  Put(out, fSelectedId);
  Put(out, fCount);
  ForEachEntry([&](const Entry& e) {
    Put(out, e.id);
    RWWriteObject(out, e.variant.Get());
  });
  Put(out, fDetectionRule);
  Put(out, fSelectByMemory);
  RWWriteObject(out, fDisplay.Get());
}

// The count is outside data: each variant consumes input, so the loop ends
// with the data. Null variants are dropped.
template <class In>
void GPaperHandlingDevice::RestoreOwn(In& in) {
  uint32_t version = 0;
  // Leaves before ClearVariants(), so an unknown version keeps the present variants and fields.
  if (!Get(in, version) || version > ClassVersion()) return;
  ClearVariants();
  uint32_t count = 0;
  if (!(Get(in, fName) && Get(in, fDirection) && Get(in, fInstallable) && Get(in, fInstalled) &&
        Get(in, fSelectedId) && Get(in, count)))
    return;
  for (uint32_t i = 0; i < count; ++i) {
    uint16_t id = 0;
    if (!Get(in, id)) return;
    GCountedPtr variant = kvpaper::ReadHeld<GAttributeComposite>(in);
    if (kvpaper::Failed(in)) return;
    // Insert() and not AddChild(), which would replace a stored selection of 0 with the first id
    // read. If an id occurs twice, the later variant wins.
    if (variant) Insert(id, variant);
  }
  if (version < 2) {
    fDetectionRule = kNameContained;
    // Uses fCount and not the stored count, so dropped nulls and repeated ids do not count: three
    // stored variants, one of them null, still give 1.
    fSelectByMemory = fCount >= 2 ? 1 : 0;
    return;
  }
  if (!(Get(in, fDetectionRule) && Get(in, fSelectByMemory))) return;
  // A null result keeps the present display string, because GetDisplayString() needs an object
  // behind the handle.
  if (GCountedPtr display = kvpaper::ReadHeld<GDisplayString>(in)) fDisplay = display;
}

void GPaperHandlingDevice::RestoreFromStream(RWvistream& s) {
  GAttribute::RestoreFromStream(s);
  RestoreOwn(s);
}

void GPaperHandlingDevice::RestoreFromFile(RWFile& f) {
  GAttribute::RestoreFromFile(f);
  RestoreOwn(f);
}

void GPaperHandlingDevice::SaveToStream(RWvostream& s) const {
  GAttribute::SaveToStream(s);
  SaveOwn(s);
}

void GPaperHandlingDevice::SaveToFile(RWFile& f) const {
  GAttribute::SaveToFile(f);
  SaveOwn(f);
}
