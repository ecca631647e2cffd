// Spooler calls of the stand-in layer: printers, their drivers, printer data
// and forms, over the simulated machine.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/base/windef.h"
#include "platform/win32/base/wingdi.h"

inline constexpr DWORD PRINTER_ACCESS_ADMINISTER = 0x00000004;
inline constexpr DWORD PRINTER_ACCESS_USE = 0x00000008;
inline constexpr DWORD PRINTER_ALL_ACCESS = 0x000F000C;

inline constexpr DWORD FORM_USER = 0;
inline constexpr DWORD FORM_BUILTIN = 1;
inline constexpr DWORD FORM_PRINTER = 2;

struct PRINTER_DEFAULTSW {
  LPWSTR pDatatype;
  DEVMODEW* pDevMode;
  DWORD DesiredAccess;
};

struct PRINTER_INFO_2W {
  LPWSTR pServerName;
  LPWSTR pPrinterName;
  LPWSTR pShareName;
  LPWSTR pPortName;
  LPWSTR pDriverName;
  LPWSTR pComment;
  LPWSTR pLocation;
  DEVMODEW* pDevMode;
  LPWSTR pSepFile;
  LPWSTR pPrintProcessor;
  LPWSTR pDatatype;
  LPWSTR pParameters;
  void* pSecurityDescriptor;
  DWORD Attributes;
  DWORD Priority;
  DWORD DefaultPriority;
  DWORD StartTime;
  DWORD UntilTime;
  DWORD Status;
  DWORD cJobs;
  DWORD AveragePPM;
};

// The printer-wide default device mode (level 8) and the user's own
// (level 9).
struct PRINTER_INFO_8W {
  DEVMODEW* pDevMode;
};
struct PRINTER_INFO_9W {
  DEVMODEW* pDevMode;
};

struct DRIVER_INFO_2W {
  DWORD cVersion;
  LPWSTR pName;
  LPWSTR pEnvironment;
  LPWSTR pDriverPath;
  LPWSTR pDataFile;
  LPWSTR pConfigFile;
};

struct DRIVER_INFO_3W {
  DWORD cVersion;
  LPWSTR pName;
  LPWSTR pEnvironment;
  LPWSTR pDriverPath;
  LPWSTR pDataFile;
  LPWSTR pConfigFile;
  LPWSTR pHelpFile;
  LPWSTR pDependentFiles;  // NUL-separated list ended by a second NUL
  LPWSTR pMonitorName;
  LPWSTR pDefaultDataType;
};

struct FORM_INFO_1W {
  DWORD Flags;
  LPWSTR pName;
  SIZEL Size;           // micrometres
  RECTL ImageableArea;  // micrometres
};

// Unknown printer: ERROR_INVALID_PRINTER_NAME. Without defaults (or with
// access 0) the handle has PRINTER_ACCESS_USE only. A standard user (the
// machine's setting Spooler\StandardUser = 1, or a standard user's session,
// KvMachineSetStandardUser) asking more than use access gets
// ERROR_ACCESS_DENIED.
BOOL OpenPrinterW(LPWSTR name, HANDLE* printer, PRINTER_DEFAULTSW* defaults);
BOOL ClosePrinter(HANDLE printer);
// Levels 2, 8 and 9; a short buffer gets ERROR_INSUFFICIENT_BUFFER and the
// size. Level 2's device mode is the user's own default when they stored
// one, else the printer's; level 8 gives the printer's, level 9 the
// user's (none when they have not stored one).
BOOL GetPrinterW(HANDLE printer, DWORD level, LPBYTE buffer, DWORD capacity, LPDWORD needed);
// Command 0. Level 2: the comment, the location, the print processor (one
// the machine has, else ERROR_UNKNOWN_PRINTPROCESSOR) and the default device
// mode (dmSize + dmDriverExtra bytes) of the record; level 8: the default
// device mode alone; both need PRINTER_ACCESS_ADMINISTER, and other fields
// are kept. Level 9: the user's own default device mode, which any handle
// may set (none removes it); it lives in the user's part of the registry
// (HKEY_CURRENT_USER\Printers\DevModePerUser, a value per printer).
BOOL SetPrinterW(HANDLE printer, DWORD level, LPBYTE buffer, DWORD command);
// Levels 2 and 3 (level 3 with the help file, the dependent files, the
// monitor and the data type of KvDriverExtra).
BOOL GetPrinterDriverW(HANDLE printer, LPWSTR environment, DWORD level, LPBYTE buffer,
                       DWORD capacity, LPDWORD needed);

