// The automatic configuration from the device: through the printing
// system's configuration servers it asks the printer which options are
// installed, stores every answer as printer data named after the device
// object, and later turns the stored answers into selections of the
// installable-option items of the device sheet. It runs at installation
// and on "Update Now".
#pragma once

#include <array>
#include <string>
#include <vector>

#include "oem/oemui/featurerules.h"

class CAutoConfig : public CFeatureRules {
 public:
  // Outcome codes, also the printer data "AQCStatus".
  enum : LONG { kNoServerFiles = 0, kNotReady = 1, kNoAnswer = 2, kAnswered = 3 };
  static constexpr int kServerFiles = 5;
  static constexpr DWORD kMissing = 6400;  // a DWORD answer the device did not give
  using ServerPaths = std::array<std::u16string, kServerFiles>;

  struct TrayRecord {
    std::u16string feature;       // the feature the option keyword names
    std::u16string trayType;      // "KVInstallableTraySize": the tray type
    std::u16string modelPattern;  // "KVInstallableTrayName": the model text
    LONG capacity = 0;
    LONG kind = -1;
    BOOL installed = FALSE;
  };

  CAutoConfig() = default;
  ~CAutoConfig() { FreeAnswerStrings(); }

  HANDLE printerHandle = nullptr;
  WCHAR printerName[256] = {};
  LONG outcome = kNoServerFiles;
  std::vector<TrayRecord> trayRecords;
  std::array<std::u16string, 6> accessoryModels;
  std::array<std::u16string, 15> inputModels;
  DWORD inputCapacities[6] = {};

  void SetPrinterName(LPCWSTR name);

  // Server registration. Paths receive the full paths in upper case.
  BOOL FindServerFiles(ServerPaths* paths) const;
  BOOL ServersRegistered() const;
  BOOL EnsureServersRegistered(const ServerPaths& paths, DWORD* registered) const;
  BOOL UnregisterServers(const ServerPaths& paths, DWORD registered) const;
  void ReleaseServerFiles(const ServerPaths& paths, DWORD registered) const;

  // 0 no probe, 1 not ready, 2 ready.
  int ProbeDevice() const;
  int ResetAnswers() const;
  BOOL QueryDevice() const;
  BOOL ModelNameAnswered() const;
  // One complete query; the outcome lands in `outcome`.
  BOOL Run(BOOL installPass);
  // "Update Now" on the device sheet (sheetParam, printerHandle and the
  // printer name set): the query and, when it succeeds, the answers
  // applied, the retention items refreshed and the media change stamped.
  BOOL Run();
  void ApplyAnswers();

  // The install-time run of a new printer, between COM start and the
  // printer's closing; the mini installer registers the servers when they
  // are not.
  BOOL OpenForInstall();
  void CloseForInstall();
  BOOL WriteAqcStatus(LONG code, HANDLE printer) const;

  void StampNotifyDateOnMediaChange(const WCHAR* before, const WCHAR* after, DWORD countBefore,
                                    DWORD countAfter) const;
  BOOL ShowCommunicationError();

  // The steps of ApplyAnswers.
  BOOL SelectOptionIndex(LPCWSTR feature, LONG index);
  void SetInstalledOption(LPCWSTR feature, BOOL present);
  void SelectOutputAccessory();
  BOOL AccessoryMatchesModels(const std::u16string& accessory) const;
  void SelectMailboxMode(int mode);
  void BuildTrayRecords();
  void SelectInstallableTrays();
  void CollectMediaNames() const;
  void FreeAnswerStrings();

 private:
  void SelectMemory();
  BOOL fComStarted = FALSE;
};

// Stores one device answer as printer data `name` by the answer's type
// byte; answers longer than 512 bytes are not stored.
void StoreDeviceAnswer(LPCWSTR name, HANDLE printer, const BYTE* data, DWORD length, BYTE type);

// The install-time step of PRINTER_EVENT_INITIALIZE for the printer: the
// configuration servers registered (by the mini installer of the driver's
// files when they are not), the device asked, "AQCStatus" written. Nothing
// when the printer cannot be opened.
void RunInstallAutoConfiguration(LPCWSTR printerName);
