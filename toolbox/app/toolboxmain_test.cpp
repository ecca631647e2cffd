// The program's life and its main window, run headless: each test's script
// plays whatever the program would wait for.
#include "toolbox/app/toolboxmain.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/outside/kvcommon.h"
#include "platform/win32/ansi/ansiapi.h"
#include "platform/win32/ansi/ansicodec.h"
#include "platform/win32/base/fileapi.h"
#include "platform/win32/base/kernel.h"
#include "platform/win32/base/module.h"
#include "platform/win32/base/processa.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/registry.h"
#include "platform/win32/resource/resource.h"
#include "platform/win32/window/atoms.h"
#include "platform/win32/window/menus.h"
#include "platform/win32/window/propsheeta.h"
#include "platform/win32/window/shellapi.h"
#include "testing/dialogtemplate.h"
#include "testing/testmachine.h"
#include "toolbox/app/commandline.h"
#include "toolbox/app/externalmessages.h"
#include "toolbox/app/printerstatus.h"
#include "toolbox/app/statuspage.h"
#include "toolbox/app/toolboxapp.h"
#include "toolbox/app/toolboxpage.h"
#include "toolbox/app/toolboxsheet.h"
#include "toolbox/app/trayicon.h"
#include "toolbox/bus/busrecords.h"

namespace {

// Runs the toolbox program headless on a simulated machine and checks what it leaves behind:
// windows, tray icons, posted messages, registry values and stored settings. TestApp replaces the
// printer enumeration, the capability record and the event query, taking its printers and event
// flag from two globals that the base fixture resets for each test. ToolboxLife tests pass through
// ToolboxWinMain, and their scripted steps run on the program's own thread whenever it waits for a
// message. MainWindow tests start a TestApp without the loop and send messages straight to its
// main window, so anything posted stays queued until the test takes it. DebugMenu prepares a help
// file before that same start.
struct Printer {
  const char* fName;
  const char* fPort;
};
// Read afresh at each enumeration, so a test can change the printers between two runs or while the
// program is up. Order matters: the tests' printer indexes count from the front of this vector.
std::vector<Printer> gPrinters;
bool gShowsEvent = false;

class TestApp : public CToolboxApp {
 public:
  // Appends one record a printer and returns the list's count. With gPrinters empty it returns 0,
  // the case that makes the program report that no printer is installed.
  int EnumeratePrinters(CSList& list) override {
    CSListIterator it(list);
    for (const Printer& p : gPrinters) {
      // The braces zero the whole record. The copies below stop one byte short of each array, so
      // the last byte stays zero and ends even a name that was cut.
      auto* r = new PrinterPortInfo{};
      r->fOpenGuard = kPortInfoOpenGuard;
      r->fCloseGuard = kPortInfoCloseGuard;
      std::strncpy(r->fPrinterName, p.fName, sizeof r->fPrinterName - 1);
      std::strncpy(r->fRealName, "KV Corvid 4400", sizeof r->fRealName - 1);
      std::strncpy(r->fPortName, p.fPort, sizeof r->fPortName - 1);
      // Moving to the tail before each append keeps the list in the order of gPrinters, so index 1
      // is Corvid Lab, as the tests expect.
      it.Tail();
      list.Append(it, r);
    }
    return static_cast<int>(list.Count());
  }
  // Gives the same record for any printer name. Word 0 stays 0 from the memset, so neither the
  // bus-manager-only bit nor the bit that hides local ports is set.
  int GetCapabilityRecord(const char*, uint32_t words[20]) override {
    std::memset(words, 0, 20 * sizeof(uint32_t));
    words[1] = 3;
    // Words 2 to 4 hold the page templates and words 7 to 9 the page titles. Both sets must match
    // the ids SetUp registers in the locale module: template 200 goes with title 1601, "Status",
    // and so on.
    words[2] = 200, words[3] = 201, words[4] = 202;
    words[7] = 1601, words[8] = 1602, words[9] = 1603;
    words[12] = 2646;
    return 1;
  }
  bool CurrentShowsEvent() override { return gShowsEvent; }
};

// ToolboxWinMain gets its application object from this function, so first and second starts alike
// run with the test's printers.
std::unique_ptr<CToolboxApp> MakeTestApp() { return std::make_unique<TestApp>(); }

// Reads a setting back through a PerToolbox of its own, so it sees what was stored and not what a
// running app still holds. "(absent)" tells a missing value from an empty one.
std::string StoredText(const char* name) {
  int error = 1;
  PerToolbox store(&error);
  char text[256] = {};
  return store.RetrieveStr(name, text, sizeof text) == 0 ? text : "(absent)";
}

// Tells a missing key, "(no key)", from a missing value in an existing key, "(absent)". The
// standard user's test relies on the difference to show that the key was not even created.
std::string MachineText(const char* key, const char* name) {
  HKEY k = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &k) != ERROR_SUCCESS) return "(no key)";
  char text[300] = {};
  // One byte is held back because a registry string may be stored without its terminator; the
  // zeroed buffer then supplies it. A value too long for the buffer fails the query and reads as
  // "(absent)".
  DWORD size = sizeof text - 1;
  DWORD type = 0;
  LSTATUS r = RegQueryValueExA(k, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
  RegCloseKey(k);
  return r == ERROR_SUCCESS ? text : "(absent)";
}

