// The plug-in loaded by name as the universal driver loads it, and played in
// the driver's order through one job of two pages: its job header, its page
// commands and the driver's own raster pages make one PCL 5 job.
#include <gtest/gtest.h>

#include "oem/render/hooks.h"
#include "oem/render/oemuni.h"
#include "oem/render/rowcompress.h"
#include "oem/shared/oemdevmode.h"
#include "platform/win32/base/module.h"
#include "platform/win32/base/wstr.h"
#include "testing/oemdevice.h"
#include "testing/oemservices.h"
#include "testing/pcl5disasm.h"

namespace {

// The driver's own page functions: its pages go out as PCL 5 raster.
struct Driver {
  // The surface's dhpdev holds the device object itself, so these page functions need no state of
  // their own.
  static PDEVOBJ Device(SURFOBJ* s) { return static_cast<PDEVOBJ>(s->dhpdev); }
  static void Write(SURFOBJ* s, const std::string& bytes) {
    // The bytes leave through the device's procedure table, so the driver's raster and the
    // plug-in's commands end up in one stream, in call order.
    Device(s)->pDrvProcs->DrvWriteSpoolBuf(Device(s), bytes.data(), DWORD(bytes.size()));
  }
  static BOOL StartDoc(SURFOBJ*, LPWSTR, DWORD) { return TRUE; }
  static BOOL StartPage(SURFOBJ* s) {
    // Raster set-up: 600 dots per inch, source width 24, height of two rows, then start at the
    // cursor. The two rows must agree with the loop in SendPage.
    Write(s, "\x1b*t600R\x1b*r24S\x1b*r2T\x1b*r1A");
    return TRUE;
  }
  static BOOL SendPage(SURFOBJ* s) {
    // Compression method 2 has to be chosen before the first row, because the rows below are sent
    // packed.
    Write(s, "\x1b*b2M");
    for (int row = 0; row < 2; ++row) {
      uint8_t bytes[24];
      // Row 0 is filled with 0x0F and row 1 with 0xF0, so a decoded image shows whether the rows
      // arrived in order.
      std::fill(std::begin(bytes), std::end(bytes), uint8_t(row ? 0xF0 : 0x0F));
      uint8_t packed[64];
      int n = CompressMethod2(bytes, sizeof bytes, packed, sizeof packed);
      // The number before W tells the printer how many binary bytes follow, so it must be the
      // packed length and not 24. The string is built from a pointer range because packed data may
      // hold zero bytes.
      Write(s, "\x1b*b" + std::to_string(n) + "W" + std::string(packed, packed + n));
    }
    // The raster ends here without a form feed; the test expects one right after it, and that one
    // comes from the plug-in.
    Write(s, "\x1b*rC");
    return TRUE;
  }
  static BOOL EndDoc(SURFOBJ* s, FLONG) {
    // The literal is split after the escape because E is a hex digit and would otherwise be read
    // as part of \x1b.
    Write(s,
          "\x1b"
          "E\x1b%-12345X");
    return TRUE;
  }
};

// Walks the whole life of the plug-in: load, create, publish services, enable, print two pages,
// disable, release. The order is part of the test, since each stage uses what the one before it
// set up.
TEST(UniversalOrder, PluginLoadedByNameWritesTheJob) {
  std::u16string path = KvFromUtf8(KV_OEMRENDER);
  HMODULE module = LoadLibraryW(path.c_str());
  ASSERT_NE(module, nullptr);
  auto getClass =
      reinterpret_cast<DllGetClassObjectProc>(GetProcAddress(module, "DllGetClassObject"));
  auto canUnload = reinterpret_cast<DllCanUnloadNowProc>(GetProcAddress(module, "DllCanUnloadNow"));
  ASSERT_NE(getClass, nullptr);
  ASSERT_NE(canUnload, nullptr);
  EXPECT_EQ(GetProcAddress(module, "OemEnablePDEV"), nullptr);  // nothing else is exported

  void* ppv = nullptr;
  ASSERT_EQ(getClass(CLSID_OEMRENDER, IID_IClassFactory, &ppv), S_OK);
  auto* factory = static_cast<IClassFactory*>(ppv);
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPrintOemUni, &ppv), S_OK);
  // The object keeps its own count, so the factory can go as soon as it has made one.
  factory->Release();
  auto* oem = static_cast<IPrintOemUni*>(ppv);
  EXPECT_EQ(canUnload(), S_FALSE);

  KvFakeDriverServices services;
  services.features = {{"KVJobAccounting", "KVJOBACCT_JOBACNT"},
                       {"KVPJLEncoding", "UTF8"},
                       {"JobRetention", "INSTALLED"},
                       {"ActualCustomRange", "200000_260000"}};
  // The services go in before EnablePDEV, which passes the stored pointer on to the device state.
  ASSERT_EQ(oem->PublishDriverInterface(&services), S_OK);
  DWORD signature = 0, needed = 0;
  EXPECT_EQ(oem->GetInfo(1, &signature, 4, &needed), S_OK);
  EXPECT_EQ(signature, 0x4B565549u);
  DRVENABLEDATA hooks{};
  ASSERT_EQ(oem->EnableDriver(0x10000, sizeof hooks, &hooks), S_OK);

  KvOemTestDevice device;
  OemPrivateDevmode dm{};
  dm.dwSize = kOemDevmodeSize;
  dm.colorMode = 1;
  dm.retentionMode = 0;
  dm.hardDiskConstraint = 2;  // retention needs no hard disk
  DEVMODEW pub{};
  pub.dmOrientation = 1;
  pub.dmDuplex = 1;
  // Paper sizes are in tenths of a millimetre: 2159 by 2794 is 8.5 by 11 inches, which at 600 dpi
  // gives the 5100 by 6600 dots set below.
  pub.dmPaperWidth = 2159;
  pub.dmPaperLength = 2794;
  device.fDevice.pOEMDM = &dm;
  device.fDevice.pPublicDM = &pub;
  DRVFN own[] = {{INDEX_DrvStartDoc, reinterpret_cast<PFN>(&Driver::StartDoc)},
                 {INDEX_DrvStartPage, reinterpret_cast<PFN>(&Driver::StartPage)},
                 {INDEX_DrvSendPage, reinterpret_cast<PFN>(&Driver::SendPage)},
                 {INDEX_DrvEndDoc, reinterpret_cast<PFN>(&Driver::EndDoc)}};
  // The count must match the entries in own, the functions the plug-in's hooks chain to.
  DRVENABLEDATA ownData{0x10000, 4, own};
  GDIINFO gdi{};
  gdi.szlPhysSize = {5100, 6600};
  DEVINFO info{};
  PVOID state = nullptr;
  ASSERT_EQ(oem->EnablePDEV(device.Device(), nullptr, 0, nullptr, sizeof gdi, &gdi, sizeof info,
                            &info, &ownData, &state),
            S_OK);
  device.fDevice.pdevOEM = state;
  // Finds a hook by its function index, as the position in the table is not the index. An unhooked
  // index gives null, which the calls below would then jump to.
  auto hook = [&](ULONG index) {
    for (ULONG i = 0; i < hooks.c; ++i)
      if (hooks.pdrvfn[i].iFunc == index) return hooks.pdrvfn[i].pfn;
    return PFN(nullptr);
  };
  SURFOBJ surface{};
  surface.dhpdev = device.Device();
  auto write = [&](const std::string& bytes) {
    KvOemTestDevice::Write(device.Device(), bytes.data(), DWORD(bytes.size()));
  };

  // The job set-up of the description: UEL, the plug-in's job lines, the
  // language; then each page's set-up commands and its raster.
  std::u16string document = u"Quarterly \"report\"";
  // Called before any job text goes out, because the job name line is made from this document
  // name; 31 is the job identifier.
  reinterpret_cast<PFN_DrvStartDoc>(hook(INDEX_DrvStartDoc))(&surface, document.data(), 31);
  write("\x1b%-12345X");
  // These callbacks run between the UEL and the language line, where PJL is still understood.
  // Together they account for the three PJL lines in the middle of expectedHead.
  for (DWORD id : {1u, 3u, 4u, 5u, 8u, 10u})
    oem->CommandCallback(device.Device(), id, 0, nullptr, nullptr);
  write(
      "@PJL ENTER LANGUAGE=PCL\n\x1b"
      "E");
  for (int page = 0; page < 2; ++page) {
    ASSERT_TRUE(reinterpret_cast<PFN_DrvStartPage>(hook(INDEX_DrvStartPage))(&surface));
    for (DWORD id : {2u, 9u}) oem->CommandCallback(device.Device(), id, 0, nullptr, nullptr);
    ASSERT_TRUE(reinterpret_cast<PFN_DrvSendPage>(hook(INDEX_DrvSendPage))(&surface));
  }
  reinterpret_cast<PFN_DrvEndDoc>(hook(INDEX_DrvEndDoc))(&surface, 0);
  EXPECT_EQ(oem->DisablePDEV(device.Device()), S_OK);
  // The last release deletes the object, which gives back its services; that is why refs returns
  // to 1, the fake's own count.
  EXPECT_EQ(oem->Release(), 0u);
  EXPECT_EQ(canUnload(), S_OK);
  EXPECT_EQ(services.refs, 1);

  PclDisassembly listing = PclDisassemble(device.fBytes);
  ASSERT_TRUE(listing.ok) << listing.error << "\n" << PclDisassembleText(device.fBytes);
  std::vector<std::string> expectedHead = {
      "UEL",
      "@PJL SET STRINGCODESET=UTF8",
      "@PJL JOB NAME=\"Quarterly ~report~\"",
      "@PJL SET HOLD=OFF",
      "@PJL ENTER LANGUAGE=PCL",
  };
  ASSERT_GE(listing.lines.size(), expectedHead.size());
  // The whole head is compared in order. The quotes around the word report come out as ~, since a
  // quote would end the PJL string early.
  EXPECT_EQ(std::vector<std::string>(listing.lines.begin(), listing.lines.begin() + 5),
            expectedHead)
      << PclDisassembleText(device.fBytes);
  int formFeeds = 0;
  for (size_t i = 0; i < listing.lines.size(); ++i)
    if (listing.lines[i] == "FF") {
      ++formFeeds;
      EXPECT_EQ(listing.lines[i - 1], "ESC*rC")
          << "each sheet ends with its raster and a form feed";
    }
  EXPECT_EQ(formFeeds, 2);
  auto images = PclRasterImages(device.fBytes);
  ASSERT_EQ(images.size(), 2u);
  // Takes the second page's image, decoded in rows of 24 bytes; its row 1 must be the 0xF0 row.
  auto rows = PclDecodeRaster(images[1], 24);
  ASSERT_TRUE(rows);
  EXPECT_EQ((*rows)[1], std::vector<uint8_t>(24, 0xF0));
}

}  // namespace
