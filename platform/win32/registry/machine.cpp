// The simulated machine's tree, its locking and its persistence.
#include "platform/win32/registry/machine.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/win32/base/wstr.h"
#include "platform/win32/session/changestop.h"
#include "support/lebytes.h"

namespace {

const char kFileName[] = "machine.kvm";
// The lock has a file of its own because each store renames a new file over machine.kvm; a lock
// held on the replaced file would no longer keep out programs that open the new one.
const char kLockName[] = "machine.lock";
const char16_t* const kRoots[] = {u"HKEY_CLASSES_ROOT", u"HKEY_CURRENT_USER", u"HKEY_LOCAL_MACHINE",
                                  u"HKEY_USERS"};

// Read from the environment on each call, so a changed folder takes effect at the next outermost
// Read or Write.
std::string CurrentDir() {
  const char* dir = std::getenv("KV_MACHINE_DIR");
  return dir ? std::string(dir) : std::string();
}

// Joins inode, size and modification time to the nanosecond. A missing file gives an empty stamp,
// the same as the state of a folder just switched to.
std::string StampOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::string();
  char buf[96];
  std::snprintf(buf, sizeof buf, "%llu:%lld:%lld.%ld", static_cast<unsigned long long>(st.st_ino),
                static_cast<long long>(st.st_size), static_cast<long long>(st.st_mtim.tv_sec),
                st.st_mtim.tv_nsec);
  return buf;
}

// Holds the machine's file lock for one outermost Read or Write.
thread_local int tDepth = 0;

}  // namespace

// The first match in insertion order. Children are held by pointer, so the answer stays valid
// while siblings are added, until the key itself is removed or the tree replaced.
KvRegKey* KvRegKey::FindSubkey(std::u16string_view name) const {
  for (const auto& k : fSubkeys)
    if (KvNameEquals(k->fName, name)) return k.get();
  return nullptr;
}

KvRegKey* KvRegKey::AddSubkey(std::u16string_view name) {
  if (KvRegKey* k = FindSubkey(name)) return k;
  fSubkeys.push_back(std::make_unique<KvRegKey>());
  fSubkeys.back()->fName = std::u16string(name);
  return fSubkeys.back().get();
}

// Erasing the owner frees everything below the key as well, so pointers into that subtree end
// here.
bool KvRegKey::RemoveSubkey(std::u16string_view name) {
  for (auto it = fSubkeys.begin(); it != fSubkeys.end(); ++it) {
    if (KvNameEquals((*it)->fName, name)) {
      fSubkeys.erase(it);
      return true;
    }
  }
  return false;
}

// Points into the vector itself: adding or removing a value of this key can invalidate the answer.
KvRegValue* KvRegKey::FindValue(std::u16string_view name) {
  for (auto& v : fValues)
    if (KvNameEquals(v.fName, name)) return &v;
  return nullptr;
}

// An existing value keeps its place and the spelling of its name; only type and data are replaced.
void KvRegKey::SetValue(std::u16string_view name, DWORD type, const uint8_t* data, size_t size) {
  KvRegValue* v = FindValue(name);
  if (!v) {
    fValues.push_back(KvRegValue{});
    v = &fValues.back();
    v->fName = std::u16string(name);
  }
  v->fType = type;
  v->fData.assign(data, data + size);
}

bool KvRegKey::RemoveValue(std::u16string_view name) {
  for (auto it = fValues.begin(); it != fValues.end(); ++it) {
    if (KvNameEquals(it->fName, name)) {
      fValues.erase(it);
      return true;
    }
  }
  return false;
}

std::unique_ptr<KvRegKey> KvRegKey::Clone() const {
  auto copy = std::make_unique<KvRegKey>();
  copy->fName = fName;
  copy->fValues = fValues;
  for (const auto& k : fSubkeys) copy->fSubkeys.push_back(k->Clone());
  return copy;
}

