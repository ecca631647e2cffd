// The peripheral base: state, observers, persistence and dispatch (stored
// form in peripheral.h).
#include "framework/pipeline/chain/peripheral.h"

#include <cassert>
#include <new>

#include "framework/object/persist/registry.h"
#include "framework/object/settings/configuration.h"
#include "framework/pipeline/chain/outputport.h"
#include "framework/pipeline/chain/state.h"
#include "platform/rw/collect.h"
#include "platform/rw/rwfile.h"
#include "platform/rw/vstream.h"

namespace {
// First word of the peripheral's own part; a restore that reads another value stops there.
constexpr uint32_t kVersion = 1;
// The two markers that may stand before the observer list. Saving writes kListFollows; the other
// is refused on restore.
constexpr char kListWritten = '@';
constexpr char kListFollows = ':';
constexpr uint32_t kConfigKey = GPeripheral::kConfigurationKey;

GState* NewState(uint32_t key) { return new GState(&key); }
GConfiguration* NewConfiguration() { return new GConfiguration(&kConfigKey); }

// An unchecked cast: the handle must already be known to hold a T. The setters ensure it by their
// parameter types, and a restore by the checks in TakeRestoredParts. An empty handle gives null.
template <class T>
T* As(const GCountedPtr& p) {
  return static_cast<T*>(p.Get());
}

// The held object, or a copy of it when someone else holds it too; the
// handle is left empty.
template <class T>
T* Detach(GCountedPtr& handle) {
  if (!handle) return nullptr;
  T* object = As<T>(handle);
  // A count of 0 is taken as this handle being the sole holder, so the object itself can be given
  // away. Its count is then set to -1, as for an object that no handle holds.
  if (object->ReferenceCount() == 0) {
    handle.Detach();
    object->SetReferenceCount(-1);
    return object;
  }
  // Others still hold the object, so the caller gets a copy to own and they keep theirs.
  T* copy = static_cast<T*>(object->Copy());
  handle.Release();
  return copy;
}

bool BothAbsentOrEqual(const MPersistentObject* a, const MPersistentObject* b) {
  // Two absent parts are equal; one absent part is not equal to a present one.
  if (!a || !b) return a == b;
  return a == b || a->IsEqualTo(b);
}
}  // namespace

GPeripheral::GPeripheral() : GPeripheral(nullptr) {}

GPeripheral::GPeripheral(const uint32_t* key)
    : GAttribute(key),
      fCurrentState(NewState(kStateKey)),
      fSavedState(NewState(kStateKey)),
      fConfiguration(NewConfiguration()) {}

// The given state becomes the saved state. The current state made in the initialiser list is a
// placeholder until the body runs; without a given configuration an empty one is made.
GPeripheral::GPeripheral(const RWWString& name, GState* initialState, GConfiguration* configuration,
                         const uint32_t* key, const uint32_t* addOnListKey, uint32_t addOnKind,
                         uint32_t addOnMode)
    : GAttribute(key),
      fName(name),
      fAddOnListKey(addOnListKey ? *addOnListKey : 0),
      fAddOnKind(addOnKind),
      fAddOnMode(addOnMode),
      fCurrentState(NewState(0)),
      fSavedState(initialState ? initialState : NewState(0)),
      fConfiguration(configuration ? configuration : NewConfiguration()) {
  // Replaces the placeholder with a clone of the saved state, so that the two start with the same
  // content but as separate objects.
  ResetState();
  ClearGroupCache();
}

GPeripheral::GPeripheral(const GPeripheral& other) : GAttribute(other) { TakeOver(other); }

