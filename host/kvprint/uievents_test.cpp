// The printer's user-interface library on the road of a job: the spooler
// tells it of each step of the application's printer context, and it sends
// the driver the texts only the application's process knows and draws the
// watermark. Once through the kvprint program (the job header), and in
// this process over the two libraries loaded by name, where the context's
// calls and the device mode the driver is enabled with can be seen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>

#include "host/kvprint/printjob.h"
#include "platform/ddi/ddistate.h"
#include "platform/spool/spooljobs.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/module.h"
#include "platform/win32/base/sysinfo.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/gdi/printerdc.h"
#include "platform/win32/registry/registry.h"
#include "support/lebytes.h"
#include "testing/corvidvariant.h"
#include "testing/jobstream.h"
#include "testing/settingstest.h"
#include "testing/testmachine.h"
#include "testing/xldisasm.h"

namespace {

namespace fs = std::filesystem;

// The machine a job runs on: its user, computer, domain and system.
void SetUpMachine() {
  KvMachineSetUserName(u"j.smith\"x");
  KvMachineSetVersion(2, 5, 0, 2195);
  KvSetMachineText(u"System\\CurrentControlSet\\Control\\ComputerName\\ComputerName",
                   u"ComputerName", u"PRINTHOST");
  KvSetMachineText(u"Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon",
                   u"CachePrimaryDomain", u"OFFICE");
}

std::string Header(const std::vector<uint8_t>& bytes) {
  KvJobStream job = KvSplitJob(bytes);
  EXPECT_TRUE(job.ok);
  return job.header;
}

std::string JobUuid(const std::string& header) {
  std::smatch m;
  static const std::regex kUuid(
      "@PJL SET JOBATTR=\"JobAcct5=([0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]"
      "{12})\"\r\n");
  return std::regex_search(header, m, kUuid) ? m[1].str() : std::string();
}

// The shipped configuration with the job information wanted among the
// document settings, so that the header carries the usage line.
std::string UsageDataFile(const fs::path& folder) {
  const std::string bytes = Corvid4400DataFileWith([](GPrinter* printer) {
    uint32_t document = 246, wanted = 1021;
    if (MPersistentObject* settings = printer->GetOwnConfiguration()->FindByKey(&document))
      settings->AddChild(new GValueAttribute(1, &wanted));
  });
  if (bytes.empty()) return "";
  const fs::path file = folder / "usage.kvd";
  std::ofstream(file, std::ios::binary) << bytes;
  return file.string();
}

TEST(KvprintUiEventsTest, TheHeaderCarriesWhatTheUserInterfaceSentAtDocumentStart) {
  KvFreshMachine machine;
  SetUpMachine();
  const std::string data = UsageDataFile(machine.Dir());
  ASSERT_FALSE(data.empty());
  const fs::path out = fs::path(machine.Dir()) / "job.pcl";
  const std::string command = "KV_MACHINE_DIR='" + machine.Dir() + "' '" KV_KVPRINT "' --data '" +
                              data + "' '" + KV_SAMPLE_JOB + "' '" + out.string() +
                              "' >/dev/null 2>&1";
  std::string uuids[2];
  for (std::string& uuid : uuids) {
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(out, std::ios::binary);
    const std::string header = Header(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}));
    // The user name cleaned by the default rule: upper case, ended at the
    // quote.
    EXPECT_NE(header.find("@PJL COMMENT \"Username: J.SMITH\"\r\n"), std::string::npos) << header;
    EXPECT_NE(header.find("@PJL SET JOBATTR=\"JobAcct1=J.SMITH\"\r\n"), std::string::npos);
    EXPECT_NE(header.find("@PJL SET JOBATTR=\"JobAcct2=PRINTHOST\"\r\n"), std::string::npos);
    EXPECT_NE(header.find("@PJL SET JOBATTR=\"JobAcct3=OFFICE\"\r\n"), std::string::npos);
    EXPECT_NE(header.find("@PJL COMMENT \"OS Info: 5.0;2195;\"\r\n"), std::string::npos);
    EXPECT_NE(header.find("@PJL COMMENT \"Application Context not Available\"\r\n"),
              std::string::npos);
    // The usage line: after the model field, the CRC-16/ARC of the
    // computer name ("PRINTHOST": 7885) and of the host executable's file
    // name in upper case ("KVPRINT": 0fc2, written "fc2"), the flags and
    // system, and 04 for a port that is a file.
    static const std::regex kUsage("@PJL USAGE=[A-Z]*,7885,fc2,[0-9a-f]{2},[0-9a-f]{2},04\r\n");
    EXPECT_TRUE(std::regex_search(header, kUsage)) << header;
    uuid = JobUuid(header);
    EXPECT_EQ(uuid.size(), 36u) << header;
  }
  EXPECT_NE(uuids[0], uuids[1]) << "each job has its own identifier";
}

