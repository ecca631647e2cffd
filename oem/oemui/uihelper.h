// The base of every user-interface object of the plug-in: strings from the
// outside string library in the user's language, the language table, tab
// positions, and the printer-data writers used at installation.
#pragma once

#include <atomic>
#include <string>

#include "oem/oemui/printercontext.h"
#include "oem/shared/oemdevmode.h"
#include "platform/spool/winspool.h"
#include "platform/unidrv/optitem.h"
#include "platform/win32/base/windef.h"
#include "platform/win32/registry/registry.h"

struct HWND__;
struct HDC__;
struct RECT;
struct WatermarkDescriptor;
using HWND = HWND__*;
using HDC = HDC__*;
struct KvTreeItem;
using HTREEITEM = KvTreeItem*;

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
// The maker's small logo on the tabs: bitmap, mask and the hidden control
// that marks its place.
inline constexpr UINT kLogoBitmap = 109, kLogoMask = 107;
inline constexpr int kLogoPlace = 111;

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
// Widens a combo box's list to its widest entry's text, the vertical scroll
// bar and two edges.
void SetComboDroppedWidth(HWND combo);
// A normal-weight TrueType font of the system menu's face, `height` logical
// units high (negative: the character height); DeleteObject frees it.
struct HFONT__;
HFONT__* CreateMenuFaceFont(LONG height);
// Duplex binding to pair with an n-up layout: 2 long edge, 3 short edge.
int DuplexModeForLayout(DWORD pagesPerSheet, SHORT orientation, DWORD flipPagesUp, DWORD forced);
// "KV" and the last three base-32 digits of each text's hash (A modulo
// 65,536,043, B modulo 66,576,049, characters from the last).
std::u16string UniqueIdOf(const std::u16string& a, const std::u16string& b);

class CUiHelper {
 public:
  CUiHelper();

  BOOL LoadResString(UINT id, LPWSTR text) const;
  // The window text becomes string `id`, or the fallback (at most 255
  // characters) when the library has none.
  void SetControlResText(UINT id, HWND window, LPCWSTR fallback) const;
  // Loads "kvsvctab.DLL" from the printer's driver directory as a
  // resource-only module, when none is loaded yet.
  BOOL LoadStringLibrary(LPCWSTR printerName);
  // Loads string `id` in StringLanguage; when the module has the block only
  // in other languages, the first of its string languages with the same
  // primary language becomes StringLanguage (1033 when none has), and the
  // look-up is tried once more. Answers the stored length (0: none).
  static int LoadStringFromModule(HMODULE module, UINT id, LPWSTR text, int capacity);

  int GetLanguageLayoutValue(int kind) const;
  BOOL NormalizeNoneWatermark(OemPrivateDevmode* devmode) const;
  int GetTabPosition(const OemPrivateDevmode* devmode, int code) const;
  // The dialog font face by the user's language into 256 characters.
  void GetDialogFontName(LPWSTR face) const;
  BOOL HasOutputBinFeature(const OemPrivateDevmode* devmode) const;
  BOOL GetPaperDimensions(WORD paper, OemPoint* size, const PrinterContext* context) const;
  // The watermark's angle along the paper diagonal in whole degrees (52 when
  // the paper is unknown), from the sheet's device modes.
  int GetDiagonalAngle(const PrinterContext* context) const;
  // The value in the user's number format without trailing zeros (8.5, 11,
  // 0), in a new buffer freed with LocalFree; FALSE only out of memory.
  BOOL FormatDecimal(float value, LPWSTR* out) const;
  // The control's rectangle in the parent's client coordinates.
  static void GetControlRect(HWND parent, HWND control, RECT* rect, int* width, int* height);
  void MoveControl(HWND window, int x, float y, int width, int height) const;
  // Draws bitmap `image` of `module` into the rectangle of the dialog's
  // control `control`, transparently where bitmap `mask` is white; nothing
  // unless every context and bitmap it needs could be made.
  static void DrawMaskedBitmap(HWND dialog, HDC dc, UINT image, UINT mask, int control,
                               HINSTANCE module);
  // The preview's watermark from the device mode's watermark group; with
  // direction 0 the angle follows the paper's diagonal.
  void FillPreviewWatermark(WatermarkDescriptor* watermark, const PrinterContext* printer,
                            const OemPrivateDevmode& devmode) const;
  // A tree-view item of `level` (1 at the root, 2 under the last level-1
  // item inserted, 3 under the last level-2 one) with images 0 and the
  // level as its data, after the last item of its level; the parent's
  // images become 0. Null for another level or a parent that the tree does
  // not have. The last items are the module's, kept between calls.
  HTREEITEM InsertTreeItem(HWND tree, LPCWSTR text, int level) const;

  // 0 when `printer` (or a reopened handle, then *reopened = 1) may write
  // printer data; 1 when neither may. The probe "KVDUMMY" stays.
  int OpenPrinterForWrite(HANDLE printer, LPCWSTR printerName, DEVMODEW* devmode, HANDLE* out,
                          int* reopened) const;
  BOOL IsLocalPrinter(HANDLE printer) const;
  BOOL WriteUserOrPrinterValue(HANDLE printer, BOOL restricted, LPCWSTR key, LPCWSTR valueName,
                               const BYTE* data, DWORD size) const;
  // Creates or opens the key, sets the value, flushes and closes the key.
  BOOL WriteRegistryValue(HKEY root, LPCWSTR subkey, LPCWSTR valueName, DWORD type,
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
