// The pages job through the universal driver as its printer is really set
// up: the universal driver's user-interface module is the configuration
// file and loads kvoemui from the driver's directory; the module loaded by
// name draws with kvoemrender in colour vector mode. At the document's
// start kvoemui asks kvoemrender for the job-storage reply (escape 3900)
// and hands the dialogs it asks for to the outside dialog library, whose
// stand-in lives in the same directory. kvprint --universal sets its
// printer up the same way.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/kvprint/printjob.h"
#include "host/unidrv/uniinstall.h"
#include "oem/oemui/testsheetjob.h"
#include "oem/shared/oemfeatures.h"
#include "oem/shared/oemhelper.h"
#include "platform/ddi/ddistate.h"
#include "platform/outside/kvjobstore.h"
#include "platform/outside/kvsvcpage.h"
#include "platform/spool/winspool.h"
#include "platform/unidrv/unidrvui.h"
#include "platform/win32/base/module.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/gdi/gdi.h"
#include "platform/win32/registry/registry.h"
#include "support/lebytes.h"
#include "testing/pcl5disasm.h"
#include "testing/rasterdecode.h"
#include "testing/testmachine.h"

namespace {

namespace fs = std::filesystem;

constexpr char16_t kPrinter[] = u"Corvid Universal";
constexpr char16_t kGuid[] = u"{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}";

std::u16string TextAt(const std::vector<BYTE>& record, size_t offset, size_t chars) {
  return LoadUtf16Field(record, offset, chars);
}

class UniversalJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kvddi::ResetEngine();
    kvwin::ResetGdi();
    const KvUniversalDriverFolder folder = KvPrepareUniversalDriverFolder(KV_OEMUI);
    fDirectory = folder.fDirectory;
    KvPrinterSetup printer;
    printer.fName = kPrinter;
    printer.fPort = u"FILE:";
    KvInstallUniversalPrinterIn(printer, folder, {u"kvcorvid.hlp"});
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    std::u16string name = kPrinter;
    ASSERT_TRUE(OpenPrinterW(name.data(), &fPrinter, &all));
    // The description's options, the plug-in's installation pass ended, and
    // the user's own key among the printer's data.
    SetText(u"UniFeatures", u"GraphicsMode=KVGL2MODE\nJobRetention=INSTALLED\n");
    const DWORD complete = 0;
    std::u16string value = kOemInstallationComplete;
    ASSERT_EQ(SetPrinterDataW(fPrinter, value.data(), REG_DWORD,
                              reinterpret_cast<LPBYTE>(const_cast<DWORD*>(&complete)), 4),
              0u);
    const std::u16string guid = kGuid;
    ASSERT_EQ(
        SetPrinterDataExW(fPrinter, kOemPresetRootKey, kOemRestrictedUserGuid, REG_SZ,
                          reinterpret_cast<const BYTE*>(guid.c_str()), DWORD(2 * guid.size() + 2)),
        0u);
    const std::u16string driver = KvFromUtf8(KV_UNIDRV);
    fModule = LoadLibraryW(driver.c_str());
    ASSERT_NE(fModule, nullptr);
    auto enable =
        reinterpret_cast<kvgdi::EnableDriverFunction>(GetProcAddress(fModule, "DrvEnableDriver"));
    auto disable =
        reinterpret_cast<kvgdi::DisableDriverFunction>(GetProcAddress(fModule, "DrvDisableDriver"));
    ASSERT_TRUE(enable && disable);
    fDriver = kvgdi::PrinterDriver::Enable(enable, disable);
    ASSERT_TRUE(fDriver);
  }
  void TearDown() override {
    fDriver.reset();
    KvRemoveJobStore(fDirectory);
    KvRemoveServicesLibrary(fDirectory);
    if (fPrinter) ClosePrinter(fPrinter);
  }

  void SetText(const std::u16string& value, const std::u16string& text) {
    std::u16string name = value, data = text;
    ASSERT_EQ(SetPrinterDataW(fPrinter, name.data(), REG_SZ, reinterpret_cast<LPBYTE>(data.data()),
                              DWORD(2 * data.size() + 2)),
              0u);
  }

  // The user's answer to "show the job-storage dialog", as the Job Storage
  // tab stores it.
  void ShowJobStorageDialog(BYTE show) {
    const std::u16string path = u"Software\\Kelvane\\" + std::u16string(kGuid);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              0);
    RegSetValueExW(key, u"ShowJobStorageDlg", 0, REG_BINARY, &show, 1);
    RegCloseKey(key);
  }

  // A job of "ANNA" with the retention mode given (2: a private job), as
  // the document sheet left the device mode.
  std::vector<uint8_t> SheetDevMode(uint32_t retention, SHORT mediaType = 0) {
    DEVMODEW publicPart{};
    publicPart.dmSize = sizeof publicPart;
    publicPart.dmColor = 2;
    if (mediaType != 0) {
      constexpr DWORD kMediaTypeField = 0x02000000;
      publicPart.dmFields |= kMediaTypeField;
      publicPart.dmMediaType = mediaType;
    }
    OemPrivateDevmode block{};
    OEMDMPARAM param{};
    param.cbSize = sizeof param;
    param.hPrinter = fPrinter;
    param.hModule = fModule;
    param.pPublicDMIn = &publicPart;
    param.pOEMDMOut = &block;
    param.cbBufSize = sizeof block;
    EXPECT_TRUE(OemHelper().OemDevMode(OEMDM_DEFAULT, &param));
    block.colorMode = 2;
    block.printPathLevel = 2;
    block.printerCode = 3;
    block.jobRetentionInstalled = 1;
    block.retentionMode = retention;
    block.jobPin = 42;
    block.customUserName = 1;
    OemSetFieldText(block.jobUserName, u"ANNA");
    // The sheet's rows on plain paper: the job's media type is the public
    // field's, which differs from them.
    block.firstPageMediaType = block.otherPagesMediaType = 1;
    return KvSheetDevMode(KvLetterPortrait(publicPart), block);
  }

  kvprint::PrintResult Print(uint32_t retention) {
    kvprint::Options options;
    options.printer = kPrinter;
    options.documentName = u"pages.job";
    options.devMode = SheetDevMode(retention);
    kvprint::JobFile job = kvprint::ReadJobFile(KV_PAGES_JOB);
    EXPECT_TRUE(job.ok()) << job.error;
    return kvprint::PrintJob(job, options, *fDriver, fs::path(KV_PAGES_JOB).parent_path().string());
  }

  KvFreshMachine fMachine;
  std::u16string fDirectory;
  HANDLE fPrinter = nullptr;
  HMODULE fModule = nullptr;
  std::unique_ptr<kvgdi::PrinterDriver> fDriver;
};

