// The print-monitor interface of the stand-in spooler: the monitor table
// (MONITOR2), the init record a monitor receives, document information and
// the level-3 port status.
//
// The table's size word keeps the 32-bit system's count whatever the
// pointer size: 4 bytes for the word and 4 for each entry present, so 80
// for the full table and 76 for one that ends before the bidirectional
// entry. A host reads the entries that the word covers and no more.
#pragma once

#include "platform/win32/base/windef.h"

struct BIDI_REQUEST_CONTAINER;
struct BIDI_RESPONSE_CONTAINER;
struct COMMTIMEOUTS;
using HWND = struct HWND__*;

struct MONITOR2 {
  DWORD cbSize;
  BOOL(*pfnEnumPorts)
  (HANDLE monitor, LPWSTR name, DWORD level, LPBYTE ports, DWORD capacity, LPDWORD needed,
   LPDWORD returned);
  BOOL (*pfnOpenPort)(HANDLE monitor, LPWSTR name, HANDLE* port);
  BOOL(*pfnOpenPortEx)
  (HANDLE monitor, HANDLE lowerMonitor, LPWSTR portName, LPWSTR printerName, HANDLE* port,
   MONITOR2* lowerTable);
  BOOL(*pfnStartDocPort)
  (HANDLE port, LPWSTR printerName, DWORD jobId, DWORD level, LPBYTE docInfo);
  BOOL (*pfnWritePort)(HANDLE port, LPBYTE buffer, DWORD count, LPDWORD written);
  BOOL (*pfnReadPort)(HANDLE port, LPBYTE buffer, DWORD count, LPDWORD read);
  BOOL (*pfnEndDocPort)(HANDLE port);
  BOOL (*pfnClosePort)(HANDLE port);
  BOOL (*pfnAddPort)(HANDLE monitor, LPWSTR name, HWND window, LPWSTR monitorName);
  BOOL (*pfnAddPortEx)(HANDLE monitor, LPWSTR name, DWORD level, LPBYTE buffer, LPWSTR monitorName);
  BOOL (*pfnConfigurePort)(HANDLE monitor, LPWSTR name, HWND window, LPWSTR portName);
  BOOL (*pfnDeletePort)(HANDLE monitor, LPWSTR name, HWND window, LPWSTR portName);
  BOOL(*pfnGetPrinterDataFromPort)
  (HANDLE port, DWORD controlId, LPWSTR valueName, LPWSTR inBuffer, DWORD inSize, LPWSTR outBuffer,
   DWORD outSize, LPDWORD returned);
  BOOL (*pfnSetPortTimeOuts)(HANDLE port, COMMTIMEOUTS* timeouts, DWORD reserved);
  BOOL (*pfnXcvOpenPort)(HANDLE monitor, LPCWSTR object, DWORD access, HANDLE* xcv);
  DWORD(*pfnXcvDataPort)
  (HANDLE xcv, LPCWSTR dataName, LPBYTE input, DWORD inputSize, LPBYTE output, DWORD outputSize,
   LPDWORD needed);
  BOOL (*pfnXcvClosePort)(HANDLE xcv);
  void (*pfnShutdown)(HANDLE monitor);
  DWORD(*pfnSendRecvBidiDataFromPort)
  (HANDLE port, DWORD accessBit, LPCWSTR action, BIDI_REQUEST_CONTAINER* request,
   BIDI_RESPONSE_CONTAINER** response);
};

// The size words of the two table forms, and how many entries a size word
// covers.
inline constexpr DWORD kMonitor2Size = 80;
inline constexpr DWORD kMonitor2SizeNoBidi = 76;
inline constexpr DWORD KvMonitorEntries(DWORD sizeWord) {
  return sizeWord < 4 ? 0 : (sizeWord - 4) / 4;
}
inline constexpr DWORD kMonitor2Entries = 19;

struct MONITORREG;
struct MONITORINIT {
  DWORD cbSize;
  HANDLE hSpooler;
  HKEY hckRegistryRoot;
  MONITORREG* pMonitorReg;
  BOOL bLocal;
  LPCWSTR pszServerName;
};

struct DOC_INFO_1W {
  LPWSTR pDocName;
  LPWSTR pOutputFile;
  LPWSTR pDatatype;
};

struct DOC_INFO_2W {
  LPWSTR pDocName;
  LPWSTR pOutputFile;
  LPWSTR pDatatype;
  DWORD dwMode;
  DWORD JobId;
};

struct PORT_INFO_3W {
  DWORD dwStatus;
  LPWSTR pszStatus;
  DWORD dwSeverity;
};

// Port status codes and severities of the level-3 port information.
inline constexpr DWORD PORT_STATUS_OFFLINE = 1;
inline constexpr DWORD PORT_STATUS_PAPER_JAM = 2;
inline constexpr DWORD PORT_STATUS_PAPER_OUT = 3;
inline constexpr DWORD PORT_STATUS_PAPER_PROBLEM = 5;
inline constexpr DWORD PORT_STATUS_NO_TONER = 6;
inline constexpr DWORD PORT_STATUS_DOOR_OPEN = 7;
inline constexpr DWORD PORT_STATUS_USER_INTERVENTION = 8;
inline constexpr DWORD PORT_STATUS_TONER_LOW = 10;
inline constexpr DWORD PORT_STATUS_TYPE_ERROR = 1;
inline constexpr DWORD PORT_STATUS_TYPE_WARNING = 2;
inline constexpr DWORD PORT_STATUS_TYPE_INFO = 3;

// SetJobW commands.
inline constexpr DWORD JOB_CONTROL_PAUSE = 1;
inline constexpr DWORD JOB_CONTROL_RESUME = 2;
inline constexpr DWORD JOB_CONTROL_CANCEL = 3;
inline constexpr DWORD JOB_CONTROL_RESTART = 4;
inline constexpr DWORD JOB_CONTROL_DELETE = 5;
inline constexpr DWORD JOB_CONTROL_SENT_TO_PRINTER = 6;
inline constexpr DWORD JOB_CONTROL_LAST_PAGE_EJECTED = 7;

inline constexpr DWORD ERROR_BUSY = 170;
inline constexpr DWORD ERROR_INVALID_PRINT_MONITOR = 3007;
