// The OS factory: the one object through which the framework reaches the
// operating system. The framework calls it through its virtual operations
// only; each driver build supplies a concrete factory (the user-interface
// build's is GNTOSFactory in driverui/osfactry.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/rw/wstring.h"

// Where these types are used below they appear only as pointers, so declarations are enough and
// including this header does not pull in their definitions.
class GCodePageConverterList;
class GDXVOSUI;
class GFileInStream;
class GFileOutStream;
class GFontCache;
class GJobState;
class GLocaleInfo;
class GLock;
class GOutputPort;
class GPrinterDataAccessor;
class GPrinterKey;
class GSettingsStore;
class GUISettingsStore;
class MiniInstallerHook;
class MPersistentObject;

// Date record, 16 bytes: every field 16-bit; zero is always 0; day of week
// 0 is Sunday.
struct OsDateTime {
  // The field order is not that of the Win32 SYSTEMTIME, which has the day of week third, so the
  // two have to be converted field by field and not copied as a block.
  uint16_t year;
  uint16_t month;  // 1-12
  uint16_t day;
  uint16_t hour;
  uint16_t minute;
  uint16_t second;
  // Keeps its place between the seconds and the day of week; removing it would move dayOfWeek from
  // offset 14 to 12.
  uint16_t zero;
  uint16_t dayOfWeek;
};
// Eight fields of 2 bytes make 16 with no padding. A field added or widened by mistake stops the
// build here.
static_assert(sizeof(OsDateTime) == 16);

// OS version record: platform code, version (major << 16 | minor), build
// (low 16 bits).
struct OsVersionRecord {
  uint32_t platform;
  // Version 5.1, for example, is 5 << 16 | 1, or 0x00050001. Because the major part is in the high
  // half, two versions can be compared as plain integers.
  uint32_t version;
  uint32_t build;
};
// Three 4-byte fields, so no padding is expected.
static_assert(sizeof(OsVersionRecord) == 12);

// Callers get the installed factory from Instance() and work through the virtual operations.
// SetInstance is protected, so installing a factory is left to derived classes. The slot numbers
// follow the order of declaration: inserting, removing or moving an operation renumbers those
// after it, and code built against the old order would call the wrong one. A new operation also
// has to be added to KV_DECLARE_OS_FACTORY_SLOTS, or a class using the macro stays abstract.
class GOSFactory {
 public:
  // Constructing a factory does not install it; Instance() changes only through SetInstance or
  // when a factory is destroyed.
  GOSFactory();
  // The process's factory is identified by its address, and its destructor compares that address,
  // so a copy would have no sensible role.
  GOSFactory(const GOSFactory&) = delete;
  GOSFactory& operator=(const GOSFactory&) = delete;

