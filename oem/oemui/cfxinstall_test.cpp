// The install-time pass over the universal driver's headless sheets: the
// plug-in ends each sheet itself, applied, and the printer keeps what the
// sheets applied; the helper file's quality rules of the configuration
// import.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "oem/oemui/cfxdata.h"
#include "oem/oemui/cfximport.h"
#include "oem/oemui/oemui.h"
#include "oem/oemui/testitems.h"
#include "oem/oemui/xmlrules.h"
#include "oem/shared/oemdevmode.h"
#include "platform/spool/winspool.h"
#include "platform/unidrv/unidesc.h"
#include "platform/unidrv/unidrvdm.h"
#include "platform/unidrv/unidrvui.h"
#include "platform/unidrv/uniitems.h"
#include "platform/win32/base/module.h"
#include "platform/win32/base/privateheap.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/window/winuser.h"
#include "testing/testmachine.h"

namespace {

// Selections count from 0: Duplex starts at VERTICAL and InstalledMemory at 256MB. The test below
// expects just these two to be stored, one by each sheet, so changing a sel here changes its
// expected values.
constexpr char kDescription[] = R"(feature - "Orientation" pub 1
option PORTRAIT "Portrait"
option LANDSCAPE "Landscape"
feature - "Duplex" pub 7 sel 1
option NONE "None"
option VERTICAL "Long Edge"
feature InstalledMemory "Printer Memory" sel 2 on device
option 64MB "64 MB"
option 128MB "128 MB"
option 256MB "256 MB"
setting DuplexUnit INSTALLED
)";

// Drives RunInstallPass through the simulated universal driver with the real plug-in registered as
// its module, then checks three things: how each sheet ended, that no message is left behind, and
// what the printer stored.
TEST(InstallPassTest, ThePlugInEndsBothHeadlessSheetsWithTheirSettingsApplied) {
  KvFreshMachine machine;
  KvRegisterModule(u"C:\\drivers\\uni\\kvoemui.dll",
                   {{"DllGetClassObject", reinterpret_cast<FARPROC>(&OemDllGetClassObject)}});
  KvInstallUniversalPrinter(u"Uni", u"LPT1:", u"C:\\drivers\\uni", u"kvoemui.dll");
  KvUniDescription description;
  std::string error;
  ASSERT_TRUE(KvParseUniDescription(kDescription, &description, &error)) << error;
  KvUniDriverSetDescription(description);
  // Empties the log, so the lines taken after the pass come from the pass alone.
  KvUniDriverTakeLog();

  ASSERT_TRUE(RunInstallPass(u"Uni"));
  std::vector<std::string> ends;
  // Keeps only the lines on page notifications and the end of the loop; other log lines may change
  // without breaking the test.
  for (const std::string& line : KvUniDriverTakeLog())
    if (line.rfind("the page takes", 0) == 0 || line.rfind("the sheet's loop", 0) == 0)
      ends.push_back(line);
  const std::string ended =
      "the sheet's loop took WM_QUIT: the sheet ends applied, its window hidden";
  // The device sheet first, then the document sheet.
  EXPECT_EQ(ends, (std::vector<std::string>{"the page takes PSN_KILLACTIVE: callback action 0",
                                            "the page takes PSN_APPLY: callback action 0", ended,
                                            "the page takes PSN_KILLACTIVE: callback action 0",
                                            "the page takes PSN_APPLY: callback action 0", ended}));
  // The quit went no further than the sheets.
  MSG message{};
  // A WM_QUIT left in the queue would end the message loop of whatever program called the install
  // pass.
  EXPECT_FALSE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));

  std::u16string name = u"Uni";
  HANDLE printer = nullptr;
  ASSERT_TRUE(OpenPrinterW(name.data(), &printer, nullptr));
  WCHAR memory[32] = {};
  DWORD type = 0, needed = 0;
  EXPECT_EQ(GetPrinterDataExW(printer, u"KvUniDeviceSettings", u"InstalledMemory", &type,
                              reinterpret_cast<BYTE*>(memory), sizeof memory, &needed),
            ERROR_SUCCESS);
  // Option 2 of InstalledMemory, stored by its keyword "256MB" and not by its display name "256
  // MB".
  EXPECT_EQ(KvWide(memory), u"256MB");
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  std::vector<BYTE> info(needed);
  ASSERT_TRUE(GetPrinterW(printer, 2, info.data(), needed, &needed));
  const DEVMODEW* dm = reinterpret_cast<const PRINTER_INFO_2W*>(info.data())->pDevMode;
  ASSERT_NE(dm, nullptr);
  // Checked before the copy below, which would otherwise read past the end of a device mode
  // without the plug-in's block.
  ASSERT_GE(dm->dmDriverExtra, kUniDrvPrivHeader + kOemDevmodeSize);
  // The plug-in's block lies behind the public part, dmSize bytes long, and the driver's private
  // header. It is copied out because that offset need not be aligned for the structure.
  OemPrivateDevmode block;
  std::memcpy(&block, reinterpret_cast<const BYTE*>(dm) + dm->dmSize + kUniDrvPrivHeader,
              sizeof block);
  // The document sheet's Apply took the duplex item into the stored
  // device mode.
  EXPECT_EQ(block.duplex, 2);
  ClosePrinter(printer);
  KvUnregisterModule(u"C:\\drivers\\uni\\kvoemui.dll");
}

