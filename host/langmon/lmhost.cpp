// Plays the spooler's port path for the language monitor: loads kvlangmon
// by path as the spooler loads a DLL, stacks it on the scripted port
// monitor, and runs a script of port operations, clock steps and queries
// on the machine of KV_MACHINE_DIR, printing a transcript: the port
// statuses the spooler is given, the "KVSTSSTR" bytes of each printer as
// they change, the jobs completed, and the answers. The script's format is
// in kUsage below (kvlmhost --help).
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/script/scriptwords.h"
#include "platform/spool/bidi.h"
#include "platform/spool/monitor.h"
#include "platform/spool/router.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/module.h"
#include "platform/win32/base/sysinfo.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/machine.h"
#include "platform/win32/resource/nls.h"
#include "platform/win32/resource/resource.h"
#include "platform/win32/thread/clock.h"
#include "testing/port/scriptedport.h"

namespace {

// Turns a text script into calls on the language monitor's function table, the scripted port
// monitor under it and the simulated machine. main checks the arguments and hands the open script
// to Host::Run, which splits each line into words, lets Do carry out the command, waits in Settle
// for the threads and then has Report print what changed. The commands share the loaded monitor
// table, the handles of the open ports and the last status value shown for each printer. Port
// operations need a load before them, and a document needs its port opened first. The transcript
// goes to standard output, while main's closing summary goes to standard error.
const char kUsage[] =
    "usage: kvlmhost KVLANGMON-LIBRARY SCRIPT\n"
    "Plays the spooler's port path for the language monitor on the simulated machine of\n"
    "KV_MACHINE_DIR: loads the library (langmon/kvlangmon.so in the build folder) as the spooler\n"
    "does, stacks it on a scripted port monitor whose device answers the script sets, and\n"
    "runs the script. Standard output is the transcript: each command after \"> \", then\n"
    "what it did, the port statuses the spooler was given, the jobs ended and each\n"
    "printer's \"KVSTSSTR\" value as it changes.\n"
    "\n"
    "The script: one command a line; words are separated by blanks; a word in double\n"
    "quotes may hold blanks and the escapes \\\\, \\\" and \\xNN; \"#\" starts a comment.\n"
    "Numbers are decimal, or hexadecimal after 0x.\n"
    "  machine reset                     empties the machine\n"
    "  os PLATFORM MAJOR MINOR           the system's version (2 5 1: the NT family, 5.1)\n"
    "  uilanguage ID                     the user's interface language\n"
    "  driver NAME PATH                  installs a printer driver\n"
    "  printer NAME PORT DRIVER          installs a printer on a port\n"
    "  strings MODULE LANGUAGE (ID TEXT)...  a module's string table in a language\n"
    "  clock manual                      the layer's clock moves only by advance\n"
    "  advance MS                        moves the clock and lets the threads run\n"
    "  failsetport COUNT ERROR           the next COUNT port statuses fail with ERROR\n"
    "  load | unload                     loads (or unloads) the language monitor\n"
    "  reply PORT length|raw TEXT [claim COUNT]  the device's answer to a device-id\n"
    "                                    request: with its length word or raw, claiming\n"
    "                                    another length\n"
    "  reply PORT fail ERROR | reply PORT empty  a failing or an empty answer\n"
    "  open PORT PRINTER                 opens the port for a printer (needs load)\n"
    "  start PORT PRINTER JOB [LEVEL]    starts a document on the port\n"
    "  write PORT TEXT                   writes job bytes\n"
    "  end PORT | close PORT             ends the document, closes the port\n"
    "  received PORT                     the bytes the device got\n"
    "  query PORT VALUE SIZE             asks the port for a value into SIZE bytes\n"
    "                                    (at most 65536)\n"
    "  bidi PORT ACTION SCHEMA...        a bidirectional request (Get, GetAll...)\n"
    "Example: host/langmon/testdata/job.script (a job through a jam, low ink and an open\n"
    "cover; it resets the machine it runs on).\n"
    "  --help   shows this help\n"
    "Exits with 0 when the script ran to its end, 1 at its first bad line (the transcript\n"
    "says which), 2 for a bad command line.\n";

// The largest answer buffer a query may ask for.
constexpr DWORD kMaxQueryBytes = 65536;

using InitializeProc = MONITOR2* (*)(MONITORINIT*, HANDLE*);

// The script's words stay UTF-8 inside Host, also as the keys of its maps; they become UTF-16 only
// where a call needs it.
std::u16string W(const std::string& text) { return KvFromUtf8(text); }

// Keeps the state that outlives one script line. A non-null fMonitor is what Do takes as "loaded",
// and fPorts holds the handles that Unload still has to close.
class Host {
 public:
  explicit Host(std::string library) : fLibrary(std::move(library)) {}

