/*
 * Drives the plug-in through its COM interface against a fake driver and device, and checks what a
 * caller can see: results, reference counts, the hook table and the state that EnablePDEV builds.
 * Plugin obtains one object by way of the class factory; Context adds device modes, a letter page
 * and published services. A test sets features and device-mode words first, because Enable reads
 * them, and then looks at State(), the device modes and the GDI records. Tests that need a printer
 * or files on disk set up a fresh machine before that.
 */
#include "oem/render/oemuni.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "oem/render/enablepdev.h"
#include "oem/render/hooks.h"
#include "oem/shared/oemdevmode.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/wstr.h"
#include "testing/oemdevice.h"
#include "testing/oemservices.h"
#include "testing/testmachine.h"

namespace {

// Owns one plug-in object, made the way a COM client makes it: class object, instance, factory
// released.
struct Plugin {
  Plugin() {
    void* ppv = nullptr;
    EXPECT_EQ(DllGetClassObject(CLSID_OEMRENDER, IID_IClassFactory, &ppv), S_OK);
    auto* factory = static_cast<IClassFactory*>(ppv);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IPrintOemUni, &ppv), S_OK);
    factory->Release();
    oem = static_cast<IPrintOemUni*>(ppv);
  }
  ~Plugin() {
    // oem is null when creation failed, as the EXPECTs in the constructor do not stop the test.
    if (oem) oem->Release();
  }
  IPrintOemUni* oem = nullptr;
};

TEST(OemUni, ClassObjectAndInterfaces) {
  void* ppv = reinterpret_cast<void*>(1);
  CLSID other = CLSID_OEMRENDER;
  // One flipped bit is enough to name another class: 0x6D6ABF26 becomes 0x6D6ABF27.
  other.Data1 ^= 1;
  EXPECT_EQ(DllGetClassObject(other, IID_IClassFactory, &ppv), CLASS_E_CLASSNOTAVAILABLE);
  ASSERT_EQ(DllGetClassObject(CLSID_OEMRENDER, IID_IClassFactory, &ppv), S_OK);
  auto* factory = static_cast<IClassFactory*>(ppv);
  // Any outer object is refused.
  EXPECT_EQ(factory->CreateInstance(factory, IID_IPrintOemUni, &ppv), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(factory->QueryInterface(IID_IPrintOemUni, &ppv), E_NOINTERFACE);
  // ppv still held the factory before this query, so null proves that the failed query cleared it.
  EXPECT_EQ(ppv, nullptr);
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPrintOemUni, &ppv), S_OK);
  auto* oem = static_cast<IPrintOemUni*>(ppv);
  void* unknown = nullptr;
  EXPECT_EQ(oem->QueryInterface(IID_IUnknown, &unknown), S_OK);
  // COM tells objects apart by their IUnknown pointer, so the query must lead back to the same
  // address.
  EXPECT_EQ(unknown, static_cast<void*>(oem));
  EXPECT_EQ(oem->QueryInterface(IID_IClassFactory, &unknown), E_NOINTERFACE);
  EXPECT_EQ(unknown, nullptr);
  // The IUnknown query raised the count to 2 and the refused one added nothing, so one reference
  // is left.
  EXPECT_EQ(oem->Release(), 1u);

  // Alive or locked, the module stays.
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
  EXPECT_EQ(oem->Release(), 0u);
  // The factory is still held here, yet the module may go, since only objects and locks are
  // counted.
  EXPECT_EQ(DllCanUnloadNow(), S_OK);
  factory->LockServer(TRUE);
  EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
  factory->LockServer(FALSE);
  EXPECT_EQ(DllCanUnloadNow(), S_OK);
  factory->Release();
}

