// The chain end to end: a job state framing a job, the printer routing it
// to the PJL wrapper and a recording device, errors aborting the job.
#include <gtest/gtest.h>

#include <algorithm>

#include "framework/object/settings/attribute.h"
#include "framework/object/settings/configuration.h"
#include "framework/object/settings/provider.h"
#include "framework/pipeline/chain/peripheralcomposite.h"
#include "framework/pipeline/chain/state.h"
#include "framework/pipeline/commands/command.h"
#include "framework/pipeline/commands/passthru.h"
#include "framework/pipeline/printer/pjl.h"
#include "framework/pipeline/printer/printer.h"
#include "platform/rw/bstream.h"
#include "platform/rw/collect.h"
#include "testing/captureport.h"
#include "testing/chainjobstate.h"
#include "testing/recordingdevice.h"

namespace {
// PJL's universal exit sequence. It stands before the header, before the trailer and once more at
// the end of a finished job.
const std::string kUel = "\x1b%-12345X";

// A job state over a printer whose children are the wrapper and a device.
class ChainTest : public ::testing::Test {
 protected:
  ChainTest() {
    uint32_t pjlKey = GPrinter::kPJLKey;
    pjl = new GPJL(&pjlKey);
    device = new RecordingDevice();
    printer.AddChild(pjl);
    printer.AddChild(device);
    job.SetHead(&printer);
    job.SetPort(&port);
    port.Open(u"job");
    // The text of this attribute is what the header carries in its COMMENT line.
    uint32_t osKey = 1007;
    job.Node(362)->AddChild(new GStringAttribute("OS", &osKey));
  }
  // The registry is a single instance shared by all tests, so it is emptied here to keep one
  // test's providers from reaching the next.
  ~ChainTest() override { GProviderRegistry::Instance().Reset(); }

  // Sends a page with one byte of content and returns the first non-zero result, in which case the
  // page end is not submitted. MarkPageStart only notes the start; the StartPage command goes out
  // ahead of the content that follows.
  uint16_t Page() {
    job.MarkPageStart();
    uint16_t result =
        job.Submit(new GPassThroughCommand(reinterpret_cast<const uint8_t*>("x"), 1, 767, nullptr));
    if (result) return result;
    return job.Submit(job.CreatePageEnd());
  }

