// The toolbox's application object, as far as the usage report needs it:
// its main window, its resource module, the status object of its current
// printer, and the usage worker it starts.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win32/base/windef.h"
#include "toolbox/bus/busrecords.h"

struct HWND__;
using HWND = HWND__*;
struct HBITMAP__;
using HBITMAP = HBITMAP__*;

class CPrinterStatus;
class CSList;
struct CommandLineOptions;

// The final action of a usage report.
enum UsageJob : uint32_t {
  kUsageJobReport = 1,       // the usage report form
  kUsageJobSupport = 2,      // the support form
  kUsageJobSupplyOrder = 3,  // the supplies order form
  kUsageJobAgent = 4,        // message 251 to the usage agent's window
};

class CToolboxApp {
 public:
  // The first application object made becomes the one Instance answers,
  // until it is destroyed.
  CToolboxApp();
  virtual ~CToolboxApp();
  static CToolboxApp* Instance();
  CToolboxApp(const CToolboxApp&) = delete;
  CToolboxApp& operator=(const CToolboxApp&) = delete;

  // Starts a usage worker for the job: 1 when one was started, 0 when one
  // already runs (that run keeps its own job).
  int StartUsageWorker(uint32_t job);

  // Two-letter language and country codes (each buffer 3 bytes) by string
  // 1592 of the resource module; a listed first letter none of whose tests
  // match writes nothing.
  void GetLanguageAndCountry(char* language, char* country);

  HWND GetMainWindow() const { return fMainWindow; }
  void SetMainWindow(HWND window) { fMainWindow = window; }
  HINSTANCE GetResourceModule() const { return fResourceModule; }
  void SetResourceModule(HINSTANCE module) { fResourceModule = module; }

  // The status object of the current printer; null when there is none.
  CPrinterStatus* CurrentStatus() const { return fCurrentStatus; }
  void SetCurrentStatus(CPrinterStatus* status) { fCurrentStatus = status; }

  // The sheet window, the printer list (PrinterPortInfo records, not owned
  // here) and the index of the current printer in it.
  HWND GetSheetWindow() const { return fSheetWindow; }
  void SetSheetWindow(HWND window) { fSheetWindow = window; }
  CSList* GetPrinterList() const { return fPrinterList; }
  void SetPrinterList(CSList* list) { fPrinterList = list; }
  int GetCurrentPrinterIndex() const { return fCurrentPrinter; }
  void SetCurrentPrinterIndex(int index) { fCurrentPrinter = index; }
  // The printer picture and the banner the pages draw; null when missing.
  HBITMAP GetPrinterPicture() const { return fPrinterPicture; }
  void SetPrinterPicture(HBITMAP bitmap) { fPrinterPicture = bitmap; }
  HBITMAP GetBanner() const { return fBanner; }
  void SetBanner(HBITMAP bitmap) { fBanner = bitmap; }
  // The system's language reads right to left (Arabic, Hebrew).
  bool IsRightToLeft() const { return fRightToLeft; }
  void SetRightToLeft(bool rightToLeft) { fRightToLeft = rightToLeft; }
  // Set by a page that lists a printer on a port other than a local one.
  bool IsPrinterListed() const { return fPrinterListed; }
  void SetPrinterListed(bool listed) { fPrinterListed = listed; }
  // The toolbox's WinHelp file, without a secondary window's suffix.
  const char* GetHelpFilePath() const { return fHelpFile; }
  void SetHelpFilePath(const char* path);
  // The port's kind: the bus's when the bus exists, else judged by the
  // port's name.
  virtual EnumPortType GetPrinterPortType(const char* printer, const char* port);
  // The model's capability record (20 words) from the services library;
  // 0, with the words zeroed, when the model has none.
  virtual int GetCapabilityRecord(const char* realName, uint32_t words[20]);

  // Settings of the per-user store; defaults are used, and nothing is
  // stored, when the store cannot be opened.
  // "Time Out", "Enable Bi-di" and "Auto Usagetrail", each stored with its
  // default when absent.
  void LoadSettings();
  // "x" and "y", and the current printer: the one the command line names,
  // or with no such switch the stored "Current Printer"; the first when
  // the list has no printer of that name.
  void LoadCurrentPrinter(const CommandLineOptions& options);
  // "Current Printer", and the sheet's position unless it is minimized.
  void SaveSettings();
  uint32_t GetTimeOut() const { return fTimeOut; }
  uint16_t GetEnableBidi() const { return fEnableBidi; }
  const char* GetNextUsageDate() const { return fNextUsageDate; }
  int GetPositionX() const { return fX; }
  int GetPositionY() const { return fY; }

  // The trap table: one (ticket, result) pair a printer. Set overwrites the
  // ticket's entry, else fills the first empty one, else does nothing; Get
  // answers the last entry's result for the ticket, 0 for none.
  void ResetTrapTable(size_t entries);
  void SetTrapState(uint32_t ticket, int result);
  int GetTrapState(uint32_t ticket) const;

  // Files beside the program (GetModuleFileNameA's path): each answers the
  // path's length, 0 or less on failure; the text is cut to `size`.
  // The help file: the last three characters become "hlp", and with
  // `secondary` ">second" (the secondary window) follows.
  static int GetHelpFilePath(char* out, size_t size, bool secondary);
  static int GetHtmlHelpFilePath(char* out, size_t size);
  // The three characters before the extension's dot become "UGT", the
  // extension "hlp"; 0 for a path without an extension.
  static int GetUsageHelpFilePath(char* out, size_t size);
  static int GetResourceModulePath(char* out, size_t size);
  static int GetServicesModulePath(char* out, size_t size);

  // Opens the web form of a usage job (1 to 3) once its document is
  // written; runs on the worker's thread.
  virtual void OpenUsageJobForm(uint32_t job);

 private:
  HWND fMainWindow = nullptr;
  HINSTANCE fResourceModule = nullptr;
  CPrinterStatus* fCurrentStatus = nullptr;  // owned by the status page
  HWND fSheetWindow = nullptr;
  CSList* fPrinterList = nullptr;
  int fCurrentPrinter = 0;
  HBITMAP fPrinterPicture = nullptr;
  HBITMAP fBanner = nullptr;
  bool fRightToLeft = false;
  bool fPrinterListed = false;
  char fHelpFile[260] = {};
  uint32_t fTimeOut = 60000;
  uint16_t fEnableBidi = 1;
  char fNextUsageDate[10] = {};
  int fX = 100;
  int fY = 100;
  struct TrapEntry {
    uint32_t fTicket;
    int fResult;
  };
  std::vector<TrapEntry> fTraps;
};
