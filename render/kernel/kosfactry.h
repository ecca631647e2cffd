// The kernel build of the OS factory: every platform service of the
// framework taken from the graphics engine (printer data, forms, local
// time, module loading, code pages), with no registry and no spooler.
#pragma once

#include <cstdint>

#include "framework/object/os/gosfactory.h"
#include "platform/ddi/winddi.h"

// Makers of the objects that only the renderer has. The rendering units
// fill them in before the first device is made; a maker left null makes
// its slot answer none.
struct KernelObjectMakers {
  GSettingsStore* (*device)(GPrinterKey* key) = nullptr;
  GSettingsStore* (*errorDevice)(GSettingsStore* device) = nullptr;
  GFontCache* (*fontCache)(GJobState* owner) = nullptr;
  GOutputPort* (*outputPort)(GSettingsStore* device) = nullptr;
  MPersistentObject* (*bitmapFontManager)() = nullptr;
  MPersistentObject* (*fontMetrics)() = nullptr;
  // The engine's device handle behind a device's settings store (for the
  // printer's data file).
  HDEV (*engineDevice)(GSettingsStore* device) = nullptr;
};

class GKernelOSFactory : public GOSFactory {
 public:
  GKernelOSFactory();
  ~GKernelOSFactory() override;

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

  // The renderer's own objects (see KernelObjectMakers).
  void SetObjectMakers(const KernelObjectMakers& makers) { fMakers = makers; }
  uint32_t GetEngineVersion() const { return fEngineVersion; }
  int16_t GetTimeZoneBias() const { return fBias; }
  // The printer handle behind a settings store (its device's printer
  // part), or null for a store without a device.
  static void* PrinterHandleOf(GSettingsStore* store);

 private:
  KernelObjectMakers fMakers;
  GLock* fGuard = nullptr;
  void* fModule = nullptr;
  RWWString fModuleDirectory;
  bool fModuleDirectoryKnown = false;
  uint32_t fEngineVersion = 0;
  int16_t fBias = 0;
  uint32_t fSeed = 1;
  uint16_t fCodecMode = 0xFFFF;
};

// The date record `days` days after (or before) the given one, across
// month and year ends (the Gregorian calendar).
void ShiftDays(OsDateTime* date, int days);

// Makes the process's factory when there is none; answers it, or null when
// the allocation failed.
GOSFactory* CreateKernelOSFactory();

// The kernel build of the printer key: the names come from EngGetPrinter
// level 2 for the engine's handle; a failure keeps the names as given.
GPrinterKey MakeKernelPrinterKey(void* handle, const RWWString& printer, uint32_t flags);