// At install time, with a print quality in the imported configuration, the
// shipped helper file's install event runs on the sheet's media type and
// its quality state reaches the quality group's options: glossy paper
// hides the draft group, any other paper shows it again.
TEST(InstallPassTest, TheHelperFilesQualityRulesRunWhenTheConfigurationIsInstalled) {
  // draftBefore sets the hidden flag before the rules run, so a case can show a change in either
  // direction or none at all.
  struct Case {
    const char* label;
    LONG media;  // Plain, Glossy, Transparency
    bool storedQuality;
    DWORD installing;
    bool draftBefore, draftAfter;  // hidden
  };
  // Glossy starts shown and must end hidden; plain starts hidden and must end shown. The last two
  // rows use glossy as well, but lack a stored quality or have the install state at 0, so the
  // draft option must stay shown.
  const Case cases[] = {
      {"glossy", 1, true, 1, false, true},
      {"plain", 0, true, 1, true, false},
      {"no stored quality", 1, false, 1, false, false},
      {"after the install", 1, true, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    KvFreshMachine machine;
    const std::string folder = machine.Dir() + "/drivers";
    std::filesystem::create_directories(folder);
    // The helper file is placed beside the driver under the name that the KVXMLFileUsed feature
    // gives as its option.
    std::filesystem::copy_file(KV_UNIVERSAL_HELPER, folder + "/kvuniversal.xml");
    std::u16string windowsFolder = KvFromUtf8(folder);
    std::replace(windowsFolder.begin(), windowsFolder.end(), u'/', u'\\');
    KvDriverSetup driver;
    driver.fName = u"Universal";
    driver.fDriverPath = windowsFolder + u"\\unidrv.dll";
    KvAddPrinterDriver(driver, {});
    KvPrinterSetup setup;
    setup.fName = u"Office";
    setup.fPort = u"LPT1:";
    setup.fDriver = driver.fName;
    KvAddPrinter(setup);
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    std::u16string name = u"Office";
    HANDLE printer = nullptr;
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer, &all));
    // This is the value ApplyImportedConfiguration tests first: 1 lets the import run and 0 ends
    // it before any item is touched.
    ASSERT_TRUE(SetPrinterDataDword(u"InstallationComplete", c.installing, printer));
    ASSERT_TRUE(SetPrinterDataDword(u"CFXExist", 1, printer));
    if (c.storedQuality) {
      const std::u16string best = u"Best";
      // The size counts the terminator: "Best" is stored as five characters, ten bytes.
      ASSERT_EQ(SetPrinterDataExW(printer, kCfxDevModeItemsKey, u"PrintQuality", REG_SZ,
                                  reinterpret_cast<const BYTE*>(best.c_str()),
                                  static_cast<DWORD>((best.size() + 1) * sizeof(WCHAR))),
                ERROR_SUCCESS);
    }
    KvUniItems items({Feature("KVXMLFileUsed", DMPUB_NONE, {"kvuniversal.xml"}),
                      Feature("MediaType", 12, {"Plain", "Glossy", "Transparency"}, c.media),
                      Feature("PrintQualityGroup", DMPUB_NONE, {"Draft", "Normal", "Best"}, 1)},
                     {}, {});
    // Index 2 is PrintQualityGroup in the list above and its option 0 is Draft, the one whose
    // hidden flag is checked.
    OPTITEM* group = &items.Items()[2];
    if (c.draftBefore) group->pOptType->pOptParam[0].Flags |= OPTPF_HIDE;
    HANDLE heap = HeapCreate(0, 0, 0);
    OemPrivateDevmode dm{};
    dm.pdlType = INVALID_PDL;
    dm.printQualityGroup = -1;
    DEVMODEW publicPart{};
    OEMCUIPPARAM* p = items.Param();
    p->hPrinter = printer;
    p->pPrinterName = name.data();
    p->hOEMHeap = heap;
    p->pPublicDM = &publicPart;
    p->pOEMDM = &dm;
    auto ui = std::make_unique<COemUI>();
    // CommonUIProp is called twice: first without an item array, to learn how many items the
    // plug-in adds, then with an array of that size to fill.
    ASSERT_EQ(ui->CommonUIProp(OEMCUIP_DOCPROP, p), S_OK);
    std::vector<OPTITEM> own(p->cOEMOptItems);
    p->pOEMOptItems = own.data();
    ASSERT_EQ(ui->CommonUIProp(OEMCUIP_DOCPROP, p), S_OK);
    // Shows that the helper file was loaded. Otherwise the two cases that expect no change would
    // pass without any rules to run.
    EXPECT_EQ(ui->XmlFileInUse(), 1);
    EXPECT_EQ((group->pOptType->pOptParam[0].Flags & OPTPF_HIDE) != 0, c.draftAfter);
    EXPECT_EQ(group->Sel, 1);  // the rules keep the group they left available
    // The plug-in object goes before the heap it was given, so it can't touch freed memory while
    // it is destroyed.
    ui.reset();
    HeapDestroy(heap);
    ClosePrinter(printer);
  }
}

}  // namespace
