// The job state's settings resolution, document bundle and media services.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "framework/object/paper/mediapool.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/configuration.h"
#include "framework/pipeline/chain/state.h"
#include "framework/pipeline/commands/cmdcomposite.h"
#include "framework/pipeline/commands/command.h"
#include "framework/pipeline/commands/passthru.h"
#include "testing/chainjobstate.h"
#include "testing/recordingdevice.h"

namespace {
// A device node that passes for a PCL XL device.
class XlNode : public RecordingDevice {
 public:
  // Only the kind question is widened: 767 is answered here and other ids fall through to the
  // recording device, so the node keeps the kinds its base has.
  bool IsKindOf(RWClassID id) const override { return id == 767 || RecordingDevice::IsKindOf(id); }
};

// The new attribute is handed to the node with no look-up for an existing child, so call it once
// per key.
void AddValue(MPersistentObject* node, uint32_t key, int16_t value) {
  node->AddChild(new GValueAttribute(value, &key));
}

// A missing child and a child of another class both give -999. No test expects that number, so an
// absent attribute fails the comparison.
int16_t ValueOf(MPersistentObject* node, uint32_t key) {
  auto* v = dynamic_cast<GValueAttribute*>(node->FindByKey(&key));
  return v ? v->GetValue() : -999;
}

// Each row sets rule 1115 and, optionally, the printer value. With rule 1 the default 255 passes
// and an explicit 0 does not. With rule 0 an explicit 1 passes but the default does not. Rule 2
// refuses even a 1. Attribute 561 follows the outcome: 3 with pass-through, 2 without.
TEST(JobStateTest, PclXlPassThroughFollowsTheRuleAndThePrinterValue) {
  struct Case {
    int16_t rule;
    bool hasPrinterValue;
    uint32_t printerValue;
    int32_t passThrough;
    int16_t mode561;
  } cases[] = {
      {1, false, 0, 1, 3},  // no value: the default 255 is not 0
      {1, true, 0, 0, 2},  {0, true, 1, 1, 3}, {0, false, 0, 0, 2}, {2, true, 1, 0, 2},
  };
  for (const Case& c : cases) {
    ChainJobState job;
    XlNode device;
    job.SetPdlNode(&device);
    // Leaving the value unset is a case of its own, not the same as setting 0: the first two rows
    // share rule 1 and differ only here.
    if (c.hasPrinterValue) job.SetPrinterValue(c.printerValue);
    AddValue(job.GetConfiguration(), 1115, c.rule);
    // The starting value 1 is neither of the expected results 2 and 3, so a match shows that
    // resolving rewrote the attribute.
    AddValue(job.GetConfiguration(), 561, 1);
    job.ResolveJobSettings();
    EXPECT_EQ(job.GetPassThrough(), c.passThrough) << c.rule << " " << c.printerValue;
    EXPECT_EQ(ValueOf(job.GetConfiguration(), 561), c.mode561) << c.rule << " " << c.printerValue;
  }
}

// A value 255 on the job wins over the flags: 1 with flag 0x200000 stays 1, while the same flag
// with no job value gives 3. With neither, the mode is 1.
TEST(JobStateTest, PrintModeFromJobAndFlags) {
  struct Case {
    int16_t job255;
    uint32_t flags;
    int16_t mode;
  } cases[] = {{3, 0, 3},        {2, 0, 2},        {1, 0x200000, 1},
               {0, 0x200000, 3}, {0, 0x400000, 2}, {0, 0, 1}};
  for (const Case& c : cases) {
    ChainJobState job;
    // A 0 in the table means the attribute is absent; it is never stored as a value.
    if (c.job255) job.SetValue(364, 255, c.job255);
    job.SetFlags(c.flags);
    job.ResolveJobSettings();
    EXPECT_EQ(job.GetPrintMode(), c.mode) << c.job255 << " " << c.flags;
  }
}

// A device node that passes for a PostScript device.
class PsNode : public RecordingDevice {
 public:
  bool IsKindOf(RWClassID id) const override { return id == 768 || RecordingDevice::IsKindOf(id); }
};

// Bit `bit` of capability set `set` of configuration node 112.
void AddCapability(ChainJobState& job, uint32_t set, uint32_t bit) {
  // Node 112 is made on the first call and found again on later ones, so sets 113 and 120 of one
  // case end up as children of the same node.
  uint32_t nodeKey = 112;
  auto* node = dynamic_cast<GConfiguration*>(job.GetConfiguration()->FindByKey(&nodeKey));
  if (!node) {
    node = new GConfiguration(&nodeKey);
    job.GetConfiguration()->AddChild(node);
  }
  node->AddChild(new GCapabilities(&set, 16, bit));
}

// The whole resolved structure is compared, so a row also checks that the fields it does not name
// keep their defaults.
TEST(JobStateTest, ResolvedSettingsFromJobConfigurationDeviceAndFlags) {
  enum Device { kNone, kPostScript };
  // Neighbouring rows mostly vary one condition. Set 120 bit 9 alone gives option 2 with flags 0,
  // but not under 0x800000, where set 113 is needed too. For PostScript, attribute 570 and not 293
  // decides the bitmap choice: 293=0 with 570=1 turns it on, 293=1 with 570=0 leaves it off.
  // Attribute 571 reaches psOutput in the row with 570=1 and is left out in the row with 570=0.
  struct Case {
    const char* name;
    Device device;
    std::vector<std::pair<uint32_t, int16_t>> job;    // attributes of the job node
    std::vector<std::pair<uint32_t, uint32_t>> caps;  // capability set and bit
    int16_t multiByte;                                // configuration 958; -1 absent
    int16_t booklet;                                  // job settings 279; 0 absent
    uint32_t flags;
    // The device class is not written in the rows, because it is taken from the device object when
    // the case runs.
    GResolvedJobSettings expected;
  } cases[] = {
      {"nothing set", kNone, {}, {}, -1, 0, 0, {.passThrough = 1}},
      {"bitmap fonts and black text",
       kNone,
       {{293, 1}, {585, 1}},
       {},
       -1,
       0,
       0,
       {.ttAsBitmap = 1, .textAsBlack = 1, .passThrough = 1}},
      {"pass-through refused by capability", kNone, {}, {{565, 0}}, -1, 0, 0, {}},
      {"colour as gray 0", kNone, {{296, 0}}, {}, -1, 0, 0, {.passThrough = 1, .colorAsGray = 1}},
      {"colour as gray 3", kNone, {{296, 3}}, {}, -1, 0, 0, {.passThrough = 1, .colorAsGray = 2}},
      {"colour as gray 1", kNone, {{296, 1}}, {}, -1, 0, 0, {.passThrough = 1}},
      {"device options both",
       kNone,
       {},
       {{113, 1}, {120, 9}},
       -1,
       0,
       0x800000,
       {.passThrough = 1, .deviceOption1 = 1, .deviceOption2 = 1}},
      {"device option 2 needs option 1 under the flag",
       kNone,
       {},
       {{120, 9}},
       -1,
       0,
       0x800000,
       {.passThrough = 1}},
      {"device option 2 alone",
       kNone,
       {},
       {{120, 9}},
       -1,
       0,
       0,
       {.passThrough = 1, .deviceOption2 = 1}},
      {"device options only in vector mode",
       kNone,
       {{255, 3}},
       {{113, 1}, {120, 9}},
       -1,
       0,
       0,
       {.passThrough = 1, .printMode = 3}},
      {"raster forced when mixed is not allowed",
       kNone,
       {},
       {{136, 0}},
       -1,
       0,
       0x04000000,
       {.passThrough = 1, .printMode = 3}},
      {"PostScript TrueType as bitmap",
       kPostScript,
       {{293, 0}, {570, 1}, {571, 2}},
       {},
       -1,
       0,
       0,
       {.ttAsBitmap = 1, .postScript = 1, .passThrough = 1, .psTrueTypeMode = 1, .psOutput = 2}},
      {"PostScript outline on a multi-byte code page",
       kPostScript,
       {{293, 1}, {570, 0}},
       {},
       1,
       0,
       0,
       {.postScript = 1, .passThrough = 1, .psTrueTypeMode = 1}},
      {"PostScript outline",
       kPostScript,
       {{570, 0}, {571, 3}},
       {},
       0,
       0,
       0,
       {.postScript = 1, .passThrough = 1, .psTrueTypeMode = 0}},
      {"PostScript other TrueType choice",
       kPostScript,
       {{570, 5}},
       {},
       -1,
       0,
       0,
       {.postScript = 1, .passThrough = 1, .psTrueTypeMode = 2}},
      {"PostScript booklet",
       kPostScript,
       {},
       {},
       -1,
       1,
       0x20000,
       {.postScript = 1, .passThrough = 1, .booklet = 1}},
      {"booklet needs the application flag",
       kPostScript,
       {},
       {},
       -1,
       1,
       0,
       {.postScript = 1, .passThrough = 1}},
      {"booklet needs PostScript", kNone, {}, {}, -1, 2, 0x20000, {.passThrough = 1}},
  };
  for (const Case& c : cases) {
    ChainJobState job;
    PsNode postScript;
    if (c.device == kPostScript) job.SetPdlNode(&postScript);
    for (auto [key, value] : c.job) job.SetValue(364, key, value);
    for (auto [set, bit] : c.caps) AddCapability(job, set, bit);
    // Tested against -1 and not for truth, because 0 is a real setting here: with 570=0, a 958 of
    // 1 gives TrueType mode 1 and a 958 of 0 gives mode 0.
    if (c.multiByte >= 0) AddValue(job.GetConfiguration(), 958, c.multiByte);
    if (c.booklet) AddValue(job.GetJobSettings(), 279, c.booklet);
    // Device, attributes, capabilities and flags must all be in place before the settings are
    // resolved, since the result is read straight after that one call.
    job.SetFlags(c.flags);
    job.ResolveJobSettings();
    // The row is const, so the device class is filled into a copy.
    GResolvedJobSettings expected = c.expected;
    if (c.device == kPostScript) expected.deviceClass = postScript.IsA();
    EXPECT_EQ(job.GetResolvedSettings(), expected) << c.name;
  }
}

// The first three names give kind 1; the network name, the empty name and PLT give 3. PLT has the
// letters of LPT in another order, so it guards against a loose match.
TEST(JobStateTest, PortKindOfTheDocumentBundle) {
  struct Case {
    const char16_t* port;
    int16_t kind;
  } cases[] = {{u"LPT1:", 1},       {u"USB001", 1}, {u"DOT4_001", 1},
               {u"IP_10.0.0.5", 3}, {u"PLT", 3},    {u"", 3}};
  for (const Case& c : cases) {
    ChainJobState job;
    job.SetPortString(c.port);
    std::unique_ptr<GDocumentStart> start(job.CreateDocumentStart(u"d", u"p"));
    // The message prints the length of the port name, which is enough to tell the rows apart: 5,
    // 6, 8, 11, 3 and 0.
    EXPECT_EQ(ValueOf(start->PeekState(), 1012), c.kind) << std::u16string(c.port).size();
  }
}

// The job's 291 of 4 must not reach the document start, whose 247 stays 1; it comes out at the
// page end as 257.
TEST(JobStateTest, PageStartsCountAndTakeThePageCopies) {
  ChainJobState job;
  job.SetValue(364, 291, 4);
  std::unique_ptr<GDocumentStart> start(job.CreateDocumentStart(u"d", u"p"));
  EXPECT_EQ(ValueOf(start->PeekState(), 247), 1);
  std::unique_ptr<GCommand> page(job.CreatePageStart());
  std::unique_ptr<GCommand> page2(job.CreatePageStart());
  // Creating a page start is what counts. Neither page is submitted, yet the counter stands at 2.
  EXPECT_EQ(job.GetPageCounter(), 2u);
  std::unique_ptr<GCommand> end(job.CreatePageEnd());
  EXPECT_EQ(ValueOf(end->PeekState(), 257), 4);
}

// The expected origins follow from value * 600 / 10000: 2500 gives 150 dots and 2000 gives 120. At
// orientation 90 the two borders change places.
TEST(JobStateTest, MediaBordersAtSixHundredDots) {
  ChainJobState job;
  AddValue(job.GetConfiguration(), 501, 2500);
  AddValue(job.GetConfiguration(), 502, 2000);
  struct Case {
    int32_t orientation;
    GPoint16 origin;
  } cases[] = {{0, {150, 120}}, {90, {120, 150}}};
  for (const Case& c : cases) {
    // The medium starts with an origin of 50, 50, which matches no expected origin, so borders
    // that were not applied would show.
    auto* medium = new GMedia("Letter", GSize16{5100, 6600}, GSize16{5000, 6500}, GPoint16{50, 50},
                              c.orientation, 1, 600, 600, nullptr, 0, "a", "b");
    std::unique_ptr<GMedia> bordered(job.ApplyMediaBorders(medium));
    EXPECT_EQ(bordered->GetImageableOrigin(), c.origin) << c.orientation;
    // The border is taken from both sides of the full width of 5100, not from the old imageable
    // 5000: 5100 - 300 = 4800 upright and 5100 - 240 = 4860 at 90.
    EXPECT_EQ(bordered->GetImageableSize().cx, 5100 - 2 * c.origin.x);
    EXPECT_EQ(bordered->GetPaperId(), 1);
    EXPECT_EQ(bordered->GetKey(), 190u);
  }
}

TEST(JobStateTest, CustomIdsNeedACustomSize) {
  ChainJobState job;
  EXPECT_EQ(job.GetMediaForPaperId(16384), nullptr);  // a custom id with no size
  EXPECT_EQ(job.GetMediaForPaperId(17384), nullptr);  // standard: no media sizes here
}

TEST(JobStateTest, ADevicesErrorInsideACompositeIsTheJobsResult) {
  ChainJobState job;
  RecordingDevice head;
  job.SetHead(&head);
  // Only this one call is made to fail; 37 is an arbitrary error that must come back from Submit
  // unchanged.
  head.SetAnswerFor("DownloadHeader", 37);
  auto* text = new GCommandComposite();
  text->AddChild(new GDownloadHeaderCommand(1, nullptr));
  // This second part is there to be skipped. It follows the failing one, so the order of the two
  // children matters to the test.
  text->AddChild(new GPassThroughCommand());
  EXPECT_EQ(job.Submit(text), 37);
  // The part after the failed one is not sent, and the job is aborted.
  EXPECT_EQ(head.Log(), (std::vector<std::string>{"DownloadHeader", "AbortJob"}));
}

// A status set beforehand is returned as it is, and the log stays empty: unlike a failure while
// sending, it does not even lead to AbortJob.
TEST(JobStateTest, SubmitWithAStatusSendsNothing) {
  ChainJobState job;
  RecordingDevice head;
  job.SetHead(&head);
  job.SetStatus(9);
  EXPECT_EQ(job.Submit(new GPageEnd()), 9);
  EXPECT_TRUE(head.Log().empty());
}
}  // namespace

