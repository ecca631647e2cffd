// The toolbox's application object, as far as the usage report needs it:
// its main window, its resource module, the status object of its current
// printer, and the usage worker it starts.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "platform/win32/base/windef.h"
#include "platform/win32/window/winuser.h"
#include "toolbox/bus/busrecords.h"

struct HWND__;
using HWND = HWND__*;
struct HBITMAP__;
using HBITMAP = HBITMAP__*;

class CAboutDialog;
class CPrinterStatus;
class CStatusPage;
struct StatusPollContext;
class CSList;
class CToolboxSheet;
class CTrayIcon;
struct CommandLineOptions;
struct HMENU__;
using HMENU = HMENU__*;
struct MSG;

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
  // Makes `app` the one Instance answers and gives back the one before: a
  // second instance started in the same process is current while it runs.
  static CToolboxApp* ExchangeInstance(CToolboxApp* app);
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
  // After HTML Help failed: 1 when a browser is registered for http
  // addresses; else a message box (string 259, "Error") owned by `window`,
  // and 0.
  static int CheckBrowser(HWND window);

  // Opens the web form of a usage job (1 to 3) once its document is
  // written; runs on the worker's thread.
  virtual void OpenUsageJobForm(uint32_t job);

  // --- The program's life (toolboxmain.cpp) ---
  // Takes the start's instance, options and show command.
  void Start(HINSTANCE instance, const CommandLineOptions& options, int show);
  // Registers the main window's class, lists the printers, makes the main
  // window (whose WM_CREATE builds the sheet) and the tray icon: 1, or 0
  // when the program cannot run.
  virtual int InitInstance();
  // The main window's WM_CREATE: 0, or -1 to refuse the window.
  int OnCreate(HWND window);
  // Ends a running service as the user's Cancel would and waits for it,
  // then saves the settings.
  void ExitInstance();
  // Rebuilds the printer list and the status objects (under the
  // application semaphore, taken by the caller).
  void RefreshPrinters();
  // Starts the bus and connects the status objects (polling thread).
  void StartStatus();
  void EnablePrinterSelection(bool enable);
  // The printer list now differs from the installed printers.
  bool PrinterListChanged();
  const CommandLineOptions& Options() const;
  CToolboxSheet* GetSheet() const { return fSheet.get(); }
  CTrayIcon* GetTrayIcon() const { return fTray.get(); }
  HANDLE GetSemaphore() const { return fSemaphore; }
  bool IsClosing() const;
  bool IsStatusStarted() const;
  void SetStatusStarted(bool started);
  bool IsBusStarted() const { return fBusStarted != 0; }
  bool IsReconnectAsked() const;
  void ClearReconnect();
  bool IsKeepAlive() const;
  // The service runner of the services page: its thread and the dialog it
  // shows (null while none is open).
  void SetServiceRun(std::thread thread);
  void SetServiceDialog(HWND dialog) { fServiceDialog.store(dialog); }
  // Set while the services page's service thread runs.
  std::atomic<bool>& ServiceRunning() { return fServiceRunning; }

  // --- The main window (mainwindow.cpp) ---
  static LRESULT MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void OnClose();
  void OnCommand(UINT id);
  void OnTrayNotify(LPARAM mouse);
  void OpenToolbox();
  void OnSettingChange(const char* section);
  LRESULT OnCopyDataMessage(LPARAM data);
  void OnTrainingCard(WPARAM action);
  void OnPrinterHandOver(ATOM portAtom, ATOM printerAtom);
  void OnHelpContext(uint32_t topic);
  void ShowUsageDisclaimer(bool forced);
  void SetUsageReporting(uint32_t kind);
  void ShowSuppliesHelp();
  void InstallHelpIdMenu();
  // Routing of the loop: 1 when the message was handled.
  int PreTranslateMessage(MSG* message);
  HMENU GetTrayMenu() const { return fTrayMenu; }

  // --- Calls into the status objects, the polling thread and the dialogs
  // of the pages (toolboxstatus.cpp holds their least bodies) ---
  // The installed printers of supported models, appended to the list.
  virtual int EnumeratePrinters(CSList& list);
  virtual void BuildStatusObjects();
  virtual void RemoveStatusObjects();
  virtual void ConnectStatusObjects();
  virtual void StartStatusPolling();
  // Stops the polling thread and waits for it to end.
  virtual void StopStatusPolling();
  virtual bool OfferToTrapDialogs(MSG* message);
  // The status objects with their printer records, for WM_COPYDATA.
  virtual std::vector<std::pair<const PrinterPortInfo*, CPrinterStatus*>> StatusObjects();
  virtual bool CurrentShowsEvent();
  virtual void ReshowCurrentAlert();
  virtual void AnswerCurrentEvent();
  virtual bool CurrentNeedsReconnect();
  virtual void ShowDateCodes();
  virtual void ShowAbout(HWND owner);
  virtual void ShowRetailerLinks();
  // The sheet's status page; null when the sheet shows none.
  CStatusPage* GetStatusPage() const;
  // What the polling thread shares with the application; null before
  // polling starts and after it stops.
  // While the polling runs; null before it starts and after it stops.
  StatusPollContext* GetPollContext() const { return fPolling ? fPoll.get() : nullptr; }
  // False for a host that runs each pass itself (StatusPollPass on the
  // context) rather than on the polling thread.
  virtual bool PollsOnItsOwnThread() const { return true; }

 private:
  HWND fMainWindow = nullptr;
  HINSTANCE fResourceModule = nullptr;
  CPrinterStatus* fCurrentStatus = nullptr;  // owned by the status page
  HWND fSheetWindow = nullptr;
  CSList* fPrinterList = nullptr;
  int fCurrentPrinter = 0;
  HBITMAP fPrinterPicture = nullptr;
  HBITMAP fBanner = nullptr;
  HBITMAP fSecondBitmap = nullptr;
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

  std::unique_ptr<CommandLineOptions> fOptions;
  HINSTANCE fInstance = nullptr;
  int fShow = 0;
  std::unique_ptr<CToolboxSheet> fSheet;
  std::unique_ptr<CTrayIcon> fTray;
  std::unique_ptr<CAboutDialog> fAbout;  // made on first use
  HMENU fTrayMenu = nullptr;
  HANDLE fSemaphore = nullptr;
  int fBusStarted = 0;
  bool fOwnsPrinterList = false;
  std::thread fServiceThread;
  // The flags the application shares with the polling thread (closing,
  // devices changed, reconnect, status started, keep-alive), for the
  // application's whole life; whether the polling runs; and its thread.
  std::unique_ptr<StatusPollContext> fPoll;
  bool fPolling = false;
  std::thread fPollThread;
  std::atomic<HWND> fServiceDialog{nullptr};
  std::atomic<bool> fServiceRunning{false};
  uint32_t fCapability[20] = {};
  void DestroyPrinterList();
};

// The program's entry: the command-line tail and show command; the exit
// code (1 after a fault that ended the program). A host may hand in the
// maker of the application object.
using ToolboxAppMaker = std::unique_ptr<CToolboxApp> (*)();
int ToolboxWinMain(HINSTANCE instance, const char* commandLine, int show,
                   ToolboxAppMaker make = nullptr);

// The marker window's class and the main window's class and title.
inline constexpr char kMarkerClass[] = "kvtoolbox_RunningWindow_WndClass";
inline constexpr char kMainClass[] = "kvtoolbox_WndClass";
inline constexpr char kMainTitle[] = "kvtoolbox";
