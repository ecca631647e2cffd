// The hardware information and printhead state rules of the information
// page.
#include "toolbox/app/informationpage.h"

#include <cstring>

#include "platform/outside/kvcommon.h"
#include "platform/win32/window/commctrl.h"
#include "platform/win32/window/controls.h"
#include "platform/win32/window/htmlhelp.h"
#include "platform/win32/window/windowansi.h"
#include "toolbox/app/cartridgedialog.h"
#include "toolbox/app/deviceid.h"
#include "toolbox/app/firmwarecodes.h"
#include "toolbox/app/hyperlink.h"
#include "toolbox/app/printerlink.h"
#include "toolbox/app/printerstatus.h"
#include "toolbox/app/printheaddialog.h"
#include "toolbox/app/statuspage.h"
#include "toolbox/app/supportservice.h"
#include "toolbox/app/toolboxapp.h"
#include "toolbox/services/captable.h"
#include "toolbox/services/services.h"

namespace {

constexpr uint16_t kQueryDeviceInfo = 109;
constexpr uint16_t kQueryHeadStates = 103;
// Byte ranges in the device information record: model 40 to 103, firmware 104 to 167, date 172 to
// 235. The four bytes before the date are not read.
constexpr size_t kModelAt = 40, kModelSize = 64;
constexpr size_t kFirmwareAt = 104, kFirmwareSize = 64;
constexpr size_t kDateAt = 172, kDateSize = 64;
// The firmware text's revision starts at its tenth character.
constexpr size_t kRevisionStart = 9;
constexpr size_t kTextLimit = 1024;
constexpr int kDateCounter = 1;
constexpr int kRevisionCounter = 207;
constexpr int kHeadCounter = 208;

// A text may fill its field without a terminating zero, so the length is capped at the field size.
// The caller must keep `at + size` within the record.
std::string Field(const uint8_t* record, size_t at, size_t size) {
  const char* p = reinterpret_cast<const char*>(record + at);
  return std::string(p, strnlen(p, size));
}

// Only the model line asks for the colon; the other labels are joined to their value as they
// stand.
std::string Line(UINT label, const std::string& value, bool colon) {
  return ToolboxString(label) + (colon ? ": " : "") + value + "\r\n";
}

}  // namespace

// Reads the month at offset 0, the day at 3 and a two-digit year from 6 to the end. Years up to 80
// count from 2000 and later ones from 1900: "05/17/03" gives 2003, while a year of 81 gives 1981.
// An empty value gives an empty code.
std::string CounterDateCode(std::string_view value) {
  if (value.empty()) return {};
  int year = DecimalAt(value, 6, std::string_view::npos);
  year += year <= 80 ? 2000 : 1900;
  return FirmwareDateCode(year, DecimalAt(value, 0, 2), DecimalAt(value, 3, 2));
}

// The tokens form a flat list in which a value follows its key, so each neighbouring pair is tried
// and the last match wins. Stopping one short of the end copes with an empty list and a trailing
// key. Outputs keep their old content when the ID cannot be read or lacks the key.
void ReadDeviceIdModel(CPrinterStatus& status, std::string& model, std::string& serial) {
  std::string id;
  if (!ReadDeviceId(status, id)) return;
  const auto tokens = DeviceIdTokens(id);
  for (size_t i = 0; i + 1 < tokens.size(); ++i) {
    if (tokens[i] == "SN") serial = tokens[i + 1];
    if (tokens[i] == "MDL") model = tokens[i + 1];
  }
}

