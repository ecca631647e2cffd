// The printer status object: its connection to the bus, the events it shows
// and the alerts they raise, the tray icon's steps, and the full status it
// reads for the gauges.
#include "toolbox/app/printerstatus.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/outside/kvcommon.h"
#include "platform/spool/portsa.h"
#include "platform/spool/rawprint.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/kernel.h"
#include "platform/win32/base/processa.h"
#include "platform/win32/base/sysinfo.h"
#include "platform/win32/gdi/gdi.h"
#include "platform/win32/resource/loadstring.h"
#include "platform/win32/window/commctrl.h"
#include "platform/win32/window/controls.h"
#include "platform/win32/window/messagebox.h"
#include "platform/win32/window/shellapi.h"
#include "toolbox/app/deviceid.h"
#include "toolbox/app/informationpage.h"
#include "toolbox/app/pjlcounter.h"
#include "toolbox/app/toolboxapp.h"
#include "toolbox/app/toolboxsheet.h"
#include "toolbox/app/trayicon.h"
#include "toolbox/bus/bus.h"
#include "toolbox/services/captable.h"

namespace {

// Items 23 and 24 share one array of 27 words: the 20-word record first, then the 7 icon words.
// Icon entry n is therefore capability word 20 + n.
constexpr int kCapabilityItem = 23;
constexpr int kIconListItem = 24;
constexpr unsigned kCapabilityRecordWords = 20;
constexpr unsigned kIconListWords = 7;
constexpr unsigned kWordLayout = 13;
constexpr unsigned kWordHelpBase = 18;

constexpr int kControlStatusText = 956;
constexpr UINT kStringConnecting = 1808;
constexpr UINT kStringNoFullStatus = 1801;
constexpr UINT kStringJobsPresent = 1805;
constexpr UINT kStringInfraredReady = 2934;
constexpr UINT kStringReady = 1792;

constexpr UINT kHelpTrainingCardContext = 0x8001;  // HELP_TCARD | HELP_CONTEXT
constexpr UINT kHelpTrainingCardQuit = 0x8002;     // HELP_TCARD | HELP_QUIT

constexpr uint32_t kIdleDropMs = 30000;
// The infrared virtual port, which has no name.
constexpr EnumPortType kPortInfrared = static_cast<EnumPortType>(6);

// Every status object, for the trap dialog's look-up.
std::mutex sObjectsMutex;
// The function-local static is built on first use, so an object created early in start-up still
// finds the list. Hold sObjectsMutex for as long as the returned reference is in use.
std::vector<CPrinterStatus*>& Objects() {
  static std::vector<CPrinterStatus*> objects;
  return objects;
}

// The tray icon and its step belong to no single object: whichever status object steps the icon
// goes on from the frame the last one left.
std::atomic<CTrayIcon*> sTray{nullptr};
std::atomic<int> sFrame{0};

HINSTANCE ResourceModule() {
  CToolboxApp* app = CToolboxApp::Instance();
  return app ? app->GetResourceModule() : nullptr;
}

// Only marks the control for redrawing; the gauge is drawn at the next paint. A null page or a
// control missing from the page is passed over.
void Repaint(HWND page, int control) {
  if (HWND item = page ? GetDlgItem(page, control) : nullptr) InvalidateRect(item, nullptr, TRUE);
}

// `format` with its first "%s" replaced by `value`; any other '%' is text.
std::string FillFirstString(const std::string& format, const char* value) {
  const size_t at = format.find("%s");
  if (at == std::string::npos) return format;
  return format.substr(0, at) + value + format.substr(at + 2);
}

// Copies instead of casting, because the record buffers are byte arrays with no promised
// alignment. The bytes are taken in machine order, so 01 00 00 00 reads as 1 on Windows.
uint32_t Word32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Equal lengths are checked first so the loop can index both strings. The unsigned char casts
// matter: tolower is undefined for a negative char.
bool SameNoCase(const std::string& a, const char* b) {
  const size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace

CPrinterStatus::CPrinterStatus(EnumPortType portType, CPrinterLink* link)
    : fPortType(portType), fJobsSeenTick(GetTickCount()), fLink(link) {
  std::lock_guard<std::mutex> lock(sObjectsMutex);
  Objects().push_back(this);
}

// The port type starts as ePort_LocalLPT and stays so without a record, or when neither the
// application nor the bus exists. The application is asked first, the bus only when there is no
// application.
CPrinterStatus::CPrinterStatus(const PrinterPortInfo* record, CPrinterLink* link)
    : CPrinterStatus(ePort_LocalLPT, link) {
  fRecord = record;
  if (!record) return;
  if (CToolboxApp* app = CToolboxApp::Instance())
    fPortType = app->GetPrinterPortType(record->fPrinterName, record->fPortName);
  else if (Bus* bus = Bus::Instance())
    fPortType = static_cast<EnumPortType>(bus->GetPrinterPortType(record->fPortName));
}

// Disconnect comes first because turning the trap off needs the dialog's handle. The list lock is
// taken only after DestroyWindow, which can run the dialog procedure, whose trap branch takes the
// same lock. Windows lets only the thread that created the dialog destroy it.
CPrinterStatus::~CPrinterStatus() {
  Disconnect();
  for (HBITMAP& bitmap : fGauges)
    if (bitmap) DeleteObject(bitmap);
  if (fTrapWindow) DestroyWindow(fTrapWindow);
  std::lock_guard<std::mutex> lock(sObjectsMutex);
  auto& objects = Objects();
  objects.erase(std::remove(objects.begin(), objects.end(), this), objects.end());
}

void CPrinterStatus::SetTrayIcon(CTrayIcon* tray) { sTray = tray; }

bool CPrinterStatus::IsNetworkOrShared() const {
  return fPortType == ePort_SNMP || fPortType == ePort_LShared;
}

// The file and infrared ports are in neither this group nor that of IsNetworkOrShared, so
// UpdateJobState reports no jobs for them.
bool CPrinterStatus::IsLocalPort() const {
  return fPortType == ePort_LocalLPT || fPortType == ePort_LocalCOM ||
         fPortType == ePort_LocalUSB || fPortType == ePort_Dot4;
}

// Without item 23 the whole array is zero and the answer is 0. Without item 24 only the icon words
// are zeroed and the answer is still 1, since the layout and help words can be used.
int CPrinterStatus::LoadCapabilities() {
  std::memset(fCapabilities, 0, sizeof fCapabilities);
  if (!fRecord) return 0;
  DWORD size = kCapabilityRecordWords * sizeof(uint32_t);
  if (!GetDataFromSPC(fRecord->fRealName, kCapabilityItem, fCapabilities, &size)) {
    std::memset(fCapabilities, 0, sizeof fCapabilities);
    return 0;
  }
  size = kIconListWords * sizeof(uint32_t);
  if (!GetDataFromSPC(fRecord->fRealName, kIconListItem, fCapabilities + kCapabilityRecordWords,
                      &size))
    std::memset(fCapabilities + kCapabilityRecordWords, 0, kIconListWords * sizeof(uint32_t));
  return 1;
}

// Keeps the ticket it has until Disconnect clears it. SetValue and RespondToEvent call this too,
// so an object may hold a ticket without being connected.
int CPrinterStatus::TakeTicket() {
  if (fTicket) return 1;
  Bus* bus = Bus::Instance();
  if (bus && fRecord) fTicket = bus->GetTicket(fRecord);
  return fTicket != 0;
}

// Returns 1 whatever happened; IsConnected and GetTrapResult tell the outcome. A file port gets no
// ticket and no connection, just the no-status notice when this object is the current one.
int CPrinterStatus::Connect() {
  if (fPortType == ePort_FILE) {
    if (fCurrent) {
      HideStatusControls();
      ShowNoStatusMessage(fPageWindow);
    }
  } else {
    TakeTicket();
    Bus* bus = Bus::Instance();
    if (bus && fTicket && fRecord) {
      DiscoverInfo found{};
      fConnectResult = bus->Connect(fTicket, &found, fRecord->fPrinterName, fRecord->fPortName,
                                    fRecord->fRealName);
      if (IsConnected()) {
        // The trap is registered for fTrapWindow, so the trap dialog has to exist by now for its
        // messages to arrive. The result is also noted under the ticket in the application, where
        // Disconnect looks for it.
        fTrapResult = bus->EnableTrap(fTicket, fTrapWindow, kTrapMessage, nullptr, 1, nullptr,
                                      nullptr, nullptr);
        if (CToolboxApp* app = CToolboxApp::Instance()) app->SetTrapState(fTicket, fTrapResult);
      }
    }
    // Runs after a failed connection as well: without a link the refresh then reads nothing, hides
    // the gauges and shows the notice. It must come before the ready text, which depends on
    // fFullStatus.
    if (fCurrent) RefreshFullStatus();
  }
  char ready[512];
  GetReadyText(ready, sizeof ready);
  SetText(ready);
  return 1;
}

// Undoes Connect in reverse: trap, connection, ticket. Each bus call needs the ticket, so fTicket
// is zeroed last.
void CPrinterStatus::Disconnect() {
  if (!fTicket) return;
  Bus* bus = Bus::Instance();
  CToolboxApp* app = CToolboxApp::Instance();
  // With an application, its trap state for the ticket decides; this object's own fTrapResult
  // counts only when there is none.
  const bool registered = app ? app->GetTrapState(fTicket) != 0 : fTrapResult != 0;
  if (bus && registered)
    bus->DisableTrap(fTicket, fTrapWindow, kTrapMessage, nullptr, 1, nullptr, nullptr, nullptr);
  if (app && registered) app->SetTrapState(fTicket, 0);
  fTrapResult = 0;
  // IsConnected reads fConnectResult, so the result may be reset only after this test.
  if (bus && IsConnected()) bus->Disconnect(fTicket);
  fConnectResult = 0;
  if (bus) bus->ClearTicket(fTicket);
  fTicket = 0;
}

// A link replaces the bus entirely, and then neither a ticket nor a connection is needed.
int CPrinterStatus::Query(uint16_t query, void* buffer, uint32_t size) {
  if (!buffer) return 0;
  if (fLink) return fLink->QueryPrinter(query, buffer, size);
  Bus* bus = Bus::Instance();
  if (!bus || !fTicket || !IsConnected()) return 0;
  return bus->QueryPrinter(fTicket, query, 0, buffer, size);
}

// Goes to the bus even when the object has a link, and needs a ticket but no connection.
int CPrinterStatus::SetValue(uint16_t id, const void* buffer, uint32_t size) {
  TakeTicket();
  Bus* bus = Bus::Instance();
  return bus && fTicket ? bus->SetValue(fTicket, id, buffer, size) : 0;
}

// The text is cleared again on failure, so a partly filled answer does not reach the caller. With
// a link, the link alone decides whether the port can answer.
int CPrinterStatus::QueryPjlCounter(int counter, std::string& value) {
  value.clear();
  if (!fLink) {
    // Through the bus: the counter job goes to the printer's queue.
    if (!fRecord || !IsLocalPort()) return 0;
    // The spooler link sends the job by printer name and reads the answer through this object's
    // own Query. It holds `this`, so it must not outlive the call.
    CSpoolerPrinterLink spooler(
        [this](uint16_t query, void* buffer, uint32_t size) { return Query(query, buffer, size); },
        fRecord->fPrinterName);
    if (spooler.QueryPjlCounter(counter, value)) return 1;
    value.clear();
    return 0;
  }
  if (fLink->QueryPjlCounter(counter, value)) return 1;
  value.clear();
  return 0;
}

void CPrinterStatus::RespondToEvent() {
  if (fEvent.fKind != 3) return;
  TakeTicket();
  if (Bus* bus = Bus::Instance(); bus && fTicket)
    bus->RespondToEvent(fTicket, &fEvent, sizeof fEvent);
}

// The capacity includes the closing null: 256 gives at most 255 characters. Zero or less is raised
// to 1, which leaves room for no text and gives an empty string.
std::string ToolboxString(UINT id, int capacity) {
  std::vector<char> text(static_cast<size_t>(capacity > 0 ? capacity : 1));
  const int n = LoadStringA(ResourceModule(), id, text.data(), static_cast<int>(text.size()));
  return n > 0 ? std::string(text.data(), static_cast<size_t>(n)) : std::string();
}

std::string FillFirstField(std::string format, const std::string& text) {
  if (const size_t at = format.find("%s"); at != std::string::npos) format.replace(at, 2, text);
  return format;
}

std::string CPrinterStatus::LoadString(uint32_t id) const { return ToolboxString(id, 512); }

void CPrinterStatus::SetText(const char* text) {
  if (fView) fView->SetStatusText(text);
}

void CPrinterStatus::SetTrayTipFromDriverName() {
  // Loaded once, so the test and the call use the same pointer even if SetTrayIcon runs in
  // between.
  CTrayIcon* tray = sTray;
  if (!tray) return;
  tray->SetTip(DriverTrayTip(fRecord ? std::string(fRecord->fRealName) : std::string()).c_str());
}

void CPrinterStatus::OnTrap(WPARAM bits) {
  if (bits & 1) ProcessEvent();
}

// Takes one event from the printer. The types in the switch are settled by further queries or by
// deleting events; the others go by their message word. The answer is 1 even when nothing was
// read, so it does not show whether an event came.
int CPrinterStatus::ProcessEvent() {
  const EventData previous = fEvent;
  uint8_t bytes[kEventDataSize] = {};
  std::memset(&fEvent, 0, sizeof fEvent);
  if (!Query(kQueryNextEvent, bytes, sizeof bytes) ||
      !DecodeEventData(bytes, sizeof bytes, &fEvent)) {
    // Nothing read: the event shown stays the current one.
    fEvent = previous;
    return 1;
  }
  switch (fEvent.fType) {
    case EVENT_BLOCKED_ON_PAUSE:
    case EVENT_PAUSED:
      ShowPauseReason();
      return 1;
    case 139:
    case 146: {
      uint8_t state[24] = {};
      // Bit 1 of byte 0 must be set before the two words count. The word at 8 is tested first, so
      // message 0x37 wins when both conditions hold.
      if (!Query(kQueryPrinterState, state, sizeof state) || !(state[0] & 0x02)) return 1;
      if (Word32(state + 8) & 0x02)
        ShowMessage(0x30000037);
      else if (Word32(state + 4) & 0x2000)
        ShowMessage(0x20000063);
      return 1;
    }
    case EVENT_CHANGE_CARTRIDGE:
      ShowChangeCartridge();
      return 1;
    case 148:
      // Walks the event types from supply 1 to supply 4 by adding one, so the four enum values
      // must stay consecutive.
      for (uint32_t type = EVENT_AGENT_SUPPLY1_NEW_NON_KV; type <= EVENT_AGENT_SUPPLY4_NEW_NON_KV;
           ++type)
        DeleteEvent(type);
      return 1;
    default:
      break;
  }
  const uint32_t m = fEvent.fMessage;
  if (m == kMessageKeepDisplay) return 1;
  // A changed message word is shown and may raise an alert. The same word again only sets the idle
  // icon and the driver's tip, so a repeated event does not open the help topic each time.
  if (m == kMessageNone) {
    ShowReady();
  } else if (m != previous.fMessage) {
    ShowMessage(m);
  } else {
    AnimateTrayIcon(false, true);
    SetTrayTipFromDriverName();
  }
  return 1;
}

void CPrinterStatus::ShowPauseReason() {
  std::memset(fPauseReason, 0, sizeof fPauseReason);
  if (!Query(kQueryPauseReason, fPauseReason, sizeof fPauseReason)) return;
  // Eight digits at 12; a reason cut short by another character is none.
  const auto reason = HexField(
      std::string_view(reinterpret_cast<const char*>(fPauseReason), sizeof fPauseReason), 12, 8);
  if (!reason) return;
  const uint32_t v = *reason;
  // Bit 30 must be set for the reason to count, then bits 20-27 choose the message. The digits
  // 40200000 pass the test and leave 0x200000, which shows message 0x104.
  if (!(v & 0x40000000)) return;
  switch (v & 0x0FF00000) {
    case 0x200000:
      ShowMessage(0x20000104);
      break;
    case 0x300000:
      ShowMessage(0x20000105);
      break;
    case 0x100000:
      ShowMessage(0x20000106);
      break;
    default:
      break;
  }
}

// Without jobs the string is the topic plus 768 (116 gives 884), as in ShowMessage. With jobs the
// pen letter at byte 12 picks a topic and string that do not follow that sum; another letter or a
// failed query keeps 85 and 853.
void CPrinterStatus::ShowChangeCartridge() {
  uint32_t topic = 116;
  uint32_t string = 884;
  if (fJobsPresent) {
    topic = 85;
    string = 853;
    if (Query(kQueryOnePenPrinter, fOnePenPrinter, sizeof fOnePenPrinter)) {
      const char pen = static_cast<char>(fOnePenPrinter[12]);
      if (pen == 'C' || pen == 'D') {
        topic = 81;
        string = 1038;
      } else if (pen == 'L' || pen == 'R') {
        topic = 80;
        string = 4863;
      }
      Repaint(fPageWindow, 1620);
      Repaint(fPageWindow, 1625);
    }
  }
  const std::string text = LoadString(string);
  if (!text.empty()) {
    std::snprintf(fEventText, sizeof fEventText, "%s", text.c_str());
    SetText(fEventText);
    if (CTrayIcon* tray = sTray) tray->SetTip(fEventText);
  }
  // Set before Alert, which returns without storing the topic when the options forbid the alert;
  // ReshowAlert can then still open the right one. The topic has no high bits, so any one of the
  // ink, paper and hardware options lets it through.
  fAlertTopic = topic;
  Alert(topic);
  fEventShown = true;
}

// The low 16 bits give both the help topic and, plus 768, the string: 0x20000104 is topic 260 and
// string 1028. The high bits matter only to Alert. When the string is missing, the old text and
// topic stay and no alert is raised.
void CPrinterStatus::ShowMessage(uint32_t word) {
  const std::string text = LoadString((word & 0xffff) + 768);
  if (!text.empty()) {
    std::snprintf(fEventText, sizeof fEventText, "%s", text.c_str());
    SetText(fEventText);
    if (CTrayIcon* tray = sTray) tray->SetTip(fEventText);
    fAlertTopic = word & 0xffff;
    Alert(word);
  }
  fEventShown = true;
}

// Takes down the help topic before the ready text returns. Help is told to quit its training card
// first, then a card window still found is closed directly.
void CPrinterStatus::ShowReady() {
  if (fAlertShown) {
    char help[260] = {};
    CToolboxApp::GetHelpFilePath(help, sizeof help, false);
    CToolboxApp* app = CToolboxApp::Instance();
    WinHelpA(app ? app->GetMainWindow() : nullptr, help, kHelpTrainingCardQuit, 0);
    if (HWND card = FindWindowA("MS_TCARDHELP", nullptr)) SendMessageA(card, WM_CLOSE, 0, 0);
    fAlertShown = false;
  }
  char ready[512];
  GetReadyText(ready, sizeof ready);
  SetText(ready);
  fEventShown = false;
  AnimateTrayIcon(false, true);
  SetTrayTipFromDriverName();
}

// The first case that holds wins: no full status, jobs, infrared, ready. RefreshFullStatus returns
// early on the infrared port and leaves fFullStatus at its initial true, so that port can reach
// its own text.
void CPrinterStatus::GetReadyText(char* buffer, int size) const {
  if (!buffer || size <= 0) return;
  std::string text;
  if (!fFullStatus)
    text = FillFirstString(LoadString(kStringNoFullStatus), fRecord ? fRecord->fPortName : "");
  else if (fJobsPresent)
    text = LoadString(kStringJobsPresent);
  else if (fPortType == kPortInfrared)
    text = LoadString(kStringInfraredReady);
  else
    text = LoadString(kStringReady);
  std::snprintf(buffer, static_cast<size_t>(size), "%s", text.c_str());
}

void CPrinterStatus::Alert(uint32_t word) {
  const AlertOptions options = fView ? fView->GetAlertOptions() : AlertOptions{};
  if (!options.fDisplay) return;
  if (!options.fAllUsers) {
    // Asks the printer for its current job, so this filter costs bus queries. If the job cannot be
    // read, the flag stays true and the alert goes on.
    IsOwnJob();
    if (!fOwnJob) return;
  }
  const bool ink = word & 0x10000000;
  const bool paper = word & 0x20000000;
  if (ink || paper) {
    // A word with both bits, such as 0x30000037, needs the ink, paper and hardware options
    // together; 0x20000104 needs paper and hardware. A word with neither bit passes when any of
    // the three is on.
    if ((ink && !options.fInk) || (paper && !options.fPaper) || !options.fHardware) return;
  } else if (!options.fInk && !options.fPaper && !options.fHardware) {
    return;
  }
  if ((word & 0x80000000) && !options.fWarnings && word != kMessageUsageGathering) return;
  fAlertTopic = word & 0xffff;
  ShowAlertTopic(false);
  if (options.fAudio) MessageBeep(MB_ICONASTERISK);
}

// Blocks its caller while help starts: up to 20 looks with 100 ms after each miss, two seconds in
// all. fAlertShown is set even if no window turned up, so ShowReady will still tell help to quit.
void CPrinterStatus::ShowAlertTopic(bool alreadyOpen) {
  if (!alreadyOpen) {
    char help[300] = {};
    CToolboxApp::GetHelpFilePath(help, sizeof help, true);
    CToolboxApp* app = CToolboxApp::Instance();
    // Capability word 18 shifts the topic into the model's own range of help contexts. It reads 0
    // while no capabilities are loaded, and the topic number is then used as it is.
    WinHelpA(app ? app->GetMainWindow() : nullptr, help, kHelpTrainingCardContext,
             fAlertTopic + CapabilityWord(kWordHelpBase));
  }
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (HWND topic = FindWindowA("MS_WINTOPIC_SECONDARY", nullptr)) {
      InvalidateRect(topic, nullptr, TRUE);
      ShowWindow(topic, SW_SHOWNORMAL);
      UpdateWindow(topic);
      SetForegroundWindow(topic);
      break;
    }
    Sleep(100);
  }
  fAlertShown = true;
}

// Uses the topic stored by the last alert, not the event's word. If the alert is still marked as
// shown, its window is only brought to the front.
void CPrinterStatus::ReshowAlert() {
  const uint32_t m = fEvent.fMessage;
  if (m != kMessageNone && m != kMessageKeepDisplay) ShowAlertTopic(fAlertShown);
}

// Entries 0-3 are the animation, 4 and 5 the blink pair, 6 the idle icon; blink wins over idle.
// The step moves on even when there is no tray icon.
void CPrinterStatus::AnimateTrayIcon(bool blink, bool idle) {
  unsigned entry;
  if (blink) {
    // The frame may still be 2 or 3 from the animation. Bit 0 picks the icon, and the frame then
    // goes back to 0, so 3 shows entry 5 and the next blink shows 4.
    const int frame = sFrame.load();
    entry = 4 + static_cast<unsigned>(frame & 1);
    sFrame = frame ? 0 : 1;
  } else if (idle) {
    entry = 6;
    sFrame = 0;
  } else {
    const int frame = sFrame.load() & 3;
    entry = static_cast<unsigned>(frame);
    sFrame = (frame + 1) & 3;
  }
  CTrayIcon* tray = sTray;
  if (!tray) return;
  const uint32_t icon = CapabilityWord(kCapabilityRecordWords + entry) & 0xffff;
  tray->SetIcon(
      LoadIconA(ResourceModule(), reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(icon))));
}

