/*
 * Drives the notices as a user would: an idle hook runs inside the modal loop, reads controls and
 * clicks buttons, and the test then checks DoModal's result and the stored word. The hook has to
 * be set before DoModal, which returns only once the dialog has ended.
 */
#include "toolbox/app/webnotice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/outside/kvcommon.h"
#include "platform/outside/kvlocale.h"
#include "platform/win32/base/module.h"
#include "platform/win32/window/controls.h"
#include "platform/win32/window/winuser.h"
#include "testing/testmachine.h"
#include "toolbox/app/localetest.h"
#include "toolbox/app/printerstatus.h"
#include "toolbox/app/toolboxapp.h"
#include "toolbox/services/servicestest.h"

namespace {

// The notices over the shipped string library and services library.
class WebNoticeTest : public LocaleServicesTest {
 protected:
  WebNoticeTest() : LocaleServicesTest(u"C:\\KV\\Notice") {}
  static std::string Text(HWND dialog, int id) {
    char text[2048] = {};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
  }
  static uint16_t StoredWord(const char* name) {
    int error = 1;
    // 7 is the fallback for a word that was not stored, distinct from the 1 the notice writes;
    // 0xFFFF means the store could not be opened.
    PerToolbox store(&error);
    return error == 0 ? store.RetrieveOrStoreWord(name, 7) : 0xFFFF;
  }
};

TEST_F(WebNoticeTest, ShowsItsTextsAndKeepsDoNotShowOnOk) {
  std::vector<std::string> seen;
  kvwin::SetDialogIdleHook([&](HWND dialog) {
    seen = {Text(dialog, 1632), Text(dialog, 1642), Text(dialog, 1643), Text(dialog, 1644)};
    // The box is checked before the click because the notice reads it while handling OK.
    CheckDlgButton(dialog, 1631, BST_CHECKED);
    kvwin::ClickButton(dialog, IDOK);
  });
  CWebNoticeDialog notice(fMain);
  EXPECT_EQ(1, notice.DoModal());
  // Stops here if the hook never ran, since the lines below index the vector.
  ASSERT_EQ(4u, seen.size());
  EXPECT_EQ(
      "The toolbox can send your printer's information to the maker's web services. The "
      "services use it to help you with your printer.",
      seen[0]);
  EXPECT_EQ("What is sent: the printer's model, serial number, counters and supply states.",
            seen[1]);
  EXPECT_EQ("Click OK to go on, or Cancel to send nothing.", seen[2]);
  EXPECT_EQ(0u, seen[3].find("Nothing is sent without your consent. You can read"));
  EXPECT_EQ(1, StoredWord("DonotShowWebBusDialog"));
}

TEST_F(WebNoticeTest, CancelOrAnUncheckedBoxKeepsTheNoticeComing) {
  // Neither pass checks the box, so even the OK pass must leave the word unwritten.
  for (const int button : {IDOK, IDCANCEL}) {
    kvwin::SetDialogIdleHook([button](HWND dialog) { kvwin::ClickButton(dialog, button); });
    CWebNoticeDialog notice(fMain);
    EXPECT_EQ(button == IDOK ? 1 : 2, notice.DoModal());
  }
  EXPECT_EQ(7, StoredWord("DonotShowWebBusDialog"));  // never written
}

TEST_F(WebNoticeTest, ThePrivacyTextComesFromTheServicesLibrary) {
  std::string privacy;
  kvwin::SetDialogIdleHook([&](HWND dialog) {
    // The same hook serves both dialogs, and only the privacy dialog has control 1633. The notice
    // comes first with privacy empty, so 1630 is clicked; the privacy dialog fills the string and
    // closes; back in the notice the filled string leads to Cancel, hence the result 2.
    if (GetDlgItem(dialog, 1633)) {
      privacy = Text(dialog, 1633);
      kvwin::ClickButton(dialog, IDOK);
    } else {
      kvwin::ClickButton(dialog, privacy.empty() ? 1630 : IDCANCEL);
    }
  });
  CWebNoticeDialog notice(fMain);
  EXPECT_EQ(2, notice.DoModal());
  EXPECT_EQ(0u, privacy.find("The toolbox sends the maker's web services only what the page shows"))
      << privacy;
}

TEST_F(WebNoticeTest, TheUnavailableNoticeEndsWithItsButton) {
  kvwin::SetDialogIdleHook([](HWND dialog) { kvwin::ClickButton(dialog, IDOK); });
  CWebServiceUnavailableDialog unavailable(fMain);
  EXPECT_EQ(1, unavailable.DoModal());
}

}  // namespace