TEST(OemUni, ImplementedMethods) {
  Plugin p;
  for (const char* name :
       {"CommandCallback", "DisableDriver", "DisablePDEV", "DriverDMS", "DevMode", "EnableDriver",
        "EnablePDEV", "GetInfo", "HalftonePattern", "ResetPDEV", "SendFontCmd", "TextOutAsBitmap"})
    EXPECT_EQ(p.oem->GetImplementedMethod(name), S_OK) << name;
  // Besides the stubs, the list holds near misses: a name cut short, one in the wrong case and an
  // empty one. PublishDriverInterface does work but is not among the optional methods, so it gets
  // S_FALSE too.
  for (const char* name :
       {"Compression", "DownloadFontHeader", "DownloadCharGlyph", "FilterGraphics",
        "ImageProcessing", "MemoryUsage", "OutputCharStr", "TTDownloadMethod", "TTYGetInfo",
        "PublishDriverInterface", "SendFontCm", "sendFontCmd", ""})
    EXPECT_EQ(p.oem->GetImplementedMethod(name), S_FALSE) << name;
  EXPECT_EQ(p.oem->GetImplementedMethod(nullptr), S_FALSE);
  EXPECT_EQ(p.oem->FilterGraphics(nullptr, nullptr, 0), E_NOTIMPL);
}

// Reads the fakes' counts to see who holds what. Each starts at 1; the published one goes to 2 and
// back to 1 at DisableDriver, while the second is never touched.
TEST(OemUni, SecondPublishKeepsTheFirstServices) {
  Plugin p;
  KvFakeDriverServices first, second;
  EXPECT_EQ(p.oem->PublishDriverInterface(&first), S_OK);
  EXPECT_EQ(p.oem->PublishDriverInterface(&second), S_OK);
  EXPECT_EQ(first.refs, 2);
  EXPECT_EQ(second.refs, 1);
  EXPECT_EQ(p.oem->DisableDriver(), S_OK);
  EXPECT_EQ(first.refs, 1);
  Plugin q;
  EXPECT_EQ(q.oem->PublishDriverInterface(nullptr), E_FAIL);
}

TEST(OemUni, EnableDriverHandsTheHookTable) {
  Plugin p;
  DRVENABLEDATA data{};
  // A size of 11 is one byte short of the accepted 12, and the next call has a good size but
  // another driver version; either alone makes the call fail.
  EXPECT_EQ(p.oem->EnableDriver(0x10000, 11, &data), E_FAIL);
  EXPECT_EQ(p.oem->EnableDriver(0x20000, 12, &data), E_FAIL);
  ASSERT_EQ(p.oem->EnableDriver(0x10000, 12, &data), S_OK);
  EXPECT_EQ(data.iDriverVersion, 0x10000u);
  ASSERT_EQ(data.c, 23u);
  // Function indices in table order. The order is checked along with the set, so moving an entry
  // in the hook table fails here.
  const ULONG indices[23] = {12, 13, 19, 18, 20, 69, 70, 74, 71, 68, 23, 14,
                             15, 16, 17, 31, 33, 32, 24, 35, 34, 58, 57};
  for (int i = 0; i < 23; ++i) {
    EXPECT_EQ(data.pdrvfn[i].iFunc, indices[i]) << i;
    EXPECT_NE(data.pdrvfn[i].pfn, nullptr) << i;
  }
}

// A device context of the universal driver: device modes, the physical
// page of letter paper at 600 dpi, and the driver's own functions.
struct Context {
  // Fills in what the driver would have ready before EnablePDEV, and publishes the services,
  // without which Enable would fail.
  Context() {
    dm.dwSize = kOemDevmodeSize;
    dm.colorMode = 1;
    pub.dmSize = sizeof(DEVMODEW);
    pub.dmOrientation = 1;
    pub.dmDuplex = 1;
    device.fDevice.pOEMDM = &dm;
    device.fDevice.pPublicDM = &pub;
    gdi.szlPhysSize = {5100, 6600};
    gdi.ptlPhysOffset = {100, 50};
    // Unequal margins on purpose: 100 dots left and 150 right leave 4850, and 50 above and 80
    // below leave 6470. A mixed-up side then shows in the numbers.
    gdi.ulHorzRes = 5100 - 100 - 150;
    gdi.ulVertRes = 6600 - 50 - 80;
    gdi.ulLogPixelsX = gdi.ulLogPixelsY = 600;
    p.oem->PublishDriverInterface(&services);
  }
  ~Context() {
    // Only an enabled context is disabled. A test that disables it early must set state to null,
    // or it would be done twice.
    if (state) p.oem->DisablePDEV(device.Device());
  }
  HRESULT Enable() {
    // This table lives only during the call, so the plug-in has to copy the function pointers,
    // which it keeps in savedHooks.
    DRVFN unidrv[] = {{INDEX_DrvStartPage, reinterpret_cast<PFN>(&Marker)},
                      {INDEX_DrvTextOut, reinterpret_cast<PFN>(&Marker)}};
    DRVENABLEDATA data{0x10000, 2, unidrv};
    return p.oem->EnablePDEV(device.Device(), nullptr, 0, nullptr, sizeof gdi, &gdi, sizeof info,
                             &info, &data, &state);
  }
  OemPdev& State() { return *static_cast<OemPdev*>(state); }
  // Serves as a non-null address to be saved; these tests do not call it.
  static void Marker() {}

