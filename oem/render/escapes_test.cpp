// The private escapes: the job-storage record to the byte, the once-a-job
// dialog request, outputs too small for their record, the watermark
// words, the forced manual duplex and the pattern rectangle.
#include "oem/render/escapes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "oem/render/deviceenvironment.h"
#include "oem/render/glemitter.h"
#include "oem/render/hooks.h"
#include "oem/shared/oemdevmode.h"
#include "platform/outside/kvjobstore.h"
#include "platform/spool/winspool.h"
#include "platform/win32/base/module.h"
#include "platform/win32/base/wstr.h"
#include "testing/oemdevice.h"
#include "testing/oemenvironment.h"
#include "testing/testmachine.h"

namespace {

// Outputs are pre-filled with this byte where a test must tell bytes the escape left alone from
// zeros it wrote.
constexpr uint8_t kFill = 0xEE;

// One print job, ready for OemEscape: the device, both device modes and a surface that leads to
// them. Cases build a fresh one because an escape changes its state; the first 3900 answer, for
// instance, uses up the dialog request and can rewrite the user name.
struct Job {
  Job() {
    auto env = std::make_unique<KvFakeJobEnvironment>();
    // The device takes ownership on the next line, so the raw pointer is kept first. It is valid
    // only while the device holds this environment.
    environment = env.get();
    device.fPdev.environment = std::move(env);
    environment->perUser[u"ShowJobStorageDlg"] = {1};
    dm.dwSize = kOemDevmodeSize;
    dm.colorMode = 2;
    dm.jobRetentionAvailable = 1;
    dm.retentionMode = 2;
    dm.useCustomJobName = 1;
    OemSetFieldText(dm.jobUserName, u"alice");
    // These 21 characters exceed the 16 that the record holds, so the cut shows in the output.
    OemSetFieldText(dm.jobName, u"Quarterly report 2004");
    pub.dmSize = sizeof(DEVMODEW);
    pub.dmOrientation = 1;
    pub.dmDuplex = 2;
    pub.dmYResolution = pub.dmPrintQuality = 600;
    // The device points into this object's own members, so a copied or moved Job would still refer
    // to the original's device modes.
    device.fDevice.pOEMDM = &dm;
    device.fDevice.pPublicDM = &pub;
    device.fPdev.pjlEncoding = 2;
    // The unary plus turns the lambda into a plain function pointer, which the cast needs. It
    // stands in for the driver's own Escape, and its 77 marks a call that was passed on.
    device.fPdev.savedHooks[kHookEscape] = reinterpret_cast<PFN>(
        +[](SURFOBJ*, ULONG, ULONG, PVOID, ULONG, PVOID) -> ULONG { return 77; });
    surface.dhpdev = device.Device();
  }
  // Sends one escape. A null or empty `out` becomes size 0 with a null pointer, and an empty `in`
  // likewise, so a test can leave out either side. The cast only drops const, because the hook
  // takes its input as PVOID.
  ULONG Send(ULONG code, std::vector<uint8_t>* out, const std::vector<uint8_t>& in = {}) {
    return OemEscape(&surface, code, ULONG(in.size()), in.empty() ? nullptr : (void*)in.data(),
                     out ? ULONG(out->size()) : 0, out && !out->empty() ? out->data() : nullptr);
  }
  KvOemTestDevice device;
  KvFakeJobEnvironment* environment;
  OemPrivateDevmode dm{};
  DEVMODEW pub{};
  SURFOBJ surface{};
};

// Writes the low byte first whatever the host's byte order, so 0x1234 becomes 34 12 00 00. The
// buffer must already reach at + 4.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
// Widens ASCII to little-endian UTF-16 without a terminator; the callers rely on a zero-filled
// buffer for the closing 0.
void PutText(std::vector<uint8_t>& b, size_t at, const char* text) {
  for (size_t i = 0; text[i]; ++i) b[at + 2 * i] = uint8_t(text[i]), b[at + 2 * i + 1] = 0;
}

TEST(Escapes, JobStorageRecordToTheByte) {
  Job job;
  job.dm.manualDuplex = 1;
  job.device.fPdev.userRotate = 1;
  job.device.fPdev.manualDuplexPageOrder = 1;
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 4; ++k) {
      // Each value spells out its own place: record 2, pair 1 gives 211 and 212. A wrong index
      // therefore shows in the number itself.
      job.dm.duplexItems[r][k][0] = 100 * r + 10 * k + 1;
      job.dm.duplexItems[r][k][1] = 100 * r + 10 * k + 2;
    }
  // Zero-filled, because the expected record is also zero wherever nothing is put, such as the two
  // paths at the head of the manual duplex block.
  std::vector<uint8_t> out(kJobStorageRecordSize, 0);
  ASSERT_EQ(job.Send(kEscQueryJobStorage, &out), 1u);
  // From the record's table: the names cut at 16 characters, encoding 2,
  // the dialog flag, the custom-job-name word; then, for a portrait page
  // one a sheet without flip (turned) and no straight path, pair 1 of
  // each record, manual duplex on, not modal, page order 1.
  std::vector<uint8_t> expected(kJobStorageRecordSize, 0);
  PutText(expected, 0, "alice");
  PutText(expected, 34, "Quarterly report");
  Put32(expected, 68, 2);
  Put32(expected, 72, 1);
  Put32(expected, 76, 1);
  const uint32_t pairs[6] = {11, 12, 111, 112, 211, 212};
  for (int i = 0; i < 6; ++i) Put32(expected, 80 + 1024 + 4 * i, pairs[i]);
  Put32(expected, 80 + 1048, 1);
  Put32(expected, 80 + 1052, 0);
  Put32(expected, 80 + 1056, 1);
  EXPECT_EQ(out, expected);

