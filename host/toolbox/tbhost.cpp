// Runs the toolbox's WinMain headless on the machine of KV_MACHINE_DIR and
// plays, whenever the program would wait for a message, the next command
// of a script: the user's tray clicks, menu choices, pages and buttons, a
// second start, and other programs' messages. The transcript shows each
// command and what the program did: the tray icons, menus, help, shell and
// message-box calls, the windows' states and the settings it saved.
#include <libxml/parser.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/script/scriptwords.h"
#include "host/toolbox/tbmodules.h"
#include "host/toolbox/tbprinters.h"
#include "host/toolbox/tbweb.h"
#include "platform/outside/kvcommon.h"
#include "platform/outside/kvlocale.h"
#include "platform/spool/rawprint.h"
#include "platform/win32/ansi/ansiapi.h"
#include "platform/win32/base/module.h"
#include "platform/win32/base/processa.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/inet/wininet.h"
#include "platform/win32/registry/machine.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/resource/loadstring.h"
#include "platform/win32/resource/nls.h"
#include "platform/win32/thread/clock.h"
#include "platform/win32/window/atoms.h"
#include "platform/win32/window/commctrl.h"
#include "platform/win32/window/htmlhelp.h"
#include "platform/win32/window/menus.h"
#include "platform/win32/window/propsheeta.h"
#include "platform/win32/window/shellapi.h"
#include "testing/simprinter/kvsimprinter.h"
#include "toolbox/app/commandline.h"
#include "toolbox/app/printerinfofile.h"
#include "toolbox/app/printerstatus.h"
#include "toolbox/app/retailerdownload.h"
#include "toolbox/app/statuspoll.h"
#include "toolbox/app/toolboxapp.h"
#include "toolbox/app/toolboxpage.h"
#include "toolbox/app/toolboxsheet.h"
#include "toolbox/app/usageworker.h"
#include "toolbox/bus/busrecords.h"

namespace {

// Printed whole by main: to standard output with exit code 0 when the one argument is --help, to
// standard error with exit code 2 for any other wrong argument count. The words it lists are
// matched in three places: main's reading loop, ChangePrinter and the play lambda. A command that
// should work both before and after start has to be reachable from the reading loop and from play.
const char kUsage[] =
    "usage: kvtbhost LIBRARY SCRIPT\n"
    "Runs the toolbox's WinMain on the simulated machine of KV_MACHINE_DIR, from the\n"
    "folder C:\\Program Files\\KV (where its string library is installed). LIBRARY is\n"
    "the toolbox's library, named for the record. Standard output is the transcript.\n"
    "\n"
    "The script: one command a line, words as kvlmhost reads them. Before start:\n"
    "  locale ID                  the system's and the user's language\n"
    "  printer NAME PORT          installs a printer of the model on the port, in\n"
    "                             the machine's spooler, where the toolbox finds it\n"
    "  simulated PORT             the simulated printer answers on the port: on a\n"
    "                             local port through the language monitor (time\n"
    "                             then moves only by `clock`), on IP_<host> through\n"
    "                             its agent under snmpd\n"
    "  capability WORD VALUE      a word of the model's capability record\n"
    "  stored NAME \"TEXT\"         a text setting of the toolbox's per-user store\n"
    "  listfile NAME              the file NAME beside the script is the program's\n"
    "                             retailer list (kvtoolInk.ini in its folder)\n"
    "  xmlfile                    the usage agent's \"XMLFilename\" is\n"
    "                             KV_MACHINE_DIR/ugt.xml, as its installer sets it\n"
    "  start \"TAIL\"               runs WinMain with that command-line tail; every\n"
    "                             later command plays when the program waits\n"
    "Before or after start, the simulated printer's state:\n"
    "  supply N LEVEL             the level of supply N (1 to 4), in percent\n"
    "  capacity N VALUE           the capacity supply N reports\n"
    "  counter N VALUE            PJL counter N (a local port's answer gives it in\n"
    "                             hexadecimal)\n"
    "  door open|closed           its door\n"
    "  bits VALUE                 its status bits (the condition's summary)\n"
    "Then:\n"
    "  second \"TAIL\"              another WinMain, as a second start\n"
    "  tray left|right            a click on the tray icon\n"
    "  choose ID                  the next tracked menu's choice (0: none)\n"
    "  page N                     selects the sheet's page\n"
    "  click ID                   clicks the sheet's button\n"
    "  post MESSAGE WPARAM LPARAM posts to the main window\n"
    "  agent                      makes the usage agent's window, which reports\n"
    "                             the messages 250 to 253 it receives\n"
    "  ask                        the agent asks whether status runs (252)\n"
    "  show                       the windows' texts and states\n"
    "  poll N                     N passes of the polling thread, then the\n"
    "                             current printer's status text and ink levels\n"
    "  clock MS                   moves the manual clock, sending the spooled\n"
    "                             documents to the simulated printer\n"
    "  queue PRINTER \"DOCUMENT\"   another program's job waits in the queue\n"
    "  usage                      waits for the usage worker to end (a local\n"
    "                             port's on the manual clock)\n"
    "  document                   the printer-information document as written,\n"
    "                             and whether libxml2 reads it as well-formed\n"
    "  registry KEY NAME          a text value of HKEY_LOCAL_MACHINE\n"
    "  service                    waits for the services page's service to end\n"
    "  download                   waits for the retailer list's download to end,\n"
    "                             then shows its progress dialog\n"
    "  jobs                       the documents spooled, with their bytes\n"
    "  received                   the documents the simulated printer received\n"
    "                             on its local port, and its configuration pages\n"
    "  sets                       the sets the network printer's agent applied\n"
    "  object ID...               PML objects of the printer behind the local port\n"
    "  ticking COMMAND            plays COMMAND while the manual clock moves each\n"
    "                             time the toolbox's thread sleeps (a counter\n"
    "                             job's wait for its answer)\n"
    "The web, before or after start (the hosts' web server is one loopback\n"
    "server; the toolbox reaches it through the Internet library, the browser\n"
    "through the simulated network):\n"
    "  webhost HOST...            the hosts' web server is the loopback server\n"
    "  webfile NAME [LENGTH]      it answers with the file NAME beside the script,\n"
    "                             announcing its length, LENGTH or none (\"none\")\n"
    "  browser SCHEME PATH [BUTTON]\n"
    "                             the browser submits the form of the last page\n"
    "                             the shell opened (BUTTON clicked) when its\n"
    "                             action has SCHEME and PATH; then what the\n"
    "                             server received\n"
    "  served                     the requests the server received since the\n"
    "                             last look\n"
    "While a dialog is open, the commands also play in its loop:\n"
    "  dialog                     its caption and its controls' texts and states\n"
    "  press ID                   clicks its control (a check box changes)\n"
    "The program's window is closed after the last command.\n";

constexpr char16_t kFolder[] = u"C:\\Program Files\\KV";
// In milliseconds, 1800000 in all. The usage command counts 1000 a round against it, so it gives
// up after 1800 rounds, which is simulated time on a manual clock and real time otherwise.
constexpr uint32_t kUsageWaitLimit = 30 * 60 * 1000;

// Shared by the script's reading, the steps played inside WinMain and the ticker's thread, which
// moves the manual clock through it.
HostPrinters gPrinters;
// Word index and new value, in script order. The reading loop lets through only indexes below 20,
// which is what keeps the writes in GetCapabilityRecord inside its array. When one index is given
// twice, the later value wins.
std::vector<std::pair<unsigned, uint32_t>> gCapabilityWords;  // the script's changes

// The application object of both the first start and a second one, since MakeHostApp is handed to
// each ToolboxWinMain call.
class HostApp : public CToolboxApp {
 public:
  int GetCapabilityRecord(const char* realName, uint32_t words[20]) override {
    // The base class fills the record first, so that the script's words replace its values and not
    // the reverse. Its result is returned unchanged: the words are written even if the base
    // reports that it found nothing.
    const int found = CToolboxApp::GetCapabilityRecord(realName, words);
    for (const auto& [index, value] : gCapabilityWords) words[index] = value;
    return found;
  }
  // The script runs the passes (`poll`), so that each transcript is the
  // same run after run.
  bool PollsOnItsOwnThread() const override { return false; }
};

std::unique_ptr<CToolboxApp> MakeHostApp() { return std::make_unique<HostApp>(); }

// The menus the user was shown, each as its items and the choice.
std::vector<std::string> gMenuLines;

// Gives one transcript line per menu, with a bar for a separator. A menu of item 5 "Open", a
// separator and a greyed item 6 "Stop", answered with 5, becomes: menu [5 "Open"] | [6 "Stop"
// grey] chose 5.
std::string MenuLine(HMENU menu, UINT choice) {
  std::string line = "  menu";
  char item[128];
  for (const kvwin::MenuItemView& v : kvwin::MenuItems(menu)) {
    if (v.fFlags & MF_SEPARATOR) {
      line += " |";
      continue;
    }
    // An item longer than the buffer is cut by snprintf, so a very long text shows shortened in
    // the transcript.
    std::snprintf(item, sizeof item, " [%lu \"%s\"%s]", static_cast<unsigned long>(v.fId),
                  v.fText.c_str(), (v.fFlags & MF_GRAYED) ? " grey" : "");
    line += item;
  }
  return line + " chose " + std::to_string(choice);
}

// The usage agent's window: it reports what it is sent.
HWND gAgent = nullptr;

LRESULT AgentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Reporting does not consume a message: these four, like the rest, still go on to
  // DefWindowProcA, which also does the window's creation and destruction.
  if (message >= 250 && message <= 253)
    std::printf("  agent receives %u wParam %lu lParam %ld\n", message,
                static_cast<unsigned long>(wParam), static_cast<long>(lParam));
  return DefWindowProcA(window, message, wParam, lParam);
}