  // Declared before job and so destroyed after it, since job keeps a pointer to the printer as its
  // head.
  GPrinter printer;
  // Handed to the printer and not deleted by the fixture. The pointer is there for inspection and
  // must not be used once the printer has replaced its wrapper.
  GPJL* pjl;
  RecordingDevice* device;
  ChainJobState job;
  CapturePort port;
};

TEST_F(ChainTest, TwoPageJobGivesHeaderDeviceOutputAndTrailerInOrder) {
  job.Prepare(u"Report");
  ASSERT_EQ(job.SendDocumentStart(), 0);
  ASSERT_EQ(Page(), 0);
  ASSERT_EQ(Page(), 0);
  ASSERT_EQ(job.Submit(job.CreateDocumentEnd()), 0);
  // The recording device writes tags rather than content, so the "x" of each page does not show up
  // here; the log below proves that it arrived.
  EXPECT_EQ(port.Bytes(), kUel +
                              "@PJL JOB NAME=\"Report\"\r\n"
                              "@PJL COMMENT \"OS\"\r\n"
                              "@PJL SET RESOLUTION=600\r\n"
                              "@PJL ENTER LANGUAGE=TESTPDL\r\n"
                              "<doc><page></page><page></page></doc>" +
                              kUel + "@PJL EOJ NAME=\"Report\"\r\n" + kUel);
  const std::vector<std::string> expected = {"StartDocument", "StartPage",  "PassThrough",
                                             "EndPage",       "StartPage",  "PassThrough",
                                             "EndPage",       "EndDocument"};
  std::vector<std::string> handlers;
  for (const std::string& h : device->Log())
    if (h.rfind("Set", 0) != 0) handlers.push_back(h);  // attribute flushes aside
  EXPECT_EQ(handlers, expected);
  EXPECT_EQ(job.GetErrorState(), 0);
}

TEST_F(ChainTest, DeviceErrorOnPageTwoAbortsTheJob) {
  job.Prepare(u"Report");
  ASSERT_EQ(job.SendDocumentStart(), 0);
  ASSERT_EQ(Page(), 0);
  // Page one went through, and the start of page two still succeeds. The content then fails, so
  // Page returns 42 without submitting a page end, and the abort is the last thing the device
  // logs.
  device->SetAnswerFor("PassThrough", 42);
  EXPECT_EQ(Page(), 42);
  EXPECT_EQ(job.GetErrorState(), GJobState::kErrorState);
  ASSERT_FALSE(device->Log().empty());
  EXPECT_EQ(device->Log().back(), "AbortJob");
  // An aborted job gets no trailer.
  EXPECT_EQ(port.Bytes().find("EOJ"), std::string::npos);
}

TEST_F(ChainTest, ShortWriteOfTheHeaderEndsTheJob) {
  // The failure is set on the port and not as a device answer, so this covers the way from a
  // failed write back through the printer into the job's error state.
  port.ShortOnWrite(1, 3);
  job.Prepare(u"Report");
  EXPECT_NE(job.SendDocumentStart(), 0);
  EXPECT_EQ(job.GetErrorState(), GJobState::kErrorState);
  EXPECT_EQ(device->Log().back(), "AbortJob");
}

TEST_F(ChainTest, NoProviderForThePortAnswers601) {
  // Both sources of a port are taken away: the one the job holds and whatever a registered
  // provider could supply.
  job.SetPort(nullptr);
  GProviderRegistry::Instance().Reset();
  job.Prepare(u"Report");
  EXPECT_EQ(job.SendDocumentStart(), GPrinter::kNoPort);
  EXPECT_EQ(job.GetErrorState(), GJobState::kErrorState);
}

TEST_F(ChainTest, DocumentStartBeforeReadyAnswers403AndSendsNothing) {
  // Prepare has not been called, so the job refuses before any command enters the chain. The
  // device log stays empty, without even an AbortJob.
  EXPECT_EQ(job.SendDocumentStart(), GJobState::kNotReady);
  EXPECT_TRUE(device->Log().empty());
  EXPECT_EQ(port.Bytes(), "");
}

// The job state is the store's device side: invalidating the media cache
// resets a used chain and makes the store read its cached option again.
TEST_F(ChainTest, InvalidatingTheMediaCacheResetsTheChainAndTheCachedOption) {
  EXPECT_EQ(job.GetDeviceInterface(), &job);
  EXPECT_EQ(job.GetUIInterface(), nullptr);
  job.Prepare(u"One");
  ASSERT_EQ(job.SendDocumentStart(), 0);
  ASSERT_EQ(job.Submit(job.CreateDocumentEnd()), 0);
  // Disabled by hand so that the reset can be seen: only a reset chain has the device enabled
  // again.
  device->SetEnabled(false);
  job.InvalidateMediaCache(nullptr);
  EXPECT_EQ(job.GetChainUsed(), 0);
  EXPECT_TRUE(device->IsEnabled());

  uint32_t key = 339;
  auto* option = new GValueAttribute(1, &key);
  printer.GetConfiguration()->AddChild(option);
  EXPECT_EQ(job.GetCachedOption(), 1);
  // The first read stored 1, so the new value stays unseen until the cache is invalidated. Code
  // that changes this option has to invalidate afterwards.
  option->SetValue(2);
  EXPECT_EQ(job.GetCachedOption(), 1);
  job.InvalidateMediaCache(nullptr);
  EXPECT_EQ(job.GetCachedOption(), 2);
}

TEST_F(ChainTest, SecondDocumentResetsTheChainFirst) {
  job.Prepare(u"One");
  ASSERT_EQ(job.SendDocumentStart(), 0);
  ASSERT_EQ(job.Submit(job.CreateDocumentEnd()), 0);
  // The mark outlives the end of the document; the chain is reset at the next document's start,
  // not at the end of this one.
  EXPECT_EQ(job.GetChainUsed(), 1);
  device->SetEnabled(false);  // the reset enables it again
  job.Prepare(u"Two");
  ASSERT_EQ(job.SendDocumentStart(), 0);
  EXPECT_TRUE(device->IsEnabled());
}

TEST_F(ChainTest, PrinterSharesOneStateAndNamesTheDevice) {
  EXPECT_EQ(printer.GetDevice(), device);
  EXPECT_EQ(printer.GetPJL(), pjl);
  // These compare pointers: the children must hold the printer's own state, not an equal copy, or
  // a value set through one would be missing for the others.
  EXPECT_EQ(device->GetCurrentState(), printer.GetCurrentState());
  EXPECT_EQ(pjl->GetCurrentState(), printer.GetCurrentState());
  uint32_t key = GPrinter::kDeviceNameKey;
  auto* name = dynamic_cast<GStringAttribute*>(printer.GetCurrentState()->FindByKey(&key));
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->GetString().str(), "TESTPDL");
}

