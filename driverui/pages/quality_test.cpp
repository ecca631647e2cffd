// Print quality played by a user: the resolution each level sets, the
// photo paper modes, the transparency tip, and the Details dialog's Cancel.
#include "driverui/pages/quality.h"

#include <gtest/gtest.h>

#include "driverui/pages/paperpage.h"
#include "driverui/pages/testdata/papertab.h"
#include "framework/pdl/pcl5/pcl5e.h"
#include "framework/pdl/pclxl/saltor.h"

using namespace papertab;

namespace {

// Plays the paper page against stored settings and reads the results back by setting number.
// OpenPaper builds the page for one printer object, clicks go to its controls, and Int or
// Resolution then shows what was written. Dialogs run inside the click that opens them, so a test
// installs its idle hook before that click, and the hook acts as the user and closes the dialog or
// lets time pass. Tests that open the page several times destroy it after each pass.
class QualityTest : public TabTest {
 protected:
  void OpenPaper(MPersistentObject* device) {
    Open([&](PROPSHEETPAGEW* entry, GUIContext* context) {
      return BuildPaperPage(entry, context, device, 1);
    });
  }
  int16_t Resolution() {
    GSettingsAccessor node = Context().Settings();
    node.Select(kvkeys::kResolution);
    // The two start values differ on purpose: if neither number is read, the comparison below
    // fails instead of passing on equal defaults.
    int16_t x = -1, y = -2;
    node.GetInt(kvkeys::kResolutionX, &x);
    node.GetInt(kvkeys::kResolutionY, &y);
    EXPECT_EQ(x, y);
    return x;
  }

