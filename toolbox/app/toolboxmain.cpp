// The program's entry and life: the single-instance rule, the application
// object's start, its message loop and its orderly end.
#include "toolbox/app/toolboxmain.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <thread>

#include "platform/outside/kvcommon.h"
#include "platform/win32/base/kernel.h"
#include "platform/win32/base/module.h"
#include "platform/win32/base/processa.h"
#include "platform/win32/base/sysinfo.h"
#include "platform/win32/gdi/screendraw.h"
#include "platform/win32/resource/findresource.h"
#include "platform/win32/resource/loadstring.h"
#include "platform/win32/thread/synchansi.h"
#include "platform/win32/window/menus.h"
#include "platform/win32/window/propsheeta.h"
#include "platform/win32/window/shellapi.h"
#include "toolbox/app/commandline.h"
#include "toolbox/app/printerstatus.h"
#include "toolbox/app/statuspoll.h"
#include "toolbox/app/toolboxapp.h"
#include "toolbox/app/toolboxpage.h"
#include "toolbox/app/toolboxsheet.h"
#include "toolbox/app/trayicon.h"
#include "toolbox/app/webforms.h"
#include "toolbox/bus/bus.h"
#include "toolbox/services/captable.h"

namespace {

constexpr WORD kProgramIcon = 2646;
constexpr UINT kAcceleratorTable = 1718;
constexpr UINT kNoPrinterText = 1806;
constexpr UINT kNoPrinterCaption = 1809;
// An index into the twenty words of the capability record; the word there is the id of the
// printer's picture in the services module.
constexpr UINT kPrinterPictureWord = 17;
constexpr UINT kRestoreText = 2846;
constexpr UINT kMinimizeText = 2845;
constexpr UINT kAboutText = 2844;
constexpr UINT kBitmapBanner = 2740;
constexpr UINT kBitmapSecond = 2736;
constexpr DWORD kMinimizeBox = 0x00020000u;  // WS_MINIMIZEBOX
// Milliseconds, which ExitInstance divides into 100 rounds of 100 each.
constexpr DWORD kServiceWait = 10000;

constexpr int kClassIcon = -14;  // GCLP_HICON

// Stays null in a start that found another's marker, so DestroyMarker can't destroy a window that
// this process didn't make.
HWND gMarker = nullptr;

HBITMAP LoadBitmapById(HINSTANCE module, uint32_t id) {
  if (!module || !id) return nullptr;
  // Resource ids have 16 bits. The mask keeps a larger word from being taken for a pointer to a
  // name: 0x10ABC is looked up as 0x0ABC.
  return LoadBitmapW(module, reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(id & 0xFFFF)));
}

// The full status system (bus and remote status) serves shared printers and
// status objects on network or shared ports.
bool UsesFullStatusSystem(
    CSList* printers,
    const std::vector<std::pair<const PrinterPortInfo*, CPrinterStatus*>>& statuses) {
  // Either source is enough: one shared printer in the list, or one status object that calls its
  // port network or shared. A null list, record or status object is passed over.
  if (printers) {
    CSListIterator it(*printers);
    for (it.Head(); it.IsValid(); it.GetNext())
      if (const auto* r = static_cast<const PrinterPortInfo*>(printers->Peek(it)); r && r->fShared)
        return true;
  }
  for (const auto& [record, status] : statuses)
    if (status && status->IsNetworkOrShared()) return true;
  return false;
}

HWND FindMarker() { return FindWindowA(kMarkerClass, nullptr); }

// True when this start made the marker (a second instance's start finds
// the first's and leaves it to the first).
bool MakeMarker(HINSTANCE instance) {
  if (FindMarker()) return false;
  WNDCLASSA marker{};
  marker.style = 0x0003;  // CS_VREDRAW | CS_HREDRAW
  marker.lpfnWndProc = DefWindowProcA;
  marker.hInstance = instance;
  marker.lpszClassName = kMarkerClass;
  // The result isn't needed: a class that is already registered serves as well, and a real failure
  // shows as a null window below.
  RegisterClassA(&marker);
  gMarker = CreateWindowExA(0, kMarkerClass, "", WS_CAPTION | WS_SYSMENU | kMinimizeBox, 0, 0, 0, 0,
                            nullptr, 0, instance, nullptr);
  return gMarker != nullptr;
}

