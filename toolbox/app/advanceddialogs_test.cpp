#include "toolbox/app/advanceddialogs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/outside/kvportcfg.h"
#include "platform/win32/base/module.h"
#include "platform/win32/window/windowansi.h"
#include "platform/win32/window/winuser.h"
#include "toolbox/app/localetest.h"
#include "toolbox/app/toolboxpage.h"

namespace {

using Calls = std::vector<std::string>;

constexpr char16_t kProgramFolder[] = u"C:\\Program Files\\KV";

// What reached the banner's own procedure.
std::vector<UINT> gBannerMessages;

// The 7 differs from the hook's own 0, so the answer tells which of the two procedures handled a
// click.
LRESULT BannerProc(HWND, UINT message, WPARAM, LPARAM) {
  gBannerMessages.push_back(message);
  return 7;
}

// Which of the three dialogs a window is, by a control only it has.
const char* DialogName(HWND dialog) {
  if (GetDlgItem(dialog, 1670)) return "io";
  if (GetDlgItem(dialog, 1677)) return "entry";
  if (GetDlgItem(dialog, 1682)) return "closing";
  return "other";
}

class AdvancedDialogsTest : public LocaleServicesTest {
 protected:
  AdvancedDialogsTest() : LocaleServicesTest(u"C:\\KV\\Advanced") {}
  // Base set-up comes first and TearDown undoes the steps in reverse, so neither the program path
  // nor the library outlasts a test.
  void SetUp() override {
    LocaleServicesTest::SetUp();
    KvSetProgramPath(u"C:\\Program Files\\KV\\kvtoolbox.exe");
    KvInstallPortConfig(kProgramFolder);
    gBannerMessages.clear();
  }
  void TearDown() override {
    KvRemovePortConfig();
    KvSetProgramPath(u"");
    LocaleServicesTest::TearDown();
  }
  // The model name the toolbox hands the library, from its first call.
  std::string Model() {
    // A match at position 0 means the entry starts with the prefix, whose 10 characters are then
    // cut off to leave the model name.
    for (const std::string& c : KvPortConfigCalls())
      if (c.rfind("Model LPT ", 0) == 0) return c.substr(10);
    return {};
  }
  // Runs the I/O dialog: the clicks, then OK.
  INT_PTR RunIo(std::vector<int> clicks) {
    // The clicks are copied into the hook, which stays set after this function has returned.
    kvwin::SetDialogIdleHook([clicks](HWND dialog) {
      for (int id : clicks) {
        // An automatic radio button checks itself and clears its group.
        const int first = id <= 1671 ? 1670 : 1672, last = id <= 1671 ? 1671 : 1674;
        // 1675 belongs to neither radio group: the dialog's own handler sets the buttons for it.
        // For 1673 the loop covers 1672 to 1674 and leaves the output pair alone.
        if (id != 1675)
          for (int other = first; other <= last; ++other)
            CheckDlgButton(dialog, other, other == id ? BST_CHECKED : BST_UNCHECKED);
        kvwin::ClickButton(dialog, id);
      }
      kvwin::ClickButton(dialog, IDOK);
    });
    CAdvancedIoDialog dialog(fMain);
    return dialog.DoModal();
  }
};

TEST_F(AdvancedDialogsTest, OnlyAShiftCtrlClickOpensTheChain) {
  HWND banner = CreateWindowExA(0, "Static", "", 0, 0, 0, 0, 0, fMain, 0, nullptr, nullptr);
  // Sets the banner up as the hook expects: the hook is the window procedure and the one to pass
  // messages on to is in the user data. Both are in place before the first click is sent.
  SetWindowLongPtrA(banner, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&AdvancedSettingsHook));
  SetWindowLongPtrA(banner, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&BannerProc));
  struct Case {
    WPARAM keys;
    const char* cancelIn;  // the dialog that is cancelled, or none
    std::vector<std::string> shown;
  };
  // The first three rows use the exact key combination and differ in where the chain is cancelled.
  // The last row adds the right button to it, which is enough to make it an ordinary click.
  const Case cases[] = {
      {MK_LBUTTON | MK_SHIFT | MK_CONTROL, nullptr, {"entry", "io", "closing"}},
      {MK_LBUTTON | MK_SHIFT | MK_CONTROL, "entry", {"entry"}},
      {MK_LBUTTON | MK_SHIFT | MK_CONTROL, "io", {"entry", "io"}},
      {MK_LBUTTON, nullptr, {}},
      {MK_LBUTTON | MK_CONTROL, nullptr, {}},
      {MK_LBUTTON | MK_SHIFT, nullptr, {}},
      {MK_LBUTTON | MK_SHIFT | MK_CONTROL | MK_RBUTTON, nullptr, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> shown;
    kvwin::SetDialogIdleHook([&](HWND dialog) {
      const char* name = DialogName(dialog);
      // A name is added only when it differs from the last one, so a second run of the hook for
      // the same dialog does not count twice.
      if (shown.empty() || shown.back() != name) shown.push_back(name);
      // With no dialog named for cancelling, each one is answered with OK.
      kvwin::ClickButton(dialog, c.cancelIn && std::string(c.cancelIn) == name ? IDCANCEL : IDOK);
    });
    gBannerMessages.clear();
    const LRESULT answer = SendMessageA(banner, WM_LBUTTONDOWN, c.keys, 0);
    EXPECT_EQ(c.shown, shown) << c.keys;
    if (c.shown.empty()) {
      EXPECT_EQ(answer, 7) << "the banner's own procedure answers";
      EXPECT_EQ(gBannerMessages, std::vector<UINT>{WM_LBUTTONDOWN});
    } else {
      EXPECT_EQ(answer, 0);
      EXPECT_TRUE(gBannerMessages.empty()) << "the click does not reach the banner";
    }
  }
  kvwin::SetDialogIdleHook(nullptr);
}

