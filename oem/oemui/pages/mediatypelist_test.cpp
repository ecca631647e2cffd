// The media-type short list and its tree pop-up, played as a user on the
// Paper/Quality tab: "More..." opens the tree, a click on a media type and
// OK select it in the driver and enter it into the recently used slots of
// the working device mode, which the short list shows in option order.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "oem/oemui/featurerules.h"
#include "oem/oemui/pages/pagetest.h"
#include "oem/oemui/paperqualitypage.h"
#include "oem/oemui/printercontext.h"
#include "oem/oemui/xmlrules.h"
#include "platform/unidrv/uniitems.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/resource/nls.h"
#include "platform/win32/window/commctrl.h"
#include "platform/win32/window/treeview.h"
#include "testing/testmachine.h"

// Plays the Paper/Quality page over a made-up driver of seven media types, in a window system the
// tests control. Opening the page fills the driver's item and the sheet's device mode, copies that
// into the rules' working one and only then creates the window, since the page works on the copy.
// A tree pop-up is modal, so its clicks come from an idle hook that runs inside the dialog's own
// loop while the list's last entry is being chosen. Afterwards the tests compare three places: the
// list's entries, the name slots of the working device mode and the driver's selected option.
void RegisterOemUiResources();

namespace {

using Names = std::vector<std::u16string>;

// Set as the media item's help index; the help test expects it back as the tree's topic.
constexpr DWORD kMediaHelp = 14961;
// A name of 49 characters, the most a slot holds.
const std::u16string kLongName(49, u'L');

// Keywords, display names and media values differ, so that one shown in
// place of another shows.
const struct {
  // The place in this table is also the option index in the driver: Photo paper is option 3, while
  // its media value is 259.
  const char* keyword;
  std::u16string name;
  DWORD value;
} kMedia[] = {{"PLAIN", u"Plain paper", 1},    {"GLOSSY", u"Glossy photo", 257},
              {"TRANS", u"Transparency", 258}, {"PHOTO", u"Photo paper", 259},
              {"MATTE", u"Matte", 260},        {"CARD", u"Cardstock", 261},
              {"LONG", kLongName, 262}};

// Names here are the options' keywords, and "Plain" and "trans" differ in case from PLAIN and
// TRANS on purpose: the tree test expects both types, so matching ignores case. The subgroup
// stands between "trans" and "CARD", which shows that the tree keeps the order of the text.
constexpr char kGroups[] =
    "<device><software><component><name>Zephra</name><helper>"
    "<features><feature><name>MediaType</name></feature></features>"
    "<macros><macro><name>M</name></macro></macros><groups>"
    "<group><resource_id>3201</resource_id><name>Plain</name><name>trans</name>"
    "<subgroup><resource_id>3202</resource_id><name>GLOSSY</name><name>PHOTO</name>"
    "<name>MATTE</name></subgroup><name>CARD</name><name>LONG</name></group>"
    "</groups></helper></component></software></device>";

class MediaTypeListTest : public ::testing::Test, protected pagetest::PageWindows {
 protected:
  // The media values go to the printer context in the same order as the driver's options, so index
  // i means the same type in both. The context holds a pointer to fValues, which therefore has to
  // be a member and not a local.
  void SetUp() override {
    kvwin::ResetWindows();
    kvwin::ClearWinHelpCalls();
    RegisterOemUiResources();
    for (DWORD i = 0; i < std::size(kMedia); ++i) fValues[i] = kMedia[i].value;
    fPrinter.fMediaTypeIds = fValues;
    fPrinter.fMediaTypeCount = static_cast<DWORD>(std::size(kMedia));
  }
  // After Close() fPage is null and the window is not destroyed twice. The language goes back to
  // 1033 (US English) because the Hebrew test changes it.
  void TearDown() override {
    kvwin::SetDialogIdleHook(nullptr);
    if (fPage) DestroyWindow(fPage);
    fXml.file.Release();
    kvwin::ResetWindows();
    KvMachineSetUILanguage(1033);
  }
  // The tab over the media types, the base type `base` and the slots;
  // the current type is option `current`.
  void Open(DWORD base, const Names& slots, LONG current, bool popup = true, bool helper = true) {
    KvUniFeature media;
    media.fKeyword = "MediaType";
    media.fName = u"Media Type";
    media.fPubId = 12;
    for (const auto& m : kMedia) media.fOptions.push_back({m.keyword, m.name, 0});
    // An option index counted from 0, unlike `base`, which is a media value.
    media.fSelection = current;
    std::vector<KvUniSetting> settings;
    // This driver setting turns on the short list with "More..."; without it the page lists all
    // options.
    if (popup) settings.push_back({"KVMediaTypeTreeviewPopup", "INSTALLED"});
    fItems = std::make_unique<KvUniItems>(std::vector<KvUniFeature>{media},
                                          std::vector<KvUniConstraint>{}, std::move(settings));
    fItems->Items()[0].HelpIndex = kMediaHelp;
    fSheetDm.printPathLevel = 3;
    fSheetDm.pdlType = 2;
    fSheetDm.orientation = 1;
    fSheetDm.rememberedMediaType = base;
    fSheetDm.otherPagesMediaType = kMedia[current].value;
    OemSetFieldText(fSheetDm.helpFile, u"kvhelp.hlp");
    // Slots beyond those given keep what fSheetDm already held, so the table that reopens the page
    // with differing slots names all three in each row.
    for (size_t i = 0; i < slots.size(); ++i) PutSlot(fSheetDm.keptNames[i], slots[i]);
    fItems->Param()->pOEMDM = &fSheetDm;
    fRules.sheetParam = fItems->Param();
    fRules.pdlType = 2;
    // A copy: the sheet's device mode must be complete by now, and what the page changes later is
    // looked for in the copy.
    fRules.workingDevmode = fSheetDm;
    fRules.SnapshotFeatureSelections();
    if (helper) {
      ASSERT_EQ(fXml.file.LoadText(kGroups), 1);
    }
    fPublic.dmPaperSize = 1;
    fSheet.pOEMDM = &fSheetDm;
    fSheet.pPublicDM = &fPublic;
    // The page gets the address of the working device mode, so Slots() sees its changes at once.
    fPageObject.Attach(&fSheet, nullptr, 0, &fRules.workingDevmode);
    fContext.page = &fPageObject;
    fContext.featureRules = &fRules;
    fContext.xmlRules = &fXml;
    fContext.printer = &fPrinter;
    fContext.titleId = CPaperQualityPage::kTitleId;
    fRecord.lParam = reinterpret_cast<LPARAM>(&fContext);
    CreatePage(fPageObject.Procedure(0), CPaperQualityPage::kTemplate, &fRecord);
    ASSERT_NE(fPage, nullptr);
    // Drops what opening the page logged, so that a later TakeLog() starts with the test's own
    // actions.
    fItems->TakeLog();
  }
  // A slot as a stored device mode may hold it: up to its full width,
  // without a terminator then.
  static void PutSlot(BYTE (&slot)[kOemShortNameChars * 2], const std::u16string& text) {
    // Zeros first, so a name shorter than the slot ends with a terminator; one of 50 characters
    // fills all 100 bytes and has none.
    std::fill(std::begin(slot), std::end(slot), BYTE{0});
    for (size_t i = 0; i < text.size() && i < kOemShortNameChars; ++i) {
      // Low byte first, as UTF-16 lies in memory on Windows: 'M' (0x004D) becomes 4D 00.
      slot[2 * i] = static_cast<BYTE>(text[i]);
      slot[2 * i + 1] = static_cast<BYTE>(text[i] >> 8);
    }
  }
  // Releases the helper file too, so that the next Open() in the same test can load it afresh or
  // go without it.
  void Close() {
    DestroyWindow(fPage);
    fPage = nullptr;
    fXml.file.Release();
  }
  // Reads the list as the user sees it, "More..." included, which is why More() can take the last
  // entry.
  Names Entries() {
    Names out;
    HWND list = Item(kPqType);
    const LRESULT n = SendMessageW(list, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
      WCHAR text[256] = {};
      SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      out.push_back(text);
    }
    return out;
  }
  // With nothing selected the list answers CB_ERR (-1), which must not be used as an index.
  std::u16string Shown() {
    const LRESULT at = SendMessageW(Item(kPqType), CB_GETCURSEL, 0, 0);
    return at < 0 ? u"(none)" : Entries()[static_cast<size_t>(at)];
  }
  // In slot order, empty ones included, so that a test also sees which slot a name went to.
  Names Slots() {
    Names out;
    for (const auto& slot : fRules.workingDevmode.keptNames) out.push_back(OemFieldText(slot));
    return out;
  }
  // "More..." chosen; `user` plays the pop-up, once.
  void More(const std::function<void(HWND)>& user) {
    // Counts the hook's calls during this one pop-up: 1 when the dialog came up and was played, 0
    // when none opened.
    fOpened = 0;
    // The dialog can go idle more than once, but `user` acts on the first call only. The hook
    // captures locals by reference, so it has to be removed before More() returns.
    kvwin::SetDialogIdleHook([&, user](HWND dialog) {
      if (fOpened++) return;
      fDialog = dialog;
      user(dialog);
    });
    // With four entries this chooses index 3, "More...". The call comes back only when the pop-up
    // has closed.
    Choose(kPqType, static_cast<int>(Entries().size()) - 1);
    kvwin::SetDialogIdleHook(nullptr);
  }
  // A click on the tree item with `text` (the first heading for none),
  // then OK.
  void PickInTree(const std::u16string& text) {
    // The headings have no text in this setup, so the first one is reached as the tree's root item
    // instead of by name.
    More([&](HWND dialog) {
      HWND tree = GetDlgItem(dialog, CPaperQualityPage::kMediaTree);
      HTREEITEM item =
          text.empty()
              ? reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0))
              : kvwin::FindTreeItem(tree, text);
      ASSERT_NE(item, nullptr) << KvToUtf8(text);
      ASSERT_TRUE(kvwin::ClickTreeItem(dialog, CPaperQualityPage::kMediaTree, item));
      kvwin::ClickButton(dialog, IDOK);
    });
  }
  LONG Current() { return fItems->Items()[0].Sel; }

  KvFreshMachine fMachine;
  std::unique_ptr<KvUniItems> fItems;
  CFeatureRules fRules;
  CXmlRules fXml;
  CPaperQualityPage fPageObject;
  PageContext fContext;
  PrinterContext fPrinter;
  DWORD fValues[std::size(kMedia)] = {};
  PROPSHEETPAGEW fRecord{};
  OEMUIPSPARAM fSheet{};
  // What the sheet holds; the page's changes are checked in fRules.workingDevmode instead.
  OemPrivateDevmode fSheetDm{};
  DEVMODEW fPublic{};
  int fOpened = 0;
  HWND fDialog = nullptr;
};

