// The information page's printer reports: the hardware information text
// and the printhead states, from the printer's records or, where it gives
// none, from its PJL counters and device identifier.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/win32/window/winuser.h"
#include "toolbox/app/toolboxpage.h"

class CPrinterStatus;
class CStatusPage;
struct PrinterPortInfo;

// Information page controls.
inline constexpr int kHardwareButton = 4002;
inline constexpr int kPrintheadButton = 4003;
inline constexpr int kRegistration = 1704;
inline constexpr int kSupportService = 1710;
inline constexpr int kSupportForm = 4061;
inline constexpr int kUsageReport = 4004;

// The sheet's second page: the printer's hardware, printheads and
// cartridges, its registration and support, and help topics.
class CInformationPage : public CToolboxPage {
 public:
  CInformationPage(uint32_t templateId, uint32_t titleId, HINSTANCE module);

  INT_PTR OnInitDialog(HWND window, WPARAM wParam, LPARAM lParam) override;
  INT_PTR OnCommand(HWND window, WPARAM wParam, LPARAM lParam) override;
  void OnSetActive(HWND window) override;
  void OnHelp() override { OpenHelpTopic(2); }

  // The support service's controls follow the printer at `index`.
  void UpdateSupportControls(HWND window, int index);
  void OpenHelpTopic(uint32_t topic);
  void OpenRegistration();
  // Command 4004: the usage report after the web-service notice, from the
  // document when it stays, else by the usage worker.
  void SendUsageReport();
  // Command 4061: the support form, the same way without the notice.
  void SendSupportForm();
  // The web-analysis form from the printer's four records, after the
  // notice; the unavailable notice when one cannot be read. Also run when
  // the automatic report's date comes (`automatic`).
  void SendWebAnalysis(bool automatic);
  uint32_t FeatureWord() const { return fFeatures; }
  // The status page whose objects the page uses; by default the sheet's.
  void SetStatusPage(CStatusPage* page) { fStatusPage = page; }

 private:
  // The status object and name of the application's current printer.
  CPrinterStatus* CurrentStatus() const;
  const char* CurrentPrinterName() const;
  std::string SelectedPrinterName() const;
  CStatusPage* StatusPage() const;

  uint32_t fFeatures = 0;
  CStatusPage* fStatusPage = nullptr;
};

// The web analysis from the status object's records 109, 136, 138 and
// 117 and the printer's record: the form is opened in the browser; a
// record that cannot be read gives the unavailable notice over `page`.
void SendWebAnalysisOf(CPrinterStatus* status, const PrinterPortInfo* printer, HWND page);
// The date code of counter 1's value MM?DD?YY (a year of 80 or less is in
// the 2000s); empty for an empty value.
std::string CounterDateCode(std::string_view value);
// The model ("MDL") and serial number ("SN") of the device identifier;
// both left as they are when the printer does not answer.
void ReadDeviceIdModel(CPrinterStatus& status, std::string& model, std::string& serial);
// The hardware information text (at most 1024 characters): model,
// firmware revision and date code, duplex unit and second tray.
std::string HardwareInformationText(CPrinterStatus& status);
// Shows it in the services' hardware-information dialog; nothing without
// a status object.
void ShowHardwareInformation(CPrinterStatus* status, const char* printer, HWND page);
// The four printhead states: from query 103, else from the status value's
// head fields and counter 208. False when neither answers.
bool ReadPrintheadStates(CPrinterStatus& status, int32_t states[4]);
// The model name of the printer's device-information record; empty when
// the printer does not answer.
std::string DeviceInfoModel(CPrinterStatus& status);
// Help topic `topic` of the current printer's help: HTML Help where its
// model's capability word 0 has bit 0x2000 (when it fails, the browser
// check with `owner`), else WinHelp.
void OpenToolboxHelpTopic(uint32_t topic, HWND owner = nullptr);
// The capability record (item 23) of a printer's model: its 20 words;
// false without a record or when the model has none.
bool ReadModelCapabilities(const PrinterPortInfo* record, uint32_t words[20]);
