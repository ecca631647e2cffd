// Dynamic libraries (stored form in dynamiclibrary.h).
#include "framework/pipeline/chain/dynamiclibrary.h"

#include <mutex>
#include <optional>

#include "framework/object/os/gosfactory.h"
#include "platform/rw/rwfile.h"
#include "platform/rw/vstream.h"
#include "platform/win32/base/module.h"

KV_DEFINE_PERSISTENT(GDynamicLibrary)
KV_DEFINE_ISKINDOF(GDynamicLibrary, MPersistentObject)

namespace {
// Written ahead of the name in both stored forms; a restore that reads another value leaves the
// name and the load as they were.
constexpr uint32_t kVersion = 1;

// Guards gFolder, which all library objects share. It does not cover an object's own name, flag
// and module.
std::mutex gFolderLock;
// No value means the OS factory's folder is used; a set but empty value is a folder too, and makes
// Load refuse.
std::optional<RWWString> gFolder;

// Answers a copy, so the caller holds no reference into gFolder once the lock is gone. The lock
// ends before the factory is asked.
RWWString LibraryFolder() {
  {
    std::lock_guard<std::mutex> hold(gFolderLock);
    if (gFolder) return *gFolder;
  }
  GOSFactory* factory = GOSFactory::Instance();
  // Without a factory the folder is empty, which Load takes as a refusal.
  return factory ? factory->GetModuleDirectory() : RWWString();
}
}  // namespace

void GDynamicLibrary::SetLibraryFolder(const RWWString& folder) {
  std::lock_guard<std::mutex> hold(gFolderLock);
  gFolder = folder;
}

void GDynamicLibrary::ClearLibraryFolder() {
  std::lock_guard<std::mutex> hold(gFolderLock);
  gFolder.reset();
}

bool GDynamicLibrary::IsPlainFileName(const RWWString& name) {
  const std::u16string& text = name.str();
  // The dot names hold none of the characters barred below, so they need a test of their own.
  if (text.empty() || text == u"." || text == u"..") return false;
  // For "..\addon.dll" the backslash refuses the name; the colon bars drive forms such as
  // "C:addon.dll".
  for (char16_t c : text)
    if (c < 0x20 || c == u'\\' || c == u'/' || c == u':') return false;
  return true;
}

GDynamicLibrary::GDynamicLibrary() = default;

GDynamicLibrary::GDynamicLibrary(const RWWString& name) : fName(name) {}

GDynamicLibrary::GDynamicLibrary(const GDynamicLibrary& other)
    : MPersistentObject(other), fName(other.fName) {
  // Runs after fName is set, since Load builds the path from it.
  TakeLoadOf(other);
}

GDynamicLibrary& GDynamicLibrary::operator=(const GDynamicLibrary& other) {
  // Without this exit, Unload would drop the very load that is to be copied.
  if (this == &other) return *this;
  // The old load goes before the name changes, so that fLoaded and fModule do not describe a
  // library other than fName.
  Unload();
  MPersistentObject::operator=(other);
  fName = other.fName;
  TakeLoadOf(other);
  return *this;
}

// Each object holds a load of its own, so that both may unload.
void GDynamicLibrary::TakeLoadOf(const GDynamicLibrary& other) {
  // Windows counts loads per module, so a second LoadLibraryW is needed to balance a second
  // FreeLibrary. If it fails, this object stays unloaded.
  if (other.fLoaded) Load();
}

GDynamicLibrary::~GDynamicLibrary() { Unload(); }

int32_t GDynamicLibrary::Load() {
  if (fLoaded) return fLoaded;
  // Names come from stored settings: only a plain file name in the driver's
  // folder is loaded, never a path or a search of other folders.
  if (!IsPlainFileName(fName)) return 0;
  RWWString folder = LibraryFolder();
  // Also keeps path.back() below from being called on an empty string, which is undefined.
  if (folder.isNull()) return 0;
  std::u16string path = folder.str();
  // "C:\drivers" gains a backslash before "addon.dll"; "C:\drivers\" is used as it stands.
  if (path.back() != u'\\' && path.back() != u'/') path += u'\\';
  path += fName.str();
  HMODULE module = LoadLibraryW(reinterpret_cast<LPCWSTR>(path.c_str()));
  // On failure the flag stays 0, so a later call tries again.
  if (module) {
    fModule = module;
    fLoaded = 1;
  }
  return fLoaded;
}

// Does nothing when no load is held, so repeated calls and the destructor do not free twice.
// Addresses got from FindEntry must not be used once the module's last load is gone.
void GDynamicLibrary::Unload() {
  if (fLoaded != 1) return;
  FreeLibrary(static_cast<HMODULE>(fModule));
  fModule = nullptr;
  fLoaded = 0;
}

void* GDynamicLibrary::FindEntry(const char* entry) {
  // A null entry name answers before anything is loaded. A missing entry, in contrast, leaves the
  // library loaded.
  if (!entry || !Load()) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(fModule), entry));
}

uintptr_t GDynamicLibrary::Call(const char* entry, const void* arguments) {
  void* address = FindEntry(entry);
  // A caller cannot tell a missing entry from one that itself answers 0.
  if (!address) return 0;
  return reinterpret_cast<CallFunction>(address)(arguments);
}

uint16_t GDynamicLibrary::CallEntry(const char* entry, uintptr_t first, uintptr_t second) {
  void* address = FindEntry(entry);
  if (!address) return 0;
  // A result of 0x10005 is cut to 5.
  return static_cast<uint16_t>(reinterpret_cast<EntryFunction>(address)(first, second) & 0xFFFF);
}

RWspace GDynamicLibrary::BinaryStoreSize() const {
  return MPersistentObject::BinaryStoreSize() + 8 + 2 * fName.length();
}

void GDynamicLibrary::SaveToStream(RWvostream& s) const {
  MPersistentObject::SaveToStream(s);
  s << kVersion << fName;
}

void GDynamicLibrary::SaveToFile(RWFile& f) const {
  MPersistentObject::SaveToFile(f);
  f.Write(kVersion);
  f << fName;
}

void GDynamicLibrary::RestoreFromStream(RWvistream& s) {
  MPersistentObject::RestoreFromStream(s);
  uint32_t version = 0;
  s >> version;
  if (!s.good() || version != kVersion) return;
  // Read into a local first, so that a failed read keeps the old name and the old load.
  RWWString name;
  s >> name;
  if (!s.good()) return;
  fName = name;
  // A load of the earlier name must not stand under the new one; the next Load or call brings in
  // the new library.
  Unload();
}

void GDynamicLibrary::RestoreFromFile(RWFile& f) {
  MPersistentObject::RestoreFromFile(f);
  uint32_t version = 0;
  if (!f.Read(version) || version != kVersion) return;
  RWWString name;
  f >> name;
  if (f.Error()) return;
  fName = name;
  Unload();
}

bool GDynamicLibrary::IsEqualTo(const MPersistentObject* other) const {
  if (other == this) return true;
  // The exact class match is what makes the static cast below valid.
  if (!other || other->IsA() != IsA() || !MPersistentObject::IsEqualTo(other)) return false;
  auto* o = static_cast<const GDynamicLibrary*>(other);
  // Two loaded objects of one file can be equal, since Windows gives the same handle for each load
  // of a module.
  return fName == o->fName && fLoaded == o->fLoaded && fModule == o->fModule;
}