uint32_t Number(const std::string& word) {
  // Base 0 lets a script write decimal, hexadecimal with 0x, or octal with a leading 0: "16",
  // "0x10" and "020" all give 16. A word that is no number gives 0, which callers with a range
  // starting at 1 then refuse.
  return static_cast<uint32_t>(std::strtoul(word.c_str(), nullptr, 0));
}

// A temporary page ("KVW", a number of the moment, ".htm", in the user's
// temporary folder) as "%TEMP%\KVW<n>.htm", so that a transcript is the
// same run after run and on every machine.
std::string ShownFile(const std::string& file) {
  // Without a separator find_last_of gives npos, and adding 1 wraps to 0, so that a bare file name
  // is examined from its start.
  const size_t name = file.find_last_of("\\/") + 1;
  // The shortest match is eight characters, such as KVW1.htm: three of prefix, one of number, four
  // of extension. The length test has to come before the last comparison, because size() - 4 would
  // wrap round on a shorter name.
  if (file.compare(name, 3, "KVW") != 0 || file.size() < name + 8 ||
      file.compare(file.size() - 4, 4, ".htm") != 0)
    return file;
  return "%TEMP%\\KVW<n>.htm";
}

// What the program did since the last look.
struct Records {
  // For each kind of record, the index of the first entry not yet printed. Print moves them on to
  // the end of the lists, so one Records object must live through the whole run or old entries
  // would appear again.
  size_t fTray = 0, fWinHelp = 0, fHtmlHelp = 0, fShell = 0, fBoxes = 0, fMenus = 0;