void DestroyMarker() {
  if (gMarker && IsWindow(gMarker)) DestroyWindow(gMarker);
  gMarker = nullptr;
  // A class can't be unregistered while a window of it exists, so this follows the destruction of
  // the window.
  UnregisterClassA(kMarkerClass, nullptr);
}

// The system language's low byte: Arabic (1) and Hebrew (13) read right to
// left, except on the systems of version 4.0 and 3.51.
bool SystemReadsRightToLeft() {
  // The low byte of the locale id carries the primary language: 0x0401 gives 1 and 0x040D gives
  // 13, whatever the country.
  const BYTE language = static_cast<BYTE>(GetSystemDefaultLCID() & 0xFF);
  const DWORD version = GetVersion();
  // GetVersion puts the major number in the lowest byte and the minor in the next: version 3.51
  // has the low word 0x3303, which gives 3 and 51.
  const BYTE major = static_cast<BYTE>(version & 0xFF);
  const BYTE minor = static_cast<BYTE>((version >> 8) & 0xFF);
  const bool oldSystem = (major == 4 && minor == 0) || (major == 3 && minor == 51);
  return (language == 1 || language == 13) && !oldSystem;
}

int RunLoop(CToolboxApp& app) {
  CToolboxSheet* sheet = app.GetSheet();
  HACCEL accelerators =
      sheet ? LoadAcceleratorsA(sheet->GetResourceModule(), MAKEINTRESOURCEA(kAcceleratorTable))
            : nullptr;
  MSG message{};
  // Ends on 0, the quit message, and also on -1, an error; a plain test for non-zero would go on
  // with a message that was never filled.
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    if (accelerators && TranslateAcceleratorA(message.hwnd, accelerators, &message)) {
      // Whichever key of the table matched, the date codes are shown and the message goes no
      // further.
      app.ShowDateCodes();
      continue;
    }
    // True means that the application has dealt with the message, so it must not be dispatched
    // again.
    if (app.PreTranslateMessage(&message)) continue;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  DestroyAcceleratorTable(accelerators);
  return 0;
}

void LogFault(const char* what) {
  std::fprintf(stderr, "kvtoolbox: stopped by a fault: %s; the settings were saved\n", what);
}

}  // namespace

SE_Exception::SE_Exception(unsigned code) : fCode(code) {
  // Eight digits with leading zeros, so code 0x94 reads 0x00000094.
  std::snprintf(fText, sizeof fText, "structured exception 0x%08X", code);
}

void TranslateStructuredException(unsigned code) {
  // Any other code returns to the caller without a throw.
  if (code == kAccessViolation || code == kIntegerDivideByZero) throw SE_Exception(code);
}

// Runs before InitInstance, which needs the instance handle and the options. The options are
// copied, so the caller's need not outlive the call.
void CToolboxApp::Start(HINSTANCE instance, const CommandLineOptions& options, int show) {
  fInstance = instance;
  fShow = show;
  fOptions = std::make_unique<CommandLineOptions>(options);
  fPoll->fKeepAlive = options.fKeepAlive;
  fRightToLeft = SystemReadsRightToLeft();
  // One unit, free at the start: one holder at a time. A second call to Start keeps the existing
  // semaphore.
  if (!fSemaphore) fSemaphore = CreateSemaphoreA(nullptr, 1, 1, nullptr);
  LoadSettings();
}

const CommandLineOptions& CToolboxApp::Options() const {
  // Static, so that the returned reference stays valid; before Start callers get default options
  // instead of a null pointer.
  static const CommandLineOptions kNone;
  return fOptions ? *fOptions : kNone;
}

