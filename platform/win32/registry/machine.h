// The simulated machine: one registry tree that holds every persistent fact of
// the stand-in Windows (registry values, printers and their printer data,
// drivers, user forms, names, clock and version settings). Tests reset and
// inspect it; when KV_MACHINE_DIR names a folder the tree persists there, so
// that separate programs see the same machine.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/base/windef.h"

struct KvRegValue {
  std::u16string fName;
  DWORD fType = 0;
  std::vector<uint8_t> fData;
};

struct KvRegKey {
  std::u16string fName;
  std::vector<KvRegValue> fValues;
  std::vector<std::unique_ptr<KvRegKey>> fSubkeys;

  // Child key or value by name, compared without regard to case.
  KvRegKey* FindSubkey(std::u16string_view name) const;
  KvRegKey* AddSubkey(std::u16string_view name);  // existing or new
  bool RemoveSubkey(std::u16string_view name);
  KvRegValue* FindValue(std::u16string_view name);
  void SetValue(std::u16string_view name, DWORD type, const uint8_t* data, size_t size);
  bool RemoveValue(std::u16string_view name);
  std::unique_ptr<KvRegKey> Clone() const;
};

// A key path from the tree's root: the root's name ("HKEY_LOCAL_MACHINE" and
// the others), then each key name.
using KvRegPath = std::vector<std::u16string>;

// Splits "A\B\C" into its names (empty names dropped).
KvRegPath KvSplitKeyPath(std::u16string_view path);

class KvMachine {
 public:
  static KvMachine& Get();

  // Empties the machine (and its stored file) back to a fresh install.
  void Reset();

  // The folder the machine persists to, or empty when it lives in memory.
  std::string Directory();

  // Runs `f` over the tree for reading, after taking in any change that
  // another program stored.
  void Read(const std::function<void(const KvRegKey& root)>& f);

  // Runs `f` over the tree for changing; when `f` answers true the tree is
  // stored (atomically) before the call returns.
  void Write(const std::function<bool(KvRegKey& root)>& f);

  // Key at a path, or null.
  static KvRegKey* Find(const KvRegKey& root, const KvRegPath& path);
  // Key at a path, created with its parents when missing.
  static KvRegKey* Create(KvRegKey& root, const KvRegPath& path);

 private:
  KvMachine();
  void SyncLocked();  // reload when the stored file changed
  void StoreLocked();
  void SeedRoots();

  std::recursive_mutex fMutex;
  std::unique_ptr<KvRegKey> fRoot;
  std::string fDir;    // folder of the loaded state
  std::string fStamp;  // identity of the file last read or written
  int fLockFd = -1;
};

// The deepest key the stored file holds: a key path of at most this many
// names (its hive included). The registry calls create none deeper, so that
// the machine is never stored in a form it cannot read back.
inline constexpr size_t kKvMaxKeyDepth = 256;

// Encoding of the whole tree as the stored file's bytes, and back; decoding
// answers null for a malformed file or one deeper than kKvMaxKeyDepth.
std::vector<uint8_t> KvEncodeMachine(const KvRegKey& root);
std::unique_ptr<KvRegKey> KvDecodeMachine(const uint8_t* data, size_t size);

// Convenience for tests and machine set-up: typed values at a full path such
// as u"HKEY_LOCAL_MACHINE\\SOFTWARE\\X".
void KvMachineSetDword(std::u16string_view keyPath, std::u16string_view name, DWORD value);
void KvMachineSetString(std::u16string_view keyPath, std::u16string_view name,
                        std::u16string_view text);
void KvMachineSetBinary(std::u16string_view keyPath, std::u16string_view name, const void* data,
                        size_t size);
bool KvMachineGetValue(std::u16string_view keyPath, std::u16string_view name, KvRegValue* out);
bool KvMachineDeleteKeyTree(std::u16string_view keyPath);