// Creates the key if it is missing and opens it otherwise, so tests can seed values before the
// program has written any. A failed ASSERT leaves only this helper, not the calling test.
void SetMachineText(const char* key, const char* name, const char* text) {
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, KvAnsiToWide(key).c_str(), 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  // The size counts the terminator, which belongs to the data of a REG_SZ value.
  RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                 static_cast<DWORD>(std::strlen(text) + 1));
  RegCloseKey(k);
}

// Takes a path as the simulated machine sees it and maps it to the host's. The folders are made
// first because ofstream creates none, and binary mode keeps the \r\n of an ini file as written.
void WriteMachineFile(const std::string& path, const std::string& bytes) {
  const std::filesystem::path host = KvHostPath(KvAnsiToWide(path));
  std::filesystem::create_directories(host.parent_path());
  std::ofstream(host, std::ios::binary) << bytes;
}

constexpr char kUsageKey[] = "SOFTWARE\\Kelvane\\KV Printers\\KVCB Toolbox\\Usagetrail\\";
constexpr char kToolboxKey[] = "SOFTWARE\\Kelvane\\KV Printers\\KVCB Toolbox\\";
constexpr char kRunKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

class ToolboxLife : public ::testing::Test {
 protected:
  // Clears windows, menus, atoms and shell records before registering anything, so a test starts
  // from the same state whatever ran before it.
  void SetUp() override {
    gPrinters = {{"Corvid Lobby", "USB001"}, {"Corvid Lab", "USB002"}};
    gShowsEvent = false;
    kvwin::ResetWindows();
    kvwin::ResetMenus();
    kvwin::ResetGlobalAtoms();
    kvwin::InstallShell32Module();
    kvwin::ClearWinHelpCalls();
    kvwin::ResetShell();
    fFolder = fMachine.Dir() + "/KV";
    fLocale = KvAnsiToWide(fFolder + "/kvlocale.DLL");
    KvSetProgramPath(KvAnsiToWide(fFolder + "/kvtoolbox.exe"));
    const std::u16string& kLocale = fLocale;
    KvRegisterModule(kLocale, {});
    // The texts the tests expect come from here: 1601 to 1603 title the pages, 1553, 1554, 1810
    // and 1556 fill the tray menu, 2844 to 2846 go to the sheet's system menu, and 1806 is the
    // message shown without printers.
    KvSetModuleStrings(kLocale, 0,
                       {{1574, u"%s Toolbox"},
                        {1601, u"Status"},
                        {1602, u"Information"},
                        {1603, u"Services"},
                        {1553, u"Open Toolbox"},
                        {1554, u"About"},
                        {1810, u"Show Alert"},
                        {1556, u"Exit"},
                        {2844, u"About..."},
                        {2845, u"Minimize"},
                        {2846, u"Restore"},
                        {1806, u"No printer is installed."},
                        {1809, u"Toolbox"}});
    // One dialog for each template id in TestApp's capability record. Its only control is the
    // printer combo, so the page code finds no banner or picture here.
    for (uint16_t id : {200, 201, 202})
      KvSetModuleResource(kLocale, {kRtDialog, u""}, {id, u""}, 0,
                          KvDialogTemplate(u"", {{0, u"ComboBox", kPrinterCombo, u"",
                                                  CBS_DROPDOWNLIST, 5, 6, 120, 12}}));
  }
  void TearDown() override {
    const std::u16string& kLocale = fLocale;
    // The hooks hold references to locals of a test or of Run, so they must be gone before the
    // next test can trigger them.
    kvwin::SetMessageWaitHook(nullptr);
    kvwin::SetMenuChoiceHook(nullptr);
    kvwin::ResetWindows();
    kvwin::ResetMenus();
    KvClearModuleResources(kLocale);
    KvUnregisterModule(kLocale);
    KvSetProgramPath(u"");
  }
  // Runs the program with the script, one step for each time the program
  // waits; after the last step the window is closed.
  int Run(const char* commandLine, std::vector<std::function<void()>> steps) {
    // Counts the waits and is shared with the hook by reference. With one step, the first wait
    // runs it, the second posts WM_CLOSE and later ones return false.
    size_t next = 0;
    kvwin::SetMessageWaitHook([&, steps]() {
      if (next < steps.size()) {
        // The counter moves on before the step is called, so a step that throws is not run a
        // second time.
        steps[next++]();
        return true;
      }
      // True exactly once, on the first wait after the last step. With an empty script that is the
      // very first wait, so the program starts and is closed at once.
      if (next++ == steps.size()) {
        if (HWND main = FindWindowA(kMainClass, kMainTitle)) PostMessageA(main, WM_CLOSE, 0, 0);
        return true;
      }
      return false;
    });
    int code = ToolboxWinMain(nullptr, commandLine, SW_SHOWNORMAL, &MakeTestApp);
    // The hook refers to the local counter, so it has to be removed before this function returns.
    kvwin::SetMessageWaitHook(nullptr);
    return code;
  }
  // Removes the messages queued for the window and returns them in order. Taking them out also
  // keeps the running program from acting on them: the WM_CLOSE of a Killall case would otherwise
  // end it before the script does.
  std::vector<UINT> MessagesTo(HWND window) {
    std::vector<UINT> out;
    MSG m{};
    // Looks before removing, since PeekMessageA with a window also returns messages for its
    // children. One of those stops the loop and stays queued.
    while (PeekMessageA(&m, window, 0, 0, PM_NOREMOVE) && m.hwnd == window) {
      PeekMessageA(&m, window, 0, 0, PM_REMOVE);
      out.push_back(m.message);
    }
    return out;
  }
  // Lives as long as the fixture, so settings stored by one Run are there for the next Run of the
  // same test, but not for another test.
  KvFreshMachine fMachine;
  std::string fFolder;
  // Kept from SetUp because TearDown must unregister the module under the same path.
  std::u16string fLocale;
};

