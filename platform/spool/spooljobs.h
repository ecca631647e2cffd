// Jobs of the stand-in spooler for the documents of printer contexts. A
// job's bytes go to its spool file as they are written (buffered, never
// held whole in memory); its record names the file. Printing a job moves
// the file to the output and forgets the job, unless the printer keeps
// printed documents (PRINTER_ATTRIBUTE_KEEPPRINTEDJOBS), when the job stays
// queued, marked printed, with its file.
//
// The spool folder is spool/ in the simulated machine's folder, or a
// temporary folder of the process when the machine lives in memory (removed
// when the process ends). Jobs still queued stay in the machine's folder,
// as a spooler keeps its queue.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/base/windef.h"

namespace kvspool {

struct SpoolJob {
  DWORD fId = 0;
  std::u16string fPrinter;
  std::u16string fDocument;
  std::string fFile;      // the spool file's host path
  uint64_t fSize = 0;     // bytes spooled so far
  bool fEnded = false;    // the document has ended and waits to print
  bool fPrinted = false;  // printed, and kept by the printer's setting
  std::u16string fDatatype = u"RAW";
  SYSTEMTIME fSubmitted{};  // UTC, when the document started
  DWORD fStatus = 0;        // JOB_STATUS_ bits the printer reported (0x40 paper out)
};

// Sets the data type of a queued job; false when there is no such job.
bool SetSpoolJobDatatype(DWORD id, const std::u16string& datatype);
// Sets the status word of a queued job; false when there is no such job.
bool SetSpoolJobStatus(DWORD id, DWORD status);

// Opens job `id` for the document on `key` (the printer handle the driver
// writes to): a new, empty spool file. False, with the last error, when a
// job is already open on the key or the file cannot be made.
bool StartSpoolJob(void* key, DWORD id, const std::u16string& printer,
                   const std::u16string& document);

enum class SpoolWrite { kNoJob, kWritten, kFailed };
// Appends to the open job of the key. kFailed (the job then takes nothing
// more) when the spool file refused the bytes.
SpoolWrite WriteSpoolJob(void* key, const void* data, size_t size);

// Ends the key's open job: the spool file is flushed and closed and the job
// waits to print. False (and the job is deleted) when a write had failed or
// the file could not be completed.
bool EndSpoolJob(void* key);
// Cancels the key's open job: its file and record go.
void CancelSpoolJob(void* key);

// The queued jobs, oldest first (records only).
std::vector<SpoolJob> SpoolJobs();
// One ended job's bytes, read from its spool file; false when there is no
// such ended job or its file cannot be read.
bool ReadSpoolJob(DWORD id, std::vector<uint8_t>* bytes);
// Prints an ended job to the host file `output`: its spool file is renamed
// there, or copied when the printer keeps printed documents, when the
// output is not a plain file (a device, a link) or lies on another file
// system. A partly copied output is removed. Empty on success, else what
// went wrong; the job stays queued on failure.
std::string PrintSpoolJob(DWORD id, const std::string& output);
// Deletes a job and its spool file; false when there is no such job.
bool DeleteSpoolJob(DWORD id);
// Deletes every job and its file.
void ResetSpoolJobs();

// The host folder spool files are made in now.
std::string SpoolFolder();

}  // namespace kvspool
