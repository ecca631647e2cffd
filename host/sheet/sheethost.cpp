// kvsheet: plays the user of the printer's property sheets. It installs the
// shipped Corvid 4400 on the simulated machine (KV_MACHINE_DIR) with the
// user-interface library named on the command line, opens Printing
// Preferences or the printer's properties as an application or the
// printers folder would, and runs a script of gestures on the sheet and on
// the modal dialogs it opens. The transcript tells what the user saw (the
// pages, the message boxes, the help calls, the controls asked for) and
// what the sheet left: its answer, the device mode it handed back and the
// printer's settings afterwards.
//
//   kvsheet <user-interface library> <script>
//
// Script lines (words as host/script/scriptwords.h splits them):
//   printer <pclxl|pcl5|ps>           before the first open: the sister
//                                     model of that printer language
//                                     instead of the Corvid 4400
//   open preferences [nopermission|default]
//                                     Printing Preferences: an application's
//                                     prompt (DM_IN_PROMPT), or the printer's
//                                     defaults as the printers folder opens
//                                     them (DM_USER_DEFAULT); as the folder
//                                     does, OK stores the device mode the
//                                     sheet hands back as the printer's
//                                     default
//   open properties [nopermission]    the printer's properties
//   tab <title|index>                 a click on the sheet's tab
//   click <id>                        a button click (a check box toggles,
//                                     a radio button is chosen)
//   type <id> "<text>"                typing into an edit or a combo box
//   spin <id> <delta>                 a click on an up-down's arrow
//   choose <id> "<text>"              choosing a list item by its text
//   key <vk>                          a key on the focused window
//   box <ok|cancel|yes|no>            the answer of the next message box
//   show <id>...                      the controls' state in the transcript
//   items <id>...                     a list's items, the selected marked
//   scroll <id> <position>            a scroll bar's or track bar's thumb
//                                     dragged to the position
//   dialog ... end                    the gestures on the modal dialog
//                                     that the gesture before opens; its
//                                     own ok or cancel closes it
//   ok | apply | cancel               the sheet's buttons (ok and cancel
//                                     end the sheet)
//   settings <name>...                after the sheet, these fields and
//                                     settings of the device mode it hands
//                                     back and of the printer's default
//                                     (host/sheet/sheetshow.h)
//   stored <key>...                   after the sheet, these settings of
//                                     what the printer stores apart
// The transcript goes to standard output; a failure to the error stream
// with status 1.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "driverui/devmode/devmode.h"
#include "host/kvprint/language.h"
#include "host/kvprint/printjob.h"
#include "host/script/scriptwords.h"
#include "host/sheet/sheetshow.h"
#include "platform/spool/winddiui.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/module.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/window/commctrl.h"
#include "platform/win32/window/compstui.h"
#include "platform/win32/window/controls.h"
#include "platform/win32/window/messagebox.h"
#include "platform/win32/window/winuser.h"
#include "support/lebytes.h"

namespace fs = std::filesystem;

namespace {

struct Gesture {
  Words words;
  int depth = 0;  // 0 the sheet, 1 a modal dialog it opened
  int line = 0;
};

// One opening of a sheet and the gestures played on it.
struct Session {
  bool device = false;
  bool noPermission = false;
  bool userDefault = false;
  std::deque<Gesture> gestures;
  std::vector<std::string> shown;   // the settings lines' names
  std::vector<std::string> stored;  // the stored settings lines' names
};

std::string Narrow(const std::u16string& text) { return KvToUtf8(text); }

// The model the script's printer line chose; none: the Corvid 4400.
const Corvid4400Model* gModel = nullptr;
std::u16string PrinterName() { return gModel ? gModel->model : kvprint::kPrinterName; }

int Number(const std::string& word) {
  return static_cast<int>(std::strtol(word.c_str(), nullptr, 0));
}

// Where the gestures of the sheet and of its dialogs go: the sheet's page
// shown, or the modal dialog up.
class Player {
 public:
  explicit Player(Session* session) : fSession(session) {}