  // The kinds come out in a fixed order: tray, WinHelp, HTML Help, shell, message boxes, menus.
  // Within a kind the order is that of the calls, but between two kinds the transcript does not
  // tell which came first.
  void Print() {
    // The polling steps the icon often: a run of one same call is one line.
    const auto tray = kvwin::TrayNotifications();
    // Indexed by the notification's message number, where 0, 1 and 2 are NIM_ADD, NIM_MODIFY and
    // NIM_DELETE. Other numbers print as "?".
    static const char* const kTrayVerbs[] = {"add", "modify", "delete"};
    std::string last;
    int repeats = 0;
    // Closes a run of equal lines. The line itself was printed when the run began, so three equal
    // calls give the line once and then "(the same 3 times)", while a single call gets no count.
    auto flush = [&] {
      if (repeats > 1) std::printf("  (the same %d times)\n", repeats);
      repeats = 0;
    };
    for (; fTray < tray.size(); ++fTray) {
      const kvwin::TrayNotification& n = tray[fTray];
      char line[400];
      std::snprintf(
          line, sizeof line, "  tray %s flags %u message %u icon %u tip \"%s\" -> %d\n",
          n.fMessage < 3 ? kTrayVerbs[n.fMessage] : "?", n.fData.uFlags, n.fData.uCallbackMessage,
          kvwin::IconNumber(KvULongToHandle<HICON>(n.fData.hIcon)), n.fData.szTip, n.fResult);
      // The comparison is on the finished text, result included, so a call that differs in its
      // flags, icon, tip or outcome starts a new run. The empty start value of last matches no
      // line, so the first call is printed.
      if (line == last) {
        ++repeats;
        continue;
      }
      flush();
      std::fputs(line, stdout);
      last = line;
      repeats = 1;
    }
    // The last run has no different line after it to close it, so its count is written here.
    flush();
    const auto help = kvwin::WinHelpCalls();
    for (; fWinHelp < help.size(); ++fWinHelp)
      std::printf("  winhelp \"%s\" command %u data %lu\n", help[fWinHelp].fFile.c_str(),
                  help[fWinHelp].fCommand, static_cast<unsigned long>(help[fWinHelp].fData));
    const auto& html = kvwin::HtmlHelpRecords();
    for (; fHtmlHelp < html.size(); ++fHtmlHelp)
      std::printf("  htmlhelp \"%s\" command %u data %lu\n", html[fHtmlHelp].file.c_str(),
                  html[fHtmlHelp].command, static_cast<unsigned long>(html[fHtmlHelp].data));
    const auto shell = kvwin::ShellCalls();
    for (; fShell < shell.size(); ++fShell)
      std::printf("  shell %s \"%s\" in \"%s\"\n", shell[fShell].fOperation.c_str(),
                  ShownFile(shell[fShell].fFile).c_str(), shell[fShell].fDirectory.c_str());
    const auto& boxes = kvwin::MessageBoxRecords();
    for (; fBoxes < boxes.size(); ++fBoxes)
      std::printf("  messagebox \"%s\" caption \"%s\"\n", KvToUtf8(boxes[fBoxes].text).c_str(),
                  KvToUtf8(boxes[fBoxes].caption).c_str());
    for (; fMenus < gMenuLines.size(); ++fMenus) std::printf("%s\n", gMenuLines[fMenus].c_str());
    // Pushes the transcript out before the toolbox runs on, so that it is complete up to this look
    // even if the program then hangs or dies.
    std::fflush(stdout);
  }
};

// While a command of the toolbox's own thread asks the printer and waits
// for its answer (a PJL counter job, then the device id that carries the
// answer), the manual clock moves from the host's thread: whenever the
// toolbox's thread sleeps, time moves to the end of its sleep. It stops
// when the toolbox waits for messages again (the next step plays).
class ClockTicker {
 public:
  // A std::thread destroyed while still joinable ends the process, so the thread has to be joined
  // before the members go.
  ~ClockTicker() { Stop(); }
  // Stops an earlier run first, because assigning to a joinable std::thread ends the process. The
  // flags are reset before the thread exists: with fStop still true, Run would leave at once and
  // the clock would not move.
  void Start(DWORD thread) {
    Stop();
    fStop = false;
    fFailed = false;
    fThread = std::thread([this, thread] { Run(thread); });
  }
  // False when the threads did not settle on the way.
  bool Stop() {
    // May be called when nothing runs: the join is then skipped. Joining before fFailed is read
    // makes sure that Run has finished writing it. The result stays that of the last run until
    // Start clears it.
    fStop = true;
    if (fThread.joinable()) fThread.join();
    return !fFailed;
  }