TEST_F(ToolboxLife, AFirstStartShowsItsIconAndSheetAndSavesOnExit) {
  HWND sheet = nullptr;
  int code =
      Run("", {[&] {
            ASSERT_NE(FindWindowA(kMarkerClass, nullptr), nullptr);
            CToolboxApp* app = CToolboxApp::Instance();
            ASSERT_NE(app, nullptr);
            sheet = app->GetSheetWindow();
            ASSERT_NE(sheet, nullptr);
            EXPECT_EQ(kvwin::SheetTitles(sheet),
                      (std::vector<std::string>{"Status", "Information", "Services"}));
            ASSERT_EQ(kvwin::TrayIcons().size(), 1u);
            EXPECT_EQ(kvwin::TrayIcons()[0].uCallbackMessage, kMsgTrayIcon);
            // The sheet's system menu: Restore, Move, Minimize, and About at its end.
            std::vector<std::string> texts;
            for (const kvwin::MenuItemView& item : kvwin::MenuItems(GetSystemMenu(sheet, FALSE)))
              texts.push_back(item.fText);
            // Separators come back as empty texts and count as positions, which puts About at
            // position 6 for the check below.
            EXPECT_EQ(texts, (std::vector<std::string>{"Restore", "&Move", "Minimize", "", "&Close",
                                                       "", "About..."}));
            EXPECT_EQ(GetMenuItemID(GetSystemMenu(sheet, FALSE), 6), kAboutCommand);
          }});
  EXPECT_EQ(code, 0);
  EXPECT_EQ(FindWindowA(kMarkerClass, nullptr), nullptr);
  EXPECT_TRUE(kvwin::TrayIcons().empty());
  // Nothing was stored and the command line names no printer, so the first one becomes current and
  // is saved at the exit.
  EXPECT_EQ(StoredText("Current Printer"), "Corvid Lobby");
}

