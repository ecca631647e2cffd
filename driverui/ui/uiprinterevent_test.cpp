// The printer's set-up: the initialisation event on the manual clock (its
// pause, dates, identifier, outside installer and prepared configuration),
// the driver's default device mode with the prepared configuration, the
// import on an auto-configured printer, the driver upgrade with the settings of an older driver,
// the refresh through the agent's session and the page extensions, the location.
#include <fstream>
#include <string>
#include <vector>

#include "driverui/cfx/exchange.h"
#include "driverui/os/prtkey.h"
#include "driverui/server/drvrsrvr.h"
#include "driverui/ui/uitest.h"
#include "framework/object/os/gosfactory.h"
#include "framework/object/paper/tray.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/attributecomposite.h"
#include "framework/object/settings/provider.h"
#include "framework/pipeline/store/massstoragedevices.h"
#include "framework/pipeline/store/setstore.h"
#include "platform/win32/base/sysinfo.h"
#include "platform/win32/thread/clock.h"
#include "platform/win32/thread/synch.h"
#include "testing/devmodetest.h"
#include "testing/settingstest.h"

namespace {

// The outside installer beside the driver: records its calls.
struct Installer {
  std::vector<std::pair<void*, uint32_t>> started, killed;
};
Installer* sInstaller = nullptr;
int32_t InitializeInstaller(void* printer, uint32_t value, uint32_t flag) {
  if (sInstaller && flag == 1) sInstaller->started.emplace_back(printer, value);
  return 0;
}
int32_t KillInstaller(void* printer, uint32_t value, uint32_t flag) {
  if (sInstaller && flag == 1) sInstaller->killed.emplace_back(printer, value);
  return 0;
}
std::map<std::string, FARPROC> InstallerEntries() {
  return {{"InitializeMiniInstaller", reinterpret_cast<FARPROC>(&InitializeInstaller)},
          {"KillMiniInstaller", reinterpret_cast<FARPROC>(&KillInstaller)}};
}

DWORD RunInitialize(void* parameter) {
  auto* object = static_cast<GDXVOSUI*>(parameter);
  object->OnInitialize(object->GetPrinterName().data());
  return 0;
}

class PrinterSetUp : public UiConfigurationTest {
 protected:
  void SetUp() override {
    UiConfigurationTest::SetUp();
    SYSTEMTIME fixed{2026, 3, 0, 7, 9, 30, 0, 0};
    KvMachineSetLocalTime(&fixed);
  }
  void TearDown() override {
    if (fAdmin) ClosePrinter(fAdmin);
    KvMachineSetLocalTime(nullptr);
    KvUnregisterModule(u"C:\\drivers\\kvminisetup.DLL");
    UiConfigurationTest::TearDown();
  }

  std::u16string Data(const char16_t* name) {
    std::u16string n = name;
    WCHAR text[128] = {};
    DWORD kind = 0, needed = 0;
    if (GetPrinterDataW(fPrinter, n.data(), &kind, reinterpret_cast<LPBYTE>(text), sizeof text,
                        &needed) != ERROR_SUCCESS)
      return u"(none)";
    std::u16string value(text, needed / 2);
    if (const size_t end = value.find(u'\0'); end != std::u16string::npos) value.resize(end);
    return value;
  }

  // A handle that may write the printer's data.
  HANDLE Admin() {
    std::u16string name = kUiPrinter;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    if (!fAdmin) OpenPrinterW(name.data(), &fAdmin, &all);
    return fAdmin;
  }
  HANDLE fAdmin = nullptr;

  // A default device mode of another driver (public part only), which the
  // driver cannot take over.
  void SetForeignDefault() {
    std::vector<uint8_t> foreign(220, 0);
    foreign[devmode::kSize] = 220;
    foreign[devmode::kSpec] = 0x01;
    foreign[devmode::kSpec + 1] = 0x04;
    EditPrinter([&](PRINTER_INFO_2W* info) {
      info->pDevMode = reinterpret_cast<DEVMODEW*>(foreign.data());
    });
  }

  // A setting of the configuration's defaults (node 359, or its node).
  static void SetDefault(GDXVOSUI* object, uint32_t node, uint32_t key, int16_t value) {
    MPersistentObject* defaults = StoreFind(object->GetConfiguration(), kvkeys::kDefaultSettings);
    MPersistentObject* parent = node ? StoreFind(defaults, node) : defaults;
    ASSERT_NE(nullptr, parent);
    if (auto* v = dynamic_cast<GValueAttribute*>(StoreChild(parent, key)))
      v->SetValue(value);
    else
      parent->AddChild(new GValueAttribute(value, &key));
  }

