// The usage worker's run and its start.
//
// Answer records it reads (byte offsets; 32-bit numbers little-endian,
// texts NUL-terminated inside their field):
//   136 (262): device identifier text from byte 1
//   111, 112, 113, 114 (240, one shared buffer): firmware text at 104 (64),
//     serial number at 8 (32), memory size in bytes at 168, date YYYYMMDD
//     at 172 (64)
//   117 (200): page count at 4
//   146, 147 (16): bit 0 of the word at 8, duplex unit and second tray
#include "toolbox/app/usageworker.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/base/kernel.h"
#include "platform/win32/thread/synch.h"
#include "platform/win32/window/commctrl.h"
#include "platform/win32/window/winuser.h"
#include "support/lebytes.h"
#include "toolbox/app/deviceid.h"
#include "toolbox/app/firmwarecodes.h"
#include "toolbox/app/printerinfodocument.h"
#include "toolbox/app/printerinfofile.h"
#include "toolbox/app/printerstatus.h"
#include "toolbox/app/toolboxapp.h"
#include "toolbox/app/usagecounters.h"

namespace {

std::atomic<bool> gUsageBusy{false};

struct UsageRun {
  CToolboxApp* fApp;
  uint32_t fJob;
};

constexpr size_t kFirmwareText = 104;
constexpr size_t kFirmwareTextSize = 64;
// The firmware date code is the firmware text from its tenth character on.
constexpr size_t kFirmwareDateCodeStart = 9;
constexpr size_t kSerialText = 8;
constexpr size_t kSerialTextSize = 32;
constexpr size_t kMemorySize = 168;
constexpr size_t kDateText = 172;
constexpr size_t kDateTextSize = 64;
constexpr size_t kPageCount = 4;
constexpr size_t kOptionWord = 8;

constexpr int kFirmwareCounter = 207;
constexpr int kDateCounter = 1;
constexpr int kPageCounter = 12;
constexpr int kMemoryCounter = 251;

const char* const kPrinterNumber = "K5130A";
const char* const kProductName = "kv corvid 4400";

// A text field of a record: up to its first NUL, never past the field.
std::string Field(const uint8_t* record, size_t at, size_t size) {
  const char* p = reinterpret_cast<const char*>(record + at);
  return std::string(p, strnlen(p, size));
}

// The service id of a date text: YYYYMMDD from the printer's record, or
// MM?DD?YY from counter 1.
std::string ServiceId(const std::string& date, bool fromRecord) {
  if (date.empty()) return std::string();
  int year, month, day;
  if (fromRecord) {
    year = DecimalAt(date, 0, 4);
    month = DecimalAt(date, 4, 2);
    day = DecimalAt(date, 6, 2);
  } else {
    year = DecimalAt(date, 6, std::string::npos);
    year += year > 80 ? 1900 : 2000;
    month = DecimalAt(date, 0, 2);
    day = DecimalAt(date, 3, 2);
  }
  return FirmwareDateCode(year, month, day);
}

constexpr UINT kHelpTrainingCardQuit = 0x8002;  // HELP_TCARD | HELP_QUIT

// Help closes the card it shows; a card window left is closed too.
void EndTrainingCard(const CToolboxApp& app) {
  char help[300] = {};
  CToolboxApp::GetHelpFilePath(help, sizeof help, false);
  WinHelpA(app.GetMainWindow(), help, kHelpTrainingCardQuit, 0);
  if (HWND card = FindWindowW(kTrainingCardClass, nullptr)) PostMessageW(card, WM_CLOSE, 0, 0);
}

}  // namespace

bool IsUsageWorkerBusy() { return gUsageBusy.load(); }
bool TryMarkUsageWorkerBusy() { return !gUsageBusy.exchange(true); }
void ClearUsageWorkerBusy() { gUsageBusy.store(false); }

int CToolboxApp::StartUsageWorker(uint32_t job) {
  // One test-and-set: two starts can never both pass, and a refused start
  // leaves the running worker's job as it was.
  if (!TryMarkUsageWorkerBusy()) return 0;
  auto run = std::make_unique<UsageRun>(UsageRun{this, job});
  HANDLE thread = CreateThread(nullptr, 0, UsageWorkerThread, run.get(), 0, nullptr);
  if (!thread) {
    ClearUsageWorkerBusy();
    return 0;
  }
  run.release();  // the thread owns it now
  CloseHandle(thread);
  return 1;
}

DWORD UsageWorkerThread(LPVOID parameter) {
  std::unique_ptr<UsageRun> run(static_cast<UsageRun*>(parameter));
  const DWORD result = run ? RunUsageReport(*run->fApp, run->fJob) : 0;
  ClearUsageWorkerBusy();
  return result;
}