// Builds the text from the device information record or, if that query fails, from PJL counters
// and the device ID. Both ways give model, revision and date in that order, each left out when
// empty. The duplex and tray lines come from queries of their own and follow in either case.
std::string HardwareInformationText(CPrinterStatus& status) {
  std::string text;
  uint8_t record[kHardwareInfoSize] = {};
  if (status.Query(kQueryDeviceInfo, record, sizeof record)) {
    const std::string model = Field(record, kModelAt, kModelSize);
    const std::string firmware = Field(record, kFirmwareAt, kFirmwareSize);
    const std::string date = Field(record, kDateAt, kDateSize);
    if (!model.empty()) text += Line(2314, model, true);
    // A text no longer than its prefix holds no revision.
    if (firmware.size() > kRevisionStart)
      text += Line(2307, firmware.substr(kRevisionStart), false);
    // The date is cut as four digits of year, two of month and two of day: "20030517" becomes
    // 2003, 5, 17.
    if (!date.empty())
      text += Line(
          2310,
          FirmwareDateCode(DecimalAt(date, 0, 4), DecimalAt(date, 4, 2), DecimalAt(date, 6, 2)),
          false);
  } else {
    std::string date, revision, model, serial;
    // Each question is asked only if the one before was answered. Without both counters the model,
    // revision and date lines are all left out.
    const bool haveDate = status.QueryPjlCounter(kDateCounter, date) != 0;
    bool haveRevision = false;
    if (haveDate) {
      std::string value;
      haveRevision = status.QueryPjlCounter(kRevisionCounter, value) != 0;
      if (haveRevision) {
        revision = FormatFirmwareRevision(value);
        ReadDeviceIdModel(status, model, serial);
      }
    }
    if (haveDate && haveRevision) {
      const std::string code = CounterDateCode(date);
      if (!model.empty()) text += Line(2314, model, true);
      if (!revision.empty()) text += Line(2307, revision, false);
      if (!code.empty()) text += Line(2310, code, false);
    }
  }
  // Bit 0 of byte 8 tells whether the option is there. An answered duplex query adds a line either
  // way, while the tray gets one only when present.
  uint8_t option[kInstalledOptionSize] = {};
  if (status.Query(kQueryDuplexUnit, option, sizeof option))
    text += ToolboxString(256, 100) + ToolboxString(option[8] & 1 ? 257 : 258, 100) + "\r\n";
  // Clears the duplex answer, whose byte 8 would otherwise still be in the buffer the tray query
  // uses.
  std::memset(option, 0, sizeof option);
  if (status.Query(kQuerySecondTray, option, sizeof option) && (option[8] & 1)) {
    std::string trays = ToolboxString(1565, 100);
    // The number is put in by hand, so a translated text without "%d" is simply used unchanged.
    if (const size_t at = trays.find("%d"); at != std::string::npos) trays.replace(at, 2, "2");
    text += trays + ToolboxString(1792, 100) + "\r\n";
  }
  // The limit counts bytes and may cut through the last line.
  if (text.size() > kTextLimit) text.resize(kTextLimit);
  return text;
}

void ShowHardwareInformation(CPrinterStatus* status, const char* printer, HWND page) {
  if (!status) return;
  const std::string text = HardwareInformationText(*status);
  DisplayHardwareInfo(printer, text.c_str(), static_cast<int>(text.size()), page);
}

// Fills four states from the printhead record or, failing that, from the device ID and a PJL
// counter. Both ways subtract 4 from a raw code, so 4, 5 and 6 become 0, 1 and 2. On false the
// states are left untouched, even if the device ID had already settled some heads.
bool ReadPrintheadStates(CPrinterStatus& status, int32_t states[4]) {
  uint8_t record[kPrintheadInfoSize] = {};
  if (status.Query(kQueryHeadStates, record, sizeof record)) {
    for (int i = 0; i < 4; ++i) {
      int32_t v;
      // The four values lie at offsets 4, 8, 12 and 16 of a byte array; memcpy reads them without
      // relying on alignment.
      std::memcpy(&v, record + 4 + 4 * i, sizeof v);
      states[i] = v - 4;
    }
    return true;
  }
  // 0 marks a head as undecided, to be settled by the counter below.
  int32_t heads[4] = {};
  std::string id;
  if (ReadDeviceId(status, id))
    if (const auto value = FindStatusValue(id))
      for (int i = 0; i < 4; ++i) {
        // Characters 18 to 33, counted from 1.
        const auto v = HexField(*value, 17 + 4 * static_cast<size_t>(i), 4);
        // A field whose top hex digit is 0 settles the head as 6: 0x0A12 does, 0x1A12 does not. A
        // field that cannot be read also leaves the head undecided.
        if (v && (*v & 0xF000) == 0) heads[i] = 6;
      }
  std::string counter;
  if (!status.QueryPjlCounter(kHeadCounter, counter)) return false;
  // A value that is no hexadecimal number of at most eight digits says
  // nothing about the heads.
  const auto bits =
      counter.empty() || counter.size() > 8 ? std::nullopt : HexField(counter, 0, counter.size());
  if (!bits) return false;
  const uint32_t word = *bits;
  for (int i = 0; i < 4; ++i) {
    // What the device ID settled takes precedence over the counter.
    if (heads[i] != 0) continue;
    // The first head is in the highest byte. "00011100" splits into 00, 01, 11, 00 and gives codes
    // 4, 5, 6, 4, hence states 0, 1, 2, 0. Shorter text fills from the right: "11" sets only the
    // last head to 6 and the others to 4. Another byte value leaves 0, which becomes state -4.
    const uint8_t byte = static_cast<uint8_t>(word >> (8 * (3 - i)));
    heads[i] = byte == 0x00 ? 4 : byte == 0x01 ? 5 : byte == 0x11 ? 6 : 0;
  }
  for (int i = 0; i < 4; ++i) states[i] = heads[i] - 4;
  return true;
}

