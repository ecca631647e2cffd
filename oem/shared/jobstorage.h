// The rendering plug-in's answer to the job-storage query at the start of
// each job (private escape 3900): what the job asks the user-interface
// plug-in to show, 1,140 bytes in this layout.
#pragma once

#include <cstddef>

#include "platform/win32/base/windef.h"

inline constexpr int ESC_QUERY_JOB_STORAGE = 3900;
inline constexpr size_t kJobStorageRecordSize = 1140;
inline constexpr size_t kJobStorageNameChars = 17;  // 16 characters and the terminator

struct JobStorageRecord {
  WCHAR userName[kJobStorageNameChars];  // "UNTITLED" when the device mode has none
  WCHAR jobName[kJobStorageNameChars];   // the custom job name
  DWORD encoding;                        // the printer's text encoding (index)
  DWORD showJobStorageDialog;            // 1: ask once in this job
  DWORD customJobName;                   // 1: the job name is the custom one
  // From here the manual-duplex instructions' part (1,060 bytes): the two
  // paths that the user-interface plug-in writes, then the rendering
  // plug-in's positions, show flag and job state.
  WCHAR stringLibrary[256];
  WCHAR helpFile[256];
  DWORD positions[6];  // three (x, y) pairs
  DWORD showManualDuplex;
  DWORD jobState[2];
};

#define KV_JOBSTORE_AT(field, offset)                        \
  static_assert(offsetof(JobStorageRecord, field) == offset, \
                "JobStorageRecord." #field " at " #offset)
KV_JOBSTORE_AT(userName, 0);
KV_JOBSTORE_AT(jobName, 34);
KV_JOBSTORE_AT(encoding, 68);
KV_JOBSTORE_AT(showJobStorageDialog, 72);
KV_JOBSTORE_AT(customJobName, 76);
KV_JOBSTORE_AT(stringLibrary, 80);
KV_JOBSTORE_AT(positions, 1104);
KV_JOBSTORE_AT(showManualDuplex, 1128);
KV_JOBSTORE_AT(jobState, 1132);
#undef KV_JOBSTORE_AT
static_assert(sizeof(JobStorageRecord) == kJobStorageRecordSize);
inline constexpr size_t kManualDuplexPartOffset = 80;
