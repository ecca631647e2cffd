/*
 * Runs the usage report against a scripted printer and checks the XML it writes, the counters it
 * asks for, and the form, alert or window message it ends with. The fixture sends the document to
 * a path in its own directory, ties a printer to a recording status and a recording application,
 * and looks for pieces of text in the file. A test first calls Printer with a port type and
 * identifier, then adds records or counter texts, and then runs. Most tests call RunUsageReport on
 * their own thread; the refused-start test goes through StartUsageWorker and has to wait for the
 * busy mark to clear before it reads results.
 */
#include "toolbox/app/usageworker.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/ansi/ansicodec.h"
#include "platform/win32/base/module.h"
#include "platform/win32/resource/resource.h"
#include "platform/win32/window/commctrl.h"
#include "platform/win32/window/winuser.h"
#include "testing/testmachine.h"
#include "toolbox/app/firmwarecodes.h"
#include "toolbox/app/printerinfofile.h"
#include "toolbox/app/printerstatus.h"
#include "toolbox/app/toolboxapp.h"
#include "toolbox/app/usagetest.h"

namespace {

constexpr const char16_t* kLocale = u"C:\\KV\\kvlocale.dll";

// Keeps the alerts in a list, so a test can tell a local run, which raises the training alert,
// from a remote one, which raises none.
class RecordingStatus : public CPrinterStatus {
 public:
  using CPrinterStatus::CPrinterStatus;
  void Alert(uint32_t code) override { fAlerts.push_back(code); }
  std::vector<uint32_t> fAlerts;
};

class RecordingApp : public CToolboxApp {
 public:
  // Runs on the worker's thread when StartUsageWorker began the run. The list has no lock, so a
  // test reads it only after WaitIdle: the busy mark is cleared after the report has returned.
  void OpenUsageJobForm(uint32_t job) override { fForms.push_back(job); }
  std::vector<uint32_t> fForms;
};

class UsageWorker : public ::testing::Test {
 protected:
  void SetUp() override {
    fPath = fMachine.Dir() + "/ugt.xml";
    // The report looks its output path up under this setting, so it has to be in place before the
    // first run; Document then reads the same path.
    KvSetMachineText(KvAnsiToWide(kUsageKey).c_str(), u"XMLFilename", KvAnsiToWide(fPath));
    KvRegisterModule(kLocale, {});
    // The resource string must be set after the module is registered. GER is the default here,
    // which the network test sees as language de and country DE.
    SetLanguageString(u"GER");
    fApp.SetResourceModule(LoadLibraryW(kLocale));
  }
  void TearDown() override {
    // Frees the library before its registration goes, the reverse of SetUp.
    FreeLibrary(fApp.GetResourceModule());
    KvUnregisterModule(kLocale);
  }
  static void SetLanguageString(const std::u16string& text) {
    // Clears first so that the module holds just this one string, even when a test changes the
    // language many times.
    KvClearModuleResources(kLocale);
    KvSetModuleStrings(kLocale, 0x409, {{1592, text}});
  }

