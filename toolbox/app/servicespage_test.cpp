#include "toolbox/app/servicespage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/outside/kvcommon.h"
#include "platform/win32/base/module.h"
#include "platform/win32/window/commctrl.h"
#include "testing/testmachine.h"
#include "toolbox/app/informationpage.h"
#include "toolbox/app/statuspage.h"
#include "toolbox/app/statustest.h"
#include "toolbox/services/module.h"

namespace {

// In the same folder as the program path that SetUp sets.
constexpr char16_t kServicesPath[] = u"C:\\Program Files\\KV\\kvservices.DLL";

// The services library's calls, as the page made them.
std::mutex gCallsMutex;
// Written on the service thread and read on the test's, so every access takes gCallsMutex.
std::vector<std::string> gCalls;
// While true, FakeSelfTest does not return, which gives a test time to act during a running
// service.
std::atomic<bool> gHold{false};

void Record(const std::string& call) {
  std::lock_guard<std::mutex> lock(gCallsMutex);
  gCalls.push_back(call);
}

// The call is recorded before the wait, so it is already in the list while the service is held.
BOOL FakeSelfTest(const char* printer, const char* port, DWORD value, HWND) {
  Record(std::string("PrintSelfTest ") + printer + " " + port + " " + std::to_string(value));
  while (gHold.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return TRUE;
}

// The brackets show where the text begins and ends, line breaks included.
BOOL FakeCommTest(const char* printer, const char* text, BOOL flag, HWND) {
  Record(std::string("DisplayCommTestResult ") + printer + " [" + text + "] " +
         std::to_string(flag));
  return TRUE;
}

// The library enters its model tables when it is loaded.
BOOL ServicesMain(HINSTANCE module, DWORD reason, LPVOID) {
  // The result is passed on because a false from DllMain on process attach makes the load fail.
  if (reason == DLL_PROCESS_ATTACH) return OnProcessAttach(module);
  if (reason == DLL_PROCESS_DETACH) OnProcessDetach();
  return TRUE;
}

class ServicesPageTest : public kvstatustest::StatusTest {
 protected:
  void SetUp() override {
    StatusTest::SetUp();
    KvSetProgramPath(u"C:\\Program Files\\KV\\kvtoolbox.exe");
    // Only two service exports are registered; looking up AlignPenService therefore fails, which
    // the test of the second click relies on.
    KvRegisterModule(kServicesPath,
                     {{"DllMain", reinterpret_cast<FARPROC>(&ServicesMain)},
                      {"PrintSelfTest", reinterpret_cast<FARPROC>(&FakeSelfTest)},
                      {"DisplayCommTestResult", reinterpret_cast<FARPROC>(&FakeCommTest)}});
    KvSetModuleStrings(kvstatustest::kLocalePath, 0,
                       {{642, u"No answer from %s."},
                        {643, u"The printer on %s answers.\r\n"},
                        {2314, u"Model"},
                        {2937, u"Self-test"},
                        {2963, u"Device settings"}});
    // Filled completely before the list is built: the list is given the records' addresses, and a
    // vector that grew later could move them.
    fRecords = {kvstatustest::Record("Corvid Lobby", "USB001", "kv corvid 4400 PCL6"),
                kvstatustest::Record("Corvid Desk", "LPT1:", "kv corvid 4400 PCL6")};
    CSListIterator it(fList);
    for (auto& r : fRecords) {
      // Going to the tail before each append keeps the order of the records: index 0 is Corvid
      // Lobby, index 1 Corvid Desk.
      it.Tail();
      fList.Append(it, &r);
    }
    fApp.SetPrinterList(&fList);
    // This reference keeps the library, and the model tables entered when it was loaded, in place
    // while the page loads and frees it around its own calls.
    fServices = LoadLibraryW(reinterpret_cast<LPCWSTR>(kServicesPath));
    std::lock_guard<std::mutex> lock(gCallsMutex);
    gCalls.clear();
  }
  void TearDown() override {
    // Must come first: a service still held would loop on and its thread would never end. The
    // library is freed only after the application's thread has been replaced.
    gHold = false;
    fApp.SetServiceRun(std::thread());
    if (fServices) FreeLibrary(fServices);
    KvUnregisterModule(kServicesPath);
    KvSetProgramPath(u"");
    StatusTest::TearDown();
  }
  static std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> lock(gCallsMutex);
    return gCalls;
  }
  // Gives up after 5000 rounds of at least a millisecond each, and does not report whether the
  // service ended; a test has to see that from the flag or the calls.
  void WaitForService() {
    for (int i = 0; i < 5000 && fApp.ServiceRunning().load(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  KvFreshMachine fMachine;
  HMODULE fServices = nullptr;
  CSList fList;
  std::vector<PrinterPortInfo> fRecords;
};

TEST(ServiceExports, EachCommandRunsItsExport) {
  // The last two rows reach null in different ways: 4012 has a table row without an export, 4045
  // has no row.
  const std::pair<int, const char*> rows[] = {
      {4009, "AlignPenService"}, {4010, "CleanPenService"}, {4011, "PrintSelfTest"},
      {4034, "PrintSelfTest"},   {4013, "CalibrateColor"},  {4031, "SetLCDLanguage"},
      {4033, "PrintDiagPage"},   {4012, nullptr},           {4045, nullptr}};
  for (auto [command, name] : rows) {
    const char* found = ServiceExportName(command);
    // Null is turned into an empty string first, because a std::string must not be built from a
    // null pointer.
    EXPECT_EQ(found ? std::string(found) : "", name ? std::string(name) : "") << command;
  }
}

TEST_F(ServicesPageTest, ASecondClickWhileTheServiceRunsIsIgnored) {
  CServicesPage page(0, 0, fModule);
  fApp.SetCurrentPrinterIndex(1);
  gHold = true;
  EXPECT_EQ(page.StartService(kSelfTestCommand), 1);
  // The names were taken at the start: a later selection changes nothing.
  fApp.SetCurrentPrinterIndex(0);
  // Refused because the flag is set, before any name is copied or thread started.
  EXPECT_EQ(page.StartService(kAlignCommand), 0);
  gHold = false;
  WaitForService();
  EXPECT_FALSE(fApp.ServiceRunning().load());
  // One entry, with the second printer's names, shows both that the align request was dropped and
  // that the change to index 0 came too late to matter.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"PrintSelfTest Corvid Desk LPT1: 0"}));
  // Once it has ended the next one runs; a service without an export in
  // the library does nothing.
  EXPECT_EQ(page.StartService(kAlignCommand), 1);
  // Without this wait the next StartService could still find the flag set and return 0.
  WaitForService();
  EXPECT_EQ(page.StartService(kSelfTestPageCommand), 1);
  WaitForService();
  // The align run left no entry, and the second self-test took the names at index 0, now the
  // current one.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"PrintSelfTest Corvid Desk LPT1: 0",
                                               "PrintSelfTest Corvid Lobby USB001 0"}));
}

TEST_F(ServicesPageTest, TheCommunicationTestNamesTheModelWhenThePrinterAnswers) {
  kvstatustest::CounterPrinter printer;
  CPrinterStatus status(ePort_LocalUSB, &printer);
  CServicesPage page(0, 0, fModule);
  // Without a status object the printer did not answer.
  page.RunCommunicationTest();
  fApp.SetCurrentStatus(&status);
  // The model's name stands at byte 40 of record 109; the zeros after it end the text.
  std::vector<uint8_t> record(240, 0);
  const std::string model = "Corvid 4400";
  std::copy(model.begin(), model.end(), record.begin() + 40);
  printer.fRecords[109] = record;
  page.RunCommunicationTest();
  // A record without a model name counts as no answer.
  printer.fRecords[109] = std::vector<uint8_t>(240, 0);
  page.RunCommunicationTest();
  // The status object is a local of this test, so the application must let go of it before it is
  // destroyed.
  fApp.SetCurrentStatus(nullptr);
  // The closing 0 or 1 is the flag that tells the library whether the printer answered. The model
  // line appears only with 1.
  EXPECT_EQ(Calls(), (std::vector<std::string>{
                         "DisplayCommTestResult Corvid Lobby [No answer from USB001.] 0",
                         "DisplayCommTestResult Corvid Lobby [The printer on USB001 answers.\r\n"
                         "Model: Corvid 4400\r\n] 1",
                         "DisplayCommTestResult Corvid Lobby [No answer from USB001.] 0"}));
  // Without the library nothing runs.
  FreeLibrary(fServices);
  // Keeps TearDown from freeing the same handle a second time.
  fServices = nullptr;
  KvUnregisterModule(kServicesPath);
  page.RunCommunicationTest();
  // Still the three calls from before: without a library the test returns before it builds or
  // shows a text.
  EXPECT_EQ(Calls().size(), 3u);
}

TEST_F(ServicesPageTest, TheModelsCapabilityWordShowsItsServices) {
  // The delivered model's word 0 is 0x2020: none of the table's services
  // is shown; 4011 and 4033 stay as the template has them; the device
  // settings command is enabled with its text unchanged.
  const int ids[] = {4009, 4016, 4010, 4017, 4034, 4035, 4012, 4019,
                     4013, 4020, 4031, 4030, 4011, 4033, 4074, 4075};
  // Created visible but disabled, so both changes can be seen: a service that is taken away loses
  // its visibility, and a command that is switched on loses its disabled state.
  for (int id : ids)
    CreateWindowExW(0, reinterpret_cast<LPCWSTR>(u"Button"), reinterpret_cast<LPCWSTR>(u"x"),
                    WS_CHILD | WS_VISIBLE | WS_DISABLED, 0, 0, 0, 0, fPage,
                    static_cast<uintptr_t>(id), nullptr, nullptr);
  uint32_t words[20] = {};
  ASSERT_TRUE(ReadModelCapabilities(&fRecords[0], words));
  // 0x2020 is 0x2000 plus 0x20, and no row of the page's table uses either bit. The expectations
  // below hold only for this value, hence the assertion.
  ASSERT_EQ(words[0], 0x2020u);
  CServicesPage page(0, 0, fModule);
  EXPECT_EQ(page.OnInitDialog(fPage, 0, 0), 0);
  for (int id : ids) {
    HWND control = GetDlgItem(fPage, id);
    // 4011 and 4033 have no capability bit, so the page passes over them and they stay visible and
    // disabled as created.
    const bool asTemplate = id == 4011 || id == 4033;
    const bool enabled = asTemplate ? false : id == 4074 || id == 4075;
    const bool visible = asTemplate || id == 4074 || id == 4075;
    EXPECT_EQ(IsWindowEnabled(control) != FALSE, enabled) << id;
    EXPECT_EQ(IsWindowVisible(control) != FALSE, visible) << id;
    // A button's text is replaced only when its bit is set, so with no matching bit every control
    // keeps its "x".
    EXPECT_EQ(kvwin::WindowText(control), u"x") << id;
  }
}

}  // namespace
