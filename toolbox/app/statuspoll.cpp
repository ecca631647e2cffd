// The polling thread's passes over the current printer's status object,
// and the BODInfo list of serial numbers and date codes.
#include "toolbox/app/statuspoll.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "platform/win32/ansi/ansicodec.h"
#include "platform/win32/base/kernel.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/resource/loadstring.h"
#include "platform/win32/thread/synch.h"
#include "platform/win32/window/commctrl.h"
#include "platform/win32/window/messagebox.h"
#include "platform/win32/window/windowansi.h"
#include "toolbox/app/deviceid.h"
#include "toolbox/app/printerstatus.h"
#include "toolbox/app/toolboxapp.h"
#include "toolbox/bus/bus.h"

namespace {

// The periods below are counted in these passes, not in milliseconds.
constexpr DWORD kPassMs = 500;
constexpr DWORD kRefreshWaitMs = 5000;
constexpr DWORD kPassWaitMs = 200;
constexpr uint32_t kTrapFailuresForFullStatus = 10;

constexpr int kControlRefresh = 4;
constexpr int kControlStatusText = 956;
constexpr UINT kStringConnecting = 1808;

// The number of passes from one run of each job to the next; at 500 ms a pass, 2 is a second and
// 600 is five minutes.
struct Periods {
  uint32_t fTrapPoll, fJobs, fFullStatus, fDisplay;
};
// A local port has its traps polled on each pass, its jobs every second and its full status every
// 5 seconds; for other ports these are 10 seconds, 10 seconds and 5 minutes.
constexpr Periods kLocalPeriods{1, 2, 10, 2};
constexpr Periods kOtherPeriods{20, 20, 600, 2};

// Counts one pass: true on the passes where the counter comes back to 0.
bool Tick(uint32_t& counter, uint32_t period) {
  // With period 2 a counter at 0 goes to 1 (false), then reaches 2 and returns to 0 (true); with
  // period 1 the answer is true each time.
  if (++counter >= period) counter = 0;
  return counter == 0;
}

// Non-zero lets PollStatus poll for traps. The application's table, looked up by ticket, decides;
// the status object's own result is used when there is no application instance.
int TrapState(const CPrinterStatus& status) {
  CToolboxApp* app = CToolboxApp::Instance();
  return app ? app->GetTrapState(status.GetTicket()) : status.GetTrapResult();
}

void SetReadyText(CPrinterStatus& status) {
  char ready[512];
  status.GetReadyText(ready, sizeof ready);
  if (CStatusView* view = status.GetView()) view->SetStatusText(ready);
}

void Reconnect(StatusPollContext& context, CPrinterStatus& status) {
  // The refresh control stays disabled while the connection is dropped and made again. Without a
  // status page there is nothing to disable or label, but the reconnect still runs.
  HWND refresh = context.fStatusPage ? GetDlgItem(context.fStatusPage, kControlRefresh) : nullptr;
  if (refresh) EnableWindow(refresh, FALSE);
  if (context.fStatusPage)
    SetDlgItemTextA(context.fStatusPage, kControlStatusText,
                    ToolboxString(kStringConnecting).c_str());
  status.Disconnect();
  status.Connect();
  if (refresh) EnableWindow(refresh, TRUE);
  context.fReconnect = false;
}

// Called with the semaphore held, for a status object that has a ticket and a port other than
// FILE. The trap poll comes before the full status so that its tenth failure can ask for one in
// the same pass, and the display comes after both.
void PollStatus(StatusPollContext& context, CPrinterStatus& status) {
  const Periods& periods = status.IsLocalPort() ? kLocalPeriods : kOtherPeriods;
  CPrinterStatus::PollCounters& c = status.Counters();
  const bool trapDue = Tick(c.fTrapPoll, periods.fTrapPoll);
  bool fullDue = Tick(c.fFullStatus, periods.fFullStatus);
  const bool jobsDue = Tick(c.fJobs, periods.fJobs);
  const bool displayDue = Tick(c.fDisplay, periods.fDisplay);
  // The counters have already moved, so a pass cut short here still counts towards the periods.
  if (context.fDevicesChanged) return;

  if (context.fReconnect) Reconnect(context, status);
  if (trapDue && TrapState(status)) {
    Bus* bus = Bus::Instance();
    if (bus && bus->PollForTraps(status.GetTicket()) == 1) {
      // One good poll ends the run, so the threshold counts failures in a row.
      status.TrapFailures() = 0;
    } else if (++status.TrapFailures() == kTrapFailuresForFullStatus) {
      // The test is for equality: the tenth failure in a row forces a full status, the eleventh
      // does not. On a non-local port that is 10 polls of 20 passes, so pass 200 instead of pass
      // 600. Clearing the counter puts the next regular full status a whole period after this one.
      c.fFullStatus = 0;
      fullDue = true;
    }
  }
  if (jobsDue) status.UpdateJobState();
  if (fullDue) {
    status.DecodeDeviceStatus();
    // The decode runs even while an event is shown; the refresh is held back then.
    if (!status.IsEventShown() && !status.IsPowerMode2()) status.RefreshFullStatus();
  }
  if (displayDue) {
    if (status.IsEventShown()) {
      if (CStatusView* view = status.GetView()) view->SetStatusText(status.GetEventText());
      status.AnimateTrayIcon(true, false);
    } else {
      status.AnimateTrayIcon(false, !status.HasJobs());
      SetReadyText(status);
    }
  }
  status.DropIdleConnection();
  // Jobs or a shown event restart the idle time that StatusPollPass compares with the time-out.
  if (context.fKeepAlive && (status.HasJobs() || status.IsEventShown()))
    context.fActivityTick = GetTickCount();
}

// True obliges the caller to call Release; a null semaphore counts as taken at once. A time-out or
// failed wait answers false, and then nothing may be released.
bool Wait(HANDLE semaphore, DWORD ms) {
  return !semaphore || WaitForSingleObject(semaphore, ms) == WAIT_OBJECT_0;
}
void Release(HANDLE semaphore) {
  if (semaphore) ReleaseSemaphore(semaphore, 1, nullptr);
}

DWORD BodInfoThreadStart(LPVOID context) { return BodInfoThread(context); }

}  // namespace

