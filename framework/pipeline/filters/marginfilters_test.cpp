// The margin emulation and symmetrical duplex filters: the Part's numbers
// worked by hand, the custom size that takes the largest form's margins,
// media the pool cannot supply and media of no size.
#include "framework/pipeline/filters/marginfilters.h"

#include <gtest/gtest.h>

#include "framework/object/settings/settingkeys.h"
#include "framework/pipeline/chain/state.h"
#include "framework/pipeline/commands/cmdcomposite.h"
#include "framework/pipeline/commands/command.h"
#include "framework/pipeline/commands/nullcommand.h"
#include "framework/pipeline/filters/filterstate.h"
#include "platform/rw/bstream.h"
#include "testing/chainjobstate.h"

using namespace kvkeys;

namespace {

GState* State(uint32_t key) { return new GState(&key); }
void Value(GState* s, uint32_t key, int16_t v) { s->AddChild(new GValueAttribute(v, &key)); }
// Orientation, resolution and texts are fixed, so a pool lookup in these tests is decided by the
// paper id. Pool entries are given key 0, page media the default kMedium.
GMedia* Medium(int16_t id, GSize16 paper, GSize16 image, GPoint16 origin, uint32_t key = kMedium) {
  return new GMedia("m", paper, image, origin, 0, id, 600, 600, &key, 0, "", "");
}

class DuplexTest : public ::testing::Test {
 protected:
  DuplexTest() {
    uint32_t key = kDuplexUnitInstalled;
    // Without an installed unit in the configuration, document start leaves the filter disabled
    // whatever the document asks for.
    job.GetConfiguration()->AddChild(new GValueAttribute(1, &key));
  }
  // autoScaling 0 means scaling is on; 1 would still enable the filter but leave its transform at
  // the identity.
  void Start(int16_t edge, int16_t autoScaling = 0) {
    GState* document = State(246);
    Value(document, kDuplex, edge);
    Value(document, kAutoDuplexScaling, autoScaling);
    filter.Process(GCountedPtr(new GDocumentStart(u"d", "j", u"p", &job, document, nullptr)));
  }
  // Left margin 50, right 150 on 2000 wide (1800 printable); top and
  // bottom 100 on 3000 high.
  GCountedPtr Page(int16_t edge) {
    GState* s = State(256);
    s->AddChild(Medium(1, {2000, 3000}, {1800, 2800}, {50, 100}));
    // A negative edge leaves the setting out, so that the page falls back to the document's edge.
    if (edge >= 0) Value(s, kDuplex, edge);
    return filter.Process(GCountedPtr(new GPageStart(s, nullptr)));
  }
  ChainJobState job;
  GSymetricalDuplexFilter filter;
};

TEST_F(DuplexTest, UnequalMarginsShrinkAndCentreEachSide) {
  Start(2);
  ASSERT_TRUE(filter.IsEnabled());
  EXPECT_EQ(filter.GetProcessingFlags(), 10u);
  GCountedPtr out = Page(2);
  // dx = 2000 - 100 - 1800 = 100, dy = 0: s = 1 - 100 / 1800.
  const float s = 1.0f - 100.0f / 1800.0f;
  const GTransformAttribute& t = filter.GetFilterTransform();
  EXPECT_FLOAT_EQ(t.GetScale().x, s);
  EXPECT_FLOAT_EQ(t.GetScale().y, s);
  // x = trunc((2000 - 1800 s) / 2) - trunc(50 s) = 150 - 47;
  // y = trunc((3000 - 2800 s) / 2) - trunc(100 s) = 177 - 94.
  EXPECT_EQ(t.GetOffset().x, 103);
  EXPECT_EQ(t.GetOffset().y, 83);
  // Page start flips the side after using it, so 1 after the first front means the next page is a
  // back.
  EXPECT_EQ(filter.GetSide(), 1);
  auto* composite = dynamic_cast<GCommandComposite*>(out.Get());
  ASSERT_NE(composite, nullptr);
  // Child 1 is the null command behind the page start; it carries the page's transform on.
  auto* carrier = dynamic_cast<GNullCommand*>(composite->List().Children().Data()[1].Get());
  ASSERT_NE(carrier, nullptr);
  EXPECT_FLOAT_EQ(kvfilters::TransformOf(carrier->PeekState())->GetScale().x, s);
  float scale[2] = {0, 0};
  GCountedPtr pageState(State(256));
  static_cast<GState*>(pageState.Get())->AddChild(Medium(1, {2000, 3000}, {1800, 2800}, {50, 100}));
  // The page state names no edge, so the 2 from document start decides that the page is scaled;
  // the document state is not read and may be null.
  filter.GetScaleFactors(scale, nullptr, static_cast<GState*>(pageState.Get()), 1, nullptr);
  EXPECT_FLOAT_EQ(scale[0], s);
}

TEST_F(DuplexTest, TheBackKeepsTheFrontsEdgeAndEdgeZeroResetsTheSide) {
  Start(2);
  Page(2);
  EXPECT_EQ(filter.GetSide(), 1);
  Page(1);  // a back side keeps the front's edge
  EXPECT_EQ(filter.GetDuplexEdge(), 2);
  EXPECT_EQ(filter.GetSide(), 0);
  Page(2);
  EXPECT_EQ(filter.GetSide(), 1);
  GCountedPtr untouched = Page(0);  // a back side with edge 0
  EXPECT_EQ(filter.GetDuplexEdge(), 0);
  EXPECT_EQ(filter.GetSide(), 0);
  // With edge 0 the page start comes back itself rather than in a composite, and no transform is
  // added.
  EXPECT_EQ(untouched->IsA(), kGPageStartID);
  EXPECT_EQ(kvfilters::TransformOf(kvfilters::StateOf(untouched)), nullptr);
}

TEST_F(DuplexTest, OffWithoutTheDuplexUnitOrTheScalingSetting) {
  ChainJobState bare;
  GSymetricalDuplexFilter off;
  GState* document = State(246);
  // The scaling setting is there, so the lack of a duplex unit is what switches the filter off.
  Value(document, kAutoDuplexScaling, 0);
  off.Process(GCountedPtr(new GDocumentStart(u"d", "j", u"p", &bare, document, nullptr)));
  EXPECT_FALSE(off.IsEnabled());
  // The reverse case: the unit is installed, but the document does not carry the scaling setting
  // at all.
  GState* noScaling = State(246);
  Value(noScaling, kDuplex, 2);
  filter.Process(GCountedPtr(new GDocumentStart(u"d", "j", u"p", &job, noScaling, nullptr)));
  EXPECT_FALSE(filter.IsEnabled());
  // A medium without a printable area keeps the identity.
  Start(2);
  GState* s = State(256);
  // The printable size is zero, which would be a divisor in the scale. The page is still counted
  // as a side, but the transform stays the identity.
  s->AddChild(Medium(1, {2000, 3000}, {0, 0}, {50, 100}));
  Value(s, kDuplex, 2);
  filter.Process(GCountedPtr(new GPageStart(s, nullptr)));
  EXPECT_TRUE(kvfilters::IsIdentity(filter.GetFilterTransform()));
  GCountedPtr none(Medium(1, {0, 0}, {0, 0}, {0, 0}, 0));
  EXPECT_EQ(GSymetricalDuplexFilter::SymmetricScale(*static_cast<GMedia*>(none.Get())), 1.0f);
  float scale[2] = {1, 1};
  uint32_t mode = 3;
  filter.GetScaleFactors(scale, nullptr, nullptr, 0, &mode);
  EXPECT_EQ(scale[0], 0.0f);
}

class MarginsTest : public ::testing::Test {
 protected:
  MarginsTest() {
    uint32_t key = 195;
    auto* pool = new GMediaPool(&key);
    // The device's largest form: margins 120 left, 200 top, 180 right, 200 bottom.
    pool->AddChild(Medium(kLargestMediumId, {8000, 14000}, {7700, 13600}, {120, 200}, 0));
    // Letter as the device prints it: margins 100 left and right, 60 top, 250 bottom.
    pool->AddChild(Medium(1, {5100, 6600}, {4900, 6290}, {100, 60}, 0));
    // The pool has just two entries: the largest form, whose margins custom sizes borrow, and id
    // 1. Another standard id finds nothing.
    job.SetMediaSizes(pool);
  }
  // The key picks the mode: kEmulateTNMargins fits the page, kSymmetricalMargins just hands over
  // the device's medium.
  void Start(uint32_t key) {
    GState* document = State(246);
    Value(document, key, 1);
    filter.Process(GCountedPtr(new GDocumentStart(u"d", "j", u"p", &job, document, nullptr)));
  }
  GCountedPtr Page(GMedia* medium) {
    GState* s = State(256);
    s->AddChild(medium);
    return filter.Process(GCountedPtr(new GPageStart(s, nullptr)));
  }
  ChainJobState job;
  GEmulateMarginsFilter filter;
};

TEST_F(MarginsTest, ACustomSizeTakesTheLargestFormsMargins) {
  Start(kEmulateTNMargins);
  EXPECT_EQ(filter.GetProcessingFlags(), 42u);
  // 16400 is above 0x4000 (16384), so the size counts as custom; the page is laid out to the
  // paper's edges.
  GCountedPtr page = Page(Medium(16400, {4000, 5000}, {4000, 5000}, {0, 0}));
  const GMedia& device = filter.GetDeviceMedium();
  EXPECT_EQ(device.GetImageableOrigin(), (GPoint16{120, 200}));
  // The form's margins add up to 300 and 400, which leaves 3700 x 4600. The device medium keeps
  // the uneven margins; evening them out affects the transform alone.
  EXPECT_EQ(device.GetImageableSize(), (GSize16{4000 - 8000 + 7700, 5000 - 14000 + 13600}));
  EXPECT_EQ(device.GetPaperId(), 16400);
  // Symmetric: left = right = 180, top = bottom = 200. Device area 3640 x
  // 4600 for a page area 4000 x 5000: 3640 * 5000 < 4600 * 4000, so
  // s = 3640 / 4000, x = 180, y = 200 + min((5000 - 4550) >> 1, 4600 - 4550).
  const GTransformAttribute& t = filter.GetFilterTransform();
  EXPECT_FLOAT_EQ(t.GetScale().x, 0.91f);
  // There is no page margin to take off: x is the evened left margin 180, and y = 200 + min(225,
  // 50), the free printable height being the smaller.
  EXPECT_EQ(t.GetOffset().x, 180);
  EXPECT_EQ(t.GetOffset().y, 250);
  GState* state = kvfilters::StateOf(page);
  EXPECT_EQ(kvfilters::MediumAt(state, kMedium)->GetImageableOrigin(), (GPoint16{120, 200}));
  // The page's stand-in transform (scale 1 at its origin 0, 0) chained.
  EXPECT_EQ(kvfilters::TransformOf(state)->GetOffset().x, 180);
}

TEST_F(MarginsTest, AStandardSizeUsesThePoolsMediumAndSymmetricalModeOnlyHandsItOver) {
  Start(kEmulateTNMargins);
  // A page laid out with margins 150 all round.
  Page(Medium(1, {5100, 6600}, {4800, 6300}, {150, 150}));
  // Device margins made symmetric: 100 / 100 and 250 / 250; area 4900 x
  // 6100 against 4800 x 6300: 4900 * 6300 > 6100 * 4800, so s = 6100 / 6300,
  // x = 100 - trunc(150 s) + min((5100 - trunc(5100 s)) >> 1, 4900 - trunc(4800 s)),
  // y = 250 - trunc(150 s).
  const float s = 6100.0f / 6300.0f;
  const GTransformAttribute& t = filter.GetFilterTransform();
  EXPECT_FLOAT_EQ(t.GetScale().x, s);
  // Half the sheet's slack, 81, is smaller than the free printable width, 253, so x = 100 - 145 +
  // 81 = 36.
  EXPECT_EQ(t.GetOffset().x, 100 - 145 + std::min((5100 - 4938) >> 1, 4900 - 4647));
  EXPECT_EQ(t.GetOffset().y, 250 - 145);
  float scale[2] = {0, 0};
  GCountedPtr document(State(246));
  Value(static_cast<GState*>(document.Get()), kEmulateTNMargins, 1);
  GCountedPtr pageState(State(256));
  static_cast<GState*>(pageState.Get())
      ->AddChild(Medium(1, {5100, 6600}, {4800, 6300}, {150, 150}));
  // The query has to report the same scale the page start applied, for a page state that still
  // holds the original medium.
  filter.GetScaleFactors(scale, static_cast<GState*>(document.Get()),
                         static_cast<GState*>(pageState.Get()), 1, nullptr);
  EXPECT_FLOAT_EQ(scale[0], s);

  // A filter of its own for mode 1, where the medium is exchanged and nothing is scaled.
  GEmulateMarginsFilter symmetric;
  GState* doc = State(246);
  Value(doc, kSymmetricalMargins, 1);
  symmetric.Process(GCountedPtr(new GDocumentStart(u"d", "j", u"p", &job, doc, nullptr)));
  EXPECT_EQ(symmetric.GetMode(), 1);
  GState* s1 = State(256);
  s1->AddChild(Medium(1, {5100, 6600}, {4800, 6300}, {150, 150}));
  GCountedPtr page(new GPageStart(s1, nullptr));
  symmetric.Process(page);
  // The printable origin is now the pool's (100, 60), while the transform below keeps the page's
  // content at 150.
  EXPECT_EQ(kvfilters::MediumAt(s1, kMedium)->GetImageableOrigin(), (GPoint16{100, 60}));
  EXPECT_TRUE(kvfilters::IsIdentity(symmetric.GetFilterTransform()));
  EXPECT_EQ(kvfilters::TransformOf(s1)->GetOffset().x, 150);  // the page's own, copied
}

TEST_F(MarginsTest, NoPoolMediumNoSizeOrNoSettingGiveTheIdentity) {
  Start(kEmulateTNMargins);
  Page(Medium(33, {5100, 6600}, {4800, 6300}, {150, 150}));  // not in the pool
  EXPECT_TRUE(kvfilters::IsIdentity(filter.GetFilterTransform()));
  EXPECT_EQ(filter.GetDeviceMedium().GetPaperId(), 33);
  // Id 1 is in the pool, so a device medium is found, but the zero paper leaves no area to fit;
  // the identity comes from the area check and not from a missing medium.
  Page(Medium(1, {0, 0}, {0, 0}, {0, 0}));
  EXPECT_TRUE(kvfilters::IsIdentity(filter.GetFilterTransform()));
  EXPECT_TRUE(std::isfinite(filter.GetFilterTransform().GetScale().x));
  filter.Process(GCountedPtr(new GDocumentEnd()));
  // Document end puts back the idle flags, 0x8000.
  EXPECT_EQ(filter.GetProcessingFlags(), 32768u);
  GEmulateMarginsFilter off;
  off.Process(GCountedPtr(new GDocumentStart(u"d", "j", u"p", &job, State(246), nullptr)));
  EXPECT_FALSE(off.IsEnabled());
  // A document with neither setting gives flags 0, unlike the idle 32768 of a filter that has seen
  // no document, checked below.
  EXPECT_EQ(off.GetProcessingFlags(), 0u);
  float scale[2] = {5, 5};
  uint32_t mode = 3;
  off.GetScaleFactors(scale, nullptr, nullptr, 0, &mode);
  EXPECT_EQ(scale[0], 0.0f);
  EXPECT_EQ(GEmulateMarginsFilter().GetProcessingFlags(), 32768u);
}

}  // namespace

