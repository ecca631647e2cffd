// The status page: its status objects and their trap dialogs, the alert
// options, the status text, the gauges' drawing and the page's commands.
#include "toolbox/app/statuspage.h"

#include <cstdio>
#include <cstring>

#include "platform/outside/kvcommon.h"
#include "platform/win32/ansi/ansiapi.h"
#include "platform/win32/base/kernel.h"
#include "platform/win32/thread/synch.h"
#include "platform/win32/window/commctrl.h"
#include "platform/win32/window/controls.h"
#include "platform/win32/window/htmlhelp.h"
#include "platform/win32/window/messagebox.h"
#include "platform/win32/window/windowansi.h"
#include "toolbox/app/cartridgedialog.h"
#include "toolbox/app/printerinfofile.h"
#include "toolbox/app/retailerdialogs.h"
#include "toolbox/app/settingsdialog.h"
#include "toolbox/app/statuspoll.h"
#include "toolbox/app/toolboxapp.h"
#include "toolbox/app/toolboxsheet.h"
#include "toolbox/app/webforms.h"

namespace {

constexpr uint16_t kHelpMap = 1677;
constexpr uint16_t kOptionTable = 1800;
constexpr uint32_t kAlertDefaults = 178;
constexpr DWORD kSelectWaitMs = 10000;
constexpr int kJobIdChars = 40;

constexpr int kReshowAlert = 922;
constexpr int kSettings = 985;
constexpr int kCartridges = 989;
constexpr int kHelpTopic = 1610;
constexpr int kSupplies = 1612;

constexpr uint32_t kCapHtmlHelp = 0x2000;

// Each option's store name and its bit in the option table's default word.
struct OptionRow {
  const char* fName;
  unsigned fBit;
  uint32_t AlertOptions::*fField;
};
// The names are keys in the settings store, so a changed name would lose the saved choice and
// start again from the default. A default word of 0x83 has bits 0, 1 and 7 set: display, audio and
// ink start on, the rest off.
constexpr OptionRow kOptionRows[] = {
    {"All Users", 2, &AlertOptions::fAllUsers},
    {"AudioAlert", 1, &AlertOptions::fAudio},
    {"Display Error Messages", 0, &AlertOptions::fDisplay},
    {"Send Mail", 10, &AlertOptions::fMail},
    {"Paper", 4, &AlertOptions::fPaper},
    {"Ink", 7, &AlertOptions::fInk},
    {"Warnings", 6, &AlertOptions::fWarnings},
    {"Hardware", 5, &AlertOptions::fHardware},
};

// A control's text: a tab, 77 spaces, then the string, cut to 255.
std::string LinkText(UINT string) {
  // The lead takes 78 characters, which leaves room for 177 of the string.
  std::string text = "\t" + std::string(77, ' ') + ToolboxString(string);
  if (text.size() > 255) text.resize(255);
  return text;
}

}  // namespace

CStatusPage::CStatusPage(uint32_t templateId, uint32_t titleId, HINSTANCE module)
    : CToolboxPage(templateId, titleId, module) {
  CSGetComputerName(fComputer, sizeof fComputer);
  CSGetDefaultUserName(fUser, sizeof fUser);
  // Both names are needed; with either one empty the identifier stays an empty string.
  if (fComputer[0] && fUser[0]) {
    char id[kJobIdChars + 2] = {};
    CSGenerateJobID(id, fComputer, std::strlen(fComputer), fUser, std::strlen(fUser));
    const size_t length = strnlen(id, sizeof id);
    // The first eight characters are dropped, so a result no longer than that also leaves the
    // identifier empty.
    if (length > 8) fJobId.assign(id + 8, length - 8);
  }
  fHelpMap.Load(module, kHelpMap);
  LoadAlertOptions();
}

CStatusPage::~CStatusPage() { ClearStatusObjects(); }

// An option missing from the store is written there with its table default, so later pages read
// that value even if the table changes. A stored value wins over the default, and any nonzero word
// becomes 1. When the store reports an error, the options keep their initial values.
void CStatusPage::LoadAlertOptions() {
  int error = 0;
  PerToolbox store(&error);
  if (error) return;
  const uint32_t defaults = LookupOptionWord(fModule, kOptionTable, kAlertDefaults);
  for (const OptionRow& row : kOptionRows)
    fOptions.*row.fField = store.RetrieveOrStoreWord(row.fName, (defaults >> row.fBit) & 1) ? 1 : 0;
}

const PrinterPortInfo* CStatusPage::PrinterAt(int index) {
  CToolboxApp* app = CToolboxApp::Instance();
  CSList* list = app ? app->GetPrinterList() : nullptr;
  // A negative index has to stop here, because the cast to size_t would turn it into a huge
  // position.
  if (!list || index < 0) return nullptr;
  CSListIterator it(*list);
  return static_cast<const PrinterPortInfo*>(it[static_cast<size_t>(index)]);
}

