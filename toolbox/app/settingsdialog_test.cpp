/*
 * Runs the real settings dialog against a simulated machine and checks both what it shows and what
 * it leaves in the registry. The fixture installs a dialog template and strings, and its Run
 * helper uses the idle hook to record the controls, let the test act on them and press the closing
 * button. Tests set up stored values and default bits before they run a dialog, because the dialog
 * loads them as it opens. Afterwards they read the store and the Run key back through small
 * helpers.
 */
#include "toolbox/app/settingsdialog.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/outside/kvcommon.h"
#include "platform/win32/ansi/ansiapi.h"
#include "platform/win32/base/sysinfo.h"
#include "platform/win32/registry/registry.h"
#include "testing/dialogtemplate.h"
#include "testing/testmachine.h"
#include "toolbox/app/printerinfofile.h"
#include "toolbox/app/statuspage.h"
#include "toolbox/app/statustest.h"

namespace {

using kvstatustest::Record;

// The check boxes that the template holds and that Run records; the radio buttons are handled
// apart from them.
constexpr int kChecks[] = {kShowErrors,   kAudioAlert,     kSendMail,      kPaperAlerts,
                           kInkAlerts,    kHardwareAlerts, kWarningAlerts, kNetworkJobAlert,
                           kWebBusDialog, kBidiOption,     kLaunchToolbox, kAutoSend};

// With `withAutoSend` false the auto-send box is left out, which gives the dialog a control it
// cannot find.
std::vector<uint8_t> SettingsTemplate(bool withAutoSend) {
  std::vector<KvDialogItem> items;
  for (int id : kChecks)
    if (withAutoSend || id != kAutoSend) items.push_back({0, u"Button", id, u"", BS_AUTOCHECKBOX});
  items.push_back({0, u"Button", kAllUsersJobs, u"", BS_AUTORADIOBUTTON});
  items.push_back({0, u"Button", kOwnJobs, u"", BS_AUTORADIOBUTTON});
  items.push_back({0, u"Static", kUsageDateText, u"", 0});
  items.push_back({0, u"Button", 1610, u"", 0});
  items.push_back({0, u"Button", IDOK, u"OK", 0});
  items.push_back({0, u"Button", IDCANCEL, u"Cancel", 0});
  return KvDialogTemplate(u"Settings", items);
}

// What the dialog showed when it came up: each control's check and
// whether it could be used.
struct Shown {
  // Filled by Run before the test's own action, so these are the values as loaded, not as changed.
  std::map<int, UINT> fChecked;
  std::map<int, bool> fEnabled;
  std::string fDateText;
};

class SettingsDialogTest : public kvstatustest::StatusTest {
 protected:
  void SetUp() override {
    StatusTest::SetUp();
    // Each string has one %s, which the dialog fills with the usage date; the different wording
    // shows which of the two was picked.
    KvSetModuleStrings(kvstatustest::kLocalePath, 0,
                       {{3112, u"Sending since %s"}, {3113, u"Stopped on %s"}});
    KvSetModuleResource(kvstatustest::kLocalePath, {kRtDialog, u""}, {kSettingsTemplate, u""}, 0,
                        SettingsTemplate(true));
  }
  void TearDown() override {
    // The hook refers to locals of Run that are gone by now, so it must not outlive the test.
    kvwin::SetDialogIdleHook(nullptr);
    StatusTest::TearDown();
  }
  // Builds an option table of one pair, the key 178 and then the bits, both as four bytes with the
  // lowest first. Bits 0x4000 become 00 40 00 00. Call it before the dialog opens, as the word is
  // read then.
  void DefaultBits(uint32_t bits) {
    std::vector<uint8_t> pair = {178, 0, 0, 0};
    for (int i = 0; i < 4; ++i) pair.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    KvSetModuleResource(kvstatustest::kLocalePath, {kRtRcData, u""}, {1800, u""}, 0, pair);
  }
  // Runs the dialog: `act` on the shown dialog, then `button` ends it.
  INT_PTR Run(CSettingsDialog& dialog, const std::function<void(HWND)>& act, int button) {
    // The hook can be called again while the dialog closes; this flag keeps the action and the
    // closing click to one time.
    bool done = false;
    kvwin::SetDialogIdleHook([&](HWND window) {
      if (done) return;
      done = true;
      for (int id : kChecks) {
        fShown.fChecked[id] = IsDlgButtonChecked(window, id);
        fShown.fEnabled[id] = IsWindowEnabled(GetDlgItem(window, id)) != FALSE;
      }
      fShown.fChecked[kAllUsersJobs] = IsDlgButtonChecked(window, kAllUsersJobs);
      fShown.fChecked[kOwnJobs] = IsDlgButtonChecked(window, kOwnJobs);
      char text[200] = {};
      GetDlgItemTextA(window, kUsageDateText, text, sizeof text);
      fShown.fDateText = text;
      if (act) act(window);
      kvwin::ClickButton(window, button);
    });
    // DoModal returns only when the dialog has ended, so the locals that the hook holds by
    // reference stay alive for as long as it needs them.
    return dialog.DoModal();
  }
  // BM_CLICK acts like a real click: it toggles the box and also notifies the dialog, so OnCommand
  // runs. CheckDlgButton would only set the mark.
  static void Click(HWND window, int id) { SendMessageW(GetDlgItem(window, id), BM_CLICK, 0, 0); }
  // Gives 99 when the value was missing, which no option holds by itself, and -1 when the store
  // cannot be opened. Reading a missing value also writes the 99, so ask only after the dialog has
  // run.
  static int Stored(const char* name) {
    int error = 0;
    PerToolbox store(&error);
    return error ? -1 : store.RetrieveOrStoreWord(name, 99);
  }
  static void Store(const char* name, uint16_t value) {
    int error = 0;
    PerToolbox store(&error);
    store.StoreWord(name, value);
  }
  static std::string RunValue() {
    HKEY run = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kStartupRunKey, 0, KEY_READ, &run) != ERROR_SUCCESS)
      return "<no key>";
    char text[300] = {};
    // One byte is held back so that the zeroed buffer ends the string even if the value was stored
    // without a terminator.
    DWORD size = sizeof text - 1;
    const LSTATUS read =
        RegQueryValueExA(run, kRunValue, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(run);
    return read == ERROR_SUCCESS ? std::string(text) : "<none>";
  }
  // Creates the key when it is missing, so a test can also use it just to make a key exist.
  static void MachineText(const char* path, const char* name, const char* text) {
    HKEY key = nullptr;
    std::u16string wide;
    for (const char* c = path; *c; ++c) wide.push_back(static_cast<unsigned char>(*c));
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, reinterpret_cast<LPCWSTR>(wide.c_str()), 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                   static_cast<DWORD>(std::strlen(text) + 1));
    RegCloseKey(key);
  }

  KvFreshMachine fMachine;
  Shown fShown;
};

