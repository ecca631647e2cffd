// The maintenance services and the rundll32-style entries.
#include "toolbox/services/services.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "platform/outside/kvcommon.h"
#include "platform/spool/rawprint.h"
#include "platform/win32/ansi/ansiapi.h"
#include "platform/win32/ansi/tempfile.h"
#include "platform/win32/base/fileapi.h"
#include "platform/win32/base/kernel.h"
#include "platform/win32/base/sysinfo.h"
#include "platform/win32/resource/resource.h"
#include "platform/win32/system/codepage.h"
#include "platform/win32/window/controls.h"
#include "toolbox/services/dialogs.h"
#include "toolbox/services/module.h"
#include "toolbox/services/rawjobs.h"

namespace {

// Leads the user through a printer's maintenance as a chain of modal dialogs and raw print jobs,
// and builds the page that posts driver information. A guarded service claims the flag below,
// copies its arguments into a request, reads the model's capability record and lets one word of it
// choose the templates, jobs and order. Dialog end codes and absent jobs decide whether the chain
// goes on. The flag is shared by the whole process, so a service started from inside another one's
// dialog is turned away at once and does not wait.
std::atomic_flag gBusy = ATOMIC_FLAG_INIT;

// Holds the busy flag for one guarded service; `Busy()` when another runs.
class BusyGuard {
 public:
  // test_and_set returns the earlier state, so the caller that found the flag clear becomes the
  // owner. The flag knows nothing of threads: a nested call on the same thread is refused too.
  BusyGuard() : fOwner(!gBusy.test_and_set()) {}
  ~BusyGuard() {
    // A refused guard must leave the flag alone, or its early return would free the service that
    // is still running.
    if (fOwner) gBusy.clear();
  }
  bool Busy() const { return !fOwner; }

 private:
  bool fOwner;
};

// Null strings become empty ones, and longer ones are cut to 255 characters so that the terminator
// fits.
CServiceRequest MakeRequest(const char* printer, const char* port, DWORD value, HWND parent) {
  CServiceRequest r{};
  std::snprintf(r.fPrinter, sizeof r.fPrinter, "%s", printer ? printer : "");
  std::snprintf(r.fPort, sizeof r.fPort, "%s", port ? port : "");
  r.fValue = value;
  r.fParent = parent;
  r.fModule = ServicesModule();
  return r;
}

// A mirrored id of 0 says that there is no mirrored template, so the normal one serves
// right-to-left systems as well: 571 and 171 form a pair, while 171 with 0 stays 171.
int Pick(int normal, int mirrored) { return RightToLeft() && mirrored ? mirrored : normal; }

INT_PTR Show(const CServiceRequest& r, DialogSlot slot, int normal, int mirrored,
             LPARAM param = 0) {
  // The caller gets the dialog's own end code and compares it with the button that means "go on".
  // The alignment dialogs receive the address of a local variable in `param`, which holds because
  // the dialog has ended before this returns.
  return RunServiceDialog(r.fModule, r.fParent, Pick(normal, mirrored), DialogProcOf(slot), param);
}

bool JobExists(int id) {
  return FindResourceExW(ServicesModule(), MAKEINTRESOURCEW(kJobResourceType),
                         MAKEINTRESOURCEW(static_cast<WORD>(id)), 0) != nullptr;
}

// A job step: false (the sequence ends) when the job is not carried.
bool Job(const CServiceRequest& r, int id) {
  if (!JobExists(id)) return false;
  // The outcome of sending is not passed on: true means that the module carries the job, not that
  // the printer took it.
  SendResourceJob(r.fPrinter, id);
  return true;
}

// The printer's driver name, or empty when the printer cannot be read.
std::string DriverNameOf(const char* printer, DWORD* level2Size) {
  // Cleared before the first exit, so a printer that does not open reports size 0.
  if (level2Size) *level2Size = 0;
  HANDLE handle = nullptr;
  if (!printer || !OpenPrinterA(const_cast<LPSTR>(printer), &handle, nullptr)) return {};
  DWORD needed = 0;
  // Called without a buffer, GetPrinterA fails by design and leaves the required byte count in
  // `needed`; the second call then fills a buffer of that size.
  GetPrinterA(handle, 2, nullptr, 0, &needed);
  if (level2Size) *level2Size = needed;
  std::string driver;
  std::vector<uint8_t> info(needed);
  if (needed && GetPrinterA(handle, 2, info.data(), needed, &needed)) {
    const auto* two = reinterpret_cast<const PRINTER_INFO_2A*>(info.data());
    // pDriverName points into `info`, so the name is copied out before that buffer goes away.
    if (two->pDriverName) driver = two->pDriverName;
  }
  ClosePrinter(handle);
  return driver;
}

std::string FirstRealName() {
  CISStringList names;
  GetAllSupportedRealnames(&names);
  const char* first = names.Find(1);
  return first ? first : "";
}

// Item `item` of the printer's model (or of the first RealName).
bool ReadItem(const char* printer, int item, void* out, DWORD size) {
  std::string name = DriverNameOf(printer, nullptr);
  if (name.empty()) name = FirstRealName();
  DWORD got = size;
  return GetDataFromSPC(name.c_str(), item, out, &got) != 0;
}

void WaitBetweenJobs() { Sleep(5000); }

}  // namespace

