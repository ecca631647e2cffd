// The fit-to-size and scale filters: Letter onto A4 worked by hand, pages
// already on the target, percentages in and out of range, and media of no
// size.
#include "framework/pipeline/filters/fitscalefilters.h"

#include <gtest/gtest.h>

#include "framework/object/settings/settingkeys.h"
#include "framework/pipeline/chain/settinglookup.h"
#include "framework/pipeline/chain/state.h"
#include "framework/pipeline/commands/cmdcomposite.h"
#include "framework/pipeline/commands/command.h"
#include "framework/pipeline/commands/nullcommand.h"
#include "framework/pipeline/filters/filterstate.h"
#include "platform/rw/bstream.h"
#include "testing/chainjobstate.h"
#include "testing/layoutmedia.h"

using namespace kvkeys;

namespace {

GState* State(uint32_t key) { return new GState(&key); }
void Value(GState* s, uint32_t key, int16_t v) { s->AddChild(new GValueAttribute(v, &key)); }

// Builds a document state with both fit settings. The target's key is set before it is added,
// because it is looked up under kTargetMedium; a null target leaves that entry out. Letter is the
// document's own medium in both cases.
GState* FitDocument(int16_t fit, int16_t scaling, GMedia* target) {
  GState* s = State(246);
  Value(s, kFitToOtherSize, fit);
  Value(s, kScalePageChoice, scaling);
  if (target) {
    target->SetKey(kTargetMedium);
    s->AddChild(target);
  }
  s->AddChild(layoutmedia::NewLetter(0));
  return s;
}

GState* PageOn(GMedia* medium, int16_t orientation = 0) {
  GState* s = State(256);
  if (medium) s->AddChild(medium);
  Value(s, kOrientation, orientation);
  return s;
}

struct FitCase {
  const char* what;
  int16_t scaling;
  GShortPair filter;  // the filter transform's offset
  float scale;
  // The page has no transform of its own, so the expected value starts from Letter's printable
  // origin (150, 150), scaled and then moved by the filter's offset: -120 + 150 = 30 and 258 + 150
  // = 408. Scaled, trunc(150 s) = 145, so -45 + 145 = 100 and 359 + 145 = 504.
  GShortPair page;  // the page's transform after the page start
};
// Letter (5100 x 6600, printable 4800 x 6300 at (150, 150)) onto A4 (4960 x
// 7016, printable 4660 x 6516 at (100, 200)).
const FitCase kFits[] = {
    // (4960 - 5100) / 2 + 100 - 150 = -120; (7016 - 6600) / 2 + 200 - 150 = 258.
    {"actual size", 0, {-120, 258}, 1.0f, {30, 408}},
    // 4660 x 6300 < 6516 x 4800: s = 4660 / 4800; x = 100 - trunc(150 s) = -45;
    // y = 200 - 145 + min((7016 - 6407) >> 1, 6516 - 6116) = 359.
    {"scaled", 1, {-45, 359}, 4660.0f / 4800.0f, {100, 504}},
};

TEST(FitToSizeTest, LetterOntoA4WorkedByHand) {
  for (const FitCase& c : kFits) {
    SCOPED_TRACE(c.what);
    ChainJobState job;
    job.SetMediaSizes(layoutmedia::NewPool());
    GFitToSizeFilter filter;
    // The document start has to come first: it gives the filter the target and the scaling choice
    // that page starts and scale queries then depend on.
    GCountedPtr start(new GDocumentStart(
        u"d", "j", u"p", &job, FitDocument(1, c.scaling, layoutmedia::NewA4(0)), nullptr));
    filter.Process(start);
    ASSERT_TRUE(filter.IsEnabled());
    // The document's medium is the target now.
    GMedia* documentMedium = kvfilters::MediumAt(kvfilters::StateOf(start), kMedium);
    ASSERT_NE(documentMedium, nullptr);
    EXPECT_EQ(documentMedium->GetPaperId(), layoutmedia::kA4Id);
    EXPECT_EQ(filter.GetProcessingFlags(), c.scaling ? 10u : 0u);

    GCountedPtr page(new GPageStart(PageOn(layoutmedia::NewLetter(0)), nullptr));
    // The page start is changed in place and handed back as the same command, not wrapped in a
    // composite as the scale filter does.
    EXPECT_EQ(filter.Process(page).Get(), page.Get());
    const GTransformAttribute& t = filter.GetFilterTransform();
    EXPECT_EQ(t.GetOffset().x, c.filter.x);
    EXPECT_EQ(t.GetOffset().y, c.filter.y);
    EXPECT_FLOAT_EQ(t.GetScale().x, c.scale);
    GState* state = kvfilters::StateOf(page);
    GTransformAttribute* own = kvfilters::TransformOf(state);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->GetOffset().x, c.page.x);
    EXPECT_EQ(own->GetOffset().y, c.page.y);
    EXPECT_EQ(kvfilters::MediumAt(state, kMedium)->GetPaperId(), layoutmedia::kA4Id);

    // Later drawing is chained after its own transform.
    auto* bundle = State(244);
    // The command's own scale of 2 is multiplied by the filter's, so the scaled case expects 2 *
    // 4660 / 4800.
    bundle->AddChild(new GTransformAttribute(0, {10, 10}, {2.0f, 2.0f}));
    GCountedPtr end(new GPageEnd(bundle, nullptr));
    filter.Process(end);
    EXPECT_FLOAT_EQ(kvfilters::TransformOf(bundle)->GetScale().x, 2.0f * c.scale);

    float scale[2] = {0, 0};
    // A fresh Letter page is needed, since the processed one now carries A4 and would need no
    // scaling.
    GCountedPtr pageState(PageOn(layoutmedia::NewLetter(0)));
    filter.GetScaleFactors(scale, kvfilters::StateOf(start), static_cast<GState*>(pageState.Get()),
                           1, nullptr);
    EXPECT_FLOAT_EQ(scale[0], c.scale);
  }
}