// The polling thread starts status on the status page's objects, one a
// printer; the exit stops and joins it before the page goes.
TEST_F(ToolboxLife, ThePollingThreadStartsStatusOnThePagesObjects) {
  int code = Run("", {[&] {
                   CToolboxApp* app = CToolboxApp::Instance();
                   ASSERT_NE(app, nullptr);
                   // Waits at most 200 rounds of 20 ms, about four seconds, so a thread that never
                   // starts status fails the test instead of hanging it.
                   for (int round = 0; round < 200 && !app->IsStatusStarted(); ++round) Sleep(20);
                   EXPECT_TRUE(app->IsStatusStarted());
                   ASSERT_NE(app->GetStatusPage(), nullptr);
                   const auto ports = app->StatusObjects();
                   ASSERT_EQ(ports.size(), 2u);
                   EXPECT_STREQ(ports[0].first->fPortName, "USB001");
                   EXPECT_STREQ(ports[1].first->fPortName, "USB002");
                   // The first printer is current on a fresh machine, so the page must show the
                   // first port's status object.
                   EXPECT_EQ(app->GetStatusPage()->CurrentStatus(), ports[0].second);
                   EXPECT_NE(app->GetPollContext(), nullptr);
                   // Nothing answers on the ports: no event, and no reconnect asked twice.
                   EXPECT_FALSE(app->CurrentShowsEvent());
                 }});
  EXPECT_EQ(code, 0);
  EXPECT_EQ(CToolboxApp::Instance(), nullptr);
}

TEST_F(ToolboxLife, SecondStartsTellTheRunningInstance) {
  struct Case {
    const char* commandLine;
    // Compared as a whole, so the order of the posts counts as well as their kinds.
    std::vector<UINT> posted;
  };
  // Each start but one brings the running toolbox to the front before its own message; "-M 2"
  // posts the usage message alone, with no window shown.
  const std::vector<Case> cases = {
      {"", {kMsgBringToFront, kMsgTrayIcon}},
      {"\"-M 2\"", {kMsgUsage}},
      {"\"-H 77\"", {kMsgBringToFront, kMsgHelpContext}},
      {"\"-J\" \"-D USB002:,Corvid Lab\"", {kMsgBringToFront, kMsgHandOver}},
      {"Killall", {kMsgBringToFront, WM_CLOSE}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commandLine);
    std::vector<UINT> posted;
    Run("\"-I\"", {[&] {
          HWND main = FindWindowA(kMainClass, kMainTitle);
          ASSERT_NE(main, nullptr);
          // The second start runs inside a step of the first, on the same thread. It must post its
          // messages and return, as the outer loop can't go on until the step ends.
          EXPECT_EQ(ToolboxWinMain(nullptr, c.commandLine, SW_SHOWNORMAL, &MakeTestApp), 0);
          posted = MessagesTo(main);
        }});
    EXPECT_EQ(posted, c.posted);
  }
}

TEST_F(ToolboxLife, KillallEndsARunningInstanceAndAFirstStartAtOnce) {
  // Here the word is in lower case and below it has a capital; both spellings must work. With no
  // instance to close, the start ends without leaving a window.
  EXPECT_EQ(ToolboxWinMain(nullptr, "killall", SW_SHOWNORMAL, &MakeTestApp), 0);
  EXPECT_EQ(FindWindowA(kMainClass, kMainTitle), nullptr);
  EXPECT_EQ(FindWindowA(kMarkerClass, nullptr), nullptr);

  bool closedByKillall = false;
  Run("", {[&] { ToolboxWinMain(nullptr, "Killall", SW_SHOWNORMAL, &MakeTestApp); },
           [&] { closedByKillall = true; }});
  // The second step never ran: the WM_CLOSE of the second start ended the
  // loop first.
  EXPECT_FALSE(closedByKillall);
}

TEST_F(ToolboxLife, TheCurrentPrinterComesFromTheCommandLineOrTheStore) {
  // D names the port with its colon and the printer.
  Run("\"-D USB002:,Corvid Lab\"", {});
  // The port was given as "USB002:" while the printer list holds "USB002", so the colon must not
  // keep the two from matching.
  EXPECT_EQ(StoredText("Current Printer"), "Corvid Lab");
  // A start without switches keeps it.
  Run("", {[] { EXPECT_EQ(CToolboxApp::Instance()->GetCurrentPrinterIndex(), 1); }});
  // A stored printer that is gone selects the first.
  gPrinters = {{"Corvid Lobby", "USB001"}, {"Corvid Annex", "USB003"}};
  // Corvid Lab is still stored from the runs above but no longer listed, so the index falls back
  // to 0, and the exit then saves Corvid Lobby over the old name.
  Run("", {[] { EXPECT_EQ(CToolboxApp::Instance()->GetCurrentPrinterIndex(), 0); }});
  EXPECT_EQ(StoredText("Current Printer"), "Corvid Lobby");
}

TEST_F(ToolboxLife, HandedOverAtomsAreDeletedEvenForAnUnknownPrinter) {
  Run("\"-I\"", {[&] {
        ToolboxWinMain(nullptr, "\"-J\" \"-D LPT9:,Nobody\"", SW_SHOWNORMAL, &MakeTestApp);
        // The port and the printer name travel as one global atom each. Both still exist here
        // because the running instance handles the posted message only after this step returns.
        EXPECT_EQ(kvwin::GlobalAtomCount(), 2u);
      }});
  EXPECT_EQ(kvwin::GlobalAtomCount(), 0u);
}