// The job stream carries KV-GL/2 that parses and images that decode, and
// the dialog library hears of the job once, at its start, when the job is
// stored and the user wants to be asked: the job-storage dialog (word 72 of
// the reply) with the job's user, the printer and the driver's files. The
// job is spooled raw, so no manual-duplex instructions come with it.
TEST_F(UniversalJobTest, TheJobStorageReplyReachesTheDialogLibrary) {
  struct Case {
    const char* name;
    BYTE show;
    uint32_t retention;
    bool asked;
  } cases[] = {
      {"a private job, the dialog wanted", 1, 2, true},
      {"the dialog switched off", 0, 2, false},
      {"a job not stored", 1, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShowJobStorageDialog(c.show);
    const kvprint::PrintResult result = Print(c.retention);
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(result.pages, 3);
    const std::vector<KvJobStoreCall> calls = KvTakeJobStoreCalls();
    if (!c.asked) {
      EXPECT_TRUE(calls.empty());
      continue;
    }
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].fEntry, "VJobStorageDialog");
    const std::vector<BYTE>& storage = calls[0].fRecord;
    EXPECT_EQ(TextAt(storage, 0, 17), u"ANNA");
    EXPECT_EQ(TextAt(storage, 68, 256), kPrinter);
    EXPECT_EQ(TextAt(storage, 580, 256), u"FILE:");
    EXPECT_EQ(TextAt(storage, 1680, 256), fDirectory + u"\\kvsvctab.DLL");
    EXPECT_EQ(TextAt(storage, 2192, 256), u"KVCORVID.HLP");

    const std::string bytes(result.bytes.begin(), result.bytes.end());
    const PclDisassembly listing = PclDisassemble(bytes);
    ASSERT_TRUE(listing.ok) << listing.error;
    int entered = 0, left = 0, polygons = 0;
    for (const std::string& line : listing.lines) {
      if (line.rfind("ESC%", 0) == 0 && line.back() == 'B') ++entered;
      if (line == "ESC%0A") ++left;
      if (line.rfind("GL PD", 0) == 0 || line.rfind("GL FP", 0) == 0) ++polygons;
    }
    EXPECT_GT(entered, 0);
    EXPECT_EQ(entered, left) << "every KV-GL/2 stretch returns to PCL";
    EXPECT_GT(polygons, 0);
    const std::vector<PclRasterImage> images = PclRasterImages(bytes);
    EXPECT_FALSE(images.empty());
    for (const PclRasterImage& image : images) {
      EXPECT_TRUE(image.ended);
      EXPECT_TRUE(PclDecodeRaster(image, (size_t(image.width) * 3 + 3) & ~size_t{3}));
    }
  }
}

}  // namespace

