// The print processors' folder of an environment: the system folder's
// spool\prtprocs\w32x86 (win40 for "Windows 4.0"), at level 1 only.
#pragma once

#include "platform/spool/winspool.h"

BOOL GetPrintProcessorDirectoryW(LPWSTR server, LPWSTR environment, DWORD level, LPBYTE buffer,
                                 DWORD capacity, LPDWORD needed);
