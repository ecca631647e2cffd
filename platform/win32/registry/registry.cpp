// Registry calls of the stand-in layer. Open keys are handles onto key paths,
// so that a change made by another program is seen through an open key.
#include "platform/win32/registry/registry.h"

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/machine.h"

namespace {

// Maps each handle to the path it was opened with; fMutex guards both the map and the counter. The
// first handles are 0x1000 and 0x1004, and closing one doesn't give its number back. No access
// rights are kept with the path, so writing calls ask Refused again each time.
struct OpenKeys {
  std::mutex fMutex;
  std::map<uintptr_t, KvRegPath> fKeys;
  uintptr_t fNext = 0x1000;
};

// Allocated once and never freed, so registry calls made while static objects are destroyed at
// exit still find the table.
OpenKeys& Keys() {
  static OpenKeys* keys = new OpenKeys();
  return *keys;
}

// Counts by value name alone: writes to one name under two different keys add up.
struct ValueWrites {
  std::mutex fMutex;
  std::map<std::u16string, size_t> fCounts;
};

ValueWrites& Writes() {
  static ValueWrites* writes = new ValueWrites();
  return *writes;
}

// Path of a handle: a predefined root, or an open key.
bool PathOf(HKEY key, KvRegPath* path) {
  uintptr_t v = reinterpret_cast<uintptr_t>(key);
  uint32_t low = static_cast<uint32_t>(v);
  // Accepts a predefined handle whether its 32-bit value was zero-extended or sign-extended to 64
  // bits: 0x80000002 and 0xFFFFFFFF80000002 both give HKEY_LOCAL_MACHINE. Other values go on to
  // the table of open keys.
  if ((v >> 32) == 0 || (v >> 32) == 0xFFFFFFFFu) {
    static const char16_t* const kRoots[] = {u"HKEY_CLASSES_ROOT", u"HKEY_CURRENT_USER",
                                             u"HKEY_LOCAL_MACHINE", u"HKEY_USERS"};
    if (low >= 0x80000000u && low <= 0x80000003u) {
      *path = {kRoots[low - 0x80000000u]};
      return true;
    }
  }
  // The path is copied out under the lock, so the caller works on its own copy even if another
  // thread closes the handle meanwhile.
  OpenKeys& keys = Keys();
  std::lock_guard<std::mutex> lock(keys.fMutex);
  auto it = keys.fKeys.find(v);
  if (it == keys.fKeys.end()) return false;
  *path = it->second;
  return true;
}

HKEY NewHandle(KvRegPath path) {
  OpenKeys& keys = Keys();
  std::lock_guard<std::mutex> lock(keys.fMutex);
  uintptr_t id = keys.fNext;
  keys.fNext += 4;
  keys.fKeys[id] = std::move(path);
  return reinterpret_cast<HKEY>(id);
}

KvRegPath Join(KvRegPath base, LPCWSTR subKey) {
  for (auto& name : KvSplitKeyPath(KvWide(subKey))) base.push_back(std::move(name));
  return base;
}

constexpr char16_t kSessionKey[] = u"HKEY_LOCAL_MACHINE\\KvMachine\\Session";
constexpr char16_t kStandardUser[] = u"StandardUser";
// Rights that write: KEY_SET_VALUE, KEY_CREATE_SUB_KEY, DELETE, WRITE_DAC,
// WRITE_OWNER.
constexpr REGSAM kWriteRights = 0x0002 | 0x0004 | 0x00010000 | 0x00040000 | 0x00080000;

// A write the session may not make: one under HKEY_LOCAL_MACHINE while the
// machine runs a standard user's session.
bool Refused(const KvRegPath& path) {
  // Looks only at the first name, so the other hives stay writable. The setting is read from the
  // machine on each call, which lets a change take effect on keys that are already open; callers
  // ask before they enter KvMachine's Write.
  return !path.empty() && path[0] == u"HKEY_LOCAL_MACHINE" && KvMachineIsStandardUser();
}

}  // namespace

bool KvMachineIsStandardUser() {
  KvRegValue v;
  // A missing or empty value means an ordinary session. Only the first byte counts, which for a
  // little-endian 1 is 01.
  return KvMachineGetValue(kSessionKey, kStandardUser, &v) && !v.fData.empty() && v.fData[0];
}

void KvMachineSetStandardUser(bool standard) {
  // Writes through KvMachineSetDword rather than RegSetValueExW, so Refused doesn't stand in the
  // way of switching the setting off again, though it lies under HKEY_LOCAL_MACHINE.
  KvMachineSetDword(kSessionKey, kStandardUser, standard ? 1 : 0);
}

LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM access, PHKEY result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  KvRegPath path;
  if (!PathOf(key, &path)) return ERROR_INVALID_HANDLE;
  path = Join(std::move(path), subKey);
  // KEY_READ (0x20019) shares no bit with kWriteRights, while KEY_WRITE (0x20006) has two. The
  // test comes before the look-up, so a refused open answers ERROR_ACCESS_DENIED even for a key
  // that doesn't exist.
  if ((access & kWriteRights) && Refused(path)) return ERROR_ACCESS_DENIED;
  bool found = false;
  // Existence is checked only at this moment. The handle holds a path, not the key, so later calls
  // look the key up again and may find it deleted.
  KvMachine::Get().Read(
      [&](const KvRegKey& root) { found = KvMachine::Find(root, path) != nullptr; });
  if (!found) return ERROR_FILE_NOT_FOUND;
  *result = NewHandle(std::move(path));
  return ERROR_SUCCESS;
}

LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM, void*, PHKEY result,
                        LPDWORD disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  KvRegPath path;
  if (!PathOf(key, &path)) return ERROR_INVALID_HANDLE;
  // Refuses even when the key already exists and would merely be opened, whatever access is asked
  // for.
  if (Refused(path)) return ERROR_ACCESS_DENIED;
  // Must be taken before Join lengthens the path; it marks where the caller's own key ends.
  size_t baseDepth = path.size();
  path = Join(std::move(path), subKey);
  if (path.size() > kKvMaxKeyDepth) return ERROR_BADKEY;  // deeper than the machine file holds
  bool existed = false;
  bool baseGone = false;
  KvMachine::Get().Write([&](KvRegKey& root) {
    // The parent is checked first, since Create on the full path could otherwise bring a deleted
    // parent back. Check and creation share one Write call. As in the other Write callbacks here,
    // true is returned only after the tree was changed.
    if (!KvMachine::Find(root, KvRegPath(path.begin(), path.begin() + baseDepth))) {
      baseGone = true;
      return false;
    }
    existed = KvMachine::Find(root, path) != nullptr;
    if (existed) return false;
    KvMachine::Create(root, path);
    return true;
  });
  if (baseGone) return ERROR_KEY_DELETED;
  if (disposition) *disposition = existed ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
  *result = NewHandle(std::move(path));
  return ERROR_SUCCESS;
}

