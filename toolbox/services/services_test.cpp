// The services driven as a user would: the idle hook of the modal dialogs
// plays each step, and the jobs are read back from the job store.
#include "toolbox/services/services.h"

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "platform/win32/ansi/ansiapi.h"
#include "platform/win32/ansi/tempfile.h"
#include "platform/win32/base/fileapi.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/thread/clock.h"
#include "testing/pml/pmljob.h"
#include "toolbox/services/dialogs.h"
#include "toolbox/services/servicestest.h"

namespace {

using kvservicestest::kModulePath;
using kvservicestest::kPrinter;
using kvservicestest::ServicesTest;
using Step = std::function<void(HWND)>;

// Runs whole services against simulated dialogs and a simulated spooler, then compares result,
// printed jobs and dialogs seen. A service call blocks until its dialogs end, so the test lays
// down its clicks with Script beforehand and Play performs them from inside the call. Script
// restarts the steps and the list of dialogs but leaves the job store alone; a test that calls
// several services clears it with ResetRawJobs where the jobs matter. Jobs are named by comparing
// their bytes with the module's resources, so expectations can be written as resource ids.
class ServicesUserTest : public ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    kvwin::SetDialogIdleHook([this](HWND dialog) { Play(dialog); });
  }

  // Each idle round of a dialog runs the next step; with none left the user
  // presses Escape.
  void Play(HWND dialog) {
    // A dialog is noted at its first idle round only, so fSeen counts dialogs and not rounds.
    if (std::find(fSeen.begin(), fSeen.end(), dialog) == fSeen.end()) {
      fSeen.push_back(dialog);
      fCaptions.push_back(KvToUtf8(kvwin::WindowText(dialog)));
    }
    // fNext moves on before the step runs. A click that opens a nested dialog therefore leaves the
    // following step to the nested one.
    if (fNext < fSteps.size())
      fSteps[fNext++](dialog);
    else
      kvwin::PressEscape(dialog);
  }
  void Script(std::vector<Step> steps) {
    fSteps = std::move(steps);
    fNext = 0;
    fSeen.clear();
    fCaptions.clear();
  }
  static Step Click(int id) {
    return [id](HWND dialog) {
      // The assertion leaves only this lambda: a missing button is reported, and the dialog goes
      // on with the next step.
      ASSERT_NE(GetDlgItem(dialog, id), nullptr) << "no control " << id;
      kvwin::ClickButton(dialog, id);
    };
  }
  // Adds nothing to the function; it marks a step that looks at the dialog and leaves it open.
  static Step Expect(std::function<void(HWND)> check) { return check; }

  // Replaces the delivered record's words (a test record of the model).
  void SetRecordWords(std::initializer_list<std::pair<int, uint32_t>> words) {
    ModelCapabilityRecord record{};
    DWORD size = sizeof record;
    // Starting from the existing record keeps the words that a test does not name, so {15, 6}
    // changes the cleaning variant and nothing else.
    ASSERT_EQ(GetDataFromSPC("kv corvid 4400", kItemCapabilities, &record, &size), 1);
    for (auto [index, value] : words) record.fWords[index] = value;
    std::vector<uint8_t> bytes(sizeof record);
    std::memcpy(bytes.data(), &record, sizeof record);
    KvSetModuleResource(kModulePath, KvResourceKey{kModelDataType, u""}, KvResourceKey{11623, u""},
                        0, bytes);
  }

  // The jobs' ids, by their bytes against the library's own job resources.
  std::vector<std::string> JobNames() {
    std::vector<std::string> names;
    for (const kvspool::RawJob& job : Jobs()) {
      // This name stays when no resource matches in full. A resource sent with other bytes in
      // front of it also counts as a memory job, as in the cleaning of variant 7.
      std::string name = "memory " + std::to_string(job.fBytes.size());
      for (int id :
           {129, 130, 131, 132, 133, 134, 139, 140, 141, 143, 144, 145, 146, 147, 148, 149}) {
        HRSRC res = FindResourceExW(fModule, MAKEINTRESOURCEW(2830), MAKEINTRESOURCEW(id), 0);
        const auto* data = static_cast<const uint8_t*>(LockResource(LoadResource(fModule, res)));
        if (res && std::vector<uint8_t>(data, data + SizeofResource(fModule, res)) == job.fBytes)
          name = std::to_string(id);
      }
      names.push_back(name);
    }
    return names;
  }

  std::vector<Step> fSteps;
  size_t fNext = 0;
  std::vector<HWND> fSeen;
  std::vector<std::string> fCaptions;
};

