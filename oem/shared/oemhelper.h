// The shared OEM layer that both plug-ins carry: small stateless operations
// on the universal driver's records, the spooler's printer, driver and job
// records, texts and the registry. Callers make an OemHelper on the stack;
// it holds no data. Buffers it hands out are zero-filled local-heap blocks
// (LocalAlloc) that the caller frees with LocalFree (lists with
// FreeStringList).
#pragma once

#include <string>
#include <string_view>

#include "oem/shared/oemdevmode.h"
#include "platform/win32/base/wingdi.h"

struct OEMDMPARAM;
struct PRINTER_INFO_2W;
struct DRIVER_INFO_3W;
struct JOB_INFO_2W;
struct ManualDuplexDialogRecord;

// Text encodings of the printer's control panel, by the number the
// rendering plug-in reports.
inline constexpr const char* kOemEncodingNames[] = {"INVALID_KVENCODING", "UTF8", "7bitEncoding",
                                                    "8bitEncoding", "UTF8Subset"};

// A request of GetPrinterDataExChecked.
struct OemPrinterDataRequest {
  HANDLE hPrinter;
  LPCWSTR pKeyName;
  LPCWSTR pValueName;
  LPDWORD pType;
  LPBYTE pData;
  DWORD cbData;
  LPDWORD pcbNeeded;
};

struct OemPoint {
  LONG x;
  LONG y;
};

class OemHelper {
 public:
  OemHelper() = default;

  // The answer of GetInfo: signature, interface version or version, one
  // 4-byte word.
  BOOL OemGetInfo(DWORD dwMode, void* pBuffer, DWORD cbSize, DWORD* pcbNeeded) const;

  // The device-mode core (oemdm.cpp).
  BOOL OemDevMode(DWORD dwMode, OEMDMPARAM* pOemDMParam) const;
  BOOL OemCheckDevModeParam(DWORD dwMode, const OEMDMPARAM* pOemDMParam) const;
  BOOL GetOemDevmodeVersion(const void* block, DWORD* version) const;
  void OemApplyAppResolution(DWORD dwMode, OEMDMPARAM* pOemDMParam) const;
  BOOL OemDevModeDefaultLayout(OemPrivateDevmode* out, const DEVMODEW* in) const;
  BOOL OemDevModeDefaultColor(OemPrivateDevmode* out, const DEVMODEW* in) const;
  BOOL OemDevModeDefaultEffects(OemPrivateDevmode* out, const DEVMODEW* in) const;
  BOOL OemDevModeDefaultFinishing(OemPrivateDevmode* out, const DEVMODEW* in) const;
  BOOL OemDevModeDefaultJobStorage(OemPrivateDevmode* out, const DEVMODEW* in) const;
  BOOL OemDevModeDefaultPaper(OemPrivateDevmode* out, const DEVMODEW* in) const;
  BOOL OemDevModeDefaultMarginPairs(OemPrivateDevmode* out, const DEVMODEW* in) const;
  BOOL OemDevModeMergeLayout(OemPrivateDevmode* out, const DEVMODEW* in,
                             const OemPrivateDevmode* block) const;
  BOOL OemDevModeMergeColor(OemPrivateDevmode* out, const DEVMODEW* in,
                            const OemPrivateDevmode* block) const;
  BOOL OemDevModeMergeEffects(OemPrivateDevmode* out, const DEVMODEW* in,
                              const OemPrivateDevmode* block) const;
  BOOL OemDevModeMergeFinishing(OemPrivateDevmode* out, const DEVMODEW* in,
                                const OemPrivateDevmode* block) const;
  BOOL OemDevModeMergeJobStorage(OemPrivateDevmode* out, const DEVMODEW* in,
                                 const OemPrivateDevmode* block) const;
  BOOL OemDevModeMergePaper(OemPrivateDevmode* out, const DEVMODEW* in,
                            const OemPrivateDevmode* block) const;
  BOOL OemDevModeMergeMarginPairs(OemPrivateDevmode* out, const DEVMODEW* in,
                                  const OemPrivateDevmode* block) const;

  // Text conversion, into a new buffer (the terminator included); the code
  // page is CP_ACP or CP_UTF8.
  BOOL WideToMultiByte(LPCWSTR text, char** out, UINT codePage) const;
  BOOL MultiByteToWide(LPWSTR* out, const char* text, UINT codePage) const;
  void FreeStringList(void** list, DWORD count) const;

  // Printer, driver and job records (oemrecords.cpp).
  BOOL GetPrinterInfo2(HANDLE hPrinter, LPCWSTR printerName, DEVMODEW* devmode,
                       PRINTER_INFO_2W** out) const;
  BOOL GetPrinterDriverInfo3(HANDLE hPrinter, LPCWSTR printerName, DEVMODEW* devmode,
                             DRIVER_INFO_3W** out) const;
  BOOL DriverDirectoryFile(HANDLE hPrinter, LPWSTR* out, LPCWSTR fileName) const;
  BOOL DriverHasDependentFile(HANDLE hPrinter, LPCWSTR name) const;
  BOOL IsUniversalDriverDevmode(HANDLE hPrinter) const;
  BOOL GetJobInfo2(HANDLE hPrinter, DWORD jobId, JOB_INFO_2W** out) const;
  BOOL IsRawDatatypeJob(HANDLE hPrinter, DWORD jobId) const;
  BOOL GetHostAppNameUtf8(char** out) const;
  BOOL ReadUserDefinedMedia(HANDLE hPrinter, LPWSTR* out, DWORD* count) const;