TEST_F(ToolboxLife, WithoutPrintersTheProgramSaysSoAndEnds) {
  gPrinters.clear();
  // Counted first so that the check concerns only the box this start shows.
  const size_t boxes = kvwin::MessageBoxRecords().size();
  EXPECT_EQ(ToolboxWinMain(nullptr, "", SW_SHOWNORMAL, &MakeTestApp), 0);
  ASSERT_EQ(kvwin::MessageBoxRecords().size(), boxes + 1);
  EXPECT_EQ(kvwin::MessageBoxRecords().back().text, u"No printer is installed.");
  EXPECT_EQ(FindWindowA(kMarkerClass, nullptr), nullptr);
}

TEST_F(ToolboxLife, AFaultEndsTheProgramWithItsSettingsSaved) {
  // The hook throws while the program waits, so the exception reaches ToolboxWinMain as a fault in
  // its loop would. It must come back as exit code 1, not as an exception, with the printer from
  // the command line saved.
  int code = Run("\"-D USB002:,Corvid Lab\"", {[] { throw SE_Exception(kAccessViolation); }});
  EXPECT_EQ(code, 1);
  EXPECT_EQ(StoredText("Current Printer"), "Corvid Lab");
  EXPECT_EQ(FindWindowA(kMarkerClass, nullptr), nullptr);
  EXPECT_THROW(TranslateStructuredException(kIntegerDivideByZero), SE_Exception);
  EXPECT_NO_THROW(TranslateStructuredException(0xC00000FDu));  // stack overflow
}

TEST_F(ToolboxLife, ExitEndsARunningServiceByItsCancel) {
  bool cancelled = false;
  Run("\"-I\"", {[&] {
        CToolboxApp* app = CToolboxApp::Instance();
        HWND dialog =
            CreateWindowExA(0, "Static", "Cleaning", 0, 0, 0, 0, 0, nullptr, 0, nullptr, nullptr);
        // Set before the thread starts, because the thread clears it when it ends. In the other
        // order a quick thread's clearing could be overwritten with a dialog already done with.
        app->SetServiceDialog(dialog);
        // The service waits for its dialog's Cancel, as a dialog loop would.
        app->SetServiceRun(std::thread([app, dialog, &cancelled] {
          // At most 2000 rounds with a sleep of at least 1 ms each, so an exit that sends no
          // Cancel fails the check at the end instead of waiting for this thread without limit.
          for (int i = 0; i < 2000 && !cancelled; ++i) {
            MSG m{};
            if (PeekMessageA(&m, dialog, 0, 0, PM_REMOVE) && m.message == WM_COMMAND &&
                LOWORD(m.wParam) == IDCANCEL)
              cancelled = true;
            else
              std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
          app->SetServiceDialog(nullptr);
        }));
      }});
  EXPECT_TRUE(cancelled);
}

// The main window's messages, on a toolbox started without its loop.
class MainWindow : public ToolboxLife {
 protected:
  // The base must run first, as it sets the folder and the locale module. The ready hook comes
  // next, so its files exist before InitInstance reads them.
  void SetUp() override {
    ToolboxLife::SetUp();
    if (fMachineReady) fMachineReady();
    CommandLineOptions options;
    options.Parse(fCommandLine);
    fApp.Start(nullptr, options, SW_SHOWNORMAL);
    ASSERT_EQ(fApp.InitInstance(), 1);
    fMain = fApp.GetMainWindow();
  }
  void TearDown() override {
    UnregisterClassA(kMainClass, nullptr);
    ToolboxLife::TearDown();
  }
  // A derived fixture sets this and fMachineReady before it calls this SetUp, which reads each of
  // them once.
  const char* fCommandLine = "";
  std::function<void()> fMachineReady;
  // Destroyed after TearDown has run but before the base's fMachine, so the simulated machine
  // outlasts the app.
  TestApp fApp;
  HWND fMain = nullptr;
};

TEST_F(MainWindow, TheTrayMenuGreysTheAlertWithoutAnEvent) {
  HMENU shown = nullptr;
  std::vector<kvwin::MenuItemView> items;
  // Stands in for the user at the tray menu. It notes the menu and its items, and returns 0, which
  // means that nothing was chosen.
  kvwin::SetMenuChoiceHook([&](HMENU menu, HWND owner) -> UINT {
    EXPECT_EQ(owner, fMain);
    shown = menu;
    items = kvwin::MenuItems(menu);
    return 0;
  });
  SendMessageA(fMain, kMsgTrayIcon, 0, 516);
  // Four entries and two separators.
  ASSERT_EQ(items.size(), 6u);
  std::vector<std::string> texts;
  for (const auto& i : items) texts.push_back(i.fText);
  EXPECT_EQ(texts,
            (std::vector<std::string>{"Open Toolbox", "", "About", "Show Alert", "", "Exit"}));
  EXPECT_EQ(items[3].fId, 1307u);
  EXPECT_EQ(items[3].fFlags & MF_GRAYED, MF_GRAYED);
  EXPECT_EQ(items[5].fFlags & MF_GRAYED, 0u);
  gShowsEvent = true;
  SendMessageA(fMain, kMsgTrayIcon, 0, 516);
  // The same menu handle is asked again after the second click: the grey state must follow the
  // event at each showing, not only when the menu is made.
  EXPECT_EQ(GetMenuState(shown, 1307, MF_BYCOMMAND) & MF_GRAYED, 0u);
  // Other mouse messages show nothing.
  SendMessageA(fMain, kMsgTrayIcon, 0, 512);
  // The two messages with 516 each opened the menu; the one with 512 added none.
  EXPECT_EQ(kvwin::MenuTrackings().size(), 2u);
}

TEST_F(MainWindow, TheTrayMenusExitClosesTheToolbox) {
  // Answers with the id of Exit, as if the user had picked it.
  kvwin::SetMenuChoiceHook([](HMENU, HWND) -> UINT { return 1305; });
  SendMessageA(fMain, kMsgTrayIcon, 0, 516);
  MSG m{};
  // The choice arrives as a posted WM_COMMAND and this fixture has no loop, so the test must take
  // the message and dispatch it before the toolbox starts to close.
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_COMMAND);
  DispatchMessageA(&m);
  EXPECT_TRUE(fApp.IsClosing());
}

