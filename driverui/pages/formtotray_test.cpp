// The forms-to-tray tab played by a user: the trays in their order, the
// sizes and types each tray offers, the coupling of size and type, and
// "&Clear All".
#include "driverui/pages/formtotray.h"

#include <gtest/gtest.h>

#include "driverui/pages/gdialog.h"
#include "driverui/pages/testdata/testsheet.h"
#include "framework/object/paper/formtotraydatabase.h"
#include "framework/object/paper/mediapool.h"
#include "framework/object/paper/paperhandlingdevice.h"
#include "framework/object/paper/tray.h"
#include "framework/object/persist/countptr.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/window/compstui.h"
#include "platform/win32/window/controls.h"

using namespace pagestest;

namespace {

// Forms the spooler reports: Letter (1), Legal (5), an index card (13,
// never fitted), Executive (7), A5 (11) and a 4 by 6 card (30). The
// document's road offers, once trays are assigned, only the forms they hold.
class FormsStore : public SheetStore {
 public:
  // Narrows the forms only when the settings hold a database with at least one assignment; null
  // settings or an empty database report all six.
  int32_t EnumerateFittingForms(GFormCallback callback, void* user, int32_t,
                                MPersistentObject* settings) override {
    const uint32_t key = kvkeys::kFormToTray;
    auto* trays =
        dynamic_cast<GFormToTrayDatabase*>(settings ? settings->FindByKey(&key) : nullptr);
    return Report(callback, user, trays && trays->HasAssignments() ? trays : nullptr);
  }
  int32_t EnumerateAllFittingForms(GFormCallback callback, void* user, int32_t,
                                   MPersistentObject*) override {
    // Passing no database switches the narrowing off, whatever the trays hold.
    return Report(callback, user, nullptr);
  }

