// The Finishing tab played by a user: two-sided printing by orientation,
// booklets from the printer's table, pages per sheet typed and spun, and
// the layout of the Document Options group.
#include "driverui/pages/finishingpage.h"

#include <gtest/gtest.h>

#include "driverui/pages/testdata/docpage.h"
#include "framework/object/paper/optmediacomposite.h"

using namespace pagestest;

namespace {

// Runs the page made by the real builder inside a test sheet and checks both the controls and the
// settings behind them. A test puts settings, media or booklet entries in place, opens or
// reactivates the page so that it reads them, then clicks, types or chooses like a user. Helpers
// on the fixture type a page count and extend the printer's booklet table. The remaining tests
// cover the layout count, a shorter translation and the feature list combo.
class FinishingTest : public DocPageTest {
 protected:
  void OpenPage() { Open(BuildFinishingPage); }
  void TypePages(std::u16string_view text) {
    kvwin::TypeText(fPage, 3015, text);
    // The edit stores its number when it loses the focus, so the focus has to move on before
    // anything can be checked.
    kvwin::MoveFocus(fPage, 3019);
  }
  // The printer's booklet table: one entry of items for a paper.
  void AddBookletEntry(int16_t paper, std::initializer_list<int16_t> items) {
    const uint32_t key = 909;
    MPersistentObject* config = fSheet.fStore.fConfig.get();
    MPersistentObject* table = config->FindByKey(&key);
    // The first call creates the table; later calls add further entries to the same one.
    if (!table) table = Add(config, Composite(909));
    auto* entry = new GBookletComposite(paper, 0);
    for (auto it = items.begin(); it != items.end(); ++it) {
      // Items go in as pairs, and an odd last item is paired with the end mark -1. The list 1, 2,
      // 6, -1, 5 becomes (1, 2), (6, -1), (5, -1). The inner increment takes the second item, the
      // loop's own moves on to the next pair.
      const int16_t first = *it, second = std::next(it) != items.end() ? *++it : -1;
      entry->AddPair(first, second);
    }
    table->AddChild(entry);
  }
};

TEST_F(FinishingTest, TheBuilderFillsTheEntryWithTheFinishingTemplate) {
  OpenPage();
  EXPECT_EQ(3000, KvResourceNumber(fEntry.pszTemplate));
  ASSERT_TRUE(fEntry.pszTitle);
  EXPECT_EQ(u"Finishing", std::u16string(fEntry.pszTitle));
  // All four orders appear because the layout count is above 2.
  EXPECT_EQ(u"Right, then Down|Down, then Right|Left, then Down|Down, then Left", Items(3041));
}

TEST_F(FinishingTest, TypedAndSpunPagesPerSheetBecomeTheCountsOffered) {
  OpenPage();
  // The rows run on one open page, so their order matters. Text that is not read as a number keeps
  // the count of the row before: "abc" and the empty text stay at the 9 from "12", and "-2" stays
  // at 16.
  const struct {
    std::u16string typed;
    int16_t stored;
  } typed[] = {{u"3", 4},
               {u"5", 6},
               {u"7", 6},
               {u"8", 9},
               {u"13", 16},
               {u"0", 1},
               {u"2", 2},
               {u"12", 9},
               {u"abc", 9},
               {u"", 9},
               {u"99999999999999999", 16},
               {u"-2", 16}};
  for (const auto& c : typed) {
    TypePages(c.typed);
    EXPECT_EQ(c.stored, Layout(kvkeys::kNUp)) << KvToUtf8(c.typed);
    EXPECT_EQ(KvFromUtf8(std::to_string(c.stored)), Text(3015)) << KvToUtf8(c.typed);
  }
  // Starts from the 16 the last row left behind.
  kvwin::Spin(fPage, 3016, 1);  // 16 wraps to 1
  EXPECT_EQ(1, Layout(kvkeys::kNUp));
  kvwin::Spin(fPage, 3016, -1);  // and back
  EXPECT_EQ(16, Layout(kvkeys::kNUp));
  kvwin::Spin(fPage, 3016, -1);
  EXPECT_EQ(9, Layout(kvkeys::kNUp));
  EXPECT_EQ(u"9", Text(3015));
}

TEST_F(FinishingTest, OnePagePerSheetTurnsBordersAndOrderOffAndWritesOrderZero) {
  OpenPage();
  // Borders and order can be used only above one page per sheet, so a larger count comes first.
  TypePages(u"4");
  Click(3019);
  kvwin::ChooseListItem(fPage, 3041, u"Down, then Left");
  EXPECT_EQ(1, Layout(kvkeys::kNUpBorders));
  // The text is the fourth in the list, and orders count from 0.
  EXPECT_EQ(3, Layout(kvkeys::kNUpPageOrder));
  EXPECT_TRUE(Enabled(3019));
  TypePages(u"1");
  // The zero is written by the page's refresh, not by a choice in the combo.
  EXPECT_EQ(0, Layout(kvkeys::kNUpPageOrder));
  EXPECT_FALSE(Checked(3019));
  EXPECT_FALSE(Enabled(3019));
  EXPECT_FALSE(Enabled(3040));
  EXPECT_FALSE(Enabled(3041));
}

TEST_F(FinishingTest, TwoSidedPrintingIsStoredByOrientation) {
  // At 0 degrees the two-sided box alone is value 1, stored as 2, and with the flip box value 2,
  // stored as 1. At 90 and 270 degrees the numbers are stored unswapped. Clicking the first box
  // twice ends at 0.
  const struct {
    int16_t degrees;
    std::vector<int> clicks;
    int16_t stored;
  } cases[] = {{0, {3011}, 2},        {0, {3011, 3012}, 1},   {180, {3011}, 2},    {90, {3011}, 1},
               {90, {3011, 3012}, 2}, {270, {3011, 3012}, 2}, {0, {3011, 3011}, 0}};
  for (const auto& c : cases) {
    Set(kvkeys::kOrientation, c.degrees);
    // Settings outlive the page, so the result of the row before has to be cleared.
    Set(kvkeys::kDuplex, 0);
    OpenPage();
    for (int id : c.clicks) Click(id);
    EXPECT_EQ(c.stored, fSheet.Int(kvkeys::kDuplex)) << c.degrees << " " << c.clicks.size();
    Close();
  }
}

TEST_F(FinishingTest, BookletsFollowTheTwoSidedBoxAndLockFlipPagesUp) {
  Set(kvkeys::kDuplex, 2);
  OpenPage();
  EXPECT_TRUE(Checked(3011));
  EXPECT_TRUE(Enabled(3012));
  // No table and no large media: Letter then gives items 0, 1, 5 and 9.
  EXPECT_EQ(u"Off|Letter (Left Binding)|Letter (Right Binding)|Legal (Left Binding)", Items(3025));
  ASSERT_TRUE(kvwin::ChooseListItem(fPage, 3025, u"Letter (Right Binding)"));
  // Item 5 is stored as its pair, binding 2 and sheet 1.
  EXPECT_EQ(2, fSheet.Int(kvkeys::kBooklet));
  EXPECT_EQ(1, fSheet.Int(kvkeys::kBookletPaperSize));
  EXPECT_FALSE(Enabled(3012));
  EXPECT_FALSE(Checked(3012));
  Click(3011);  // two-sided off takes the booklet with it
  EXPECT_EQ(0, fSheet.Int(kvkeys::kDuplex));
  EXPECT_EQ(0, fSheet.Int(kvkeys::kBooklet));
}

TEST_F(FinishingTest, TheBookletListComesFromThePrintersTableAndTheLargeMedia) {
  // Without a table: by paper, with the large media adding their items.
  OpenPage();
  // Paper 23 has no branch of its own in the built-in lists and takes the last one, items 3 and 7.
  Set(kvkeys::kPaperSize, 23);
  Activate();
  EXPECT_EQ(u"Off|A4 (Left Binding)|A4 (Right Binding)", Items(3025));
  // Both media are needed; together they add item 10 to the Legal list.
  AddMedium(21, 6600, 10200);
  AddMedium(22, 7016, 9920);
  Set(kvkeys::kPaperSize, 6);
  Activate();
  EXPECT_EQ(u"Off|Legal (Left Binding)|Legal (Right Binding)", Items(3025));
  // A table entry of the paper gives the list; the large items only with
  // both large media, the end mark -1 stops it.
  AddBookletEntry(1, {1, 2, 6, -1, 5});
  Set(kvkeys::kPaperSize, 1);
  Activate();
  EXPECT_EQ(u"Off|Letter (Left Binding)|11x17 (Left Binding)|11x17 (Right Binding)", Items(3025));
  // A stored pair the entry lacks shows "Off" and keeps the settings.
  Set(kvkeys::kBooklet, 2);
  // Binding 2 with sheet 1 is item 5, the one cut off by the end mark.
  Set(kvkeys::kBookletPaperSize, 1);
  Activate();
  EXPECT_EQ(u"Off", Selected(3025));
  EXPECT_EQ(2, fSheet.Int(kvkeys::kBooklet));
  // A paper the table has no entry for offers "Off" alone.
  Set(kvkeys::kPaperSize, 23);
  Activate();
  EXPECT_EQ(u"Off", Items(3025));
}

TEST_F(FinishingTest, PreserveLayoutIsHiddenWithoutAUnitAndDisabledWhileOneSided) {
  OpenPage();
  EXPECT_FALSE(Shown(3047));
  Set(kvkeys::kDuplexUnit, 1);
  Activate();
  EXPECT_TRUE(Shown(3047));
  EXPECT_FALSE(Enabled(3047));
  EXPECT_TRUE(Checked(3047));  // 983 = 0 keeps the layout
  // Turning two-sided printing on is what enables the box.
  Click(3011);
  EXPECT_TRUE(Enabled(3047));
  // Unchecking stores 1, as the box shows the inverse of the setting.
  Click(3047);
  EXPECT_EQ(1, fSheet.Int(kvkeys::kAutoDuplexScaling));
  EXPECT_FALSE(Checked(3047));
}

TEST_F(FinishingTest, TheGroupsTopEdgeFollowsTheAccessories) {
  // The box's top edge in the page's client area, turned back into dialog units to compare with
  // TopEdge.
  auto top = [this] {
    RECT frame{};
    GetWindowRect(GetDlgItem(fPage, 3010), &frame);
    POINT corner{frame.left, frame.top};
    ScreenToClient(fPage, &corner);
    return corner.y / 2;  // two pixels a dialog unit
  };
  const uint32_t manual = kvkeys::kManualDuplex;
  auto* manualFlag = Add(fSheet.fStore.fConfig.get(), Value(manual, 0));
  Add(fDocumentNode, Value(kvkeys::kAccessoryOutputBins, 0));
  // Rows two and three differ only in the booklet state, which brings the edge from 46 back to
  // 157. With output bins present, manual duplex alone is enough for 46.
  const struct {
    int16_t bins, unit, manual, bookletState;
    int expected;
  } cases[] = {{0, 0, 0, 0, 157}, {0, 0, 1, 0, 46}, {0, 0, 1, 2, 157}, {1, 0, 0, 0, 118},
               {1, 0, 1, 0, 46},  {1, 1, 0, 0, 46}, {0, 1, 0, 0, 46}};
  for (const auto& c : cases) {
    Set(kvkeys::kAccessoryOutputBins, c.bins);
    Set(kvkeys::kDuplexUnit, c.unit);
    manualFlag->SetValue(c.manual);
    SetState(kBookletState, c.bookletState);
    OpenPage();
    EXPECT_EQ(c.expected, top()) << c.bins << c.unit << c.manual << c.bookletState;
    Close();
  }
}

TEST(LayoutCountTest, TheUntranslatedCountIsFour) {
  TestResourceModule module;
  ASSERT_TRUE(LoadResourceModule(u"kvpagetest.dll"));
  EXPECT_EQ(4, LayoutCount());
}

}  // namespace

