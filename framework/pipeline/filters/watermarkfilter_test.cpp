// The watermark filter: the shading rules, the reading of the watermark,
// its place before the page ends, and the pattern's bits worked by hand
// from the threshold table.
#include "framework/pipeline/filters/watermarkfilter.h"

#include <gtest/gtest.h>

#include "framework/object/settings/attributecomposite.h"
#include "framework/object/settings/settingkeys.h"
#include "framework/pipeline/chain/state.h"
#include "framework/pipeline/commands/cmdcomposite.h"
#include "framework/pipeline/commands/command.h"
#include "framework/pipeline/graphics/shapes.h"
#include "framework/pipeline/raster/bitmap.h"
#include "platform/rw/bstream.h"
#include "testing/layoutmedia.h"
#include "testing/watermarkjobstate.h"

using namespace kvkeys;

namespace {

// Sends document and page commands through a watermark filter and checks what comes back. A
// Watermark record holds the settings, DocumentWith turns it into a document state, and the
// fixture's Start and Page pass that state and then single pages to Process. The filter keeps its
// mode and job state between commands, so a test that starts several documents on one filter calls
// ResetState before each. The pattern tests need no filter object, since MakePatternBrush is
// static, and the storage test compares the filter's bytes with those of its base part.
struct Watermark {
  int16_t pages = 0;  // 0 every page, 1 the first only
  int16_t off = 0;    // 381
  // False leaves the setting out altogether, which is not the same input as a stored 0: 0 allows
  // the watermark, a missing setting prevents it.
  bool withOff = true;
  int16_t red = 255, green = 0, blue = 0, shade = 100, style = 1, pointSize = 36;
};

GState* DocumentWith(const Watermark& w) {
  uint32_t key = 246, wmKey = kWatermarkSelection, textKey = kWatermarkText,
           faceKey = kWatermarkFace;
  auto* state = new GState(&key);
  auto* c = new GAttributeComposite(&wmKey);
  // The attribute's constructor takes the key by address, so the parameter k gives each constant a
  // variable to point at.
  auto value = [&](uint32_t k, int16_t v) { c->AddChild(new GValueAttribute(v, &k)); };
  value(kWatermarkPages, w.pages);
  if (w.withOff) value(kWatermarkSource, w.off);
  value(kWatermarkRed, w.red);
  value(kWatermarkGreen, w.green);
  value(kWatermarkBlue, w.blue);
  value(kWatermarkShade, w.shade);
  value(kWatermarkStyle, w.style);
  value(kWatermarkPointSize, w.pointSize);
  c->AddChild(new GStringAttribute("Confidential", &textKey));
  c->AddChild(new GStringAttribute("Serif", &faceKey));
  state->AddChild(c);
  return state;
}

class WatermarkTest : public ::testing::Test {
 protected:
  void Start(const Watermark& w) {
    filter.Process(
        GCountedPtr(new GDocumentStart(u"d", "j", u"p", &job, DocumentWith(w), nullptr)));
  }
  // Sends a whole page and returns only what the filter makes of the page end, the one place where
  // a watermark may be added.
  GCountedPtr Page() {
    uint32_t key = 256;
    auto* state = new GState(&key);
    state->AddChild(layoutmedia::NewA4(0));
    filter.Process(GCountedPtr(new GPageStart(state, nullptr)));
    return filter.Process(GCountedPtr(new GPageEnd()));
  }
  // Declared before the filter and so destroyed after it: the filter keeps a plain pointer to the
  // job state, which must outlive it.
  WatermarkJobState job;
  GWatermarkFilter filter;
};

TEST_F(WatermarkTest, EveryPageOrTheFirstOnlyGetsTheWatermarkBeforeItsEnd) {
  for (int16_t pages : {0, 1}) {
    filter.ResetState();
    // The job state is shared by both rounds, so the count starts again here; the font counts run
    // on, as only their balance is tested.
    job.commandsMade = 0;
    Start({pages});
    EXPECT_EQ(filter.GetMode(), pages == 0 ? 2 : 1);
    for (int page = 0; page < 3; ++page) {
      GCountedPtr out = Page();
      // With pages 1 only page 0 is marked; pages 1 and 2 must come back as the bare page end.
      bool marked = pages == 0 || page == 0;
      ASSERT_EQ(out->IsA(), marked ? kGCommandCompositeID : kGPageEndID) << pages << page;
      if (!marked) continue;
      auto* c = static_cast<GCommandComposite*>(out.Get());
      // The order matters: the watermark's polygon has to reach the device before the command that
      // ends the page.
      ASSERT_EQ(c->List().Children().Entries(), 2u);
      EXPECT_EQ(c->List().Children().Data()[0]->IsA(), kGPolygonGraphicID);
      EXPECT_EQ(c->List().Children().Data()[1]->IsA(), kGPageEndID);
    }
    EXPECT_EQ(job.commandsMade, pages == 0 ? 3 : 1);
    // No document end has been sent yet, so the fonts must already have been released by the time
    // the last page is done.
    EXPECT_EQ(job.fontsMade, job.fontsReleased);
  }
  // 36 points at 600 dpi; the text reaches the job state.
  EXPECT_EQ(job.lastHeight, -300);
  EXPECT_EQ(job.lastText, RWWString(u"Confidential"));
  // Bold comes from style 1, the default in Watermark.
  EXPECT_EQ(filter.GetDescription().weight, 700);
  EXPECT_EQ(filter.GetDescription().face, RWWString(u"Serif"));
}

TEST_F(WatermarkTest, NoWatermarkDisablesTheFilter) {
  // In turn: a page choice that is neither 0 nor 1, a source setting other than 0, no source
  // setting, and a negative page choice.
  const Watermark none[] = {{2}, {0, 1}, {0, 0, false}, {-3}};
  for (const Watermark& w : none) {
    filter.ResetState();
    Start(w);
    EXPECT_EQ(filter.GetMode(), 0);
    EXPECT_FALSE(filter.IsEnabled());
  }
  // Without a job state nothing is read.
  filter.ResetState();
  // The settings are the defaults that mark every page elsewhere, so only the null job state can
  // be what disables the filter.
  filter.Process(
      GCountedPtr(new GDocumentStart(u"d", "j", u"p", nullptr, DocumentWith({}), nullptr)));
  EXPECT_FALSE(filter.IsEnabled());
}

TEST_F(WatermarkTest, ShadesAsTheRulesSay) {
  struct Case {
    int16_t shade;
    uint8_t in[3];
    uint8_t out[3];
    bool black;
  };
  // The rows follow one rule: with one or two components above 0, those become 255 and the zero
  // ones take the level; with none or all three, all take the level. So (0, 128, 64) at 100 gives
  // (100, 255, 255), and (10, 20, 30) gives (100, 100, 100).
  const Case cases[] = {
      {255, {255, 0, 0}, {255, 232, 232}, false},   // 255 prints as 232
      {100, {0, 0, 0}, {100, 100, 100}, false},     // black is grey
      {100, {0, 128, 64}, {100, 255, 255}, false},  // two components lit
      {100, {10, 20, 30}, {100, 100, 100}, false},  // all three lit
      {100, {0, 0, 7}, {100, 100, 255}, false},
      {100, {255, 0, 0}, {100, 100, 100}, true},   // text printed as black
      {300, {255, 0, 0}, {255, 232, 232}, false},  // above 255: as 255
      {-20, {0, 255, 0}, {0, 255, 0}, false},      // below 0: as 0
  };
  for (const Case& c : cases) {
    // A fresh job state for each row keeps the text-as-black setting of one row out of the next.
    WatermarkJobState local;
    uint32_t key = kTextAsBlack;
    // ShadeColor has no parameter for this setting, so it goes into the job state that the
    // document start then hands to the filter.
    if (c.black) {
      local.Node(364)->AddChild(new GValueAttribute(1, &key));
      local.Prepare(u"x");
    }
    GWatermarkFilter f;
    f.Process(GCountedPtr(new GDocumentStart(u"d", "j", u"p", &local, DocumentWith({}), nullptr)));
    uint8_t r = c.in[0], g = c.in[1], b = c.in[2];
    f.ShadeColor(c.shade, &r, &g, &b);
    EXPECT_EQ(r, c.out[0]) << c.shade;
    EXPECT_EQ(g, c.out[1]) << c.shade;
    EXPECT_EQ(b, c.out[2]) << c.shade;
  }
  // The same rule reached through the settings: pure red at level 255 has its zero green raised to
  // 232.
  Start({0, 0, true, 255, 0, 0, 255});
  EXPECT_EQ(filter.GetColor().GetGreen(), 232);
  EXPECT_EQ(filter.GetColor().GetExtra(), 255);
}

std::vector<uint8_t> PatternBits(const GRGBColor& colour, const GPaletteTable** palette) {
  // Static because the palette pointer handed out belongs to this bitmap and is used after the
  // return. The next call fills the same bitmap, so callers must fetch palette entries again.
  static GBitmap keep;
  GWatermarkFilter::MakePatternBrush(keep, colour);
  *palette = keep.GetPalette();
  return std::vector<uint8_t>(keep.GetBits(), keep.GetBits() + keep.GetDataSize());
}

TEST(WatermarkPatternTest, BitsWorkedByHandFromTheTable) {
  const GPaletteTable* palette = nullptr;
  EXPECT_EQ(PatternBits(GRGBColor(255, 255, 255, 255), &palette), std::vector<uint8_t>(32, 0xFF));
  // The smallest component is 0, so t = 255 - 0 = 255; no byte threshold exceeds that and every
  // bit is cleared to ink. White gives t = 0 and no ink.
  EXPECT_EQ(PatternBits(GRGBColor(255, 0, 0, 255), &palette), std::vector<uint8_t>(32, 0x00));
  ASSERT_NE(palette, nullptr);
  ASSERT_EQ(palette->GetCount(), 2u);
  auto* ink = dynamic_cast<GRGBColor*>(palette->At(0));
  auto* white = dynamic_cast<GRGBColor*>(palette->At(1));
  ASSERT_TRUE(ink && white);
  EXPECT_TRUE(ink->GetRed() == 255 && ink->GetGreen() == 0 && ink->GetBlue() == 0);
  EXPECT_TRUE(white->GetRed() == 255 && white->GetGreen() == 255 && white->GetBlue() == 255);
  // Grey 200: t = 55; ink (a cleared bit) where the threshold is 55 or less.
  // Row 0 (205 255 228 171 54 4 28 82 | 203 255 226 169 52 3 25 81): ink in
  // columns 4-6 and 12-14, 11110001 11110001; row 3 (55 5 11 83 ... | 58 7
  // 14 86 ...): columns 0-2 and 9-10, 00011111 10011111.
  const std::vector<uint8_t> grey200 = {0xF1, 0xF1, 0xF9, 0xF9, 0xFF, 0xFF, 0x1F, 0x9F,
                                        0x1F, 0x1F, 0x9F, 0x9F, 0xFF, 0xFF, 0xF9, 0xF9,
                                        0xF1, 0xF1, 0xF9, 0xF9, 0xFF, 0xFF, 0x9F, 0x9F,
                                        0x1F, 0x1F, 0x9F, 0x9F, 0xFF, 0xFF, 0xF9, 0xF9};
  EXPECT_EQ(PatternBits(GRGBColor(200, 220, 240, 255), &palette), grey200);
  // Grey 128 (the smallest component): t = 127. Row 2 (97 62 70 104 136 181
  // 173 127 | 99 65 72 106 139 185 176 131): 00001110 00001111.
  const std::vector<uint8_t> grey128 = {0xF0, 0xF0, 0xE0, 0xE0, 0x0E, 0x0F, 0x0F, 0x0F,
                                        0x0F, 0x0F, 0x0E, 0x0E, 0xF0, 0xF0, 0xF0, 0xF0,
                                        0xF0, 0xF0, 0xE0, 0xE0, 0x0F, 0x0F, 0x0F, 0x0F,
                                        0x0F, 0x0F, 0x0E, 0x0E, 0xF0, 0xF0, 0xF0, 0xF0};
  EXPECT_EQ(PatternBits(GRGBColor(128, 128, 255, 255), &palette), grey128);
  ink = dynamic_cast<GRGBColor*>(palette->At(0));
  // The ink is pure blue, not (128, 128, 255): the paler look comes from the white bits mixed in
  // by the pattern.
  EXPECT_TRUE(ink->GetRed() == 0 && ink->GetGreen() == 0 && ink->GetBlue() == 255);
}

TEST(WatermarkStoreTest, StoresTheVersionOnly) {
  GWatermarkFilter filter;
  GWatermarkFilter plain;
  EXPECT_EQ(filter.BinaryStoreSize(), plain.GPeripheral::BinaryStoreSize() + 4);
  RWbostream out, base;
  filter.SaveToStream(out);
  plain.GPeripheral::SaveToStream(base);
  ASSERT_EQ(out.Bytes().size(), base.Bytes().size() + 4);
  // The length 4 is needed because the text holds zero bytes, at which a plain C string would end.
  EXPECT_EQ(out.Bytes().substr(base.Bytes().size()), std::string("\x01\0\0\0", 4));
  EXPECT_TRUE(filter.IsKindOf(1102) && filter.IsKindOf(751) && !filter.IsKindOf(1101));
}

}  // namespace