  Plugin p;
  KvFakeDriverServices services;
  KvOemTestDevice device;
  OemPrivateDevmode dm{};
  DEVMODEW pub{};
  GDIINFO gdi{};
  DEVINFO info{};
  PVOID state = nullptr;
};

// Emulated margins are made symmetric with the larger side: 150 of 100 and 150, 80 of 50 and 80.
// That leaves 5100 - 300 = 4800 by 6600 - 160 = 6440 dots.
TEST(EnablePdev, EmulatedMarginsTakeTheLargerSide) {
  Context c;
  c.services.features["KVEmulateTarnelMargins"] = "TRUE";
  ASSERT_EQ(c.Enable(), S_OK);
  EXPECT_EQ(c.State().offsetX, 150);
  EXPECT_EQ(c.State().offsetY, 80);
  EXPECT_EQ(c.State().printableWidth, 4800);
  EXPECT_EQ(c.State().printableHeight, 6440);
  // Without a helper file GDI sees the whole physical page.
  EXPECT_EQ(c.gdi.ptlPhysOffset.x, 0);
  EXPECT_EQ(c.gdi.ptlPhysOffset.y, 0);
  EXPECT_EQ(c.gdi.ulHorzRes, 5100u);
  EXPECT_EQ(c.gdi.ulVertRes, 6600u);
  EXPECT_EQ(c.device.fDevice.pdevOEM, c.state);

  // Without the feature the driver's own margins stay: offset 100 and 4850 dots of width.
  Context plain;
  ASSERT_EQ(plain.Enable(), S_OK);
  EXPECT_EQ(plain.State().offsetX, 100);
  EXPECT_EQ(plain.State().printableWidth, 4850);
  EXPECT_EQ(plain.gdi.ptlPhysOffset.x, 100);
}

// Each case lists the printer description's features and the state words they should give. An
// option left out or not recognised must fall back to the values of the first case.
TEST(EnablePdev, OptionWords) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> features;
    // The expected numbers follow the features in this order. pageOrder and userRotate are 1 when
    // nothing is described, the other words 0.
    uint32_t pageOrder, userRotate, vector, accounting, encoding, poster;
  } cases[] = {
      {"nothing described", {}, 1, 1, 0, 0, 0, 0},
      {"odd pages first, rotate 180 only",
       {{"KVManualDuplexPageOrder", "OddPagesFirst"}, {"KVOrientRotate180", "TRUE"}},
       0,
       0,
       0,
       0,
       0,
       0},
      {"user rotate", {{"KVManualDuplexPageRotate", "UserRotate"}}, 1, 1, 0, 0, 0, 0},
      {"other rotate", {{"KVManualDuplexPageRotate", "NoRotate"}}, 1, 0, 0, 0, 0, 0},
      {"vector, accounting, UTF-8, poster 4",
       {{"GraphicsMode", "KVGL2MODE"},
        {"KVJobAccounting", "KVJOBACCT_TIMESTAMP"},
        {"KVPJLEncoding", "UTF8Subset"},
        {"KVPosterPrinting", "TRUE"},
        {"KVPosterPrintingOption", "POSTER_4"}},
       1,
       1,
       1,
       2,
       4,
       1},
      {"unknown options",
       {{"GraphicsMode", "RASTER"}, {"KVJobAccounting", "ON"}},
       1,
       1,
       0,
       0,
       0,
       0},
  };
  for (const Case& k : cases) {
    Context c;
    c.services.features = k.features;
    ASSERT_EQ(c.Enable(), S_OK) << k.name;
    const OemPdev& s = c.State();
    EXPECT_EQ(s.manualDuplexPageOrder, k.pageOrder) << k.name;
    EXPECT_EQ(s.userRotate, k.userRotate) << k.name;
    EXPECT_EQ(s.vectorOutput, k.vector) << k.name;
    EXPECT_EQ(s.jobAccounting, k.accounting) << k.name;
    EXPECT_EQ(s.pjlEncoding, k.encoding) << k.name;
    // poster is only a flag in the table: 1 stands for the posterOption value 2 that POSTER_4
    // gives.
    EXPECT_EQ(s.posterOption, k.poster == 1 ? 2u : 0u) << k.name;
    EXPECT_EQ(s.manualDuplexAllowed, 1u) << k.name;
    // The driver's StartPage and TextOut are chained; it offers no SendPage.
    EXPECT_NE(s.savedHooks[kHookStartPage], nullptr) << k.name;
    // A function the driver does not offer is saved as null, so a hook can tell whether there is
    // anything to chain to.
    EXPECT_NE(s.savedHooks[kHookTextOut], nullptr) << k.name;
    EXPECT_EQ(s.savedHooks[kHookSendPage], nullptr) << k.name;
  }
}

