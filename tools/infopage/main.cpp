// kvinfopage: prints a printer's information page and tells the user.
//
//   kvinfopage [/printer NAME] [/logo 0|1] [/lang LANGUAGE-ID] [--answer ID]...
//
// Without a printer the default printer is used; without a language the
// system's, when the program has texts for it, else US English (1033).
// Run from the shell, its result dialog is written to standard error and
// its last line says where the page went or why nothing was printed.
// Exits with 0 when the page was printed, 1 when it was not and 2 for a bad
// command line.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/spool/spooljobs.h"
#include "platform/spool/winspool.h"
#include "platform/win32/gdi/windowpng.h"
#include "platform/win32/window/console.h"
#include "tools/infopage/infopageapp.h"
#include "tools/infopage/infopageids.h"

namespace {

const char kUsage[] =
    "usage: kvinfopage [/printer NAME] [/logo 0|1] [/lang LANGUAGE-ID] [--answer ID]...\n"
    "Prints the information page of a printer of the simulated machine of KV_MACHINE_DIR\n"
    "and shows the result dialog.\n"
    "  /printer NAME   the printer (by default the machine's default printer)\n"
    "  /logo 0|1       1: logo 231 (the default), 0: logo 233\n"
    "  /lang ID        the language id of the texts and the dialog, such as 1033 (by\n"
    "                  default the system's when the program has its texts, else 1033)\n"
    "The options may also start with \"-\"; their names are case-sensitive.\n";

const char kExits[] =
    "Exits with 0 when the page was printed, 1 when it was not, 2 for a bad command line.\n";

constexpr const char* kValueOptions[] = {kOptionPrinter, kOptionLogo, kOptionLanguage};

bool IsNumber(const std::string& text, bool allowSign) {
  size_t at = allowSign && !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
  if (at >= text.size() || text.size() - at > 9) return false;
  for (; at < text.size(); ++at)
    if (text[at] < '0' || text[at] > '9') return false;
  return true;
}

// Why the program's own words are not a command line it takes; "" when they are.
std::string CheckOptions(const std::vector<std::string>& words) {
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word.empty() || (word[0] != '/' && word[0] != '-')) return "unexpected argument: " + word;
    const std::string name = word.substr(1);
    bool known = false;
    for (const char* option : kValueOptions) known = known || name == option;
    if (!known) return "unknown option: " + word;
    if (i + 1 >= words.size()) return word + " needs a value";
    const std::string& value = words[++i];
    if (name == kOptionLogo && !IsNumber(value, true)) return "/logo takes 0 or 1, not " + value;
    if (name == kOptionLanguage &&
        (!IsNumber(value, false) || std::stol(value) < 1 || std::stol(value) > 0xFFFF))
      return "/lang takes a language id from 1 to 65535, not " + value;
  }
  return "";
}

bool PrinterExists(const CString& name) {
  HANDLE printer = nullptr;
  if (!OpenPrinterA(const_cast<LPSTR>(static_cast<LPCSTR>(name)), &printer, nullptr)) return false;
  ClosePrinter(printer);
  return true;
}

// The ids of the jobs queued now.
std::vector<DWORD> QueuedJobs() {
  std::vector<DWORD> ids;
  for (const kvspool::SpoolJob& job : kvspool::SpoolJobs()) ids.push_back(job.fId);
  return ids;
}

// The last line: where the page went, or why nothing was printed.
std::string Outcome(const CInfoPageApp& app, const std::vector<DWORD>& before) {
  const CString printer =
      app.fPrinterName.IsEmpty() ? CString(app.fDefaultPrinter) : app.fPrinterName;
  const std::string name = static_cast<LPCSTR>(printer);
  if (app.fExitCode == 0) {
    std::string file;
    for (const kvspool::SpoolJob& job : kvspool::SpoolJobs())
      if (std::find(before.begin(), before.end(), job.fId) == before.end()) file = job.fFile;
    return "kvinfopage: the information page went to \"" + name + "\"" +
           (file.empty() ? std::string() : ", spooled as " + file);
  }
  if (printer.IsEmpty())
    return "kvinfopage: nothing printed: no printer was named and the machine has no default "
           "printer";
  if (!PrinterExists(printer))
    return "kvinfopage: nothing printed: the machine has no printer \"" + name + "\"";
  return "kvinfopage: nothing printed: the driver of \"" + name + "\" refused the job";
}

}  // namespace

int main(int argc, char** argv) {
  const kvwin::ConsoleArguments arguments = kvwin::TakeConsoleOptions(argc, argv);
  if (arguments.fHelp) {
    std::printf("%s%s%s", kUsage, kvwin::kConsoleOptionsHelp, kExits);
    return 0;
  }
  std::string bad = arguments.fError.empty() ? CheckOptions(arguments.fRest) : arguments.fError;
  if (!bad.empty()) {
    std::fprintf(stderr, "kvinfopage: %s (kvinfopage --help lists the options)\n", bad.c_str());
    return 2;
  }
  RegisterInfoPageResources();
  kvwin::SetScreenshotPainter(kvwin::PaintWindowPng);
  kvwin::ShowOnConsole(arguments);
  std::vector<char*> words{argv[0]};
  for (const std::string& word : arguments.fRest) words.push_back(const_cast<char*>(word.c_str()));
  const std::vector<DWORD> jobsBefore = QueuedJobs();
  CInfoPageApp app;
  const int code = kvmfc::RunApplication(app, static_cast<int>(words.size()), words.data());
  std::fprintf(stderr, "%s\n", Outcome(app, jobsBefore).c_str());
  return code;
}
