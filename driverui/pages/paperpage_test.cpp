// The Paper tab played by a user: the page groups with their sources and
// types, the back cover, the tray and type lists, the manual-feed tip, the
// margin options and the builder per printer language.
#include "driverui/pages/paperpage.h"

#include <gtest/gtest.h>

#include "driverui/pages/pageentry.h"
#include "driverui/pages/papersource.h"
#include "driverui/pages/quality.h"
#include "driverui/pages/testdata/papertab.h"
#include "framework/pdl/pcl5/pcl5e.h"
#include "framework/pdl/pclxl/saltor.h"
#include "framework/pdl/postscript/device/postscript.h"

using namespace papertab;

namespace {

// Plays a user on the Paper tab by control number and reads the outcome back from the settings by
// key. The first fixture opens the page for a PCL XL device; values set before opening are what
// the page starts from, while later ones show once a click makes it refresh. The second fixture
// checks the builder per device and then whole sheets, where UiInitialize is called once for a
// count and again to fill the entries. Dialogs that run modally are answered from hooks, which
// have to be installed before the click that opens them.
class PaperTabTest : public TabTest {
 protected:
  // The fixture's device makes the builder choose template 2000, the one with the photo paper
  // group.
  void OpenPaper() {
    Open([&](PROPSHEETPAGEW* entry, GUIContext* context) {
      return BuildPaperPage(entry, context, &fDevice, 1);
    });
  }
  std::vector<std::u16string> TabNames() {
    // The strip is found through its window. If no such wrapper is there the cast gives null and
    // the list stays empty, so a comparison fails instead of crashing.
    auto* tabs = dynamic_cast<GDiffFirstTabsWrapper*>(
        fObject->FindWrapperForWindow(GetDlgItem(fPage, 2010)));
    std::vector<std::u16string> names;
    for (int i = 0; tabs && i < tabs->Strip().Count(); ++i)
      names.push_back(tabs->Strip().TabName(i));
    return names;
  }

