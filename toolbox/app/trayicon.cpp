// The tray icon's notifications.
#include "toolbox/app/trayicon.h"

#include <cstring>

#include "platform/win32/base/kernel.h"
#include "platform/win32/base/module.h"

CTrayIcon::CTrayIcon() : fIconId(GetTickCount()) {}

// The icon is removed while the shell module is still loaded, because fNotify points into it.
CTrayIcon::~CTrayIcon() {
  if (!fShell) return;
  if (fNotify) Remove();
  FreeLibrary(fShell);
}

int CTrayIcon::Init(HINSTANCE instance) {
  // A repeated Init keeps the module it has, so the single FreeLibrary in the destructor balances
  // the load.
  if (!fShell) fShell = LoadLibraryExA("shell32.dll", nullptr, 0);
  if (!fShell) return 0;
  fNotify = reinterpret_cast<SHELLNOTIFYICONAPROC>(GetProcAddress(fShell, "Shell_NotifyIconA"));
  std::memset(fData.szTip, 0, sizeof fData.szTip);
  fInstance = instance;
  return fNotify ? 1 : 0;
}

int CTrayIcon::SetCallback(HWND window, UINT message) {
  return Notify(window, message, fIconId, nullptr, nullptr, NIF_MESSAGE, NIM_ADD);
}

int CTrayIcon::SetTip(const char* tip) {
  // A null tip becomes an empty string, since Notify takes null to mean that the old tip stays.
  return Notify(nullptr, 0, fIconId, KvULongToHandle<HICON>(fIcon), tip ? tip : "", NIF_TIP,
                NIM_ADD);
}

int CTrayIcon::SetIcon(HICON icon) {
  return Notify(nullptr, 0, fIconId, icon, nullptr, NIF_ICON, NIM_ADD);
}

int CTrayIcon::Remove() {
  return Notify(nullptr, 0, fIconId, nullptr, nullptr, NIF_ICON, NIM_DELETE);
}

int CTrayIcon::AddAgain() {
  if (!fShownFlags) return 0;
  // Clearing the flag keeps NIM_ADD from being turned into NIM_MODIFY for an icon the new taskbar
  // does not know.
  fAdded = false;
  return Notify(nullptr, 0, fIconId, KvULongToHandle<HICON>(fIcon), nullptr, fShownFlags, NIM_ADD);
}

// A null or zero window, message, identifier or tip leaves the record's earlier value, which is
// how AddAgain can send them all again.
int CTrayIcon::Notify(HWND window, UINT callbackMessage, UINT identifier, HICON icon,
                      const char* tip, UINT flags, DWORD command) {
  if (!fShell || !fNotify) return 0;
  if (command == NIM_ADD && fAdded) command = NIM_MODIFY;
  fData.cbSize = kNotifyIconDataSize;
  if (window) fData.hWnd = KvHandleToULong(window);
  if (callbackMessage) fData.uCallbackMessage = callbackMessage;
  if (identifier) fData.uID = identifier;
  fData.uFlags = flags;
  fData.hIcon = KvHandleToULong(icon);
  if (tip) {
    std::strncpy(fData.szTip, tip, sizeof fData.szTip - 1);
    fData.szTip[sizeof fData.szTip - 1] = 0;
  }
  const BOOL result = fNotify(command, &fData);
  if (command == NIM_DELETE) {
    if (result) fAdded = false;
    // With no flags remembered, AddAgain does nothing after a removal.
    fShownFlags = 0;
  } else if (result) {
    fAdded = true;
    fShownFlags |= flags & (NIF_MESSAGE | NIF_TIP | NIF_ICON);
    // Kept apart because fData.hIcon is overwritten by each call, with null from SetCallback.
    if (flags & NIF_ICON) fIcon = fData.hIcon;
  }
  return result;
}
