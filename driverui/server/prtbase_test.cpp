// The printer object base over the simulated spooler: form ids, fitting
// forms, custom forms as spooler forms, default settings and the local
// watermark pool.
#include "driverui/server/prtbase.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "driverui/codec/storeupgrade.h"
#include "driverui/devmode/devmode.h"
#include "driverui/os/osfactry.h"
#include "driverui/os/prtkey.h"
#include "framework/object/os/gosfactory.h"
#include "framework/object/paper/custommediasize.h"
#include "framework/object/paper/mediapool.h"
#include "platform/spool/winspool.h"
#include "platform/win32/registry/registry.h"
#include "support/lebytes.h"
#include "testing/devmodetest.h"
#include "testing/testsupport.h"

namespace {

// Checks the printer object against a simulated spooler and registry. TestPrinter supplies the
// names, a filled configuration and a media pool with the limit sheets, and opens the protected
// watermark methods to the tests. The fixture gives each test a fresh factory, handle and printer.
// Attribute ids appear as numbers where the code uses named keys: 360 is a default tree, 362 and
// 363 its document and page parts, 365 and 366 the device and shared parts.
class TestPrinter : public GPrinterBase, public GUISettingsStore {
 public:
  explicit TestPrinter(void* handle, int16_t codec = 0) : fHandle(handle) {
    fPrinterName = u"Corvid";
    fDriverName = u"Corvid 4400 PCL6";
    fConfiguration = FillTestStore(*this, codec);  // 0: stored parts in plain persistence
    uint32_t k = 189;
    auto* pool = new GMediaPool(&k);
    // 76,200 x 127,000 and 304,800 x 355,600 micrometres.
    AddLimitSheets(pool);
    // The limits at 90 degrees are stored turned.
    pool->AddChild(new GMedia("min", {3000, 1800}, {2800, 1600}, {100, 100}, 90, kSmallestMediumId,
                              600, 600, &(k = 0), 0, nullptr, nullptr));
    // 8400 x 7200 is 355,600 x 304,800 micrometres, the upright maximum turned in the same way.
    pool->AddChild(new GMedia("max", {8400, 7200}, {8200, 7000}, {100, 100}, 90, kLargestMediumId,
                              600, 600, &(k = 0), 0, nullptr, nullptr));
    // Driver id 23 is the number that the form-id, fitting and form-name tests expect for A4.
    pool->AddChild(new GMedia("A4", {4960, 7016}, {4760, 6816}, {100, 100}, 0, 23, 600, 600,
                              &(k = 0), 0, nullptr, nullptr));
    fConfiguration->AddChild(pool);
  }
  void* GetPrinterHandle() override { return fHandle; }
  GPrinterKey* GetPrinterKey() override {
    return new GPrinterKey(fHandle, fPrinterName, fDriverName, fPortName, 0);
  }
  using GPrinterBase::ExtractLocalWatermarks;
  using GPrinterBase::LocalWatermarkPoolName;
  using GPrinterBase::MergeLocalWatermarks;
  using GPrinterBase::RestoreLocalWatermarks;

  void* fHandle;
  GConfiguration* fConfiguration;
};

class PrinterBase : public ::testing::Test {
 protected:
  // The factory has to exist before the printer is used, because the printer's methods reach it
  // through GOSFactory::Instance.
  void SetUp() override {
    GNTOSFactory::Create();
    fHandle = fMachine.OpenAdmin();
    ASSERT_NE(nullptr, fHandle);
    fPrinter = std::make_unique<TestPrinter>(fHandle);
  }
  // The reverse of SetUp: the printer goes before the handle it holds, and the factory last.
  void TearDown() override {
    fPrinter.reset();
    ClosePrinter(fHandle);
    DestroyOSFactory();
  }
  // Registers a user form (flag 0) whose printable area is the whole sheet. Sizes are in
  // micrometres, so 100000 x 150000 is 100 x 150 mm.
  void AddForm(const char16_t* name, LONG w, LONG l) {
    std::u16string n(name);
    FORM_INFO_1W info{0, n.data(), {w, l}, {0, 0, w, l}};
    ASSERT_TRUE(AddFormW(fHandle, 1, reinterpret_cast<LPBYTE>(&info)));
  }
  // Gives the 1-based position in the spooler's list, or 0 when the name is absent. Tests ask for
  // it because the place of a new form depends on the forms already there.
  int16_t PositionOf(const char16_t* name) {
    std::vector<GSpoolerForm> forms = fPrinter->GetForms();
    for (size_t i = 0; i < forms.size(); ++i)
      if (forms[i].fName == name) return static_cast<int16_t>(i + 1);
    return 0;
  }

