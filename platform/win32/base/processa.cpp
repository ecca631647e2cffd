// Programs started in the ANSI form, as recorded starts and test handlers.
#include "platform/win32/base/processa.h"

#include <strings.h>

#include <map>
#include <memory>
#include <mutex>

#include "platform/win32/ansi/ansicodec.h"
#include "platform/win32/thread/clock.h"
#include "platform/win32/window/winuser.h"

namespace {

// Simulates starting a program by running a registered handler on the calling thread, so the
// process has already ended when CreateProcessA returns. The start is recorded first, even if no
// handler is found; the handler's exit code then goes into the objects behind the process and
// thread handles. WaitForInputIdle and GetExitCodeProcess work on those objects. Handlers,
// recorded starts and the id counter share one mutex.
struct CaseLess {
  bool operator()(const std::string& a, const std::string& b) const {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
  }
};

struct Programs {
  std::mutex fMutex;
  std::map<std::string, KvProgramHandler, CaseLess> fHandlers;
  std::vector<KvProcessStart> fStarts;
  DWORD fNextId = 4000;
};

Programs& ThePrograms() {
  static Programs* programs = new Programs();
  return *programs;
}

class EndedProcess : public KvWaitable {
 public:
  explicit EndedProcess(DWORD code) : fCode(code) {}
  // Ready from the start, since the object is made only after the handler has returned.
  bool IsReadyLocked() const override { return true; }
  const DWORD fCode;
};

// For "a b" /x the closing quote is at index 4, so the 3 characters between the quotes are taken.
// Without a closing quote the rest of the line is taken. A leading blank gives an empty program,
// which CreateProcessA refuses.
std::string FirstItem(const std::string& line) {
  if (!line.empty() && line[0] == '"') {
    const size_t end = line.find('"', 1);
    return line.substr(1, end == std::string::npos ? std::string::npos : end - 1);
  }
  return line.substr(0, line.find(' '));
}

}  // namespace

BOOL CreateProcessA(LPCSTR application, LPSTR commandLine, void*, void*, BOOL, DWORD, void*, LPCSTR,
                    STARTUPINFOA* startup, PROCESS_INFORMATION* information) {
  const std::string line = commandLine ? commandLine : "";
  const std::string program = application ? std::string(application) : FirstItem(line);
  const UINT show =
      startup && (startup->dwFlags & STARTF_USESHOWWINDOW) ? startup->wShowWindow : 10;
  Programs& p = ThePrograms();
  KvProgramHandler handler;
  DWORD id;
  {
    std::lock_guard<std::mutex> lock(p.fMutex);
    p.fStarts.push_back({program, line, show});
    auto it = p.fHandlers.find(program);
    // Copied under the lock and called after its release, so a handler may itself start or
    // register programs without a deadlock.
    if (it != p.fHandlers.end()) handler = it->second;
    // The first start gets 4004 and its thread 4005; the step of 4 keeps later process ids clear
    // of thread ids.
    id = p.fNextId += 4;
  }
  if (program.empty() || !handler) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  const DWORD code = handler(line);
  if (information) {
    information->hProcess = KvAddHandle(std::make_shared<EndedProcess>(code));
    information->hThread = KvAddHandle(std::make_shared<EndedProcess>(code));
    information->dwProcessId = id;
    information->dwThreadId = id + 1;
  }
  return TRUE;
}

DWORD WaitForInputIdle(HANDLE process, DWORD) {
  return KvFindHandleOf<EndedProcess>(process) ? 0 : WAIT_FAILED;
}

BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode) {
  auto ended = KvFindHandleOf<EndedProcess>(process);
  if (!ended || !exitCode) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *exitCode = ended->fCode;
  return TRUE;
}

HWND FindWindowA(LPCSTR className, LPCSTR windowName) {
  if (!className) return nullptr;
  const std::u16string wideClass = KvAnsiToWide(className);
  const std::u16string wideName = windowName ? KvAnsiToWide(windowName) : std::u16string();
  // A null window name is passed on as null and not as an empty string, because FindWindowW
  // matches any title for null.
  return FindWindowW(reinterpret_cast<LPCWSTR>(wideClass.c_str()),
                     windowName ? reinterpret_cast<LPCWSTR>(wideName.c_str()) : nullptr);
}

void KvRegisterProgram(const std::string& program, KvProgramHandler handler) {
  Programs& p = ThePrograms();
  std::lock_guard<std::mutex> lock(p.fMutex);
  if (handler)
    p.fHandlers[program] = std::move(handler);
  else
    p.fHandlers.erase(program);
}

std::vector<KvProcessStart> KvProcessStarts() {
  Programs& p = ThePrograms();
  std::lock_guard<std::mutex> lock(p.fMutex);
  return p.fStarts;
}

void KvClearProcessStarts() {
  Programs& p = ThePrograms();
  std::lock_guard<std::mutex> lock(p.fMutex);
  p.fStarts.clear();
}
