// Raw documents of the stand-in spooler: the ANSI printer information
// (levels 2 and 5) and the document calls that send bytes straight to a
// printer's queue. Every document is kept in a job store of the simulated
// machine, which tests read and which can be told to write short or to fail.
#pragma once

#include <string>
#include <vector>

#include "platform/spool/winspool.h"

struct PRINTER_INFO_5A {
  LPSTR pPrinterName;
  LPSTR pPortName;
  DWORD Attributes;
  DWORD DeviceNotSelectedTimeout;
  DWORD TransmissionRetryTimeout;
};

struct DOC_INFO_1A {
  LPSTR pDocName;
  LPSTR pOutputFile;
  LPSTR pDatatype;
};

// Levels 2 and 5, texts in the machine's ANSI code page; a short buffer
// gets ERROR_INSUFFICIENT_BUFFER and the size.
BOOL GetPrinterA(HANDLE printer, DWORD level, LPBYTE buffer, DWORD capacity, LPDWORD needed);

// Level 1 only. Answers the job id (> 0) or 0; one document a handle at a
// time (ERROR_INVALID_PRINTER_STATE for a second).
DWORD StartDocPrinterA(HANDLE printer, DWORD level, LPBYTE docInfo);
BOOL StartPagePrinter(HANDLE printer);
// Appends to the open document; `written` gets the bytes taken.
BOOL WritePrinter(HANDLE printer, LPVOID data, DWORD size, LPDWORD written);
BOOL EndPagePrinter(HANDLE printer);
// Files the document in the job store.
BOOL EndDocPrinter(HANDLE printer);

namespace kvspool {

struct RawJob {
  std::u16string fPrinter;
  std::string fDocument;
  std::string fDatatype;  // empty when none was given
  std::vector<uint8_t> fBytes;
  int fPages = 0;              // pages started
  std::vector<DWORD> fWrites;  // the size asked of each WritePrinter call
};

// Documents ended since the last reset, oldest first.
std::vector<RawJob> RawJobs();
// Faults of the store, counted over every WritePrinter call from now (the
// first call is 1): the call numbered `failAt` fails (last error 29, nothing
// written); every call from `shortFrom` on takes at most `shortBy` bytes
// (0: that call reports success and takes nothing). 0 turns a fault off.
struct WriteFaults {
  int failAt = 0;
  int shortFrom = 0;
  DWORD shortBy = 0;
  bool startDocFails = false;
};
void SetWriteFaults(const WriteFaults& faults);
// Empties the store and clears the faults.
void ResetRawJobs();

}  // namespace kvspool
