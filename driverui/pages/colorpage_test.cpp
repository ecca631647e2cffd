// The Color tab played by a user: grayscale in high quality or with the
// black ink only, which one-sided plain paper alone allows.
#include "driverui/pages/colorpage.h"

#include <gtest/gtest.h>

#include "driverui/pages/testdata/papertab.h"

using namespace papertab;

namespace {

// Plays the Color page through its dialog: a test puts values into the settings and constraints,
// opens the page, clicks controls, then compares their state with the stored numbers. OpenColor
// passes BuildColorPage to the fixture's Open. Values that should shape the opening state have to
// be set before that call.
class ColorTabTest : public TabTest {
 protected:
  void OpenColor() {
    Open([](PROPSHEETPAGEW* entry, GUIContext* context) {
      return BuildColorPage(entry, context, nullptr, 1);
    });
  }
};

TEST_F(ColorTabTest, TheBuilderFillsTheEntry) {
  OpenColor();
  EXPECT_EQ(14000, KvResourceNumber(fEntry.pszTemplate));
  ASSERT_TRUE(fEntry.pszTitle);
  EXPECT_EQ(u"Color", std::u16string(fEntry.pszTitle));
  EXPECT_EQ(fObject.get(), fOwn.pageObject);
  EXPECT_FALSE(Checked(14116));
  EXPECT_FALSE(Enabled(14515));
  EXPECT_FALSE(Enabled(14514));
  EXPECT_TRUE(Checked(14515));
}

// Black ink replaces high quality but not grayscale: 296 stays 1 while 410 goes from 0 to 1.
TEST_F(ColorTabTest, BlackInkOnlyOnOneSidedPlainPaper) {
  OpenColor();
  Click(14116);
  EXPECT_EQ(1, Int(296));
  EXPECT_EQ(0, Int(410));
  EXPECT_TRUE(Enabled(14514));
  Click(14514, 14514, 14515);
  EXPECT_EQ(1, Int(296));
  EXPECT_EQ(1, Int(410));
  EXPECT_TRUE(Checked(14514));
  EXPECT_FALSE(Checked(14515));
}

// In the "unchecked" row the black ink click first stores 1 in 410; unchecking grayscale then
// returns both 296 and 410 to 0.
TEST_F(ColorTabTest, WhenTheBlackInkChoiceIsOffered) {
  const struct {
    const char* name;
    int16_t twoSided;
    const char* type;
    int16_t blackLock;
    bool clickBlack;    // the user then tries "&Black Ink Only"
    bool uncheckAfter;  // and unchecks the grayscale box
    bool blackEnabled;
    int16_t stored410;
    bool indicatorShown;  // 14516 explains the lock
  } cases[] = {
      {"two-sided", 1, "Plain", 0, true, false, false, 0, false},
      {"photo paper", 0, "PhotoGloss", 0, true, false, false, 0, false},
      {"unchecked", 0, "Plain", 0, true, true, false, 0, false},
      {"locked", 0, "Plain", 1, true, false, false, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Set(253, c.twoSided);
    SetText(261, c.type);
    Set(296, 0);
    Set(410, 0);
    Context().Constraints().AddInt(0, kBlackOnlyLock);
    Context().Constraints().SetInt(kBlackOnlyLock, c.blackLock);
    Context().Constraints().AddInt(0, kBlackOnlyMessage);
    Context().Constraints().SetInt(kBlackOnlyMessage, static_cast<int16_t>(c.blackLock ? 5301 : 0));
    OpenColor();
    Click(14116);
    EXPECT_TRUE(Enabled(14515));
    EXPECT_TRUE(Checked(14515));
    // Where the button is disabled no click is made, so 410 keeps the 0 set above.
    if (c.clickBlack && Enabled(14514)) Click(14514, 14514, 14515);
    if (c.uncheckAfter) {
      EXPECT_EQ(1, Int(410));
      Click(14116);
      EXPECT_EQ(0, Int(296));
      EXPECT_FALSE(Enabled(14515));
    }
    EXPECT_EQ(c.blackEnabled, Enabled(14514));
    EXPECT_FALSE(Checked(14514));
    EXPECT_EQ(c.stored410, Int(410));
    EXPECT_EQ(c.indicatorShown, Shown(14516));
    // Each row opens its own page, so the window and then its object go before the next one.
    DestroyWindow(fPage);
    fPage = nullptr;
    fObject.reset();
  }
}

// Grayscale is on before opening, so the disabled high quality button is due to the lock and not
// to an unchecked box.
TEST_F(ColorTabTest, ALockedHighQualityStaysDisabled) {
  Set(296, 1);
  Context().Constraints().AddInt(kStateDisabled, kHighQualityLock);
  OpenColor();
  EXPECT_TRUE(Checked(14116));
  EXPECT_FALSE(Enabled(14515));
  EXPECT_TRUE(Enabled(14514));
}

}  // namespace