  GSaltor fPclXl;
  GPcl5e fPcl5;
};

TEST_F(QualityTest, TheResolutionOfEachLevelMediaTypeAndPhotoMode) {
  // Without a different first page or a photo mode: by level (best,
  // normal, fast normal, fast) on plain paper, a transparency and a photo
  // paper.
  const char* types[] = {"Plain", "AurIJTrans", "PhotoGloss"};
  // Rows are the levels in SetQuality's order and columns are the entries of types, so
  // byLevel[1][0] is normal on plain paper, 300.
  const int16_t byLevel[4][3] = {
      {600, 600, 600}, {300, 600, 600}, {300, 300, 300}, {300, 600, 300}};
  // SetQuality and GetQuality use the index 0 to 3, while setting 901 holds these numbers: index 0
  // is stored as 1 and index 3 as -2.
  const int16_t levels[] = {1, 0, -1, -2};
  GQualityLevelFeature quality(&Context());
  for (int16_t diffFirst : {0, 1})
    for (int16_t photo : {0, 1, 2, 5})
      for (int type = 0; type < 3; ++type)
        for (int level = 0; level < 4; ++level) {
          Set(264, diffFirst);
          Set(1029, photo);
          SetText(261, types[type]);
          quality.SetQuality(level);
          int16_t expected = byLevel[level][type];
          // A different first page gives 600 whatever the photo mode is, so 1200 is left to mode 2
          // without one. Mode 5 changes nothing and follows the table.
          if (diffFirst == 1 || photo == 1) expected = 600;
          if (diffFirst == 0 && photo == 2) expected = 1200;
          EXPECT_EQ(expected, Resolution())
              << diffFirst << " " << photo << " " << types[type] << " " << level;
          EXPECT_EQ(levels[level], Int(901));
          EXPECT_EQ(level, quality.GetQuality());
          // Setting a level must not touch the stored photo mode.
          EXPECT_EQ(photo, Int(1029));
        }
  // Any other stored level reads as normal.
  Set(901, 7);
  EXPECT_EQ(1, quality.GetQuality());
}

TEST_F(QualityTest, TheRadiosSetTheLevelAndTheRulesDisableSingleLevels) {
  // Disabling one state greys its radio button alone; the two neighbours checked below stay
  // usable.
  Context().Constraints().AddInt(kStateDisabled, kFastState);
  Context().Constraints().AddInt(kStateEnabled, kNormalState);
  OpenPaper(&fPcl5);
  EXPECT_TRUE(Checked(3046));  // 901 = 2 reads as normal
  EXPECT_FALSE(Enabled(3032));
  EXPECT_TRUE(Enabled(3046));
  EXPECT_TRUE(Enabled(3048));
  Click(3048, 3031, 3048);
  EXPECT_EQ(-1, Int(901));
  EXPECT_EQ(300, Resolution());
  // Opened for this printer object, the page attaches no wrapper to the photo control 2302, which
  // the tests with fPclXl do use.
  EXPECT_FALSE(fObject->FindWrapperForWindow(GetDlgItem(fPage, 2302)));
}

TEST_F(QualityTest, ALevelOtherThanBestTurnsThePhotoModesOffWithoutChangingThem) {
  SetText(261, "PhotoGloss");
  Set(901, 1);
  Set(1029, 2);
  OpenPaper(&fPclXl);
  EXPECT_TRUE(Checked(2303));
  EXPECT_TRUE(Enabled(2302));
  Click(2302, 2302, 2303);
  // The two photo boxes exclude each other: 2303 stood for the stored 2, and clicking 2302
  // replaces it with 1.
  EXPECT_EQ(1, Int(1029));
  Click(3046, 3031, 3048);
  EXPECT_FALSE(Checked(2302));
  EXPECT_FALSE(Checked(2303));
  EXPECT_FALSE(Enabled(2302));
  EXPECT_FALSE(Enabled(2303));
  EXPECT_EQ(1, Int(1029));
  EXPECT_EQ(600, Resolution());  // the stored photo mode still chooses it
  // Back to best on the photo paper: the stored mode shows again.
  Click(3031, 3031, 3048);
  EXPECT_TRUE(Checked(2302));
  EXPECT_TRUE(Enabled(2303));
}

// The level is best and a mode is stored, so the paper alone keeps the boxes clear. The stored 1
// must survive for a later change of paper.
TEST_F(QualityTest, ThePhotoModesStayOffOnPaperThatIsNoPhotoPaper) {
  Set(901, 1);
  Set(1029, 1);
  OpenPaper(&fPclXl);
  EXPECT_FALSE(Checked(2302));
  EXPECT_FALSE(Checked(2303));
  EXPECT_EQ(1, Int(1029));
}

TEST_F(QualityTest, BestOnATransparencyShowsTheDryTimeTipForTenSeconds) {
  // With the manual clock, time moves by the hook's steps and the test does not wait ten real
  // seconds.
  KvClock::SetManual(true);
  OpenPaper(&fPclXl);
  int rounds = 0;
  kvwin::SetDialogIdleHook([&](HWND dialog) {
    EXPECT_TRUE(GetDlgItem(dialog, 13712));
    ++rounds;
    KvClock::Advance(250);
  });
  Click(3031, 3031, 3048);  // on plain paper: no tip
  EXPECT_EQ(0, rounds);
  EXPECT_EQ(1, Int(901));
  Click(3046, 3031, 3048);
  SetText(261, "AurIJTrans");
  Click(3031, 3031, 3048);
  // 40 rounds of 250 ms make 10,000 ms, after which the tip closes without a button press.
  EXPECT_EQ(40, rounds);
  EXPECT_EQ(1, Int(901));
  EXPECT_EQ(1, Int(908));
  // Declined once, it stays away.
  kvwin::SetDialogIdleHook([&](HWND dialog) {
    // Ticking this box before OK is what turns 908 to 0; the tip that timed out above left it at
    // 1.
    CheckDlgButton(dialog, 11530, BST_CHECKED);
    kvwin::ClickButton(dialog, IDOK);
  });
  Click(3031, 3031, 3048);
  EXPECT_EQ(0, Int(908));
}

TEST_F(QualityTest, CancellingTheDetailsRestoresWhatTheyChanged) {
  const struct {
    MPersistentObject* device;
    const char* name;
  } devices[] = {{&fPclXl, "PCL XL"}, {&fPcl5, "PCL 5"}};
  for (const auto& d : devices) {
    for (const bool cancel : {true, false}) {
      SCOPED_TRACE(std::string(d.name) + (cancel ? " cancel" : " ok"));
      // Every pass starts from the same four values, because a pass that ends with OK leaves its
      // changes in the settings.
      Set(1133, 4);
      Set(405, 0);
      Set(255, 0);
      Set(585, 0);
      OpenPaper(d.device);
      kvwin::SetDialogIdleHook([&](HWND dialog) {
        EXPECT_EQ(4, SendDlgItemMessageW(dialog, 14607, TBM_GETPOS, 0, 0));
        EXPECT_EQ(1, SendDlgItemMessageW(dialog, 14607, TBM_GETRANGEMIN, 0, 0));
        EXPECT_EQ(10, SendDlgItemMessageW(dialog, 14607, TBM_GETRANGEMAX, 0, 0));
        kvwin::Scroll(dialog, 14607, SB_THUMBPOSITION, 9);
        EXPECT_EQ(9, Int(1133));  // written at once
        // The two printer objects show different dialogs. The one with list 1005 changes setting
        // 405, the other changes 255 through its radio buttons.
        if (GetDlgItem(dialog, 1005)) {
          EXPECT_EQ((std::vector<std::pair<std::u16string, intptr_t>>{
                        {u"Automatic", 0}, {u"Best Quality", 1}, {u"Maximum Compression", 2}}),
                    Items(1005, dialog));
          Choose(1005, 2, dialog);
          EXPECT_EQ(2, Int(405));
        } else {
          Click(9022, 9021, 9024, dialog);
          EXPECT_EQ(1, Int(255));
        }
        Click(6044, 0, 0, dialog);
        EXPECT_EQ(1, Int(585));
        if (cancel)
          kvwin::PressEscape(dialog);
        else
          kvwin::ClickButton(dialog, IDOK);
      });
      kvwin::ClickButton(fPage, 3034);
      kvwin::SetDialogIdleHook(nullptr);
      // The slider had already written 9, so finding 4 after Escape proves that the old value was
      // put back.
      EXPECT_EQ(cancel ? 4 : 9, Int(1133));
      EXPECT_EQ(cancel ? 0 : (d.device == &fPclXl ? 2 : 0), Int(405));
      EXPECT_EQ(cancel ? 0 : (d.device == &fPcl5 ? 1 : 0), Int(255));
      EXPECT_EQ(cancel ? 0 : 1, Int(585));
      DestroyWindow(fPage);
      fPage = nullptr;
      fObject.reset();
    }
  }
}

TEST_F(QualityTest, TheRenderingGroupHidesOnlyWhenThePrinterHasNoChoice) {
  const struct {
    int16_t choice;  // -1: no value 566
    bool shown;
  } cases[] = {{-1, true}, {1, true}, {0, false}};
  // The case without a value has to come first, since nothing in the loop removes the value once
  // SetConfig has stored it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.choice);
    if (c.choice >= 0) SetConfig(kRenderChoice, c.choice);
    // Radio buttons 9021 to 9024 count up from 0, so the stored 2 selects 9023, even in the case
    // where the group is hidden.
    Set(255, 2);
    OpenPaper(&fPcl5);
    // The hook copies its findings here because the dialog is gone when the click returns. They
    // start false, so a dialog that did not open fails the test.
    bool shown = false, group = false, checked = false;
    kvwin::SetDialogIdleHook([&](HWND dialog) {
      shown =
          IsWindowVisible(GetDlgItem(dialog, 9021)) && IsWindowVisible(GetDlgItem(dialog, 9020));
      group = IsWindowVisible(GetDlgItem(dialog, 9001));
      checked = IsDlgButtonChecked(dialog, 9023) == BST_CHECKED;
      kvwin::PressEscape(dialog);
    });
    kvwin::ClickButton(fPage, 3034);
    kvwin::SetDialogIdleHook(nullptr);
    EXPECT_EQ(c.shown, shown);
    EXPECT_TRUE(group);
    EXPECT_TRUE(checked);
    DestroyWindow(fPage);
    fPage = nullptr;
    fObject.reset();
  }
}

}  // namespace
