// Extensions on the installed printer, with the sample extension library:
// registration and removal (records, settings, trays, bins, maps), hostile
// answers, the job's events with the values the extension reads, the
// page-extension lists and the add-on peripheral.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "driverui/os/prtkey.h"
#include "driverui/server/drvrsrvr.h"
#include "driverui/ui/extuimgr.h"
#include "driverui/ui/uitest.h"
#include "framework/object/paper/paperhandlingdevice.h"
#include "framework/object/settings/association.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/attributecomposite.h"
#include "framework/object/settings/configuration.h"
#include "framework/object/settings/provider.h"
#include "framework/object/settings/resourcemapping.h"
#include "framework/pipeline/chain/dynamiclibrary.h"
#include "framework/pipeline/chain/peripheralcomposite.h"
#include "framework/pipeline/chain/peripheralproxy.h"
#include "framework/pipeline/chain/state.h"
#include "framework/pipeline/commands/cmdcomposite.h"
#include "framework/pipeline/commands/command.h"
#include "framework/pipeline/commands/passthru.h"
#include "framework/pipeline/store/extmgr.h"
#include "platform/rw/bstream.h"
#include "testing/ext/kvsampleext.h"
#include "testing/extensionprinter.h"
#include "testing/recordingperipheral.h"
#include "testing/saltortest.h"

extern "C" uint16_t KVDrv_UIGetValue(uint16_t, uint16_t*, void*);
extern "C" uint16_t KVDrv_UIGetExtSettings(char*, uint16_t, const char*, void*);
extern "C" uint16_t KVDrv_UISetExtSettings(const char*, uint16_t, const char*, void*);
extern "C" uint16_t KVDrv_GetValue(uint16_t, uint16_t*, void*);
extern "C" uint16_t KVDrv_GetExtSettings(char*, uint16_t, const char*, void*);
extern "C" uint16_t KVDrv_SetExtSettings(const char*, uint16_t, const char*, void*);
extern "C" uint16_t KVDrv_QueryInterface(uint32_t, KVDrvTable*);

namespace {

const std::u16string kFolder = u"" KV_SAMPLE_DIR_W;

// The sample library, loaded alongside the driver's own load of it.
class Sample {
 public:
  Sample() {
    const std::u16string path = kFolder + u"\\kvsampleext.so";
    fModule = LoadLibraryW(reinterpret_cast<LPCWSTR>(path.c_str()));
    if (!fModule) return;
    fSetHostile =
        reinterpret_cast<KvSampleSetHostileFn>(GetProcAddress(fModule, "KvSample_SetHostile"));
    fLog = reinterpret_cast<KvSampleLogFn>(GetProcAddress(fModule, "KvSample_Log"));
    Hostile(0);
  }
  ~Sample() {
    if (fModule) FreeLibrary(fModule);
  }
  bool Loaded() const { return fSetHostile && fLog; }
  void Hostile(uint32_t bits) {
    if (fSetHostile) fSetHostile(bits);
  }
  const KvSampleLog& Log() const { return *fLog(); }
  HMODULE Module() const { return fModule; }

 private:
  HMODULE fModule = nullptr;
  KvSampleSetHostileFn fSetHostile = nullptr;
  KvSampleLogFn fLog = nullptr;
};

class Held {
 public:
  explicit Held(HANDLE printer) {
    GUISettingsStore* ui = GDriverServer::Instance()->AcquirePrinterObject(
        new GPrinterKey(printer, RWWString(u""), 0), &fId);
    fObject = dynamic_cast<GDXVOSUI*>(ui);
  }
  ~Held() {
    if (fObject) GDriverServer::Instance()->ReleasePrinterObject(fId);
  }
  GDXVOSUI* operator->() const { return fObject; }
  GDXVOSUI* get() const { return fObject; }

