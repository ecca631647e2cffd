// The PCL 5 device object: class, stored form, copies, command order, abort,
// and a whole job through the chain read back through the disassembler.
#include "framework/pdl/pcl5/pcl5e.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "framework/pdl/pcl5/pcl5testhelp.h"
#include "framework/pipeline/graphics/graphic.h"
#include "framework/pipeline/graphics/rastergraphic.h"
#include "framework/pipeline/graphics/shapes.h"
#include "framework/pipeline/gstate/brushpen.h"
#include "framework/pipeline/gstate/graphicbundle.h"
#include "framework/pipeline/printer/pjl.h"
#include "framework/pipeline/printer/printer.h"
#include "platform/rw/bstream.h"
#include "platform/rw/factory.h"
#include "platform/rw/rwfile.h"

namespace {

using Lines = std::vector<std::string>;

// The list holds ints so that a byte above 127 needs no cast; each value keeps only its low byte.
// Wider numbers are split by the caller, so a 16-bit 600, which is 0x0258, is written as 0x58, 2.
std::string Le(std::initializer_list<int> v) {
  std::string s;
  for (int b : v) s += static_cast<char>(b);
  return s;
}

// The device is made through the factory from its class number alone, so a missing registration
// shows up as a null pointer at the first assertion.
TEST(Pcl5eDevice, ClassAndRegistration) {
  std::unique_ptr<RWCollectable> made(RWFactory::Instance().Create(788));
  auto* device = dynamic_cast<GPcl5e*>(made.get());
  ASSERT_NE(device, nullptr);
  // The device must answer to its own number and to those of the classes it derives from. The
  // refusal of 767 below shows that IsKindOf does not simply accept whatever it is asked.
  for (RWClassID id : {788, 765, 770, 760, 753, 751}) EXPECT_TRUE(device->IsKindOf(id)) << id;
  EXPECT_FALSE(device->IsKindOf(767));
  EXPECT_EQ(device->IsA(), 788);
  // The literal is split because a hex escape takes in each hex digit that follows it: written in
  // one piece, the b would become part of the escape instead of the character after ESC.
  EXPECT_EQ(device->AcceptsText(RWCString("a\x1b"
                                          "b")),
            1);
  EXPECT_EQ(device->AcceptsText(RWCString("ab")), 0);
}

TEST(Pcl5eDevice, StoredFormIs24BytesAfterTheBase) {
  Pcl5Fixture f;
  ASSERT_EQ(f.StartDocument(), 0);
  RWbostream out;
  f.device->SaveToStream(out);
  const std::string bytes(out.Bytes().begin(), out.Bytes().end());
  // The qualified call bypasses virtual dispatch and measures the base part alone, so the
  // difference is exactly what this class adds.
  EXPECT_EQ(f.device->BinaryStoreSize(), f.device->GPdlDevice::BinaryStoreSize() + 24);
  // The subtraction in substr below would wrap around on a shorter buffer, so the test has to stop
  // here in that case.
  ASSERT_GE(bytes.size(), 24u);
  // version 1, pattern 1, no error, output enabled, 600 x 600, colour mode 2
  // and option 2, least significant byte first.
  EXPECT_EQ(bytes.substr(bytes.size() - 24),
            Le({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0x58, 2, 0x58, 2, 2, 0, 0, 0, 2, 0, 0, 0}));

  // The copy starts from default construction, where both resolutions are 0, so the 600s checked
  // below can only come from the stream.
  GPcl5e copy;
  RWbistream in(out.Bytes().data(), out.Bytes().size());
  copy.RestoreFromStream(in);
  EXPECT_EQ(copy.State().xResolution, 600);
  EXPECT_EQ(copy.State().yResolution, 600);
  EXPECT_EQ(copy.State().outputEnabled, 1);
  EXPECT_EQ(copy.State().colorMode, 2);
  // The open flag is not among the 24 bytes listed above, so this also checks the part stored by
  // the base class.
  EXPECT_TRUE(copy.IsDocumentOpen());

  // The file form carries the same fields in the same widths.
  RWFile file;
  f.device->SaveToFile(file);
  const int64_t size = file.Size();
  ASSERT_GE(size, 24);
  std::string tail(24, '\0');
  // The base class's data comes first and its length does not matter here: the device's own fields
  // are the last 24 bytes, read back one at a time and compared with the stream's.
  file.SeekTo(size - 24);
  for (char& c : tail) {
    uint8_t b = 0;
    ASSERT_TRUE(file.Read(b));
    c = static_cast<char>(b);
  }
  EXPECT_EQ(tail, bytes.substr(bytes.size() - 24));
}

// Restoring is all or nothing for the device's own fields: a version it does not know, or data
// that ends early, must leave them at their construction values.
TEST(Pcl5eDevice, RestoreOfAnotherVersionKeepsTheFields) {
  Pcl5Fixture f;
  ASSERT_EQ(f.StartDocument(), 0);
  RWbostream out;
  f.device->SaveToStream(out);
  std::vector<uint8_t> bytes(out.Bytes().begin(), out.Bytes().end());
  // The version is the first of the 24 bytes and is stored least significant byte first, so
  // changing this single byte turns version 1 into version 2.
  bytes[bytes.size() - 24] = 2;  // version 2
  GPcl5e other;
  RWbistream in(bytes.data(), bytes.size());
  other.RestoreFromStream(in);
  EXPECT_EQ(other.State().xResolution, 0);
  // Truncated after the version: the fields stay.
  std::vector<uint8_t> cut(out.Bytes().begin(), out.Bytes().end() - 10);
  // Ten bytes less leaves 14 of the 24, which still include the x resolution at offsets 12 and 13.
  // The expected 0 therefore shows that fields already read are not applied when a later one is
  // missing.
  GPcl5e truncated;
  RWbistream in2(cut.data(), cut.size());
  truncated.RestoreFromStream(in2);
  EXPECT_EQ(truncated.State().xResolution, 0);
  EXPECT_EQ(truncated.State().colorMode, 2);
}

TEST(Pcl5eDevice, CopyAndAssignmentStartFreshWriters) {
  Pcl5Fixture f;
  // The matrix and setting 296 must be in place before StartDocument, because that is where the
  // device picks its matrix; the value 3 makes it keep a negated copy of its own.
  f.DitherMatrix(8);
  f.Doc(296, 3);
  ASSERT_EQ(f.StartDocument(), 0);
  GPcl5e copy(*f.device);
  EXPECT_EQ(copy.State().xResolution, 600);
  EXPECT_EQ(copy.State().rasterPresentation, -1);
  // The negated matrix is the copy's own.
  ASSERT_NE(copy.GetDitherMatrix(), nullptr);
  EXPECT_NE(copy.GetDitherMatrix(), f.device->GetDitherMatrix());
  // Thresholds are negated modulo 256, so 246 stands for an original threshold of 10: 256 - 10 =
  // 246.
  EXPECT_EQ(copy.GetDitherMatrix()->GetThreshold(0, 0), 246);
  EXPECT_NE(&copy.Stream(), &f.device->Stream());
  // The expander writes through a pointer to a stream. If copying took that pointer over
  // unchanged, the copy's commands would end up in the source device's output, or in freed memory
  // once the source is gone.
  EXPECT_EQ(copy.Expander().output, &copy.Stream());
  EXPECT_NE(dynamic_cast<GPclDownloadedFontList*>(copy.GetDownloadList()), nullptr);
  EXPECT_NE(dynamic_cast<GPclCharCodeMapper*>(copy.GetCharCodeMap()), nullptr);

  // Equal devices are still assigned: the page state is not part of equality.
  GPcl5e target;
  target = copy;
  EXPECT_EQ(target.State().xResolution, 600);
  // The second assignment meets a target that already holds the same values, and the one through
  // the reference below is a self-assignment. Neither may leave the expander pointing at a stream
  // that has been replaced.
  target = copy;
  GPcl5e& same = target;
  target = same;
  EXPECT_EQ(target.Expander().output, &target.Stream());
  EXPECT_EQ(target.GetOutputChannel(), nullptr);
}

TEST(Pcl5eDevice, ResetStateReturnsToConstructionValues) {
  Pcl5Fixture f;
  f.DitherMatrix(8);
  // Starting a document and entering vector mode first moves the fields away from their
  // construction values; without that the checks after ResetState would pass even if it did
  // nothing.
  ASSERT_EQ(f.StartDocument(), 0);
  f.device->EnterVectorMode(0);
  f.device->ResetState();
  EXPECT_EQ(f.device->State().inVectorMode, 0);
  EXPECT_EQ(f.device->State().xResolution, 0);
  EXPECT_EQ(f.device->State().rasterOperation, 240);
  EXPECT_EQ(f.device->GetDitherMatrix(), nullptr);
  EXPECT_TRUE(f.device->Capabilities().rasterReset);
}

TEST(Pcl5eDevice, AbortFlushesOnlyAnOpenDocument) {
  Pcl5Fixture f;
  GJobAbort abort;
  // No document is open yet, so the abort must succeed without sending a byte to the port.
  EXPECT_EQ(f.device->AbortJob(&abort), 0);
  EXPECT_EQ(f.port.Bytes(), "");
  ASSERT_EQ(f.StartDocument(), 0);
  EXPECT_EQ(f.device->AbortJob(&abort), 0);
  // These four commands are the ones StartDocument produced. The abort sends them on and adds
  // nothing after them, neither a form feed nor a second reset.
  EXPECT_EQ(f.Lines(), (Lines{"ESC E", "ESC*l1R", "ESC&u600D", "ESC*t600R"}));
  EXPECT_FALSE(f.device->IsDocumentOpen());
}

TEST(Pcl5eDevice, WriterFailureReachesTheJobOnce) {
  Pcl5Fixture f;
  ASSERT_EQ(f.StartDocument(), 0);
  uint8_t small[2];
  // The template expands to five bytes, ESC & l 1 O, and cannot fit in the two-byte buffer, so the
  // expander records a failure that TakeError then reports once and clears.
  f.device->Expander().templateText = "#1B&l1O";
  f.device->Expander().ExpandToBuffer(small, sizeof small);
  EXPECT_EQ(f.device->TakeError(), GPdlDevice::kStreamFailed);
  EXPECT_EQ(f.device->TakeError(), 0);
  // This time the stream itself is put in error. It stays that way until StartDocument sees the
  // bad status and makes a new stream, which the last check confirms.
  XLSetError(f.device->Stream(), kXLBufferOverflow);
  GPageEnd end;
  EXPECT_EQ(f.device->EndPage(&end), 0);  // reported once per document already
  ASSERT_EQ(f.StartDocument(), 0);        // a new document starts a new stream
  EXPECT_EQ(f.device->Stream().fStatus, kXLNoError);
}

// One document through the chain on a port; the job's result.
uint16_t RunJob(GPrinter& printer, CapturePort& port, int pages) {
  // The job state is new on each call while the printer and its devices are passed in, so whatever
  // a device keeps from a failed job is still there when the next one starts.
  ChainJobState job;
  job.SetHead(&printer);
  job.SetPort(&port);
  job.Prepare(u"Again");
  uint16_t first = job.SendDocumentStart();
  // The loop ends at the first failing code, and the document end is then not submitted either:
  // the devices are left in the middle of a document, as after a real port failure.
  for (int page = 0; page < pages && first == 0; ++page) {
    job.MarkPageStart();
    if (uint16_t code = job.Submit(job.CreatePageEnd()); code != 0 && first == 0) first = code;
  }
  if (first == 0) first = job.Submit(job.CreateDocumentEnd());
  return first;
}

TEST(Pcl5eDevice, FailingPortInTheChainAnswersOnceAndTheNextDocumentIsWhole) {
  GPrinter printer;
  uint32_t pjlKey = GPrinter::kPJLKey, deviceKey = GPrinter::kDeviceKey;
  printer.AddChild(new GPJL(&pjlKey));
  printer.AddChild(new GPcl5e(u"pcl5", new GState(), new GConfiguration(), &deviceKey));
  CapturePort failing;
  failing.Open(u"job");
  failing.FailOnWrite(2, 5);
  // The first job must report the failure. The same printer then runs a second job on a working
  // port, where a leftover error or a broken stream would show.
  EXPECT_NE(RunJob(printer, failing, 2), 0);
  CapturePort good;
  good.Open(u"job");
  ASSERT_EQ(RunJob(printer, good, 2), 0);
  PclDisassembly d = PclDisassemble(good.Bytes());
  ASSERT_TRUE(d.ok) << d.error;
  auto reset = std::find(d.lines.begin(), d.lines.end(), "ESC E");
  ASSERT_NE(reset, d.lines.end()) << PclDisassembleText(good.Bytes());
  // Two form feeds for two pages and a closing UEL show that the second job is complete and that
  // no page of the failed job was carried into it.
  EXPECT_EQ(std::count(d.lines.begin(), d.lines.end(), "FF"), 2);
  EXPECT_EQ(d.lines.back(), "UEL");
}

// A two-page job with a medium, duplex and copies: the test job state, the
// printer object, the PJL wrapper and the PCL 5 device, to a capture port.
TEST(Pcl5eDevice, TwoPageJobThroughTheChain) {
  GPrinter printer;
  uint32_t pjlKey = GPrinter::kPJLKey, deviceKey = GPrinter::kDeviceKey;
  printer.AddChild(new GPJL(&pjlKey));
  auto* configuration = new GConfiguration();
  // Paper id 2 maps to a template with the value 2, which is below the custom limit of 16384, so
  // the device treats the sheet as a standard size and sends the template.
  AddPageSizes(configuration, {{2, "#1B&l2A", 2}});
  AddCapabilities(configuration, {1, 2});
  printer.AddChild(new GPcl5e(u"pcl5", new GState(), configuration, &deviceKey));
  ChainJobState job;
  CapturePort port;
  port.Open(u"job");
  job.SetHead(&printer);
  job.SetPort(&port);
  job.SetValue(363, 253, 1);
  job.SetValue(364, 291, 3);  // copies, which the job state gives the pages
  uint32_t mediumKey = 259;
  GMedia* medium = LetterMedium();
  medium->SetKey(mediumKey);
  // The device looks for the medium under key 259 in the page settings, hence the key set just
  // above and the node it is added to.
  job.Node(363)->AddChild(medium);
  job.Prepare(u"Report");
  ASSERT_EQ(job.SendDocumentStart(), 0);
  for (int page = 0; page < 2; ++page) {
    job.MarkPageStart();
    // The second page's rectangle is one dot wider, 101 - 10 = 91 against 90, so the two pages can
    // be told apart in the output.
    ASSERT_EQ(job.Submit(new GRectangleGraphic(ShortRect{10, 10, int16_t(100 + page), 100}, nullptr,
                                               nullptr)),
              0);
    ASSERT_EQ(job.Submit(job.CreatePageEnd()), 0);
  }
  ASSERT_EQ(job.Submit(job.CreateDocumentEnd()), 0);
  EXPECT_EQ(job.GetErrorState(), 0);
  PclDisassembly d = PclDisassemble(port.Bytes());
  ASSERT_TRUE(d.ok) << d.error;
  const Lines& all = d.lines;
  auto enter = std::find(all.begin(), all.end(), "@PJL ENTER LANGUAGE=pcl5");
  ASSERT_NE(enter, all.end()) << PclDisassembleText(port.Bytes());
  EXPECT_EQ(all.front(), "UEL");
  // Each page's rectangle, edged with the default pen, in its own vector
  // set-up (the page start renews it).
  auto rectangle = [](const std::string& width) {
    return Lines{"ESC%B",
                 "GL SC0,1.6934,0,-1.6934,2",
                 "GL RO0",
                 "GL IR0,100,0,100",
                 "GL WU",
                 "GL SP1",
                 "GL PP1",
                 "GL PW0",
                 "GL TD1",
                 "GL IW",
                 "GL PE = < 10,10",
                 "GL PM0",
                 "GL PE " + width + ",0 0,90 -" + width + ",0 0,-90",
                 "GL PM2",
                 "GL EP",
                 "ESC%0A"};
  };
  // The second page has no ESC&l2S and no ESC&l2A, since duplex and paper size are sent only when
  // they change. The orientation is repeated, because each page start marks it as not yet sent.
  // The frame of 5760 by 7560 decipoints is 8 by 10.5 inches.
  Lines page2 = {"ESC&l0O",    "ESC&a0P",    "ESC&l0U", "ESC&l0Z",   "ESC&l0E",
                 "ESC*c5760X", "ESC*c7560Y", "ESC*p0X", "ESC*p150Y", "ESC*c0T"};
  Lines second = rectangle("91");
  page2.insert(page2.end(), second.begin(), second.end());
  page2.insert(page2.end(), {"ESC&l3X", "FF"});
  Lines expected = {"ESC E",      "ESC*l1R", "ESC&u600D", "ESC*t600R", "ESC&l0O", "ESC&l2S",
                    "ESC&a0P",    "ESC&l2A", "ESC&l0U",   "ESC&l0Z",   "ESC&l0E", "ESC*c5760X",
                    "ESC*c7560Y", "ESC*p0X", "ESC*p150Y", "ESC*c0T"};
  Lines first = rectangle("90");
  expected.insert(expected.end(), first.begin(), first.end());
  expected.insert(expected.end(), {"ESC&l3X", "FF"});
  expected.insert(expected.end(), page2.begin(), page2.end());
  expected.insert(expected.end(), {"UEL", "@PJL EOJ NAME=\"Report\"", "UEL"});
  // The comparison starts after the ENTER LANGUAGE line, so the PJL header before it is free to
  // vary, while everything from the printer reset to the final UEL must match exactly.
  EXPECT_EQ(Lines(enter + 1, all.end()), expected) << PclDisassembleText(port.Bytes());
}

// A colour page through the chain: a red brush and a black pen on a
// rectangle, a polygon and a path, a pattern brush on a rectangle and a
// 24-bit image; every command reads back and the image decodes to its pixels.
TEST(Pcl5eDevice, PageOfShapesColoursPatternAndImageThroughTheChain) {
  GPrinter printer;
  uint32_t pjlKey = GPrinter::kPJLKey, deviceKey = GPrinter::kDeviceKey;
  printer.AddChild(new GPJL(&pjlKey));
  auto* configuration = new GConfiguration();
  AddPageSizes(configuration, {{2, "#1B&l2A", 2}});
  AddCapabilities(configuration, {1, 2});
  AddSquareMatrix(configuration, 8, 4);
  printer.AddChild(new GPcl5e(u"pcl5", new GState(), configuration, &deviceKey));
  ChainJobState job;
  CapturePort port;
  port.Open(u"job");
  job.SetHead(&printer);
  job.SetPort(&port);
  // Any value other than 3 leaves the configuration's matrix as it is, so the patterns on this
  // page use thresholds that are not negated.
  job.SetValue(362, 296, 0);  // colour
  uint32_t mediumKey = 259;
  GMedia* medium = LetterMedium();
  medium->SetKey(mediumKey);
  job.Node(363)->AddChild(medium);
  job.Prepare(u"Shapes");
  ASSERT_EQ(job.SendDocumentStart(), 0);
  job.MarkPageStart();

  uint32_t brushKey = GGraphicBundle::kBrushKey, penKey = GGraphicBundle::kPenKey;
  // Each call builds a new bundle with its own brush and pen, so no two graphics share one.
  auto coloured = [&]() {
    auto* bundle = new GGraphicBundle();
    bundle->StoreBrush(new GBrush(new GColorPaint(new GRGBColor(255, 0, 0, 0)), &brushKey));
    bundle->StorePen(new GPen(2, new GColorPaint(new GRGBColor(0, 0, 0, 0)), &penKey));
    return bundle;
  };
  ASSERT_EQ(job.Submit(new GRectangleGraphic(ShortRect{300, 300, 600, 500}, coloured(), nullptr)),
            0);
  // The last point repeats the first. The expected deltas follow from it: 200,0 then -100,200 then
  // -100,-200, which add up to 0,0 and close the outline.
  std::vector<GShortPoint> points = {{700, 300}, {900, 300}, {800, 500}, {700, 300}};
  ASSERT_EQ(job.Submit(new GPolygonGraphic(GPointList{points.data(), 4, 1}, coloured(), nullptr)),
            0);
  // The two rectangles carry no bundle of their own; the path supplies brush and pen, and the
  // output joins them into one polygon with PM1 between the outlines.
  auto* path = new GPathGraphic(coloured(), nullptr);
  path->AddChild(new GRectangleGraphic(ShortRect{300, 700, 400, 800}, nullptr, nullptr));
  path->AddChild(new GRectangleGraphic(ShortRect{500, 700, 600, 800}, nullptr, nullptr));
  ASSERT_EQ(job.Submit(path), 0);
  auto* patterned = new GGraphicBundle();
  patterned->StoreBrush(new GBrush(
      new TestRasterPaint(MakeBitmap(8, 8, 1, std::vector<uint8_t>(8, 0x81)), 0, 1), &brushKey));
  ASSERT_EQ(job.Submit(new GRectangleGraphic(ShortRect{300, 900, 600, 1000}, patterned, nullptr)),
            0);
  std::vector<uint8_t> pixels(size_t{16} * 8 * 3);
  // Values wrap at 256 and the row number is added in: byte 48, the first of row 1, is 48 * 37 + 1
  // = 1777, stored as 241. A shifted or swapped row would therefore not match.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 37 + i / 48);
  ASSERT_EQ(job.Submit(new GRasterGraphic(MakeBitmap(16, 8, 24, pixels, nullptr, 1),
                                          ShortRect{0, 0, 16, 8}, ShortRect{1000, 1000, 1016, 1008},
                                          GBitmap(), nullptr)),
            0);
  ASSERT_EQ(job.Submit(job.CreatePageEnd()), 0);
  ASSERT_EQ(job.Submit(job.CreateDocumentEnd()), 0);
  EXPECT_EQ(job.GetErrorState(), 0);

  PclDisassembly dis = PclDisassemble(port.Bytes());
  ASSERT_TRUE(dis.ok) << dis.error;
  const std::string text = PclDisassembleText(port.Bytes());
  // The landmarks of the page, in order.
  const Lines landmarks = {"ESC&p9S",       // the ninth palette defined
                           "ESC&p1S",       // and palette 1 selected
                           "GL PC1,0,0,0",  // the pen
                           "GL PE = < 300,300",
                           "GL PM0",
                           "GL PE 300,0 0,200 -300,0 0,-200",
                           "GL PM2",
                           "GL PC2,255,0,0",  // the brush
                           "GL FP0",
                           "GL EP",
                           "GL PE = < 700,300",
                           "GL PE 0,0 200,0 -100,200 -100,-200 0,0",
                           "GL PE = < 300,700",
                           "GL PM1",
                           "GL PE = < 500,700",
                           "ESC*c1G",  // the pattern
                           "GL FT22,1",
                           "GL CF2",
                           "ESC*r3A",
                           "ESC*rC",
                           "ESC&l1X",
                           "FF"};
  // The search resumes one line past the previous hit, so the landmarks must appear in this order
  // and a repeated line cannot be counted twice; other commands may stand between them.
  size_t at = 0;
  for (const std::string& l : landmarks) {
    auto found = std::find(dis.lines.begin() + static_cast<std::ptrdiff_t>(at), dis.lines.end(), l);
    ASSERT_NE(found, dis.lines.end()) << l << "\n" << text;
    at = static_cast<size_t>(found - dis.lines.begin()) + 1;
  }
  std::vector<PclRasterImage> images = PclRasterImages(port.Bytes());
  ASSERT_EQ(images.size(), 1u);
  // A row is 16 pixels of three bytes, which makes 48. The decoded rows must give back the source
  // bytes, so the compression used may change without breaking the test.
  auto rows = PclDecodeRaster(images[0], 48);
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 8u);
  for (size_t y = 0; y < 8; ++y)
    EXPECT_TRUE(std::equal((*rows)[y].begin(), (*rows)[y].end(), pixels.begin() + 48 * y)) << y;
}

}  // namespace