// The match goes by port and not by index, so two printers on one port share an object, and its
// record may be the other printer's.
CPrinterStatus* CStatusPage::CurrentStatus() const {
  CToolboxApp* app = CToolboxApp::Instance();
  const PrinterPortInfo* record = app ? PrinterAt(app->GetCurrentPrinterIndex()) : nullptr;
  return record ? FindStatusByPort(record) : nullptr;
}

CPrinterStatus* CStatusPage::FindStatusByPort(const PrinterPortInfo* record) const {
  if (!record) return nullptr;
  for (const auto& status : fStatus)
    if (status->GetRecord() && CSiStrcmp(status->GetRecord()->fPortName, record->fPortName) == 0)
      return status.get();
  return nullptr;
}

// Can be called again when the list has grown: a port that has an object keeps it, with its trap
// dialog. The look-up also sees objects added earlier in the same pass, so printers on USB001,
// USB001 and FILE: give two objects. Pointers handed out before stay good, as a growing vector
// moves only the owning pointers.
int CStatusPage::BuildStatusObjects(HWND page) {
  CToolboxApp* app = CToolboxApp::Instance();
  CSList* list = app ? app->GetPrinterList() : nullptr;
  if (list) {
    CSListIterator it(*list);
    for (size_t i = 0; i < list->Count(); ++i) {
      const auto* record = static_cast<const PrinterPortInfo*>(it[i]);
      if (!record || FindStatusByPort(record)) continue;
      auto status = std::make_unique<CPrinterStatus>(record);
      status->LoadCapabilities();
      status->SetView(this);
      fStatus.push_back(std::move(status));
    }
  }
  CPrinterStatus* current = CurrentStatus();
  for (const auto& status : fStatus) status->SetCurrent(status.get() == current);
  if (app) app->SetCurrentStatus(current);
  CreateTrapDialogs(page);
  return 1;
}

// Makes the dialogs from the page's own template and passes each object as the creation parameter,
// which WM_INITDIALOG hands to TrapDialogProc. A missing template counts as success without
// dialogs. A failed creation ends the loop, but the dialogs already made stay, and another call
// goes on with the objects that have none.
int CStatusPage::CreateTrapDialogs(HWND page) {
  const DLGTEMPLATE* dialog = LoadDialogTemplate(fModule, fTemplateId);
  if (!dialog) return 1;
  CToolboxApp* app = CToolboxApp::Instance();
  for (const auto& status : fStatus) {
    // Set before the check below, so that an object keeping its dialog still learns of a new page
    // window.
    status->SetPageWindow(page);
    if (status->GetTrapWindow()) continue;
    HWND trap = CreateDialogIndirectParamW(nullptr, dialog, app ? app->GetMainWindow() : nullptr,
                                           &TrapDialogProc, reinterpret_cast<LPARAM>(status.get()));
    if (!trap) return 0;
    status->SetTrapWindow(trap);
  }
  return 1;
}

std::vector<std::pair<const PrinterPortInfo*, CPrinterStatus*>> CStatusPage::StatusPorts() const {
  std::vector<std::pair<const PrinterPortInfo*, CPrinterStatus*>> out;
  for (const auto& status : fStatus) out.emplace_back(status->GetRecord(), status.get());
  return out;
}

// When IsDialogMessageA returns true it has already processed the message, so the caller must not
// translate or dispatch it again.
bool CStatusPage::RouteToTrapDialogs(MSG* message) const {
  for (const auto& status : fStatus)
    if (status->GetTrapWindow() && IsDialogMessageA(status->GetTrapWindow(), message)) return true;
  return false;
}

// The application drops its current status first, so it is not left pointing at a destroyed
// object. A page without objects leaves that pointer alone.
void CStatusPage::ClearStatusObjects() {
  CToolboxApp* app = CToolboxApp::Instance();
  if (app && !fStatus.empty()) app->SetCurrentStatus(nullptr);
  fStatus.clear();
}

