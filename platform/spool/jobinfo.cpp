// The spooler's job records.
#include "platform/spool/jobinfo.h"

#include "platform/spool/packer.h"
#include "platform/spool/printhandle.h"
#include "platform/spool/spooljobs.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/system/codepage.h"

BOOL GetJobW(HANDLE printer, DWORD jobId, DWORD level, LPBYTE buffer, DWORD capacity,
             LPDWORD needed) {
  auto h = KvFindHandleOf<KvPrinterHandle>(printer);
  if (!h) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (level != 2) {
    SetLastError(ERROR_INVALID_LEVEL);
    return FALSE;
  }
  for (const kvspool::SpoolJob& job : kvspool::SpoolJobs()) {
    // Both id and printer must match, so a handle does not reach another printer's job.
    if (job.fId != jobId || !KvNameEquals(job.fPrinter, h->fPrinter)) continue;
    KvPacker packer(sizeof(JOB_INFO_2W));
    const size_t printerAt = packer.AddText(job.fPrinter);
    const size_t documentAt = packer.AddText(job.fDocument);
    const size_t datatypeAt = packer.AddText(job.fDatatype);
    // Set before the capacity check, so that a call with a null buffer learns the size.
    if (needed) *needed = static_cast<DWORD>(packer.Size());
    if (!buffer || capacity < packer.Size()) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return FALSE;
    }
    // Zeroed first, so fields not filled below, such as pUserName and Status, read as null or 0.
    JOB_INFO_2W info{};
    info.JobId = job.fId;
    info.pPrinterName = reinterpret_cast<LPWSTR>(buffer + printerAt);
    info.pDocument = reinterpret_cast<LPWSTR>(buffer + documentAt);
    info.pDatatype = reinterpret_cast<LPWSTR>(buffer + datatypeAt);
    info.Size = static_cast<DWORD>(job.fSize);
    info.Submitted = job.fSubmitted;
    packer.Fill(buffer);
    // The packer's texts start behind the fixed record, so this copy does not overlap them.
    // Copying bytes also asks no alignment of the caller's buffer.
    std::memcpy(buffer, &info, sizeof info);
    return TRUE;
  }
  // Reached only when no job matched.
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}