// --- In this process --------------------------------------------------------

constexpr uint32_t kFlags = 0x5A5A1234;
uint32_t FakeAppFlags() { return kFlags; }

// The driver as the engine sees it, with DrvEnablePDEV watched: the device
// modes it is enabled with.
using EnableDriverFn = BOOL (*)(ULONG, ULONG, DRVENABLEDATA*);
using EnablePDEVFn = DHPDEV (*)(DEVMODEW*, LPWSTR, ULONG, HSURF*, ULONG, ULONG*, ULONG, DEVINFO*,
                                HDEV, LPWSTR, HANDLE);
EnableDriverFn sEnableDriver = nullptr;
EnablePDEVFn sEnablePDEV = nullptr;
std::vector<DRVFN> sFunctions;
std::vector<std::vector<uint8_t>> sEnabledModes;

DHPDEV WatchedEnablePDEV(DEVMODEW* dm, LPWSTR names, ULONG patterns, HSURF* surfaces, ULONG caps,
                         ULONG* info, ULONG devSize, DEVINFO* dev, HDEV hdev, LPWSTR device,
                         HANDLE printer) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(dm);
  sEnabledModes.emplace_back(bytes, bytes + (dm ? dm->dmSize + dm->dmDriverExtra : 0));
  return sEnablePDEV(dm, names, patterns, surfaces, caps, info, devSize, dev, hdev, device,
                     printer);
}

BOOL WatchedEnableDriver(ULONG version, ULONG size, DRVENABLEDATA* data) {
  if (!sEnableDriver(version, size, data)) return FALSE;
  sFunctions.assign(data->pdrvfn, data->pdrvfn + data->c);
  for (DRVFN& f : sFunctions)
    if (f.iFunc == INDEX_DrvEnablePDEV) {
      sEnablePDEV = reinterpret_cast<EnablePDEVFn>(f.pfn);
      f.pfn = reinterpret_cast<PFN>(&WatchedEnablePDEV);
    }
  data->pdrvfn = sFunctions.data();
  return TRUE;
}

using settingstest::Node;
using settingstest::Str;
using settingstest::Value;

// The shipped configuration with the watermark "DRAFT" chosen, on the first
// page only or on every page.
std::string WatermarkDataFile(const fs::path& folder, bool firstPageOnly) {
  const std::string bytes = Corvid4400DataFileWith([&](GPrinter* printer) {
    MPersistentObject* settings = kvsettings::Find(printer->GetOwnConfiguration(), 359);
    MPersistentObject* printing = settings ? kvsettings::Find(settings, 364) : nullptr;
    MPersistentObject* common = settings ? kvsettings::Find(settings, 366) : nullptr;
    if (!printing || !common) return;
    // Delta rows, which lose nothing: the test looks for the mark's exact
    // colour.
    if (auto* method = dynamic_cast<GValueAttribute*>(kvsettings::Find(printing, 297)))
      method->SetValue(4);
    // This printer's watermark in place of the shipped selection and list.
    uint32_t selection = 379, list = 378;
    delete printing->RemoveDescendantByKey(&selection);
    delete common->RemoveDescendantByKey(&list);
    printing->AddChild(
        Node(379, {Value(381, 0), Value(382, firstPageOnly ? 1 : 0), Str(383, "DRAFT")}));
    common->AddChild(
        Node(378, {Node(0, {Str(384, "DRAFT"), Str(385, "DRAFT"), Str(386, "Arial"), Value(390, 72),
                            Value(393, 0), Value(398, 255), Value(403, 100)})}));
  });
  if (bytes.empty()) return "";
  const fs::path file = folder / (firstPageOnly ? "first.kvd" : "every.kvd");
  std::ofstream(file, std::ios::binary) << bytes;
  return file.string();
}

class UiEventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kvddi::ResetEngine();
    kvwin::ResetGdi();
    SetUpMachine();
    // The application-flags library beside the user-interface library.
    const fs::path flags = fs::path(KV_DRVUI).parent_path() / "kvappflags.DLL";
    fFlagsModule = KvFromUtf8(flags.string());
    KvRegisterModule(fFlagsModule, {{"GetAppFlags", reinterpret_cast<FARPROC>(&FakeAppFlags)}});
    const std::u16string driver = KvFromUtf8(KV_DRVGFX);
    fDriverModule = LoadLibraryW(driver.c_str());
    ASSERT_NE(fDriverModule, nullptr);
    sEnableDriver =
        reinterpret_cast<EnableDriverFn>(GetProcAddress(fDriverModule, "DrvEnableDriver"));
    auto disable = reinterpret_cast<kvgdi::DisableDriverFunction>(
        GetProcAddress(fDriverModule, "DrvDisableDriver"));
    ASSERT_TRUE(sEnableDriver && disable);
    fDriver = kvgdi::PrinterDriver::Enable(&WatchedEnableDriver, disable);
    ASSERT_TRUE(fDriver);
    sEnabledModes.clear();
  }
  void TearDown() override {
    fDriver.reset();
    KvUnregisterModule(fFlagsModule);
  }

  std::string Install(const std::string& dataFile = KV_SHIPPED_DATA_FILE) {
    return kvprint::InstallCorvid4400(dataFile, KvFromUtf8(KV_DRVUI));
  }

  kvprint::PrintResult Print(const std::string& job,
                             const std::u16string& printer = kvprint::kPrinterName) {
    kvprint::JobFile file = kvprint::ReadJobFile(job);
    kvprint::Options options;
    options.documentName = u"report.txt";
    options.printer = printer;
    return kvprint::PrintJob(file, options, *fDriver, fs::path(job).parent_path().string());
  }

  KvFreshMachine fMachine;
  std::u16string fFlagsModule;
  HMODULE fDriverModule = nullptr;
  std::unique_ptr<kvgdi::PrinterDriver> fDriver;
};

std::vector<std::string> Escapes(const std::vector<std::string>& records) {
  std::vector<std::string> escapes;
  for (const std::string& line : records)
    if (line.rfind("Escape ", 0) == 0) escapes.push_back(line);
  return escapes;
}

TEST_F(UiEventsTest, TheIdentityEscapesGoOutInOrderBeforeTheDocument) {
  ASSERT_EQ(Install(), "");
  kvprint::PrintResult result = Print(KV_SAMPLE_JOB);
  ASSERT_EQ(result.error, "");
  const std::vector<std::string> escapes =
      Escapes(kvwin::PrinterCallRecords(kvprint::kPrinterName));
  ASSERT_EQ(escapes.size(), 8u) << ::testing::PrintToString(escapes);
  EXPECT_EQ(escapes[0], "Escape 303EB8EF \"J.SMITH\\x00\"");
  EXPECT_EQ(escapes[1], "Escape 303EB8EC \"PRINTHOST\\x00\"");
  EXPECT_EQ(escapes[2], "Escape 303EB8EB \"OFFICE\\x00\"");
  EXPECT_TRUE(std::regex_match(escapes[3], std::regex("Escape 303EB8F1 \"[-0-9a-f]{36}\\\\x00\"")))
      << escapes[3];
  EXPECT_EQ(escapes[4], "Escape 303EB8F0 \"OS Info: 5.0;2195;\\x00\"");
  EXPECT_EQ(escapes[5], "Escape 303EB8E9 \"Application Context not Available\\x00\"");
  // The host executable's file name and the printer's port.
  EXPECT_EQ(escapes[6], "Escape 303EB8F9 \"kvprinthost_test\\x00\"");
  EXPECT_EQ(escapes[7], "Escape 303EB8E8 \"FILE:\\x00\"");
  // All of them before the document's first page.
  const std::vector<std::string> records = kvwin::PrinterCallRecords(kvprint::kPrinterName);
  const auto page = std::find(records.begin(), records.end(), "StartPage");
  const auto last = std::find(records.begin(), records.end(), escapes[7]);
  EXPECT_LT(last - records.begin(), page - records.begin());
  EXPECT_FALSE(JobUuid(Header(result.bytes)).empty());
}

