// The device: call order through the driver functions, GDIINFO and
// DEVINFO of a recorded job, and engine paths as path graphics.
#include "render/device/ntdevice.h"

#include <gtest/gtest.h>

#include "framework/pipeline/graphics/shapes.h"
#include "render/ddi/drivertest.h"
#include "render/ddi/ntpdev.h"
#include "render/device/errordevice.h"
#include "render/graphics/rendergraphics.h"
#include "testing/jobstream.h"
#include "testing/xldisasm.h"

namespace {

// Checks the device on two levels. The fixture tests drive it as the engine would, through the
// driver entry points, and compare the answers, the engine's last error and the bytes written for
// the job. The path, code and error-device tests build a GNTDevice without a printer and call its
// methods directly. The last error is one shared value, so a test that relies on it staying
// unchanged sets it beforehand.
class DeviceTest : public DriverTest {};

TEST_F(DeviceTest, StartPageWithoutStartDocIsRefusedWithoutAnError) {
  auto dc = Open();
  ASSERT_TRUE(dc);
  // Cleared first, so that the 0 read below proves the refusal recorded nothing: StartPage returns
  // as soon as the validator refuses, before it sends a command or enters the error state.
  EngSetLastError(0);
  EXPECT_FALSE(dc->StartPage());
  EXPECT_EQ(EngGetLastError(), 0u);
  // A drawing call outside a page draws nothing and answers 1.
  dc->SetBrush(0);
  EXPECT_TRUE(dc->Rectangle(0, 0, 10, 10));
  EXPECT_TRUE(Written().empty());
}

TEST_F(DeviceTest, AfterAFailedSendPageOnlyTheEndingCallsPass) {
  auto dc = Open();
  ASSERT_TRUE(dc);
  ASSERT_TRUE(dc->StartDoc(u"Fail", 1));
  ASSERT_TRUE(dc->StartPage());
  dc->SetBrush(0x808080);
  ASSERT_TRUE(dc->Rectangle(10, 10, 200, 200));
  // Armed only once the page is open and drawn on, so that the failure surfaces in EndPage and not
  // in an earlier call.
  kvddi::FailWrite(1);
  EXPECT_FALSE(dc->EndPage());
  EXPECT_EQ(EngGetLastError(), 1223u);  // a failed write: code 5
  auto* device = static_cast<NTPdev*>(dc->Pdev())->device;
  EXPECT_EQ(device->GetDocumentState(), GNTDevice::kInError);
  EXPECT_EQ(device->Validate(GNTDevice::kStartPage), GNTDevice::kDeviceInError);
  EXPECT_EQ(device->Validate(GNTDevice::kDrawing), GNTDevice::kDeviceInError);
  // StartDoc is refused too: a new document cannot clear the error, the failed one has to be ended
  // first.
  EXPECT_EQ(device->Validate(GNTDevice::kStartDoc), GNTDevice::kDeviceInError);
  // The ending calls stay open so that the engine can unwind page, document, surface and PDEV
  // after a failure.
  for (int32_t kind : {GNTDevice::kEndDoc, GNTDevice::kSendPage, GNTDevice::kDisableSurface,
                       GNTDevice::kDisablePDEV})
    EXPECT_EQ(device->Validate(kind), 0) << kind;
  EXPECT_FALSE(dc->StartPage());
  // A page ended in the error state answers 0 with "invalid printer state".
  EXPECT_FALSE(dc->EndPage());
  // SendPage passes the validator, but in the error state it skips the chain and takes code 403,
  // which becomes 1906.
  EXPECT_EQ(EngGetLastError(), 1906u);
  // In the error state EndDoc sends nothing and keeps its initial answer of 1.
  EXPECT_TRUE(dc->EndDoc());
  // The device may be taken down: the error state gave way at the end.
  EXPECT_EQ(device->Validate(GNTDevice::kDisableSurface), 0);
}

TEST_F(DeviceTest, ResetInADocumentKeepsTheJobWithTheNewPdev) {
  auto dc = Open();
  ASSERT_TRUE(dc);
  ASSERT_TRUE(dc->StartDoc(u"Reset", 1));
  ASSERT_TRUE(dc->StartPage());
  dc->SetBrush(0x112233);
  ASSERT_TRUE(dc->Rectangle(10, 10, 100, 100));
  ASSERT_TRUE(dc->EndPage());
  auto* oldRecord = static_cast<NTPdev*>(dc->Pdev());
  // Remembered before the reset, because the checks below are about which record holds this very
  // object.
  GNTDevice* jobDevice = oldRecord->device;

  // The engine makes a new PDEV for the new device mode and resets.
  HDEV hdev = nullptr;
  DHPDEV fresh = EnableFreshPdev(&hdev);
  ASSERT_TRUE(fresh);
  // The reset exchanges the devices behind the two records: the one that carries the job moves to
  // the new record, and the freshly enabled one ends up behind the old record.
  ASSERT_TRUE(DrvResetPDEV(oldRecord, fresh));
  auto* newRecord = static_cast<NTPdev*>(fresh);
  EXPECT_EQ(newRecord->device, jobDevice);
  EXPECT_NE(oldRecord->device, jobDevice);
  EXPECT_EQ(oldRecord->device->GetDocumentState(), GNTDevice::kResetInDocument);

  // The old PDEV (now the new device) goes; the job goes on.
  HSURF surface = DrvEnableSurface(fresh);
  ASSERT_TRUE(surface);
  SURFOBJ* so = EngLockSurface(surface);
  // The document and page entries below receive only the surface, so its dhpdev has to name the
  // record that now holds the job device.
  so->dhpdev = fresh;
  // The engine starts the document again on the new surface; the job in
  // progress goes on.
  std::u16string doc = u"Reset";
  ASSERT_TRUE(DrvStartDoc(so, doc.data(), 1));
  ASSERT_TRUE(DrvStartPage(so));
  ASSERT_TRUE(DrvSendPage(so));
  ASSERT_TRUE(DrvEndDoc(so, 0));
  EngUnlockSurface(so);
  DrvDisableSurface(fresh);
  DrvDisablePDEV(fresh);
  kvddi::DeleteDevice(hdev);

  KvJobStream job = KvSplitJob(Written());
  ASSERT_TRUE(job.ok);
  const std::string ops = XLOperatorSequence(job.xl);
  // The two operators must be neighbours: the page sent before the reset and the page sent after
  // it lie in one job, with no document end or second start between them.
  EXPECT_NE(ops.find("EndPage BeginPage"), std::string::npos) << ops;
}

TEST_F(DeviceTest, GdiInfoAndDevInfoOfARecordedJob) {
  auto dc = Open();
  ASSERT_TRUE(dc);
  const GDIINFO& g = dc->Info();
  EXPECT_EQ(g.ulVersion, 0x401u);
  EXPECT_EQ(g.ulTechnology, 2u);
  // Letter at 600 dpi, 1/6-inch sides and top, 1/2-inch bottom.
  EXPECT_EQ(g.ulHorzRes, 4900u);
  // The sheet is 5100 by 6600 pixels. Two sides of 100 leave 4900 across; 100 at the top and 300
  // at the bottom leave 6200 down.
  EXPECT_EQ(g.ulVertRes, 6200u);
  // Whole millimetres of the imageable area: 4900 / 600 * 25.4 is 207.4, and 6200 / 600 * 25.4 is
  // 262.5, both cut down.
  EXPECT_EQ(g.ulHorzSize, 207u);
  EXPECT_EQ(g.ulVertSize, 262u);
  EXPECT_EQ(g.ptlPhysOffset.x, 100);
  EXPECT_EQ(g.ptlPhysOffset.y, 100);
  EXPECT_EQ(g.szlPhysSize.cx, 5100);
  EXPECT_EQ(g.szlPhysSize.cy, 6600);
  EXPECT_EQ(g.cBitsPixel, 24u);
  EXPECT_EQ(g.ulLogPixelsX, 600u);
  // The diagonal of 600 by 600, 848.5, cut to a whole number.
  EXPECT_EQ(g.ulAspectXY, 848u);
  EXPECT_EQ(g.denStyleStep, 24);
  EXPECT_EQ(g.ulHTOutputFormat, 2u);
  EXPECT_EQ(g.ulHTPatternSize, 5u);
  EXPECT_EQ(g.flHTFlags, 2u);
  const DEVINFO& d = dc->DevInfo();
  EXPECT_EQ(d.flGraphicsCaps, 0x211Du);
  EXPECT_EQ(d.iDitherFormat, BMF_24BPP);
  EXPECT_EQ(d.lfDefaultFont.lfHeight, -83);
  EXPECT_EQ(d.lfAnsiVarFont.lfPitchAndFamily, 0x22);
  EXPECT_EQ(d.lfAnsiFixFont.lfFaceName[0], u'C');
  EXPECT_NE(d.hpalDefault, nullptr);
}

TEST_F(DeviceTest, GdiInfoIsWrittenOnlyAsFarAsTheEnginesSize) {
  std::vector<uint8_t> dm = kvprint::MakeDevMode({});
  ULONG info[8];
  // The array has eight words but the call names only four. The pattern makes a write past the
  // stated size visible.
  std::fill(std::begin(info), std::end(info), 0xAAAAAAAAu);
  DEVINFO devInfo{};
  std::u16string name = kvprint::kPrinterName;
  HDEV hdev = kvddi::CreateDevice(fPrinter);
  DHPDEV pdev =
      DrvEnablePDEV(reinterpret_cast<DEVMODEW*>(dm.data()), nullptr, 0, nullptr, 4 * sizeof(ULONG),
                    info, sizeof devInfo, &devInfo, hdev, name.data(), fPrinter);
  ASSERT_TRUE(pdev);
  EXPECT_EQ(info[0], 0x401u);
  // The first word beyond the 16 bytes passed as the size.
  EXPECT_EQ(info[4], 0xAAAAAAAAu);
  DrvDisablePDEV(pdev);
  kvddi::DeleteDevice(hdev);
}

TEST_F(DeviceTest, AHostileDeviceModeGetsThePrintersDefaults) {
  std::vector<uint8_t> dm = kvprint::MakeDevMode({});
  // The device name takes 64 bytes and two 16-bit versions follow, so bytes 68 and 69 are dmSize,
  // which becomes 65535 here.
  dm[68] = 0xFF;  // dmSize beyond the public part
  dm[69] = 0xFF;
  GDIINFO info{};
  DEVINFO devInfo{};
  std::u16string name = kvprint::kPrinterName;
  HDEV hdev = kvddi::CreateDevice(fPrinter);
  DHPDEV pdev = DrvEnablePDEV(reinterpret_cast<DEVMODEW*>(dm.data()), nullptr, 0, nullptr,
                              sizeof info, reinterpret_cast<ULONG*>(&info), sizeof devInfo,
                              &devInfo, hdev, name.data(), fPrinter);
  ASSERT_TRUE(pdev);
  EXPECT_EQ(info.ulHorzRes, 4900u);  // Letter, the printer's default
  DrvDisablePDEV(pdev);
  kvddi::DeleteDevice(hdev);
}

// --- Paths -------------------------------------------------------------------

struct PathDeleter {
  // A path made by EngCreatePath belongs to the engine and has to go back through EngDeletePath,
  // not through delete.
  void operator()(PATHOBJ* p) const { EngDeletePath(p); }
};

struct PathCase {
  const char* name;
  std::vector<std::vector<POINTL>> subPaths;  // pixels; each closed when `closed`
  bool closed;
  bool beziers;  // the points after the first are Bezier points
  // The expected IsA value: 659 for a rectangle graphic, 603 for a path graphic.
  RWClassID graphic;
  size_t subGraphics;  // sub-path graphics of a path graphic
};

std::unique_ptr<PATHOBJ, PathDeleter> MakePath(const PathCase& c) {
  std::unique_ptr<PATHOBJ, PathDeleter> path(EngCreatePath());
  for (const auto& sub : c.subPaths) {
    // The first point only sets the position, so a sub-path needs at least one point, and a Bezier
    // case needs a multiple of three after it.
    PATHOBJ_bMoveTo(path.get(), kvgdi::Fix(sub[0].x, sub[0].y));
    std::vector<POINTFIX> rest;
    for (size_t i = 1; i < sub.size(); ++i) rest.push_back(kvgdi::Fix(sub[i].x, sub[i].y));
    if (c.beziers)
      PATHOBJ_bPolyBezierTo(path.get(), rest.data(), ULONG(rest.size()));
    else
      PATHOBJ_bPolyLineTo(path.get(), rest.data(), ULONG(rest.size()));
    if (c.closed) PATHOBJ_bCloseFigure(path.get());
  }
  return path;
}

TEST(DevicePathTest, PathsBecomeRectanglesOrPathsOfSubPaths) {
  // The two squares differ only in the repeated start point. IsRectanglePath takes exactly four
  // points, so the five-point one stays a path with one sub-path.
  const PathCase cases[] = {
      {"4-point square", {{{10, 20}, {110, 20}, {110, 120}, {10, 120}}}, true, false, 659, 0},
      {"5-point square",
       {{{10, 20}, {110, 20}, {110, 120}, {10, 120}, {10, 20}}},
       true,
       false,
       603,
       1},
      {"two sub-paths",
       {{{10, 20}, {110, 20}, {60, 90}}, {{200, 20}, {300, 20}, {250, 90}}},
       true,
       false,
       603,
       2},
      {"Beziers", {{{0, 0}, {10, 30}, {20, 30}, {30, 0}}}, false, true, 603, 1},
      {"triangle", {{{0, 0}, {40, 0}, {20, 30}}}, true, false, 603, 1},
  };
  // No PDEV is enabled: BuildPathGraphic works from the path record alone and reads no device
  // state.
  GNTDevice device(nullptr, u"P", u"D", u"LPT1:", 0);
  for (const PathCase& c : cases) {
    auto path = MakePath(c);
    PathRecord record{path->fl, path.get(), 0};
    std::unique_ptr<GGraphic> graphic(device.BuildPathGraphic(record, 0, nullptr));
    ASSERT_TRUE(graphic) << c.name;
    EXPECT_EQ(graphic->IsA(), c.graphic) << c.name;
    // A rectangle graphic fails this cast, so its expected count of 0 is not compared.
    if (auto* p = dynamic_cast<GPathGraphic*>(graphic.get())) {
      std::unique_ptr<GIterator> it = p->CreatePieceIterator();
      size_t n = 0;
      while (it->Next()) {
        auto* sub = dynamic_cast<GPathGraphic*>(it->Current());
        ASSERT_TRUE(sub) << c.name;
        EXPECT_EQ(sub->IsClosed(), c.closed ? 1 : 0) << c.name;
        std::unique_ptr<GIterator> pieces = sub->CreatePieceIterator();
        ASSERT_TRUE(pieces->Next());
        // The first run of a sub-path has to be a form that carries its own start point, 653 for
        // curves and 658 for lines, not one that continues from an earlier run.
        EXPECT_EQ(pieces->Current()->IsA(), c.beziers ? RWClassID(653) : RWClassID(658)) << c.name;
        ++n;
      }
      EXPECT_EQ(n, c.subGraphics) << c.name;
    }
  }
}

TEST(DevicePathTest, ARectangleKeepsItsBoundsAndPointsBeyondSixteenBitsAreClamped) {
  GNTDevice device(nullptr, u"P", u"D", u"LPT1:", 0);
  // Starts at the bottom right corner and runs leftwards, to show that neither the starting corner
  // nor the direction matters.
  PathCase square{"", {{{110, 120}, {10, 120}, {10, 20}, {110, 20}}}, true, false, 659, 0};
  auto path = MakePath(square);
  PathRecord record{path->fl, path.get(), 0};
  std::unique_ptr<GGraphic> graphic(device.BuildPathGraphic(record, 0, nullptr));
  auto* rect = dynamic_cast<GRectangleGraphic*>(graphic.get());
  ASSERT_TRUE(rect);
  EXPECT_EQ(*rect->GetBounds(), (ShortRect{10, 20, 110, 120}));

  // -70000 becomes -32768, and 70000 and 40000 become 32767, while 5 stays as it is. Without the
  // clamp the values would wrap to other positions on the page.
  PathCase far{"", {{{-70000, 5}, {70000, 5}, {0, 40000}}}, true, false, 603, 1};
  auto farPath = MakePath(far);
  PathRecord farRecord{farPath->fl, farPath.get(), 0};
  std::unique_ptr<GGraphic> clamped(device.BuildPathGraphic(farRecord, 0, nullptr));
  auto* outer = dynamic_cast<GPathGraphic*>(clamped.get());
  ASSERT_TRUE(outer);
  EXPECT_EQ(outer->GetBounds(), (ShortRect{-32768, 5, 32767, 32767}));
}

TEST(DevicePathTest, AnEmptyPathGivesNoGraphic) {
  GNTDevice device(nullptr, u"P", u"D", u"LPT1:", 0);
  std::unique_ptr<PATHOBJ, PathDeleter> path(EngCreatePath());
  PathRecord record{0, path.get(), 0};
  // The enumeration yields no points, so no piece is collected and no graphic is made.
  EXPECT_EQ(device.BuildPathGraphic(record, 0, nullptr), nullptr);
}

TEST(DeviceCodesTest, PipelineCodesBecomeEngineErrors) {
  const std::pair<uint16_t, ULONG> cases[] = {{2, 112},    {3, 8},      {4, 1223}, {5, 1223},
                                              {7, 87},     {8, 55},     {101, 14}, {102, 1001},
                                              {103, 1450}, {403, 1906}, {601, 31}};
  for (auto [code, error] : cases) EXPECT_EQ(GNTDevice::EngineErrorFor(code), error) << code;
  // 77 is just a marker: code 0 means success and must not wipe out an error recorded earlier.
  EngSetLastError(77);
  GNTDevice::RecordError(0);
  EXPECT_EQ(EngGetLastError(), 77u);
}

TEST(DeviceCodesTest, MixesBecomeRasterOperations) {
  EXPECT_EQ(GNTDevice::RasterOperationFromMix(0x0D0D), 0xF0F0);
  EXPECT_EQ(GNTDevice::RasterOperationFromMix(0x0101), 0x0000);
  // The high byte 0x10 is operation 16, white, and gives 0xFF; the low byte 6 inverts the
  // destination and gives 0x55.
  EXPECT_EQ(GNTDevice::RasterOperationFromMix(0x1006), 0xFF55);
  EXPECT_EQ(GNTDevice::RasterOperationFromMix(0x0011), 0xF0F0);  // out of range: pattern copy
  EXPECT_EQ(GNTDevice::BinaryOperationOf(0xF0), 13u);
  // 0xCC copies the source, and a binary operation knows only pen and destination, so it has no
  // number there.
  EXPECT_EQ(GNTDevice::BinaryOperationOf(0xCC), 0u);
}

TEST(ErrorDeviceTest, EveryCallFailsWithOutOfMemoryButTheEndsReachTheWrappedDevice) {
  auto wrapped = std::make_unique<GNTDevice>(nullptr, u"P", u"D", u"LPT1:", 0);
  // Kept as a plain pointer because the move below empties the owning one.
  GNTDevice* inner = wrapped.get();
  GErrorDevice device(std::move(wrapped));
  EXPECT_EQ(device.GetWrapped(), inner);
  EngSetLastError(0);
  EXPECT_EQ(device.StartPage(nullptr), 0);
  EXPECT_EQ(EngGetLastError(), 14u);
  PathRecord record;
  EngSetLastError(0);
  // Path calls report failure as -1; 0 would have another meaning to the engine.
  EXPECT_EQ(device.StrokePath(record, nullptr, nullptr, nullptr, nullptr, nullptr, 0x0D0D), -1);
  EXPECT_EQ(EngGetLastError(), 14u);
  EXPECT_EQ(device.EnableSurface(), nullptr);
  EXPECT_EQ(device.GetStatus(), 3);
  // Disabling goes to the wrapped device (refused there: no PDEV enabled).
  EXPECT_EQ(device.DisablePDEV(), GNTDevice::kOutOfOrder);
}

}  // namespace
