// The services page.
#include "toolbox/app/servicespage.h"

#include <cstring>
#include <thread>

#include "platform/outside/kvcommon.h"
#include "platform/win32/base/kernel.h"
#include "platform/win32/base/module.h"
#include "platform/win32/thread/synch.h"
#include "platform/win32/window/commctrl.h"
#include "platform/win32/window/controls.h"
#include "platform/win32/window/shellapi.h"
#include "platform/win32/window/windowansi.h"
#include "toolbox/app/devicesettings.h"
#include "toolbox/app/hyperlink.h"
#include "toolbox/app/informationpage.h"
#include "toolbox/app/printerstatus.h"
#include "toolbox/app/servicesdialogs.h"
#include "toolbox/app/statuspage.h"
#include "toolbox/app/toolboxapp.h"
#include "toolbox/bus/busrecords.h"

namespace {

constexpr uint16_t kPageHelpMap = 1679;
constexpr uint32_t kHelpTopic = 3;
// The first two are format strings that take the port's name; the third is the label put before
// the model's name.
constexpr UINT kCommTestText = 643, kCommTestFailed = 642, kModelLabel = 2314;
constexpr UINT kNoLinkText = 2959, kNoLinkCaption = 2958;

// One row ties a command's button to its label, its capability bit, its text and the library
// export it runs, so OnInitDialog and ServiceExportName work from the same table.
struct ServiceRow {
  int fCommand;
  int fLabel;     // 0: none
  uint32_t fBit;  // word 0 of the capability record; 0: always as the template has it
  int fSpaces;
  UINT fString;
  const char* fExport;
};
// Two commands share PrintSelfTest. The rows with a null export are handled by the page itself and
// never reach the service thread.
constexpr ServiceRow kServices[] = {
    {kAlignCommand, 4016, 0x1, 148, 2829, "AlignPenService"},
    {kCleanCommand, 4017, 0x2, 152, 2830, "CleanPenService"},
    {kSelfTestPageCommand, 4035, 0x4, 155, 2937, "PrintSelfTest"},
    {kSelfTestCommand, 0, 0, 0, 0, "PrintSelfTest"},
    {kCalibrateCommand, 4020, 0x10, 169, 2885, "CalibrateColor"},
    {kLanguageCommand, 4030, 0x1000, 149, 2940, "SetLCDLanguage"},
    {kDiagPageCommand, 0, 0, 0, 0, "PrintDiagPage"},
    {kCommTestCommand, 4019, 0x8, 168, 2910, nullptr},
    {kDeviceSettingsCommand, 4075, 0x4000, 155, 2963, nullptr},
};
// 4018 and 4044 belong to no row of the table above; they are only fitted to their text.
constexpr int kFitted[] = {4016, 4017, 4018, 4019, 4020, 4030, 4035, 4044};

using ServiceExport = BOOL (*)(const char*, const char*, DWORD, HWND);
using CommTestExport = BOOL (*)(const char*, const char*, BOOL, HWND);

// The caller owns the handle and must pair it with FreeLibrary. Null means that the path could not
// be had or that the library did not load.
HMODULE LoadServices() {
  char path[300] = {};
  if (CToolboxApp::GetServicesModulePath(path, sizeof path) <= 0) return nullptr;
  return LoadLibraryExA(path, nullptr, 0);
}

// Hiding alone is not enough: a control that is hidden but still enabled can be reached through
// its keyboard mnemonic.
void SetShown(HWND window, int id, bool shown) {
  HWND control = GetDlgItem(window, id);
  EnableWindow(control, shown ? TRUE : FALSE);
  ShowWindow(control, shown ? SW_SHOW : SW_HIDE);
}

// The button's text: the row's spaces, then its string, at most 255.
void SetServiceText(HWND window, const ServiceRow& row) {
  // The spaces count towards the limit: the align row's 148 leave 107 characters for its string,
  // the calibrate row's 169 leave 86.
  std::string text(static_cast<size_t>(row.fSpaces), ' ');
  text += ToolboxString(row.fString, 256);
  if (text.size() > 255) text.resize(255);
  SetDlgItemTextA(window, row.fCommand, text.c_str());
}

// The printer and port names at the current index, copied under the
// application's semaphore so that a refresh cannot free them meanwhile.
bool CopyCurrentPrinter(std::string& printer, std::string& port) {
  CToolboxApp* app = CToolboxApp::Instance();
  if (!app) return false;
  HANDLE semaphore = app->GetSemaphore();
  // Remembered because only a wait that succeeded may be followed by a release; otherwise the
  // semaphore's count would rise by one too many.
  const bool locked = semaphore && WaitForSingleObject(semaphore, INFINITE) == 0;
  const PrinterPortInfo* record = CStatusPage::PrinterAt(app->GetCurrentPrinterIndex());
  if (record) {
    printer = record->fPrinterName;
    port = record->fPortName;
  }
  if (locked) ReleaseSemaphore(semaphore, 1, nullptr);
  // On false both strings are as the caller passed them. The record is only compared with null
  // here, since after the release it may no longer be read.
  return record != nullptr;
}

}  // namespace