// The states and the configuration are shared with the other peripheral through counted handles
// and not cloned; DeepCopy separates them. The observers are copied as plain pointers.
void GPeripheral::TakeOver(const GPeripheral& other) {
  fName = other.fName;
  fObservers = other.fObservers;
  fAddOnListKey = other.fAddOnListKey;
  fAddOnKind = other.fAddOnKind;
  fAddOnMode = other.fAddOnMode;
  fEnabled = other.fEnabled;
  fCurrentState = other.fCurrentState;
  fSavedState = other.fSavedState;
  fConfiguration = other.fConfiguration;
  // The output port stays with the source. Sharing an owned port would delete it twice.
  fOutputChannel = nullptr;
  fOwnedChannel.reset();
  // The cached group pointers point into the state held before and must not outlive the change.
  ClearGroupCacheAndState();
}

GPeripheral& GPeripheral::operator=(const GPeripheral& other) {
  // An equal peripheral is not assigned at all, so its output port stays in place. IsEqualTo does
  // not compare ports.
  if (this == &other || !IsNotEqualTo(&other)) return *this;
  GAttribute::operator=(other);
  // Releases this object's own port before TakeOver clears the pointers.
  DeleteOwnedChannel();
  TakeOver(other);
  return *this;
}

GPeripheral::~GPeripheral() { DeleteOwnedChannel(); }

// Sets the port and who deletes it. A different port deletes the one owned so far; the same port
// can be passed again to change the ownership alone. With owned set, the caller must not delete
// the port afterwards.
void GPeripheral::SetOutputChannel(GOutputPort* port, int32_t owned) {
  if (port != fOutputChannel) DeleteOwnedChannel();
  fOutputChannel = port;
  if (port && owned) {
    // Resetting to the pointer already held would delete the port and keep its address.
    if (fOwnedChannel.get() != port) fOwnedChannel.reset(port);
  } else {
    static_cast<void>(fOwnedChannel.release());  // the same port, now the caller's
  }
}

void GPeripheral::DeleteOwnedChannel() {
  // fOutputChannel may point to the owned port, so both are cleared together. A port that is not
  // owned is just forgotten.
  fOwnedChannel.reset();
  fOutputChannel = nullptr;
}

RWspace GPeripheral::BinaryStoreSize() const {
  RWspace size = GAttribute::BinaryStoreSize();
  size += fSavedState.BinaryStoreSize() + fCurrentState.BinaryStoreSize() +
          fConfiguration.BinaryStoreSize();
  // Each observer is counted at the size of a reference, not of the whole object.
  for (size_t i = 0; i < fObservers.Entries(); ++i)
    size += RWReferenceStoreSize(fObservers.Data()[i]);
  // Version, list marker, count and the three add-on words.
  return size + fName.binaryStoreSize() + 21;
}

namespace {
// Both forms write the same fields; these adapters give them one shape.
struct StreamSink {
  RWvostream& s;
  void U32(uint32_t v) { s << v; }
  void Char(char c) { s.put(c); }
  void Object(const RWCollectable* o) { RWWriteObject(s, o); }
  void Counted(const GCountedPtr& p) { p.SaveToStream(s); }
  void Name(const RWWString& n) { s << n; }
};
struct FileSink {
  RWFile& f;
  void U32(uint32_t v) { f.Write(v); }
  void Char(char c) { f.Write(c); }
  void Object(const RWCollectable* o) { RWWriteObject(f, o); }
  void Counted(const GCountedPtr& p) { p.SaveToFile(f); }
  void Name(const RWWString& n) { f << n; }
};
}  // namespace

// Writes the fields in the order both restore methods read them: version, saved state, current
// state, configuration, observers, name, add-on words. A change here must be made in both of them
// and in BinaryStoreSize. The enabled flag, the document state and the port are not stored.
template <class Sink>
void GPeripheral::SaveOwnPart(Sink& sink) const {
  sink.U32(kVersion);
  sink.Counted(fSavedState);
  sink.Counted(fCurrentState);
  sink.Counted(fConfiguration);
  // Each peripheral's observer list is its own object, so it is never one
  // already written: the list always follows in full.
  sink.Char(kListFollows);
  sink.U32(static_cast<uint32_t>(fObservers.Entries()));
  for (size_t i = 0; i < fObservers.Entries(); ++i) sink.Object(fObservers.Data()[i]);
  sink.Name(fName);
  sink.U32(fAddOnListKey);
  sink.U32(fAddOnKind);
  sink.U32(fAddOnMode);
}