 private:
  // A null database means no filter. The loop ends early when the callback returns 0, which is why
  // MediaNameCallback has to return 1.
  static int32_t Report(GFormCallback callback, void* user, const GFormToTrayDatabase* held) {
    const struct {
      int16_t id;
      const char16_t* name;
    } forms[] = {{1, u"Letter"},    {5, u"Legal"}, {13, u"Index 4x6"},
                 {7, u"Executive"}, {11, u"A5"},   {30, u"Card 4x6"}};
    // The array order is the order in which the size combo is expected to list the forms.
    for (const auto& f : forms)
      if ((!held || held->HasForm(f.id)) && !callback(0, f.id, f.name, user)) break;
    return 1;
  }
};

// Tray 3 gets an empty display text and a resource id instead; the tests find it in the combo as
// "Manual Feed".
GTray* Tray(const char* name, int16_t id) {
  const uint32_t key = 0;
  // Shown by its display text; tray 3 by its resource string.
  if (id == 3) return new GTray(16102, "", "", name, id, 0, 0, 0, 0, nullptr, &key);
  return new GTray(0, name, "", "tray", id, 0, 0, 0, 0, nullptr, &key);
}

// Plays the page in a real dialog window over a printer with four installed trays and one that is
// not installed. SetUp leaves every tray unassigned and tray 1 shown.
class FormToTrayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kvwin::ResetWindows();
    ASSERT_TRUE(LoadResourceModule(u"kvpagetest.dll"));
    // The sheet's context is dropped and built again because the record now points at this
    // fixture's own store.
    fSheet.fContext.reset();
    fSheet.fRecord.printer = &fStore;
    fSheet.fContext = std::make_unique<GUIContext>(&fSheet.fRecord);
    MPersistentObject* config = fStore.fConfig.get();
    auto* devices = Add(config, Composite(kvkeys::kOutputDevices));
    // The printer's own trays (1, the envelope slot 6, and the automatic
    // choice 19), an installed optional tray 3, and tray 4 of a device
    // that is not installed.
    auto unitOf = [&](int32_t installed, std::initializer_list<GTray*> trays) {
      const uint32_t key = 0;
      auto* unit = new GPaperHandlingDevice("Unit", GPaperHandlingDevice::kInput, 1, 0, 0, 0, &key);
      // The trays are children of variant 1, which is then made the selected one.
      auto variant = GCountedPtr(Composite(1));
      for (GTray* tray : trays) variant->AddChild(tray);
      unit->AddChild(1, variant);
      unit->SetSelectedId(1);
      unit->SetInstalled(installed);
      devices->AddChild(unit);
    };
    unitOf(1, {Tray("Tray 1", 1), Tray("Envelope Slot", 6), Tray("Automatic", 19)});
    unitOf(1, {Tray("", 3)});
    unitOf(0, {Tray("Tray 4", 4)});
    const uint32_t poolKey = kvkeys::kMediaSizes;
    // FitsTray turns these dots into inches. Forms 13 and 30 have the same size, 4 by 6 inches, so
    // any difference between them comes from the form id alone.
    auto* pool = Add(config, new GMediaPool(&poolKey));
    // Sizes at 600 dots an inch.
    const struct {
      int16_t paper;
      int16_t cx, cy;
      uint16_t dpi;
    } media[] = {{1, 5100, 6600, 600}, {5, 5100, 8400, 600},  {13, 2400, 3600, 600},
                 {7, 4350, 6300, 600}, {11, 3496, 4961, 600}, {30, 2400, 3600, 600}};
    for (const auto& m : media) {
      const uint32_t key = 0;
      pool->AddChild(new GMedia("paper", {m.cx, m.cy}, {m.cx, m.cy}, {0, 0}, 0, m.paper, m.dpi,
                                m.dpi, &key, 0, nullptr, nullptr));
    }
    MPersistentObject* device = Add(fSheet.fTree, Composite(kvkeys::kDeviceSettings));
    Add(device, Value(kShownTray, 1));
    const uint32_t key = kvkeys::kFormToTray;
    Add(device, new GFormToTrayDatabase(&key));
    // The single further type; being the first string in this list, it gets the id 11144 in the
    // type combo.
    auto* extra = Add(device, Composite(kExtraTypeNames));
    const uint32_t zero = 0;
    extra->AddChild(new GStringAttribute("Letterhead", &zero));
    auto* job = fSheet.fTree->FindByKey(&kDocument);
    // FitsTray searches for media at the document's resolution, so these values must agree with
    // the 600 of the media above.
    Add(job, Value(kvkeys::kResolutionX, 600));
    Add(job, Value(kvkeys::kResolutionY, 600));
  }
  void TearDown() override {
    // The window goes first, because it was created from the entry that the page object filled in.
    if (fPage) DestroyWindow(fPage);
    fObject.reset();
    kvwin::ResetWindows();
  }
  // Does what a property sheet would: it builds the page, creates the dialog from the filled entry
  // and sends PSN_SETACTIVE. InitControls selects nothing, so the selections that tests see after
  // Open come from a Refresh.
  void Open() {
    fEntry.lParam = reinterpret_cast<LPARAM>(&fOwn);
    fObject.reset(BuildFormToTrayPage(&fEntry, fSheet.fContext.get(), nullptr, 1));
    fPage = CreateDialogParamW(fEntry.hInstance, fEntry.pszTemplate, nullptr, fEntry.pfnDlgProc,
                               reinterpret_cast<LPARAM>(&fEntry));
    ASSERT_TRUE(fPage);
    NMHDR active{nullptr, 0, PSN_SETACTIVE};
    SendMessageW(fPage, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&active));
  }
  std::vector<std::u16string> Items(int id) { return ComboItems(fPage, id); }
  std::u16string Selected(int id) { return ComboSelection(fPage, id); }
  // Looked up afresh on each call, since every stored change goes through Replace; a pointer kept
  // across a user action could be stale.
  GFormToTrayDatabase* Database() {
    return dynamic_cast<GFormToTrayDatabase*>(fSheet.fContext->Settings().FindOfClass(
        kvkeys::kFormToTray, GFormToTrayDatabase::StaticIsA()));
  }
  // Builds the order list 1114. Call it before Open, so that the first filling of the tray combo
  // already follows it.
  void AddOrder(std::initializer_list<int16_t> trays) {
    auto* order = Add(fStore.fConfig.get(), Composite(1114));
    for (int16_t tray : trays) Add(order, Value(0, tray));
  }

  // A static member and not a local constant, because FindByKey takes the key by address.
  static constexpr uint32_t kDocument = kvkeys::kDocumentSettings;
  TestResourceModule fModule;
  // Declared before the sheet, so it is destroyed after the sheet whose record points at it.
  FormsStore fStore;
  Sheet fSheet;
  PROPSHEETPAGEW fEntry{};
  PageExtensionPageRecord fOwn;
  std::unique_ptr<GPropertyPage> fObject;
  HWND fPage = nullptr;
};