// The bits add up to 0x4191. Bit 3 is clear, yet "own jobs" is expected to be checked, because on
// opening that button is simply the opposite of "All Users".
TEST_F(SettingsDialogTest, AFreshStoreShowsAndGetsTheTablesDefaults) {
  // Display, paper, ink, web-bus dialog shown (bit 8 set: unchecked) and
  // start with Windows.
  DefaultBits(0x1 | 0x10 | 0x80 | 0x100 | 0x4000);
  CSettingsDialog dialog(fPage);
  EXPECT_EQ(Run(dialog, nullptr, IDCANCEL), 2);
  const std::map<int, UINT> expected = {
      {kShowErrors, 1},   {kAudioAlert, 0},     {kSendMail, 0},      {kPaperAlerts, 1},
      {kInkAlerts, 1},    {kHardwareAlerts, 0}, {kWarningAlerts, 0}, {kNetworkJobAlert, 0},
      {kWebBusDialog, 0}, {kBidiOption, 0},     {kLaunchToolbox, 1}, {kAutoSend, 0},
      {kAllUsersJobs, 0}, {kOwnJobs, 1}};
  EXPECT_EQ(fShown.fChecked, expected);
  // Reading wrote every default; Cancel stored nothing else.
  EXPECT_EQ(Stored("Paper"), 1);
  // The stored value is 1 although the box is shown clear, as this option is inverted.
  EXPECT_EQ(Stored("DonotShowWebBusDialog"), 1);
  EXPECT_EQ(Stored("Enable Bi-di"), 0);
  EXPECT_EQ(Stored("All Users"), 0);
  // The launch option loaded as 1, but opening and cancelling must not touch the Run key.
  EXPECT_EQ(RunValue(), "<no key>");

  // An option table without key 178 gives 0 for every option.
  KvSetModuleResource(kvstatustest::kLocalePath, {kRtRcData, u""}, {1800, u""}, 0,
                      {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0});
  // A new machine is needed here: the values stored by the first dialog would otherwise be read
  // instead of the defaults.
  KvFreshMachine fresh;
  CSettingsDialog plain(fPage);
  Run(plain, nullptr, IDCANCEL);
  // With all values 0, only the inverted web-bus box comes up checked.
  for (int id : kChecks) EXPECT_EQ(fShown.fChecked[id], id == kWebBusDialog ? 1u : 0u) << id;
  EXPECT_EQ(Stored("Display Error Messages"), 0);
  EXPECT_EQ(Stored("Launch Toolbox"), 0);
}

