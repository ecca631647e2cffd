// The watermarks: the defaults, the shared editing state, and Watermark
// Details played by a user through the Effects tab's "Ed&it..." button.
#include "driverui/pages/watermarks.h"

#include <gtest/gtest.h>

#include <functional>

#include "driverui/pages/effectspage.h"
#include "driverui/pages/previewmodel.h"
#include "driverui/pages/testdata/docpage.h"

using namespace pagestest;

namespace {

// Checks the watermark records, the edit feature and the details dialog against a document page
// with a colour printer's settings. The fixture opens the Effects page, presses its button 6013
// and works the dialog that comes up from an idle hook, so a dialog test supplies just its own
// steps and whether OK or Escape ends them. Results are read back from the pool records and the
// sheet's settings. Opening a GWatermarkEditFeature fills an empty pool, so a test that preselects
// a default by name opens one before it writes kWatermarkSelected.
class WatermarkTest : public DocPageTest {
 protected:
  void SetUp() override {
    DocPageTest::SetUp();
    AddPrinterRange(391, 10, 300, 10);
    Add(fSheet.fStore.fConfig.get(), Value(kvkeys::kOptionSetChoice, 1));  // a colour printer
  }
  GUIContext* Context() { return fSheet.fContext.get(); }
  // Without a text the record's text is its name. Size, style, shade and colour stay unset; a test
  // that needs them adds them to the returned record.
  MPersistentObject* AddRecord(const char* name, const char* text = nullptr) {
    auto* record = Add(fPool, Composite(kvkeys::kWatermark));
    const uint32_t nameKey = kvkeys::kWatermarkName, textKey = kvkeys::kWatermarkText;
    record->AddChild(new GStringAttribute(name, &nameKey));
    record->AddChild(new GStringAttribute(text ? text : name, &textKey));
    return record;
  }
  // Keeps the order of WatermarkRecords. The none record appears as an empty string, because "
  // (none)" is its text and not its name.
  std::vector<std::u16string> Names() {
    std::vector<std::u16string> names;
    for (MPersistentObject* record : WatermarkRecords(Context()))
      names.push_back(GWatermarkEditFeature::RecordName(record));
    return names;
  }
  // Opens the Effects tab and runs Watermark Details with the user's steps.
  void RunDetails(const std::function<void(HWND)>& steps, bool ok) {
    Open(BuildEffectsPage);
    bool done = false;
    kvwin::SetDialogIdleHook([&](HWND dialog) {
      // The hook may run again while the dialog is up, so the steps are marked done before they
      // start and can't run twice. The closing action isn't guarded: if a first OK leaves the
      // dialog open, the next idle call presses it again.
      if (!done) {
        done = true;
        steps(dialog);
      }
      if (ok)
        kvwin::ClickButton(dialog, IDOK);
      else
        kvwin::PressEscape(dialog);
    });
    kvwin::ClickButton(fPage, 6013);
    // The hook refers to locals and parameters of this call, so it must be taken out before
    // returning.
    kvwin::SetDialogIdleHook(nullptr);
  }
  static std::u16string ListText(HWND dialog) {
    char16_t text[300] = {};
    // LB_GETCURSEL gives -1 when nothing is selected. LB_GETTEXT takes no buffer size, so an entry
    // must fit the 300 characters with its terminator.
    const auto index = SendDlgItemMessageW(dialog, 5002, LB_GETCURSEL, 0, 0);
    if (index < 0) return {};
    SendDlgItemMessageW(dialog, 5002, LB_GETTEXT, static_cast<WPARAM>(index),
                        reinterpret_cast<LPARAM>(text));
    return text;
  }
  static std::u16string ComboText(HWND dialog, int id) {
    char16_t text[300] = {};
    const auto index = SendDlgItemMessageW(dialog, id, CB_GETCURSEL, 0, 0);
    if (index < 0) return {};
    SendDlgItemMessageW(dialog, id, CB_GETLBTEXT, static_cast<WPARAM>(index),
                        reinterpret_cast<LPARAM>(text));
    return text;
  }
};

TEST_F(WatermarkTest, AnEmptyPoolGetsTheFourDefaultsInOrder) {
  // -1 stands for a document without value 924 and expects shade 224; the second round adds 924 =
  // 128 and expects 128 in both the shade and the red value.
  for (int16_t shade : {int16_t{-1}, int16_t{128}}) {
    SCOPED_TRACE(shade);
    // The first round's Open left four records, and a pool that holds records gets no defaults.
    fPool->RemoveAllChildren();
    if (shade >= 0) Add(fDocumentNode, Value(924, shade));
    GWatermarkEditFeature edit(Context());
    edit.Open();
    EXPECT_EQ((std::vector<std::u16string>{u"", u"Confidential", u"SAMPLE", u"Draft"}), Names());
    const struct {
      int16_t size, style;
      const char16_t* text;
    } expected[] = {
        {150, 0, u" (none)"}, {90, 1, u"Confidential"}, {140, 1, u"SAMPLE"}, {220, 1, u"Draft"}};
    const auto records = WatermarkRecords(Context());
    ASSERT_EQ(4u, records.size());
    for (size_t i = 0; i < 4; ++i) {
      // -1 is the answer for an attribute the record lacks. It equals none of the expected
      // numbers, so an unwritten default fails.
      auto value = [&](uint32_t key) {
        return GWatermarkEditFeature::RecordInt(records[i], key, -1);
      };
      EXPECT_EQ(expected[i].size, value(kvkeys::kWatermarkPointSize));
      EXPECT_EQ(expected[i].style, value(kvkeys::kWatermarkStyle));
      EXPECT_EQ(1, value(kvkeys::kWatermarkEscapement));  // diagonal
      EXPECT_EQ(shade < 0 ? 224 : shade, value(kvkeys::kWatermarkShade));
      EXPECT_EQ(shade < 0 ? 224 : shade, value(kvkeys::kWatermarkRed));
      EXPECT_EQ(0, value(kvkeys::kWatermarkSize));  // the character set of code page 1252
    }
    EXPECT_EQ(kWatermarkNone, edit.Mode());
    EXPECT_EQ(u" (none)", edit.Text());
    EXPECT_EQ(u"Arial", edit.Face());
  }
}

// The code page picks the character set and the face separately: 874, 1251, 1256, 1361 and 437
// have sets of their own yet share Arial with 1252, while 932, 936, 949 and 950 change the face
// too.
TEST(WatermarkFaceTest, TheDefaultFaceFollowsTheResourceModulesCodePage) {
  const struct {
    uint16_t codePage;
    int16_t charSet;
    std::u16string face;
  } cases[] = {{1252, 0, u"Arial"},
               {1200, 0, u"Arial"},
               {874, 222, u"Arial"},
               {932, 128, u"\uFF2D\uFF33 \uFF30\u660E\u671D"},
               {936, 134, u"\u5B8B\u4F53"},
               {949, 129, u"\uBC14\uD0D5"},
               {950, 136, u"\u65B0\u7D30\u660E\u9AD4"},
               {1251, 204, u"Arial"},
               {1256, 178, u"Arial"},
               {1361, 130, u"Arial"},
               {437, 255, u"Arial"}};
  for (const auto& c : cases) {
    int16_t charSet = -1;
    std::u16string face;
    DefaultWatermarkFace(c.codePage, &charSet, &face);
    EXPECT_EQ(c.charSet, charSet) << c.codePage;
    EXPECT_EQ(c.face, face) << c.codePage;
  }
}

TEST_F(WatermarkTest, TheEditStateIsSharedWithinAContextAndGoesWithItsLastFeature) {
  {
    // The mode set through one feature is read through the other. Both end with this block and the
    // state goes with them, so the feature made afterwards starts at kWatermarkNone, not at the
    // kWatermarkNew set here.
    GWatermarkEditFeature first(Context()), second(Context());
    first.Open();
    first.SetMode(kWatermarkNew);
    EXPECT_EQ(kWatermarkNew, second.Mode());
    second.SetMode(9);  // outside 0 to 4: ignored
    EXPECT_EQ(kWatermarkNew, first.Mode());
    // Another sheet's context has a state of its own.
    Sheet other;
    GWatermarkEditFeature elsewhere(other.fContext.get());
    EXPECT_EQ(kWatermarkNone, elsewhere.Mode());
  }
  GWatermarkEditFeature again(Context());
  EXPECT_EQ(kWatermarkNone, again.Mode());
}

TEST_F(WatermarkTest, ANewRecordTypedAsAnExistingNameIsNumbered) {
  RunDetails(
      [](HWND dialog) {
        kvwin::ClickButton(dialog, 5003);
        EXPECT_EQ(u"Untitled", ListText(dialog));
        kvwin::TypeText(dialog, 5006, u"Draft");
        // The typed name is settled when the focus leaves the edit field. "Draft" is already a
        // default record, so the new one becomes "Draft #2".
        kvwin::MoveFocus(dialog, 5002);
        EXPECT_EQ(u"Draft #2", ListText(dialog));
      },
      true);
  EXPECT_EQ((std::vector<std::u16string>{u"", u"Confidential", u"SAMPLE", u"Draft", u"Draft #2"}),
            Names());
  EXPECT_EQ(u"Draft #2", String(kvkeys::kWatermarkSelected));
  // As in KindOf, which compares whole names: "Draft" would be 2, but "Draft #2" is 999.
  EXPECT_EQ(999, fSheet.Int(1112));
  EXPECT_EQ(0, fSheet.Int(kvkeys::kWatermarkPages));
}

TEST_F(WatermarkTest, ThirtyRecordsAndANewOneFillTheList) {
  // Records present before the page opens keep the defaults out, so the count at the end is
  // exactly 30.
  for (int i = 0; i < 30; ++i) AddRecord(("Mark " + std::to_string(i)).c_str());
  RunDetails(
      [this](HWND dialog) {
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, 5003)));
        kvwin::ClickButton(dialog, 5003);
        // The pending record is the 31st entry. It disables the button and sets the state and
        // message in the constraints, which other code can read without the dialog.
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, 5003)));
        int16_t state = 0, message = 0;
        Context()->Constraints().GetInt(kWatermarkListFullState, &state);
        Context()->Constraints().GetInt(kWatermarkListFullMessage, &message);
        EXPECT_EQ(1, state);
        EXPECT_EQ(11081, message);
      },
      false);
  EXPECT_EQ(30u, Names().size());  // the pending record went with Cancel
}

