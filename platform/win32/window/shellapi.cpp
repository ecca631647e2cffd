// The notification area, the shell module and icons.
#include "platform/win32/window/shellapi.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/win32/base/module.h"
#include "platform/win32/resource/findresource.h"
#include "platform/win32/resource/resource.h"
#include "platform/win32/system/codepage.h"

namespace {

// Keeps the notification area and the loaded icons in one process-wide record behind a single
// mutex. A Shell_NotifyIconA call changes the icon list if its record fits and is logged with its
// result either way, so tests can compare what was asked with what is shown. Icon handles are
// numbers issued on first load and mapped back to their module and resource number. Installing the
// shell module empties the log and the area but keeps issued handles; a taskbar restart empties
// the area alone and then tells the top-level windows.
constexpr char16_t kShellModule[] = u"shell32.dll";

struct Tray {
  std::mutex fMutex;
  std::vector<kvwin::TrayNotification> fCalls;
  std::vector<NOTIFYICONDATAA> fIcons;
  // Module and resource number to handle, so a second load finds the first handle; the next two
  // maps lead back from it.
  std::map<std::pair<HINSTANCE, WORD>, DWORD> fLoaded;
  std::map<DWORD, WORD> fNumbers;
  std::map<DWORD, HINSTANCE> fModules;
  DWORD fNextIcon = 0x30000;
};

Tray& T() {
  static Tray tray;
  return tray;
}

// Window and uID together identify an icon. The caller holds the lock, and the iterator lasts
// until fIcons changes.
std::vector<NOTIFYICONDATAA>::iterator FindIcon(Tray& t, const NOTIFYICONDATAA& d) {
  return std::find_if(t.fIcons.begin(), t.fIcons.end(),
                      [&](const NOTIFYICONDATAA& i) { return i.hWnd == d.hWnd && i.uID == d.uID; });
}

void Apply(NOTIFYICONDATAA& icon, const NOTIFYICONDATAA& d) {
  if (d.uFlags & NIF_MESSAGE) icon.uCallbackMessage = d.uCallbackMessage;
  if (d.uFlags & NIF_ICON) icon.hIcon = d.hIcon;
  if (d.uFlags & NIF_TIP) {
    std::memcpy(icon.szTip, d.szTip, sizeof icon.szTip);
    // A tip may fill all 64 bytes without a terminator; this keeps at most 63.
    icon.szTip[sizeof icon.szTip - 1] = 0;
  }
  // Flags add up: NIF_ICON (0x2) at the add and NIF_TIP (0x4) in a later modify leave 0x6.
  icon.uFlags |= d.uFlags;
}

}  // namespace

BOOL Shell_NotifyIconA(DWORD message, NOTIFYICONDATAA* data) {
  Tray& t = T();
  std::lock_guard lock(t.fMutex);
  kvwin::TrayNotification call;
  call.fMessage = message;
  // A null record is logged too, as zeros with a FALSE result.
  if (data) call.fData = *data;
  BOOL ok = FALSE;
  if (data && data->cbSize == kNotifyIconDataSize) {
    auto it = FindIcon(t, *data);
    const bool shown = it != t.fIcons.end();
    if (message == NIM_ADD && !shown) {
      NOTIFYICONDATAA icon{};
      icon.cbSize = kNotifyIconDataSize;
      icon.hWnd = data->hWnd;
      icon.uID = data->uID;
      Apply(icon, *data);
      t.fIcons.push_back(icon);
      ok = TRUE;
    } else if (message == NIM_MODIFY && shown) {
      Apply(*it, *data);
      ok = TRUE;
    } else if (message == NIM_DELETE && shown) {
      t.fIcons.erase(it);
      ok = TRUE;
    }
  }
  call.fResult = ok;
  t.fCalls.push_back(call);
  return ok;
}

HMODULE LoadLibraryExA(LPCSTR name, HANDLE file, DWORD flags) {
  if (!name) return nullptr;
  const std::u16string wide = KvFromCodePage(CP_ACP, name);
  return LoadLibraryExW(wide.c_str(), file, flags);
}

HICON LoadIconA(HINSTANCE instance, LPCSTR name) {
  const auto number = static_cast<WORD>(reinterpret_cast<uintptr_t>(name));
  // A bit above the low 16 means a pointer to a text, and icons load by number alone.
  if (reinterpret_cast<uintptr_t>(name) >> 16 ||
      !FindResourceA(instance, name, MAKEINTRESOURCEA(kRtGroupIcon)))
    return nullptr;
  Tray& t = T();
  std::lock_guard lock(t.fMutex);
  // An existing entry is left as it is, so the next number is used up just when `added` is true.
  auto [it, added] = t.fLoaded.try_emplace({instance, number}, t.fNextIcon);
  if (added) {
    t.fNumbers[t.fNextIcon] = number;
    t.fModules[t.fNextIcon] = instance;
    ++t.fNextIcon;
  }
  return KvULongToHandle<HICON>(it->second);
}

HICON LoadIconW(HINSTANCE instance, LPCWSTR name) {
  if (!IS_INTRESOURCE(name)) return nullptr;
  return LoadIconA(instance, reinterpret_cast<LPCSTR>(name));
}

// Looks the handle up and releases nothing, so the icon stays usable afterwards.
BOOL DestroyIcon(HICON icon) { return kvwin::IconNumber(icon) != 0; }

namespace kvwin {

bool IconSource(HICON icon, HINSTANCE* module, WORD* number) {
  Tray& t = T();
  std::lock_guard lock(t.fMutex);
  const DWORD handle = KvHandleToULong(icon);
  auto it = t.fNumbers.find(handle);
  if (it == t.fNumbers.end()) return false;
  *number = it->second;
  *module = t.fModules[handle];
  return true;
}

void InstallShell32Module() {
  KvRegisterModule(kShellModule,
                   {{"Shell_NotifyIconA", reinterpret_cast<FARPROC>(&Shell_NotifyIconA)}});
  Tray& t = T();
  std::lock_guard lock(t.fMutex);
  t.fCalls.clear();
  t.fIcons.clear();
}

void RemoveShell32Module() { KvUnregisterModule(kShellModule); }

std::vector<TrayNotification> TrayNotifications() {
  Tray& t = T();
  std::lock_guard lock(t.fMutex);
  return t.fCalls;
}

void ClearTrayNotifications() {
  Tray& t = T();
  std::lock_guard lock(t.fMutex);
  t.fCalls.clear();
}

std::vector<NOTIFYICONDATAA> TrayIcons() {
  Tray& t = T();
  std::lock_guard lock(t.fMutex);
  return t.fIcons;
}

void RestartTaskbar() {
  {
    Tray& t = T();
    std::lock_guard lock(t.fMutex);
    t.fIcons.clear();
  }
  // Sent after the lock is released: a window may answer by adding its icon again, and
  // Shell_NotifyIconA takes the same mutex.
  const UINT created = RegisterWindowMessageW(u"TaskbarCreated");
  for (HWND window : TopLevelWindows()) SendMessageW(window, created, 0, 0);
}

WORD IconNumber(HICON icon) {
  Tray& t = T();
  std::lock_guard lock(t.fMutex);
  auto it = t.fNumbers.find(KvHandleToULong(icon));
  return it == t.fNumbers.end() ? 0 : it->second;
}

}  // namespace kvwin