  // Runs the event on a thread of the layer and lets the manual clock pass
  // `before` ms, checks, then the rest of the pause.
  template <class Check>
  void Initialize(GDXVOSUI* object, Check whilePaused) {
    KvClock::SetManual(true);
    HANDLE thread = CreateThread(nullptr, 0, &RunInitialize, object, 0, nullptr);
    ASSERT_NE(nullptr, thread);
    ASSERT_TRUE(KvClock::Advance(2999));
    whilePaused();
    ASSERT_TRUE(KvClock::Advance(1));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, INFINITE));
    CloseHandle(thread);
    KvClock::SetManual(false);
  }
};

TEST_F(PrinterSetUp, InitialisationStampsThePrinterAndImportsAfterThePause) {
  std::ofstream(KvCfxFileOf(kUiPrinter), std::ios::binary) << "printing/Copies = 3\n";
  Installer installer;
  sInstaller = &installer;
  KvRegisterModule(u"C:\\drivers\\kvminisetup.DLL", InstallerEntries());
  Held object(fPrinter);
  ASSERT_TRUE(object.get());
  SetDefault(object.get(), 0, 1100, 1);
  SetDefault(object.get(), kvkeys::kJobNode, 1025, 1);
  Initialize(object.get(), [&] {
    // Before the pause ends: stamped, not yet imported.
    EXPECT_EQ(u"03/ 07/ 2026", Data(u"LastUpdated"));
    EXPECT_EQ(u"Default", Data(u"LastUpdateType"));
    EXPECT_EQ(36u, Data(u"PrinterUUID").size());
    EXPECT_EQ(u"(none)", Data(u"Stale"));
    EXPECT_EQ(u"(none)", Data(u"CFXLastUpdate"));
  });
  EXPECT_EQ(u"FALSE", Data(u"Stale"));
  EXPECT_EQ(u"03/ 07/ 2026", Data(u"CFXLastUpdate"));
  EXPECT_EQ(3, TreeValue(object->GetCurrentSettings(), 291));
  // The installer was started on the event's printer handle and ended.
  ASSERT_EQ(1u, installer.started.size());
  EXPECT_NE(nullptr, installer.started[0].first);
  EXPECT_EQ(installer.started, installer.killed);
  EXPECT_EQ(u"(none)", Data(u"EACLastUpdate"));

  // Each run gives the printer a new identifier.
  const std::u16string first = Data(u"PrinterUUID");
  Initialize(object.get(), [] {});
  EXPECT_NE(first, Data(u"PrinterUUID"));
  EXPECT_EQ(36u, Data(u"PrinterUUID").size());
  sInstaller = nullptr;
}

// The driver's default device mode on a printer whose own default cannot be
// taken over: the prepared configuration is imported into the defaults,
// committed and copied out. "Stale" is cleared first, so a printer left
// stale imports again.
TEST_F(PrinterSetUp, TheDriversDefaultDeviceModeImportsThePreparedConfiguration) {
  const struct {
    int16_t exportOnCommit;
    const char16_t* stale;  // afterwards; "TRUE" before
    const char16_t* lastUpdate;
    uint16_t copies;
  } cases[] = {
      {1, u"FALSE", u"03/ 07/ 2026", 3},
      {0, u"TRUE", u"(earlier)", 1},
  };
  std::ofstream(KvCfxFileOf(kUiPrinter), std::ios::binary) << "printing/Copies = 3\n";
  std::u16string printer = kUiPrinter;
  for (const auto& c : cases) {
    SetForeignDefault();
    {
      // Released, the object waits as the server's spare, which the
      // conversion takes up with its configuration as set here.
      Held object(Admin());
      ASSERT_TRUE(object.get());
      SetDefault(object.get(), 0, 1100, c.exportOnCommit);
      UiFactory()->WritePrinterString(object.get(), u"Stale", u"TRUE");
      UiFactory()->WritePrinterString(object.get(), u"CFXLastUpdate", u"(earlier)");
    }
    std::vector<uint8_t> out(devmode::kTotalSize);
    LONG size = LONG(out.size());
    ASSERT_TRUE(DrvConvertDevMode(printer.data(), nullptr, reinterpret_cast<DEVMODEW*>(out.data()),
                                  &size, CDM_DRIVER_DEFAULT));
    EXPECT_EQ(c.stale, Data(u"Stale"));
    EXPECT_EQ(c.lastUpdate, Data(u"CFXLastUpdate"));
    EXPECT_EQ(c.copies, LoadU16(out.data() + devmode::kCopies));
  }
}