ModelCapabilityRecord ReadCapabilities(const char* printer) {
  ModelCapabilityRecord record{};
  // A failed read may have touched part of the record, so it is zeroed again. Zero words make
  // alignment and self-test return FALSE without a dialog, while cleaning runs its ordinary three
  // levels.
  if (!ReadItem(printer, kItemCapabilities, &record, sizeof record)) record = {};
  return record;
}

extern "C" {

BOOL AlignPenService(const char* printer, const char* port, DWORD value, HWND parent) {
  BusyGuard guard;
  if (guard.Busy()) return FALSE;
  const CServiceRequest r = MakeRequest(printer, port, value, parent);
  // Word 14 selects the alignment sequence, and a value without a case shows nothing. Within a
  // sequence every step depends on the one before; leaving halfway returns FALSE but does not take
  // back pages already sent.
  const uint32_t variant = ReadCapabilities(r.fPrinter).fWords[14];
  AlignmentValues values{};
  // One set of values travels through the whole sequence: the dialogs get its address, and the job
  // builders read it after the dialog has closed.
  const auto param = reinterpret_cast<LPARAM>(&values);
  switch (variant) {
    case 1:
    case 3:
    case 4: {
      if (Show(r, DialogSlot::kAlignIntro, 171, 0, param) != 1409) return FALSE;
      if (!Job(r, 140)) return FALSE;
      if (Show(r, DialogSlot::kAlignFive, 181, 581, param) != kContinue) return FALSE;
      uint8_t job[kAlignmentJobSize];
      // When the builder declines, no computed job is sent and the sequence still goes on to page
      // 141.
      if (BuildAlignmentPmlJob(job, sizeof job, values)) SendRawJob(r.fPrinter, job, sizeof job);
      if (!Job(r, 141)) return FALSE;
      // The user's button does not matter in the closing dialog; only a template that could not be
      // shown turns the result into FALSE.
      return Show(r, DialogSlot::kAlignClosing, 182, 582, param) != kNoTemplate;
    }
    case 2:
      if (Show(r, DialogSlot::kAlignIntro, 1659, 1826, param) != 1409) return FALSE;
      if (!Job(r, 134)) return FALSE;
      return Show(r, DialogSlot::kAlignClosing, 190, 590, param) != kNoTemplate;
    case 11:
      if (Show(r, DialogSlot::kAlignIntro, 171, 571, param) != 1409) return FALSE;
      if (!Job(r, 144)) return FALSE;
      return Show(r, DialogSlot::kAlignClosing11, 190, 590, param) != kNoTemplate;
    case 19: {
      if (Show(r, DialogSlot::kAlignIntro, 171, 0, param) != 1409) return FALSE;
      if (Show(r, DialogSlot::kPrintMode, 172, 0, param) != IDOK) return FALSE;
      // The low 16 bits of the mode choose the page: 157 prints job 148, anything else 149.
      if (!Job(r, static_cast<int16_t>(values.fMode) == 157 ? 148 : 149)) return FALSE;
      if (Show(r, DialogSlot::kAlignNine, 190, 0, param) != kContinue) return FALSE;
      char path[260];
      // This variant's adjustment goes to the printer by way of a file whose name the writer puts
      // in `path`. FALSE covers the writing only; the outcome of sending is not returned.
      if (!WriteAlignmentFile(path, &values)) return FALSE;
      SendFileJob(r.fPrinter, path);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

BOOL CleanPenService(const char* printer, const char* port, DWORD value, HWND parent) {
  BusyGuard guard;
  if (guard.Busy()) return FALSE;
  const CServiceRequest r = MakeRequest(printer, port, value, parent);
  // The result is not a plain success flag. Leaving early gives TRUE, as does a full run of three
  // levels, while FALSE stands for a busy flag and also for variant 7 after its job was sent.
  const uint32_t variant = ReadCapabilities(r.fPrinter).fWords[15];
  struct Level {
    DialogSlot fSlot;
    int fNormal, fMirrored, fCommand, fJob;
  };
  if (variant == 7) {
    if (Show(r, DialogSlot::kClean1, 1660, 1802) != 1400) return TRUE;
    // The job is looked up here because this way of sending does not pass through Job, which would
    // otherwise make the check.
    if (!JobExists(130)) return TRUE;
    SendResourceJobBehindZeros(r.fPrinter, 130, 600);
    Show(r, DialogSlot::kCleanFinal, 1663, 1805);
    return FALSE;
  }
  const bool six = variant == 6;
  // Variant 6 has its own templates but shares the buttons 1400 to 1402 and the jobs 129 to 131
  // with the ordinary sequence.
  const Level levels[] = {
      {DialogSlot::kClean1, six ? 1660 : 164, six ? 1802 : 564, 1400, 129},
      {DialogSlot::kClean2, six ? 1661 : 165, six ? 1803 : 565, 1401, 130},
      {DialogSlot::kClean3, six ? 1662 : 166, six ? 1804 : 566, 1402, 131},
  };
  for (const Level& l : levels) {
    // A level prints only after its own button. With 1400 and then Cancel at level two, jobs 129
    // and 143 have gone out and the result is TRUE.
    if (Show(r, l.fSlot, l.fNormal, l.fMirrored) != l.fCommand) return TRUE;
    if (!Job(r, l.fJob)) return TRUE;
    // The pause falls between the cleaning job and its test page, so a full run blocks the calling
    // thread for 3 x 5 = 15 seconds, with the busy flag held throughout.
    if (!six) WaitBetweenJobs();
    if (!Job(r, 143)) return TRUE;
  }
  Show(r, DialogSlot::kCleanFinal, six ? 1663 : 167, six ? 1805 : 567);
  return TRUE;
}

namespace {

// Non-zero when the printer opens and gives a size for its information.
BOOL PrinterReadable(const char* printer) {
  DWORD size = 0;
  DriverNameOf(printer, &size);
  return size != 0;
}

}  // namespace

BOOL PrintDiagPage(const char* printer, const char* port, DWORD value, HWND parent) {
  BusyGuard guard;
  if (guard.Busy()) return FALSE;
  const CServiceRequest r = MakeRequest(printer, port, value, parent);
  // Bit 0x800 asks for the dialog, whose end code is returned unchanged, so Cancel yields 2 and
  // not FALSE. Without the bit no dialog appears and the result only tells whether the printer can
  // be read.
  if (ReadCapabilities(r.fPrinter).fWords[0] & 0x800)
    return static_cast<BOOL>(Show(r, DialogSlot::kDiagPage, 1708, 1818));
  return PrinterReadable(r.fPrinter);
}

BOOL SetLCDLanguage(const char* printer, const char* port, DWORD value, HWND parent) {
  BusyGuard guard;
  if (guard.Busy()) return FALSE;
  const CServiceRequest r = MakeRequest(printer, port, value, parent);
  // Show passes no parameter to this dialog, so the printer's name has to be set before it opens.
  SetPanelLanguagePrinter(r.fPrinter);
  if (ReadCapabilities(r.fPrinter).fWords[0] & 0x1000)
    return static_cast<BOOL>(Show(r, DialogSlot::kPanelLanguage, 1707, 1817));
  return PrinterReadable(r.fPrinter);
}

BOOL PrintSelfTest(const char* printer, const char*, DWORD, HWND parent) {
  BusyGuard guard;
  if (guard.Busy()) return FALSE;
  const CServiceRequest r = MakeRequest(printer, nullptr, 0, parent);
  struct Variant {
    uint32_t fWord;
    WORD fText, fTitle;
    int fJob;  // 0 none, -1 the memory job
    int fNormal, fMirrored;
  };
  constexpr Variant kVariants[] = {
      {8, 1537, 1542, 0, 162, 562},     {9, 1577, 1576, 139, 1665, 1806},
      {10, 1577, 1576, -1, 1665, 1806}, {13, 1577, 1599, 145, 1709, 1819},
      {21, 1577, 1609, 145, 1716, 0},
  };
  const uint32_t word = ReadCapabilities(r.fPrinter).fWords[16];
  for (const Variant& v : kVariants) {
    // A word without a row falls out of the loop and gives FALSE, with no dialog shown.
    if (v.fWord != word) continue;
    // The title and text belong to the dialog object, so a new one takes the slot before each
    // show; a cached object would keep the texts of the variant shown earlier.
    ServiceDialogCache::Get().Replace(DialogSlot::kTestPage,
                                      std::make_unique<CTestPageDialog>(v.fTitle, v.fText, 1541));
    if (Show(r, DialogSlot::kTestPage, v.fNormal, v.fMirrored) != IDOK) return FALSE;
    // Word 8 has a dialog but no job, so even its Print button ends in FALSE.
    if (v.fJob == 0) return FALSE;
    if (v.fJob < 0) return SendSelfTestMemoryJob(r.fPrinter);
    return SendResourceJob(r.fPrinter, v.fJob);
  }
  return FALSE;
}

BOOL CalibrateColor(const char* printer, const char* port, DWORD, HWND parent) {
  BusyGuard guard;
  if (guard.Busy()) return FALSE;
  const CServiceRequest r = MakeRequest(printer, port, 0, parent);
  // 888 prints page 132 and then asks for a choice, 889 sends the defaults, and any other end
  // code, Cancel included, sends nothing. The three ways share the result TRUE.
  const INT_PTR choice = Show(r, DialogSlot::kCalibrateIntro, 184, 584);
  if (choice == 888) {
    if (Job(r, 132)) Show(r, DialogSlot::kCalibratePick, 183, 583);
  } else if (choice == 889) {
    SendCalibrationDefaultsJob(r.fPrinter);
  }
  return TRUE;
}

BOOL PrintInkGauge(const char* printer, const char*, DWORD, HWND) {
  BusyGuard guard;
  if (guard.Busy()) return FALSE;
  const CServiceRequest r = MakeRequest(printer, nullptr, 0, nullptr);
  // An absent job 133 is ignored, so FALSE can only mean that another service is running.
  Job(r, 133);
  return TRUE;
}

namespace {

// The two picture ids of the printer's model, or 2737 and 18.
void Pictures(const char* printer, uint32_t* normal, uint32_t* error) {
  uint32_t ids[2];
  // Both outputs are set on either path: the item holds the normal picture first and the error
  // picture second.
  if (ReadItem(printer, kItemPictures, ids, sizeof ids)) {
    *normal = ids[0];
    *error = ids[1];
  } else {
    *normal = 2737;
    *error = 18;
  }
}

void ShowText(HWND parent, WORD picture, UINT title, const char* text, UINT textId) {
  // The picture is fixed when the dialog object is built, hence a new object for each show.
  // Callers give either a text with id 0, or a null text with the id of a string to show instead.
  ServiceDialogCache::Get().Replace(DialogSlot::kInfoText,
                                    std::make_unique<CInfoTextDialog>(picture));
  ShowInfoTextDialog(parent, title, text, textId);
}

}  // namespace

BOOL DisplayHardwareInfo(const char* printer, const char* text, int length, HWND parent) {
  BusyGuard guard;
  if (guard.Busy()) return FALSE;
  uint32_t normal = 0, error = 0;
  Pictures(printer, &normal, &error);
  // `length` only decides whether there is a text at all. It is not handed on, so the text must
  // end with a zero byte.
  if (length <= 0 || !text)
    ShowText(parent, static_cast<WORD>(error), 804, nullptr, 2309);
  else
    ShowText(parent, static_cast<WORD>(normal), 804, text, 0);
  return TRUE;
}

BOOL DisplayCommTestResult(const char* printer, const char* text, BOOL flag, HWND parent) {
  // No guard is taken here, so a result can be shown while a guarded service is running.
  uint32_t normal = 0, error = 0;
  Pictures(printer, &normal, &error);
  ShowText(parent, static_cast<WORD>(flag ? normal : error), 2562, text ? text : "", 0);
  return TRUE;
}

BOOL DoCableTest(const char*, const char*, DWORD, HWND, DWORD) { return FALSE; }

}  // extern "C"

namespace {

bool EndsWithNoCase(const std::string& text, const char* tail) {
  const size_t n = std::strlen(tail);
  return text.size() >= n && CSiStrcmpi(text.c_str() + text.size() - n, tail) == 0;
}

bool StartsWithNoCase(const std::string& text, const char* head) {
  const size_t n = std::strlen(head);
  return text.size() > n && CSiStrcmpi(text.substr(0, n).c_str(), head) == 0;
}

// Web addresses, and pages of this machine.
bool MayOpen(const char* address) {
  if (!address || !*address) return false;
  const std::string a = address;
  // Control characters are refused before the prefix is looked at, so they cannot ride along in a
  // web address. The cast keeps bytes above 0x7F from turning negative and being refused as well.
  for (char c : a)
    if (static_cast<unsigned char>(c) < 0x20) return false;
  if (StartsWithNoCase(a, "http://") || StartsWithNoCase(a, "https://")) return true;
  if (!EndsWithNoCase(a, ".htm") && !EndsWithNoCase(a, ".html")) return false;
  // What is not a web address must name an existing file with a page extension; a directory called
  // "x.htm" is turned down here.
  const DWORD attributes = GetFileAttributesA(address);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

extern "C" {

BOOL LaunchUrlBrowser(const char* address) {
  if (!MayOpen(address)) return FALSE;
  const auto result = reinterpret_cast<uintptr_t>(
      ShellExecuteA(nullptr, "open", address, nullptr, nullptr, SW_SHOWNORMAL));
  // ShellExecuteA reports success with a value above 32; smaller ones are error codes.
  return result > 32;
}

int ServiceFunctions(const void* printer, const void* port, int command, HWND parent, BOOL wide) {
  char name[257] = {}, portName[257] = {};
  auto take = [&](const void* from, char* to) {
    if (!from) return;
    if (wide) {
      const int n =
          WideCharToMultiByte(CP_ACP, 0, static_cast<LPCWSTR>(from), -1, to, 257, nullptr, nullptr);
      // A wide name that does not fit makes the conversion fail and becomes empty, whereas a
      // narrow one is cut to 256 characters.
      if (n <= 0) to[0] = 0;
      to[256] = 0;
    } else {
      std::snprintf(to, 257, "%s", static_cast<const char*>(from));
    }
  };
  take(printer, name);
  take(port, portName);
  switch (command) {
    case 4009:
    case 4076:
      return AlignPenService(name, portName, 0, parent);
    case 4010:
    case 4077:
      return CleanPenService(name, portName, 0, parent);
    case 4013:
    case 4078:
      return CalibrateColor(name, portName, 0, parent);
    case 4031:
      return SetLCDLanguage(name, portName, 0, parent);
    default:
      // An unknown command comes back as its distance from 4009, so 4020 gives 11.
      return command - 4009;
  }
}

void PrinterService(HWND window, HINSTANCE, const char* commandLine, int) {
  char name[256] = {};
  std::snprintf(name, sizeof name, "%s", commandLine ? commandLine : "");
  if (!name[0]) return;
  // The dialog receives the address of this stack copy, which outlives it because the call is
  // modal. No busy flag is held here, so the services started from the dialog can claim it.
  RunServiceDialog(ServicesModule(), window, 189, DialogProcOf(DialogSlot::kPrinterServices),
                   reinterpret_cast<LPARAM>(name));
}

void LaunchToolbox(HWND, HINSTANCE, const char*, int) {}

}  // extern "C"

// --- The driver-information page -------------------------------------------

std::string EscapeHtmlAttribute(const std::string& text) {
  // One pass over the source means that an ampersand written by a replacement is not escaped
  // again. Single quotes pass unchanged, so the result belongs between double quotes, where the
  // page puts it.
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

namespace {

// The tokens of `text` between runs of `separator`, as strtok gives them.
std::vector<std::string> Tokens(const std::string& text, char separator) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && text[at] == separator) ++at;
    // Separators at the end leave nothing to read, so "a;;b;" gives just "a" and "b".
    if (at >= text.size()) break;
    const size_t end = text.find(separator, at);
    out.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    at = end == std::string::npos ? text.size() : end;
  }
  return out;
}

std::string OsEntry() {
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  GetVersionExW(&info);
  char text[64];
  switch (CSGetOSVersion()) {
    case 1:
      return "os=Windows 3.1";
    case 2:
      // Under platform 2, version 4.10 is reported as Windows 98 and 4.0 as Windows 95.
      return info.dwMajorVersion > 4 || (info.dwMajorVersion == 4 && info.dwMinorVersion > 0)
                 ? "os=Windows 98"
                 : "os=Windows 95";
    default:
      std::snprintf(text, sizeof text, "os=Windows NT %u.%u",
                    static_cast<unsigned>(info.dwMajorVersion),
                    static_cast<unsigned>(info.dwMinorVersion));
      return text;
  }
}

}  // namespace

std::vector<std::string> DriverInfoInputs(const char* commandLine) {
  std::vector<std::string> inputs;
  if (!commandLine) return inputs;
  std::vector<std::string> entries = Tokens(commandLine, ';');
  // The limit is applied before the system's entry is appended, so that entry survives a long
  // command line and the page has at most five inputs.
  if (entries.size() > 4) entries.resize(4);
  for (std::string& e : entries)
    if (e.size() > 259) e.resize(259);
  entries.push_back(OsEntry());
  for (const std::string& e : entries) {
    const std::vector<std::string> parts = Tokens(e, '=');
    if (parts.empty()) continue;
    // Only the second token counts as the value: "a=b=c" gives "b", and an entry without '=' gets
    // an empty value.
    const std::string value = parts.size() > 1 ? parts[1] : "";
    inputs.push_back("<INPUT name=\"" + EscapeHtmlAttribute(parts[0]) +
                     "\"  type=\"hidden\" value=\"" + EscapeHtmlAttribute(value) + "\">\n");
  }
  return inputs;
}

std::string DriverInfoPage(const std::string& action, const char* commandLine) {
  // The page posts itself: OnLoad submits the form by name, so "updatedriver" must read the same
  // here and in the FORM tag.
  std::string page =
      "<HTML>\n<HEAD>\n<SCRIPT LANGUAGE=\"JavaScript\"> <!--\n"
      "// -->\n</SCRIPT>\n</HEAD>\n"
      "<BODY OnLoad=\"document.updatedriver.submit()\" >\n";
  page += "<FORM name=\"updatedriver\" action=\"" + EscapeHtmlAttribute(action) +
          "\" method=\"post\">\n";
  for (const std::string& input : DriverInfoInputs(commandLine)) page += input;
  page += "</FORM>\n</BODY>\n</HTML>\n";
  return page;
}

extern "C" void ShowDriverInfo(HWND window, HINSTANCE, const char* commandLine, int) {
  char action[100] = {};
  GetStrDataFromSPC(FirstRealName().c_str(), 30, action, sizeof action);
  if (!action[0]) return;  // no form to post to
  char folder[260];
  const DWORD n = GetTempPathA(sizeof folder, folder);
  // With too small a buffer GetTempPathA returns the size it needs, so a count that reaches the
  // buffer's size means that no path was stored.
  if (n == 0 || n >= sizeof folder) return;
  // A new page under a fresh name, created exclusively.
  HANDLE file = INVALID_HANDLE_VALUE;
  std::string path;
  for (UINT attempt = 0; attempt < 64 && file == INVALID_HANDLE_VALUE; ++attempt) {
    char name[260];
    // The number must not be 0: GetTempFileNameA then only composes a name, whereas 0 would make
    // it create a file. The remainder plus 1 lies between 1 and 65535, and `attempt` moves it on
    // each round.
    const UINT number = (GetTickCount() + attempt * 7919u + GetCurrentProcessId()) % 0xFFFF + 1;
    if (!GetTempFileNameA(folder, "KVW", number, name)) return;
    path = name;
    // The composed name ends in "tmp"; the new extension lets the shell choose a browser.
    path.replace(path.size() - 3, 3, "htm");
    file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
    // Only a name already in use is worth another try; other errors would repeat for every name.
    if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) return;
  }
  if (file == INVALID_HANDLE_VALUE) return;
  const std::string page = DriverInfoPage(action, commandLine);
  DWORD written = 0;
  const BOOL ok = WriteFile(file, page.data(), static_cast<DWORD>(page.size()), &written, nullptr);
  // The file was opened without sharing, so it has to be closed before the browser can read it.
  CloseHandle(file);
  // A page written only in part is deleted and not shown, since opening it would post an
  // incomplete form.
  if (!ok || written != page.size()) {
    DeleteFileA(path.c_str());
    return;
  }
  ShellExecuteA(window, "open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}
