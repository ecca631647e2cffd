// The install-time pass over the universal driver's headless sheets: the
// plug-in ends each sheet itself, applied, and the printer keeps what the
// sheets applied.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "oem/oemui/cfximport.h"
#include "oem/oemui/oemui.h"
#include "oem/shared/oemdevmode.h"
#include "platform/spool/winspool.h"
#include "platform/unidrv/unidesc.h"
#include "platform/unidrv/unidrvdm.h"
#include "platform/unidrv/unidrvui.h"
#include "platform/win32/base/module.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/window/winuser.h"
#include "testing/testmachine.h"

namespace {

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

TEST(InstallPassTest, ThePlugInEndsBothHeadlessSheetsWithTheirSettingsApplied) {
  KvFreshMachine machine;
  KvRegisterModule(u"C:\\drivers\\uni\\kvoemui.dll",
                   {{"DllGetClassObject", reinterpret_cast<FARPROC>(&OemDllGetClassObject)}});
  KvInstallUniversalPrinter(u"Uni", u"LPT1:", u"C:\\drivers\\uni", u"kvoemui.dll");
  KvUniDescription description;
  std::string error;
  ASSERT_TRUE(KvParseUniDescription(kDescription, &description, &error)) << error;
  KvUniDriverSetDescription(description);
  KvUniDriverTakeLog();

  ASSERT_TRUE(RunInstallPass(u"Uni"));
  std::vector<std::string> ends;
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
  EXPECT_FALSE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));

  std::u16string name = u"Uni";
  HANDLE printer = nullptr;
  ASSERT_TRUE(OpenPrinterW(name.data(), &printer, nullptr));
  WCHAR memory[32] = {};
  DWORD type = 0, needed = 0;
  EXPECT_EQ(GetPrinterDataExW(printer, u"KvUniDeviceSettings", u"InstalledMemory", &type,
                              reinterpret_cast<BYTE*>(memory), sizeof memory, &needed),
            ERROR_SUCCESS);
  EXPECT_EQ(KvWide(memory), u"256MB");
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  std::vector<BYTE> info(needed);
  ASSERT_TRUE(GetPrinterW(printer, 2, info.data(), needed, &needed));
  const DEVMODEW* dm = reinterpret_cast<const PRINTER_INFO_2W*>(info.data())->pDevMode;
  ASSERT_NE(dm, nullptr);
  ASSERT_GE(dm->dmDriverExtra, kUniDrvPrivHeader + kOemDevmodeSize);
  OemPrivateDevmode block;
  std::memcpy(&block, reinterpret_cast<const BYTE*>(dm) + dm->dmSize + kUniDrvPrivHeader,
              sizeof block);
  // The document sheet's Apply took the duplex item into the stored
  // device mode.
  EXPECT_EQ(block.duplex, 2);
  ClosePrinter(printer);
  KvUnregisterModule(u"C:\\drivers\\uni\\kvoemui.dll");
}

}  // namespace