TEST_F(PrinterSetUp, TheInstallerComesOnlyFromTheDriversFolder) {
  Installer installer;
  sInstaller = &installer;
  KvRegisterModule(u"C:\\elsewhere\\kvminisetup.DLL", InstallerEntries());
  KvRegisterModule(u"kvminisetup.DLL", InstallerEntries());
  Held object(fPrinter);
  ASSERT_TRUE(object.get());
  SetDefault(object.get(), kvkeys::kJobNode, 1025, 1);
  Initialize(object.get(), [] {});
  EXPECT_TRUE(installer.started.empty());
  // Not auto-configured, and the installer missing: the update failed.
  EXPECT_EQ(u"ERROR", Data(u"EACLastUpdate"));
  KvUnregisterModule(u"C:\\elsewhere\\kvminisetup.DLL");
  KvUnregisterModule(u"kvminisetup.DLL");
  sInstaller = nullptr;
}

TEST_F(PrinterSetUp, AnAutoConfiguredPrinterRecordsTheAgentsUpdate) {
  Held object(fPrinter);
  ASSERT_TRUE(object.get());
  auto* configured =
      dynamic_cast<GValueAttribute*>(StoreFind(StoreFind(object->GetConfiguration(), 228), 313));
  ASSERT_NE(nullptr, configured);
  configured->SetValue(2);
  Initialize(object.get(), [] {});
  EXPECT_EQ(u"03/ 07/ 2026", Data(u"EACLastUpdate"));
  EXPECT_EQ(u"Auto", Data(u"LastUpdateType"));
  EXPECT_EQ(u"(none)", Data(u"Stale"));  // no prepared configuration asked for
  configured->SetValue(0);
}

// An auto-configured printer takes only the printing settings: its
// installed options come from the agent. The import runs through even when
// it changed nothing.
TEST_F(PrinterSetUp, AnAutoConfiguredPrinterImportsOnlyItsPrintingSettings) {
  Held object(Admin());
  ASSERT_TRUE(object.get());
  auto* configured =
      dynamic_cast<GValueAttribute*>(StoreFind(StoreFind(object->GetConfiguration(), 228), 313));
  ASSERT_NE(nullptr, configured);
  configured->SetValue(2);
  const struct {
    const char* file;
    int16_t copies;
    const char16_t* lastUpdate;
  } cases[] = {
      {"physical/DuplexUnit = NotInstalled\nprinting/Copies = 3\n", 3, u"03/ 07/ 2026"},
      {"physical/DuplexUnit = NotInstalled\n", 1, u"ERROR"},
      {"physical/DuplexUnit = NotInstalled\nprinting/Copies = many\n", 1, u"ERROR"},
  };
  for (const auto& c : cases) {
    std::ofstream(KvCfxFileOf(kUiPrinter), std::ios::binary) << c.file;
    MPersistentObject* tree = object->CreateDefaultSettings();
    ASSERT_NE(nullptr, tree);
    {
      GCfxPrinterExchange exchange(tree, object.get());
      EXPECT_EQ(1, exchange.Import(object->GetPrinterName(), 0)) << c.file;
      EXPECT_EQ(0, exchange.PhysicalChanged()) << c.file;
    }
    EXPECT_EQ(1, TreeValue(StoreFind(tree, 365), 308)) << c.file;  // as shipped
    EXPECT_EQ(c.copies, TreeValue(StoreFind(tree, 364), 291)) << c.file;
    EXPECT_EQ(c.lastUpdate, Data(u"CFXLastUpdate")) << c.file;
    EXPECT_EQ(u"(none)", Data(u"LastUpdateType")) << c.file;
    StoreRelease(tree);
  }
  configured->SetValue(0);
}

TEST_F(PrinterSetUp, TheSpoolersEventReachesTheInitialisation) {
  std::u16string name = kUiPrinter;
  KvClock::SetManual(true);
  struct Call {
    std::u16string name;
    BOOL answer = -1;
  } call{name};
  HANDLE thread = CreateThread(
      nullptr, 0,
      [](void* p) -> DWORD {
        auto* c = static_cast<Call*>(p);
        c->answer = DrvPrinterEvent(c->name.data(), 3, 0, 0);
        return 0;
      },
      &call, 0, nullptr);
  ASSERT_TRUE(KvClock::Advance(3000));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread, INFINITE));
  CloseHandle(thread);
  KvClock::SetManual(false);
  EXPECT_EQ(1, call.answer);
  EXPECT_EQ(36u, Data(u"PrinterUUID").size());
  // An unknown printer cannot be opened: 0, and the pause is not taken.
  std::u16string other = u"Nobody";
  EXPECT_EQ(0, DrvPrinterEvent(other.data(), 3, 0, 0));
}