TEST(FitToSizeTest, APageAlreadyOnTheTargetAndMissingSettingsPassUntouched) {
  ChainJobState job;
  GFitToSizeFilter filter;
  filter.Process(GCountedPtr(new GDocumentStart(
      u"d", "j", u"p", &job, FitDocument(1, 1, layoutmedia::NewA4(0)), nullptr)));
  GCountedPtr page(new GPageStart(PageOn(layoutmedia::NewA4(0)), nullptr));
  filter.Process(page);
  EXPECT_EQ(kvfilters::TransformOf(kvfilters::StateOf(page)), nullptr);
  // A page without a medium is left as it came.
  GCountedPtr bare(new GPageStart(PageOn(nullptr), nullptr));
  filter.Process(bare);
  EXPECT_EQ(kvfilters::TransformOf(kvfilters::StateOf(bare)), nullptr);

  // The first document has a target but the fit choice 0; the second asks for a fit but names no
  // target. Either lack keeps the filter disabled.
  for (auto* document : {FitDocument(0, 1, layoutmedia::NewA4(0)), FitDocument(1, 1, nullptr)}) {
    GFitToSizeFilter off;
    off.Process(GCountedPtr(new GDocumentStart(u"d", "j", u"p", &job, document, nullptr)));
    EXPECT_FALSE(off.IsEnabled());
  }
  // Mode 3 answers zero for both axes. The array starts at 5 to show the write, and the null
  // states show that this answer needs neither of them.
  float scale[2] = {5, 5};
  uint32_t mode = 3;
  filter.GetScaleFactors(scale, nullptr, nullptr, 0, &mode);
  EXPECT_EQ(scale[0], 0.0f);
  EXPECT_EQ(scale[1], 0.0f);
}

TEST(FitToSizeTest, MediaOfNoSizeGiveTheIdentity) {
  uint32_t key = kMedium;
  GMedia zero("Zero", {0, 0}, {0, 0}, {0, 0}, 0, 1, 600, 600, &key, 0, "", "");
  GCountedPtr a4(layoutmedia::NewA4(0));
  auto* target = static_cast<GMedia*>(a4.Get());
  for (bool scaling : {true, false}) {
    // The empty medium takes its turn as the page and as the target, with scaling on and off, four
    // cases in all. A ratio over a zero size would give infinity or NaN, hence the finite check
    // beside the identity check.
    for (auto [p, t] : {std::pair<GMedia*, GMedia*>{&zero, target}, {target, &zero}}) {
      GTransformAttribute fit = GFitToSizeFilter::FitTransform(*p, *t, scaling);
      EXPECT_TRUE(kvfilters::IsIdentity(fit));
      EXPECT_TRUE(std::isfinite(fit.GetScale().x));
    }
  }
}