// The device mode the driver is enabled with is the user interface's copy:
// the application's flags at offset 256 and the time-zone bias at 260 for a
// printing context, untouched for an information context.
TEST_F(UiEventsTest, TheApplicationsFlagsAndTheBiasReachTheDriverButNotForAnInformationContext) {
  KvMachineSetTimeZoneBias(-120);
  ASSERT_EQ(Install(), "");
  std::vector<uint8_t> dm = kvprint::MakeDevMode({});
  ASSERT_GT(dm.size(), 262u);
  StoreU32(dm.data() + 256, 0x11111111);
  StoreU16(dm.data() + 260, 0x2222);
  const auto* mode = reinterpret_cast<const DEVMODEW*>(dm.data());
  HDC ic = kvwin::CreatePrinterIC(*fDriver, kvprint::kPrinterName, mode);
  ASSERT_NE(ic, nullptr);
  DOCINFOW info{static_cast<int>(sizeof(DOCINFOW)), u"no", nullptr, nullptr, 0};
  EXPECT_LE(StartDocW(ic, &info), 0) << "an information context prints nothing";
  DeleteDC(ic);
  HDC dc = kvwin::CreatePrinterDC(*fDriver, kvprint::kPrinterName, mode);
  ASSERT_NE(dc, nullptr);
  DeleteDC(dc);
  ASSERT_EQ(sEnabledModes.size(), 2u);
  for (const std::vector<uint8_t>& enabled : sEnabledModes) ASSERT_EQ(enabled.size(), dm.size());
  EXPECT_EQ(LoadU32(sEnabledModes[0].data() + 256), 0x11111111u);
  EXPECT_EQ(LoadU16(sEnabledModes[0].data() + 260), 0x2222u);
  EXPECT_EQ(LoadU32(sEnabledModes[1].data() + 256), kFlags);
  EXPECT_EQ(static_cast<int16_t>(LoadU16(sEnabledModes[1].data() + 260)), -120);
}

// A reset between documents enables the driver again with the library's
// stamped copy of the new mode; inside a document it is refused.
TEST_F(UiEventsTest, AResetContextTakesTheStampedCopyOfItsNewMode) {
  ASSERT_EQ(Install(), "");
  std::vector<uint8_t> dm = kvprint::MakeDevMode({});
  ASSERT_GT(dm.size(), 262u);
  HDC dc = kvwin::CreatePrinterDC(*fDriver, kvprint::kPrinterName,
                                  reinterpret_cast<const DEVMODEW*>(dm.data()));
  ASSERT_NE(dc, nullptr);
  // A text measured before the reset realises its font on the old context;
  // measured again after it, on the new one.
  LOGFONTW face{};
  face.lfHeight = 100;
  std::memcpy(face.lfFaceName, u"DejaVu Sans", sizeof u"DejaVu Sans");
  HFONT font = CreateFontIndirectW(&face);
  ASSERT_NE(font, nullptr);
  HGDIOBJ previous = SelectObject(dc, font);
  SIZE before{0, 0}, after{0, 0};
  EXPECT_TRUE(GetTextExtentPoint32W(dc, u"Reset", 5, &before));
  kvprint::Options landscape;
  landscape.orientation = 2;
  std::vector<uint8_t> other = kvprint::MakeDevMode(landscape);
  StoreU32(other.data() + 256, 0x11111111);
  EXPECT_EQ(ResetDCW(dc, reinterpret_cast<const DEVMODEW*>(other.data())), dc);
  EXPECT_TRUE(GetTextExtentPoint32W(dc, u"Reset", 5, &after));
  EXPECT_GT(after.cx, 0);
  EXPECT_EQ(after.cx, before.cx);
  ASSERT_EQ(sEnabledModes.size(), 2u);
  EXPECT_EQ(LoadU32(sEnabledModes[1].data() + 256), kFlags);
  EXPECT_EQ(LoadU16(sEnabledModes[1].data() + 76), 2u) << "the new mode's orientation";
  const GDIINFO& info = kvwin::DriverContext(dc)->Info();
  EXPECT_GT(info.ulHorzRes, info.ulVertRes) << "a landscape page";
  DOCINFOW document{static_cast<int>(sizeof(DOCINFOW)), u"reset", nullptr, nullptr, 0};
  ASSERT_GT(StartDocW(dc, &document), 0);
  EXPECT_EQ(ResetDCW(dc, reinterpret_cast<const DEVMODEW*>(dm.data())), nullptr);
  EXPECT_EQ(sEnabledModes.size(), 2u);
  AbortDoc(dc);
  SelectObject(dc, previous);
  DeleteDC(dc);
  DeleteObject(font);
}