DWORD RunUsageReport(CToolboxApp& app, uint32_t job) {
  CPrinterInfoDocument doc;
  CPrinterStatus* status = app.CurrentStatus();
  if (!status) return 0;

  std::string id;
  ReadDeviceId(*status, id);
  if (id.empty()) return 0;

  const bool remote = status->IsNetworkOrShared();
  if (!remote) status->Alert(kUsageTrainingAlert);

  // The status text follows "S"; the token taken is then the one compared
  // with "SN". Later keys replace earlier ones.
  std::string deviceStatus, serial;
  const std::vector<std::string_view> tokens = DeviceIdTokens(id);
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i] == "S" && i + 1 < tokens.size()) deviceStatus = tokens[++i];
    if (tokens[i] == "SN" && i + 1 < tokens.size()) serial = tokens[++i];
  }

  uint8_t hardware[kHardwareInfoSize] = {};
  std::string firmware, counter;
  bool identity = remote;
  if (status->Query(kQueryFirmware, hardware, sizeof hardware) || remote) {
    const std::string text = Field(hardware, kFirmwareText, kFirmwareTextSize);
    if (text.size() > kFirmwareDateCodeStart) firmware = text.substr(kFirmwareDateCodeStart);
    identity = true;
  } else if (status->QueryPjlCounter(kFirmwareCounter, counter)) {
    firmware = FormatFirmwareRevision(counter);
    identity = true;
  }

  UsagePens pens;
  const bool gotSerial = status->Query(kQuerySerialNumber, hardware, sizeof hardware) != 0;
  if (gotSerial) serial = Field(hardware, kSerialText, kSerialTextSize);
  if (gotSerial || identity) {
    std::string date;
    const bool fromRecord = status->Query(kQueryDate, hardware, sizeof hardware) || remote;
    if (fromRecord)
      date = Field(hardware, kDateText, kDateTextSize);
    else
      status->QueryPjlCounter(kDateCounter, date);
    const std::string serviceId = ServiceId(date, fromRecord);

    int32_t pages = 0;
    uint8_t engine[kPrintEngineInfoSize] = {};
    if (status->Query(kQueryPrintEngine, engine, sizeof engine)) {
      pages = static_cast<int32_t>(LoadU32(engine + kPageCount));
    } else if (!remote) {
      status->QueryPjlCounter(kPageCounter, counter);
      pages = CounterNumber(counter);
    }

    bool counted = true;
    if (remote)
      CollectNetworkCounters(doc, *status, pens);
    else
      counted = CollectLocalCounters(doc, *status, pens);
    // A local printer that gave no ink counter keeps the defaults.
    if (counted) {
      doc.SetFirmwareDatecode(firmware);
      doc.SetServiceId(serviceId);
      doc.SetTotalPageCount(pages);
    }
  }

  CollectCartridges(doc, *status, deviceStatus, pens);

  doc.AddTray(1, "installed");
  uint8_t option[kInstalledOptionSize] = {};
  if (status->Query(kQuerySecondTray, option, sizeof option))
    doc.AddTray(2, (LoadU32(option + kOptionWord) & 1) ? "installed" : "uninstalled");
  uint8_t duplex[kInstalledOptionSize] = {};
  if (status->Query(kQueryDuplexUnit, duplex, sizeof duplex) && (LoadU32(duplex + kOptionWord) & 1))
    doc.SetDuplexerInstalled();

  if (status->Query(kQueryMemory, hardware, sizeof hardware) || remote) {
    doc.PrinterMemoryMB = static_cast<int32_t>(LoadU32(hardware + kMemorySize) >> 20);
  } else {
    status->QueryPjlCounter(kMemoryCounter, counter);
    doc.PrinterMemoryMB = CounterNumber(counter);
  }

  doc.SetPrinterNumber(kPrinterNumber);
  doc.SetPrinterName(kProductName);
  doc.SetProductName(kProductName);
  CollectPrintheads(doc, *status, deviceStatus);
  doc.SetSerialNumber(serial);
  char language[3] = {}, country[3] = {};
  app.GetLanguageAndCountry(language, country);
  doc.SetLanguage(language);
  doc.SetCountry(country);
  doc.SetAccessMethod("");

  char path[kPrinterInfoPathSize];
  GetPrinterInfoFilePath(path);
  WriteTextFile(path, doc.ToXml());

  if (!remote) EndTrainingCard(app);

  switch (job) {
    case kUsageJobReport:
    case kUsageJobSupport:
    case kUsageJobSupplyOrder:
      app.OpenUsageJobForm(job);
      break;
    case kUsageJobAgent:
      if (HWND agent = FindWindowW(kUsageAgentClass, nullptr))
        PostMessageW(agent, kUsageReadyMessage, 1, 0);
      break;
    default:
      break;
  }
  return 1;
}
