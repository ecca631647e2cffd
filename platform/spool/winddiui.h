// The printer-driver user-interface calls: the records that the spooler
// and the common property-sheet library hand a driver's configuration file,
// the entries that file exports, and the spooler calls that reach them.
#pragma once

#include <string_view>

#include "platform/win32/base/windef.h"
#include "platform/win32/base/wingdi.h"
#include "platform/win32/window/compstui.h"

struct HDC__;
using HDC = HDC__*;

// Document-properties mode bits.
inline constexpr DWORD DM_UPDATE = 1, DM_COPY = 2, DM_PROMPT = 4, DM_MODIFY = 8;
inline constexpr DWORD DM_OUT_BUFFER = DM_COPY, DM_IN_PROMPT = DM_PROMPT, DM_IN_BUFFER = DM_MODIFY;
inline constexpr DWORD DM_ADVANCED = 0x10, DM_NOPERMISSION = 0x20, DM_USER_DEFAULT = 0x40;

// DrvConvertDevMode modes.
inline constexpr DWORD CDM_CONVERT = 1, CDM_CONVERT351 = 2, CDM_DRIVER_DEFAULT = 4;

// Device-capability indices.
inline constexpr WORD DC_FIELDS = 1, DC_PAPERS = 2, DC_PAPERSIZE = 3, DC_MINEXTENT = 4,
                      DC_MAXEXTENT = 5, DC_BINS = 6, DC_DUPLEX = 7, DC_SIZE = 8, DC_EXTRA = 9,
                      DC_VERSION = 10, DC_DRIVER = 11, DC_BINNAMES = 12, DC_ENUMRESOLUTIONS = 13,
                      DC_FILEDEPENDENCIES = 14, DC_TRUETYPE = 15, DC_PAPERNAMES = 16,
                      DC_ORIENTATION = 17, DC_COPIES = 18, DC_COLLATE = 22, DC_COLORDEVICE = 32,
                      DC_MEDIATYPENAMES = 34, DC_MEDIATYPES = 35;

inline constexpr DWORD DPS_NOPERMISSION = 1;

struct DOCUMENTPROPERTYHEADER {
  WORD cbSize;
  WORD Reserved;
  HANDLE hPrinter;
  LPWSTR pszPrinterName;
  DEVMODEW* pdmIn;
  DEVMODEW* pdmOut;
  DWORD cbOut;
  DWORD fMode;
};

struct DEVICEPROPERTYHEADER {
  WORD cbSize;
  WORD Flags;
  HANDLE hPrinter;
  LPWSTR pszPrinterName;
};

struct DEVQUERYPRINT_INFO {
  WORD cbSize;
  WORD Level;
  HANDLE hPrinter;
  DEVMODEW* pDevMode;
  LPWSTR pszErrorStr;
  DWORD cchErrorStr;
  DWORD cchNeeded;
};

struct DRIVER_UPGRADE_INFO_1W {
  LPWSTR pPrinterName;
  LPWSTR pOldDriverDirectory;
};

// The record sizes of the 32-bit system, which callers put in cbSize.
inline constexpr WORD kDocumentPropertyHeaderSize = 28;
inline constexpr WORD kDevicePropertyHeaderSize = 12;
inline constexpr WORD kDevQueryPrintInfoSize = 24;

// The entries of a driver's configuration file.
using DrvDeviceCapabilitiesProc = DWORD (*)(HANDLE printer, LPWSTR device, WORD index, void* output,
                                            DEVMODEW* devMode);
using DrvDocumentPropertiesProc = LONG (*)(HWND window, HANDLE printer, LPWSTR device,
                                           DEVMODEW* output, DEVMODEW* input, DWORD mode);
using DrvAdvancedDocumentPropertiesProc = LONG (*)(HWND window, HANDLE printer, LPWSTR device,
                                                   DEVMODEW* output, DEVMODEW* input);
using PrinterPropertiesProc = BOOL (*)(HWND window, HANDLE printer);
using DrvPropertySheetsProc = LONG (*)(PROPSHEETUI_INFO* info, LPARAM param);
using DrvConvertDevModeProc = BOOL (*)(LPWSTR printer, DEVMODEW* input, DEVMODEW* output,
                                       LONG* size, DWORD mode);
using DevQueryPrintExProc = BOOL (*)(DEVQUERYPRINT_INFO* info);
using DrvUpgradePrinterProc = BOOL (*)(DWORD level, LPBYTE info);
using DrvPrinterEventProc = BOOL (*)(LPWSTR printer, int event, DWORD flags, LPARAM param);
using DrvDocumentEventProc = int (*)(HANDLE printer, HDC dc, int event, ULONG inSize, void* in,
                                     ULONG outSize, void* out);