  // Returns the process's exit code: 0 at the script's end, or 1 from Fail at the first bad line.
  // A port call that fails doesn't stop the script; its error is printed and the next line runs.
  int Run(std::istream& script) {
    std::string line;
    Words words;
    int number = 0;
    while (std::getline(script, line)) {
      // Counted before blank lines are skipped, so a reported number is the line's place in the
      // script file, whereas fCommands counts just the commands carried out.
      ++number;
      if (!Split(line, &words)) return Fail(number, "unterminated quote or bad escape");
      if (words.empty()) continue;
      std::cout << "> " << line << "\n";
      bool done = false;
      try {
        done = Do(words);
      } catch (const BadNumber&) {
        return Fail(number, "bad number");
      }
      if (!done) return Fail(number, "bad command");
      // Must come before Report: work the monitor does on its own threads then shows under the
      // command that caused it and not under a later one.
      Settle();
      Report();
      ++fCommands;
    }
    // Closes the ports a script left open. Nothing is reported after this, so a script that wants
    // to see the effects of closing has to say close or unload itself.
    if (fMonitor) Unload();
    return 0;
  }

  int Commands() const { return fCommands; }
  int FailedLine() const { return fFailedLine; }

 private:
  // Thrown by Number and caught in Run, so the branches of Do can use a number inside a call's
  // arguments without checking it first.
  struct BadNumber {};

  // Ends the run without Settle or Report, so effects of the failing line are not printed. The
  // line is not added to fCommands either.
  int Fail(int number, const char* why) {
    std::cout << "line " << number << ": " << why << "\n";
    fFailedLine = number;
    if (fMonitor) Unload();
    return 1;
  }

  // A whole word as a 32-bit number; a bad one stops the script's line.
  static DWORD Number(const std::string& word) {
    // Receives how many characters stoull read, so that trailing text can be refused: "12ab" stops
    // after 2 of 4 characters.
    size_t used = 0;
    unsigned long long value = 0;
    try {
      // Base 0 takes the base from the prefix: "0x1F" is 31 and "31" is 31, while a leading zero
      // means octal, so "010" is 8. An empty word throws here, which keeps the word[0] test below
      // within the word.
      value = std::stoull(word, &used, 0);
    } catch (const std::exception&) {
      throw BadNumber{};
    }
    // The sign needs its own test because stoull accepts a minus and wraps the value:
    // "-18446744073709551615" would come out as 1 and pass the range check.
    if (used != word.size() || word[0] == '-' || value > 0xFFFFFFFFull) throw BadNumber{};
    return static_cast<DWORD>(value);
  }