  PrinterMachine fMachine;
  HANDLE fHandle = nullptr;
  std::unique_ptr<TestPrinter> fPrinter;
};

TEST_F(PrinterBase, UserFormIdsRoundTrip) {
  AddForm(u"Card", 100000, 150000);
  int16_t position = PositionOf(u"Card");
  // Position 1 would give 0x4000, which maps back to 256, so the round trip needs a later
  // position.
  ASSERT_GT(position, 1);
  int16_t driver = 0, back = 0;
  EXPECT_EQ(1, fPrinter->SystemIdToDriverId(position, &driver));
  EXPECT_EQ(0x3FFF + position, driver);
  EXPECT_EQ(1, fPrinter->DriverIdToSystemId(driver, &back));
  EXPECT_EQ(position, back);
  // No form has to be listed for this id, as the answer is plain arithmetic: 0x400B - 0x3FFF = 12.
  EXPECT_EQ(1, fPrinter->DriverIdToSystemId(0x400B, &back));
  EXPECT_EQ(12, back);
  EXPECT_EQ(1, fPrinter->SystemIdToDriverId(256, &driver));
  EXPECT_EQ(0x4000, driver);
  EXPECT_EQ(1, fPrinter->SystemIdToDriverId(9, &driver));  // built-in A4 through the mappings
  EXPECT_EQ(23, driver);
}

// Tries the limits exactly and one micrometre beyond. At 90 degrees 355,600 x 304,800 is refused,
// because its width is compared with the turned sheet's 304,800 side.
TEST_F(PrinterBase, FormLimitsAreInclusive) {
  struct Case {
    int32_t width, length, orientation, fits;
  } cases[] = {
      {304800, 355600, 0, 1},                            // exactly the largest medium
      {304801, 355600, 0, 0},                            // one micrometre wider
      {76200, 127000, 0, 1},                             // exactly the smallest
      {76199, 127000, 0, 0},   {304800, 355600, 90, 1},  // turned: width against the media lengths
      {304801, 355600, 90, 0}, {355600, 304800, 90, 0},
  };
  for (const Case& c : cases) {
    GSpoolerForm form{0, u"x", c.width, c.length};
    EXPECT_EQ(c.fits, fPrinter->IsFormWithinLimits(form, 600, 600, c.orientation, 1))
        << c.width << " " << c.orientation;
    EXPECT_EQ(1, fPrinter->IsFormWithinLimits(form, 600, 600, c.orientation, 0));
  }
  const uint16_t k600[2] = {600, 600};
  // Position 256 stands for the custom size and not for a place in the list; 0 lies below the
  // first position.
  EXPECT_EQ(1, fPrinter->IsFormSupported(0, k600, 0, 256));
  EXPECT_EQ(0, fPrinter->IsFormSupported(0, k600, 0, 0));
  EXPECT_EQ(1, fPrinter->IsFormSupported(0, k600, 0, 9));   // A4 fits
  EXPECT_EQ(0, fPrinter->IsFormSupported(0, k600, 0, 26));  // E size sheet does not
}

// Gathers each reported id and name in the vector passed as context, and answers 1 so that the
// enumeration goes on.
int32_t Collect(int32_t, int16_t driverId, const char16_t* name, void* context) {
  static_cast<std::vector<std::pair<int16_t, std::u16string>>*>(context)->push_back(
      {driverId, name});
  return 1;
}

// Letter and A4 are reported through the mappings and Card through its position. Poster is too
// large, and a built-in form without a mapping, such as Legal, is left out.
TEST_F(PrinterBase, FittingFormsHaveMappingsOrUserIds) {
  AddForm(u"Card", 100000, 150000);
  AddForm(u"Poster", 900000, 1200000);  // beyond the largest medium
  std::unique_ptr<MPersistentObject> settings(fPrinter->CreateDefaultSettings());
  std::vector<std::pair<int16_t, std::u16string>> seen;
  int32_t count = fPrinter->EnumerateAllFittingForms(Collect, &seen, 1, settings.get());
  int16_t card = PositionOf(u"Card");
  // 0x4000 + card - 1 is the same id as the 0x3FFF + position of SystemIdToDriverId. Comparing
  // whole vectors also fixes the order of the reports.
  std::vector<std::pair<int16_t, std::u16string>> expected = {
      {1, u"Letter"}, {23, u"A4"}, {static_cast<int16_t>(0x4000 + card - 1), u"Card"}};
  EXPECT_EQ(expected, seen);
  EXPECT_EQ(3, count);
  EXPECT_EQ(23, fPrinter->MapFormId(settings.get(), 23));
}

// A size that is added becomes a spooler form, receives that form's id and passes to the list. A
// size that is refused stays with the caller.
TEST_F(PrinterBase, CustomFormsBecomeSpoolerForms) {
  uint32_t k = 276;
  GAttributeComposite list(&k);
  auto* size = new GCustomMediaSize(0, "Label", 3, 80000, 130000, &(k = 0));
  ASSERT_EQ(1, fPrinter->AddCustomForm(size, &list));
  int16_t position = PositionOf(u"Label");
  ASSERT_GT(position, 0);
  EXPECT_EQ(0x3FFF + position, size->GetId());
  // The same name again replaces the spooler form's size and the list entry.
  auto* again = new GCustomMediaSize(0, "Label", 3, 90000, 130000, &(k = 0));
  // From here on the list holds the second object in place of the first, so size is not used any
  // more.
  ASSERT_EQ(1, fPrinter->AddCustomForm(again, &list));
  EXPECT_EQ(1u, list.Count());
  EXPECT_EQ(90000, fPrinter->GetForms()[position - 1].fWidth);
  // A built-in name is left alone.
  auto* letter = new GCustomMediaSize(0, "Letter", 3, 80000, 130000, &(k = 0));
  EXPECT_EQ(0, fPrinter->AddCustomForm(letter, &list));
  // Freed by hand, since the refused size never entered the list.
  delete letter;
  // Removal deletes the spooler form and rebuilds the list: the current
  // custom size only.
  EXPECT_EQ(1, fPrinter->RemoveCustomForm(again, &list));
  EXPECT_EQ(0, PositionOf(u"Label"));
  EXPECT_EQ(1u, list.Count());
}

// Follows a default tree from its sources: group 246 comes back as 362, group 256 as 363, and the
// empty list 276 under the default node 359 is filled with sizes.
TEST_F(PrinterBase, DefaultSettingsCarryDocumentDefaultsAndCustomSizes) {
  uint32_t k = 246;
  auto* document = new GAttributeComposite(&k);
  // This medium does not survive the copy; the paper size value 260 takes its place.
  document->AddChild(new GMedia("Letter", {5100, 6600}, {4900, 6400}, {100, 100}, 0, 1, 600, 600,
                                &(k = 259), 0, nullptr, nullptr));
  document->AddChild(new GValueAttribute(3, &(k = 291)));
  fPrinter->fConfiguration->AddChild(document);
  fPrinter->fConfiguration->AddChild(new GAttributeComposite(&(k = 256)));
  auto* defaults = StoreFind(fPrinter->fConfiguration, 359);
  defaults->AddChild(new GAttributeComposite(&(k = 276)));
  AddForm(u"Card", 100000, 150000);

  std::unique_ptr<MPersistentObject> tree(fPrinter->CreateDefaultSettings());
  ASSERT_NE(nullptr, tree);
  EXPECT_EQ(360u, tree->GetKey());
  MPersistentObject* copy = StoreChild(tree.get(), 362);
  ASSERT_NE(nullptr, copy);
  int16_t v = 0;
  EXPECT_TRUE(StoreValue(copy, 291, &v));
  EXPECT_EQ(3, v);
  EXPECT_TRUE(StoreValue(copy, 260, &v));
  // Compared with the locale's size and not with the medium's id 1, because AddDocumentDefaults
  // sets the value from the locale.
  EXPECT_EQ(fPrinter->GetLocaleSizeClass(), v);
  EXPECT_EQ(nullptr, StoreChild(copy, 259));
  EXPECT_NE(nullptr, StoreChild(tree.get(), 363));
  MPersistentObject* sizes = StoreFind(tree.get(), 276);
  ASSERT_NE(nullptr, sizes);
  EXPECT_EQ(2u, sizes->Count());  // the current custom size and "Card"
}

// No Base value is stored, so the entry is looked up by the model cut from the driver name. The
// entry is spelled CORVID 4400, which shows that the lookup ignores letter case.
TEST_F(PrinterBase, BaseEntryFromTheDriverName) {
  uint32_t k = 369;
  auto* entries = new GAttributeComposite(&k);
  auto* entry = new GAttributeComposite(&(k = 0));
  entry->AddChild(new GStringAttribute("CORVID 4400", &(k = 370)));
  // The content under 360 is what reaches the tree; the text 370 beside it is the name that is
  // searched for.
  auto* value = new GAttributeComposite(&(k = 360));
  value->AddChild(new GValueAttribute(7, &(k = 1300)));
  entry->AddChild(value);
  entries->AddChild(entry);
  fPrinter->fConfiguration->AddChild(entries);
  // Value 1122 has to be 1, or ApplyBaseEntry returns before it looks at the driver name.
  fPrinter->fConfiguration->AddChild(new GValueAttribute(1, &(k = 1122)));
  std::unique_ptr<MPersistentObject> tree(fPrinter->CreateDefaultSettings());
  int16_t v = 0;
  EXPECT_TRUE(StoreValue(tree.get(), 1300, &v));  // "Corvid 4400" before " PCL6"
  EXPECT_EQ(7, v);
}

// Builds a watermark with its name under 384 and its scope under 1125, where 1 is shared and 2 is
// local. Scope 0 leaves 1125 out, as in a list not yet marked.
GAttributeComposite* Watermark(const char* name, int16_t scope) {
  uint32_t k = 380;
  auto* w = new GAttributeComposite(&k);
  w->AddChild(new GStringAttribute(name, &(k = 384)));
  if (scope) w->AddChild(new GValueAttribute(scope, &(k = 1125)));
  return w;
}

// Stores a local watermark through one tree and reads it back through another, so the user's pool
// is the only link between them.
TEST_F(PrinterBase, LocalWatermarksLiveInTheUsersPool) {
  // The pool's name contains this UUID; without a well-formed one there would be no pool to merge
  // from.
  GOSFactory::Instance()->WritePrinterString(fPrinter.get(), u"PrinterUUID",
                                             u"0f8fad5b-d9cb-469f-a165-70867728950e");
  uint32_t k = 366;
  GAttributeComposite shared(&k);
  auto* list = new GAttributeComposite(&(k = 378));
  list->AddChild(Watermark("Draft", 1));
  list->AddChild(Watermark("Mine", 2));
  shared.AddChild(list);
  std::vector<MPersistentObject*> local = fPrinter->ExtractLocalWatermarks(&shared);
  ASSERT_EQ(1u, local.size());
  EXPECT_EQ(1u, list->Count());  // only the shared one is stored with the printer
  // The detached watermarks belong to the caller. They are released here and not restored, so the
  // merge below has to take Mine from the store.
  for (MPersistentObject* o : local) StoreRelease(o);
  EXPECT_NE(std::u16string::npos,
            fPrinter->LocalWatermarkPoolName().find(u"\\LocalWatermarkPoolData\\"));

  GAttributeComposite other(&(k = 366));
  auto* otherList = new GAttributeComposite(&(k = 378));
  otherList->AddChild(Watermark("Mine", 0));  // replaced by the stored one
  otherList->AddChild(Watermark("Plain", 0));
  other.AddChild(otherList);
  fPrinter->MergeLocalWatermarks(&other);
  // The unmarked Mine gives way to the stored one instead of standing beside it, which leaves two
  // entries and not three.
  ASSERT_EQ(2u, otherList->Count());
  std::vector<std::pair<std::string, int16_t>> seen;
  std::unique_ptr<GIterator> it = otherList->CreateIterator();
  while (it->Next()) {
    auto* name = dynamic_cast<GStringAttribute*>(StoreChild(it->Current(), 384));
    int16_t scope = 0;
    StoreValue(it->Current(), 1125, &scope);
    seen.push_back({name->GetString().data(), scope});
  }
  // Plain was marked as shared, and Mine comes after it because the pool's entries are added at
  // the end.
  EXPECT_EQ((std::vector<std::pair<std::string, int16_t>>{{"Plain", 1}, {"Mine", 2}}), seen);
}

// The per-user names take the printer's UUID only in its plain form: a
// crafted value would name other keys of the user's registry.
TEST_F(PrinterBase, PerUserNamesNeedAWellFormedPrinterUuid) {
  struct Case {
    const char16_t* uuid;
    bool used;
  } cases[] = {
      {u"0f8fad5b-d9cb-469f-a165-70867728950e", true},
      {u"0F8FAD5B-D9CB-469F-A165-70867728950E", true},
      {u"", false},
      {u"{0f8fad5b-d9cb-469f-a165-70867728950e}", false},
      {u"..\\..\\Software\\Other", false},
      {u"0f8fad5b-d9cb-469f-a165-70867728950\\", false},
      {u"0f8fad5b-d9cb-469f-a165-70867728950e\\x", false},
      {u"0f8fad5bxd9cb-469f-a165-70867728950e", false},
  };
  for (const Case& c : cases) {
    GOSFactory::Instance()->WritePrinterString(fPrinter.get(), u"PrinterUUID", c.uuid);
    const std::u16string name = fPrinter->LocalWatermarkPoolName();
    if (c.used)
      EXPECT_EQ(u"???\\2147483649\\Software\\Kelvane\\KVMonolithicPrinters\\" +
                    std::u16string(c.uuid) + u"\\LocalWatermarkPoolData\\LocalWatermarkPool",
                name);
    else
      EXPECT_EQ(u"", name);
  }
  // Without a name the local watermarks are kept in the session and stored nowhere.
  uint32_t k = 366;
  // Relies on the last case above having left an ill-formed UUID stored; a valid case at the end
  // of the table would give the pool a name again.
  GAttributeComposite shared(&k);
  auto* list = new GAttributeComposite(&(k = 378));
  list->AddChild(Watermark("Mine", 2));
  shared.AddChild(list);
  std::vector<MPersistentObject*> local = fPrinter->ExtractLocalWatermarks(&shared);
  EXPECT_EQ(1u, local.size());
  fPrinter->RestoreLocalWatermarks(&shared, local);
  EXPECT_EQ(1u, list->Count());
}

TEST_F(PrinterBase, StoredObjectsUseTheSettingsCodecInModeOne) {
  // The fixture is rebuilt by hand because the codec is chosen in TestPrinter's constructor.
  // Factory, handle and printer must all be set again, as the fixture's own TearDown still runs at
  // the end.
  TearDown();
  GNTOSFactory::Create();
  fHandle = fMachine.OpenAdmin();
  fPrinter = std::make_unique<TestPrinter>(fHandle, 1);
  uint32_t k = 362;
  GAttributeComposite document(&k);
  document.AddChild(new GValueAttribute(5, &(k = 291)));
  ASSERT_EQ(1, fPrinter->SaveNamedObject(u"362", &document));
  std::vector<uint8_t> raw(4096);
  uint32_t length = 0;
  ASSERT_EQ(1, GOSFactory::Instance()->ReadChunkedValue(fPrinter.get(), u"362", raw.data(), 4096,
                                                        &length));
  // Makes sure that the 20-byte prefix and the type byte at offset 20 are part of the stored value
  // and not of the zeroed buffer.
  ASSERT_GT(length, 21u);
  EXPECT_EQ(std::vector<uint8_t>(20, 0x73), std::vector<uint8_t>(raw.begin(), raw.begin() + 20));
  EXPECT_EQ(1, raw[20]);                      // an attribute composite
  EXPECT_EQ(362u, LoadU32(raw.data() + 25));  // its id in the 32-bit form
  // The loaded object is the caller's to release, hence StoreRelease as the deleter.
  std::unique_ptr<MPersistentObject, void (*)(MPersistentObject*)> back(
      fPrinter->LoadNamedObject(u"362"), StoreRelease);
  ASSERT_TRUE(back);
  int16_t v = 0;
  EXPECT_TRUE(StoreValue(back.get(), 291, &v));
  EXPECT_EQ(5, v);
  EXPECT_TRUE(StoreValue(back.get(), 265, &v));  // completed from the defaults
  // The bin pool stays in plain persistence.
  ASSERT_EQ(1, fPrinter->SaveNamedObject(u"OPKBinPool", &document));
  ASSERT_EQ(1, GOSFactory::Instance()->ReadChunkedValue(fPrinter.get(), u"OPKBinPool", raw.data(),
                                                        4096, &length));
  EXPECT_NE(0x73, raw[0]);
}

// Trimming needs both a flagged application and the trim argument. The three size calls go through
// not flagged, flagged without trim, and flagged with trim.
TEST_F(PrinterBase, FlaggedApplicationsTrimTheUsersStoredDeviceMode) {
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, u"Printers\\DevModes2", 0, nullptr, 0,
                                           KEY_ALL_ACCESS, nullptr, &key, nullptr));
  // The 1172 bytes are 220 public and 952 private. The value is stored under the printer's name,
  // by which GetDevModeSize looks it up.
  std::vector<uint8_t> full(devmode::kTotalSize, 0x11);
  StoreU16(full.data() + devmode::kSize, 220);
  StoreU16(full.data() + devmode::kExtra, 952);
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, u"Corvid", 0, REG_BINARY, full.data(),
                                          static_cast<DWORD>(full.size())));
  EXPECT_EQ(devmode::kTotalSize, fPrinter->GetDevModeSize(1));  // not flagged
  // 0x100 counts as a short-mode flag, and it is kept because EnableDevmodeAppflag is not set and
  // then defaults to 1.
  fPrinter->UpdateApplicationFlags(0x100);
  EXPECT_EQ(devmode::kPublicSize, fPrinter->GetDevModeSize(0));
  DWORD type = 0, size = 0;
  ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, u"Corvid", nullptr, &type, nullptr, &size));
  EXPECT_EQ(devmode::kTotalSize, size);  // untouched without the trim flag
  EXPECT_EQ(devmode::kPublicSize, fPrinter->GetDevModeSize(1));
  std::vector<uint8_t> back(devmode::kTotalSize);
  size = static_cast<DWORD>(back.size());
  ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, u"Corvid", nullptr, &type, back.data(), &size));
  EXPECT_EQ(devmode::kPublicSize, size);
  EXPECT_EQ(220, LoadU16(back.data() + devmode::kSize));
  EXPECT_EQ(0, LoadU16(back.data() + devmode::kExtra));
  RegCloseKey(key);
}