 private:
  // Body of the ticking thread. It jumps the clock to the end of the watched thread's sleep
  // instead of stepping it: with the clock at 5000 and a deadline of 5250 it advances by 250 in
  // one go.
  void Run(DWORD thread) {
    while (!fStop) {
      uint64_t deadline = 0;
      const uint64_t now = KvClock::NowMs();
      // The test against now also protects the unsigned subtraction below, which would turn a
      // deadline already passed into a huge advance.
      if (KvClockTimedWaitOf(thread, &deadline) && deadline > now) {
        if (!gPrinters.Advance(static_cast<unsigned>(deadline - now))) {
          fFailed = true;
          return;
        }
      } else {
        // A real millisecond, not one of the manual clock. Nothing is waiting at this moment, and
        // without the pause the loop would keep a processor fully busy until the next timed wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
  }

  std::thread fThread;
  // Written by the thread that calls Start and Stop and read by the ticking one. fFailed goes the
  // other way, hence the atomics.
  std::atomic<bool> fStop{true};
  std::atomic<bool> fFailed{false};
};

void Show() {
  CToolboxApp* app = CToolboxApp::Instance();
  HWND sheet = app ? app->GetSheetWindow() : nullptr;
  // The handle may be null or belong to a window already destroyed. Both are reported as no sheet,
  // before any message is sent to it.
  if (!sheet || !IsWindow(sheet)) {
    std::printf("  no sheet\n");
    return;
  }
  std::printf("  sheet \"%s\" %s, page %d of", KvToUtf8(kvwin::WindowText(sheet)).c_str(),
              IsWindowVisible(sheet) ? "shown" : "hidden", kvwin::SheetCurrentIndex(sheet));
  for (const std::string& title : kvwin::SheetTitles(sheet)) std::printf(" \"%s\"", title.c_str());
  HWND page = reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
  // The extended style is read from the page, not from the sheet, so "mirrored" speaks of the page
  // now selected. Without a current page nothing is said.
  if (page && (GetWindowLongPtrA(page, GWL_EXSTYLE) & WS_EX_LAYOUTRTL)) std::printf(", mirrored");
  std::printf("\n  current printer %d, icons in the tray %zu\n", app->GetCurrentPrinterIndex(),
              kvwin::TrayIcons().size());
}

// The status page's text and what the current printer's object holds.
void ShowStatus(CToolboxApp* app) {
  HWND sheet = app->GetSheetWindow();
  // Stays null when there is no sheet or it has no status page. The text then remains empty and
  // the line is still printed, so a poll always leaves one line in the transcript.
  HWND page = nullptr;
  if (CToolboxPage* status = app->GetSheet() ? app->GetSheet()->GetPage(kStatusPage) : nullptr)
    page = status->GetWindow();
  char text[256] = {};
  if (page) GetDlgItemTextA(page, 956, text, sizeof text);
  CPrinterStatus* current = app->CurrentStatus();
  std::string shown;
  // Line breaks in the status text are written as a backslash and an n, which keeps the whole
  // status on one transcript line.
  for (const char* p = text; *p; ++p) shown += *p == '\n' ? std::string("\\n") : std::string(1, *p);
  std::printf("  status \"%s\"", shown.c_str());
  if (current) {
    std::printf(", %s", current->IsConnected() ? "connected" : "not connected");
    if (current->IsEventShown())
      std::printf(", event %lu message 0x%08lx",
                  static_cast<unsigned long>(current->GetCurrentEvent().fType),
                  static_cast<unsigned long>(current->GetCurrentEvent().fMessage));
    else
      std::printf(", event none");
    // Entries 1 to 4 of the levels are shown and entry 0 is left out. Before the object has level
    // data no ink part appears, which tells "not known yet" apart from levels of 0.
    if (current->HasLevelData()) {
      const uint8_t* levels = current->GetInkLevels();
      std::printf(", ink %u %u %u %u", levels[1], levels[2], levels[3], levels[4]);
    }
  }
  std::printf("%s\n", sheet && IsWindow(sheet) ? "" : " (no sheet)");
}

// A text value under HKEY_LOCAL_MACHINE, as the transcript shows it.
void ShowMachineValue(const std::string& key, const std::string& name) {
  HKEY k = nullptr;
  char text[300] = {};
  // One byte less than the zeroed buffer, so the last byte stays zero and the text is terminated
  // even when the stored value brings no terminator of its own.
  DWORD size = sizeof text - 1;
  DWORD type = 0;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) {
    std::printf("  no key \"%s\"\n", key.c_str());
    return;
  }
  // Any failed query is reported as absent, whatever the reason. The value's type is fetched but
  // not examined, so the bytes are printed as text in any case.
  if (RegQueryValueExA(k, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(text), &size) ==
      ERROR_SUCCESS)
    std::printf("  \"%s\" = \"%s\"\n", name.c_str(), text);
  else
    std::printf("  \"%s\" absent\n", name.c_str());
  RegCloseKey(k);
}

// A change of the simulated printer's state: false when the words are not
// one.
bool ChangePrinter(const Words& w) {
  // Changes the shared state in place, then saves it. The word count is tested before the words
  // are read, because a command such as "supply" alone has no second word.
  KvSimPrinterState& state = gPrinters.Printer().State();
  // Scripts number supplies from 1 while the array starts at 0, so "supply 4 30" sets entry 3 to
  // 30. A number outside 1 to 4, or a word that is not a number and so reads as 0, is refused
  // before it can index the array.
  if (w[0] == "supply" && w.size() == 3 && Number(w[1]) >= 1 && Number(w[1]) <= 4) {
    state.fSupplies[Number(w[1]) - 1].fLevel = static_cast<int>(Number(w[2]));
  } else if (w[0] == "capacity" && w.size() == 3 && Number(w[1]) >= 1 && Number(w[1]) <= 4) {
    state.fSupplies[Number(w[1]) - 1].fCapacity = static_cast<int>(Number(w[2]));
  } else if (w[0] == "counter" && w.size() == 3) {
    state.fPjlCounters[static_cast<int>(Number(w[1]))] = Number(w[2]);
  } else if (w[0] == "door" && w.size() == 2 && (w[1] == "open" || w[1] == "closed")) {
    state.fDoorOpen = w[1] == "open";
  } else if (w[0] == "bits" && w.size() == 2) {
    state.fStatusBits = Number(w[1]);
  } else {
    return false;
  }
  // A failed save also gives false, so the caller then goes on to try its remaining commands with
  // these words.
  return gPrinters.Save();
}

std::string DocumentPath() {
  // SetDocumentPath and ShowDocument both come here, so the path announced in the registry and the
  // file later read agree as long as the variable does not change. Unset and empty are treated
  // alike: the document is then /tmp/ugt.xml.
  const char* dir = std::getenv("KV_MACHINE_DIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/ugt.xml";
}

// The usage agent's installer names the document's path.
void SetDocumentPath() {
  HKEY key = nullptr;
  const std::u16string name = KvFromUtf8(kUsageKey);
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, reinterpret_cast<LPCWSTR>(name.c_str()), 0, nullptr, 0,
                      KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return;
  const std::u16string path = KvFromUtf8(DocumentPath());
  // The size of a wide registry text is in bytes and includes its terminator: the 12 characters of
  // "/tmp/ugt.xml" make 2 * 13 = 26. c_str() guarantees the final zero that is counted here.
  RegSetValueExW(key, reinterpret_cast<LPCWSTR>(u"XMLFilename"), 0, REG_SZ,
                 reinterpret_cast<const BYTE*>(path.c_str()),
                 static_cast<DWORD>(2 * (path.size() + 1)));
  RegCloseKey(key);
}

// The document as written, after the word of libxml2 on its form.
void ShowDocument() {
  std::ifstream in(DocumentPath(), std::ios::binary);
  if (!in) {
    std::printf("  no document\n");
    return;
  }
  std::stringstream content;
  content << in.rdbuf();
  const std::string text = content.str();
  // The parse serves only as a test of form, and a null result means not well-formed. The options
  // keep libxml2 from fetching anything over the network and from writing its own messages among
  // the host's output.
  xmlDocPtr parsed = xmlReadMemory(text.data(), static_cast<int>(text.size()), "ugt.xml", nullptr,
                                   XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  std::printf("  document of %zu bytes, %s:\n%s\n", text.size(),
              parsed ? "well-formed" : "not well-formed", text.c_str());
  if (parsed) xmlFreeDoc(parsed);
}

// Bytes as a transcript shows them: printable ASCII as it is, the rest as
// \xNN.
std::string Escaped(const std::vector<uint8_t>& data) {
  std::string bytes;
  char hex[8];
  for (uint8_t b : data) {
    // The backslash is escaped as well, so that one in the output always begins an escape. The
    // bytes 41 5C 0A become A\x5C\x0A, which cannot be confused with a document that contains
    // those characters literally.
    if (b >= 0x20 && b < 0x7F && b != '\\') {
      bytes += static_cast<char>(b);
    } else {
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      bytes += hex;
    }
  }
  return bytes;
}

// The documents spooled so far: printer, name and bytes.
void ShowRawJobs() {
  for (const kvspool::RawJob& job : kvspool::RawJobs())
    std::printf("  job \"%s\" \"%s\" %zu bytes: %s\n", KvToUtf8(job.fPrinter).c_str(),
                job.fDocument.c_str(), job.fBytes.size(), Escaped(job.fBytes).c_str());
}

// The documents as the simulated printer received them on its local port.
void ShowReceivedJobs() {
  for (const std::vector<uint8_t>& job : gPrinters.ReceivedJobs())
    std::printf("  received %zu bytes: %s\n", job.size(), Escaped(job).c_str());
  std::printf("  configuration pages printed: %d\n", gPrinters.ConfigurationPages());
}

// The open dialog: its caption, then each control's id, text and state.
void ShowDialog(HWND dialog) {
  // Null when the step plays in the toolbox's message loop and not in a dialog's.
  if (!dialog) {
    std::printf("  no dialog\n");
    return;
  }
  std::printf("  dialog \"%s\"\n", KvToUtf8(kvwin::WindowText(dialog)).c_str());
  for (HWND control : kvwin::ChildWindows(dialog)) {
    std::string text = KvToUtf8(kvwin::WindowText(control));
    // The replacement is a backslash and an n, with no line break in it, so searching again from
    // the same position finds the next break and the loop ends.
    for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos;)
      text.replace(at, 1, "\\n");
    std::printf("    %d %s \"%s\"", GetDlgCtrlID(control),
                KvToUtf8(kvwin::WindowClass(control)).c_str(), text.c_str());
    const std::u16string kind16 = kvwin::WindowClass(control);
    if (kind16 == u"ListBox") {
      const LRESULT count = SendMessageA(control, LB_GETCOUNT, 0, 0);
      // Without a selection this is LB_ERR, -1, which equals no index, so no item is marked.
      const LRESULT selected = SendMessageA(control, LB_GETCURSEL, 0, 0);
      for (LRESULT i = 0; i < count; ++i) {
        char item[256] = {};
        // Leaves room for the terminator in the 256 bytes of item. A text of 255 characters or
        // more is not fetched and shows as empty quotes, since LB_GETTEXT takes no buffer size and
        // would write past the end.
        if (SendMessageA(control, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0) < 255)
          SendMessageA(control, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item));
        std::printf(" [\"%s\"%s]", item, i == selected ? " selected" : "");
      }
    }
    if (kind16 == u"msctls_progress32")
      std::printf(" at %ld", static_cast<long>(SendMessageA(control, PBM_GETPOS, 0, 0)));
    if (kind16 == u"SysAnimate32")
      std::printf(" clip \"%s\"", kvwin::AnimationClip(control).c_str());
    // The low four bits of a button's style are its type, not separate flags, so they are compared
    // as a number. Push buttons and group boxes have no check state and print none.
    const DWORD kind = kvwin::WindowStyle(control) & 0xF;
    if (kvwin::WindowClass(control) == u"Button" &&
        (kind == BS_AUTOCHECKBOX || kind == BS_AUTORADIOBUTTON))
      std::printf(" %s", SendMessageA(control, BM_GETCHECK, 0, 0) ? "checked" : "unchecked");
    if (!IsWindowEnabled(control)) std::printf(" disabled");
    std::printf("\n");
  }
}

// The user clicks a control of the open dialog: a check box changes; a
// radio button is chosen among the radio buttons next to it.
void PressControl(HWND dialog, int id) {
  HWND control = GetDlgItem(dialog, id);
  // An id that is missing from the dialog, or that belongs to something other than a button, is
  // left to ClickButton; the radio handling below needs a real button.
  if (!control || kvwin::WindowClass(control) != u"Button") {
    kvwin::ClickButton(dialog, id);
    return;
  }
  auto isRadio = [](HWND w) {
    return kvwin::WindowClass(w) == u"Button" &&
           (kvwin::WindowStyle(w) & 0xF) == BS_AUTORADIOBUTTON;
  };
  // A group is the unbroken run of radio buttons around the clicked one in child order. With the
  // children text, A, B, C, push button and a click on B, at is 2: the first loop clears B and C
  // and stops at the push button, the second clears A and stops at the text, and then B is
  // checked.
  if (isRadio(control)) {
    const std::vector<HWND> all = kvwin::ChildWindows(dialog);
    size_t at = 0;
    while (at < all.size() && all[at] != control) ++at;
    for (size_t i = at; i < all.size() && isRadio(all[i]); ++i)
      SendMessageA(all[i], BM_SETCHECK, BST_UNCHECKED, 0);
    // Testing before the decrement lets the unsigned index reach entry 0 and stop there. With at
    // equal to 0 the body is not entered.
    for (size_t i = at; i-- > 0 && isRadio(all[i]);)
      SendMessageA(all[i], BM_SETCHECK, BST_UNCHECKED, 0);
    SendMessageA(control, BM_SETCHECK, BST_CHECKED, 0);
  }
  // Comes after the radio states are set, so that a handler reading them during the click already
  // sees the new choice.
  SendMessageA(control, BM_CLICK, 0, 0);
}

// Copies the script's retailer list to "kvtoolInk.ini" in the program's
// folder.
bool InstallRetailerList(const std::string& from, const std::u16string& folder) {
  // Gives false when the source cannot be opened or the copy cannot be written. An empty source
  // counts as a failure too, because inserting a stream buffer that yields no characters sets the
  // output's failbit.
  std::ifstream in(from, std::ios::binary);
  if (!in) return false;
  const std::string to = KvHostPath(folder + u"\\kvtoolInk.ini");
  std::error_code ec;
  // The error code is not looked at here: if the folder could not be made, opening the file below
  // fails and the final stream test reports it.
  std::filesystem::create_directories(std::filesystem::path(to).parent_path(), ec);
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  out << in.rdbuf();
  return static_cast<bool>(out);
}

int Fail(size_t line, const char* what) {
  std::fprintf(stderr, "kvtbhost: line %zu: %s\n", line, what);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs(kUsage, argc == 2 && std::strcmp(argv[1], "--help") == 0 ? stdout : stderr);
    return argc == 2 && std::strcmp(argv[1], "--help") == 0 ? 0 : 2;
  }
  std::ifstream file(argv[2]);
  if (!file) {
    std::fprintf(stderr, "kvtbhost: cannot read %s\n", argv[2]);
    return 2;
  }
  // A command kept for later: its line number for error messages, its words to play, and its text
  // to echo in the transcript.
  struct Step {
    size_t fNumber;
    Words fWords;
    std::string fLine;
  };
  std::vector<Step> steps;
  std::string start;
  std::string startLine;
  bool started = false;
  std::string listFile;  // the retailer list to install beside the program
  std::string folder = argv[2];
  // The script's own folder, where listfile and the web commands look for their files: "a/b.txt"
  // gives "a", a bare "b.txt" gives ".". A script directly under the root gives an empty text,
  // which still works once "/" and the name are appended.
  folder = folder.find('/') == std::string::npos ? "." : folder.substr(0, folder.rfind('/'));
  std::string line;
  // Setup commands take effect while the script is read; from start on, lines are only collected.
  // The number is raised for blank lines too, so messages match the file. A command misplaced
  // after start is not noticed here but when its turn comes to play.
  for (size_t number = 1; std::getline(file, line); ++number) {
    Words words;
    if (!Split(line, &words)) return Fail(number, "unterminated quote or bad escape");
    if (words.empty()) continue;
    if (!started && words[0] == "locale" && words.size() == 2) {
      // The system's and the user's language (1037: Hebrew, read right to
      // left).
      KvMachineSetSystemLocale(Number(words[1]));
      KvMachineSetUILanguage(static_cast<LANGID>(Number(words[1])));
    } else if (!started && words[0] == "capability" && words.size() == 3 && Number(words[1]) < 20) {
      gCapabilityWords.emplace_back(Number(words[1]), Number(words[2]));
    } else if (!started && words[0] == "printer" && words.size() == 3) {
      gPrinters.AddPrinter(words[1], words[2]);
    } else if (!started && words[0] == "stored" && words.size() == 3) {
      // Begins as a failure, so that the store is used only if its constructor reports success by
      // setting 0.
      int error = 1;
      PerToolbox store(&error);
      if (error != 0 || store.StoreStr(words[1].c_str(), words[2].c_str()) != 0)
        return Fail(number, "the setting cannot be stored");
    } else if (!started && words[0] == "listfile" && words.size() == 2) {
      listFile = folder + "/" + words[1];
    } else if (!started && words[0] == "xmlfile" && words.size() == 1) {
      SetDocumentPath();
    } else if (!started && words[0] == "simulated" && words.size() == 2) {
      gPrinters.AddSimulatedPort(words[1]);
    } else if (!started && PlayWebCommand(words, folder)) {
      // the web before the start
    } else if (!started && ChangePrinter(words)) {
      // the simulated printer's state before the start
    } else if (!started && words[0] == "start" && words.size() <= 2) {
      start = words.size() == 2 ? words[1] : "";
      started = true;
      startLine = line;
    } else if (started) {
      // The echo drops the indentation and the trailing blanks, including the carriage return of a
      // script with Windows line ends. Lines without words were skipped above, so there is a first
      // character to find.
      const size_t first = line.find_first_not_of(" \t");
      const size_t last = line.find_last_not_of(" \t\r");
      steps.push_back({number, words, line.substr(first, last - first + 1)});
    } else {
      return Fail(number, "printer or start expected");
    }
  }
  // Checked before anything is installed, so there is nothing to take down. From here on each
  // failing exit has to undo the installations made so far, latest first.
  if (!started) return Fail(0, "no start");

