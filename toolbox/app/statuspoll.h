// The toolbox's clock: the polling thread that works on the current
// printer's status object every half second, and the date-code thread that
// records the printer's serial number and date code in the BODInfo list.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/win32/window/winuser.h"

class CPrinterStatus;

// What the polling thread shares with the application: its flags, its
// semaphore and the operations it runs under it.
struct StatusPollContext {
  std::atomic<bool> fClosing{false};
  std::atomic<bool> fDevicesChanged{false};
  std::atomic<bool> fStatusStarted{false};
  std::atomic<bool> fReconnect{false};
  std::atomic<bool> fKeepAlive{false};
  bool fWindows9x = false;
  uint16_t fEnableBidi = 1;     // "Enable Bi-di"
  uint32_t fTimeOut = 60000;    // "Time Out", in milliseconds
  HANDLE fSemaphore = nullptr;  // the application semaphore (count 1); null: none
  HWND fMainWindow = nullptr;
  HWND fStatusPage = nullptr;  // the status page's window, when it exists
  // The current printer's status object under the semaphore; null for none.
  std::function<CPrinterStatus*()> fCurrentStatus;
  std::function<void()> fRefreshPrinters;
  std::function<void()> fStartStatus;
  // Starts the date-code thread; by default BodInfoThread on a thread of
  // its own.
  std::function<void()> fStartBodInfo;
  // The tick of the last activity (jobs or an event) for the keep-alive.
  std::atomic<uint32_t> fActivityTick{0};
};

// One pass of the polling thread, after its sleep.
void StatusPollPass(StatusPollContext& context);
// The thread: a pass every 500 ms until the closing flag is set; answers 1.
DWORD StatusPollThread(LPVOID context);
// Records the current printer's date code when its queue holds no job:
// 1 after recording, else 0.
DWORD BodInfoThread(LPVOID context);

// Five digits "%02d%03d": the year since 1990, then (month - 1) * 30 plus
// the day of the month, at most 30.
std::string DateCode(int year, int month, int day);

// The BODInfo list's key, under HKEY_LOCAL_MACHINE, or HKEY_CURRENT_USER
// where the machine's keys cannot be written.
inline constexpr char16_t kBodInfoKey[] = u"Software\\Kelvane\\KV Printers\\KVCB Toolbox\\BODInfo";
// Writes "<serial>~<date code>" into the list unless it is there already: 1
// when written or found. The printer's date text (month/day/two-digit year,
// from the information page) is used when its date queries fail.
int RecordDateCode(CPrinterStatus* status, const std::string& dateText = std::string());
// The list as the message box shows it (string 1613 without entries).
std::string DateCodesText();
// The message box over `owner` with caption string 1614.
void ShowDateCodes(HWND owner);