void GPeripheral::SaveToStream(RWvostream& s) const {
  // The base part comes first, as the restore expects.
  GAttribute::SaveToStream(s);
  StreamSink sink{s};
  SaveOwnPart(sink);
}

void GPeripheral::SaveToFile(RWFile& f) const {
  GAttribute::SaveToFile(f);
  FileSink sink{f};
  SaveOwnPart(sink);
}

namespace {
// Reads one observer: a peripheral that this restore has read before, or
// has begun to read (the parent composite). A fresh object would belong to
// nobody, so it fails the restore.
template <class Source>
GPeripheral* ReadObserver(Source& src, bool& failed) {
  // Reading an object by its stored class needs the classes registered beforehand.
  assert(ObjectClassesRegistered());
  bool fresh = false;
  RWCollectable* object = RWReadUnownedObject(src, &fresh);
  // A known object that is not a peripheral gives null here, which ReadObservers leaves out of the
  // list without failing.
  auto* observer = dynamic_cast<GPeripheral*>(object);
  if (fresh) {
    delete object;
    RWRejectObject(src);
    // Tells ReadObservers to stop, which the null answer alone would not.
    failed = true;
    return nullptr;
  }
  return observer;
}

// Reads the list for both forms. The readers are passed in because a stream and a file report
// errors differently. Answers false when the source fails or an observer is refused, and throws on
// a wrong marker.
template <class Source, class ReadU32, class ReadChar>
bool ReadObservers(Source& src, GPeripheralList& out, ReadU32 readU32, ReadChar readChar) {
  char marker = 0;
  if (!readChar(marker)) return false;
  if (marker == kListWritten) {
    // No stored index can name this peripheral's own list.
    throw RWInternalErr("observer list: back reference to a list that was never stored");
  }
  if (marker != kListFollows) throw RWInternalErr("observer list: bad marker");
  uint32_t count = 0;
  if (!readU32(count)) return false;
  // Happens after the count has been read, so an earlier failure keeps the old list. A later one
  // leaves the observers read up to then.
  out.Clear();
  bool failed = false;
  for (uint32_t i = 0; i < count && !failed; ++i) {
    GPeripheral* observer = ReadObserver(src, failed);
    // A null observer can mean a skipped object or a source that ran out; ok() tells the two apart
    // without reading further. It also ends the loop early when a damaged count is far too large.
    if (failed || !readU32.ok()) return false;
    if (observer) out.Append(observer);
  }
  return true;
}
}  // namespace

void GPeripheral::TakeRestoredParts(GCountedPtr& saved, GCountedPtr& current, GCountedPtr& config) {
  // Only a state and a configuration can take these places.
  if (saved && !dynamic_cast<GState*>(saved.Get())) saved.Release();
  // Without this check, a stored object of another class would later be used as a state through
  // the unchecked cast in As.
  if (current && !dynamic_cast<GState*>(current.Get())) current.Release();
  if (config && !dynamic_cast<GConfiguration*>(config.Get())) config.Release();
  // A missing or refused part is replaced by a fresh empty one, so the getters do not answer null
  // after a restore.
  fSavedState = saved ? saved : GCountedPtr(NewState(kStateKey));
  fCurrentState = current ? current : GCountedPtr(NewState(kStateKey));
  fConfiguration = config ? config : GCountedPtr(NewConfiguration());
}

