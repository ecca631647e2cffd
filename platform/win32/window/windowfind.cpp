// Finding top-level windows, registered messages and timed sends.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/base/kernel.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/thread/synch.h"
#include "platform/win32/window/windowtable.h"

namespace {

// Answers window lookups, hands out registered message numbers and runs sends that have a time
// limit. The lookups and the process id setter work on the shared window table under its recursive
// mutex, while the registered names have a list and a mutex of their own. A timed send runs on a
// new thread, and the caller and that thread share one record, so either may finish first.
std::mutex sMessageMutex;
std::vector<std::u16string> sMessages;  // index i is message 0xC000 + i

struct TimedSend {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  LRESULT answer = 0;
};

DWORD RunSend(LPVOID parameter) {
  // The caller may have stopped waiting: the send owns its own record.
  std::unique_ptr<std::shared_ptr<TimedSend>> held(
      static_cast<std::shared_ptr<TimedSend>*>(parameter));
  TimedSend& send = **held;
  // The answer is stored before the thread ends, so a caller that saw the thread finish can read
  // it without a lock.
  send.answer = SendMessageW(send.window, send.message, send.wParam, send.lParam);
  return 0;
}

}  // namespace

HWND FindWindowW(LPCWSTR className, LPCWSTR windowName) {
  if (!className || !*className) return nullptr;
  const std::u16string name = KvWide(className);
  kvwin::WindowTable& t = kvwin::Windows();
  std::lock_guard<std::recursive_mutex> lock(t.fMutex);
  // The order is by creation, so the oldest match wins; windows with a parent are passed over.
  for (HWND handle : t.fOrder) {
    auto it = t.fWindows.find(handle);
    if (it == t.fWindows.end() || it->second->fParent) continue;
    const kvwin::Window& w = *it->second;
    if (!KvNameEquals(w.fClass, name)) continue;
    if (windowName && !KvNameEquals(w.fText, KvWide(windowName))) continue;
    return handle;
  }
  return nullptr;
}

UINT RegisterWindowMessageW(LPCWSTR name) {
  if (!name || !*name) return 0;
  const std::u16string text = KvWide(name);
  std::lock_guard<std::mutex> lock(sMessageMutex);
  for (size_t i = 0; i < sMessages.size(); ++i)
    if (KvNameEquals(sMessages[i], text)) return static_cast<UINT>(0xC000 + i);
  // 0xC000 + 0x4000 is 0x10000, one past the last number. Known names were searched first, so a
  // full list refuses new names only.
  if (sMessages.size() >= 0x4000) return 0;
  sMessages.push_back(text);
  return static_cast<UINT>(0xC000 + sMessages.size() - 1);
}

LRESULT SendMessageTimeoutW(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT /*flags*/,
                            UINT timeout, DWORD_PTR* result) {
  if (!IsWindow(window)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  auto send = std::make_shared<TimedSend>(TimedSend{window, message, wParam, lParam});
  // The thread gets its own reference on the heap: RunSend frees it, or the branch below does when
  // no thread was started.
  auto* handed = new std::shared_ptr<TimedSend>(send);
  HANDLE thread = CreateThread(nullptr, 0, RunSend, handed, 0, nullptr);
  if (!thread) {
    delete handed;
    return 0;
  }
  const DWORD waited = WaitForSingleObject(thread, timeout);
  CloseHandle(thread);
  if (waited != WAIT_OBJECT_0) {
    SetLastError(ERROR_TIMEOUT);
    return 0;
  }
  // Read only after the wait succeeded; after a timeout the thread may still be writing the
  // answer.
  if (result) *result = static_cast<DWORD_PTR>(send->answer);
  return 1;
}

DWORD GetWindowThreadProcessId(HWND window, LPDWORD processId) {
  kvwin::WindowTable& t = kvwin::Windows();
  std::lock_guard<std::recursive_mutex> lock(t.fMutex);
  auto it = t.fWindows.find(window);
  if (it == t.fWindows.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  if (processId) *processId = it->second->fProcessId;
  return it->second->fThreadId;
}

namespace kvwin {

void SetWindowProcessId(HWND window, DWORD processId) {
  WindowTable& t = Windows();
  std::lock_guard<std::recursive_mutex> lock(t.fMutex);
  if (auto it = t.fWindows.find(window); it != t.fWindows.end()) it->second->fProcessId = processId;
}

}  // namespace kvwin
