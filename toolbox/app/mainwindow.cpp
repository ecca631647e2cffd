// The hidden main window: the tray icon's clicks, the tray menu, a second
// start's messages, other programs' questions, the usage-reporting switch
// and the debug help-id menu.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/outside/kvcommon.h"
#include "platform/win32/ansi/ansiapi.h"
#include "platform/win32/ansi/ansicodec.h"
#include "platform/win32/base/fileapi.h"
#include "platform/win32/base/kernel.h"
#include "platform/win32/base/processa.h"
#include "platform/win32/base/sysinfo.h"
#include "platform/win32/profile/profilesection.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/resource/loadstring.h"
#include "platform/win32/window/atoms.h"
#include "platform/win32/window/htmlhelp.h"
#include "platform/win32/window/menus.h"
#include "platform/win32/window/propsheeta.h"
#include "platform/win32/window/shellapi.h"
#include "toolbox/app/commandline.h"
#include "toolbox/app/externalmessages.h"
#include "toolbox/app/printerstatus.h"
#include "toolbox/app/statuspoll.h"
#include "toolbox/app/toolboxapp.h"
#include "toolbox/app/toolboxmain.h"
#include "toolbox/app/toolboxpage.h"
#include "toolbox/app/toolboxsheet.h"
#include "toolbox/app/trayicon.h"
#include "toolbox/bus/bus.h"

namespace {

constexpr UINT kMsgUsageRequest = 250;
constexpr UINT kMsgInfrared = 1091;
constexpr UINT kMsgSuppliesHelp = 1824;
constexpr UINT WM_SYSCOLORCHANGE = 0x0015;
constexpr UINT WM_WININICHANGE = 0x001A;
constexpr LPARAM kTrayRightClick = 516;  // WM_RBUTTONUP

constexpr UINT kCmdAbout = 1302;
constexpr UINT kCmdOpen = 1303;
constexpr UINT kCmdExit = 1305;
constexpr UINT kCmdReshowAlert = 1307;
constexpr UINT kCmdDateCodes = 1719;

constexpr UINT kTextOpen = 1553;
constexpr UINT kTextAbout = 1554;
constexpr UINT kTextReshow = 1810;
constexpr UINT kTextExit = 1556;

constexpr DWORD kUsageDisclaimerTopic = 311;
constexpr DWORD kSuppliesTopic = 701;
// Bit of capability word 0 that makes ShowSuppliesHelp use HTML Help in place of WinHelp.
constexpr uint32_t kHtmlHelpModel = 0x2000;
constexpr int kHelpIdsPerMenu = 25;
// In milliseconds: how long a settings notice may hold up the main window while it waits for the
// printer list.
constexpr DWORD kRefreshWait = 10000;

constexpr char kUsageKey[] = "SOFTWARE\\Kelvane\\KV Printers\\KVCB Toolbox\\Usagetrail\\";
constexpr char kToolboxKey[] = "SOFTWARE\\Kelvane\\KV Printers\\KVCB Toolbox\\";
constexpr char kRunKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr char kAgentValue[] = "KVCB_UGT_Agent";
constexpr char kTrainingCardClass[] = "MS_TCARDHELP";

// Set when the first help-id popup opens, and cleared when a popup closes or a system command
// arrives. While it is set, HelpIdMenuProc takes a system command for a help id.
bool gHelpIdMenuOpen = false;

// `size` counts the terminator, so 80 allows at most 79 characters. A string that is not there
// gives an empty text.
std::string ResourceString(HINSTANCE module, UINT id, int size) {
  std::string text(static_cast<size_t>(size), '\0');
  int n = LoadStringA(module, id, text.data(), size);
  text.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return text;
}

// Opens the key of HKEY_LOCAL_MACHINE, made when missing; null when the
// machine refuses it (a standard user cannot write there).
HKEY CreateMachineKey(const char* path) {
  HKEY key = nullptr;
  const std::u16string wide = KvAnsiToWide(path);
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, wide.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                      &key, nullptr) != ERROR_SUCCESS)
    return nullptr;
  // The caller owns the open key and has to close it.
  return key;
}