namespace {

constexpr uint16_t kPageHelpMap = 1678;
constexpr int kCapabilityItem = 23;
constexpr int kRegistrationItem = 31;
// This bit and kCapNetworkOnly are tested in capability word 0, kCapPrintheads in word 13.
constexpr uint32_t kCapHtmlHelpBit = 0x2000;
constexpr uint32_t kCapNetworkOnly = 0x200;
constexpr uint32_t kCapPrintheads = 0x20;

struct LinkText {
  int fControl;
  UINT fString;
};
constexpr LinkText kLinkTexts[] = {{kHardwareButton, 2944},
                                   {kPrintheadButton, 2945},
                                   {4004, 2943},
                                   {kRegistration, 2946},
                                   {4006, 2947},
                                   {4007, 2948},
                                   {4008, 2942},
                                   {kSupportForm, 2950}};
constexpr int kFitted[] = {4021, 4023, 4022, 4024, 4025, 4026, 4028, 4062, 998};
constexpr int kNetworkOnlyHidden[] = {
    kPrinterCombo, 4001, kHardwareButton, 4004, kPrintheadButton, 4021, 4023, 4022};
constexpr int kSupportControls[] = {4040, kSupportService, 4039};
struct HelpTopic {
  int fControl;
  uint32_t fTopic;
};
// The default branch of OnCommand searches this table, so a new help link needs only an entry
// here.
constexpr HelpTopic kHelpTopics[] = {{4006, 75}, {4007, 136}, {4008, 703}, {4027, 701}};

// Disables the control as well as hiding it, because a control that is merely hidden can still be
// reached by its keyboard mnemonic.
void Show(HWND window, int id, bool shown) {
  HWND control = GetDlgItem(window, id);
  EnableWindow(control, shown ? TRUE : FALSE);
  ShowWindow(control, shown ? SW_SHOW : SW_HIDE);
}

}  // namespace

// The size is in bytes: 20 words of four. Callers zero the words first, so that no capability
// appears set when the lookup fails without writing to them.
bool ReadModelCapabilities(const PrinterPortInfo* record, uint32_t words[20]) {
  if (!record) return false;
  DWORD size = 80;
  return GetDataFromSPC(record->fRealName, kCapabilityItem, words, &size) != 0;
}

CInformationPage::CInformationPage(uint32_t templateId, uint32_t titleId, HINSTANCE module)
    : CToolboxPage(templateId, titleId, module) {
  fHelpMap.Load(module, kPageHelpMap);
}

// A page set on this object takes precedence over the application's own.
CStatusPage* CInformationPage::StatusPage() const {
  if (fStatusPage) return fStatusPage;
  CToolboxApp* app = CToolboxApp::Instance();
  return app ? app->GetStatusPage() : nullptr;
}

CPrinterStatus* CInformationPage::CurrentStatus() const {
  CStatusPage* page = StatusPage();
  return page ? page->CurrentStatus() : nullptr;
}