LSTATUS RegCloseKey(HKEY key) {
  uintptr_t v = reinterpret_cast<uintptr_t>(key);
  KvRegPath path;
  // Closing a predefined root succeeds and removes nothing. The high-bit test tells it from a
  // table handle whose path is also a single name, which must still be erased below. PathOf has
  // released the mutex by the time it is locked again here.
  if (PathOf(key, &path) && path.size() == 1 && (static_cast<uint32_t>(v) & 0x80000000u))
    return ERROR_SUCCESS;
  OpenKeys& keys = Keys();
  std::lock_guard<std::mutex> lock(keys.fMutex);
  return keys.fKeys.erase(v) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LSTATUS RegQueryValueExW(HKEY key, LPCWSTR name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) {
  KvRegPath path;
  if (!PathOf(key, &path)) return ERROR_INVALID_HANDLE;
  if (data && !size) return ERROR_INVALID_PARAMETER;
  LSTATUS status = ERROR_SUCCESS;
  KvMachine::Get().Read([&](const KvRegKey& root) {
    KvRegKey* k = KvMachine::Find(root, path);
    if (!k) {
      status = ERROR_KEY_DELETED;
      return;
    }
    KvRegValue* v = k->FindValue(KvWide(name));
    if (!v) {
      status = ERROR_FILE_NOT_FOUND;
      return;
    }
    // Set before the buffer is checked, so the type is known even when the answer is
    // ERROR_MORE_DATA.
    if (type) *type = v->fType;
    DWORD needed = static_cast<DWORD>(v->fData.size());
    // A short buffer is left untouched. The test on needed avoids memcpy with the possibly null
    // pointer of an empty vector.
    if (data) {
      if (*size < needed)
        status = ERROR_MORE_DATA;
      else if (needed)
        std::memcpy(data, v->fData.data(), needed);
    }
    if (size) *size = needed;
  });
  return status;
}

LSTATUS RegSetValueExW(HKEY key, LPCWSTR name, DWORD, DWORD type, const BYTE* data, DWORD size) {
  KvRegPath path;
  if (!PathOf(key, &path)) return ERROR_INVALID_HANDLE;
  if (Refused(path)) return ERROR_ACCESS_DENIED;
  // A null pointer with size 0 is allowed and sets a value without data.
  if (!data && size) return ERROR_INVALID_PARAMETER;
  LSTATUS status = ERROR_SUCCESS;
  KvMachine::Get().Write([&](KvRegKey& root) {
    KvRegKey* k = KvMachine::Find(root, path);
    if (!k) {
      status = ERROR_KEY_DELETED;
      return false;
    }
    k->SetValue(KvWide(name), type, data, size);
    return true;
  });
  // Counted only after the write succeeded and outside the Write callback, so the counter's mutex
  // is not taken inside it.
  if (status == ERROR_SUCCESS) {
    ValueWrites& writes = Writes();
    std::lock_guard<std::mutex> lock(writes.fMutex);
    ++writes.fCounts[KvWide(name)];
  }
  return status;
}

size_t KvRegistryValueWrites(LPCWSTR name) {
  ValueWrites& writes = Writes();
  std::lock_guard<std::mutex> lock(writes.fMutex);
  auto it = writes.fCounts.find(KvWide(name));
  return it == writes.fCounts.end() ? 0 : it->second;
}

LSTATUS RegDeleteValueW(HKEY key, LPCWSTR name) {
  KvRegPath path;
  if (!PathOf(key, &path)) return ERROR_INVALID_HANDLE;
  if (Refused(path)) return ERROR_ACCESS_DENIED;
  LSTATUS status = ERROR_SUCCESS;
  KvMachine::Get().Write([&](KvRegKey& root) {
    KvRegKey* k = KvMachine::Find(root, path);
    if (!k)
      status = ERROR_KEY_DELETED;
    else if (!k->RemoveValue(KvWide(name)))
      status = ERROR_FILE_NOT_FOUND;
    return status == ERROR_SUCCESS;
  });
  return status;
}

// A handle whose key has since been deleted still succeeds, because the tree isn't consulted.
LSTATUS RegFlushKey(HKEY key) {
  KvRegPath path;
  return PathOf(key, &path) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey) {
  KvRegPath path;
  if (!PathOf(key, &path)) return ERROR_INVALID_HANDLE;
  path = Join(std::move(path), subKey);
  // A path of one name is a predefined root, which can't be deleted.
  if (path.size() < 2 || Refused(path)) return ERROR_ACCESS_DENIED;
  LSTATUS status = ERROR_SUCCESS;
  KvMachine::Get().Write([&](KvRegKey& root) {
    KvRegKey* k = KvMachine::Find(root, path);
    if (!k) {
      status = ERROR_FILE_NOT_FOUND;
      return false;
    }
    if (!k->fSubkeys.empty()) {
      status = ERROR_ACCESS_DENIED;
      return false;
    }
    // The name is copied before pop_back destroys it. The parent needs no null check: the child
    // was just found beneath it in the same Write call.
    std::u16string last = path.back();
    path.pop_back();
    KvMachine::Find(root, path)->RemoveSubkey(last);
    return true;
  });
  return status;
}

LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameChars, LPDWORD,
                      LPWSTR keyClass, LPDWORD classChars, FILETIME* lastWrite) {
  KvRegPath path;
  if (!PathOf(key, &path)) return ERROR_INVALID_HANDLE;
  if (!name || !nameChars) return ERROR_INVALID_PARAMETER;
  LSTATUS status = ERROR_SUCCESS;
  KvMachine::Get().Read([&](const KvRegKey& root) {
    KvRegKey* k = KvMachine::Find(root, path);
    if (!k) {
      status = ERROR_KEY_DELETED;
      return;
    }
    // The index follows the stored order and is applied to the tree as it is now, so creating or
    // deleting keys between calls can make an enumeration skip or repeat names.
    if (index >= k->fSubkeys.size()) {
      status = ERROR_NO_MORE_ITEMS;
      return;
    }
    const std::u16string& n = k->fSubkeys[index]->fName;
    // The room must include the NUL: "A" needs 2 characters. When it is too small, *nameChars
    // keeps the caller's value and doesn't report the length needed.
    if (!KvCopyWide(n, name, *nameChars)) {
      status = ERROR_MORE_DATA;
      return;
    }
    *nameChars = static_cast<DWORD>(n.size());
  });
  if (status == ERROR_SUCCESS) {
    // Class and write time are reported as blank: an empty string, length 0 and a zero time.
    if (keyClass && classChars && *classChars) keyClass[0] = 0;
    if (classChars) *classChars = 0;
    if (lastWrite) *lastWrite = FILETIME{0, 0};
  }
  return status;
}

LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameChars, LPDWORD, LPDWORD type,
                      LPBYTE data, LPDWORD size) {
  KvRegPath path;
  if (!PathOf(key, &path)) return ERROR_INVALID_HANDLE;
  if (!name || !nameChars || (data && !size)) return ERROR_INVALID_PARAMETER;
  LSTATUS status = ERROR_SUCCESS;
  KvMachine::Get().Read([&](const KvRegKey& root) {
    KvRegKey* k = KvMachine::Find(root, path);
    if (!k) {
      status = ERROR_KEY_DELETED;
      return;
    }
    if (index >= k->fValues.size()) {
      status = ERROR_NO_MORE_ITEMS;
      return;
    }
    const KvRegValue& v = k->fValues[index];
    DWORD needed = static_cast<DWORD>(v.fData.size());
    // A short name buffer and a short data buffer give the same status. *size then tells the data
    // bytes needed, but *nameChars and *type stay as they were, and the name may already have been
    // copied when only the data didn't fit.
    if (!KvCopyWide(v.fName, name, *nameChars) || (data && *size < needed)) {
      status = ERROR_MORE_DATA;
      if (size) *size = needed;
      return;
    }
    *nameChars = static_cast<DWORD>(v.fName.size());
    if (type) *type = v.fType;
    if (data && needed) std::memcpy(data, v.fData.data(), needed);
    if (size) *size = needed;
  });
  return status;
}

// Counts handles rather than distinct keys: a key opened twice counts twice, and predefined roots
// don't count.
size_t KvOpenRegistryKeyCount() {
  OpenKeys& keys = Keys();
  std::lock_guard<std::mutex> lock(keys.fMutex);
  return keys.fKeys.size();
}
