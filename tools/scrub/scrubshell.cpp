// The uninstallers run from the shell.
#include "tools/scrub/scrubshell.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/spool/spoolstore.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/gdi/windowpng.h"
#include "platform/win32/session/session.h"
#include "platform/win32/window/console.h"
#include "tools/scrub/scrub.h"
#include "tools/scrub/scrubtraits.h"

namespace kvscrub {
namespace {

const char kUsage[] =
    "usage: %s [/s] [/d] [/f SCRIPT] [--answer ID]...\n"
    "Removes what the printing package installed on the simulated machine of KV_MACHINE_DIR,\n"
    "as its removal script lists it: printers and connections of its drivers, the drivers,\n"
    "its devices, INF copies, registry keys and files. It works only on %s;\n"
    "elsewhere it removes nothing and deletes itself.\n"
    "  /s         silent: no message boxes; a run that gets through deletes its default\n"
    "             script and then the program itself\n"
    "  /d         only the printers on USB and DOT4 ports and the INF copies: no\n"
    "             drivers, connections or files (on Windows 9x its devices and keys too)\n"
    "  /f SCRIPT  the removal script (by default %s beside the program)\n"
    "The switches are found as words of the command line, with case; other words are\n"
    "ignored. Unless silent it first asks: Yes removes now, No offers to restart the\n"
    "machine instead, Cancel stops.\n";

const char kExits[] =
    "Exits with 0 after a run, whatever it removed (its last line says what), and 2 for a\n"
    "bad command line.\n";

// What the spooler has: printers and connections, and drivers with their
// environments.
struct Installed {
  std::vector<std::string> fPrinters;
  std::vector<std::string> fDrivers;
};

Installed ReadInstalled() {
  Installed out;
  KvMachine::Get().Read([&](const KvRegKey& root) {
    if (const KvRegKey* printers = KvMachine::Find(root, KvSplitKeyPath(kvspool::kPrinters)))
      for (const auto& p : printers->fSubkeys) out.fPrinters.push_back(KvToUtf8(p->fName));
    if (const KvRegKey* all = KvMachine::Find(root, KvSplitKeyPath(kvspool::kConnections)))
      for (const auto& c : all->fSubkeys) {
        // ",,server,printer" names "\\server\printer".
        std::string name = KvToUtf8(c->fName);
        for (char& ch : name)
          if (ch == ',') ch = '\\';
        out.fPrinters.push_back(name);
      }
    const KvRegKey* environments = KvMachine::Find(root, KvSplitKeyPath(kvspool::kEnvironments));
    if (!environments) return;
    for (const auto& environment : environments->fSubkeys) {
      const KvRegKey* drivers = environment->FindSubkey(u"Drivers");
      if (!drivers) continue;
      for (const auto& version : drivers->fSubkeys)
        for (const auto& driver : version->fSubkeys)
          out.fDrivers.push_back(std::string("\"")
                                     .append(KvToUtf8(driver->fName))
                                     .append("\" (")
                                     .append(KvToUtf8(environment->fName))
                                     .append(")"));
    }
  });
  return out;
}

bool Has(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

std::string Count(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// One run's state, kept where the exit hook finds it: a silent run ends
// the process from inside the program.
template <class T>
struct ShellRun {
  const char* fProgram = "";
  Scrubber<T> fScrubber;
  Installed fBefore;
  DWORD fRestarts = 0;
  std::string fSelf;

  void Say(const std::string& line) const {
    std::fprintf(stderr, "%s: %s\n", fProgram, line.c_str());
  }

  std::string Why() const {
    if (fScrubber.IsOtherFamily())
      return std::string("this machine is not of the ") +
             (T::kWide ? "NT family (kvscrub9x serves Windows 9x)"
                       : "Windows 9x family (kvscrub serves the NT family)");
    if (fScrubber.Class() == kWindowsNT4 && !fScrubber.Silent())
      return "on Windows NT 4.0 the program runs only silently (/s)";
    if (!ScriptFound()) {
      const std::u16string script = T::Wide(fScrubber.Script());
      return "no removal script at " + (script.empty() ? std::string("(none)") : KvToUtf8(script));
    }
    return "the removal was not confirmed";
  }

  bool ScriptFound() const {
    const std::u16string script = T::Wide(fScrubber.Script());
    std::error_code ec;
    return !script.empty() && std::filesystem::exists(KvHostPath(script), ec);
  }

  // The confirmation, which offers the restart, comes only to a run that
  // is not silent, on its family, with its script.
  bool RestartOffered() const {
    return !fScrubber.Silent() && !fScrubber.IsOtherFamily() && fScrubber.Class() != kWindowsNT4 &&
           (fScrubber.Completed() || ScriptFound());
  }

  void Report() const {
    const Installed after = ReadInstalled();
    size_t printers = 0, drivers = 0, files = 0, kept = 0;
    for (const std::string& p : fBefore.fPrinters)
      if (!Has(after.fPrinters, p)) Say("removed printer \"" + p + "\""), ++printers;
    for (const std::string& d : fBefore.fDrivers)
      if (!Has(after.fDrivers, d)) Say("removed driver " + d), ++drivers;
    std::error_code ec;
    for (const auto& path : fScrubber.TouchedPaths()) {
      const std::u16string wide = T::Wide(path);
      if (std::filesystem::exists(KvHostPath(wide), ec))
        Say("could not remove file " + KvToUtf8(wide)), ++kept;
      else
        Say("removed file " + KvToUtf8(wide)), ++files;
    }
    for (const std::string& p : after.fPrinters) Say("left printer \"" + p + "\"");
    for (const std::string& d : after.fDrivers) Say("left driver " + d);
    std::string restart;
    if (KvExitWindowsCount() != fRestarts)
      restart = "a restart was offered and taken: the machine restarts";
    else if (RestartOffered())
      restart = "a restart was offered and not taken";
    else
      restart = "no restart offered";
    std::string self;
    if (!fSelf.empty() && !std::filesystem::exists(fSelf, ec))
      self = "; the program deleted itself";
    if (!fScrubber.Completed()) {
      Say("nothing removed: " + Why() + "; " + restart + self);
      return;
    }
    Say("removed " + Count(printers, "printer", "printers") + ", " +
        Count(drivers, "driver", "drivers") + " and " + Count(files, "file", "files") + "; left " +
        Count(after.fPrinters.size(), "printer", "printers") + ", " +
        Count(after.fDrivers.size(), "driver", "drivers") +
        (kept ? " and " + Count(kept, "file", "files") + " it could not remove" : "") + "; " +
        (fScrubber.Succeeded() ? "the removal is complete" : "the removal is not complete") + "; " +
        restart + self);
  }
};

template <class T>
ShellRun<T>*& Current() {
  static ShellRun<T>* run = nullptr;
  return run;
}

template <class T>
void ReportAtExit() {
  if (ShellRun<T>* run = Current<T>()) run->Report();
}

// The program's own words as the command line it reads, joined by blanks.
// A script path after "/f" is quoted, as a Windows shell passes it, unless
// it already opens with a quote. Why the words are bad, or "".
std::string CommandLine(const std::vector<std::string>& words, std::string* line) {
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    // The program's switches are single words after "/"; "--" names an
    // option of the shell's, and no other is known.
    if (w.rfind("--", 0) == 0) return "unknown option: " + w;
    const bool script = i > 0 && words[i - 1] == "/f" && !w.empty() && w[0] != '"';
    if (script && w.find('"') != std::string::npos)
      return "/f: a script path holds no double quote";
    *line += (i ? " " : "") + (script ? "\"" + w + "\"" : w);
  }
  return "";
}

}  // namespace

template <class T>
int RunFromShell(const char* program, int argc, char** argv) {
  const kvwin::ConsoleArguments arguments = kvwin::TakeConsoleOptions(argc, argv);
  if (arguments.fHelp) {
    std::printf(
        kUsage, program,
        T::kWide ? "the NT family (Windows NT 4.0, 2000 and later)" : "Windows 95, 98 and Me",
        T::kWide ? "scrub2k.ini, or scrubNT.ini on Windows NT 4.0," : "scrub9x.ini");
    std::printf("%s%s", kvwin::kConsoleOptionsHelp, kExits);
    return 0;
  }
  std::string line;
  const std::string bad =
      arguments.fError.empty() ? CommandLine(arguments.fRest, &line) : arguments.fError;
  if (!bad.empty()) {
    std::fprintf(stderr, "%s: %s (%s --help lists the options)\n", program, bad.c_str(), program);
    return 2;
  }
  kvwin::SetScreenshotPainter(kvwin::PaintWindowPng);
  kvwin::ShowOnConsole(arguments);
  static ShellRun<T> run;
  run.fProgram = program;
  run.fBefore = ReadInstalled();
  run.fRestarts = KvExitWindowsCount();
  std::error_code ec;
  run.fSelf = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  run.fScrubber.RecordPaths(true);
  Current<T>() = &run;
  KvSetExitProcessHook(ReportAtExit<T>);
  const int code = run.fScrubber.ScrubMain(line.c_str());
  KvSetExitProcessHook(nullptr);
  Current<T>() = nullptr;
  run.Report();
  return code;
}

template int RunFromShell<WideCalls>(const char*, int, char**);
template int RunFromShell<AnsiCalls>(const char*, int, char**);

}  // namespace kvscrub
