// The peripheral proxy and the installation of add-ons (stored form in
// peripheralproxy.h).
#include "framework/pipeline/chain/peripheralproxy.h"

#include <vector>

#include "framework/object/os/unicode.h"
#include "framework/object/settings/configuration.h"
#include "platform/rw/rwfile.h"
#include "platform/rw/vstream.h"

// Wraps a peripheral made by an outside library so that it can stand in the chain. The add-on kind
// selects a create and a destroy entry; CreateAddOn calls the first, and ReleaseAddOn hands the
// object to the second and unloads the library. Process forwards a command to the add-on already
// held, or to one made for that command alone. Restoring releases the current add-on, then prefers
// one made by the library over the stored one. InstallAddOns and RemoveAddOns put such proxies
// into a peripheral and take them out again.
KV_DEFINE_PERSISTENT(GPeripheralProxy)
KV_DEFINE_ISKINDOF(GPeripheralProxy, GPeripheral)

namespace {
constexpr uint32_t kVersion = 1;

struct EntryNames {
  const char16_t* create;
  const char16_t* destroy;
};
// By add-on kind; any other kind has no entries.
constexpr EntryNames kEntries[] = {
    {u"_C_GENERIC_ADDON", u"_D_GENERIC_ADDON"}, {u"_C_PCLXL_ADDON", u"_D_PCLXL_ADDON"},
    {u"_C_PCL_ADDON", u"_D_PCL_ADDON"},         {u"_C_PS_ADDON", u"_D_PS_ADDON"},
    {u"_C_PJL_ADDON", u"_D_PJL_ADDON"},
};

// Returns by value; callers take c_str() of the temporary, which lives only until the end of the
// full expression, long enough for the library call but not for keeping the pointer.
std::string Narrow(const RWWString& text) {
  RWCString out;
  ToNarrowString(text, out);
  return out.str();
}
}  // namespace

void GPeripheralProxy::SelectEntries() {
  // Five rows cover kinds 0 to 4: kind 3 gives _C_PS_ADDON and _D_PS_ADDON. The default kind 6
  // falls to the else branch, and CreateAddOn then stops at its isNull test.
  if (fKind < sizeof kEntries / sizeof kEntries[0]) {
    fCreateEntry = RWWString(kEntries[fKind].create);
    fDestroyEntry = RWWString(kEntries[fKind].destroy);
  } else {
    fCreateEntry = RWWString();
    fDestroyEntry = RWWString();
  }
}

GPeripheralProxy::GPeripheralProxy() = default;

// Kind, mode and entry names keep their defaults, so ReleaseAddOn finds no destroy entry and
// deletes what it would otherwise hand back.
GPeripheralProxy::GPeripheralProxy(GPeripheral* addOn) : fAddOn(addOn) {}

GPeripheralProxy::GPeripheralProxy(const RWWString& libraryName, uint32_t kind, uint32_t mode)
    : fKind(kind), fMode(mode), fLibrary(libraryName) {
  SelectEntries();
  // Only the kept mode makes its add-on here; the per-command mode waits for Process. A failed
  // load leaves fAddOn null, which HasAddOn reports.
  if (fMode == kModeKept) fAddOn = GCountedPtr(CreateAddOn());
}

GPeripheralProxy::GPeripheralProxy(const GPeripheralProxy& other)
    : GPeripheral(other),
      fAddOn(other.fAddOn),
      fCreateEntry(other.fCreateEntry),
      fDestroyEntry(other.fDestroyEntry),
      fKind(other.fKind),
      fMode(other.fMode),
      fLibrary(other.fLibrary) {}

GPeripheralProxy::~GPeripheralProxy() { ReleaseAddOn(); }

GPeripheral* GPeripheralProxy::CreateAddOn() {
  if (!fLibrary.IsLoaded() && !fLibrary.Load()) return nullptr;
  if (fCreateEntry.isNull()) return nullptr;
  const uint32_t zeros[2] = {0, 0};
  uintptr_t made = fLibrary.Call(Narrow(fCreateEntry).c_str(), zeros);
  return reinterpret_cast<GPeripheral*>(made);
}