TEST_F(MediaTypeListTest, TheShortListFollowsTheDriversOptionOrder) {
  // Matte was used before Glossy; the list still shows Glossy first.
  Open(1, {u"Matte", u"Glossy photo", u""}, 1);
  // The slots hold option 4 and then option 1, the list shows 1 before 4. The base type (option 0)
  // is listed though no slot names it.
  EXPECT_EQ(Entries(), (Names{u"Plain paper", u"Glossy photo", u"Matte", u"More..."}));
  EXPECT_EQ(Shown(), u"Glossy photo");
  EXPECT_TRUE(fPageObject.UsesShortMediaList());
}

// The slots are empty throughout, so each entry comes from the base value or the current option.
// 259 finds option 3; 999 matches no value and falls back to option 0; current option 5 is neither
// base nor recent and gets a slot while the page opens.
TEST_F(MediaTypeListTest, TheBaseTypeAndTheCurrentOneAsTheListHasThem) {
  const struct {
    const char* what;
    DWORD base;
    LONG current;
    Names entries;
    std::u16string shown;
  } cases[] = {
      {"the base type by its media value", 259, 3, {u"Photo paper", u"More..."}, u"Photo paper"},
      {"an unknown base value gives the first option",
       999,
       0,
       {u"Plain paper", u"More..."},
       u"Plain paper"},
      {"a current type not listed enters the recent types as the tab opens",
       1,
       5,
       {u"Plain paper", u"Cardstock", u"More..."},
       u"Cardstock"},
  };
  for (const auto& c : cases) {
    Open(c.base, {}, c.current);
    EXPECT_EQ(Entries(), c.entries) << c.what;
    EXPECT_EQ(Shown(), c.shown) << c.what;
    Close();
  }
}