// Options from the printer description fill device-mode words that are still 0 and leave set ones
// alone. The exception is manualDuplex, which is cleared when the description offers no manual
// duplex.
TEST(EnablePdev, DeviceOptionsFillOnlyEmptyWords) {
  Context c;
  c.dm.colorMode = 0;
  // Already set, so the KVC7500 option must not replace it.
  c.dm.printerCode = 6;
  c.dm.manualDuplex = 1;
  c.services.features = {{"KVPrinterCode", "KVC7500"},
                         {"KVColorMode", "COLOR_MODE"},
                         {"KVPDLType", "PDL_PCL5"},
                         {"KVMaxResolution", "PDM_600DPI"},
                         {"JobRetention", "INSTALLED"},
                         {"TTAsBitmapsSetting", "TTModeBitmap"},
                         {"ActualCustomRange", "215900_279400"},
                         {"GraphicsMode", "KVGL2MODE"}};
  ASSERT_EQ(c.Enable(), S_OK);
  EXPECT_EQ(c.dm.printerCode, 6u);  // already set
  EXPECT_EQ(c.dm.colorMode, 2u);
  EXPECT_EQ(c.dm.pdlType, 1u);
  EXPECT_EQ(c.dm.maxResolution, 3u);
  EXPECT_EQ(c.dm.jobRetentionAvailable, 1u);
  EXPECT_EQ(c.dm.trueTypeMode, 1u);
  EXPECT_EQ(c.dm.manualDuplex, 0u);  // no manual duplex described
  // The range text is split at its underscore: 215900 is the width and 279400 the height.
  EXPECT_EQ(c.State().actualWidth, 215900);
  EXPECT_EQ(c.State().actualHeight, 279400);
  // Colour with vector output: an RGB palette and the capabilities of 24 bits.
  EXPECT_NE(c.State().palette, nullptr);
  EXPECT_EQ(c.info.hpalDefault, c.State().palette);
  EXPECT_EQ(c.info.flGraphicsCaps, 0xE00001FFu);
  EXPECT_EQ(c.info.iDitherFormat, 5u);
  EXPECT_EQ(c.State().colorFormat, 4);
  EXPECT_EQ(c.State().lastRop, -1);
  DWORD mask = 0;
  EXPECT_EQ(c.p.oem->DriverDMS(c.device.Device(), &mask, 4, nullptr), S_OK);
  // Colour with vector output on, so DriverDMS reports the full hook mask.
  EXPECT_EQ(mask, 0x3A4FFu);

  Context mono;
  ASSERT_EQ(mono.Enable(), S_OK);
  EXPECT_EQ(mono.State().palette, nullptr);
  EXPECT_EQ(mono.State().colorFormat, 1);
  // Starts from 7 so that the 0 below proves the mask was written and not merely left alone.
  mask = 7;
  EXPECT_EQ(mono.p.oem->DriverDMS(mono.device.Device(), &mask, 4, nullptr), S_OK);
  EXPECT_EQ(mask, 0u);
  EXPECT_EQ(mono.p.oem->DriverDMS(nullptr, &mask, 4, nullptr), E_FAIL);
}