// Deals with a changed device list, then the one-time start, then the poll of the current printer,
// and last the idle check. Each wait for the semaphore has a time limit, so a busy application
// delays the thread but does not block it for good.
void StatusPollPass(StatusPollContext& context) {
  if (context.fDevicesChanged) {
    // Outside Windows 9x the flag stays set and each pass ends here, with no counter moving, until
    // other code clears it.
    if (!context.fWindows9x) return;
    if (Wait(context.fSemaphore, kRefreshWaitMs)) {
      if (context.fRefreshPrinters) context.fRefreshPrinters();
      Release(context.fSemaphore);
    }
    context.fDevicesChanged = false;
  }
  // The flag is tested first, so there is no wait once the status has started. After a time-out it
  // is still unset and a later pass tries again.
  if (!context.fStatusStarted && Wait(context.fSemaphore, kRefreshWaitMs)) {
    if (context.fStartStatus) context.fStartStatus();
    context.fStatusStarted = true;
    Release(context.fSemaphore);
    if (context.fStartBodInfo) {
      context.fStartBodInfo();
    } else if (HANDLE thread =
                   CreateThread(nullptr, 0, &BodInfoThreadStart, &context, 0, nullptr)) {
      // This gives up the handle, not the thread, which goes on using the context; the context has
      // to outlive it.
      CloseHandle(thread);
    }
  }
  CPrinterStatus* status = nullptr;
  if (context.fEnableBidi) {
    // If the semaphore stays busy for 200 ms the rest of the pass is dropped: the counters stand
    // still and the idle check is not reached.
    if (!Wait(context.fSemaphore, kPassWaitMs)) return;
    status = context.fCurrentStatus ? context.fCurrentStatus() : nullptr;
    // A FILE port or an object without a ticket is not polled; its ready text is set on each pass
    // instead.
    if (status && status->GetPortType() != ePort_FILE && status->GetTicket())
      PollStatus(context, *status);
    else if (status)
      SetReadyText(*status);
    Release(context.fSemaphore);
  }
  // With fEnableBidi at 0 the status stays null, which rules out closing. The unsigned difference
  // survives a wrap of the tick count: from 0xFFFFFF00 to 0x100 is 512 ms. It has to exceed the
  // time-out, so exactly 60000 ms is not enough by default.
  if (context.fKeepAlive && status && !status->IsEventShown() && !status->IsStoreOpen() &&
      GetTickCount() - context.fActivityTick > context.fTimeOut) {
    context.fClosing = true;
    // Posted: the main window's thread closes itself.
    if (context.fMainWindow) PostMessageA(context.fMainWindow, WM_CLOSE, 0, 0);
  }
}

