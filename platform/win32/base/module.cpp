// Library loading of the stand-in layer.
#include "platform/win32/base/module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <vector>

#include "platform/win32/base/wstr.h"

namespace {

// Keeps one list of modules, each registered in-process with a table of entries or opened with
// dlopen, and uses the address of a list item as its handle. A load finds or opens the module,
// counts it and runs DllMain if it is not yet attached; the last free runs the detach before
// dropping the count. The loader lock spans a whole load or free and is taken first. The list
// mutex is held for short steps only and is released before DllMain runs; it is not recursive, so
// code holding it must not call GetProcAddress.
struct Module {
  std::u16string fPath;
  std::map<std::string, FARPROC> fEntries;
  void* fShared = nullptr;  // dlopen handle of a real shared object
  // Outstanding loads. At 0 the address no longer passes as a handle, even while a registration
  // keeps the module in the list.
  int fLoads = 0;
  bool fRegistered = false;
  bool fAttached = false;  // DllMain has seen the process attach
};

struct Modules {
  std::mutex fMutex;
  std::vector<std::unique_ptr<Module>> fList;
  std::u16string fProgram;  // set by a test; "" for the real file
};

Modules& All() {
  static Modules* modules = new Modules();
  return *modules;
}

// Held across a whole load or free, DllMain included, as the system's loader
// lock is: DllMain may load other libraries on the same thread.
std::recursive_mutex& LoaderLock() {
  static std::recursive_mutex* lock = new std::recursive_mutex();
  return *lock;
}

using DllMainProc = BOOL (*)(HINSTANCE, DWORD, LPVOID);

// DONT_RESOLVE_DLL_REFERENCES | LOAD_LIBRARY_AS_DATAFILE: resources only.
constexpr DWORD kResourcesOnly = 0x1 | 0x2;

// The caller must not hold the list mutex, because GetProcAddress takes it.
DllMainProc EntryOf(HMODULE module) {
  return reinterpret_cast<DllMainProc>(GetProcAddress(module, "DllMain"));
}

std::u16string Normal(std::u16string_view path) {
  std::u16string s(path);
  for (auto& c : s)
    if (c == u'/') c = u'\\';
  return s;
}

std::u16string FileName(const std::u16string& path) {
  size_t cut = path.find_last_of(u'\\');
  return cut == std::u16string::npos ? path : path.substr(cut + 1);
}

// The caller holds the list mutex. A name without a folder also matches the file name of a listed
// path, with .dll added when it has no dot: kvappflags finds C:\drivers\kvappflags.DLL. A name
// with a folder has to match the whole path. The first match in list order wins.
Module* FindLocked(std::u16string_view name) {
  std::u16string n = Normal(name);
  bool bare = n.find(u'\\') == std::u16string::npos;
  std::u16string withExt = (bare && n.find(u'.') == std::u16string::npos) ? n + u".dll" : n;
  for (auto& m : All().fList) {
    if (KvNameEquals(m->fPath, n)) return m.get();
    if (bare && (KvNameEquals(FileName(m->fPath), n) || KvNameEquals(FileName(m->fPath), withExt)))
      return m.get();
  }
  return nullptr;
}

// Compares the handle with the listed addresses and does not dereference it, so an unknown value
// simply answers null.
Module* FromHandle(HMODULE h) {
  for (auto& m : All().fList)
    if (reinterpret_cast<HMODULE>(m.get()) == h && m->fLoads > 0) return m.get();
  return nullptr;
}

// A module stays listed while it is loaded or registered. The erase deletes it, so the caller must
// not touch m afterwards.
void DropIfUnused(Module* m) {
  if (m->fLoads > 0 || m->fRegistered) return;
  auto& list = All().fList;
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->get() == m) {
      list.erase(it);
      return;
    }
  }
}

// A standard-call decorated name ("_Name@8") as a shared object spells it:
// ELF reads "@" in a symbol as a version, so such an entry is exported
// undecorated ("Name"). Any other name stays as it is.
std::string SharedObjectSpelling(const char* name) {
  std::string s(name);
  const size_t at = s.rfind('@');
  // In _Name@8 the last @ is at index 5, so the 4 characters after the underscore are kept. At
  // least one character must stand between the underscore and the @, and only digits may follow
  // it.
  if (s.size() < 3 || s[0] != '_' || at == std::string::npos || at < 2 || at + 1 == s.size())
    return s;
  for (size_t i = at + 1; i < s.size(); ++i)
    if (s[i] < '0' || s[i] > '9') return s;
  return s.substr(1, at - 1);
}

}  // namespace