  // Once a job: the second answer asks for no dialog and leaves the
  // names as the caller filled them.
  std::vector<uint8_t> again(kJobStorageRecordSize, kFill);
  ASSERT_EQ(job.Send(kEscQueryJobStorage, &again), 1u);
  // Byte 72 is the low byte of the dialog word. It held the fill before the call, so the 0 was
  // written by the second answer.
  EXPECT_EQ(again[72], 0);
  EXPECT_EQ(again[0], kFill);
  // Byte 79 ends the custom-job-name word at 76, so the second answer leaves that word alone too,
  // not just the names.
  EXPECT_EQ(again[79], kFill);
}

TEST(Escapes, JobStorageWithoutAUserNameOrModalDuplex) {
  Job job;
  OemSetFieldText(job.dm.jobUserName, u"");
  job.dm.manualDuplex = 1;
  job.device.fPdev.manualDuplexModal = 1;
  std::vector<uint8_t> out(kJobStorageRecordSize, kFill);
  ASSERT_EQ(job.Send(kEscQueryJobStorage, &out), 1u);
  // The whole 34-byte field is compared: after the 16 bytes of text the rest must be 0 although
  // the output started as fill, so the field is cleared and not just overwritten.
  std::vector<uint8_t> untitled(34, 0);
  PutText(untitled, 0, "UNTITLED");
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 34), untitled);
  EXPECT_EQ(OemFieldText(job.dm.jobUserName), u"UNTITLED") << "the device mode changes too";
  // The modal model fills no manual-duplex block.
  for (size_t i = 1104; i < kJobStorageRecordSize; ++i) ASSERT_EQ(out[i], kFill) << i;
  // Without the per-user value's consent, no dialog.
  Job quiet;
  // The same job with the per-user value at 0 must answer 0 in the dialog word, even on its first
  // request.
  quiet.environment->perUser[u"ShowJobStorageDlg"] = {0};
  std::vector<uint8_t> none(kJobStorageRecordSize, 0);
  quiet.Send(kEscQueryJobStorage, &none);
  EXPECT_EQ(none[72], 0);
}

TEST(Escapes, OutputsSmallerThanTheirRecordAreNotWritten) {
  Job job;
  struct Case {
    ULONG code;
    size_t record;
  } cases[] = {{kEscQueryJobStorage, kJobStorageRecordSize},
               {kEscQueryPrintableArea, kSettingsSnapshotSize},
               {kEscQuerySettings, kSettingsSnapshotSize}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // The output lies between guard bytes; it is one byte short.
    std::vector<uint8_t> guarded(c.record + 15, kFill);
    // The buffer is 8 guard bytes, record - 1 bytes of output and 8 more guard bytes; for 3900
    // that is 8 + 1,139 + 8 = 1,155. The answer is 1 even though nothing is written, so a caller
    // cannot learn from it that its output was too small.
    EXPECT_EQ(OemEscape(&job.surface, c.code, 0, nullptr, ULONG(c.record - 1), guarded.data() + 8),
              1u);
    EXPECT_EQ(guarded, std::vector<uint8_t>(c.record + 15, kFill));
    // An output of exactly the record's size is accepted, which pins the limit from the other
    // side.
    std::vector<uint8_t> exact(c.record, kFill);
    EXPECT_EQ(job.Send(c.code, &exact), 1u);
    EXPECT_NE(exact, std::vector<uint8_t>(c.record, kFill));
  }
}