// Printer data lives under the printer's PrinterDriverData registry key.
// Answers ERROR_SUCCESS, ERROR_FILE_NOT_FOUND or ERROR_MORE_DATA (with the
// needed size); writing needs PRINTER_ACCESS_ADMINISTER.
DWORD GetPrinterDataW(HANDLE printer, LPWSTR name, LPDWORD type, LPBYTE data, DWORD capacity,
                      LPDWORD needed);
DWORD SetPrinterDataW(HANDLE printer, LPWSTR name, DWORD type, LPBYTE data, DWORD size);
DWORD DeletePrinterDataW(HANDLE printer, LPWSTR name);
// The same below PrinterDriverData\<key> (parts joined by "\"; an empty
// key or key part is ERROR_INVALID_PARAMETER).
DWORD GetPrinterDataExW(HANDLE printer, LPCWSTR keyName, LPCWSTR valueName, LPDWORD type,
                        LPBYTE data, DWORD capacity, LPDWORD needed);
DWORD SetPrinterDataExW(HANDLE printer, LPCWSTR keyName, LPCWSTR valueName, DWORD type,
                        const BYTE* data, DWORD size);

// Level 2 forms carry a level-1 record first; the rest is not kept.
struct FORM_INFO_2W {
  DWORD Flags;
  LPWSTR pName;
  SIZEL Size;
  RECTL ImageableArea;
  LPCSTR pKeyword;
  DWORD StringType;
  LPCWSTR pMuiDll;
  DWORD dwResourceId;
  LPCWSTR pDisplayName;
  WORD wLangId;
};

// Forms, level 1 (AddFormW also 2): the built-in forms in their fixed order, then user forms.
BOOL EnumFormsW(HANDLE printer, DWORD level, LPBYTE buffer, DWORD capacity, LPDWORD needed,
                LPDWORD returned);
BOOL GetFormW(HANDLE printer, LPWSTR name, DWORD level, LPBYTE buffer, DWORD capacity,
              LPDWORD needed);
BOOL AddFormW(HANDLE printer, DWORD level, LPBYTE form);
BOOL SetFormW(HANDLE printer, LPWSTR name, DWORD level, LPBYTE form);
BOOL DeleteFormW(HANDLE printer, LPWSTR name);

// Machine set-up: installs a printer driver and a printer.
struct KvDriverSetup {
  std::u16string fName;
  std::u16string fDriverPath;
  std::u16string fDataFile;
  std::u16string fConfigFile;
  DWORD fVersion = 3;
};
struct KvPrinterSetup {
  std::u16string fName;
  std::u16string fPort;
  std::u16string fDriver;
  std::u16string fComment;
  std::u16string fLocation;
  std::u16string fShareName;
  std::vector<uint8_t> fDevMode;  // the default device mode, public part and private part
  DWORD fAttributes = 0;
  std::u16string fPrintProcessor = u"WinPrint";
};
void KvAddPrinterDriver(const KvDriverSetup& driver);
// The rest of a driver's level-3 record, for a driver of any environment.
struct KvDriverExtra {
  std::u16string fEnvironment = u"Windows NT x86";
  std::u16string fHelpFile;
  std::vector<std::u16string> fDependentFiles;  // plain file names
  std::u16string fMonitor;
  std::u16string fDefaultDataType;
};
void KvAddPrinterDriver(const KvDriverSetup& driver, const KvDriverExtra& extra);
// A printer without a device mode of its own takes the default of its
// driver's configuration file (DrvConvertDevMode, CDM_DRIVER_DEFAULT).
void KvAddPrinter(const KvPrinterSetup& printer);
// That step alone: answers whether the driver gave a device mode.
bool KvTakeDriverDefaultDevMode(std::u16string_view printer);
// A connection to a printer shared by another machine ("\\server\printer"),
// kept per user; it has no port of its own.
void KvAddPrinterConnection(std::u16string_view name, std::u16string_view driver);
bool KvDeletePrinter(std::u16string_view name);
// Number of printer handles this process holds open.
size_t KvOpenPrinterCount();

// Registry path (below HKEY_LOCAL_MACHINE) of a printer's key.
std::u16string KvPrinterKeyPath(std::u16string_view printer);