// The default bits switch on messages, paper and ink, so the clicks below can turn one option off
// and another on and the two directions are both seen in the store.
TEST_F(SettingsDialogTest, OkStoresTheAlertOptionsAndTheStatusPagesCopy) {
  DefaultBits(0x1 | 0x10 | 0x80);
  AlertOptions page;
  CSettingsDialog dialog(fPage);
  dialog.SetPageOptions(&page);
  std::map<int, bool> afterUncheck;
  EXPECT_EQ(
      Run(
          dialog,
          [&](HWND w) {
            Click(w, kInkAlerts);      // was on: off
            Click(w, kWarningAlerts);  // on
            Click(w, kShowErrors);     // off: the alert options go grey
            for (int id : {kAudioAlert, kPaperAlerts, kInkAlerts, kHardwareAlerts, kWarningAlerts})
              afterUncheck[id] = IsWindowEnabled(GetDlgItem(w, id)) != FALSE;
            Click(w, kBidiOption);  // not stored by OK
            // Both radio buttons are set by hand, since CheckDlgButton does not clear the other
            // one of the pair.
            CheckDlgButton(w, kAllUsersJobs, BST_CHECKED);
            CheckDlgButton(w, kOwnJobs, BST_UNCHECKED);
          },
          IDOK),
      1);
  for (int id : {kAudioAlert, kPaperAlerts, kInkAlerts, kHardwareAlerts, kWarningAlerts}) {
    EXPECT_TRUE(fShown.fEnabled[id]) << id;
    EXPECT_FALSE(afterUncheck[id]) << id;
  }
  // The grey boxes' states are stored all the same.
  EXPECT_EQ(Stored("Display Error Messages"), 0);
  EXPECT_EQ(Stored("Paper"), 1);
  EXPECT_EQ(Stored("Ink"), 0);
  EXPECT_EQ(Stored("Warnings"), 1);
  // This 0 is the default written when the dialog opened; the click on the box did not change it.
  EXPECT_EQ(Stored("Enable Bi-di"), 0);
  EXPECT_EQ(Stored("All Users"), 1);
  // The page's copy has to match the store value for value.
  EXPECT_EQ(page.fDisplay, 0u);
  EXPECT_EQ(page.fPaper, 1u);
  EXPECT_EQ(page.fInk, 0u);
  EXPECT_EQ(page.fWarnings, 1u);
  EXPECT_EQ(page.fAllUsers, 1u);
}