// With a poll context, nothing changes until the status has started. A file port gets only its
// notice and ready text; another port is marked current and read while the semaphore is held. If
// the wait times out, or the port has no object, the index still moves but nothing is read. The
// result is 0 on every path and tells the caller nothing.
int CStatusPage::SelectPrinter(HWND page, int index) {
  if (fPoll && !fPoll->fStatusStarted) return 0;
  CToolboxApp* app = CToolboxApp::Instance();
  if (!app) return 0;
  const PrinterPortInfo* record = PrinterAt(index);
  if (CPrinterStatus* status = FindStatusByPort(record)) {
    if (status->GetPortType() == ePort_FILE) {
      status->HideStatusControls();
      status->ShowNoStatusMessage(page);
      char ready[256];
      status->GetReadyText(ready, sizeof ready);
      // SetStatusText goes by the current printer, and the index has not moved yet. Were it
      // already on the file port, this text would give way to string 1801 with the port's name.
      SetStatusText(ready);
    } else {
      HANDLE semaphore = fPoll ? fPoll->fSemaphore : nullptr;
      if (!semaphore || WaitForSingleObject(semaphore, kSelectWaitMs) == WAIT_OBJECT_0) {
        // Found through the old index, so this has to run before the index changes below.
        CPrinterStatus* previous = FindStatusByPort(PrinterAt(app->GetCurrentPrinterIndex()));
        status->SetCurrent(true);
        status->RefreshFullStatus();
        // Printers sharing a port give the same object twice, and clearing it then would undo the
        // mark just set.
        if (previous && previous != status) previous->SetCurrent(false);
        if (semaphore) ReleaseSemaphore(semaphore, 1, nullptr);
      }
    }
  }
  app->SetCurrentPrinterIndex(index);
  app->SetCurrentStatus(CurrentStatus());
  return 0;
}

// With a full status the text follows the model name, as in "Corvid 4400" and then "Printing" on
// the next line, and a null text gives string 1792. Without one, or for a file port, the given
// text is ignored and string 1801 names the port.
void CStatusPage::SetStatusText(const char* text) {
  CPrinterStatus* status = CurrentStatus();
  if (!status || !fWindow) return;
  std::string shown;
  if (status->HasFullStatus() && status->GetPortType() != ePort_FILE) {
    const char* model = reinterpret_cast<const char*>(status->GetHardwareInfo() + 40);
    // The length is bounded because a name may fill all 64 bytes and have no terminator.
    const std::string name(model, strnlen(model, 64));
    if (!name.empty()) shown = name + "\r\n";
    shown += text ? std::string(text) : ToolboxString(1792);
  } else {
    const std::string format = ToolboxString(1801, 512);
    // The port name is put in by hand, so a string without "%s" is shown as it stands.
    const size_t at = format.find("%s");
    const char* port = status->GetRecord() ? status->GetRecord()->fPortName : "";
    shown = at == std::string::npos ? format : format.substr(0, at) + port + format.substr(at + 2);
  }
  if (shown.size() > 511) shown.resize(511);
  SendDlgItemMessageA(fWindow, kStatusText, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(shown.c_str()));
}

INT_PTR CStatusPage::OnInitDialog(HWND window, WPARAM wParam, LPARAM lParam) {
  CToolboxPage::OnInitDialog(window, wParam, lParam);
  // ShowNoStatusMessage can bring these two up later, so they must start hidden.
  for (int control : {kStatusNotice, kStatusRefresh})
    if (HWND item = GetDlgItem(window, control)) ShowWindow(item, SW_HIDE);
  BuildStatusObjects(window);
  SetDlgItemTextA(window, kSupplies, LinkText(2962).c_str());
  SetDlgItemTextA(window, kCartridges, LinkText(2941).c_str());
  return 0;
}

INT_PTR CStatusPage::OnDrawItem(const DRAWITEMSTRUCT* item) {
  CToolboxPage::OnDrawItem(item);
  CPrinterStatus* status = CurrentStatus();
  if (!status || !item) return 0;
  const int id = static_cast<int>(item->CtlID);
  if (id == 1620) return status->DrawPenType(item);
  if (id == 1625) return status->DrawOnePenBattery(item);
  // Controls 975, 1606 and 1713 are gauge 0 and keep this initial value.
  int gauge = 0;
  if (id == 976 || id == 1607 || id == 1714) gauge = 1;
  if (id == 977) gauge = 2;
  if (id == 978) gauge = 3;
  if (status->HasInkGauges()) {
    if (id >= 975 && id <= 978) {
      if (status->HasLevelData()) return status->DrawInkGauge(item, gauge);
      status->ShowNoStatusMessage(fWindow);
      return 0;
    }
  } else {
    if (id == 1606 || id == 1607) return status->DrawTwoGauges(item, gauge);
    if (id == 1713 || id == 1714) return status->DrawLevelGauge(item, gauge);
  }
  return 0;
}