#include "framework/object/settings/attributecomposite.h"
#include "framework/object/settings/binarydata.h"
#include "framework/pipeline/gstate/colorconverter.h"

namespace {
// Mode 2 takes its table from key 972 at 1280 bytes, and mode 1 its coefficients from key 971 at 4
// bytes. A wrong size falls back to the default converter, as does mode 0 even with well-sized
// data.
TEST(JobStateTest, ColorConverterNeedsDataOfItsSize) {
  struct Case {
    int16_t mode;
    uint32_t key, size;
    GColorConverter::Kind expected;
  } cases[] = {
      {2, 972, 1280, GColorConverter::kTable}, {2, 972, 4, GColorConverter::kDefault},
      {1, 971, 4, GColorConverter::kLinear},   {1, 971, 2, GColorConverter::kDefault},
      {0, 971, 4, GColorConverter::kDefault},
  };
  for (const Case& c : cases) {
    ChainJobState job;
    uint32_t nodeKey = 970;
    auto* node = new GConfiguration(&nodeKey);
    // The bytes are all zero, since the expected kind depends on mode, key and size and not on the
    // contents.
    auto* bytes = new uint8_t[c.size]();
    node->AddChild(new GBinaryData(bytes, c.size, 1, &c.key));
    // The data must hang in the configuration before the converter is selected.
    job.GetConfiguration()->AddChild(node);
    job.SelectColorConverter(c.mode);
    EXPECT_EQ(job.GetColorConverter().GetKind(), c.expected) << c.mode << " " << c.size;
  }
  EXPECT_EQ(DefaultColorConverter(255, 255, 255), 0xFFFF);
  // Only the low byte is checked for black; the high byte is left open.
  EXPECT_EQ(DefaultColorConverter(0, 0, 0) & 0xFF, 0);
}

// Each job keeps the coefficients it loaded: a second job's load does not
// change the first job's conversion.
TEST(JobStateTest, EachJobKeepsItsOwnColorConversion) {
  // The first byte is the shift and the next ones are the colour weights, as the two loads below
  // show. Mode 1 is selected only after the node is attached.
  auto load = [](ChainJobState& job, std::vector<uint8_t> coefficients) {
    uint32_t nodeKey = 970, key = 971;
    auto* node = new GConfiguration(&nodeKey);
    auto* bytes = new uint8_t[coefficients.size()];
    std::copy(coefficients.begin(), coefficients.end(), bytes);
    node->AddChild(new GBinaryData(bytes, static_cast<uint32_t>(coefficients.size()), 1, &key));
    job.GetConfiguration()->AddChild(node);
    job.SelectColorConverter(1);
  };
  // Both jobs load before either converts, so storage shared between them would hold the second
  // set by then.
  ChainJobState first, second;
  load(first, {1, 2, 0, 0});   // (2 * red) >> 1
  load(second, {2, 0, 4, 0});  // (4 * green) >> 2
  // (2 * 10) >> 1 = 10. With the second job's coefficients it would be (4 * 20) >> 2 = 20.
  EXPECT_EQ(first.GetColorConverter().Convert(10, 20, 30), 10);
  EXPECT_EQ(second.GetColorConverter().Convert(10, 20, 30), 20);
  // (2 * 200) >> 1 = 200, so the first job still follows red after the second has converted.
  EXPECT_EQ(first.GetColorConverter().Convert(200, 20, 30), 200);
}
}  // namespace