  // The sheet's gestures, up to the button that ends it.
  void PlaySheet(HWND sheet) {
    fSheet = sheet;
    // The page titles belong to the pages, which go with the sheet.
    for (const std::u16string& title : kvwin::SheetPageTitles(sheet))
      fTitles.push_back(Narrow(title));
    while (!fSession->gestures.empty() && !kvwin::SheetEnded(sheet)) {
      Gesture g = fSession->gestures.front();
      if (g.depth != 0) {
        Fail(g, "dialog gestures without a dialog open");
        fSession->gestures.pop_front();
        continue;
      }
      fSession->gestures.pop_front();
      Play(g, kvwin::SheetPageWindow(sheet, kvwin::SheetCurrentPage(sheet)));
    }
  }

  // One gesture on a modal dialog each idle round, while the dialog's own
  // gestures last.
  void PlayDialog(HWND dialog) {
    if (fSession->gestures.empty() || fSession->gestures.front().depth != 1) return;
    Gesture g = fSession->gestures.front();
    fSession->gestures.pop_front();
    Play(g, dialog);
  }

  bool Failed() const { return fFailed; }
  const std::vector<std::string>& Titles() const { return fTitles; }

 private:
  void Fail(const Gesture& g, const char* what) {
    std::fprintf(stderr, "kvsheet: line %d: %s\n", g.line, what);
    fFailed = true;
  }

  void Play(const Gesture& g, HWND target) {
    const Words& w = g.words;
    const std::string& verb = w[0];
    auto id = [&](size_t i) { return i < w.size() ? Number(w[i]) : 0; };
    if (verb == "tab" && w.size() == 2) {
      // A tab by its page's title, or by its index.
      int index = -1;
      for (size_t i = 0; i < fTitles.size(); ++i)
        if (fTitles[i] == w[1]) index = static_cast<int>(i);
      if (index < 0 && !w[1].empty() && std::isdigit(static_cast<unsigned char>(w[1][0])))
        index = id(1);
      if (index < 0 || !kvwin::SelectSheetPage(fSheet, index)) Fail(g, "the tab cannot be chosen");
    } else if (verb == "ok" || verb == "apply" || verb == "cancel") {
      const int button = verb == "ok" ? IDOK : verb == "cancel" ? IDCANCEL : kvwin::kSheetApplyId;
      if (g.depth == 0)
        kvwin::PressSheetButton(fSheet, button);
      else
        kvwin::ClickButton(target, button);
    } else if (verb == "show") {
      for (size_t i = 1; i < w.size(); ++i) Show(target, id(i));
    } else if (verb == "items") {
      for (size_t i = 1; i < w.size(); ++i)
        std::printf("%s", kvsheet::DescribeItems(target, id(i)).c_str());
    } else if (!target) {
      Fail(g, "no page or dialog is up");
    } else if (HWND control = GetDlgItem(target, id(1));
               control && !IsWindowEnabled(control) && verb != "key" && verb != "items") {
      // A disabled control takes no input: the gesture does nothing.
    } else if (verb == "click") {
      Click(target, id(1));
    } else if (verb == "type" && w.size() == 3) {
      kvwin::TypeText(target, id(1), KvFromUtf8(w[2]));
    } else if (verb == "spin" && w.size() == 3) {
      kvwin::Spin(target, id(1), Number(w[2]));
    } else if (verb == "scroll" && w.size() == 3) {
      kvwin::Scroll(target, id(1), SB_THUMBPOSITION, Number(w[2]));
    } else if (verb == "choose" && w.size() == 3) {
      Choose(g, target, id(1), KvFromUtf8(w[2]));
    } else if (verb == "key" && w.size() == 2) {
      kvwin::PressKey(target, static_cast<WPARAM>(Number(w[1])));
    } else {
      Fail(g, "not a gesture");
    }
  }

  // As a click on an automatic radio button does: the other automatic
  // radio buttons of its group (from the control with WS_GROUP before it to
  // the next one) go off.
  static void UncheckGroup(HWND target, HWND radio) {
    constexpr DWORD kGroup = 0x00020000;
    const std::vector<HWND> children = kvwin::ChildWindows(target);
    size_t first = 0;
    while (first < children.size() && children[first] != radio) ++first;
    if (first == children.size()) return;
    while (first > 0 && !(kvwin::WindowStyle(children[first]) & kGroup)) --first;
    for (size_t i = first; i < children.size(); ++i) {
      const DWORD style = kvwin::WindowStyle(children[i]);
      if (i > first && (style & kGroup)) break;
      if (children[i] != radio && (style & 0xF) == BS_AUTORADIOBUTTON)
        CheckDlgButton(target, GetDlgCtrlID(children[i]), BST_UNCHECKED);
    }
  }

