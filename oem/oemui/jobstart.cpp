// The job start's query and dialogs.
#include "oem/oemui/jobstart.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "oem/oemui/oemmodule.h"
#include "oem/oemui/oemoperations.h"
#include "oem/shared/oemfeatures.h"
#include "oem/shared/oemhelper.h"
#include "platform/spool/jobinfo.h"
#include "platform/spool/winddiui.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/localheap.h"
#include "platform/win32/base/module.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/gdi/printerdc.h"

namespace {

// Held for the whole of JobStoreLibrary, the load included, so two documents starting together
// load the library once and share its handle.
std::mutex gLibraryMutex;
// Null until a load succeeds. A failed load is not remembered, so the next call tries again.
HMODULE gLibrary = nullptr;

// `text` into a field of N characters: at most N - 1 and the terminator.
template <size_t N>
void Put(WCHAR (&field)[N], std::u16string_view text) {
  // Clearing the whole field first supplies the terminator and leaves no stray bytes behind a
  // short text. In a field of 17, a text of 20 keeps its first 16 characters.
  std::memset(field, 0, sizeof field);
  const size_t n = std::min(text.size(), N - 1);
  std::memcpy(field, text.data(), n * sizeof(WCHAR));
}

// A field of the reply, read only within it.
template <size_t N>
std::u16string Field(const WCHAR (&field)[N]) {
  // The reply comes from the rendering plug-in and may lack a terminator, so the scan ends at N -
  // 1 even when no zero is found.
  size_t n = 0;
  while (n < N - 1 && field[n]) ++n;
  return std::u16string(reinterpret_cast<const char16_t*>(field), n);
}

// Null when the library cannot be loaded or lacks the export, so the caller must test the result
// before calling it.
FARPROC Entry(HANDLE printer, const char* name) {
  HMODULE library = JobStoreLibrary(printer);
  return library ? GetProcAddress(library, name) : nullptr;
}

}  // namespace

HMODULE JobStoreLibrary(HANDLE printer) {
  std::lock_guard<std::mutex> lock(gLibraryMutex);
  if (gLibrary) return gLibrary;
  LPWSTR path = nullptr;
  // Nothing is cached on this path, so a printer that yields no path does not spoil a later call
  // with another one.
  if (!OemHelper().DriverDirectoryFile(printer, &path, u"kvjobstore.DLL") || !path) return nullptr;
  {
    // The inner block ends the activation as soon as the load is done, before the path is freed.
    const OemActivation activation(OemSheet::kDocument);
    gLibrary = LoadLibraryW(path);
  }
  LocalFree(path);
  return gLibrary;
}

// Entry points fetched earlier are invalid after this call. The next JobStoreLibrary call loads
// the library afresh.
void ForgetJobStoreLibrary() {
  std::lock_guard<std::mutex> lock(gLibraryMutex);
  if (gLibrary) FreeLibrary(gLibrary);
  gLibrary = nullptr;
}

BOOL JobStartHandler(HANDLE printer, HDC dc, INT, ULONG cbIn, const void* in) {
  // Zeroed because the result of ExtEscape is not looked at: an escape that writes nothing then
  // reads as a reply asking for no dialog.
  JobStorageRecord reply{};
  ExtEscape(dc, ESC_QUERY_JOB_STORAGE, 0, nullptr, static_cast<int>(sizeof reply),
            reinterpret_cast<LPSTR>(&reply));
  DWORD jobId = 0;
  // A missing or short buffer leaves the id at 0, which the later steps take as "no job known".
  if (in && cbIn >= sizeof jobId) std::memcpy(&jobId, in, sizeof jobId);
  RunJobStart(printer, jobId, reply);
  return TRUE;
}

void RunJobStart(HANDLE printer, DWORD jobId, const JobStorageRecord& reply) {
  // A word counts only when it is exactly 1. Values such as 2 or 7 return here, before the library
  // is loaded.
  if (reply.showJobStorageDialog != 1 && reply.showManualDuplex != 1) return;
  if (!printer || !JobStoreLibrary(printer)) return;
  if (reply.showJobStorageDialog == 1) ShowJobStorageDialog(printer, jobId, reply);
  if (reply.showManualDuplex == 1) {
    ManualDuplexDialogRecord part;
    std::memcpy(&part, reinterpret_cast<const BYTE*>(&reply) + kManualDuplexPartOffset,
                sizeof part);
    ManualDuplexStep(printer, jobId, part);
  }
}

void ShowJobStorageDialog(HANDLE printer, DWORD jobId, const JobStorageRecord& reply) {
  JobStorageDialogRecord record{};
  Put(record.userName, Field(reply.userName));
  const OemHelper helper;
  JOB_INFO_2W* job = nullptr;
  if (printer) {
    // Without an id `job` stays null, and the job name then stays empty unless the reply brings a
    // custom one.
    if (jobId) helper.GetJobInfo2(printer, jobId, &job);
    PRINTER_INFO_2W* info = nullptr;
    if (helper.GetPrinterInfo2(printer, nullptr, nullptr, &info) && info) {
      if (info->pPrinterName) Put(record.printerName, KvWide(info->pPrinterName));
      if (info->pPortName) Put(record.portName, KvWide(info->pPortName));
      if (info->pLocation) Put(record.location, KvWide(info->pLocation));
    }
    LocalFree(info);
  }
  if (reply.customJobName == 1) {
    Put(record.jobName, Field(reply.jobName));
  } else if (job) {
    constexpr size_t kEncodings = sizeof kOemEncodingNames / sizeof kOemEncodingNames[0];
    // The index comes from the reply, so one beyond the table gives a null name instead of a read
    // past its end.
    const char* encoding =
        reply.encoding < kEncodings ? kOemEncodingNames[reply.encoding] : nullptr;
    std::u16string title;
    helper.CleanJobTitle(printer, jobId, job->pDocument, &title, encoding);
    Put(record.jobName, title);
  }
  // Freed after the title is made, since pDocument points into this block.
  LocalFree(job);
  Put(record.stringLibrary, helper.StringLibraryPath(printer));
  std::u16string guid;
  if (helper.ReadUserGuid(printer, &guid)) {
    // The braced GUID's 38 characters fill the field exactly.
    const size_t bytes = std::min(guid.size() * 2, sizeof record.userGuid);
    std::memcpy(record.userGuid, guid.data(), bytes);
  }
  Put(record.helpFile, helper.HelpFilePath(printer));
  if (auto show = reinterpret_cast<VJobStorageDialogProc>(Entry(printer, "VJobStorageDialog")))
    show(record);
}

void ManualDuplexStep(HANDLE printer, DWORD jobId, const ManualDuplexDialogRecord& part) {
  // The test for 0 comes first, so the data type is asked only of a real job. A job without an id
  // gets the instructions.
  if (jobId == 0 || !OemHelper().IsRawDatatypeJob(printer, jobId))
    OemHelper().ShowManualDuplexDialog(printer, part, JobStoreLibrary(printer));
}

void OemStartDocPost(COemUI*, HANDLE printer, HDC dc, ULONG cbIn, void* in) {
  JobStartHandler(printer, dc, DOCUMENTEVENT_STARTDOCPOST, cbIn, in);
}