  // Slots 0-55, in order. Operations whose subject a build does not have
  // answer none (null or 0).
  virtual GUISettingsStore* CreatePrinterUI(GPrinterKey* key) = 0;                         // 0
  // Gives the kind of object that the printer-data operations in slots 33 to 44 take as their
  // first argument. Null is a possible answer, so test it before passing it on.
  virtual GSettingsStore* CreateDevice(GPrinterKey* key) = 0;                              // 1
  // Takes one settings store and answers with another of the same type, so the result fits
  // wherever a device's store is accepted.
  virtual GSettingsStore* CreateErrorDevice(GSettingsStore* device) = 0;                   // 2
  // The cache is asked for on behalf of a job state, not of a settings store as in the
  // neighbouring operations.
  virtual GFontCache* CreateFontCache(GJobState* owner) = 0;                               // 3
  // The two date records and the bias come back through the caller's pointers, apart from the
  // int32_t result.
  virtual int32_t GetTimes(OsDateTime* local, OsDateTime* shifted, int32_t* bias) = 0;     // 4
  // The unit is minutes and the value is signed, so an offset of an hour and a half is 90 or -90,
  // depending on the direction.
  virtual void SetTimeZoneBias(int32_t minutes) = 0;                                       // 5
  virtual GOutputPort* CreateOutputPort(GSettingsStore* device) = 0;                       // 6
  // The caller provides the 12-byte record; see OsVersionRecord for how the version is packed.
  virtual int32_t GetOsVersion(OsVersionRecord* record) = 0;                               // 7
  // Slots 8 and 9 return the persistent root class, which keeps the concrete font classes out of
  // this interface. A caller that needs more than the root offers has to cast.
  virtual MPersistentObject* CreateBitmapFontManager() = 0;                                // 8
  virtual MPersistentObject* CreateFontMetrics() = 0;                                      // 9
  virtual GCodePageConverterList* CreateCodePageConverter() = 0;                           // 10
  // The arguments are those of GFileInStream's memory constructor. With that class a kind that is
  // not accepted still gives an object, but its GetStream() is null, so a non-null reader alone
  // does not prove that there is something to read.
  virtual GFileInStream* OpenMemoryReader(const void* data, uint32_t size, int kind) = 0;  // 11
  // GFileInStream reports a file that cannot be opened through IsGood(), so check that as well as
  // the pointer.
  virtual GFileInStream* OpenFileReader(const char16_t* name, int kind) = 0;               // 12
  // The size is a fixed capacity: a GFileOutStream over 8 bytes takes two 4-byte integers, and a
  // third makes IsGood() false. Check it after the last write, not only after opening.
  virtual GFileOutStream* OpenMemoryWriter(void* buffer, uint32_t size, int kind) = 0;     // 13
  // The name is a wide string, as for the reader; the kind has to be the one the file will later
  // be read with.
  virtual GFileOutStream* OpenFileWriter(const char16_t* name, int kind) = 0;              // 14
  // Takes the address of the caller's lock pointer, so the lock can be put straight into that
  // variable. CreateLock in slot 55 returns the lock instead.
  virtual void EnsureLock(GLock** slot) = 0;                                               // 15
  // The handle is passed as void* so that this header needs no operating system types; slot 17 is
  // the matching getter.
  virtual void SetModuleHandle(void* module) = 0;                                          // 16
  virtual void* GetModuleHandle() = 0;                                                     // 17
  // This and the other operations that answer with RWWString return it by value, so the caller has
  // its own string object to keep.
  virtual RWWString GetDataFileName(GSettingsStore* store) = 0;                            // 18
  // A GLocaleInfo starts out with its built-in defaults, so settings that are not filled in
  // afterwards still have a value.
  virtual GLocaleInfo* CreateLocaleInfo() = 0;                                             // 19
  virtual RWWString GetTempDirectory(GSettingsStore* store) = 0;                           // 20
  virtual RWWString GetModuleDirectory() = 0;                                              // 21
  // The handle is untyped here, so the compiler cannot catch a wrong kind of handle being passed.
  virtual MiniInstallerHook* CreateMiniInstallerHook(const char16_t* printer,
                                                     void* handle) = 0;  // 22
  // Folder and name are given separately, so the caller does not join them; create is an int used
  // as an option, not a count.
  virtual RWWString MakeUniqueFileName(const RWWString& folder, const RWWString& name,
                                       int create) = 0;                                // 23
  // Takes no seed from the caller, so a repeatable sequence cannot be asked for through this
  // interface.
  virtual void SeedRandom() = 0;                                                       // 24
  // The result is a signed 32-bit value with no range given here; reduce it with care, since %
  // keeps the sign of a negative number.
  virtual int32_t Random() = 0;                                                        // 25
  // Slots 26 and 27 answer with int32_t, not bool, so test the result against zero and not against
  // 1.
  virtual int32_t FileExists(const RWWString& path) = 0;                               // 26
  virtual int32_t CreateEmptyFile(const RWWString& path) = 0;                          // 27
  // A single UTF-16 unit, for building paths without fixing the separator in the framework.
  virtual char16_t GetPathSeparator() = 0;                                             // 28
  virtual RWWString GetNameTemplate() = 0;                                             // 29
  // A block obtained here goes back through Free on the same factory, not through free or delete,
  // because each build chooses its own allocator.
  virtual void* Allocate(size_t bytes) = 0;                                            // 30
  virtual void Free(void* block) = 0;                                                  // 31
  virtual void SetEngineVersion(uint32_t version) = 0;                                 // 32
  // The accessor keeps a store together with a factory and passes its calls to slots 34 to 40 and
  // 44, so callers need not repeat the store each time.
  virtual GPrinterDataAccessor* CreatePrinterDataAccessor(GSettingsStore* store) = 0;  // 33
  // GPrinterDataAccessor::WriteNumber returns this result unchanged, so its meaning reaches the
  // accessor's callers too.
  virtual int32_t WritePrinterDword(GSettingsStore* store, const char16_t* name,
                                    uint32_t value) = 0;  // 34
  virtual int32_t WritePrinterString(GSettingsStore* store, const char16_t* name,
                                     const char16_t* text) = 0;  // 35
  // The length is in bytes and bounded by 32 bits. Data written this way is meant to be read with
  // slot 40, its counterpart.
  virtual int32_t WriteChunkedValue(GSettingsStore* store, const char16_t* name, const void* bytes,
                                    uint32_t length) = 0;  // 36
  // Objects saved by number arrive here too, with the number in decimal as their name: 12 becomes
  // "12". A caller choosing names of its own should avoid plain numbers.
  virtual int32_t SaveObjectByName(GSettingsStore* store, const char16_t* name,
                                   MPersistentObject* object) = 0;  // 37
  // The fallback and a stored value come back the same way, so a caller cannot tell a missing
  // value from one equal to the fallback.
  virtual uint32_t ReadPrinterDword(GSettingsStore* store, const char16_t* name,
                                    uint32_t fallback) = 0;  // 38
  virtual RWWString ReadPrinterString(GSettingsStore* store, const char16_t* name,
                                      const RWWString& fallback) = 0;  // 39
  // size is the capacity of the buffer, while length is a separate output, so the two must not be
  // mixed up when the data is used.
  virtual int32_t ReadChunkedValue(GSettingsStore* store, const char16_t* name, void* buffer,
                                   uint32_t size,
                                   uint32_t* length) = 0;  // 40
  // Slots 41 and 42 add a subkey to the store and value name. GPrinterDataAccessor does not wrap
  // them, so they are called on the factory directly.
  virtual int32_t WritePrinterKeyString(GSettingsStore* store, const char16_t* subKey,
                                        const char16_t* name,
                                        const char16_t* text) = 0;  // 41
  virtual RWWString ReadPrinterKeyString(GSettingsStore* store, const char16_t* subKey,
                                         const char16_t* name,
                                         const RWWString& fallback) = 0;                    // 42
  virtual int32_t DeletePrinterDataValue(GSettingsStore* store, const char16_t* name) = 0;  // 43
  // Returns the root type, so the caller checks for null and casts to the class it expects. The
  // flag comes through unchanged from the accessor.
  virtual MPersistentObject* LoadObjectByName(GSettingsStore* store, const char16_t* name,
                                              int flag) = 0;  // 44
  // Slots 45 to 48 take a key path in place of a settings store, so they can be used before any
  // printer is known.
  virtual RWWString ReadMachineString(const char16_t* keyPath, const char16_t* name,
                                      const RWWString& fallback) = 0;  // 45
  virtual uint32_t ReadMachineDword(const char16_t* keyPath, const char16_t* name,
                                    uint32_t fallback) = 0;  // 46
  // Made for setting up a first value: it is not the way to change one that already exists.
  virtual int32_t SetMachineDwordIfAbsent(const char16_t* keyPath, const char16_t* name,
                                          uint32_t value) = 0;    // 47
  virtual int32_t MachineKeyExists(const char16_t* keyPath) = 0;  // 48
  // Slots 49 to 51 are the per-user counterparts of 45, 46 and 48. There is no per-user operation
  // for writing.
  virtual RWWString ReadUserString(const char16_t* keyPath, const char16_t* name,
                                   const RWWString& fallback) = 0;  // 49
  virtual uint32_t ReadUserDword(const char16_t* keyPath, const char16_t* name,
                                 uint32_t fallback) = 0;       // 50
  virtual int32_t UserKeyExists(const char16_t* keyPath) = 0;  // 51
  virtual int32_t AskYesNo() = 0;                              // 52: 0 in both builds
  virtual int32_t QueryValue32() = 0;                          // 53: -1 in both builds
  // Virtual because SetInstance and DestroyOSFactory delete concrete factories through a base
  // pointer. It stands here, not at the top, because its place in the list gives it its number.
  // The macro leaves it out, so a concrete factory declares its own destructor if it needs one.
  virtual ~GOSFactory();                                       // 54
  // Follows the destructor, so its number is 55 although the macro lists it straight after slot
  // 53; the order of overrides does not affect the slots.
  virtual GLock* CreateLock() = 0;                             // 55

