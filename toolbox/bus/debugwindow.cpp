// The debug window: its class, messages, menu and commands.
#include "toolbox/bus/debugwindow.h"

#include <strings.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "platform/outside/kvcommon.h"
#include "platform/win32/base/kernel.h"
#include "platform/win32/base/processa.h"
#include "platform/win32/gdi/screendraw.h"
#include "platform/win32/resource/findresource.h"
#include "platform/win32/window/commctrl.h"
#include "platform/win32/window/editcontrol.h"
#include "platform/win32/window/menus.h"
#include "platform/win32/window/shellapi.h"
#include "platform/win32/window/windowansi.h"
#include "toolbox/bus/bus.h"
#include "toolbox/bus/debugdumps.h"
#include "toolbox/bus/querytable.h"

namespace {

// The window of the process, while its loop runs.
std::atomic<CDebugWindow*> gDebugWindow{nullptr};

// Passes each message of the window class to the running CDebugWindow through the process-wide
// pointer, since a window procedure has no object of its own. While the pointer is null, before
// DebugWindow stores it or after it clears it, messages get the default handling.
LRESULT DebugWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  CDebugWindow* debug = gDebugWindow.load();
  return debug ? debug->Handle(window, message, wParam, lParam)
               : DefWindowProcA(window, message, wParam, lParam);
}

// Printer menu commands count up from here in the order of fItems: command 102 is fItems[2].
constexpr WORD kFirstPrinter = 100;

// The test menu's queries by command.
struct QueryCommand {
  WORD fCommand;
  uint16_t fId;
};
// Query looks commands up here, as the query ids follow no order: command 53 asks for 116, command
// 54 for 125. A command added here must also lie in the 40 to 61 range that OnCommand accepts.
constexpr QueryCommand kQueryCommands[] = {
    {45, 123}, {46, 130}, {47, 129}, {48, 126}, {49, 127}, {50, 128},
    {51, 110}, {52, 103}, {53, 116}, {54, 125}, {55, 104}, {56, 101},
    {57, 300}, {58, 134}, {59, 135}, {60, 102}, {61, 143},
};

// This table and the ones below are indexed by the numeric value in the connect result, so the
// order of the entries matters: address type 2 shows "TCP_IP ".
const char* const kAddressTypes[] = {"UNKNOWN ", "GENERAL ", "TCP_IP ",
                                     "IPX ",     "MAC ",     "HOSTNAME "};
// Port type 6 has no text.
const char* const kPortTypes[] = {"ePort_LocalLPT ",
                                  "ePort_LocalCOM ",
                                  "ePort_LocalUSB ",
                                  "ePort_FILE ",
                                  "ePort_SNMP ",
                                  "ePort_LShared ",
                                  "",
                                  "ePort_Dot4 "};
const char* const kPrintServers[] = {"ePServer_None ", "ePServer_KVNetVane ", "ePServer_Standard "};
const char* const kBidiLevels[] = {"eBidi_Level_None ", "eBidi_Level_Unknown ",
                                   "eBidi_Level_Minimal ", "eBidi_Level_Moderate ",
                                   "eBidi_Level_Full "};
const char* const kMechanisms[] = {"eStatus_None ",     "eStatus_VString ",    "eStatus_IRString ",
                                   "eStatus_LocalPML ", "eStatus_NetworkPML ", "eStatus_RawSNMP ",
                                   "eStatus_Remote ",   "eStatus_Dot4PML "};
const char* const kConnectResults[] = {"CONNECT_FAIL ",
                                       "CONNECT_OK ",
                                       "CONNECT_OK_DIFFERENT_MODEL ",
                                       "CONNECT_FAIL_UNSUPPORTED_MODEL ",
                                       "CONNECT_FAIL_DISCOVER_PORT ",
                                       "CONNECT_FAIL_DISCOVER_MODEL ",
                                       "CONNECT_FAIL_DISCOVER_STATUS_MECHANISM "};

// The array's length is deduced, so the bound follows the table when entries are added. A value
// past the end gives an empty text: with the 8 port types, 7 is the last with an entry and 8 shows
// nothing.
template <size_t N>
const char* Name(const char* const (&names)[N], uint32_t value) {
  return value < N ? names[value] : "";
}

// A text field of a record, to its NUL or its end.
template <size_t N>
std::string FieldText(const char (&field)[N]) {
  // strnlen stops at N, so a field filled to its last byte without a NUL is still read within its
  // bounds.
  return std::string(field, strnlen(field, N));
}

}  // namespace