  KvSetProgramPath(std::u16string(kFolder) + u"\\kvtoolbox.exe");
  InstallToolboxModules(kFolder);
  KvInstallWininet();
  if (!listFile.empty() && !InstallRetailerList(listFile, kFolder)) {
    std::fprintf(stderr, "kvtbhost: cannot install %s\n", listFile.c_str());
    KvRemoveWininet();
    RemoveToolboxModules(kFolder);
    return 2;
  }
  // Install answers with the text of its failure, empty on success. Remove is called even after a
  // failed Install, to take back what it had already set up.
  if (const std::string failed = gPrinters.Install(); !failed.empty()) {
    std::fprintf(stderr, "kvtbhost: %s\n", failed.c_str());
    gPrinters.Remove();
    KvRemoveWininet();
    RemoveToolboxModules(kFolder);
    return 2;
  }

  Records records;
  // Index of the next step. Equal to the number of steps, the script has just ended; one beyond,
  // the end has been handled and only windows left over remain to be closed.
  size_t next = 0;
  UINT choice = 0;
  kvwin::SetMenuChoiceHook([&](HMENU menu, HWND) {
    // A choice serves one menu. After "choose 40" the first tracked menu gets 40 and a following
    // one gets 0, as if the user had dismissed it. The line kept here is printed at the next look
    // at the records.
    const UINT chosen = std::exchange(choice, 0u);
    gMenuLines.push_back(MenuLine(menu, chosen));
    return chosen;
  });
  int failure = 0;
  std::set<HWND> closed;  // the windows the end of the script closed
  // A step plays whenever the program waits: in its message loop, or in a
  // modal dialog's (DIALOG is that dialog; the script's end cancels it).
  HWND dialog = nullptr;
  ClockTicker ticker;
  // Plays at most one step and then returns, so the toolbox can handle what the step posted before
  // the next one. It gives false only when the script is over and no main window is left that has
  // not been asked to close.
  auto play = [&]() -> bool {
    // The clock of a ticking command must stand still before anything else happens. The records
    // come next, so that the effects of the previous step stand under its own line and not under
    // the following one.
    if (!ticker.Stop()) std::printf("  the threads did not settle\n");
    records.Print();
    // next is left as it is, so dialogs opened inside one another are cancelled one at a time, and
    // the main window's closing waits until a message loop is back.
    if (dialog && next >= steps.size()) {
      kvwin::PressEscape(dialog);
      return true;
    }
    CToolboxApp* app = CToolboxApp::Instance();
    HWND main = app ? app->GetMainWindow() : nullptr;
    if (next > steps.size()) {
      // An instance that a second start's instance ran inside is closed
      // once that one has ended.
      if (!main || !IsWindow(main) || closed.count(main)) return false;
      closed.insert(main);
      std::printf("> (end of script: the first instance's window is closed)\n");
      PostMessageA(main, WM_CLOSE, 0, 0);
      return true;
    }
    if (next == steps.size()) {
      ++next;
      std::printf("> (end of script: the window is closed)\n");
      if (main) {
        closed.insert(main);
        PostMessageA(main, WM_CLOSE, 0, 0);
      }
      return true;
    }
    // Moved on before the step plays, because a step can lead back into play: a second start runs
    // its own message loop, and a dialog its own too. The inner call then takes the following step
    // instead of repeating this one. The reference stays valid because steps no longer grows.
    const Step& step = steps[next++];
    const size_t number = step.fNumber;
    std::printf("> %s\n", step.fLine.c_str());
    // "ticking COMMAND" plays COMMAND with the clock moving meanwhile.
    const bool ticking = step.fWords.size() > 1 && step.fWords[0] == "ticking";
    const Words w = ticking ? Words(step.fWords.begin() + 1, step.fWords.end()) : step.fWords;
    // The calling thread is the one whose sleeps are to be followed. The ticker goes on after this
    // step returns and is stopped by the next entry into play. Without a manual clock the word has
    // no effect and COMMAND plays in real time.
    if (ticking && gPrinters.HasManualClock()) ticker.Start(GetCurrentThreadId());
    const std::string& c = w[0];
    if (c == "second" && w.size() <= 2) {
      // Runs to its end inside this step. If the second start waits for messages itself, the
      // following script lines play within it, and its result is printed after theirs.
      int code =
          ToolboxWinMain(nullptr, w.size() == 2 ? w[1].c_str() : "", SW_SHOWNORMAL, &MakeHostApp);
      records.Print();
      std::printf("  second start ended with %d\n", code);
    } else if (c == "tray" && w.size() == 2 && (w[1] == "left" || w[1] == "right")) {
      // Posted, not sent: the toolbox sees the click after this step has returned, from its own
      // loop. The last parameter is the mouse message a tray icon reports, 513 for WM_LBUTTONDOWN
      // and 516 for WM_RBUTTONDOWN.
      PostMessageA(main, kMsgTrayIcon, 0, w[1] == "left" ? 513 : 516);
    } else if (c == "choose" && w.size() == 2) {
      // Only stores the answer for the menu hook, so it has to stand before the message that opens
      // the menu is handled, for example between "tray right" and the next wait.
      choice = Number(w[1]);
    } else if (c == "page" && w.size() == 2 && app) {
      SendMessageA(app->GetSheetWindow(), PSM_SETCURSEL, Number(w[1]), 0);
    } else if (c == "click" && w.size() == 2 && app) {
      // A button of the current page, else of the sheet.
      HWND sheet = app->GetSheetWindow();
      HWND page = reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
      const int id = static_cast<int>(Number(w[1]));
      kvwin::ClickButton(page && GetDlgItem(page, id) ? page : sheet, id);
    } else if (c == "post" && w.size() == 4) {
      PostMessageA(main, Number(w[1]), Number(w[2]), static_cast<LPARAM>(Number(w[3])));
    } else if (c == "agent" && w.size() == 1) {
      WNDCLASSA agent{};
      agent.lpfnWndProc = AgentProc;
      agent.lpszClassName = "USAGETRAIL - KVCB";
      RegisterClassA(&agent);
      gAgent =
          CreateWindowExA(0, agent.lpszClassName, "", 0, 0, 0, 0, 0, nullptr, 0, nullptr, nullptr);
    } else if (c == "ask" && w.size() == 1) {
      // Hands over the window made by the agent command. Without one before it the handle is null.
      PostMessageA(main, 252, reinterpret_cast<WPARAM>(gAgent), 0);
    } else if (c == "show" && w.size() == 1) {
      Show();
    } else if (c == "poll" && w.size() == 2 && app && app->GetPollContext()) {
      // HostApp keeps the toolbox from polling on a thread of its own, so the passes run here one
      // after another and ShowStatus sees the outcome of the last.
      for (uint32_t pass = Number(w[1]); pass > 0; --pass) StatusPollPass(*app->GetPollContext());
      ShowStatus(app);
    } else if (c == "clock" && w.size() == 2 && gPrinters.HasManualClock()) {
      if (!gPrinters.Advance(Number(w[1]))) std::printf("  the threads did not settle\n");
    } else if (c == "usage" && w.size() == 1) {
      // The worker asks counter after counter: on the manual clock a run
      // takes a few minutes of the printer's time; a network printer
      // answers in real time.
      uint32_t waited = 0;
      // On a manual clock waiting alone would change nothing, so each round moves it by a second.
      // An Advance that fails ends the loop early, and the line below then tells whether the
      // worker is still busy.
      while (IsUsageWorkerBusy() && waited < kUsageWaitLimit) {
        if (gPrinters.HasManualClock()) {
          if (!gPrinters.Advance(1000)) break;
        } else {
          std::this_thread::sleep_for(std::chrono::seconds(1));
        }
        waited += 1000;
      }
      std::printf("  the usage worker %s\n", IsUsageWorkerBusy() ? "still runs" : "has ended");
    } else if (c == "queue" && w.size() == 3) {
      if (!gPrinters.QueueJob(w[1], w[2])) std::printf("  the job was not queued\n");
    } else if (c == "document" && w.size() == 1) {
      ShowDocument();
    } else if (ChangePrinter(w)) {
      // the printer's state changed under the running toolbox
    } else if (c == "registry" && w.size() == 3) {
      ShowMachineValue(w[1], w[2]);
    } else if (c == "service" && w.size() == 1 && app) {
      // The services page's service runs on its own thread; its dialogs
      // play the next commands meanwhile.
      for (int waited = 0; app->ServiceRunning().load() && waited < 60000; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      std::printf("  the service %s\n", app->ServiceRunning().load() ? "still runs" : "has ended");
      // Its ended thread is joined now: on the manual clock the end's
      // wait for a service would never pass.
      if (!app->ServiceRunning().load()) app->SetServiceRun(std::thread());
    } else if (c == "download" && w.size() == 1) {
      // The download thread works while the progress dialog's loop plays
      // this line; at its end it closes the dialog.
      for (int waited = 0; IsRetailerDownloadRunning() && waited < 60000; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      std::printf("  the download %s\n", IsRetailerDownloadRunning() ? "still runs" : "has ended");
      ShowDialog(dialog);
    } else if (c == "jobs" && w.size() == 1) {
      ShowRawJobs();
    } else if (c == "received" && w.size() == 1) {
      ShowReceivedJobs();
    } else if (c == "object" && w.size() >= 2) {
      // PML objects of the simulated printer behind the local port.
      for (size_t i = 1; i < w.size(); ++i) {
        // The script gives the object's number without its prefix and instance: "object 1.2" looks
        // up the prefix followed by 1.2.0. Integers print in decimal, other values as escaped
        // bytes.
        const auto value = gPrinters.Printer().Find(kKvSimPmlPrefix + w[i] + ".0");
        if (!value)
          std::printf("  object %s absent\n", w[i].c_str());
        else if (value->fInteger)
          std::printf("  object %s = %d\n", w[i].c_str(), value->fNumber);
        else
          std::printf("  object %s = %s\n", w[i].c_str(), Escaped(value->fOctets).c_str());
      }
    } else if (c == "sets" && w.size() == 1) {
      for (const std::string& set : gPrinters.AgentSets()) std::printf("  set %s\n", set.c_str());
    } else if (PlayWebCommand(w, folder)) {
      // the web server and the browser
    } else if (c == "dialog" && w.size() == 1) {
      ShowDialog(dialog);
    } else if (c == "press" && w.size() == 2 && dialog) {
      PressControl(dialog, static_cast<int>(Number(w[1])));
    } else {
      // The run is not cut off here, because this code is inside WinMain and everything installed
      // must still be removed. The remaining steps are skipped, the window is asked to close, and
      // main returns the stored code after its cleanup.
      failure = Fail(number, "unknown command");
      next = steps.size() + 1;
      if (main) PostMessageA(main, WM_CLOSE, 0, 0);
    }
    return true;
  };
  // Being called from the toolbox's message loop means that no dialog is waiting, so any earlier
  // handle is dropped and commands such as press are refused. The result of play is passed on to
  // the waiting loop.
  kvwin::SetMessageWaitHook([&]() -> bool {
    dialog = nullptr;
    return play();
  });
  // The handle is set for the length of one step. It is cleared afterwards because the step may
  // have closed the dialog; a dialog still open is handed in again at its next idle moment.
  kvwin::SetDialogIdleHook([&](HWND open) {
    dialog = open;
    play();
    dialog = nullptr;
  });

  // start is not among the steps, so its echo is written here, ahead of anything the toolbox does
  // while starting.
  std::printf("> %s\n", startLine.c_str());
  int code = ToolboxWinMain(nullptr, start.c_str(), SW_SHOWNORMAL, &MakeHostApp);
  // Shows what happened after the last wait, such as the removal of the tray icon, for which no
  // further step would come.
  records.Print();
  int error = 1;
  // Opened after WinMain has ended, so the value printed is the one the toolbox left behind. With
  // no such value the line is simply missing.
  PerToolbox store(&error);
  char current[256] = {};
  if (error == 0 && store.RetrieveStr("Current Printer", current, sizeof current) == 0)
    std::printf("saved \"Current Printer\" \"%s\"\n", current);
  std::printf("exit %d\n", code);
  // The hooks refer to local variables of main, and nothing is left to play, so they are detached
  // before the machine is taken down.
  kvwin::SetMessageWaitHook(nullptr);
  kvwin::SetDialogIdleHook(nullptr);
  gPrinters.Remove();
  StopWebServer();
  KvRemoveWininet();
  RemoveToolboxModules(kFolder);
  // The toolbox's own result appears only in the transcript. The exit code tells whether the
  // script could be played: 0, or the 2 of an unknown command.
  return failure ? failure : 0;
}