// Follows the application's current index. The pointer leads into the printer's record, so it must
// not be kept beyond that record's life; without a printer it is an empty text, never null.
const char* CInformationPage::CurrentPrinterName() const {
  CToolboxApp* app = CToolboxApp::Instance();
  const PrinterPortInfo* record =
      app ? CStatusPage::PrinterAt(app->GetCurrentPrinterIndex()) : nullptr;
  return record ? record->fPrinterName : "";
}

// Follows the combo box instead of the application's index, and returns a copy.
std::string CInformationPage::SelectedPrinterName() const {
  const LRESULT selection = SendDlgItemMessageA(fWindow, kPrinterCombo, CB_GETCURSEL, 0, 0);
  const PrinterPortInfo* record =
      selection == CB_ERR ? nullptr : CStatusPage::PrinterAt(static_cast<int>(selection));
  return record ? record->fPrinterName : "";
}

INT_PTR CInformationPage::OnInitDialog(HWND window, WPARAM wParam, LPARAM lParam) {
  CToolboxPage::OnInitDialog(window, wParam, lParam);
  CToolboxApp* app = CToolboxApp::Instance();
  uint32_t words[20] = {};
  if (app && app->GetPrinterList() && app->GetPrinterList()->Count() > 0 &&
      ReadModelCapabilities(CStatusPage::PrinterAt(app->GetCurrentPrinterIndex()), words)) {
    fFeatures = words[0];
    // This loop only shows the printhead controls; it does not hide them when the bit is missing.
    if (words[13] & kCapPrintheads)
      for (int id : {kPrintheadButton, 4022}) Show(window, id, true);
  }
  for (const LinkText& link : kLinkTexts) {
    // The 76 blanks count towards the limit of 255, which leaves at most 179 bytes for the link's
    // own text.
    std::string text = std::string(76, ' ') + ToolboxString(link.fString);
    if (text.size() > 255) text.resize(255);
    SetDlgItemTextA(window, link.fControl, text.c_str());
  }
  for (int id : kFitted) FitControlToText(GetDlgItem(window, id));
  // Must come after the capability step above, since it hides kPrintheadButton and 4022 again even
  // if they were just shown.
  if ((fFeatures & kCapNetworkOnly) && app && !app->IsPrinterListed())
    for (int id : kNetworkOnlyHidden) Show(window, id, false);
  return 0;
}

// Selects the application's current printer in the combo box each time the page comes up, so a
// change made elsewhere appears here.
void CInformationPage::OnSetActive(HWND window) {
  CToolboxPage::OnSetActive(window);
  CToolboxApp* app = CToolboxApp::Instance();
  if (!app) return;
  SendDlgItemMessageA(window, kPrinterCombo, CB_SETCURSEL,
                      static_cast<WPARAM>(app->GetCurrentPrinterIndex()), 0);
  UpdateSupportControls(window, app->GetCurrentPrinterIndex());
}

// Besides showing or hiding the support controls, this makes `index` the application's current
// printer. Before the status service has started it returns early and does neither.
void CInformationPage::UpdateSupportControls(HWND window, int index) {
  CToolboxApp* app = CToolboxApp::Instance();
  if (!app || !app->IsStatusStarted()) return;
  const PrinterPortInfo* record = CStatusPage::PrinterAt(index);
  CStatusPage* page = StatusPage();
  CPrinterStatus* status = page ? page->FindStatusByPort(record) : nullptr;
  const bool network = status && status->IsNetworkOrShared();
  // Support is asked about only for a network or shared printer, and an answer other than 1 counts
  // as unavailable.
  const bool shown = network && IsSupportAvailable(record ? record->fPrinterName : "") == 1;
  for (int id : kSupportControls) ShowWindow(GetDlgItem(window, id), shown ? SW_SHOW : SW_HIDE);
  app->SetCurrentPrinterIndex(index);
}