TEST_F(ChainTest, CopyAndCollationSplit) {
  struct Case {
    int16_t repeats310, collate292, collate451, copies;
    int16_t documentCopies, pageCopies;
  };
  // The copies go to the document only when the first flag is set together with at least one
  // collate flag; otherwise each page is repeated. With 3 copies, {1, 0, 1} gives the document 3
  // times and {1, 0, 0} gives each page 3 times. The other count is 1 in each row, so the two
  // multiply to the number asked for.
  const Case cases[] = {
      {1, 1, 0, 3, 3, 1}, {1, 0, 1, 3, 3, 1}, {1, 0, 0, 3, 1, 3},
      {0, 1, 1, 3, 1, 3}, {1, 1, 0, 1, 1, 1},
  };
  for (const Case& c : cases) {
    // The job is shared by all rows, so each pass sets all four inputs and nothing is left over
    // from the row before.
    job.SetValue(365, 310, c.repeats310);
    job.SetValue(364, 292, c.collate292);
    job.SetValue(365, 451, c.collate451);
    job.SetValue(364, 291, c.copies);
    job.ResolveCopies(job.Node(364), job.Node(362), job.Node(363), job.Node(365));
    uint32_t docKey = 247, pageKey = 257;
    auto* doc = dynamic_cast<GValueAttribute*>(job.Node(362)->FindByKey(&docKey));
    auto* page = dynamic_cast<GValueAttribute*>(job.Node(363)->FindByKey(&pageKey));
    ASSERT_TRUE(doc && page);
    EXPECT_EQ(doc->GetValue(), c.documentCopies) << c.repeats310 << c.collate292 << c.collate451;
    EXPECT_EQ(page->GetValue(), c.pageCopies) << c.repeats310 << c.collate292 << c.collate451;
  }
}

TEST_F(ChainTest, SetCopyCountClampsToTheRange) {
  auto* config = new GConfiguration();
  uint32_t rangeKey = 199;
  config->AddChild(new GRangeAttribute(1, 99, 1, 1, &rangeKey));
  printer.SetConfiguration(config);
  struct Case {
    // -3 rises to 1 and 500 falls to 99, the ends of the range set above. 0 is kept as it is,
    // although it lies below the lower end.
    int16_t requested, result;
  } cases[] = {{-3, 1}, {500, 99}, {0, 0}, {7, 7}};
  for (const Case& c : cases) {
    // The result starts at -1, which no row expects, so a call that leaves it untouched fails.
    int16_t requested = c.requested, result = -1;
    job.SetCopyCount(&requested, &result);
    EXPECT_EQ(result, c.result) << c.requested;
  }
}

// A stage that turns page starts into errors with its code.
class FailingPageStage : public RecordingPeripheral {
 public:
  explicit FailingPageStage(uint16_t code) : fCode(code) { SetAnswerFor("StartPage", 0); }
  // The returned command is what travels on. Other commands pass unchanged, so the next stage
  // still gets StartDocument, while the error put in place of a page start stops there.
  GCountedPtr Handle(const GCountedPtr& command) override {
    if (command->IsA() == kGPageStartID)
      return GCountedPtr(new GErrorCommand(fCode, command.Get(), nullptr));
    return command;
  }

 private:
  uint16_t fCode;
};

// An error with code 0 still aborts the job, and the job never answers
// success for it.
TEST(ChainSendTest, ErrorCommandFromTheChainAbortsWithItsCode) {
  struct Case {
    uint16_t code, answer;
  } cases[] = {{601, 601}, {0, GErrorCommand::kRefused}};
  for (const Case& c : cases) {
    GPeripheralComposite chain;
    auto* stage = new FailingPageStage(c.code);
    auto* after = new RecordingPeripheral();
    chain.AddChild(stage);
    chain.AddChild(after);
    ChainJobState job;
    job.SetHead(&chain);
    job.Prepare(u"Doc");
    ASSERT_EQ(job.SendDocumentStart(), 0);
    // Shows that the second stage can be reached at all; without this, the missing StartPage below
    // would prove nothing.
    EXPECT_NE(std::find(after->Log().begin(), after->Log().end(), "StartDocument"),
              after->Log().end());
    job.MarkPageStart();
    EXPECT_EQ(job.SendPendingPageStart(), c.answer) << c.code;
    EXPECT_EQ(job.GetErrorState(), GJobState::kErrorState);
    // The error stopped the page start before the second stage; the abort
    // reached it.
    EXPECT_EQ(after->Log().back(), "AbortJob");
    for (const std::string& h : after->Log()) EXPECT_NE(h, "StartPage");
  }
}

TEST(ChainCompositeTest, DisabledFirstChildMissesTheWholeDocument) {
  GPeripheralComposite chain;
  auto* first = new RecordingPeripheral();
  auto* second = new RecordingPeripheral();
  chain.AddChild(first);
  chain.AddChild(second);
  first->SetEnabled(false);
  chain.Process(GCountedPtr(new GDocumentStart(u"d", u"p", nullptr, nullptr)));
  // Enabling the child again in mid-document does not bring it back: it missed the document start,
  // so it gets no page of that document either.
  first->SetEnabled(true);
  chain.Process(GCountedPtr(new GPageStart()));
  EXPECT_TRUE(first->Log().empty());
  ASSERT_EQ(second->Log().size(), 2u);
  EXPECT_EQ(second->Log()[1], "StartPage");
}

