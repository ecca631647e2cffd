// The start of each document: the rendering plug-in is asked through
// escape 3900 whether the job wants the job-storage dialog or the manual
// duplex instructions, which the outside dialog library then shows.
#pragma once

#include "oem/shared/jobstorage.h"
#include "platform/outside/kvjobstore.h"
#include "platform/win32/base/windef.h"

struct HDC__;
using HDC = HDC__*;

// DOCUMENTEVENT_STARTDOCPOST; `in` holds the job id (cbIn bytes). Always
// TRUE: the document starts whatever can be shown.
BOOL JobStartHandler(HANDLE printer, HDC dc, INT escape, ULONG cbIn, const void* in);
// What the handler does with the rendering plug-in's reply (zeroed where
// the escape wrote nothing).
void RunJobStart(HANDLE printer, DWORD jobId, const JobStorageRecord& reply);
// The job-storage dialog from the reply's first 80 bytes.
void ShowJobStorageDialog(HANDLE printer, DWORD jobId, const JobStorageRecord& reply);
// The instructions for a job that is not raw, from the reply's last 1,060
// bytes.
void ManualDuplexStep(HANDLE printer, DWORD jobId, const ManualDuplexDialogRecord& part);
// The dialog library, loaded once by its full path in the driver's
// directory; null when it cannot be (never by its bare name).
HMODULE JobStoreLibrary(HANDLE printer);
// For tests: the library is loaded again on the next job.
void ForgetJobStoreLibrary();