// The 3884 input: the orientation in the first 16 bits, a second word not
// read, a third that must not be 0.
std::vector<uint8_t> ManualDuplexInput(uint32_t orientation, uint32_t show, size_t size = 12) {
  std::vector<uint8_t> in(12, 0);
  // The upper half holds junk, so reading all 32 bits as the orientation would fail: for 1 the
  // bytes are 01 00 CD AB.
  Put32(in, 0, orientation | 0xABCD0000u);
  Put32(in, 4, 0x55555555);
  Put32(in, 8, show);
  // Resizing comes last, so size 11 cuts a byte off the third word and size 13 appends a 0.
  in.resize(size, 0);
  return in;
}

// Fills the three records of four pairs with values that name their place: record 1, pair 3 holds
// 131 and 132.
void StagedPairs(OemPrivateDevmode& dm) {
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 4; ++k) {
      dm.duplexItems[r][k][0] = 100 * r + 10 * k + 1;
      dm.duplexItems[r][k][1] = 100 * r + 10 * k + 2;
    }
}

// The rows show how far a call gets. A size other than 12 changes nothing; a third word of 0
// stores the orientation only; a device that is not modal also has manualDuplexAllowed cleared but
// shows no dialog; the last two rows go all the way. The escape answers 1 in each of them.
TEST(Escapes, ManualDuplexInstructionsOfTheModalModel) {
  struct Case {
    const char* name;
    std::vector<uint8_t> in;
    uint32_t modal;
    int16_t orientation;  // after the call; 0 for untouched
    bool allowed;         // manualDuplexAllowed after the call
    int pair;             // the pair of the block shown; -1 for none shown
  } cases[] = {
      {"eleven bytes", ManualDuplexInput(1, 1, 11), 1, 0, true, -1},
      {"thirteen bytes", ManualDuplexInput(1, 1, 13), 1, 0, true, -1},
      {"word 2 is 0", ManualDuplexInput(2, 0), 1, 2, true, -1},
      {"not the modal model", ManualDuplexInput(2, 1), 0, 2, false, -1},
      // Portrait, one page a sheet, no flip: turned, pair 1.
      {"portrait", ManualDuplexInput(1, 1), 1, 1, false, 1},
      {"landscape", ManualDuplexInput(2, 1), 1, 2, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Job job;
    job.dm.manualDuplex = 1;
    StagedPairs(job.dm);
    job.device.fPdev.userRotate = 1;
    // Starts at 1 so that a call that clears it can be told from one that leaves it.
    job.device.fPdev.manualDuplexAllowed = 1;
    job.device.fPdev.manualDuplexModal = c.modal;
    job.device.fPdev.manualDuplexPageOrder = 3;
    EXPECT_EQ(job.Send(kEscShowManualDuplex, nullptr, c.in), 1u);
    EXPECT_EQ(job.device.fPdev.duplexOrientation, c.orientation);
    EXPECT_EQ(job.device.fPdev.manualDuplexAllowed, c.allowed ? 1u : 0u);
    const auto& shown = job.environment->manualDuplexDialogs;
    if (c.pair < 0) {
      EXPECT_TRUE(shown.empty());
      continue;
    }
    ASSERT_EQ(shown.size(), 1u);
    std::vector<uint8_t> expected(kManualDuplexInfoSize, 0);
    // One pair is taken from each record, at 8-byte steps: for pair 1 the words are 11 and 12 at
    // 1,024, 111 and 112 at 1,032, 211 and 212 at 1,040.
    for (int r = 0; r < 3; ++r) {
      Put32(expected, 1024 + 8 * r, uint32_t(100 * r + 10 * c.pair + 1));
      Put32(expected, 1028 + 8 * r, uint32_t(100 * r + 10 * c.pair + 2));
    }
    Put32(expected, 1048, 1);
    Put32(expected, 1052, 1);
    Put32(expected, 1056, 3);
    EXPECT_EQ(shown[0], expected);
  }
  // Without manual duplex the block asks for nothing: its positions are 0.
  Job off;
  // The dialog is still called here, but its block is zero throughout: even the modal word at
  // 1,052 stays 0 although the device is modal.
  off.device.fPdev.manualDuplexModal = 1;
  off.Send(kEscShowManualDuplex, nullptr, ManualDuplexInput(1, 1));
  ASSERT_EQ(off.environment->manualDuplexDialogs.size(), 1u);
  EXPECT_EQ(off.environment->manualDuplexDialogs[0],
            std::vector<uint8_t>(kManualDuplexInfoSize, 0));
}

// The dialog library of the printer's own driver directory shows the
// instructions, with the string library's path and the help file filled
// in; it is unloaded after. A library of that name elsewhere is never
// loaded in its place.
TEST(Escapes, ManualDuplexInstructionsReachTheDriversDialogLibrary) {
  KvFreshMachine machine;
  constexpr char16_t kDirectory[] = u"C:\\drivers\\3";
  KvDriverSetup driver;
  driver.fName = u"Corvid Universal";
  driver.fDriverPath = std::u16string(kDirectory) + u"\\unidrv.dll";
  KvDriverExtra extra;
  // The help file is listed in lower case here and expected in upper case in the record below.
  extra.fDependentFiles = {u"kvoemrender.dll", u"kvcorvid.hlp"};
  KvAddPrinterDriver(driver, extra);
  KvPrinterSetup setup;
  setup.fName = u"Corvid";
  setup.fPort = u"USB001";
  setup.fDriver = driver.fName;
  KvAddPrinter(setup);
  HANDLE printer = nullptr;
  std::u16string name = u"Corvid";
  ASSERT_TRUE(OpenPrinterW(name.data(), &printer, nullptr));
  // The first pass has the library only in a foreign directory, the second only in the driver's
  // own.
  for (const char16_t* installed : {u"C:\\elsewhere", kDirectory}) {
    SCOPED_TRACE(KvToUtf8(installed));
    KvInstallJobStore(installed);
    Job job;
    job.dm.manualDuplex = 1;
    StagedPairs(job.dm);
    job.device.fDevice.hPrinter = printer;
    job.device.fPdev.manualDuplexModal = 1;
    // Replaces the fake environment with the real one for this device, after the printer handle is
    // set. The fake is gone from here on, so job.environment must not be used in this test.
    job.device.fPdev.environment = MakeDeviceEnvironment(job.device.Device());
    EXPECT_EQ(job.Send(kEscShowManualDuplex, nullptr, ManualDuplexInput(2, 1)), 1u);
    const std::vector<KvJobStoreCall> calls = KvTakeJobStoreCalls();
    // Removed within the pass, before any check can leave the loop body, so that the next pass
    // does not find it.
    KvRemoveJobStore(installed);
    // This compares pointers, not text. It works because the loop's list holds the array
    // kDirectory itself.
    if (installed != kDirectory) {
      EXPECT_TRUE(calls.empty());
      continue;
    }
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].fEntry, "VDisplayDialog");
    // The page order word at 1,056 stays 0, because this job leaves manualDuplexPageOrder at its
    // default.
    std::vector<uint8_t> expected(kManualDuplexInfoSize, 0);
    PutText(expected, 0, "C:\\drivers\\3\\kvsvctab.DLL");
    PutText(expected, 512, "KVCORVID.HLP");
    for (int r = 0; r < 3; ++r) {
      Put32(expected, 1024 + 8 * r, uint32_t(100 * r + 1));  // landscape, not turned: pair 0
      Put32(expected, 1028 + 8 * r, uint32_t(100 * r + 2));
    }
    Put32(expected, 1048, 1);
    Put32(expected, 1052, 1);
    EXPECT_EQ(calls[0].fRecord, expected);
    EXPECT_EQ(KvModuleLoadCount(std::u16string(kDirectory) + u"\\kvjobstore.DLL"), 0)
        << "unloaded after the call";
  }
  ClosePrinter(printer);
}