TEST_F(WatermarkTest, UnlistedShadesAndColoursShowTheirFallbacks) {
  AddRecord("");
  MPersistentObject* odd = AddRecord("Odd");
  // None of these values has an entry of its own: shade 200 shows as "Very Light", colour (10, 20,
  // 30) as "Gray" and style 7 as "Regular".
  for (auto [key, value] : {std::pair<uint32_t, int16_t>{kvkeys::kWatermarkShade, 200},
                            {kvkeys::kWatermarkRed, 10},
                            {kvkeys::kWatermarkGreen, 20},
                            {kvkeys::kWatermarkBlue, 30},
                            {kvkeys::kWatermarkStyle, 7}})
    odd->AddChild(Value(key, value));
  fSheet.fContext->Settings().SetString(kvkeys::kWatermarkSelected, std::u16string(u"Odd"));
  RunDetails(
      [](HWND dialog) {
        EXPECT_EQ(u"Odd", ListText(dialog));
        EXPECT_EQ(u"Very Light", ComboText(dialog, 5014));
        EXPECT_EQ(u"Gray", ComboText(dialog, 5027));
        EXPECT_EQ(u"Regular", ComboText(dialog, 5019));
        // "Arial" is not installed here: the first face is taken.
        EXPECT_FALSE(ComboText(dialog, 5012).empty());
      },
      false);
}

