#include "platform/spool/router.h"

#include <gtest/gtest.h>

#include "platform/spool/monitor.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/module.h"
#include "platform/win32/base/wstr.h"
#include "testing/testmachine.h"

namespace {

// SetUp adds the driver that the printer names, then the printer that the handle opens. fMachine
// is constructed before SetUp and destroyed after TearDown, so the handle is closed while the
// machine still exists.
class Router : public ::testing::Test {
 protected:
  void SetUp() override {
    KvRegisterSpoolerRouter();
    KvDriverSetup driver;
    driver.fName = u"D";
    driver.fDriverPath = u"C:\\drv\\d.dll";
    KvAddPrinterDriver(driver);
    KvPrinterSetup printer;
    printer.fName = u"P";
    printer.fPort = u"USB001";
    printer.fDriver = u"D";
    KvAddPrinter(printer);
    std::u16string name(u"P");
    ASSERT_TRUE(OpenPrinterW(name.data(), &fPrinter, nullptr));
  }
  void TearDown() override { ClosePrinter(fPrinter); }
  KvFreshMachine fMachine;
  HANDLE fPrinter = nullptr;
};

TEST_F(Router, PortStatusIsKeptPerPortAndCanFail) {
  std::u16string port(u"USB001"), text(u"Ink low");
  PORT_INFO_3W info{0, text.data(), PORT_STATUS_TYPE_WARNING};
  EXPECT_TRUE(SetPortW(nullptr, port.data(), 3, reinterpret_cast<LPBYTE>(&info)));
  // Set as USB001 and looked up as usb001: port names match without regard to case.
  EXPECT_EQ(u"Ink low", KvSpoolerPortStatus(u"usb001").fText);
  EXPECT_FALSE(SetPortW(nullptr, port.data(), 2, reinterpret_cast<LPBYTE>(&info)));
  EXPECT_EQ(ERROR_INVALID_LEVEL, GetLastError());
  std::u16string other(u"\\\\ELSEWHERE");
  EXPECT_FALSE(SetPortW(other.data(), port.data(), 3, reinterpret_cast<LPBYTE>(&info)));
  EXPECT_EQ(ERROR_INVALID_NAME, GetLastError());
  // The first call with jam uses up the planned failure, so the same call succeeds when repeated.
  KvFailSetPort(1, ERROR_ACCESS_DENIED);
  PORT_INFO_3W jam{PORT_STATUS_PAPER_JAM, nullptr, PORT_STATUS_TYPE_ERROR};
  EXPECT_FALSE(SetPortW(nullptr, port.data(), 3, reinterpret_cast<LPBYTE>(&jam)));
  EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
  EXPECT_TRUE(SetPortW(nullptr, port.data(), 3, reinterpret_cast<LPBYTE>(&jam)));
  // Of the five SetPortW calls two succeeded, the ink warning and the repeated jam; refused calls
  // leave no record.
  EXPECT_EQ(2u, KvTakePortStatusCalls().size());
  EXPECT_EQ(PORT_STATUS_PAPER_JAM, KvSpoolerPortStatus(u"USB001").fStatus);
}

TEST_F(Router, JobControlNeedsAPrinterHandle) {
  EXPECT_TRUE(SetJobW(fPrinter, 9, 0, nullptr, JOB_CONTROL_LAST_PAGE_EJECTED));
  EXPECT_FALSE(SetJobW(nullptr, 9, 0, nullptr, JOB_CONTROL_LAST_PAGE_EJECTED));
  EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
  auto jobs = KvTakeJobControls();
  ASSERT_EQ(1u, jobs.size());
  EXPECT_EQ(u"P", jobs[0].fPrinter);
  EXPECT_EQ(9u, jobs[0].fJobId);
}

TEST_F(Router, ModuleOffersItsFunctionsByName) {
  HMODULE spoolss = LoadLibraryW(u"spoolss.dll");
  ASSERT_NE(nullptr, spoolss);
  for (const char* name : {"OpenPrinterW", "ClosePrinter", "SetJobW", "SetPortW",
                           "RouterAllocBidiMem", "RouterAllocBidiResponseContainer"})
    EXPECT_NE(nullptr, GetProcAddress(spoolss, name)) << name;
  FreeLibrary(spoolss);
  KvRegisterSpoolerRouter({.fAllocators = false, .fPortStatus = false});
  spoolss = LoadLibraryW(u"spoolss.dll");
  EXPECT_EQ(nullptr, GetProcAddress(spoolss, "SetPortW"));
  EXPECT_EQ(nullptr, GetProcAddress(spoolss, "RouterAllocBidiMem"));
  FreeLibrary(spoolss);
}

TEST_F(Router, ContainersAndTheirTextsAreFreedTogether) {
  BIDI_RESPONSE_CONTAINER* c = RouterAllocBidiResponseContainer(2);
  ASSERT_NE(nullptr, c);
  // Count tells the free how many responses to walk; at 2 it reaches the text in the second one.
  c->Count = 2;
  KvBidiResponse(c, 0).pSchema = static_cast<LPWSTR>(RouterAllocBidiMem(8));
  KvBidiResponse(c, 1).data.dwBidiType = BIDI_TEXT;
  KvBidiResponse(c, 1).data.u.sData = static_cast<LPWSTR>(RouterAllocBidiMem(8));
  // Three blocks: the container, the schema path and the text.
  EXPECT_EQ(3u, KvOutstandingBidiAllocations());
  EXPECT_EQ(ERROR_SUCCESS, RouterFreeBidiResponseContainer(c));
  EXPECT_EQ(0u, KvOutstandingBidiAllocations());
  // An allowance of one: the next allocation succeeds and the one after it returns null.
  KvFailBidiAllocations(1);
  void* one = RouterAllocBidiMem(4);
  EXPECT_NE(nullptr, one);
  EXPECT_EQ(nullptr, RouterAllocBidiMem(4));
  RouterFreeBidiMem(one);
}

TEST_F(Router, DriverInformationAtLevelThree) {
  DWORD needed = 0;
  // With no buffer the call fails but reports the size needed, which covers the structure and its
  // texts; the second call passes a buffer of that size.
  EXPECT_FALSE(GetPrinterDriverW(fPrinter, nullptr, 3, nullptr, 0, &needed));
  EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, GetLastError());
  ASSERT_GT(needed, sizeof(DRIVER_INFO_3W));
  std::vector<BYTE> buffer(needed);
  ASSERT_TRUE(GetPrinterDriverW(fPrinter, nullptr, 3, buffer.data(), needed, &needed));
  const auto* info = reinterpret_cast<const DRIVER_INFO_3W*>(buffer.data());
  EXPECT_EQ(u"D", KvWide(info->pName));
  EXPECT_EQ(u"C:\\drv\\d.dll", KvWide(info->pDriverPath));
  EXPECT_EQ(0, info->pDependentFiles[0]);
  EXPECT_EQ(0, info->pDependentFiles[1]);  // an empty list: two zeros
  EXPECT_FALSE(GetPrinterDriverW(fPrinter, nullptr, 4, buffer.data(), needed, &needed));
  EXPECT_EQ(ERROR_INVALID_LEVEL, GetLastError());
}

}  // namespace