// The program named in the private device mode changes what GDI is told about the device. Each
// name fills exactly 12 characters, and the zeroed device mode supplies the end of the string.
TEST(EnablePdev, HostApplicationAdjustments) {
  Context photo;
  std::memcpy(photo.dm.hostApp, "photoshp.exe", 12);
  ASSERT_EQ(photo.Enable(), S_OK);
  // Masked with 4 because the other halftone flags are not this test's concern.
  EXPECT_EQ(photo.gdi.flHTFlags & 4, 4u);
  EXPECT_EQ(photo.gdi.cBitsPixel, 8u);

  Context slides;
  std::memcpy(slides.dm.hostApp, "POWERPNT.EXE", 12);
  slides.gdi.ulNumColors = 0x10000;
  ASSERT_EQ(slides.Enable(), S_OK);
  // The colour count is held within 256 to 65535: 0x10000 comes down to 0xFFFF here, and 16 goes
  // up to 256 below.
  EXPECT_EQ(slides.gdi.ulNumColors, 0xFFFFu);
  Context few;
  std::memcpy(few.dm.hostApp, "POWERPNT.EXE", 12);
  few.gdi.ulNumColors = 16;
  ASSERT_EQ(few.Enable(), S_OK);
  EXPECT_EQ(few.gdi.ulNumColors, 256u);
}

// The scaling word has three values: 0 when the option is absent, 1 for TRUE and 2 for FALSE, so
// an absent option can be told from a refused one.
TEST(EnablePdev, DuplexJobsReadAutoScaling) {
  for (auto [option, expected] :
       {std::pair<const char*, uint32_t>{nullptr, 0}, {"TRUE", 1}, {"FALSE", 2}}) {
    Context c;
    // Any value but 1 would mean duplex; 2 is duplex bound on the long edge.
    c.pub.dmDuplex = 2;
    c.services.features["KVEmulateTarnelMargins"] = "TRUE";
    if (option) c.services.features["KVAutoDuplexScaling"] = option;
    ASSERT_EQ(c.Enable(), S_OK);
    EXPECT_EQ(c.State().autoDuplexScaling, expected);
    EXPECT_EQ(c.State().emulateMargins, 0u);  // read for simplex jobs only
    // Margin emulation was asked for but skipped, so GDI still sees the driver's left offset.
    EXPECT_EQ(c.gdi.ptlPhysOffset.x, 100);
  }
}

// A failing EnablePDEV leaves no state behind in the device object.
TEST(EnablePdev, FailuresLeaveNothingBehind) {
  Context noPublic;
  noPublic.device.fDevice.pPublicDM = nullptr;
  EXPECT_EQ(noPublic.Enable(), E_FAIL);
  EXPECT_EQ(noPublic.device.fDevice.pdevOEM, nullptr);
  EXPECT_EQ(noPublic.services.refs, 2);  // only the plug-in's own reference

  Context noPrivate;
  noPrivate.device.fDevice.pOEMDM = nullptr;
  // Cleared first, so that the error read below can come only from this call.
  SetLastError(0);
  EXPECT_EQ(noPrivate.Enable(), E_FAIL);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
  EXPECT_EQ(noPrivate.device.fDevice.pdevOEM, nullptr);

  // A plug-in without published services must fail as well, even with a private device mode in
  // place.
  Plugin unpublished;
  KvOemTestDevice device;
  OemPrivateDevmode dm{};
  device.fDevice.pOEMDM = &dm;
  GDIINFO gdi{};
  PVOID state = nullptr;
  EXPECT_EQ(unpublished.oem->EnablePDEV(device.Device(), nullptr, 0, nullptr, 0, &gdi, 0, nullptr,
                                        nullptr, &state),
            E_FAIL);
  EXPECT_EQ(device.fDevice.pdevOEM, nullptr);
}

// ResetPDEV moves the running job's identity to the new context: job id, page count, document name
// and user name. What depends on the new page or must be sent again stays as the new context has
// it.
TEST(EnablePdev, ResetCarriesTheJobOver) {
  Context old;
  ASSERT_EQ(old.Enable(), S_OK);
  old.State().jobId = 17;
  old.State().pageCount = 3;
  old.State().retentionSent = 1;
  old.State().documentName[0] = u'D';
  old.State().userName[0] = u'U';
  // An offset that fresh could not work out by itself, so a wrong copy would show.
  old.State().offsetX = 999;
  Context fresh;
  ASSERT_EQ(fresh.Enable(), S_OK);
  EXPECT_EQ(fresh.p.oem->ResetPDEV(old.device.Device(), fresh.device.Device()), S_OK);
  EXPECT_EQ(fresh.State().jobId, 17u);
  EXPECT_EQ(fresh.State().pageCount, 3);
  EXPECT_EQ(fresh.State().documentName[0], u'D');
  EXPECT_EQ(fresh.State().userName[0], u'U');
  // The flag is not carried over, although the old context had it set.
  EXPECT_EQ(fresh.State().retentionSent, 0u);
  EXPECT_EQ(fresh.State().offsetX, 100);
  // With no old context there is nothing to carry, and that is not an error.
  EXPECT_EQ(fresh.p.oem->ResetPDEV(nullptr, fresh.device.Device()), S_OK);
}