// Blocks until the window has gone when it opens one, and owns the CDebugWindow for that time. A
// control word only posts its message and returns at once.
extern "C" void DebugWindow(HWND window, HINSTANCE instance, LPSTR commandLine, int show) {
  const char* line = commandLine ? commandLine : "";
  static const struct {
    const char* fWord;
    UINT fMessage;
  } kWords[] = {{"killall", kDebugKillMessage},
                {"showall", kDebugShowMessage},
                {"hideall", kDebugHideMessage}};
  for (const auto& w : kWords) {
    if (strcasecmp(line, w.fWord) != 0) continue;
    // The message is posted, so the caller does not wait for the window to act on it. With no
    // window running the word has no effect; it never falls through to opening one.
    if (HWND running = FindWindowA(kDebugWindowClass, nullptr))
      PostMessageA(running, w.fMessage, 0, 0);
    return;
  }
  // One window a process: a second call while one runs leaves it be.
  if (gDebugWindow.load()) return;
  auto* debug = new (std::nothrow) CDebugWindow(instance, line, show, window);
  if (!debug) return;
  // Stored before Create, because CreateWindowExA sends WM_CREATE before it returns and Handle
  // must receive it to make the log.
  gDebugWindow.store(debug);
  if (debug->Create()) debug->Run();
  // Cleared before the delete, so that a late message gets the default handling and not a freed
  // object.
  gDebugWindow.store(nullptr);
  delete debug;
}

CDebugWindow::CDebugWindow(HINSTANCE instance, const char* commandLine, int show, HWND caller)
    : fInstance(instance),
      fShow(static_cast<int16_t>(show)),
      fBus(Bus::Instance()),
      fCaller(caller) {
  // A longer command line is cut to 255 characters and the NUL.
  std::snprintf(fCommandLine, sizeof fCommandLine, "%s", commandLine ? commandLine : "");
}

bool CDebugWindow::Create() {
  if (!fBus) return false;
  // The class and the menu are the bus library's own.
  HINSTANCE module = Bus::GetInstanceHandle();
  WNDCLASSA c{};
  c.style = CS_HREDRAW | CS_VREDRAW;
  c.lpfnWndProc = &DebugWindowProc;
  c.hInstance = module;
  c.hIcon = LoadIconA(nullptr, MAKEINTRESOURCEA(32512));
  c.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  c.hbrBackground = GetStockObject(WHITE_BRUSH);
  c.lpszClassName = kDebugWindowClass;
  RegisterClassA(&c);  // already registered by an earlier window of the process
  fMenu = LoadMenuA(module, MAKEINTRESOURCEA(kDebugMenu));
  fWindow =
      CreateWindowExA(0, kDebugWindowClass, "DebugWindow", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                      CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, 0, fInstance, nullptr);
  // A menu not yet attached to a window is not destroyed with one, so it is freed here.
  if (!fWindow) {
    if (fMenu) DestroyMenu(fMenu);
    fMenu = nullptr;
    return false;
  }
  if (fMenu) SetMenu(fWindow, fMenu);
  // Needs the loaded menu; RebuildPrinterMenu later relies on the handles and positions found
  // here.
  FindPopups();
  ShowWindow(fWindow, fShow);
  return true;
}

void CDebugWindow::Run() {
  MSG message{};
  // GetMessageA gives 0 for WM_QUIT and -1 for an error; both end the loop.
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  // A loop that ran dry leaves no window behind.
  if (!fClosing) Close();
}

LRESULT CDebugWindow::Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      OnCreate(window);
      return 0;
    case WM_SIZE:
      // A minimized or hidden window has no useful client size, so the log keeps its last one.
      if (!IsIconic(window) && IsWindowVisible(window)) fLog.Fit(window);
      return 0;
    case WM_CLOSE:
    case WM_QUIT:
    case kDebugKillMessage:
      Close();
      return 0;
    case WM_NCDESTROY:
      // WM_NCDESTROY is the last message a window receives, so the loop ends only after the window
      // and its children are gone.
      PostQuitMessage(0);
      return 0;
    case WM_COMMAND:
      // The low word is the command id. The log control was made with id 0, so its own
      // notifications arrive as command 0, which OnCommand ignores.
      OnCommand(LOWORD(wParam));
      return 0;
    case kDebugTrapMessage:
      OnTrap(wParam);
      return 0;
    case kDebugShowMessage:
      ShowWindow(window, SW_SHOW);
      return 0;
    case kDebugHideMessage:
      // Hiding leaves the loop running, so "showall" can bring the window back.
      ShowWindow(window, SW_HIDE);
      return 0;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