// A slot written without its terminator (50 characters) reads as its first
// 49, the longest name a slot holds.
TEST_F(MediaTypeListTest, AStoredNameOfFiftyCharactersReadsAsItsFirstFortyNine) {
  Open(1, {kLongName + u"X"}, 0);
  // The raw field gives back all 50 characters; the cut to 49 is made by the page, as the list
  // entry shows.
  EXPECT_EQ(OemFieldText(fRules.workingDevmode.keptNames[0]).size(), 50u);
  EXPECT_EQ(Entries(), (Names{u"Plain paper", kLongName, u"More..."}));
  PickInTree(kLongName);
  // The cut name equals the driver's option 6, so the tree's choice finds both the option and the
  // slot that already names it.
  EXPECT_EQ(Current(), 6);
  EXPECT_EQ(Slots()[1], u"");  // already a recent type: nothing stored
  // A longer name given to the page is stored cut, with its terminator.
  fPageObject.RememberMediaType(fContext, (std::u16string(60, u'M')).c_str());
  // Slot 0 is taken, so the name goes to slot 1, the first empty one. 60 characters become 49 plus
  // the terminator; the name need not be one of the driver's options.
  EXPECT_EQ(Slots()[1], std::u16string(49, u'M'));
}

// With three full slots the names move up by one: Glossy photo leaves slot 0 and Matte takes slot
// 2. An empty slot is filled where it stands and nothing moves.
TEST_F(MediaTypeListTest, ATypeChosenInTheTreeEntersTheRecentSlots) {
  const struct {
    const char* what;
    // `before` and `after` are in slot order, oldest first; `entries` is in option order. After
    // the first row the slots read 3, 2, 4 as options and the list 2, 3, 4.
    Names before;
    std::u16string chosen;  // empty: the group heading
    Names after;
    Names entries;
    LONG current;
  } cases[] = {
      {"a fourth recent type drops the oldest",
       {u"Glossy photo", u"Photo paper", u"Transparency"},
       u"Matte",
       {u"Photo paper", u"Transparency", u"Matte"},
       {u"Plain paper", u"Transparency", u"Photo paper", u"Matte", u"More..."},
       4},
      {"the first empty slot",
       {u"Glossy photo", u"", u"Cardstock"},
       u"Matte",
       {u"Glossy photo", u"Matte", u"Cardstock"},
       {u"Plain paper", u"Glossy photo", u"Matte", u"Cardstock", u"More..."},
       4},
      {"the base type stores nothing",
       {u"Glossy photo", u"Photo paper", u"Transparency"},
       u"Plain paper",
       {u"Glossy photo", u"Photo paper", u"Transparency"},
       {u"Plain paper", u"Glossy photo", u"Transparency", u"Photo paper", u"More..."},
       0},
      {"a recent type stores nothing",
       {u"Glossy photo", u"Photo paper", u"Transparency"},
       u"Photo paper",
       {u"Glossy photo", u"Photo paper", u"Transparency"},
       {u"Plain paper", u"Glossy photo", u"Transparency", u"Photo paper", u"More..."},
       3},
      {"a heading selects and stores nothing",
       {u"Glossy photo", u"", u""},
       u"",
       {u"Glossy photo", u"", u""},
       {u"Plain paper", u"Glossy photo", u"More..."},
       1},
  };
  for (const auto& c : cases) {
    // Glossy photo is current and stands in each row's `before`, so opening the page adds no name
    // and any change comes from the tree.
    Open(1, c.before, 1);
    PickInTree(c.chosen);
    EXPECT_EQ(fOpened, 1) << c.what;
    EXPECT_EQ(Slots(), c.after) << c.what;
    EXPECT_EQ(Entries(), c.entries) << c.what;
    EXPECT_EQ(Current(), c.current) << c.what;
    EXPECT_EQ(Shown(), kMedia[c.current].name) << c.what;
    // The tree's names are read by walking the driver's options, which
    // ends where it began; the choice is told last.
    const std::vector<std::string> log = fItems->TakeLog();
    ASSERT_FALSE(log.empty()) << c.what;
    // rfind from position 0 tests for a prefix, such as "MediaType 4<-" for Matte. For the heading
    // it is "MediaType 1<-", the walk's last step back to Glossy photo.
    EXPECT_EQ(log.back().rfind("MediaType " + std::to_string(c.current) + "<-", 0), 0u)
        << c.what << ": " << log.back();
    Close();
  }
}