// kvprint --universal as the shell runs it, on a machine of its own, with
// a device mode file the document sheet applied; its messages and its job
// stream.
struct BinaryJob {
  int status = -1;
  std::string messages;
  std::string bytes;
};

class UniversalBinaryTest : public UniversalJobTest {
 protected:
  BinaryJob Run(const std::vector<uint8_t>& dm, const std::string& options) {
    const fs::path dir = fMachine.Dir(), machine = dir / "kvprint", file = dir / "sheet.dm",
                   out = dir / "out.prn", log = dir / "log.txt";
    fs::create_directories(machine);
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(dm.data()), std::streamsize(dm.size()));
    const std::string command = "KV_MACHINE_DIR='" + machine.string() +
                                "' '" KV_KVPRINT "' --universal --devmode '" + file.string() +
                                "' " + options + " '" KV_PAGES_JOB "' '" + out.string() + "' >'" +
                                log.string() + "' 2>&1";
    BinaryJob job;
    job.status = std::system(command.c_str());
    std::ifstream messages(log, std::ios::binary);
    job.messages.assign(std::istreambuf_iterator<char>(messages), {});
    std::ifstream bytes(out, std::ios::binary);
    job.bytes.assign(std::istreambuf_iterator<char>(bytes), {});
    return job;
  }
};

// The plug-in hears the document's start on kvprint's printer: a stored
// job asks the rendering plug-in for the job-storage reply, and the
// dialog library in the driver's directory is asked for its dialog with
// the job's user and name; a job not stored asks for none.
TEST_F(UniversalBinaryTest, TheJobStorageDialogIsAskedForThroughKvprint) {
  const char kAsked[] =
      "the driver asked its dialog library for VJobStorageDialog (user ANNA, job pages.job)";
  for (const uint32_t retention : {2u, 0u}) {
    SCOPED_TRACE(retention);
    const BinaryJob job = Run(SheetDevMode(retention), "--feature JobRetention=INSTALLED");
    ASSERT_EQ(job.status, 0) << job.messages;
    EXPECT_EQ(job.messages.find(kAsked) != std::string::npos, retention == 2) << job.messages;
    EXPECT_EQ(job.messages.find("VDisplayDialog"), std::string::npos) << job.messages;
  }
}

// The printer's driver lists the description's media types, so each page's
// set-up names the media type the sheet chose in the public part:
// ESC&n#W with the operation byte 'd' and the name, # counting both. A type
// the printer does not list is named by no command.
TEST_F(UniversalBinaryTest, EachPageNamesTheChosenMediaType) {
  struct Case {
    SHORT type;
    const char* command;  // empty: none
  } cases[] = {
      {257, "\x1b&n7WdGlossy"},
      {258, "\x1b&n13WdTransparency"},
      {300, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const BinaryJob job = Run(SheetDevMode(0, c.type), "");
    ASSERT_EQ(job.status, 0) << job.messages;
    ASSERT_FALSE(job.bytes.empty());
    size_t named = 0;
    for (size_t at = job.bytes.find("\x1b&n"); at != std::string::npos;
         at = job.bytes.find("\x1b&n", at + 1)) {
      ++named;
      if (*c.command) {
        EXPECT_EQ(job.bytes.compare(at, std::strlen(c.command), c.command), 0);
      }
    }
    EXPECT_EQ(named, *c.command ? 3u : 0u) << "one for each page";
  }
}