void CDebugWindow::OnCreate(HWND window) {
  // CreateWindowExA has not returned yet, so Create has not set the handle at this point.
  fWindow = window;
  fLog.Create(window, fInstance);
}

void CDebugWindow::Close() {
  if (fClosing) return;
  // Set before anything is destroyed: destroying windows sends further messages, and a second
  // close request must find the work already begun.
  fClosing = true;
  if (fMenu) {
    // Destroying a window also destroys the menu attached to it. Detaching it first leaves
    // DestroyMenu as its only release.
    SetMenu(fWindow, nullptr);
    DestroyMenu(fMenu);
    fMenu = nullptr;
  }
  fLog.Destroy();
  if (IsWindow(fWindow)) DestroyWindow(fWindow);
}

// Recognises each popup by one command it contains, 20, 27, 23 or 40, so the popups may stand in
// any order on the bar. Without a menu the count is -1 and the loop does not run.
void CDebugWindow::FindPopups() {
  const int count = GetMenuItemCount(fMenu);
  for (int p = 0; p < count; ++p) {
    HMENU sub = GetSubMenu(fMenu, p);
    if (!sub) continue;
    const int items = GetMenuItemCount(sub);
    for (int i = 0; i < items; ++i) {
      Popup* found = nullptr;
      switch (GetMenuItemID(sub, i)) {
        case 20:
          found = &fGeneral;
          break;
        case 27:
          found = &fPrinter;
          break;
        case 23:
          found = &fData;
          break;
        case 40:
          found = &fTest;
          break;
        default:
          break;
      }
      // The position on the bar is kept because a popup has no command id to enable or gray it by.
      if (found) *found = {sub, p, items};
    }
  }
}

void CDebugWindow::Timing(const char* heading, uint32_t start) {
  // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 gives
  // 32.
  fLog.Text(heading).Unsigned(GetTickCount() - start).Text(" millsecs").Line();
}

CDebugWindow::PrinterItem* CDebugWindow::Selected() {
  // Zero means no selection; without this check the subtraction below would wrap to a huge index.
  if (fSelected < kFirstPrinter) return nullptr;
  const size_t index = fSelected - kFirstPrinter;
  // DestroyPrinters empties fItems but leaves fSelected, so the index can lie past the end. The
  // pointer holds only until fItems changes.
  return index < fItems.size() ? &fItems[index] : nullptr;
}

void CDebugWindow::OnCommand(WORD id) {
  switch (id) {
    case 27:
      EnumPrinters();
      return;
    case 28:
      DestroyPrinters();
      return;
    case 29:
    case 30: {
      const bool start = id == 29;
      const uint32_t at = GetTickCount();
      // The time is logged only on success; a failure gets its own line without one.
      if (start ? fBus->StartStatusSystem() : fBus->StopStatusSystem())
        Timing(start ? "StartStatusSystem: " : "StopStatusSystem: ", at);
      else
        fLog.Text(start ? "StartStatusSystem failed" : "StopStatusSystem failed").Line();
      return;
    }
    case 31:
      GetTickets();
      return;
    case 32:
      ClearTickets();
      return;
    case 70:
      fLog.Clear();
      return;
    default:
      break;
  }
  // The check mark moves even when no test runs. The test itself needs a selected printer that
  // holds a ticket, so the functions below TestCommand may rely on one.
  if (id >= 40 && id <= 61) {
    if (fTest.fMenu) {
      if (fCheckedTest) CheckMenuItem(fTest.fMenu, fCheckedTest, MF_BYCOMMAND | MF_UNCHECKED);
      CheckMenuItem(fTest.fMenu, id, MF_BYCOMMAND | MF_CHECKED);
    }
    fCheckedTest = id;
    PrinterItem* item = Selected();
    if (item && (item->fState & kTicketHeld)) TestCommand(id, *item);
    return;
  }
  // The upper bound is the number of entries last put in the menu: with three printers, 100 to 102
  // are accepted.
  if (id >= kFirstPrinter && id < kFirstPrinter + fPrinterEntries) {
    if (fPrinter.fMenu) {
      if (fSelected) CheckMenuItem(fPrinter.fMenu, fSelected, MF_BYCOMMAND | MF_UNCHECKED);
      CheckMenuItem(fPrinter.fMenu, id, MF_BYCOMMAND | MF_CHECKED);
    }
    fSelected = id;
  }
  // 20, 21 and 23 to 26 do nothing.
}