// FormByName turns a form name into a driver id. With 1 as its last argument it also accepts a
// built-in form without a mapping, but the size limits still apply.
TEST_F(PrinterBase, ManualFormSourceCarriesTheFormName) {
  AddForm(u"Card", 100000, 150000);
  int16_t card = PositionOf(u"Card");
  GDevMode dm(fPrinter.get(), fHandle);
  ASSERT_TRUE(dm.GetTree());
  EXPECT_EQ(23, dm.FormByName(u"A4", 0, 0));
  EXPECT_EQ(0x3FFF + card, dm.FormByName(u"Card", 0, 0));
  EXPECT_EQ(0, dm.FormByName(u"E size sheet", 0, 1));  // beyond the largest sheet
  EXPECT_EQ(0, dm.FormByName(u"Legal", 0, 0));         // built in, but no mapping
  // Legal stands at spooler position 5, so without a mapping its id is 0x3FFF + 5 = 0x4004.
  EXPECT_EQ(0x3FFF + 5, dm.FormByName(u"Legal", 0, 1));

  std::vector<uint8_t> app(devmode::kPublicSize, 0);
  StoreU16(app.data() + devmode::kSpec, 0x401);
  StoreU16(app.data() + devmode::kSize, 220);
  StoreU32(app.data() + devmode::kFields, devmode::kDmFormName);
  // Source 15 is DMBIN_FORMSOURCE. No paper size is marked in the fields, so the paper can only
  // come from the form name.
  StoreU16(app.data() + devmode::kDefaultSource, 15);
  const char16_t a4[] = u"A4";
  // No terminator is written, as the zeroed buffer supplies it. The second name is longer than A4
  // and so leaves nothing of it behind.
  for (size_t i = 0; a4[i]; ++i) StoreU16(app.data() + devmode::kFormName + 2 * i, a4[i]);
  dm.Merge(app.data(), app.size());
  int16_t paper = 0;
  EXPECT_TRUE(StoreValue(dm.GetTree(), 260, &paper));
  EXPECT_EQ(23, paper);
  // An unknown name falls back to the default paper.
  const char16_t odd[] = u"Foolscap";
  for (size_t i = 0; odd[i]; ++i) StoreU16(app.data() + devmode::kFormName + 2 * i, odd[i]);
  dm.Merge(app.data(), app.size());
  EXPECT_TRUE(StoreValue(dm.GetTree(), 260, &paper));
  EXPECT_EQ(fPrinter->GetLocaleSizeClass(), paper);
}

