// The shell's notification area of the stand-in layer: "shell32.dll" with
// its Shell_NotifyIconA found by name, the icons it shows, and the
// taskbar's restart that the "TaskbarCreated" message announces; icons
// loaded from a module's resources.
//
// The notification record crosses to the shell in its 88-byte form:
//   cbSize u32 | hWnd u32 | uID u32 | uFlags u32 | uCallbackMessage u32
//   | hIcon u32 | szTip char[64]
// handles in their 32 significant bits, as the system passes them between
// processes of either width.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/window/winuser.h"

struct HICON__;
using HICON = HICON__*;

struct NOTIFYICONDATAA {
  DWORD cbSize;
  DWORD hWnd;
  UINT uID;
  UINT uFlags;
  UINT uCallbackMessage;
  DWORD hIcon;
  CHAR szTip[64];
};
static_assert(sizeof(NOTIFYICONDATAA) == 88);
inline constexpr DWORD kNotifyIconDataSize = 88;

inline DWORD KvHandleToULong(const void* handle) {
  return static_cast<DWORD>(reinterpret_cast<uintptr_t>(handle));
}
template <typename Handle>
Handle KvULongToHandle(DWORD value) {
  return reinterpret_cast<Handle>(static_cast<uintptr_t>(value));
}

inline constexpr DWORD NIM_ADD = 0;
inline constexpr DWORD NIM_MODIFY = 1;
inline constexpr DWORD NIM_DELETE = 2;
inline constexpr UINT NIF_MESSAGE = 0x1;
inline constexpr UINT NIF_ICON = 0x2;
inline constexpr UINT NIF_TIP = 0x4;

using SHELLNOTIFYICONAPROC = BOOL (*)(DWORD message, NOTIFYICONDATAA* data);
// Adding an icon (window, identifier) that is shown already fails, as do
// modifying and deleting one that is not; FALSE for a record of another size.
BOOL Shell_NotifyIconA(DWORD message, NOTIFYICONDATAA* data);

HMODULE LoadLibraryExA(LPCSTR name, HANDLE file, DWORD flags);
// An icon by number from the module's icon groups (type 14); the same
// handle for every load of one icon; null when the module has none.
HICON LoadIconA(HINSTANCE instance, LPCSTR name);
HICON LoadIconW(HINSTANCE instance, LPCWSTR name);
// Loaded icons live as long as their module; destroying one keeps it.
BOOL DestroyIcon(HICON icon);
inline constexpr WORD kRtGroupIcon = 14;

namespace kvwin {

// Enters "shell32.dll" among the machine's modules (and empties the area);
// a test of a system without it removes it.
void InstallShell32Module();
void RemoveShell32Module();

struct TrayNotification {
  DWORD fMessage = 0;
  NOTIFYICONDATAA fData{};
  BOOL fResult = FALSE;
};
// Every Shell_NotifyIconA call since the last install or clear.
std::vector<TrayNotification> TrayNotifications();
void ClearTrayNotifications();
// The icons in the area now, each as its last record.
std::vector<NOTIFYICONDATAA> TrayIcons();
// The taskbar starts again: the area is empty and every top-level window
// is sent the "TaskbarCreated" message.
void RestartTaskbar();
// The resource number of a loaded icon, 0 for none.
WORD IconNumber(HICON icon);
// The module and resource number a loaded icon comes from; false for none.
bool IconSource(HICON icon, HINSTANCE* module, WORD* number);

}  // namespace kvwin