  // A status object of the port type over the test printer, current in the
  // application, whose device identifier is `id`.
  RecordingStatus& Printer(EnumPortType port, const std::string& id) {
    // The assignment destroys the status of an earlier call, so the application is handed the new
    // one at once.
    fStatus = std::make_unique<RecordingStatus>(port, &fPrinter);
    fApp.SetCurrentStatus(fStatus.get());
    // The identifier text begins at byte 1 of its record. With an empty id no record is made, so
    // the query fails and the run gives up at the start.
    if (!id.empty()) fPrinter.Text(kQueryDeviceId, kDeviceIdSize, 1, id);
    return *fStatus;
  }
  std::string Document() const {
    // A file that does not exist yields an empty string, so Has is then false for a piece that is
    // not empty.
    std::ifstream in(fPath, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool Has(const std::string& piece) const { return Document().find(piece) != std::string::npos; }
  // Empties the calling thread's message queue and returns what was in it. Tests also call it just
  // before a run to drop messages left from creating windows, so that the counts afterwards cover
  // the run alone.
  static std::vector<MSG> Posted() {
    std::vector<MSG> out;
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) out.push_back(m);
    return out;
  }
  // Creates a window of the class that the agent job searches for. It belongs to the test's
  // thread, so a message posted by the worker still arrives in the queue that Posted reads.
  static HWND AgentWindow() {
    return CreateWindowExW(0, kUsageAgentClass, u"agent", 0, 0, 0, 0, 0, nullptr, 0, nullptr,
                           nullptr);
  }

  KvFreshMachine fMachine;
  std::string fPath;
  // Declared before the status, which holds a pointer to it, and the status before the application
  // that points to it. Destruction goes the other way, so none of them outlives what it uses.
  UsageTestPrinter fPrinter;
  std::unique_ptr<RecordingStatus> fStatus;
  RecordingApp fApp;
};

// The pieces of a status text whose printheads and cartridges read as
// `heads` and `cartridges`.
std::string StatusValue(const char* heads, const char* cartridges) {
  // The 17 leading digits are filler that puts the printheads at offset 17. The tests pass 16
  // digits for them, four per printhead, so the cartridges start at offset 33, again four digits
  // each.
  return std::string(17, '5') + heads + cartridges;
}

// Covers a remote port, where the report never falls back to PJL counters. The cartridge groups
// show how a level is read: 1832 ends in hex 32, which is 50 percent, and 1250 ends in hex 50,
// which is 80 percent.
TEST_F(UsageWorker, ANetworkPrinterIsReadThroughTheBusOnly) {
  RecordingStatus& status =
      Printer(ePort_SNMP, "MFG:KV;MDL:X;S:" + StatusValue("8000818080000FFF", "1832125017000000") +
                              ";SN:FROMID;");
  fPrinter.Text(kQueryFirmware, kHardwareInfoSize, 104, "ABCDEFGHIJKL");
  // Replaces the serial number FROMID from the identifier, because the record is read later and
  // wins.
  fPrinter.Text(kQuerySerialNumber, kHardwareInfoSize, 8, "SG12A3B4C5");
  fPrinter.Text(kQueryDate, kHardwareInfoSize, 172, "20030115");
  // The record holds bytes: 16777216 shifted right by 20 gives the 16 MB expected below.
  StoreU32(fPrinter.Answer(kQueryMemory, kHardwareInfoSize).data() + 168, 16777216);
  StoreU32(fPrinter.Answer(kQueryPrintEngine, kPrintEngineInfoSize).data() + 4, 31415);
  fPrinter.Answer(kQuerySecondTray, kInstalledOptionSize)[8] = 1;
  // Only bit 0 of the option word counts, so 3 means installed just as 1 does.
  fPrinter.Answer(kQueryDuplexUnit, kInstalledOptionSize)[8] = 3;
  auto& block = fPrinter.Answer(kQueryUsageCounters, kUsageCountersSize);
  // Block offsets start after the record's first byte, so this value lies at bytes 29 to 32.
  PutBlock32(block, 28, 1000);
  PutBlock32(block, 84, 1201);
  auto& capacity = fPrinter.Answer(kQuerySupplyCapacity, kSupplyCapacitySize);
  StoreU16(capacity.data() + 2, 265);
  StoreU16(capacity.data() + 4, 140);

  EXPECT_EQ(1u, RunUsageReport(fApp, kUsageJobReport));
  EXPECT_TRUE(fPrinter.fCounters.empty());
  EXPECT_TRUE(status.fAlerts.empty());
  EXPECT_EQ(std::vector<uint32_t>{kUsageJobReport}, fApp.fForms);
  for (const char* piece : {
           "<Product_Name>kv corvid 4400</Product_Name>\n<Printer_Name>kv corvid 4400"
           "</Printer_Name>\n<Printer_Number>K5130A</Printer_Number>\n<Serial_Number>"
           "SG12A3B4C5</Serial_Number>\n<Firmware_Datecode>JKL</Firmware_Datecode>\n"
           "<Service_ID>13015</Service_ID>\n<Page_Counts>\n<Total_Page_Count>31415<",
           "<PCL>JKL</PCL>\n<PS>JKL</PS>",
           "<Printer_Memory>16 MB</Printer_Memory>",
           "<Tray_Count>\n<Tray>\n<ID>1</ID>\n<Status>installed</Status>\n</Tray>\n<Tray>\n"
           "<ID>2</ID>\n<Status>installed</Status>\n</Tray></Tray_Count>",
           "<Duplexer><ID>1</ID><Status>installed</Status>",
           "<Language>de</Language>\n\n<Country>DE</Country>",
           // Cartridges from the status text: no flag record answers.
           "<ID>1</ID>\n<Color_ID>black</Color_ID>\n<Product_Number>K5128A</Product_Number>\n"
           "<Status>inserted</Status>\n<Supply_Units>microliters</Supply_Units>\n"
           "<Max_Capacity>28000</Max_Capacity>\n<Percent_Level>50</Percent_Level>",
           "<Product_Number>K5125A</Product_Number>\n<Status>low_on_ink</Status>\n"
           "<Supply_Units>microliters</Supply_Units>\n<Max_Capacity>14000</Max_Capacity>\n"
           "<Percent_Level>80</Percent_Level>",
           "<Status>out_of_ink</Status>",
           "<Total_Usage>4608</Total_Usage>",
           "<Printhead_Count>4</Printhead_Count>",
           "<Color_ID>cyan</Color_ID>\n<Product_Number>K5122A</Product_Number>\n"
           "<Status>faulty</Status></Printhead>",
           "<Color_ID>yellow</Color_ID>\n<Product_Number>K5124A</Product_Number>\n"
           "<Status>missing</Status></Printhead>",
           "<Access_Method></Access_Method>",
           "<Tray>\n<ID>1</ID>\n<Page_Count>1201</Page_Count>",
       })
    EXPECT_TRUE(Has(piece)) << piece;
}

// With just the identifier record present the bus queries fail, and the report falls back to
// counters. No serial number is given by record or identifier, so that element stays empty.
TEST_F(UsageWorker, ALocalPrinterIsAskedByCountersUnderItsTrainingCard) {
  RecordingStatus& status =
      Printer(ePort_LocalUSB, "MDL:X;S:" + StatusValue("8000800080008000", "0000") + ";");
  // The first digit 2 gives RLP, the next six, 001234, give 1234, and the last two, 05, give the
  // fifth letter, E: RLP1234E.
  fPrinter.Counter(207, "200123405");
  fPrinter.Counter(1, "01/15/03");
  // Still fits the signed 32-bit page count, whose largest value is 2147483647.
  fPrinter.Counter(12, "1234567890");  // ten digits
  // Counter 251 is already in megabytes, so it is not shifted as the memory record is.
  fPrinter.Counter(251, "32");
  fPrinter.Counter(250, "3177");
  fPrinter.Counter(120, "1000");
  HWND card =
      CreateWindowExW(0, kTrainingCardClass, u"card", 0, 0, 0, 0, 0, nullptr, 0, nullptr, nullptr);
  // Drops what creating the card window may have queued; the run must then post exactly one
  // message.
  Posted();
  kvwin::ClearWinHelpCalls();
  EXPECT_EQ(1u, RunUsageReport(fApp, kUsageJobSupplyOrder));
  EXPECT_EQ(std::vector<uint32_t>{kUsageTrainingAlert}, status.fAlerts);
  // Help is told to close the card (HELP_TCARD | HELP_QUIT), then the
  // card's window is closed.
  const auto help = kvwin::WinHelpCalls();
  ASSERT_EQ(1u, help.size());
  EXPECT_EQ(0x8002u, help[0].fCommand);
  EXPECT_EQ(0u, help[0].fData);
  const std::vector<MSG> posted = Posted();
  ASSERT_EQ(1u, posted.size());
  EXPECT_EQ(card, posted[0].hwnd);
  EXPECT_EQ(static_cast<UINT>(WM_CLOSE), posted[0].message);
  EXPECT_EQ(std::vector<uint32_t>{kUsageJobSupplyOrder}, fApp.fForms);
  // The firmware counter comes first, asked as soon as the firmware record fails.
  EXPECT_EQ(207, fPrinter.fCounters.front());
  for (const char* piece :
       {"<Firmware_Datecode>RLP1234E</Firmware_Datecode>", "<Service_ID>13015</Service_ID>",
        "<Total_Page_Count>1234567890<", "<Printer_Memory>32 MB</Printer_Memory>",
        "<Serial_Number></", "<Status>missing</Status>\n<Supply_Units>",
        "<Max_Capacity>69000</Max_Capacity>",
        // No tray 2 record, no duplex unit.
        "</Tray></Tray_Count>\n<Devices><Duplexer><ID>1</ID><Status>"
        "uninstalled<"})
    EXPECT_TRUE(Has(piece)) << piece;
  EXPECT_FALSE(Has("<ID>2</ID>\n<Status>"));
}

TEST_F(UsageWorker, ServiceIdsFromTheDateRecordOrCounterOne) {
  struct Case {
    EnumPortType port;
    const char* date;  // query 114 on a network port, counter 1 on a local one
    const char* serviceId;
  };
  // Two-digit years above 80 belong to the 1900s: 80 becomes 2080 and 81 becomes 1981, hence the
  // codes 90105 and -9105. The expected codes start with the year less 1990 and go on with a day
  // count in which a month has 30 days, so 12/31 gives 360 and 04/31 gives 120. The shared port
  // reads the record, as the network port does.
  const Case cases[] = {
      {ePort_SNMP, "20030115", "13015"},
      {ePort_LocalLPT, "01/15/03", "13015"},
      {ePort_LocalLPT, "12/31/99", "09360"},
      {ePort_LShared, "19990431", "09120"},
      {ePort_LocalLPT, "04-15-80", "90105"},
      {ePort_LocalLPT, "04-15-81", "-9105"},
      {ePort_SNMP, "", ""},
      {ePort_LocalLPT, "", ""},
  };
  for (const Case& c : cases) {
    // A fresh printer drops the records, counter texts and logs of the case before, which would
    // otherwise answer again.
    fPrinter = UsageTestPrinter();
    Printer(c.port, "S:0;");
    // Local runs need an ink counter here, or the service id keeps its default; counter 207 below
    // is needed for the date to be asked at all.
    fPrinter.Counter(120, "1");
    fPrinter.Counter(207, "100000001");
    if (c.port == ePort_LocalLPT)
      fPrinter.Counter(1, c.date);
    else
      fPrinter.Text(kQueryDate, kHardwareInfoSize, 172, c.date);
    // Job 0 matches no final action, so the run just writes the document.
    ASSERT_EQ(1u, RunUsageReport(fApp, 0));
    EXPECT_TRUE(Has(std::string("<Service_ID>") + c.serviceId + "</Service_ID>")) << c.date;
  }
}

TEST_F(UsageWorker, SerialNumberAndStatusTextFromTheDeviceIdentifier) {
  struct Case {
    const char* id;
    bool query112;
    const char* serial;
    const char* firstCartridge;
  };
  // Later SN keys replace earlier ones, and the serial record beats both. In "S:SN:QQ;" the token
  // SN is taken as the status text and then also read as the key, so QQ becomes the serial number.
  // A closing SN without a value is ignored.
  const Case cases[] = {
      {"MDL:X;S:0123;SN:ABC;", false, "ABC", "inserted"},
      {"MDL:X;S:0123;SN:ABC;", true, "SG7", "inserted"},
      {"SN:AB;;SN:CD;", false, "CD", "inserted"},
      {"S:SN:QQ;", false, "QQ", "inserted"},
      {"MDL:X", false, "", "inserted"},
      {"S:"
       "55555555555555555"
       "8000800080008000"
       "1700;SN",
       false, "", "out_of_ink"},
  };
  for (const Case& c : cases) {
    fPrinter = UsageTestPrinter();
    Printer(ePort_SNMP, c.id);
    if (c.query112) fPrinter.Text(kQuerySerialNumber, kHardwareInfoSize, 8, "SG7");
    ASSERT_EQ(1u, RunUsageReport(fApp, 0));
    EXPECT_TRUE(Has(std::string("<Serial_Number>") + c.serial + "</Serial_Number>")) << c.id;
    EXPECT_TRUE(
        Has(std::string("<Product_Number>K5128A</Product_Number>\n<Status>") + c.firstCartridge) ||
        Has(std::string("<Product_Number></Product_Number>\n<Status>") + c.firstCartridge))
        << c.id;
  }
}

TEST(FirmwareRevision, TheCounterDigitsGiveKindNumberAndLetter) {
  const std::pair<const char*, const char*> cases[] = {
      {"100012301", "RBB123A"}, {"300012301", "R???123A"}, {"402130300", "RPP21303@"},
      {"700000126", "RCPE1Z"},  {"9", "R???0@"},           {"", "R???0@"},
  };
  for (const auto& [value, revision] : cases) EXPECT_EQ(revision, FormatFirmwareRevision(value));
}

TEST_F(UsageWorker, FirmwareTextsFromTheirTenthCharacter) {
  struct Case {
    const char* text;
    const char* code;
  };
  // A text of nine characters or fewer leaves the code empty; ten characters leave one.
  for (const Case& c : {Case{"ABCDEFGHIJKL", "JKL"}, Case{"ABCDEFGHI", ""}, Case{"ABCDEFGHIJ", "J"},
                        Case{"", ""}}) {
    fPrinter = UsageTestPrinter();
    Printer(ePort_SNMP, "MDL:X;");
    fPrinter.Text(kQueryFirmware, kHardwareInfoSize, 104, c.text);
    ASSERT_EQ(1u, RunUsageReport(fApp, 0));
    EXPECT_TRUE(Has(std::string("<Firmware_Datecode>") + c.code + "</Firmware_Datecode>"))
        << c.text;
  }
  // A firmware text that fills its field is cut at the field's end.
  fPrinter = UsageTestPrinter();
  Printer(ePort_SNMP, "MDL:X;");
  auto& r = fPrinter.Answer(kQueryFirmware, kHardwareInfoSize);
  // No NUL ends the text, so the field size alone stops the read before the Ms. Of its 64
  // characters the first nine are skipped, leaving 55.
  std::fill(r.begin() + 104, r.begin() + 168, 'F');
  std::fill(r.begin() + 168, r.end(), 'M');
  ASSERT_EQ(1u, RunUsageReport(fApp, 0));
  EXPECT_TRUE(Has("<Firmware_Datecode>" + std::string(55, 'F') + "</Firmware_Datecode>"));
}

// The firmware and page counters do answer, but without an ink counter the report stores neither,
// so the page count stays 0 instead of 777.
TEST_F(UsageWorker, ALocalPrinterWithoutInkCountersKeepsTheIdentityDefaults) {
  Printer(ePort_LocalCOM, "MDL:X;");
  fPrinter.Counter(207, "200123405");
  fPrinter.Counter(12, "777");
  ASSERT_EQ(1u, RunUsageReport(fApp, 0));
  EXPECT_TRUE(Has("<Firmware_Datecode>unknown</Firmware_Datecode>\n<Service_ID>unknown<"));
  EXPECT_TRUE(Has("<Total_Page_Count>0<"));

  // Neither query 111 nor counter 207 nor query 112: no counters at all.
  fPrinter = UsageTestPrinter();
  Printer(ePort_LocalCOM, "MDL:X;");
  fPrinter.Counter(250, "3333");
  fPrinter.Counter(251, "8");
  ASSERT_EQ(1u, RunUsageReport(fApp, 0));
  // Counter 250 is set but must not be asked: with no identity the whole counter block is skipped.
  // Memory is read outside that block, so 251 is still asked.
  EXPECT_EQ((std::vector<int>{207, 251}), fPrinter.fCounters);
  EXPECT_TRUE(Has("<Max_Capacity>0</Max_Capacity>"));
  EXPECT_TRUE(Has("<Media_Size_Count>0</Media_Size_Count>"));
  EXPECT_TRUE(Has("<Printer_Memory>8 MB<"));
}

TEST_F(UsageWorker, NoStatusObjectOrNoDeviceIdentifierEndsTheRun) {
  HWND agent = AgentWindow();
  // No status has been set yet, so this run ends before it queries the printer.
  EXPECT_EQ(0u, RunUsageReport(fApp, kUsageJobAgent));
  Printer(ePort_SNMP, "");
  EXPECT_EQ(0u, RunUsageReport(fApp, kUsageJobAgent));
  // The identifier is the only thing asked, which shows that the run stopped there.
  EXPECT_EQ(std::vector<uint16_t>{kQueryDeviceId}, fPrinter.fQueries);
  EXPECT_FALSE(std::filesystem::exists(fPath));
  EXPECT_TRUE(Posted().empty());
  EXPECT_TRUE(fApp.fForms.empty());
  DestroyWindow(agent);
}

TEST_F(UsageWorker, TheAgentIsToldWhenItHasAWindow) {
  Printer(ePort_SNMP, "MDL:X;");
  Posted();
  EXPECT_EQ(1u, RunUsageReport(fApp, kUsageJobAgent));
  EXPECT_TRUE(std::filesystem::exists(fPath));
  EXPECT_TRUE(Posted().empty());  // no agent window: nothing posted
  std::filesystem::remove(fPath);

  HWND agent = AgentWindow();
  EXPECT_EQ(1u, RunUsageReport(fApp, kUsageJobAgent));
  const std::vector<MSG> posted = Posted();
  ASSERT_EQ(1u, posted.size());
  EXPECT_EQ(agent, posted[0].hwnd);
  EXPECT_EQ(kUsageReadyMessage, posted[0].message);
  EXPECT_EQ(1u, posted[0].wParam);
  EXPECT_EQ(0, posted[0].lParam);
  EXPECT_TRUE(fApp.fForms.empty());
  // Jobs without a final action still finish with 1, but post nothing and open no form, even with
  // the agent window present.
  for (uint32_t job : {0u, 5u, 0xFFFFFFFFu}) EXPECT_EQ(1u, RunUsageReport(fApp, job));
  EXPECT_TRUE(Posted().empty());
  EXPECT_TRUE(fApp.fForms.empty());
}

// A printer that holds its first answer until the test lets it go.
class HeldPrinter : public UsageTestPrinter {
 public:
  int QueryPrinter(uint16_t query, void* buffer, uint32_t size) override {
    // The wait gives up the mutex while it blocks, so WaitAsked and Release can take it from the
    // test's thread. Once released the flag stays set, and later queries pass straight through.
    std::unique_lock<std::mutex> lock(fMutex);
    fAsked = true;
    fChanged.notify_all();
    fChanged.wait(lock, [&] { return fReleased; });
    return UsageTestPrinter::QueryPrinter(query, buffer, size);
  }
  void WaitAsked() {
    std::unique_lock<std::mutex> lock(fMutex);
    // The predicate also covers a query that arrived before this call, whose notification would
    // otherwise be missed.
    fChanged.wait(lock, [&] { return fAsked; });
  }
  void Release() {
    std::lock_guard<std::mutex> lock(fMutex);
    fReleased = true;
    // Both waits share one condition variable, so all waiters are woken and each checks its own
    // flag.
    fChanged.notify_all();
  }