// The old records are zeroed first, so after a failed read the gauges and power modes do not work
// from stale values. The hardware record must be read before the layout word chooses the others.
// If the layout asks for two records, the later query decides the result.
int CPrinterStatus::RefreshFullStatus() {
  if (fPortType == ePort_FILE || fPortType == kPortInfrared) return 1;
  std::memset(fInkLevels, 0, sizeof fInkLevels);
  std::memset(fOnePenLevels, 0, sizeof fOnePenLevels);
  std::memset(fTwoGauges, 0, sizeof fTwoGauges);
  std::memset(fOnePenPrinter, 0, sizeof fOnePenPrinter);
  std::memset(fHardwareInfo, 0, sizeof fHardwareInfo);
  int result = 0;
  if ((fLink || IsConnected()) && Query(kQueryHardwareInfo, fHardwareInfo, sizeof fHardwareInfo)) {
    const uint32_t layout = CapabilityWord(kWordLayout);
    result = 1;
    if (layout & 0x20) {
      result = Query(kQueryOnePenLevels, fOnePenLevels, sizeof fOnePenLevels) ? 1 : 0;
      if (result) {
        fLevelData = true;
        Repaint(fPageWindow, 1713);
        Repaint(fPageWindow, 1714);
        ShowStatusControls();
      }
    }
    // Layout 0x01 alone reads the four supply levels. With 0x20 set this branch is taken even if
    // 0x01 is set too, and 0x02 is preferred to 0x08. With none of these bits, the hardware record
    // alone counts as full status.
    if (!(layout & 0x01) || (layout & 0x20)) {
      if (layout & 0x02) {
        result = Query(kQueryTwoGauges, fTwoGauges, sizeof fTwoGauges) ? 1 : 0;
        if (result) {
          fTwoGaugeData = true;
          Repaint(fPageWindow, 1606);
          Repaint(fPageWindow, 1607);
          ShowStatusControls();
        }
      } else if (layout & 0x08) {
        result = Query(kQueryOnePenPrinter, fOnePenPrinter, sizeof fOnePenPrinter) ? 1 : 0;
        if (result) ShowStatusControls();
        Repaint(fPageWindow, 1620);
        Repaint(fPageWindow, 1625);
      }
    } else {
      result = Query(kQuerySupplyLevels, fInkLevels, sizeof fInkLevels) ? 1 : 0;
      // Runs whether or not the levels were read, but only for this layout.
      CheckAutomaticUsageReport();
      if (result) {
        fLevelData = true;
        for (int control = 975; control <= 978; ++control) Repaint(fPageWindow, control);
        ShowStatusControls();
      }
    }
  }
  if (!result) {
    HideStatusControls();
    ShowNoStatusMessage(fPageWindow);
  }
  fFullStatus = result != 0;
  return result;
}