void CDebugWindow::EnumPrinters() {
  if (!fItems.empty()) DestroyPrinters();
  CSList list;
  CSListIterator it(list);
  const uint32_t start = GetTickCount();
  if (fBus->EnumPrinterPortList(&list, &it))
    Timing("EnumPrinterPortList: ", start);
  else
    fLog.Text("EnumPrinterPortList failed").Line();
  // Each record is copied into an item of our own, because the list and its records are given back
  // to the bus right after the loop.
  for (it.Head(); it.IsValid(); it.GetNext()) {
    if (const auto* record = static_cast<const PrinterPortInfo*>(list.Peek(it))) {
      PrinterItem item;
      item.fInfo = *record;
      fItems.push_back(item);
    }
  }
  fBus->DestroyPrinterPortList(&list, &it);
  // Also after a failure: the old entries name items that have gone.
  RebuildPrinterMenu();
}

void CDebugWindow::DestroyPrinters() {
  const uint32_t start = GetTickCount();
  fItems.clear();
  Timing("DestroyPrinterPortList: ", start);
}

void CDebugWindow::RebuildPrinterMenu() {
  HMENU menu = fPrinter.fMenu;
  if (menu && fPrinterEntries > 0) {
    // The separator has no command id of its own, so it goes by position. Position 8 supposes
    // eight fixed items ahead of it in the popup; changing the menu resource means changing this
    // number.
    DeleteMenu(menu, 8, MF_BYPOSITION);
    for (int i = 0; i < fPrinterEntries; ++i)
      DeleteMenu(menu, kFirstPrinter + static_cast<UINT>(i), MF_BYCOMMAND);
  }
  // Reset before the entries are added again, as the counter also supplies their command ids.
  fPrinterEntries = 0;
  fSelected = 0;
  // The separator only above entries, so that rebuilds do not pile them up.
  if (!fItems.empty()) {
    if (menu) AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    char text[340];
    for (const PrinterItem& item : fItems) {
      // A name too long for the buffer is cut; snprintf still ends the text with a NUL.
      std::snprintf(text, sizeof text, "%s on %s", FieldText(item.fInfo.fPrinterName).c_str(),
                    FieldText(item.fInfo.fPortName).c_str());
      if (menu)
        AppendMenuA(menu, MF_STRING, kFirstPrinter + static_cast<UINT>(fPrinterEntries), text);
      // Counted even without a popup, so that the commands stay in step with the indexes in
      // fItems.
      ++fPrinterEntries;
    }
    if (menu) CheckMenuItem(menu, kFirstPrinter, MF_BYCOMMAND | MF_CHECKED);
    // The first printer starts out selected, matching the check mark set above.
    fSelected = kFirstPrinter;
  }
  // The data and test popups are of use only with printers, so an empty list grays them.
  const UINT state = MF_BYPOSITION | (fItems.empty() ? MF_GRAYED : MF_ENABLED);
  if (fData.fMenu) EnableMenuItem(fMenu, static_cast<UINT>(fData.fPosition), state);
  if (fTest.fMenu) EnableMenuItem(fMenu, static_cast<UINT>(fTest.fPosition), state);
  // Windows does not repaint the menu bar by itself after its items are enabled or grayed.
  DrawMenuBar(fWindow);
  fLog.Text("Printers = ").Unsigned(static_cast<uint32_t>(fItems.size())).Line();
}

bool CDebugWindow::ReleaseTicket(PrinterItem& item) {
  // The bus is asked only when a ticket is held. If it refuses, the ticket and its bit stay, so
  // the release can be tried again.
  if (!(item.fState & kTicketHeld) || !fBus->ClearTicket(item.fTicket)) return false;
  item.fTicket = 0;
  item.fState &= ~kTicketHeld;
  return true;
}