// Checks two words that EnablePDEV writes to the device mode: which print processor the queue
// uses, and how much the print path allows. kvprintproc on an ordinary port gives level 3 and
// WinPrint level 2.
TEST(EnablePdev, PrintProcessorCheck) {
  struct Case {
    const char* processor;
    const char16_t* port;
    // The attributes 0x2 and 0x1000 are the spooler's direct and raw-only flags. Each brings
    // kvprintproc down from level 3 to 1, as the FILE: port does.
    DWORD attributes;
    uint32_t word, level;
  } cases[] = {
      {"kvprintproc", u"USB001", 0, 1, 3},      {"WinPrint", u"USB001", 0, 2, 2},
      {"kvprintproc", u"FILE:", 0, 1, 1},       {"kvprintproc", u"USB001", 0x2, 1, 1},
      {"kvprintproc", u"USB001", 0x1000, 1, 1}, {"LPrint", u"USB001", 0, 3, 1},
  };
  for (const Case& k : cases) {
    // A new machine for each case, since each adds a printer under the same name.
    KvFreshMachine machine;
    KvPrinterSetup setup;
    setup.fName = u"Corvid";
    setup.fPort = k.port;
    setup.fDriver = u"Corvid Universal";
    setup.fAttributes = k.attributes;
    // Widens the ASCII name one character at a time to UTF-16.
    setup.fPrintProcessor = std::u16string(k.processor, k.processor + strlen(k.processor));
    KvAddPrinter(setup);
    HANDLE printer = nullptr;
    std::u16string name = u"Corvid";
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer, nullptr));
    Context c;
    c.device.fDevice.hPrinter = printer;
    ASSERT_EQ(c.Enable(), S_OK);
    EXPECT_EQ(c.dm.printProcessor, k.word) << k.processor;
    EXPECT_EQ(c.dm.printPathLevel, k.level) << k.processor << " " << k.attributes;
    // Disabled by hand while the printer handle is still open; the cleared state keeps the Context
    // from doing it again after the handle is closed.
    c.p.oem->DisablePDEV(c.device.Device());
    c.state = nullptr;
    ClosePrinter(printer);
  }
}