// Enumeration of printers and drivers.
inline constexpr DWORD PRINTER_ENUM_DEFAULT = 0x00000001;
inline constexpr DWORD PRINTER_ENUM_LOCAL = 0x00000002;
inline constexpr DWORD PRINTER_ENUM_CONNECTIONS = 0x00000004;
inline constexpr DWORD PRINTER_ENUM_NAME = 0x00000008;
inline constexpr DWORD PRINTER_ATTRIBUTE_QUEUED = 0x00000001;
inline constexpr DWORD PRINTER_ATTRIBUTE_DIRECT = 0x00000002;
inline constexpr DWORD PRINTER_ATTRIBUTE_DEFAULT = 0x00000004;
inline constexpr DWORD PRINTER_ATTRIBUTE_SHARED = 0x00000008;
inline constexpr DWORD PRINTER_ATTRIBUTE_NETWORK = 0x00000010;
inline constexpr DWORD PRINTER_ATTRIBUTE_HIDDEN = 0x00000020;
inline constexpr DWORD PRINTER_ATTRIBUTE_LOCAL = 0x00000040;
inline constexpr DWORD PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS = 0x00000100;

struct DEVMODEA;

struct PRINTER_INFO_2A {
  LPSTR pServerName;
  LPSTR pPrinterName;
  LPSTR pShareName;
  LPSTR pPortName;
  LPSTR pDriverName;
  LPSTR pComment;
  LPSTR pLocation;
  DEVMODEA* pDevMode;
  LPSTR pSepFile;
  LPSTR pPrintProcessor;
  LPSTR pDatatype;
  LPSTR pParameters;
  void* pSecurityDescriptor;
  DWORD Attributes;
  DWORD Priority;
  DWORD DefaultPriority;
  DWORD StartTime;
  DWORD UntilTime;
  DWORD Status;
  DWORD cJobs;
  DWORD AveragePPM;
};

struct DRIVER_INFO_3A {
  DWORD cVersion;
  LPSTR pName;
  LPSTR pEnvironment;
  LPSTR pDriverPath;
  LPSTR pDataFile;
  LPSTR pConfigFile;
  LPSTR pHelpFile;
  LPSTR pDependentFiles;  // NUL-separated list ended by a second NUL
  LPSTR pMonitorName;
  LPSTR pDefaultDataType;
};

// Level 2 on the local machine (a null or empty name): PRINTER_ENUM_LOCAL
// lists the installed printers (attribute PRINTER_ATTRIBUTE_LOCAL),
// PRINTER_ENUM_CONNECTIONS the user's connections (PRINTER_ATTRIBUTE_NETWORK,
// without the local attribute). A short buffer gets ERROR_INSUFFICIENT_BUFFER
// with the size needed and no records; the ANSI form answers its texts in the
// machine's ANSI code page (1252).
BOOL EnumPrintersW(DWORD flags, LPWSTR name, DWORD level, LPBYTE buffer, DWORD capacity,
                   LPDWORD needed, LPDWORD returned);
BOOL EnumPrintersA(DWORD flags, LPSTR name, DWORD level, LPBYTE buffer, DWORD capacity,
                   LPDWORD needed, LPDWORD returned);
// The ANSI form also answers level 4 (name, server, attributes) and level 1
// (flags PRINTER_ENUM_ICON8, description "name,driver,location", name,
// comment).
inline constexpr DWORD PRINTER_ENUM_ICON8 = 0x00800000;
struct PRINTER_INFO_1A {
  DWORD Flags;
  LPSTR pDescription;
  LPSTR pName;
  LPSTR pComment;
};
struct PRINTER_INFO_4A {
  LPSTR pPrinterName;
  LPSTR pServerName;
  DWORD Attributes;
};
// Level 3 on the local machine: the drivers of one environment (null: the
// machine's own, "Windows NT x86" on the NT family and "Windows 4.0" on
// Windows 9x), or of every environment for "all".
BOOL EnumPrinterDriversW(LPWSTR name, LPWSTR environment, DWORD level, LPBYTE buffer,
                         DWORD capacity, LPDWORD needed, LPDWORD returned);
BOOL EnumPrinterDriversA(LPSTR name, LPSTR environment, DWORD level, LPBYTE buffer, DWORD capacity,
                         LPDWORD needed, LPDWORD returned);

// Opening, deleting and connecting.
struct PRINTER_DEFAULTSA {
  LPSTR pDatatype;
  DEVMODEA* pDevMode;
  DWORD DesiredAccess;
};
BOOL OpenPrinterA(LPSTR name, HANDLE* printer, PRINTER_DEFAULTSA* defaults);
// Needs PRINTER_ACCESS_ADMINISTER (ERROR_ACCESS_DENIED), as does a printer
// whose key holds "KvLocked" = 1 (a printer the user may not delete).
BOOL DeletePrinter(HANDLE printer);
// ERROR_INVALID_PRINTER_NAME for a name that is no connection of the user.
BOOL DeletePrinterConnectionW(LPWSTR name);
BOOL DeletePrinterConnectionA(LPSTR name);