void CPrinterStatus::CheckAutomaticUsageReport() {
  CToolboxApp* app = CToolboxApp::Instance();
  // Without a stored date nothing is due.
  if (!app || !app->GetNextUsageDate()[0]) return;
  SYSTEMTIME now{};
  GetLocalTime(&now);
  char today[16];
  // Year, month and day with leading zeros let a text comparison order the dates: 05/03/14 sorts
  // before 05/03/28, so nothing is due yet. An equal date is due.
  std::snprintf(today, sizeof today, "%02d/%02d/%02d", now.wYear % 100, now.wMonth % 100,
                now.wDay % 100);
  if (std::strncmp(today, app->GetNextUsageDate(), 10) < 0) return;
  RunAutomaticUsageReport();
  // The next report on the 28th of the next month.
  int year = now.wYear, month = now.wMonth + 1;
  // December rolls over: a report sent in December 2009 stores 10/01/28.
  if (month > 12) {
    month = 1;
    ++year;
  }
  char next[16];
  std::snprintf(next, sizeof next, "%02d/%02d/%02d", year % 100, month, 28);
  int error = 0;
  PerToolbox store(&error);
  if (!error) store.StoreStr("Auto Usagetrail", next);
  // Follows the store so that the application takes up the new date; with the old one the next
  // refresh would find the report due again.
  app->LoadSettings();
}

