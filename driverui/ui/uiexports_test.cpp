// The exports as the spooler and applications reach them: failure values,
// the device-mode flows, conversion and the print query.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "driverui/os/prtkey.h"
#include "driverui/server/drvrsrvr.h"
#include "driverui/ui/docevents.h"
#include "driverui/ui/uitest.h"
#include "framework/object/settings/attribute.h"
#include "platform/win32/system/codepage.h"
#include "platform/win32/thread/clock.h"
#include "platform/win32/thread/synch.h"

std::u16string UiLibraryTest::SetResourceStrings(const std::map<UINT, std::u16string>& strings) {
  uint32_t id = 0;
  GUISettingsStore* ui = GDriverServer::Instance()->AcquirePrinterObject(
      new GPrinterKey(fPrinter, RWWString(u""), 0), &id);
  auto* object = dynamic_cast<GDXVOSUI*>(ui);
  EXPECT_NE(nullptr, object);
  if (!object) return {};
  // The configuration names the resource module; the object stays the
  // server's spare, which later calls reuse.
  const uint32_t key = 401;
  MPersistentObject* configuration = object->GetConfiguration();
  if (auto* named = dynamic_cast<GStringAttribute*>(StoreFind(configuration, key)))
    named->SetString("kvres.dll");
  else
    configuration->AddChild(new GStringAttribute("kvres.dll", &key));
  const RWWString path = object->GetResourceModulePath();
  GDriverServer::Instance()->ReleasePrinterObject(id);
  const std::u16string module(path.data(), path.length());
  EXPECT_EQ(u"C:\\drivers\\kvres.dll", module);
  KvRegisterModule(module, {});
  KvClearModuleResources(module);
  KvSetModuleStrings(module, 0x409, strings);
  return module;
}

