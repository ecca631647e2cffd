// The spooler's print processors and the data types each one accepts.
#pragma once

#include "platform/win32/base/windef.h"

struct DATATYPES_INFO_1W {
  LPWSTR pName;
};

// Level 1 only (ERROR_INVALID_LEVEL). The data types of a print processor
// are the REG_MULTI_SZ value "Datatypes" of its key under
// HKLM\SYSTEM\CurrentControlSet\Control\Print\Print Processors, else the
// system's own lists ("WinPrint": RAW, NT EMF 1.008, TEXT; any other: RAW
// and NT EMF 1.008). A short buffer answers ERROR_INSUFFICIENT_BUFFER with
// the size needed.
BOOL EnumPrintProcessorDatatypesW(LPWSTR server, LPWSTR processor, DWORD level, LPBYTE buffer,
                                  DWORD capacity, LPDWORD needed, LPDWORD returned);