// "A\\B\" gives "A" and "B": the empty piece between the backslashes and the one at the end have
// no length and are dropped. An empty path gives no names, which Find and Create take as the root
// itself.
KvRegPath KvSplitKeyPath(std::u16string_view path) {
  KvRegPath out;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(u'\\', start);
    if (end == std::u16string_view::npos) end = path.size();
    if (end > start) out.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

KvMachine& KvMachine::Get() {
  static KvMachine* machine = new KvMachine();  // lives to process exit
  return *machine;
}

// fDir starts empty, so a folder named in the environment is loaded by the first Read or Write,
// not here.
KvMachine::KvMachine() {
  fRoot = std::make_unique<KvRegKey>();
  SeedRoots();
}

// AddSubkey answers an existing key, so this may run over a loaded tree and adds just the roots it
// lacks.
void KvMachine::SeedRoots() {
  for (const char16_t* r : kRoots) fRoot->AddSubkey(r);
}

std::string KvMachine::Directory() {
  std::lock_guard<std::recursive_mutex> lock(fMutex);
  return CurrentDir();
}

// The answer can be changed even though the root is const. Inside Read, use it for looking only,
// since Read stores nothing.
KvRegKey* KvMachine::Find(const KvRegKey& root, const KvRegPath& path) {
  const KvRegKey* key = &root;
  for (const auto& name : path) {
    key = key->FindSubkey(name);
    if (!key) return nullptr;
  }
  return const_cast<KvRegKey*>(key);
}

KvRegKey* KvMachine::Create(KvRegKey& root, const KvRegPath& path) {
  KvRegKey* key = &root;
  for (const auto& name : path) key = key->AddSubkey(name);
  return key;
}

// Needs fMutex held. It may replace the whole tree, so no pointer into the old one may be used
// afterwards.
void KvMachine::SyncLocked() {
  std::string dir = CurrentDir();
  if (dir != fDir) {
    // Another folder: the machine is whatever that folder holds.
    if (fLockFd >= 0) ::close(fLockFd);
    fLockFd = -1;
    fDir = dir;
    fStamp.clear();
    fRoot = std::make_unique<KvRegKey>();
    SeedRoots();
    if (!fDir.empty()) {
      std::error_code ec;
      std::filesystem::create_directories(fDir, ec);
      fLockFd = ::open((fDir + "/" + kLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    }
  }
  if (fDir.empty()) return;
  std::string path = fDir + "/" + kFileName;
  std::string stamp = StampOf(path);
  // An unchanged file keeps the tree in memory. In a new folder without a file both stamps are
  // empty, so the roots just seeded stay; if a file known before has vanished, the stamps differ
  // and the tree starts over.
  if (stamp == fStamp) return;
  fStamp = stamp;
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  // An empty or malformed file counts as an empty machine, and the roots are put back below.
  auto root = bytes.empty() ? nullptr : KvDecodeMachine(bytes.data(), bytes.size());
  fRoot = root ? std::move(root) : std::make_unique<KvRegKey>();
  SeedRoots();
}

void KvMachine::StoreLocked() {
  if (fDir.empty()) return;
  std::vector<uint8_t> bytes = KvEncodeMachine(*fRoot);
  std::string path = fDir + "/" + kFileName;
  // The temporary file lies in the same folder, because a rename replaces its target atomically
  // only within one file system; the process id keeps programs from sharing a name.
  std::string temp = path + ".new." + std::to_string(::getpid());
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  size_t done = 0;
  while (done < bytes.size()) {
    // One write may take fewer bytes than offered, so the loop goes on from `done`; an interrupted
    // call is simply repeated.
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  // Only a complete file replaces the stored one, so a crash loses nothing.
  if (done != bytes.size() || ::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    return;
  }
  // Remembers the file just written as known, so that the next SyncLocked does not reload this
  // program's own change.
  fStamp = StampOf(path);
}

void KvMachine::Read(const std::function<void(const KvRegKey& root)>& f) {
  std::lock_guard<std::recursive_mutex> lock(fMutex);
  // Only the outermost call syncs and locks. A nested call must not sync, since that could replace
  // the tree under the outer callback, and must not unlock, since flock keeps no count and one
  // unlock would end the outer hold.
  bool outer = tDepth++ == 0;
  if (outer) {
    // The first sync opens the lock file of the current folder. The second, under the lock, takes
    // in what another program stored while this one waited.
    SyncLocked();
    if (fLockFd >= 0) ::flock(fLockFd, LOCK_SH);
    SyncLocked();
  }
  f(*fRoot);
  if (outer && fLockFd >= 0) ::flock(fLockFd, LOCK_UN);
  --tDepth;
}

void KvMachine::Write(const std::function<bool(KvRegKey& root)>& f) {
  std::lock_guard<std::recursive_mutex> lock(fMutex);
  bool outer = tDepth++ == 0;
  if (outer) {
    SyncLocked();
    if (fLockFd >= 0) ::flock(fLockFd, LOCK_EX);
    SyncLocked();
  }
  // A callback that changed anything must answer true; after false the change stays in memory
  // without being stored. The store happens before the unlock, so the next program to get the lock
  // reads the finished file.
  if (f(*fRoot)) {
    StoreLocked();
    KvNoteChange();
  }
  if (outer && fLockFd >= 0) ::flock(fLockFd, LOCK_UN);
  --tDepth;
}

void KvMachine::Reset() {
  Write([this](KvRegKey& root) {
    root.fValues.clear();
    root.fSubkeys.clear();
    SeedRoots();
    // A fresh install of the NT family answers these product options.
    KvRegKey* options = Create(root, {u"HKEY_LOCAL_MACHINE", u"SYSTEM", u"CurrentControlSet",
                                      u"Control", u"ProductOptions"});
    const char16_t type[] = u"WinNT";
    // sizeof takes in the terminating NUL, so the five letters are stored as 12 bytes.
    options->SetValue(u"ProductType", 1, reinterpret_cast<const uint8_t*>(type), sizeof type);
    // The written NUL and the literal's own make two characters, 4 bytes.
    const char16_t suite[] = u"\0";
    options->SetValue(u"ProductSuite", 7, reinterpret_cast<const uint8_t*>(suite), sizeof suite);
    return true;
  });
}

void KvMachineSetDword(std::u16string_view keyPath, std::u16string_view name, DWORD value) {
  uint8_t b[4];
  StoreU32(b, value);
  KvMachine::Get().Write([&](KvRegKey& root) {
    KvMachine::Create(root, KvSplitKeyPath(keyPath))->SetValue(name, 4, b, 4);
    return true;
  });
}

void KvMachineSetString(std::u16string_view keyPath, std::u16string_view name,
                        std::u16string_view text) {
  std::vector<uint8_t> data;
  AppendUtf16(data, text);
  // The terminator is stored as part of the value's data.
  AppendU16(data, 0);
  KvMachine::Get().Write([&](KvRegKey& root) {
    KvMachine::Create(root, KvSplitKeyPath(keyPath))->SetValue(name, 1, data.data(), data.size());
    return true;
  });
}

void KvMachineSetBinary(std::u16string_view keyPath, std::u16string_view name, const void* data,
                        size_t size) {
  KvMachine::Get().Write([&](KvRegKey& root) {
    KvMachine::Create(root, KvSplitKeyPath(keyPath))
        ->SetValue(name, 3, static_cast<const uint8_t*>(data), size);
    return true;
  });
}

bool KvMachineGetValue(std::u16string_view keyPath, std::u16string_view name, KvRegValue* out) {
  bool found = false;
  KvMachine::Get().Read([&](const KvRegKey& root) {
    KvRegKey* key = KvMachine::Find(root, KvSplitKeyPath(keyPath));
    KvRegValue* v = key ? key->FindValue(name) : nullptr;
    if (v) {
      found = true;
      // Copied while Read still runs, because the pointer is not safe to keep after it. A null
      // `out` just asks whether the value exists.
      if (out) *out = *v;
    }
  });
  return found;
}

bool KvMachineDeleteKeyTree(std::u16string_view keyPath) {
  bool removed = false;
  KvMachine::Get().Write([&](KvRegKey& root) {
    KvRegPath path = KvSplitKeyPath(keyPath);
    // A single name such as "HKEY_USERS" is a root, and roots cannot be deleted this way.
    if (path.size() < 2) return false;
    std::u16string last = path.back();
    path.pop_back();
    KvRegKey* parent = KvMachine::Find(root, path);
    removed = parent && parent->RemoveSubkey(last);
    // False when the key or its parent was not found, which also spares the store.
    return removed;
  });
  return removed;
}
