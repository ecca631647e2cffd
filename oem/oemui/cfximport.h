// The device configuration that a printer installation carries: the
// library kvcfx among the driver's dependent files, with a configuration
// (".cfg") or an export-only template (".exp"). At printer initialisation
// and driver upgrade the configured values are copied into printer data;
// the install pass then runs the sheets without a window, which apply them
// to the private device mode and the driver's items, and stores the
// printer's default device mode. "CFXStatus" records how far that got.
#pragma once

#include "platform/unidrv/prcomoem.h"

class COemUI;

// Values of printer data "CFXStatus".
enum CfxStatus : DWORD {
  kCfxNoConfiguration = 0,  // no library or no ".cfg" among the driver's files
  kCfxUnusable = 1,         // not loadable, an empty store, or only device values
  kCfxRefused = 2,          // the store refused the printer, or no document values
  kCfxApplied = 3,          // the first sheet pass applied imported values
};

// The library's entries, resolved by name; bound only when all eighteen
// resolve, else all cleared.
struct CfxEntryTable {
  using Start = int32_t (*)(const char16_t*, int32_t, const char16_t*, int32_t);
  using Call0 = int32_t (*)();
  using Path = int32_t (*)(const char16_t*);
  using PathOut = int32_t (*)(const char16_t*, char16_t*);
  using Out = int32_t (*)(char16_t*);
  using Token = int32_t (*)(char16_t*, char16_t*);
  using Attribute = int32_t (*)(const char16_t*, const char16_t*, char16_t*);
  using StartExport = int32_t (*)(const char16_t*, const char16_t*, int32_t);
  using Set = int32_t (*)(const char16_t*, const char16_t*);

  Start CFXStartConfig = nullptr;
  Call0 DllRegisterServer = nullptr;
  Call0 DllUnregisterServer = nullptr;
  Path CFXSetContext = nullptr;
  Token CFXEnumListToken = nullptr;
  PathOut CFXGet = nullptr;
  PathOut CFXEnumFeatures = nullptr;
  Out CFXGetContext = nullptr;
  Attribute CFXGetNamedFeatureAttribute = nullptr;
  StartExport CFXStartExport = nullptr;
  Set CFXSet = nullptr;
  Set CFXSetExport = nullptr;
  Call0 CFXEndExport = nullptr;
  Call0 CFXGetLastCOMError = nullptr;
  Out CFXGetContextPRV = nullptr;
  Path CFXSetContextPRV = nullptr;
  Path CFXSetContextRelative = nullptr;
  Call0 CFXEndConfig = nullptr;
};

// The library's file name among the dependent files.
inline constexpr char16_t kCfxLibraryName[] = u"kvcfx.DLL";
inline constexpr size_t kCfxPathChars = 260;

BOOL BindCfxEntryPoints(CfxEntryTable* table, HMODULE module);
// TRUE with the library's full path (kCfxPathChars characters) when the
// driver's dependent files hold the library and a ".cfg"; *exportOnly = 1
// when they hold the library and only an ".exp".
BOOL FindCfxDriverFiles(HANDLE printer, LPWSTR libraryPath, LPCWSTR libraryName, int* exportOnly);
BOOL WriteCfxValue(LPCWSTR context, LPCWSTR feature, LPCWSTR value, HANDLE printer);
BOOL WriteCfxLock(LPCWSTR context, LPCWSTR feature, HANDLE printer);
BOOL SetPrinterDataDword(LPCWSTR name, DWORD value, HANDLE printer);
// Start mode 0 at printer initialisation, 3 at a driver upgrade.
BOOL ImportCfxToPrinterData(LPCWSTR printerName, int startMode, BOOL runInstallPass);
BOOL StageExportOnlyConfig(LPCWSTR printerName);
BOOL RunInstallPass(LPCWSTR printerName);
// Pass 1 the document sheet, 2 the device sheet; answers 1.
int ApplyImportedConfiguration(COemUI* ui, OEMCUIPPARAM* param, int pass);
void SetSystemPrintProcessor(LPCWSTR printerName);

// The library loaded by its full path and bound, freed with the object.
class CfxLibrary {
 public:
  // Finds the library among the printer's driver files; loads it only
  // when `allowExportOnly` or a ".cfg" is there too.
  CfxLibrary(HANDLE printer, bool allowExportOnly);
  ~CfxLibrary();
  CfxLibrary(const CfxLibrary&) = delete;
  CfxLibrary& operator=(const CfxLibrary&) = delete;

  bool found = false;  // FindCfxDriverFiles answered TRUE
  int exportOnly = 0;  // only an ".exp"
  bool loaded = false;
  bool bound = false;
  CfxEntryTable entries;

 private:
  HMODULE fModule = nullptr;
};
