// The PostScript device's identity, stored form, copies, byte sink, document
// and page settings and output-mode switch.
#include "framework/pdl/postscript/device/postscript.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "framework/pipeline/commands/passthru.h"
#include "framework/pipeline/gstate/brushpen.h"
#include "platform/rw/bstream.h"
#include "testing/chainjobstate.h"
#include "testing/postscript/dscparser.h"
#include "testing/postscript/psdevicetest.h"

namespace {

// Drives real devices against a capturing port and checks the PostScript text that arrives.
// Settings are numbered attributes: document ones go in before StartDocument and page ones before
// StartPage, because those handlers read them. Most tests then search the text or count matches,
// while the mode-switch tests use a mark to look only at what was written after it. Each case in a
// table gets a fresh fixture, so no setting or remembered value leaks from one case to the next.
// Counting resumes one character after each match, so overlapping matches count too.
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(PostScriptTest, IdentityAndKinds) {
  GPostScript device;
  EXPECT_EQ(device.IsA(), 768);
  // The device answers for its own id and for those of its bases; 767, used further down as
  // another device's id, must be refused.
  for (RWClassID id : {768, 765, 770, 760, 753, 751}) EXPECT_TRUE(device.IsKindOf(id)) << id;
  EXPECT_FALSE(device.IsKindOf(767));
}

TEST(PostScriptTest, StoredFormIsTwentyBytesAfterTheBase) {
  PSDeviceFixture f;
  // Value 0 of this setting selects colour, which the device holds as colour mode 1. The default
  // is 0, so the restored value below cannot be mistaken for a default.
  f.Doc(296, 0);  // colour
  ASSERT_EQ(f.StartDocument(), 0);
  EXPECT_EQ(f.device->BinaryStoreSize(), f.device->GPdlDevice::BinaryStoreSize() + 20);

  RWbostream out;
  f.device->SaveToStream(out);
  std::string bytes(out.Bytes().begin(), out.Bytes().end());
  // Stops the test before the subtraction of 20, which would wrap around on a shorter string.
  ASSERT_GE(bytes.size(), 20u);
  // version 1, document kind 1, no pending error, output enabled, 600 x 600, colour.
  const std::string tail(
      "\x01\x00\x00\x00\x01\x00\x00\x00\x01\x00\x00\x00\x58\x02\x58\x02\x01\x00\x00\x00", 20);
  // Numbers are stored low byte first: 58 02 is 0x0258, or 600. The expected string is built with
  // an explicit length because it contains zero bytes.
  EXPECT_EQ(bytes.substr(bytes.size() - 20), tail);

  GPostScript restored;
  RWbistream in(bytes.data(), bytes.size());
  restored.RestoreFromStream(in);
  EXPECT_EQ(restored.GetColorMode(), 1);
  EXPECT_EQ(restored.GetXResolution(), 600);

  // Another version keeps the defaults.
  std::string other = bytes;
  // The low byte of the version word lies exactly 20 bytes from the end. Everything after it is
  // left intact, so the stored colour mode is still 1 and the 0 read back shows that the fields
  // were skipped.
  other[other.size() - 20] = 2;
  GPostScript kept;
  RWbistream in2(other.data(), other.size());
  kept.RestoreFromStream(in2);
  EXPECT_EQ(kept.GetColorMode(), 0);
  EXPECT_EQ(kept.IsOutputEnabled(), 1);
}

TEST(PostScriptTest, AssignmentCopiesEvenWhenEqual) {
  PSDeviceFixture f;
  f.Doc(325, 2);
  MPersistentObject* doc = f.device->FindAttributeGroup(246);
  // The resolution is a group, 249, inside document group 246, with the x value under 323 and the
  // y value under 324.
  uint32_t key = 249, x = 323, y = 324;
  auto* res = new GState(&key);
  res->AddChild(new GValueAttribute(300, &x));
  res->AddChild(new GValueAttribute(300, &y));
  dynamic_cast<GState*>(doc)->AddChild(res);
  ASSERT_EQ(f.StartDocument(), 0);
  EXPECT_EQ(f.device->GetXResolution(), 300);
  GPostScript copy;
  // The target starts at the default 600 by 600, so finding 300 in it shows that the values were
  // really copied.
  copy = *f.device;
  EXPECT_EQ(copy.GetXResolution(), 300);
  EXPECT_EQ(copy.GetYResolution(), 300);
}

// Runs a one-page document; answers every handler's result.
std::vector<uint16_t> OnePage(PSDeviceFixture& f) {
  // A braced list is evaluated from left to right, which keeps the four handlers in document
  // order.
  return {f.StartDocument(), f.StartPage(), f.EndPage(), f.EndDocument()};
}

TEST(PostScriptTest, FailedPortWriteIsAnsweredOnceAndTheNextDocumentIsComplete) {
  // The failure is placed in the first and then in the second buffer. Whichever handler meets it,
  // code 5 must appear in exactly one of the four results and the other three must be 0.
  for (int n : {1, 2}) {
    PSDeviceFixture f;
    f.Doc(581, 1);  // a long prolog: several buffers
    f.port.FailOnWrite(n, 5);
    std::vector<uint16_t> first = OnePage(f);
    EXPECT_EQ(std::count(first.begin(), first.end(), 5), 1) << n;
    EXPECT_EQ(std::count(first.begin(), first.end(), 0), 3) << n;
    // Bytes of the broken document stay in the port; remembering their count lets the second
    // document be parsed alone.
    size_t failedBytes = f.port.Bytes().size();

    std::vector<uint16_t> second = OnePage(f);
    // Four zeros show that neither the old error nor a disabled output is carried into the next
    // document.
    EXPECT_EQ(second, std::vector<uint16_t>(4, 0));
    DscDocument dsc = ParseDsc(f.port.Bytes().substr(failedBytes));
    EXPECT_TRUE(dsc.ok()) << dsc.Report();
    EXPECT_EQ(dsc.pages, 1);
  }
}

TEST(PostScriptTest, ShortWriteIsAFailure) {
  PSDeviceFixture f;
  f.port.ShortOnWrite(1, 3);
  std::vector<uint16_t> results = OnePage(f);
  // A write that takes only part of its bytes brings no code from the port, so the device must
  // supply its own, and again only once.
  EXPECT_EQ(std::count(results.begin(), results.end(), GPdlDevice::kStreamFailed), 1);
}

// Each document setting, seen in the header, set-up or page device it changes.
TEST(PostScriptTest, DocumentSettingsReachTheHeader) {
  struct Case {
    uint32_t key;
    int16_t value;
    const char* present;  // in the output
    const char* absent;   // nowhere in the output
  } cases[] = {
      {581, 1, "KV_PS_ErrorHandler", nullptr},
      {581, 0, nullptr, "KV_PS_ErrorHandler"},
      {296, 0, "/ProcessColorModel /DeviceCMYK", nullptr},
      {576, 1, "/CMYKInkSet 0", nullptr},
      {576, 1, "/SpotColorMatching false", nullptr},
      {574, 0, "%%DocumentData: Binary", nullptr},
      {574, 1, nullptr, "%%DocumentData: Binary"},
      {252, 1, "/EconoMode true", nullptr},
      {253, 1, "/Duplex true", nullptr},
      {247, 3, "/NumCopies 3", nullptr},
      {247, 3, "/Collate true", nullptr},
      {575, 1, "[-1 0 0 1 612 0] concat", nullptr},
      {576, 1, "{1 exch sub} settransfer", nullptr},
      {576, 0, nullptr, "settransfer"},
  };
  for (const Case& c : cases) {
    PSDeviceFixture f;
    f.Doc(c.key, c.value);
    // The header is held back until the first page, so a page is needed before any setting can
    // show.
    f.OpenPage();
    f.EndPage();
    f.EndDocument();
    std::string text = f.port.Bytes();
    // A null pointer means that the case makes no claim of that kind; each row fills in one of the
    // two.
    if (c.present) {
      EXPECT_NE(text.find(c.present), std::string::npos) << c.key << " " << c.present;
    }
    if (c.absent) {
      EXPECT_EQ(text.find(c.absent), std::string::npos) << c.key << " " << c.absent;
    }
  }
}

// Copies that a page filter makes itself (1123 = 1) are not asked of the
// printer again: before, the page device asked for them on top.
TEST(PostScriptTest, CopiesMadeByAFilterAreNotAskedAgain) {
  for (int16_t suppressed : {0, 1}) {
    PSDeviceFixture f;
    f.Doc(247, 3);
    f.Doc(1123, suppressed);
    f.OpenPage();
    f.EndPage();
    f.EndDocument();
    const std::string text = f.port.Bytes();
    // The text must be present exactly when the setting is 0. Collation is tied to the copy count,
    // so both requests have to vanish together.
    EXPECT_EQ(text.find("/NumCopies 3") != std::string::npos, suppressed == 0) << suppressed;
    EXPECT_EQ(text.find("/Collate true") != std::string::npos, suppressed == 0) << suppressed;
  }
}

// With neither override, setting 2 gives 2, a setting of 0 or none gives 8, and 5 gives 1. A value
// of 1 under 958 in the job's configuration, or bit 30 of the job's flags, gives 1 whatever the
// setting: the rows with 0 and 2 would otherwise give 8 and 2.
TEST(PostScriptTest, TrueTypeDownloadSetting) {
  struct Case {
    int16_t setting;  // -1: absent, which counts as 0
    int16_t format958;
    uint32_t flags;
    int16_t expected;
  } cases[] = {{2, 0, 0, 2}, {0, 0, 0, 8}, {-1, 0, 0, 8},
               {0, 1, 0, 1}, {5, 0, 0, 1}, {2, 0, 1u << 30, 1}};
  for (const Case& c : cases) {
    PSDeviceFixture f;
    // Here -1 leaves the attribute out altogether; it is not stored as a value.
    if (c.setting >= 0) f.Doc(570, c.setting);
    ChainJobState job;
    job.SetFlags(c.flags);
    uint32_t key = 958;
    job.GetConfiguration()->AddChild(new GValueAttribute(c.format958, &key));
    // The command is built by hand because it has to carry this job, whose flags and configuration
    // are under test.
    GDocumentStart start(u"doc", u"LPT1:", &job, nullptr);
    start.SetOutputChannel(&f.port);
    ASSERT_EQ(f.device->StartDocument(&start), 0);
    EXPECT_EQ(f.device->GetTrueTypeDownload(), c.expected) << c.setting << " " << c.flags;
  }
}

TEST(PostScriptTest, ResolutionNeedsBothValues) {
  struct Case {
    bool x, y;
    uint16_t expected;
  } cases[] = {{true, true, 300}, {true, false, 600}, {false, true, 600}};
  // One value alone must not be applied to its own axis either: with only x at 300, both
  // resolutions stay at 600.
  for (const Case& c : cases) {
    PSDeviceFixture f;
    uint32_t key = 249, x = 323, y = 324;
    auto* res = new GState(&key);
    if (c.x) res->AddChild(new GValueAttribute(300, &x));
    if (c.y) res->AddChild(new GValueAttribute(300, &y));
    f.device->FindAttributeGroup(246)->AddChild(res);
    ASSERT_EQ(f.StartDocument(), 0);
    EXPECT_EQ(f.device->GetXResolution(), c.expected);
    EXPECT_EQ(f.device->GetYResolution(), c.expected);
  }
}

TEST(PostScriptTest, NothingIsWrittenBeforeTheFirstPage) {
  PSDeviceFixture f;
  ASSERT_EQ(f.StartDocument(), 0);
  // The successful StartDocument only gathers settings; the header and set-up come with the first
  // StartPage.
  EXPECT_EQ(f.Text(), "");
  ASSERT_EQ(f.StartPage(), 0);
  std::string text = f.Text();
  size_t header = text.find("%!PS-Adobe-3.0"), page = text.find("%%Page: 1 1");
  ASSERT_NE(header, std::string::npos);
  ASSERT_NE(page, std::string::npos);
  // If the set-up end were missing, find would return npos, the largest value, and this comparison
  // would fail as well.
  EXPECT_LT(text.find("%%EndSetup"), page);
  EXPECT_EQ(f.device->GetOutputMode(), GPostScript::kDeviceDrawing);
}

TEST(PostScriptTest, DocumentWithoutPagesWritesOnlyTheTrailer) {
  PSDeviceFixture f;
  ASSERT_EQ(f.StartDocument(), 0);
  ASSERT_EQ(f.EndDocument(), 0);
  std::string text = f.port.Bytes();
  EXPECT_EQ(text.find("%!PS"), std::string::npos);
  // The trailer is written even when no page ever brought out a header.
  EXPECT_NE(text.find("%%Trailer"), std::string::npos);

  PSDeviceFixture g;
  // With setting 600, the pass-through mode, at 1 the device adds no trailer of its own, so an
  // empty document leaves the port empty.
  g.Doc(600, 1);
  ASSERT_EQ(g.StartDocument(), 0);
  ASSERT_EQ(g.EndDocument(), 0);
  EXPECT_EQ(g.port.Bytes(), "");
}

TEST(PostScriptTest, MediaPositionOncePerChange) {
  PSDeviceFixture f;
  // The configuration list translates a paper source into a selection value, here 7 to 4 and 8, 9
  // and 10 to negative values that are handled specially.
  f.ConfigList(85, {{7, "4"}, {8, "-1"}, {9, "-2"}, {10, "-3"}}, false);
  ASSERT_EQ(f.StartDocument(), 0);
  const int16_t sources[] = {7, 7, 8, 9, 10};
  for (int16_t source : sources) {
    f.Page(258, source);
    ASSERT_EQ(f.StartPage(), 0);
    ASSERT_EQ(f.EndPage(), 0);
  }
  std::string text = f.Text();
  EXPECT_EQ(Count(text, "/MediaPosition 4"), 1u) << text;
  EXPECT_EQ(Count(text, "/MediaPosition 3"), 1u);
  // This shorter text also matches the two numbered requests above, so a total of 2 rules out any
  // further position. The repeated source 7 writes nothing the second time.
  EXPECT_EQ(Count(text, "/MediaPosition"), 2u);
  EXPECT_EQ(Count(text, "/ManualFeed true"), 1u);
}

TEST(PostScriptTest, MediaTypeOncePerName) {
  PSDeviceFixture f;
  ASSERT_EQ(f.StartDocument(), 0);
  // The repeated Plain shows that the type is compared with the last one sent; Glossy shows that a
  // change gets through.
  for (const char* type : {"Plain", "Plain", "Glossy"}) {
    f.Medium(type);
    ASSERT_EQ(f.StartPage(), 0);
    ASSERT_EQ(f.EndPage(), 0);
  }
  std::string text = f.Text();
  EXPECT_EQ(Count(text, "/MediaType (Plain)"), 1u) << text;
  EXPECT_EQ(Count(text, "/MediaType (Glossy)"), 1u);
  // 5100 x 6600 pixels at 600 dpi: 612 x 792 points.
  EXPECT_NE(text.find("/PageSize [612 792]"), std::string::npos);
}

// 0x4001 is looked up as 0x4000, 0x43E8 as itself; the entry's selection
// value decides whether landscape pages are rotated.
TEST(PostScriptTest, RotateLandscapeLooksUpTheCustomPaperFamily) {
  struct Case {
    int16_t paperId;
    bool rotated;
  } cases[] = {{0x4001, false}, {0x43E8, true}, {0x4000, false}, {5, true}};
  for (const Case& c : cases) {
    PSDeviceFixture f;
    f.ConfigList(192, {{0x4000, "5"}, {0x43E8, "16384"}}, false);
    f.Page(954, 1);
    f.Page(265, 90);
    ASSERT_EQ(f.StartDocument(), 0);
    f.Medium("", c.paperId);
    // Cleared first, so that any rotation in the output must have been switched on by StartPage.
    f.device->Lib().SetRotateLandscape(false);
    ASSERT_EQ(f.StartPage(), 0);
    std::string with = f.Text();
    // The second device gets the same landscape page and paper but not page setting 954. Rotation
    // is recognised only by the two outputs being different, so the set-ups must otherwise stay
    // identical.
    PSDeviceFixture g;
    g.ConfigList(192, {{0x4000, "5"}, {0x43E8, "16384"}}, false);
    g.Page(265, 90);
    ASSERT_EQ(g.StartDocument(), 0);
    g.Medium("", c.paperId);
    ASSERT_EQ(g.StartPage(), 0);
    EXPECT_EQ(with != g.Text(), c.rotated) << std::hex << c.paperId;
  }
}

// The port ends and starts again before every page but the device's first,
// across documents too.
class PacedPort : public CapturePort {
 public:
  uint16_t Start() override {
    // The event is logged before the call is passed on, so the capture goes on working as usual.
    fEvents += "S";
    return CapturePort::Start();
  }
  uint16_t End() override {
    fEvents += "E";
    return CapturePort::End();
  }
  std::string fEvents;
};

TEST(PostScriptTest, PortPagesRunOnAcrossDocuments) {
  GConfiguration* configuration = new GConfiguration();
  // One device and one port serve both documents, because the test is about what the device
  // remembers between them.
  GPostScript device(u"ps", new GState(), configuration, nullptr);
  PacedPort port;
  port.Open(u"p");
  for (int doc = 0; doc < 2; ++doc) {
    GDocumentStart start(u"doc", u"LPT1:", nullptr, nullptr);
    start.SetOutputChannel(&port);
    ASSERT_EQ(device.StartDocument(&start), 0);
    for (int page = 0; page < 2; ++page) {
      GPageStart ps;
      ASSERT_EQ(device.StartPage(&ps), 0);
      GPageEnd pe;
      ASSERT_EQ(device.EndPage(&pe), 0);
    }
    GDocumentEnd end;
    ASSERT_EQ(device.EndDocument(&end), 0);
  }
  // Four pages give one start and then three end-start pairs. The second document's first page
  // gets a pair like the others, and no end follows the last page.
  EXPECT_EQ(port.fEvents, "SESESES");
}

TEST(PostScriptTest, PassThroughPreludeOncePerDocument) {
  PSDeviceFixture f;
  f.OpenPage();
  const uint8_t data[] = "1 0 0 setrgbcolor\n";
  // Taken after the page is open, so that the header's own use of the procset is not counted.
  size_t mark = f.Mark();
  for (int i = 0; i < 2; ++i) {
    // The length leaves out the string's closing zero byte. The id 768 is this device's own, so
    // the data is accepted.
    GPassThroughCommand command(data, sizeof data - 1, 768, nullptr);
    EXPECT_EQ(f.device->PassThrough(&command), 0);
    EXPECT_EQ(f.device->GetOutputMode(), GPostScript::kPassThroughData);
  }
  std::string since = f.Text().substr(mark);
  // The second command finds the device already in pass-through mode and adds only its data.
  EXPECT_EQ(Count(since, "KV_Standard_Proc begin"), 1u) << since;
  EXPECT_EQ(Count(since, "1 0 0 setrgbcolor"), 2u);
  // Data for another device is left alone.
  GPassThroughCommand other(data, sizeof data - 1, 767, nullptr);
  size_t before = f.Text().size();
  EXPECT_EQ(f.device->PassThrough(&other), 0);
  EXPECT_EQ(f.Text().size(), before);
  // The next drawing switches back.
  GNoPen pen;
  // Setting a pen is enough; no shape has to be drawn for the mode to change back.
  f.device->SetNoPen(&pen);
  EXPECT_EQ(f.device->GetOutputMode(), GPostScript::kDeviceDrawing);
}

}  // namespace