// Compares settings with those saved as PhySetting. An attribute counts only when both sides have
// it, so leaving out 316 is no difference, while Mailbox against Stacker is one.
TEST_F(PrinterBase, StoredDeviceSettingsAreCurrentUntilTheyDiffer) {
  uint32_t k = 365;
  GAttributeComposite stored(&k);
  stored.AddChild(new GValueAttribute(1, &(k = 307)));
  stored.AddChild(new GStringAttribute("Stacker", &(k = 316)));
  uint32_t none = 365;
  GAttributeComposite empty(&none);
  EXPECT_EQ(1, fPrinter->IsPhySettingCurrent(&empty));  // nothing stored yet
  ASSERT_EQ(1, fPrinter->SaveNamedObject(u"PhySetting", &stored));
  struct Case {
    const char* name;
    int16_t v307;
    const char* v316;
    int32_t current;
  } cases[] = {{"same", 1, "Stacker", 1},
               {"another value", 2, "Stacker", 0},
               {"another text", 1, "Mailbox", 0},
               {"only one side has it", 1, nullptr, 1}};
  for (const Case& c : cases) {
    GAttributeComposite settings(&(k = 365));
    settings.AddChild(new GValueAttribute(c.v307, &(k = 307)));
    if (c.v316) settings.AddChild(new GStringAttribute(c.v316, &(k = 316)));
    EXPECT_EQ(c.current, fPrinter->IsPhySettingCurrent(&settings)) << c.name;
  }
  // An automatic update for a model other than the two known ones is stale.
  const char16_t kAuto[] = u"Auto";
  ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS),
            SetPrinterDataW(fHandle, const_cast<LPWSTR>(u"LastUpdateType"), REG_SZ,
                            reinterpret_cast<LPBYTE>(const_cast<char16_t*>(kAuto)), 8));
  GAttributeComposite settings(&(k = 365));
  settings.AddChild(new GValueAttribute(1, &(k = 307)));
  settings.AddChild(new GValueAttribute(5, &(k = 927)));
  EXPECT_EQ(0, fPrinter->IsPhySettingCurrent(&settings));
  // Only 927 changes between the two checks, from 5 to 14113, and that alone turns the answer from
  // 0 to 1.
  static_cast<GValueAttribute*>(StoreChild(&settings, 927))->SetValue(14113);
  EXPECT_EQ(1, fPrinter->IsPhySettingCurrent(&settings));
  EXPECT_EQ(0, UpgradeNamedObject(*fPrinter, u"Missing"));
  EXPECT_EQ(0, UpgradeObjectByKey(*fPrinter, 999));
}

}  // namespace