 private:
  std::mutex fMutex;
  std::condition_variable fChanged;
  bool fAsked = false, fReleased = false;
};

// Polls for at least ten seconds before giving up, so a stuck worker fails the test instead of
// hanging it.
bool WaitIdle() {
  for (int i = 0; i < 10000 && IsUsageWorkerBusy(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return !IsUsageWorkerBusy();
}

// Regression: a start refused while a worker ran replaced the job that the
// running worker carried out at its end.
TEST_F(UsageWorker, ARefusedStartLeavesTheRunningJobAlone) {
  HeldPrinter printer;
  printer.Text(kQueryDeviceId, kDeviceIdSize, 1, "MDL:X;");
  RecordingStatus status(ePort_SNMP, &printer);
  fApp.SetCurrentStatus(&status);
  HWND agent = AgentWindow();
  Posted();
  ASSERT_EQ(1, fApp.StartUsageWorker(kUsageJobAgent));
  // From here the worker is held inside its first query, so the refused starts below surely meet a
  // running worker whose final action is still to come.
  printer.WaitAsked();
  EXPECT_TRUE(IsUsageWorkerBusy());
  EXPECT_EQ(0, fApp.StartUsageWorker(kUsageJobReport));
  EXPECT_EQ(0, fApp.StartUsageWorker(kUsageJobSupport));
  printer.Release();
  ASSERT_TRUE(WaitIdle());
  // An empty list shows that neither refused job was carried out; the single agent message below
  // shows that the first one was.
  EXPECT_TRUE(fApp.fForms.empty());
  const std::vector<MSG> posted = Posted();
  ASSERT_EQ(1u, posted.size());
  EXPECT_EQ(agent, posted[0].hwnd);
  EXPECT_EQ(kUsageReadyMessage, posted[0].message);

  // Idle again: the next start runs its own job.
  ASSERT_EQ(1, fApp.StartUsageWorker(kUsageJobSupport));
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(std::vector<uint32_t>{kUsageJobSupport}, fApp.fForms);
  // A run that gives up at the start clears the mark too.
  fApp.SetCurrentStatus(nullptr);
  ASSERT_EQ(1, fApp.StartUsageWorker(kUsageJobAgent));
  ASSERT_TRUE(WaitIdle());
  // Succeeds only if the run before it cleared the mark. The last wait matters too, since the
  // thread uses fApp, which goes away with the fixture.
  EXPECT_EQ(1, fApp.StartUsageWorker(kUsageJobAgent));
  ASSERT_TRUE(WaitIdle());
}

TEST_F(UsageWorker, LanguageAndCountryByTheResourceString) {
  struct Case {
    const char16_t* text;
    const char* language;  // "--": nothing written
    const char* country;
  };
  // Matching is by case and looks at the first three letters, so CHSXYZ reads as CHS. In these
  // cases a text whose first letter starts no known name falls back to en and US, as XYZ and cHS
  // do, while a near miss such as CXX or DEU writes nothing.
  const Case cases[] = {
      {u"CHS", "zh", "CN"}, {u"CHT", "zh", "TW"}, {u"CZE", "cs", "CZ"},    {u"CXX", "--", "--"},
      {u"PTB", "pt", "BR"}, {u"PTG", "--", "--"}, {u"PLK", "--", "--"},    {u"POL", "pl", "PL"},
      {u"POR", "pt", "PT"}, {u"XYZ", "en", "US"}, {u"ARA", "ar", "SA"},    {u"DAN", "da", "DK"},
      {u"DUT", "nl", "NL"}, {u"DEU", "--", "--"}, {u"FIN", "fi", "FI"},    {u"FRA", "fr", "FR"},
      {u"GER", "de", "DE"}, {u"GRE", "el", "GR"}, {u"HEB", "he", "IL"},    {u"HUN", "hu", "HU"},
      {u"ITA", "it", "IT"}, {u"JPN", "ja", "JP"}, {u"KOR", "ko", "KR"},    {u"NOR", "no", "NO"},
      {u"RUS", "ru", "RU"}, {u"SPA", "es", "ES"}, {u"SWE", "sv", "SE"},    {u"SVE", "--", "--"},
      {u"TRK", "tr", "TR"}, {u"UKE", "en", "GB"}, {u"ENU", "en", "US"},    {u"", "en", "US"},
      {u"S", "--", "--"},   {u"cHS", "en", "US"}, {u"CHSXYZ", "zh", "CN"},
  };
  for (const Case& c : cases) {
    SetLanguageString(c.text);
    // The dashes reveal an untouched buffer, and the closing zero keeps it a valid string for the
    // comparison.
    char language[3] = {'-', '-', 0}, country[3] = {'-', '-', 0};
    fApp.GetLanguageAndCountry(language, country);
    EXPECT_STREQ(c.language, language) << KvWideToAnsi(c.text);
    EXPECT_STREQ(c.country, country) << KvWideToAnsi(c.text);
  }
  // Nothing written: the document gets empty texts.
  SetLanguageString(u"CXX");
  Printer(ePort_SNMP, "MDL:X;");
  ASSERT_EQ(1u, RunUsageReport(fApp, 0));
  EXPECT_TRUE(Has("<Language></Language>\n\n<Country></Country>"));
}

}  // namespace
