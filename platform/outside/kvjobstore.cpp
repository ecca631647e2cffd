// The outside dialog library's stand-in: it logs what it is asked to show.
#include "platform/outside/kvjobstore.h"

#include <cstring>
#include <mutex>

#include "platform/win32/base/module.h"
#include "platform/win32/base/wstr.h"

namespace {

// Registers a module whose two dialog entries copy the bytes of each record into one log and
// answer 1. Keep fills that log and KvTakeJobStoreCalls empties it, both under gMutex.
// Installation and removal derive the module's path from the directory, so they must be given the
// same one.
std::mutex gMutex;
std::vector<KvJobStoreCall>& Calls() {
  // Allocated and not freed, so the log is still usable while other statics are destroyed.
  static auto* calls = new std::vector<KvJobStoreCall>();
  return *calls;
}

template <class Record>
void Keep(const char* entry, const Record& record) {
  const auto* bytes = reinterpret_cast<const BYTE*>(&record);
  std::lock_guard<std::mutex> lock(gMutex);
  Calls().push_back({entry, std::vector<BYTE>(bytes, bytes + sizeof record)});
}

int JobStorageDialog(JobStorageDialogRecord record) {
  Keep("VJobStorageDialog", record);
  return 1;
}

int DisplayDialog(ManualDuplexDialogRecord record) {
  Keep("VDisplayDialog", record);
  return 1;
}

std::u16string PathIn(const std::u16string& directory) {
  return directory + u"\\" + KvFromUtf8(kJobStoreLibraryName);
}

}  // namespace

void KvInstallJobStore(const std::u16string& driverDirectory) {
  // Drops calls left from earlier use, so the log starts empty.
  KvTakeJobStoreCalls();
  KvRegisterModule(PathIn(driverDirectory),
                   {{"VJobStorageDialog", reinterpret_cast<FARPROC>(&JobStorageDialog)},
                    {"VDisplayDialog", reinterpret_cast<FARPROC>(&DisplayDialog)}});
}

void KvRemoveJobStore(const std::u16string& driverDirectory) {
  KvUnregisterModule(PathIn(driverDirectory));
}

std::vector<KvJobStoreCall> KvTakeJobStoreCalls() {
  std::lock_guard<std::mutex> lock(gMutex);
  std::vector<KvJobStoreCall> taken;
  taken.swap(Calls());
  return taken;
}