  GSaltor fDevice;
};

TEST_F(PaperTabTest, SourcesFollowTheTabAndTheFirstPageOption) {
  OpenPaper();
  // One group: a tray is the source of every page.
  EXPECT_EQ(std::vector<std::u16string>{u"All Pages"}, TabNames());
  Choose(2020, kTrayThree);
  // 258 is the first page's source, 263 that of the other pages, 921 the back cover's, and 923 the
  // entry last chosen in the list.
  for (uint32_t key : {258u, 263u, 921u, 923u}) EXPECT_EQ(kTrayThree, Int(key)) << key;

  // Turning the option on copies the first page's source and type to the
  // other pages, and offers the three tabs.
  Set(263, kTrayOne);
  // Source and type of the other pages are made to differ from the first page's, since 263 already
  // held tray three and a missing copy would otherwise go unnoticed.
  SetText(262, "LeafGloss");
  Click(2022);
  EXPECT_EQ(1, Int(264));
  EXPECT_EQ(kTrayThree, Int(263));
  EXPECT_EQ(u"Plain", Str(262));
  EXPECT_EQ((std::vector<std::u16string>{u"First Page", u"Other Pages", u"Back Cover"}),
            TabNames());

  // On "First Page" only the first page's source and the last entry move.
  Choose(2020, kTrayOne);
  EXPECT_EQ(kTrayOne, Int(258));
  EXPECT_EQ(kTrayOne, Int(923));
  EXPECT_EQ(kTrayThree, Int(263));
  EXPECT_EQ(kTrayThree, Int(921));

  // "Other Pages" shows and changes its own source.
  Key(VK_RIGHT);
  EXPECT_EQ(1, Tab());
  EXPECT_EQ(kTrayThree, SelectedData(2020));
  EXPECT_FALSE(Shown(2022));  // the option is offered on the first tab only
  Choose(2020, kTrayTwo);
  EXPECT_EQ(kTrayTwo, Int(263));
  EXPECT_EQ(kTrayOne, Int(258));

  // Back on the first tab, turning the option off collapses the strip and
  // resets the back cover to the first page's source.
  Key(VK_LEFT);
  EXPECT_EQ(0, Tab());
  // The back cover is set to its alternate source so that the reset to 0 can be seen. Before the
  // click 263 holds tray two and 921 tray three; both have to end on tray one, the source of the
  // first page.
  Set(920, 2);
  Click(2022);
  EXPECT_EQ(std::vector<std::u16string>{u"All Pages"}, TabNames());
  EXPECT_EQ(0, Int(920));
  EXPECT_EQ(kTrayOne, Int(921));
  EXPECT_EQ(kTrayOne, Int(263));
}

TEST_F(PaperTabTest, TheArrowKeysMoveBetweenTheTabsThroughTheSubclass) {
  // With the first page option already on, the strip starts with three tabs and no click is
  // needed.
  Set(264, 1);
  OpenPaper();
  HWND strip = GetDlgItem(fPage, 2010);
  // A dialog uses the arrow keys to move the focus between controls unless the control asks for
  // them in its answer to WM_GETDLGCODE.
  EXPECT_EQ(DLGC_WANTARROWS, SendMessageW(strip, WM_GETDLGCODE, 0, 0) & DLGC_WANTARROWS);
  // The third press in each direction runs into the end of the strip: right from tab 2 stays at 2,
  // left from tab 0 stays at 0, with no wrapping round.
  const struct {
    WPARAM key;
    int16_t tab;
  } presses[] = {{VK_RIGHT, 1}, {VK_RIGHT, 2}, {VK_RIGHT, 2},
                 {VK_LEFT, 1},  {VK_LEFT, 0},  {VK_LEFT, 0}};
  for (const auto& p : presses) {
    Key(p.key);
    EXPECT_EQ(p.tab, Tab());
  }
  // With two tabs offered the strip ends at "Other Pages".
  Set(919, 2);
  // The first click turns the option off and the second turns it on again, which rebuilds the
  // strip with the new value of 919.
  Click(2022);
  Click(2022);
  EXPECT_EQ((std::vector<std::u16string>{u"First Page", u"Other Pages"}), TabNames());
  Key(VK_RIGHT);
  // The second press finds no third tab, so the selection stays at 1.
  Key(VK_RIGHT);
  EXPECT_EQ(1, Tab());
  // A page closed while the strip is kept leaves the subclass harmless.
  DestroyWindow(fPage);
  fPage = nullptr;
  fObject.reset();
}

TEST_F(PaperTabTest, TheBackCoverSourceNeedsAnAlternateSourceAndNoAssignments) {
  Set(264, 1);
  OpenPaper();
  Key(VK_RIGHT);
  Key(VK_RIGHT);
  ASSERT_EQ(2, Tab());
  EXPECT_TRUE(Shown(2056));
  EXPECT_TRUE(Shown(2060));
  EXPECT_FALSE(Shown(2059));
  EXPECT_TRUE(Checked(2056));
  EXPECT_FALSE(Enabled(2020));
  // The button is given with the first and last of its radio group. 2057 stores 1 and 2058 stores
  // 2 in setting 920, and the tray combo is enabled only for 2.
  Click(2057, 2056, 2058);
  EXPECT_EQ(1, Int(920));
  EXPECT_FALSE(Enabled(2020));
  Click(2058, 2056, 2058);
  EXPECT_EQ(2, Int(920));
  EXPECT_TRUE(Enabled(2020));
  Choose(2020, kTrayOne);
  // The choice goes to the back cover alone; the first page keeps the tray it had before the page
  // was opened.
  EXPECT_EQ(kTrayOne, Int(921));
  EXPECT_EQ(kTrayTwo, Int(258));
  // On "Other Pages" the label tells where those pages come from.
  Key(VK_LEFT);
  EXPECT_TRUE(Shown(2059));
  EXPECT_FALSE(Shown(2056));
}

TEST_F(PaperTabTest, FormAssignmentsTurnAnAlternateBackCoverIntoTheFirstPageSource) {
  Set(264, 1);
  Set(920, 2);
  // Setting 260 turns the form assignments on. Together with the alternate back cover in 920 this
  // is a combination the page does not keep.
  Set(260, 1);
  AssignForms({{kTrayOne, 1, 11101}});
  OpenPaper();
  // Nothing has been clicked yet: opening the page is enough to turn the stored 2 into 1.
  EXPECT_EQ(1, Int(920));
  Key(VK_RIGHT);
  Key(VK_RIGHT);
  EXPECT_TRUE(Checked(2057));
  // The alternate source is disabled as well, so the user cannot bring the combination back.
  EXPECT_FALSE(Enabled(2058));
  EXPECT_FALSE(Enabled(2020));
}

TEST_F(PaperTabTest, TheTrayListFollowsTheOrderListAndTheInstalledDevices) {
  // Without a list the installed trays appear in their own order, manual feed last. With one, only
  // trays that are both listed and installed are offered, in the order of the list, so 9 and 7
  // drop out of the third case and leave trays one and two.
  const struct {
    std::vector<int16_t> order;  // empty: no list 1114
    std::vector<intptr_t> listed;
  } cases[] = {
      {{}, {kTrayTwo, kTrayThree, kTrayOne, kManualFeed}},
      {{kTrayOne, kTrayTwo}, {kTrayOne, kTrayTwo}},
      {{kTrayOne, 9, 7, kTrayTwo}, {kTrayOne, kTrayTwo}},  // 9: no tray; 7: not installed
  };
  for (const auto& c : cases) {
    const uint32_t orderKey = kTrayOrder;
    // Any list still in the configuration is taken out first, so a case sees only its own order.
    StoreRelease(fStore.fConfig->RemoveDescendantByKey(&orderKey));
    if (!c.order.empty()) {
      auto* order = Add(fStore.fConfig.get(), Composite(kTrayOrder));
      for (int16_t id : c.order) Add(order, Value(0, id));
    }
    // The feature is asked directly, with no page open, so this part tests the list apart from the
    // combo box.
    GPaperSourceFeature source(&Context());
    std::vector<intptr_t> listed;
    for (const auto& [id, name] : source.ListTrays()) listed.push_back(id);
    EXPECT_EQ(c.listed, listed) << c.order.size();
  }
  // The order list of the last case is still in place, which is why the combo shows two trays and
  // not four.
  OpenPaper();
  EXPECT_EQ((std::vector<std::pair<std::u16string, intptr_t>>{{u"Tray 1", kTrayOne},
                                                              {u"Tray 2", kTrayTwo}}),
            Items(2020));
}

TEST_F(PaperTabTest, WithoutTraysTheSourceComboIsEmptyAndTheChoiceLetsTheFormDecide) {
  const uint32_t devices = kvkeys::kOutputDevices;
  StoreRelease(fStore.fConfig->RemoveDescendantByKey(&devices));
  OpenPaper();
  EXPECT_TRUE(Items(2020).empty());
  // With no entry to select, the source is stored as kSourceByForm for the first page and the
  // other pages alike.
  Choose(2020, -1);
  EXPECT_EQ(kSourceByForm, Int(258));
  EXPECT_EQ(kSourceByForm, Int(263));
}

TEST_F(PaperTabTest, TypeNamedSourcesFollowTheTraysAndNameTheType) {
  // Setting 922 adds entries named after paper types to the source list.
  Set(922, 1);
  Set(931, 3);
  OpenPaper();
  const std::vector<intptr_t> listed = Data(2020);
  ASSERT_EQ(7u, listed.size());
  // The four trays come first, so the type entries start at offset 4 and bring the list to seven.
  EXPECT_EQ((std::vector<intptr_t>{11102, 11103, 11105}),
            std::vector<intptr_t>(listed.begin() + 4, listed.end()));
  // An entry named after a type stores the type's name and leaves the source to the form. 258 then
  // no longer tells which entry was picked, so 923 keeps its number.
  Choose(2020, 11103);
  EXPECT_EQ(u"Preprinted", Str(261));
  EXPECT_EQ(u"Preprinted", Str(262));
  EXPECT_EQ(kSourceByForm, Int(258));
  EXPECT_EQ(kSourceByForm, Int(263));
  EXPECT_EQ(11103, Int(923));
  EXPECT_EQ(11103, Int(931));
}

TEST_F(PaperTabTest, ManualFeedShowsItsTipUntilTheUserDeclinesIt) {
  // The clock moves only when the idle hook advances it, so the test does not wait in real time.
  KvClock::SetManual(true);
  OpenPaper();
  int rounds = 0;
  kvwin::SetDialogIdleHook([&](HWND) {
    ++rounds;
    KvClock::Advance(250);
  });
  Choose(2020, kManualFeed);
  EXPECT_EQ(kManualFeed, Int(258));
  // Forty idle rounds of 250 milliseconds make 10000, the time after which the tip closes.
  EXPECT_EQ(40, rounds);  // closed by itself after 10 seconds
  kvwin::SetDialogIdleHook([&](HWND dialog) {
    CheckDlgButton(dialog, 11530, BST_CHECKED);
    kvwin::ClickButton(dialog, IDOK);
  });
  // The hook that declines the tip is still installed. Had the tip appeared for tray one, 926
  // would now be 0, so the 1 proves that it did not.
  Choose(2020, kTrayOne);
  EXPECT_EQ(1, Int(926));  // not shown for another tray
  Choose(2020, kManualFeed);
  EXPECT_EQ(0, Int(926));
  // The counter starts again with a hook that only counts; a result of 0 means that no dialog ran
  // at all.
  rounds = 0;
  kvwin::SetDialogIdleHook([&](HWND) { ++rounds; });
  Choose(2020, kManualFeed);
  EXPECT_EQ(0, rounds);
}

TEST_F(PaperTabTest, TypesAreOfferedInTheTablesOrderWithFiveFurtherNames) {
  const uint32_t documentKey = kvkeys::kDocumentSettings, zero = 0;
  auto* names = Add(fTree->FindByKey(&documentKey), Composite(kFurtherTypeNames));
  // Six names are stored but five are offered, numbered from 11144 for Card to 11148 for Kraft.
  // Onion, the sixth, gets no entry.
  for (const char* name : {"Card", "Label", "Vellum", "Bond", "Kraft", "Onion"})
    names->AddChild(new GStringAttribute(name, &zero));
  // The stored text is a key and not the text shown, yet it has to select entry 11129.
  SetText(261, "AurIJTrans");
  OpenPaper();
  const std::vector<intptr_t> expected = {11101, 11124, 11125, 11129, 11130, 11131, 11134,
                                          11135, 14010, 14011, 14012, 14013, 14014,  // no 14015
                                          11144, 11145, 11146, 11147, 11148};
  EXPECT_EQ(expected, Data(2018));
  EXPECT_EQ(11129, SelectedData(2018));  // the key shows as its text

  Choose(2018, 14011);
  EXPECT_EQ(u"PhotoGloss", Str(261));
  EXPECT_EQ(u"PhotoGloss", Str(262));
  // 11146 is the third further name, counted from 11144, so the name itself is stored.
  Choose(2018, 11146);
  EXPECT_EQ(u"Vellum", Str(261));
  EXPECT_EQ(11146, SelectedData(2018));

  // A stored text that is neither a key nor a listed name selects nothing.
  GSettingsAccessor settings = Context().Settings();
  // Onion is in the stored names but beyond the five offered, which makes it a text without an
  // entry. It is written past the page, and the two clicks on the option then make the page read
  // it.
  settings.SetString(261, std::string("Onion"));
  Click(2022);
  Click(2022);
  EXPECT_EQ(-1, SelectedData(2018));
}

TEST_F(PaperTabTest, WithAssignmentsOnlyTheCurrentFormsTypesAreOffered) {
  Set(260, 1);
  // An assignment names a tray, a form and a type. The current form is 1, so the types of trays
  // one and three are offered, and 11125 on form 5 is not.
  AssignForms({{kTrayOne, 1, 11124}, {kTrayTwo, 5, 11125}, {kTrayThree, 1, 14012}});
  OpenPaper();
  EXPECT_EQ((std::vector<intptr_t>{11124, 14012}), Data(2018));
  GPaperTypeFeature type(&Context());
  EXPECT_TRUE(type.IsTypeAssignable(11124));
  EXPECT_FALSE(type.IsTypeAssignable(11125));
  // Printing on another form makes form 5 the one that counts. The same feature object now accepts
  // 11125, so the answer is worked out from the settings at the time of the call.
  Set(270, 1);
  Set(272, 5);  // printed on form 5
  EXPECT_TRUE(type.IsTypeAssignable(11125));
}

TEST_F(PaperTabTest, TheTypeOfEachTabAndTheBackCoverCopy) {
  Set(264, 1);
  OpenPaper();
  Key(VK_RIGHT);
  // On the second tab the choice goes to 262 only, and the first page's type in 261 stays Plain.
  Choose(2018, 11130);
  EXPECT_EQ(u"LeafGloss", Str(262));
  EXPECT_EQ(u"Plain", Str(261));
  Key(VK_RIGHT);
  // The alternate source is chosen first so that the back cover can have a type of its own in 973.
  Click(2058, 2056, 2058);
  Choose(2018, 11131);
  EXPECT_EQ(u"LeafMatte", Str(973));
  // "Use the first page source" takes the first page's source and type.
  Click(2057, 2056, 2058);
  EXPECT_EQ(u"Plain", Str(973));
  EXPECT_EQ(Int(258), Int(921));
}

TEST_F(PaperTabTest, AMarginOptionReachesThePrinterConfigurationAtOnce) {
  OpenPaper();
  // Opening the page may have applied the configuration already, so the clicks are counted from
  // here.
  const int before = fStore.fApplied;
  for (int id : {2118, 2119}) {
    Click(id);
    EXPECT_TRUE(Checked(id));
  }
  EXPECT_EQ(1, Int(711));
  EXPECT_EQ(1, Int(713));
  // One application for each of the two clicks.
  EXPECT_EQ(before + 2, fStore.fApplied);
  EXPECT_EQ(1, fStore.fEmulateWhenApplied);
  Click(2118);
  EXPECT_EQ(0, Int(711));
  // The store notes the option's value at the moment of applying. A 0 here shows that the new
  // value was stored first; applying before storing would have left the 1.
  EXPECT_EQ(0, fStore.fEmulateWhenApplied);
  // The constraint is set behind the page's back. Clicking the other margin option makes the page
  // refresh, and only then is 2118 disabled.
  Context().Constraints().SetInt(kEmulateMarginsState, kStateDisabled);
  Click(2119);
  EXPECT_FALSE(Enabled(2118));
}

}  // namespace

