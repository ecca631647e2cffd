// Process handles and the programs they run.
#include "platform/win32/base/process.h"

#include <map>
#include <memory>
#include <mutex>

#include "platform/win32/base/kernel.h"
#include "platform/win32/base/module.h"
#include "platform/win32/base/wstr.h"

namespace {

// Gives out process handles that carry a program path, and records WinExec command lines without
// running them. OpenProcess takes the path from the calling process's own file or from the
// simulated processes, and stores it in the handle's object, where QueryFullProcessImageNameW
// reads it. One lock guards both the simulated processes and the recorded command lines.
std::mutex sProcessesLock;
std::map<DWORD, std::u16string> sPrograms;  // simulated processes
std::vector<KvWinExecCall> sStarted;        // WinExec's command lines

class ProcessObject : public KvObject {
 public:
  explicit ProcessObject(std::u16string program) : fProgram(std::move(program)) {}
  std::u16string fProgram;
};

std::u16string OwnProgram() {
  WCHAR path[4096] = {};
  const DWORD n = GetModuleFileNameW(nullptr, path, 4096);
  // An answer of 4096 means that the path was cut, so it counts as no path and OpenProcess fails.
  return n > 0 && n < 4096 ? std::u16string(path, n) : std::u16string();
}

}  // namespace

HANDLE OpenProcess(DWORD, BOOL, DWORD processId) {
  std::u16string program;
  if (processId == GetCurrentProcessId()) {
    program = OwnProgram();
  } else {
    std::lock_guard<std::mutex> lock(sProcessesLock);
    if (auto it = sPrograms.find(processId); it != sPrograms.end()) program = it->second;
  }
  if (program.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return KvAddHandle(std::make_shared<ProcessObject>(std::move(program)));
}

BOOL QueryFullProcessImageNameW(HANDLE process, DWORD, LPWSTR name, LPDWORD size) {
  std::shared_ptr<ProcessObject> object = KvFindHandleOf<ProcessObject>(process);
  if (!object || !size) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // The terminator needs room: a path of 10 characters asks for a *size of at least 11. On failure
  // *size stays as it was.
  if (!name || object->fProgram.size() >= *size) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  KvCopyWide(object->fProgram, name, *size);
  *size = static_cast<DWORD>(object->fProgram.size());
  return TRUE;
}

void KvSetProcessImage(DWORD processId, const std::u16string& program) {
  std::lock_guard<std::mutex> lock(sProcessesLock);
  // An empty program is not stored, since OpenProcess takes an empty path to mean that there is no
  // such process.
  if (program.empty())
    sPrograms.erase(processId);
  else
    sPrograms[processId] = program;
}

UINT WinExec(LPCSTR commandLine, UINT show) {
  std::lock_guard<std::mutex> lock(sProcessesLock);
  sStarted.push_back({commandLine ? commandLine : "", show});
  return 33;
}

std::vector<KvWinExecCall> KvWinExecCalls() {
  std::lock_guard<std::mutex> lock(sProcessesLock);
  return sStarted;
}

void KvClearWinExecCalls() {
  std::lock_guard<std::mutex> lock(sProcessesLock);
  sStarted.clear();
}
