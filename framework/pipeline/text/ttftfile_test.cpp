// The TrueType reader and handle: against FreeType on installed fonts, and
// the edge cases on small fonts built for them.
#include "framework/pipeline/text/ttftfile.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include <gtest/gtest.h>

#include <functional>

#include "framework/object/os/unicode.h"
#include "framework/pipeline/text/fontcache.h"
#include "framework/pipeline/text/tabledata.h"
#include "framework/pipeline/text/ttflpool.h"
#include "platform/rw/bstream.h"
#include "platform/rw/rwfile.h"
#include "platform/rw/vstream.h"
#include "testing/sfntbuilder.h"
#include "testing/ttfsource.h"

using namespace ttftest;

namespace {

// Supplies the process-wide services the readers under test depend on, anew for each test: SetUp
// installs the test OS factory and registers the test reader type, and TearDown removes the code
// page converter and then the factory. A test that needs different factory behaviour sets it on
// the factory that Install returns.
class TrueTypeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FontTestFactory::Install();
    RegisterTestReader();
  }
  void TearDown() override {
    DestroyCodePageConverter();
    DestroyOSFactory();
  }
};

// A handle on a fresh reader of its own (no pool).
struct Opened {
  // The identity 7 is checked again after the stream round trip. The members are destroyed in
  // reverse order, so the handle goes first, while the font bytes it was used with still exist.
  explicit Opened(std::string bytes) : font(std::move(bytes)) {
    reader = new TestTTFontReader(7);
    handle = std::make_unique<GTTFontFile>(nullptr, reader);
  }
  // The handle takes the font as an untyped pointer. This one points into the Opened object, so a
  // GGlyphRequest holding it must not outlive that object.
  void* Font() { return &font; }
  TTFontBytes font;
  TestTTFontReader* reader;  // owned through the handle's use
  std::unique_ptr<GTTFontFile> handle;
};

// --- FreeType as the independent reference

struct InstalledFont {
  const char* path;
};
// Each path has to exist on the machine running the tests: the header test asserts that the file
// opened, so an absent font is a failure and not a skip.
const InstalledFont kInstalled[] = {
    {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"},
    {"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"},
    {"/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"},
    {"/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf"},
};

// Owns one FreeType library and one face in it. The face is released before its library, and a
// failed open leaves it null, so a test checks Get() or selects a charmap before relying on it.
class FreeTypeFace {
 public:
  explicit FreeTypeFace(const char* path) {
    FT_Init_FreeType(&fLibrary);
    if (FT_New_Face(fLibrary, path, 0, &fFace) != 0) fFace = nullptr;
  }
  ~FreeTypeFace() {
    if (fFace) FT_Done_Face(fFace);
    FT_Done_FreeType(fLibrary);
  }
  FT_Face operator->() const { return fFace; }
  FT_Face Get() const { return fFace; }
  // FreeType picks a charmap of its own when a face is opened. Choosing platform 3, encoding 1
  // explicitly fixes which subtable the reference answers come from. Returns false when the font
  // has no such subtable; the face must be open.
  bool SelectWindowsUnicode() {
    for (int i = 0; i < fFace->num_charmaps; ++i) {
      FT_CharMap map = fFace->charmaps[i];
      if (map->platform_id == 3 && map->encoding_id == 1) return FT_Set_Charmap(fFace, map) == 0;
    }
    return false;
  }

 private:
  FT_Library fLibrary = nullptr;
  FT_Face fFace = nullptr;
};

// Adds a font path to the fixture, so each TEST_P below runs once for every entry of kInstalled,
// with the same set-up and tear-down as the other tests.
class InstalledFonts : public TrueTypeTest, public ::testing::WithParamInterface<InstalledFont> {};

// Compares values the handle parses out of the tables with the ones FreeType parses from the same
// file. Preloading first means the later calls run on a reader whose caches are already filled.
TEST_P(InstalledFonts, HeaderValuesAndMetricsAgreeWithFreeType) {
  Opened f(TTFontBytes::FromFile(GetParam().path).Bytes());
  ASSERT_TRUE(f.font.IsOpen()) << GetParam().path;
  FreeTypeFace ft(GetParam().path);
  ASSERT_NE(nullptr, ft.Get());
  EXPECT_EQ(1, f.handle->HasRequiredTables(f.Font()));
  EXPECT_EQ(1, f.handle->PreloadTables(f.Font(), kCodeUnicode));

  uint16_t glyphs = 0;
  ASSERT_EQ(1, f.handle->GetGlyphCount(f.Font(), &glyphs));
  EXPECT_EQ(ft->num_glyphs, glyphs);
  int16_t box[4];
  // Success is 8 here, the size in bytes of the four int16_t edges, and not 1 as for the other
  // metric calls.
  ASSERT_EQ(8, f.handle->GetFontBoundingBox(f.Font(), box));
  EXPECT_EQ(ft->bbox.xMin, box[0]);
  EXPECT_EQ(ft->bbox.yMin, box[1]);
  EXPECT_EQ(ft->bbox.xMax, box[2]);
  EXPECT_EQ(ft->bbox.yMax, box[3]);
  // FreeType returns null for a table the face lacks, and the structures belong to the face, so
  // they are valid only while ft lives.
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ft.Get(), FT_SFNT_OS2));
  auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(ft.Get(), FT_SFNT_HHEA));
  ASSERT_TRUE(os2 && hhea);
  int16_t descender = 0;
  ASSERT_EQ(1, f.handle->GetTypoDescender(f.Font(), &descender));
  EXPECT_EQ(os2->sTypoDescender, descender);

  // Every advance, including those past numberOfHMetrics where a font has
  // them (Mono repeats the last long metric for most glyphs).
  EXPECT_GE(glyphs, hhea->number_Of_HMetrics);
  // Sampling is coarse among the long metrics and turns to every glyph once g reaches the count.
  // With 10 long metrics the loop visits 0, 7, 14, 15, 16 and so on.
  for (uint32_t g = 0; g < glyphs; g += (g < hhea->number_Of_HMetrics ? 7 : 1)) {
    FT_Fixed advance = 0;
    // Without scaling FreeType reports the advance in font units, which makes it directly
    // comparable with the raw value from hmtx.
    ASSERT_EQ(0, FT_Get_Advance(ft.Get(), g, FT_LOAD_NO_SCALE, &advance));
    int16_t a = 0, b = 0;
    ASSERT_EQ(1, f.handle->GetHorizontalMetrics(f.Font(), static_cast<uint16_t>(g), &a, &b));
    ASSERT_EQ(advance, a) << "glyph " << g;
  }
}