// The third row has a standard user on Windows 9x and still expects an administrator, which proves
// that the platform test comes before the group check.
TEST_F(SettingsDialogTest, OnlyAnAdministratorMayChangeThem) {
  struct Row {
    const char* name;
    bool standardUser;
    DWORD platform;
    bool administrator;
  } rows[] = {
      {"administrator", false, VER_PLATFORM_WIN32_NT, true},
      {"standard user", true, VER_PLATFORM_WIN32_NT, false},
      {"Windows 9x", true, VER_PLATFORM_WIN32_WINDOWS, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    KvFreshMachine machine;
    KvMachineSetStandardUser(row.standardUser);
    KvMachineSetVersion(row.platform, row.platform == VER_PLATFORM_WIN32_NT ? 5 : 4, 0, 2195);
    EXPECT_EQ(IsUserAdministrator(), row.administrator);
    // Stored as 1 so that the click would turn it off: 0 afterwards means OK saved, and 1 means it
    // did not.
    Store("Ink", 1);
    CSettingsDialog dialog(fPage);
    Run(
        dialog, [](HWND w) { Click(w, kInkAlerts); }, IDOK);
    // One control from the locked id range and one from the separate list, so both locking loops
    // are covered.
    EXPECT_EQ(fShown.fEnabled[kShowErrors], row.administrator);
    EXPECT_EQ(fShown.fEnabled[kAutoSend], row.administrator);
    EXPECT_EQ(Stored("Ink"), row.administrator ? 0 : 1);
  }
}

// Three dialogs in turn: one with no program path, one that writes the value and one that deletes
// it. The option starts at 0 because no default table is set up.
TEST_F(SettingsDialogTest, StartingWithWindowsWritesAndDeletesTheQuotedRunValue) {
  // Without the program's path the option is stored but the Run key is
  // left, and the next OK tries again.
  CSettingsDialog first(fPage);
  Run(
      first, [](HWND w) { Click(w, kLaunchToolbox); }, IDOK);
  EXPECT_EQ(Stored("Launch Toolbox"), 1);
  EXPECT_EQ(RunValue(), "<no key>");

  MachineText(kToolboxKey, "Executable", "C:\\Program Files\\KV\\kvtoolbox.exe");
  // An unrelated value makes the Run key exist; UpdateRunValue opens that key but does not create
  // it.
  MachineText(kStartupRunKey, "Other", "x");
  // The first dialog left a 1 in the store. Back at 0, the next click is again a change from 0 to
  // 1, and only a change reaches the Run key.
  Store("Launch Toolbox", 0);
  CSettingsDialog on(fPage);
  Run(
      on, [](HWND w) { Click(w, kLaunchToolbox); }, IDOK);
  EXPECT_EQ(RunValue(), "\"C:\\Program Files\\KV\\kvtoolbox.exe\" \"-i\"");
  CSettingsDialog off(fPage);
  Run(
      off, [](HWND w) { Click(w, kLaunchToolbox); }, IDOK);
  EXPECT_EQ(Stored("Launch Toolbox"), 0);
  // The key is still there because of "Other", and only the toolbox's own value has gone.
  EXPECT_EQ(RunValue(), "<none>");
}

TEST_F(SettingsDialogTest, TheUsageDateAndTheSwitchOff) {
  MachineText(kUsageKey, "EnableDisableDate", "15 Apr 03");
  Store("AutoSend Enabled", 1);
  CSettingsDialog dialog(fPage);
  Run(
      dialog, [](HWND w) { Click(w, kAutoSend); }, IDOK);
  // Recorded before the click, so the text still speaks of sending as switched on.
  EXPECT_EQ(fShown.fDateText, "Sending since 15 Apr 03");
  // Switched off through the application: the store says so.
  EXPECT_EQ(Stored("AutoSend Enabled"), 0);

  // A missing usage key is made, and no date is shown.
  KvFreshMachine fresh;
  // Starts with text in it, so the empty string checked below shows that the function cleared the
  // buffer.
  char date[21] = {"x"};
  EXPECT_FALSE(ReadEnableDisableDate(date, sizeof date));
  EXPECT_STREQ(date, "");
  HKEY key = nullptr;
  // KEY_READ opens only an existing key, so success here means that the failed read created it.
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kUsageKey, 0, KEY_READ, &key), ERROR_SUCCESS);
  RegCloseKey(key);
  // A date that does not fit its 20 bytes is not read.
  MachineText(kUsageKey, "EnableDisableDate", "0123456789012345678901234");
  EXPECT_FALSE(ReadEnableDisableDate(date, sizeof date));
  EXPECT_STREQ(date, "");
  // 19 characters and the terminator make exactly 20 bytes, the longest terminated text that is
  // read; the 25 characters above are too many.
  MachineText(kUsageKey, "EnableDisableDate", "0123456789012345678");
  EXPECT_TRUE(ReadEnableDisableDate(date, sizeof date));
  EXPECT_STREQ(date, "0123456789012345678");
}

// The bits add up to 0x820A, with messages (bit 0) and ink (bit 7) clear. Both are then stored as
// 1, so the button has something to switch off.
TEST_F(SettingsDialogTest, DefaultsButtonAndAMissingControl) {
  DefaultBits(0x2 | 0x8 | 0x200 | 0x8000);  // audio, own jobs, bi-di, auto-send
  Store("Display Error Messages", 1);
  Store("Ink", 1);
  std::map<int, UINT> after;
  std::map<int, bool> enabled;
  CSettingsDialog dialog(fPage);
  Run(
      dialog,
      [&](HWND w) {
        // The template has no defaults button, so the command it would send is sent to the dialog
        // directly.
        SendMessageW(w, WM_COMMAND, MAKEWPARAM(kApplyDefaults, BN_CLICKED), 0);
        for (int id : {kShowErrors, kAudioAlert, kInkAlerts, kBidiOption, kOwnJobs})
          after[id] = IsDlgButtonChecked(w, id);
        enabled[kAudioAlert] = IsWindowEnabled(GetDlgItem(w, kAudioAlert)) != FALSE;
      },
      IDCANCEL);
  EXPECT_EQ(
      after,
      (std::map<int, UINT>{
          {kShowErrors, 0}, {kAudioAlert, 1}, {kInkAlerts, 0}, {kBidiOption, 1}, {kOwnJobs, 1}}));
  // The box is checked by its own bit but grey, because bit 0 of the defaults is clear.
  EXPECT_FALSE(enabled[kAudioAlert]);

  // A template without the auto-send box stores its default bit.
  KvSetModuleResource(kvstatustest::kLocalePath, {kRtDialog, u""}, {kSettingsTemplate, u""}, 0,
                      SettingsTemplate(false));
  // With 0 in the store, the 1 expected at the end can only have come from default bit 15.
  Store("AutoSend Enabled", 0);
  CSettingsDialog missing(fPage);
  Run(missing, nullptr, IDOK);
  EXPECT_EQ(Stored("AutoSend Enabled"), 1);
}

}  // namespace