// Null has two sources: a row without an export, such as the communication test, and a command
// that is not in the table, such as the link settings.
const char* ServiceExportName(int command) {
  for (const ServiceRow& row : kServices)
    if (row.fCommand == command) return row.fExport;
  return nullptr;
}

CServicesPage::CServicesPage(uint32_t templateId, uint32_t titleId, HINSTANCE module)
    : CToolboxPage(templateId, titleId, module) {
  fHelpMap.Load(module, kPageHelpMap);
}

// Keeps at most 20 characters; the cleared buffer supplies the final zero when the text is cut.
// Null takes the link away, while an empty text still counts as one.
void CServicesPage::SetLink(const char* text) {
  fLinkFlag = text ? 1 : 0;
  std::memset(fLinkText, 0, sizeof fLinkText);
  if (text) std::strncpy(fLinkText, text, sizeof fLinkText - 1);
}

INT_PTR CServicesPage::OnInitDialog(HWND window, WPARAM, LPARAM) {
  InitPage(window, false);
  CToolboxApp* app = CToolboxApp::Instance();
  uint32_t words[20] = {};
  // The capabilities are read only when the list has a printer. If any of these conditions fails,
  // the loop is skipped and the services keep the state the template gave them.
  if (app && app->GetPrinterList() && app->GetPrinterList()->Count() > 0 &&
      ReadModelCapabilities(CStatusPage::PrinterAt(app->GetCurrentPrinterIndex()), words)) {
    for (const ServiceRow& row : kServices) {
      if (row.fBit == 0) continue;
      // With word 0 at 0x3, for example, the align and clean rows are shown and given their text,
      // and the other rows with a bit, device settings aside, are hidden.
      const bool set = (words[0] & row.fBit) != 0;
      // The bit decides only this button's text. It is never hidden here, and it is enabled below
      // for every model.
      if (row.fCommand == kDeviceSettingsCommand) {
        if (set) SetServiceText(window, row);
        continue;
      }
      SetShown(window, row.fCommand, set);
      SetShown(window, row.fLabel, set);
      if (set) SetServiceText(window, row);
    }
  }
  EnableWindow(GetDlgItem(window, kDeviceSettingsCommand), TRUE);
  EnableWindow(GetDlgItem(window, 4075), TRUE);
  for (int id : kFitted)
    if (HWND label = GetDlgItem(window, id)) FitControlToText(label);
  return 0;
}

INT_PTR CServicesPage::OnCommand(HWND window, WPARAM wParam, LPARAM lParam) {
  const int id = LOWORD(wParam);
  switch (id) {
    case kPrinterCombo:
      // The combo box sends other notifications too; they are consumed without effect. With
      // nothing selected CB_GETCURSEL gives CB_ERR, and the current index stays as it was.
      if (HIWORD(wParam) == CBN_SELCHANGE) {
        const LRESULT selection = SendMessageA(reinterpret_cast<HWND>(lParam), CB_GETCURSEL, 0, 0);
        if (CToolboxApp* app = CToolboxApp::Instance(); app && selection != CB_ERR)
          app->SetCurrentPrinterIndex(static_cast<int>(selection));
      }
      return 1;
    case kAlignCommand:
    case kCleanCommand:
    case kSelfTestCommand:
    case kCalibrateCommand:
    case kLanguageCommand:
    case kDiagPageCommand:
    case kSelfTestPageCommand:
      StartService(id);
      return 1;
    case kCommTestCommand:
      RunCommunicationTest();
      return 1;
    case kLinkSettingsCommand:
      ShowLinkSettings(window);
      return 1;
    case kPrinterDefaultsCommand:
      ShowPrinterDefaults(window);
      return 1;
    case kDeviceSettingsCommand:
      ShowDeviceSettings(window);
      return 1;
    // 9 is the standard IDHELP.
    case 9:
      OnHelp();
      return 1;
    default:
      return CToolboxPage::OnCommand(window, wParam, lParam);
  }
}

