/*
 * Drives the print monitor through the function table it hands to the spooler, on a simulated
 * machine with a scripted lower monitor. A test opens a port, starts a document, writes and ends
 * or closes it, then checks the result from outside: bytes and documents the lower monitor
 * received, job controls and port status calls recorded by the fake spooler, counts of open
 * printers and registry keys, and the last error. The Take functions hand over what was recorded
 * since the previous take, so a test can check one document at a time. Tests that detach the DLL
 * attach it again before they end.
 */
#include "langmon/lmport.h"

#include <functional>

#include "langmon/lmtest.h"

namespace {

// The table depends on the system class, so the version is set before Initialize builds it. Its
// size word counts four bytes for itself and four per entry: 4 + 4 * 19 = 80, or 76 without the
// last entry, the bidirectional one.
TEST_F(LmTest, MonitorTablePerOsClass) {
  struct Case {
    DWORD platform, major, minor;
    DWORD osClass;
    DWORD size;
  };
  // Only class 4 gets the short table. Version 5.2 shows that the minor number counts: it is class
  // 6, not XP's 5.
  const Case cases[] = {
      {2, 5, 0, 4, 76},  // Windows 2000: no bidirectional entry
      {2, 5, 1, 5, 80},  // XP
      {2, 4, 0, 3, 80}, {2, 3, 51, 2, 80}, {2, 5, 2, 6, 80},
      {2, 6, 0, 6, 80}, {1, 4, 10, 1, 80}, {0, 3, 10, 0, 80},
  };
  for (const Case& c : cases) {
    KvMachineSetVersion(c.platform, c.major, c.minor, 100);
    EXPECT_EQ(c.osClass, LmGetOsClass()) << c.major << "." << c.minor;
    MONITOR2* t = Initialize();
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(c.size, t->cbSize);
    EXPECT_EQ(c.size == 80, t->pfnSendRecvBidiDataFromPort != nullptr);
    for (auto entry :
         {reinterpret_cast<void*>(t->pfnOpenPortEx), reinterpret_cast<void*>(t->pfnStartDocPort),
          reinterpret_cast<void*>(t->pfnWritePort), reinterpret_cast<void*>(t->pfnReadPort),
          reinterpret_cast<void*>(t->pfnEndDocPort), reinterpret_cast<void*>(t->pfnClosePort),
          reinterpret_cast<void*>(t->pfnGetPrinterDataFromPort),
          reinterpret_cast<void*>(t->pfnShutdown)})
      EXPECT_NE(nullptr, entry);
    // These entries stay null: ports are opened through OpenPortEx, on top of a lower monitor that
    // does the port management itself.
    for (auto entry :
         {reinterpret_cast<void*>(t->pfnEnumPorts), reinterpret_cast<void*>(t->pfnOpenPort),
          reinterpret_cast<void*>(t->pfnAddPort), reinterpret_cast<void*>(t->pfnAddPortEx),
          reinterpret_cast<void*>(t->pfnConfigurePort), reinterpret_cast<void*>(t->pfnDeletePort),
          reinterpret_cast<void*>(t->pfnSetPortTimeOuts),
          reinterpret_cast<void*>(t->pfnXcvOpenPort), reinterpret_cast<void*>(t->pfnXcvDataPort),
          reinterpret_cast<void*>(t->pfnXcvClosePort)})
      EXPECT_EQ(nullptr, entry);
  }
  KvMachineSetVersionInfoSizes({1});  // GetVersionExW fails: anything else
  EXPECT_EQ(6u, LmGetOsClass());
}

TEST_F(LmTest, InitializeNeedsInitRecordAndRegistryRoot) {
  // Starts as a non-null value, so that the null stored by the successful call below can be seen.
  HANDLE monitor = reinterpret_cast<HANDLE>(1);
  SetLastError(0);
  EXPECT_EQ(nullptr, LmInitializePrintMonitor2(nullptr, &monitor));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
  MONITORINIT init{};
  EXPECT_EQ(nullptr, LmInitializePrintMonitor2(&init, &monitor));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
  // Any non-null value serves as the root here, as the call succeeds with a handle that names no
  // real key.
  init.hckRegistryRoot = reinterpret_cast<HKEY>(uintptr_t{1});
  EXPECT_NE(nullptr, LmInitializePrintMonitor2(&init, &monitor));
  // Success is told by the returned table alone; the monitor handle is null even then.
  EXPECT_EQ(nullptr, monitor);
}

// On class 1 the port name decides, and its case matters: USB001 and usb001 give different codes.
// Classes 3 to 5 give one code whatever the name, and classes 0, 2 and 6 give 0.
TEST(LmControlCode, ByOsClassAndPortName) {
  struct Case {
    DWORD osClass;
    const char16_t* port;
    DWORD code;
  };
  const Case cases[] = {
      {1, u"USB001", 0x182000}, {1, u"usb001", 17},      {1, u"LPT1:", 17},
      {3, u"USB001", 0x16000C}, {4, u"LPT1:", 0x16000C}, {5, u"DOT4_001", 0x16000C},
      {0, u"USB001", 0},        {2, u"LPT1:", 0},        {6, u"USB001", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.code, LmGetDeviceIdControlCode(c.osClass, c.port)) << c.osClass;
}

// Every failure of the port path, with the last error it leaves.
TEST_F(LmTest, FailureTable) {
  // fCall sets up its own situation and returns the result of the call under test, which has to be
  // false. A row that also checks a side effect returns TRUE when that check fails, so one
  // expectation covers both.
  struct Case {
    const char* fWhat;
    std::function<BOOL(LmTest&)> fCall;
    DWORD fError;
  };
  // Names no open port. The entries must look it up in the port list before reading through it, or
  // these rows would crash instead of failing with an error.
  auto bad = reinterpret_cast<HANDLE>(uintptr_t{0xBAD0});
  const Case cases[] = {
      {"OpenPortEx without a lower table",
       [](LmTest& t) {
         HANDLE h;
         std::u16string p(kLmPort), q(kLmPrinter);
         return t.fTable->pfnOpenPortEx(nullptr, t.fLower.Handle(), p.data(), q.data(), &h,
                                        nullptr);
       },
       ERROR_INVALID_PRINT_MONITOR},
      {"OpenPortEx with a lower table lacking ReadPort",
       [](LmTest& t) {
         // Works on a copy, so the scripted monitor's own table keeps its ReadPort for the rows
         // that follow.
         MONITOR2 lower = *t.fLower.Table();
         lower.pfnReadPort = nullptr;
         HANDLE h;
         std::u16string p(kLmPort), q(kLmPrinter);
         return t.fTable->pfnOpenPortEx(nullptr, t.fLower.Handle(), p.data(), q.data(), &h, &lower);
       },
       ERROR_INVALID_PRINT_MONITOR},
      {"OpenPortEx of an open port in another case",
       [](LmTest& t) {
         t.Open();
         return t.Open(u"usb001") != nullptr;
       },
       ERROR_BUSY},
      {"OpenPortEx when the lower OpenPort fails",
       [](LmTest& t) {
         t.fLower.FailOpen(kLmPort, ERROR_ACCESS_DENIED);
         return t.Open() != nullptr;
       },
       ERROR_ACCESS_DENIED},
      {"StartDocPort during a document",
       [](LmTest& t) {
         HANDLE h = t.Open();
         t.Start(h, 1);
         return t.Start(h, 2);
       },
       ERROR_BUSY},
      {"StartDocPort on a bad handle", [bad](LmTest& t) { return t.Start(bad, 1); },
       ERROR_INVALID_PARAMETER},
      {"StartDocPort without document info",
       [](LmTest& t) {
         std::u16string name(kLmPrinter);
         return t.fTable->pfnStartDocPort(t.Open(), name.data(), 1, 1, nullptr);
       },
       ERROR_INVALID_PARAMETER},
      {"StartDocPort with an empty printer name",
       [](LmTest& t) { return t.Start(t.Open(), 1, u""); }, ERROR_INVALID_PARAMETER},
      {"StartDocPort at level 3", [](LmTest& t) { return t.Start(t.Open(), 1, kLmPrinter, 3); },
       ERROR_INVALID_LEVEL},
      {"StartDocPort for a printer the spooler does not know",
       [](LmTest& t) { return t.Start(t.Open(), 1, u"Nobody"); }, ERROR_INVALID_PRINTER_NAME},
      {"StartDocPort when the lower StartDocPort fails",
       [](LmTest& t) {
         t.fLower.FailStartDoc(kLmPort, ERROR_WRITE_FAULT);
         HANDLE h = t.Open();
         BOOL ok = t.Start(h, 1);
         t.fLower.FailStartDoc(kLmPort, 0);
         // Saved before the second StartDocPort, which may change the last error, and put back
         // afterwards for the check in the loop. The printer count must be 1, for job 2 alone; a
         // handle left over from the refused job 1 would make it 2.
         const DWORD error = GetLastError();
         // The port is idle again and holds no job.
         if (!t.Start(h, 2) || KvOpenPrinterCount() != 1) return TRUE;
         SetLastError(error);
         return ok;
       },
       ERROR_WRITE_FAULT},
      {"WritePort on a bad handle",
       [bad](LmTest& t) {
         // A non-zero start value shows whether WritePort really sets the count to 0 on failure.
         DWORD n = 7;
         BYTE b[1] = {0};
         BOOL ok = t.fTable->pfnWritePort(bad, b, 1, &n);
         return ok || n != 0;
       },
       ERROR_INVALID_PARAMETER},
      {"ReadPort on a bad handle",
       [bad](LmTest& t) {
         DWORD n = 0;
         BYTE b[1];
         return t.fTable->pfnReadPort(bad, b, 1, &n);
       },
       ERROR_INVALID_PARAMETER},
      {"EndDocPort on a bad handle", [bad](LmTest& t) { return t.fTable->pfnEndDocPort(bad); },
       ERROR_INVALID_PARAMETER},
      {"ClosePort on a bad handle", [bad](LmTest& t) { return t.fTable->pfnClosePort(bad); },
       ERROR_INVALID_PARAMETER},
      {"ClosePort twice",
       [](LmTest& t) {
         HANDLE h = t.Open();
         t.fTable->pfnClosePort(h);
         // The first close destroyed the port record, so the handle now dangles and may only be
         // compared with the list, not followed.
         return t.fTable->pfnClosePort(h);
       },
       ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fWhat);
    // Each row gets a fresh fixture. The framework has already run SetUp once and runs TearDown
    // after the body, so tearing down first and setting up second keeps the calls paired. The
    // scripted open failure is cleared in between because fLower outlives the reset.
    TearDown();
    fLower.FailOpen(kLmPort, 0);
    SetUp();
    // Clears the error of the previous row, which could otherwise pass for this one's.
    SetLastError(0);
    EXPECT_FALSE(c.fCall(*this));
    EXPECT_EQ(c.fError, GetLastError());
  }
}

// A lower table's size word says how far it goes: entries past a 76-byte
// table are not read.
TEST_F(LmTest, LowerTableIsCopiedAsFarAsItsSizeWord) {
  MONITOR2 lower = *fLower.Table();
  lower.cbSize = kMonitor2SizeNoBidi;
  // Junk beyond the declared size: had the copy gone past the size word, this value would turn up
  // in the port's table.
  lower.pfnSendRecvBidiDataFromPort =
      reinterpret_cast<decltype(lower.pfnSendRecvBidiDataFromPort)>(uintptr_t{0xDEAD});
  HANDLE h = nullptr;
  std::u16string p(kLmPort), q(kLmPrinter);
  ASSERT_TRUE(fTable->pfnOpenPortEx(nullptr, fLower.Handle(), p.data(), q.data(), &h, &lower));
  const MONITOR2& copy = LmFindPort(h)->fLower;
  EXPECT_EQ(nullptr, copy.pfnSendRecvBidiDataFromPort);
  EXPECT_EQ(lower.pfnShutdown, copy.pfnShutdown);
  EXPECT_EQ(lower.pfnGetPrinterDataFromPort, copy.pfnGetPrinterDataFromPort);
  // 4 + 4 * 7 = 32 bytes hold the size word and seven entries, EnumPorts to EndDocPort. ClosePort
  // is the eighth, so it counts as missing although the pointer is there.
  lower.cbSize = 4 + 4 * 7;  // ends before ClosePort
  // A second name is needed: the first port is still open and would be refused as busy before the
  // table mattered.
  std::u16string other(kLmPort2);
  EXPECT_FALSE(fTable->pfnOpenPortEx(nullptr, fLower.Handle(), other.data(), q.data(), &h, &lower));
  EXPECT_EQ(ERROR_INVALID_PRINT_MONITOR, GetLastError());
}

// A record left in the port list by the failed open would make the second open fail as busy.
TEST_F(LmTest, FailedLowerOpenLeavesThePortNameFree) {
  fLower.FailOpen(kLmPort, ERROR_ACCESS_DENIED);
  EXPECT_EQ(nullptr, Open());
  fLower.FailOpen(kLmPort, 0);
  EXPECT_NE(nullptr, Open());
}

// Job 1 is refused for its level, job 2 runs, and job 3 is refused as busy. The single job control
// at the end must carry id 2, which shows that neither refusal replaced the running job.
TEST_F(LmTest, RefusedDocumentsLeaveThePortAsItWas) {
  HANDLE h = Open();
  EXPECT_FALSE(Start(h, 1, kLmPrinter, 3));  // level 3 leaves the port idle
  ASSERT_TRUE(Start(h, 2));
  EXPECT_FALSE(Start(h, 3));  // busy: the running document goes on
  BYTE data[] = {'%', '!'};
  DWORD written = 0;
  EXPECT_TRUE(fTable->pfnWritePort(h, data, 2, &written));
  EXPECT_EQ(2u, written);
  EXPECT_TRUE(fTable->pfnEndDocPort(h));
  EXPECT_EQ("%!", fLower.Received(kLmPort));
  auto jobs = KvTakeJobControls();
  ASSERT_EQ(1u, jobs.size());
  EXPECT_EQ(2u, jobs[0].fJobId);
}

// Two documents on one open port. The printer is open only while its document runs, so the count
// goes from 1 to 0 in both rounds, and a job record that survived the first round would show up in
// the second.
TEST_F(LmTest, EndDocPortCompletesEachJobWithLastPageEjected) {
  HANDLE h = Open();
  for (DWORD job : {7u, 8u}) {
    ASSERT_TRUE(Start(h, job));
    EXPECT_EQ(1u, KvOpenPrinterCount());
    ASSERT_TRUE(fTable->pfnEndDocPort(h));
    auto jobs = KvTakeJobControls();
    ASSERT_EQ(1u, jobs.size());
    EXPECT_EQ(kLmPrinter, jobs[0].fPrinter);
    EXPECT_EQ(job, jobs[0].fJobId);
    EXPECT_EQ(0u, jobs[0].fLevel);
    EXPECT_EQ(JOB_CONTROL_LAST_PAGE_EJECTED, jobs[0].fCommand);
    EXPECT_EQ(0u, KvOpenPrinterCount());
  }
  EXPECT_EQ(2, fLower.Documents(kLmPort));
}

TEST_F(LmTest, EndDocPortClearsThePortStatusWhateverThePrinterSays) {
  fLower.SetReply(kLmPort, KvScriptedPortMonitor::DeviceId(LmDeviceId(kLmJam), true));
  HANDLE h = Open();
  ASSERT_TRUE(Start(h, 1));
  ASSERT_TRUE(fTable->pfnEndDocPort(h));
  // The first document yields two calls in this order: the jam with its severity, then the
  // clearing call with both values 0.
  auto calls = KvTakePortStatusCalls();
  ASSERT_EQ(2u, calls.size());
  EXPECT_EQ(PORT_STATUS_PAPER_JAM, calls[0].fStatus);
  EXPECT_EQ(PORT_STATUS_TYPE_ERROR, calls[0].fSeverity);
  EXPECT_EQ(0u, calls[1].fStatus);
  EXPECT_EQ(0u, calls[1].fSeverity);
  // The jam persists: it is not sent again until it changes, but EndDocPort
  // clears the status again.
  ASSERT_TRUE(Start(h, 2));
  ASSERT_TRUE(fTable->pfnEndDocPort(h));
  calls = KvTakePortStatusCalls();
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ(0u, calls[0].fStatus);
}

TEST_F(LmTest, ClosePortReleasesEverything) {
  // Taken before the port is opened, as the baseline for the keys that the port and its status
  // thread open.
  const size_t keys = KvOpenRegistryKeyCount();
  HANDLE h = Open();
  ASSERT_TRUE(Start(h, 1));
  EXPECT_TRUE(fLower.IsOpen(kLmPort));
  ASSERT_TRUE(fTable->pfnClosePort(h));  // with the document still open
  EXPECT_FALSE(fLower.IsOpen(kLmPort));
  EXPECT_EQ(0u, KvOpenPrinterCount());
  EXPECT_EQ(keys, KvOpenRegistryKeyCount());
  EXPECT_NE(nullptr, Open());  // the name is free again
}

TEST_F(LmTest, DetachClosesPortsTheSpoolerLeftOpen) {
  HANDLE h = Open();
  ASSERT_TRUE(Start(h, 1));
  // Detach has to do the work of ClosePort here: close the lower port and the printer of the
  // unfinished job.
  LmDllMain(nullptr, DLL_PROCESS_DETACH, nullptr);
  EXPECT_FALSE(fLower.IsOpen(kLmPort));
  EXPECT_EQ(0u, KvOpenPrinterCount());
  ASSERT_TRUE(LmDllMain(nullptr, DLL_PROCESS_ATTACH, nullptr));
}

TEST_F(LmTest, AttachFailsWithoutTheRouterLibrary) {
  // The fixture starts out attached, so it is detached first; the attach below then has to find
  // the router library anew.
  LmDllMain(nullptr, DLL_PROCESS_DETACH, nullptr);
  KvUnregisterSpoolerRouter();
  EXPECT_FALSE(LmDllMain(nullptr, DLL_PROCESS_ATTACH, nullptr));
  // The router must be back before the attach, which fails without it.
  KvRegisterSpoolerRouter();
  ASSERT_TRUE(LmDllMain(nullptr, DLL_PROCESS_ATTACH, nullptr));
}

}  // namespace
