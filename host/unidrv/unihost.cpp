// Plays the universal driver's world for the user-interface plug-in: the
// driver stand-in loads kvoemui by its full path from the driver's
// directory (the spooler's driver folder on the machine's drive, where the
// library is linked) and runs it through its class object. A script installs the universal printer,
// sets the process, the user and printer data, asks for device modes and document events, and
// changes and dumps fields; the transcript shows each call the driver made
// on the plug-in with its HRESULT, and the fields that changed.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "host/script/scriptwords.h"
#include "host/unidrv/uniautocfg.h"
#include "host/unidrv/unibidi.h"
#include "host/unidrv/unicfx.h"
#include "host/unidrv/unifonts.h"
#include "host/unidrv/unihostjob.h"
#include "host/unidrv/unihostpages.h"
#include "host/unidrv/uniinstall.h"
#include "oem/shared/oemdevmode.h"
#include "platform/com/objbase.h"
#include "platform/outside/kvjobstore.h"
#include "platform/outside/kvsvcpage.h"
#include "platform/spool/winddiui.h"
#include "platform/spool/winspool.h"
#include "platform/unidrv/prcomoem.h"
#include "platform/unidrv/unidesc.h"
#include "platform/unidrv/unidrvdm.h"
#include "platform/unidrv/unidrvui.h"
#include "platform/unidrv/uniitems.h"
#include "platform/win32/base/actctx.h"
#include "platform/win32/base/module.h"
#include "platform/win32/base/sysinfo.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/machine.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/system/ansiinfo.h"
#include "platform/win32/system/localeinfo.h"
#include "platform/win32/system/uuid.h"
#include "platform/win32/window/commctrl.h"
#include "platform/win32/window/compstuipage.h"
#include "platform/win32/window/controls.h"