INT_PTR CStatusPage::OnCommand(HWND window, WPARAM wParam, LPARAM) {
  CToolboxApp* app = CToolboxApp::Instance();
  switch (LOWORD(wParam)) {
    case kStatusRefresh:
      // Only sets a flag; the connecting is left to the polling thread.
      if (fPoll) fPoll->fReconnect = true;
      return 1;
    case kReshowAlert:
      if (CPrinterStatus* status = CurrentStatus()) status->ReshowAlert();
      return 1;
    case kPrinterCombo: {
      if (HIWORD(wParam) != CBN_SELCHANGE) return 0;
      const LRESULT selection = SendDlgItemMessageA(window, kPrinterCombo, CB_GETCURSEL, 0, 0);
      // Picking the same entry again is ignored, which spares a read and a wait of up to ten
      // seconds for the semaphore.
      if (selection != CB_ERR && app && selection != app->GetCurrentPrinterIndex())
        SelectPrinter(window, static_cast<int>(selection));
      return 1;
    }
    case kSettings:
      ShowAlertSettings(window);
      return 1;
    case kCartridges:
      ShowCartridgeInformation(window);
      return 1;
    case kHelpTopic:
      OpenHelp(702, 5);
      return 0;
    case kSupplies: {
      char path[260] = {};
      // The path is asked for twice: first to delete the old document, then to learn from the
      // result whether it is still there.
      if (GetPrinterInfoFilePath(path)) DeleteFileA(path);
      // A document that could not be deleted gives the form at once.
      if (GetPrinterInfoFilePath(path)) {
        OpenSupplyOrderForm();
      } else if (app) {
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        app->StartUsageWorker(kUsageJobSupplyOrder);
        SetCursor(LoadCursorW(nullptr, IDC_ARROW));
      }
      return 0;
    }
    default:
      return 0;
  }
}

// A current status is required because its capability word chooses between HTML help and WinHelp.
// The browser is checked only when HTML help did not open for context 702, the help button's;
// OnHelp uses context 1 and gets no such check.
void CStatusPage::OpenHelp(uint32_t htmlContext, uint32_t winHelpContext) {
  CToolboxApp* app = CToolboxApp::Instance();
  CPrinterStatus* status = CurrentStatus();
  if (!app || !status) return;
  HWND main = app->GetMainWindow();
  char file[300] = {};
  if (status->CapabilityWord(0) & kCapHtmlHelp) {
    if (CToolboxApp::GetHtmlHelpFilePath(file, sizeof file) > 0 &&
        !HtmlHelpA(main, file, HH_HELP_CONTEXT, htmlContext) && htmlContext == 702)
      CToolboxApp::CheckBrowser(fWindow);
  } else if (CToolboxApp::GetHelpFilePath(file, sizeof file, false) > 0) {
    WinHelpA(main, file, HELP_CONTEXT, winHelpContext);
  }
}

void CStatusPage::OnHelp() { OpenHelp(1, 1); }

INT_PTR CStatusPage::OnTrainingCard(HWND window, WPARAM action, LPARAM) {
  if (action == 1) {
    RunRetailerLinks(window);
  } else if (action == 8) {
    char file[300] = {};
    CToolboxApp::GetHelpFilePath(file, sizeof file, false);
    WinHelpA(window, file, 0x8002, 0);
  }
  return 0;
}

void CStatusPage::OnSetActive(HWND window) {
  // Read before the base class handles the activation, so that it is the entry this page last
  // showed. If the application's index differs, the printer has changed since then and has to be
  // selected here too.
  const LRESULT before = SendDlgItemMessageA(window, kPrinterCombo, CB_GETCURSEL, 0, 0);
  CToolboxPage::OnSetActive(window);
  CToolboxApp* app = CToolboxApp::Instance();
  if (app && before != app->GetCurrentPrinterIndex() && app->GetCurrentPrinterIndex() != -1)
    SelectPrinter(window, app->GetCurrentPrinterIndex());
}

int CStatusPage::ShowAlertSettings(HWND page) {
  CPrinterStatus* status = CurrentStatus();
  if (!status) return 0;
  CSettingsDialog dialog(page);
  if (const PrinterPortInfo* record = status->GetRecord()) {
    dialog.SetPrinterName(record->fRealName);
    dialog.SetPortName(record->fPortName);
  }
  // The dialog works on the page's own options, so a change confirmed there shows in
  // GetAlertOptions without a reload.
  dialog.SetPageOptions(&fOptions);
  dialog.DoModal();
  return 1;
}

int CStatusPage::ShowCartridgeInformation(HWND page) {
  CPrinterStatus* status = CurrentStatus();
  if (!status) {
    MessageBoxA(page, "Could not receive the ink level information", "KV Printer", MB_OK);
    return 0;
  }
  CCartridgeInfoDialog dialog(page);
  dialog.SetStatus(status);
  if (const PrinterPortInfo* record = status->GetRecord()) {
    dialog.SetPrinterName(record->fRealName);
    dialog.SetPortName(record->fPortName);
    dialog.DoModal();
  }
  return 1;
}