void CPrinterStatus::RunAutomaticUsageReport() {
  CToolboxApp* app = CToolboxApp::Instance();
  CToolboxSheet* sheet = app ? app->GetSheet() : nullptr;
  if (auto* page =
          sheet ? dynamic_cast<CInformationPage*>(sheet->GetPage(kInformationPage)) : nullptr)
    page->SendWebAnalysis(true);
}

// A failed query counts as no jobs. Only whether the 16-bit count at bytes 10 and 11 is zero
// matters, not its size.
int CPrinterStatus::UpdateJobState() {
  int jobs = 0;
  if (IsLocalPort()) {
    jobs = PrinterHasJobs();
  } else if (IsNetworkOrShared()) {
    uint8_t record[200] = {};
    if (Query(kQueryNetworkJobs, record, sizeof record)) jobs = (record[10] | record[11] << 8) != 0;
  }
  fJobsPresent = jobs != 0;
  return jobs;
}

namespace {

// Runs `read` on the printer's spooler queue while it is open: its answer,
// 0 when the queue cannot be opened.
template <typename Read>
int WithQueue(const PrinterPortInfo* record, Read read) {
  if (!record) return 0;
  // A copy, because OpenPrinterA takes a writable string.
  std::string name = record->fPrinterName;
  HANDLE printer = nullptr;
  if (!OpenPrinterA(name.data(), &printer, nullptr) || !printer) return 0;
  const int answer = read(printer);
  ClosePrinter(printer);
  return answer;
}

}  // namespace