void CServicesPage::OnHelp() { OpenToolboxHelpTopic(kHelpTopic); }

int CServicesPage::StartService(int command) {
  CToolboxApp* app = CToolboxApp::Instance();
  if (!app) return 0;
  // One service at a time: a request while one runs is ignored.
  bool idle = false;
  // Test and set are one step, so two requests cannot both find the flag clear. From here on the
  // flag must be cleared again, or every later request would be turned away.
  if (!app->ServiceRunning().compare_exchange_strong(idle, true)) return 0;
  std::string printer, port;
  // Copied before the thread starts, so a selection made later does not redirect the service. If
  // there is no printer the name stays empty, and the thread ends without calling an export.
  CopyCurrentPrinter(printer, port);
  HWND owner = app->GetSheetWindow();
  app->SetServiceRun(
      std::thread([app, command, printer = std::move(printer), port = std::move(port), owner] {
        ServiceRunner(command, printer, port, owner);
        // Reached by every return of ServiceRunner, including the one for a library that did not
        // load, so a failed run does not block the next.
        app->ServiceRunning().store(false);
      }));
  // Says only that the thread was started, not that the service did anything.
  return 1;
}

// Static and working on its own copies, so the service thread touches no member of the page.
void CServicesPage::ServiceRunner(int command, std::string printer, std::string port, HWND owner) {
  HMODULE services = LoadServices();
  if (!services) return;
  const char* name = ServiceExportName(command);
  if (name && !printer.empty())
    if (auto service = reinterpret_cast<ServiceExport>(GetProcAddress(services, name)))
      service(printer.c_str(), port.c_str(), 0, owner);
  // Only after the export has returned, since its code lies in the library.
  FreeLibrary(services);
}

CPrinterStatus* CServicesPage::CurrentStatus() const {
  CToolboxApp* app = CToolboxApp::Instance();
  return app ? app->CurrentStatus() : nullptr;
}

void CServicesPage::RunCommunicationTest() {
  std::string model;
  if (CPrinterStatus* status = CurrentStatus()) model = DeviceInfoModel(*status);
  // A model name that could be read is the sign that the printer answered; no status object and an
  // empty name both count as no answer.
  const bool answered = !model.empty();
  HMODULE services = LoadServices();
  if (!services) return;
  auto show = reinterpret_cast<CommTestExport>(GetProcAddress(services, "DisplayCommTestResult"));
  std::string printer, port;
  if (show && CopyCurrentPrinter(printer, port)) {
    const std::string format = ToolboxString(answered ? kCommTestText : kCommTestFailed, 1024);
    char text[1400] = {};
    CSiSprintf(text, sizeof text, format.c_str(), port.c_str());
    std::string shown = text;
    // Added after the formatting, so a percent sign in the model's name is not taken for a format
    // and the line is not cut to the buffer's size.
    if (answered) shown += ToolboxString(kModelLabel) + ": " + model + "\r\n";
    show(printer.c_str(), shown.c_str(), answered ? TRUE : FALSE, fWindow);
  }
  FreeLibrary(services);
}

void CServicesPage::ShowLinkSettings(HWND window) {
  // The flag decides, not the text, so a link with an empty text still opens the dialog.
  if (fLinkFlag) {
    CLinkSettingsDialog dialog(window, fLinkText);
    dialog.DoModal();
    return;
  }
  MessageBoxA(window, ToolboxString(kNoLinkText).c_str(), ToolboxString(kNoLinkCaption).c_str(),
              MB_ICONWARNING);
}

void CServicesPage::ShowPrinterDefaults(HWND window) {
  // No status object is set on the dialog, so it works on the application's current one.
  CPrinterDefaultsDialog dialog(window);
  dialog.DoModal();
}

void CServicesPage::ShowDeviceSettings(HWND window) {
  CDeviceSettingsDialog dialog(window);
  dialog.DoModal();
}