TEST(Escapes, PrintableAreaAndSettingsSnapshot) {
  Job job;
  job.device.fPdev.printableWidth = 4800;
  job.device.fPdev.printableHeight = 6440;
  job.device.fPdev.offsetX = 150;
  job.device.fPdev.offsetY = 80;
  job.device.fPdev.deviceIsReplicon = 1;
  job.dm.scalePercent = 87;
  std::vector<uint8_t> area(kSettingsSnapshotSize, kFill);
  job.Send(kEscQueryPrintableArea, &area);
  // Fill everywhere but in the four words at 1,636 to 1,651, so a stray write anywhere else in the
  // snapshot fails the comparison.
  std::vector<uint8_t> expected(kSettingsSnapshotSize, kFill);
  Put32(expected, 1636, 4800);
  Put32(expected, 1640, 6440);
  Put32(expected, 1644, 150);
  Put32(expected, 1648, 80);
  EXPECT_EQ(area, expected) << "3885 writes its four words only";
  std::vector<uint8_t> settings(kSettingsSnapshotSize, kFill);
  job.Send(kEscQuerySettings, &settings);
  // The scale fits in one byte, so the low byte is enough to check.
  EXPECT_EQ(settings[12], 87) << "the scale";
  EXPECT_EQ(settings[1856], 1);
  EXPECT_EQ(settings[1636], kFill) << "3886 leaves the printable area";
  // This offset and the next two lie in parts of the snapshot that 3886 does not write, so a
  // caller finds its own bytes there.
  EXPECT_EQ(settings[24], kFill);
  EXPECT_EQ(settings[1704], kFill);
  EXPECT_EQ(settings[1860], kFill);
}