inline constexpr DWORD ERROR_INVALID_ENVIRONMENT = 1805;
inline constexpr DWORD ERROR_PRINTER_DRIVER_IN_USE = 3001;
inline constexpr DWORD DPD_DELETE_UNUSED_FILES = 0x00000001;
inline constexpr DWORD DPD_DELETE_SPECIFIC_VERSION = 0x00000002;
inline constexpr DWORD DPD_DELETE_ALL_FILES = 0x00000004;

// Deletes every version of a driver in one environment (null: the
// machine's own); its files stay. A driver a printer uses:
// ERROR_PRINTER_DRIVER_IN_USE; none of that name: ERROR_UNKNOWN_PRINTER_DRIVER.
BOOL DeletePrinterDriverW(LPWSTR server, LPWSTR environment, LPWSTR driver);
BOOL DeletePrinterDriverA(LPSTR server, LPSTR environment, LPSTR driver);
// As DeletePrinterDriverW, limited to one version with
// DPD_DELETE_SPECIFIC_VERSION; DPD_DELETE_UNUSED_FILES also deletes the
// records' files that no remaining driver uses, before the records go, so an
// interrupted deletion is finished by the next. Exported by "winspool.drv".
BOOL DeletePrinterDriverExW(LPWSTR server, LPWSTR environment, LPWSTR driver, DWORD flags,
                            DWORD version);
// Level 1: the folder of an environment's driver files: the system folder's
// spool\drivers\w32x86 for "Windows NT x86"; for "Windows 4.0" the system
// folder itself on Windows 9x, spool\drivers\win40 elsewhere. Sizes in bytes.
BOOL GetPrinterDriverDirectoryW(LPWSTR server, LPWSTR environment, DWORD level, LPBYTE buffer,
                                DWORD capacity, LPDWORD needed);
BOOL GetPrinterDriverDirectoryA(LPSTR server, LPSTR environment, DWORD level, LPBYTE buffer,
                                DWORD capacity, LPDWORD needed);
// Registers the in-process module "winspool.drv"; without the entry
// "DeletePrinterDriverExW" when `withDeleteEx` is false (as on systems that
// lack it). Done at start-up, by the machine setting Spooler\NoDeleteEx.
void KvRegisterSpoolerModule(bool withDeleteEx);

// One value of EnumPrinterDataExW; the names and data lie in the caller's
// buffer after the records.
struct PRINTER_ENUM_VALUESW {
  LPWSTR pValueName;
  DWORD cbValueName;  // bytes, the terminator included
  DWORD dwType;
  LPBYTE pData;
  DWORD cbData;
};
// The values of one key of the printer's data ("\" or "" names the top of
// PrinterDriverData), in their stored order. A key that does not exist:
// ERROR_FILE_NOT_FOUND; a short buffer: ERROR_MORE_DATA with the size
// needed; no values: ERROR_SUCCESS and none returned.
DWORD EnumPrinterDataExW(HANDLE printer, LPCWSTR keyName, LPBYTE buffer, DWORD capacity,
                         LPDWORD needed, LPDWORD returned);

inline constexpr DWORD ERROR_UNKNOWN_PRINTPROCESSOR = 1798;
// The print processors of the machine: "WinPrint", and each one added.
bool KvIsPrintProcessor(std::u16string_view name);
// Adds a print processor: its file (in the print processors' folder) and
// the data types it accepts.
void KvAddPrintProcessor(const std::u16string& name, const std::u16string& file,
                         const std::vector<std::u16string>& dataTypes);
// The system's own processor kvprintproc ("kvprintproc.DLL", RAW and
// NT EMF 1.008), as the printers of the universal driver use it.
void KvAddSystemPrintProcessor();
DWORD DeletePrinterDataExW(HANDLE printer, LPCWSTR keyName, LPCWSTR valueName);
// Deletes the key with its values and subkeys.
DWORD DeletePrinterKeyW(HANDLE printer, LPCWSTR keyName);
// Test hook: after `writes` more successful SetPrinterDataExW calls every
// further one fails with ERROR_WRITE_FAULT; -1 lets all writes through.
void KvSpoolFailDataWritesAfter(int writes);
// Consumes one write of the hook: false when this write is to fail.
bool KvSpoolDataWriteAllowed();
