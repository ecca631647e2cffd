// The spooler's job records: GetJobW level 2 for the jobs of the stand-in
// spooler's queue (spooljobs.h), each known by its id.
#pragma once

#include "platform/win32/base/windef.h"
#include "platform/win32/base/wingdi.h"

struct JOB_INFO_2W {
  DWORD JobId;
  LPWSTR pPrinterName;
  LPWSTR pMachineName;
  LPWSTR pUserName;
  LPWSTR pDocument;
  LPWSTR pNotifyName;
  LPWSTR pDatatype;
  LPWSTR pPrintProcessor;
  LPWSTR pParameters;
  LPWSTR pDriverName;
  DEVMODEW* pDevMode;
  LPWSTR pStatus;
  void* pSecurityDescriptor;
  DWORD Status;
  DWORD Priority;
  DWORD Position;
  DWORD StartTime;
  DWORD UntilTime;
  DWORD TotalPages;
  DWORD Size;
  SYSTEMTIME Submitted;  // UTC
  DWORD Time;
  DWORD PagesPrinted;
};

// Level 2 only (ERROR_INVALID_LEVEL); a job of another printer or none at
// all is ERROR_INVALID_PARAMETER; a short buffer ERROR_INSUFFICIENT_BUFFER
// with the size needed.
BOOL GetJobW(HANDLE printer, DWORD jobId, DWORD level, LPBYTE buffer, DWORD capacity,
             LPDWORD needed);