  static void Click(HWND target, int id) {
    HWND control = GetDlgItem(target, id);
    const LONG_PTR style = control ? GetWindowLongPtrW(control, GWL_STYLE) & 0xF : 0;
    constexpr LONG_PTR kCheckBox = 0x2, kRadioButton = 0x4;
    if (style == BS_AUTORADIOBUTTON || style == kRadioButton) {
      CheckDlgButton(target, id, BST_CHECKED);
      if (style == BS_AUTORADIOBUTTON) UncheckGroup(target, control);
    } else if (style == BS_AUTOCHECKBOX || style == kCheckBox) {
      CheckDlgButton(target, id, IsDlgButtonChecked(target, id) ? BST_UNCHECKED : BST_CHECKED);
    }
    kvwin::ClickButton(target, id);
  }

  void Choose(const Gesture& g, HWND target, int id, const std::u16string& text) {
    // A list box is asked as one: a combo box answers a list box's search
    // with its first item.
    HWND control = GetDlgItem(target, id);
    const bool listBox = control && kvwin::WindowClass(control) == u"ListBox";
    if (listBox ? !kvwin::ChooseListBoxItem(target, id, text)
                : !kvwin::ChooseListItem(target, id, text))
      Fail(g, "no such item");
  }

  static void Show(HWND target, int id) {
    HWND control = target ? GetDlgItem(target, id) : nullptr;
    if (!control) {
      std::printf("  control %d: none\n", id);
      return;
    }
    std::printf(
        "  control %d: \"%s\"%s%s%s\n", id, ::Show(Narrow(kvwin::WindowText(control))).c_str(),
        IsWindowEnabled(control) ? "" : " disabled", IsWindowVisible(control) ? "" : " hidden",
        IsDlgButtonChecked(target, id) == BST_CHECKED ? " checked" : "");
  }

  Session* fSession;
  HWND fSheet = nullptr;
  std::vector<std::string> fTitles;
  bool fFailed = false;
};

bool ReadScript(const char* path, std::vector<Session>* sessions) {
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "kvsheet: cannot read %s\n", path);
    return false;
  }
  std::string line;
  int number = 0, depth = 0;
  while (std::getline(in, line)) {
    ++number;
    Words words;
    if (!Split(line, &words)) {
      std::fprintf(stderr, "kvsheet: line %d: bad quoting\n", number);
      return false;
    }
    if (words.empty()) continue;
    if (words[0] == "printer") {
      gModel = words.size() == 2 ? kvprint::FindLanguage(words[1]) : nullptr;
      if (!gModel || !sessions->empty()) {
        std::fprintf(stderr, "kvsheet: line %d: printer %s before the first open\n", number,
                     kvprint::LanguageWords().c_str());
        return false;
      }
      continue;
    }
    if (words[0] == "open") {
      if (words.size() < 2 || (words[1] != "preferences" && words[1] != "properties") ||
          (words.size() == 3 && words[2] != "nopermission" && words[2] != "default") ||
          words.size() > 3) {
        std::fprintf(stderr,
                     "kvsheet: line %d: open preferences|properties [nopermission|default]\n",
                     number);
        return false;
      }
      const std::string flag = words.size() == 3 ? words[2] : "";
      sessions->push_back(
          Session{words[1] == "properties", flag == "nopermission", flag == "default", {}, {}, {}});
      depth = 0;
      continue;
    }
    if (sessions->empty()) {
      std::fprintf(stderr, "kvsheet: line %d: no sheet is open\n", number);
      return false;
    }
    if (words[0] == "settings" || words[0] == "stored") {
      for (size_t i = 1; i < words.size(); ++i) {
        if (!kvsheet::IsShownName(words[i]) ||
            (words[0] == "stored" && words[i].rfind("dm", 0) == 0)) {
          std::fprintf(stderr, "kvsheet: line %d: %s names no field or setting\n", number,
                       words[i].c_str());
          return false;
        }
        (words[0] == "stored" ? sessions->back().stored : sessions->back().shown)
            .push_back(words[i]);
      }
      continue;
    }
    if (words[0] == "dialog") {
      depth = 1;
      continue;
    }
    if (words[0] == "end") {
      depth = 0;
      continue;
    }
    sessions->back().gestures.push_back(Gesture{words, depth, number});
  }
  return true;
}

