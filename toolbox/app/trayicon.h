// The toolbox's icon in the taskbar's notification area: its callback to
// the main window, its tip and its picture, through the shell's
// Shell_NotifyIconA found by name.
#pragma once

#include <cstdint>

#include "platform/win32/window/shellapi.h"

class CTrayIcon {
 public:
  // Zeroed record; the icon's identifier is the tick count now.
  CTrayIcon();
  // Removes the icon and unloads the shell's module when it was loaded.
  ~CTrayIcon();
  CTrayIcon(const CTrayIcon&) = delete;
  CTrayIcon& operator=(const CTrayIcon&) = delete;

  // Loads "shell32.dll" and finds Shell_NotifyIconA: 1, or 0 when either
  // is missing (every later call then does nothing and answers 0).
  int Init(HINSTANCE instance);
  // Each adds the icon when this object has not yet added it, else
  // modifies it; the shell's answer.
  int SetCallback(HWND window, UINT message);
  int SetTip(const char* tip);  // at most 63 characters
  int SetIcon(HICON icon);
  int Remove();
  // After the taskbar started again ("TaskbarCreated"): adds the icon with
  // everything set so far.
  int AddAgain();

  // The common step of the operations above.
  int Notify(HWND window, UINT callbackMessage, UINT identifier, HICON icon, const char* tip,
             UINT flags, DWORD command);

  const NOTIFYICONDATAA& Record() const { return fData; }
  UINT Identifier() const { return fIconId; }
  bool IsAdded() const { return fAdded; }

 private:
  NOTIFYICONDATAA fData{};
  SHELLNOTIFYICONAPROC fNotify = nullptr;
  UINT fIconId;
  HINSTANCE fInstance = nullptr;
  HMODULE fShell = nullptr;
  // Per icon rather than per process: a second icon is added on its own,
  // and one the shell lost is added again.
  bool fAdded = false;
  UINT fShownFlags = 0;
  DWORD fIcon = 0;
};