std::u16string Decimal(uint32_t key) {
  const std::string digits = std::to_string(key);
  return std::u16string(digits.begin(), digits.end());
}

// The old driver kept its settings in portable text.
void StoreOld(GDXVOSUI* object, const char16_t* name, MPersistentObject* stored) {
  const std::string bytes = settingstest::SavePortable(stored);
  UiFactory()->WriteChunkedValue(object, name, reinterpret_cast<const uint8_t*>(bytes.data()),
                                 static_cast<uint32_t>(bytes.size()));
}

TEST_F(PrinterSetUp, UpgradeMigratesTheOlderDriversSettings) {
  Held object(Admin());
  ASSERT_TRUE(object.get());
  DRIVER_UPGRADE_INFO_1W info{};
  auto* record = reinterpret_cast<LPBYTE>(&info);
  SetLastError(0);
  EXPECT_FALSE(object->UpgradePrinter(2, record));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
  EXPECT_FALSE(object->UpgradePrinter(1, nullptr));
  // The printer's default device mode is taken over.
  EXPECT_TRUE(object->UpgradePrinter(1, record));
  // No older settings and a default device mode of another driver: the
  // defaults are made and committed, and the answer stays FALSE.
  SetForeignDefault();
  EXPECT_FALSE(object->UpgradePrinter(1, record));

  uint32_t k = 0;
  for (uint32_t key : {365u, 366u, 368u}) {
    GAttributeComposite part(&(k = key));
    part.AddChild(new GValueAttribute(static_cast<int16_t>(key - 300), &(k = 308)));
    StoreOld(object.get(), Decimal(key).c_str(), &part);
  }
  // The older driver disabled memory module 7 (its bit 7): the other
  // modules are marked used, 7 stays undecided.
  UiFactory()->WritePrinterDword(object.get(), u"DisabledMSDs", 1u << 7);
  EXPECT_TRUE(object->UpgradePrinter(1, record));
  for (const auto& [module, state] : {std::pair{6, 1u}, {7, 0u}, {8, 1u}, {9, 1u}})
    EXPECT_EQ(state, GetMassStorageDeviceState(object.get(), module)) << module;
  // Saved again in this driver's form, which the store reads.
  MPersistentObject* device = object->LoadNamedObject(u"365");
  ASSERT_NE(nullptr, device);
  EXPECT_EQ(65, TreeValue(device, 308));
  StoreRelease(device);
  EXPECT_EQ(nullptr, UiFactory()->LoadObjectByName(object.get(), u"366", 3));  // no longer old

  // An old part missing leaves the migration undone.
  GAttributeComposite part(&(k = 365));
  StoreOld(object.get(), u"365", &part);
  UiFactory()->WriteChunkedValue(object.get(), u"368", reinterpret_cast<const uint8_t*>("x"), 1);
  EXPECT_FALSE(object->UpgradePrinter(1, record));
}

// Bytes of an older driver are outside input: a class no settings tree
// holds is not made from them.
TEST_F(PrinterSetUp, UpgradeRestoresOnlySettingsClasses) {
  Held object(Admin());
  ASSERT_TRUE(object.get());
  uint32_t k = 365;
  GAttributeComposite part(&k);
  part.AddChild(new GTray("Tray 1", 1, nullptr));  // a configuration's class
  StoreOld(object.get(), u"365", &part);
  for (uint32_t key : {366u, 368u}) {
    GAttributeComposite other(&(k = key));
    StoreOld(object.get(), Decimal(key).c_str(), &other);
  }
  EXPECT_EQ(nullptr, UiFactory()->LoadObjectByName(object.get(), u"365", 3));
  SetForeignDefault();
  DRIVER_UPGRADE_INFO_1W info{};
  EXPECT_FALSE(object->UpgradePrinter(1, reinterpret_cast<LPBYTE>(&info)));
}

// A session provider whose configuration answers as told, and page
// extensions that report a change or none.
struct AnsweringSession : GProviderSession {
  AnsweringSession(GProvider* p, GSettingsStore* s, uint16_t answer)
      : GProviderSession(p, s, u""), answer(answer) {}
  bool IsValid() override { return true; }
  uint16_t Run(MPersistentObject*, void*) override { return answer; }
  uint16_t answer;
};
struct AnsweringProvider : GProvider {
  GProviderSession* CreateSession(GSettingsStore* owner, const char*, uint32_t,
                                  const char16_t*) override {
    return new AnsweringSession(this, owner, answer);
  }
  uint32_t GetCapabilities() const override { return 0x10000; }
  uint16_t answer = 0;
};
struct Extensions : GExtensionUIManagerList {
  int32_t ConfigToSettings(PageExtensionRecord* record) override {
    records.push_back(*record);
    names.push_back(record->printerName);
    return answer;
  }
  std::vector<PageExtensionRecord> records;
  std::vector<std::u16string> names;
  int32_t answer = 0;
};