const char* AnswerName(int answer) {
  switch (answer) {
    case IDOK:
      return "ok";
    case IDCANCEL:
      return "cancel";
    case IDYES:
      return "yes";
    case IDNO:
      return "no";
    default:
      return "other";
  }
}

// The copies and orientation of a device mode.
void PrintDevMode(const char* what, const std::vector<uint8_t>& dm) {
  std::printf("%s: dmCopies %d dmOrientation %d\n", what,
              static_cast<int16_t>(LoadU16(dm.data() + devmode::kCopies)),
              static_cast<int16_t>(LoadU16(dm.data() + devmode::kOrientation)));
}

// What the printers folder does after OK on the printer's defaults: the
// device mode becomes the printer's default, which the next sheet and every
// application start from. A user the spooler refuses keeps the old default,
// and the transcript says so.
void StoreAsPrinterDefault(HANDLE printer, std::vector<uint8_t>& dm) {
  PRINTER_INFO_2W info{};
  info.pDevMode = reinterpret_cast<DEVMODEW*>(dm.data());
  if (SetPrinterW(printer, 2, reinterpret_cast<LPBYTE>(&info), 0))
    std::printf("stored as the printer's default\n");
  else
    std::printf("not stored as the printer's default: error %lu\n",
                static_cast<unsigned long>(GetLastError()));
}

// The library's document-properties entry, which an application's prompt
// reaches (the spooler stand-in's DocumentPropertiesW prompts no sheet).
using DocumentPropertiesEntry = LONG (*)(HWND window, HANDLE printer, LPWSTR device,
                                         DEVMODEW* output, DEVMODEW* input, DWORD mode);

int RunSession(Session& session, HANDLE printer, DocumentPropertiesEntry documentProperties) {
  std::u16string name = PrinterName();
  std::printf("open %s%s%s\n", session.device ? "properties" : "preferences",
              session.noPermission ? " nopermission" : "", session.userDefault ? " default" : "");
  kvwin::ResetMessageBoxes();
  kvwin::ClearWinHelpCalls();
  // Box answers are queued as the script reaches them: "box" lines are
  // taken out of the gestures here, in order.
  for (auto it = session.gestures.begin(); it != session.gestures.end();) {
    if (it->words[0] != "box") {
      ++it;
      continue;
    }
    const std::string& a = it->words.size() > 1 ? it->words[1] : "";
    kvwin::QueueMessageBoxAnswer(a == "cancel" ? IDCANCEL
                                 : a == "yes"  ? IDYES
                                 : a == "no"   ? IDNO
                                               : IDOK);
    it = session.gestures.erase(it);
  }
  Player player(&session);
  kvwin::SetSheetWindowUser([&player](HWND sheet) { player.PlaySheet(sheet); });
  kvwin::SetDialogIdleHook([&player](HWND dialog) { player.PlayDialog(dialog); });
  std::vector<uint8_t> out(devmode::kTotalSize, 0);
  LONG result = 0;
  if (session.device) {
    result = PrinterProperties(nullptr, printer);
  } else {
    const DWORD mode = DM_IN_PROMPT | DM_OUT_BUFFER | (session.noPermission ? DM_NOPERMISSION : 0) |
                       (session.userDefault ? DM_USER_DEFAULT : 0);
    result = documentProperties(nullptr, printer, name.data(),
                                reinterpret_cast<DEVMODEW*>(out.data()), nullptr, mode);
  }
  kvwin::SetSheetWindowUser(nullptr);
  kvwin::SetDialogIdleHook(nullptr);
  std::printf("pages:");
  for (const std::string& title : player.Titles()) std::printf(" \"%s\"", title.c_str());
  std::printf("\n");
  for (const kvwin::MessageBoxRecord& box : kvwin::MessageBoxRecords())
    std::printf("box \"%s\": \"%s\" -> %s\n", Show(Narrow(box.caption)).c_str(),
                Show(Narrow(box.text)).c_str(), AnswerName(box.answer));
  for (const kvwin::WinHelpCall& help : kvwin::WinHelpCalls())
    std::printf("help %s command %u data %lu\n", fs::path(help.fFile).filename().c_str(),
                help.fCommand, static_cast<unsigned long>(help.fData));
  std::printf("result %ld\n", static_cast<long>(result));
  if (!session.device && result == IDOK) {
    PrintDevMode("device mode", out);
    std::printf("%s", kvsheet::DescribeDevMode(name, out, session.shown).c_str());
    if (session.userDefault) StoreAsPrinterDefault(printer, out);
  }
  // The printer's settings afterwards, as an application asks for them.
  std::vector<uint8_t> stored(devmode::kTotalSize, 0);
  if (DocumentPropertiesW(nullptr, printer, name.data(), reinterpret_cast<DEVMODEW*>(stored.data()),
                          nullptr, DM_OUT_BUFFER) == IDOK) {
    PrintDevMode("default device mode", stored);
    std::printf("%s", kvsheet::DescribeDevMode(name, stored, session.shown).c_str());
  }
  if (!session.stored.empty())
    std::printf("stored settings:\n%s", kvsheet::DescribeStored(name, session.stored).c_str());
  if (!session.gestures.empty())
    std::fprintf(stderr, "kvsheet: line %d: the sheet ended before this gesture\n",
                 session.gestures.front().line);
  return player.Failed() || !session.gestures.empty() ? 1 : 0;
}

}  // namespace