TEST(MediaKeys, TypesAndKeysMapBothWays) {
  const struct {
    int16_t type;
    const char* key;
    // The type reached after going to the key and back. It differs from the start where a key is
    // shared, as with 11133, which returns as 14010.
    int16_t back;
  } cases[] = {
      {11124, "AurIJPaper", 11124},
      {11125, "AurIJHeavy", 11125},
      {11126, "AurIJBright", 11144},
      {11127, "AurIJPaper", 11124},
      {11128, "CoatPhoto", 11144},
      {11129, "AurIJTrans", 11129},
      {11130, "LeafGloss", 11130},
      {11131, "LeafMatte", 11131},
      {11133, "AurPLTrans", 14010},
      {14010, "AurPLTrans", 14010},
      {11134, "APLPhotGlos", 11134},
      {11135, "APLPhotMatte", 11135},
      {11136, "CraftGloss", 11144},
      {11137, "CraftHvy", 11144},
      {11138, "DyeLocPhotoGloss", 14013},
      {14013, "DyeLocPhotoGloss", 14013},
      {14011, "PhotoGloss", 14011},
      {14012, "AurPhotoGloss", 14012},
      {14014, "RTPhotoSemiGloss", 14014},
      {14015, "RTPhotoMatte", 14015},
      {11101, "Plain", 11101},
      {11132, "Plain", 11101},
      {14008, "Plain", 11101},
      {14009, "Plain", 11101},
      {11139, "-", 11144},
      {14007, "-", 11144},
      {14016, "-", 11144},
  };
  for (const auto& c : cases) {
    // The dash marks an untouched key: a type that MediaKeyForType does not know leaves it in
    // place, and the way back then ends at 11144.
    std::string key = "-";
    MediaKeyForType(c.type, &key);
    EXPECT_EQ(c.key, key) << c.type;
    EXPECT_EQ(c.back, TypeForMediaKey(key)) << c.type;
  }
}

TEST_F(FormToTrayTest, TraysOfferTheirFormsByListAndBySize) {
  GFormToTrayFeature trays(fSheet.fContext.get());
  const struct {
    int16_t form;
    bool fits[7];  // trays 0 to 6
  } fit[] = {
      {5, {false, true, false, true, true, false, true}},      // 8.5 by 14 inches
      {30, {false, false, false, false, false, false, true}},  // 4 by 6 inches
      {1, {false, true, false, true, true, false, true}},
      {7, {false, true, false, true, true, false, true}},  // 7.25 by 10.5
      {13, {}},
      {8, {}},
      {99, {}},  // never fitted; no medium
  };
  for (const auto& c : fit)
    for (int16_t tray = 0; tray < 7; ++tray)
      EXPECT_EQ(c.fits[tray], trays.FitsTray(c.form, tray)) << c.form << " in " << tray;
  // Covers each way to a decision. Form 40 has no medium and gets into tray 1 by its list, form 5
  // by its size. Form 13 is listed for tray 6 although it never fits, and form 1 fits tray 3 but
  // is not offered there. Trays 18 and 19 take even a form without a medium.
  const struct {
    int16_t form, tray;
    bool offered;
  } offer[] = {{40, 1, true},  {5, 1, true},  {30, 1, false}, {13, 6, true}, {30, 6, true},
               {99, 6, false}, {1, 3, false}, {99, 18, true}, {7, 19, true}};
  for (const auto& c : offer)
    EXPECT_EQ(c.offered, !trays.IsFormUnavailable(c.form, c.tray)) << c.form << " in " << c.tray;
}

TEST_F(FormToTrayTest, TrayOneOffersPlainPaperAndTheFurtherTypes) {
  Open();
  // Tray 19 and the tray of the device that is not installed are left out.
  EXPECT_EQ((std::vector<std::u16string>{u"Tray 1", u"Envelope Slot", u"Manual Feed"}),
            Items(12003));
  EXPECT_EQ(u"Tray 1", Selected(12003));
  // Letter is on tray 1's list. Legal, 8.5 by 14 inches, and Executive, 7.25 by 10.5, come in by
  // size, while A5 at about 5.8 inches wide and the two cards are too narrow.
  EXPECT_EQ((std::vector<std::u16string>{u"Unspecified", u"Letter", u"Legal", u"Executive"}),
            Items(12006));
  // Plain Paper is the one standard type whose key is "Plain"; Letterhead appears because the
  // further types are not filtered.
  EXPECT_EQ((std::vector<std::u16string>{u"Unspecified", u"Plain Paper", u"Letterhead"}),
            Items(12008));
  ASSERT_TRUE(kvwin::ChooseListItem(fPage, 12003, u"Envelope Slot"));
  EXPECT_EQ(6, fSheet.Int(kShownTray));
  // "Unspecified", 13 of the 14 standard types and Letterhead make 15.
  EXPECT_EQ(15u, Items(12008).size());  // 14015 has no text in this module
  // "Unspecified" and the six forms of the store make 7.
  EXPECT_EQ(7u, Items(12006).size());   // every form, the index card by its list
  // Tray 3 offers no form.
  ASSERT_TRUE(kvwin::ChooseListItem(fPage, 12003, u"Manual Feed"));
  EXPECT_EQ((std::vector<std::u16string>{u"Unspecified"}), Items(12006));
}