void GPeripheral::RestoreFromStream(RWvistream& s) {
  GAttribute::RestoreFromStream(s);
  // Done before the states are replaced, since the cached groups belong to the old current state.
  ClearGroupCacheAndState();
  uint32_t version = 0;
  s >> version;
  if (s.fail() || version != kVersion) return;
  // Read into locals, so a failure among the three leaves the states and the configuration as they
  // were.
  GCountedPtr saved, current, config;
  saved.RestoreFromStream(s);
  current.RestoreFromStream(s);
  config.RestoreFromStream(s);
  if (s.fail()) return;
  // From here the new states stay, even when a later field fails.
  TakeRestoredParts(saved, current, config);
  // A small struct and not a lambda, because ReadObservers needs both the read and the separate
  // ok() test.
  struct {
    RWvistream& s;
    bool operator()(uint32_t& v) {
      s >> v;
      return !s.fail();
    }
    bool ok() const { return !s.fail(); }
  } readU32{s};
  auto readChar = [&](char& c) {
    s.get(c);
    return !s.fail();
  };
  if (!ReadObservers(s, fObservers, readU32, readChar)) return;
  RWWString name;
  s >> name;
  // The name and the add-on words are taken over together once all have been read; a failure keeps
  // the old values of all four.
  uint32_t listKey = 0, kind = 0, mode = 0;
  s >> listKey >> kind >> mode;
  if (s.fail()) return;
  fName = name;
  fAddOnListKey = listKey;
  fAddOnKind = kind;
  fAddOnMode = mode;
}

// The same steps and field order as RestoreFromStream, with the file's own error reporting.
void GPeripheral::RestoreFromFile(RWFile& f) {
  GAttribute::RestoreFromFile(f);
  ClearGroupCacheAndState();
  uint32_t version = 0;
  if (!f.Read(version) || version != kVersion) return;
  GCountedPtr saved, current, config;
  saved.RestoreFromFile(f);
  current.RestoreFromFile(f);
  config.RestoreFromFile(f);
  if (f.Error()) return;
  TakeRestoredParts(saved, current, config);
  struct {
    RWFile& f;
    bool operator()(uint32_t& v) { return f.Read(v); }
    bool ok() const { return !f.Error(); }
  } readU32{f};
  // f.Read answers its success directly, so no second test is needed as with the stream.
  auto readChar = [&](char& c) { return f.Read(c); };
  if (!ReadObservers(f, fObservers, readU32, readChar)) return;
  RWWString name;
  f >> name;
  uint32_t listKey = 0, kind = 0, mode = 0;
  if (f.Error() || !f.Read(listKey) || !f.Read(kind) || !f.Read(mode)) return;
  fName = name;
  fAddOnListKey = listKey;
  fAddOnKind = kind;
  fAddOnMode = mode;
}

bool GPeripheral::IsKindOf(RWClassID id) const {
  return id == kGPeripheralID || GAttribute::IsKindOf(id);
}

bool GPeripheral::IsEqualTo(const MPersistentObject* other) const {
  if (other == this) return true;
  // A failed cast also covers null, which is then unequal.
  auto* o = dynamic_cast<const GPeripheral*>(other);
  if (!o || !GAttribute::IsEqualTo(o)) return false;
  // The enabled flag and the document state count here although they are not stored, so a restored
  // peripheral can differ from its source.
  if (!(fName == o->fName) || fDocPageState != o->fDocPageState ||
      fAddOnListKey != o->fAddOnListKey || fAddOnKind != o->fAddOnKind ||
      fAddOnMode != o->fAddOnMode || fEnabled != o->fEnabled)
    return false;
  if (fObservers.Entries() != o->fObservers.Entries()) return false;
  // Observers are compared by address and in order, not by content. Following them could lead back
  // to this object through a parent.
  for (size_t i = 0; i < fObservers.Entries(); ++i)
    if (fObservers.Data()[i] != o->fObservers.Data()[i]) return false;
  // The states and the configuration are compared by content, so a clone equals its source.
  return BothAbsentOrEqual(fSavedState.Get(), o->fSavedState.Get()) &&
         BothAbsentOrEqual(fCurrentState.Get(), o->fCurrentState.Get()) &&
         BothAbsentOrEqual(fConfiguration.Get(), o->fConfiguration.Get());
}