// A translation whose layout count is 2 offers two page orders and, for
// Letter, the left binding and the large sheets only.
TEST_F(FinishingTest, ALayoutCountOfTwoShortensTheOrderAndBookletLists) {
  // All four order texts are supplied, so it is the count of 2 that shortens the list, not a
  // missing string.
  KvSetModuleStrings(TestResourceModule::kPath, 0,
                     {{11040, u"A3 (Right Binding)"},
                      {11047, u"Right, then Down"},
                      {11048, u"Down, then Right"},
                      {11049, u"Left, then Down"},
                      {11050, u"Down, then Left"},
                      {11051, u"2"},
                      {11052, u" Default Print Settings"}});
  ASSERT_EQ(2, LayoutCount());
  // With both media Letter gives items 0, 1, 2 and 6; the low count drops 5, 9 and 10.
  AddMedium(21, 6600, 10200);
  AddMedium(22, 7016, 9920);
  Set(kvkeys::kDuplex, 1);
  OpenPage();
  EXPECT_EQ(u"Right, then Down|Down, then Right", Items(3041));
  EXPECT_EQ(u"Off|Letter (Left Binding)|11x17 (Left Binding)|11x17 (Right Binding)", Items(3025));
}

// A list feature of two items for the feature list combo.
class TwoItems : public GListFeature {
 public:
  explicit TwoItems(GUIContext* context) : GListFeature(context, kvkeys::kPrintQuality) {}
  // The values are 1 and 3, so a stored 2 matches neither item.
  void AddItems(GComboBoxControl* combo) override {
    combo->AddItem(u"Fast", 1);
    combo->AddItem(u"Fine", 3);
  }
};

TEST_F(FinishingTest, TheFeatureListComboStoresTheChosenItemAndSevenWithoutOne) {
  OpenPage();
  // Borrows the page order combo of the open page; the wrapper empties it before adding its own
  // items.
  static constexpr GControlPair kCombo[] = {{3041, kNoHelp}, {0, 0}};
  GFeatureListWrapper list(new TwoItems(fSheet.fContext.get()), kCombo);
  list.Attach(fPage);
  list.Refresh(1);
  EXPECT_EQ(u"Fast|Fine", Items(3041));
  EXPECT_EQ(u"", Selected(3041));  // quality 2 is no item
  list.Store();
  EXPECT_EQ(7, fSheet.Int(kvkeys::kPrintQuality));
  // CB_SETCURSEL sends no CBN_SELCHANGE, so the test passes the notification to the wrapper
  // itself.
  SendDlgItemMessageW(fPage, 3041, CB_SETCURSEL, 1, 0);
  list.OnCommand(WM_COMMAND, MAKEWPARAM(3041, CBN_SELCHANGE), 0);
  EXPECT_EQ(3, fSheet.Int(kvkeys::kPrintQuality));
}