// The spooler's calls: each loads the printer driver's configuration file
// (its name in the driver record), calls its entry and frees it again.
// A printer without a loadable configuration file answers the failure
// value (-1 for the document properties, 0 for the others as BOOL FALSE,
// DWORD -1 for the capabilities) with ERROR_INVALID_PRINTER_NAME or
// ERROR_MOD_NOT_FOUND.
// DocumentPropertiesW hands the driver a DOCUMENTPROPERTYHEADER alone
// (DrvDocumentPropertySheets without a sheet).
LONG DocumentPropertiesW(HWND window, HANDLE printer, LPWSTR device, DEVMODEW* output,
                         DEVMODEW* input, DWORD mode);
LONG AdvancedDocumentPropertiesW(HWND window, HANDLE printer, LPWSTR device, DEVMODEW* output,
                                 DEVMODEW* input);
// Opens the printer by the device name for the call.
int DeviceCapabilitiesW(LPCWSTR device, LPCWSTR port, WORD index, LPWSTR output,
                        const DEVMODEW* devMode);
BOOL PrinterProperties(HWND window, HANDLE printer);

// The spooler's document event: the printer driver's DrvDocumentEvent, on
// the configuration file loaded for the call. A printer whose file cannot
// be loaded or has no such entry answers 0 (the event is not served).
inline constexpr int DOCUMENTEVENT_FAILURE = -1, DOCUMENTEVENT_UNSUPPORTED = 0,
                     DOCUMENTEVENT_SUCCESS = 1;
inline constexpr int DOCUMENTEVENT_CREATEDCPRE = 1, DOCUMENTEVENT_CREATEDCPOST = 2,
                     DOCUMENTEVENT_RESETDCPRE = 3, DOCUMENTEVENT_RESETDCPOST = 4,
                     DOCUMENTEVENT_STARTDOCPRE = 5, DOCUMENTEVENT_STARTPAGE = 6,
                     DOCUMENTEVENT_ENDPAGE = 7, DOCUMENTEVENT_ENDDOCPRE = 8,
                     DOCUMENTEVENT_ABORTDOC = 9, DOCUMENTEVENT_DELETEDC = 10,
                     DOCUMENTEVENT_ESCAPE = 11, DOCUMENTEVENT_ENDDOCPOST = 12,
                     DOCUMENTEVENT_STARTDOCPOST = 13;
int DocumentEvent(HANDLE printer, HDC dc, int event, ULONG inSize, void* in, ULONG outSize,
                  void* out);

// The spooler's printer events: the printer driver's DrvPrinterEvent, on the
// configuration file of the named printer loaded for the call. The spooler
// raises PRINTER_EVENT_INITIALIZE once a printer is added, the connection
// events for a printer reached through another machine and the cache events
// when its copy of that printer is renewed or dropped. The answer is the
// driver's; a printer that cannot be opened, whose file cannot be loaded or
// has no such entry answers FALSE (ERROR_INVALID_PRINTER_NAME,
// ERROR_MOD_NOT_FOUND, ERROR_PROC_NOT_FOUND): the event is not served, and
// the step that raised it stands.
inline constexpr int PRINTER_EVENT_ADD_CONNECTION = 1, PRINTER_EVENT_DELETE_CONNECTION = 2,
                     PRINTER_EVENT_INITIALIZE = 3, PRINTER_EVENT_DELETE = 4,
                     PRINTER_EVENT_CACHE_REFRESH = 5, PRINTER_EVENT_CACHE_DELETE = 6;
inline constexpr DWORD PRINTER_EVENT_FLAG_NO_UI = 1;
BOOL KvPrinterEvent(std::u16string_view printer, int event, DWORD flags, LPARAM param);
// A printer whose driver was replaced by a newer one: the configuration
// file's DrvUpgradePrinter with the record (level 1: DRIVER_UPGRADE_INFO_1W),
// answered as the printer events are.
BOOL KvUpgradePrinter(std::u16string_view printer, DWORD level, LPBYTE info);

// The record of a level-2 driver upgrade: the printer, the old driver's
// directory and the new driver's files.
struct DRIVER_UPGRADE_INFO_2W {
  LPWSTR pPrinterName;
  LPWSTR pOldDriverDirectory;
  DWORD cVersion;
  LPWSTR pName;
  LPWSTR pEnvironment;
  LPWSTR pDriverPath;
  LPWSTR pDataFile;
  LPWSTR pConfigFile;
  LPWSTR pHelpFile;
  LPWSTR pDependentFiles;
  LPWSTR pMonitorName;
  LPWSTR pDefaultDataType;
  LPWSTR pszzPreviousNames;
};
