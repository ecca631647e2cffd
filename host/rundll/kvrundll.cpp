// Plays the system's rundll runner: loads a module by name, calls one of
// its entries with the rundll signature (window, instance, command line,
// show command), and while the entry waits for its messages plays the
// next command of a script: menu commands sent to its window, clock steps,
// the simulated printer's state, and signals shared with another machine.
// The transcript shows each command and the text the window's log control
// gained. The script's format is in kUsage below (kvrundll --help).
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/script/scriptwords.h"
#include "platform/spool/portpath.h"
#include "platform/spool/portsa.h"
#include "platform/spool/rawprint.h"
#include "platform/spool/router.h"
#include "platform/spool/winspool.h"
#include "platform/win32/ansi/ansicodec.h"
#include "platform/win32/base/module.h"
#include "platform/win32/base/processa.h"
#include "platform/win32/base/sysinfo.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/machine.h"
#include "platform/win32/thread/clock.h"
#include "platform/win32/thread/synch.h"
#include "platform/win32/window/menus.h"
#include "platform/win32/window/windowansi.h"
#include "testing/simprinter/simport.h"
#include "testing/snmp/snmpagent.h"

namespace {

// Plays a script against a module's entry on one simulated machine. main splits the whole script
// into words before anything is loaded, and a Runner then plays the commands in order. The run
// command calls the entry and does not return until the entry does; meanwhile the message wait
// hook plays the following commands from the same position, and the outer loop goes on from
// wherever the hook got to. With a manual clock, a ClockPump thread moves time for both the
// script's steps and the entry's short sleeps.
const char kUsage[] =
    "usage: kvrundll [--load LIBRARY]... [--monitor LIBRARY] MODULE,ENTRY SCRIPT\n"
    "Plays the rundll runner on the simulated machine of KV_MACHINE_DIR: loads each\n"
    "--load library (the modules MODULE needs, as the loader would), then MODULE, and\n"
    "calls ENTRY as rundll does. --monitor names the language monitor's library that\n"
    "the spooler's port path loads. Standard output is the transcript: each command\n"
    "after \"> \", then the text the window's log control gained (lines end in LF).\n"
    "\n"
    "The script: one command a line, words as kvlmhost reads them. Set-up:\n"
    "  computer NAME                 this machine's name\n"
    "  host NAME ADDRESS             a machine of the network table (loopback address)\n"
    "  driver NAME [MONITOR]         a printer driver, with its language monitor's name\n"
    "  printer NAME PORT DRIVER [SHARE]  an installed printer, shared under SHARE\n"
    "  simprinter PORT               the simulated printer on the port\n"
    "  portpath PRINTER              opens the printer's port path and sends it a status\n"
    "                                request, as the first document does\n"
    "  agent HOST                    the simulated printer behind snmpd, at the network\n"
    "                                table's HOST\n"
    "  netport PORT HOST NUMBER      a port of the TCP/IP port monitor naming HOST, at\n"
    "                                the port NUMBER of the print server\n"
    "  levels K C M Y                the simulated printer's ink levels (percent)\n"
    "  door open|closed              its door\n"
    "  status BITS                   its status bits\n"
    "  clock manual                  the layer's clock moves only by advance\n"
    "  advance MS                    moves the clock and lets the threads run\n"
    "  run \"COMMAND LINE\"            calls the entry; the commands after it play\n"
    "                                whenever the entry waits for a message\n"
    "While the entry runs:\n"
    "  window CLASS                  the window the commands go to (by its class)\n"
    "  command ID                    the menu command ID (WM_COMMAND)\n"
    "  post MESSAGE [WPARAM]         posts the message to the window\n"
    "  close                         closes the window\n"
    "  menu                          the window's menu bar, grayed and checked items\n"
    "  wait MS                       waits (real time) until a message arrives\n"
    "  signal NAME | await NAME      a file in KV_RPC_DIR that another machine waits for\n"
    "After the last command the window is closed.\n";

std::u16string W(const std::string& s) { return KvAnsiToWide(s.c_str()); }

// On the manual clock a helper moves the clock: by the script's steps, and
// while the entry works and is blocked in a short timed wait (a Sleep) with
// every thread of the layer blocked, to that wait's end, so that a sleep of
// the entry takes exactly its length. The script's thread waits for each step,
// so that the step can settle.
class ClockPump {
 public:
  // Main returns early when a command fails, without stopping the pump. Destroying a std::thread
  // that is still joinable would end the process, so the destructor joins it.
  ~ClockPump() { Stop(); }
  // Must be called on the thread that will run the entry, because its id is what ShortWait looks
  // at. The id and the event are set before the thread starts, so Loop can read them without
  // locking.
  void Start() {
    fEntryThread = GetCurrentThreadId();
    fDone = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    fThread = std::thread([this] { Loop(); });
  }
  // May be called again after the pump has stopped. The thread is joined before the event is
  // closed, so Loop cannot signal a closed handle.
  void Stop() {
    if (!fThread.joinable()) return;
    fStop = true;
    fThread.join();
    CloseHandle(fDone);
  }
  bool Running() const { return fThread.joinable(); }
  // Busy means that the entry is running its own code. Idle turns it off while a script command
  // plays, so the pump does not move time by itself then.
  void SetBusy(bool busy) { fBusy = busy; }
  // Moves the clock by `ms` from the script's thread.
  void Advance(uint64_t ms) {
    fRequest = ms;
    WaitForSingleObject(fDone, INFINITE);
  }