std::unique_ptr<GIterator> GPeripheral::CreateIterator() {
  return std::make_unique<GIterator>(nullptr);
}
RWClassID GPeripheral::TypeId() const { return IsA(); }

MPersistentObject* GPeripheral::DeepCopy() const {
  // A copied peripheral shares its states and configuration with the source; the clones below
  // replace them, so that a change on one side does not show on the other.
  auto* copy = static_cast<GPeripheral*>(Copy());
  copy->fCurrentState = GCountedPtr(fCurrentState.CloneTarget());
  copy->fSavedState = GCountedPtr(fSavedState.CloneTarget());
  copy->fConfiguration = GCountedPtr(fConfiguration.CloneTarget());
  // Cached groups must be looked up again in the cloned state.
  copy->ClearGroupCache();
  return copy;
}

// Leads the visitor through the children of the current state. The answer is the last non-zero
// one, so with 0, 3, 0, 5, 0 it is 5.
uint32_t GPeripheral::Accept(GPeripheral* visitor) {
  GState* state = GetCurrentState();
  if (!state) return 0;
  uint32_t result = 0;
  GCountedPtrVector& children = state->Children();
  // The count is read again on each turn, so children added during the visit are visited too.
  for (size_t i = 0; i < children.Entries(); ++i) {
    auto* attribute = dynamic_cast<GAttribute*>(children.Data()[i].Get());
    if (!attribute) continue;
    // The answer is cut to 16 bits before the test, so 0x10000 counts as 0.
    uint16_t answer = static_cast<uint16_t>(attribute->Accept(visitor));
    if (answer != 0) result = answer;
  }
  // Clears the changed mark once all children have been visited.
  SetChanged(0);
  return result;
}

void GPeripheral::SetSavedState(GState* state) {
  if (!state) return;
  // Gives the state the fixed state key, whatever key it came with.
  state->SetKey(kStateKey);
  fSavedState = GCountedPtr(state);
}

void GPeripheral::SetCurrentState(GState* state) {
  if (!state) return;
  state->SetKey(kStateKey);
  fCurrentState = GCountedPtr(state);
  // The cached groups are children of the state just replaced.
  ClearGroupCache();
}

void GPeripheral::SetConfiguration(GConfiguration* configuration) {
  // The configuration already held is not wrapped again, but the observers are told in either
  // case. Null is accepted and leaves the handle empty.
  if (configuration != fConfiguration.Get()) fConfiguration = GCountedPtr(configuration);
  NotifyChanged(this);
}

// Gives the saved state to the caller, who owns it from then on: the object itself if nobody else
// holds it, or else a copy.
GState* GPeripheral::TakeSavedState() {
  GState* state = Detach<GState>(fSavedState);
  // Detach leaves the handle empty, so a new state fills the place.
  fSavedState = GCountedPtr(new GState());
  return state;
}

GState* GPeripheral::TakeCurrentState() {
  GState* state = Detach<GState>(fCurrentState);
  fCurrentState = GCountedPtr(new GState());
  // The cache would otherwise point into a state that now belongs to the caller.
  ClearGroupCache();
  return state;
}

GConfiguration* GPeripheral::TakeConfiguration() {
  GConfiguration* config = Detach<GConfiguration>(fConfiguration);
  // Set before the observers are told, so that they find a configuration in place.
  fConfiguration = GCountedPtr(new GConfiguration());
  NotifyChanged(this);
  return config;
}