TEST(ScalePageTest, PercentagesBecomeAPageScaleCarriedByANullCommand) {
  struct Case {
    // The kScale setting as a whole percentage: 50 gives 0.5, while 10 and -7 are raised to 25 and
    // 1000 is lowered to 400.
    int16_t percent;
    bool enabled;
    float scale;
  };
  // 100 is no scaling; out of range is kept within 25 to 400 percent.
  const Case cases[] = {{100, false, 1.0f}, {50, true, 0.5f},   {10, true, 0.25f},
                        {-7, true, 0.25f},  {1000, true, 4.0f}, {400, true, 4.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.percent);
    GScalePageFilter filter;
    GState* document = State(246);
    Value(document, kScale, c.percent);
    GCountedPtr start(new GDocumentStart(u"d", "j", u"p", nullptr, document, nullptr));
    filter.Process(start);
    EXPECT_EQ(filter.IsEnabled(), c.enabled);
    float scale[2] = {0, 0};
    filter.GetScaleFactors(scale, document, nullptr, 0, nullptr);
    EXPECT_FLOAT_EQ(scale[0], c.scale);
    if (!c.enabled) {
      EXPECT_EQ(filter.GetProcessingFlags(), 0u);
      // At 100 percent the filter is off, so there is no wrapped page to look at.
      continue;
    }
    EXPECT_EQ(filter.GetProcessingFlags(), 10u);
    // A page with its own transform keeps its offset and multiplies its scale.
    GState* pageState = State(256);
    pageState->AddChild(new GTransformAttribute(0, {150, 150}, {1.0f, 1.0f}));
    GCountedPtr out = filter.Process(GCountedPtr(new GPageStart(pageState, nullptr)));
    auto* composite = dynamic_cast<GCommandComposite*>(out.Get());
    ASSERT_NE(composite, nullptr);
    // The composite holds the page start first and then the null command, which carries the page's
    // resulting transform on to what follows.
    ASSERT_EQ(composite->List().Children().Entries(), 2u);
    auto* carrier = dynamic_cast<GNullCommand*>(composite->List().Children().Data()[1].Get());
    ASSERT_NE(carrier, nullptr);
    EXPECT_EQ(carrier->PeekState()->GetKey(), 244u);
    GTransformAttribute* carried = kvfilters::TransformOf(carrier->PeekState());
    ASSERT_NE(carried, nullptr);
    EXPECT_FLOAT_EQ(carried->GetScale().x, c.scale);
    // The offset stays 150 at each percentage tested: the scale is multiplied in, the position is
    // not.
    EXPECT_EQ(carried->GetOffset().x, 150);
    // A page without one gets the filter's.
    GCountedPtr bare = filter.Process(GCountedPtr(new GPageStart(State(256), nullptr)));
    auto* bareState =
        static_cast<GCommand*>(
            static_cast<GCommandComposite*>(bare.Get())->List().Children().Data()[0].Get())
            ->PeekState();
    EXPECT_FLOAT_EQ(kvfilters::TransformOf(bareState)->GetScale().y, c.scale);
  }
  GScalePageFilter filter;
  float scale[2] = {1, 1};
  uint32_t mode = 3;
  filter.GetScaleFactors(scale, nullptr, nullptr, 0, &mode);
  EXPECT_EQ(scale[0], 0.0f);
}

TEST(SizeFilterStoreTest, VersionOneResetsAndAnotherKeeps) {
  GFitToSizeFilter fit;
  RWbostream out;
  fit.SaveToStream(out);
  GFitToSizeFilter plain;
  RWbostream base;
  // The qualified call writes just the base part, so its length tells where the filter's own bytes
  // begin.
  plain.GPeripheral::SaveToStream(base);
  // The version is a 32-bit 1 with the low byte first. The length 4 is given because the literal
  // holds NUL bytes that would otherwise end the string early.
  EXPECT_EQ(out.Bytes().substr(base.Bytes().size(), 4), std::string("\x01\0\0\0", 4));
  RWbistream in(out.Bytes().data(), out.Bytes().size());
  GFitToSizeFilter back;
  back.RestoreFromStream(in);
  EXPECT_FALSE(in.fail());
  EXPECT_TRUE(back.GetTargetMedium().IsEqualTo(&fit.GetTargetMedium()));
  EXPECT_TRUE(fit.IsKindOf(1103) && GScalePageFilter().IsKindOf(1104));
}

}  // namespace