namespace {

using Bytes = std::vector<uint8_t>;

DEVMODEW* Dm(Bytes& bytes) { return reinterpret_cast<DEVMODEW*>(bytes.data()); }

// An independent reading of the public part, by the published offsets.
struct PublicFields {
  uint16_t size, extra, orientation, paper, copies, color, duplex, quality, yResolution;
  uint32_t fields;
};
PublicFields Decode(const Bytes& dm) {
  auto u16 = [&](size_t at) { return static_cast<uint16_t>(dm[at] | dm[at + 1] << 8); };
  return {u16(68), u16(70),
          u16(76), u16(78),
          u16(86), u16(92),
          u16(94), u16(90),
          u16(96), static_cast<uint32_t>(dm[72] | dm[73] << 8 | dm[74] << 16 | dm[75] << 24)};
}

TEST_F(UiLibraryTest, AddingThePrinterStoresTheDriversDefaultDeviceMode) {
  DWORD needed = 0;
  GetPrinterW(fPrinter, 2, nullptr, 0, &needed);
  Bytes buffer(needed);
  ASSERT_TRUE(GetPrinterW(fPrinter, 2, buffer.data(), needed, &needed));
  const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
  ASSERT_NE(nullptr, info->pDevMode);
  const auto* dm = reinterpret_cast<const uint8_t*>(info->pDevMode);
  EXPECT_EQ(220, LoadU16(dm + 68));
  EXPECT_EQ(952, LoadU16(dm + 70));
  EXPECT_TRUE(GDevModeBase::CheckHeader(dm, 1172));
}

TEST_F(UiLibraryTest, DocumentPropertiesAnswersTheSizeTheDefaultAndTheMerge) {
  std::u16string name = kUiPrinter;
  EXPECT_EQ(1172, DocumentPropertiesW(nullptr, fPrinter, name.data(), nullptr, nullptr, 0));
  Bytes dm = DefaultDevMode();
  PublicFields d = Decode(dm);
  EXPECT_EQ(220, d.size);
  EXPECT_EQ(952, d.extra);
  // The application sets its options in the public fields and merges.
  StoreU16(dm.data() + 76, 2);  // landscape
  StoreU16(dm.data() + 78, 9);  // A4
  StoreU16(dm.data() + 86, 3);  // copies
  StoreU16(dm.data() + 94, 2);  // long-edge duplex
  StoreU32(dm.data() + 72, LoadU32(dm.data() + 72) | 0x1 | 0x2 | 0x100 | 0x1000);
  Bytes merged(1172, 0xEE);
  EXPECT_EQ(1, DocumentPropertiesW(nullptr, fPrinter, name.data(), Dm(merged), Dm(dm),
                                   DM_IN_BUFFER | DM_OUT_BUFFER));
  d = Decode(merged);
  EXPECT_EQ(2, d.orientation);
  EXPECT_EQ(9, d.paper);
  EXPECT_EQ(3, d.copies);
  EXPECT_EQ(220, d.size);
  EXPECT_TRUE(GDevModeBase::CheckHeader(merged.data(), merged.size()));
}

TEST_F(UiLibraryTest, FlaggedApplicationsGetThePublicPartAndNoStubPastIt) {
  // The application-flags library beside the driver marks this process.
  static uint32_t (*flags)() = [] { return uint32_t{0x100}; };
  KvRegisterModule(u"C:\\drivers\\kvappflags.DLL",
                   {{"GetAppFlags", reinterpret_cast<FARPROC>(flags)}});
  UiLibraryKeeper().Stop();
  FreeLibrary(fModule);
  fModule = LoadLibraryW(kUiModule);
  ASSERT_NE(nullptr, fModule);
  EXPECT_EQ(0x100u, UiApplicationFlags());
  std::u16string name = kUiPrinter;
  EXPECT_EQ(220, DocumentPropertiesW(nullptr, fPrinter, name.data(), nullptr, nullptr, 0));
  // DC_SIZE still answers dmSize; DC_EXTRA 0.
  EXPECT_EQ(220, DeviceCapabilitiesW(name.c_str(), u"FILE:", DC_SIZE, nullptr, nullptr));
  EXPECT_EQ(0, DeviceCapabilitiesW(name.c_str(), u"FILE:", DC_EXTRA, nullptr, nullptr));
  // Mode 0x100A into the 220 bytes the application was told of: nothing
  // is written past them.
  Bytes out(220 + 16, 0xAB);
  EXPECT_EQ(1, DocumentPropertiesW(nullptr, fPrinter, name.data(), Dm(out), nullptr, 0x100A));
  for (size_t i = 220; i < out.size(); ++i) ASSERT_EQ(0xAB, out[i]) << i;
  KvUnregisterModule(u"C:\\drivers\\kvappflags.DLL");
}

TEST_F(UiLibraryTest, Mode100AWritesTheStubBlockPastThePublicPart) {
  std::u16string name = kUiPrinter;
  Bytes out(1172 + 8, 0xAB);
  EXPECT_EQ(1, DocumentPropertiesW(nullptr, fPrinter, name.data(), Dm(out), nullptr, 0x100A));
  EXPECT_EQ(220, LoadU16(out.data() + 68));
  EXPECT_EQ(952, LoadU16(out.data() + 70));  // max(1172 - 220, 152)
  EXPECT_EQ(0, std::memcmp(out.data() + 220, "KVKV", 4));
  EXPECT_EQ(152, LoadU16(out.data() + 224));
  for (size_t i = 226; i < 220 + 152; ++i) ASSERT_EQ(0, out[i]) << i;
  for (size_t i = 1172; i < out.size(); ++i) ASSERT_EQ(0xAB, out[i]) << i;
}

TEST_F(UiLibraryTest, FailureValues) {
  // An unknown printer: no object, the failure value of each export.
  HANDLE none = nullptr;
  std::u16string unknown = u"No Such Printer";
  EXPECT_EQ(0u, DrvDeviceCapabilities(none, unknown.data(), DC_SIZE, nullptr, nullptr));
  EXPECT_EQ(0, DrvDocumentProperties(nullptr, none, unknown.data(), nullptr, nullptr, 0));
  LONG size = 0;
  EXPECT_FALSE(DrvConvertDevMode(unknown.data(), nullptr, nullptr, &size, CDM_DRIVER_DEFAULT));
  EXPECT_EQ(0, DrvPrinterEvent(unknown.data(), 1, 0, 0));
  EXPECT_EQ(1u, KVDrv_RegisterExtension("No Such Printer", "x", 1));
  // Sheets without a header.
  EXPECT_EQ(-1, DrvDocumentPropertySheets(nullptr, 0));
  PROPSHEETUI_INFO info{};
  EXPECT_EQ(-1, DrvDocumentPropertySheets(&info, 0));
  EXPECT_EQ(-1, DrvDevicePropertySheets(nullptr, 0));
  EXPECT_EQ(-1, DrvDevicePropertySheets(&info, 0));
  DOCUMENTPROPERTYHEADER shortHeader{};
  shortHeader.cbSize = 20;
  shortHeader.hPrinter = fPrinter;
  EXPECT_EQ(-1, DrvDocumentPropertySheets(nullptr, reinterpret_cast<LPARAM>(&shortHeader)));
  DEVICEPROPERTYHEADER shortDevice{kDevicePropertyHeaderSize - 1, 0, fPrinter, nullptr};
  PROPSHEETUI_INFO deviceInfo{};
  deviceInfo.cbSize = sizeof deviceInfo;
  deviceInfo.lParamInit = reinterpret_cast<LPARAM>(&shortDevice);
  deviceInfo.Reason = PROPSHEETUI_REASON_INIT;
  EXPECT_EQ(-1, DrvDevicePropertySheets(&deviceInfo, 0));
  // The print query with a record of the wrong size.
  DEVQUERYPRINT_INFO query{};
  query.cbSize = 20;
  query.Level = 1;
  query.hPrinter = fPrinter;
  EXPECT_FALSE(DevQueryPrintEx(&query));
  EXPECT_FALSE(DevQueryPrintEx(nullptr));
  // The upgrade: level 2, null fields: 87 and no printer opened.
  std::u16string printer = kUiPrinter, folder = u"C:\\old";
  DRIVER_UPGRADE_INFO_1W upgrade{printer.data(), folder.data()};
  const size_t open = KvOpenPrinterCount();
  struct Case {
    DWORD level;
    DRIVER_UPGRADE_INFO_1W record;
    bool null;
  };
  for (const Case& c : {Case{2, upgrade, false}, Case{1, {nullptr, folder.data()}, false},
                        Case{1, {printer.data(), nullptr}, false}, Case{1, upgrade, true}}) {
    SetLastError(0);
    DRIVER_UPGRADE_INFO_1W record = c.record;
    EXPECT_FALSE(DrvUpgradePrinter(c.level, c.null ? nullptr : reinterpret_cast<LPBYTE>(&record)));
    EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
    EXPECT_EQ(open, KvOpenPrinterCount());
  }
  // CDM_CONVERT351 keeps the last error.
  SetLastError(1234);
  Bytes out(1172);
  size = 1172;
  EXPECT_FALSE(DrvConvertDevMode(printer.data(), nullptr, Dm(out), &size, CDM_CONVERT351));
  EXPECT_EQ(1234u, GetLastError());
}

TEST_F(UiLibraryTest, DeviceContextsHoldTheirObjectUntilDeleted) {
  GDriverServer* server = GDriverServer::Instance();
  ASSERT_NE(nullptr, server);
  const uint32_t before = server->PrinterCount();
  HDC dc = reinterpret_cast<HDC>(uintptr_t{0x1013});
  HDC other = reinterpret_cast<HDC>(uintptr_t{0x1023});  // the same bucket
  // A context never created: -1, nothing held.
  EXPECT_EQ(-1, DrvDocumentEvent(fPrinter, dc, 5, 0, nullptr, 0, nullptr));
  Bytes dm = DefaultDevMode();
  CreateDCEventInput input{nullptr, nullptr, Dm(dm), FALSE};
  DEVMODEW* copy = nullptr;
  ASSERT_EQ(1, DrvDocumentEvent(fPrinter, dc, 1, sizeof input, &input, sizeof copy, &copy));
  EXPECT_EQ(before + 1, server->PrinterCount());
  // Created again before its POST: the first object is given back.
  ASSERT_EQ(1, DrvDocumentEvent(fPrinter, dc, 1, sizeof input, &input, sizeof copy, &copy));
  EXPECT_EQ(before + 1, server->PrinterCount());
  ASSERT_EQ(1, DrvDocumentEvent(fPrinter, other, 1, sizeof input, &input, sizeof copy, &copy));
  EXPECT_EQ(before + 2, server->PrinterCount());
  EXPECT_EQ(1, DrvDocumentEvent(fPrinter, dc, 2, sizeof copy, &copy, 0, nullptr));
  EXPECT_EQ(1, DrvDocumentEvent(fPrinter, dc, 6, 0, nullptr, 0, nullptr));
  EXPECT_EQ(0, DrvDocumentEvent(fPrinter, dc, 10, 0, nullptr, 0, nullptr));
  EXPECT_EQ(before + 1, server->PrinterCount());
  EXPECT_EQ(-1, DrvDocumentEvent(fPrinter, dc, 6, 0, nullptr, 0, nullptr));
  EXPECT_EQ(0, DrvDocumentEvent(fPrinter, other, 10, 0, nullptr, 0, nullptr));
  EXPECT_EQ(before, server->PrinterCount());
  // A creation whose input is short of its record fails; GDI sends no
  // DELETEDC after it, so nothing may stay held, and the keeper, with no
  // document open, lets go after its idle intervals.
  EXPECT_EQ(-1, DrvDocumentEvent(fPrinter, dc, 1, sizeof input - 1, &input, sizeof copy, &copy));
  EXPECT_EQ(before, server->PrinterCount());
  EXPECT_EQ(-1, DrvDocumentEvent(fPrinter, dc, 2, sizeof copy, &copy, 0, nullptr));
  EXPECT_EQ(before, server->PrinterCount());
  // The keeper's thread runs on the real clock here: two intervals of
  // 500 ms, waited for at most 10 s.
  GLibraryKeeper& keeper = UiLibraryKeeper();
  for (int i = 0; i < 200 && keeper.Holding(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(keeper.Holding()) << "a failed creation left a document open";
}

TEST_F(UiLibraryTest, ConvertDevModeChecksHeadersAndSizes) {
  std::u16string printer = kUiPrinter;
  // A short output: 122 and the needed size.
  Bytes small(100);
  LONG size = 100;
  SetLastError(0);
  EXPECT_FALSE(DrvConvertDevMode(printer.data(), nullptr, Dm(small), &size, CDM_DRIVER_DEFAULT));
  EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, GetLastError());
  EXPECT_EQ(1172, size);
  // The default.
  Bytes out(1172);
  size = 1172;
  ASSERT_TRUE(DrvConvertDevMode(printer.data(), nullptr, Dm(out), &size, CDM_DRIVER_DEFAULT));
  EXPECT_TRUE(GDevModeBase::CheckHeader(out.data(), out.size()));
  // A conversion of this driver's own mode works; a foreign one is 87.
  Bytes target(1172);
  std::memcpy(target.data(), out.data(), out.size());
  StoreU16(out.data() + 86, 4);
  EXPECT_TRUE(DrvConvertDevMode(printer.data(), Dm(out), Dm(target), &size, CDM_CONVERT));
  EXPECT_EQ(4, LoadU16(target.data() + 86));
  Bytes foreign = out;
  std::memset(foreign.data() + 224, 'x', 32);  // another model's private part
  StoreU16(foreign.data() + 222, 30);
  SetLastError(0);
  EXPECT_FALSE(DrvConvertDevMode(printer.data(), Dm(foreign), Dm(target), &size, CDM_CONVERT));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
}

TEST_F(UiLibraryTest, ForeignDeviceModesGiveTheDefaultsWithTheirPublicFields) {
  std::u16string name = kUiPrinter;
  // A public part alone (dmDriverExtra 0), and one with a private part of
  // another driver: both merge their public fields into the defaults.
  for (uint16_t extra : {uint16_t{0}, uint16_t{64}}) {
    Bytes in(220 + extra, 0);
    StoreU16(in.data() + 64, 0x401);
    StoreU16(in.data() + 68, 220);
    StoreU16(in.data() + 70, extra);
    StoreU32(in.data() + 72, 0x100);
    StoreU16(in.data() + 86, 7);
    for (size_t i = 220; i < in.size(); ++i) in[i] = static_cast<uint8_t>(i * 7);
    Bytes out(1172, 0);
    EXPECT_EQ(1, DocumentPropertiesW(nullptr, fPrinter, name.data(), Dm(out), Dm(in),
                                     DM_IN_BUFFER | DM_OUT_BUFFER))
        << extra;
    EXPECT_EQ(7, LoadU16(out.data() + 86)) << extra;
    EXPECT_TRUE(GDevModeBase::CheckHeader(out.data(), out.size())) << extra;
  }
}

}  // namespace

namespace {

TEST_F(UiLibraryTest, RegisteringAnExtensionReachesTheStoreAndClosesItsHandle) {
  // The shipped configuration allows no extension (node 984 is 0 or
  // missing): the store's refusal, 5, comes back, and the all-access
  // handle opened to write printer data is closed again.
  const size_t open = KvOpenPrinterCount();
  EXPECT_EQ(5u, KVDrv_RegisterExtension("Kelvane Corvid 4400", "kvext", 1));
  EXPECT_EQ(open, KvOpenPrinterCount());
}

}  // namespace

TEST(LibraryKeeper, DropsItsReferenceWhenIdleAndKeepsItForOpenDocuments) {
  const std::u16string path = u"C:\\drivers\\kvkeeper.DLL";
  KvRegisterModule(path, {});
  KvClock::SetManual(true);
  {
    GLibraryKeeper keeper;
    keeper.MarkActivity();
    keeper.StartPath(path);
    EXPECT_EQ(1, KvModuleLoadCount(path));
    // One interval uses up the export's activity; the next finds none.
    ASSERT_TRUE(KvClock::Advance(GLibraryKeeper::kInterval));
    EXPECT_EQ(1, KvModuleLoadCount(path));
    ASSERT_TRUE(KvClock::Advance(GLibraryKeeper::kInterval));
    EXPECT_EQ(0, KvModuleLoadCount(path));
    EXPECT_FALSE(keeper.Holding());
    // A document opened later takes the reference again and keeps it.
    keeper.SetDocumentOpen(true);
    EXPECT_EQ(1, KvModuleLoadCount(path));
    ASSERT_TRUE(KvClock::Advance(8 * GLibraryKeeper::kInterval));
    EXPECT_EQ(1, KvModuleLoadCount(path));
    keeper.SetDocumentOpen(false);
    keeper.MarkActivity();
    ASSERT_TRUE(KvClock::Advance(GLibraryKeeper::kInterval));
    EXPECT_EQ(1, KvModuleLoadCount(path));  // the last export still counts
    ASSERT_TRUE(KvClock::Advance(GLibraryKeeper::kInterval));
    EXPECT_EQ(0, KvModuleLoadCount(path));
    keeper.Stop();
  }
  KvClock::SetManual(false);
  KvUnregisterModule(path);
}

namespace {

// What a thread of the application does with the keeper before it ends.
struct OwnerStep {
  GLibraryKeeper* keeper;
  const std::u16string* path;
  bool openDocument;
};

DWORD TakeTheReferenceAndEnd(LPVOID p) {
  const auto* step = static_cast<const OwnerStep*>(p);
  step->keeper->MarkActivity();
  if (step->openDocument)
    step->keeper->SetDocumentOpen(true);
  else
    step->keeper->StartPath(*step->path);
  return 0;
}

}  // namespace

// The thread that took the reference ends: the keeper lets go at once,
// whatever the activity, unless a document is open; then it keeps the
// reference until the document closes and the intervals pass.
TEST(LibraryKeeper, LetsGoWhenItsOwnerEndsUnlessADocumentIsOpen) {
  const std::u16string path = u"C:\\drivers\\kvkeeper.DLL";
  KvRegisterModule(path, {});
  KvClock::SetManual(true);
  for (bool document : {false, true}) {
    GLibraryKeeper keeper;
    if (document) {
      // The path is known, and the first reference already let go.
      keeper.StartPath(path);
      ASSERT_TRUE(KvClock::Advance(GLibraryKeeper::kInterval));
      ASSERT_EQ(0, KvModuleLoadCount(path));
    }
    OwnerStep step{&keeper, &path, document};
    HANDLE owner = CreateThread(nullptr, 0, &TakeTheReferenceAndEnd, &step, 0, nullptr);
    ASSERT_NE(owner, nullptr);
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(owner, INFINITE));
    CloseHandle(owner);
    ASSERT_TRUE(KvClock::Settle());
    if (!document) {
      EXPECT_EQ(0, KvModuleLoadCount(path)) << "no time passed, the activity was fresh";
      EXPECT_FALSE(keeper.Holding());
      // Started again (the library loaded anew), it takes a new reference.
      keeper.StartPath(path);
      EXPECT_EQ(1, KvModuleLoadCount(path));
      keeper.Stop();
      EXPECT_EQ(0, KvModuleLoadCount(path));
      continue;
    }
    ASSERT_TRUE(KvClock::Advance(6 * GLibraryKeeper::kInterval));
    EXPECT_EQ(1, KvModuleLoadCount(path)) << "the open document keeps the library";
    keeper.SetDocumentOpen(false);
    ASSERT_TRUE(KvClock::Advance(GLibraryKeeper::kInterval));
    EXPECT_EQ(0, KvModuleLoadCount(path));
    keeper.Stop();
  }
  KvClock::SetManual(false);
  KvUnregisterModule(path);
}