DWORD StatusPollThread(LPVOID parameter) {
  auto* context = static_cast<StatusPollContext*>(parameter);
  while (context && !context->fClosing) {
    Sleep(kPassMs);
    // The flag may have been set during the sleep, and no pass should start after that.
    if (context->fClosing) break;
    StatusPollPass(*context);
  }
  return 1;
}

DWORD BodInfoThread(LPVOID parameter) {
  auto* context = static_cast<StatusPollContext*>(parameter);
  CPrinterStatus* status = context && context->fCurrentStatus ? context->fCurrentStatus() : nullptr;
  if (!status || status->PrinterHasJobs()) return 0;
  return RecordDateCode(status) ? 1 : 0;
}

std::string DateCode(int year, int month, int day) {
  char code[32];
  // 31 December 2003 gives 13 and 11 * 30 + 30 = 360, so "13360". The cap keeps day 31 from taking
  // the number of the next month's first day; the 30th and 31st share a code.
  std::snprintf(code, sizeof code, "%02d%03d", year - 1990, (month - 1) * 30 + std::min(day, 30));
  return code;
}

namespace {

// Digits of `text` from `at`, all of them decimal: their number, else -1.
int Digits(const std::string& text, size_t at, size_t count) {
  // The first test keeps the subtraction from wrapping below zero, and comparing with the
  // remainder avoids an overflow in at + count.
  if (at > text.size() || count > text.size() - at) return -1;
  int v = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    v = v * 10 + (text[i] - '0');
  }
  return v;
}

// Needs at <= size. The text ends at the first NUL or at the end of the record, so a record
// without a NUL is not read past.
std::string TextAt(const uint8_t* record, size_t size, size_t at) {
  const char* text = reinterpret_cast<const char*>(record + at);
  return std::string(text, strnlen(text, size - at));
}

bool ValidDate(int month, int day) { return month >= 1 && month <= 12 && day >= 1 && day <= 31; }

// The serial number and date code by the printer's hardware records, else
// by its date text and the "SN" pair of its device identifier.
std::string BodText(CPrinterStatus& status, const std::string& dateText) {
  std::string serial;
  std::string code;
  uint8_t serialRecord[240] = {};
  uint8_t dateRecord[240] = {};
  // Both queries must succeed; if either fails, the serial number and the date both come from the
  // fallback.
  if (status.Query(kQuerySerialNumber, serialRecord, sizeof serialRecord) &&
      status.Query(kQueryDate, dateRecord, sizeof dateRecord)) {
    serial = TextAt(serialRecord, sizeof serialRecord, 8);
    const std::string date = TextAt(dateRecord, sizeof dateRecord, 172);
    // The date is stored as YYYYMMDD. A part that is not all digits becomes -1, which leaves the
    // code empty.
    const int year = Digits(date, 0, 4), month = Digits(date, 4, 2), day = Digits(date, 6, 2);
    if (year >= 0 && ValidDate(month, day)) code = DateCode(year, month, day);
  } else {
    // The separators are skipped unchecked: "01/15/04" gives 1, 15 and 4, hence 2004 and "14015".
    // Below, years 00 to 80 become 20xx and 81 to 99 become 19xx.
    const int month = Digits(dateText, 0, 2), day = Digits(dateText, 3, 2),
              year = Digits(dateText, 6, 2);
    if (year >= 0 && ValidDate(month, day))
      code = DateCode(year < 81 ? 2000 + year : 1900 + year, month, day);
    std::string id;
    if (ReadDeviceId(status, id)) {
      const auto tokens = DeviceIdTokens(id);
      for (size_t i = 0; i + 1 < tokens.size(); ++i)
        if (tokens[i] == "SN") {
          serial = std::string(tokens[i + 1]);
          break;
        }
    }
  }
  // An entry needs both parts; the empty text makes RecordDateCode answer 0.
  if (serial.empty() || code.empty()) return std::string();
  return serial + "~" + code;
}

