// An OS factory for tests: a fixed clock and OS version that the test sets,
// and "none" (null, 0 or empty) from every other operation. Install() makes
// it the process's factory; DestroyOSFactory() removes it again.
#pragma once

#include <cstdint>

#include "framework/object/os/gosfactory.h"

// GetTimes and GetOsVersion answer from the fields at the end of the class, which a test may
// change through the setters at any time after Install(). Reads that take a fallback hand it back,
// as if no value were stored, and the printer writes answer 0. A derived factory can override
// single operations and keep the rest.
class TestOSFactory : public GOSFactory {
 public:
  // Makes a new factory the process's factory (the old one is destroyed)
  // and answers it; it lives until DestroyOSFactory() or the next Install().
  static TestOSFactory* Install();

  // The clock GetTimes answers: the local time, the local time shifted by
  // the zone bias, and the bias in minutes. A failing clock answers 0.
  void SetTimes(const OsDateTime& local, const OsDateTime& shifted, int32_t bias) {
    // Stored as given: the shifted time is not computed from the bias, so the caller has to keep
    // the three consistent.
    fLocal = local, fShifted = shifted, fBias = bias;
  }
  // Stays in force until it is switched back. The stored times are kept meanwhile, so the clock
  // resumes with the same values.
  void SetClockFails(bool fails) { fClockFails = fails; }
  void SetOsVersion(const OsVersionRecord& record) { fVersion = record; }

  int32_t GetTimes(OsDateTime* local, OsDateTime* shifted, int32_t* bias) override;
  // Replaces only the bias. After SetTimes with 60 and SetTimeZoneBias(120), GetTimes reports 120
  // beside the unchanged pair of times.
  void SetTimeZoneBias(int32_t minutes) override { fBias = minutes; }
  int32_t GetOsVersion(OsVersionRecord* record) override;

  GUISettingsStore* CreatePrinterUI(GPrinterKey*) override { return nullptr; }
  GSettingsStore* CreateDevice(GPrinterKey*) override { return nullptr; }
  GSettingsStore* CreateErrorDevice(GSettingsStore*) override { return nullptr; }
  GFontCache* CreateFontCache(GJobState*) override { return nullptr; }
  GOutputPort* CreateOutputPort(GSettingsStore*) override { return nullptr; }
  MPersistentObject* CreateBitmapFontManager() override { return nullptr; }
  MPersistentObject* CreateFontMetrics() override { return nullptr; }
  GCodePageConverterList* CreateCodePageConverter() override { return nullptr; }
  GFileInStream* OpenMemoryReader(const void*, uint32_t, int) override { return nullptr; }
  GFileInStream* OpenFileReader(const char16_t*, int) override { return nullptr; }
  GFileOutStream* OpenMemoryWriter(void*, uint32_t, int) override { return nullptr; }
  GFileOutStream* OpenFileWriter(const char16_t*, int) override { return nullptr; }
  // Leaves the slot as it is, so a null lock stays null for the caller.
  void EnsureLock(GLock**) override {}
  // Only remembered for GetModuleHandle(); nothing is loaded or released.
  void SetModuleHandle(void* module) override { fModule = module; }
  void* GetModuleHandle() override { return fModule; }
  RWWString GetDataFileName(GSettingsStore*) override { return RWWString(); }
  GLocaleInfo* CreateLocaleInfo() override { return nullptr; }
  RWWString GetTempDirectory(GSettingsStore*) override { return tempDirectory; }
  RWWString GetModuleDirectory() override { return RWWString(); }
  MiniInstallerHook* CreateMiniInstallerHook(const char16_t*, void*) override { return nullptr; }
  RWWString MakeUniqueFileName(const RWWString&, const RWWString&, int) override {
    return RWWString();
  }
  void SeedRandom() override {}
  // A constant, so code that draws numbers behaves the same in each run.
  int32_t Random() override { return 0; }
  int32_t FileExists(const RWWString&) override { return 0; }
  int32_t CreateEmptyFile(const RWWString&) override { return 0; }
  // A real value rather than an empty one: the backslash of Windows paths, whatever host runs the
  // test.
  char16_t GetPathSeparator() override { return u'\\'; }
  RWWString GetNameTemplate() override { return RWWString(); }
  // Pairs with the empty Free() below: no block is handed out, so there is none to give back.
  void* Allocate(size_t) override { return nullptr; }
  void Free(void*) override {}
  void SetEngineVersion(uint32_t) override {}
  GPrinterDataAccessor* CreatePrinterDataAccessor(GSettingsStore*) override { return nullptr; }
  int32_t WritePrinterDword(GSettingsStore*, const char16_t*, uint32_t) override { return 0; }
  int32_t WritePrinterString(GSettingsStore*, const char16_t*, const char16_t*) override {
    return 0;
  }
  int32_t WriteChunkedValue(GSettingsStore*, const char16_t*, const void*, uint32_t) override {
    return 0;
  }
  int32_t SaveObjectByName(GSettingsStore*, const char16_t*, MPersistentObject*) override {
    return 0;
  }
  // Writes are not remembered: after WritePrinterDword with 9, a read with the fallback 5 still
  // answers 5.
  uint32_t ReadPrinterDword(GSettingsStore*, const char16_t*, uint32_t fallback) override {
    return fallback;
  }
  RWWString ReadPrinterString(GSettingsStore*, const char16_t*,
                              const RWWString& fallback) override {
    return fallback;
  }
  // Answers 0 without touching the buffer or the size output, so the caller's variables keep their
  // earlier contents.
  int32_t ReadChunkedValue(GSettingsStore*, const char16_t*, void*, uint32_t, uint32_t*) override {
    return 0;
  }
  int32_t WritePrinterKeyString(GSettingsStore*, const char16_t*, const char16_t*,
                                const char16_t*) override {
    return 0;
  }
  RWWString ReadPrinterKeyString(GSettingsStore*, const char16_t*, const char16_t*,
                                 const RWWString& fallback) override {
    return fallback;
  }
  int32_t DeletePrinterDataValue(GSettingsStore*, const char16_t*) override { return 0; }
  MPersistentObject* LoadObjectByName(GSettingsStore*, const char16_t*, int) override {
    return nullptr;
  }
  RWWString ReadMachineString(const char16_t*, const char16_t*,
                              const RWWString& fallback) override {
    return fallback;
  }
  uint32_t ReadMachineDword(const char16_t*, const char16_t*, uint32_t fallback) override {
    return fallback;
  }
  int32_t SetMachineDwordIfAbsent(const char16_t*, const char16_t*, uint32_t) override { return 0; }
  int32_t MachineKeyExists(const char16_t*) override { return 0; }
  RWWString ReadUserString(const char16_t*, const char16_t*, const RWWString& fallback) override {
    return fallback;
  }
  uint32_t ReadUserDword(const char16_t*, const char16_t*, uint32_t fallback) override {
    return fallback;
  }
  int32_t UserKeyExists(const char16_t*) override { return 0; }
  int32_t AskYesNo() override { return 0; }
  // The one stub here that answers -1 rather than 0.
  int32_t QueryValue32() override { return -1; }
  GLock* CreateLock() override { return nullptr; }

  RWWString tempDirectory;  // the spool directory it answers (none by default)

 private:
  // Before the first SetTimes the clock still succeeds, with value-initialised times and a bias of
  // 0.
  OsDateTime fLocal{};
  OsDateTime fShifted{};
  int32_t fBias = 0;
  bool fClockFails = false;
  OsVersionRecord fVersion{};
  // Borrowed: the factory stores and returns the handle but does not free it.
  void* fModule = nullptr;
};
