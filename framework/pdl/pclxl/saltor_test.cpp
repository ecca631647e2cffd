// The PCL XL device's session and pages: byte goldens read back through the
// test disassembler, and the failure rules of the port and the writer.
#include <gtest/gtest.h>

#include <algorithm>

#include "framework/object/paper/mediapool.h"
#include "framework/object/settings/provider.h"
#include "framework/pdl/pclxl/xlencoders.h"
#include "framework/pipeline/commands/passthru.h"
#include "framework/pipeline/gstate/brushpen.h"
#include "platform/rw/bstream.h"
#include "testing/saltortest.h"

namespace {

using Lines = std::vector<std::string>;

TEST(SaltorTest, SessionAndPagesForTwoMediaSizesAndDuplex) {
  SaltorFixture f;
  f.ConfigList(192, {{1, "LETTER"}, {9, "A4"}}, true);
  f.ConfigList(85, {{7, "4"}}, false);
  ASSERT_EQ(f.StartDocument(), 0);
  f.AddMedia("Letter", 1, {5100, 6600}, "Plain");
  f.Page(258, 7);
  f.Page(253, 1);
  ASSERT_EQ(f.StartPage(), 0);
  ASSERT_EQ(f.EndPage(), 0);
  // Same source and type, another size, short-edge duplex on the back side
  // (ignored until the next front side).
  f.AddMedia("A4", 9, {4960, 7016}, "Plain");
  f.Page(253, 2);
  ASSERT_EQ(f.StartPage(), 0);
  ASSERT_EQ(f.EndPage(), 0);
  // A custom landscape 8.5 x 11 inch sheet: its source is written again.
  f.AddMedia("Custom", 0x4005, {5100, 6600}, "Plain");
  f.Page(265, 90);
  ASSERT_EQ(f.StartPage(), 0);
  ASSERT_EQ(f.EndPage(), 0);
  ASSERT_EQ(f.EndDocument(), 0);
  const Lines expected = {
      "header \") KV-PCL XL;2;0;Comment Copyright Kelvane Corporation. All rights reserved. "
      "Version 4.2.1.8\"",
      "BeginSession UnitsPerMeasure=uint16_xy(600,600) Measure=ubyte(0) ErrorReport=ubyte(3)",
      "OpenDataSource SourceType=ubyte(0) DataOrg=ubyte(1)",
      "BeginPage Orientation=ubyte(0) DuplexPageMode=ubyte(0) MediaSource=ubyte(4) "
      "MediaType=ubyte[5]\"Plain\" "
      "MediaSize=ubyte[6]\"LETTER\"",
      "SetClipMode ClipMode=ubyte(0)",
      "EndPage PageCopies=uint16(1)",
      "BeginPage Orientation=ubyte(0) MediaSize=ubyte[2]\"A4\"",
      "SetClipMode ClipMode=ubyte(0)",
      "EndPage PageCopies=uint16(1)",
      "BeginPage Orientation=ubyte(1) DuplexPageMode=ubyte(1) MediaSource=ubyte(4) "
      "CustomMediaSize=real32_xy(11,8.5) CustomMediaSizeUnits=ubyte(0)",
      "SetClipMode ClipMode=ubyte(0)",
      "EndPage PageCopies=uint16(1)",
      "CloseDataSource",
      "EndSession",
  };
  EXPECT_EQ(f.Lines(), expected);
  // One side a page with media; the custom page ends on an odd count, so no
  // extra side is skipped.
  EXPECT_EQ(f.device->GetSideCounter(), 3);
}

TEST(SaltorTest, DocumentSettingsShapeTheSession) {
  SaltorFixture f;
  uint32_t group = 249, x = 323, y = 324, text = 956;
  auto* res = new GState(&group);
  SaltorFixture::Set(res, x, 300);
  SaltorFixture::Set(res, y, 1200);
  f.device->FindAttributeGroup(246)->AddChild(res);
  f.device->FindAttributeGroup(246)->AddChild(new GStringAttribute("abc;def", &text));
  f.Doc(296, 0);
  f.Doc(900, 5);
  f.Config(561, 2);
  f.Config(562, 1);
  ASSERT_EQ(f.StartDocument(), 0);
  EXPECT_EQ(f.device->IsColorOutput(), 1);
  const Lines expected = {
      "header \") KV-PCL XL;2;1;Comment Copyright Kelvane Corporation. All rights reserved. ;def\"",
      "BeginSession UnitsPerMeasure=uint16_xy(300,1200) Measure=ubyte(0) ErrorReport=ubyte(3)",
      "OpenDataSource SourceType=ubyte(0) DataOrg=ubyte(1)",
      "VendorUnique VUExtension=uint32(1802903554) VUAttr1=ubyte(5)",
  };
  EXPECT_EQ(f.Lines(), expected);
  EXPECT_EQ(f.device->SupportsProtocol(2, 1), 1);
  EXPECT_EQ(f.device->SupportsProtocol(3, 0), 0);
}

TEST(SaltorTest, PassThroughReachesTheStreamOnlyForThisDevice) {
  SaltorFixture f;
  ASSERT_EQ(f.StartDocument(), 0);
  size_t mark = f.Mark();
  const uint8_t bytes[] = {1, 2, 3};
  GPassThroughCommand mine(bytes, 3, 767, nullptr), other(bytes, 3, 768, nullptr);
  EXPECT_EQ(f.device->PassThrough(&other), 0);
  EXPECT_EQ(f.LinesFrom(mark), Lines{});
  EXPECT_EQ(f.device->PassThrough(&mine), 0);
  EXPECT_EQ(f.LinesFrom(mark), (Lines{"PassThrough", "  data[3] 01 02 03"}));
}

TEST(SaltorTest, FailedPortIsReportedOnceAndNextDocumentStartsClean) {
  SaltorFixture f;
  f.port.FailOnWrite(1, 77);
  ASSERT_EQ(f.StartDocument(), 0);  // nothing reached the port yet
  ASSERT_EQ(f.StartPage(), 0);
  EXPECT_EQ(f.EndPage(), 77);  // the page end's flush failed
  EXPECT_EQ(f.StartPage(), 0);
  EXPECT_EQ(f.EndPage(), 0);
  EXPECT_EQ(f.EndDocument(), 0);
  EXPECT_EQ(f.port.Bytes(), "");
  EXPECT_EQ(f.port.Writes(), 1);  // nothing after the failure
  // The next document is whole.
  ASSERT_EQ(f.StartDocument(), 0);
  ASSERT_EQ(f.StartPage(), 0);
  EXPECT_EQ(f.EndPage(), 0);
  EXPECT_EQ(f.EndDocument(), 0);
  EXPECT_EQ(XLOperatorSequence(f.Bytes()),
            "BeginSession OpenDataSource BeginPage SetClipMode EndPage CloseDataSource EndSession");
}

TEST(SaltorTest, WriterFailureIsCarriedToTheJob) {
  SaltorFixture f;
  ASSERT_EQ(f.StartDocument(), 0);
  ASSERT_EQ(f.StartPage(), 0);
  // A dash array longer than one array can hold fails the writer.
  auto* dashes = new int16_t[70000];  // taken over by the pen
  std::fill(dashes, dashes + 70000, int16_t{4});
  GDashedPen pen(dashes, 70000, 3, nullptr, 0, nullptr);
  EXPECT_EQ(f.device->SetDashedPen(&pen), GPdlDevice::kStreamFailed);
  EXPECT_EQ(f.EndPage(), 0);  // once
  // The next document starts with a sound writer.
  ASSERT_EQ(f.StartDocument(), 0);
  EXPECT_EQ(f.EndDocument(), 0);
  EXPECT_EQ(f.device->Stream().fStatus, kXLNoError);
}

TEST(SaltorTest, NoPortGives601) {
  GProviderRegistry::Instance().Reset();
  SaltorFixture f;
  GDocumentStart start(u"doc", u"LPT1:", nullptr, nullptr);
  EXPECT_EQ(f.device->StartDocument(&start), GPdlDevice::kNoPort);
  EXPECT_EQ(f.port.Bytes(), "");
}

TEST(SaltorTest, MemoryCapacityFromPrinterMemorySetting) {
  SaltorFixture f;
  uint32_t key = 202;
  f.configuration->AddChild(new GRangeAttribute(0, 1000, 1, 100, &key));
  ASSERT_EQ(f.StartDocument(), 0);
  EXPECT_EQ(f.device->GetMemoryAccount().GetCapacity(), 1048500u);
}

TEST(SaltorTest, StoredFormRoundTrips) {
  SaltorFixture f;
  f.Doc(296, 0);
  ASSERT_EQ(f.StartDocument(), 0);
  RWbostream out;
  f.device->SaveToStream(out);
  GSaltor copy;
  RWbistream in(out.Bytes().data(), out.Bytes().size());
  copy.RestoreFromStream(in);
  EXPECT_EQ(copy.IsColorOutput(), 1);
  EXPECT_EQ(copy.GetXResolution(), 600);
  EXPECT_TRUE(copy.IsDocumentOpen());
  // The two device parts: 18 bytes of the base, 20 of the PCL XL device.
  EXPECT_EQ(f.device->BinaryStoreSize() - f.device->GPeripheralComposite::BinaryStoreSize(), 38u);
  EXPECT_TRUE(copy.IsKindOf(767) && copy.IsKindOf(765) && copy.IsKindOf(770));
}

TEST(SaltorTest, AbortClosesTheSession) {
  SaltorFixture f;
  GJobAbort abort;
  EXPECT_EQ(f.device->AbortJob(&abort), 0);
  EXPECT_EQ(f.Operators(), "");  // nothing without a document
  ASSERT_EQ(f.StartDocument(), 0);
  EXPECT_EQ(f.device->AbortJob(&abort), 0);
  EXPECT_EQ(f.Operators(), "BeginSession OpenDataSource CloseDataSource EndSession");
  EXPECT_FALSE(f.device->IsDocumentOpen());
}

TEST(SaltorTest, AcceptsTextAndBinaryRasterOperations) {
  SaltorFixture f;
  EXPECT_EQ(f.device->AcceptsText(RWCString("a!b")), 1);
  EXPECT_EQ(f.device->AcceptsText(RWCString("ab")), 0);
  EXPECT_EQ(f.device->MapBinaryRasterOperation(13), 252);
}

// A document without the colour, resolution, pattern or halftoning settings
// keeps what the device was configured with; only what a failed document
// left behind is cleared.
TEST(SaltorTest, DocumentWithoutSettingsKeepsConfiguredValues) {
  SaltorFixture f;
  uint32_t group = 249, x = 323, y = 324;
  auto* res = new GState(&group);
  SaltorFixture::Set(res, x, 300);
  SaltorFixture::Set(res, y, 1200);
  f.device->FindAttributeGroup(246)->AddChild(res);
  f.Doc(296, 0);
  ASSERT_EQ(f.StartDocument(), 0);
  ASSERT_EQ(f.EndDocument(), 0);
  f.device->FindAttributeGroup(246)->RemoveAllChildren();
  // The second document is a stream of its own, header line first.
  const size_t before = f.Bytes().size();
  ASSERT_EQ(f.StartDocument(), 0);
  EXPECT_EQ(f.device->IsColorOutput(), 1);
  std::vector<uint8_t> second = f.Bytes();
  second.erase(second.begin(), second.begin() + static_cast<std::ptrdiff_t>(before));
  XLDisassembly d = XLDisassemble(second);
  ASSERT_TRUE(d.ok) << d.error;
  ASSERT_GE(d.lines.size(), 2u);
  EXPECT_EQ(
      d.lines[1],
      "BeginSession UnitsPerMeasure=uint16_xy(300,1200) Measure=ubyte(0) ErrorReport=ubyte(3)");
  ASSERT_EQ(f.EndDocument(), 0);
  // A resolution group that lacks one of its two values gives the default.
  auto* half = new GState(&group);
  SaltorFixture::Set(half, x, 300);
  f.device->FindAttributeGroup(246)->AddChild(half);
  f.Doc(296, 1);
  ASSERT_EQ(f.StartDocument(), 0);
  EXPECT_EQ(f.device->IsColorOutput(), 0);
  EXPECT_EQ(f.device->GetXResolution(), 600);
}

// A fresh device without a resolution setting announces 600 by 600.
TEST(SaltorTest, FreshDeviceWithoutResolutionUsesTheDefault) {
  SaltorFixture f;
  ASSERT_EQ(f.StartDocument(), 0);
  EXPECT_EQ(f.device->IsColorOutput(), 0);
  EXPECT_EQ(
      f.Lines().at(1),
      "BeginSession UnitsPerMeasure=uint16_xy(600,600) Measure=ubyte(0) ErrorReport=ubyte(3)");
}

}  // namespace
