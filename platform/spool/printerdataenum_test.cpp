// A printer's data listed key by key, its published driver name, and the
// print processor a printer may be given.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/spool/winspool.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/registry/registry.h"
#include "testing/testmachine.h"

namespace {

// Checks the listing of printer data, the published driver name and the choice of print processor
// against a printer set up anew for each test. SetUp adds the driver, then the printer that names
// it, then opens the printer with full access, since the setters used here refuse a handle without
// administer rights. The tests write through that handle and read back through the same interface.
class PrinterDataEnum : public ::testing::Test {
 protected:
  void SetUp() override {
    KvAddPrinterDriver(
        {u"Corvid 4400", u"C:\\drv\\kvdrvgfx.dll", u"C:\\drv\\c4400.cfg", u"C:\\drv\\kvdrvui.dll"});
    KvPrinterSetup p;
    p.fName = u"Corvid";
    p.fPort = u"USB001";
    p.fDriver = u"Corvid 4400";
    p.fPrintProcessor = u"WinPrint";
    DEVMODEW dm{};
    dm.dmSize = sizeof dm;
    // The bytes run from dm to one past it, so the whole structure becomes the printer's device
    // mode.
    p.fDevMode.assign(reinterpret_cast<const BYTE*>(&dm), reinterpret_cast<const BYTE*>(&dm + 1));
    KvAddPrinter(p);
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Corvid"), &fPrinter, &all));
  }
  void TearDown() override { ClosePrinter(fPrinter); }
  // As a member it is built before SetUp and destroyed after TearDown, so the printer is closed
  // while the machine still exists.
  KvFreshMachine fMachine;
  HANDLE fPrinter = nullptr;
};

TEST_F(PrinterDataEnum, AKeysValuesComeInOneBufferInTheirOrder) {
  const std::u16string a = u"Landscape";
  const DWORD four = 4;
  ASSERT_EQ(SetPrinterDataExW(fPrinter, u"Cfx\\Items", u"Orientation", REG_SZ,
                              reinterpret_cast<const BYTE*>(a.c_str()), (a.size() + 1) * 2),
            0u);
  ASSERT_EQ(SetPrinterDataExW(fPrinter, u"Cfx\\Items", u"Copies", REG_DWORD,
                              reinterpret_cast<const BYTE*>(&four), 4),
            0u);
  ASSERT_EQ(SetPrinterDataW(fPrinter, const_cast<LPWSTR>(u"Top"), REG_DWORD,
                            reinterpret_cast<LPBYTE>(const_cast<DWORD*>(&four)), 4),
            0u);
  // The count starts at 7 so that the 0 expected below shows that the call itself cleared it.
  DWORD needed = 0, returned = 7;
  EXPECT_EQ(EnumPrinterDataExW(fPrinter, u"Cfx\\Items", nullptr, 0, &needed, &returned),
            ERROR_MORE_DATA);
  EXPECT_EQ(returned, 0u);
  std::vector<BYTE> buffer(needed);
  // One byte too few must be refused just like no buffer at all.
  EXPECT_EQ(
      EnumPrinterDataExW(fPrinter, u"Cfx\\Items", buffer.data(), needed - 1, &needed, &returned),
      ERROR_MORE_DATA);
  ASSERT_EQ(EnumPrinterDataExW(fPrinter, u"Cfx\\Items", buffer.data(), needed, &needed, &returned),
            ERROR_SUCCESS);
  ASSERT_EQ(returned, 2u);
  const auto* v = reinterpret_cast<const PRINTER_ENUM_VALUESW*>(buffer.data());
  EXPECT_EQ(KvWide(v[0].pValueName), u"Orientation");
  // "Orientation" has 11 letters: (11 + 1) * 2 = 24 bytes with its NUL. The data "Landscape"
  // likewise has (9 + 1) * 2 = 20.
  EXPECT_EQ(v[0].cbValueName, 24u);
  EXPECT_EQ(v[0].dwType, REG_SZ);
  EXPECT_EQ(v[0].cbData, 20u);
  EXPECT_EQ(KvWide(reinterpret_cast<const WCHAR*>(v[0].pData)), u"Landscape");
  EXPECT_EQ(KvWide(v[1].pValueName), u"Copies");
  EXPECT_EQ(*reinterpret_cast<const DWORD*>(v[1].pData), 4u);
  for (DWORD i = 0; i < returned; ++i) {
    EXPECT_GE(v[i].pData, buffer.data());
    EXPECT_LE(v[i].pData + v[i].cbData, buffer.data() + buffer.size());
  }
  // The top of the data, a key that is not there, a malformed key.
  ASSERT_EQ(EnumPrinterDataExW(fPrinter, u"\\", nullptr, 0, &needed, &returned), ERROR_MORE_DATA);
  buffer.assign(needed, 0);
  ASSERT_EQ(EnumPrinterDataExW(fPrinter, u"\\", buffer.data(), needed, &needed, &returned), 0u);
  // Just "Top" is counted: the key Cfx beside it is a subkey, not a value.
  EXPECT_EQ(returned, 1u);
  EXPECT_EQ(EnumPrinterDataExW(fPrinter, u"Nowhere", nullptr, 0, &needed, &returned),
            ERROR_FILE_NOT_FOUND);
  // The literal holds two backslashes in a row, so the part between them is empty.
  EXPECT_EQ(EnumPrinterDataExW(fPrinter, u"Cfx\\\\Items", nullptr, 0, &needed, &returned),
            ERROR_INVALID_PARAMETER);
}

TEST_F(PrinterDataEnum, ThePublishedDriverNameAndThePrintProcessor) {
  WCHAR name[64] = {};
  DWORD type = 0, needed = 0;
  ASSERT_EQ(GetPrinterDataExW(fPrinter, u"DsSpooler", u"driverName", &type,
                              reinterpret_cast<BYTE*>(name), sizeof name, &needed),
            0u);
  EXPECT_EQ(KvWide(name), u"Corvid 4400");

  const auto setProcessor = [&](const char16_t* processor) {
    // The first call has no buffer and serves to get the size.
    GetPrinterW(fPrinter, 2, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed);
    EXPECT_TRUE(GetPrinterW(fPrinter, 2, buffer.data(), needed, &needed));
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
    // The record points into this string, so it must live until SetPrinterW returns.
    std::u16string wanted = processor;
    info->pPrintProcessor = wanted.data();
    return SetPrinterW(fPrinter, 2, buffer.data(), 0);
  };
  const auto current = [&] {
    GetPrinterW(fPrinter, 2, nullptr, 0, &needed);
    std::vector<BYTE> buffer(needed);
    GetPrinterW(fPrinter, 2, buffer.data(), needed, &needed);
    return KvWide(reinterpret_cast<PRINTER_INFO_2W*>(buffer.data())->pPrintProcessor);
  };
  // The name is neither the printer's present processor nor one the machine knows yet, and the
  // refusal must leave the old one in place.
  EXPECT_FALSE(setProcessor(u"kvprintproc"));
  EXPECT_EQ(GetLastError(), ERROR_UNKNOWN_PRINTPROCESSOR);
  EXPECT_EQ(current(), u"WinPrint");
  KvAddSystemPrintProcessor();
  EXPECT_TRUE(setProcessor(u"kvprintproc"));
  EXPECT_EQ(current(), u"kvprintproc");
  // A name equal to the printer's own is accepted without looking it up among the machine's
  // processors.
  EXPECT_TRUE(setProcessor(u"kvprintproc"));  // the printer's own, unchanged
}

}  // namespace
