/*
 * Checks which picture and text each kind of gauge gives for a known level record. Two modules are
 * filled with numbered bitmaps, and a drawn gauge is judged by the module and number its bitmap
 * came from, not by its pixels. A gauge case puts a raw record into the fixture's printer with
 * Levels, has the status object read it with RefreshFullStatus, and only then draws, since a draw
 * works from the last refresh. The final test covers the notice that stands in for the gauges.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/gdi/gdi.h"
#include "platform/win32/gdi/screendraw.h"
#include "toolbox/app/gaugepictures.h"
#include "toolbox/app/printerstatus.h"
#include "toolbox/app/statustest.h"

namespace {

using kvstatustest::kServicesPath;
using kvstatustest::Picture;

class StatusGaugesTest : public kvstatustest::StatusTest {
 protected:
  // The base fixture goes first because the page comes from it, and the services module has to be
  // registered before LoadLibraryW can find it. The bitmap numbers cover limited ranges, so a
  // number outside them has no picture to load.
  void SetUp() override {
    StatusTest::SetUp();
    KvSetModuleStrings(kvstatustest::kLocalePath, 0,
                       {{1568, u"unknown"},
                        {1569, u"Black"},
                        {1572, u"Yellow"},
                        {1578, u"Colour"},
                        {1604, u"Level A"},
                        {1605, u"Level B"},
                        {1606, u"Level C"},
                        {1607, u"Charged %d% %s"},
                        {1608, u"Battery"},
                        {1612, u"Order supplies"},
                        {2929, u"Power: "},
                        {2930, u"mains"},
                        {2931, u"battery"},
                        {2932, u"Colour pen"}});
    for (uint16_t id = 80; id <= 180; ++id)
      KvSetModuleResource(kvstatustest::kLocalePath, {kRtBitmap, u""}, {id, u""}, 0, Picture());
    KvRegisterModule(kServicesPath, {});
    for (uint16_t id = 121; id <= 140; ++id)
      KvSetModuleResource(kServicesPath, {kRtBitmap, u""}, {id, u""}, 0, Picture());
    for (uint16_t id = 2741; id <= 2750; ++id)
      KvSetModuleResource(kServicesPath, {kRtBitmap, u""}, {id, u""}, 0, Picture());
    fServices = LoadLibraryW(reinterpret_cast<LPCWSTR>(kServicesPath));
    CPrinterStatus::SetServicesModule(fServices);
    fItem.hDC = GetDC(fPage);
    fItem.rcItem = {0, 0, 2, 2};
  }
  // The class-wide services handle is cleared before the library is freed, so that CPrinterStatus
  // is not left with a dead module. The base fixture goes last because the device context belongs
  // to its page.
  void TearDown() override {
    ReleaseDC(fPage, fItem.hDC);
    CPrinterStatus::SetServicesModule(nullptr);
    FreeLibrary(fServices);
    KvClearModuleResources(kServicesPath);
    KvUnregisterModule(kServicesPath);
    StatusTest::TearDown();
  }
  // The module ("locale" or "services") and number of a gauge's picture.
  static std::string Shown(const CPrinterStatus& status, unsigned slot) {
    // A slot is not always the gauge's argument: level gauges 0 and 1 land in slots 6 and 5, and
    // the battery and the pen type share slot 7.
    std::u16string module;
    WORD id = 0;
    if (!KvBitmapSource(status.GaugeBitmap(slot), &module, &id)) return "none";
    const char* from = module == kServicesPath               ? "services "
                       : module == kvstatustest::kLocalePath ? "locale "
                                                             : "? ";
    return from + std::to_string(id);
  }
  void Levels(uint16_t query, std::vector<uint8_t> record) {
    // A hardware record of zeros is enough for the refresh to succeed. Neither record reaches a
    // status object until its next RefreshFullStatus.
    fPrinter.fRecords[kQueryHardwareInfo] = std::vector<uint8_t>(240, 0);
    fPrinter.fRecords[query] = std::move(record);
  }
  HMODULE fServices = nullptr;
  DRAWITEMSTRUCT fItem{};
};

TEST_F(StatusGaugesTest, InkGaugesByLevel) {
  CPrinterStatus status(ePort_LocalUSB, &fPrinter);
  Prepare(status);
  EXPECT_EQ(status.DrawInkGauge(&fItem, 0), 0);  // no level data yet
  EXPECT_EQ(Shown(status, 0), "none");

  // Level 6 still gives gauge 0 its lowest picture, 80, and 7 moves on to 81. A level above 100 is
  // not refused: 255 shows picture 118 while the text below prints 255%.
  struct Row {
    int gauge, level;
    const char* shown;
  } rows[] = {{0, 0, "locale 80"},   {0, 6, "locale 80"},   {0, 7, "locale 81"},
              {0, 100, "locale 88"}, {3, 50, "locale 114"}, {3, 255, "locale 118"}};
  for (const Row& row : rows) {
    std::vector<uint8_t> levels(20, 0);
    // Byte 0 is not a gauge's level, so gauge 3 reads byte 4.
    levels[1 + row.gauge] = static_cast<uint8_t>(row.level);
    Levels(kQuerySupplyLevels, levels);
    ASSERT_EQ(status.RefreshFullStatus(), 1);
    // Taken before the draw, which replaces it; a gauge not drawn before has no old picture to
    // check.
    HBITMAP before = status.GaugeBitmap(static_cast<unsigned>(row.gauge));
    EXPECT_EQ(status.DrawInkGauge(&fItem, row.gauge), 1) << row.level;
    EXPECT_EQ(Shown(status, static_cast<unsigned>(row.gauge)), row.shown) << row.level;
    if (before) {
      EXPECT_FALSE(KvBitmapSource(before, nullptr, nullptr)) << "the previous picture is deleted";
    }
  }
  EXPECT_EQ(ControlText(994), "Yellow:\r\n255% ");
  // Gauge 0 keeps the text of its own last draw, level 100, although the later records hold 0 for
  // it.
  EXPECT_EQ(ControlText(991), "Black:\r\n100% ");
  EXPECT_EQ(ControlText(1040), "Order supplies");
  EXPECT_EQ(status.DrawInkGauge(&fItem, 4), 0);
}

TEST_F(StatusGaugesTest, TwoGaugesFollowTheirLevels) {
  CPrinterStatus status(ePort_LocalUSB, &fPrinter);
  Prepare(status);
  status.SetCapabilityWord(13, 0x02);
  EXPECT_EQ(status.DrawTwoGauges(&fItem, 0), 0);
  // The levels sit in bytes 2 and 4. The expected pictures fit steps of ten from 121 and from 131:
  // 95 is step 9 and gives 130, 99 gives 140, and further down 30 gives 124 and 35 gives 134.
  Levels(kQueryTwoGauges, {0, 0, 95, 0, 99, 0, 0, 0});
  ASSERT_EQ(status.RefreshFullStatus(), 1);
  EXPECT_EQ(status.DrawTwoGauges(&fItem, 0), 1);
  EXPECT_EQ(status.DrawTwoGauges(&fItem, 1), 1);
  EXPECT_EQ(Shown(status, 0), "services 130");
  EXPECT_EQ(Shown(status, 1), "services 140");
  EXPECT_EQ(ControlText(995), "Colour:\r\n99% ");
  // A later level draws its own picture.
  Levels(kQueryTwoGauges, {0, 0, 30, 0, 35, 0, 0, 0});
  status.RefreshFullStatus();
  status.DrawTwoGauges(&fItem, 0);
  status.DrawTwoGauges(&fItem, 1);
  EXPECT_EQ(Shown(status, 0), "services 124");
  EXPECT_EQ(Shown(status, 1), "services 134");
}

TEST_F(StatusGaugesTest, BatteriesInBothLayouts) {
  // Levels 4 and 5 lie on either side of a change of picture. At 100 the layouts differ: 2749 for
  // 0x20, but 2750 for 0x08.
  struct Row {
    uint32_t layout;
    uint32_t level;
    const char* shown;
  } rows[] = {{0x20, 4, "services 2744"}, {0x20, 5, "services 2745"}, {0x20, 100, "services 2749"},
              {0x08, 4, "services 2744"}, {0x08, 5, "services 2745"}, {0x08, 100, "services 2750"}};
  for (const Row& row : rows) {
    CPrinterStatus status(ePort_LocalUSB, &fPrinter);
    Prepare(status);
    status.SetCapabilityWord(13, row.layout);
    const uint16_t query = row.layout == 0x20 ? kQueryOnePenLevels : kQueryOnePenPrinter;
    std::vector<uint8_t> record(row.layout == 0x20 ? 32 : 24, 0);
    // Both 18 and 2 have to read as power mode 2, each in its own layout. Level and mode are
    // 32-bit values at offsets 4 and 8.
    const uint32_t mode = row.layout == 0x20 ? 18 : 2;  // power mode 2
    std::memcpy(record.data() + 4, &row.level, 4);
    std::memcpy(record.data() + 8, &mode, 4);
    Levels(query, record);
    status.RefreshFullStatus();
    ASSERT_TRUE(status.IsPowerMode2());
    const int drawn =
        row.layout == 0x20 ? status.DrawBatteryGauge(&fItem) : status.DrawOnePenBattery(&fItem);
    EXPECT_EQ(drawn, 1) << row.layout << "/" << row.level;
    EXPECT_EQ(Shown(status, 7), row.shown) << row.layout << "/" << row.level;
    if (row.layout == 0x20) {
      EXPECT_EQ(ControlText(1628), "Battery");
      // Only the first "%d" is the level; the other signs stay text.
      EXPECT_EQ(ControlText(1624), "Charged " + std::to_string(row.level) + "% %s");
    }
  }
  // Not in power mode 2: the battery's controls hide.
  CPrinterStatus mains(ePort_LocalUSB, &fPrinter);
  Prepare(mains);
  // The control is shown first, or finding it hidden afterwards would prove nothing. This object
  // was not refreshed, so it has no power mode 2.
  ShowWindow(GetDlgItem(fPage, 1625), SW_SHOW);
  EXPECT_EQ(mains.DrawBatteryGauge(&fItem), 0);
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(fPage, 1625)));
}

TEST_F(StatusGaugesTest, OnePenLevelsAndPenTypes) {
  CPrinterStatus status(ePort_LocalUSB, &fPrinter);
  Prepare(status);
  status.SetCapabilityWord(13, 0x20);
  std::vector<uint8_t> levels(32, 0);
  levels[8] = 1;  // power mode 1
  levels[12] = kNoLevel;
  levels[13] = 20;
  levels[14] = 40;
  Levels(kQueryOnePenLevels, levels);
  ASSERT_EQ(status.RefreshFullStatus(), 1);
  // With no level in byte 12, gauge 0 falls back to byte 14, which is level C. Gauge 1 reads byte
  // 13.
  EXPECT_EQ(status.DrawLevelGauge(&fItem, 0), 1);
  EXPECT_EQ(Shown(status, 6), "locale 173");
  EXPECT_EQ(ControlText(1037), "Level C");
  EXPECT_EQ(status.DrawLevelGauge(&fItem, 1), 1);
  EXPECT_EQ(Shown(status, 5), "locale 161");
  EXPECT_EQ(ControlText(1627), "Power: ");
  EXPECT_EQ(ControlText(1626), "mains");
  // Neither A nor C: only the power-mode texts.
  levels[14] = kNoLevel;
  levels[8] = 0;
  Levels(kQueryOnePenLevels, levels);
  status.RefreshFullStatus();
  // The draw reports 0 and still writes the power text, which is "unknown" for mode 0.
  EXPECT_EQ(status.DrawLevelGauge(&fItem, 2), 0);
  EXPECT_EQ(ControlText(1626), "unknown");

  CPrinterStatus pen(ePort_LocalUSB, &fPrinter);
  Prepare(pen);
  pen.SetCapabilityWord(13, 0x08);
  std::vector<uint8_t> printer(24, 0);
  printer[8] = 2;
  printer[12] = 'C';
  Levels(kQueryOnePenPrinter, printer);
  pen.RefreshFullStatus();
  EXPECT_EQ(pen.DrawPenType(&fItem), 1);
  EXPECT_EQ(Shown(pen, 7), "services 2741");
  EXPECT_EQ(ControlText(1621), "Colour pen");
  // This layout puts label and value together in control 1626; the other one splits them between
  // 1627 and 1626.
  EXPECT_EQ(ControlText(1626), "Power: battery");
  printer[12] = 'Q';
  Levels(kQueryOnePenPrinter, printer);
  pen.RefreshFullStatus();
  EXPECT_EQ(pen.DrawPenType(&fItem), 0);
}

TEST_F(StatusGaugesTest, NoStatusNoticeByPortType) {
  KvSetModuleStrings(kvstatustest::kLocalePath, 0, {{2313, u"file"}, {2935, u"infrared"}});
  struct Row {
    EnumPortType port;
    const char* notice;
    bool refresh;
  } rows[] = {{ePort_FILE, "file", false},
              {static_cast<EnumPortType>(6), "infrared", false},
              {ePort_SNMP, "No status", true}};
  for (const Row& row : rows) {
    CPrinterStatus status(row.port, &fPrinter);
    Prepare(status);
    // Showing the controls first makes the hiding of control 975 a real change.
    status.ShowStatusControls();
    status.HideStatusControls();
    status.ShowNoStatusMessage(fPage);
    EXPECT_EQ(ControlText(4014), row.notice);
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(fPage, 4014)));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(fPage, 975)));
    EXPECT_EQ(IsWindowVisible(GetDlgItem(fPage, 4)) != 0, row.refresh) << row.notice;
  }
}

}  // namespace