// The stored length includes the terminator, as REG_SZ data should. A failed write is not
// reported.
void SetText(HKEY key, const char* name, const char* text) {
  RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                 static_cast<DWORD>(std::strlen(text) + 1));
}

// The folder of an "Executable" value: an absolute path (a drive's, a
// share's or the host's own) of a file that exists, up to its last
// separator. Empty for anything else, so that a relative or made-up value
// never decides where the agent starts from.
std::string AgentFolder(const std::string& executable) {
  // "C:tool.exe" does not pass: without the backslash it would depend on the drive's current
  // folder.
  const bool absolute = (executable.size() > 2 && executable[1] == ':' && executable[2] == '\\') ||
                        executable.rfind("\\\\", 0) == 0 || executable.rfind('/', 0) == 0;
  const DWORD attributes = absolute ? GetFileAttributesA(executable.c_str()) : 0;
  if (!absolute || attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
    return {};
  const size_t slash = executable.find_last_of("\\/");
  // "C:\KV\tool.exe" gives "C:\KV", with no closing separator, so callers add their own. A file
  // directly under the host's root has its slash at 0 and gives an empty text.
  return slash == std::string::npos || slash == 0 ? std::string() : executable.substr(0, slash);
}

// Stands in front of the sheet's own window procedure once InstallHelpIdMenu has put it there.
// Messages it acts on are still passed to the previous procedure, which is fetched first because
// WM_DESTROY removes the property that holds it.
LRESULT HelpIdMenuProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto previous = reinterpret_cast<WNDPROC>(GetPropA(window, "OLDCALLBACK"));
  switch (message) {
    case WM_INITMENUPOPUP:
      // Only the first popup raises the flag; the "More ...." popups open from within it.
      if (reinterpret_cast<HMENU>(wParam) == static_cast<HMENU>(GetPropA(window, "POPUPMENU0")))
        gHelpIdMenuOpen = true;
      break;
    case WM_UNINITMENUPOPUP:
      gHelpIdMenuOpen = false;
      break;
    case WM_SYSCOMMAND:
      if (gHelpIdMenuOpen) {
        // The low word is the chosen entry's id, shown as an alert of the current printer. Without
        // a current status object nothing is shown.
        if (CToolboxApp* app = CToolboxApp::Instance())
          if (CPrinterStatus* status = app->CurrentStatus())
            status->Alert(static_cast<uint32_t>(wParam & 0xFFFF));
        gHelpIdMenuOpen = false;
      }
      break;
    case WM_DESTROY: {
      char name[32];
      // InstallHelpIdMenu numbers the popups from 0 without gaps, so the first missing property
      // ends the loop.
      for (int n = 0;; ++n) {
        std::snprintf(name, sizeof name, "POPUPMENU%d", n);
        HANDLE menu = RemovePropA(window, name);
        if (!menu) break;
        DestroyMenu(static_cast<HMENU>(menu));
      }
      RemovePropA(window, "MENUVAL");
      RemovePropA(window, "OLDCALLBACK");
      // Later messages go straight to the sheet's own procedure; this WM_DESTROY still reaches it
      // through the call below.
      SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
      break;
    }
    default:
      break;
  }
  return CallWindowProcA(previous, window, message, wParam, lParam);
}

}  // namespace