void CDebugWindow::GetTickets() {
  if (fItems.empty()) {
    fLog.Text("GetTickets failed").Line();
    return;
  }
  const uint32_t start = GetTickCount();
  uint32_t count = 0;
  for (PrinterItem& item : fItems) {
    // The old ticket is given back before a new one is asked for, so repeating the command does
    // not pile up tickets.
    ReleaseTicket(item);
    // A ticket of 0 means the bus gave none, and the item is not counted.
    if (const uint32_t ticket = fBus->GetTicket(&item.fInfo)) {
      item.fTicket = ticket;
      item.fState |= kTicketHeld;
      ++count;
    }
  }
  // The count comes first on the line, which is why the heading below starts with a space: "3
  // GetTickets: 15 millsecs".
  fLog.Unsigned(count);
  Timing(" GetTickets: ", start);
}

void CDebugWindow::ClearTickets() {
  if (fItems.empty()) {
    fLog.Text("ClearTickets failed").Line();
    return;
  }
  const uint32_t start = GetTickCount();
  uint32_t count = 0;
  // Only tickets the bus really took back are counted, so the number can be lower than the number
  // of printers.
  for (PrinterItem& item : fItems)
    if (ReleaseTicket(item)) ++count;
  fLog.Unsigned(count);
  Timing(" ClearTickets: ", start);
}

// Commands 40 to 44 handle the connection and the traps; the rest of the range goes to Query. Each
// step checks the state bits left by the earlier ones: connect first, then enable traps, then
// poll.
void CDebugWindow::TestCommand(WORD id, PrinterItem& item) {
  switch (id) {
    case 40:
      Connect(item);
      return;
    case 41: {
      if (!(item.fState & kConnected)) {
        fLog.Text("Disconnect already done").Line();
        return;
      }
      const uint32_t start = GetTickCount();
      if (fBus->Disconnect(item.fTicket)) {
        Timing("Disconnect: ", start);
        // The bit falls only when the bus agreed, so a failed disconnect can be repeated.
        item.fState &= ~kConnected;
      } else {
        fLog.Text("Disconnect failed").Line();
      }
      return;
    }
    case 42:
    case 43:
      Traps(id, item);
      return;
    case 44:
      PollForTraps(item);
      return;
    default:
      Query(id, item);
      return;
  }
}

void CDebugWindow::Connect(PrinterItem& item) {
  if (item.fState & kConnected) {
    fLog.Text("Connect already done").Line();
    return;
  }
  // Zeroed, so that fields the bus leaves alone show as empty texts or as the table's entry 0. The
  // fields are listed whatever the result, since a failed connect is also worth seeing.
  DiscoverInfo info{};
  const uint32_t start = GetTickCount();
  const uint32_t result = fBus->Connect(item.fTicket, &info, item.fInfo.fPrinterName,
                                        item.fInfo.fPortName, item.fInfo.fRealName);
  Timing("Connect: ", start);
  auto text = [&](const char* label, const std::string& value) {
    fLog.Text(label).Text(value.c_str()).Line();
  };
  text("FriendlyName: ", FieldText(info.fFriendlyName));
  text("PortName: ", FieldText(info.fPortName));
  text("RealName: ", FieldText(info.fRealName));
  text("RemoteHostName: ", FieldText(info.fRemoteHostName));
  text("RemoteSharedName: ", FieldText(info.fRemoteSharedName));
  text("DetectedModel: ", FieldText(info.fDetectedModel));
  text("DetectedRealName: ", FieldText(info.fDetectedRealName));
  text("DetectedProtocol: ", FieldText(info.fDetectedProtocol));
  // The community selects a port of a print server: it is not shown.
  text("SNMPCommunityName: ", std::string(FieldText(info.fSNMPCommunityName).size(), '*'));
  text("SNMPPortName: ", FieldText(info.fSNMPPortName));
  text("SNMPAddressType: ", Name(kAddressTypes, info.fSNMPAddressType));
  text("PortType: ", Name(kPortTypes, info.fPortType));
  text("PrintServer: ", Name(kPrintServers, info.fPrintServer));
  text("IO_Bidi_Level: ", Name(kBidiLevels, info.fIOBidiLevel));
  text("Status Mechanism: ", Name(kMechanisms, info.fStatusMechanism));
  fLog.Line();
  text("Connect results: ", Name(kConnectResults, result));
  // A different model still counts as connected; other results leave the item unconnected, and
  // traps and queries stay refused.
  if (result == CONNECT_OK || result == CONNECT_OK_DIFFERENT_MODEL) item.fState |= kConnected;
}