TEST_F(MainWindow, ALeftClickOpensTheSheetOnItsActivePage) {
  HWND sheet = fApp.GetSheetWindow();
  ShowWindow(sheet, SW_HIDE);
  // Selects the third page while the sheet is hidden. The click must show the sheet without going
  // back to the first page.
  SendMessageA(sheet, PSM_SETCURSEL, 2, 0);
  SendMessageA(fMain, kMsgTrayIcon, 0, kTrayLeftClick);
  EXPECT_TRUE(IsWindowVisible(sheet));
  EXPECT_EQ(kvwin::SheetCurrentIndex(sheet), 2);
  EXPECT_EQ(kvwin::ForegroundWindow(), sheet);
}

TEST_F(MainWindow, UsageReportingIsSwitchedOffAndOn) {
  // Off: "Enabled" 0 and the agent's Run value removed.
  SetMachineText(kRunKey, "KVCB_UGT_Agent", "\"C:\\Agent\\ugt.exe\"");
  // The last argument picks the action: 1 switches usage reporting off, 2 switches it on, and 3,
  // tried at the end, does nothing.
  SendMessageA(fMain, kMsgUsage, 0, 1);
  EXPECT_EQ(MachineText(kUsageKey, "Enabled"), "0");
  EXPECT_EQ(MachineText(kRunKey, "KVCB_UGT_Agent"), "(absent)");
  EXPECT_NE(MachineText(kUsageKey, "EnableDisableDate"), "(absent)");

  // On, without "Executable": the usage values, but no agent.
  SendMessageA(fMain, kMsgUsage, 0, 2);
  EXPECT_EQ(MachineText(kUsageKey, "Enabled"), "1");
  EXPECT_EQ(MachineText(kUsageKey, "Max Retries"), "50");
  EXPECT_EQ(MachineText(kUsageKey, "Retries"), "0");
  // Without "Executable" there is no agent to start, yet the usage values above are written all
  // the same.
  EXPECT_TRUE(kvwin::ShellCalls().empty());
  EXPECT_EQ(MachineText(kRunKey, "KVCB_UGT_Agent"), "(absent)");

  // An "Executable" that is relative, or names no file, starts nothing.
  for (const char* bad : {"Agent\\ugt.exe", "C:\\Nowhere\\ugt.exe", "/nowhere/ugt.exe"}) {
    SetMachineText(kToolboxKey, "Executable", bad);
    SendMessageA(fMain, kMsgUsage, 0, 2);
    EXPECT_TRUE(kvwin::ShellCalls().empty()) << bad;
  }

  // A real one: the agent by its full path in its folder, the Run value
  // quoted.
  const std::string agent = fMachine.Dir() + "\\Program Files\\Agent\\ugt.exe";
  const std::string folder = fMachine.Dir() + "\\Program Files\\Agent";
  WriteMachineFile(agent, "agent");
  SetMachineText(kToolboxKey, "Executable", agent.c_str());
  SendMessageA(fMain, kMsgUsage, 0, 2);
  // Just one call in all, so none of the earlier switches started anything.
  ASSERT_EQ(kvwin::ShellCalls().size(), 1u);
  EXPECT_EQ(kvwin::ShellCalls()[0].fOperation, "open");
  EXPECT_EQ(kvwin::ShellCalls()[0].fFile, agent);
  EXPECT_EQ(kvwin::ShellCalls()[0].fDirectory, folder);
  EXPECT_EQ(MachineText(kUsageKey, "XMLFilename"), folder + "\\ugt.xml");
  EXPECT_EQ(MachineText(kRunKey, "KVCB_UGT_Agent"), "\"" + agent + "\"");

  // Other kinds change nothing.
  SendMessageA(fMain, kMsgUsage, 0, 3);
  EXPECT_EQ(kvwin::ShellCalls().size(), 1u);
}