constexpr const char* kUsage =
    "usage: kvsheet <user-interface library> <script>\n"
    "  opens the Corvid 4400's property sheets on the simulated machine\n"
    "  (KV_MACHINE_DIR) and plays the script's gestures on them:\n"
    "  open preferences [nopermission|default], open properties [nopermission],\n"
    "  printer pclxl|pcl5|ps (before the first open: the sister model),\n"
    "  tab TITLE|N, click ID, type ID TEXT, spin ID DELTA, scroll ID POSITION,\n"
    "  choose ID TEXT, key VK, box ok|cancel|yes|no, show ID..., items ID...,\n"
    "  dialog ... end, ok, apply, cancel,\n"
    "  settings NAME... (dmPaperSize and the other public fields, KEY, KEY/KEY),\n"
    "  stored KEY...\n"
    "  --help   shows this help\n";

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--help") {
    std::printf("%s", kUsage);
    return 0;
  }
  if (argc != 3) {
    std::fprintf(stderr, "kvsheet: a library and a script are needed\n%s", kUsage);
    return 2;
  }
  std::vector<Session> sessions;
  if (!ReadScript(argv[2], &sessions)) return 1;
  const std::string library = fs::absolute(argv[1]).string();
  const std::u16string configFile(library.begin(), library.end());
  if (std::string e =
          gModel ? kvprint::InstallPrinter(gModel->model,
                                           kvprint::ShippedDataFile(*gModel, KV_SHIPPED_DATA_DIR),
                                           configFile)
                 : kvprint::InstallCorvid4400(KV_SHIPPED_DATA_DIR "/corvid4400.kvd", configFile);
      !e.empty()) {
    std::fprintf(stderr, "kvsheet: %s\n", e.c_str());
    return 1;
  }
  std::u16string name = PrinterName();
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE printer = nullptr;
  if (!OpenPrinterW(name.data(), &printer, &all)) {
    std::fprintf(stderr, "kvsheet: the printer cannot be opened\n");
    return 1;
  }
  HMODULE ui = LoadLibraryW(configFile.c_str());
  auto documentProperties =
      ui ? reinterpret_cast<DocumentPropertiesEntry>(GetProcAddress(ui, "DrvDocumentProperties"))
         : nullptr;
  if (!documentProperties) {
    std::fprintf(stderr, "kvsheet: %s has no document properties\n", library.c_str());
    ClosePrinter(printer);
    return 1;
  }
  int status = 0;
  for (Session& session : sessions) status |= RunSession(session, printer, documentProperties);
  FreeLibrary(ui);
  ClosePrinter(printer);
  std::printf("kvsheet: %s %zu sheet%s of %s\n", status ? "stopped in the" : "played the",
              sessions.size(), sessions.size() == 1 ? "" : "s",
              fs::path(argv[2]).filename().c_str());
  std::fflush(stdout);
  return status;
}
