// The port side of the stand-in spooler as the bus reads it: the machine's
// ports table (EnumPortsA level 2), a printer's queue (EnumJobsA level 2),
// and on the Windows 9x family the parallel port's device ("\\.\LPTn")
// with its device-id request, answered by the printer on that port.
#pragma once

#include <string>

#include "platform/win32/base/windef.h"

inline constexpr DWORD PORT_TYPE_WRITE = 0x1;
inline constexpr DWORD PORT_TYPE_READ = 0x2;
inline constexpr DWORD PORT_TYPE_REDIRECTED = 0x4;
inline constexpr DWORD PORT_TYPE_NET_ATTACHED = 0x8;

struct PORT_INFO_2A {
  LPSTR pPortName;
  LPSTR pMonitorName;
  LPSTR pDescription;
  DWORD fPortType;
  DWORD Reserved;
};

// The ports table lives under HKEY_LOCAL_MACHINE
// "SYSTEM\CurrentControlSet\Control\Print\Ports\<port>", values
// "Description", "Monitor" (texts) and "PortType" (a word).
void KvAddPort(const std::string& name, const std::string& description, DWORD portType,
               const std::string& monitor);
// Level 2 on the local machine; a short buffer gets
// ERROR_INSUFFICIENT_BUFFER with the size needed and no records.
BOOL EnumPortsA(LPSTR name, DWORD level, LPBYTE buffer, DWORD capacity, LPDWORD needed,
                LPDWORD returned);

struct JOB_INFO_2A {
  DWORD JobId;
  LPSTR pPrinterName;
  LPSTR pDocument;
  LPSTR pDatatype;
  DWORD Status;
  DWORD Size;
};
// Level 2 of the jobs `first` to `first + count - 1` of the printer's
// queue (the stand-in's record carries the fields above).
BOOL EnumJobsA(HANDLE printer, DWORD first, DWORD count, DWORD level, LPBYTE buffer, DWORD capacity,
               LPDWORD needed, LPDWORD returned);

// The parallel-port driver's request for the IEEE 1284 device id.
inline constexpr DWORD kParallelDeviceIdControl = 17;
// Opens "\\.\<port>" when the port has a printer that answers (see
// KvSetPortDeviceId); INVALID_HANDLE_VALUE with ERROR_FILE_NOT_FOUND
// otherwise.
HANDLE KvCreateDeviceFileA(LPCSTR path);
// Control code 17 answers the device id text (without the length field)
// cut to the output; the returned count 0 while `busy` is set.
BOOL DeviceIoControl(HANDLE device, DWORD code, void* input, DWORD inputSize, void* output,
                     DWORD outputSize, LPDWORD returned, void* overlapped);
// What the printer on a parallel port answers; an empty text removes it.
void KvSetPortDeviceId(const std::string& port, const std::string& deviceId, bool busy = false);