// A peripheral with fixed scale factors.
class ScalingStage : public RecordingPeripheral {
 public:
  ScalingStage(float x, float y) : fX(x), fY(y) {}
  // Fills the caller's two floats, x first, and returns the same array.
  float* GetScaleFactors(float* r, GState*, GState*, uint32_t, uint32_t*) override {
    r[0] = fX;
    r[1] = fY;
    return r;
  }

 private:
  float fX, fY;
};

TEST(ChainCompositeTest, ScaleFactorsMultiply) {
  GPeripheralComposite chain;
  chain.AddChild(new ScalingStage(0.5f, 1.0f));
  chain.AddChild(new ScalingStage(2.0f, 0.5f));
  // Starting from zeros shows that the product does not build on the caller's values, which would
  // leave 0. The stages give 0.5 * 2 = 1 for x and 1 * 0.5 = 0.5 for y.
  float factors[2] = {0, 0};
  chain.GetScaleFactors(factors, nullptr, nullptr, 1, nullptr);
  EXPECT_FLOAT_EQ(factors[0], 1.0f);
  EXPECT_FLOAT_EQ(factors[1], 0.5f);
}

TEST(ChainCompositeTest, NonPeripheralChildIsRefused) {
  GPeripheralComposite chain;
  chain.AddChild(new GValueAttribute(1, nullptr));
  EXPECT_EQ(chain.Count(), 0u);
}
}  // namespace

namespace {
// A child's observer list names its parent, whose restore is still going on
// when the child is read.
TEST(ChainStoreTest, PrinterWithWrapperRoundTrips) {
  GPrinter printer;
  uint32_t pjlKey = GPrinter::kPJLKey;
  printer.AddChild(new GPJL(&pjlKey));
  RWbostream out;
  RWWriteObject(out, &printer);
  ASSERT_TRUE(out.good());
  RWbistream in(out.Bytes().data(), out.Bytes().size());
  MPersistentObject* read = nullptr;
  MPersistentObject::ReadFromStream(in, read);
  // Takes ownership before the checks, since a failed ASSERT leaves the test at once and would
  // otherwise leak the object.
  std::unique_ptr<MPersistentObject> owned(read);
  auto* back = dynamic_cast<GPrinter*>(read);
  ASSERT_NE(back, nullptr);
  ASSERT_NE(back->GetPJL(), nullptr);
  EXPECT_EQ(back->GetPJL()->IsA(), kGPJLID);
  EXPECT_EQ(back->GetSetting(), 2u);
  // Exactly one observer: the link to the parent must be neither lost nor entered twice by the
  // restore.
  EXPECT_EQ(back->GetPJL()->GetObservers().Entries(), 1u);
}

TEST(ChainStoreTest, TruncatedPrinterFailsCleanly) {
  GPrinter printer;
  uint32_t pjlKey = GPrinter::kPJLKey;
  printer.AddChild(new GPJL(&pjlKey));
  RWbostream out;
  RWWriteObject(out, &printer);
  const std::string bytes = out.Bytes();
  for (size_t cut : {size_t(1), bytes.size() / 3, bytes.size() / 2, bytes.size() - 1}) {
    RWbistream in(bytes.data(), cut);
    MPersistentObject* read = nullptr;
    // Whether a cut stream throws is left open. What counts is that reading ends and that the
    // pointer, null or not, can be deleted afterwards.
    try {
      MPersistentObject::ReadFromStream(in, read);
    } catch (const RWxmsg&) {
    }
    delete read;
  }
}
}  // namespace

namespace {
TEST_F(ChainTest, WrapperComingDownTheChainReplacesTheOldOne) {
  GPJL incoming;
  // incoming lives on the stack, so the printer has to keep a copy. It was built without a key,
  // yet the copy must be found under kPJLKey.
  EXPECT_EQ(printer.HandlePJL(&incoming), 0);
  int wrappers = 0;
  for (size_t i = 0; i < printer.ChildList().Children().Entries(); ++i)
    wrappers += printer.ChildList().Children().Data()[i]->GetKey() == GPrinter::kPJLKey;
  EXPECT_EQ(wrappers, 1);
  // The device and the new wrapper: the old one is gone and nothing else was removed.
  EXPECT_EQ(printer.Count(), 2u);
  ASSERT_NE(printer.GetPJL(), nullptr);
  EXPECT_NE(printer.GetPJL(), &incoming);  // a copy
  EXPECT_EQ(printer.GetPJL()->GetCurrentState(), printer.GetCurrentState());
  // The fixture's pointer still names the replaced wrapper, so it is cleared to keep it from being
  // used.
  pjl = nullptr;
}
}  // namespace
