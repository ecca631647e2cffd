// The outside dialog library "kvjobstore.DLL": the job-storage dialog and
// the manual-duplex instructions, each given its record by value. The
// stand-in shows nothing: it logs the records it gets. It is there only
// once a test or a host installs it into a driver directory.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/win32/base/windef.h"

inline constexpr char kJobStoreLibraryName[] = "kvjobstore.DLL";

// Every text is UTF-16 and terminated; the record starts zeroed.
struct JobStorageDialogRecord {
  WCHAR userName[17];
  WCHAR jobName[17];
  WCHAR printerName[256];
  WCHAR portName[256];
  WCHAR location[256];
  BYTE userGuid[76];  // the per-user GUID text
  WCHAR stringLibrary[256];
  WCHAR helpFile[256];
};
static_assert(offsetof(JobStorageDialogRecord, printerName) == 68);
static_assert(offsetof(JobStorageDialogRecord, portName) == 580);
static_assert(offsetof(JobStorageDialogRecord, location) == 1092);
static_assert(offsetof(JobStorageDialogRecord, userGuid) == 1604);
static_assert(offsetof(JobStorageDialogRecord, stringLibrary) == 1680);
static_assert(offsetof(JobStorageDialogRecord, helpFile) == 2192);
static_assert(sizeof(JobStorageDialogRecord) == 2704);

struct ManualDuplexDialogRecord {
  WCHAR stringLibrary[256];
  WCHAR helpFile[256];
  DWORD positions[6];
  DWORD show;
  DWORD jobState[2];
};
static_assert(offsetof(ManualDuplexDialogRecord, positions) == 1024);
static_assert(offsetof(ManualDuplexDialogRecord, show) == 1048);
static_assert(sizeof(ManualDuplexDialogRecord) == 1060);

using VJobStorageDialogProc = int (*)(JobStorageDialogRecord record);
using VDisplayDialogProc = int (*)(ManualDuplexDialogRecord record);

// One call the library got: "VJobStorageDialog" or "VDisplayDialog", with
// the record's bytes.
struct KvJobStoreCall {
  std::string fEntry;
  std::vector<BYTE> fRecord;
};

void KvInstallJobStore(const std::u16string& driverDirectory);
void KvRemoveJobStore(const std::u16string& driverDirectory);
// The calls since the last take (or the installation).
std::vector<KvJobStoreCall> KvTakeJobStoreCalls();