void KvRegisterModule(std::u16string_view path, const std::map<std::string, FARPROC>& entries) {
  std::lock_guard<std::mutex> lock(All().fMutex);
  Module* m = FindLocked(path);
  // FindLocked may answer a module of the same file name in another folder. Its entries must not
  // be overwritten, so anything but a full path match gets a new item.
  if (!m || !KvNameEquals(m->fPath, Normal(path))) {
    All().fList.push_back(std::make_unique<Module>());
    m = All().fList.back().get();
    m->fPath = Normal(path);
  }
  m->fEntries = entries;
  m->fRegistered = true;
}

void KvUnregisterModule(std::u16string_view path) {
  std::lock_guard<std::mutex> lock(All().fMutex);
  if (Module* m = FindLocked(path)) {
    m->fRegistered = false;
    // A registered module that is still loaded keeps its item and handle but loses its entries, so
    // its last FreeLibrary finds no DllMain to call.
    m->fEntries.clear();
    DropIfUnused(m);
  }
}

void KvSetProgramPath(std::u16string_view path) {
  std::lock_guard<std::mutex> lock(All().fMutex);
  All().fProgram = std::u16string(path);
}

int KvModuleLoadCount(std::u16string_view path) {
  std::lock_guard<std::mutex> lock(All().fMutex);
  Module* m = FindLocked(path);
  return m ? m->fLoads : 0;
}

namespace {

HMODULE LoadLocked(LPCWSTR name) {
  std::lock_guard<std::mutex> lock(All().fMutex);
  Module* m = FindLocked(KvWide(name));
  if (!m) {
    // A shared object stays mapped after its last FreeLibrary (its detach
    // has run): its process-wide objects stay reachable, and a later load
    // attaches it again without running its static initialisers twice.
    void* shared =
        ::dlopen(KvHostPath(KvWide(name)).c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!shared) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return nullptr;
    }
    All().fList.push_back(std::make_unique<Module>());
    m = All().fList.back().get();
    m->fPath = Normal(KvWide(name));
    m->fShared = shared;
  }
  ++m->fLoads;
  return reinterpret_cast<HMODULE>(m);
}

// Answers false for a handle that is not loaded; `last` tells whether the
// coming free drops the last load.
bool IsLoaded(HMODULE module, bool* last) {
  std::lock_guard<std::mutex> lock(All().fMutex);
  Module* m = FromHandle(module);
  if (!m) return false;
  *last = m->fLoads == 1;
  return true;
}

void Unload(HMODULE module) {
  std::lock_guard<std::mutex> lock(All().fMutex);
  Module* m = FromHandle(module);
  if (!m) return;
  if (--m->fLoads == 0 && m->fShared) {
    ::dlclose(m->fShared);
    m->fShared = nullptr;
  }
  DropIfUnused(m);
}

bool Attached(HMODULE module) {
  std::lock_guard<std::mutex> lock(All().fMutex);
  Module* m = FromHandle(module);
  return m && m->fAttached;
}

void SetAttached(HMODULE module, bool attached) {
  std::lock_guard<std::mutex> lock(All().fMutex);
  if (Module* m = FromHandle(module)) m->fAttached = attached;
}

}  // namespace

HMODULE LoadLibraryW(LPCWSTR name) { return LoadLibraryExW(name, nullptr, 0); }