INT_PTR CInformationPage::OnCommand(HWND window, WPARAM wParam, LPARAM) {
  CToolboxApp* app = CToolboxApp::Instance();
  const int id = LOWORD(wParam);
  switch (id) {
    case kPrinterCombo: {
      if (HIWORD(wParam) != CBN_SELCHANGE) return 0;
      const LRESULT selection = SendDlgItemMessageA(window, kPrinterCombo, CB_GETCURSEL, 0, 0);
      UpdateSupportControls(window, static_cast<int>(selection));
      // Stored here too, because UpdateSupportControls returns before storing while the status
      // service has not started.
      if (selection != CB_ERR && app) app->SetCurrentPrinterIndex(static_cast<int>(selection));
      return 0;
    }
    case kHardwareButton:
      ShowHardwareInformation(CurrentStatus(), CurrentPrinterName(), window);
      return 0;
    case kPrintheadButton:
      ShowPrintheadStatus(CurrentStatus(), CurrentPrinterName(), window);
      return 0;
    case 989: {
      CPrinterStatus* status = CurrentStatus();
      // Without a status object or its record, the user still gets a window with the printer's
      // name and no details, where the hardware button would show nothing.
      if (status && status->GetRecord()) {
        CCartridgeInfoDialog dialog(window);
        dialog.SetStatus(status);
        dialog.SetPrinterName(status->GetRecord()->fRealName);
        dialog.SetPortName(status->GetRecord()->fPortName);
        dialog.DoModal();
      } else {
        DisplayHardwareInfo(CurrentPrinterName(), "", 0, window);
      }
      return 0;
    }
    case kRegistration:
      OpenRegistration();
      return 0;
    case kSupportService:
      LaunchSupport(SelectedPrinterName().c_str());
      return 0;
    case kUsageReport:
      SendUsageReport();
      return 0;
    case kSupportForm:
      SendSupportForm();
      return 0;
    default:
      for (const HelpTopic& topic : kHelpTopics)
        if (topic.fControl == id) OpenHelpTopic(topic.fTopic);
      return 0;
  }
}

void CInformationPage::OpenHelpTopic(uint32_t topic) { OpenToolboxHelpTopic(topic, fWindow); }

// Asks for the device information record only; unlike the hardware text it has no fallback, so an
// unanswered query gives an empty model.
std::string DeviceInfoModel(CPrinterStatus& status) {
  uint8_t record[kHardwareInfoSize] = {};
  if (!status.Query(kQueryDeviceInfo, record, sizeof record)) return {};
  return Field(record, kModelAt, kModelSize);
}

// The current model's capabilities choose between HTML help and WinHelp. With no printer in the
// list no help opens. `owner` is the parent only of the browser error box; the help itself belongs
// to the main window.
void OpenToolboxHelpTopic(uint32_t topic, HWND owner) {
  CToolboxApp* app = CToolboxApp::Instance();
  uint32_t words[20] = {};
  if (!app || !app->GetPrinterList() || app->GetPrinterList()->Count() == 0) return;
  // The result is not needed: words that stay zero lead to the WinHelp branch.
  ReadModelCapabilities(CStatusPage::PrinterAt(app->GetCurrentPrinterIndex()), words);
  char file[300] = {};
  if (words[0] & kCapHtmlHelpBit) {
    // The browser is checked only when a help file path was found but the viewer did not open it.
    // Without a path nothing happens.
    if (CToolboxApp::GetHtmlHelpFilePath(file, sizeof file) > 0 &&
        !HtmlHelpA(app->GetMainWindow(), file, HH_HELP_CONTEXT, topic))
      CToolboxApp::CheckBrowser(owner);
  } else if (CToolboxApp::GetHelpFilePath(file, sizeof file, false) > 0) {
    WinHelpA(app->GetMainWindow(), file, HELP_CONTEXT, topic);
  }
}

// Uses the first supported model's address, whichever printer is current. An empty model list, a
// failed lookup or an empty address opens nothing.
void CInformationPage::OpenRegistration() {
  CISStringList names;
  GetAllSupportedRealnames(&names);
  const char* first = names.Find(1);
  char address[256] = {};
  if (first && GetStrDataFromSPC(first, kRegistrationItem, address, sizeof address) && address[0])
    OpenUrlInBrowser(nullptr, address);
}