// Hands each message to the application object's method for it. Messages that come while there is
// no such object get the default handling.
LRESULT CToolboxApp::MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  CToolboxApp* app = Instance();
  if (!app) return DefWindowProcA(window, message, wParam, lParam);
  switch (message) {
    case WM_CREATE:
      return app->OnCreate(window);
    // Returning 0 keeps the default handling from destroying the window; OnClose ends the message
    // loop instead.
    case WM_CLOSE:
      app->OnClose();
      return 0;
    case WM_SYSCOLORCHANGE:
      return 0;  // the pages paint with the system's colours as they are now
    case WM_WININICHANGE:
      app->OnSettingChange(reinterpret_cast<const char*>(lParam));
      return 0;
    // The result goes back to the sending program as its answer.
    case WM_COPYDATA:
      return app->OnCopyDataMessage(lParam);
    case WM_TCARD:
      app->OnTrainingCard(wParam);
      return 0;
    case kMsgUsageRequest:
      app->StartUsageWorker(kUsageJobAgent);
      return 0;
    case kMsgAgentAsks:
      AnswerUsageAgent(reinterpret_cast<HWND>(wParam), app->IsStatusStarted());
      return 0;
    case WM_COMMAND:
      app->OnCommand(LOWORD(wParam));
      return 0;
    case kMsgTrayIcon:
      app->OnTrayNotify(lParam);
      return 0;
    case kMsgHandOver:
      app->OnPrinterHandOver(static_cast<ATOM>(wParam), static_cast<ATOM>(lParam));
      return 0;
    case kMsgInfrared:
      return 0;  // no infrared port is served here
    case kMsgHelpContext:
      app->OnHelpContext(static_cast<uint32_t>(lParam));
      return 0;
    // OpenToolbox posts this after showing the sheet. With false, the notice stays away once the
    // user has answered it.
    case kMsgBringToFront:
      app->ShowUsageDisclaimer(false);
      return 0;
    case kMsgUsage:
      app->SetUsageReporting(static_cast<uint32_t>(lParam));
      return 0;
    case kMsgSuppliesHelp:
      app->ShowSuppliesHelp();
      return 0;
    default:
      break;
  }
  // The taskbar came back: the icon it lost is added again.
  static const UINT taskbarCreated = RegisterWindowMessageA("TaskbarCreated");
  // The message's number is only known at run time, so it cannot be a case of the switch above.
  if (message == taskbarCreated && app->fTray) {
    app->fTray->AddAgain();
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// Serves both WM_CLOSE and the tray menu's Exit. The closing flag goes up before anything is taken
// down.
void CToolboxApp::OnClose() {
  fPoll->fClosing = true;
  char help[260];
  // HELP_QUIT tells WinHelp that this window needs it no longer; without a help file there is
  // nothing to tell.
  if (GetHelpFilePath(help, sizeof help, false) > 0) WinHelpA(fMainWindow, help, HELP_QUIT, 0);
  if (fSheetWindow) ShowWindow(fSheetWindow, SW_HIDE);
  if (HWND marker = FindWindowA(kMarkerClass, nullptr)) DestroyWindow(marker);
  PostQuitMessage(0);
}

void CToolboxApp::OnCommand(UINT id) {
  switch (id) {
    case kCmdAbout:
      ShowAbout(fSheetWindow);
      break;
    case kCmdOpen:
      OpenToolbox();
      break;
    case kCmdExit:
      OnClose();
      break;
    case kCmdReshowAlert:
      ReshowCurrentAlert();
      break;
    case kCmdDateCodes:
      ShowDateCodes();
      break;
    default:
      break;
  }
}

void CToolboxApp::OpenToolbox() {
  if (!fSheetWindow) return;
  // Restored first, then shown: PreTranslateMessage hides the sheet when it is minimized, so it
  // may be invisible here.
  SendMessageA(fSheetWindow, WM_SYSCOMMAND, SC_RESTORE, 0);
  ShowWindow(fSheetWindow, SW_SHOW);
  // An active information or services page stays in front; in every other case the first page is
  // selected.
  int index = 0;
  if (fSheet) {
    if (CToolboxPage* info = fSheet->GetPage(kInformationPage); info && info->IsActive())
      index = 1;
    else if (CToolboxPage* services = fSheet->GetPage(kServicesPage);
             services && services->IsActive())
      index = 2;
  }
  SendMessageA(fSheetWindow, PSM_SETCURSEL, static_cast<WPARAM>(index), 0);
  fPoll->fKeepAlive = false;
  SetForegroundWindow(fSheetWindow);
  // Posted, not sent, so the usage notice is dealt with after this call has finished with the
  // sheet.
  PostMessageA(fMainWindow, kMsgBringToFront, 0, 0);
}

void CToolboxApp::OnTrayNotify(LPARAM mouse) {
  if (mouse == kTrayLeftClick) {
    OpenToolbox();
    return;
  }
  if (mouse != kTrayRightClick) return;
  // Built at the first right click and kept, so the texts are loaded once.
  if (!fTrayMenu) {
    fTrayMenu = CreatePopupMenu();
    HINSTANCE module = fSheet ? fSheet->GetResourceModule() : fResourceModule;
    AppendMenuA(fTrayMenu, MF_STRING, kCmdOpen, ResourceString(module, kTextOpen, 80).c_str());
    AppendMenuA(fTrayMenu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(fTrayMenu, MF_STRING, kCmdAbout, ResourceString(module, kTextAbout, 80).c_str());
    AppendMenuA(fTrayMenu, MF_STRING, kCmdReshowAlert,
                ResourceString(module, kTextReshow, 80).c_str());
    AppendMenuA(fTrayMenu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(fTrayMenu, MF_STRING, kCmdExit, ResourceString(module, kTextExit, 80).c_str());
  }
  // The menu is reused, so the entries' states are set again each time; the alert can be shown
  // again only while the current printer has an event to show.
  EnableMenuItem(fTrayMenu, kCmdExit, MF_BYCOMMAND | MF_ENABLED);
  EnableMenuItem(fTrayMenu, kCmdReshowAlert,
                 MF_BYCOMMAND | (CurrentShowsEvent() ? MF_ENABLED : MF_GRAYED));
  POINT at{};
  GetCursorPos(&at);
  // Without the foreground window the menu would stay open when the user clicks elsewhere. The
  // empty message posted after it makes the menu close properly the next time as well.
  SetForegroundWindow(fMainWindow);
  TrackPopupMenu(fTrayMenu, TPM_RIGHTBUTTON, at.x, at.y, 0, fMainWindow, nullptr);
  PostMessageA(fMainWindow, WM_NULL, 0, 0);
}

void CToolboxApp::OnSettingChange(const char* section) {
  // Only the first seven characters are compared, so a longer section name that begins with
  // "devices" also counts.
  if (!section || CSiStrncmpi(section, "devices", 7) != 0) return;
  // A flag that is still up means an earlier change is being handled, so further notices are
  // dropped. A notice that leaves the printer list as it was ends here too.
  if (fPoll->fDevicesChanged || !PrinterListChanged()) return;
  fPoll->fDevicesChanged = true;
  // The flag stays up on this path, as the sign for that thread.
  if (CSGetOSVersion() == 2) return;  // the polling thread refreshes on 9x
  // The list is refreshed only while the semaphore is held. If ten seconds pass without it, this
  // notice refreshes nothing; the flag is lowered either way, so a later notice can try again.
  if (fSemaphore && WaitForSingleObject(fSemaphore, kRefreshWait) == 0) {
    RefreshPrinters();
    ReleaseSemaphore(fSemaphore, 1, nullptr);
  }
  fPoll->fDevicesChanged = false;
}

// Answers another program's question. The sender's data is valid only until this returns, so a bus
// that has not started is waited for here and the question is not put off.
LRESULT CToolboxApp::OnCopyDataMessage(LPARAM data) {
  const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(data);
  if (!copy || copy->dwData < kCopyDataFirstKind || copy->dwData > kCopyDataLastKind) return 0;
  if (!fBusStarted) {
    // Status off: nothing would start the bus, so nothing is waited for.
    if (!fEnableBidi || Options().fNoStatus) return 0;
    if (Bus* bus = Bus::Instance()) bus->StartStatusSystem();
    // Let the polling thread start the bus; meanwhile the window goes on
    // answering its messages.
    for (int round = 0; round < 1000 && !fPoll->fStatusStarted; ++round) {
      MSG message{};
      if (!PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        Sleep(10);
        continue;
      }
      // PeekMessageA has taken the quit message off the queue, so it is posted again for the main
      // loop to find.
      if (message.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(message.wParam));
        return 0;
      }
      if (PreTranslateMessage(&message)) continue;
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
  }
  // Also reached when the wait ran out; the question then goes on with the status objects there
  // are.
  return OnCopyData(copy, StatusObjects());
}

// Action 1 shows the links and then posts action 8 to this window, so closing the card and
// answering the event happen in a later message.
void CToolboxApp::OnTrainingCard(WPARAM action) {
  if (action == 1) {
    ShowRetailerLinks();
    PostMessageA(fMainWindow, WM_TCARD, 8, 0);
  } else if (action == 8) {
    if (HWND card = FindWindowA(kTrainingCardClass, nullptr)) SendMessageA(card, WM_CLOSE, 0, 0);
    AnswerCurrentEvent();
  }
}

// Another program passes the names as global atoms. Each one is deleted once its name has been
// read, since global atoms outlast the program that made them.
void CToolboxApp::OnPrinterHandOver(ATOM portAtom, ATOM printerAtom) {
  char port[257] = {};
  char printer[65] = {};
  if (portAtom && GlobalGetAtomNameA(portAtom, port, sizeof port) > 0) {
    GlobalDeleteAtom(portAtom);
    size_t n = std::strlen(port);
    // "LPT1:" becomes "LPT1".
    if (n && port[n - 1] == ':') port[n - 1] = 0;
  }
  if (printerAtom && GlobalGetAtomNameA(printerAtom, printer, sizeof printer) > 0)
    GlobalDeleteAtom(printerAtom);
  if (*printer && fPrinterList && fSheet) {
    CSListIterator it(*fPrinterList);
    int index = 0;
    for (it.Head(); it.IsValid(); it.GetNext(), ++index) {
      const auto* r = static_cast<const PrinterPortInfo*>(fPrinterList->Peek(it));
      // The position is counted for skipped records as well, because it is used below as the combo
      // box index; the combo box must therefore list the printers in this list's order.
      if (!r || std::strncmp(r->fPrinterName, printer, sizeof r->fPrinterName) != 0) continue;
      if (CToolboxPage* page = fSheet->GetPage(kStatusPage); page && page->GetWindow()) {
        SendDlgItemMessageA(page->GetWindow(), kPrinterCombo, CB_SETCURSEL,
                            static_cast<WPARAM>(index), 0);
        // CB_SETCURSEL sends no notification, so the page is told of the new selection here as if
        // the user had made it.
        SendMessageA(page->GetWindow(), WM_COMMAND, MAKEWPARAM(kPrinterCombo, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(GetDlgItem(page->GetWindow(), kPrinterCombo)));
      }
      break;
    }
  }
  // Checked whether or not a printer was found in the list.
  if (CurrentNeedsReconnect()) fPoll->fReconnect = true;
}

// Does nothing when there is no HTML Help file.
void CToolboxApp::OnHelpContext(uint32_t topic) {
  char path[260];
  if (GetHtmlHelpFilePath(path, sizeof path) <= 0) return;
  HtmlHelpA(fMainWindow, path, HH_HELP_CONTEXT, topic);
}

void CToolboxApp::ShowUsageDisclaimer(bool forced) {
  int error = 1;
  PerToolbox store(&error);
  // A store that cannot be opened counts as "not shown yet". The word is set to 1 by
  // SetUsageReporting, not here, so the notice comes back until the user has chosen.
  uint16_t shown = error == 0 ? store.RetrieveOrStoreWord("uGTDisclaimerShown", 0) : 0;
  if ((!forced && shown) || !fPrinterList || fPrinterList->Count() == 0) return;
  char path[260];
  if (GetUsageHelpFilePath(path, sizeof path) > 0)
    WinHelpA(fMainWindow, path, HELP_CONTEXT, kUsageDisclaimerTopic);
}

// Kind 1 turns usage reporting off and kind 2 turns it on; other values change nothing. The choice
// goes to the toolbox's store first and then to the machine's registry, where each step depends on
// the key being writable.
void CToolboxApp::SetUsageReporting(uint32_t kind) {
  if (kind != 1 && kind != 2) return;
  int error = 1;
  PerToolbox store(&error);
  if (error == 0) {
    store.StoreWord("uGTDisclaimerShown", 1);
    store.StoreWord("AutoSend Enabled", kind == 2 ? 1 : 0);
  }
  HKEY usage = CreateMachineKey(kUsageKey);
  if (usage) {
    std::time_t now = std::time(nullptr);
    char date[21] = {};
    // Gives a text such as "15 Apr 03", well inside the 21 bytes.
    std::strftime(date, sizeof date, "%d %b %y", std::localtime(&now));
    SetText(usage, "EnableDisableDate", date);
  }
  if (kind == 1) {
    if (usage) {
      SetText(usage, "Enabled", "0");
      HKEY run = nullptr;
      if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRunKey, 0, KEY_ALL_ACCESS, &run) == ERROR_SUCCESS) {
        // Without its Run value the agent no longer starts at logon.
        RegDeleteValueA(run, kAgentValue);
        RegCloseKey(run);
      }
      RegCloseKey(usage);
    }
    return;
  }
  // Where the machine key is refused, only the two words in the store have changed and no agent is
  // started.
  if (!usage) return;
  SetText(usage, "Enabled", "1");
  SetText(usage, "Max Retries", "50");
  SetText(usage, "Retries", "0");
  char executable[260] = {};
  HKEY toolbox = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kToolboxKey, 0, KEY_READ, &toolbox) == ERROR_SUCCESS) {
    DWORD type = 0;
    // One byte is held back for a terminator, since registry text may be stored without one.
    DWORD size = sizeof executable - 1;
    if (RegQueryValueExA(toolbox, "Executable", nullptr, &type, reinterpret_cast<BYTE*>(executable),
                         &size) != ERROR_SUCCESS ||
        type != REG_SZ)
      executable[0] = 0;
    executable[sizeof executable - 1] = 0;
    RegCloseKey(toolbox);
  }
  // Empty when the value is missing, is not text or fails the path check; reporting is then marked
  // as enabled, but no agent is started or entered under Run.
  const std::string folder = AgentFolder(executable);
  if (!folder.empty()) {
    const std::string xml = folder + "\\ugt.xml";
    SetText(usage, "XMLFilename", xml.c_str());
    // The agent starts by its full path in its own folder; the toolbox's
    // current folder stays as it is.
    const std::string agent = folder + "\\ugt.exe";
    // Starts the agent for this session; the Run value below starts it at later logons.
    ShellExecuteA(nullptr, "open", agent.c_str(), nullptr, folder.c_str(), SW_SHOWNORMAL);
    if (HKEY run = CreateMachineKey(kRunKey)) {
      // The quotes keep a path with spaces, such as one under "C:\Program Files", together as one
      // command.
      const std::string quoted = "\"" + agent + "\"";
      SetText(run, kAgentValue, quoted.c_str());
      RegCloseKey(run);
    }
  }
  RegCloseKey(usage);
}