TEST_F(WatermarkTest, TheDiagonalFollowsThePaperAndItsOrientation) {
  fMedia->AddChild(new GMedia("paper", {6600, 5100}, {6600, 5100}, {0, 0}, 90, 1, 600, 600,
                              &kDocument, 0, nullptr, nullptr));
  // The 6600 by 5100 sheet has diagonals of 52.3 degrees upright, atan(6600/5100), and 37.7
  // turned, atan(5100/6600). A4 upright gives atan(297/210) = 54.7. The expected 52, 37 and 54
  // drop the fraction; rounding would give 38 and 55.
  const struct { int16_t paper, degrees, angle; } cases[] = {{1, 0, 52}, {1, 90, 37}, {23, 0, 54}};
  for (const auto& c : cases) {
    Set(kvkeys::kPaperSize, c.paper);
    Set(kvkeys::kOrientation, c.degrees);
    GWatermarkAngleWrapper angle(new GWatermarkEditFeature(Context()),
                                 new GPreviewFeature(Context()));
    EXPECT_EQ(c.angle, angle.DiagonalAngle()) << c.paper << " " << c.degrees;
  }
}

TEST_F(WatermarkTest, CancelPutsTheSelectedNameBack) {
  GWatermarkEditFeature(Context()).Open();
  fSheet.fContext->Settings().SetString(kvkeys::kWatermarkSelected, std::u16string(u"SAMPLE"));
  RunDetails([](HWND dialog) { kvwin::ChooseListBoxItem(dialog, 5002, u"Draft"); }, false);
  EXPECT_EQ(u"SAMPLE", String(kvkeys::kWatermarkSelected));
  // The test wrote just the name. 3 is the kind of "SAMPLE" where a leftover "Draft" would read 2,
  // so the kind agrees with the restored name.
  EXPECT_EQ(3, fSheet.Int(1112));
  RunDetails([](HWND dialog) { kvwin::ChooseListBoxItem(dialog, 5002, u"Draft"); }, true);
  EXPECT_EQ(u"Draft", String(kvkeys::kWatermarkSelected));
}

