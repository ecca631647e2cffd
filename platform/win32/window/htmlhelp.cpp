// HTML Help of the stand-in layer.
#include "platform/win32/window/htmlhelp.h"

#include <atomic>
#include <mutex>

namespace {

// Simulates the help viewer: a call may open or destroy help windows, is then recorded, and last
// is shown to a hook if a window opened. One mutex guards the records and the hook, while the
// installed flag is atomic and is read without it.
std::mutex& Mutex() {
  static std::mutex m;
  return m;
}

std::vector<kvwin::HtmlHelpRecord>& Records() {
  static std::vector<kvwin::HtmlHelpRecord> records;
  return records;
}

kvwin::HtmlHelpHook& Hook() {
  static kvwin::HtmlHelpHook hook;
  return hook;
}

// Whether the help viewer is installed: without it no topic opens.
std::atomic<bool> gViewerInstalled{true};

}  // namespace

HWND HtmlHelpA(HWND caller, LPCSTR file, UINT command, DWORD_PTR data) {
  HWND window = nullptr;
  if (command == HH_CLOSE_ALL) {
    for (HWND w : kvwin::TopLevelWindows())
      if (kvwin::WindowClass(w) == u"HH Parent") DestroyWindow(w);
  } else if ((command == HH_DISPLAY_TOPIC || command == HH_HELP_CONTEXT) &&
             gViewerInstalled.load()) {
    std::u16string title;
    // The cast to unsigned char keeps high bytes from being sign-extended: 0xE9 becomes U+00E9,
    // not U+FFE9.
    for (const char* p = file; p && *p; ++p) title.push_back(static_cast<unsigned char>(*p));
    window = CreateWindowExW(0, u"HH Parent", title.c_str(), WS_POPUP | WS_VISIBLE, 0, 0, 0, 0,
                             nullptr, 0, nullptr, nullptr);
  }
  // The hook is copied under the lock and called after its release, because the mutex is not
  // recursive and a hook may ask for the records.
  kvwin::HtmlHelpHook hook;
  {
    std::lock_guard<std::mutex> lock(Mutex());
    Records().push_back({caller, file ? file : "", command, data, window});
    hook = Hook();
  }
  if (window && hook) hook(window, file ? file : "");
  return window;
}

namespace kvwin {

const std::vector<HtmlHelpRecord>& HtmlHelpRecords() {
  // The reference stays usable without the lock, but the next call on the same thread overwrites
  // what it shows.
  static thread_local std::vector<HtmlHelpRecord> copy;
  std::lock_guard<std::mutex> lock(Mutex());
  copy = Records();
  return copy;
}

void SetHtmlHelpHook(HtmlHelpHook hook) {
  std::lock_guard<std::mutex> lock(Mutex());
  Hook() = std::move(hook);
}

void ResetHtmlHelp() {
  std::lock_guard<std::mutex> lock(Mutex());
  Records().clear();
  gViewerInstalled = true;
}

void SetHtmlHelpViewerInstalled(bool installed) { gViewerInstalled = installed; }

}  // namespace kvwin