  // False means the line itself is wrong: an unknown command, a wrong count of words or a port
  // operation with no monitor. A well-formed command returns true even when the call it makes
  // fails. The order of the branches matters: those above the fMonitor test work without a
  // monitor, and those below may use the table freely.
  bool Do(const Words& w) {
    const std::string& c = w[0];
    const size_t n = w.size();
    if (c == "machine" && n == 2 && w[1] == "reset") {
      KvMachine::Get().Reset();
    } else if (c == "os" && n == 4) {
      KvMachineSetVersion(Number(w[1]), Number(w[2]), Number(w[3]), 2600);
    } else if (c == "uilanguage" && n == 2) {
      KvMachineSetUILanguage(static_cast<LANGID>(Number(w[1])));
    } else if (c == "driver" && n == 3) {
      KvDriverSetup d;
      d.fName = W(w[1]);
      d.fDriverPath = W(w[2]);
      KvAddPrinterDriver(d);
    } else if (c == "printer" && n == 4) {
      KvPrinterSetup p;
      p.fName = W(w[1]);
      p.fPort = W(w[2]);
      p.fDriver = W(w[3]);
      KvAddPrinter(p);
      // Indexing adds the printer with an empty last value, which is what makes Report watch it. A
      // printer installed again under the same name keeps the value last shown.
      fPrinters[w[1]];
    } else if (c == "strings" && n >= 3 && n % 2 == 1) {
      std::map<UINT, std::u16string> strings;
      // The pairs start at the fourth word, so a full command has an odd count: "strings M 0x409 1
      // A 2 B" is 7 words, read at i = 3 and i = 5. An ID given twice keeps its last text.
      for (size_t i = 3; i + 1 < n; i += 2) strings[Number(w[i])] = W(w[i + 1]);
      KvRegisterModule(W(w[1]), {});
      KvSetModuleStrings(W(w[1]), static_cast<WORD>(Number(w[2])), strings);
    } else if (c == "clock" && n == 2 && w[1] == "manual") {
      KvClock::SetManual(true);
    } else if (c == "advance" && n == 2) {
      if (!KvClock::Advance(Number(w[1]))) std::cout << "  the clock did not settle\n";
    } else if (c == "failsetport" && n == 3) {
      KvFailSetPort(static_cast<int>(Number(w[1])), Number(w[2]));
    } else if (c == "load" && n == 1) {
      // True even when loading fails. The script then goes on, and its first port operation stops
      // it as a bad command because fMonitor is still null.
      return Load();
    } else if (c == "unload" && n == 1) {
      Unload();
    } else if (c == "reply" && n >= 3) {
      // Sits above the monitor test because it touches only the lower port, so a device's answer
      // can be set before the load.
      return SetReply(w);
    } else if (!fMonitor) {
      return false;  // the port operations need the monitor
    } else if (c == "open" && n == 3) {
      HANDLE h = nullptr;
      std::u16string port = W(w[1]), printer = W(w[2]);
      Result(fMonitor->pfnOpenPortEx(nullptr, fLower.Handle(), port.data(), printer.data(), &h,
                                     fLower.Table()));
      // Only a handle that was really returned is kept; after a failed open the name stays unknown
      // and Port gives null for it.
      if (h) fPorts[w[1]] = h;
    } else if (c == "start" && (n == 4 || n == 5)) {
      std::u16string printer = W(w[2]), doc = u"Transcript";
      DOC_INFO_1W info{doc.data(), nullptr, nullptr};
      // LEVEL only changes the number passed, 1 when left out; the record handed over is a
      // DOC_INFO_1W whatever the level says.
      Result(fMonitor->pfnStartDocPort(Port(w[1]), printer.data(), Number(w[3]),
                                       n == 5 ? Number(w[4]) : 1, reinterpret_cast<LPBYTE>(&info)));
    } else if (c == "write" && n == 3) {
      DWORD written = 0;
      // A copy, because the entry takes a pointer to writable bytes and the script's words are
      // const.
      std::string data = w[2];
      BOOL ok = fMonitor->pfnWritePort(Port(w[1]), reinterpret_cast<LPBYTE>(data.data()),
                                       static_cast<DWORD>(data.size()), &written);
      std::cout << "  " << (ok ? "ok" : "failed") << ", " << written << " bytes written\n";
    } else if (c == "end" && n == 2) {
      Result(fMonitor->pfnEndDocPort(Port(w[1])));
    } else if (c == "close" && n == 2) {
      Result(fMonitor->pfnClosePort(Port(w[1])));
      // Forgotten even when the close failed, so that Unload does not close the same handle a
      // second time.
      fPorts.erase(w[1]);
    } else if (c == "received" && n == 2) {
      // Asks the lower port and not the language monitor, so this shows what came out beneath the
      // monitor.
      std::cout << "  " << Show(fLower.Received(W(w[1]))) << "\n";
    } else if (c == "query" && n == 4) {
      // Checked before Query allocates its buffer, so a huge SIZE stops the script as a bad
      // command.
      if (Number(w[3]) > kMaxQueryBytes) return false;
      Query(w);
    } else if (c == "bidi" && n >= 3) {
      Bidi(w);
    } else {
      return false;
    }
    return true;
  }