TEST_F(AdvancedDialogsTest, TheDialogShowsAndWritesTheLibrarysValues) {
  // Nothing stored: the defaults 8 and 0 are shown and written back.
  EXPECT_EQ(1, RunIo({}));
  // Stored values are kept by model name, so the name the dialog passed is needed before the test
  // can set any.
  const std::string model = Model();
  ASSERT_FALSE(model.empty());
  // The first four entries come from showing the dialog and the last four from OK, which opens the
  // settings again.
  EXPECT_EQ(KvPortConfigCalls(),
            (Calls{"Utilities", "Model LPT " + model, "Read MaximumDataLinkOutputMode",
                   "Read EnableSafeMode", "Utilities", "Model LPT " + model,
                   "Write MaximumDataLinkOutputMode 8", "Write EnableSafeMode 0"}));
  // Stored 6 and 2 are shown as such and kept.
  KvSetPortConfigValue("LPT", model, "MaximumDataLinkOutputMode", 6);
  KvSetPortConfigValue("LPT", model, "EnableSafeMode", 2);
  // Installing again empties the call log and keeps the stored values, which is why the two values
  // are set before it.
  KvInstallPortConfig(kProgramFolder);
  EXPECT_EQ(1, RunIo({}));
  // The safe mode is written after the output mode, so it is the last entry of the log.
  EXPECT_EQ(KvPortConfigCalls().back(), "Write EnableSafeMode 2");
  EXPECT_EQ(KvPortConfigValue("LPT", model, "MaximumDataLinkOutputMode", 0), 6u);
  // Choosing 1673 writes 1.
  EXPECT_EQ(1, RunIo({1673}));
  EXPECT_EQ(KvPortConfigValue("LPT", model, "EnableSafeMode", 9), 1u);
  // Defaults check 1671 and 1672 again: OK writes 8 and 0.
  EXPECT_EQ(1, RunIo({1675}));
  EXPECT_EQ(KvPortConfigValue("LPT", model, "MaximumDataLinkOutputMode", 0), 8u);
  EXPECT_EQ(KvPortConfigValue("LPT", model, "EnableSafeMode", 9), 0u);
}

TEST_F(AdvancedDialogsTest, AValueOutsideTheChoicesIsNotWrittenBack) {
  // Run once just to learn the model name. It also writes 8 and 0, which the next lines replace
  // with values that no button stands for.
  RunIo({});
  const std::string model = Model();
  KvSetPortConfigValue("LPT", model, "MaximumDataLinkOutputMode", 7);
  KvSetPortConfigValue("LPT", model, "EnableSafeMode", 5);
  KvInstallPortConfig(kProgramFolder);
  EXPECT_EQ(1, RunIo({}));
  // With 7 and 5 stored no button is checked, so OK finds nothing to write in either group.
  for (const std::string& c : KvPortConfigCalls())
    EXPECT_EQ(c.rfind("Write", 0), std::string::npos) << c;
  EXPECT_EQ(KvPortConfigValue("LPT", model, "MaximumDataLinkOutputMode", 0), 7u);
  // Cancel writes nothing either.
  KvInstallPortConfig(kProgramFolder);
  // A button is checked before Cancel, so a write on this path would show in the log.
  kvwin::SetDialogIdleHook([](HWND dialog) {
    CheckDlgButton(dialog, 1671, BST_CHECKED);
    kvwin::ClickButton(dialog, IDCANCEL);
  });
  EXPECT_EQ(2, CAdvancedIoDialog(fMain).DoModal());
  // The four calls are the opening pair and the two reads made while the dialog was filled.
  EXPECT_EQ(KvPortConfigCalls().size(), 4u);
}

TEST_F(AdvancedDialogsTest, WithoutTheLibraryOrAnEntryNothingIsCalled) {
  struct Case {
    const char16_t* folder;
    std::vector<std::string> entries;
  };
  // The first row puts a complete library in another folder; each later row leaves out one of the
  // three entries.
  const Case cases[] = {
      // Only the program's own folder is looked in.
      {u"C:\\WINDOWS\\system32", {"_KVIORegistry@8", "_KVIoUtilities@0", "_KVIORegistryModel@8"}},
      {kProgramFolder, {"_KVIoUtilities@0", "_KVIORegistryModel@8"}},
      {kProgramFolder, {"_KVIORegistry@8", "_KVIORegistryModel@8"}},
      {kProgramFolder, {"_KVIORegistry@8", "_KVIoUtilities@0"}},
  };
  for (const Case& c : cases) {
    KvInstallPortConfig(c.folder, c.entries);
    // The dialog must still work on its own: the defaults can be clicked and OK still ends it with
    // 1.
    EXPECT_EQ(1, RunIo({1675}));
    // Empty even where two entries exist, because all three are looked up before the first is
    // called.
    EXPECT_TRUE(KvPortConfigCalls().empty());
  }
}

}  // namespace
