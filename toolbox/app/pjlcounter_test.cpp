/*
 * Checks the PJL counter exchange against a scripted printer that records each job and query, from
 * the job's bytes up to a whole usage report. The exchange sleeps between polls, so the tests that
 * reach its polls run it on a second thread while the test's own thread moves a manual clock.
 * Elapsed time is therefore clock time and only a lower bound, since the clock may move on before
 * the end of the work is noticed. The printer's delay, counters and identifier are set before the
 * exchange starts, and its records are read after the thread has been joined.
 */
#include "toolbox/app/pjlcounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "platform/win32/ansi/ansicodec.h"
#include "platform/win32/thread/clock.h"
#include "testing/testmachine.h"
#include "toolbox/app/printerinfofile.h"
#include "toolbox/app/printerstatus.h"
#include "toolbox/app/toolboxapp.h"
#include "toolbox/app/usagetest.h"
#include "toolbox/app/usageworker.h"

namespace {

// Runs `work` on a thread of its own under the manual clock, moving the
// clock on until it ends; answers the milliseconds that passed.
uint64_t UnderManualClock(const std::function<void()>& work) {
  // The clock must be manual before the start is read, or the difference would mix two time bases.
  KvClock::SetManual(true);
  const uint64_t start = KvClock::NowMs();
  std::atomic<bool> done{false};
  std::thread t([&] {
    work();
    done = true;
  });
  // 20000 steps of 250 ms allow 5000000 ms of clock time. If the work is still running after that,
  // the join waits for it with nobody moving the clock.
  for (int i = 0; i < 20000 && !done; ++i) {
    // A step is half of the 500 ms poll wait, so one wait takes about two steps. The short real
    // sleep lets the worker run and start its next wait.
    KvClock::Advance(250);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  t.join();
  // Read while the clock is still manual, for the same reason as the start.
  const uint64_t passed = KvClock::NowMs() - start;
  KvClock::SetManual(false);
  return passed;
}

TEST(PjlCounter, TheCounterJobIsTheFormatsBytes) {
  EXPECT_EQ(std::string("\x1b%-12345X@PJL SET COUNTER=120\n\x1b%-12345X"), BuildCounterJob(120));
  EXPECT_EQ(std::string("\x1b%-12345X@PJL SET COUNTER=1\n\x1b%-12345X"), BuildCounterJob(1));
}

TEST(PjlCounter, ThePrinterAnswersInItsDeviceIdentifierWithinFifteenPolls) {
  struct Case {
    int delay;  // polls before the answer shows
    int counter;
    int answered;
    const char* value;
    uint64_t ms;  // at least
  };
  // A delay of 14 is answered by the fifteenth and last poll, after 15 x 500 = 7500 ms; 15 is one
  // too many. Counter 251 is never given to the printer, while 12 has an empty value and still
  // counts as answered.
  const Case cases[] = {
      {0, 120, 1, "001000", 500}, {14, 120, 1, "001000", 7500}, {15, 120, 0, "", 7500},
      {0, 251, 0, "", 7500},      {0, 12, 1, "", 500},
  };
  for (const Case& c : cases) {
    PjlAnsweringPrinter printer;
    printer.fDelay = c.delay;
    printer.Counter(120, "001000");
    printer.Counter(12, "");
    // The old text shows that a failed exchange empties the value instead of leaving it.
    std::string value = "stale";
    int answered = -1;
    const uint64_t ms =
        UnderManualClock([&] { answered = RunPjlCounterExchange(printer, c.counter, value); });
    EXPECT_EQ(c.answered, answered) << c.delay << " " << c.counter;
    EXPECT_EQ(c.value, value) << c.delay;
    EXPECT_GE(ms, c.ms) << c.delay;
    ASSERT_EQ(1u, printer.fJobs.size());
    EXPECT_EQ(BuildCounterJob(c.counter), printer.fJobs[0]);
    // The identifier before the job, then at most fifteen polls.
    EXPECT_LE(printer.fQueries.size(), 16u);
    // Without an answer no poll is skipped: one query before the job and fifteen after it.
    if (!c.answered) {
      EXPECT_EQ(16u, printer.fQueries.size());
    }
  }
}

TEST(PjlCounter, OnlyTheLastCounterKeyNamingTheCounterAnswers) {
  struct Case {
    const char* id;
    int answered;
    const char* value;
  };
  // Each case asks for counter 121. An earlier CTR key is not tried when the last one names
  // another counter, and XCTR is no match because keys are compared whole.
  const Case cases[] = {
      {"MDL:X;CTR:121 7;", 1, "7"},
      {"CTR:121 7;CTR:120 5;", 0, ""},  // the last key names another counter
      {"CTR:120 5;CTR:121 7;", 1, "7"},
      {"CTR:121;", 1, ""},
      {"CTR;", 0, ""},
      {"CTR:12", 0, ""},
      {"XCTR:121 9;", 0, ""},
  };
  for (const Case& c : cases) {
    PjlAnsweringPrinter printer;
    printer.fDeviceId = c.id;
    std::string value;
    int answered = -1;
    UnderManualClock([&] { answered = RunPjlCounterExchange(printer, 121, value); });
    EXPECT_EQ(c.answered, answered) << c.id;
    EXPECT_EQ(c.value, value) << c.id;
  }
  // A long value is cut to what the caller's text holds.
  PjlAnsweringPrinter printer;
  printer.fDeviceId = "CTR:121 " + std::string(300, 'v');
  std::string value;
  UnderManualClock([&] { RunPjlCounterExchange(printer, 121, value); });
  // "CTR:121 " takes 8 of the 256 bytes, which leaves 248 for the value, so the limit of 255 is
  // not what cuts it.
  EXPECT_EQ(248u, value.size());  // the identifier holds 256 bytes
}

TEST(PjlCounter, NoDeviceIdentifierSendsNoJob) {
  PjlAnsweringPrinter printer;
  printer.fAnswersId = false;
  std::string value = "stale";
  // No manual clock is needed: the exchange returns at its first read, before any sleep.
  EXPECT_EQ(0, RunPjlCounterExchange(printer, 120, value));
  EXPECT_EQ("", value);
  EXPECT_TRUE(printer.fJobs.empty());
  // A status object without a printer asks nothing.
  CPrinterStatus unconnected(ePort_LocalUSB, nullptr);
  EXPECT_EQ(0, unconnected.QueryPjlCounter(120, value));
}

// A usage report of a USB printer that answers each counter job in its
// device identifier.
TEST(PjlCounter, AUsageReportAsksALocalPrinterCounterByCounter) {
  KvFreshMachine machine;
  const std::string path = machine.Dir() + "/ugt.xml";
  KvSetMachineText(KvAnsiToWide(kUsageKey).c_str(), u"XMLFilename", KvAnsiToWide(path));
  PjlAnsweringPrinter printer;
  printer.fDeviceId =
      "MFG:KV;MDL:X;SN:SG1;S:" + std::string(17, '5') + "8000800080008000" + "1832125017000000;";
  // Each counter known to the printer shows at the third poll, 1500 ms after its job.
  printer.fDelay = 2;
  const std::pair<int, const char*> counters[] = {
      {207, "200123405"}, {1, "01/15/03"}, {12, "31415"}, {250, "3177"}, {120, "1000"},
      {121, "2000"},      {210, "1500"},   {90, "1400"},  {221, "4660"}, {231, "10"},
      {214, "1201"},      {215, "302"},    {216, "9"},    {251, "32"},
  };
  for (const auto& [counter, text] : counters) printer.Counter(counter, text);
  // The status points to the printer and the app to the status, so they are declared in this order
  // and destroyed in reverse.
  CPrinterStatus status(ePort_LocalUSB, &printer);
  CToolboxApp app;
  app.SetCurrentStatus(&status);
  DWORD result = 0;
  // Even if all 36 jobs used up their polls, 36 x 7500 = 270000 ms stays well within the helper's
  // limit.
  UnderManualClock([&] { result = RunUsageReport(app, 0); });
  EXPECT_EQ(1u, result);
  // Every counter was a job of its own, in the order the report reads them.
  ASSERT_EQ(printer.fCounters.size(), printer.fJobs.size());
  for (size_t i = 0; i < printer.fJobs.size(); ++i)
    EXPECT_EQ(BuildCounterJob(printer.fCounters[i]), printer.fJobs[i]) << i;
  EXPECT_EQ(36u, printer.fJobs.size());  // 207, 1, 12, the 32 usage counters, 251
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  const std::string doc = s.str();
  // Each piece is searched for from the start, so the order between pieces is not checked. Counter
  // 221's 4660 is hexadecimal 1234, the user, and counter 231's 10 is 000a, the application.
  for (const char* piece :
       {"<Serial_Number>SG1</Serial_Number>\n<Firmware_Datecode>RLP1234E</Firmware_Datecode>\n"
        "<Service_ID>13015</Service_ID>\n<Page_Counts>\n<Total_Page_Count>31415<",
        "<Printer_Memory>32 MB</Printer_Memory>", "<Max_Capacity>69000</Max_Capacity>",
        "<Total_Usage>4608</Total_Usage>", "<Total_Usage>2048</Total_Usage>",
        "<Size>letter_a4</Size>\n<Page_Count>1500<", "<Type>plain</Type>\n<Page_Count>1400<",
        "<User_ID>1234</User_ID>", "<Application_ID>000a</Application_ID>",
        "<Tray>\n<ID>2</ID>\n<Page_Count>302</Page_Count>", "<ID>1</ID>\n<Count>9</Count>",
        "<Status>low_on_ink</Status>"})
    EXPECT_NE(std::string::npos, doc.find(piece)) << piece;
}

}  // namespace