// These flags are kept in the poll context, through which the application and the status polling
// see the same values.
bool CToolboxApp::IsKeepAlive() const { return fPoll->fKeepAlive; }
bool CToolboxApp::IsClosing() const { return fPoll->fClosing; }
bool CToolboxApp::IsStatusStarted() const { return fPoll->fStatusStarted; }
void CToolboxApp::SetStatusStarted(bool started) { fPoll->fStatusStarted = started; }
bool CToolboxApp::IsReconnectAsked() const { return fPoll->fReconnect; }
void CToolboxApp::ClearReconnect() { fPoll->fReconnect = false; }

// The order matters: the printer list and the current printer are ready before the window is made,
// because OnCreate builds the sheet from them while CreateWindowExA is still running. Returns 1 to
// go on to the message loop, and 0 to end the program.
int CToolboxApp::InitInstance() {
  WNDCLASSA main{};
  main.style = 0x0003;
  main.lpfnWndProc = &CToolboxApp::MainWndProc;
  main.hInstance = fInstance;
  main.hIcon = LoadIconA(fInstance, MAKEINTRESOURCEA(kProgramIcon));
  main.lpszMenuName = "";
  main.lpszClassName = kMainClass;
  // A class that already exists is accepted, as when a second application runs inside the same
  // process.
  if (!RegisterClassA(&main) && GetLastError() != 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    return 0;

  DestroyPrinterList();
  fPrinterList = new CSList;
  fOwnsPrinterList = true;
  if (EnumeratePrinters(*fPrinterList) <= 0) {
    char path[260];
    char text[256] = {};
    char caption[256] = {};
    HMODULE module = nullptr;
    // The sheet, which otherwise supplies the resource module, doesn't exist yet, so the module is
    // loaded just for this message and freed after it.
    if (GetResourceModulePath(path, sizeof path) > 0) module = LoadLibraryExA(path, nullptr, 0);
    LoadStringA(module, kNoPrinterText, text, sizeof text);
    LoadStringA(module, kNoPrinterCaption, caption, sizeof caption);
    MessageBoxA(nullptr, text, caption, MB_ICONERROR);
    if (module) FreeLibrary(module);
    return 0;
  }
  // Sized by the number of printers, so it follows the enumeration here as it does in
  // RefreshPrinters.
  ResetTrapTable(fPrinterList->Count());
  LoadCurrentPrinter(Options());

  HWND window = CreateWindowExA(0, kMainClass, kMainTitle, WS_CAPTION | WS_SYSMENU | kMinimizeBox,
                                fX, fY, 0, 0, nullptr, 0, fInstance, nullptr);
  // A window whose WM_CREATE is answered with -1 is destroyed and comes back as null, so a sheet
  // that couldn't be shown can end the start here.
  if (!window) return 0;
  fMainWindow = window;
  // This window stays hidden and receives messages; what the user sees is the sheet.
  ShowWindow(window, SW_HIDE);

  CSListIterator first(*fPrinterList);
  first.Head();
  const auto* record = static_cast<const PrinterPortInfo*>(fPrinterList->Peek(first));
  GetCapabilityRecord(record ? record->fRealName : nullptr, fCapability);
  fTray = std::make_unique<CTrayIcon>();
  fTray->Init(fInstance);
  fTray->SetCallback(window, kMsgTrayIcon);
  char title[256] = {};
  if (fSheet && fSheet->GetWindow()) GetWindowTextA(fSheet->GetWindow(), title, sizeof title);
  fTray->SetTip(title);
  // The low 16 bits of capability word 12 are the icon's id in the sheet's resource module.
  fTray->SetIcon(LoadIconA(fSheet ? fSheet->GetResourceModule() : nullptr,
                           MAKEINTRESOURCEA(static_cast<WORD>(fCapability[12] & 0xFFFF))));
  // The polling started in the window's WM_CREATE, before the icon was
  // made: the status objects step it from now on.
  if (fPolling) CPrinterStatus::SetTrayIcon(fTray.get());
  return 1;
}

int CToolboxApp::OnCreate(HWND window) {
  // Set here already, because CreateWindowExA hasn't returned the handle to InitInstance yet and
  // the steps below may ask for it.
  fMainWindow = window;
  char resources[260] = {};
  char services[260] = {};
  HINSTANCE resourceModule = nullptr;
  HMODULE servicesModule = nullptr;
  if (GetResourceModulePath(resources, sizeof resources) > 0)
    resourceModule = LoadLibraryExA(resources, nullptr, 0);
  if (GetServicesModulePath(services, sizeof services) > 0)
    servicesModule = LoadLibraryExA(services, nullptr, 0);
  fSheet = std::make_unique<CToolboxSheet>(resourceModule, servicesModule);
  fResourceModule = resourceModule;

  // Without a list the record stays null, and GetCapabilityRecord then gives twenty zeros, which
  // means no printer picture.
  const PrinterPortInfo* record = nullptr;
  if (fPrinterList) {
    CSListIterator first(*fPrinterList);
    first.Head();
    record = static_cast<const PrinterPortInfo*>(fPrinterList->Peek(first));
  }
  GetCapabilityRecord(record ? record->fRealName : nullptr, fCapability);
  // A picture that is already set is kept; the same holds for the two bitmaps below.
  if (!fPrinterPicture && servicesModule)
    fPrinterPicture = LoadBitmapById(servicesModule, fCapability[kPrinterPictureWord]);
  if (!fBanner) fBanner = LoadBitmapById(resourceModule, kBitmapBanner);
  if (!fSecondBitmap) fSecondBitmap = LoadBitmapById(resourceModule, kBitmapSecond);

  HWND sheet = fSheet->Show(fCapability);

  if (!sheet) {
    PostMessageA(window, WM_CLOSE, 0, 0);
    return -1;
  }
  fSheetWindow = sheet;
  // The icon goes to the sheet's window class, not to this one window.
  SetClassLongPtrW(
      sheet, kClassIcon,
      reinterpret_cast<LONG_PTR>(LoadIconA(fInstance, MAKEINTRESOURCEA(kProgramIcon))));
  HMENU system = GetSystemMenu(sheet, FALSE);
  char text[256];
  auto load = [&](UINT id) {
    // Emptied first, so a missing string gives an empty entry and not the text loaded before. One
    // buffer can serve all the entries because the menu copies each text.
    text[0] = 0;
    LoadStringA(resourceModule, id, text, sizeof text);
    return text;
  };
  InsertMenuA(system, 0, MF_BYPOSITION | MF_STRING, SC_RESTORE, load(kRestoreText));
  // Position 2 counts the entry just inserted: a menu of Move and Close becomes Restore, Move,
  // Minimize, Close.
  InsertMenuA(system, 2, MF_BYPOSITION | MF_STRING, SC_MINIMIZE, load(kMinimizeText));
  AppendMenuA(system, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(system, MF_STRING, kAboutCommand, load(kAboutText));
  InstallHelpIdMenu();
  if (Options().fHidden) ShowWindow(sheet, SW_HIDE);
  // Comes last, when the sheet and its menu are complete, since polling may reach them from its
  // own thread.
  if (!Options().fNoStatus) StartStatusPolling();
  return 0;
}

void CToolboxApp::SetServiceRun(std::thread thread) {
  // Assigning to a std::thread that is still joinable ends the program, so the earlier service is
  // waited for first. The caller blocks until it has finished.
  if (fServiceThread.joinable()) fServiceThread.join();
  fServiceThread = std::move(thread);
}

void CToolboxApp::ExitInstance() {
  // A running service is ended as the user would end it, by its dialog's
  // Cancel, and then waited for: a thread stopped mid-service could leave
  // the printer in the middle of a job.
  if (fServiceThread.joinable()) {
    // A service that has ended (no longer running, its dialog gone) is
    // joined at once.
    for (int round = 0; round < 100 && (fServiceRunning.load() || fServiceDialog.load()); ++round) {
      // Read once into a local: the field is atomic and may change between the test and the post.
      if (HWND dialog = fServiceDialog.load(); dialog && IsWindow(dialog))
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
      // Real time: the service's end is a thread's, which no test clock
      // moves (a wait on a held clock would never return).
      std::this_thread::sleep_for(std::chrono::milliseconds(kServiceWait / 100));
      // With no dialog there is nothing left to cancel.
      if (!fServiceDialog.load()) break;
    }
    // This wait has no limit: the rounds above bound only how long Cancel is repeated, about ten
    // seconds in all.
    fServiceThread.join();
  }
  SaveSettings();
  // The pages the forms left for the browser hold the printer's details.
  DeleteTemporaryPages();
}

void CToolboxApp::EnablePrinterSelection(bool enable) {
  if (!fSheet) return;
  for (int page = 0; page < 3; ++page)
    if (CToolboxPage* p = fSheet->GetPage(page))
      if (HWND window = p->GetWindow(); window && IsWindow(window))
        EnableWindow(GetDlgItem(window, kPrinterCombo), enable);
}

void CToolboxApp::DestroyPrinterList() {
  // A list that the application was merely given is left to its owner.
  if (!fOwnsPrinterList || !fPrinterList) return;
  if (Bus* bus = Bus::Instance()) {
    CSListIterator it(*fPrinterList);
    // The bus takes back the records; the list object itself is deleted below.
    bus->DestroyPrinterPortList(fPrinterList, &it);
  }
  delete fPrinterList;
  fPrinterList = nullptr;
  fOwnsPrinterList = false;
}

// Compares the stored list with a fresh enumeration, position by position, so the same printers in
// another order also count as a change. The stored list is left as it is.
bool CToolboxApp::PrinterListChanged() {
  CSList fresh;
  EnumeratePrinters(fresh);
  // With equal counts guaranteed here, the pairwise walk below reaches the end of both lists
  // together.
  bool changed = !fPrinterList || fresh.Count() != fPrinterList->Count();
  if (!changed) {
    CSListIterator a(*fPrinterList);
    CSListIterator b(fresh);
    for (a.Head(), b.Head(); a.IsValid() && b.IsValid() && !changed; a.GetNext(), b.GetNext()) {
      const auto* x = static_cast<const PrinterPortInfo*>(fPrinterList->Peek(a));
      const auto* y = static_cast<const PrinterPortInfo*>(fresh.Peek(b));
      changed = !x || !y || std::strcmp(x->fPrinterName, y->fPrinterName) != 0 ||
                std::strcmp(x->fPortName, y->fPortName) != 0 ||
                std::strcmp(x->fRealName, y->fRealName) != 0 || x->fShared != y->fShared;
    }
  }
  if (Bus* bus = Bus::Instance()) {
    CSListIterator it(fresh);
    // The fresh records are given back before the list, a local, goes out of scope.
    bus->DestroyPrinterPortList(&fresh, &it);
  }
  return changed;
}

// Takes everything down from the users to the data and builds it up the other way: status objects,
// bus, list, then list, trap table, status objects. Status objects are paired with records of the
// list, so they must be gone before the records are.
void CToolboxApp::RefreshPrinters() {
  // Does nothing until all three pages exist, since each has a combo box to refill.
  if (!fSheet || !fSheet->GetPage(0) || !fSheet->GetPage(1) || !fSheet->GetPage(2)) return;
  EnablePrinterSelection(false);
  RemoveStatusObjects();
  if (fBusStarted) {
    if (Bus* bus = Bus::Instance()) bus->StopStatusSystem();
    fBusStarted = 0;
  }
  DestroyPrinterList();
  fPrinterList = new CSList;
  fOwnsPrinterList = true;
  if (EnumeratePrinters(*fPrinterList) <= 0) {
    // With no printer left the program closes. The flag is set before the message is posted, so
    // that polling can already see it, and the combo boxes stay disabled.
    fPoll->fClosing = true;
    PostMessageA(fMainWindow, WM_CLOSE, 0, 0);
    return;
  }
  // A shorter list can leave the index past its end: index 2 in a list of two printers falls back
  // to the first.
  if (fCurrentPrinter >= static_cast<int>(fPrinterList->Count())) fCurrentPrinter = 0;
  ResetTrapTable(fPrinterList->Count());
  BuildStatusObjects();
  for (int page = 0; page < 3; ++page)
    if (CToolboxPage* p = fSheet->GetPage(page))
      p->RefillPrinterCombo(fPrinterList, fCurrentPrinter);
  EnablePrinterSelection(true);
  // The polling thread starts status again on the new objects.
  fPoll->fStatusStarted = false;
}

void CToolboxApp::StartStatus() {
  if (fEnableBidi && !fBusStarted) {
    if (Bus* bus = Bus::Instance()) {
      // The kBusManagerOnly bit in capability word 0 rules out the full system, whatever the ports
      // are.
      bool full = !(fCapability[0] & kBusManagerOnly) &&
                  UsesFullStatusSystem(fPrinterList, StatusObjects());
      // Keeps the result of the start: after a 0 the next call tries again, and after any other
      // value the bus isn't started twice.
      fBusStarted = full ? bus->StartStatusSystem() : bus->StartBusMan();
    }
  }
  // The user can't change the printer while the status objects are being connected.
  EnablePrinterSelection(false);
  ConnectStatusObjects();
  // Set even when two-way communication is off or there is no bus, so it says that this step was
  // done, not that the bus runs.
  fPoll->fStatusStarted = true;
  EnablePrinterSelection(true);
}

int ToolboxWinMain(HINSTANCE instance, const char* commandLine, int show, ToolboxAppMaker make) {
  CommandLineOptions options;
  options.Parse(commandLine);

  if (FindMarker() && !options.fNewInstance) {
    // The options go to the running instance, which acts on them in place of this start.
    if (HWND running = FindWindowA(kMainClass, kMainTitle)) PostToRunningInstance(running, options);
    return 0;
  }
  // False in a second instance, which must then leave the marker for the first to remove.
  const bool ownsMarker = MakeMarker(instance);
  // Reached when there is no instance to pass the request to, or a new one was asked for; there is
  // nothing to start, so only an own marker is removed.
  if (options.fKill) {
    if (ownsMarker) DestroyMarker();
    return 0;
  }

  int exitCode = 0;
  // A second instance started in this process (C) is the one its windows
  // and status objects reach while it runs; the first is again after it.
  CToolboxApp* const outer = CToolboxApp::Instance();
  std::unique_ptr<CToolboxApp> app = make ? make() : std::make_unique<CToolboxApp>();
  // The constructor registers itself only when no instance is current, so inside a running
  // application the new one has to be put in place here.
  CToolboxApp::ExchangeInstance(app.get());
  auto end = [&] {
    // Destroyed while it is still the current instance, because windows and threads that end with
    // it may ask for it. The outer instance returns after that, and the marker goes last, so other
    // starts find it until everything is gone.
    app.reset();
    CToolboxApp::ExchangeInstance(outer);
    if (ownsMarker) DestroyMarker();
  };
  try {
    app->Start(instance, options, show);
    if (!app->InitInstance()) {
      // A failed start takes the same way out, which saves the settings; the exit code is still 0.
      app->ExitInstance();
      end();
      return 0;
    }
    HWND main = app->GetMainWindow();
    // Posted, not sent, so these messages wait in the queue until RunLoop takes them. A usage
    // request keeps the window from being brought to the front and comes before a help request.
    if (!options.fUsage && !options.fHidden) PostMessageA(main, kMsgBringToFront, 0, 0);
    if (options.fUsage)
      PostMessageA(main, kMsgUsage, 0, static_cast<LPARAM>(options.fUsageNumber));
    else if (options.fHelp)
      PostMessageA(main, kMsgHelpContext, 0, static_cast<LPARAM>(options.fHelpContext));
    RunLoop(*app);
    app->ExitInstance();
  } catch (const std::exception& fault) {
    // A fault ends the program, but not before its settings are kept.
    LogFault(fault.what());
    // ExitInstance isn't run on this path; a service thread that is still running is joined by the
    // destructor, which end calls.
    app->SaveSettings();
    exitCode = 1;
  }
  end();
  return exitCode;
}