// FreeType answers 0 for a code the font does not map, and the handle does the same, so one
// equality check covers both mapped and missing codes.
TEST_P(InstalledFonts, UnicodeMappingAgreesWithFreeType) {
  Opened f(TTFontBytes::FromFile(GetParam().path).Bytes());
  FreeTypeFace ft(GetParam().path);
  ASSERT_TRUE(ft.SelectWindowsUnicode());
  std::vector<uint16_t> codes;
  for (uint32_t c = 0x20; c < 0x250; ++c) codes.push_back(static_cast<uint16_t>(c));
  // These go beyond the contiguous Latin range: other scripts, symbols, private-use codes, and the
  // limits 0 and 0xFFFF. The last one is the end code of the closing segment that a format 4
  // subtable must have.
  for (uint32_t c : {0x391u, 0x3A9u, 0x410u, 0x44Fu, 0x5D0u, 0x20ACu, 0x2122u, 0x2202u, 0x25CFu,
                     0x4E00u, 0xE000u, 0xF001u, 0xFB01u, 0xFFFDu, 0xFFFFu, 0u, 0x1Fu})
    codes.push_back(static_cast<uint16_t>(c));
  int mapped = 0, unmapped = 0;
  for (uint16_t c : codes) {
    const FT_UInt expected = FT_Get_Char_Index(ft.Get(), c);
    ASSERT_EQ(expected, f.handle->GetGlyphIndex(f.Font(), 0, c, kCodeUnicode)) << "code " << c;
    (expected ? mapped : unmapped)++;
  }
  // Guards against an empty success: if both sides answered 0 for everything, or no code were
  // unmapped, the comparisons above would prove little.
  EXPECT_GT(mapped, 100);
  EXPECT_GT(unmapped, 2);
}

// Checks raw glyph data against FreeType's decoded outline. Simple glyphs can be compared by their
// header alone; composites are only counted, because FreeType hands back the outline assembled
// from the components and not the composite record.
TEST_P(InstalledFonts, GlyphDataAgreesWithFreeTypeOutlines) {
  Opened f(TTFontBytes::FromFile(GetParam().path).Bytes());
  FreeTypeFace ft(GetParam().path);
  uint16_t glyphs = 0;
  ASSERT_EQ(1, f.handle->GetGlyphCount(f.Font(), &glyphs));
  int composites = 0, simple = 0;
  for (uint32_t g = 0; g < glyphs; g += 3) {
    // Each load overwrites the face's single glyph slot, so this must come before the outline
    // checks of the same glyph. The unscaled load keeps the coordinates in font units, like the
    // stored box.
    const bool ftLoads = FT_Load_Glyph(ft.Get(), g, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) == 0;
    GGlyphRequest request;
    request.font = f.Font();
    request.glyph = static_cast<uint16_t>(g);
    if (ftLoads) {
      ASSERT_EQ(1, f.handle->LoadGlyph(request)) << "glyph " << g;
    }
    std::unique_ptr<GTableData> data;
    const uint32_t length = f.handle->GetGlyphData(f.Font(), 0, static_cast<uint16_t>(g), &data);
    ASSERT_TRUE(data);
    ASSERT_EQ(length, data->GetLength());
    // A glyph without an outline, such as a space, is a success: the block exists but has length
    // 0. There is no header to read, hence the early continue.
    if (length == 0) {
      EXPECT_EQ(0, ft->glyph->outline.n_points) << "glyph " << g;
      continue;
    }
    const uint8_t* p = data->GetData();
    // The glyph header is big-endian and starts with a signed contour count; a negative count
    // marks a composite glyph.
    const int16_t contours = static_cast<int16_t>(p[0] << 8 | p[1]);
    if (contours < 0) {
      ++composites;
      continue;
    }
    ++simple;
    ASSERT_EQ(ft->glyph->outline.n_contours, contours) << "glyph " << g;
    // The stored box was computed by the font's tools, which round some
    // curve extrema differently from the outline's control box: a unit or
    // two apart, never the box of another glyph.
    FT_BBox cbox;
    FT_Outline_Get_CBox(&ft->glyph->outline, &cbox);
    const FT_Pos outline[4] = {cbox.xMin, cbox.yMin, cbox.xMax, cbox.yMax};
    // The stored box follows the contour count as four big-endian int16 values: edge 0 is in bytes
    // 2 and 3, edge 3 in bytes 8 and 9.
    for (int i = 0; i < 4; ++i)
      EXPECT_NEAR(outline[i], static_cast<int16_t>(p[2 + 2 * i] << 8 | p[3 + 2 * i]), 2)
          << "glyph " << g << " edge " << i;
  }
  // The loop could run without checking any contour count or box if it met only empty or composite
  // glyphs; these minimums rule that out.
  EXPECT_GT(simple, 50);
  EXPECT_GT(composites + simple, 100);
}

INSTANTIATE_TEST_SUITE_P(Fonts, InstalledFonts, ::testing::ValuesIn(kInstalled));

// --- Edge cases on built fonts

TTFontBytes Tiny(const std::function<void(TinyFont&)>& change = nullptr) {
  // The tests below count on this font's default layout: six glyphs, of which 3 is empty, 4 is a
  // composite of 1 and 2, and 5 is a composite with a component that cannot be found. The change
  // runs before Build, so entries it puts in extra take the place of the default tables. The null
  // check matters because calling an empty std::function throws.
  TinyFont t;
  if (change) change(t);
  return TTFontBytes(t.Build());
}