  // An unopened name gives null, which the callers pass on to the monitor as it is; the transcript
  // then shows the monitor's own answer.
  HANDLE Port(const std::string& name) {
    auto it = fPorts.find(name);
    return it == fPorts.end() ? nullptr : it->second;
  }

  // Reads the thread's last error, so it has to follow the monitor call directly, with no other
  // system call between them.
  void Result(BOOL ok) {
    if (ok)
      std::cout << "  ok\n";
    else
      std::cout << "  failed, error " << GetLastError() << "\n";
  }

  // Prints its own failures and returns true for them, since a library that cannot be loaded is a
  // result for the transcript and not a bad line.
  bool Load() {
    fModule = LoadLibraryW(W(fLibrary).c_str());
    if (!fModule) {
      std::cout << "  cannot load the monitor, error " << GetLastError() << "\n";
      return true;
    }
    auto init =
        reinterpret_cast<InitializeProc>(GetProcAddress(fModule, "InitializePrintMonitor2"));
    MONITORINIT record{};
    record.cbSize = sizeof record;
    record.hckRegistryRoot = reinterpret_cast<HKEY>(uintptr_t{0x100});
    record.bLocal = TRUE;
    HANDLE monitor = nullptr;
    fMonitor = init ? init(&record, &monitor) : nullptr;
    if (!fMonitor) {
      std::cout << "  no monitor table\n";
      return true;
    }
    // The size word tells how far the table goes: 80 with the bidirectional entry.
    const bool bidi = KvMonitorEntries(fMonitor->cbSize) >= kMonitor2Entries &&
                      fMonitor->pfnSendRecvBidiDataFromPort;
    std::cout << "  monitor table of " << fMonitor->cbSize << " bytes, "
              << (bidi ? "with" : "without") << " bidirectional answers\n";
    return true;
  }

  // The order is needed: the ports are closed through the table while the library's code is still
  // mapped, and only then is the library freed. With no port open the loop never touches fMonitor,
  // so an unload before the first load does nothing.
  void Unload() {
    for (auto& [name, handle] : fPorts) fMonitor->pfnClosePort(handle);
    fPorts.clear();
    fMonitor = nullptr;
    if (fModule) FreeLibrary(fModule);
    fModule = nullptr;
  }

  // False, with nothing set, when the words fit none of the forms. The plain text form has 4 words
  // and the one with a claim has 6, so a claim without its count is refused.
  bool SetReply(const Words& w) {
    const std::u16string port = W(w[1]);
    if (w[2] == "empty" && w.size() == 3) {
      fLower.SetReply(port, KvScriptedPortMonitor::Empty());
    } else if (w[2] == "fail" && w.size() == 4) {
      fLower.SetReply(port, KvScriptedPortMonitor::Failure(Number(w[3])));
    } else if ((w[2] == "length" || w[2] == "raw") && (w.size() == 4 || w.size() == 6)) {
      auto reply = KvScriptedPortMonitor::DeviceId(w[3], w[2] == "length");
      if (w.size() == 6) {
        if (w[4] != "claim") return false;
        // Replaces only the claimed length; the text stays. "reply P length ABC claim 500" claims
        // 500 for a text of 3 characters.
        reply.fClaimed = Number(w[5]);
      }
      fLower.SetReply(port, reply);
    } else {
      return false;
    }
    return true;
  }

