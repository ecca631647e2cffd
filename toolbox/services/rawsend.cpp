// Sending a buffer to a printer as one raw document.
#include "toolbox/services/rawsend.h"

#include "platform/outside/kvcommon.h"
#include "platform/spool/rawprint.h"

// Passes one buffer through the spooler as a one-page document, undoing the steps in reverse
// order: page, document, handle. A length of 0 is accepted even with null bytes and gives TRUE
// once the page starts, because the write loop is then not entered.
BOOL SendRawJob(const char* printer, const uint8_t* bytes, DWORD length) {
  if (!printer || (!bytes && length)) return FALSE;
  HANDLE handle = nullptr;
  if (!OpenPrinterA(const_cast<LPSTR>(printer), &handle, nullptr)) return FALSE;
  DOC_INFO_1A info{};
  info.pDocName = const_cast<LPSTR>(kRawJobDocument);
  info.pOutputFile = nullptr;
  info.pDatatype = CSGetOSVersion() == 3 ? const_cast<LPSTR>("RAW") : nullptr;
  if (!StartDocPrinterA(handle, 1, reinterpret_cast<LPBYTE>(&info))) {
    ClosePrinter(handle);
    return FALSE;
  }
  BOOL result = FALSE;
  const BOOL page = StartPagePrinter(handle);
  if (page) {
    DWORD done = 0;
    result = TRUE;
    while (done < length) {
      DWORD written = 0;
      result = WritePrinter(handle, const_cast<uint8_t*>(bytes + done), length - done, &written);
      // A write that reports success but takes nothing would loop forever.
      if (!result || written == 0 || written > length - done) {
        result = FALSE;
        break;
      }
      // A partial write is continued: if 600 of 1000 bytes are taken, the next round offers the
      // 400 that start at offset 600.
      done += written;
    }
    EndPagePrinter(handle);
  }
  EndDocPrinter(handle);
  ClosePrinter(handle);
  return result;
}