TEST_F(MainWindow, AStandardUsersSwitchKeepsItsOwnSettingsOnly) {
  // Seeded while the machine still has full rights, since the helper writes to HKEY_LOCAL_MACHINE.
  SetMachineText(kRunKey, "KVCB_UGT_Agent", "\"C:\\Agent\\ugt.exe\"");
  KvMachineSetStandardUser(true);
  SendMessageA(fMain, kMsgUsage, 0, 2);
  SendMessageA(fMain, kMsgUsage, 0, 1);
  KvMachineSetStandardUser(false);
  // The machine's values stay as they were; the user's own are written.
  EXPECT_EQ(MachineText(kUsageKey, "Enabled"), "(no key)");
  EXPECT_EQ(MachineText(kRunKey, "KVCB_UGT_Agent"), "\"C:\\Agent\\ugt.exe\"");
  int error = 1;
  PerToolbox store(&error);
  // The 9 is a default that the store returns only if the value is missing. Reading 0 therefore
  // shows that the last switch, off, was stored.
  EXPECT_EQ(store.RetrieveOrStoreWord("AutoSend Enabled", 9), 0);
  EXPECT_EQ(store.RetrieveOrStoreWord("uGTDisclaimerShown", 9), 1);
}

TEST_F(MainWindow, OutsideQuestionsAreAnsweredOnlyInTheirLimits) {
  // The agent's question before status runs: 253 with 0, to its window only.
  WNDCLASSA agentClass{};
  // The default procedure is enough, because the answer is posted and the test reads it from the
  // queue.
  agentClass.lpfnWndProc = DefWindowProcA;
  agentClass.lpszClassName = kUsageAgentClass;
  RegisterClassA(&agentClass);
  HWND agent =
      CreateWindowExA(0, kUsageAgentClass, "", 0, 0, 0, 0, 0, nullptr, 0, nullptr, nullptr);
  SendMessageA(fMain, kMsgAgentAsks, reinterpret_cast<WPARAM>(agent), 0);
  MSG m{};
  ASSERT_TRUE(PeekMessageA(&m, agent, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, kMsgAgentAnswer);
  EXPECT_EQ(m.wParam, 0u);
  // WM_COPYDATA of kinds outside 100 to 110 answers 0 without a look-up;
  // a port no status object has answers 0 too.
  fApp.SetStatusStarted(true);
  char port[] = "USB001";
  // 99 and 111 lie just outside the limits. 101 lies inside and gets as far as the look-up, which
  // finds nothing because status is only marked as started and no status object was made.
  for (ULONG_PTR kind : {99u, 111u, 101u}) {
    COPYDATASTRUCT data{kind, sizeof port, port};
    EXPECT_EQ(SendMessageA(fMain, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)), 0) << kind;
  }
  // A null structure must also be answered with 0.
  EXPECT_EQ(SendMessageA(fMain, WM_COPYDATA, 0, 0), 0);
}

class DebugMenu : public MainWindow {
 protected:
  void SetUp() override {
    std::string ini = "[HELPIDS]\r\n";
    // Topic0 gets id 5000 and Topic59 gets 5059, so an item's id tells which topic it came from.
    for (int i = 0; i < 60; ++i)
      ini += "Topic" + std::to_string(i) + "=" + std::to_string(5000 + i) + "\r\n";
    fCommandLine = "\"-I\" -dh";
    // Deferred to a hook because fFolder is still empty here; ToolboxLife::SetUp fills it just
    // before the hook runs.
    fMachineReady = [this, ini] { WriteMachineFile(fFolder + "/kvlocErr.ini", ini); };
    MainWindow::SetUp();
  }
};

