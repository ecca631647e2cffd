// The user-interface build of the OS factory: GNTServices (the Windows
// service layer, with the guard lock and the time-zone bias) and
// GNTOSFactory over it.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/object/os/gosfactory.h"

class GNTServices : public GOSFactory {
 public:
  GNTServices();
  ~GNTServices() override;

  GUISettingsStore* CreatePrinterUI(GPrinterKey* key) override;
  GSettingsStore* CreateDevice(GPrinterKey* key) override;
  GSettingsStore* CreateErrorDevice(GSettingsStore* device) override;
  GFontCache* CreateFontCache(GJobState* owner) override;
  int32_t GetTimes(OsDateTime* local, OsDateTime* shifted, int32_t* bias) override;
  void SetTimeZoneBias(int32_t minutes) override;
  GOutputPort* CreateOutputPort(GSettingsStore* device) override;
  int32_t GetOsVersion(OsVersionRecord* record) override;
  MPersistentObject* CreateBitmapFontManager() override;
  MPersistentObject* CreateFontMetrics() override;
  GCodePageConverterList* CreateCodePageConverter() override;
  GFileInStream* OpenMemoryReader(const void* data, uint32_t size, int kind) override;
  GFileInStream* OpenFileReader(const char16_t* name, int kind) override;
  GFileOutStream* OpenMemoryWriter(void* buffer, uint32_t size, int kind) override;
  GFileOutStream* OpenFileWriter(const char16_t* name, int kind) override;
  void EnsureLock(GLock** slot) override;
  void SetModuleHandle(void* module) override;
  void* GetModuleHandle() override;
  RWWString GetDataFileName(GSettingsStore* store) override;
  GLocaleInfo* CreateLocaleInfo() override;
  RWWString GetTempDirectory(GSettingsStore* store) override;
  RWWString GetModuleDirectory() override;
  MiniInstallerHook* CreateMiniInstallerHook(const char16_t* printer, void* handle) override;
  RWWString MakeUniqueFileName(const RWWString& folder, const RWWString& name, int create) override;
  void SeedRandom() override;
  int32_t Random() override;
  int32_t FileExists(const RWWString& path) override;
  int32_t CreateEmptyFile(const RWWString& path) override;
  char16_t GetPathSeparator() override;
  RWWString GetNameTemplate() override;
  void* Allocate(size_t bytes) override;
  void Free(void* block) override;
  void SetEngineVersion(uint32_t version) override;
  GPrinterDataAccessor* CreatePrinterDataAccessor(GSettingsStore* store) override;
  int32_t WritePrinterDword(GSettingsStore* store, const char16_t* name, uint32_t value) override;
  int32_t WritePrinterString(GSettingsStore* store, const char16_t* name,
                             const char16_t* text) override;
  int32_t WriteChunkedValue(GSettingsStore* store, const char16_t* name, const void* bytes,
                            uint32_t length) override;
  int32_t SaveObjectByName(GSettingsStore* store, const char16_t* name,
                           MPersistentObject* object) override;
  uint32_t ReadPrinterDword(GSettingsStore* store, const char16_t* name,
                            uint32_t fallback) override;
  RWWString ReadPrinterString(GSettingsStore* store, const char16_t* name,
                              const RWWString& fallback) override;
  int32_t ReadChunkedValue(GSettingsStore* store, const char16_t* name, void* buffer, uint32_t size,
                           uint32_t* length) override;
  int32_t WritePrinterKeyString(GSettingsStore* store, const char16_t* subKey, const char16_t* name,
                                const char16_t* text) override;
  RWWString ReadPrinterKeyString(GSettingsStore* store, const char16_t* subKey,
                                 const char16_t* name, const RWWString& fallback) override;
  int32_t DeletePrinterDataValue(GSettingsStore* store, const char16_t* name) override;
  MPersistentObject* LoadObjectByName(GSettingsStore* store, const char16_t* name,
                                      int flag) override;
  RWWString ReadMachineString(const char16_t* keyPath, const char16_t* name,
                              const RWWString& fallback) override;
  uint32_t ReadMachineDword(const char16_t* keyPath, const char16_t* name,
                            uint32_t fallback) override;
  int32_t SetMachineDwordIfAbsent(const char16_t* keyPath, const char16_t* name,
                                  uint32_t value) override;
  int32_t MachineKeyExists(const char16_t* keyPath) override;
  RWWString ReadUserString(const char16_t* keyPath, const char16_t* name,
                           const RWWString& fallback) override;
  uint32_t ReadUserDword(const char16_t* keyPath, const char16_t* name, uint32_t fallback) override;
  int32_t UserKeyExists(const char16_t* keyPath) override;
  int32_t AskYesNo() override;
  int32_t QueryValue32() override;
  GLock* CreateLock() override;

  // Slots 56-58, of this build's service layer alone.
  // Opens the key of a RegistryValuePath ("???\<root>\<key path>\<value>"),
  // creating it; the value name is returned even when opening fails.
  virtual int32_t OpenRegistryValuePath(const char16_t* path, void** key,
                                        RWWString* valueName);  // 56
  virtual int32_t IsRegistryValuePath(const char16_t* name);    // 57
  virtual void* GetPrinterHandle(GSettingsStore* store);        // 58

  uint16_t GetCodecMode() const { return fCodecMode; }

 protected:
  RWWString fModuleDirectory;
  void* fModule = nullptr;
  uint16_t fCodecMode = 0xFFFF;
  int32_t fBias = 0;
  std::unique_ptr<GLock> fGuard;

 private:
  void ReadCodecMode(GSettingsStore* store);
  // The printer handle for the printer-data operations: the store's, or
  // one opened here by name (closed by the caller when *opened).
  void* PrinterFor(GSettingsStore* store, bool openByName, bool* opened);
};

class GNTOSFactory : public GNTServices {
 public:
  // Makes the factory once; later calls answer the existing one.
  static GOSFactory* Create();
};

// Process-wide seed of the factory's random generator (for tests).
void SetRandomSeedForTest(uint32_t seed);