  // DeviceCapabilities wrappers (oemcaps.cpp): a new array of one entry
  // more than the count, and the count.
  BOOL GetPaperNames(LPCWSTR printer, LPCWSTR port, const DEVMODEW* dm, LPWSTR* out,
                     DWORD* count) const;
  BOOL GetPaperSizes(LPCWSTR printer, LPCWSTR port, const DEVMODEW* dm, OemPoint** out,
                     DWORD* count) const;
  BOOL GetPaperIds(LPCWSTR printer, LPCWSTR port, const DEVMODEW* dm, WORD** out,
                   DWORD* count) const;
  BOOL GetBinNames(LPCWSTR printer, LPCWSTR port, const DEVMODEW* dm, LPWSTR* out,
                   DWORD* count) const;
  BOOL GetBinIds(LPCWSTR printer, LPCWSTR port, const DEVMODEW* dm, WORD** out, DWORD* count) const;
  BOOL GetMediaTypeNames(LPCWSTR printer, LPCWSTR port, const DEVMODEW* dm, LPWSTR* out,
                         DWORD* count) const;
  BOOL GetMediaTypeIds(LPCWSTR printer, LPCWSTR port, const DEVMODEW* dm, DWORD** out,
                       DWORD* count) const;

  // Per-user values, for users who may not write printer data
  // (oemperuser.cpp).
  // The printer's restricted-user GUID text, when it is one (IsUserGuidText).
  bool ReadUserGuid(HANDLE hPrinter, std::u16string* guid) const;
  BOOL ReadPerUserValue(HANDLE hPrinter, LPCWSTR valueName, BYTE** out, DWORD* size) const;
  BOOL WritePerUserValue(LPCWSTR subkey, LPCWSTR valueName, const BYTE* data, DWORD size) const;
  DWORD GetPrinterDataExChecked(const OemPrinterDataRequest& request) const;

  // The pool-record codec (oemblob.cpp); every call moves the cursor.
  BYTE BlobReadByte(const BYTE** cursor) const;
  void BlobWriteByte(BYTE** cursor, BYTE value) const;
  void BlobWriteWord(BYTE** cursor, WORD value) const;
  DWORD BlobReadDword(const BYTE** cursor) const;
  void BlobWriteDword(BYTE** cursor, DWORD value) const;
  void BlobWriteWideString(BYTE** cursor, std::u16string_view text) const;
  // Reads within [*cursor, end): at most 256 characters to the first zero
  // unit; false (the cursor at end) when no terminator lies inside.
  bool BlobReadWideString(const BYTE** cursor, const BYTE* end, std::u16string* out) const;

  // Memory option names and choice maps (oemparse.cpp).
  int MemoryOptionMegabytes(std::u16string_view name) const;
  BOOL ParseMemoryRange(int kind, std::u16string_view name, int* low, int* high) const;
  DWORD NUpChoiceToIndex(DWORD choice) const;
  DWORD NUpIndexToChoice(DWORD index) const;
  DWORD NUpIndexFromDevmode(const OemPrivateDevmode* devmode) const;
  DWORD PosterOptionCode(DWORD value) const;

  // Locale and dates.
  DWORD IsMetricLocale() const;
  BOOL FormatJobDate(const SYSTEMTIME& time, std::u16string* out) const;

  // Texts for the printer's control panel (oemtext.cpp); `encoding` is a
  // name of kOemEncodingNames (null: none).
  BOOL ReplaceUndisplayableChars(std::u16string* text, const char* encoding) const;
  void CleanJobTitle(HANDLE hPrinter, DWORD jobId, LPCWSTR title, std::u16string* out,
                     const char* encoding) const;

  BOOL JobRetentionAllowed(const OemPrivateDevmode* devmode) const;

  // The outside dialog library's inputs (oemdialogs.cpp): the full path of
  // the string library kvsvctab (its bare name when the driver's directory
  // cannot be had), and the driver's first dependent file whose name holds
  // ".HLP", upper-cased ("" when none).
  std::u16string StringLibraryPath(HANDLE hPrinter) const;
  std::u16string HelpFilePath(HANDLE hPrinter) const;
  // The manual-duplex instructions through the loaded library's
  // "VDisplayDialog", the record's two paths filled in; nothing when a
  // position is 0 or the export is missing.
  void ShowManualDuplexDialog(HANDLE hPrinter, ManualDuplexDialogRecord record,
                              HMODULE library) const;
};

// The file name part of a path split at "\" and ",".
std::u16string OemFileNamePart(std::u16string_view path);
// A restricted user's key name as this system writes it: hex groups of
// 1-8, 4, 4, 4 and 12 digits, braced or not. Nothing else may join an
// HKEY_CURRENT_USER path.
bool IsUserGuidText(std::u16string_view text);
// The calling process's executable file name (the same split).
std::u16string OemProcessFileName();