void GPeripheralProxy::ReleaseAddOn() {
  if (!fAddOn) return;
  // The library takes back the object it made; a shared add-on goes back
  // as a copy, so the other holders keep theirs.
  MPersistentObject* object = fAddOn.Get();
  GPeripheral* handedBack = nullptr;
  // Counts start at 0 for a single holder, and a negative count means no holder. At 0 the object
  // itself goes back, detached and set to -1; with two holders the count is 1 and the copy branch
  // runs.
  if (object->ReferenceCount() == 0) {
    fAddOn.Detach();
    object->SetReferenceCount(-1);
    handedBack = static_cast<GPeripheral*>(object);
  } else {
    // Copied before Release, while this proxy's own reference still keeps the object alive.
    handedBack = static_cast<GPeripheral*>(object->Copy());
    fAddOn.Release();
  }
  // The slot is as wide as a pointer, so the object's address goes whole.
  GPeripheral* slot[1] = {handedBack};
  if (!fDestroyEntry.isNull() && fLibrary.FindEntry(Narrow(fDestroyEntry).c_str()))
    fLibrary.Call(Narrow(fDestroyEntry).c_str(), slot);
  else
    delete handedBack;  // nobody takes it back: it must not be lost
  // Must come last: the destroy entry, and the destructor that delete runs on a library-made
  // object, are code inside the library.
  fLibrary.Unload();
}

GCountedPtr GPeripheralProxy::Process(const GCountedPtr& command) {
  if (fAddOn && fLibrary.IsLoaded())
    return static_cast<GPeripheral*>(fAddOn.Get())->Process(command);
  if (fMode != kModePerCommand) return command;
  // Starts as the command itself, so a failed creation passes it on unchanged.
  GCountedPtr result(command);
  fAddOn = GCountedPtr(CreateAddOn());
  if (fAddOn && fLibrary.IsLoaded())
    result = static_cast<GPeripheral*>(fAddOn.Get())->Process(command);
  ReleaseAddOn();
  return result;
}

uint32_t GPeripheralProxy::GetProcessingFlags() { return 0; }

// Names count two bytes a character: the generic pair, 16 characters each, adds 2 * 32 = 64 bytes
// to the fixed 20, which include the version, mode and kind words.
RWspace GPeripheralProxy::BinaryStoreSize() const {
  return GPeripheral::BinaryStoreSize() + fLibrary.BinaryStoreSize() + fAddOn.BinaryStoreSize() +
         2 * (fCreateEntry.length() + fDestroyEntry.length()) + 20;
}

void GPeripheralProxy::SaveToStream(RWvostream& s) const {
  GPeripheral::SaveToStream(s);
  s << kVersion;
  fLibrary.SaveToStream(s);
  // Mode goes before kind, unlike the member order; both restore methods read in this sequence.
  s << fCreateEntry << fDestroyEntry << fMode << fKind;
  fAddOn.SaveToStream(s);
}

void GPeripheralProxy::SaveToFile(RWFile& f) const {
  GPeripheral::SaveToFile(f);
  f.Write(kVersion);
  fLibrary.SaveToFile(f);
  f << fCreateEntry << fDestroyEntry;
  f.Write(fMode);
  f.Write(fKind);
  fAddOn.SaveToFile(f);
}

void GPeripheralProxy::KeepAddOn(GPeripheral* made, GCountedPtr& stored) {
  // A library-made add-on is the one the library must get back; the stored
  // object is only kept when none was made, so neither is lost. A stream
  // can hold any object there: only a peripheral can be an add-on.
  if (stored && !dynamic_cast<GPeripheral*>(stored.Get())) stored.Release();
  // When both exist the made one wins, and the stored one loses its reference as the caller's
  // pointer goes out of scope.
  fAddOn = made ? GCountedPtr(made) : stored;
}

