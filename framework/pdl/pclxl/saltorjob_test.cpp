// A whole two-page job through the chain: the test job state, the printer
// object, the PJL wrapper and the PCL XL device, to a capturing port.
#include <gtest/gtest.h>

#include "framework/object/paper/mediapool.h"
#include "framework/object/persist/registry.h"
#include "framework/object/settings/association.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/provider.h"
#include "framework/pdl/pclxl/saltor.h"
#include "framework/pipeline/chain/state.h"
#include "framework/pipeline/commands/command.h"
#include "framework/pipeline/graphics/shapes.h"
#include "framework/pipeline/printer/pjl.h"
#include "framework/pipeline/printer/printer.h"
#include "testing/captureport.h"
#include "testing/chainjobstate.h"
#include "testing/xldisasm.h"

namespace {

// The universal exit sequence of PJL. It opens the job, and its next appearance after the PCL XL
// stream marks where the trailer begins.
const std::string kUel = "\x1b%-12345X";

TEST(SaltorJobTest, TwoPageJobGivesHeaderStreamAndTrailer) {
  GPrinter printer;
  uint32_t pjlKey = GPrinter::kPJLKey, deviceKey = GPrinter::kDeviceKey;
  printer.AddChild(new GPJL(&pjlKey));
  auto* device = new GSaltor(&deviceKey);
  printer.AddChild(device);
  // The pages' medium: Letter at 600 dpi, named by the device's size list.
  uint32_t sizes = 192, zero = 0, media = 259;
  auto* list = new MAssociationList(&sizes);
  // The key 1 must equal the one WritePageSetup derives from the medium's paper id. Otherwise the
  // size name stays empty and the LETTER check on BeginPage fails.
  list->Insert(new MPersistentAssociation(new GValueAttribute(1, &zero),
                                          new GStringAttribute("LETTER", &zero), &zero));
  device->GetConfiguration()->AddChild(list);
  ChainJobState job;
  // At 600 dpi, 5100 by 6600 dots is 8.5 by 11 inches.
  job.Node(363)->AddChild(new GMedia("Letter", {5100, 6600}, {4800, 6300}, {150, 150}, 0, 1, 600,
                                     600, &media, 0, "", ""));
  CapturePort port;
  port.Open(u"job");
  // The chain's head and port are both in place before the document start is sent.
  job.SetHead(&printer);
  job.SetPort(&port);
  job.Prepare(u"Report");
  ASSERT_EQ(job.SendDocumentStart(), 0);
  for (int page = 0; page < 2; ++page) {
    job.MarkPageStart();
    // The right edge is 100 on the first page and 101 on the second, so the two pages differ in
    // content but give the same operators.
    ASSERT_EQ(job.Submit(new GRectangleGraphic(ShortRect{10, 10, int16_t(100 + page), 100}, nullptr,
                                               nullptr)),
              0);
    ASSERT_EQ(job.Submit(job.CreatePageEnd()), 0);
  }
  ASSERT_EQ(job.Submit(job.CreateDocumentEnd()), 0);
  EXPECT_EQ(job.GetErrorState(), 0);

  const std::string& out = port.Bytes();
  // Searching backwards from position 0 can only match at the very start, so this tests that
  // nothing precedes the PJL header.
  ASSERT_EQ(out.rfind(kUel + "@PJL JOB NAME=\"Report\"\r\n", 0), 0u) << out;
  size_t enter = out.find("@PJL ENTER LANGUAGE=");
  ASSERT_NE(enter, std::string::npos);
  // The PCL XL data begins just after the newline that ends the ENTER LANGUAGE line.
  size_t stream = out.find('\n', enter) + 1;
  // The search starts inside the stream, which skips the exit sequence at the head of the job.
  size_t trailer = out.find(kUel, stream);
  ASSERT_NE(trailer, std::string::npos);
  // Comparing the whole remainder also proves that nothing follows the final exit sequence.
  EXPECT_EQ(out.substr(trailer), kUel + "@PJL EOJ NAME=\"Report\"\r\n" + kUel);
  std::vector<uint8_t> xl(out.begin() + static_cast<std::ptrdiff_t>(stream),
                          out.begin() + static_cast<std::ptrdiff_t>(trailer));
  XLDisassembly d = XLDisassemble(xl);
  ASSERT_TRUE(d.ok) << d.error;
  ASSERT_FALSE(d.lines.empty());
  EXPECT_EQ(d.lines[0].rfind("header \") KV-PCL XL;2;0;Comment", 0), 0u) << d.lines[0];
  for (const std::string& line : d.lines) {
    if (line.rfind("BeginPage", 0) == 0) {
      EXPECT_NE(line.find("MediaSize=ubyte[6]\"LETTER\""), std::string::npos) << line;
    }
  }
  // One session and one data source span both pages. SetClipMode comes from StartPage and the next
  // three operators from the rectangle.
  EXPECT_EQ(XLOperatorSequence(xl),
            "BeginSession OpenDataSource "
            "BeginPage SetClipMode NewPath RectanglePath PaintPath EndPage "
            "BeginPage SetClipMode NewPath RectanglePath PaintPath EndPage "
            "CloseDataSource EndSession");
}

}  // namespace