TEST_F(FormToTrayTest, SizeAndTypeFollowEachOther) {
  Open();
  // The type was unspecified until now, so choosing a size has to bring in plain paper, and both
  // must arrive in the database.
  ASSERT_TRUE(kvwin::ChooseListItem(fPage, 12006, u"Legal"));
  EXPECT_EQ(u"Plain Paper", Selected(12008));
  EXPECT_EQ(5, Database()->GetFormForTray(1));
  EXPECT_EQ(kPlainPaperType, Database()->GetTypeForTray(1));
  // Clearing the size has to clear the type as well, which leaves tray 1 without an assignment for
  // the next step.
  ASSERT_TRUE(kvwin::ChooseListItem(fPage, 12006, u"Unspecified"));
  EXPECT_EQ(u"Unspecified", Selected(12008));
  EXPECT_EQ(0, Database()->GetFormForTray(1));
  EXPECT_EQ(kUnspecifiedPaperType, Database()->GetTypeForTray(1));
  // A real type with no size takes the printer's default size.
  ASSERT_TRUE(kvwin::ChooseListItem(fPage, 12008, u"Letterhead"));
  EXPECT_EQ(fSheet.fContext->GetDefaultPaperSize(), Database()->GetFormForTray(1));
  EXPECT_EQ(kFirstExtraType, Database()->GetTypeForTray(1));
  ASSERT_TRUE(kvwin::ChooseListItem(fPage, 12008, u"Unspecified"));
  EXPECT_EQ(u"Unspecified", Selected(12006));
  // With both halves unspecified, the tray no longer counts as assigned.
  EXPECT_FALSE(Database()->HasAssignments());
}

// An assigned tray does not narrow what the other trays offer.
TEST_F(FormToTrayTest, AnAssignmentLeavesTheOtherTraysTheirForms) {
  Open();
  ASSERT_TRUE(kvwin::ChooseListItem(fPage, 12006, u"Legal"));
  ASSERT_TRUE(kvwin::ChooseListItem(fPage, 12003, u"Envelope Slot"));
  // By now tray 1 holds Legal, so EnumerateFittingForms would report Legal alone. The full list
  // shows that the tab takes the road that ignores assignments.
  EXPECT_EQ((std::vector<std::u16string>{u"Unspecified", u"Letter", u"Legal", u"Index 4x6",
                                         u"Executive", u"A5", u"Card 4x6"}),
            Items(12006));
}

TEST_F(FormToTrayTest, TheOrderListPutsTheEnvelopeSlotFirstAndClearAllEmptiesEveryTray) {
  // Tray 4 belongs to a device that is not installed and no device has a tray 12, so both drop
  // out. Tray 3 is installed but absent from the order, and is not listed either.
  AddOrder({6, 1, 4, 12});
  Open();
  EXPECT_EQ((std::vector<std::u16string>{u"Envelope Slot", u"Tray 1"}), Items(12003));
  // The stored tray is still 1 although the envelope slot heads the list, so Legal goes to tray 1.
  ASSERT_TRUE(kvwin::ChooseListItem(fPage, 12006, u"Legal"));
  ASSERT_TRUE(kvwin::ChooseListItem(fPage, 12003, u"Envelope Slot"));
  ASSERT_TRUE(kvwin::ChooseListItem(fPage, 12006, u"Card 4x6"));
  EXPECT_EQ(30, Database()->GetFormForTray(6));
  kvwin::ClickButton(fPage, 12009);
  EXPECT_FALSE(Database()->HasAssignments());
  EXPECT_EQ(u"Unspecified", Selected(12006));
  EXPECT_EQ(u"Unspecified", Selected(12008));
  // Tray 1 held Legal before the click; looking at it again shows that the button cleared more
  // than the tray on display.
  ASSERT_TRUE(kvwin::ChooseListItem(fPage, 12003, u"Tray 1"));
  EXPECT_EQ(u"Unspecified", Selected(12006));
}

TEST_F(FormToTrayTest, AShownTrayThatIsGoneBecomesTrayOneAndAPrinterWithoutDevicesListsNone) {
  // Tray 3 is installed, but the order below leaves it out, so the stored value names a tray that
  // the combo does not have.
  fSheet.fContext->Settings().SetInt(kShownTray, 3);
  AddOrder({6, 1});  // tray 3 is no longer listed
  Open();
  // The fallback is written back to the setting and not merely shown.
  EXPECT_EQ(1, fSheet.Int(kShownTray));
  EXPECT_EQ(u"Tray 1", Selected(12003));
  // A second sheet without the devices added in SetUp: ListTrays reports false and leaves the ids
  // alone.
  Sheet empty;
  GFormToTrayFeature bare(empty.fContext.get());
  std::vector<int16_t> ids;
  EXPECT_FALSE(bare.ListTrays(&ids, nullptr));
  EXPECT_TRUE(ids.empty());
}

}  // namespace