TEST_F(MediaTypeListTest, CancelOrNoHelperFileChangesNothing) {
  Open(1, {u"Glossy photo"}, 1);
  More([](HWND dialog) {
    HWND tree = GetDlgItem(dialog, CPaperQualityPage::kMediaTree);
    // Selecting an item in the tree must leave the driver alone; only OK carries the choice over.
    kvwin::ClickTreeItem(dialog, CPaperQualityPage::kMediaTree,
                         kvwin::FindTreeItem(tree, u"Matte"));
    kvwin::ClickButton(dialog, IDCANCEL);
  });
  EXPECT_EQ(fOpened, 1);
  EXPECT_EQ(Current(), 1);
  EXPECT_EQ(Shown(), u"Glossy photo");
  EXPECT_EQ(Slots(), (Names{u"Glossy photo", u"", u""}));
  Close();
  Open(1, {u"Glossy photo"}, 1, true, false);
  // With no groups loaded no dialog opens, so the hook never runs and the selection stays.
  More([](HWND) {});
  EXPECT_EQ(fOpened, 0);
  EXPECT_EQ(Current(), 1);
  // Without the driver's switch the list is the whole item.
  Close();
  Open(1, {u"Glossy photo"}, 1, false);
  EXPECT_FALSE(fPageObject.UsesShortMediaList());
  // All seven types and no "More..." entry.
  EXPECT_EQ(Entries().size(), std::size(kMedia));
}