int CPrinterStatus::PrinterHasJobs() {
  return WithQueue(fRecord, [](HANDLE printer) {
    DWORD needed = 0;
    // The first call only asks for the size. The strings follow the structure in the same buffer,
    // so more than sizeof is normal; a smaller value means the call gave no usable size.
    GetPrinterA(printer, 2, nullptr, 0, &needed);
    if (needed < sizeof(PRINTER_INFO_2A)) return 0;
    std::vector<uint8_t> buffer(needed);
    if (!GetPrinterA(printer, 2, buffer.data(), needed, &needed)) return 0;
    return reinterpret_cast<const PRINTER_INFO_2A*>(buffer.data())->cJobs != 0 ? 1 : 0;
  });
}

// Asks for one job from position 0. An empty queue and a failed call both give 0, with the status
// cleared beforehand.
int CPrinterStatus::ReadFirstJob(uint32_t& status) {
  status = 0;
  fFirstJobStatus = 0;
  return WithQueue(fRecord, [&](HANDLE printer) {
    DWORD needed = 0;
    DWORD returned = 0;
    EnumJobsA(printer, 0, 1, 2, nullptr, 0, &needed, &returned);
    if (needed < sizeof(JOB_INFO_2A)) return 0;
    std::vector<uint8_t> buffer(needed);
    if (!EnumJobsA(printer, 0, 1, 2, buffer.data(), needed, &needed, &returned) || !returned)
      return 0;
    status = fFirstJobStatus = reinterpret_cast<const JOB_INFO_2A*>(buffer.data())->Status;
    return 1;
  });
}

