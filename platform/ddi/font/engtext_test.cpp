// The engine's own text on bitmap surfaces: glyph masks through the brush,
// clipped, with the opaque and extra rectangles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ddi/font/engfont.h"
#include "platform/ddi/gdi/engobj.h"
#include "platform/ddi/gdi/testbitmap.h"

namespace {

constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr ULONG kWhite = 0xFFFFFF;

struct Fixture {
  FONTOBJ* font = kvddi::RealizeFontFile(kDejaVuSans, 60);
  STROBJ* string = nullptr;
  explicit Fixture(const std::u16string& text, POINTL origin = {10, 70}) {
    if (font) string = kvddi::CreateString(font, text, origin, FALSE, 1);
  }
  ~Fixture() {
    kvddi::DeleteString(string);
    kvddi::DeleteFont(font);
  }
};

// Ink pixels (not white) of the bitmap inside the rectangle.
int Ink(const kvgdi::TestBitmap& b, RECTL r = {0, 0, 200, 100}) {
  int n = 0;
  for (LONG y = r.top; y < r.bottom; ++y)
    for (LONG x = r.left; x < r.right; ++x) n += b.At(x, y) != kWhite;
  return n;
}

// The set bits of the string's glyph bitmaps, placed at their positions,
// counted inside the rectangle.
int GlyphBits(Fixture& f, RECTL r) {
  int n = 0;
  STROBJ_vEnumStart(f.string);
  for (bool more = true; more;) {
    ULONG count = 0;
    GLYPHPOS* batch = nullptr;
    more = STROBJ_bEnum(f.string, &count, &batch) != 0;
    for (ULONG i = 0; i < count; ++i) {
      HGLYPH g = batch[i].hg;
      GLYPHBITS* bits = nullptr;
      if (!FONTOBJ_cGetGlyphs(f.font, FO_GLYPHBITS, 1, &g, reinterpret_cast<PVOID*>(&bits)))
        continue;
      const LONG w = bits->sizlBitmap.cx, rowBytes = (w + 7) / 8;
      for (LONG y = 0; y < bits->sizlBitmap.cy; ++y)
        for (LONG x = 0; x < w; ++x) {
          const LONG px = batch[i].ptl.x + bits->ptlOrigin.x + x;
          const LONG py = batch[i].ptl.y + bits->ptlOrigin.y + y;
          const bool set = (bits->aj[y * rowBytes + x / 8] >> (7 - x % 8)) & 1;
          n += set && px >= r.left && px < r.right && py >= r.top && py < r.bottom;
        }
    }
  }
  return n;
}

TEST(EngineText, GlyphsInkTheirBitsWithinTheClip) {
  struct Case {
    const char* name;
    std::vector<RECTL> clip;  // none: the whole surface
    RECTL counted;
  };
  const Case cases[] = {
      {"unclipped", {}, {0, 0, 200, 100}},
      {"left half", {{0, 0, 60, 100}}, {0, 0, 60, 100}},
      {"top rows", {{0, 0, 200, 50}}, {0, 0, 200, 50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f(u"HOx");
    ASSERT_TRUE(f.font && f.string);
    kvgdi::TestBitmap b(200, 100, BMF_24BPP);
    b.Fill(kWhite);
    CLIPOBJ* clip = c.clip.empty() ? nullptr : kvgdi::MakeClip(c.clip);
    kvgdi::Brush ink(0x102030);
    POINTL origin{0, 0};
    ASSERT_TRUE(
        EngTextOut(b.so, f.string, f.font, clip, nullptr, nullptr, &ink, nullptr, &origin, 0x0D0D));
    if (clip) EngDeleteClip(clip);
    const int expected = GlyphBits(f, c.counted);
    EXPECT_GT(expected, 100);
    EXPECT_EQ(Ink(b, c.counted), expected);
    EXPECT_EQ(Ink(b), expected) << "ink outside the clip";
    if (c.name == std::string("unclipped")) {
      EXPECT_EQ(b.At(19, 60), 0x102030u);  // the H's stem
    }
  }
}

TEST(EngineText, OpaqueAndExtraRectanglesAndTheMix) {
  Fixture f(u"H");
  ASSERT_TRUE(f.font && f.string);
  kvgdi::TestBitmap b(200, 100, BMF_24BPP);
  b.Fill(kWhite);
  kvgdi::Brush ink(0x000000), paper(0xFFFF00);
  RECTL opaque{80, 10, 5, 90};  // sides in the wrong order
  RECTL extra[] = {{100, 80, 150, 82}, {100, 85, 150, 87}, {0, 0, 0, 0}};
  POINTL origin{0, 0};
  ASSERT_TRUE(
      EngTextOut(b.so, f.string, f.font, nullptr, extra, &opaque, &ink, &paper, &origin, 0x0D0D));
  EXPECT_EQ(b.At(6, 12), 0xFFFF00u);   // opaque, no glyph
  EXPECT_EQ(b.At(19, 60), 0x000000u);  // glyph over the opaque rectangle
  EXPECT_EQ(b.At(120, 81), 0x000000u);
  EXPECT_EQ(b.At(120, 86), 0x000000u);
  EXPECT_EQ(b.At(120, 83), kWhite);  // between the extra rectangles
  // XOR twice gives the surface back.
  kvgdi::TestBitmap x(200, 100, BMF_24BPP);
  x.Fill(kWhite);
  kvgdi::Brush white(0xFFFFFF);
  for (int i = 0; i < 2; ++i)
    ASSERT_TRUE(EngTextOut(x.so, f.string, f.font, nullptr, nullptr, nullptr, &white, nullptr,
                           &origin, 0x0707));
  EXPECT_EQ(Ink(x), 0);
}

}  // namespace