std::u16string EntryName(DWORD n) {
  char name[32];
  std::snprintf(name, sizeof name, "BODPrinter%u", static_cast<unsigned>(n));
  return KvAnsiToWide(name);
}

// The number n of a value named "BODPrinter<n>" as EntryName writes it;
// 0 for any other name.
DWORD EntryNumber(const std::u16string& name) {
  constexpr std::u16string_view kPrefix = u"BODPrinter";
  // Ten digits suffice for 4294967295 and keep n far below the limit of uint64_t.
  if (name.size() <= kPrefix.size() || name.size() > kPrefix.size() + 10 ||
      name.compare(0, kPrefix.size(), kPrefix) != 0)
    return 0;
  uint64_t n = 0;
  for (size_t i = kPrefix.size(); i < name.size(); ++i) {
    if (name[i] < u'0' || name[i] > u'9') return 0;
    n = n * 10 + static_cast<uint64_t>(name[i] - u'0');
  }
  // Writing the number out again refuses leading zeros: "BODPrinter01" reads as 1, but EntryName
  // gives "BODPrinter1".
  if (n == 0 || n > 0xFFFFFFFFu || EntryName(static_cast<DWORD>(n)) != name) return 0;
  return static_cast<DWORD>(n);
}

// The pointer is valid only as long as the string; a temporary passed in lasts until the end of
// the full expression.
LPCWSTR W(const std::u16string& s) { return reinterpret_cast<LPCWSTR>(s.c_str()); }

bool ReadCount(HKEY key, DWORD& count) {
  DWORD type = 0;
  DWORD size = sizeof count;
  return RegQueryValueExW(key, W(u"BODCount"), nullptr, &type, reinterpret_cast<BYTE*>(&count),
                          &size) == ERROR_SUCCESS &&
         type == REG_DWORD && size == sizeof count;
}

// The bytes are stored without a closing NUL, so readers must go by the stored size.
int WriteEntry(HKEY key, const std::u16string& name, const std::string& text) {
  return RegSetValueExW(key, W(name), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.data()),
                        static_cast<DWORD>(text.size())) == ERROR_SUCCESS;
}

// Calls `each` (name, type, data, size) for every value of the key whose
// data fits 116 bytes, until it answers true; true when one did.
template <typename Each>
bool ForEachValue(HKEY key, Each each) {
  for (DWORD index = 0;; ++index) {
    char16_t name[33];
    // Both sizes are in-out arguments and must be set afresh for each value.
    DWORD nameChars = 33;
    uint8_t data[116];
    DWORD size = sizeof data;
    DWORD type = 0;
    const LSTATUS s = RegEnumValueW(key, index, reinterpret_cast<LPWSTR>(name), &nameChars, nullptr,
                                    &type, data, &size);
    // A value too large for the buffers is passed over; the loop's ++index moves on to the next.
    if (s == ERROR_MORE_DATA) continue;
    if (s != ERROR_SUCCESS) return false;
    if (each(std::u16string(name, nameChars), type, data, size)) return true;
  }
}

