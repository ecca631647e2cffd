// The monitor table of a test's lower port monitor: the entries a language
// monitor calls below itself, from a class with one static function each.
#pragma once

#include "platform/spool/monitor.h"
#include "platform/win32/base/kernel.h"

// A failed entry: FALSE with the last error.
inline BOOL KvPortFail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

template <class Entries>
void KvFillLowerPortTable(MONITOR2* table) {
  *table = MONITOR2{};
  table->cbSize = kMonitor2Size;
  table->pfnOpenPort = Entries::OpenPort;
  table->pfnStartDocPort = Entries::StartDocPort;
  table->pfnWritePort = Entries::WritePort;
  table->pfnReadPort = Entries::ReadPort;
  table->pfnEndDocPort = Entries::EndDocPort;
  table->pfnClosePort = Entries::ClosePort;
  table->pfnGetPrinterDataFromPort = Entries::GetPrinterDataFromPort;
}