TEST(Escapes, PageWatermarkWordsNeedTheWholeInput) {
  Job job;
  std::vector<uint8_t> in(kEscape3888InputSize, 0);
  // Word i holds 10 + i, so a field's value gives its place: wmPage is word 0 (10), wmArea[3] is
  // word 4 (14) and wmPageHeight is word 8 (18).
  for (int i = 0; i < 9; ++i) Put32(in, 4 * i, 10 + i);
  in[36] = 2;
  Put32(in, 40, 40);
  Put32(in, 56, 56);
  // One byte short, although all the words that are read lie far below the end: the size alone
  // decides.
  in.pop_back();
  EXPECT_EQ(job.Send(kEscSetPageWatermark, nullptr, in), 1u);
  EXPECT_EQ(job.device.fPdev.pageWatermark.wmPage, 0) << "443 bytes change nothing";
  in.push_back(0);
  EXPECT_EQ(job.Send(kEscSetPageWatermark, nullptr, in), 1u);
  const PageWatermarkWords& w = job.device.fPdev.pageWatermark;
  EXPECT_EQ(w.wmPage, 10);
  EXPECT_EQ(w.wmArea[3], 14);
  EXPECT_EQ(w.wmPageHeight, 18);
  EXPECT_EQ(w.wmOrientation, 2);
  EXPECT_EQ(w.wmWord10, 40);
  EXPECT_EQ(w.wmWord14, 56);
}

TEST(Escapes, ExcelIsToldPatternRectanglesAreMissing) {
  for (const char* host : {"EXCEL.EXE", "winword.exe"}) {
    SCOPED_TRACE(host);
    Job job;
    // The terminator is not copied; the device mode was zero-initialised, so the name still ends
    // in a 0.
    std::memcpy(job.dm.hostApp, host, std::strlen(host));
    std::vector<uint8_t> code(4, 0);
    // The input of this query is the number of the escape being asked about.
    Put32(code, 0, kEscDrawPatternRect);
    // For Excel the plug-in itself answers 0, meaning not supported. For another host the question
    // goes on to the driver, whose hook returns 77.
    EXPECT_EQ(job.Send(kEscQueryEscSupport, nullptr, code), host[0] == 'E' ? 0u : 77u);
  }
}

