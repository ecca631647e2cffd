// Whole jobs through the chain: the test job state, the printer object, the
// PJL wrapper and the PostScript device, to a capturing port, checked by the
// DSC parser and Ghostscript.
#include <gtest/gtest.h>

#include "framework/object/settings/attribute.h"
#include "framework/pdl/postscript/device/postscript.h"
#include "framework/pipeline/chain/state.h"
#include "framework/pipeline/commands/command.h"
#include "framework/pipeline/commands/passthru.h"
#include "framework/pipeline/graphics/rastergraphic.h"
#include "framework/pipeline/graphics/shapes.h"
#include "framework/pipeline/printer/pjl.h"
#include "framework/pipeline/printer/printer.h"
#include "framework/pipeline/raster/bitmap.h"
#include "testing/captureport.h"
#include "testing/chainjobstate.h"
#include "testing/postscript/dscparser.h"
#include "testing/postscript/gsrunner.h"

namespace {

// The PJL universal exit sequence. The first test expects it before the job header, before the EOJ
// line and as the last bytes of the output, and PostScript() takes the next one after the header
// as the end of the PostScript.
const std::string kUel = "\x1b%-12345X";

// Makes a w by h image of one byte per pixel with no padding between rows, so dataSize is simply w
// * h. ownsData hands the new buffer to the bitmap; nothing here deletes it.
GBitmap Gray(int16_t w, int16_t h) {
  GBitmapDescription d;
  auto* data = new uint8_t[size_t(w) * h];
  // The value wraps at 256: pixel 51 is 255 and pixel 52 is 260 - 256 = 4, which gives a repeating
  // ramp.
  for (int i = 0; i < w * h; ++i) data[i] = uint8_t(i * 5);
  d.ownsData = 1;
  d.data = data;
  d.dataSize = uint32_t(w) * h;
  d.right = w;
  d.bottom = h;
  d.bitsPerComponent = 8;
  d.rowUnit = 1;
  return GBitmap(d);
}

// One printer with its PJL wrapper, PostScript device and port, ready to run. The job state is
// handed the addresses of the neighbouring members, so a Job should stay where it was built.
struct Job {
  GPrinter printer;
  ChainJobState job;
  CapturePort port;
  Job() {
    uint32_t pjlKey = GPrinter::kPJLKey, deviceKey = GPrinter::kDeviceKey;
    // The wrapper is added ahead of the device, and the first test expects the PJL JOB line at
    // byte 0, before any PostScript.
    printer.AddChild(new GPJL(&pjlKey));
    printer.AddChild(new GPostScript(&deviceKey));
    port.Open(u"job");
    job.SetHead(&printer);
    job.SetPort(&port);
    job.Prepare(u"Report");
  }
  // Two pages of shapes and an image; answers the first non-zero result.
  uint16_t Run(const std::u16string& = u"") {
    uint16_t first = 0;
    // Keeps the first failure and lets the job go on to its end: results 0, 5, 0, 7 answer 5.
    auto note = [&first](uint16_t code) {
      if (first == 0) first = code;
    };
    note(job.SendDocumentStart());
    for (int page = 0; page < 2; ++page) {
      job.MarkPageStart();
      // The right edge is 900 on the first page and 901 on the second, so the two pages are not
      // identical.
      note(job.Submit(
          new GRectangleGraphic(ShortRect{100, 120, int16_t(900 + page), 700}, nullptr, nullptr)));
      // The 40 by 30 source goes to a 400 by 300 destination, so the image path also has to scale,
      // here by ten.
      note(job.Submit(new GRasterGraphic(Gray(40, 30), ShortRect{0, 0, 40, 30},
                                         ShortRect{1000, 1000, 1400, 1300}, GBitmap(), nullptr)));
      note(job.Submit(job.CreatePageEnd()));
    }
    note(job.Submit(job.CreateDocumentEnd()));
    return first;
  }
  // The PostScript between the PJL header and trailer.
  std::string PostScript(size_t from = 0) const {
    // Bytes before "from" belong to an earlier document on the same port; without the cut, the
    // search below would find that document's header first.
    std::string out = port.Bytes().substr(from);
    size_t enter = out.find("@PJL ENTER LANGUAGE=");
    if (enter == std::string::npos) return "";
    size_t start = out.find('\n', enter) + 1;
    // The search begins after the header line, so the exit sequence in front of the header is not
    // taken for the trailer. With no trailer, everything up to the end is returned.
    size_t end = out.find(kUel, start);
    return out.substr(start, end == std::string::npos ? std::string::npos : end - start);
  }
};

TEST(PostScriptJobTest, TwoPageJobGivesHeaderPostScriptAndTrailer) {
  Job j;
  ASSERT_EQ(j.Run(), 0);
  EXPECT_EQ(j.job.GetErrorState(), 0);
  const std::string& out = j.port.Bytes();
  // rfind with position 0 can match only at the very start, so this is a "starts with" check.
  ASSERT_EQ(out.rfind(kUel + "@PJL JOB NAME=\"Report\"\r\n", 0), 0u) << out.substr(0, 200);
  size_t trailer = out.rfind(kUel + "@PJL EOJ");
  ASSERT_NE(trailer, std::string::npos);
  // Comparing the whole tail also proves that nothing follows the last exit sequence.
  EXPECT_EQ(out.substr(trailer), kUel + "@PJL EOJ NAME=\"Report\"\r\n" + kUel);
  std::string ps = j.PostScript();
  DscDocument dsc = ParseDsc(ps);
  EXPECT_TRUE(dsc.ok()) << dsc.Report();
  EXPECT_EQ(dsc.pages, 2);
  // The skip comes after the header, trailer and DSC checks, so those count even where Ghostscript
  // is absent.
  if (!GhostscriptAvailable()) GTEST_SKIP() << "no gs";
  GsRun run = RunGhostscript(ps, "bbox");
  for (const std::string& problem : GsProblems(run, 2, "bbox")) ADD_FAILURE() << problem;
}

TEST(PostScriptJobTest, FailingPortIsAnsweredOnceAndTheNextDocumentIsComplete) {
  // Each round asks the port to fail at a different early write with code 5, and Run must answer
  // that same 5.
  for (int n : {1, 2, 3}) {
    Job j;
    j.port.FailOnWrite(n, 5);
    EXPECT_EQ(j.Run(), 5) << n;
    // Marks where the failed document's bytes end, so that only the second document is parsed
    // below.
    size_t before = j.port.Bytes().size();
    // The same printer object and device, a new document.
    j.job.Prepare(u"Report");
    ASSERT_EQ(j.Run(), 0) << n;
    DscDocument dsc = ParseDsc(j.PostScript(before));
    EXPECT_TRUE(dsc.ok()) << n << dsc.Report();
    EXPECT_EQ(dsc.pages, 2);
  }
}

// Pass-through drawing in default user space lands at its own coordinates
// between device drawings.
TEST(PostScriptJobTest, PassThroughDrawsInDefaultUserSpace) {
  // Ghostscript's bounding box is the real check here, so without it the test is skipped at once.
  if (!GhostscriptAvailable()) GTEST_SKIP() << "no gs";
  GConfiguration* configuration = new GConfiguration();
  GPostScript device(u"ps", new GState(), configuration, nullptr);
  CapturePort port;
  port.Open(u"p");
  GDocumentStart start(u"doc", u"LPT1:", nullptr, nullptr);
  start.SetOutputChannel(&port);
  ASSERT_EQ(device.StartDocument(&start), 0);
  uint32_t key = 601;
  GValueAttribute defaultSpace(1, &key);
  device.SetValueAttribute(&defaultSpace);
  GPageStart page;
  ASSERT_EQ(device.StartPage(&page), 0);
  GRectangleGraphic before(ShortRect{600, 600, 1200, 1200}, nullptr, nullptr);
  device.DrawRectangle(&before);
  // The path is a triangle, but its bounding box is still 300 to 310 both ways.
  const char text[] = "newpath 300 300 moveto 310 300 lineto 310 310 lineto closepath fill\n";
  // The size leaves out the terminating null, which must not enter the PostScript stream.
  GPassThroughCommand pass(reinterpret_cast<const uint8_t*>(text), sizeof text - 1, 768, nullptr);
  ASSERT_EQ(device.PassThrough(&pass), 0);
  // The same rectangle as before the pass-through. If the pass-through left the coordinate system
  // changed, this one would land elsewhere and move the box.
  GRectangleGraphic after(ShortRect{600, 600, 1200, 1200}, nullptr, nullptr);
  device.DrawRectangle(&after);
  GPageEnd end;
  device.EndPage(&end);
  GDocumentEnd docEnd;
  device.EndDocument(&docEnd);
  GsRun run = RunGhostscript(port.Bytes(), "bbox");
  for (const std::string& problem : GsProblems(run, 1, "bbox")) ADD_FAILURE() << problem;
  std::vector<GsBox> boxes = HiResBoxes(run);
  ASSERT_EQ(boxes.size(), 1u);
  // The device's square runs from 72 to 144 points from the top left
  // (720 - 648 from the bottom); the pass-through square at 300 to 310 up.
  EXPECT_NEAR(boxes[0].llx, 72, 1);
  // The box is the union of both drawings. The left and top edges come from the device's
  // rectangle, the right and bottom edges from the pass-through, so losing either drawing breaks
  // two of the four checks.
  EXPECT_NEAR(boxes[0].urx, 310, 1);
  EXPECT_NEAR(boxes[0].ury, 720, 1);
  EXPECT_NEAR(boxes[0].lly, 300, 1);
}

}  // namespace