TEST_F(MediaTypeListTest, ThePopUpsTextsTreeAndHelp) {
  Open(1, {}, 0);
  More([&](HWND dialog) {
    EXPECT_EQ(kvwin::WindowText(dialog), u"Type is:");
    EXPECT_EQ(kvwin::WindowText(GetDlgItem(dialog, IDOK)), u"OK");
    EXPECT_EQ(kvwin::WindowText(GetDlgItem(dialog, IDCANCEL)), u"Cancel");
    HWND tree = GetDlgItem(dialog, CPaperQualityPage::kMediaTree);
    // The headings have no strings here; every heading is expanded.
    EXPECT_EQ(kvwin::TreeLines(tree),
              (std::vector<std::string>{"+", "  Plain paper", "  Transparency", "  +",
                                        "    Glossy photo", "    Photo paper", "    Matte",
                                        "  Cardstock", "  " + KvToUtf8(kLongName)}));
    // The help request names the tree as its control; the context-menu one below names the dialog
    // itself. Both must give the same map.
    HELPINFO info{sizeof info, HELPINFO_WINDOW, CPaperQualityPage::kMediaTree, tree, 0, {0, 0}};
    SendMessageW(dialog, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
    SendMessageW(dialog, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(dialog), 0);
    kvwin::ClickButton(dialog, IDCANCEL);
  });
  const auto calls = kvwin::WinHelpCalls();
  ASSERT_EQ(calls.size(), 2u);
  // 373 is the tree's control id. The pair of zeros that ends the map is not among the recorded
  // pairs.
  const std::vector<std::pair<DWORD, DWORD>> pairs{{373, kMediaHelp}};
  EXPECT_EQ(calls[0].fCommand, HELP_WM_HELP);
  EXPECT_EQ(calls[0].fFile, "kvhelp.hlp");
  EXPECT_EQ(calls[0].fPairs, pairs);
  EXPECT_EQ(calls[1].fCommand, HELP_CONTEXTMENU);
  EXPECT_EQ(calls[1].fPairs, pairs);
}

TEST_F(MediaTypeListTest, HebrewOpensTheMirroredPopUp) {
  // Set before the pop-up opens, because the language picks the dialog template at that moment.
  KvMachineSetUILanguage(0x040D);
  Open(1, {}, 0);
  DWORD exStyle = 0;
  More([&](HWND dialog) {
    // Read while the dialog is alive; its window is gone once More() returns.
    exStyle = static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_EXSTYLE));
    kvwin::ClickButton(dialog, IDCANCEL);
  });
  EXPECT_EQ(fOpened, 1);
  EXPECT_TRUE(exStyle & WS_EX_LAYOUTRTL);
}

TEST_F(MediaTypeListTest, ThePopUpWithoutItsContextRefusesToStart) {
  // Cleared first, so the code checked below can only come from this call.
  SetLastError(0);
  EXPECT_EQ(CPaperQualityPage::MediaTypeTreeDlgProc(nullptr, WM_INITDIALOG, 0, 0), FALSE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
  // A context without page or rules is refused like a null one. The null window does no harm, as
  // the check comes before any use of it.
  PageContext empty;
  EXPECT_EQ(CPaperQualityPage::MediaTypeTreeDlgProc(nullptr, WM_INITDIALOG, 0,
                                                    reinterpret_cast<LPARAM>(&empty)),
            FALSE);
}

}  // namespace