namespace {
// Each geometry filter stores its peripheral part and version 1; restoring
// version 1 resets the transform, another version keeps what the filter has.
template <class Filter>
void CheckStored() {
  // plain is there to write the base part alone; what follows that many bytes in the full output
  // is the filter's own.
  Filter filter, plain;
  RWbostream out, base;
  filter.SaveToStream(out);
  plain.GPeripheral::SaveToStream(base);
  // The comparison runs to the end of the output, so it also shows that nothing follows the
  // version.
  EXPECT_EQ(out.Bytes().substr(base.Bytes().size()), std::string("\x01\0\0\0", 4));
  EXPECT_EQ(filter.BinaryStoreSize(), plain.GPeripheral::BinaryStoreSize() + 4);
  RWbistream in(out.Bytes().data(), out.Bytes().size());
  Filter back;
  back.RestoreFromStream(in);
  EXPECT_FALSE(in.fail());
  EXPECT_TRUE(kvfilters::IsIdentity(back.GetFilterTransform()));
}

TEST(MarginStoreTest, VersionOneOnly) {
  CheckStored<GEmulateMarginsFilter>();
  CheckStored<GSymetricalDuplexFilter>();
  EXPECT_TRUE(GEmulateMarginsFilter().IsKindOf(1108) && GSymetricalDuplexFilter().IsKindOf(1117));
  // The two ids must not answer for each other, though both filters pass unknown ids on to
  // GPeripheral.
  EXPECT_FALSE(GEmulateMarginsFilter().IsKindOf(1117));
}
}  // namespace