TEST(Escapes, ForcedManualDuplex) {
  auto utf16 = [](const char* text) {
    std::vector<uint8_t> b;
    for (size_t i = 0; text[i]; ++i) b.push_back(uint8_t(text[i])), b.push_back(0);
    b.push_back(0), b.push_back(0);
    return b;
  };
  // Four bytes as the printer data stores them, low byte first; only the low 16 bits of `v` are
  // kept, enough for the counts used here.
  auto word = [](uint32_t v) { return std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8), 0, 0}; };
  struct Case {
    const char* name;
    // Width and length are in tenths of a millimetre, while the ranges are in inches: 2032 / 254 =
    // 8.00 and 3556 / 254 = 14.00. Against 3.00x5.00_8.50x11.69 the width fits but 14.00 exceeds
    // 11.69, so manual duplex is forced. Letter is 8.50 x 11.00, and its width equal to the upper
    // bound still counts as inside.
    short width, length, paper;
    std::vector<uint8_t> formCount, formIds;
    const char* ranges;
    bool forced;
  } cases[] = {
      {"8.00 x 14.00 outside the range", 2032, 3556, 256, {}, {}, "3.00x5.00_8.50x11.69", true},
      {"letter inside it", 2159, 2794, 1, {}, {}, "3.00x5.00_8.50x11.69", false},
      {"a range of three numbers holds every paper", 2032, 3556, 256, {}, {}, "3x5_8.5", false},
      {"numbers past the fourth are not read", 2032, 3556, 256, {}, {}, "3x5_8.5x11.69x20", true},
      // The count says one range: the second, which the paper lies outside,
      // is not read.
      {"a range past the count", 2032, 3556, 256, {}, {}, "1x1_9x15^3x5_8.5x11.69", false},
      {"a listed paper size", 2159, 2794, 5, word(2), {1, 0, 0, 0, 5, 0, 0, 0}, nullptr, true},
      // The count says five; only the two ids the value holds are read.
      {"a count above the ids stored",
       2159,
       2794,
       9,
       word(5),
       {1, 0, 0, 0, 5, 0, 0, 0},
       nullptr,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Job job;
    job.dm.manualDuplexAvailable = 1;
    job.pub.dmPaperWidth = c.width;
    job.pub.dmPaperLength = c.length;
    job.pub.dmPaperSize = c.paper;
    // The ids are 32-bit words, here 1 and 5, so paper size 5 is listed and forces manual duplex
    // while 9 is not. Each row sets up either this list or the ranges, which keeps the two rules
    // apart.
    if (!c.formCount.empty()) {
      job.environment->printerData[u"KVFormCount"] = c.formCount;
      job.environment->printerData[u"KVFORMINFOREGDATA"] = c.formIds;
    }
    if (c.ranges) {
      job.environment->printerData[u"KVCustomPaperSizeCount"] = word(1);
      job.environment->printerData[u"KVCustomPaperSizeDimensions"] = utf16(c.ranges);
    }
    std::vector<uint8_t> out(kJobStorageRecordSize, 0);
    // The job-storage query is what triggers the check; its effect is then read from the device
    // mode, the device state and the answer's own manual duplex word.
    job.Send(kEscQueryJobStorage, &out);
    EXPECT_EQ(job.dm.manualDuplex, c.forced ? 1u : 0u);
    EXPECT_EQ(job.device.fPdev.forcedManualDuplex, c.forced ? 1u : 0u);
    EXPECT_EQ(out[80 + 1048], c.forced ? 1 : 0);
  }
}

TEST(Escapes, PatternRectanglesInColourVectorMode) {
  Job job;
  job.device.fPdev.vectorOutput = 1;
  job.device.fPdev.currentPalette = job.device.fPdev.lastRop = -1;
  // The 20-byte form: position (30, 40), size 200 x 100, then the 16-bit style and pattern.
  std::vector<uint8_t> rect(20, 0);
  Put32(rect, 0, 30);
  Put32(rect, 4, 40);
  Put32(rect, 8, 200);
  Put32(rect, 12, 100);
  rect[16] = 1;  // white
  EXPECT_EQ(job.Send(kEscDrawPatternRect, nullptr, rect), 1u);
  const std::string drawn = job.device.fBytes;
  EXPECT_NE(drawn.find("255,255,255"), std::string::npos) << drawn;
  EXPECT_NE(drawn.find("RR"), std::string::npos) << drawn;
  job.device.fBytes.clear();
  // 16 bytes match none of the three input forms: the escape answers 1 but draws nothing. With 24
  // bytes and a transform handle that is not 0 it answers 0, also without drawing.
  EXPECT_EQ(job.Send(kEscDrawPatternRect, nullptr, std::vector<uint8_t>(16, 0)), 1u);
  std::vector<uint8_t> withTransform(24, 0);
  Put32(withTransform, 20, 0x1234);
  EXPECT_EQ(job.Send(kEscDrawPatternRect, nullptr, withTransform), 0u);
  EXPECT_EQ(job.device.fBytes, "") << "nothing drawn";
  // Another escape leaves KV-GL/2 and goes to the driver.
  job.device.fPdev.inGlContext = 1;
  EXPECT_EQ(job.Send(4000, nullptr), 77u);
  EXPECT_EQ(job.device.fBytes, "\x1b%0A");
}

}  // namespace