  void Query(const Words& w) {
    // One zero byte more than the monitor is told of: for SIZE 16 the buffer has 17, so the text
    // printed below ends even when the monitor fills all 16.
    std::vector<char> out(Number(w[3]) + 1, 0);
    DWORD length = 0;
    std::u16string name = W(w[2]);
    BOOL ok = fMonitor->pfnGetPrinterDataFromPort(Port(w[1]), 0, name.data(), nullptr, 0,
                                                  reinterpret_cast<LPWSTR>(out.data()),
                                                  Number(w[3]), &length);
    if (!ok) {
      Result(ok);
      return;
    }
    // The length is the monitor's own figure, while the text is read as narrow characters up to
    // the first zero byte, so the two can differ.
    std::cout << "  ok, length " << length << ": \"" << Show(out.data()) << "\"\n";
  }

  void Bidi(const Words& w) {
    if (!fMonitor->pfnSendRecvBidiDataFromPort ||
        KvMonitorEntries(fMonitor->cbSize) < kMonitor2Entries) {
      std::cout << "  no bidirectional entry\n";
      return;
    }
    std::vector<std::u16string> paths;
    for (size_t i = 3; i < w.size(); ++i) paths.push_back(W(w[i]));
    // The container already has room for one request, so only the others are added: three schemas
    // need the container and 2 more entries. Taking at least 1 keeps count - 1 from wrapping round
    // when the command names no schema.
    const size_t count = std::max<size_t>(paths.size(), 1);
    std::vector<BYTE> bytes(sizeof(BIDI_REQUEST_CONTAINER) +
                            (count - 1) * sizeof(BIDI_REQUEST_DATA));
    auto* request = reinterpret_cast<BIDI_REQUEST_CONTAINER*>(bytes.data());
    request->Version = 1;
    request->Count = static_cast<DWORD>(paths.size());
    for (DWORD i = 0; i < request->Count; ++i) {
      // Each request carries its index, which the transcript prints again beside each response so
      // the two can be matched.
      KvBidiRequest(request, i).dwReqNumber = i;
      // Points into paths, which therefore has to stay unchanged until the monitor has answered.
      KvBidiRequest(request, i).pSchema = paths[i].data();
    }
    BIDI_RESPONSE_CONTAINER* response = nullptr;
    std::u16string action = W(w[2]);
    DWORD result =
        fMonitor->pfnSendRecvBidiDataFromPort(Port(w[1]), 0, action.c_str(), request, &response);
    std::cout << "  result " << result;
    if (!response) {
      std::cout << ", no container\n";
      return;
    }
    std::cout << ", " << response->Count << " responses\n";
    for (DWORD i = 0; i < response->Count; ++i) {
      const BIDI_RESPONSE_DATA& r = KvBidiResponse(response, i);
      char head[64];
      std::snprintf(head, sizeof head, "  [%u] request %u result 0x%08X", i, r.dwReqNumber,
                    r.dwResult);
      std::cout << head;
      if (r.pSchema) std::cout << " " << KvToUtf8(KvWide(r.pSchema));
      std::cout << Value(r.data) << "\n";
    }
    // The answer belongs to the caller and goes back through the router's own function, after its
    // last string has been printed.
    RouterFreeBidiResponseContainer(response);
  }

  // A type not listed here gives an empty text, so the response line then ends after its result
  // and schema. Floats are rounded to one decimal: 12.34 prints as 12.3.
  static std::string Value(const BIDI_DATA& d) {
    switch (d.dwBidiType) {
      case BIDI_INT:
        return " int " + std::to_string(d.u.iData);
      case BIDI_BOOL:
        return std::string(" bool ") + (d.u.bData ? "true" : "false");
      case BIDI_FLOAT: {
        char text[32];
        std::snprintf(text, sizeof text, " float %.1f", static_cast<double>(d.u.fData));
        return text;
      }
      case BIDI_TEXT:
        return " text " + KvToUtf8(KvWide(d.u.sData));
      case BIDI_ENUM:
        return " enum " + KvToUtf8(KvWide(d.u.sData));
      default:
        return "";
    }
  }

