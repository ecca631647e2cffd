// The device configuration's import into printer data, its status, the
// export-only staging, the sheets' apply step and the export back into
// the store, over the configuration library's stand-in and its file.
#include "oem/oemui/cfximport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "oem/oemui/cfxexport.h"
#include "oem/oemui/cfximpl.h"
#include "oem/oemui/oemui.h"
#include "oem/oemui/pagebase.h"
#include "oem/oemui/testitems.h"
#include "oem/shared/oemdevmode.h"
#include "platform/outside/kvcfx.h"
#include "platform/spool/winddiui.h"
#include "platform/unidrv/uniitems.h"
#include "platform/win32/base/module.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/registry.h"
#include "testing/testmachine.h"

namespace {

constexpr char16_t kLibrary[] = u"C:\\drivers\\3\\kvcfx.DLL";

class CfxImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fDir = std::filesystem::temp_directory_path() /
           ("kvcfx_import_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(fDir);
    KvCfxSetFolder(fDir.string());
    KvRegisterModule(kLibrary, KvCfxEntryPoints());
  }
  void TearDown() override {
    if (fPrinter) ClosePrinter(fPrinter);
    KvUnregisterModule(kLibrary);
    KvCfxSetFolder("");
    KvSetProgramPath(u"");
    std::filesystem::remove_all(fDir);
  }
  void Install(std::vector<std::u16string> files = {u"kvcfx.DLL", u"office.cfg"},
               bool withData = true) {
    KvDriverExtra extra;
    extra.fDependentFiles = std::move(files);
    fPrinter = OpenOfficePrinter(extra);
    ASSERT_NE(fPrinter, nullptr);
    // The initialisation records the trays before it imports.
    if (withData) SetDword(u"KVTrayCount", 2);
  }
  void Store(const std::string& text) {
    std::ofstream(KvCfxFileOf(u"Office"), std::ios::binary) << text;
  }
  std::string Stored() {
    std::ifstream in(KvCfxFileOf(u"Office"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // A REG_SZ value ("" with the key for the top of the printer's data);
  // "-" when there is none.
  std::u16string Text(const char16_t* key, const char16_t* name) {
    std::u16string value;
    if (key[0]) return cfx::ReadText(fPrinter, key, name, &value) ? value : u"-";
    LPWSTR text = nullptr;
    if (!ReadPrinterDataString(fPrinter, name, &text)) return u"-";
    value = KvWide(text);
    LocalFree(text);
    return value;
  }
  // A REG_DWORD value, -1 when there is none.
  long Dword(const char16_t* name) {
    std::u16string copy = name;
    DWORD type = 0, value = 0, needed = 0;
    if (GetPrinterDataW(fPrinter, copy.data(), &type, reinterpret_cast<BYTE*>(&value), 4,
                        &needed) != ERROR_SUCCESS)
      return -1;
    return static_cast<long>(value);
  }
  void SetDword(const char16_t* name, DWORD value) {
    ASSERT_TRUE(SetPrinterDataDword(name, value, fPrinter));
  }

  KvFreshMachine fMachine;
  std::filesystem::path fDir;
  HANDLE fPrinter = nullptr;
};

// Every level of sub-features is stored under its own name; the 22 device
// mode features apart from the option items; locks apart; the store of a
// local printer (one part to its name) is found.
TEST_F(CfxImportTest, TheStoresValuesReachThePrintersData) {
  Install();
  Store(
      "Printing/Duplex = TRUE\n"
      "Printing/Copies = 2\n"
      "Printing/WMColor = Red\n"
      "Printing/Orientation = Landscape\n"
      "Printing/Orientation @Lock = true\n"
      "Printing/Finishing = On\n"
      "Printing/Finishing/Staple = TopLeft\n"
      "Printing/Finishing/Staple/Count = 2\n"
      "Printing/Finishing/Punch = Off\n"
      "Physical/Memory = 64\n"
      "Physical/Memory @Lock = False\n"
      "Physical/AccessoryOutputBins = KV4462A\n");
  EXPECT_TRUE(ImportCfxToPrinterData(u"Office", 0, FALSE));
  EXPECT_EQ(Text(kCfxDevModeItemsKey, u"Duplex"), u"TRUE");
  EXPECT_EQ(Text(kCfxDevModeItemsKey, u"WMColor"), u"Red");
  EXPECT_EQ(Text(cfx::kOptItemsKey, u"Copies"), u"2");
  EXPECT_EQ(Text(cfx::kOptItemsKey, u"Orientation"), u"Landscape");
  for (const char16_t* name : {u"Finishing", u"Staple", u"Count", u"Punch"})
    EXPECT_NE(Text(cfx::kOptItemsKey, name), u"-") << KvToUtf8(name);
  EXPECT_EQ(Text(cfx::kOptItemsKey, u"Count"), u"2");
  EXPECT_EQ(Text(cfx::kPhysicalKey, u"Memory"), u"64");
  EXPECT_EQ(Text(cfx::kLockPrintingKey, u"Orientation"), u"Lock");
  EXPECT_EQ(Text(cfx::kLockPhysicalKey, u"Memory"), u"-");
  EXPECT_EQ(Text(u"", u"CFXExist"), u"True");
  EXPECT_EQ(Text(u"", u"Stale"), u"TRUE");
  EXPECT_EQ(Dword(u"CFXStatus"), -1);  // the sheets' first pass decides
}

// A printer whose data holds nothing yet is left alone.
TEST_F(CfxImportTest, APrinterWithoutDataIsNotImported) {
  Install({u"kvcfx.DLL", u"office.cfg"}, false);
  Store("Printing/Copies = 2\n");
  EXPECT_TRUE(ImportCfxToPrinterData(u"Office", 0, FALSE));
  EXPECT_EQ(Text(u"", u"Stale"), u"-");
  EXPECT_EQ(Text(cfx::kOptItemsKey, u"Copies"), u"-");
}

// What the driver's files and the store allow, and the status each case
// leaves: no library, a library name that only contains "kvcfx.DLL", a
// library that cannot be loaded, a store with no features, only a template.
TEST_F(CfxImportTest, TheStatusSaysWhyNothingWasImported) {
  const struct {
    std::vector<std::u16string> files;
    const char* store;
    bool registered;
    BOOL result;
    long status;
  } cases[] = {
      {{u"office.cfg"}, "Printing/Copies = 2\n", true, FALSE, kCfxNoConfiguration},
      {{u"mykvcfx.DLL", u"office.cfg"}, "Printing/Copies = 2\n", true, FALSE, kCfxNoConfiguration},
      {{u"..\\kvcfx.DLL", u"office.cfg"},
       "Printing/Copies = 2\n",
       true,
       FALSE,
       kCfxNoConfiguration},
      {{u"kvcfx.DLL", u"office.cfg"}, "Printing/Copies = 2\n", false, FALSE, kCfxUnusable},
      {{u"KVCFX.dll", u"office.cfg"}, "# nothing configured\n", true, TRUE, kCfxUnusable},
      {{u"kvcfx.DLL", u"office.exp"}, "Printing/Copies = 2\n", true, FALSE, kCfxNoConfiguration},
  };
  for (const auto& c : cases) {
    KvFreshMachine machine;
    Install(c.files);
    Store(c.store);
    if (!c.registered) KvUnregisterModule(kLibrary);
    EXPECT_EQ(ImportCfxToPrinterData(u"Office", 0, FALSE), c.result) << KvToUtf8(c.files[0]);
    EXPECT_EQ(Dword(u"CFXStatus"), c.status) << KvToUtf8(c.files[0]);
    EXPECT_EQ(Text(u"", u"CFXExist"), u"-") << KvToUtf8(c.files[0]);
    EXPECT_EQ(Text(cfx::kOptItemsKey, u"Copies"), u"-") << KvToUtf8(c.files[0]);
    KvRegisterModule(kLibrary, KvCfxEntryPoints());
    ClosePrinter(fPrinter);
    fPrinter = nullptr;
  }
}

// A library without one of its entries is not used at all.
TEST_F(CfxImportTest, AnIncompleteLibraryIsNotBound) {
  std::map<std::string, FARPROC> entries = KvCfxEntryPoints();
  entries.erase("CFXGetLastCOMError");
  KvRegisterModule(kLibrary, entries);
  HMODULE module = LoadLibraryW(kLibrary);
  CfxEntryTable table;
  EXPECT_FALSE(BindCfxEntryPoints(&table, module));
  EXPECT_EQ(table.CFXStartConfig, nullptr);
  KvRegisterModule(kLibrary, KvCfxEntryPoints());
  EXPECT_TRUE(BindCfxEntryPoints(&table, module));
  EXPECT_NE(table.CFXEndConfig, nullptr);
  FreeLibrary(module);
}

// Only a template among the files: a new ".cfg" copy beside it, named
// by a new unique id, becomes the printer's configuration file.
TEST_F(CfxImportTest, AnExportOnlyTemplateIsStagedAsTheConfigurationFile) {
  Install({u"kvcfx.DLL", u"office.exp"});
  const std::filesystem::path folder = KvHostPath(u"C:\\drivers\\3");
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "office.exp") << "Printing/Copies = 1\n";
  EXPECT_FALSE(ImportCfxToPrinterData(u"Office", 0, FALSE));
  ASSERT_TRUE(StageExportOnlyConfig(u"Office"));
  EXPECT_EQ(Text(u"", u"CFXExportOnly"), u"True");
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                          u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Universal", 0,
                          KEY_READ, &key),
            ERROR_SUCCESS);
  char path[300] = {};
  DWORD type = 0, size = sizeof path;
  ASSERT_EQ(
      RegQueryValueExW(key, u"ConfigFile", nullptr, &type, reinterpret_cast<BYTE*>(path), &size),
      ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(type, REG_BINARY);
  const std::string staged(path, size);
  EXPECT_EQ(staged.find('\0'), std::string::npos);
  EXPECT_EQ(staged.rfind("C:\\drivers\\3\\", 0), 0u) << staged;
  EXPECT_EQ(staged.substr(staged.size() - 4), ".cfg");
  std::ifstream copy(KvHostPath(KvFromUtf8(staged)));
  std::string line;
  std::getline(copy, line);
  EXPECT_EQ(line, "Printing/Copies = 1");
  std::filesystem::remove_all(folder);
}

// The sheets' step: only while the install pass runs (or before it ever
// ran), and the status from what it found.
TEST_F(CfxImportTest, TheSheetsApplyTheValuesOnceAndRecordTheStatus) {
  Install();
  std::vector<KvUniFeature> f;
  f.push_back(Feature("", DMPUB_ORIENTATION, {"PORTRAIT", "LANDSCAPE"}));
  f.push_back(Feature("Duplex", DMPUB_DUPLEX, {"NONE", "VERTICAL", "HORIZONTAL"}));
  f.push_back(Feature("Memory", DMPUB_NONE, {"32MB", "64MB", "128MB"}));
  KvUniItems items(std::move(f), {}, {});
  OemPrivateDevmode dm{};
  dm.nupChoice = 1;
  dm.orientation = 1;
  dm.duplex = 1;
  items.Param()->pOEMDM = &dm;
  items.Param()->hPrinter = fPrinter;
  COemUI ui;
  Store("Printing/DuplexEdge = LongEdge\nPhysical/Memory = 128\n");
  ASSERT_TRUE(ImportCfxToPrinterData(u"Office", 0, FALSE));

  SetDword(u"InstallationComplete", 0);
  EXPECT_EQ(ApplyImportedConfiguration(&ui, items.Param(), 1), 1);
  EXPECT_EQ(dm.duplex, 1);
  EXPECT_EQ(Dword(u"CFXStatus"), -1);

  SetDword(u"InstallationComplete", 1);
  EXPECT_EQ(ApplyImportedConfiguration(&ui, items.Param(), 2), 1);
  EXPECT_EQ(items.Current("Memory"), "128MB");
  EXPECT_EQ(Dword(u"PrnPropChng"), 1);
  EXPECT_EQ(Dword(u"CFXStatus"), kCfxApplied);
  EXPECT_EQ(ApplyImportedConfiguration(&ui, items.Param(), 1), 1);
  EXPECT_EQ(dm.duplex, 2);
  EXPECT_EQ(items.Current("Duplex"), "VERTICAL");

  // Device values alone after an automatic configuration: status 1; any
  // other first pass without document values: 2; the device pass with
  // nothing writes none.
  for (DWORD aqc : {3u, 0u}) {
    ClosePrinter(fPrinter);
    KvFreshMachine machine;
    Install();
    items.Param()->hPrinter = fPrinter;
    Store("Physical/Memory = 128\n");
    ASSERT_TRUE(ImportCfxToPrinterData(u"Office", 0, FALSE));
    SetDword(u"InstallationComplete", 1);
    SetDword(u"AQCStatus", aqc);
    SetDword(u"DevSetUpdate", 0);
    ApplyImportedConfiguration(&ui, items.Param(), 2);
    EXPECT_EQ(Dword(u"CFXStatus"), -1);
    ApplyImportedConfiguration(&ui, items.Param(), 1);
    EXPECT_EQ(Dword(u"CFXStatus"), aqc == 3 ? kCfxUnusable : kCfxRefused);
  }
}

// The upgrade imports with the install pass only at level 2 for the same
// driver; both make the system's print processor the printer's.
TEST_F(CfxImportTest, AnUpgradeRunsTheInstallPassOnlyForTheSameDriver) {
  KvAddSystemPrintProcessor();
  const struct {
    DWORD level;
    const char16_t* driver;
    bool pass;
  } cases[] = {{1, u"Universal", false}, {2, u"Other", false}, {2, u"Universal", true}};
  for (const auto& c : cases) {
    if (fPrinter) ClosePrinter(fPrinter);
    KvFreshMachine machine;
    KvAddSystemPrintProcessor();
    Install();
    Store("Printing/Copies = 3\n");
    COemUI ui;
    std::u16string name = u"Office", driver = c.driver;
    DRIVER_UPGRADE_INFO_2W info{};
    info.pPrinterName = name.data();
    info.pName = driver.data();
    EXPECT_EQ(ui.UpgradePrinter(c.level, reinterpret_cast<BYTE*>(&info)), S_OK);
    EXPECT_EQ(Text(cfx::kOptItemsKey, u"Copies"), u"3");
    EXPECT_EQ(Dword(u"InstallationComplete"), c.pass ? 0 : -1) << c.level;
    DWORD needed = 0;
    GetPrinterW(fPrinter, 2, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed);
    ASSERT_TRUE(GetPrinterW(fPrinter, 2, buffer.data(), needed, &needed));
    EXPECT_EQ(KvWide(reinterpret_cast<PRINTER_INFO_2W*>(buffer.data())->pPrintProcessor),
              u"kvprintproc");
  }
}

// Removing a connection deletes the user's key of the printer's id only.
TEST_F(CfxImportTest, RemovingAConnectionDeletesOnlyTheUsersOwnKey) {
  Install();
  const std::u16string guid = u"{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}";
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, (u"Software\\Kelvane\\" + guid).c_str(), 0, nullptr,
                            0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
  COemUI ui;
  std::u16string name = u"Office";
  EXPECT_EQ(ui.PrinterEvent(name.data(), PRINTER_EVENT_DELETE_CONNECTION, 0, 0), S_OK);
  EXPECT_EQ(
      RegOpenKeyExW(HKEY_CURRENT_USER, (u"Software\\Kelvane\\" + guid).c_str(), 0, KEY_READ, &key),
      ERROR_SUCCESS);
  RegCloseKey(key);
  ASSERT_EQ(SetPrinterDataExW(fPrinter, u"KVPresetRoot", u"KVRestrictedUserGuid", REG_SZ,
                              reinterpret_cast<const BYTE*>(guid.c_str()), (guid.size() + 1) * 2),
            0u);
  EXPECT_EQ(ui.PrinterEvent(name.data(), PRINTER_EVENT_DELETE_CONNECTION, 0, 0), S_OK);
  EXPECT_NE(
      RegOpenKeyExW(HKEY_CURRENT_USER, (u"Software\\Kelvane\\" + guid).c_str(), 0, KEY_READ, &key),
      ERROR_SUCCESS);
}

// The export writes the sheet's values into the store's current context,
// only from the desktop shell, and marks the store fresh.
class CfxExportTest : public CfxImportTest {
 protected:
  void Sheet(std::vector<KvUniFeature> f, std::vector<KvUniSetting> s = {}) {
    fItems =
        std::make_unique<KvUniItems>(std::move(f), std::vector<KvUniConstraint>{}, std::move(s));
    fItems->Param()->pOEMDM = &fDm;
    fItems->Param()->pPublicDM = &fPublic;
    fItems->Param()->hPrinter = fPrinter;
    fItems->Param()->pPrinterName = const_cast<LPWSTR>(u"Office");
    fUi.FeatureRules().sheetParam = fItems->Param();
  }
  std::u16string Printing(const char16_t* feature) {
    WCHAR out[kCfxTextChars] = {};
    PrintingExportValue(&fUi, fItems->Param(), feature, out);
    return KvWide(out);
  }
  COemUI fUi;
  std::unique_ptr<KvUniItems> fItems;
  OemPrivateDevmode fDm{};
  DEVMODEW fPublic{};
};

TEST_F(CfxExportTest, AppliedSettingsReachTheStoreOnlyFromTheDesktopShell) {
  Install();
  Sheet({Feature("Duplex", DMPUB_DUPLEX, {"NONE", "VERTICAL"}, 1),
         Feature("Stapling", DMPUB_NONE, {"None", "TopLeft"})},
        {{"AccessoryOutputBins", "500Stapler"}});
  fDm.wmDirection = 2;
  Store(
      "factory/Printing/Duplex = FALSE\n"
      "factory/Printing/WMFontEscapement = Diagonal\n"
      "factory/Printing/StaplerChoice = TRUE\n"
      "factory/physical/AccessoryOutputBins = NotInstalled\n"
      "Printing/Duplex = FALSE\n");
  ASSERT_TRUE(ImportCfxToPrinterData(u"Office", 0, FALSE));
  KvSetProgramPath(u"C:\\Program Files\\Words\\winword.exe");
  fUi.ExportCfxIfExplorerHost(u"Printing/");
  EXPECT_EQ(Text(u"", u"Stale"), u"TRUE");
  EXPECT_EQ(Stored().find("WMFontEscapement = Custom"), std::string::npos);

  KvSetProgramPath(u"C:\\Windows\\Explorer.EXE");
  fUi.ExportCfxIfExplorerHost(u"Printing/");
  fUi.ExportCfxIfExplorerHost(u"Physical/");
  const std::string stored = Stored();
  EXPECT_NE(stored.find("Printing/Duplex = TRUE\n"), std::string::npos) << stored;
  EXPECT_NE(stored.find("Printing/WMFontEscapement = Custom\n"), std::string::npos) << stored;
  EXPECT_NE(stored.find("Printing/StaplerChoice = FALSE\n"), std::string::npos) << stored;
  EXPECT_NE(stored.find("physical/AccessoryOutputBins = KV4462A\n"), std::string::npos) << stored;
  EXPECT_EQ(Text(u"", u"Stale"), u"False");
}

// A tab whose Apply the test sends straight to the page base.
class ApplyProbe : public CPageBase {
 public:
  ApplyProbe() : CPageBase(1, u"Probe") {}
  using CPageBase::OnMessage;
};

TEST_F(CfxExportTest, TheDocumentSheetsLastTabExportsAtApply) {
  Install();
  Sheet({Feature("Duplex", DMPUB_DUPLEX, {"NONE", "VERTICAL"}, 1)});
  Store("factory/Printing/Duplex = FALSE\nPrinting/Duplex = FALSE\n");
  ASSERT_TRUE(ImportCfxToPrinterData(u"Office", 0, FALSE));
  KvSetProgramPath(u"C:\\Windows\\explorer.exe");
  ApplyProbe pages[3];
  PageContext contexts[3];
  for (int i = 0; i < 3; ++i) {
    contexts[i].page = &pages[i];
    contexts[i].ui = &fUi;
    contexts[i].commits = TRUE;
    contexts[i].first = contexts;
    contexts[i].index = i;
    contexts[i].count = 3;
    contexts[i].made = i < 2;  // the third tab was never opened
  }
  NMHDR apply{nullptr, 0, PSN_APPLY};
  const LPARAM note = reinterpret_cast<LPARAM>(&apply);
  // Only the last opened tab exports; the ones before it leave the store.
  EXPECT_TRUE(pages[0].OnMessage(contexts[0], nullptr, WM_NOTIFY, 0, note));
  EXPECT_EQ(Stored().find("Printing/Duplex = TRUE"), std::string::npos) << Stored();
  EXPECT_TRUE(pages[1].OnMessage(contexts[1], nullptr, WM_NOTIFY, 0, note));
  EXPECT_NE(Stored().find("Printing/Duplex = TRUE\n"), std::string::npos) << Stored();
  // A sheet that does not commit (the device sheet) never exports.
  Store("factory/Printing/Duplex = FALSE\nPrinting/Duplex = FALSE\n");
  for (PageContext& c : contexts) c.commits = FALSE;
  pages[1].OnMessage(contexts[1], nullptr, WM_NOTIFY, 0, note);
  EXPECT_EQ(Stored().find("Printing/Duplex = TRUE"), std::string::npos) << Stored();
}

// A store that refuses the first product number of an accessory is
// offered the next one that stands for the same option.
int32_t sRefusedCalls = 0;
int32_t RefuseFirstNumber(const char16_t* path, const char16_t* text) {
  if (std::u16string(text) == u"KV4462A") {
    ++sRefusedCalls;
    return 0;
  }
  return CFXSetExport(path, text);
}

TEST_F(CfxExportTest, AnAccessoryIsRetriedThroughItsMatchingRows) {
  std::map<std::string, FARPROC> entries = KvCfxEntryPoints();
  entries["CFXSetExport"] = reinterpret_cast<FARPROC>(&RefuseFirstNumber);
  KvRegisterModule(kLibrary, entries);
  Install();
  Sheet({}, {{"AccessoryOutputBins", "500Stapler"}});
  Store("factory/physical/AccessoryOutputBins = NotInstalled\n");
  SetPrinterDataW(fPrinter, const_cast<LPWSTR>(u"CFXExportOnly"), REG_SZ,
                  reinterpret_cast<LPBYTE>(const_cast<char16_t*>(u"True")), 10);
  KvSetProgramPath(u"C:\\Windows\\explorer.exe");
  sRefusedCalls = 0;
  fUi.ExportCfxIfExplorerHost(u"Physical/");
  EXPECT_EQ(sRefusedCalls, 1);
  EXPECT_NE(Stored().find("physical/AccessoryOutputBins = KV4462B\n"), std::string::npos)
      << Stored();
}

// The values the export works out of the items and the device mode.
TEST_F(CfxExportTest, PrintingValuesComeFromTheItemsAndTheDeviceMode) {
  Install();
  Sheet({Feature("Duplex", DMPUB_DUPLEX, {"NONE", "VERTICAL"}),
         Feature("PageOrder", 17, {"0", "1"}, 1),
         Feature("Stapling", DMPUB_NONE, {"None", "TopLeft"}, 1),
         Feature("OutputBin", DMPUB_NONE, {"Upper", "Seperator"}, 1)});
  EXPECT_EQ(Printing(u"Duplex"), u"FALSE");
  fDm.manualDuplex = 1;
  EXPECT_EQ(Printing(u"Duplex"), u"TRUE");
  EXPECT_EQ(Printing(u"PageOrder"), u"BackToFront");
  EXPECT_EQ(Printing(u"StaplerChoice"), u"TRUE");
  EXPECT_EQ(Printing(u"OutputBin"), u"Separator");
  fDm.otherPagesSource = 15;
  EXPECT_EQ(Printing(u"InputBin"), u"AutomaticallySelect");
  EXPECT_EQ(Printing(u"Nothing"), u"");
}

}  // namespace
