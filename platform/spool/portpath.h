// The spooler's port path: for a printer whose driver names a language
// monitor, the monitor's module is loaded and its table stacked on the
// port's own port monitor (OpenPortEx); otherwise the port monitor serves
// the port alone. Each raw document of the printer's queue then goes
// through StartDocPort, WritePort and EndDocPort; the job store keeps the
// documents as they are.
#pragma once

#include <string>

#include "platform/spool/monitor.h"

// The port monitor below a port (what the ports table's monitor is on the
// simulated machine); a null table removes it.
void KvSetPortMonitor(const std::u16string& port, MONITOR2* table, HANDLE monitor);

// Opens the printer's port path once. The language monitor is the
// driver's level-3 monitor name; its module is the "Driver" value of
// HKEY_LOCAL_MACHINE "SYSTEM\CurrentControlSet\Control\Print\Monitors\<name>",
// or the name itself, and gives "InitializePrintMonitor2". FALSE (with the
// last error) when the printer, its port monitor, the module or its entry
// is missing, or the open fails.
BOOL KvOpenPortPath(const std::u16string& printer);
// Sends the printer's raw documents that have not gone through its path
// yet, oldest first; the count sent, -1 when the path is not open or a
// document could not be sent whole.
int KvSendRawJobs(const std::u16string& printer);
// Hands a bidirectional request to the printer's port path (opened first
// when it is not): the top monitor's SendRecvBidiDataFromPort answers;
// ERROR_NOT_SUPPORTED when no monitor of the path takes bidi requests.
struct BIDI_REQUEST_CONTAINER;
struct BIDI_RESPONSE_CONTAINER;
DWORD KvSendRecvBidi(const std::u16string& printer, const std::u16string& action,
                     BIDI_REQUEST_CONTAINER* request, BIDI_RESPONSE_CONTAINER** response);
// Closes every open path and shuts its monitor down.
void KvClosePortPaths();