// The builder per printer language.
class PaperBuilderTest : public TabTest {};

TEST_F(PaperBuilderTest, EachLanguageGetsItsTemplateAndDetails) {
  GSaltor pclXl;
  GPcl5e pcl5;
  GPostScript postScript;
  // The PostScript device is not among the cases because it gets no page; it is tried at the end.
  const struct {
    MPersistentObject* device;
    int page, details;
    bool photo;
  } cases[] = {{&pclXl, 2000, 15000, true}, {&pcl5, 15001, 9000, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    Open([&](PROPSHEETPAGEW* entry, GUIContext* context) {
      return BuildPaperPage(entry, context, c.device, 1);
    });
    EXPECT_EQ(c.page, KvResourceNumber(fEntry.pszTemplate));
    ASSERT_TRUE(fEntry.pszTitle);
    EXPECT_EQ(u"Paper", std::u16string(fEntry.pszTitle));
    // Looking for a wrapper at 2302 tells whether the photo paper group was added.
    EXPECT_EQ(c.photo, fObject->FindWrapperForWindow(GetDlgItem(fPage, 2302)) != nullptr);
    auto* button = dynamic_cast<GQualityDetailsButtonWrapper*>(
        fObject->FindWrapperForWindow(GetDlgItem(fPage, 3034)));
    ASSERT_TRUE(button);
    EXPECT_EQ(c.details, button->Dialog()->TemplateId());
    // The details exist as a window only while they run modally, so the hook looks for the
    // controls and keeps the result here. A language counts as offered when the template has the
    // control and a wrapper is attached to it.
    bool compression = false, rendering = false;
    kvwin::SetDialogIdleHook([&](HWND dialog) {
      compression = GetDlgItem(dialog, 1005) &&
                    button->Dialog()->FindWrapperForWindow(GetDlgItem(dialog, 1005));
      rendering = GetDlgItem(dialog, 9021) &&
                  button->Dialog()->FindWrapperForWindow(GetDlgItem(dialog, 9021));
      kvwin::ClickButton(dialog, IDOK);
    });
    kvwin::ClickButton(fPage, 3034);
    EXPECT_EQ(c.photo, compression);
    EXPECT_EQ(!c.photo, rendering);
    // The hook refers to variables of this round of the loop and must not outlive them.
    kvwin::SetDialogIdleHook(nullptr);
    DestroyWindow(fPage);
    fPage = nullptr;
    fObject.reset();
  }
  PROPSHEETPAGEW untouched{};
  EXPECT_EQ(nullptr, BuildPaperPage(&untouched, &Context(), &postScript, 1));
  EXPECT_EQ(nullptr, BuildPaperPage(&untouched, &Context(), nullptr, 1));
  // The entry is still empty after both refusals.
  EXPECT_EQ(nullptr, untouched.pszTemplate);
}

// Printing Preferences through the page-extension entry: Paper for the
// printer's language, Color on a colour printer, then Basics.
TEST_F(PaperBuilderTest, TheDocumentSheetShowsPaperColorAndBasics) {
  MPersistentObject* config = fStore.fConfig.get();
  const uint32_t name = kvkeys::kResourceModule, range = kvkeys::kCopiesRange;
  config->AddChild(new GStringAttribute("kvpagetest.dll", &name));
  config->AddChild(new GRangeAttribute(1, 99, 1, 1, &range));
  GSaltor pclXl;
  GPostScript postScript;
  // PostScript has no Paper page, and without colour the Color page is missing; the remaining
  // pages keep their order.
  const struct {
    MPersistentObject* device;
    int16_t colour;
    std::vector<std::u16string> titles;
  } cases[] = {{&pclXl, 1, {u"Paper", u"Finishing", u"Effects", u"Color", u"Basics"}},
               {&pclXl, 0, {u"Paper", u"Finishing", u"Effects", u"Basics"}},
               {&postScript, 1, {u"Finishing", u"Effects", u"Color", u"Basics"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.titles.size());
    fStore.fDevice = c.device;
    SetConfig(kvkeys::kOptionSetChoice, c.colour);
    fContext.reset();
    fRecord.requestFlags = kPageRequestDocument;
    fRecord.pages = nullptr;
    const uint16_t count = UiInitialize(&fRecord, 0);
    // The first call, with no entries, returns the number to reserve, which can exceed the number
    // filled: a PCL XL device with colour reserves six and fills five, PostScript with colour
    // fills four.
    EXPECT_EQ(c.colour ? 6 : 5, count);
    std::vector<PROPSHEETPAGEW> entries(count);
    std::vector<PageExtensionPageRecord> links(count);
    for (uint16_t i = 0; i < count; ++i) {
      entries[i].dwSize = 40;
      // The entry points to its own link record, so the links have to live as long as the entries,
      // until UiDestroy has run.
      entries[i].lParam = reinterpret_cast<LPARAM>(&links[i]);
    }
    fRecord.pages = entries.data();
    fRecord.pageCount = count;
    ASSERT_EQ(c.titles.size(), UiInitialize(&fRecord, 0));
    for (size_t i = 0; i < c.titles.size(); ++i) {
      ASSERT_TRUE(entries[i].pszTitle);
      EXPECT_EQ(c.titles[i], std::u16string(entries[i].pszTitle));
    }
    UiDestroy(&fRecord);
    // The entries go out of scope with this round, so the record must not keep pointing at them.
    fRecord.pages = nullptr;
    fRecord.pageCount = 0;
  }
  ASSERT_TRUE(LoadResourceModule(u"kvpagetest.dll"));
}

namespace {

// Receives the property sheet's calls. On initialisation it finds the entries in lParamInit, the
// value given to CommonPropertySheetUIW, and adds the filled ones. An entry reserved but not
// filled has no template and is skipped. Other reasons need no work and also return 1.
LONG AddEntries(PROPSHEETUI_INFO* info, LPARAM) {
  if (info->Reason == PROPSHEETUI_REASON_INIT) {
    auto* entries = reinterpret_cast<std::vector<PROPSHEETPAGEW>*>(info->lParamInit);
    for (PROPSHEETPAGEW& entry : *entries)
      if (entry.pszTemplate)
        info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_PROPSHEETPAGEW,
                              reinterpret_cast<LPARAM>(&entry), 0);
  }
  return 1;
}

}  // namespace

// A user's session in Printing Preferences: the Paper tab's tray, type and
// quality with a look into the details, then grayscale with the black ink
// on the Color tab, and OK.
TEST_F(PaperBuilderTest, AUsersChoicesEndInTheSettings) {
  MPersistentObject* config = fStore.fConfig.get();
  const uint32_t name = kvkeys::kResourceModule, range = kvkeys::kCopiesRange;
  config->AddChild(new GStringAttribute("kvpagetest.dll", &name));
  config->AddChild(new GRangeAttribute(1, 99, 1, 1, &range));
  SetConfig(kvkeys::kOptionSetChoice, 1);
  GSaltor pclXl;
  fStore.fDevice = &pclXl;
  fContext.reset();
  fRecord.requestFlags = kPageRequestDocument;
  // The vector is sized by the counting call; the same entries are then filled by the second call
  // and handed to the sheet.
  std::vector<PROPSHEETPAGEW> entries(UiInitialize(&fRecord, 0));
  std::vector<PageExtensionPageRecord> links(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    entries[i].dwSize = 40;
    entries[i].lParam = reinterpret_cast<LPARAM>(&links[i]);
  }
  fRecord.pages = entries.data();
  fRecord.pageCount = static_cast<uint16_t>(entries.size());
  ASSERT_EQ(5, UiInitialize(&fRecord, 0));  // Paper, Finishing, Effects, Color, Basics
  auto* context = static_cast<GUIContext*>(fRecord.uiContext);
  // Starting at -1 lets a setting that was never read stand out from a stored 0. The lambda goes
  // through the sheet's own context, so it works during the session and after it, up to UiDestroy.
  auto value = [&](uint32_t key) {
    int16_t v = -1;
    context->Settings().GetInt(key, &v);
    return v;
  };

  // CommonPropertySheetUIW returns only when the sheet closes, so the user's steps are installed
  // beforehand and run from inside that call.
  kvwin::SetSheetWindowUser([&](HWND sheet) {
    HWND paper = kvwin::SheetPageWindow(sheet, 0);
    ASSERT_TRUE(paper);
    Choose(2020, kTrayThree, paper);
    Choose(2018, 14011, paper);
    Click(3031, 3031, 3048, paper);
    // The details run modally inside the sheet; their OK keeps the dry time.
    kvwin::SetDialogIdleHook([&](HWND dialog) {
      // The position 7 set on the scroll control is what setting 1133 must hold once OK has closed
      // the dialog.
      kvwin::Scroll(dialog, 14607, SB_THUMBPOSITION, 7);
      kvwin::ClickButton(dialog, IDOK);
    });
    kvwin::ClickButton(paper, 3034);
    kvwin::SetDialogIdleHook(nullptr);
    EXPECT_EQ(7, value(1133));

    // On photo paper the black ink is not offered; on plain paper it is.
    ASSERT_TRUE(kvwin::SelectSheetPage(sheet, 3));
    HWND color = kvwin::SheetPageWindow(sheet, 3);
    Click(14116, 0, 0, color);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(color, 14514)));
    ASSERT_TRUE(kvwin::SelectSheetPage(sheet, 0));
    // The type is changed on another page while Color stays open; coming back to Color must show
    // the new state of the black ink button.
    Choose(2018, 11101, paper);
    ASSERT_TRUE(kvwin::SelectSheetPage(sheet, 3));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(color, 14514)));
    Click(14514, 14514, 14515, color);
    kvwin::PressSheetButton(sheet, IDOK);
  });
  // 99 differs from CPSUI_OK, so a result that is never written fails the check below.
  DWORD result = 99;
  EXPECT_EQ(
      1, CommonPropertySheetUIW(nullptr, AddEntries, reinterpret_cast<LPARAM>(&entries), &result));
  kvwin::SetSheetWindowUser(nullptr);
  EXPECT_EQ(static_cast<DWORD>(CPSUI_OK), result);
  // The first page option is off in this session, so one choice of tray set the source of both the
  // first page and the others.
  EXPECT_EQ(kTrayThree, value(258));
  EXPECT_EQ(kTrayThree, value(263));
  std::u16string type;
  context->Settings().GetString(261, &type);
  // The later choice of 11101 replaced the photo paper picked at the start.
  EXPECT_EQ(u"Plain", type);
  EXPECT_EQ(1, value(901));
  GSettingsAccessor resolution = context->Settings();
  // The horizontal and vertical values lie beneath the resolution group, so an accessor of its own
  // is moved there before they are read.
  resolution.Select(kvkeys::kResolution);
  int16_t x = 0, y = 0;
  resolution.GetInt(kvkeys::kResolutionX, &x);
  resolution.GetInt(kvkeys::kResolutionY, &y);
  EXPECT_EQ(600, x);
  EXPECT_EQ(600, y);
  EXPECT_EQ(1, value(296));
  EXPECT_EQ(1, value(410));
  // Comes after the last check, because the checks read the context that belongs to this record.
  UiDestroy(&fRecord);
  fRecord.pages = nullptr;
  fRecord.pageCount = 0;
  ASSERT_TRUE(LoadResourceModule(u"kvpagetest.dll"));
}
