// Fuzz target: any bytes as the rendering side's job-storage reply: no
// crash, only the two dialogs are ever shown, and each gets a record of
// its own size whose texts end within their fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "oem/oemui/jobstart.h"
#include "oem/oemui/testitems.h"
#include "platform/outside/kvjobstore.h"

namespace {

HANDLE Printer() {
  static HANDLE printer = [] {
    KvDriverExtra extra;
    extra.fDependentFiles = {u"kvoemui.dll"};
    HANDLE h = OpenOfficePrinter(extra);
    if (!h) std::abort();
    KvInstallJobStore(u"C:\\drivers\\3");
    return h;
  }();
  return printer;
}

// The UTF-16 field of `chars` characters at `offset` holds a terminator.
bool Terminated(const KvJobStoreCall& call, size_t offset, size_t chars) {
  for (size_t i = 0; i < chars; ++i) {
    const size_t at = offset + 2 * i;
    if (at + 1 >= call.fRecord.size()) return false;
    if (call.fRecord[at] == 0 && call.fRecord[at + 1] == 0) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  JobStorageRecord reply{};
  if (size) std::memcpy(&reply, data, size < sizeof reply ? size : sizeof reply);
  RunJobStart(Printer(), 0, reply);
  for (const KvJobStoreCall& call : KvTakeJobStoreCalls()) {
    if (call.fEntry == "VJobStorageDialog") {
      if (call.fRecord.size() != sizeof(JobStorageDialogRecord) ||
          !Terminated(call, offsetof(JobStorageDialogRecord, userName), 17) ||
          !Terminated(call, offsetof(JobStorageDialogRecord, jobName), 17))
        std::abort();
    } else if (call.fEntry == "VDisplayDialog") {
      if (call.fRecord.size() != sizeof(ManualDuplexDialogRecord)) std::abort();
    } else {
      std::abort();
    }
  }
  return 0;
}
