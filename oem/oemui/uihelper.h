// The base of every user-interface object of the plug-in: strings from the
// outside string library in the user's language, the language table, tab
// positions, and the printer-data writers used at installation.
#pragma once

#include <atomic>
#include <string>

#include "oem/shared/oemdevmode.h"
#include "platform/spool/winspool.h"
#include "platform/unidrv/optitem.h"
#include "platform/win32/base/windef.h"

struct HWND__;
using HWND = HWND__*;

// The language of every string look-up; each CUiHelper sets it to the user's
// interface language, and the language fallback may change it.
extern std::atomic<WORD> StringLanguage;

struct LanguageRow {
  const char* language;
  WORD primary;
  WORD fullId;
  int sizes[3];  // "Confidential", "Draft", "SAMPLE"
  const char16_t* noneText;
};
inline constexpr int kLanguageRows = 25;
extern const LanguageRow LanguageTable[kLanguageRows];

inline constexpr UINT kIdsNone = 874;
inline constexpr UINT kIdsDialogFont = 881;
inline constexpr int kUiTextChars = 256;

// Tab codes of GetTabPosition.
enum : int {
  kTabColor = 1,
  kTabDestination = 2,
  kTabEffects = 3,
  kTabFinishing = 4,
  kTabPaperQuality = 5,
  kTabJobStorage = 6,
  kTabCount = 8
};

// Allocates 25 buffers of 256 characters (freed with
// OemHelper::FreeStringList) and loads `id` once per language of the table;
// TRUE only when all 25 were found. On running out of memory the list is
// already freed.
BOOL LoadStringAllLanguages(HMODULE module, UINT id, LPWSTR** list);
// TRUE when `text` equals, ignoring case, string 874 of `module` in one of
// the 25 languages (and all 25 were found).
BOOL MatchesLocalizedNone(LPCWSTR text, HMODULE module);
BOOL IsAllDigits(LPCWSTR text);
// Duplex binding to pair with an n-up layout: 2 long edge, 3 short edge.
int DuplexModeForLayout(DWORD pagesPerSheet, SHORT orientation, DWORD flipPagesUp, DWORD forced);
// "KV" and the last three base-32 digits of each text's hash (A modulo
// 65,536,043, B modulo 66,576,049, characters from the last).
std::u16string UniqueIdOf(const std::u16string& a, const std::u16string& b);

class CUiHelper {
 public:
  CUiHelper();

  BOOL LoadResString(UINT id, LPWSTR text) const;
  // Loads string `id` in StringLanguage; when the module has the block only
  // in other languages, the first of its string languages with the same
  // primary language becomes StringLanguage (1033 when none has), and the
  // look-up is tried once more. Answers the stored length (0: none).
  static int LoadStringFromModule(HMODULE module, UINT id, LPWSTR text, int capacity);

  int GetLanguageLayoutValue(int kind) const;
  BOOL NormalizeNoneWatermark(OemPrivateDevmode* devmode) const;
  int GetTabPosition(const OemPrivateDevmode* devmode, int code) const;
  BOOL HasOutputBinFeature(const OemPrivateDevmode* devmode) const;

  // 0 when `printer` (or a reopened handle, then *reopened = 1) may write
  // printer data; 1 when neither may. The probe "KVDUMMY" stays.
  int OpenPrinterForWrite(HANDLE printer, LPCWSTR printerName, DEVMODEW* devmode, HANDLE* out,
                          int* reopened) const;
  BOOL IsLocalPrinter(HANDLE printer) const;
  BOOL WriteUserOrPrinterValue(HANDLE printer, BOOL restricted, LPCWSTR key, LPCWSTR valueName,
                               const BYTE* data, DWORD size) const;
  BOOL CreateRestrictedUserGuid(LPCWSTR printerName) const;
  BOOL DeleteUserKeyTree(LPCWSTR subkey) const;
  BOOL StampInstallDate(LPCWSTR printerName) const;
  void WriteTrayInfo(LPCWSTR printerName) const;
  void WriteMediaInfo(LPCWSTR printerName) const;
  void BuildUniqueId(LPWSTR text) const;

  HMODULE hStringLibrary = nullptr;  // never freed here
  DWORD pageWords[4] = {};
  WCHAR scratch[kUiTextChars] = {};
  DWORD pageWord = 0;
  OEMCUIPPARAM* pageSheetParam = nullptr;
  HWND hPage = nullptr;
};