void GPeripheralProxy::RestoreFromStream(RWvistream& s) {
  GPeripheral::RestoreFromStream(s);
  uint32_t version = 0;
  s >> version;
  if (!s.good() || version != kVersion) return;
  // Has to precede the reads below, which overwrite the library and the destroy entry that the old
  // add-on still needs.
  ReleaseAddOn();
  fLibrary.RestoreFromStream(s);
  s >> fCreateEntry >> fDestroyEntry >> fMode >> fKind;
  if (!s.good()) return;
  // Tried whatever the mode. The stored reference is read afterwards even if it is not needed, so
  // that the stream ends up behind this part.
  GPeripheral* made = CreateAddOn();
  GCountedPtr stored;
  stored.RestoreFromStream(s);
  KeepAddOn(made, stored);
}

void GPeripheralProxy::RestoreFromFile(RWFile& f) {
  GPeripheral::RestoreFromFile(f);
  uint32_t version = 0;
  if (!f.Read(version) || version != kVersion) return;
  ReleaseAddOn();
  fLibrary.RestoreFromFile(f);
  f >> fCreateEntry >> fDestroyEntry;
  if (f.Error() || !f.Read(fMode) || !f.Read(fKind)) return;
  GPeripheral* made = CreateAddOn();
  GCountedPtr stored;
  stored.RestoreFromFile(f);
  KeepAddOn(made, stored);
}

bool GPeripheralProxy::IsEqualTo(const MPersistentObject* other) const {
  if (other == this) return true;
  if (!other || other->IsA() != IsA() || !GPeripheral::IsEqualTo(other)) return false;
  auto* o = static_cast<const GPeripheralProxy*>(other);
  // Add-ons compare by identity: two proxies that each made their own from the same library are
  // unequal, while a copy shares its original's.
  return fLibrary.IsEqualTo(&o->fLibrary) && fCreateEntry == o->fCreateEntry &&
         fDestroyEntry == o->fDestroyEntry && fKind == o->fKind && fMode == o->fMode &&
         fAddOn.Get() == o->fAddOn.Get();
}

void InstallAddOns(GPeripheral& peripheral) {
  if (peripheral.GetAddOnMode() == GPeripheral::kNoAddOns) return;
  GConfiguration* config = peripheral.GetConfiguration();
  uint32_t listKey = peripheral.GetAddOnListKey();
  MPersistentObject* node = config ? config->FindByKey(&listKey) : nullptr;
  if (!node) return;
  std::vector<MPersistentObject*> children;
  std::unique_ptr<GIterator> it = peripheral.CreateIterator();
  while (it->Next())
    if (MPersistentObject* child = it->Current(); child && child->IsKindOf(kGPeripheralID))
      children.push_back(child);
  // The walk ends before the first removal, since removing children would change the list under
  // the iterator.
  it.reset();
  // Counted pointers keep the removed children alive until they are added again.
  std::vector<GCountedPtr> former;
  for (MPersistentObject* child : children)
    if (MPersistentObject* removed = peripheral.RemoveDescendant(child))
      former.emplace_back(removed);
  std::unique_ptr<GIterator> names = node->CreateIterator();
  while (names->Next()) {
    auto* name = dynamic_cast<GStringAttribute*>(names->Current());
    if (!name) continue;
    RWWString library;
    ToWideString(name->GetString(), library);
    auto* proxy =
        new GPeripheralProxy(library, peripheral.GetAddOnKind(), peripheral.GetAddOnMode());
    if (proxy->HasAddOn())
      peripheral.AddChild(proxy);
    else
      delete proxy;
  }
  // Added after the proxies and in their old order: children A, B with libraries x, y become x, y,
  // A, B.
  for (GCountedPtr& child : former) peripheral.AddChild(child.Get());
}

void RemoveAddOns(GPeripheral& peripheral) {
  if (peripheral.GetAddOnMode() == GPeripheral::kNoAddOns) return;
  std::vector<MPersistentObject*> proxies;
  std::unique_ptr<GIterator> it = peripheral.CreateIterator();
  while (it->Next())
    if (MPersistentObject* child = it->Current(); child && child->IsA() == kGPeripheralProxyID)
      proxies.push_back(child);
  it.reset();
  for (MPersistentObject* proxy : proxies) {
    MPersistentObject* removed = peripheral.RemoveDescendant(proxy);
    // Deletes only a proxy that nobody holds; its destructor then hands the add-on back.
    if (removed && removed->ReferenceCount() < 0) delete removed;
  }
}