// The power mode comes from the records of the last full status and the jobs flag from
// UpdateJobState, so both should be fresh. The 32-bit subtraction survives the tick counter's
// wrap: seen at 0xFFFFFF00 and now 0x100 gives 512 ms.
void CPrinterStatus::DropIdleConnection() {
  if (!IsPowerMode2()) return;
  const uint32_t now = GetTickCount();
  if (fJobsPresent)
    fJobsSeenTick = now;
  else if (fTrapResult && now - static_cast<uint32_t>(fJobsSeenTick) > kIdleDropMs)
    Disconnect();
}

// Starts from true, so an unreadable job, a missing identifier or a tail of one character counts
// as the user's own. Up to 11 queries are tried without a pause.
void CPrinterStatus::IsOwnJob() {
  fOwnJob = true;
  uint8_t record[200] = {};
  bool read = false;
  for (int attempt = 0; attempt < 11 && !read; ++attempt)
    read = Query(kQueryCurrentJob, record, sizeof record);
  if (!read) return;
  const char* text = reinterpret_cast<const char*>(record + 76);
  // The name may fill the record without a closing null, so the length is limited to the 124 bytes
  // after offset 76.
  std::string name(text, strnlen(text, sizeof record - 76));
  if (!name.empty() && name[0] == '"') {
    name.erase(0, 1);
    if (!name.empty()) name.pop_back();
  }
  if (name.size() > 40) name.resize(40);
  if (name.empty() || SameNoCase(name, "NO JOB") || SameNoCase(name, "unnamed") ||
      name.size() <= 8) {
    fOwnJob = false;
    return;
  }
  const std::string tail = name.substr(8);
  const char* id = fView ? fView->GetJobIdentifier() : nullptr;
  if (!id || !*id || tail.size() < 2) return;
  // The first 8 characters and the last one are left out of the comparison. The name
  // ABCDEFGHuser1x has the tail user1x, so user1 is compared with the start of the identifier. The
  // length test keeps memcmp inside the identifier.
  const size_t n = tail.size() - 1;
  fOwnJob = std::strlen(id) >= n && std::memcmp(tail.data(), id, n) == 0;
}

