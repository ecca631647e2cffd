// The translation between the configuration store's vocabulary (feature
// names such as "NUpChoice", values such as "FourUp"), the private device
// mode's numbers and the universal driver's option keywords. Value tables
// map a store value to a driver option and a device-mode number; the
// keyword table maps driver feature keywords to store names. The apply
// steps read what the import left in printer data and set the device mode
// and the driver's items; the export steps work the other way.
//
// The store fills its callers' buffers up to its own limits and is never
// told their size: every text buffer that crosses it holds kCfxTextChars
// characters (254 and a terminator), every list kCfxListBufferChars.
#pragma once

#include "oem/oemui/cfxdata.h"
#include "platform/unidrv/optitem.h"

struct OemPrivateDevmode;

inline constexpr size_t kCfxTextChars = 255;
inline constexpr size_t kCfxListBufferChars = 1024;

// A row of a value table: the store's value ("first"), the driver option
// ("second"; "NULL" where the row maps only to a number) and the number.
struct CfxValueRecord {
  WCHAR first[80];
  WCHAR second[80];
  int value;
};

// A row of the keyword table.
struct CfxNamePair {
  WCHAR driverKeyword[256];
  WCHAR configName[256];
};

// The tables, each with its row count.
struct CfxTable {
  const CfxValueRecord* rows;
  int count;
};
namespace cfxtables {
extern const CfxTable kOrientation, kInstalledA, kInstalledB, kInstalledC, kManualDuplex,
    kRetentionMode, kDuplexEdge, kEconoMode, kRetChoice, kColorMode, kMetChoice, kRasterization,
    kNUpOrder, kNUpBorders, kWmColor, kWmShade, kWmFontStyle, kWmDirection, kWmPages, kFitToSize,
    kScalePage, kBooklet, kBookletAlt, kPaperSize, kPagesPerSheet, kPageOrder, kDryTime, kOutputBin,
    kAccessory;
extern const CfxNamePair kKeywords[];
extern const int kKeywordCount;
}  // namespace cfxtables

// Table steps ("first" is the store's value, "second" the driver option).
// Where several rows match, the last one is copied.
int LookupSecond(LPCWSTR key, LPWSTR out, const CfxValueRecord* table, int rows);
int LookupSecondOrFail(LPCWSTR key, LPWSTR out, const CfxValueRecord* table, int rows);
int LookupFirst(LPWSTR inOut, const CfxValueRecord* table, int rows);
int LookupFirstFrom(LPWSTR inOut, const CfxValueRecord* table, int rows, int start, int* outRow);
int LookupFirstOrFail(LPWSTR out, LPCWSTR key, const CfxValueRecord* table, int rows);

// The printer's own name: the last part of the name split at "\" and ","
// ("\\server\Office" and "Office" both give "Office"); 1 with a new string.
BOOL PlainPrinterName(LPCWSTR name, LPWSTR* out);

class CCfxItemMap {
 public:
  CCfxItemMap() = default;
  CCfxItemMap(const CCfxItemMap&) = delete;
  CCfxItemMap& operator=(const CCfxItemMap&) = delete;

  // Name and value steps.
  int MapOptionValue(LPCWSTR feature, LPCWSTR value, LPWSTR out) const;
  int ExportOptionValue(LPCWSTR feature, LPCWSTR option, LPWSTR out) const;
  int FindDriverKeyword(OEMCUIPPARAM* param, LPCWSTR name, LPWSTR keyword, int* kind) const;
  int MapPhysicalName(LPCWSTR name, LPWSTR out) const;
  int MapInstallableValue(LPCWSTR feature, LPCWSTR value, LPWSTR inOut) const;
  int ExportInstallableValue(LPCWSTR feature, LPWSTR inOut) const;
  int ExportAccessoryValue(LPWSTR inOut, int start, int* outRow) const;
  int BinIdByName(OEMCUIPPARAM* param, LPCWSTR keyword, DWORD* id) const;
  int MediaIdByName(OEMCUIPPARAM* param, LPCWSTR keyword, DWORD* id) const;
  DWORD PaperIdByName(OEMCUIPPARAM* param, LPCWSTR keyword) const;
  int ReadStoredPrintQuality(OEMCUIPPARAM* param, LPWSTR out) const;

  // Apply steps.
  void ApplyDevModeItems(OEMCUIPPARAM* param);
  void ApplyOptItems(OEMCUIPPARAM* param);
  void ApplyPhysicalItems(OEMCUIPPARAM* param);
  void ApplyLocks(OEMCUIPPARAM* param);
  void ApplyDevModeItem(OemPrivateDevmode* dm, LPCWSTR name, LPCWSTR value) const;
  void ApplyPublicItem(OEMCUIPPARAM* param, int kind, LPCWSTR value);
  int ApplySpecialItem(OEMCUIPPARAM* param, LPCWSTR keyword, LPCWSTR value);
  int ApplyMemory(OEMCUIPPARAM* param, LPCWSTR name, LPCWSTR value) const;
  void ApplyPostScriptItem(OEMCUIPPARAM* param, LPCWSTR name, LPCWSTR value) const;
  static DWORD FlipPagesUp(DWORD pagesPerSheet, int orientation, int duplex);

  // Export steps.
  int ExportDevModeItem(OEMCUIPPARAM* param, LPCWSTR name, LPWSTR out) const;
  static bool IsDevModeExportItem(LPCWSTR name);
  static bool IsSourceOrSpecialItem(LPCWSTR name);
  // The configuration names whose value lives in the OEM device mode (a
  // Quick Set preset writes them with ApplyDevModeItem): the same names
  // the export reads from the device mode.
  static bool IsDevmodeSettingName(LPCWSTR name);
  // The megabytes a memory option keyword stands for (the upper bound of a
  // range); 0 when it names none.
  static DWORD MemoryKeywordSize(LPCWSTR keyword, bool postScript);

  // The printer's page-description language, set before each apply.
  DWORD pdlType = 0;
};