  // The process's factory, or null before one was made.
  static GOSFactory* Instance();

 protected:
  // Makes `factory` the process's factory, destroying an older one.
  static void SetInstance(GOSFactory* factory);
};

// The overrides of a concrete factory: slots 0-53 and 55, written once for
// every build. Written with a semicolon after it.
#define KV_DECLARE_OS_FACTORY_SLOTS                                                                \
  GUISettingsStore* CreatePrinterUI(GPrinterKey* key) override;                                    \
  GSettingsStore* CreateDevice(GPrinterKey* key) override;                                         \
  GSettingsStore* CreateErrorDevice(GSettingsStore* device) override;                              \
  GFontCache* CreateFontCache(GJobState* owner) override;                                          \
  int32_t GetTimes(OsDateTime* local, OsDateTime* shifted, int32_t* bias) override;                \
  void SetTimeZoneBias(int32_t minutes) override;                                                  \
  GOutputPort* CreateOutputPort(GSettingsStore* device) override;                                  \
  int32_t GetOsVersion(OsVersionRecord* record) override;                                          \
  MPersistentObject* CreateBitmapFontManager() override;                                           \
  MPersistentObject* CreateFontMetrics() override;                                                 \
  GCodePageConverterList* CreateCodePageConverter() override;                                      \
  GFileInStream* OpenMemoryReader(const void* data, uint32_t size, int kind) override;             \
  GFileInStream* OpenFileReader(const char16_t* name, int kind) override;                          \
  GFileOutStream* OpenMemoryWriter(void* buffer, uint32_t size, int kind) override;                \
  GFileOutStream* OpenFileWriter(const char16_t* name, int kind) override;                         \
  void EnsureLock(GLock** slot) override;                                                          \
  void SetModuleHandle(void* module) override;                                                     \
  void* GetModuleHandle() override;                                                                \
  RWWString GetDataFileName(GSettingsStore* store) override;                                       \
  GLocaleInfo* CreateLocaleInfo() override;                                                        \
  RWWString GetTempDirectory(GSettingsStore* store) override;                                      \
  RWWString GetModuleDirectory() override;                                                         \
  MiniInstallerHook* CreateMiniInstallerHook(const char16_t* printer, void* handle) override;      \
  RWWString MakeUniqueFileName(const RWWString& folder, const RWWString& name, int create)         \
      override;                                                                                    \
  void SeedRandom() override;                                                                      \
  int32_t Random() override;                                                                       \
  int32_t FileExists(const RWWString& path) override;                                              \
  int32_t CreateEmptyFile(const RWWString& path) override;                                         \
  char16_t GetPathSeparator() override;                                                            \
  RWWString GetNameTemplate() override;                                                            \
  void* Allocate(size_t bytes) override;                                                           \
  void Free(void* block) override;                                                                 \
  void SetEngineVersion(uint32_t version) override;                                                \
  GPrinterDataAccessor* CreatePrinterDataAccessor(GSettingsStore* store) override;                 \
  int32_t WritePrinterDword(GSettingsStore* store, const char16_t* name, uint32_t value) override; \
  int32_t WritePrinterString(GSettingsStore* store, const char16_t* name, const char16_t* text)    \
      override;                                                                                    \
  int32_t WriteChunkedValue(GSettingsStore* store, const char16_t* name, const void* bytes,        \
                            uint32_t length) override;                                             \
  int32_t SaveObjectByName(GSettingsStore* store, const char16_t* name, MPersistentObject* object) \
      override;                                                                                    \
  uint32_t ReadPrinterDword(GSettingsStore* store, const char16_t* name, uint32_t fallback)        \
      override;                                                                                    \
  RWWString ReadPrinterString(GSettingsStore* store, const char16_t* name,                         \
                              const RWWString& fallback) override;                                 \
  int32_t ReadChunkedValue(GSettingsStore* store, const char16_t* name, void* buffer,              \
                           uint32_t size, uint32_t* length) override;                              \
  int32_t WritePrinterKeyString(GSettingsStore* store, const char16_t* subKey,                     \
                                const char16_t* name, const char16_t* text) override;              \
  RWWString ReadPrinterKeyString(GSettingsStore* store, const char16_t* subKey,                    \
                                 const char16_t* name, const RWWString& fallback) override;        \
  int32_t DeletePrinterDataValue(GSettingsStore* store, const char16_t* name) override;            \
  MPersistentObject* LoadObjectByName(GSettingsStore* store, const char16_t* name, int flag)       \
      override;                                                                                    \
  RWWString ReadMachineString(const char16_t* keyPath, const char16_t* name,                       \
                              const RWWString& fallback) override;                                 \
  uint32_t ReadMachineDword(const char16_t* keyPath, const char16_t* name, uint32_t fallback)      \
      override;                                                                                    \
  int32_t SetMachineDwordIfAbsent(const char16_t* keyPath, const char16_t* name, uint32_t value)   \
      override;                                                                                    \
  int32_t MachineKeyExists(const char16_t* keyPath) override;                                      \
  RWWString ReadUserString(const char16_t* keyPath, const char16_t* name,                          \
                           const RWWString& fallback) override;                                    \
  uint32_t ReadUserDword(const char16_t* keyPath, const char16_t* name, uint32_t fallback)         \
      override;                                                                                    \
  int32_t UserKeyExists(const char16_t* keyPath) override;                                         \
  int32_t AskYesNo() override;                                                                     \
  int32_t QueryValue32() override;                                                                 \
  GLock* CreateLock() override

// Destroys the process's factory (the unit's exit step; also for tests).
void DestroyOSFactory();