TEST_F(WatermarkTest, ArrowKeysDropAPendingRecord) {
  RunDetails(
      [](HWND dialog) {
        // The pending entry sits last, after the four defaults, so one step down wraps to the top.
        // Leaving it drops it, which is why the step up then lands on "Draft" and not on
        // "Untitled".
        kvwin::ClickButton(dialog, 5003);
        SetFocus(GetDlgItem(dialog, 5002));
        kvwin::PressKey(dialog, 0x28);  // down from the new entry wraps to the first
        EXPECT_EQ(u" (none)", ListText(dialog));
        SetFocus(GetDlgItem(dialog, 5002));  // opening the none record focused its message
        kvwin::PressKey(dialog, 0x26);       // up from the first wraps to the last
        EXPECT_EQ(u"Draft", ListText(dialog));
      },
      true);
  EXPECT_EQ(4u, Names().size());
  EXPECT_EQ(u"Draft", String(kvkeys::kWatermarkSelected));
}

TEST_F(WatermarkTest, TheNoneTextIsRefusedAsAMessage) {
  RunDetails(
      [](HWND dialog) {
        kvwin::ChooseListBoxItem(dialog, 5002, u"SAMPLE");
        kvwin::TypeText(dialog, 5006, u" (none)");
      },
      true);
  ASSERT_FALSE(kvwin::MessageBoxRecords().empty());
  EXPECT_EQ(
      u"That item can't be added because the name is either reserved, in use or "
      u"zero-length.",
      kvwin::MessageBoxRecords().back().text);
  EXPECT_EQ((std::vector<std::u16string>{u"", u"Confidential", u"SAMPLE", u"Draft"}), Names());
}

TEST_F(WatermarkTest, TypedSizesAreTakenWithinTheRangeInWideArithmetic) {
  GWatermarkEditFeature(Context()).Open();
  fSheet.fContext->Settings().SetString(kvkeys::kWatermarkSelected, std::u16string(u"Draft"));
  RunDetails(
      [](HWND dialog) {
        // An unusable size becomes 10, even one that is too large: 301 gives 10, not 300. 65656 is
        // 65536 + 120, so cut to 16 bits it would pass as 120. 300 must stay the last row, since
        // the spin steps below start from it.
        const struct {
          std::u16string typed, shown;
        } cases[] = {{u"120", u"120"}, {u"5", u"10"},     {u"0", u"10"},
                     {u"301", u"10"},  {u"65656", u"10"}, {u"9999999999999999", u"10"},
                     {u"abc", u"10"},  {u"300", u"300"}};
        for (const auto& c : cases) {
          kvwin::TypeText(dialog, 5016, c.typed);
          kvwin::MoveFocus(dialog, 5002);
          EXPECT_EQ(c.shown, kvwin::WindowText(GetDlgItem(dialog, 5016))) << KvToUtf8(c.typed);
        }
        kvwin::Spin(dialog, 5017, 1);  // stays at the maximum
        EXPECT_EQ(u"300", kvwin::WindowText(GetDlgItem(dialog, 5016)));
        kvwin::Spin(dialog, 5017, -1);
        EXPECT_EQ(u"299", kvwin::WindowText(GetDlgItem(dialog, 5016)));
      },
      true);
  MPersistentObject* draft = nullptr;
  for (MPersistentObject* record : WatermarkRecords(Context()))
    if (GWatermarkEditFeature::RecordName(record) == u"Draft") draft = record;
  ASSERT_TRUE(draft);
  EXPECT_EQ(299, GWatermarkEditFeature::RecordInt(draft, kvkeys::kWatermarkPointSize, 0));
}

}  // namespace

