// The information page's web reports: the usage report, the support form
// and the web analysis, and the browser check after a help file that did
// not open.
#include <cstring>
#include <string>
#include <vector>

#include "platform/outside/kvcommon.h"
#include "platform/win32/ansi/ansiapi.h"
#include "platform/win32/base/fileapi.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/window/commctrl.h"
#include "platform/win32/window/messagebox.h"
#include "platform/win32/window/shellapi.h"
#include "toolbox/app/informationpage.h"
#include "toolbox/app/printerinfofile.h"
#include "toolbox/app/printerlink.h"
#include "toolbox/app/printerstatus.h"
#include "toolbox/app/statuspage.h"
#include "toolbox/app/toolboxapp.h"
#include "toolbox/app/webforms.h"
#include "toolbox/app/webnotice.h"

namespace {

constexpr UINT kNoBrowserText = 259;
constexpr UINT kWorkerBusyCaption = 3083;
constexpr UINT kWorkerBusyText = 3084;
constexpr UINT kSupportFormTitle = 2950;
constexpr uint16_t kQueryDeviceInfo = 109;
constexpr uint32_t kCounterBlockSize = 514;
constexpr uint32_t kEngineSize = 200;

// The current printer's record when it has a name.
const PrinterPortInfo* NamedCurrentPrinter() {
  CToolboxApp* app = CToolboxApp::Instance();
  const PrinterPortInfo* record =
      app ? CStatusPage::PrinterAt(app->GetCurrentPrinterIndex()) : nullptr;
  return record && record->fPrinterName[0] ? record : nullptr;
}

// "DonotShowWebBusDialog", stored as 0 when absent; 0 without a store.
uint16_t NoticeSwitchedOff() {
  int error = 1;
  PerToolbox store(&error);
  return error == 0 ? store.RetrieveOrStoreWord("DonotShowWebBusDialog", 0) : 0;
}

// Deletes the printer-information document; true when it is still there
// afterwards (its form can be made from it at once).
bool DocumentStays() {
  char path[kPrinterInfoPathSize] = {};
  if (!GetPrinterInfoFilePath(path)) return false;
  DeleteFileA(path);
  return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

// Starts the usage worker for `job` under the wait cursor; a worker that
// already runs is told in a message box.
void StartWorker(HWND page, uint32_t job, const std::string& caption) {
  CToolboxApp* app = CToolboxApp::Instance();
  if (!app) return;
  SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  if (!app->StartUsageWorker(job))
    MessageBoxA(page, ToolboxString(kWorkerBusyText).c_str(), caption.c_str(),
                MB_SYSTEMMODAL | MB_ICONWARNING);
  SetCursor(LoadCursorW(nullptr, IDC_ARROW));
}

}  // namespace

int CToolboxApp::CheckBrowser(HWND window) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, "http", 0, KEY_READ, &key) == ERROR_SUCCESS) {
    RegCloseKey(key);
    return 1;
  }
  MessageBoxA(window, ToolboxString(kNoBrowserText).c_str(), "Error", MB_ICONERROR);
  return 0;
}

void CInformationPage::SendUsageReport() {
  if (!NamedCurrentPrinter()) return;
  if (NoticeSwitchedOff() == 0) {
    CWebNoticeDialog notice(fWindow);
    if (notice.DoModal() != 1) return;
  }
  if (DocumentStays()) {
    OpenUsageForm(WebServiceAddress(WebService::kUsageReport));
    return;
  }
  StartWorker(fWindow, kUsageJobReport, ToolboxString(kWorkerBusyCaption));
}

void CInformationPage::SendSupportForm() {
  if (DocumentStays()) {
    OpenSupportForm();
    return;
  }
  std::string caption = ToolboxString(kSupportFormTitle);
  std::vector<char> text(caption.begin(), caption.end());
  text.push_back('\0');
  RemoveAmpersands(text.data());
  StartWorker(fWindow, kUsageJobSupport, text.data());
}

void CInformationPage::SendWebAnalysis(bool) {
  const PrinterPortInfo* printer = NamedCurrentPrinter();
  if (!printer) return;
  if (NoticeSwitchedOff() != 0) return;
  {
    CWebNoticeDialog notice(fWindow);
    if (notice.DoModal() != 1) return;
  }
  SendWebAnalysisOf(CurrentStatus(), printer, fWindow);
}

void SendWebAnalysisOf(CPrinterStatus* status, const PrinterPortInfo* printer, HWND page) {
  if (!status || !printer) return;
  std::vector<uint8_t> hardware(kHardwareInfoSize), deviceId(kDeviceIdSize),
      counters(kCounterBlockSize), engine(kEngineSize);
  const bool answered = status->Query(kQueryDeviceInfo, hardware.data(), kHardwareInfoSize) &&
                        status->Query(kQueryDeviceId, deviceId.data(), kDeviceIdSize) &&
                        status->Query(kQueryUsageCounters, counters.data(), kCounterBlockSize) &&
                        status->Query(kQueryPrintEngine, engine.data(), kEngineSize);
  if (!answered) {
    CWebServiceUnavailableDialog unavailable(page);
    unavailable.DoModal();
    return;
  }
  // A page that cannot be made shows nothing.
  char path[300] = {};
  if (WriteWebAnalysisForm(hardware.data(), deviceId.data(), counters.data(), printer,
                           engine.data(), path, sizeof path))
    ShellExecuteA(nullptr, "open", path, nullptr, nullptr, SW_SHOWNORMAL);
}