using Names = std::vector<std::string>;

TEST_F(ServicesUserTest, DeliveredAlignmentAndItsExits) {
  // The delivered record selects variant 11: an intro, one page and a closing dialog, hence two
  // dialogs and a single job.
  Script({Click(1409), Click(1)});
  EXPECT_TRUE(AlignPenService(kPrinter, "USB001", 0, nullptr));
  EXPECT_EQ(JobNames(), Names{"144"});
  EXPECT_EQ(fSeen.size(), 2u);

  kvspool::ResetRawJobs();
  Script({Click(2)});  // Cancel at the intro
  EXPECT_FALSE(AlignPenService(kPrinter, "USB001", 0, nullptr));
  EXPECT_TRUE(Jobs().empty());
  EXPECT_EQ(fSeen.size(), 1u);

  // Unknown printer: the first RealName's record, the same variant.
  kvspool::ResetRawJobs();
  Script({Click(1409), Click(1)});
  EXPECT_TRUE(AlignPenService("no such printer", "", 0, nullptr));
  EXPECT_EQ(fSeen.size(), 2u);
}

TEST_F(ServicesUserTest, DeliveredCleaningWaitsFiveSecondsBeforeEachTestPage) {
  // The service sleeps on this clock, so it runs in a thread of its own while the test thread
  // moves the time forward.
  KvClock::SetManual(true);
  const uint64_t start = KvClock::NowMs();
  Script({Click(1400), Click(1401), Click(1402), Click(2)});
  std::atomic<bool> done{false};
  BOOL result = FALSE;
  std::thread service([&] {
    result = CleanPenService(kPrinter, "USB001", 0, nullptr);
    done = true;
  });
  // Each round adds one second, and the limit of 2000 rounds keeps the loop finite if the service
  // does not finish.
  for (int i = 0; i < 2000 && !done; ++i) {
    KvClock::Advance(1000);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  service.join();
  // `result` is not atomic; it is read after the join, when the service's thread can no longer
  // write it.
  const uint64_t waited = KvClock::NowMs() - start;
  KvClock::SetManual(false);
  EXPECT_TRUE(result);
  EXPECT_EQ(JobNames(), (Names{"129", "143", "130", "143", "131", "143"}));
  EXPECT_EQ(fSeen.size(), 4u);
  // Only a lower bound can be checked, because the loop may advance the clock further than the
  // sleeps require.
  EXPECT_GE(waited, 15000u) << "three waits of 5 s on the stand-in clock";
}

TEST_F(ServicesUserTest, CleaningVariantsAndTheirExits) {
  struct Case {
    uint32_t variant;
    std::vector<int> clicks;
    BOOL result;
    Names jobs;
  };
  // Variants 6 and 7 do not pause between jobs, so these cases run on the test's own thread with
  // the ordinary clock. Variant 7 reverses the usual reading of the result: FALSE after its job,
  // TRUE when the user leaves first.
  const Case cases[] = {
      {6, {1400, 1401, 1402, 2}, TRUE, {"129", "143", "130", "143", "131", "143"}},
      {6, {1400, 2}, TRUE, {"129", "143"}},  // Exit at level 2
      {6, {2}, TRUE, {}},
      {7, {1400, 2}, FALSE, {"memory 769"}},
      {7, {2}, TRUE, {}},
  };
  for (const Case& c : cases) {
    SetRecordWords({{15, c.variant}});
    // Without this, the names would still include the jobs of the cases before.
    kvspool::ResetRawJobs();
    std::vector<Step> steps;
    for (int id : c.clicks) steps.push_back(Click(id));
    Script(steps);
    EXPECT_EQ(CleanPenService(kPrinter, "USB001", 0, nullptr), c.result) << c.variant;
    EXPECT_EQ(JobNames(), c.jobs) << c.variant;
  }
}

TEST_F(ServicesUserTest, FiveGroupAlignmentOfVariantFour) {
  SetRecordWords({{14, 4}});
  // Button 3507 appears twice: the first press is refused because the fifth group has no choice
  // yet, the second succeeds after 1434. The final 1 belongs to the closing dialog.
  Script({Click(1409),
          // Four groups, Continue and the close box: the dialog stays.
          Click(1410), Click(1415), Click(1423), Click(1429), Click(3507),
          [](HWND d) { SendMessageW(d, WM_SYSCOMMAND, SC_CLOSE, 0); }, Expect([](HWND d) {
            EXPECT_TRUE(IsWindow(d));
            EXPECT_TRUE(IsDlgButtonChecked(d, 1410));
          }),
          Click(1434), Click(3507), Click(1)});
  EXPECT_TRUE(AlignPenService(kPrinter, "USB001", 0, nullptr));
  const auto jobs = Jobs();
  ASSERT_EQ(JobNames(), (Names{"140", "memory 2048", "141"}));
  // The computed job is the middle one, between the two resource pages. Comparing the whole map
  // also catches a setting that should not be there.
  std::map<std::string, long long> values;
  for (const kvtest::JobItem& item : kvtest::DecodeJob(jobs[1].fBytes))
    if (item.fKind == kvtest::JobItem::kPml) values[item.fId] = item.Number();
  // Button 1410 gives A = -2 and 1423 gives C = 1; their mean of -0.5 comes out as 0. Buttons 1415
  // and 1429 give B = -8 and D = 8, whose mean is exactly 0.
  const std::map<std::string, long long> expected = {
      {"1.4.1.5.3.2.5", -2}, {"1.4.1.5.3.3.5", 1}, {"1.4.1.5.3.4.5", 0},  // A, C, AC
      {"1.4.1.5.3.2.6", -8}, {"1.4.1.5.3.3.6", 8}, {"1.4.1.5.3.4.6", 0},  // B, D, BD
      {"1.4.1.5.3.1.7", 0},  {"1.4.1.5.3.2.7", 0}, {"1.4.1.5.3.3.7", 0},
      {"1.4.1.5.3.4.7", 0},  {"1.4.1.5.1.8", 15}};
  EXPECT_EQ(values, expected);

  // A = 2 and C = -1 average to 0; Cancel in the five-group dialog ends it.
  kvspool::ResetRawJobs();
  // The mean now lies on the other side of zero, at 0.5, and must come out as 0 too. Buttons 1419
  // and 1425 swap the signs of B and D.
  Script({Click(1409), Click(1414), Click(1421), Click(1419), Click(1425), Click(1436), Click(3507),
          Click(1)});
  EXPECT_TRUE(AlignPenService(kPrinter, "USB001", 0, nullptr));
  for (const kvtest::JobItem& item : kvtest::DecodeJob(Jobs()[1].fBytes))
    if (item.fId == "1.4.1.5.3.4.5" || item.fId == "1.4.1.5.3.4.6") {
      EXPECT_EQ(item.Number(), 0) << item.fId;
      EXPECT_TRUE(item.fValue.empty()) << "0 goes with length 0";
    }
  kvspool::ResetRawJobs();
  // Page 140 is printed before the dialog that is cancelled here, so it remains in the job store.
  Script({Click(1409), Click(2)});
  EXPECT_FALSE(AlignPenService(kPrinter, "USB001", 0, nullptr));
  EXPECT_EQ(JobNames(), Names{"140"});

  // Variant 5 has no alignment case, so not even the intro may appear.
  SetRecordWords({{14, 5}});
  Script({});
  EXPECT_FALSE(AlignPenService(kPrinter, "USB001", 0, nullptr));
  EXPECT_TRUE(fSeen.empty());
}

TEST_F(ServicesUserTest, NineWayAlignmentOfVariantNineteen) {
  SetRecordWords({{14, 19}});
  // Three presses lead through the intro and the print mode; the rest happens in the nine-way
  // dialog. Its buttons fall in steps of 6 from 24, so 1422, the fourth in the group that starts
  // at 1419, stands for 24 - 3 x 6 = 6. The first 3507 comes while the last group is still open
  // and is refused.
  Script({Click(1409), Click(1447), Click(1),
          // The first button of a group stands for 24, the ninth for -24.
          Click(1410), Click(1422), Click(1436), Click(3507),
          Expect([](HWND d) { EXPECT_TRUE(IsWindow(d)); }), Click(1437), Click(9), Click(3507)});
  EXPECT_TRUE(AlignPenService(kPrinter, "USB001", 0, nullptr));
  const auto jobs = Jobs();
  // One page from the resources and one job from the written file.
  ASSERT_EQ(JobNames().size(), 2u);
  EXPECT_EQ(JobNames()[0], "149");
  std::vector<std::pair<int, int>> commands;
  for (const kvtest::JobItem& item : kvtest::DecodeJob(jobs[1].fBytes))
    if (item.fKind == kvtest::JobItem::kCommand && item.fText == "*o5W") {
      ASSERT_EQ(item.fData.size(), 5u);
      // Byte 1 of a command is its number, byte 2 the sign and bytes 3 and 4 the magnitude, high
      // byte first. The magnitudes are twice the chosen values: 6 arrives as 12, and -24 as a set
      // sign with 48.
      const int magnitude = item.fData[3] << 8 | item.fData[4];
      commands.push_back({item.fData[1], item.fData[2] ? -magnitude : magnitude});
    }
  // Mode 158: P1 = 24, P2 = 6, P4 = -24, P3 = 24.
  EXPECT_EQ(commands, (std::vector<std::pair<int, int>>{
                          {5, 48}, {6, 48}, {3, 12}, {4, 12}, {10, 48}, {9, -48}}));
  // Button 9 brings up a message box and leaves the dialog open, so the later 3507 still reaches
  // it.
  const auto boxes = kvwin::MessageBoxRecords();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(KvToUtf8(boxes[0].caption), "Printhead Alignment Help");

  // Cancel in the print-mode dialog ends the sequence.
  kvspool::ResetRawJobs();
  // Nothing is printed before the print mode is confirmed, so this exit leaves no job behind.
  Script({Click(1409), Click(2)});
  EXPECT_FALSE(AlignPenService(kPrinter, "USB001", 0, nullptr));
  EXPECT_TRUE(Jobs().empty());
}

TEST_F(ServicesUserTest, TheTwoClosingDialogsKeepTheirOwnPictures) {
  // Both variants use template 190 but through different slots. With a shared slot the second run
  // would replace the first picture, and the two ids below could not both be found.
  Script({Click(1409), Click(1)});
  AlignPenService(kPrinter, "USB001", 0, nullptr);  // variant 11
  SetRecordWords({{14, 2}});
  Script({Click(1409), Click(1)});
  AlignPenService(kPrinter, "USB001", 0, nullptr);  // variant 2, the other closing dialog
  ServiceDialogCache& cache = ServiceDialogCache::Get();
  ASSERT_NE(cache.At(DialogSlot::kAlignClosing11), nullptr);
  ASSERT_NE(cache.At(DialogSlot::kAlignClosing), nullptr);
  EXPECT_EQ(cache.At(DialogSlot::kAlignClosing11)->PictureId(), 68);
  EXPECT_EQ(cache.At(DialogSlot::kAlignClosing)->PictureId(), 73);
}

TEST_F(ServicesUserTest, SelfTestCalibrationDiagnosticAndLanguage) {
  Script({Expect([](HWND d) {
            EXPECT_EQ(KvToUtf8(kvwin::WindowText(d)), "Print Self-Test Page");
            EXPECT_EQ(KvToUtf8(kvwin::WindowText(GetDlgItem(d, 1))), "&Print");
            EXPECT_EQ(KvToUtf8(kvwin::WindowText(GetDlgItem(d, 841))),
                      "Click Print to print a demonstration page.");
          }),
          Click(1)});
  EXPECT_TRUE(PrintSelfTest(kPrinter, nullptr, 0, nullptr));
  EXPECT_EQ(JobNames(), Names{"145"});
  kvspool::ResetRawJobs();
  Script({Click(2)});
  EXPECT_FALSE(PrintSelfTest(kPrinter, nullptr, 0, nullptr));
  EXPECT_TRUE(Jobs().empty());
  // Word 10 is the row whose job is built in memory, so no resource id can match it.
  SetRecordWords({{16, 10}});
  Script({Click(1)});
  EXPECT_TRUE(PrintSelfTest(kPrinter, nullptr, 0, nullptr));
  EXPECT_EQ(JobNames(), Names{"memory 612"});

  kvspool::ResetRawJobs();
  // 890 is pressed once before anything is chosen and must leave the dialog open; after 1503 the
  // same button ends it.
  Script({Click(888), Click(890), Expect([](HWND d) { EXPECT_TRUE(IsWindow(d)); }), Click(1503),
          Click(890)});
  EXPECT_TRUE(CalibrateColor(kPrinter, "USB001", 0, nullptr));
  EXPECT_EQ(JobNames(), Names{"132"});
  EXPECT_EQ(fSeen.size(), 2u);
  kvspool::ResetRawJobs();
  // The defaults need neither page 132 nor the second dialog, so a single click completes the
  // service.
  Script({Click(889)});
  EXPECT_TRUE(CalibrateColor(kPrinter, "USB001", 0, nullptr));
  ASSERT_EQ(Jobs().size(), 1u);
  EXPECT_EQ(Jobs()[0].fBytes.size(), 34u);
  EXPECT_EQ(Jobs()[0].fBytes[21], 0xFF);

  // Bits 0x800 and 0x1000 are clear in the delivered record.
  Script({});
  EXPECT_TRUE(PrintDiagPage(kPrinter, "", 0, nullptr));
  // The capabilities of an unknown printer fall back to the first model, but its readability does
  // not, so the result is FALSE here.
  EXPECT_FALSE(PrintDiagPage("no such printer", "", 0, nullptr));
  EXPECT_TRUE(SetLCDLanguage(kPrinter, "", 0, nullptr));
  EXPECT_TRUE(fSeen.empty());

  // Both dialog bits are set in the same word, so one record serves the language and the
  // diagnostic dialog.
  SetRecordWords({{0, 0x2020 | 0x800 | 0x1000}});
  kvspool::ResetRawJobs();
  Script({Expect([](HWND d) {
            HWND list = GetDlgItem(d, 1022);
            // The list starts with "Cesky" while "English" is selected, so the preselection is
            // checked separately from the order of the entries.
            ASSERT_EQ(SendMessageW(list, CB_GETCOUNT, 0, 0), 15);
            char first[32];
            SendMessageA(list, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(first));
            EXPECT_STREQ(first, "Cesky");
            char text[32];
            GetWindowTextA(list, text, sizeof text);
            EXPECT_STREQ(text, "English");
            EXPECT_TRUE(kvwin::ChooseListItem(d, 1022, u"Norsk"));
          }),
          Click(4031)});
  // 4031 sends the language and keeps the dialog open. The script is then used up, Play presses
  // Escape, and the service hands back the dialog's IDCANCEL.
  EXPECT_EQ(SetLCDLanguage(kPrinter, "", 0, nullptr), IDCANCEL);
  ASSERT_EQ(JobNames().size(), 1u);
  // The byte that changes with the language shows that "Norsk" was sent and not the preselected
  // "English".
  EXPECT_EQ(Jobs()[0].fBytes[86], 9);
  Script({Click(1400), Click(2)});
  EXPECT_EQ(PrintDiagPage(kPrinter, "", 0, nullptr), IDCANCEL);
  EXPECT_EQ(fNext, 2u) << "1400 does not end the diagnostic dialog";
}

TEST_F(ServicesUserTest, BusyWhileADialogIsOpen) {
  BOOL inner = TRUE;
  // The second service is called from inside the first one's dialog, on the same thread. It is
  // refused before it opens a dialog, so Click(2) goes to the outer one. `inner` starts as TRUE so
  // that only the refused call can make it FALSE.
  Script({[&](HWND) { inner = CleanPenService(kPrinter, "USB001", 0, nullptr); }, Click(2)});
  EXPECT_TRUE(CleanPenService(kPrinter, "USB001", 0, nullptr));
  EXPECT_FALSE(inner);
  // Free again afterwards.
  Script({Click(2)});
  EXPECT_TRUE(CleanPenService(kPrinter, "USB001", 0, nullptr));
}

TEST_F(ServicesUserTest, AMissingTemplateEndsTheSequence) {
  // Empty data takes away template 165, the dialog of the second cleaning level.
  KvSetModuleResource(kModulePath, KvResourceKey{5, u""}, KvResourceKey{165, u""}, 0, {});
  KvClock::SetManual(true);
  // One click is enough: level one prints 129 and 143, then level two ends with kNoTemplate, which
  // is not its button 1401, and the service returns TRUE as for any early exit.
  Script({Click(1400)});
  std::atomic<bool> done{false};
  BOOL result = FALSE;
  // Level one still pauses for five seconds, so the clock has to be driven from outside here as
  // well.
  std::thread service([&] {
    result = CleanPenService(kPrinter, "USB001", 0, nullptr);
    done = true;
  });
  for (int i = 0; i < 2000 && !done; ++i) {
    KvClock::Advance(1000);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  service.join();
  KvClock::SetManual(false);
  EXPECT_TRUE(result);
  EXPECT_EQ(JobNames(), (Names{"129", "143"}));
  EXPECT_EQ(RunServiceDialog(fModule, nullptr, 999, DialogProcOf(DialogSlot::kClean1), 0),
            kNoTemplate);
}

TEST_F(ServicesUserTest, ServiceFunctionsWithWideNames) {
  Script({Click(1409), Click(1)});
  EXPECT_EQ(ServiceFunctions(u"Corvid", u"USB001", 4076, nullptr, TRUE), 1);
  EXPECT_EQ(JobNames(), Names{"144"});
  // 4020 belongs to no service, so the answer is 4020 - 4009 = 11.
  EXPECT_EQ(ServiceFunctions("Corvid", "USB001", 4020, nullptr, FALSE), 11);
  EXPECT_FALSE(DoCableTest(nullptr, nullptr, 0, nullptr, 0));
}

TEST_F(ServicesUserTest, MirroredDialogsOnRightToLeftSystemsNewerThanNt4) {
  struct Case {
    DWORD locale, major, minor;
    bool mirrored;
  };
  // Mirroring needs both conditions: Arabic (0x0401) with version 4.0 and English (0x0409) with
  // 5.0 each meet only one. The delivered alignment suits the test because its intro has a
  // mirrored template.
  for (const Case& c : {Case{0x0401, 5, 0, true},
                        {0x0401, 4, 0, false},
                        {0x040D, 5, 1, true},
                        {0x0409, 5, 0, false}}) {
    KvMachineSetSystemLocale(c.locale);
    KvMachineSetVersion(VER_PLATFORM_WIN32_NT, c.major, c.minor, 1381);
    Reload();
    bool layout = false;
    // The style is read while the dialog is open, since its window is gone once the service
    // returns.
    Script({[&](HWND d) {
      layout = (GetWindowLongPtrW(d, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0;
      kvwin::ClickButton(d, 2);
    }});
    AlignPenService(kPrinter, "USB001", 0, nullptr);
    EXPECT_EQ(layout, c.mirrored) << std::hex << c.locale << " " << c.major << "." << c.minor;
  }
}

TEST_F(ServicesUserTest, TextDialogsShowTheirTextTitleAndPicture) {
  std::string caption, text;
  // The texts are copied inside the step for use after the dialog has closed; button 1 then ends
  // it.
  auto read = [&](HWND d) {
    caption = KvToUtf8(kvwin::WindowText(d));
    text = KvToUtf8(kvwin::WindowText(GetDlgItem(d, 842)));
    kvwin::ClickButton(d, 1);
  };
  Script({read});
  EXPECT_TRUE(DisplayHardwareInfo(kPrinter, "Firmware 1.2", 12, nullptr));
  EXPECT_EQ(caption, "Printer Hardware Information");
  EXPECT_EQ(text, "Firmware 1.2");
  EXPECT_EQ(ServiceDialogCache::Get().At(DialogSlot::kInfoText)->PictureId(), 2737);
  Script({read});
  // An empty text of length 0 takes the error path, which shows a string from the library in its
  // place.
  EXPECT_TRUE(DisplayHardwareInfo(kPrinter, "", 0, nullptr));
  EXPECT_EQ(text, "No hardware information is available for this printer.");
  // 2738 proves that the model's own pictures were read, because the fallback error picture is 18.
  // The 2737 above could not show this, being the fallback for the normal picture too.
  EXPECT_EQ(ServiceDialogCache::Get().At(DialogSlot::kInfoText)->PictureId(), 2738);
  Script({read});
  // The flag alone chooses the picture: a text is given, yet FALSE brings up the error picture.
  EXPECT_TRUE(DisplayCommTestResult(kPrinter, "The printer answered.", FALSE, nullptr));
  EXPECT_EQ(caption, "Communication Test");
  EXPECT_EQ(ServiceDialogCache::Get().At(DialogSlot::kInfoText)->PictureId(), 2738);

  // Without the string library no text dialog is shown.
  KvRemoveLocaleModule(kvservicestest::kFolder);
  Script({});
  // The result stays TRUE although nothing was shown, so it does not tell whether the user saw the
  // text.
  EXPECT_TRUE(DisplayCommTestResult(kPrinter, "x", TRUE, nullptr));
  EXPECT_TRUE(fSeen.empty());
}

TEST_F(ServicesUserTest, PrinterServicesDialogRunsTheServicesItOffers) {
  std::vector<std::string> shown;
  // Click(4076) starts the alignment from within this dialog, so the following Click(2) lands in
  // the nested intro and Click(1) closes the outer dialog. Two dialogs are seen in all.
  Script({Expect([](HWND d) {
            EXPECT_EQ(KvToUtf8(kvwin::WindowText(d)), "Printer Services");
            EXPECT_FALSE(IsWindowVisible(GetDlgItem(d, 4020))) << "no calibration offered";
          }),
          Click(4076), Click(2),  // the alignment's intro, cancelled
          Click(1)});
  PrinterService(nullptr, nullptr, "Corvid", 1);
  EXPECT_EQ(fSeen.size(), 2u);
  Script({});
  // An empty command line names no printer, and the entry returns before it opens the dialog.
  PrinterService(nullptr, nullptr, "", 1);
  EXPECT_TRUE(fSeen.empty());
}

std::string ReadText(const std::string& path) {
  // Binary mode keeps the line ends as they were written, so the page can be compared byte for
  // byte.
  std::ifstream in(KvHostPath(KvFromUtf8(path)), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(ServicesUserTest, DriverInfoPageAndItsEntries) {
  // The shipped block carries the update form's action address.
  ShowDriverInfo(nullptr, nullptr, "name=kv corvid 4400;;version=1.0", 1);
  const auto calls = kvwin::ShellCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].fOperation, "open");
  char folder[260];
  GetTempPathA(sizeof folder, folder);
  // A search backwards from position 0 can only match at the start, which makes this a test for
  // the prefix.
  EXPECT_EQ(calls[0].fFile.rfind(std::string(folder) + "KVW", 0), 0u) << calls[0].fFile;
  EXPECT_EQ(calls[0].fFile.substr(calls[0].fFile.size() - 4), ".htm");
  const std::string page = ReadText(calls[0].fFile);
  // ShowDriverInfo leaves the page in place for the browser, so the test removes it after reading.
  DeleteFileA(calls[0].fFile.c_str());
  EXPECT_NE(
      page.find("<FORM name=\"updatedriver\" action=\"https://update.kelvane.example/driver\" "
                "method=\"post\">\n"),
      std::string::npos);
  // The double separator in the command line gives no empty input, and the system's entry comes
  // last, directly before the form ends.
  EXPECT_NE(page.find("<INPUT name=\"name\"  type=\"hidden\" value=\"kv corvid 4400\">\n"
                      "<INPUT name=\"version\"  type=\"hidden\" value=\"1.0\">\n"
                      "<INPUT name=\"os\"  type=\"hidden\" value=\"Windows NT 5.0\">\n"
                      "</FORM>\n</BODY>\n</HTML>\n"),
            std::string::npos)
      << page;

  // Without an action address nothing happens.
  std::map<UINT, std::u16string> strings = {{11600, u"kv corvid 4400"},
                                            {11629, u"kv corvid 4400 series"}};
  KvSetModuleStrings(kModulePath, 0, strings);
  ShowDriverInfo(nullptr, nullptr, "name=kv corvid 4400;version=1.0", 1);
  // The count is still that of the first page, as the recorded calls are not cleared in between.
  EXPECT_EQ(kvwin::ShellCalls().size(), 1u);

  // Hostile entries stay inside their attributes; a fifth entry is dropped.
  const std::vector<std::string> inputs = DriverInfoInputs("a\"><script>=x&y;b=<c>;c=1;d=2;e=3");
  // Four entries from the command line plus the system's own; "e=3" is the one left out.
  ASSERT_EQ(inputs.size(), 5u);
  EXPECT_EQ(inputs[0],
            "<INPUT name=\"a&quot;&gt;&lt;script&gt;\"  type=\"hidden\" value=\"x&amp;y\">\n");
  EXPECT_EQ(inputs[1], "<INPUT name=\"b\"  type=\"hidden\" value=\"&lt;c&gt;\">\n");
  // An empty command line still yields the system's entry, so back() is valid. The minor version
  // decides: 10 is above 0 and gives Windows 98, while 0 below gives Windows 95.
  KvMachineSetVersion(1, 4, 10, 2222);
  EXPECT_EQ(DriverInfoInputs("").back(),
            "<INPUT name=\"os\"  type=\"hidden\" value=\"Windows 98\">\n");
  KvMachineSetVersion(1, 4, 0, 950);
  EXPECT_EQ(DriverInfoInputs("").back(),
            "<INPUT name=\"os\"  type=\"hidden\" value=\"Windows 95\">\n");
}

TEST_F(ServicesUserTest, LaunchUrlBrowserOpensOnlyWebAddressesAndLocalPages) {
  char folder[260], page[260];
  GetTempPathA(sizeof folder, folder);
  // The number 0 makes this call create the file, so there are two files to delete at the end:
  // this one and the page named after it.
  ASSERT_NE(GetTempFileNameA(folder, "tst", 0, page), 0u);
  std::string html = std::string(page) + ".html";
  HANDLE file = CreateFileA(html.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);
  struct Case {
    std::string address;
    BOOL result;
  };
  // The refused cases fail at different points: "ftp" and the program by their form, the missing
  // page only when its file is looked up. The capital "HTTP" shows that case does not matter.
  const Case cases[] = {{"https://www.kelvane.example/", TRUE},
                        {"HTTP://www.kelvane.example/", TRUE},
                        {"ftp://files.example/x", FALSE},
                        {"C:\\Windows\\notepad.exe", FALSE},
                        {html, TRUE},
                        {std::string(folder) + "missing.htm", FALSE},
                        {"file:///etc/passwd", FALSE},
                        {"", FALSE}};
  for (const Case& c : cases) EXPECT_EQ(LaunchUrlBrowser(c.address.c_str()), c.result) << c.address;
  // Three of the addresses are accepted; the refused ones must not reach the shell at all.
  EXPECT_EQ(kvwin::ShellCalls().size(), 3u);
  // Any value up to 32 is a failure, so an address that passes the checks still gives FALSE.
  kvwin::SetShellResult(2);  // the shell cannot open it
  EXPECT_FALSE(LaunchUrlBrowser("https://www.kelvane.example/"));
  DeleteFileA(html.c_str());
  DeleteFileA(page);
}

}  // namespace