// A document is spooled as the data type it names (as a print processor
// that plays jobs back has them recorded), else as RAW.
TEST_F(UiEventsTest, TheDocumentsDataTypeIsItsJobs) {
  ASSERT_EQ(Install(), "");
  std::vector<uint8_t> dm = kvprint::MakeDevMode({});
  HDC dc = kvwin::CreatePrinterDC(*fDriver, kvprint::kPrinterName,
                                  reinterpret_cast<const DEVMODEW*>(dm.data()));
  ASSERT_NE(dc, nullptr);
  const char16_t* const types[] = {kvprint::kPlaybackDatatype, nullptr};
  for (const char16_t* type : types) {
    DOCINFOW document{static_cast<int>(sizeof(DOCINFOW)), u"typed", nullptr, type, 0};
    const int job = StartDocW(dc, &document);
    ASSERT_GT(job, 0);
    std::u16string recorded;
    for (const kvspool::SpoolJob& queued : kvspool::SpoolJobs())
      if (queued.fId == static_cast<DWORD>(job)) recorded = queued.fDatatype;
    EXPECT_EQ(recorded, type ? std::u16string(type) : u"RAW");
    AbortDoc(dc);
  }
  DeleteDC(dc);
}

// The watermark on the first page only, or on every page, drawn between
// its two escapes (on, then off, with its colour), and printed there.
class WatermarkTest : public UiEventsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(WatermarkTest, OnTheFirstPageOrEveryPageBetweenItsEscapes) {
  const bool firstOnly = GetParam();
  {
    const std::string data = WatermarkDataFile(fMachine.Dir(), firstOnly);
    ASSERT_FALSE(data.empty());
    // A printer of its own: the library keeps a released printer's object
    // for the next request of the same driver.
    const std::u16string printer = firstOnly ? u"Corvid first page" : u"Corvid every page";
    ASSERT_EQ(kvprint::InstallPrinter(printer, data, KvFromUtf8(KV_DRVUI)), "");
    kvprint::PrintResult result = Print(KV_PAGES_JOB, printer);
    ASSERT_EQ(result.error, "");
    ASSERT_EQ(result.pages, 3);
    // Red at shade 100: (255, 100, 100).
    const std::string on = "Escape 303EB8ED \"SWVK\\x01\\x00\\x00\\x00\\xFFdd\\x00\"";
    const std::string off = "Escape 303EB8ED \"SWVK\\x00\\x00\\x00\\x00\\xFFdd\\x00\"";
    std::vector<std::string> seen;
    for (const std::string& line : kvwin::PrinterCallRecords(printer)) {
      if (line == "EndPage" || line == on || line == off) seen.push_back(line);
      if (line.rfind("Text ", 0) == 0)
        seen.push_back(line.find("\"DRAFT\"") != std::string::npos ? "DRAFT" : line);
    }
    std::vector<std::string> expected;
    for (int page = 1; page <= 3; ++page) {
      if (page == 1 || !firstOnly) expected.insert(expected.end(), {on, "DRAFT", off});
      expected.push_back("EndPage");
    }
    EXPECT_EQ(seen, expected) << ::testing::PrintToString(seen);
    // In the job: this job's pages go to the printer as one image each,
    // the text drawn into it, so the watermark is ink of its colour, the
    // same on each page that carries it and on no other.
    const KvJobStream job = KvSplitJob(result.bytes);
    ASSERT_TRUE(job.ok);
    const XLDisassembly stream = XLDisassemble(job.xl);
    ASSERT_TRUE(stream.ok) << stream.error;
    ASSERT_EQ(stream.images.size(), 3u);
    std::vector<std::vector<size_t>> marks;  // each page's pixels of the colour
    for (const XLImage& image : stream.images) {
      ASSERT_EQ(image.components, 3u);
      std::vector<size_t> mark;
      for (size_t y = 0; y < image.rows.size(); ++y)
        for (size_t x = 0; x + 2 < image.rows[y].size(); x += 3)
          if (image.rows[y][x] == 255 && image.rows[y][x + 1] == 100 && image.rows[y][x + 2] == 100)
            mark.push_back(y * image.width + x / 3);
      marks.push_back(std::move(mark));
    }
    ASSERT_FALSE(marks[0].empty()) << "no watermark on the first page";
    // A line of text: wider than it is high, and 72 points (600 pixels) or
    // less from its top to its bottom.
    const uint32_t width = stream.images[0].width;
    size_t left = width, right = 0, top = marks[0].front() / width,
           bottom = marks[0].back() / width;
    for (size_t at : marks[0]) {
      left = std::min(left, at % width);
      right = std::max(right, at % width);
    }
    EXPECT_GT(right - left, bottom - top);
    EXPECT_LE(bottom - top, 600u);
    for (size_t page = 1; page < 3; ++page)
      if (firstOnly)
        EXPECT_TRUE(marks[page].empty()) << "page " << page + 1;
      else
        EXPECT_EQ(marks[page], marks[0]) << "page " << page + 1;
  }
}

INSTANTIATE_TEST_SUITE_P(FirstPageOrEvery, WatermarkTest, ::testing::Bool());

}  // namespace
