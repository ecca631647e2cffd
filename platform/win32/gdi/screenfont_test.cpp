// Screen fonts: the faces of the machine's two font packages by name, their
// file bytes, and glyph bitmaps that follow the escapement and agree with
// the widths and metrics.
#include "platform/win32/gdi/screenfont.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "platform/win32/gdi/screendraw.h"

namespace {

// Checks the font calls against the installed DejaVu and Liberation files, so both packages must
// be present. Families gathers the names an enumeration reports, and ScreenFont holds a screen
// context with a font selected for the length of a scope. The tests compare the face list and file
// bytes with what is on disk, then measure one letter upright and after a quarter turn.
std::vector<std::u16string> Families(LPCWSTR face) {
  std::vector<std::u16string> names;
  auto collect = [](const ENUMLOGFONTW* font, const TEXTMETRICW* metrics, DWORD type,
                    LPARAM param) {
    EXPECT_EQ(type, TRUETYPE_FONTTYPE);
    EXPECT_NE(metrics, nullptr);
    // The vector's address travels through the LPARAM, since a lambda used as a plain callback
    // cannot capture it.
    reinterpret_cast<std::vector<std::u16string>*>(param)->push_back(font->elfLogFont.lfFaceName);
    return 1;
  };
  EnumFontsW(GetDC(nullptr), face, collect, reinterpret_cast<LPARAM>(&names));
  return names;
}

// Owns a screen context and the font selected into it. The zeroed LOGFONTW terminates the face
// name, which must be shorter than the array.
struct ScreenFont {
  HDC dc = GetDC(nullptr);
  HFONT font = nullptr;
  ScreenFont(const char16_t* face, LONG height, LONG escapement = 0, LONG weight = FW_NORMAL) {
    LOGFONTW f{};
    f.lfHeight = height;
    f.lfEscapement = f.lfOrientation = escapement;
    f.lfWeight = weight;
    std::copy_n(face, std::char_traits<char16_t>::length(face), f.lfFaceName);
    font = CreateFontIndirectW(&f);
    SelectObject(dc, font);
  }
  ~ScreenFont() {
    // The context goes first, because an object still selected into a context cannot be deleted.
    ReleaseDC(nullptr, dc);
    DeleteObject(font);
  }
};

TEST(ScreenFonts, TheFacesOfBothPackagesByName) {
  const std::vector<std::u16string> all = Families(nullptr);
  for (const char16_t* face :
       {u"DejaVu Sans", u"DejaVu Serif", u"Liberation Sans", u"Liberation Mono"})
    EXPECT_EQ(std::count(all.begin(), all.end(), face), 1) << "each family once";
  // The condensed cuts are dropped by the width test in FindFaces.
  EXPECT_EQ(std::count(all.begin(), all.end(), u"DejaVu Sans Condensed"), 0);
  EXPECT_EQ(Families(u"liberation serif"), std::vector<std::u16string>{u"Liberation Serif"});
  EXPECT_TRUE(Families(u"No Such Face").empty());
  LOGFONTW bold{};
  bold.lfWeight = FW_BOLD;
  // Fifteen characters are the whole name; the terminator comes from the zeroed structure.
  std::copy_n(u"Liberation Sans", 15, bold.lfFaceName);
  EXPECT_EQ(kvwin::NamedFaceFile(bold),
            "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf");
  // "Xiberation Sans" is no family, and no substitute is offered.
  bold.lfFaceName[0] = u'X';
  EXPECT_EQ(kvwin::NamedFaceFile(bold), "");
}

TEST(ScreenFonts, TheFontDataIsTheFacesFile) {
  ScreenFont s(u"Liberation Serif", -40);
  std::ifstream in("/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf",
                   std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A first call without a buffer gives the size, a second reads the bytes.
  const DWORD size = GetFontData(s.dc, 0, 0, nullptr, 0);
  ASSERT_EQ(size, file.size());
  std::string bytes(size, '\0');
  EXPECT_EQ(GetFontData(s.dc, 0, 0, bytes.data(), size), size);
  EXPECT_EQ(bytes, file);
  // One table by its tag, first byte lowest.
  const DWORD head = 'h' | 'e' << 8 | 'a' << 16 | DWORD('d') << 24;
  EXPECT_EQ(GetFontData(s.dc, head, 0, nullptr, 0), 54u);
  EXPECT_EQ(GetFontData(s.dc, 'x' | 'x' << 8, 0, nullptr, 0), GDI_ERROR);
  // One past the end is an error, whereas an offset of exactly the size would answer 0.
  EXPECT_EQ(GetFontData(s.dc, 0, size + 1, nullptr, 0), GDI_ERROR);
}

TEST(ScreenFonts, GlyphBitmapsTurnWithTheEscapement) {
  // Each FIXED is a fraction followed by a whole part, so {0, 1} is 1.0.
  const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
  GLYPHMETRICS upright{}, turned{};
  std::vector<uint8_t> bits;
  {
    ScreenFont s(u"DejaVu Sans", -100);
    const DWORD size = GetGlyphOutlineW(s.dc, 'l', GGO_BITMAP, &upright, 0, nullptr, &identity);
    ASSERT_NE(size, GDI_ERROR);
    EXPECT_EQ(size, (upright.gmBlackBoxX + 31) / 32 * 4 * upright.gmBlackBoxY) << "32-bit rows";
    bits.assign(size, 0xAA);
    EXPECT_EQ(GetGlyphOutlineW(s.dc, 'l', GGO_BITMAP, &upright, size, bits.data(), &identity),
              size);
    // One byte too few is refused outright rather than filled in part.
    EXPECT_EQ(GetGlyphOutlineW(s.dc, 'l', GGO_BITMAP, &upright, size - 1, bits.data(), &identity),
              GDI_ERROR);
    GLYPHMETRICS space{};
    // Zero here means a blank glyph, which differs from GDI_ERROR.
    EXPECT_EQ(GetGlyphOutlineW(s.dc, ' ', GGO_BITMAP, &space, 0, nullptr, &identity), 0u);
    EXPECT_EQ(space.gmBlackBoxX, 0u);
    // The widths agree with the extent and the metrics with the height.
    INT widths[3] = {};
    ASSERT_TRUE(GetCharWidth32W(s.dc, 'a', 'c', widths));
    SIZE extent{};
    ASSERT_TRUE(GetTextExtentPoint32W(s.dc, u"abc", 3, &extent));
    EXPECT_EQ(widths[0] + widths[1] + widths[2], extent.cx);
    TEXTMETRICW m{};
    ASSERT_TRUE(GetTextMetricsW(s.dc, &m));
    EXPECT_EQ(m.tmHeight, extent.cy);
    EXPECT_GT(m.tmAscent, 0);
  }
  // 900 tenths of a degree make 90 degrees.
  ScreenFont s(u"DejaVu Sans", -100, 900);
  ASSERT_NE(GetGlyphOutlineW(s.dc, 'l', GGO_BITMAP, &turned, 0, nullptr, &identity), GDI_ERROR);
  // A quarter turn: the tall stroke lies along the baseline, left of the pen.
  EXPECT_GT(upright.gmBlackBoxY, 3 * upright.gmBlackBoxX);
  EXPECT_GT(turned.gmBlackBoxX, 3 * turned.gmBlackBoxY);
  // The turned outline is fitted to the pixel grid anew, so the lengths may differ by a pixel or
  // two.
  EXPECT_NEAR(double(turned.gmBlackBoxX), double(upright.gmBlackBoxY), 2);
  EXPECT_LT(turned.gmptGlyphOrigin.x, 0);
}

}  // namespace