// Shows the supplies topic once. A store that cannot be opened shows nothing, because the showing
// could not be remembered.
void CToolboxApp::ShowSuppliesHelp() {
  if (Options().fNoSuppliesHelp) return;
  int error = 1;
  PerToolbox store(&error);
  if (error != 0) return;
  if (store.RetrieveOrStoreWord("ShowHelp", 1)) {
    char path[260];
    if (fCapability[0] & kHtmlHelpModel) {
      if (GetHtmlHelpFilePath(path, sizeof path) > 0)
        HtmlHelpA(fMainWindow, path, HH_HELP_CONTEXT, kSuppliesTopic);
    } else if (GetHelpFilePath(path, sizeof path, false) > 0) {
      WinHelpA(fMainWindow, path, HELP_CONTEXT, kSuppliesTopic);
    }
  }
  // Written even when no help file was found, so the topic is not tried again.
  store.StoreWord("ShowHelp", 0);
}

// Builds the debug menu of help ids under the sheet's system menu, where a choice arrives as
// WM_SYSCOMMAND and is picked up by HelpIdMenuProc. Needs the debug option and an existing sheet.
void CToolboxApp::InstallHelpIdMenu() {
  if (!Options().fDebugHelpIds || !fSheetWindow) return;
  HWND sheet = fSheetWindow;
  LONG_PTR previous =
      SetWindowLongPtrA(sheet, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&HelpIdMenuProc));
  // HelpIdMenuProc reads this property for each message, so it must be set before the sheet gets
  // another one.
  SetPropA(sheet, "OLDCALLBACK", reinterpret_cast<HANDLE>(previous));
  HMENU current = CreatePopupMenu();
  SetPropA(sheet, "POPUPMENU0", current);
  AppendMenuA(GetSystemMenu(sheet, FALSE), MF_POPUP, reinterpret_cast<uintptr_t>(current),
              "&Debug Help IDs");

  // Err.ini beside the resource module: its name's last three characters
  // before the dot and the extension give way to "Err.ini".
  char file[260] = {};
  HINSTANCE module = fSheet ? fSheet->GetResourceModule() : nullptr;
  DWORD n = module ? GetModuleFileNameA(module, file, sizeof file) : 0;
  char* dot = n ? std::strrchr(file, '.') : nullptr;
  // Fewer than three characters before the dot leave no room for the replacement; the menu then
  // stays empty.
  if (!dot || dot - file < 3) return;
  // "kvlocale.DLL" becomes "kvlocErr.ini". With a three-letter extension the name keeps its
  // length, so it still fits the buffer.
  std::strcpy(dot - 3, "Err.ini");

  std::string section(1024, '\0');
  for (;;) {
    DWORD got = GetPrivateProfileSectionA("HELPIDS", section.data(),
                                          static_cast<DWORD>(section.size()), file);
    // A section that does not fit is reported as the buffer size less two, so 1022 of 1024 means
    // another try with 2048. The two extra characters kept are the double zero that ends the
    // section.
    if (got + 2 < section.size()) {
      section.resize(got + 2);
      break;
    }
    section.resize(section.size() + 1024);
  }
  int menus = 0;
  int inMenu = 0;
  for (const HelpIdEntry& entry : ParseHelpIdSection(section.data(), section.size())) {
    // A full popup gets one more entry that opens the next popup, and filling goes on there. Sixty
    // ids give popups of 25, 25 and 10, numbered 0 to 2.
    if (inMenu == kHelpIdsPerMenu) {
      HMENU next = CreatePopupMenu();
      char name[32];
      std::snprintf(name, sizeof name, "POPUPMENU%d", ++menus);
      SetPropA(sheet, name, next);
      AppendMenuA(current, MF_POPUP, reinterpret_cast<uintptr_t>(next), "More ....");
      current = next;
      inMenu = 0;
    }
    AppendMenuA(current, MF_STRING, entry.fId, entry.fName.c_str());
    ++inMenu;
  }
  // The number of the last popup, 0 when the first one held everything.
  SetPropA(sheet, "MENUVAL", reinterpret_cast<HANDLE>(static_cast<uintptr_t>(menus)));
}

