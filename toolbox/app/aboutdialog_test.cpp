#include "toolbox/app/aboutdialog.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/outside/kvlocale.h"
#include "platform/win32/base/module.h"
#include "platform/win32/window/controls.h"
#include "platform/win32/window/winuser.h"
#include "toolbox/app/localetest.h"
#include "toolbox/app/toolboxapp.h"
#include "toolbox/services/servicestest.h"

namespace {

// The About dialog over the shipped string library and services data.
class AboutDialogTest : public LocaleServicesTest {
 protected:
  AboutDialogTest() : LocaleServicesTest(u"C:\\KV\\About") {}
  // Shows the About dialog over `owner`: the text of its control 2901 and
  // the dialog's owner, read while it runs; OK ends it.
  std::string Show(HWND owner, HWND* seenOwner = nullptr) {
    std::string text = "(no dialog)";
    kvwin::SetDialogIdleHook([&](HWND dialog) {
      char got[256] = {};
      GetDlgItemTextA(dialog, kAboutText, got, sizeof got);
      text = got;
      if (seenOwner) *seenOwner = GetWindow(dialog, GW_OWNER);
      kvwin::ClickButton(dialog, IDOK);
    });
    fApp.ShowAbout(owner);
    kvwin::SetDialogIdleHook(nullptr);
    return text;
  }
};

TEST_F(AboutDialogTest, ShowsTheSeriesNameInTheCaptionFormat) {
  ASSERT_NE(nullptr, fLocale);
  HWND sheet = CreateWindowExW(0, u"Sheet", u"sheet", 0, 0, 0, 0, 0, nullptr, 0, nullptr, nullptr);
  HWND owner = nullptr;
  EXPECT_EQ("kv corvid 4400 series Toolbox", Show(sheet, &owner));
  EXPECT_EQ(sheet, owner);
  // The object is made once and shown again.
  EXPECT_EQ("kv corvid 4400 series Toolbox", Show(sheet));
}

TEST_F(AboutDialogTest, WithoutItsTemplateNothingShows) {
  // No resource module: no template 160, so no dialog.
  fApp.SetResourceModule(nullptr);
  EXPECT_EQ("(no dialog)", Show(fMain));
  CAboutDialog about;
  EXPECT_EQ(-1, about.Run(fMain));
}

}  // namespace