void CDebugWindow::Traps(WORD id, PrinterItem& item) {
  const bool enable = id == 42;
  // Compares the wanted state with the present one: command 42 with the bit set, or 43 with it
  // clear, has nothing to do.
  if (enable == ((item.fState & kTrapsEnabled) != 0)) {
    fLog.Text(enable ? "Enable Traps already done" : "Disable Traps already done").Line();
    return;
  }
  if (!(item.fState & kConnected)) {
    fLog.Text("Need to establish a Connection first").Line();
    return;
  }
  const uint32_t start = GetTickCount();
  // The window and message named here are where trap events arrive, and Handle passes that message
  // to OnTrap. Disabling names the same pair as enabling.
  const int done = enable ? fBus->EnableTrap(item.fTicket, fWindow, kDebugTrapMessage, nullptr, 1,
                                             nullptr, nullptr, nullptr)
                          : fBus->DisableTrap(item.fTicket, fWindow, kDebugTrapMessage, nullptr, 1,
                                              nullptr, nullptr, nullptr);
  // The state bit is left as it was on failure, so it keeps telling what the bus last accepted.
  if (!done) {
    fLog.Text(enable ? "Enable Traps failed" : "Disable Traps failed").Line();
    return;
  }
  Timing(enable ? "Enable Traps: " : "Disable Traps: ", start);
  if (enable)
    item.fState |= kTrapsEnabled;
  else
    item.fState &= ~kTrapsEnabled;
}

void CDebugWindow::PollForTraps(PrinterItem& item) {
  if (!(item.fState & kTrapsEnabled)) {
    fLog.Text("Need to Enable Traps first").Line();
    return;
  }
  const uint32_t start = GetTickCount();
  if (!fBus->PollForTraps(item.fTicket)) {
    fLog.Text("PollForTraps failed").Line();
    return;
  }
  EventData event{};
  fBus->QueryPrinter(item.fTicket, kQueryPendingEvent, 0, &event, sizeof event);
  fLog.Text("Event: ").Signed(static_cast<int32_t>(event.fType)).Line();
  fLog.Text("Error code: ").Unsigned(event.fMessage).Line();
  fLog.Text("priority : ").Signed(static_cast<int32_t>(event.fPriority)).Line();
  // Taken last, so the time covers the poll, the event query and the log lines above.
  Timing("Poll For Traps: ", start);
}

void CDebugWindow::Query(WORD id, PrinterItem& item) {
  if (!(item.fState & kConnected)) {
    fLog.Text("Need to establish a Connection first").Line();
    return;
  }
  uint16_t query = 0;
  for (const QueryCommand& c : kQueryCommands)
    if (c.fCommand == id) query = c.fId;
  // Zero stands for a command without an entry in kQueryCommands.
  if (!query) return;
  const QueryRow* row = FindQueryRow(query);
  // An id outside the table is still asked (the bus refuses it).
  std::vector<uint8_t> record(row ? row->fSize : 256, 0);
  const uint32_t start = GetTickCount();
  // The buffer has the size from the query table, or 256 bytes for an id without a row, and that
  // same size is passed along as the limit for the bus.
  if (!fBus->QueryPrinter(item.fTicket, query, 0, record.data(),
                          static_cast<uint32_t>(record.size()))) {
    fLog.Text("Query failed").Line();
    return;
  }
  const char* heading = QueryDumpHeading(query);
  // A query can succeed and still have no dump, so the heading is checked before anything is
  // written.
  if (!heading) {
    fLog.Text("Unsupported query").Line();
    return;
  }
  Timing(heading, start);
  DumpQueryRecord(fLog, query, record.data(), record.size());
}

void CDebugWindow::OnTrap(WPARAM wParam) {
  PrinterItem* item = Selected();
  // Ignored without a log line, since trap messages arrive unasked. The message names no printer
  // here, so the event is read through the selected one's ticket.
  if (wParam != 1 || !item || !(item->fState & kTicketHeld)) return;
  EventData event{};
  // Only a result of exactly 1 is taken as an event; otherwise the zeroed record would be logged
  // as one.
  if (fBus->QueryPrinter(item->fTicket, kQueryPendingEvent, 0, &event, sizeof event) != 1) return;
  fLog.Text("Trap Event: ").Unsigned(event.fType).Line();
  fLog.Text("Error code: ").Unsigned(event.fMessage).Line();
  fLog.Line();
}