// Goes back to the saved state: enables the peripheral, renews the current state, tells the
// observers and deletes an owned port.
void GPeripheral::ResetState() {
  fEnabled = 1;
  // A clone, so that later changes to the current state leave the saved one fit for the next
  // reset.
  fCurrentState = GCountedPtr(fSavedState.CloneTarget());
  ClearGroupCache();
  NotifyChanged(this);
  // Comes after the notification, so observers are told while the port is still there. A port that
  // is not owned is forgotten as well.
  DeleteOwnedChannel();
}

void GPeripheral::SetName(const RWWString& name) { fName = name; }

// The list holds a plain pointer and no ownership, so an observer has to be removed before it is
// destroyed.
void GPeripheral::AddObserver(GPeripheral* observer) { fObservers.Append(observer); }
void GPeripheral::RemoveObserver(GPeripheral* observer) { fObservers.Remove(observer); }

void GPeripheral::NotifyChanged(GPeripheral*) {
  // An observer may change the list while it is told; walk a copy.
  GPeripheralList observers(fObservers);
  // Passes on this peripheral, not the one named in the call, so an observer hears of its direct
  // neighbour. Null entries are skipped.
  for (size_t i = 0; i < observers.Entries(); ++i)
    if (observers.Data()[i]) observers.Data()[i]->NotifyChanged(this);
}

// Finds the graphics, page or document group among the children of the current state, and makes it
// when it is missing. Any other key answers the current state itself.
GState* GPeripheral::FindAttributeGroup(uint32_t key) {
  GState** cache = nullptr;
  switch (key) {
    case kGraphicsGroupKey:
      cache = &fGraphicsGroup;
      break;
    case kPageGroupKey:
      cache = &fPageGroup;
      break;
    case kDocumentGroupKey:
      cache = &fDocumentGroup;
      break;
    default:
      return GetCurrentState();
  }
  // Without a current state there is no place to look or to add a group.
  GState* current = GetCurrentState();
  if (!current) return nullptr;
  GCountedPtrVector& children = current->Children();
  if (*cache) {
    // A stage that shares the current state (a device resetting its
    // graphics at a page start) may have replaced the group; the cached
    // pointer is only compared, never followed, until it is found again.
    for (size_t i = 0; i < children.Entries(); ++i)
      if (children.Data()[i].Get() == *cache) return *cache;
    *cache = nullptr;
  }
  GState* group = nullptr;
  for (size_t i = 0; i < children.Entries() && !group; ++i) {
    MPersistentObject* child = children.Data()[i].Get();
    // A child with the right key but of another class is passed over, and the search goes on.
    if (child && child->GetKey() == key) group = dynamic_cast<GState*>(child);
  }
  if (!group) {
    group = new GState(&key);
    // The current state now holds the new group through a counted handle; the cache keeps a plain
    // pointer to it.
    current->Children().Append(GCountedPtr(group));
  }
  *cache = group;
  return group;
}

void GPeripheral::EnterDocumentState() { fDocPageState = kInDocument; }
void GPeripheral::EnterPageState() { fDocPageState = kInPage; }
void GPeripheral::EnterIdleState() { fDocPageState = kIdle; }
GState* GPeripheral::GetCurrentState() const { return As<GState>(fCurrentState); }
GState* GPeripheral::GetSavedState() const { return As<GState>(fSavedState); }
GConfiguration* GPeripheral::GetConfiguration() const { return As<GConfiguration>(fConfiguration); }
RWWString GPeripheral::GetName() const { return fName; }
// False while in a page, because one field holds idle, document or page and the page value
// replaces the document value.
bool GPeripheral::IsInDocument() const { return fDocPageState == kInDocument; }
bool GPeripheral::IsInPage() const { return fDocPageState == kInPage; }
int32_t GPeripheral::AllowsPageScaling() { return 1; }

// The base does not scale: it writes 1.0 to the first two places, which the caller must provide. A
// null result pointer is answered as null.
float* GPeripheral::GetScaleFactors(float* result, GState*, GState*, uint32_t, uint32_t*) {
  if (result) result[0] = result[1] = 1.0f;
  return result;
}