 private:
  GDXVOSUI* fObject = nullptr;
  uint32_t fId = 0;
};

MPersistentObject* Find(MPersistentObject* node, uint32_t key) {
  return node ? node->FindByKey(&key) : nullptr;
}

std::string Text(MPersistentObject* node, uint32_t key) {
  auto* s = dynamic_cast<GStringAttribute*>(Find(node, key));
  return s ? std::string(s->GetString().data(), s->GetString().length()) : std::string("<none>");
}

int Value(MPersistentObject* node, uint32_t key) {
  auto* v = dynamic_cast<GValueAttribute*>(Find(node, key));
  return v ? v->GetValue() : -1;
}

size_t Children(MPersistentObject* node) {
  size_t n = 0;
  if (!node) return 0;
  std::unique_ptr<GIterator> it = node->CreateIterator();
  while (it->Next()) ++n;
  return n;
}

// The entries of a record or settings list, placeholders (index 100) left out.
size_t Entries(MPersistentObject* list) {
  size_t n = 0;
  if (!list) return 0;
  std::unique_ptr<GIterator> it = list->CreateIterator();
  while (it->Next()) n += Value(it->Current(), 995) != 100 ? 1 : 0;
  return n;
}

// The names of the pool's devices.
std::vector<std::string> DeviceNames(MPersistentObject* pool) {
  std::vector<std::string> names;
  if (!pool) return names;
  std::unique_ptr<GIterator> it = pool->CreateIterator();
  while (it->Next())
    if (auto* d = dynamic_cast<GPaperHandlingDevice*>(it->Current()))
      names.emplace_back(d->GetName().data(), d->GetName().length());
  return names;
}

bool Has(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// A document start whose attribute group (246) the extensions' document
// data goes into; the group lives as long as the document start.
GCountedPtr DocumentStart(GState*& group) {
  uint32_t groupKey = 246;
  group = new GState(&groupKey);
  return GCountedPtr(new GDocumentStart(RWWString(u"doc"), RWCString("job"), RWWString(u"FILE:"),
                                        nullptr, group, nullptr));
}

// Changes a field of the first record under the settings' record node (368),
// or under that node itself as the printer stores it. A record that came with
// an application's device mode may carry another identifier (989), or the
// registered identifier naming other libraries (991 for pages, 992 for jobs).
void ChangeFirstRecord(MPersistentObject* settings, uint32_t key, const char* text) {
  MPersistentObject* node = settings && settings->GetKey() == 368 ? settings : Find(settings, 368);
  MPersistentObject* records = Find(node, 987);
  ASSERT_NE(nullptr, records);
  std::unique_ptr<GIterator> it = records->CreateIterator();
  ASSERT_TRUE(it->Next());
  auto* field = dynamic_cast<GStringAttribute*>(it->Current()->FindByKey(&key));
  ASSERT_NE(nullptr, field);
  field->SetText(text);
}

// Each field the stored registration must match; the library left as it was
// is the sample, which a record let through would load.
const struct ForeignField {
  uint32_t key;
  const char* text;
} kForeignFields[] = {{989, "KV.FOREIGN"}, {991, "kvforeign.so"}, {992, "kvforeign.so"}};

class ExtensionTest : public UiLibraryTest {
 protected:
  void SetUp() override {
    UiLibraryTest::SetUp();
    GDynamicLibrary::SetLibraryFolder(RWWString(kFolder.c_str()));
    ASSERT_TRUE(fSample.Loaded());
    fObject = std::make_unique<Held>(fPrinter);
    ASSERT_TRUE(fObject->get());
    Allow(1);
    AddMaps();
  }
  // The shipped printer has none of the maps that new trays and bins need:
  // the OS tray map, the device's tray map and the PJL bin map.
  void AddMaps() {
    KvAddExtensionPaperMaps(Object()->GetPrinterObject());
    uint32_t none = 0;
    Object()->SetOSTrayMap(new GResourceMappingList(&none));
  }
  void TearDown() override {
    fObject.reset();
    GDynamicLibrary::ClearLibraryFolder();
    UiLibraryTest::TearDown();
  }
  GDXVOSUI* Object() { return fObject->get(); }
  void Allow(int16_t allowed) {
    uint32_t key = 984;
    MPersistentObject* configuration = Object()->GetConfiguration();
    ASSERT_NE(nullptr, configuration);
    if (auto* present = dynamic_cast<GValueAttribute*>(configuration->FindByKey(&key)))
      present->SetValue(allowed);
    else
      configuration->AddChild(new GValueAttribute(allowed, &key));
  }
  uint16_t Register(const char16_t* name = u"kvsampleext.so", int32_t on = 1) {
    return static_cast<uint16_t>(Object()->RegisterExtension(RWWString(name), on));
  }
  // The sample registered and the current settings made again from the
  // stored ones, as a job's are: the manager that the job's events reach,
  // or null when the registration failed.
  GExtensionManager* RegisteredManager() {
    const uint16_t code = Register();
    EXPECT_EQ(0, code);
    if (code != 0) return nullptr;
    Object()->SetCurrentSettings(Object()->CreateCurrentSettings());
    return Object()->GetExtensionManager();
  }
  MPersistentObject* Records() { return Find(Find(Object()->GetCurrentSettings(), 368), 987); }
  MPersistentObject* Settings() { return Find(Find(Object()->GetCurrentSettings(), 367), 997); }
  std::vector<std::string> Pool() {
    MPersistentObject* pool = Object()->LoadNamedObject(u"OPKBinPool");
    std::vector<std::string> names = DeviceNames(pool);
    StoreRelease(pool);
    return names;
  }
  std::vector<uint16_t> Bins() {
    const int32_t n = Object()->DeviceCapabilities(nullptr, nullptr, DC_BINS, nullptr, nullptr, 0);
    if (n <= 0) return {};
    std::vector<uint16_t> ids(static_cast<size_t>(n));
    Object()->DeviceCapabilities(nullptr, nullptr, DC_BINS, ids.data(), nullptr, 0);
    return ids;
  }

  // The class ids of the commands the sample's add-on saw, in order.
  std::vector<uint32_t> Seen() {
    const KvSampleLog& log = fSample.Log();
    return std::vector<uint32_t>(log.seen, log.seen + std::min(log.seenCount, 512));
  }

  Sample fSample;
  std::unique_ptr<Held> fObject;
};

TEST_F(ExtensionTest, TheSampleRegistersShowsItsTraysAndIsRemovedWhole) {
  const std::vector<uint16_t> before = Bins();
  ASSERT_EQ(0, Register());
  EXPECT_EQ(1, fSample.Log().registered);

  // Its record and settings in the current settings.
  MPersistentObject* records = Records();
  ASSERT_EQ(1u, Entries(records));
  std::unique_ptr<GIterator> it = records->CreateIterator();
  ASSERT_TRUE(it->Next());
  EXPECT_EQ("Sample Extension", Text(it->Current(), 988));
  EXPECT_EQ(kSampleIdentifier, Text(it->Current(), 989));
  EXPECT_EQ(kSampleFile, Text(it->Current(), 991));
  EXPECT_EQ(kSampleFile, Text(it->Current(), 992));
  EXPECT_EQ(15, Value(it->Current(), 996));
  EXPECT_EQ(0, Value(it->Current(), 995));
  ASSERT_EQ(1u, Entries(Settings()));
  EXPECT_EQ(kSampleInitialSettings, Text(Settings(), 998));

  // Its devices in the stored pool, its trays and bin in the three maps.
  EXPECT_TRUE(Has(Pool(), "Sample Feeder"));
  EXPECT_TRUE(Has(Pool(), "Sample Stacker"));
  auto* osTrays = dynamic_cast<GResourceMappingList*>(Object()->LoadNamedObject(u"OPKOSTrayMap"));
  ASSERT_NE(nullptr, osTrays);
  GResourceMapping* second = osTrays->FindByDriverId(30);
  ASSERT_NE(nullptr, second);
  EXPECT_EQ(286, second->GetSystemId());
  EXPECT_EQ(10552u, second->GetStringId());
  StoreRelease(osTrays);
  uint32_t none = 0;
  auto* deviceTrays = dynamic_cast<MAssociationList*>(Object()->LoadNamedObject(u"OPKPDLTrayMap"));
  ASSERT_NE(nullptr, deviceTrays);
  GValueAttribute tray29(29, &none), tray30(30, &none);
  EXPECT_NE(nullptr, deviceTrays->FindValue(&tray30));
  auto* source = dynamic_cast<GValueAttribute*>(deviceTrays->FindValue(&tray29));
  ASSERT_NE(nullptr, source);
  EXPECT_EQ(7, source->GetValue());
  StoreRelease(deviceTrays);
  auto* pjlBins = dynamic_cast<MAssociationList*>(Object()->LoadNamedObject(u"OPKPJLBinMap"));
  ASSERT_NE(nullptr, pjlBins);
  GValueAttribute bin31(31, &none);
  auto* pjlName = dynamic_cast<GStringAttribute*>(pjlBins->FindValue(&bin31));
  ASSERT_NE(nullptr, pjlName);
  EXPECT_EQ(RWCString("SAMPLEBIN"), pjlName->GetString());
  StoreRelease(pjlBins);

  // The capabilities list its two trays (driver ids 29 and 30) by their
  // bin numbers in the OS tray map.
  const std::vector<uint16_t> after = Bins();
  EXPECT_NE(after.end(), std::find(after.begin(), after.end(), 285));
  EXPECT_NE(after.end(), std::find(after.begin(), after.end(), 286));

  // A second registration of the same identifier.
  EXPECT_EQ(13, Register());

  // Removal gives back the pool, the maps and the capabilities.
  ASSERT_EQ(0, Register(u"kvsampleext.so", 0));
  EXPECT_EQ(1, fSample.Log().unregistered);
  EXPECT_EQ(0u, Entries(Records()));
  EXPECT_EQ(0u, Entries(Settings()));
  EXPECT_FALSE(Has(Pool(), "Sample Feeder"));
  EXPECT_FALSE(Has(Pool(), "Sample Stacker"));
  osTrays = dynamic_cast<GResourceMappingList*>(Object()->LoadNamedObject(u"OPKOSTrayMap"));
  ASSERT_NE(nullptr, osTrays);
  EXPECT_EQ(nullptr, osTrays->FindByDriverId(29));
  EXPECT_EQ(nullptr, osTrays->FindByDriverId(30));
  StoreRelease(osTrays);
  deviceTrays = dynamic_cast<MAssociationList*>(Object()->LoadNamedObject(u"OPKPDLTrayMap"));
  ASSERT_NE(nullptr, deviceTrays);
  EXPECT_EQ(nullptr, deviceTrays->FindValue(&tray29));
  EXPECT_EQ(nullptr, deviceTrays->FindValue(&tray30));
  StoreRelease(deviceTrays);
  pjlBins = dynamic_cast<MAssociationList*>(Object()->LoadNamedObject(u"OPKPJLBinMap"));
  ASSERT_NE(nullptr, pjlBins);
  EXPECT_EQ(nullptr, pjlBins->FindValue(&bin31));
  StoreRelease(pjlBins);
  EXPECT_EQ(before, Bins());
  EXPECT_EQ(10, Register(u"kvsampleext.so", 0));
}

// Registrations that fail leave no record, no settings and no tray.
TEST_F(ExtensionTest, FailedRegistrationsLeaveNothing) {
  const struct {
    uint32_t hostile;
    uint16_t code;
  } cases[] = {
      {kSampleOtherVersion, 5}, {kSampleUnterminated, 14}, {kSampleManyDevices, 14},
      {kSampleNullNames, 14},   {kSampleLongSettings, 15}, {kSampleSettings51, 15},
  };
  for (const auto& c : cases) {
    fSample.Hostile(c.hostile);
    EXPECT_EQ(c.code, Register()) << c.hostile;
    EXPECT_EQ(0, fSample.Log().registered) << c.hostile;
    EXPECT_EQ(0u, Entries(Records())) << c.hostile;
    EXPECT_EQ(0u, Entries(Settings())) << c.hostile;
    EXPECT_FALSE(Has(Pool(), "Sample Feeder")) << c.hostile;
  }
  fSample.Hostile(0);
  // Names with a folder, or missing libraries, load nothing.
  for (const char16_t* name : {u"..\\kvsampleext.so", u"/tmp/kvsampleext.so", u"missing.so"})
    EXPECT_EQ(1, Register(name)) << std::u16string(name).size();
  // Extensions not allowed by the configuration.
  Allow(0);
  EXPECT_EQ(5, Register());
  Allow(1);
  // Four extensions registered already: the fifth is refused.
  MPersistentObject* node = Find(Object()->GetCurrentSettings(), 368);
  ASSERT_NE(nullptr, node);
  uint32_t listKey = 987;
  auto* list = new GAttributeComposite(&listKey);
  for (int16_t i = 0; i < 4; ++i) {
    uint32_t none = 0, idKey = 989, indexKey = 995;
    auto* entry = new GAttributeComposite(&none);
    entry->AddChild(new GStringAttribute(("other." + std::to_string(i)).c_str(), &idKey));
    entry->AddChild(new GValueAttribute(i, &indexKey));
    list->AddChild(entry);
  }
  if (!node->ReplaceDescendantByKey(&listKey, list)) node->AddChild(list->DeepCopy());
  StoreRelease(list);
  // (The per-printer object rebuilds its current settings from the stored
  // ones at each registration; the manager is asked directly here.)
  EXPECT_EQ(9, Object()->GetExtensionManager()->Register(u"kvsampleext.so"));
  EXPECT_EQ(4u, Entries(Records()));
}

// The job's events after registration: the document start carries the
// extension's PJL line with the values it read, the first pass's page start
// and the second pass's page end its raw data; the job context ends with
// the document.
TEST_F(ExtensionTest, JobEventsCarryTheExtensionsData) {
  GExtensionManager* manager = RegisteredManager();
  ASSERT_NE(nullptr, manager);
  GState* group = nullptr;
  const GCountedPtr start = DocumentStart(group);
  manager->OnDocumentStart(start);
  EXPECT_EQ(1, fSample.Log().begins);
  EXPECT_EQ(1u, manager->GetCount());
  MPersistentObject* lines = Find(group, 985);
  ASSERT_NE(nullptr, lines);
  std::unique_ptr<GIterator> it = lines->CreateIterator();
  ASSERT_TRUE(it->Next());
  EXPECT_EQ("@PJL COMMENT KVSAMPLE PDL=12 SETTINGS=SMPL01",
            std::string(dynamic_cast<GStringAttribute*>(it->Current())->GetString().data()));
  EXPECT_EQ(nullptr, Find(group, 986));  // nothing asked of the second set

  // First pass: the page start, then its data; the page end passes alone.
  GCountedPtr pageStart(new GPageStart());
  GCountedPtr first = manager->OnPageStart(pageStart, 0);
  auto* composite = dynamic_cast<GCommandComposite*>(first.Get());
  ASSERT_NE(nullptr, composite);
  ASSERT_EQ(2u, Children(composite));
  it = composite->CreateIterator();
  ASSERT_TRUE(it->Next());
  EXPECT_EQ(pageStart.Get(), it->Current());
  ASSERT_TRUE(it->Next());
  auto* data = dynamic_cast<GPassThroughCommand*>(it->Current());
  ASSERT_NE(nullptr, data);
  EXPECT_EQ(0, std::string(reinterpret_cast<const char*>(data->GetData()), data->GetLength())
                   .find("KVSAMPLE PAGE START PAPER="));
  GCountedPtr pageEnd(new GPageEnd());
  EXPECT_EQ(pageEnd.Get(), manager->OnPageEnd(pageEnd, 0).Get());
  EXPECT_EQ(pageStart.Get(), manager->OnPageStart(pageStart, 1).Get());
  // Second pass: the data, then the page end.
  GCountedPtr last = manager->OnPageEnd(pageEnd, 1);
  composite = dynamic_cast<GCommandComposite*>(last.Get());
  ASSERT_NE(nullptr, composite);
  it = composite->CreateIterator();
  ASSERT_TRUE(it->Next());
  data = dynamic_cast<GPassThroughCommand*>(it->Current());
  ASSERT_NE(nullptr, data);
  EXPECT_EQ("KVSAMPLE PAGE END PDL=12",
            std::string(reinterpret_cast<const char*>(data->GetData()), data->GetLength()));
  EXPECT_EQ(767, data->GetTargetDevice());
  ASSERT_TRUE(it->Next());
  EXPECT_EQ(pageEnd.Get(), it->Current());
  EXPECT_EQ(fSample.Log().dataAsked, fSample.Log().dataFreed);

  // The job entries while the document runs, and after it ended.
  char buffer[8] = {};
  EXPECT_EQ(2, KVDrv_GetExtSettings(buffer, 4, kSampleIdentifier, manager));
  EXPECT_EQ(0, std::memcmp(buffer, "SMPL", 4));
  EXPECT_EQ(11, KVDrv_GetExtSettings(buffer, 8, kSampleIdentifier, manager));
  EXPECT_EQ(0, KVDrv_GetExtSettings(buffer, 6, kSampleIdentifier, manager));
  EXPECT_EQ(10, KVDrv_GetExtSettings(buffer, 6, "KV.OTHER", manager));
  EXPECT_EQ(5, KVDrv_SetExtSettings("x", 1, kSampleIdentifier, manager));
  uint16_t value = 0;
  EXPECT_EQ(0, KVDrv_GetValue(10, &value, manager));
  EXPECT_EQ(12, value);
  EXPECT_EQ(1, KVDrv_GetValue(10, nullptr, manager));
  manager->OnDocumentEnd(GCountedPtr(new GDocumentEnd()));
  EXPECT_EQ(1, fSample.Log().ends);
  EXPECT_EQ(1, KVDrv_GetValue(10, &value, manager));
  int fake = 0;
  EXPECT_EQ(1, KVDrv_GetValue(10, &value, &fake));
  EXPECT_EQ(1, KVDrv_GetExtSettings(buffer, 6, kSampleIdentifier, &fake));
}

TEST_F(ExtensionTest, ExtensionsThatFailOrSendNothingAddNothing) {
  GExtensionManager* manager = RegisteredManager();
  ASSERT_NE(nullptr, manager);
  for (uint32_t hostile : {uint32_t{kSampleFailingBegin}, uint32_t{kSampleNullData}}) {
    fSample.Hostile(hostile);
    GState* group = nullptr;
    const GCountedPtr start = DocumentStart(group);
    manager->OnDocumentStart(start);
    EXPECT_EQ(nullptr, Find(group, 985)) << hostile;
    GCountedPtr page(new GPageStart());
    EXPECT_EQ(page.Get(), manager->OnPageStart(page, 0).Get()) << hostile;
    manager->OnDocumentEnd(GCountedPtr(new GDocumentEnd()));
  }
  EXPECT_EQ(0, fSample.Log().dataAsked - 2);  // null data: document start and page start
}

// A record that the printer's stored registration does not hold (as one in
// an application's device mode) loads no library.
TEST_F(ExtensionTest, RecordsTheStoredRegistrationLacksLoadNothing) {
  ASSERT_EQ(0, Register());
  for (const ForeignField& f : kForeignFields) {
    MPersistentObject* settings = Object()->CreateCurrentSettings();
    Object()->SetCurrentSettings(settings);
    ASSERT_NO_FATAL_FAILURE(ChangeFirstRecord(settings, f.key, f.text));
    GExtensionManager* manager = Object()->GetExtensionManager();
    manager->OnDocumentStart(GCountedPtr(new GDocumentStart()));
    EXPECT_EQ(0, fSample.Log().begins) << f.key;
    manager->OnDocumentEnd(GCountedPtr(new GDocumentEnd()));
  }
}

// --- Page lists ------------------------------------------------------------------

struct PageLibrary {
  uint16_t version;
  uint16_t first;   // pages answered when counted
  uint16_t second;  // pages answered when filling
  std::vector<uint32_t> modes;
  int destroyed;
  uint16_t update = 0;  // the settings updates' answer
  int updates = 0;
};
PageLibrary gThree{2, 3, 3, {}, 0};
PageLibrary gTwo{2, 2, 2, {}, 0};

template <PageLibrary* L>
struct PageEntries {
  static uint16_t Version() { return L->version; }
  static uint16_t Initialize(PageExtensionRecord* record, uint32_t mode) {
    L->modes.push_back(mode);
    if (mode == 0) return L->first;
    const uint16_t start = mode & 0xFFFF;
    for (uint16_t i = 0; i < L->second && start + i < record->pageCount; ++i)
      record->pages[start + i].dwFlags = 0x100u + i;
    return L->second;
  }
  static uint16_t Destroy(PageExtensionRecord*) {
    ++L->destroyed;
    return 0;
  }
  static uint16_t Update(PageExtensionRecord*) {
    ++L->updates;
    return L->update;
  }
  static std::map<std::string, FARPROC> Map() {
    auto p = [](auto f) { return reinterpret_cast<FARPROC>(f); };
    return {{"UI_INTERFACEVERSION", p(&Version)},
            {"UI_INITIALIZE", p(&Initialize)},
            {"UI_DESTROY", p(&Destroy)},
            {"UI_CONFIGTOSETTINGS", p(&Update)},
            {"UI_SETTINGSTOCONFIG", p(&Update)}};
  }
};

class PageListTest : public ExtensionTest {
 protected:
  void SetUp() override {
    ExtensionTest::SetUp();
    gThree = {2, 3, 3, {}, 0};
    gTwo = {2, 2, 2, {}, 0};
    KvRegisterModule(kFolder + u"\\pages3.dll", PageEntries<&gThree>::Map());
    KvRegisterModule(kFolder + u"\\pages2.dll", PageEntries<&gTwo>::Map());
    fSettings.reset(Object()->CreateCurrentSettings());
    ASSERT_TRUE(fSettings);
  }
  void TearDown() override {
    fSettings.reset();
    KvUnregisterModule(kFolder + u"\\pages3.dll");
    KvUnregisterModule(kFolder + u"\\pages2.dll");
    ExtensionTest::TearDown();
  }
  void Libraries(std::initializer_list<const char*> names) {
    uint32_t key = 63, none = 0;
    StoreRelease(fSettings->RemoveDescendantByKey(&key));
    auto* list = new GAttributeComposite(&key);
    for (const char* n : names) list->AddChild(new GStringAttribute(n, &none));
    fSettings->AddChild(list);
  }
  // The sample registered, and the settings made again with its record.
  void RegisterSample() {
    ASSERT_EQ(0, Register());
    fSettings.reset(Object()->CreateCurrentSettings());
    ASSERT_TRUE(fSettings);
  }
  PageExtensionRecord Record() {
    PageExtensionRecord r;
    r.printer = Object();
    r.currentSettings = fSettings.get();
    r.requestFlags = 1;
    return r;
  }

  struct Releaser {
    void operator()(MPersistentObject* o) const { StoreRelease(o); }
  };
  std::unique_ptr<MPersistentObject, Releaser> fSettings;
};

TEST_F(PageListTest, TwoLibrariesShareOneTable) {
  Libraries({"pages3.dll", "pages2.dll", "missing.dll"});
  GExtensionUIManagerList list;
  PageExtensionRecord record = Record();
  EXPECT_EQ(5, list.InitializePages(&record));
  EXPECT_EQ(2u, list.Count());
  ASSERT_EQ(5, record.pageCount);
  EXPECT_EQ((std::vector<uint32_t>{0, 0x00050000}), gThree.modes);
  EXPECT_EQ((std::vector<uint32_t>{0, 0x00050003}), gTwo.modes);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(40u, record.pages[i].dwSize);
    auto* page = reinterpret_cast<PageExtensionPageRecord*>(record.pages[i].lParam);
    ASSERT_NE(nullptr, page);
    EXPECT_EQ(28u, page->size);
    EXPECT_EQ(&record, page->record);
  }
  EXPECT_EQ(0x102u, record.pages[2].dwFlags);
  EXPECT_EQ(0x101u, record.pages[4].dwFlags);
  // A title the library set stays the library's.
  static const char16_t kTitle[] = u"Library's own";
  record.pages[0].pszTitle = reinterpret_cast<LPCWSTR>(kTitle);
  list.DestroyPages(&record);
  EXPECT_EQ(1, gThree.destroyed);
  EXPECT_EQ(1, gTwo.destroyed);
  EXPECT_EQ(nullptr, record.pages);
  EXPECT_EQ(0u, list.Count());
}

TEST_F(PageListTest, OverfullVersionAndSpecialEntries) {
  // A library answering 4 pages when 2 remain is destroyed; the start stays.
  gTwo = {2, 2, 4, {}, 0};
  Libraries({"pages3.dll", "pages2.dll"});
  {
    GExtensionUIManagerList list;
    PageExtensionRecord record = Record();
    EXPECT_EQ(3, list.InitializePages(&record));
    EXPECT_EQ(1, gTwo.destroyed);
    EXPECT_EQ(0u, record.pages[3].dwFlags);
    list.DestroyPages(&record);
  }
  // Version 3 binds nothing.
  gThree.version = 3;
  Libraries({"pages3.dll"});
  {
    GExtensionUIManagerList list;
    PageExtensionRecord record = Record();
    EXPECT_EQ(0, list.InitializePages(&record));
    EXPECT_EQ(0u, list.Count());
    EXPECT_EQ(0, list.ConfigToSettings(&record));
  }
  // The registered extensions' pages with none registered.
  Libraries({"GExtensionUIManager"});
  {
    GExtensionUIManagerList list;
    PageExtensionRecord record = Record();
    EXPECT_EQ(0, list.InitializePages(&record));
    list.DestroyPages(&record);
  }
}

TEST_F(PageListTest, TheRegisteredExtensionsPagesAndTheirContext) {
  ASSERT_NO_FATAL_FAILURE(RegisterSample());
  Libraries({"pages3.dll", "GExtensionUIManager"});
  GExtensionUIManagerList list;
  PageExtensionRecord record = Record();
  EXPECT_EQ(5, list.InitializePages(&record));
  ASSERT_EQ(5, record.pageCount);
  EXPECT_EQ(0x20u, record.pages[3].dwFlags);
  EXPECT_EQ(0x21u, record.pages[4].dwFlags);
  EXPECT_EQ(reinterpret_cast<LPCWSTR>(uintptr_t{102}), record.pages[4].pszTemplate);
  EXPECT_NE(nullptr, record.pages[3].pfnDlgProc);
  EXPECT_NE(nullptr, record.pages[3].hInstance);
  // The extension read a value and wrote its settings through the table.
  EXPECT_EQ(0, fSample.Log().uiValueResult);
  EXPECT_EQ(12, fSample.Log().uiValue);
  EXPECT_EQ(0, fSample.Log().setSettingsResult);
  EXPECT_EQ(kSampleUISettings, Text(Find(Find(fSettings.get(), 367), 997), 998));
  list.DestroyPages(&record);
  EXPECT_EQ(1, fSample.Log().uiDestroyed);
  // Device pages only: none from the extensions.
  record = Record();
  record.requestFlags = 4;
  EXPECT_EQ(3, list.InitializePages(&record));
  list.DestroyPages(&record);
}

TEST_F(PageListTest, TheUserInterfaceEntriesCheckTheirContext) {
  ASSERT_NO_FATAL_FAILURE(RegisterSample());
  GExtensionPageSource source;
  PageExtensionRecord record = Record();
  EXPECT_EQ(2, source.Initialize(&record, 0));
  const char sixtyBytes[60] = {};
  EXPECT_EQ(15, KVDrv_UISetExtSettings(sixtyBytes, 51, kSampleIdentifier, &source));
  EXPECT_EQ(10, KVDrv_UISetExtSettings("abc", 3, "KV.NOT.REGISTERED", &source));
  EXPECT_EQ(kSampleInitialSettings, Text(Find(Find(fSettings.get(), 367), 997), 998));
  EXPECT_EQ(0, KVDrv_UISetExtSettings("abcdef", 6, kSampleIdentifier, &source));
  char buffer[6];
  EXPECT_EQ(0, KVDrv_UIGetExtSettings(buffer, 6, kSampleIdentifier, &source));
  EXPECT_EQ(0, std::memcmp(buffer, "abcdef", 6));
  uint16_t value = 0;
  EXPECT_EQ(0, KVDrv_UIGetValue(10, &value, &source));
  EXPECT_EQ(12, value);
  int fake = 0;
  EXPECT_EQ(1, KVDrv_UIGetValue(10, &value, &fake));
  EXPECT_EQ(1, KVDrv_UISetExtSettings("abc", 3, kSampleIdentifier, &fake));
  EXPECT_EQ(1, KVDrv_UIGetExtSettings(buffer, 6, kSampleIdentifier, nullptr));
  // A job context is not a user-interface one, nor the other way round.
  GExtensionManager* manager = Object()->GetExtensionManager();
  manager->OnDocumentStart(GCountedPtr(new GDocumentStart()));
  EXPECT_EQ(1, KVDrv_UIGetValue(10, &value, manager));
  EXPECT_EQ(1, KVDrv_GetValue(10, &value, &source));
  manager->OnDocumentEnd(GCountedPtr(new GDocumentEnd()));
  // The query entry: version 0x00010032 fills, 49 leaves the table.
  KVDrvTable table{};
  EXPECT_EQ(0, KVDrv_QueryInterface(0x00010032, &table));
  EXPECT_EQ(&KVDrv_UIGetValue, table.getValue);
  KVDrvTable untouched{};
  EXPECT_EQ(5, KVDrv_QueryInterface(49, &untouched));
  EXPECT_EQ(nullptr, untouched.getValue);
  EXPECT_EQ(0, KvJobQueryInterface(50, &table));
  EXPECT_EQ(5, KvJobQueryInterface(0x31, &untouched));
  source.Destroy(&record);
  EXPECT_EQ(1, KVDrv_UIGetValue(10, &value, &source));  // ended
}

// A publication that succeeded updates the libraries' settings; a failing
// library makes it answer 1.
class AcceptingSession : public GProviderSession {
 public:
  AcceptingSession(GProvider* p, GSettingsStore* owner) : GProviderSession(p, owner, u"") {}
  bool IsValid() override { return true; }
  uint16_t Run(MPersistentObject*, void*) override { return 0; }
};
class AcceptingProvider : public GProvider {
 public:
  GProviderSession* CreateSession(GSettingsStore* owner, const char*, uint32_t,
                                  const char16_t*) override {
    return new AcceptingSession(this, owner);
  }
  uint32_t GetCapabilities() const override { return 0x10000; }
};

TEST_F(PageListTest, APublicationUpdatesTheLibrariesSettings) {
  Libraries({"pages3.dll", "pages2.dll"});
  Object()->SetCurrentSettings(fSettings.release());
  GProviderRegistry::Instance().Reset();
  EXPECT_EQ(603, Object()->PublishConfiguration(0));  // no publisher
  EXPECT_EQ(0, gThree.updates);
  AcceptingProvider provider;
  GProviderRegistry::Instance().Register(&provider, "publisher");
  EXPECT_EQ(0, Object()->PublishConfiguration(0));
  EXPECT_EQ(1, gThree.updates);
  EXPECT_EQ(1, gTwo.updates);
  gTwo.update = 7;
  EXPECT_EQ(1, Object()->PublishConfiguration(0));
  EXPECT_EQ(0, Object()->PublishConfiguration(1));  // the flag: no update
  EXPECT_EQ(2, gTwo.updates);
  GProviderRegistry::Instance().Reset();
}

// A record the printer's stored registration lacks (as one that came with an
// application's device mode) contributes no page and loads no library.
TEST_F(PageListTest, RecordsTheStoredRegistrationLacksGiveNoPages) {
  for (const ForeignField& f : kForeignFields) {
    ASSERT_NO_FATAL_FAILURE(RegisterSample());
    ASSERT_NO_FATAL_FAILURE(ChangeFirstRecord(fSettings.get(), f.key, f.text));
    Libraries({"GExtensionUIManager"});
    GExtensionUIManagerList list;
    PageExtensionRecord record = Record();
    EXPECT_EQ(0, list.InitializePages(&record)) << f.key;
    EXPECT_EQ(0, fSample.Log().pagesAsked) << f.key;
    list.DestroyPages(&record);
    ASSERT_EQ(0, Register(u"kvsampleext.so", 0));
  }
}

// Library names with a folder, in the stored registration and the record
// alike (as a changed printer's data may hold them) or in the list of page
// libraries, load nothing. Each leads to a library that would load: the
// sample itself, or a page library in a folder below the driver's.
TEST_F(PageListTest, LibraryNamesWithAFolderLoadNothing) {
  const char* kUpAndBack = "..\\host\\kvsampleext.so";  // the driver's folder is "host"
  ASSERT_NO_FATAL_FAILURE(RegisterSample());
  MPersistentObject* stored = Object()->LoadNamedObject(u"368");
  ASSERT_NE(nullptr, stored);
  MPersistentObject* current = Object()->CreateCurrentSettings();
  Object()->SetCurrentSettings(current);
  for (uint32_t key : {991u, 992u})
    for (MPersistentObject* tree : {stored, fSettings.get(), current})
      ASSERT_NO_FATAL_FAILURE(ChangeFirstRecord(tree, key, kUpAndBack));
  Object()->CanWritePrinterData();
  EXPECT_NE(0, Object()->SaveNamedObject(u"368", stored));
  StoreRelease(stored);

  GExtensionManager* manager = Object()->GetExtensionManager();
  manager->OnDocumentStart(GCountedPtr(new GDocumentStart()));
  EXPECT_EQ(0, fSample.Log().begins);
  manager->OnDocumentEnd(GCountedPtr(new GDocumentEnd()));
  Libraries({"GExtensionUIManager"});
  GExtensionUIManagerList list;
  PageExtensionRecord record = Record();
  EXPECT_EQ(0, list.InitializePages(&record));
  EXPECT_EQ(0, fSample.Log().pagesAsked);
  list.DestroyPages(&record);

  KvRegisterModule(kFolder + u"\\sub\\pages3.dll", PageEntries<&gThree>::Map());
  Libraries({"sub\\pages3.dll", "sub/pages3.dll", "..\\host\\pages3.dll"});
  GExtensionUIManagerList pages;
  PageExtensionRecord second = Record();
  EXPECT_EQ(0, pages.InitializePages(&second));
  EXPECT_TRUE(gThree.modes.empty());
  pages.DestroyPages(&second);
  KvUnregisterModule(kFolder + u"\\sub\\pages3.dll");
}

TEST_F(PageListTest, AGrowingPageCountFillsOnlyTheTable) {
  ASSERT_NO_FATAL_FAILURE(RegisterSample());
  fSample.Hostile(kSampleGrowingPages);
  Libraries({"GExtensionUIManager"});
  GExtensionUIManagerList list;
  PageExtensionRecord record = Record();
  // 3 counted, then 4 asked and 5 offered: the table's 3 entries are filled
  // from the last descriptors, nothing past it.
  EXPECT_EQ(3, list.InitializePages(&record));
  ASSERT_EQ(3, record.pageCount);
  EXPECT_EQ(0x21u, record.pages[0].dwFlags);
  EXPECT_EQ(0x23u, record.pages[2].dwFlags);
  list.DestroyPages(&record);
}

// A shared object holds the undecorated spelling of a decorated entry.
TEST_F(ExtensionTest, DecoratedNamesReachTheSharedObjectsSpelling) {
  HMODULE module = fSample.Module();
  FARPROC plain = GetProcAddress(module, "KvSample_Log");
  ASSERT_NE(nullptr, plain);
  EXPECT_EQ(plain, GetProcAddress(module, "_KvSample_Log@0"));
  EXPECT_NE(nullptr, GetProcAddress(module, "_C_PCLXL_ADDON"));  // no decoration: as it is
  for (const char* name : {"KvSample_Log@0", "_KvSample_Log@", "_KvSample_Log@x1", "@4"})
    EXPECT_EQ(nullptr, GetProcAddress(module, name)) << name;
}

// --- The add-on peripheral -------------------------------------------------------

TEST_F(ExtensionTest, TheSampleAddOnStandsFirstForOneDocumentAndSeesEveryCommand) {
  uint32_t listKey = 64;
  GPeripheralComposite device(u"device", nullptr, nullptr, nullptr, &listKey, 1,
                              GPeripheralProxy::kModeKept);
  auto* config = new GConfiguration();
  auto* list = new GAttributeComposite(&listKey);
  uint32_t none = 0;
  list->AddChild(new GStringAttribute("sub/kvsampleext.so", &none));
  list->AddChild(new GStringAttribute(kSampleFile, &none));
  config->AddChild(list);
  device.SetConfiguration(config);
  auto* own = new RecordingPeripheral();
  device.AddChild(own);
  device.Process(GCountedPtr(new GDocumentStart(u"d", u"p", nullptr, nullptr)));
  ASSERT_EQ(2u, device.Count());
  EXPECT_EQ(kGPeripheralProxyID, device.ChildList().Children().Data()[0]->IsA());
  EXPECT_EQ(own, device.ChildList().Children().Data()[1].Get());
  EXPECT_EQ(1, fSample.Log().addOnsMade);
  device.Process(GCountedPtr(new GPageStart()));
  device.Process(GCountedPtr(new GPageEnd()));
  device.Process(GCountedPtr(new GDocumentEnd()));
  ASSERT_EQ(1u, device.Count());
  EXPECT_EQ(own, device.ChildList().Children().Data()[0].Get());
  EXPECT_EQ(1, fSample.Log().addOnsBack);
  EXPECT_EQ(Seen(), (std::vector<uint32_t>{kGDocumentStartID, kGPageStartID, kGPageEndID,
                                           kGDocumentEndID}));
}

// The PCL XL device is made with no add-ons (kind 6, mode 2); a printer's
// stored data can give it PCL XL add-ons kept for the document (kind 1,
// mode 1), as its stored form carries both words. The printer installs the
// add-ons at the document start and removes them after the document end.
TEST_F(ExtensionTest, ThePclXlDeviceStoredWithAddOnsHandsTheSampleEveryCommand) {
  SaltorFixture f;
  // Stored settings live in the device's own configuration; the one it
  // works with is made again from it whenever the device changes.
  GConfiguration* own = f.device->GetOwnConfiguration();
  ASSERT_NE(nullptr, own);
  uint32_t sizes = 192, listKey = f.device->GetAddOnListKey(), none = 0;
  ASSERT_EQ(64u, listKey);
  auto* paper = new MAssociationList(&sizes);
  paper->Insert(new MPersistentAssociation(new GValueAttribute(1, &none),
                                           new GStringAttribute("LETTER", &none), &none));
  own->AddChild(paper);
  auto* list = new GAttributeComposite(&listKey);
  list->AddChild(new GStringAttribute("sub/kvsampleext.so", &none));
  list->AddChild(new GStringAttribute(kSampleFile, &none));
  own->AddChild(list);
  EXPECT_EQ(6u, f.device->GetAddOnKind());
  EXPECT_EQ(2u, f.device->GetAddOnMode());

  // The peripheral's part ends with the list key, the kind and the mode.
  RWbostream out;
  f.device->SaveToStream(out);
  std::string bytes = out.Bytes();
  const std::string made("\x40\0\0\0\x06\0\0\0\x02\0\0\0", 12);
  const size_t at = bytes.find(made);
  ASSERT_NE(std::string::npos, at);
  ASSERT_EQ(std::string::npos, bytes.find(made, at + 1));
  bytes.replace(at, 12, std::string("\x40\0\0\0\x01\0\0\0\x01\0\0\0", 12));
  RWbistream in(bytes.data(), bytes.size());
  auto stored = std::make_unique<GSaltor>();
  stored->RestoreFromStream(in);
  ASSERT_FALSE(in.fail());
  f.device = std::move(stored);
  ASSERT_EQ(1u, f.device->GetAddOnKind());
  ASSERT_EQ(1u, f.device->GetAddOnMode());
  f.AddMedia("Letter", 1, {5100, 6600}, "");
  auto* child = new RecordingPeripheral();
  f.device->AddChild(child);

  auto* start = new GDocumentStart(u"doc", u"LPT1:", nullptr, nullptr);
  start->SetOutputChannel(&f.port);
  InstallAddOns(*f.device);
  f.device->Process(GCountedPtr(start));
  ASSERT_EQ(2u, f.device->Count());  // the one plain name only, before the device's child
  EXPECT_EQ(kGPeripheralProxyID, f.device->ChildList().Children().Data()[0]->IsA());
  EXPECT_EQ(child, f.device->ChildList().Children().Data()[1].Get());
  EXPECT_EQ(1, fSample.Log().addOnsMade);
  for (const GCountedPtr& c : {GCountedPtr(new GPageStart()), GCountedPtr(new GPageEnd()),
                               GCountedPtr(new GDocumentEnd())}) {
    GCountedPtr result = f.device->Process(c);
    ASSERT_TRUE(result);
    EXPECT_NE(kGErrorCommandID, result->IsA());
  }
  RemoveAddOns(*f.device);
  ASSERT_EQ(1u, f.device->Count());
  EXPECT_EQ(child, f.device->ChildList().Children().Data()[0].Get());
  EXPECT_EQ(1, fSample.Log().addOnsBack);
  EXPECT_EQ(Seen(), (std::vector<uint32_t>{kGDocumentStartID, kGPageStartID, kGPageEndID,
                                           kGDocumentEndID}));
  EXPECT_FALSE(f.Bytes().empty());
}

}  // namespace

// The page-extension list names this library itself: it is served by the
// pages' own entries, whatever the letters' case, and loads nothing.
TEST_F(UiLibraryTest, TheListServesThisLibraryByDirectCalls) {
  for (const char16_t* name : {u"kvdrvui.dll", u"KVDRVUI.DLL"}) {
    GExtensionUIManager own(name);
    ASSERT_TRUE(own.IsBound());
    PageExtensionRecord record;
    record.requestFlags = 3;
    EXPECT_EQ(5, own.Initialize(&record, 0));
    record.requestFlags = 4;
    EXPECT_EQ(2, own.Initialize(&record, 0));
  }
  EXPECT_TRUE(GExtensionUIManager::IsOwnLibrary(u"kvdrvui"));
  EXPECT_FALSE(GExtensionUIManager(u"kvdrvui.dl").IsBound());
  EXPECT_FALSE(GExtensionUIManager::IsOwnLibrary(u"drivers\\kvdrvui.dll"));
}