TEST_F(WatermarkTest, TheColourItemsDrawTheirSwatchFramedInBlack) {
  RunDetails(
      [](HWND dialog) {
        HWND combo = GetDlgItem(dialog, 5027);
        const struct {
          uintptr_t text;
          COLORREF swatch;
        } cases[] = {{11083, RGB(255, 0, 0)}, {11067, RGB(127, 127, 127)}};
        for (const auto& c : cases) {
          DRAWITEMSTRUCT item = DrawItemOf(combo, 0);
          item.CtlType = 3;  // a combo box's item
          // Both rounds use item 0, so the swatch can follow nothing but the text id in itemData.
          item.itemID = 0;
          item.itemData = c.text;
          SendMessageW(dialog, WM_DRAWITEM, 5027, reinterpret_cast<LPARAM>(&item));
          ReleaseDC(combo, item.hDC);
          // The left quarter, inset 2 across and 3 down, framed one pixel outside.
          EXPECT_EQ(c.swatch, kvwin::WindowPixel(combo, 10, 20)) << c.text;
          EXPECT_EQ(RGB(0, 0, 0), kvwin::WindowPixel(combo, 1, 2)) << c.text;
        }
      },
      false);
}

TEST_F(WatermarkTest, TheAngleIsDiagonalHorizontalOrTypedWithinAFullTurn) {
  GWatermarkEditFeature edit(Context());
  edit.Open();
  fSheet.fContext->Settings().SetString(kvkeys::kWatermarkSelected, std::u16string(u"Draft"));
  RunDetails(
      [](HWND dialog) {
        auto shown = [dialog] { return kvwin::WindowText(GetDlgItem(dialog, 5022)); };
        // The defaults are written with escapement 1, the diagonal, so the dialog opens on that
        // button with a computed angle that can't be typed over.
        EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(dialog, 5008));
        EXPECT_EQ(u"52", shown());  // Letter upright
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, 5022)));
        // CheckRadioButton moves the mark without notifying the dialog; the click that follows is
        // what makes the dialog react.
        CheckRadioButton(dialog, 5008, 5021, 5009);
        kvwin::ClickButton(dialog, 5009);
        EXPECT_EQ(u"0", shown());
        CheckRadioButton(dialog, 5008, 5021, 5021);
        kvwin::ClickButton(dialog, 5021);
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, 5022)));
        // Whatever can't be used becomes 360, whether too large, negative or not a number, rather
        // than the angle shown before. 30 comes last because the record is checked for it after
        // OK.
        const struct {
          std::u16string typed, shown;
        } cases[] = {{u"45", u"45"},           {u"1000", u"360"}, {u"abc", u"360"},
                     {u"99999999999", u"360"}, {u"-5", u"360"},   {u"30", u"30"}};
        for (const auto& c : cases) {
          kvwin::TypeText(dialog, 5022, c.typed);
          kvwin::MoveFocus(dialog, 5002);
          EXPECT_EQ(c.shown, shown()) << KvToUtf8(c.typed);
        }
      },
      true);
  MPersistentObject* draft = edit.Find(u"Draft");
  ASSERT_TRUE(draft);
  // 4 marks a typed angle, against 1 for the diagonal; the angle itself is a separate value.
  EXPECT_EQ(4, GWatermarkEditFeature::RecordInt(draft, kvkeys::kWatermarkEscapement, 0));
  EXPECT_EQ(30, GWatermarkEditFeature::RecordInt(draft, kvkeys::kWatermarkAngle, 0));
}