namespace {

// The output-mode switch between device drawing and pass-through data.
TEST(PostScriptTest, OutputModeTransitions) {
  struct Case {
    int32_t passThroughMode;
    uint32_t flags;  // the settings store's flag word
    bool defaultSpace;
    const char* toPassThrough;
    const char* back;
  } cases[] = {
      {0, 0, true, "-150 6480 AE 8.3333 -8.3333 AC", ".1200 -.1200 AC 150 -6480 AE"},
      {0, 0, false, "", ""},
      {0, 1, true, "gsave Y -150 6480 AE 8.3333 -8.3333 AC", "grestore"},
      {1, 0, true, "-150 6480 AE 8.3333 -8.3333 AC", ""},
  };
  for (const Case& c : cases) {
    PSDeviceFixture f;
    f.Doc(600, static_cast<int16_t>(c.passThroughMode));
    ChainJobState job;
    job.SetFlags(c.flags);
    GDocumentStart start(u"doc", u"LPT1:", &job, nullptr);
    start.SetOutputChannel(&f.port);
    ASSERT_EQ(f.device->StartDocument(&start), 0);
    // A 5100 by 6600 pixel sheet with its imageable origin at (150, 120); the expected offsets of
    // 150 and 6480 come from these.
    f.Medium("", 1, {5100, 6600}, {150, 120});
    ASSERT_EQ(f.StartPage(), 0);
    uint32_t key = 601;
    GValueAttribute space(c.defaultSpace ? 1 : 0, &key);
    f.device->SetValueAttribute(&space);
    // Gives each case the same starting mode, ahead of the mark.
    f.device->SwitchOutputMode(GPostScript::kDeviceDrawing);
    size_t mark = f.Mark();
    f.device->SwitchOutputMode(GPostScript::kPassThroughData);
    std::string there = f.Since(mark);
    mark = f.Mark();
    f.device->SwitchOutputMode(GPostScript::kDeviceDrawing);
    std::string back = f.Since(mark);
    // In mode 0 the text is matched exactly. Otherwise the procset's own lines are mixed in, so
    // only the parts that matter are searched for.
    if (c.passThroughMode == 0) {
      EXPECT_EQ(there, c.toPassThrough) << c.flags << c.defaultSpace;
      EXPECT_EQ(back, c.back) << c.flags << c.defaultSpace;
    } else {
      // The procset is closed around the application's data.
      EXPECT_NE(there.find(c.toPassThrough), std::string::npos) << there;
      EXPECT_NE(there.find("end"), std::string::npos) << there;
      EXPECT_NE(back.find("begin"), std::string::npos) << back;
    }
    // Unchanged modes write nothing.
    mark = f.Mark();
    // The device is already drawing, so the call must return before any coordinate or procset
    // output.
    f.device->SwitchOutputMode(GPostScript::kDeviceDrawing);
    EXPECT_EQ(f.Since(mark), "");
  }
}

}  // namespace