// Glyphs past the long metrics share the last advance but keep bearings of their own: glyphs 4 and
// 5 both report 700, with bearings 42 and 43. Glyph 200 could borrow that advance too, yet its
// bearing would lie outside hmtx, so the whole call fails.
TEST_F(TrueTypeTest, MetricsEdgeCases) {
  struct Case {
    const char* name;
    bool noVertical;
    uint16_t glyph;
    bool vertical;
    int32_t result;
    int16_t advance, bearing;
  };
  const Case cases[] = {
      {"long metric", false, 1, false, 1, 600, 20},
      {"past numberOfHMetrics: last advance, trailing bearing", false, 4, false, 1, 700, 42},
      {"last trailing bearing", false, 5, false, 1, 700, 43},
      {"vertical long metric", false, 1, true, 1, 900, 90},
      {"vertical past the count", false, 3, true, 1, 900, 82},
      {"no vhea: vertical fails", true, 1, true, 0, 0, 0},
      {"no vhea: horizontal works", true, 2, false, 1, 700, 30},
      {"bearing past the end of hmtx", false, 200, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // A new reader for each case, so that header values and tables cached for one font cannot
    // answer for the next.
    Opened f(Tiny([&](TinyFont& t) { t.noVertical = c.noVertical; }).Bytes());
    int16_t a = 0, b = 0;
    const int32_t r = c.vertical ? f.handle->GetVerticalMetrics(f.Font(), c.glyph, &a, &b)
                                 : f.handle->GetHorizontalMetrics(f.Font(), c.glyph, &a, &b);
    EXPECT_EQ(c.result, r) << c.name;
    if (r) {
      EXPECT_EQ(c.advance, a) << c.name;
      EXPECT_EQ(c.bearing, b) << c.name;
    }
  }
}

TEST_F(TrueTypeTest, ZeroMetricCountFailsWithoutReadingBeforeTheTable) {
  // numberOfHMetrics 0 would place the advance at offset -4.
  Opened f(Tiny([](TinyFont& t) {
             t.extra["hhea"] = MetricsHeader(0);
             t.extra["vhea"] = MetricsHeader(0);
           }).Bytes());
  // Values other than zero, so that the checks at the end can show that a failed call leaves both
  // outputs untouched.
  int16_t a = 5, b = 6;
  EXPECT_EQ(0, f.handle->GetHorizontalMetrics(f.Font(), 0, &a, &b));
  EXPECT_EQ(0, f.handle->GetHorizontalMetrics(f.Font(), 9, &a, &b));
  EXPECT_EQ(0, f.handle->GetVerticalMetrics(f.Font(), 0, &a, &b));
  EXPECT_EQ(5, a);
  EXPECT_EQ(6, b);
}

// Having data and being loadable are separate results. Glyph 5 returns its 22 bytes, yet does not
// load because a component is missing; glyph 3 has no bytes and does load.
TEST_F(TrueTypeTest, GlyphDataAndLoadingEdgeCases) {
  struct Case {
    const char* name;
    bool longOffsets;
    uint16_t glyph;
    uint32_t length;  // of the glyph data
    int32_t loads;
  };
  const Case cases[] = {
      {"simple glyph, short offsets", false, 1, 24, 1},
      {"simple glyph, long offsets", true, 2, 24, 1},
      {"empty glyph: empty block", false, 3, 0, 1},
      {"composite whose components load", false, 4, 22, 1},
      {"composite with a missing component", true, 5, 22, 0},
      {"glyph past loca", false, 300, 0, 0},
  };
  for (const Case& c : cases) {
    Opened f(Tiny([&](TinyFont& t) { t.longOffsets = c.longOffsets; }).Bytes());
    std::unique_ptr<GTableData> data;
    EXPECT_EQ(c.length, f.handle->GetGlyphData(f.Font(), 1, c.glyph, &data)) << c.name;
    // A length of 0 has two meanings that only the pointer tells apart: an empty glyph gives a
    // block of length 0, while a glyph past loca gives no block.
    EXPECT_EQ(c.glyph < 6, data != nullptr) << c.name;
    GGlyphRequest request;
    request.font = f.Font();
    request.glyph = c.glyph;
    EXPECT_EQ(c.loads, f.handle->LoadGlyph(request)) << c.name;
  }
}

// Offsets are in bytes whichever format the font uses. The short form of loca stores half the
// offset, so glyph 3 at byte 72 is stored as 36 there and as 72 in the long form.
TEST_F(TrueTypeTest, GlyphOffsetsFollowTheLocationFormat) {
  for (bool longOffsets : {false, true}) {
    Opened f(Tiny([&](TinyFont& t) { t.longOffsets = longOffsets; }).Bytes());
    EXPECT_EQ(0u, f.handle->GetGlyphOffset(f.Font(), 0));
    EXPECT_EQ(24u, f.handle->GetGlyphOffset(f.Font(), 1));
    EXPECT_EQ(72u, f.handle->GetGlyphOffset(f.Font(), 3));
    EXPECT_EQ(72u, f.handle->GetGlyphOffset(f.Font(), 4));  // after the empty glyph
    EXPECT_EQ(longOffsets ? 1 : 0, f.reader->GetLocationFormat());
  }
}

TEST_F(TrueTypeTest, CompositesThatNameThemselvesOrAnAncestorFail) {
  // 6 names itself; 7 names 8, which names 7; 9 ends in mid-record.
  std::string cut = CompositeGlyph({1, 2});
  // Components 1 and 2 both load by themselves, so glyph 9 can fail only because its record is
  // incomplete.
  cut.resize(cut.size() - 3);
  std::vector<std::string> glyphs = {SimpleGlyph(0, 0, 5, 5),
                                     SimpleGlyph(0, 0, 6, 6),
                                     SimpleGlyph(1, 1, 7, 7),
                                     std::string(),
                                     CompositeGlyph({1, 2}),
                                     CompositeGlyph({1}),
                                     CompositeGlyph({1, 6}),
                                     CompositeGlyph({8}, true),
                                     CompositeGlyph({2, 7}, false, true),
                                     cut};
  const auto glyfLoca = GlyfLoca(glyphs, false);
  Opened f(Tiny([&](TinyFont& t) {
             // The three tables have to change together. GlyfLoca was asked for short offsets,
             // which must match the format in the font's head table, and maxp must count all ten
             // glyphs.
             t.extra["glyf"] = glyfLoca.first;
             t.extra["loca"] = glyfLoca.second;
             t.extra["maxp"] = MaxpTable(10);
           }).Bytes());
  GGlyphRequest request;
  request.font = f.Font();
  // Glyphs 4 and 5 are the controls: ordinary composites in the same font load. Glyph 6 names the
  // loadable glyph 1 first, so its failure comes from the second component, itself.
  for (auto [glyph, loads] : {std::pair{4, 1}, {5, 1}, {6, 0}, {7, 0}, {8, 0}, {9, 0}}) {
    request.glyph = static_cast<uint16_t>(glyph);
    EXPECT_EQ(loads, f.handle->LoadGlyph(request)) << "glyph " << glyph;
  }
}

// Components nest at most 16 glyphs deep: a chain of composites down to a
// simple glyph loads with 16 levels and fails with 17.
TEST_F(TrueTypeTest, CompositesNestSixteenLevelsDeep) {
  for (uint16_t levels : {16, 17}) {
    SCOPED_TRACE(levels);
    // Glyph 0 is empty; glyphs 1 to levels - 1 each name the next one,
    // and glyph `levels` is simple.
    std::vector<std::string> glyphs = {std::string()};
    // For 17 levels this makes glyphs 1 to 16 composites and glyph 17 simple; with the empty glyph
    // 0 the font then holds 18 glyphs.
    for (uint16_t g = 1; g < levels; ++g) glyphs.push_back(CompositeGlyph({uint16_t(g + 1)}));
    glyphs.push_back(SimpleGlyph(0, 0, 5, 5));
    const auto glyfLoca = GlyfLoca(glyphs, false);
    Opened f(Tiny([&](TinyFont& t) {
               t.extra["glyf"] = glyfLoca.first;
               t.extra["loca"] = glyfLoca.second;
               t.extra["maxp"] = MaxpTable(static_cast<uint16_t>(glyphs.size()));
             }).Bytes());
    GGlyphRequest request;
    request.font = f.Font();
    request.glyph = 1;
    // The simple glyph at the bottom counts as a level: starting at glyph 1, the chain is exactly
    // `levels` glyphs long.
    EXPECT_EQ(levels == 16 ? 1 : 0, f.handle->LoadGlyph(request));
    // The chain's lower part is within the limit whatever its top.
    request.glyph = 2;
    // In the 17-level font this chain runs from glyph 2 to glyph 17, which is 16 glyphs. It also
    // shows that the failed load of glyph 1 just before leaves nothing behind that blocks its
    // components.
    EXPECT_EQ(1, f.handle->LoadGlyph(request));
  }
}

// A glyph's bytes that the source gives back short are no glyph data, and
// the glyph does not load.
TEST_F(TrueTypeTest, AGlyphReadThatComesBackShortFails) {
  // The run with 0 is the control: it takes the same uncached path with full reads, so the
  // failures with 1 come from the single missing byte.
  for (uint32_t shortBy : {0u, 1u}) {
    SCOPED_TRACE(shortBy);
    Opened f(Tiny().Bytes());
    f.reader->cachingAllowed = 0;  // every glyph is read as a range of 'glyf'
    // The shortfall is tied to this tag, so finding the glyph through the other tables still works
    // and only the read of its bytes comes back short.
    f.reader->shortTag = Tag("glyf");
    f.reader->shortBy = shortBy;
    std::unique_ptr<GTableData> data;
    EXPECT_EQ(shortBy ? 0u : 24u, f.handle->GetGlyphData(f.Font(), 1, 1, &data));
    EXPECT_EQ(shortBy == 0, data != nullptr);
    GGlyphRequest request;
    request.font = f.Font();
    request.glyph = 1;
    EXPECT_EQ(shortBy ? 0 : 1, f.handle->LoadGlyph(request));
    // The range read itself answers all or nothing.
    uint8_t bytes[24] = {};
    // Offset 24 and length 24 are exactly glyph 1 of the built font. A partial read answers 0 and
    // not 23.
    EXPECT_EQ(shortBy ? 0u : 24u,
              f.handle->ReadTableBytes(f.Font(), GTTFontReader::kGlyf, 24, 0, bytes, 24));
  }
}

// Follows what LoadGlyph passes to the platform's outline call, as recorded by the test reader.
// With a Unicode request it passes the glyph index and the code; with a symbol request the code
// stands in the glyph's place as well.
TEST_F(TrueTypeTest, LoadingAsksThePlatformWithIndexOrCodeByCodeType) {
  Opened f(Tiny().Bytes());
  GGlyphRequest request;
  request.font = f.Font();
  request.glyph = 4;
  request.code = 0x41;
  request.value = 16;
  request.codeType = kCodeUnicode;
  ASSERT_EQ(1, f.handle->LoadGlyph(request));
  // The composite's components first, then the glyph itself.
  ASSERT_EQ(3u, f.reader->outlineCalls.size());
  EXPECT_EQ(1, f.reader->outlineCalls[0].glyph);
  EXPECT_EQ(2, f.reader->outlineCalls[1].glyph);
  EXPECT_EQ(4, f.reader->outlineCalls[2].glyph);
  EXPECT_EQ(0x41, f.reader->outlineCalls[2].code);
  // The record only grows, so it is emptied before each new request to let the next checks count
  // from zero.
  f.reader->outlineCalls.clear();
  request.glyph = 1;
  request.codeType = kCodeSymbol;  // the code twice
  ASSERT_EQ(1, f.handle->LoadGlyph(request));
  ASSERT_EQ(1u, f.reader->outlineCalls.size());
  // The request names glyph 1, but the platform sees 0x41.
  EXPECT_EQ(0x41, f.reader->outlineCalls[0].glyph);
  f.reader->outlineCalls.clear();
  request.finalFlag = 1;  // not asked
  EXPECT_EQ(1, f.handle->LoadGlyph(request));
  EXPECT_TRUE(f.reader->outlineCalls.empty());
  request.finalFlag = 0;
  // Glyph 1 loaded successfully a moment ago, so the failure shows that the platform is asked
  // again and the earlier success is not reused.
  f.reader->outlinesFail = true;
  EXPECT_EQ(0, f.handle->LoadGlyph(request));
}

struct MapCase {
  const char* name;
  // A null function stands for the unchanged built font.
  std::function<void(TinyFont&)> font;
  uint16_t code;
  int32_t codeType;
  int32_t vertical;
  // The expected result, where 0 means that the code is not mapped.
  uint16_t glyph;
};

// Maps 0xF020 to glyph 3, 0xF041 to 1 and 0xF042 to 2. Format 4 adds the delta modulo 65536, which
// is why the cast may wrap: 1 - 0xF041 becomes 4032, and 0xF041 + 4032 is 65537, that is 1.
std::string SymbolCmap() {
  return CmapTable({{3, 0,
                     CmapFormat4({{0xF020, 0xF020, int16_t(3 - 0xF020), {}},
                                  {0xF041, 0xF042, int16_t(1 - 0xF041), {}}})}});
}
// The only subtable is keyed by Big5 codes, so a Unicode request has to be converted before the
// lookup. The glyphs run backwards, 0xA440 to 2 and 0xA441 to 1, so a mix-up of the two codes
// would show.
std::string Big5Cmap() {
  // U+4E00 is 0xA440 in Big5, U+4E59 is 0xA441.
  return CmapTable({{3, 4, CmapFormat2({{0xA4, 0x40, {2, 1}}})}});
}

TEST_F(TrueTypeTest, CharacterMappingEdgeCases) {
  // The returned function is stored in the case table and runs long after this call has ended, so
  // it must hold copies of first and last; a capture by reference would dangle.
  auto symbol = [](uint16_t first, uint16_t last) {
    return [=](TinyFont& t) {
      t.extra["cmap"] = SymbolCmap();
      t.extra["OS/2"] = Os2Table(first, last, -1);
    };
  };
  // The table bytes are copied into the returned function for the same reason. The tag is kept as
  // a pointer, which is enough for string literals.
  auto with = [](const char* tag, std::string bytes) {
    return [tag, bytes](TinyFont& t) { t.extra[tag] = bytes; };
  };
  // A vertical request with an unusable mort table does not fail; it keeps the glyph that cmap
  // gave. This copy and the shortened one below both expect glyph 1 and not the substitute 4.
  std::string badMort = MortTable({{1, 4}});
  badMort[45] = 0x01;  // one fixed byte of the header wrong
  std::string shortMort = MortTable({{1, 4}});
  shortMort.resize(76);
  // Starts from the default cmap, so the segments stay intact and only the array they point into
  // is incomplete. In the full table 0x2460 maps to glyph 2 through that array; with the cut,
  // 0x2461 must answer 0.
  std::string cutCmap = TinyFont().Tables()["cmap"];
  cutCmap.resize(cutCmap.size() - 6);  // the glyph array cut off
  // Vertical cases run in two steps, cmap and then substitution: 0x42 gives glyph 2, which mort
  // turns into 5, or a GSUB delta of 2 turns into 4. Without a matching substitute the cmap glyph
  // stands. For code type 1 the code itself is the glyph while it is below the glyph count of 6,
  // so 5 stays 5 and 6 is looked up and not found. In symbol fonts a code below 256 is moved into
  // the symbol area, so 0x41 finds 0xF041.
  const MapCase cases[] = {
      {"unicode", nullptr, 0x41, kCodeUnicode, 0, 1},
      {"unicode through the glyph array", nullptr, 0x2460, kCodeUnicode, 0, 2},
      {"unmapped code", nullptr, 0x43, kCodeUnicode, 0, 0},
      {"below a segment's start", nullptr, 0x2400, kCodeUnicode, 0, 0},
      {"type 1 below the glyph count is the index", nullptr, 5, 1, 0, 5},
      {"type 1 at the glyph count maps", nullptr, 6, 1, 0, 0},
      {"symbol font, code below 256", symbol(0xF020, 0xF042), 0x41, kCodeSymbol, 0, 1},
      {"symbol font, unicode type", symbol(0xF020, 0xF042), 0x42, kCodeUnicode, 0, 2},
      {"symbol font, code of 256 or more", symbol(0xF020, 0xF042), 0x141, kCodeSymbol, 0, 0},
      {"cp1252 code on a unicode font", nullptr, 0x80, 0, 0, 0},
      {"big5-only font, unicode code", with("cmap", Big5Cmap()), 0x4E00, kCodeUnicode, 0, 2},
      {"big5-only font, second code", with("cmap", Big5Cmap()), 0x4E59, kCodeUnicode, 0, 1},
      {"big5-only font, big5 code", with("cmap", Big5Cmap()), 0xA441, kCodeBig5, 0, 1},
      {"no platform-3 cmap",
       with("cmap", CmapTable({{1, 0, CmapFormat4({{0x41, 0x41, -0x40, {}}})}})), 0x41,
       kCodeUnicode, 0, 0},
      {"no OS/2", with("OS/2", ""), 0x41, kCodeUnicode, 0, 0},
      {"cut glyph array", with("cmap", cutCmap), 0x2461, kCodeUnicode, 0, 0},
      {"mort substitutes", with("mort", MortTable({{1, 4}, {2, 5}})), 0x42, kCodeUnicode, 1, 5},
      {"mort without the glyph", with("mort", MortTable({{2, 5}})), 0x41, kCodeUnicode, 1, 1},
      {"mort with one wrong byte", with("mort", badMort), 0x41, kCodeUnicode, 1, 1},
      {"mort shorter than its entries", with("mort", shortMort), 0x41, kCodeUnicode, 1, 1},
      {"mort before GSUB",
       [](TinyFont& t) {
         // GSUB alone would turn glyph 1 into 3, so the expected 4 shows that mort answered and
         // that GSUB was not consulted in its place.
         t.extra["mort"] = MortTable({{1, 4}});
         t.extra["GSUB"] = GsubDelta("vert", {1}, 2);
       },
       0x41, kCodeUnicode, 1, 4},
      {"GSUB vert format 1", with("GSUB", GsubDelta("vert", {1, 2}, 2)), 0x42, kCodeUnicode, 1, 4},
      {"GSUB vert format 2", with("GSUB", GsubPairs("vert", {{1, 5}, {2, 3}})), 0x42, kCodeUnicode,
       1, 3},
      {"GSUB vert, glyph not covered", with("GSUB", GsubDelta("vert", {2}, 2)), 0x41, kCodeUnicode,
       1, 1},
      {"GSUB without vert", with("GSUB", GsubDelta("vrt2", {1}, 2)), 0x41, kCodeUnicode, 1, 1},
      {"GSUB cut short", with("GSUB", GsubDelta("vert", {1}, 2).substr(0, 30)), 0x41, kCodeUnicode,
       1, 1},
      {"vertical flag without either table", nullptr, 0x41, kCodeUnicode, 1, 1},
  };
  for (const MapCase& c : cases) {
    Opened f(Tiny(c.font).Bytes());
    EXPECT_EQ(c.glyph, f.handle->GetGlyphIndex(f.Font(), c.vertical, c.code, c.codeType)) << c.name;
  }
}

TEST_F(TrueTypeTest, UnicodeEncodingWithSymbolAreaFirstCharOrsTheCode) {
  // A Unicode cmap whose OS/2 first character sits in the symbol area.
  const std::string cmap =
      CmapTable({{3, 1, CmapFormat4({{0xF041, 0xF041, int16_t(2 - 0xF041), {}}})}});
  Opened f(Tiny([&](TinyFont& t) {
             t.extra["cmap"] = cmap;
             // The first character 0xF020 is what marks the symbol area. It makes the Shift-JIS
             // request for 0x41 look up 0xF041 and find glyph 2, while a Unicode request uses 0x41
             // as it stands and finds nothing.
             t.extra["OS/2"] = Os2Table(0xF020, 0xF0FF, -1);
           }).Bytes());
  EXPECT_EQ(2, f.handle->GetGlyphIndex(f.Font(), 0, 0x41, kCodeShiftJis));
  EXPECT_EQ(0, f.handle->GetGlyphIndex(f.Font(), 0, 0x41, kCodeUnicode));
}

TEST_F(TrueTypeTest, SubtableChoiceFollowsTheCodeTypesPreferences) {
  // Unicode first, then Shift-JIS: a Shift-JIS request takes the later one.
  const std::string cmap = CmapTable({{3, 1, CmapFormat4({{0x41, 0x41, int16_t(1 - 0x41), {}}})},
                                      {3, 2, CmapFormat4({{0x41, 0x41, int16_t(2 - 0x41), {}}})}});
  // Both subtables map 0x41, to different glyphs, so the glyph tells which one answered. The Big5
  // request finds no Big5 subtable and falls back to the Unicode one.
  Opened f(Tiny([&](TinyFont& t) { t.extra["cmap"] = cmap; }).Bytes());
  EXPECT_EQ(1, f.handle->GetGlyphIndex(f.Font(), 0, 0x41, kCodeUnicode));
  EXPECT_EQ(2, f.handle->GetGlyphIndex(f.Font(), 0, 0x41, kCodeShiftJis));
  EXPECT_EQ(1, f.handle->GetGlyphIndex(f.Font(), 0, 0x41, kCodeBig5));
}

// A table smaller than kWholeTableLimit is read whole once and then serves all three calls from
// the cache. From the limit upwards each call is a range read of its own and nothing is kept.
TEST_F(TrueTypeTest, LargeTablesAreReadPiecewiseAndNeverCached) {
  for (uint32_t size : {249999u, 250000u}) {
    Opened f(Tiny([&](TinyFont& t) {
               std::string big(size, '\0');
               // A marker in the very last byte: the rest is zero, so a read at a wrong offset
               // would not return 0x5A.
               big[size - 1] = 0x5A;
               t.extra["kern"] = big;
             }).Bytes());
    uint8_t byte = 0;
    for (int i = 0; i < 3; ++i)
      ASSERT_EQ(1u,
                f.handle->ReadTableBytes(f.Font(), GTTFontReader::kKern, size - 1, 1, &byte, 1));
    EXPECT_EQ(0x5A, byte);
    const bool cached = size < GTTFontReader::kWholeTableLimit;
    EXPECT_EQ(cached ? 1u : 0u, f.reader->wholeReads) << size;
    EXPECT_EQ(cached ? 0u : 3u, f.reader->rangeReads) << size;
    // The cache object exists only once something has been stored, so a null cache is acceptable
    // for the large table, and the next check tests the pointer before using it.
    ASSERT_TRUE(f.reader->GetTableCache() || !cached);
    EXPECT_EQ(cached, f.reader->GetTableCache() &&
                          f.reader->GetTableCache()->Get(GTTFontReader::kKern) != nullptr);
  }
}

TEST_F(TrueTypeTest, TableReadsCacheAbsenceAndRefuseShortOrOutsideReads) {
  Opened f(Tiny().Bytes());
  uint8_t bytes[8] = {};
  // A table the font lacks: 0, and its absence is remembered.
  EXPECT_EQ(0u, f.handle->ReadTableBytes(f.Font(), GTTFontReader::kPCLT, 0, 1, bytes, 4));
  // Remembering the absence already changed the generation in the first call. If it stays the same
  // over the second, nothing new was recorded.
  const uint32_t generation = f.reader->GetGeneration();
  EXPECT_EQ(0u, f.handle->ReadTableBytes(f.Font(), GTTFontReader::kPCLT, 0, 1, bytes, 4));
  EXPECT_EQ(generation, f.reader->GetGeneration());
  EXPECT_EQ(0u, f.reader->wholeReads + f.reader->rangeReads);
  // A range past a table's end.
  EXPECT_EQ(0u, f.handle->ReadTableBytes(f.Font(), GTTFontReader::kMaxp, 4, 1, bytes, 4));
  // Offset 0xFFFFFFFE plus length 4 wraps to 2 in 32 bits, so a bounds check on the plain sum
  // would accept this range.
  EXPECT_EQ(0u, f.handle->ReadTableBytes(f.Font(), GTTFontReader::kMaxp, 0xFFFFFFFE, 1, bytes, 4));
  EXPECT_EQ(0u, f.handle->ReadTableBytes(f.Font(), 25, 0, 1, bytes, 4));
  // Whole tables come as copies; a cached table serves the second request.
  std::unique_ptr<GTableData> head;
  EXPECT_EQ(54u, f.handle->GetTable(f.Font(), GTTFontReader::kHead, 1, &head));
  const uint32_t reads = f.reader->wholeReads;
  std::unique_ptr<GTableData> again;
  EXPECT_EQ(54u, f.handle->GetTable(f.Font(), GTTFontReader::kHead, 1, &again));
  EXPECT_EQ(reads, f.reader->wholeReads);
  // Each caller gets a block of its own and may change or free it without touching the cached
  // table or another caller's copy.
  EXPECT_NE(head->GetData(), again->GetData());
  EXPECT_EQ(54u, f.handle->GetTableLength(f.Font(), GTTFontReader::kHead));
  std::unique_ptr<GTableData> none;
  EXPECT_EQ(0u, f.handle->GetTable(f.Font(), GTTFontReader::kPCLT, 1, &none));
  EXPECT_FALSE(none);
}

// LoadTable leaves the table in the reader's cache as well as handing out a copy. Later whole and
// partial requests for it are then answered without going to the source, which the unchanged read
// count shows.
TEST_F(TrueTypeTest, LoadingATableKeepsItForTheNextReadersOfIt) {
  Opened f(Tiny().Bytes());
  std::unique_ptr<GTableData> head;
  ASSERT_EQ(54u, f.handle->LoadTable(f.Font(), GTTFontReader::kHead, &head));
  ASSERT_TRUE(f.reader->GetTableCache());
  EXPECT_NE(nullptr, f.reader->GetTableCache()->Get(GTTFontReader::kHead));
  const uint32_t reads = f.reader->wholeReads + f.reader->rangeReads;
  std::unique_ptr<GTableData> again;
  EXPECT_EQ(54u, f.handle->GetTable(f.Font(), GTTFontReader::kHead, 0, &again));
  uint8_t version[4] = {};
  EXPECT_EQ(4u, f.handle->ReadTableBytes(f.Font(), GTTFontReader::kHead, 0, 0, version, 4));
  EXPECT_EQ(reads, f.reader->wholeReads + f.reader->rangeReads);
  // A table the font lacks loads as nothing, and its absence is remembered.
  std::unique_ptr<GTableData> none;
  EXPECT_EQ(0u, f.handle->LoadTable(f.Font(), GTTFontReader::kPCLT, &none));
  EXPECT_FALSE(none);
  // An entry in the cache does not mean that the font has the table: a known absence is stored as
  // an entry too, so a non-null Get only says that the question is settled.
  EXPECT_NE(nullptr, f.reader->GetTableCache()->Get(GTTFontReader::kPCLT));
}

// Calls still succeed when caching is forbidden, and the caller still gets its table. The cache
// object is not even created.
TEST_F(TrueTypeTest, NothingIsCachedWhenTheSourceForbidsIt) {
  Opened f(Tiny().Bytes());
  f.reader->cachingAllowed = 0;
  uint16_t count = 0;
  ASSERT_EQ(1, f.handle->GetGlyphCount(f.Font(), &count));
  std::unique_ptr<GTableData> cmap;
  EXPECT_GT(f.handle->GetTable(f.Font(), GTTFontReader::kCmap, 1, &cmap), 0u);
  EXPECT_EQ(nullptr, f.reader->GetTableCache());
}

TEST_F(TrueTypeTest, DamagedFilesGiveTheFailureNotABadRead) {
  TinyFont t;
  auto tables = t.Tables();
  struct Case {
    const char* name;
    // Per tag, the offset and length that the font's directory claims. The table bytes stay as
    // they are, so only the directory is false.
    std::map<std::string, std::pair<uint32_t, uint32_t>> overrides;
  };
  const uint32_t past = 1u << 30;
  const Case cases[] = {
      {"loca past the end", {{"loca", {past, 14}}}},
      {"glyf past the end", {{"glyf", {past, 100}}}},
      {"head reaching past the end", {{"head", {12, past}}}},
      {"cmap and glyf overlapping", {{"cmap", {12, 400}}}},
      {"huge maxp", {{"maxp", {0, 0xFFFFFFFF}}}},
  };
  for (const Case& c : cases) {
    Opened f(BuildSfnt(tables, c.overrides));
    // Most results are ignored from here on, since a damaged font may succeed or fail in part.
    // What counts is that each call returns, and that a block handed out has the length reported
    // for it.
    f.handle->PreloadTables(f.Font(), kCodeShiftJis);
    // Runs two past the six glyphs of the font, so glyph numbers out of range meet the damaged
    // tables too.
    for (uint32_t g = 0; g < 8; ++g) {
      std::unique_ptr<GTableData> data;
      const uint32_t n = f.handle->GetGlyphData(f.Font(), 1, static_cast<uint16_t>(g), &data);
      EXPECT_TRUE(!data || data->GetLength() == n) << c.name;
      GGlyphRequest request;
      request.font = f.Font();
      request.glyph = static_cast<uint16_t>(g);
      f.handle->LoadGlyph(request);
      int16_t a, b;
      f.handle->GetHorizontalMetrics(f.Font(), static_cast<uint16_t>(g), &a, &b);
    }
    f.handle->GetGlyphIndex(f.Font(), 1, 0x41, kCodeUnicode);
  }
  // A loca entry beyond glyf names no data.
  auto [glyf, loca] = GlyfLoca({SimpleGlyph(0, 0, 1, 1), SimpleGlyph(0, 0, 2, 2)}, true);
  // With long offsets the three entries are 0, 24 and 48, four bytes each. Byte 11 is the lowest
  // byte of the last, so the end of glyph 1 becomes 127 in a glyf table of 48 bytes.
  loca[11] = 0x7F;  // glyph 1 ends far past glyf
  tables["loca"] = loca;
  tables["glyf"] = glyf;
  // The replacement loca has four-byte entries, so head must be replaced with it to announce the
  // long format.
  tables["head"] = HeadTable(1, 0, 0, 1, 1);
  Opened f(BuildSfnt(tables));
  std::unique_ptr<GTableData> data;
  EXPECT_EQ(0u, f.handle->GetGlyphData(f.Font(), 1, 1, &data));
  EXPECT_FALSE(data);
  // The bad entry spoils only its own glyph: glyph 0, whose two offsets are intact, still gives
  // its data.
  EXPECT_EQ(24u, f.handle->GetGlyphData(f.Font(), 1, 0, &data));
}

TEST_F(TrueTypeTest, PreloadCachesItsTablesOnceAndLoadsGlyphZero) {
  Opened f(
      Tiny([](TinyFont& t) {
        // A Shift-JIS subtable that maps only 0xA5, to glyph 2. Preloading for Shift-JIS caches
        // the glyph of that code, which is checked below.
        t.extra["cmap"] = CmapTable({{3, 2, CmapFormat4({{0xA5, 0xA5, int16_t(2 - 0xA5), {}}})}});
      }).Bytes());
  EXPECT_EQ(1, f.handle->PreloadTables(f.Font(), kCodeShiftJis));
  EXPECT_TRUE(f.reader->IsPreloaded());
  const GTTTableCache* cache = f.reader->GetTableCache();
  ASSERT_TRUE(cache);
  // The built font has no mort or GSUB table, so for those a non-null entry means that preloading
  // looked and recorded their absence.
  for (uint32_t index : {GTTFontReader::kCmap, GTTFontReader::kMaxp, GTTFontReader::kMort,
                         GTTFontReader::kHmtx, GTTFontReader::kGSUB, GTTFontReader::kPrep})
    EXPECT_TRUE(cache->Get(index)) << index;
  EXPECT_FALSE(cache->Get(GTTFontReader::kGlyf) && cache->Get(GTTFontReader::kKern));
  // Glyph 0 and the glyph of 0xA5 are cached.
  EXPECT_TRUE(f.reader->FindCachedGlyph(0));
  EXPECT_TRUE(f.reader->FindCachedGlyph(2));
  const uint32_t reads = f.reader->wholeReads;
  // Repeating the preload is harmless: it reports success and reads no table again.
  EXPECT_EQ(1, f.handle->PreloadTables(f.Font(), kCodeShiftJis));
  EXPECT_EQ(reads, f.reader->wholeReads);
}

// The generation counts additions to what the reader knows, one for each table, header value or
// glyph. A replaced entry does not count. Restoring a saved handle uses it to tell whether a
// pooled reader is recent enough.
TEST_F(TrueTypeTest, GenerationRisesWhenACacheGrowsOrAHeaderValueIsRead) {
  Opened f(Tiny().Bytes());
  EXPECT_EQ(0u, f.reader->GetGeneration());
  uint16_t count = 0;
  f.handle->GetGlyphCount(f.Font(), &count);  // maxp cached, then the value
  EXPECT_EQ(2u, f.reader->GetGeneration());
  f.handle->GetGlyphCount(f.Font(), &count);
  EXPECT_EQ(2u, f.reader->GetGeneration());
  std::unique_ptr<GTableData> data;
  // Four additions, so the generation goes from 2 to 6.
  f.handle->GetGlyphData(f.Font(), 1, 1, &data);  // head, loca, glyf, then the glyph
  EXPECT_EQ(6u, f.reader->GetGeneration());
  f.handle->CacheGlyph(1, data->Clone(), nullptr);  // a replacement
  EXPECT_EQ(6u, f.reader->GetGeneration());
  const uint8_t extra[3] = {1, 2, 3};
  // An entry can hold extra data alone. Glyph 9 has no glyph block, so FindCachedGlyph finds
  // nothing for it although FindCachedGlyphExtra does.
  f.handle->CacheGlyph(9, nullptr, std::make_unique<GTableData>(CopyBytes(extra, 3), 3));
  EXPECT_EQ(7u, f.reader->GetGeneration());
  auto got = f.handle->FindCachedGlyphExtra(9);
  ASSERT_TRUE(got);
  EXPECT_EQ(3u, got->GetLength());
  EXPECT_FALSE(f.handle->FindCachedGlyph(9));
}

// The test reader derives its answers from the arguments, such as position -40 for size 40, so
// matching values show that the handle passed both the arguments and the results on unchanged.
TEST_F(TrueTypeTest, PlatformServicesPassThrough) {
  Opened f(Tiny().Bytes());
  int16_t position = 0, size = 0;
  EXPECT_EQ(1, f.handle->GetUnderlineMetrics(f.Font(), 40, &position, &size));
  EXPECT_EQ(-40, position);
  EXPECT_EQ(7, size);
  EXPECT_EQ(1, f.handle->GetStrikeoutMetrics(f.Font(), 30, &position, &size));
  EXPECT_EQ(30, position);
  EXPECT_EQ(9, size);
  EXPECT_EQ(68u, f.handle->GetGlyphOutlineSize(f.Font(), 3, nullptr));
  std::unique_ptr<GTableData> outline;
  EXPECT_EQ(4u, f.handle->GetGlyphOutline(f.Font(), 0, 3, &outline, nullptr, 0x20, 16));
}

TEST_F(TrueTypeTest, ALockThatCannotBeTakenIsReportedAndNothingRuns) {
  auto* factory = FontTestFactory::Install();
  RegisterTestReader();
  // Must be set before the reader is constructed, because the reader's lock is obtained from the
  // factory.
  factory->failingLocks = true;
  TTFontBytes font(TinyFont().Build());
  auto* reader = new TestTTFontReader(3);  // its lock fails
  FatalCounter reports;
  GTTFontFile handle(nullptr, reader);
  // Taking a use needs the lock. Without it the handle stays without a reader, and the failure is
  // reported once.
  EXPECT_EQ(nullptr, handle.GetReader());  // no use could be taken
  EXPECT_EQ(1, reports.Count(301));
  EXPECT_EQ(0, reader->Lock());
  EXPECT_EQ(0, reader->IsLocked());
  // Only the explicit Lock call added a report; asking IsLocked did not.
  EXPECT_EQ(2, reports.Count(301));
  // The handle never took a use, so the reader still belongs to the test and has to be deleted
  // here.
  delete reader;
}

TEST_F(TrueTypeTest, ReaderStreamFormsRoundTripWithTheirCaches) {
  Opened f(Tiny().Bytes());
  // The calls up to the spare group fill the reader's caches and header values, so that the stored
  // form has something to carry and the copy can later answer without a font.
  f.handle->PreloadTables(f.Font(), kCodeUnicode);
  int16_t descender = 0, a, b;
  f.handle->GetTypoDescender(f.Font(), &descender);
  f.handle->GetHorizontalMetrics(f.Font(), 1, &a, &b);
  GTTSpareGroup spare{-5, 6, -7, 0xFFFE};
  f.reader->SetSpareGroup(1, spare);
  // The file form.
  RWFile file;
  RWWriteObject(file, f.reader);
  // Writing leaves the position at the end of the object, so the file has to be rewound before
  // reading.
  file.SeekToBegin();
  std::unique_ptr<RWCollectable> read(RWReadObject(file));
  auto* copy = dynamic_cast<TestTTFontReader*>(read.get());
  ASSERT_TRUE(copy);
  EXPECT_TRUE(copy->IsEqualTo(f.reader));
  EXPECT_EQ(f.reader->GetGeneration(), copy->GetGeneration());
  EXPECT_EQ(7u, copy->GetIdentity());
  EXPECT_EQ(spare, copy->GetSpareGroup(1));
  // The stored size covers the reader's own content; the other six bytes are the framing that
  // precedes it.
  EXPECT_EQ(f.reader->BinaryStoreSize() + 2 + 4, static_cast<RWspace>(file.Size()));
  // The restored reader answers from its caches without reading a table.
  uint16_t count = 0;
  // No font is passed, so the answer can come only from values restored with the reader.
  EXPECT_EQ(1, copy->GetGlyphCount(nullptr, &count));
  EXPECT_EQ(6, count);
  int16_t d2 = 0;
  EXPECT_EQ(1, copy->GetTypoDescender(nullptr, &d2));
  EXPECT_EQ(-217, d2);
  EXPECT_EQ(0u, copy->wholeReads + copy->rangeReads);
  // The stream form.
  std::ostringstream bytes;
  {
    // The inner scope ends the binary stream before the collected bytes are taken from the string
    // stream.
    RWbostream out(bytes);
    RWWriteObject(out, f.reader);
  }
  std::istringstream in(bytes.str());
  RWbistream s(in);
  std::unique_ptr<RWCollectable> streamed(RWReadObject(s));
  ASSERT_TRUE(streamed);
  EXPECT_TRUE(static_cast<MPersistentObject*>(streamed.get())->IsEqualTo(f.reader));
  // A changed header value is a different reader.
  f.reader->SetSpareGroup(0, spare);
  // The copy keeps the spare groups it was stored with, so a change made only to the original
  // afterwards must make the two unequal.
  EXPECT_FALSE(copy->IsEqualTo(f.reader));
}

// A saved handle comes back attached to the very reader in the pool, not to a copy of it. It is
// found only if the pooled reader's generation is not below the saved one; otherwise the handle is
// restored without a reader.
TEST_F(TrueTypeTest, HandleStreamFormFindsThePooledReaderAgain) {
  InstallTTFontFilePool(std::make_unique<GTTFontFilePool>());
  GTTFontFilePool* pool = GetTTFontFilePool();
  TTFontBytes font(TinyFont().Build());
  auto* reader = new TestTTFontReader(42);
  auto handle = pool->MakeHandle(reader);
  handle->MarkUsed(5);
  uint16_t count = 0;
  // Raises the generation above 0, so that generation - 1 in the second case is truly an older
  // value and does not wrap around.
  handle->GetGlyphCount(&font, &count);
  const uint32_t generation = reader->GetGeneration();
  GTTFontFile empty;
  struct Case {
    const char* name;
    GTTFontFile* saved;
    uint32_t poolGeneration;  // the pooled reader's when the handle is read
    GTTFontReader* found;
  };
  const Case cases[] = {
      {"pooled reader", handle.get(), generation, reader},
      {"pooled reader older than the saved one", handle.get(), generation - 1, nullptr},
      {"handle without a reader", &empty, generation, nullptr},
  };
  for (const Case& c : cases) {
    RWFile file;
    RWWriteObject(file, c.saved);
    // The framing's magic and class id, then the stored parts.
    EXPECT_EQ(c.saved->BinaryStoreSize() + 6, static_cast<RWspace>(file.Size())) << c.name;
    // Changed only after the handle was written, so the file still holds the original generation
    // and just the pooled reader appears older.
    reader->SetGeneration(c.poolGeneration);
    file.SeekToBegin();
    std::unique_ptr<RWCollectable> read(RWReadObject(file));
    auto* restored = dynamic_cast<GTTFontFile*>(read.get());
    ASSERT_TRUE(restored) << c.name;
    EXPECT_EQ(c.found, restored->GetReader()) << c.name;
    // The pool and the original handle account for two uses. A restored handle that found the
    // reader adds the third.
    EXPECT_EQ(c.found ? 3u : 2u, reader->GetUseCount()) << c.name;
    if (c.found) {
      EXPECT_TRUE(restored->IsEqualTo(handle.get())) << c.name;
    }
    reader->SetGeneration(generation);
  }
  // The restored handles have gone out of scope and given their uses back.
  EXPECT_EQ(2u, reader->GetUseCount());
  // The handle gives up its use before the pool that made it is destroyed.
  handle.reset();
  DestroyTTFontFilePool();
}

}  // namespace