  // Waits only under the manual clock. Otherwise the threads run on by themselves and Report shows
  // what has happened by then.
  void Settle() {
    if (KvClock::IsManual() && !KvClock::Settle()) std::cout << "  the threads did not settle\n";
  }

  // What changed: port statuses set, jobs completed, "KVSTSSTR" values.
  void Report() {
    for (const KvPortStatus& s : KvTakePortStatusCalls())
      std::cout << "  port status " << KvToUtf8(s.fPort) << ": " << s.fStatus << " severity "
                << s.fSeverity << " \"" << KvToUtf8(s.fText) << "\"\n";
    for (const KvJobControl& j : KvTakeJobControls())
      std::cout << "  job " << j.fJobId << " of \"" << KvToUtf8(j.fPrinter) << "\": command "
                << j.fCommand << "\n";
    for (auto& [printer, last] : fPrinters) {
      std::string value = StatusValue(printer);
      // The first comparison is with an empty text, so a new printer without a value prints
      // nothing. A value that disappears later is shown once, as 0 bytes.
      if (value == last) continue;
      last = value;
      std::cout << "  KVSTSSTR of \"" << printer << "\", " << value.size() << " bytes: \""
                << Show(value) << "\"\n";
    }
  }

  // Empty when the printer cannot be opened, when it has no such value, and when the value is
  // larger than the 4096 bytes offered, since that too is not ERROR_SUCCESS.
  static std::string StatusValue(const std::string& printer) {
    HANDLE h = nullptr;
    std::u16string name = W(printer), value = u"KVSTSSTR";
    if (!OpenPrinterW(name.data(), &h, nullptr)) return {};
    DWORD type = 0, needed = 0;
    std::vector<BYTE> data(4096);
    DWORD status = GetPrinterDataW(h, value.data(), &type, data.data(), 4096, &needed);
    ClosePrinter(h);
    if (status != ERROR_SUCCESS) return {};
    // Built from the byte count and not as a terminated string, so zero bytes inside the value are
    // kept and count in the comparison.
    return std::string(reinterpret_cast<const char*>(data.data()), needed);
  }

  std::string fLibrary;
  // Lives as long as Host, so the replies set on it outlast an unload and a new load.
  KvScriptedPortMonitor fLower;
  HMODULE fModule = nullptr;
  // Points to a table the library returned; it is dropped and not freed, and must not be used once
  // the library is unloaded.
  MONITOR2* fMonitor = nullptr;
  std::map<std::string, HANDLE> fPorts;
  std::map<std::string, std::string> fPrinters;  // the value last shown
  int fCommands = 0;
  int fFailedLine = 0;
};

}  // namespace

// Arguments are read in order, so the first --help or unknown option decides the exit code, before
// the script is opened.
int main(int argc, char** argv) {
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--help") {
      std::cout << kUsage;
      return 0;
    }
    // A lone "-" is not taken as an option but counts as one of the two words.
    if (word.size() > 1 && word[0] == '-') {
      std::cerr << "kvlmhost: unknown option: " << word << " (kvlmhost --help shows the usage)\n";
      return 2;
    }
    words.push_back(word);
  }
  if (words.size() != 2) {
    std::cerr << "kvlmhost: needs the kvlangmon library and a script, got " << words.size()
              << " argument(s) (kvlmhost --help shows the usage)\n";
    return 2;
  }
  std::ifstream script(words[1]);
  if (!script) {
    std::cerr << "kvlmhost: cannot read the script " << words[1] << "\n";
    return 2;
  }
  KvRegisterSpoolerRouter();
  Host host(words[0]);
  const int code = host.Run(script);
  // Puts the transcript out before the summary, which keeps their order when both streams go to
  // the same place.
  std::cout.flush();
  if (code == 0)
    std::cerr << "kvlmhost: ran the " << host.Commands() << " commands of " << words[1] << "\n";
  else
    std::cerr << "kvlmhost: " << words[1] << " stopped at its line " << host.FailedLine()
              << " after " << host.Commands() << " commands\n";
  return code;
}
