// The persistent handle of a dynamic library named by file name: loaded on
// demand from the driver's own folder, its entries called by name.
//
// Stored part, after the root part (file and virtual stream alike):
//   version:u32 (1) name (wide string)
// Only the name is stored; another version ends the part.
#pragma once

#include <cstdint>

#include "framework/object/persist/persist.h"
#include "platform/rw/wstring.h"

class GDynamicLibrary : public MPersistentObject {
  KV_DECLARE_PERSISTENT(GDynamicLibrary)

 public:
  // An add-on or extension entry called through Call: one argument, the
  // address of the caller's arguments laid out one after another.
  using CallFunction = uintptr_t (*)(const void* arguments);
  // An entry called through CallEntry: two arguments in that order.
  using EntryFunction = uintptr_t (*)(uintptr_t first, uintptr_t second);

  GDynamicLibrary();
  explicit GDynamicLibrary(const RWWString& name);
  // Key, instance number and name; a loaded library takes a load of its own.
  GDynamicLibrary(const GDynamicLibrary& other);
  GDynamicLibrary& operator=(const GDynamicLibrary& other);
  ~GDynamicLibrary() override;

  RWspace BinaryStoreSize() const override;  // 12 + 8 + 2 per character
  void RestoreFromStream(RWvistream& s) override;
  void RestoreFromFile(RWFile& f) override;
  void SaveToStream(RWvostream& s) const override;
  void SaveToFile(RWFile& f) const override;
  bool IsKindOf(RWClassID id) const override;  // 780, 751
  bool IsEqualTo(const MPersistentObject* other) const override;

  // Loads the library when it is not loaded; answers the loaded flag.
  int32_t Load();
  void Unload();
  int32_t IsLoaded() const { return fLoaded; }
  // Loads, looks the entry up and calls it with the arguments' address; 0
  // when the library or the entry is missing.
  uintptr_t Call(const char* entry, const void* arguments);
  // Loads and calls the entry with two arguments; the low 16 bits of its
  // result, 0 when the library or the entry is missing.
  uint16_t CallEntry(const char* entry, uintptr_t first, uintptr_t second);
  // The entry's address, or null (loads the library first).
  void* FindEntry(const char* entry);

  const RWWString& GetName() const { return fName; }
  void* GetModule() const { return fModule; }

  // The folder that libraries are loaded from; by default the OS factory's
  // module folder. An empty folder refuses every load. For hosts and tests.
  static void SetLibraryFolder(const RWWString& folder);
  static void ClearLibraryFolder();
  // True when the name is a plain file name: no folder, no drive, no
  // separators, not "." or "..", no control characters.
  static bool IsPlainFileName(const RWWString& name);

 private:
  void TakeLoadOf(const GDynamicLibrary& other);

  RWWString fName;
  int32_t fLoaded = 0;
  void* fModule = nullptr;
};