namespace {
TEST_F(PrinterBase, JobOptionFollowsTheOemCodePage) {
  uint32_t k = 958;
  auto* option = new GValueAttribute(7, &k);
  fPrinter->fConfiguration->AddChild(option);
  const struct {
    DWORD codePage;
    int16_t expected;
  } cases[] = {{437, 0}, {932, 1}, {936, 1}, {949, 1}, {950, 1}, {1361, 1}, {1252, 0}};
  for (const auto& c : cases) {
    KvMachineSetDword(u"HKEY_LOCAL_MACHINE\\KvMachine\\Names", u"OEMCodePage", c.codePage);
    // 7 is neither of the possible answers, so a value left from the previous round cannot pass.
    option->SetValue(7);
    // An empty tree is enough, because the code page is handled before the check for a device
    // part.
    GAttributeComposite tree;
    fPrinter->ApplyPrinterDataSettings(&tree);
    EXPECT_EQ(c.expected, option->GetValue()) << c.codePage;
  }
}
// A document-properties request without its dialog: the size query, a copy
// of the current device mode, and mode 0x100A, whose output's private part
// is the 152-byte stub.
TEST_F(PrinterBase, DocumentPropertiesCopiesAndWritesTheStub) {
  std::vector<uint8_t> out(devmode::kTotalSize, 0xCC);
  // Without an output even mode 2, DM_COPY, is answered with the size; the next call gets the same
  // answer through mode 0.
  EXPECT_EQ(1172, fPrinter->DocumentPropertiesHeader(nullptr, 0, nullptr, 0, 2));
  EXPECT_EQ(1172, fPrinter->DocumentPropertiesHeader(nullptr, 0, out.data(), out.size(), 0));
  EXPECT_EQ(0xCC, out[0]);  // the size query writes nothing
  // A copy is answered with 1 and not with a size. The extra 952 and the public 220 bytes add up
  // to the total of 1172.
  ASSERT_EQ(1, fPrinter->DocumentPropertiesHeader(nullptr, 0, out.data(), out.size(), 2));
  EXPECT_EQ(952, LoadU16(out.data() + devmode::kExtra));
  EXPECT_EQ(1172, LoadU16(out.data() + devmode::kTotalField));
  // An input device mode with DM_MODIFY is merged first: copies 4.
  std::vector<uint8_t> app(devmode::kPublicSize, 0);
  StoreU16(app.data() + devmode::kSpec, 0x401);
  StoreU16(app.data() + devmode::kSize, 220);
  StoreU32(app.data() + devmode::kFields, devmode::kDmCopies);
  StoreU16(app.data() + devmode::kCopies, 4);
  // 0x100A contains DM_MODIFY (8) and DM_COPY (2), so the input is selected and the result copied
  // out before the private part is replaced.
  ASSERT_EQ(1, fPrinter->DocumentPropertiesHeader(app.data(), app.size(), out.data(), out.size(),
                                                  0x100A));
  EXPECT_EQ(4, LoadU16(out.data() + devmode::kCopies));
  // The extra field keeps the full 952, although the stub is only 152 bytes long.
  EXPECT_EQ(952, LoadU16(out.data() + devmode::kExtra));  // 1172 - 220
  EXPECT_EQ(0, std::memcmp(out.data() + devmode::kPublicSize, "KVKV", 4));
  EXPECT_EQ(152, LoadU16(out.data() + devmode::kPublicSize + 4));
  // The mark and the length take the stub's first 6 bytes; the other 146, at offsets 226 to 371,
  // are zero.
  for (size_t i = devmode::kPublicSize + 6; i < devmode::kPublicSize + 152; ++i)
    EXPECT_EQ(0, out[i]) << i;
  // An output too small for the copy answers 0.
  std::vector<uint8_t> small(100);
  EXPECT_EQ(0, fPrinter->DocumentPropertiesHeader(nullptr, 0, small.data(), small.size(), 2));
}

}  // namespace