bool HasValue(HKEY key, const std::u16string& name) {
  // No buffer is passed, so a value of any type or size counts, even one that ForEachValue passes
  // over.
  return RegQueryValueExW(key, W(name), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

int Record(HKEY key, const std::string& text) {
  DWORD count = 0;
  // A failed read can still have put the bytes of a wrongly typed value into count.
  if (!ReadCount(key, count)) count = 0;
  // Only the entries the list shows can hold the printer: a value of
  // another name or past the count would keep it out of sight.
  int written = 0;
  if (ForEachValue(key,
                   [&](const std::u16string& name, DWORD type, const uint8_t* data, DWORD size) {
                     const DWORD n = EntryNumber(name);
                     // An entry may have more bytes after the text, such as a closing NUL; the
                     // rewrite then leaves the exact text.
                     if (n == 0 || n > count || type != REG_SZ || size < text.size() ||
                         std::memcmp(data, text.data(), text.size()) != 0)
                       return false;
                     written = WriteEntry(key, name, text);
                     return true;
                   }))
    return written;
  // The next number after the count; a list whose count is missing or out
  // of step with its entries gets a name no entry has yet, so that no
  // recorded printer is written over.
  if (count == 0xFFFFFFFFu) return 0;
  DWORD next = count + 1;
  // Without a usable count but with a BODPrinter1 in place, the search starts at 1 and settles on
  // 2. Reaching 0 means the numbers have run out.
  while (HasValue(key, EntryName(next)))
    if (++next == 0) return 0;
  // The count goes first: should the entry's write fail, the list merely has a number without an
  // entry, which AppendEntries passes over. An entry past the count would not be shown.
  if (RegSetValueExW(key, W(u"BODCount"), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&next),
                     sizeof next) != ERROR_SUCCESS)
    return 0;
  return WriteEntry(key, EntryName(next), text);
}

void AppendEntries(HKEY root, std::string& out) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, reinterpret_cast<LPCWSTR>(kBodInfoKey), 0, KEY_READ, &key) !=
      ERROR_SUCCESS)
    return;
  DWORD count = 0;
  // The entries 1 to the count that are there, by number: one walk over
  // the key's values, however large the count.
  std::map<DWORD, std::string> entries;
  if (ReadCount(key, count)) {
    ForEachValue(key,
                 [&](const std::u16string& entry, DWORD type, const uint8_t* data, DWORD size) {
                   const DWORD n = EntryNumber(entry);
                   if (type == REG_SZ && n != 0 && n <= count) {
                     const char* text = reinterpret_cast<const char*>(data);
                     entries[n] = std::string(text, strnlen(text, size));
                   }
                   return false;
                 });
  }
  RegCloseKey(key);
  if (entries.empty()) return;
  const std::string label = ToolboxString(1615);
  const std::string dateLabel = ToolboxString(2310);
  // The map yields the entries by number, so 2 comes before 10 whatever order the registry lists
  // them in.
  for (const auto& [n, text] : entries) {
    // Without a tilde the whole text is the serial number and the code stays empty.
    const size_t tilde = text.find('~');
    const std::string serial = text.substr(0, tilde);
    const std::string code = tilde == std::string::npos ? std::string() : text.substr(tilde + 1);
    out += label + ": " + serial + "    " + dateLabel + code + "\r\n";
    // The length includes what an earlier root added; DateCodesText cuts off whatever the last
    // line adds beyond 1024.
    if (out.size() >= 1024) break;
  }
}

}  // namespace

int RecordDateCode(CPrinterStatus* status, const std::string& dateText) {
  if (!status) return 0;
  const std::string text = BodText(*status, dateText);
  if (text.empty()) return 0;
  // A standard user cannot write the machine's list; the user's own list
  // under the same path keeps the printer instead.
  for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(root, reinterpret_cast<LPCWSTR>(kBodInfoKey), 0, nullptr,
                        REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
      continue;
    const int written = Record(key, text);
    RegCloseKey(key);
    // The first success ends the loop, so the printer goes into one list. A 0 from Record, as for
    // a count that cannot grow, leads on to the user's key just as a refused key does.
    if (written) return 1;
  }
  return 0;
}

std::string DateCodesText() {
  std::string text;
  AppendEntries(HKEY_LOCAL_MACHINE, text);
  AppendEntries(HKEY_CURRENT_USER, text);
  if (text.empty()) return ToolboxString(1613);
  // The cut is by length and may fall in the middle of a line.
  if (text.size() > 1024) text.resize(1024);
  return text;
}

void ShowDateCodes(HWND owner) {
  const std::string caption = ToolboxString(1614);
  MessageBoxA(owner, DateCodesText().c_str(), caption.c_str(), MB_OK);
}