// Emulated margins with the description's helper file in the driver's
// folder: GDI sees the file's offsets at the device's resolution, and no
// offsets when the file is missing, malformed, has none or is named outside
// the folder.
TEST(EnablePdev, HelperFileOffsetsReachGdi) {
  KvFreshMachine machine;
  const std::string folder = machine.Dir() + "/drivers";
  std::filesystem::create_directories(folder);
  // The case name 8.50x11.00 has to match the paper size set below. The first two numbers, 240 and
  // 120, reach GDI as 120 and 60 dots, half their value on this 600 dpi device.
  std::ofstream(folder + "/margins.xml")
      << "<features><feature><name>KV_Emulate_Margins</name><switch><name>Paper_Dimensions"
         "</name><case><name>8.50x11.00</name><data>240_120_360_480</data></case>"
         "</switch></feature></features>";
  std::ofstream(folder + "/broken.xml") << "<features><feature>";
  // The universal printer's shipped helper file carries no margins.
  std::filesystem::copy_file(KV_UNIVERSAL_HELPER, folder + "/kvuniversal.xml");
  // Offsets past half the page would leave GDI a negative page.
  std::ofstream(folder + "/huge.xml")
      << "<features><feature><name>KV_Emulate_Margins</name><switch><name>Paper_Dimensions"
         "</name><case_default><data>6000_10_10_10</data></case_default>"
         "</switch></feature></features>";
  std::u16string windowsFolder = KvFromUtf8(folder);
  // The driver path is a Windows path, so the host's slashes are turned before the file name is
  // added.
  std::replace(windowsFolder.begin(), windowsFolder.end(), u'/', u'\\');
  KvDriverSetup driver;
  driver.fName = u"Corvid Universal";
  // The folder of this driver file is where the helper file is looked for.
  driver.fDriverPath = windowsFolder + u"\\unidrv.dll";
  KvAddPrinterDriver(driver);
  KvPrinterSetup setup;
  setup.fName = u"Corvid";
  setup.fPort = u"USB001";
  setup.fDriver = driver.fName;
  KvAddPrinter(setup);
  // The last case leads to the same margins.xml as the first, but its name steps out of the
  // folder, so it is refused and gives 0. In huge.xml 6000 would become 3000 dots, and 5100 - 6000
  // leaves less than nothing.
  struct Case {
    const char* file;
    LONG x, y;
  } cases[] = {{"margins.xml", 120, 60}, {"broken.xml", 0, 0}, {"kvuniversal.xml", 0, 0},
               {"absent.xml", 0, 0},     {"huge.xml", 0, 0},   {"../drivers/margins.xml", 0, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.file);
    HANDLE printer = nullptr;
    std::u16string name = u"Corvid";
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer, nullptr));
    Context c;
    c.device.fDevice.hPrinter = printer;
    // 215.9 by 279.4 mm, which is 8.50 by 11.00 inches, the size named in margins.xml.
    c.pub.dmPaperWidth = 2159;
    c.pub.dmPaperLength = 2794;
    c.services.features["KVEmulateTarnelMargins"] = "TRUE";
    c.services.features["KVXMLFileUsed"] = k.file;
    ASSERT_EQ(c.Enable(), S_OK);
    EXPECT_EQ(c.State().offsetX, 150) << "the device state keeps the emulated offsets";
    EXPECT_EQ(c.gdi.ptlPhysOffset.x, k.x);
    EXPECT_EQ(c.gdi.ptlPhysOffset.y, k.y);
    // The offset is taken from both sides: 5100 - 240 = 4860 for margins.xml, and the whole 5100
    // when no offset is used. The height goes the same way with 6600 - 120 = 6480.
    EXPECT_EQ(c.gdi.ulHorzRes, ULONG(5100 - 2 * k.x));
    EXPECT_EQ(c.gdi.ulVertRes, ULONG(6600 - 2 * k.y));
    c.p.oem->DisablePDEV(c.device.Device());
    c.state = nullptr;
    ClosePrinter(printer);
  }
}

TEST(OemUni, HalftonePatternThroughTheServices) {
  Context c;
  ASSERT_EQ(c.Enable(), S_OK);
  // Sixteen numbers for a pattern of 4 by 4. The cells checked below fit 256 less the number, kept
  // to a byte: 1 gives 255, 0 gives 0 and 15 gives 241.
  c.services.customData = "[KVDither]1,0,2,3,4,5,6,7,8,9,10,11,12,13,14,15[/KVDither]";
  BYTE pattern[16];
  // 0x5A is none of the expected results, so a cell that was not written stands out.
  std::fill(std::begin(pattern), std::end(pattern), 0x5A);
  EXPECT_EQ(c.p.oem->HalftonePattern(c.device.Device(), pattern, 4, 4, 1, 0, nullptr, 0), S_OK);
  EXPECT_EQ(pattern[0], 255);
  EXPECT_EQ(pattern[1], 0);
  EXPECT_EQ(pattern[15], 241);
  // Success also marks the public device mode, which stays 0 in the failing case below.
  EXPECT_EQ(c.pub.dmDitherType, 256u);

  Context growing;
  ASSERT_EQ(growing.Enable(), S_OK);
  growing.services.customData = c.services.customData;
  // The data is asked for twice, first for its size and then for its content. If the size changes
  // in between, the call fails and leaves the pattern and the dither type untouched.
  growing.services.sizeGrowth = 1;  // the second call reports another size
  std::fill(std::begin(pattern), std::end(pattern), 0x5A);
  EXPECT_EQ(
      growing.p.oem->HalftonePattern(growing.device.Device(), pattern, 4, 4, 1, 0, nullptr, 0),
      E_FAIL);
  EXPECT_EQ(pattern[0], 0x5A);
  EXPECT_EQ(growing.pub.dmDitherType, 0u);
}

}  // namespace