HMODULE LoadLibraryExW(LPCWSTR name, HANDLE, DWORD flags) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::lock_guard<std::recursive_mutex> loader(LoaderLock());
  HMODULE module = LoadLocked(name);
  // A module loaded for its resources only stays unattached, so a later plain load of it still
  // runs DllMain.
  if (!module || (flags & kResourcesOnly) || Attached(module)) return module;
  if (DllMainProc entry = EntryOf(module)) {
    // Set before the call, so that a DllMain which loads its own library again gets the handle at
    // once and is not entered a second time.
    SetAttached(module, true);
    if (!entry(module, DLL_PROCESS_ATTACH, nullptr)) {
      // As the system does: the failed library hears its detach and goes.
      entry(module, DLL_PROCESS_DETACH, nullptr);
      SetAttached(module, false);
      Unload(module);
      SetLastError(ERROR_DLL_INIT_FAILED);
      return nullptr;
    }
  }
  // Looking for a DllMain that does not exist leaves ERROR_PROC_NOT_FOUND behind, which is no
  // failure of the load.
  SetLastError(ERROR_SUCCESS);
  return module;
}

BOOL FreeLibrary(HMODULE module) {
  std::lock_guard<std::recursive_mutex> loader(LoaderLock());
  bool last = false;
  if (!IsLoaded(module, &last)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // The detach runs while the load is still counted: FromHandle refuses a module without loads, so
  // after Unload its DllMain could no longer be looked up.
  if (last && Attached(module)) {
    if (DllMainProc entry = EntryOf(module)) entry(module, DLL_PROCESS_DETACH, nullptr);
    SetAttached(module, false);
  }
  Unload(module);
  return TRUE;
}

BOOL DisableThreadLibraryCalls(HMODULE) { return TRUE; }

namespace {

FARPROC ProcByOrdinal(const Module& m, uint16_t ordinal) {
  if (m.fShared) {
    const auto* table = static_cast<const KvOrdinalEntry*>(::dlsym(m.fShared, kKvOrdinalTable));
    // The loop stops at the entry with ordinal 0, and does not start when the table is not
    // exported or ordinal 0 is asked for. A matching entry whose symbol is missing does not end
    // the search.
    for (const KvOrdinalEntry* e = table; ordinal && e && e->ordinal; ++e)
      if (e->ordinal == ordinal && e->name)
        if (void* sym = ::dlsym(m.fShared, e->name)) return reinterpret_cast<FARPROC>(sym);
  } else if (auto it = m.fEntries.find("#" + std::to_string(ordinal)); it != m.fEntries.end()) {
    return it->second;
  }
  SetLastError(ERROR_PROC_NOT_FOUND);
  return nullptr;
}

}  // namespace

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
  std::lock_guard<std::mutex> lock(All().fMutex);
  Module* m = FromHandle(module);
  if (!m || !name) {
    SetLastError(m ? ERROR_PROC_NOT_FOUND : ERROR_INVALID_HANDLE);
    return nullptr;
  }
  const auto ordinal = reinterpret_cast<uintptr_t>(name);
  // An ordinal arrives as a small integer in the pointer itself, so this test must come before
  // name is read as a string.
  if (ordinal < 0x10000) return ProcByOrdinal(*m, static_cast<uint16_t>(ordinal));
  if (m->fShared) {
    void* sym = ::dlsym(m->fShared, SharedObjectSpelling(name).c_str());
    if (!sym) SetLastError(ERROR_PROC_NOT_FOUND);
    return reinterpret_cast<FARPROC>(sym);
  }
  auto it = m->fEntries.find(name);
  if (it == m->fEntries.end()) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return it->second;
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD capacity) {
  std::u16string path;
  if (!module) {
    {
      std::lock_guard<std::mutex> lock(All().fMutex);
      path = All().fProgram;
    }
    if (path.empty()) {
      char exe[4096];
      // readlink writes no terminator, so the length it answers bounds the string; a failure gives
      // an empty path.
      ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
      path = KvFromUtf8(std::string(exe, n > 0 ? static_cast<size_t>(n) : 0));
    }
  } else {
    std::lock_guard<std::mutex> lock(All().fMutex);
    Module* m = FromHandle(module);
    if (!m) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return 0;
    }
    path = m->fPath;
  }
  if (!buffer || capacity == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // The terminator needs a place too: a path of 10 characters does not fit a capacity of 10, so 9
  // are copied and 10 is answered. An answer equal to the capacity therefore marks a cut path.
  if (path.size() >= capacity) {
    path.resize(capacity - 1);
    KvCopyWide(path, buffer, capacity);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return capacity;
  }
  KvCopyWide(path, buffer, capacity);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(path.size());
}