// Reads the word at 8 of two records. Both are zero until a refresh reads them, and zero means
// neither power mode.
bool CPrinterStatus::IsPowerMode1() const {
  const uint32_t state = Word32(fOnePenLevels + 8);
  return (Word32(fOnePenPrinter + 8) & 1) || state == 1 || state == 17;
}

bool CPrinterStatus::IsPowerMode2() const {
  return (Word32(fOnePenPrinter + 8) & 2) || Word32(fOnePenLevels + 8) == 18;
}

CPrinterStatus* FindStatusByTrapWindow(HWND window) {
  // Objects without a dialog hold a null window, so a null argument would match one of them. The
  // lock ends with this call and does not keep the returned object alive.
  if (!window) return nullptr;
  std::lock_guard<std::mutex> lock(sObjectsMutex);
  for (CPrinterStatus* status : Objects())
    if (status->GetTrapWindow() == window) return status;
  return nullptr;
}

INT_PTR TrapDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* status = reinterpret_cast<CPrinterStatus*>(lParam);
    if (!status) return TRUE;
    // From here on FindStatusByTrapWindow can match this dialog; a trap message that arrives
    // earlier finds no object and is dropped.
    status->SetTrapWindow(window);
    char text[256] = {};
    if (LoadStringA(ResourceModule(), kStringConnecting, text, sizeof text) > 0 &&
        status->GetPageWindow())
      SetDlgItemTextA(status->GetPageWindow(), kControlStatusText, text);
    return TRUE;
  }
  if (message == kTrapMessage) {
    if (CPrinterStatus* status = FindStatusByTrapWindow(window)) status->OnTrap(wParam);
    return TRUE;
  }
  return FALSE;
}
