// The engine's fonts: the font mapper, metrics from the file's tables,
// transforms, glyphs and strings.
#include "platform/ddi/font/engfont.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/ddi/gdi/engobj.h"

namespace {

// Collects 16-bit units from a byte offset, counted from the start of the metrics, until the zero
// that ends the name. The offset is in bytes, hence the step of 2, and memcpy reads each unit
// without asking for alignment.
std::u16string Name(IFIMETRICS* ifi, LONG offset) {
  std::u16string out;
  const auto* base = reinterpret_cast<const uint8_t*>(ifi);
  for (LONG at = offset;; at += 2) {
    char16_t c;
    std::memcpy(&c, base + at, 2);
    if (!c) break;
    out.push_back(c);
  }
  return out;
}

// Owns one realisation for the length of a scope. It must not be copied, because every copy would
// delete the same font.
struct Font {
  FONTOBJ* font;
  explicit Font(const kvddi::LogicalFont& logical) : font(kvddi::RealizeFont(logical)) {}
  ~Font() { kvddi::DeleteFont(font); }
};

// Height 50 is the em in device pixels; escapement 0 and the 600 by 600 resolution stay at their
// defaults unless a test changes them.
kvddi::LogicalFont Logical(const char16_t* face, LONG weight = 400, BOOL italic = FALSE) {
  kvddi::LogicalFont l;
  l.face = face;
  l.height = 50;
  l.weight = weight;
  l.italic = italic;
  return l;
}

// Four cases have a file of the asked style and expect no simulation; the lower-case face also
// shows that case is ignored. The last asks for bold italic of a family realised on its plain
// file, so both simulation bits must be set.
TEST(EngineFonts, TheMapperPicksTheNearestStyleAndSimulatesTheRest) {
  struct Case {
    const char16_t* face;
    LONG weight;
    BOOL italic;
    const char* file;
    FLONG simulations;
  } cases[] = {
      {u"DejaVu Sans", 400, FALSE, "DejaVuSans.ttf", 0},
      {u"dejavu sans", 700, FALSE, "DejaVuSans-Bold.ttf", 0},
      {u"DejaVu Sans", 400, TRUE, "DejaVuSans-Oblique.ttf", 0},
      {u"Liberation Serif", 700, TRUE, "LiberationSerif-BoldItalic.ttf", 0},
      {u"DejaVu Sans Mono", 400, FALSE, "DejaVuSansMono.ttf", 0},
      {u"DejaVu Math TeX Gyre", 700, TRUE, "DejaVuMathTeXGyre.ttf", FO_SIM_BOLD | FO_SIM_ITALIC},
  };
  for (const Case& c : cases) {
    Font f(Logical(c.face, c.weight, c.italic));
    ASSERT_TRUE(f.font) << c.file;
    const std::string path = kvddi::FontFilePath(f.font);
    // Only the part after the last slash is compared, so the fonts may lie in any folder. Without
    // a slash, npos + 1 wraps to 0 and the whole path is compared.
    EXPECT_EQ(path.substr(path.rfind('/') + 1), c.file);
    // Equality, not a bit test, so a simulation that was not asked for fails as well.
    EXPECT_EQ(f.font->flFontType, FO_TYPE_TRUETYPE | c.simulations) << c.file;
  }
}

// A face no file has is realised on the nearest installed family under that
// family's name, as the engine's mapper substitutes it; a face the printer
// holds keeps its own name (so the driver prints it in the printer's font)
// on the same stand-in. Before, both were refused and their text failed.
TEST(EngineFonts, AFaceWithoutAFileFallsBackOrStandsForTheDeviceFace) {
  const std::vector<std::u16string> device = {u"Courier New", u"Courier"};
  struct Case {
    const char16_t* face;
    LONG weight;
    bool deviceFace;
    const char* file;
    const char16_t* family;
    const char16_t* faceName;
  } cases[] = {
      {u"Courier New", 400, true, "LiberationMono-Regular.ttf", u"Courier New", u"Courier New"},
      {u"courier", 700, true, "LiberationMono-Bold.ttf", u"courier", u"courier Bold"},
      {u"Courier New", 400, false, "LiberationMono-Regular.ttf", u"Liberation Mono",
       u"Liberation Mono"},
      {u"Times New Roman", 700, false, "LiberationSerif-Bold.ttf", u"Liberation Serif",
       u"Liberation Serif Bold"},
      {u"Helvetica", 400, false, "LiberationSans-Regular.ttf", u"Liberation Sans",
       u"Liberation Sans"},
      {u"No Such Family", 400, false, "DejaVuSans.ttf", u"DejaVu Sans", u"DejaVu Sans"},
      // An installed family is the family's, device face or not.
      {u"DejaVu Sans", 400, true, "DejaVuSans.ttf", u"DejaVu Sans", u"DejaVu Sans"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    kvddi::LogicalFont logical = Logical(c.face, c.weight);
    std::vector<std::u16string> faces = device;
    // Adds the case's own spelling to the device list. This puts DejaVu Sans there too, which
    // checks that an installed family is used even when the printer has a face of that name.
    if (c.deviceFace) faces.push_back(c.face);
    // Without device faces the list is empty, so the same Courier New that kept its name above now
    // takes the name of Liberation Mono.
    FONTOBJ* font =
        kvddi::RealizeFont(logical, c.deviceFace ? faces : std::vector<std::u16string>{});
    ASSERT_TRUE(font);
    const std::string path = kvddi::FontFilePath(font);
    EXPECT_EQ(path.substr(path.rfind('/') + 1), c.file);
    IFIMETRICS* ifi = FONTOBJ_pifi(font);
    ASSERT_TRUE(ifi);
    EXPECT_EQ(Name(ifi, ifi->dpwszFamilyName), c.family);
    // The style is appended to whichever family name was kept: "courier" at weight 700 gives
    // "courier Bold", in the caller's spelling.
    EXPECT_EQ(Name(ifi, ifi->dpwszFaceName), c.faceName);
    kvddi::DeleteFont(font);
  }
}

TEST(EngineFonts, UniqueIdsPerRealisationAndPerFile) {
  // The first two requests are identical and the third lands on the bold file, so iUniq must
  // differ within the pair while iTTUniq differs only from the third.
  Font a(Logical(u"DejaVu Sans")), b(Logical(u"DejaVu Sans")), c(Logical(u"DejaVu Sans", 700));
  ASSERT_TRUE(a.font && b.font && c.font);
  EXPECT_NE(a.font->iUniq, b.font->iUniq);
  EXPECT_EQ(a.font->iTTUniq, b.font->iTTUniq);
  EXPECT_NE(a.font->iTTUniq, c.font->iTTUniq);
  ULONG sizeA = 0, sizeB = 0;
  // Equal pointers, not just equal bytes: both realisations share one view of the file.
  EXPECT_EQ(FONTOBJ_pvTrueTypeFontFile(a.font, &sizeA), FONTOBJ_pvTrueTypeFontFile(b.font, &sizeB));
  EXPECT_GT(sizeA, 100000u);
  EXPECT_EQ(sizeA, sizeB);
  const auto* bytes = static_cast<const uint8_t*>(FONTOBJ_pvTrueTypeFontFile(a.font, nullptr));
  // The bytes are joined big-endian, as TrueType files store numbers; 0x00010000 is the version
  // tag that opens such a file.
  EXPECT_EQ(bytes[0] << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3], 0x00010000);
}

TEST(EngineFonts, MetricsFromTheFilesTables) {
  Font f(Logical(u"DejaVu Sans", 700));
  IFIMETRICS* ifi = FONTOBJ_pifi(f.font);
  ASSERT_TRUE(ifi);
  EXPECT_EQ(Name(ifi, ifi->dpwszFamilyName), u"DejaVu Sans");
  EXPECT_EQ(Name(ifi, ifi->dpwszStyleName), u"Bold");
  EXPECT_EQ(Name(ifi, ifi->dpwszFaceName), u"DejaVu Sans Bold");
  EXPECT_EQ(ifi->usWinWeight, 700);
  EXPECT_EQ(ifi->fwdUnitsPerEm, 2048);
  EXPECT_TRUE(ifi->fsSelection & FM_SEL_BOLD);
  EXPECT_EQ(ifi->jWinCharSet, ANSI_CHARSET);
  EXPECT_EQ(ifi->jWinPitchAndFamily, 0x22);  // variable pitch, sans serif
  EXPECT_TRUE(ifi->flInfo & FM_INFO_TECH_TRUETYPE);
  EXPECT_GT(ifi->fwdWinAscender, 1500);
  // The descender is a positive distance below the baseline, whereas the underscore position
  // further down is signed and negative when below it.
  EXPECT_GT(ifi->fwdWinDescender, 300);
  EXPECT_LT(ifi->fwdUnderscorePosition, 0);
  EXPECT_GT(ifi->fwdStrikeoutSize, 0);
  EXPECT_EQ(ifi->wcFirstChar, 0x20);
  // The charset list from the code-page ranges: Western first, ended by
  // DEFAULT_CHARSET.
  const auto* charsets = reinterpret_cast<const BYTE*>(ifi) + ifi->dpCharSets;
  EXPECT_EQ(charsets[0], ANSI_CHARSET);
  EXPECT_NE(std::memchr(charsets, 204, 16), nullptr);  // Cyrillic
  // Index 15 is the last of the 16 bytes searched above, so the list is expected to be filled up
  // to its end with the terminator.
  EXPECT_EQ(charsets[15], DEFAULT_CHARSET);
  Font mono(Logical(u"Liberation Mono"));
  EXPECT_EQ(FONTOBJ_pifi(mono.font)->jWinPitchAndFamily, 0x31);
}

TEST(EngineFonts, TransformsTakePointsToTheDeviceAndBack) {
  kvddi::LogicalFont l = Logical(u"DejaVu Sans");
  l.height = 1024;     // half a pixel a font unit
  l.escapement = 900;  // a quarter turn counter-clockwise
  Font f(l);
  XFORMOBJ* xo = FONTOBJ_pxoGetXform(f.font);
  XFORML m{};
  // A quarter turn fills the off-diagonal terms of the matrix, so neither a scale nor an identity
  // can describe it.
  EXPECT_EQ(XFORMOBJ_iGetXform(xo, &m), GX_GENERAL);
  POINTL in[2] = {{2000, 0}, {0, 400}}, out[2], back[2];
  // At 1024 / 2048 = 0.5 pixel a unit, (2000, 0) becomes 1000 pixels along the baseline, turned to
  // (0, -1000); (0, 400) becomes 200 pixels, turned to (200, 0).
  ASSERT_TRUE(XFORMOBJ_bApplyXform(xo, XF_LTOL, 2, in, out));
  // Along the baseline goes up the page; notional down goes right.
  EXPECT_EQ(out[0].x, 0);
  EXPECT_EQ(out[0].y, -1000);
  EXPECT_EQ(out[1].x, 200);
  EXPECT_EQ(out[1].y, 0);
  ASSERT_TRUE(XFORMOBJ_bApplyXform(xo, XF_INV_LTOL, 2, out, back));
  EXPECT_EQ(back[0].x, 2000);
  EXPECT_EQ(back[1].y, 400);
  // Mode 9 is none of the XF_ modes and must be refused.
  EXPECT_FALSE(XFORMOBJ_bApplyXform(xo, 9, 1, in, out));
}

TEST(EngineFonts, GlyphBitsAndPaths) {
  Font f(Logical(u"DejaVu Sans"));
  // Handles are glyph indices, so this number holds only for this font file's glyph order.
  HGLYPH glyph = 36;  // 'A'
  PVOID data = nullptr;
  ASSERT_EQ(FONTOBJ_cGetGlyphs(f.font, FO_GLYPHBITS, 1, &glyph, &data), 1u);
  // The bitmap belongs to the font and lasts until its next glyph call, so it has to be checked
  // before the path is asked for.
  auto* bits = static_cast<GLYPHBITS*>(data);
  EXPECT_GT(bits->sizlBitmap.cx, 20);
  EXPECT_GT(bits->sizlBitmap.cy, 30);
  EXPECT_LT(bits->ptlOrigin.y, -30);  // the top lies above the baseline
  ASSERT_EQ(FONTOBJ_cGetGlyphs(f.font, FO_PATHOBJ, 1, &glyph, &data), 1u);
  auto* path = static_cast<PATHOBJ*>(data);
  RECTFX bounds;
  PATHOBJ_vGetBounds(path, &bounds);
  // Path coordinates are 28.4, so 30 pixels above the baseline is -30 * 16 = -480.
  EXPECT_LT(bounds.yTop, -30 * 16);
  EXPECT_EQ(bounds.yBottom, 0);  // 'A' stands on the baseline
  PATHDATA run;
  PATHOBJ_vEnumStart(path);
  int closed = 0;
  for (bool more = true; more;) {
    // The last run arrives together with FALSE, so the run is looked at before the loop condition
    // is tested again.
    more = PATHOBJ_bEnum(path, &run);
    if (run.flags & PD_CLOSEFIGURE) ++closed;
  }
  EXPECT_EQ(closed, 2);  // the outline and the counter
  // The space: one blank pixel, and an empty path.
  glyph = 3;
  ASSERT_EQ(FONTOBJ_cGetGlyphs(f.font, FO_GLYPHBITS, 1, &glyph, &data), 1u);
  EXPECT_EQ(static_cast<GLYPHBITS*>(data)->sizlBitmap.cx, 1);
  EXPECT_EQ(static_cast<GLYPHBITS*>(data)->aj[0], 0);
  // TrueType glyph indices are 16-bit, so 100000 cannot exist in the font; the answer is a count
  // of 0 in both modes tried.
  glyph = 100000;
  EXPECT_EQ(FONTOBJ_cGetGlyphs(f.font, FO_GLYPHBITS, 1, &glyph, &data), 0u);
  EXPECT_EQ(FONTOBJ_cGetGlyphs(f.font, FO_HGLYPHS, 1, &glyph, &data), 0u);
}

TEST(EngineFonts, StringsEnumerateInBatches) {
  Font f(Logical(u"DejaVu Sans"));
  const std::u16string text = u"Hello, world";
  // Twelve characters in batches of at most 5 must come out as 5, 5 and 2.
  STROBJ* s = kvddi::CreateString(f.font, text, POINTL{100, 200}, FALSE, 5, 1252);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->cGlyphs, text.size());
  EXPECT_EQ(s->pgp, nullptr);  // more than a batch: enumerate
  EXPECT_EQ(std::u16string(s->pwszOrg, text.size()), text);
  EXPECT_TRUE(s->flAccel & SO_HORIZONTAL);
  // Zero says that the advances vary, as they do in a proportional font; the fixed-pitch string
  // below has a common increment instead.
  EXPECT_EQ(s->ulCharInc, 0u);
  EXPECT_EQ(STROBJ_dwGetCodePage(s), 1252u);
  std::vector<ULONG> batches;
  std::vector<GLYPHPOS> all;
  STROBJ_vEnumStart(s);
  for (bool more = true; more;) {
    ULONG count = 0;
    GLYPHPOS* pos = nullptr;
    more = STROBJ_bEnum(s, &count, &pos);
    batches.push_back(count);
    // Appended before the loop tests its flag, since the final batch of 2 comes with FALSE.
    all.insert(all.end(), pos, pos + count);
  }
  EXPECT_EQ(batches, (std::vector<ULONG>{5, 5, 2}));
  // Agrees with 'A' at index 36 in the glyph test: 'H' is seven letters on, 36 + 7 = 43.
  EXPECT_EQ(all[0].hg, 43u);  // 'H'
  EXPECT_EQ(all[0].ptl.x, 100);
  for (size_t i = 1; i < all.size(); ++i) {
    EXPECT_GT(all[i].ptl.x, all[i - 1].ptl.x);
    EXPECT_EQ(all[i].ptl.y, 200);
  }
  EXPECT_EQ(s->rclBkGround.left, 100);
  // The background reaches beyond the last glyph's origin because it has to cover that glyph too.
  EXPECT_GT(s->rclBkGround.right, all.back().ptl.x);
  EXPECT_LT(s->rclBkGround.top, 200);
  kvddi::DeleteString(s);
  Font mono(Logical(u"DejaVu Sans Mono"));
  // Three glyphs fit in one batch of 16, so the positions are available through pgp without
  // enumeration.
  STROBJ* fixed = kvddi::CreateString(mono.font, u"abc", POINTL{0, 0}, FALSE, 16, 1252);
  EXPECT_GT(fixed->ulCharInc, 0u);
  EXPECT_NE(fixed->pgp, nullptr);
  kvddi::DeleteString(fixed);
}

}  // namespace