// Looks at a message before it is dispatched; 1 means it has been dealt with and must not be
// dispatched again. The waiting loop in OnCopyDataMessage uses it too.
int CToolboxApp::PreTranslateMessage(MSG* message) {
  if (!message) return 0;
  if (fSheetWindow && message->hwnd == fSheetWindow && message->message == WM_SYSCOMMAND) {
    if (message->wParam == kAboutCommand) {
      ShowAbout(fSheetWindow);
      return 1;
    }
    // Minimizing hides the sheet, which leaves the tray icon as the way back through OpenToolbox.
    if (message->wParam == SC_MINIMIZE) {
      ShowWindow(fSheetWindow, SW_HIDE);
      return 1;
    }
  }
  // This message goes straight to the trap dialogs, ahead of the sheet's keyboard handling.
  if (message->message == kTrapMessage) return OfferToTrapDialogs(message) ? 1 : 0;
  // The sheet gets the first chance at other messages, for Tab, Enter and the like. IsWindow
  // guards against a handle whose window has already gone.
  if (fSheetWindow && IsWindow(fSheetWindow) &&
      SendMessageA(fSheetWindow, PSM_ISDIALOGMESSAGE, 0, reinterpret_cast<LPARAM>(message)))
    return 1;
  return OfferToTrapDialogs(message) ? 1 : 0;
}
