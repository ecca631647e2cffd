// The helper file's margin offsets: the case of the paper size or the
// default case, portrait and landscape numbers at each axis's resolution,
// and data that are not four numbers.
#include "oem/render/xmlmargins.h"

#include <gtest/gtest.h>

#include "platform/com/xmldom.h"
#include "platform/win32/base/wingdi.h"

namespace {

// The other feature and the Tray switch come first with data of their own, so a search that
// ignored names would return 9s or 7s. The mixed case of tags and names exercises the comparison
// without regard to case, and the first data text has blanks at both ends.
constexpr char kHelper[] = R"(<?xml version="1.0"?>
<printer>
  <feature><name>Other</name>
    <switch><name>Paper_Dimensions</name>
      <case_default><data>9_9 9_9</data></case_default></switch></feature>
  <FEATURE><Name>kv_emulate_margins</Name>
    <switch><name>Tray</name><case_default><data>7_7 7_7</data></case_default></switch>
    <switch><name>paper_dimensions</name>
      <case><name>8.50X11.00</name><data>  120_240 360 480 </data></case>
      <case><name>8.27x11.69</name><data>1_2_3</data></case>
      <case><name>7.25x10.50</name><data>1 2 3 4 5</data></case>
      <case><name>5.83x8.27</name><data>1_2_x_4</data></case>
      <case><name>4.13x5.83</name><data>4294967296_1_1_1</data></case>
      <case_default><data>600_1200_2400_3600</data></case_default>
      <case_default><data>1_1_1_1</data></case_default>
    </switch></FEATURE>
</printer>)";

// Width and length are in tenths of a millimetre, 254 to the inch; the other fields stay zero.
DEVMODEW Paper(short width, short length, short orientation) {
  DEVMODEW dm{};
  dm.dmPaperWidth = width;
  dm.dmPaperLength = length;
  dm.dmOrientation = orientation;
  return dm;
}

// The second size needs rounding: 2100 / 254 is 8.267..., which must become 8.27 to match the name
// of a case.
TEST(XmlMargins, PaperSizeTextIsInchesWithTwoDecimals) {
  EXPECT_EQ(PaperSizeText(Paper(2159, 2794, 1)), "8.50x11.00");
  EXPECT_EQ(PaperSizeText(Paper(2100, 2970, 1)), "8.27x11.69");
}

TEST(XmlMargins, OffsetsOfTheCaseOrTheFirstDefault) {
  XmlDomDocument doc;
  ASSERT_TRUE(doc.LoadXml(kHelper));
  struct Case {
    short width, length, orientation;
    bool found;
    LONG x, y;
  } cases[] = {
      // Letter: portrait 120, 240 and landscape 360, 480 (1/1200 inch), at
      // 600 dpi across and 300 down.
      {2159, 2794, 1, true, 60, 60},
      {2159, 2794, 2, true, 90, 240},
      // Malformed data give none, and so do overflowing numbers.
      {2100, 2970, 1, false, 0, 0},
      {1842, 2667, 1, false, 0, 0},
      {1480, 2100, 1, false, 0, 0},
      {1050, 1480, 1, false, 0, 0},
      // Another paper takes the first default case.
      {2159, 3556, 1, true, 300, 300},
  };
  // The resolutions differ so that a mix-up of the axes shows: portrait Letter gives 600 * 120 /
  // 1200 = 60 and 240 * 300 / 1200 = 60. The last row formats as 8.50x14.00, which has no case,
  // and the first default gives 600 * 600 / 1200 = 300 across; the second would give 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.length << " " << c.orientation);
    auto offsets = XmlMarginOffsets(doc, Paper(c.width, c.length, c.orientation), 600, 300);
    // Must be fatal, since the lines below dereference the offsets.
    ASSERT_EQ(offsets.has_value(), c.found);
    if (!c.found) continue;
    EXPECT_EQ(offsets->x, c.x);
    EXPECT_EQ(offsets->y, c.y);
  }
}

TEST(XmlMargins, DocumentsWithoutTheFeatureOrNotWellFormedGiveNone) {
  XmlDomDocument doc;
  // In turn: no feature, a feature without a switch, a case without data, and a feature element
  // that is never closed.
  for (const char* text :
       {"<printer/>", "<feature><name>KV_Emulate_Margins</name></feature>",
        "<feature><name>KV_Emulate_Margins</name><switch><name>Paper_Dimensions</name>"
        "<case><name>8.50x11.00</name></case></switch></feature>",
        "<feature><name>KV_Emulate_Margins</name>"}) {
    SCOPED_TRACE(text);
    // The result is not asserted because the last text fails to parse; what counts is that the
    // lookup then finds nothing.
    doc.LoadXml(text);
    EXPECT_FALSE(FindMarginData(doc, "8.50x11.00"));
  }
  EXPECT_FALSE(doc.Load("/nonexistent/helper.xml"));
  EXPECT_FALSE(doc.DocumentElement());
}

}  // namespace