TEST_F(DebugMenu, SixtyHelpIdsFillThreeMenus) {
  HWND sheet = fApp.GetSheetWindow();
  auto first = static_cast<HMENU>(GetPropA(sheet, "POPUPMENU0"));
  ASSERT_NE(first, nullptr);
  // The property holds the index of the last menu, not the count: three menus give 2.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(GetPropA(sheet, "MENUVAL")), 2u);
  auto second = static_cast<HMENU>(GetPropA(sheet, "POPUPMENU1"));
  auto third = static_cast<HMENU>(GetPropA(sheet, "POPUPMENU2"));
  // A full menu has 25 topics and one entry that opens the next menu. Sixty topics split into 25,
  // 25 and 10, and the last menu needs no such entry.
  EXPECT_EQ(GetMenuItemCount(first), 26);
  EXPECT_EQ(GetMenuItemCount(second), 26);
  EXPECT_EQ(GetMenuItemCount(third), 10);
  EXPECT_EQ(GetSubMenu(first, 25), second);
  char text[32];
  GetMenuStringA(first, 25, text, sizeof text, MF_BYPOSITION);
  EXPECT_STREQ(text, "More ....");
  // The third menu starts at topic 50, so its tenth item is topic 59 with id 5059.
  EXPECT_EQ(GetMenuItemID(third, 9), 5059u);
  // The sheet's end takes its menus and properties with it.
  DestroyWindow(sheet);
  EXPECT_FALSE(IsMenu(first));
  EXPECT_FALSE(IsMenu(third));
  EXPECT_EQ(GetPropA(sheet, "MENUVAL"), nullptr);
}

}  // namespace

namespace {

TEST_F(MainWindow, ADevicesChangeRebuildsThePrinterListOrEndsWithoutPrinters) {
  // Another section, or the same printers, change nothing.
  CSList* before = fApp.GetPrinterList();
  SendMessageA(fMain, 0x001A, 0, reinterpret_cast<LPARAM>("windows"));
  SendMessageA(fMain, 0x001A, 0, reinterpret_cast<LPARAM>("Devices"));
  EXPECT_EQ(fApp.GetPrinterList(), before);
  // A printer more: the list is made again, the current printer kept.
  fApp.SetCurrentPrinterIndex(1);
  gPrinters.push_back({"Corvid Annex", "USB003"});
  SendMessageA(fMain, 0x001A, 0, reinterpret_cast<LPARAM>("devices"));
  ASSERT_NE(fApp.GetPrinterList(), nullptr);
  EXPECT_EQ(fApp.GetPrinterList()->Count(), 3u);
  // Index 1 is still Corvid Lab, because the new printer was added behind it.
  EXPECT_EQ(fApp.GetCurrentPrinterIndex(), 1);
  EXPECT_FALSE(fApp.IsStatusStarted());
  // None left: the toolbox closes.
  gPrinters.clear();
  SendMessageA(fMain, 0x001A, 0, reinterpret_cast<LPARAM>("devices"));
  EXPECT_TRUE(fApp.IsClosing());
  MSG m{};
  // The close is posted, not carried out inside the message, so it is still waiting in the queue.
  ASSERT_TRUE(PeekMessageA(&m, fMain, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_CLOSE);
}

TEST_F(MainWindow, TheLoopHidesTheSheetForMinimizeAndPassesOtherMessages) {
  HWND sheet = fApp.GetSheetWindow();
  ShowWindow(sheet, SW_SHOW);
  MSG minimize{sheet, WM_SYSCOMMAND, SC_MINIMIZE, 0, 0, {}};
  // A result of 1 means the message is used up and the loop must not dispatch it. The sheet is
  // then hidden and not minimized.
  EXPECT_EQ(fApp.PreTranslateMessage(&minimize), 1);
  EXPECT_FALSE(IsWindowVisible(sheet));
  MSG about{sheet, WM_SYSCOMMAND, kAboutCommand, 0, 0, {}};
  EXPECT_EQ(fApp.PreTranslateMessage(&about), 1);
  // The trap message goes to the status objects' dialogs only; the main
  // window's own messages are not the sheet's.
  MSG trap{fMain, 1030, 1, 0, 0, {}};
  EXPECT_EQ(fApp.PreTranslateMessage(&trap), 0);
  MSG own{fMain, kMsgBringToFront, 0, 0, 0, {}};
  EXPECT_EQ(fApp.PreTranslateMessage(&own), 0);
}

}  // namespace