TEST_F(PrinterSetUp, RefreshRunsTheAgentThenThePageExtensions) {
  Held object(fPrinter);
  ASSERT_TRUE(object.get());
  Extensions extensions;
  GDXVOSUI::SetExtensionManagers(&extensions);
  GProviderRegistry::Instance().Reset();
  EXPECT_EQ(603, object->PublishConfiguration(0));  // no agent provider
  EXPECT_TRUE(extensions.records.empty());

  AnsweringProvider provider;
  GProviderRegistry::Instance().Register(&provider, "agent");
  EXPECT_EQ(0, object->RefreshFromAgent(0));
  ASSERT_EQ(1u, extensions.records.size());
  const PageExtensionRecord& record = extensions.records[0];
  EXPECT_EQ(60u, record.size);
  EXPECT_EQ(static_cast<GUISettingsStore*>(object.get()), record.printer);
  EXPECT_EQ(object->GetCurrentSettings(), record.currentSettings);
  EXPECT_EQ(object->GetPrinterObject(), record.storedObjects);
  EXPECT_EQ(nullptr, record.session);
  EXPECT_EQ(0u, record.lockWord);
  EXPECT_EQ(nullptr, record.hook);
  EXPECT_EQ(std::u16string(kUiPrinter), extensions.names[0]);
  extensions.answer = 4;
  EXPECT_EQ(1, object->PublishConfiguration(0));  // an extension changed settings
  EXPECT_EQ(0, object->RefreshFromAgent(1));      // flag 1: the agent only
  provider.answer = 8;
  EXPECT_EQ(8, object->RefreshFromAgent(0));
  EXPECT_EQ(2u, extensions.records.size());
  GProviderRegistry::Instance().Reset();
  GDXVOSUI::SetExtensionManagers(nullptr);
}

TEST_F(PrinterSetUp, TheLocationComesFromThePrinter) {
  Held object(fPrinter);
  ASSERT_TRUE(object.get());
  EXPECT_EQ(u"", object->GetPrinterLocation());
  std::u16string room = u"Room 4.12, north wing";
  EditPrinter([&](PRINTER_INFO_2W* info) { info->pLocation = room.data(); });
  EXPECT_EQ(room, object->GetPrinterLocation());
}

// A new default tree takes the printer's stored watermark list.
TEST(StoredWatermarks, ReplaceTheListOfANewTree) {
  uint32_t k = 0;
  auto list = [&](const char* name) {
    auto* marks = new GAttributeComposite(&(k = 378));
    auto* mark = new GAttributeComposite(&(k = 380));
    mark->AddChild(new GStringAttribute(name, &(k = 384)));
    marks->AddChild(mark);
    return marks;
  };
  auto names = [&](MPersistentObject* shared) {  // of the list in node 366
    std::vector<std::string> found;
    MPersistentObject* marks = StoreChild(shared, 378);
    if (!marks) return found;
    std::unique_ptr<GIterator> it = marks->CreateIterator();
    while (it->Next())
      found.push_back(
          static_cast<GStringAttribute*>(StoreFind(it->Current(), 384))->GetString().data());
    return found;
  };
  GAttributeComposite stored(&(k = 366));
  stored.AddChild(list("Kelvane internal"));
  GAttributeComposite tree(&(k = 360));
  auto* shared = new GAttributeComposite(&(k = 366));
  shared->AddChild(list("Draft"));
  tree.AddChild(shared);
  CopyStoredWatermarks(&stored, &tree);
  EXPECT_EQ(std::vector<std::string>{"Kelvane internal"}, names(shared));
  EXPECT_NE(StoreChild(&stored, 378), StoreChild(shared, 378));  // a copy
  EXPECT_EQ(std::vector<std::string>{"Kelvane internal"}, names(&stored));
  // Without a stored list, or a tree without shared settings: unchanged.
  GAttributeComposite none(&(k = 366));
  CopyStoredWatermarks(&none, &tree);
  CopyStoredWatermarks(nullptr, &tree);
  EXPECT_EQ(std::vector<std::string>{"Kelvane internal"}, names(shared));
  GAttributeComposite bare(&(k = 360));
  CopyStoredWatermarks(&stored, &bare);
  EXPECT_EQ(0u, bare.Count());
}

}  // namespace