namespace {

// Printed to standard output for --help and to standard error for a wrong number of arguments.
// Which words are accepted is decided in Host::Do and the functions it calls, so a new command has
// to be described here as well.
const char kUsage[] =
    "usage: kvunihost KVOEMUI-LIBRARY SCRIPT\n"
    "Plays the universal printer driver and the spooler for the user-interface plug-in on the\n"
    "simulated machine of KV_MACHINE_DIR, whose drive C: is its folder \"drive\": the driver's\n"
    "files lie in the spooler's driver folder, C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3,\n"
    "where the library is linked and from where the driver loads the plug-in by full path\n"
    "(without KV_MACHINE_DIR the library's own folder serves). Paths C:\\... in a script are\n"
    "on that drive, and the transcript shows them so. Standard output is the transcript: each\n"
    "command after \"> \", then every call the driver made on the plug-in with its result, and\n"
    "the fields of the device mode that changed.\n"
    "\n"
    "The script: one command a line; words are separated by blanks; a word in double quotes\n"
    "may hold blanks and the escapes \\\\, \\\" and \\xNN; \"#\" starts a comment.\n"
    "  machine reset                   empties the machine\n"
    "  os PLATFORM MAJOR MINOR         the system's version (2 5 1: the NT family, 5.1)\n"
    "  install PRINTER                 installs the universal driver and a printer on it, with\n"
    "                                  the shipped printer description\n"
    "  install PRINTER CONFIG          the same with the configuration library and the store\n"
    "                                  CONFIG (a path relative to the script's folder) among the\n"
    "                                  driver's files, the description read before (if any), and\n"
    "                                  the printer's initialisation\n"
    "  upgrade LEVEL                   the printer's driver upgrade (level 1 or 2)\n"
    "  host PROGRAM                    the calls come from a program of the system's folder\n"
    "  printerdata KEY [NAME...]       every value of a key of the printer's data (\\ the top),\n"
    "                                  or only the values named\n"
    "  cfx                             the lines of the printer's configuration store\n"
    "  description FILE                the driver reads this description instead (a path\n"
    "                                  relative to the script's folder)\n"
    "  setting KEYWORD VALUE           a setting of the description the driver reads\n"
    "  process FILE                    the executable the calls come from (a bare name is\n"
    "                                  taken as C:\\Program Files\\FILE)\n"
    "  user NAME                       the logged-on user\n"
    "  country CODE                    the user's country (49 Germany: millimetres)\n"
    "  data NAME dword N | data NAME sz TEXT | data NAME binary TEXT   printer data of the\n"
    "                                  printer (binary: the text's bytes, no terminator)\n"
    "  printer scripted                before install: the printer's port has the language\n"
    "                                  monitor and a scripted printer behind it\n"
    "  printer status TEXT             the scripted printer's device id has VSTATUS:TEXT\n"
    "  devmode default|convert|merge   asks the driver for a device mode: its default, or the\n"
    "                                  current one converted or merged\n"
    "  devmode printer                 the printer's default device mode, as stored\n"
    "  set FIELD VALUE                 changes a field of the current device mode\n"
    "  event querysize BYTES ALLOCATED | event startdoc   a document event\n"
    "  dump                            every field of the current device mode\n"
    "  docsheet | devsheet             opens the document or device sheet on the current\n"
    "                                  device mode: the plug-in's CommonUIProp calls and the\n"
    "                                  fields of the sheet's device mode they changed\n"
    "  items                           the sheet's item tree: each driver item with its\n"
    "                                  flags, selection and options, then the plug-in's items\n"
    "  select FEATURE OPTION           the user selects an option of a driver item (FEATURE\n"
    "                                  a keyword or pub:N) and the driver takes it\n"
    "  log                             the DrvUpdateUISetting calls since the last log\n"
    "  choose FEATURE OPTION           as select, then the plug-in's item callback hears of it\n"
    "                                  (FEATURE may also be pub:N of a plug-in's item)\n"
    "  push FEATURE                    the item's extended push button\n"
    "  setactive | killactive | focus  the page becomes active, is left, an item gets focus\n"
    "  apply | revert                  the user applies (the device mode takes the sheet's\n"
    "                                  fields, which are shown) or reverts the page\n"
    "  cancel                          closes the sheet without applying\n"
    "  pages                           the plug-in's own pages of the open sheet; the user\n"
    "                                  clicks the tabs of the next \"tab N\" lines, picks the\n"
    "                                  entries of \"pick ID TEXT\" lines (a drop-down list of\n"
    "                                  the current tab), then \"ok\" or \"cancel\" runs the\n"
    "                                  sheet and ends it\n"
    "  reply3900 STORAGE DUPLEX [USER [JOB]]   what the rendering side answers to the\n"
    "                                  job-storage query: its two show words and names\n"
    "  startdoc JOB                    starts the document JOB on a printer context of the\n"
    "                                  current device mode, whose driver answers that query\n"
    "  jobstore                        the records the job-storage dialog library was given\n"
    "  fontinst STEP...                the driver's font installer on the open sheet, the user's\n"
    "                                  steps in it: folder:PATH, browse, add:NAME, remove:NAME\n"
    "                                  (\"*\" every entry), ok, cancel; each shows both lists\n"
    "  browse FOLDER                   the next folder dialog answers FOLDER\n"
    "  pfm FILE FACE SELECTION         writes a fixed-pitch PCL font's metric file\n"
    "  uuid {GUID}                     the next identifier the system makes\n"
    "  fontfile                        the font file that \"ExternalFontFile\" names, read as\n"
    "                                  the driver reads it: its size and its fonts\n"
    "  caps bins|binnames|papernames|mediatypenames|resolutions   DeviceCapabilities as an\n"
    "                                  application asks it: the count, then each entry\n"
    "  trayform TRAY FORM...           the driver's form-to-tray table (\"TrayFormTable\")\n"
    "  servers                         the driver lists the configuration servers and the\n"
    "                                  mini installer\n"
    "  agent start FILE | agent stop   a real snmpd on loopback answers the objects of FILE\n"
    "                                  (OID TYPE VALUE [rw] a line) at the printer's port\n"
    "  initialize                      the spooler's PRINTER_EVENT_INITIALIZE\n"
    "  updatenow                       the device sheet's \"Update Now\"\n"
    "  values NAME...                  printer data of the printer\n"
    "  --help   shows this help\n"
    "Example: host/unidrv/testdata/merge.script. Exits with 0 when the script ran to its end,\n"
    "1 at its first bad line (the transcript says which), 2 for a bad command line.\n";

// Tells how a field's bytes are read, measured and written. ShowValue, Width and Host::Set each
// branch on it, and a new kind needs attention in all three: Width's default takes four bytes, and
// the last branch in Set writes a DWORD.
enum class Kind { kU32, kI32, kI16, kF32, kText, kBytes, kWords };

// One entry of the table for the plug-in's block. The offset counts from the start of that block,
// not of the device mode, and the table's order is the order of the transcript.
struct Field {
  const char* fName;
  size_t fOffset;
  Kind fKind;
  size_t fCount;  // characters, bytes or words
};

// The member's own name becomes the word used by "set" and by the transcript, so renaming a member
// changes the script language too.
#define KV_FIELD(name, kind, count) \
  { #name, offsetof(OemPrivateDevmode, name), kind, count }
// The named fields of the plug-in's block; the job PIN is never shown.
const Field kFields[] = {
    KV_FIELD(dwSize, Kind::kU32, 1),
    KV_FIELD(dwSignature, Kind::kU32, 1),
    KV_FIELD(dwVersion, Kind::kU32, 1),
    KV_FIELD(printerCode, Kind::kU32, 1),
    KV_FIELD(colorMode, Kind::kU32, 1),
    KV_FIELD(pdlType, Kind::kU32, 1),
    KV_FIELD(printProcessor, Kind::kU32, 1),
    KV_FIELD(printPathLevel, Kind::kU32, 1),
    KV_FIELD(sheetOpened, Kind::kU32, 1),
    KV_FIELD(orientation, Kind::kI16, 1),
    KV_FIELD(duplex, Kind::kI16, 1),
    KV_FIELD(layoutPercent, Kind::kI16, 1),
    KV_FIELD(snapCopies, Kind::kI16, 1),
    KV_FIELD(snapCollate, Kind::kI16, 1),
    KV_FIELD(snapTTOption, Kind::kI16, 1),
    KV_FIELD(snapColor, Kind::kI16, 1),
    KV_FIELD(pageOrder, Kind::kU32, 1),
    KV_FIELD(colorAdjustment, Kind::kU32, 1),
    KV_FIELD(manualColor112, Kind::kU32, 1),
    KV_FIELD(printAsGray, Kind::kU32, 1),
    KV_FIELD(wmName, Kind::kText, kOemNameChars),
    KV_FIELD(wmText, Kind::kText, kOemNameChars),
    KV_FIELD(wmFont, Kind::kText, kOemNameChars),
    KV_FIELD(wmAngle, Kind::kU32, 1),
    KV_FIELD(wmFontSize, Kind::kU32, 1),
    KV_FIELD(wmShadeLevel, Kind::kU32, 1),
    KV_FIELD(wmColorWord1728, Kind::kU32, 1),
    KV_FIELD(wmColorWord1736, Kind::kU32, 1),
    KV_FIELD(wmSelected, Kind::kU32, 1),
    KV_FIELD(fitPaperSize, Kind::kU32, 1),
    KV_FIELD(scaleToFit, Kind::kU32, 1),
    KV_FIELD(scalePercent, Kind::kU32, 1),
    KV_FIELD(scaleFactor, Kind::kF32, 1),
    KV_FIELD(booklet, Kind::kU32, 1),
    KV_FIELD(nupChoice, Kind::kU32, 1),
    KV_FIELD(manualFeedFaceUp, Kind::kU32, 1),
    KV_FIELD(requirePin, Kind::kU32, 1),
    KV_FIELD(jobUserName, Kind::kText, kOemJobTextChars),
    KV_FIELD(jobName, Kind::kText, kOemJobTextChars),
    KV_FIELD(retentionMode, Kind::kU32, 1),
    KV_FIELD(customUserName, Kind::kU32, 1),
    KV_FIELD(showJobStorageDlg, Kind::kU32, 1),
    KV_FIELD(rememberedSource, Kind::kU32, 1),
    KV_FIELD(rememberedMediaType, Kind::kU32, 1),
    KV_FIELD(firstPageSource, Kind::kU32, 1),
    KV_FIELD(firstPageMediaType, Kind::kU32, 1),
    KV_FIELD(printQualityGroup, Kind::kI32, 1),
    KV_FIELD(otherPagesSource, Kind::kU32, 1),
    KV_FIELD(otherPagesMediaType, Kind::kU32, 1),
    KV_FIELD(savedSource, Kind::kU32, 1),
    KV_FIELD(appResolutionOverride, Kind::kU32, 1),
    KV_FIELD(resolutionName, Kind::kText, kOemNameChars),
    KV_FIELD(metricUnits, Kind::kU32, 1),
    KV_FIELD(quickSetName, Kind::kText, kOemQuickSetChars),
    KV_FIELD(trueTypeMode, Kind::kU32, 1),
    KV_FIELD(startTab, Kind::kI32, 1),
    KV_FIELD(hostApp, Kind::kBytes, kOemHostAppBytes),
    KV_FIELD(posterTiles, Kind::kWords, kOemPosterTiles),
};
#undef KV_FIELD

// The same for the public part, with offsets from the start of DEVMODEW. These fields are single
// values, so no count is kept.
struct PublicField {
  const char* fName;
  size_t fOffset;
  Kind fKind;
};
#define KV_PUBLIC(name, kind) \
  { #name, offsetof(DEVMODEW, name), kind }
const PublicField kPublicFields[] = {
    KV_PUBLIC(dmOrientation, Kind::kI16),  KV_PUBLIC(dmPaperSize, Kind::kI16),
    KV_PUBLIC(dmCopies, Kind::kI16),       KV_PUBLIC(dmDefaultSource, Kind::kI16),
    KV_PUBLIC(dmPrintQuality, Kind::kI16), KV_PUBLIC(dmColor, Kind::kI16),
    KV_PUBLIC(dmDuplex, Kind::kI16),       KV_PUBLIC(dmYResolution, Kind::kI16),
    KV_PUBLIC(dmTTOption, Kind::kI16),     KV_PUBLIC(dmMediaType, Kind::kU32),
};
#undef KV_PUBLIC

std::u16string W(const std::string& text) { return KvFromUtf8(text); }

// `p` may point anywhere inside a byte buffer, so numbers are copied out with memcpy and need no
// alignment. `count` matters only for text, bytes and words.
std::string ShowValue(const BYTE* p, Kind kind, size_t count) {
  char text[32];
  switch (kind) {
    case Kind::kU32: {
      DWORD v;
      std::memcpy(&v, p, 4);
      // Values above 0xFFFF are shown in hexadecimal: 65535 prints as 65535, 65536 as 0x10000.
      std::snprintf(text, sizeof text, v > 0xFFFF ? "0x%X" : "%u", v);
      return text;
    }
    case Kind::kI32: {
      LONG v;
      std::memcpy(&v, p, 4);
      return std::to_string(v);
    }
    case Kind::kI16: {
      SHORT v;
      std::memcpy(&v, p, 2);
      return std::to_string(v);
    }
    case Kind::kF32: {
      float v;
      std::memcpy(&v, p, 4);
      std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
      return text;
    }
    case Kind::kText: {
      std::u16string s;
      for (size_t i = 0; i < count; ++i) {
        // Puts the character together low byte first, so the bytes 41 00 give "A". Set stores text
        // in the same order.
        const char16_t c = static_cast<char16_t>(p[2 * i] | p[2 * i + 1] << 8);
        if (c == 0) break;
        s.push_back(c);
      }
      return "\"" + Show(KvToUtf8(s)) + "\"";
    }
    case Kind::kBytes: {
      // A field filled to its last byte has no terminator; the search then ends at `count`.
      const size_t n = strnlen(reinterpret_cast<const char*>(p), count);
      return "\"" + Show(std::string_view(reinterpret_cast<const char*>(p), n)) + "\"";
    }
    case Kind::kWords: {
      std::string out;
      for (size_t i = 0; i < count; ++i) {
        DWORD v;
        std::memcpy(&v, p + 4 * i, 4);
        out += (i ? " " : "") + std::to_string(v);
      }
      return out;
    }
  }
  return "";
}

// The size in bytes that Changes compares, so it has to cover what ShowValue reads. A text of 32
// characters is 64 bytes wide, and 32 words are 128.
size_t Width(Kind kind, size_t count) {
  switch (kind) {
    case Kind::kI16:
      return 2;
    case Kind::kText:
      return 2 * count;
    case Kind::kBytes:
      return count;
    case Kind::kWords:
      return 4 * count;
    default:
      return 4;
  }
}

// Runs one script against one printer. The handle, the current device mode and the open sheet
// carry over from command to command, and Do tests them together with the words, so a command
// given too early is refused like an unknown one. The sheet works on its own device mode, which
// replaces the current one only on "apply".
class Host {
 public:
  // Splits both paths. A script "tests/a.script" gives the folder "tests", and one without a slash
  // gives ".". A library "out/ui.so" gives the directory "out" and the plug-in "ui.so"; the
  // directory may be replaced later by PrepareDriverFolder.
  Host(const std::string& library, const std::string& script) {
    const size_t slash = script.find_last_of('/');
    fScriptDir = slash == std::string::npos ? "." : script.substr(0, slash);
    std::u16string path = W(library);
    for (char16_t& c : path)
      if (c == u'/') c = u'\\';
    const size_t cut = path.find_last_of(u'\\');
    fDirectory = cut == std::u16string::npos ? u"." : path.substr(0, cut);
    fPlugin = cut == std::u16string::npos ? path : path.substr(cut + 1);
    std::error_code ignored;
    // Made absolute at the start, so that handing it on later does not depend on the working
    // folder of that moment.
    fLibrary = std::filesystem::absolute(library, ignored);
  }
  ~Host() {
    // The sheet was opened on the printer handle, so it has to go before the handle is closed.
    // Member destruction alone would come too late, after this body.
    fSheet.reset();
    if (fPrinter) ClosePrinter(fPrinter);
  }

  // Reads and plays the script line by line and stops at the first bad one. Blank and comment
  // lines are counted but not echoed, so the number in the error is the line's number in the file.
  int Run(std::istream& script) {
    std::string line;
    Words words;
    int number = 0;
    KvRegisterKernelModule();
    while (std::getline(script, line)) {
      ++number;
      if (!Split(line, &words)) return Fail(number, "unterminated quote or bad escape");
      if (words.empty()) continue;
      std::cout << "> " << line << "\n";
      bool done = false;
      // Number throws for a malformed or oversized number. Catching it here turns that into an
      // ordinary bad command instead of ending the program.
      try {
        done = Do(words);
      } catch (const std::exception&) {
        done = false;
      }
      // Shown for a failed command too, so the driver calls it did make stand before the error
      // line.
      ShowLog();
      if (!done) return Fail(number, "bad command");
    }
    return 0;
  }

 private:
  int Fail(int number, const char* why) {
    std::cout << "line " << number << ": " << why << "\n";
    return 1;
  }

  // Base 0 accepts 16, 0x10 and 020 for the same value. The whole word must be used up, so "12x"
  // is refused. The range spans signed and unsigned 32-bit numbers: -1 becomes 0xFFFFFFFF.
  static DWORD Number(const std::string& word) {
    size_t used = 0;
    const long long value = std::stoll(word, &used, 0);
    if (used != word.size() || value < INT32_MIN || value > 0xFFFFFFFFll)
      throw std::invalid_argument(word);
    return static_cast<DWORD>(value);
  }

  // Taking the log empties it, so calling this at several points splits the lines between them
  // without repeating any.
  void ShowLog() {
    for (const std::string& l : KvUniDriverTakeLog()) std::cout << "  " << l << "\n";
  }

  // Plays one command; false makes it a bad command and ends the script. Several driver failures
  // are results worth showing instead: they are printed and return true. The order of the tests
  // matters where conditions overlap, as with "devmode printer" before "devmode" and the two
  // meanings of "cancel".
  bool Do(const Words& w) {
    const std::string& c = w[0];
    const size_t n = w.size();
    if (c == "machine" && n == 2 && w[1] == "reset") {
      // What was opened on the machine is let go before the reset: the sheet, the scripted
      // printer, then the handle. The current device mode and the description are kept.
      fSheet.reset();
      unihost::DisconnectScriptedPrinter();
      if (fPrinter) ClosePrinter(fPrinter);
      fPrinter = nullptr;
      KvMachine::Get().Reset();
      // Run registered the module before the reset, so it is registered anew for the emptied
      // machine.
      KvRegisterKernelModule();
    } else if (c == "printer" && n == 2 && w[1] == "scripted" && !fPrinter) {
      unihost::ConnectScriptedPrinter(u"LPT1:");
    } else if (c == "printer" && n == 3 && w[1] == "status") {
      return unihost::SetScriptedPrinterStatus(w[2]);
    } else if (c == "os" && n == 4) {
      KvMachineSetVersion(Number(w[1]), Number(w[2]), Number(w[3]), 2600);
    } else if (c == "install" && n == 2) {
      // Has to come first, because it may replace the driver directory and the drive's root that
      // the installation is given below.
      PrepareDriverFolder();
      fName = W(w[1]);
      KvPrinterSetup setup;
      setup.fName = fName;
      setup.fPort = u"LPT1:";
      KvInstallUniversalPrinterIn(setup, {fDirectory, fPlugin, fDrive.Root()}, {},
                                  unihost::ScriptedPrinterMonitor());
      PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
      // OpenPrinterW takes a writable string, so it gets a copy and fName stays untouched.
      std::u16string name = fName;
      if (!OpenPrinterW(name.data(), &fPrinter, &all)) return false;
      std::cout << "  installed \"" << w[1] << "\" with the plug-in " << KvToUtf8(fPlugin)
                << " from the driver's directory\n";
      return Describe(KV_UNI_DESCRIPTION);
    } else if (c == "install" && n == 3) {
      PrepareDriverFolder();
      fName = W(w[1]);
      // The description has to be in place before the installation, which raises the printer's
      // initialisation. One read by an earlier "description" command is kept; the plain install
      // above reads the shipped one each time.
      if ((!fDescribed && !Describe(KV_UNI_DESCRIPTION)) ||
          !unicfx::InstallWithConfiguration(fName, fDirectory, fPlugin, ScriptPath(w[2])))
        return false;
      PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
      std::u16string name = fName;
      return OpenPrinterW(name.data(), &fPrinter, &all);
    } else if (c == "upgrade" && n == 2 && fPrinter) {
      return unicfx::Upgrade(fName, Number(w[1]));
    } else if (c == "host" && n == 2) {
      unicfx::Host(w[1]);
    } else if (c == "printerdata" && n >= 2 && fPrinter) {
      std::vector<std::u16string> names;
      for (size_t i = 2; i < n; ++i) names.push_back(W(w[i]));
      unicfx::ShowPrinterData(fPrinter, W(w[1]), names);
    } else if (c == "cfx" && n == 1 && fPrinter) {
      unicfx::ShowStore(fName);
    } else if (c == "description" && n == 2) {
      return Describe(ScriptPath(w[1]));
    } else if (c == "setting" && n == 3 && fDescribed) {
      auto& settings = fDescription.fSettings;
      // An existing keyword gets the new value and an unknown one is appended. Only this host's
      // copy is edited, so the whole description is handed to the driver again afterwards.
      auto it = std::find_if(settings.begin(), settings.end(),
                             [&](const KvUniSetting& s) { return s.fKeyword == w[1]; });
      if (it == settings.end()) it = settings.insert(settings.end(), {w[1], ""});
      it->fValue = w[2];
      KvUniDriverSetDescription(fDescription);
      std::cout << "  the driver's setting " << w[1] << " reads " << w[2] << "\n";
    } else if ((c == "docsheet" || c == "devsheet") && n == 1 && fPrinter && !fDevMode.empty()) {
      // Closes the previous sheet before the new one opens, since the assignment below would open
      // the new one first.
      fSheet.reset();
      fSheetMode = c == "docsheet" ? OEMCUIP_DOCPROP : OEMCUIP_PRNPROP;
      fSheet = KvUniSheet::Open(fPrinter, fName, fSheetMode, fDevMode);
      ShowLog();
      // A sheet that does not open is a result to show, not a script error; later sheet commands
      // are then refused because fSheet is null.
      if (!fSheet) {
        std::cout << "  the sheet did not open\n";
        return true;
      }
      // Shows what opening the sheet changed. fDevMode itself stays as it was, so a later "apply"
      // compares with the state before the sheet.
      Changes(fDevMode, fSheet->DevMode());
      // Forgets the text last shown, so ShowPage prints the new sheet's state even if it equals
      // that of the sheet before.
      fPageState.clear();
      ShowPage();
    } else if (c == "items" && n == 1 && fSheet) {
      ShowItems();
    } else if (c == "select" && n == 3 && fSheet) {
      return Select(w[1], w[2]);
    } else if (c == "choose" && n == 3 && fSheet) {
      return Select(w[1], w[2], true);
    } else if (c == "push" && n == 2 && fSheet) {
      OPTITEM* item = Find(w[1]);
      if (!item) return false;
      ShowEvent(CPSUICB_REASON_EXTPUSH, item);
    } else if ((c == "setactive" || c == "killactive" || c == "focus" || c == "revert") && n == 1 &&
               fSheet) {
      ShowEvent(c == "setactive"    ? CPSUICB_REASON_SETACTIVE
                : c == "killactive" ? CPSUICB_REASON_KILLACTIVE
                : c == "focus"      ? CPSUICB_REASON_OPTITEM_SETFOCUS
                                    : CPSUICB_REASON_ITEMS_REVERTED,
                nullptr);
    } else if (c == "apply" && n == 1 && fSheet) {
      // The callback runs before the device mode is read, so that changes the plug-in makes while
      // applying are part of the result. The sheet stays open afterwards.
      ShowEvent(CPSUICB_REASON_APPLYNOW, nullptr);
      std::vector<BYTE> next = fSheet->DevMode();
      Changes(fDevMode, next);
      fDevMode = std::move(next);
    } else if (c == "pages" && n == 1 && fSheet) {
      // Only opens the collecting of steps. "tab" and "pick" lines are queued in script order, and
      // nothing is played until "ok" or "cancel".
      fTabs.clear();
      fPagesOpen = true;
    } else if (c == "tab" && n == 2 && fPagesOpen) {
      // A tab step fills the first member and leaves the other two empty; a pick step below does
      // the reverse.
      fTabs.push_back({static_cast<int>(Number(w[1])), 0, {}});
    } else if (c == "pick" && n == 3 && fPagesOpen) {
      fTabs.push_back({0, static_cast<int>(Number(w[1])), W(w[2])});
    } else if ((c == "ok" || c == "cancel") && n == 1 && fPagesOpen && fSheet) {
      fPagesOpen = false;
      // Taken before the pages run, so the difference shows what they did to the sheet. The
      // current device mode follows only on "apply".
      const std::vector<BYTE> before = fSheet->DevMode();
      unihost::RunPages(*fSheet, fSheetMode, fTabs, c == "ok");
      Changes(before, fSheet->DevMode());
    } else if (c == "cancel" && n == 1 && fSheet) {
      // fDevMode is not touched, so the next sheet starts from the fields before this one.
      fSheet.reset();
      std::cout << "  the sheet closed without applying\n";
    } else if (c == "log" && n == 1 && fSheet) {
      for (const std::string& l : fSheet->Items().TakeLog()) std::cout << "  " << l << "\n";
    } else if (c == "process" && n == 2) {
      const std::u16string file = W(w[1]);
      KvSetProgramPath(file.find(u'\\') == std::u16string::npos ? u"C:\\Program Files\\" + file
                                                                : file);
    } else if (c == "country" && n == 2) {
      KvMachineSetUserCountry(Number(w[1]));
    } else if (c == "user" && n == 2) {
      KvMachineSetUserName(W(w[1]));
    } else if (c == "data" && n == 4 && fPrinter) {
      std::u16string name = W(w[1]);
      DWORD status = 0;
      if (w[2] == "dword") {
        // The value needs a variable of its own, because the call takes the address of its four
        // bytes.
        DWORD v = Number(w[3]);
        status = SetPrinterDataW(fPrinter, name.data(), REG_DWORD, reinterpret_cast<BYTE*>(&v), 4);
      } else if (w[2] == "binary") {
        // The bytes of the text, without a terminator.
        std::string bytes = w[3];
        status = SetPrinterDataW(fPrinter, name.data(), REG_BINARY,
                                 reinterpret_cast<BYTE*>(bytes.data()),
                                 static_cast<DWORD>(bytes.size()));
      } else if (w[2] == "sz") {
        std::u16string text = W(w[3]);
        // The size counts the terminator as well: "AB" is written as (2 + 1) * 2 = 6 bytes.
        status =
            SetPrinterDataW(fPrinter, name.data(), REG_SZ, reinterpret_cast<BYTE*>(text.data()),
                            static_cast<DWORD>((text.size() + 1) * 2));
      } else {
        return false;
      }
      // A refused write is shown with its status and the script goes on.
      if (status != ERROR_SUCCESS) std::cout << "  printer data not written: " << status << "\n";
    } else if (c == "devmode" && n == 2 && w[1] == "printer" && fPrinter) {
      // Needs its own branch ahead of the general one, because DevMode does not know the word
      // "printer". A printer without a stored device mode makes this a bad command.
      std::vector<BYTE> stored = unicfx::PrinterDevMode(fPrinter);
      if (stored.empty()) return false;
      Changes(fDevMode, stored);
      fDevMode = std::move(stored);
    } else if (c == "devmode" && n == 2 && fPrinter) {
      return DevMode(w[1]);
    } else if (c == "set" && n == 3 && !fDevMode.empty()) {
      return Set(w[1], w[2]);
    } else if (c == "event" && fPrinter) {
      return Event(w);
    } else if (c == "reply3900") {
      return unihost::SetJobStorageReply(w);
    } else if (c == "startdoc" && n == 2 && fPrinter) {
      return unihost::StartDocument(fName, fDevMode, W(w[1]));
    } else if (c == "jobstore" && n == 1) {
      unihost::ShowJobStoreCalls();
    } else if (c == "dump" && n == 1 && !fDevMode.empty()) {
      Changes({}, fDevMode);
    } else if (c == "fontinst" && fSheet) {
      return RunFontInstaller(fSheet.get(), w, fDrive);
    } else if (c == "browse" && n == 2) {
      // A path on drive C: or one starting with a slash is taken as written; anything else is
      // relative to the script's folder. The transcript line shows the folder as the script wrote
      // it.
      const bool placed = KvUniDrive::OnDrive(w[1]) || w[1][0] == '/';
      QueueBrowseAnswer(w[1], fDrive.In(placed ? w[1] : fScriptDir + "/" + w[1]));
    } else if (c == "pfm") {
      return WritePfm(w, fDrive);
    } else if (c == "uuid" && n == 2) {
      CLSID id{};
      if (FAILED(CLSIDFromString(W(w[1]).c_str(), &id))) return false;
      UUID next{};
      // The identifier is parsed as a CLSID and copied bytewise into a UUID, which is sound only
      // while the two have the same size.
      static_assert(sizeof next == sizeof id);
      std::memcpy(&next, &id, sizeof next);
      KvQueueUuid(next);
    } else if (c == "fontfile" && n == 1 && fPrinter) {
      ShowFontFile(fPrinter, fDrive);
    } else if (c == "updatenow" && n == 1 && fSheet) {
      // COM is started before the item is looked up and pushed.
      UniHostStartCom();
      // Fails when the open sheet has no item with this keyword; otherwise the push takes the same
      // way as the "push" command.
      OPTITEM* item = Find("AutoConfiguration");
      if (!item) return false;
      // Passes the same reason code as "push", so the plug-in sees an ordinary press of the item's
      // button.
      ShowEvent(CPSUICB_REASON_EXTPUSH, item);
    } else if (const int done =
                   UniHostAutoConfigCommand(w, {fPrinter, fName, fDirectory, fScriptDir});
               done >= 0) {
      return done == 1;
    } else {
      return false;
    }
    return true;
  }

  // A leading slash marks an absolute path of the host's file system. Other names count from the
  // script's folder, so a script runs the same from any working folder.
  std::string ScriptPath(const std::string& file) const {
    return file[0] == '/' ? file : fScriptDir + "/" + file;
  }

  // Loads into a local first, so a refused description leaves the one the driver already reads in
  // force.
  bool Describe(const std::string& path) {
    KvUniDescription description;
    std::string error;
    if (!KvLoadUniDescription(path, &description, &error)) {
      std::cout << "  description refused: " << error << "\n";
      return false;
    }
    KvUniDriverSetDescription(description);
    // The copy is kept so that "setting" can edit it and hand it over again; fDescribed also keeps
    // a later install with a configuration from replacing it.
    fDescription = description;
    fDescribed = true;
    std::cout << "  the driver reads " << path.substr(path.find_last_of('/') + 1) << ": "
              << description.fFeatures.size() << " features, " << description.fConstraints.size()
              << (description.fConstraints.size() == 1 ? " constraint\n" : " constraints\n");
    return true;
  }

  // Such a pointer can be null, a resource number or real text, shown as -, #123 or a quoted
  // string. The number has to be recognised before KvWide, since it is no address that could be
  // read.
  static std::string Text(LPCWSTR text) {
    if (!text) return "-";
    if (IsResourceName(text)) return "#" + std::to_string(reinterpret_cast<uintptr_t>(text));
    return "\"" + Show(KvToUtf8(KvWide(text))) + "\"";
  }

  // Each flag found adds a word with a blank before it, so the result can follow the selection
  // directly; no flags give an empty string.
  static std::string Flags(DWORD flags) {
    std::string out;
    if (flags & OPTIF_HIDE) out += " hidden";
    if (flags & OPTIF_DISABLED) out += " disabled";
    if (flags & OPTIF_CALLBACK) out += " callback";
    if (flags & OPTIF_CHANGED) out += " changed";
    if (flags & OPTIF_HAS_POIEXT) out += " ext";
    return out;
  }

  // A driver item's UserData points to the driver's record with the keyword; without it the public
  // id serves, as in "pub:5". Find compares with this same text, so a name shown by "items" for a
  // driver item can be used in "select".
  static std::string Keyword(const OPTITEM& item) {
    if (!item.UserData) return "pub:" + std::to_string(item.DMPubID);
    const char* keyword = reinterpret_cast<const UNIDRV_ITEM_RECORD*>(item.UserData)->pKeyword;
    return keyword ? keyword : "-";
  }

  static void ShowItem(const OPTITEM& item) {
    std::cout << " " << Text(item.pName) << " sel " << item.Sel << Flags(item.Flags);
    if (item.HelpIndex) std::cout << " help " << item.HelpIndex;
    // An item without an option type has no options to list, and its line ends after the flags and
    // the help index.
    if (item.pOptType) {
      std::cout << ":";
      for (WORD o = 0; o < item.pOptType->Count; ++o) {
        const OPTPARAM& option = item.pOptType->pOptParam[o];
        std::cout << (o ? ", " : " ") << Text(option.pData);
        if (option.Flags & OPTPF_HIDE) std::cout << " (hidden)";
        if (option.Flags & OPTPF_OVERLAY_WARNING_ICON) std::cout << " (constrained)";
      }
    }
    std::cout << "\n";
  }

  void ShowItems() {
    const OEMCUIPPARAM& p = fSheet->Param();
    for (DWORD i = 0; i < p.cDrvOptItems; ++i) {
      std::cout << "  " << i << " " << Keyword(p.pDrvOptItems[i]);
      ShowItem(p.pDrvOptItems[i]);
    }
    // The plug-in may have left its array null although a count is given, so both are tested.
    for (DWORD i = 0; i < p.cOEMOptItems && p.pOEMOptItems; ++i) {
      const OPTITEM& item = p.pOEMOptItems[i];
      std::cout << "  plug-in " << i << " level " << int{item.Level} << " pub "
                << int{item.DMPubID};
      ShowItem(item);
    }
  }

  // A driver item by keyword or pub:N, then a plug-in item by pub:N.
  OPTITEM* Find(const std::string& feature) {
    // The first match wins, so a driver item shown as pub:N hides a plug-in item with the same
    // number. The pointer leads into the sheet's own arrays: what a caller changes there, the
    // sheet and the plug-in see.
    OEMCUIPPARAM& p = fSheet->Param();
    for (DWORD i = 0; i < p.cDrvOptItems; ++i)
      if (Keyword(p.pDrvOptItems[i]) == feature) return &p.pDrvOptItems[i];
    for (DWORD i = 0; p.pOEMOptItems && i < p.cOEMOptItems; ++i)
      if ("pub:" + std::to_string(p.pOEMOptItems[i].DMPubID) == feature) return &p.pOEMOptItems[i];
    return nullptr;
  }

  static const char* ReasonName(WORD reason) {
    switch (reason) {
      case CPSUICB_REASON_SEL_CHANGED:
        return "SEL_CHANGED";
      case CPSUICB_REASON_EXTPUSH:
        return "EXTPUSH";
      case CPSUICB_REASON_APPLYNOW:
        return "APPLYNOW";
      case CPSUICB_REASON_OPTITEM_SETFOCUS:
        return "OPTITEM_SETFOCUS";
      case CPSUICB_REASON_ITEMS_REVERTED:
        return "ITEMS_REVERTED";
      case CPSUICB_REASON_SETACTIVE:
        return "SETACTIVE";
      case CPSUICB_REASON_KILLACTIVE:
        return "KILLACTIVE";
    }
    return "?";
  }

  // Delivers one page event to the sheet and shows its effects in a fixed order: the returned
  // action, the item calls made during it, the driver's log, then the page if it looks different.
  // `oldSelection` has a meaning only for a changed selection.
  void ShowEvent(WORD reason, OPTITEM* item, LONG oldSelection = 0) {
    const LONG action = fSheet->Event(reason, item, oldSelection);
    std::cout << "  callback " << ReasonName(reason) << ": action " << action << "\n";
    for (const std::string& l : fSheet->Items().TakeLog()) std::cout << "  " << l << "\n";
    ShowLog();
    ShowPage();
  }

  // The sheet window's title and the option-item page's controls, when
  // they changed since last shown.
  void ShowPage() {
    HWND page = fSheet ? fSheet->PageWindow() : nullptr;
    if (!page) return;
    std::string state;
    if (HWND sheet = GetParent(page)) {
      // One element more than the length passed, and zeroed, so the title is terminated in every
      // case.
      WCHAR title[257] = {};
      GetWindowTextW(sheet, title, 256);
      state = "sheet \"" + Show(KvToUtf8(KvWide(title))) + "\"" +
              (IsWindowVisible(sheet) ? "" : " hidden") + "; page controls:";
    }
    const char* separator = " ";
    // Looks at the page's four known buttons. One that no longer exists is reported as gone, and a
    // disabled one gets that word after its shown or hidden state.
    for (int id : {kvwin::kOptionPageOkId, kvwin::kOptionPageCancelId, kvwin::kOptionPageButton1503,
                   kvwin::kOptionPageButton1504}) {
      HWND control = GetDlgItem(page, id);
      state += separator + std::to_string(id) +
               (!control                    ? " gone"
                : !IsWindowVisible(control) ? " hidden"
                                            : " shown") +
               (control && !IsWindowEnabled(control) ? " disabled" : "");
      separator = ", ";
    }
    // The whole state is built as one text and compared with the last one printed, so events that
    // leave the page alone add no line.
    if (state == fPageState) return;
    fPageState = state;
    std::cout << "  " << state << "\n";
  }

  // Picks an option as the user would. False means no such feature or option; a refusal by the
  // driver is printed and still returns true. With `tell`, the plug-in's callback hears of the
  // change, but only if it was taken.
  bool Select(const std::string& feature, const std::string& option, bool tell = false) {
    OPTITEM* found = Find(feature);
    if (!found || !found->pOptType) return false;
    OEMCUIPPARAM& p = fSheet->Param();
    // Driver items are told from plug-in items by their address in the driver's array, because
    // only they go through DrvUpdateUISetting; a plug-in item's selection is taken at once.
    const bool driverItem = found >= p.pDrvOptItems && found < p.pDrvOptItems + p.cDrvOptItems;
    OPTITEM& item = *found;
    for (WORD o = 0; o < item.pOptType->Count; ++o) {
      const OPTPARAM& param = item.pOptType->pOptParam[o];
      // An option matches by its position or by its text. One named by a resource number has no
      // text here and can be chosen only by position. The first option that matches either way is
      // used.
      if (option != std::to_string(o) &&
          (IsResourceName(param.pData) || KvToUtf8(KvWide(param.pData)) != option))
        continue;
      // The new selection has to be in the item before the driver is asked, as the call passes the
      // item and the old selection side by side. The old value is kept to put it back on refusal.
      const LONG previous = item.Sel;
      item.Sel = o;
      item.Flags |= OPTIF_CHANGED;
      const BOOL taken =
          !driverItem || p.poemuiobj->pOemUIProcs->DrvUpdateUISetting(
                             p.poemuiobj, &item, static_cast<DWORD>(previous), fSheetMode);
      if (!taken) item.Sel = previous;
      std::cout << "  " << feature << " = " << Text(param.pData)
                << (taken ? "" : ": the driver refused it") << "\n";
      for (const std::string& l : fSheet->Items().TakeLog()) std::cout << "  " << l << "\n";
      if (tell && taken) ShowEvent(CPSUICB_REASON_SEL_CHANGED, &item, previous);
      return true;
    }
    return false;
  }

  // Asks for a new device mode, shows how it differs from the current one and makes it current.
  // False is kept for an unknown word or a missing current mode; when the driver fails, that is
  // printed and the current mode stays.
  bool DevMode(const std::string& how) {
    std::vector<BYTE> next;
    std::u16string device = fName;
    if (how == "default" || how == "merge") {
      const bool merge = how == "merge";
      if (merge && fDevMode.empty()) return false;
      // Called without buffers and with mode 0, DocumentPropertiesW returns the size needed for
      // the public and private parts together.
      const LONG size = DocumentPropertiesW(nullptr, fPrinter, device.data(), nullptr, nullptr, 0);
      if (size <= 0) {
        std::cout << "  the driver answered no size\n";
        return true;
      }
      next.assign(static_cast<size_t>(size), 0);
      // Merging hands in the current device mode as input along with DM_IN_BUFFER; the default
      // leaves out both.
      const LONG r = DocumentPropertiesW(
          nullptr, fPrinter, device.data(), reinterpret_cast<DEVMODEW*>(next.data()),
          merge ? reinterpret_cast<DEVMODEW*>(fDevMode.data()) : nullptr,
          DM_OUT_BUFFER | (merge ? DM_IN_BUFFER : 0));
      // Success with an output buffer is IDOK, which is 1.
      if (r != 1) {
        std::cout << "  the driver failed\n";
        return true;
      }
    } else if (how == "convert" && !fDevMode.empty()) {
      DWORD needed = 0;
      // The first call fails for lack of a buffer and only sets the size needed.
      GetPrinterDriverW(fPrinter, nullptr, 2, nullptr, 0, &needed);
      std::vector<BYTE> info(needed);
      if (!GetPrinterDriverW(fPrinter, nullptr, 2, info.data(), needed, &needed)) return false;
      // The conversion is exported by the driver's own configuration library, so its path is taken
      // from the driver's record. That path points into `info`, which has to live until the
      // library is loaded.
      HMODULE ui = LoadLibraryW(reinterpret_cast<DRIVER_INFO_2W*>(info.data())->pConfigFile);
      auto convert =
          ui ? reinterpret_cast<DrvConvertDevModeProc>(GetProcAddress(ui, "DrvConvertDevMode"))
             : nullptr;
      LONG size = 0;
      // Without device modes this call only fills in `size`. If it leaves the size at 0, the
      // conversion below is not tried.
      if (convert) convert(device.data(), nullptr, nullptr, &size, CDM_DRIVER_DEFAULT);
      KvUniDriverTakeLog();  // the size query is not the conversion
      next.assign(size > 0 ? static_cast<size_t>(size) : 0, 0);
      // Runs before the library is released, since `convert` points into it. `size` is passed by
      // address and may be rewritten by the call.
      const BOOL ok = convert && size > 0 &&
                      convert(device.data(), reinterpret_cast<DEVMODEW*>(fDevMode.data()),
                              reinterpret_cast<DEVMODEW*>(next.data()), &size, CDM_CONVERT);
      if (ui) FreeLibrary(ui);
      if (!ok) {
        std::cout << "  the driver failed\n";
        return true;
      }
    } else {
      return false;
    }
    // Prints the driver's calls first, so that the changed fields stand after the calls that
    // caused them.
    ShowLog();
    Changes(fDevMode, next);
    fDevMode = std::move(next);
    return true;
  }

  // The block inside a device mode of this driver; null when it has none.
  static const BYTE* Block(const std::vector<BYTE>& dm) {
    // The block follows the public structure and the driver's private header, and the same sum of
    // sizes gives its offset in Set. Only the length is checked, not the signature.
    if (dm.size() < sizeof(DEVMODEW) + kUniDrvPrivHeader + kOemDevmodeSize) return nullptr;
    return dm.data() + sizeof(DEVMODEW) + kUniDrvPrivHeader;
  }

  // Prints the fields that differ. Buffers of different sizes are not compared but listed in full,
  // which "dump" uses by passing an empty `before`. `after` needs at least a complete public part.
  static void Changes(const std::vector<BYTE>& before, const std::vector<BYTE>& after) {
    const bool all = before.size() != after.size();
    for (const PublicField& f : kPublicFields) {
      const size_t width = Width(f.fKind, 1);
      // `all` is tested first, so memcmp never touches a `before` of another size, not even an
      // empty one.
      if (!all && std::memcmp(before.data() + f.fOffset, after.data() + f.fOffset, width) == 0)
        continue;
      std::cout << "  " << f.fName << " = " << ShowValue(after.data() + f.fOffset, f.fKind, 1)
                << "\n";
    }
    const BYTE* b = Block(before);
    const BYTE* a = Block(after);
    // A device mode too short to hold the block shows its public fields only.
    if (!a) return;
    for (const Field& f : kFields) {
      const size_t width = Width(f.fKind, f.fCount);
      if (!all && b && std::memcmp(b + f.fOffset, a + f.fOffset, width) == 0) continue;
      // The plug-in's fields are printed with their offset in front, which sets them apart from
      // the public ones above.
      std::cout << "  " << f.fOffset << " " << f.fName << " = "
                << ShowValue(a + f.fOffset, f.fKind, f.fCount) << "\n";
    }
  }

  // Changes one field of the current device mode in place and prints nothing. The name is looked
  // up among the public fields, then as jobPin, then in the block's table; false means an unknown
  // name or a field that cannot be set.
  bool Set(const std::string& name, const std::string& value) {
    BYTE* block = fDevMode.data() + sizeof(DEVMODEW) + kUniDrvPrivHeader;
    auto put = [&](BYTE* at, Kind kind, size_t count) {
      if (kind == Kind::kText) {
        // Keeps room for the terminator: a field of 32 characters takes 31. Clearing the whole
        // field first removes the rest of a longer old text, which Changes would otherwise compare
        // as well.
        const std::u16string text = W(value).substr(0, count - 1);
        std::memset(at, 0, 2 * count);
        for (size_t i = 0; i < text.size(); ++i) {
          at[2 * i] = static_cast<BYTE>(text[i]);
          at[2 * i + 1] = static_cast<BYTE>(text[i] >> 8);
        }
      } else if (kind == Kind::kBytes) {
        std::memset(at, 0, count);
        // Unlike text, this may fill the field to its last byte and leave no terminator, which
        // ShowValue allows for.
        std::memcpy(at, value.data(), std::min(value.size(), count));
      } else if (kind == Kind::kI16) {
        // Keeps the low 16 bits, so both -1 and 65535 store FFFF and are shown as -1.
        const SHORT v = static_cast<SHORT>(Number(value));
        std::memcpy(at, &v, 2);
      } else if (kind == Kind::kWords) {
        // Lists of words can be shown but not set by a script.
        return false;
      } else {
        const DWORD v = Number(value);
        std::memcpy(at, &v, 4);
      }
      return true;
    };
    for (const PublicField& f : kPublicFields)
      if (name == f.fName) return put(fDevMode.data() + f.fOffset, f.fKind, 1);
    // Handled apart because the PIN is missing from kFields on purpose: a script can set it, but
    // neither "dump" nor a change will print it.
    if (name == "jobPin") return put(block + offsetof(OemPrivateDevmode, jobPin), Kind::kU32, 1);
    for (const Field& f : kFields)
      if (name == f.fName) return put(block + f.fOffset, f.fKind, f.fCount);
    return false;
  }

  // Raises a document event on the printer and shows the driver's calls before its answer. The
  // answer is printed and not judged, so false only means that the words make no known event.
  bool Event(const Words& w) {
    INT result = 0;
    if (w.size() == 4 && w[1] == "querysize") {
      const DWORD bytes = Number(w[2]);
      // Bounds the buffer a script can ask for; 256 itself is still allowed.
      if (bytes > 256) return false;
      std::vector<BYTE> filter(bytes, 0);
      DOCEVENT_FILTER header{};
      header.cbSize = bytes;
      header.cElementsAllocated = Number(w[3]);
      // The offered size may be smaller than the header, so only what fits is copied. This lets a
      // script try buffers too short for a proper answer.
      std::memcpy(filter.data(), &header, std::min<size_t>(bytes, kDocEventFilterHeader));
      result = DocumentEvent(fPrinter, nullptr, DOCUMENTEVENT_QUERYFILTER, 0, nullptr, bytes,
                             filter.data());
      ShowLog();
      std::cout << "  answer " << result;
      // The header is read back only when the buffer could hold it; otherwise the result alone is
      // shown.
      if (bytes >= kDocEventFilterHeader) {
        std::memcpy(&header, filter.data(), kDocEventFilterHeader);
        std::cout << ", needed " << header.cElementsNeeded << ", returned "
                  << header.cElementsReturned;
        // Bounded by the count the driver reports and by the buffer. With a buffer of the header
        // plus 8 bytes, at most two events are printed, even if the driver reports more.
        for (UINT i = 0;
             i < header.cElementsReturned && kDocEventFilterHeader + 4 * (i + 1) <= bytes; ++i) {
          DWORD event;
          std::memcpy(&event, filter.data() + kDocEventFilterHeader + 4 * i, 4);
          std::cout << (i ? " " : ": ") << event;
        }
      }
      std::cout << "\n";
      return true;
    }
    if (w.size() == 2 && w[1] == "startdoc") {
      // The startdoc event carries no data in either direction, so both sizes are 0 and both
      // buffers null.
      result = DocumentEvent(fPrinter, nullptr, DOCUMENTEVENT_STARTDOCPOST, 0, nullptr, 0, nullptr);
      ShowLog();
      std::cout << "  answer " << result << "\n";
      return true;
    }
    return false;
  }

  // The spooler's driver folder on the machine's drive, the plug-in linked
  // into it; nothing without a machine folder.
  void PrepareDriverFolder() {
    // Without a machine folder the directory stays the library's own, as the constructor set it,
    // and the drive has no root, so paths are not mapped.
    if (KvMachine::Get().Directory().empty()) return;
    const KvUniversalDriverFolder folder = KvPrepareUniversalDriverFolder(fLibrary);
    fDrive.SetRoot(folder.fDrive);
    // The directory changes only if a drive folder was really prepared; with an empty answer the
    // library's own folder keeps serving.
    if (!folder.fDrive.empty()) fDirectory = folder.fDirectory;
  }

  std::u16string fDirectory;
  std::u16string fPlugin;
  std::filesystem::path fLibrary;
  KvUniDrive fDrive;
  std::u16string fName;
  HANDLE fPrinter = nullptr;
  // The current device mode, public part first. It stays empty until a "devmode" command fills it,
  // and the commands that need one test for that.
  std::vector<BYTE> fDevMode;
  std::string fScriptDir;
  // Null while no sheet is open. Its device mode is separate from fDevMode and is copied over by
  // "apply".
  std::unique_ptr<KvUniSheet> fSheet;
  // Set when a sheet is opened; Select and RunPages pass it on, so it has to describe the sheet
  // that is open now.
  DWORD fSheetMode = OEMCUIP_DOCPROP;
  bool fPagesOpen = false;  // "pages" until its "ok" or "cancel"
  // The steps queued since "pages", in script order; the next "pages" clears them.
  std::vector<unihost::PageStep> fTabs;
  bool fDescribed = false;
  KvUniDescription fDescription;  // the one the driver reads
  std::string fPageState;         // as last shown
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--help") {
    std::cout << kUsage;
    return 0;
  }
  if (argc != 3) {
    std::cerr << kUsage;
    return 2;
  }
  std::ifstream script(argv[2]);
  if (!script) {
    std::cerr << "kvunihost: cannot read " << argv[2] << "\n";
    return 2;
  }
  // The temporary Host lives until Run has returned, and its destructor then closes the sheet and
  // the printer. The result is 0 or 1; 2 is used only above, before a script starts.
  return Host(argv[1], argv[2]).Run(script);
}