 private:
  void Loop() {
    while (!fStop) {
      // The exchange takes the step and empties the slot at once, so a step is applied a single
      // time. One slot is enough because Advance blocks until the event is set.
      if (const uint64_t ms = fRequest.exchange(0)) {
        KvClock::Advance(ms);
        SetEvent(fDone);
      } else if (uint64_t due = 0; fBusy && ShortWait(&due) && KvClock::Settle()) {
        // Still the same wait a moment later, with every thread of the
        // layer blocked: nothing but time ends it.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        uint64_t again = 0;
        // A Sleep of 300 ms begun at 1000 is due at 1300; if it is still due at 1300 after the
        // pause, the clock moves by 300. A different due time means that the entry woke and began
        // another wait, which is left for the next round. The test due > now keeps the unsigned
        // difference from wrapping.
        const uint64_t now = KvClock::NowMs();
        if (fBusy && ShortWait(&again) && again == due && KvClock::Settle() && due > now)
          KvClock::Advance(due - now);
      } else {
        // Keeps the loop from using a whole processor while there is nothing to move.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
  }
  // The entry is blocked in a pause (at most a second, as a port's settle
  // time), not in a guard time-out that real work on another thread ends.
  bool ShortWait(uint64_t* due) const {
    // With the clock at 5000, a wait due at 6000 still counts as a pause and one due at 6001 does
    // not.
    return KvClockTimedWaitOf(fEntryThread, due) && *due <= KvClock::NowMs() + 1000;
  }
  std::thread fThread;
  std::atomic<bool> fStop{false}, fBusy{false};
  std::atomic<uint64_t> fRequest{0};
  HANDLE fDone = nullptr;
  DWORD fEntryThread = 0;
};

// Base 0 takes the base from the prefix: "0x10" is 16, "010" is 8 and "10" is 10.
unsigned long Number(const std::string& s) { return std::stoul(s, nullptr, 0); }

class Runner {
 public:
  Runner(std::vector<Words> script) : fScript(std::move(script)) {}

  // Returns the process's exit code: 2 for a target without a comma, 1 when a library, the entry
  // or a command outside the entry fails, 0 when the script has been played.
  int Main(const std::vector<std::string>& loads, const std::string& monitor,
           const std::string& target) {
    fMonitorLibrary = monitor;
    for (const std::string& path : loads)
      if (!LoadLibraryW(reinterpret_cast<LPCWSTR>(W(path).c_str()))) {
        std::fprintf(stderr, "kvrundll: cannot load %s\n", path.c_str());
        return 1;
      }
    // The last comma divides the target, so a path may contain commas: "a,b.so,Entry" gives the
    // module "a,b.so" and the entry "Entry".
    const size_t comma = target.rfind(',');
    if (comma == std::string::npos) {
      std::fprintf(stderr, "kvrundll: MODULE,ENTRY expected\n");
      return 2;
    }
    const std::string module = target.substr(0, comma), entry = target.substr(comma + 1);
    fModule = LoadLibraryW(reinterpret_cast<LPCWSTR>(W(module).c_str()));
    fEntry =
        fModule ? reinterpret_cast<EntryProc>(GetProcAddress(fModule, entry.c_str())) : nullptr;
    if (!fEntry) {
      std::fprintf(stderr, "kvrundll: %s has no entry %s\n", module.c_str(), entry.c_str());
      return 1;
    }
    std::printf("loaded the module, entry %s\n", entry.c_str());
    kvwin::SetMessageWaitHook([this] { return Idle(); });
    // The position moves on before Play is called. The run command re-enters through Idle, which
    // reads the same position; were it still at run, the hook would play run again.
    while (fNext < fScript.size())
      if (!Play(fScript[fNext++], false)) return 1;
    kvwin::SetMessageWaitHook(nullptr);
    // The port paths are closed while fPort still exists, since the port monitor was registered
    // with that object's table and handle.
    KvClosePortPaths();
    fPump.Stop();
    return 0;
  }

 private:
  using EntryProc = void (*)(HWND, HINSTANCE, LPSTR, int);

  // The entry waits: the log's news, then the next command; false when
  // the script has ended (the window is closed first).
  bool Idle() {
    fPump.SetBusy(false);
    PrintLog();
    if (fNext >= fScript.size()) {
      // The first wait after the last command posts the close and returns true, so that the entry
      // can handle it; a later wait returns false. A script that closed the window itself has set
      // fClosed already and gets no second close.
      if (HWND w = Target(); w && !fClosed) {
        fClosed = true;
        std::printf("> (end of script) close\n");
        PostMessageA(w, WM_CLOSE, 0, 0);
        return true;
      }
      return false;
    }
    const bool more = Play(fScript[fNext++], true);
    fPump.SetBusy(true);
    return more;
  }

  // The window is looked up at each use, so no handle is kept from a window that has since been
  // destroyed. The result is null until a window command has named a class.
  HWND Target() { return fClass.empty() ? nullptr : FindWindowA(fClass.c_str(), nullptr); }

  // The edit control of the target: its text since the last look.
  void PrintLog() {
    HWND w = Target();
    HWND edit = nullptr;
    for (HWND child : w ? kvwin::ChildWindows(w) : std::vector<HWND>{})
      if (KvNameEquals(kvwin::WindowClass(child), u"Edit")) edit = child;
    if (!edit) return;
    // The length is in UTF-16 units, but the text is fetched as ANSI, where a character can take
    // two bytes. Ten units get 20 bytes and a terminator; the resize below then cuts the string to
    // what was really written.
    const int length = GetWindowTextLengthW(edit) * 2;
    std::string text(static_cast<size_t>(length) + 1, '\0');
    GetWindowTextA(edit, text.data(), length + 1);
    text.resize(std::strlen(text.c_str()));
    // fShown counts bytes already printed. If 40 were shown and the text now has 12, the log was
    // emptied in between, and all 12 are printed as new.
    if (text.size() < fShown) {
      std::printf("  (the log was cleared)\n");
      fShown = 0;
    }
    std::string news = text.substr(fShown);
    fShown = text.size();
    std::string out;
    for (char c : news)
      if (c != '\r') out += c;
    std::fputs(out.c_str(), stdout);
    std::fflush(stdout);
  }

  void PrintMenu() {
    HWND w = Target();
    HMENU bar = w ? GetMenu(w) : nullptr;
    if (!bar) {
      std::printf("  no menu\n");
      return;
    }
    for (const kvwin::MenuItemView& top : kvwin::MenuItems(bar)) {
      std::printf("  %s%s", top.fText.c_str(), (top.fFlags & MF_GRAYED) ? " (grayed)" : "");
      if (top.fFlags & MF_POPUP) {
        std::printf(":");
        // For a popup item the id field holds the submenu's handle, hence the cast. A checked item
        // 40 named Clean prints as [40 Clean x].
        for (const kvwin::MenuItemView& v : kvwin::MenuItems(reinterpret_cast<HMENU>(top.fId))) {
          if (v.fFlags & MF_SEPARATOR) {
            std::printf(" |");
            continue;
          }
          std::printf(" [%lu %s%s%s]", static_cast<unsigned long>(v.fId), v.fText.c_str(),
                      (v.fFlags & MF_GRAYED) ? " grey" : "", (v.fFlags & MF_CHECKED) ? " x" : "");
        }
      }
      std::printf("\n");
    }
  }

  // Two processes meet on a signal only if both resolve to the same folder. Without KV_RPC_DIR, or
  // with it empty, that is the current directory, so "ready" becomes ./ready.signal.
  static std::string SyncPath(const std::string& name) {
    const char* dir = std::getenv("KV_RPC_DIR");
    return std::string(dir && *dir ? dir : ".") + "/" + name + ".signal";
  }

  // Echoes the command, then carries it out; false stops the script. A known command with the
  // wrong number of words, or without what it depends on, such as levels before simprinter or
  // agent, fails its condition and falls through to the unknown command branch. `running` is true
  // when the hook calls, which refuses a run inside a run.
  bool Play(const Words& w, bool running) {
    std::string line = ">";
    for (const std::string& word : w)
      line +=
          word.empty() || word.find(' ') != std::string::npos ? " \"" + word + "\"" : " " + word;
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    const std::string& c = w[0];
    const size_t n = w.size();
    if (c == "computer" && n == 2) {
      KvMachineSetComputerName(W(w[1]));
    } else if (c == "host" && n == 3) {
      KvAddNetworkHost(w[1], w[2], 161);
    } else if (c == "driver" && (n == 2 || n == 3)) {
      KvDriverExtra extra;
      if (n == 3) {
        extra.fMonitor = W(w[2]);
        // The monitor's library is registered only when --monitor was given; otherwise the driver
        // just carries the monitor's name.
        if (!fMonitorLibrary.empty())
          KvMachineSetString(
              u"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Print\\Monitors\\" +
                  W(w[2]),
              u"Driver", W(fMonitorLibrary));
      }
      KvAddPrinterDriver(
          {W(w[1]), u"C:\\drv\\kvdrvgfx.dll", u"C:\\drv\\c4400.cfg", u"C:\\drv\\kvdrvui.dll"},
          extra);
    } else if (c == "printer" && (n == 4 || n == 5)) {
      KvPrinterSetup p;
      p.fName = W(w[1]);
      p.fPort = W(w[2]);
      p.fDriver = W(w[3]);
      if (n == 5) {
        p.fShareName = W(w[4]);
        p.fAttributes = PRINTER_ATTRIBUTE_SHARED;
      }
      KvAddPrinter(p);
    } else if (c == "simprinter" && n == 2) {
      // The router is registered once, however many simprinter commands the script has.
      if (!fRouter) KvRegisterSpoolerRouter();
      fRouter = true;
      fPort = std::make_unique<KvSimPrinterPort>();
      fPortName = W(w[1]);
      KvSetPortMonitor(fPortName, fPort->Table(), fPort->Handle());
    } else if (c == "portpath" && n == 2 && fPort) {
      // A path that does not open is noted in the transcript and the script goes on, unlike an
      // agent that does not start, which ends it.
      if (!KvOpenPortPath(W(w[1]))) {
        std::printf("  the port path did not open, error %u\n", GetLastError());
        return true;
      }
      SendStatusRequest(w[1]);
    } else if (c == "agent" && n == 2 && !fAgent.Running()) {
      fState = KvSimPrinter::StatePath("rundll");
      // The state is saved before the agent starts, because the agent is handed the file's path
      // rather than the printer object. Later changes go through the same file in SavePrinter.
      fAgentPrinter.Save(fState);
      const char* dir = std::getenv("KV_MACHINE_DIR");
      if (!fAgent.Start(std::string(dir && *dir ? dir : ".") + "/snmpd", fState, w[1])) {
        std::printf("  the agent did not start\n");
        return false;
      }
    } else if (c == "netport" && n == 4) {
      KvAddPort(w[1], "KV Standard TCP/IP Port", PORT_TYPE_WRITE | PORT_TYPE_READ,
                "KV Standard TCP/IP Port");
      KvMachineSetString(
          u"HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Print\\Monitors\\KV "
          u"Standard TCP/IP Port\\Ports\\" +
              W(w[1]),
          u"HostName", W(w[2]));
      KvMachineSetDword(
          u"HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Print\\Monitors\\KV "
          u"Standard TCP/IP Port\\Ports\\" +
              W(w[1]),
          u"PortNumber", static_cast<DWORD>(Number(w[3])));
    } else if (c == "levels" && n == 5 && (fPort || fAgent.Running())) {
      // The words map to the supplies by position: "levels 80 50 40 30" sets supply 0 to 80 and
      // supply 3 to 30.
      for (int i = 0; i < 4; ++i)
        Printer().State().fSupplies[i].fLevel = static_cast<int>(Number(w[1 + i]));
      SavePrinter();
    } else if (c == "door" && n == 2 && (fPort || fAgent.Running()) &&
               (w[1] == "open" || w[1] == "closed")) {
      Printer().State().fDoorOpen = w[1] == "open";
      SavePrinter();
    } else if (c == "status" && n == 2 && (fPort || fAgent.Running())) {
      Printer().State().fStatusBits = static_cast<uint32_t>(Number(w[1]));
      SavePrinter();
    } else if (c == "clock" && n == 2 && w[1] == "manual" && !fPump.Running()) {
      // The clock becomes manual before the pump can advance it. The condition above also refuses
      // a second start, which would assign over a joinable thread and end the process.
      KvClock::SetManual(true);
      fPump.Start();
    } else if (c == "advance" && n == 2 && fPump.Running()) {
      fPump.Advance(Number(w[1]));
    } else if (c == "run" && n == 2 && !running) {
      // The entry takes a writable string, so it gets a copy and cannot change the script's own
      // words.
      std::string commandLine = w[1];
      fPump.SetBusy(true);
      fEntry(nullptr, fModule, commandLine.data(), SW_SHOWNORMAL);
      fPump.SetBusy(false);
      // Text logged after the last message wait has not been seen by Idle, so it is picked up
      // here, if the window still exists.
      PrintLog();
      std::printf("  the entry returned\n");
    } else if (c == "window" && n == 2) {
      fClass = w[1];
      // Counting from zero makes the next look print all the text that the newly chosen window
      // already holds.
      fShown = 0;
      std::printf("  %s\n", Target() ? "found" : "no such window");
    } else if (c == "command" && n == 2 && Target()) {
      // Posted rather than sent, so the handler runs from the entry's own message loop after the
      // hook returns, not inside it. What it logs appears at the next wait.
      PostMessageA(Target(), WM_COMMAND, Number(w[1]), 0);
    } else if (c == "post" && (n == 2 || n == 3) && Target()) {
      PostMessageA(Target(), static_cast<UINT>(Number(w[1])), n == 3 ? Number(w[2]) : 0, 0);
    } else if (c == "close" && n == 1 && Target()) {
      fClosed = true;
      PostMessageA(Target(), WM_CLOSE, 0, 0);
    } else if (c == "menu" && n == 1) {
      PrintMenu();
    } else if (c == "wait" && n == 2) {
      const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(Number(w[1]));
      MSG m{};
      // Peeking without removal leaves the message for the entry's loop. The steady clock is used
      // because the layer's clock may be manual and standing still. The second peek below catches
      // a message that arrived just as the time ran out.
      while (!PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE) &&
             std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (!PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE)) std::printf("  no message came\n");
    } else if (c == "signal" && n == 2) {
      std::ofstream(SyncPath(w[1])) << "signal\n";
    } else if (c == "await" && n == 2) {
      bool found = false;
      // Looks up to 3000 times with 10 ms between, so it gives up after about 30 seconds. The file
      // is not deleted here, so one left in the folder from before satisfies the wait at once.
      for (int i = 0; i < 3000 && !(found = std::filesystem::exists(SyncPath(w[1]))); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (!found) {
        std::printf("  no signal came\n");
        return false;
      }
    } else {
      std::printf("  unknown command\n");
      return false;
    }
    std::fflush(stdout);
    return true;
  }

  // The agent's printer when one runs, else the one behind the port.
  KvSimPrinter& Printer() { return fAgent.Running() ? fAgentPrinter : fPort->Printer(); }
  // The printer behind the port is changed in memory and needs no saving; the agent's has to be
  // written to its state file.
  void SavePrinter() {
    if (fAgent.Running()) fAgentPrinter.Save(fState);
  }

  // The status request of a first document: the monitor then reads and
  // keeps the printer's status string.
  void SendStatusRequest(const std::string& printer) {
    HANDLE h = nullptr;
    if (!OpenPrinterA(const_cast<LPSTR>(printer.c_str()), &h, nullptr)) return;
    DOC_INFO_1A doc{const_cast<LPSTR>("Status"), nullptr, const_cast<LPSTR>("RAW")};
    // The array ends in a NUL that is not part of the job, which is why the write below passes its
    // size less one.
    static const char kJob[] = "\x1b%-12345X@PJL INFO STATUS\n\x1b%-12345X";
    DWORD written = 0;
    if (StartDocPrinterA(h, 1, reinterpret_cast<LPBYTE>(&doc))) {
      WritePrinter(h, const_cast<char*>(kJob), sizeof kJob - 1, &written);
      EndDocPrinter(h);
    }
    ClosePrinter(h);
    // The job is only queued until this call, so it comes after the document has ended and the
    // handle is closed.
    KvSendRawJobs(W(printer));
  }

  std::vector<Words> fScript;
  // Index of the next command to play, shared by Main's loop and Idle so that neither repeats the
  // other's commands.
  size_t fNext = 0;
  HMODULE fModule = nullptr;
  EntryProc fEntry = nullptr;
  std::string fMonitorLibrary;
  std::string fClass;
  size_t fShown = 0;
  bool fClosed = false;
  bool fRouter = false;
  std::unique_ptr<KvSimPrinterPort> fPort;
  std::u16string fPortName;
  ClockPump fPump;
  KvSimPrinter fAgentPrinter;
  std::string fState;
  KvSnmpAgent fAgent;
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> loads;
  std::string monitor;
  int i = 1;
  // Options come in pairs of name and value, and the first other word ends them. For "--load a.so
  // M,E s" the loop stops at index 3 of 5, leaving the two words required below.
  for (; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--load") == 0)
      loads.push_back(argv[i + 1]);
    else if (std::strcmp(argv[i], "--monitor") == 0)
      monitor = argv[i + 1];
    else
      break;
  }
  if (argc - i != 2 || std::strcmp(argv[i], "--help") == 0) {
    std::fputs(kUsage, argc == 2 ? stdout : stderr);
    return argc == 2 ? 0 : 2;
  }
  std::ifstream file(argv[i + 1]);
  if (!file) {
    std::fprintf(stderr, "kvrundll: cannot read %s\n", argv[i + 1]);
    return 2;
  }
  std::vector<Words> script;
  std::string line;
  int number = 0;
  while (std::getline(file, line)) {
    // Blank lines are counted too, so the number in the message matches the file as an editor
    // shows it.
    ++number;
    Words words;
    if (!Split(line, &words)) {
      std::fprintf(stderr, "kvrundll: line %d: bad quoting\n", number);
      return 2;
    }
    // Lines without words are dropped here, and Play relies on that when it reads the first word
    // of a command.
    if (!words.empty()) script.push_back(words);
  }
  Runner runner(std::move(script));
  return runner.Main(loads, monitor, argv[i]);
}
