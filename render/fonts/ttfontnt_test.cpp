// The reader over the engine's file against FreeType as the independent
// reader, on the installed DejaVu and Liberation fonts, a collection built
// from two of them, small fonts built here, and files that lie.
#include "render/fonts/ttfontnt.h"

#include <ft2build.h>
#include <gtest/gtest.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "framework/pipeline/text/fontimp.h"
#include "framework/pipeline/text/tabledata.h"
#include "render/fonts/fontconsumer.h"
#include "render/fonts/fonttesting.h"
#include "testing/sfntbuilder.h"
#include "testing/ttfsource.h"

namespace {

using fonttesting::DecodeOutline;
using fonttesting::EngineFont;
using fonttesting::Outline;

// Ties the library handle to the test's scope. FT_Done_FreeType also frees the faces still open on
// the library, so a test that leaves early through a failed ASSERT, before its own FT_Done_Face,
// still releases its face.
struct FreeType {
  FT_Library library = nullptr;
  FreeType() { FT_Init_FreeType(&library); }
  ~FreeType() { FT_Done_FreeType(library); }
};

// Works in two calls: with a length of 0 and no buffer FreeType only reports the table's size, and
// the second call fills a string of that size. An absent table gives an empty string, so a caller
// that indexes the result relies on the table being there.
std::string Table(FT_Face face, FT_ULong tag) {
  FT_ULong length = 0;
  if (FT_Load_Sfnt_Table(face, tag, 0, nullptr, &length) != 0) return {};
  std::string bytes(length, '\0');
  FT_Load_Sfnt_Table(face, tag, 0, reinterpret_cast<FT_Byte*>(bytes.data()), &length);
  return bytes;
}

// Each char goes through uint8_t first because char may be signed: a byte such as 0x80 would
// otherwise widen to a negative value and set the upper bits of the result. The caller must leave
// four bytes from `at` on, as nothing checks the range.
uint32_t BE32(const std::string& s, size_t at) {
  return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 |
         uint32_t(uint8_t(s[at + 2])) << 8 | uint8_t(s[at + 3]);
}
uint32_t BE16(const std::string& s, size_t at) { return uint8_t(s[at]) << 8 | uint8_t(s[at + 1]); }

// The process id in the name keeps test processes that run side by side from writing over each
// other's files. The caller removes the file.
std::string WriteTemp(const std::string& name, const std::string& bytes) {
  const std::string path =
      (std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()) + ".ttf"))
          .string();
  // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
  // before a caller opens the path.
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// A file that can't be opened reads as an empty string, with no error of its own.
std::string ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// FreeType's unscaled outline as the record should carry it: conics raised
// to cubics, each contour's closing line left to the close.
struct RefContour {
  std::pair<double, double> start;
  std::vector<fonttesting::OutlineSegment> segments;
  // Runs parallel to `segments`: entry i holds the points of segment i, one for a line and three
  // for a curve (two controls, then the end). Both vectors must be pushed and popped together.
  std::vector<std::vector<std::pair<double, double>>> points;
};
// The state that FreeType's decompose callbacks share through their user pointer. lx and ly hold
// the current point, which FreeType doesn't pass to the callbacks but RefConic needs; so every
// callback must store its end point last.
struct RefBuilder {
  std::vector<RefContour> contours;
  double lx = 0, ly = 0;
};
// Starts a contour, which the other callbacks then reach as contours.back(); FreeType calls this
// first for each contour. Returning 0 lets the walk go on, while any other value would stop it.
int RefMove(const FT_Vector* to, void* u) {
  auto* b = static_cast<RefBuilder*>(u);
  b->contours.push_back({{double(to->x), double(to->y)}, {}, {}});
  b->lx = to->x, b->ly = to->y;
  return 0;
}
int RefLine(const FT_Vector* to, void* u) {
  auto* b = static_cast<RefBuilder*>(u);
  b->contours.back().segments.push_back({false, {}});
  b->contours.back().points.push_back({{double(to->x), double(to->y)}});
  b->lx = to->x, b->ly = to->y;
  return 0;
}
// Raises a quadratic curve to the same curve as a cubic: each new control point lies two thirds of
// the way from an end point to the quadratic control. On one axis, a curve from 0 over 300 to 600
// gets the controls 200 and 400. lx and ly must still be the segment's start here, so they change
// only after the points are computed.
int RefConic(const FT_Vector* c, const FT_Vector* to, void* u) {
  auto* b = static_cast<RefBuilder*>(u);
  b->contours.back().segments.push_back({true, {}});
  b->contours.back().points.push_back(
      {{b->lx + 2.0 / 3 * (c->x - b->lx), b->ly + 2.0 / 3 * (c->y - b->ly)},
       {to->x + 2.0 / 3 * (c->x - to->x), to->y + 2.0 / 3 * (c->y - to->y)},
       {double(to->x), double(to->y)}});
  b->lx = to->x, b->ly = to->y;
  return 0;
}
// FT_Outline_Funcs asks for a cubic callback as well, although TrueType glyphs are made of lines
// and quadratic curves.
int RefCubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* u) {
  auto* b = static_cast<RefBuilder*>(u);
  b->contours.back().segments.push_back({true, {}});
  b->contours.back().points.push_back({{double(c1->x), double(c1->y)},
                                       {double(c2->x), double(c2->y)},
                                       {double(to->x), double(to->y)}});
  b->lx = to->x, b->ly = to->y;
  return 0;
}

// Loads the glyph in font units and walks it with a shift and delta of 0, so the callbacks get its
// coordinates unchanged. A glyph that fails to load and one without contours both give an empty
// list, which the outline test takes as "no outline expected".
std::vector<RefContour> ReferenceOutline(FT_Face face, FT_UInt glyph) {
  RefBuilder b;
  if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP) != 0) return {};
  FT_Outline_Funcs funcs{&RefMove, &RefLine, &RefConic, &RefCubic, 0, 0};
  FT_Outline_Decompose(&face->glyph->outline, &funcs, &b);
  for (RefContour& c : b.contours) {
    // FreeType ends a contour with an explicit line back to its start where needed, and the record
    // leaves that line out. Only a last segment that is a line and ends exactly on the start is
    // dropped; a curve that ends there is part of the shape. Exact comparison of doubles works
    // because both values were converted from integers.
    if (!c.segments.empty() && !c.segments.back().curve && c.points.back()[0] == c.start) {
      c.segments.pop_back();
      c.points.pop_back();
    }
  }
  return b.contours;
}

// The slack of one unit on each axis is needed because controls raised from quadratics fall on
// thirds of a unit, while the decoded record gives integers.
bool Near(std::pair<int, int> got, std::pair<double, double> want) {
  return std::fabs(got.first - want.first) <= 1.0 && std::fabs(got.second - want.second) <= 1.0;
}

// The parameter is the path of an installed font. The OS factory is process-wide state, so it is
// installed before and destroyed after each test; the plain TESTs below that need it make the same
// two calls themselves.
class ReaderOverEngineFile : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override { fonttesting::FontTestFactory::Install(); }
  void TearDown() override { DestroyOSFactory(); }
};

// Computes each glyph's range from FreeType's copy of 'head' and 'loca' and compares it with what
// the reader finds through the engine's view, so the two share no parsing code.
TEST_P(ReaderOverEngineFile, GlyphDataEqualsTheGlyfSliceOfEveryGlyph) {
  FreeType ft;
  FT_Face face = nullptr;
  ASSERT_EQ(FT_New_Face(ft.library, GetParam(), 0, &face), 0);
  const std::string head = Table(face, TTAG_head), loca = Table(face, TTAG_loca),
                    glyf = Table(face, TTAG_glyf);
  const bool longOffsets = BE16(head, 50) == 1;
  EngineFont font(GetParam(), face->units_per_EM);
  ASSERT_TRUE(font.font);
  GTTFontFileNT reader(1);
  for (FT_Long g = 0; g < face->num_glyphs; ++g) {
    // Short entries store half the byte offset, so an entry of 18 means byte 36; long entries hold
    // the offset itself. 'loca' has one entry more than there are glyphs, which lets the last
    // glyph read its end from entry g + 1.
    const uint32_t start = longOffsets ? BE32(loca, g * 4) : BE16(loca, g * 2) * 2;
    const uint32_t end = longOffsets ? BE32(loca, g * 4 + 4) : BE16(loca, g * 2 + 2) * 2;
    std::unique_ptr<GTableData> data;
    const uint32_t n = reader.GetGlyphData(font.font, 0, uint16_t(g), &data);
    ASSERT_EQ(n, end - start) << g;
    // A glyph of zero bytes still has to hand back a block, of length 0; a null block would fail
    // here.
    ASSERT_TRUE(data) << g;
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(data->GetData()), n),
              glyf.substr(start, end - start))
        << g;
    ASSERT_EQ(reader.GetGlyphOffset(font.font, uint16_t(g)), start);
  }
  // Past the font's glyph count there is no glyph.
  std::unique_ptr<GTableData> data;
  EXPECT_EQ(reader.GetGlyphData(font.font, 0, uint16_t(face->num_glyphs), &data), 0u);
  EXPECT_EQ(reader.GetTableLength(font.font, 0x676C7966), glyf.size());
  FT_Done_Face(face);
}

// Matches each record to FreeType's outline contour by contour, segment by segment and point by
// point. The counts are checked with ASSERT before each inner loop, since the loops index the
// decoded record by the reference's sizes.
TEST_P(ReaderOverEngineFile, OutlinesEqualFreeTypesUnscaledOutlineWithinAFontUnit) {
  FreeType ft;
  FT_Face face = nullptr;
  ASSERT_EQ(FT_New_Face(ft.library, GetParam(), 0, &face), 0);
  // One pixel an em unit: the engine's 28.4 path holds every font unit.
  EngineFont font(GetParam(), face->units_per_EM);
  GTTFontFileNT reader(1);
  GFontDescription request;
  // An arbitrary height that differs from the font's own em. It must come back as the header's
  // first word and must not scale the points, which are still compared in font units.
  request.emHeight = 321;
  int withOutline = 0;
  for (FT_Long g = 0; g < face->num_glyphs; ++g) {
    const std::vector<RefContour> want = ReferenceOutline(face, FT_UInt(g));
    std::unique_ptr<GTableData> block;
    const uint32_t size = reader.GetGlyphOutlineSize(font.font, uint16_t(g), &request);
    const uint32_t n = reader.GetGlyphOutline(font.font, 0, uint16_t(g), &block, &request, 0, 0);
    if (want.empty()) {
      ASSERT_EQ(n, 0u) << g;
      continue;
    }
    ++withOutline;
    ASSERT_GT(n, 0u) << g;
    // The size query leaves 64 bytes of room beyond what the record takes, so the two numbers
    // differ by exactly that.
    ASSERT_EQ(size, n + 64) << g;
    const Outline got = DecodeOutline(block->GetData(), n);
    ASSERT_TRUE(got.ok) << g;
    EXPECT_EQ(got.header[0], 321);
    ASSERT_EQ(got.contours.size(), want.size()) << g;
    for (size_t c = 0; c < want.size(); ++c) {
      ASSERT_TRUE(Near(got.contours[c].start, want[c].start)) << g << " contour " << c;
      ASSERT_EQ(got.contours[c].segments.size(), want[c].segments.size()) << g << " contour " << c;
      for (size_t s = 0; s < want[c].segments.size(); ++s) {
        ASSERT_EQ(got.contours[c].segments[s].curve, want[c].segments[s].curve);
        for (size_t p = 0; p < want[c].points[s].size(); ++p)
          ASSERT_TRUE(Near(got.contours[c].segments[s].points[p], want[c].points[s][p]))
              << g << " contour " << c << " segment " << s;
      }
    }
    // The header's bounds hold every point.
    EXPECT_LE(got.header[1], got.header[2]);
    // With y up, word 3 is the top and word 4 the bottom, so the larger value comes first, the
    // reverse of the left and right pair.
    EXPECT_GE(got.header[3], got.header[4]);
  }
  // Keeps the test from passing by skipping: if FreeType loaded no glyphs, every reference would
  // be empty and the loop would compare nothing.
  EXPECT_GT(withOutline, 1000);
  FT_Done_Face(face);
}

// Both sides render at 40 pixels with one bit a pixel. The bits should agree, while the row
// padding differs: FreeType's rows are pitch bytes apart and the provider's rows are padded to 32
// bits.
TEST_P(ReaderOverEngineFile, EngineGlyphBitmapsAreFreeTypesMonoBitmapsRepadded) {
  FreeType ft;
  FT_Face face = nullptr;
  ASSERT_EQ(FT_New_Face(ft.library, GetParam(), 0, &face), 0);
  ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, 40), 0);
  EngineFont font(GetParam(), 40);
  GBitmapFontManagerNT provider;
  for (FT_Long g = 0; g < face->num_glyphs; ++g) {
    ASSERT_EQ(
        FT_Load_Glyph(face, FT_UInt(g), FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP),
        0);
    const FT_Bitmap& bm = face->glyph->bitmap;
    GGlyphRecord record;
    std::unique_ptr<GTableData> bits;
    const uint32_t n = provider.GetGlyph(font.font, uint16_t(g), 0, GReal(0), 40, GReal(1),
                                         GReal(1), &record, &bits, 0);
    // A glyph without ink, such as a space, is expected as a 1 by 1 bitmap with its bit clear,
    // which takes one padded row of 4 bytes. Its left and top are not compared.
    const bool blank = bm.width == 0 || bm.rows == 0;
    const uint32_t width = blank ? 1 : bm.width, rows = blank ? 1 : bm.rows;
    // Rounds the row up to whole 32-bit words: a width of 33 gives 2 words, or 8 bytes, and a
    // rowWidth of 64 bits.
    const uint32_t rowBytes = (width + 31) / 32 * 4;
    ASSERT_EQ(n, rowBytes * rows) << g;
    ASSERT_EQ(record.width, width) << g;
    ASSERT_EQ(record.height, rows) << g;
    ASSERT_EQ(record.rowWidth, rowBytes * 8) << g;
    if (!blank) {
      ASSERT_EQ(record.left, face->glyph->bitmap_left) << g;
      ASSERT_EQ(record.top, face->glyph->bitmap_top) << g;
    }
    // Starts out all zero and takes only the bytes that hold pixels, so the comparison also
    // requires zero padding. At width 33, 5 bytes a row are copied and the other 3 stay zero.
    std::string want(n, '\0');
    for (uint32_t y = 0; y < rows && !blank; ++y)
      std::memcpy(want.data() + y * rowBytes, bm.buffer + y * bm.pitch, (width + 7) / 8);
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(bits->GetData()), n), want) << g;
  }
  FT_Done_Face(face);
}

INSTANTIATE_TEST_SUITE_P(InstalledFonts, ReaderOverEngineFile,
                         testing::Values(fonttesting::kDejaVuSans, fonttesting::kLiberationSerif));

// A collection of two fonts: the header, both directories, then the tables
// with their offsets counted from the start of the collection.
std::string BuildCollection(const std::string& a, const std::string& b, uint32_t* second) {
  // Lays the collection out in two passes, because a directory must state where its tables land
  // and that depends on the size of both directories. The first pass places the directories, the
  // second copies the tables and rewrites the records. Tables are not shared between the members,
  // even when equal.
  const std::string fonts[2] = {a, b};
  uint32_t directories[2];
  // The collection's header takes 12 bytes (tag, version, count) and the two directory offsets 8
  // more.
  uint32_t at = 12 + 8;
  for (int i = 0; i < 2; ++i) {
    directories[i] = at;
    // A directory is 12 bytes plus 16 for each table, with the table count at byte 4. With two
    // tables in each font the directories would start at 20 and 64, and `at` would end at 108,
    // where the table data begins.
    at += 12 + 16 * BE16(fonts[i], 4);
  }
  std::string out = ttftest::BE()
                        .Tag("ttcf")
                        .U32(0x00010000)
                        .U32(2)
                        .U32(directories[0])
                        .U32(directories[1])
                        .Str();
  std::string tables;
  std::string dirs;
  for (int i = 0; i < 2; ++i) {
    const std::string& f = fonts[i];
    const uint32_t count = BE16(f, 4);
    std::string dir = f.substr(0, 12);
    for (uint32_t r = 0; r < count; ++r) {
      const size_t rec = 12 + 16 * r;
      const uint32_t offset = BE32(f, rec + 8), length = BE32(f, rec + 12);
      while (tables.size() % 4) tables.push_back('\0');
      // Counted from the start of the whole collection, so `at` must already be past both
      // directories. The padding above comes first, so that each table starts on a multiple of
      // four within the table data.
      const uint32_t placed = at + uint32_t(tables.size());
      tables += f.substr(offset, length);
      // The tag and checksum, the record's first 8 bytes, carry over because the table's bytes
      // don't change; only the offset is new.
      dir += f.substr(rec, 8) + ttftest::BE().U32(placed).U32(length).Str();
    }
    dirs += dir;
  }
  *second = directories[1];
  return out + dirs + tables;
}

TEST(ReaderOverEngineFileCollection, TablesAreReadAtTheMembersOffsets) {
  fonttesting::FontTestFactory::Install();
  const std::string a = ReadFile(fonttesting::kDejaVuSans),
                    b = ReadFile(fonttesting::kLiberationSerif);
  uint32_t second = 0;
  const std::string collection = BuildCollection(a, b, &second);
  const std::string path = WriteTemp("collection", collection);
  EngineFont font(path, 2048);
  ASSERT_TRUE(font.font);
  FontConsumerRecord record;
  // Selects the second member. Without this offset the reader would have no directory to start
  // from but the one at the start of the file, where the collection's header is.
  record.collectionOffset = int32_t(second);
  font.font->pvConsumer = &record;
  GTTFontFileNT reader(1);
  const ttftest::TTFontBytes liberation(b);
  for (const char* tag : {"head", "glyf", "cmap", "name"}) {
    const std::string want = liberation.Table(tag);
    ASSERT_EQ(reader.GetTableLength(font.font, ttftest::Tag(tag)), want.size()) << tag;
    std::string got(want.size(), '\0');
    ASSERT_EQ(reader.ReadTableBytes(font.font, ttftest::Tag(tag), 0,
                                    reinterpret_cast<uint8_t*>(got.data()), uint32_t(got.size())),
              want.size());
    EXPECT_EQ(got, want) << tag;
  }
  std::unique_ptr<GTableData> data;
  ASSERT_GT(reader.GetGlyphData(font.font, 0, 36, &data), 0u);
  // Without a tag the bytes are the member's directory.
  uint8_t directory[12];
  ASSERT_EQ(reader.CopyFontBytes(font.font, 0, 0, directory, 12), 12);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(directory), 12), b.substr(0, 12));
  // Nothing in the test sets this field, so the calls above must have stored the engine's view of
  // the file in the consumer record.
  EXPECT_EQ(record.trueTypeFile, FONTOBJ_pvTrueTypeFontFile(font.font, nullptr));
  // `record` is declared after `font` and so is destroyed first; clearing the pointer keeps the
  // engine font from holding the address of a dead local.
  font.font->pvConsumer = nullptr;
  std::remove(path.c_str());
  DestroyOSFactory();
}

std::string Maxp10(uint16_t glyphs) {
  ttftest::BE t;
  t.U32(0x00010000).U16(glyphs).U16(16).U16(4);
  t.Zeros(20);
  return t.Str();
}

// A font of an empty glyph 0 and a triangle as glyph 1.
std::string TriangleFont() {
  // Flags of 1 mark a point on the curve and leave the short-coordinate bits clear, so every delta
  // takes a full 16-bit word. The deltas add up to the points (0,0), (500,0) and (250,700). The
  // value 2 after the bounds is the index of the contour's last point, and the 0 after it says
  // there are no instructions.
  ttftest::BE glyph;
  glyph.I16(1).I16(0).I16(0).I16(500).I16(700).U16(2).U16(0);
  glyph.U8(1).U8(1).U8(1);              // three points on the curve
  glyph.I16(0).I16(500).I16(-250);      // x deltas
  glyph.I16(0).I16(0).I16(700).U16(0);  // y deltas, padding
  const std::string glyf = glyph.Str();
  ttftest::BE loca;
  // Short offsets, stored halved. The first two entries are equal, which makes glyph 0 empty;
  // glyph 1 runs from 0 to the third entry.
  loca.U16(0).U16(0).U16(uint16_t(glyf.size() / 2));
  return ttftest::BuildSfnt({{"head", ttftest::HeadTable(0, 0, 0, 500, 700)},
                             {"hhea", ttftest::MetricsHeader(2)},
                             {"hmtx", ttftest::MetricsTable({{600, 0}, {600, 0}}, {})},
                             {"maxp", Maxp10(2)},
                             {"loca", loca.Str()},
                             {"glyf", glyf}});
}

// The 46 bytes are 10 for the header, 16 for the contour header and 20 for one line record of two
// points (4 + 2 x 8). The side from the third corner back to the start is implied by the close and
// takes no bytes.
TEST(ReaderOverEngineFileOutline, TheClosedTriangleGivesItsFortySixBytes) {
  fonttesting::FontTestFactory::Install();
  const std::string path = WriteTemp("triangle", TriangleFont());
  EngineFont font(path, 1000);  // units per em 1000: one unit a pixel
  ASSERT_TRUE(font.font);
  GTTFontFileNT reader(1);
  GFontDescription request;
  request.emHeight = 42;
  EXPECT_EQ(reader.GetGlyphOutlineSize(font.font, 1, &request), 46u + 64u);
  std::unique_ptr<GTableData> block;
  // The second argument, cacheFlag 1, keeps the block in the reader, and the read without a font
  // further down depends on it.
  ASSERT_EQ(reader.GetGlyphOutline(font.font, 1, 1, &block, &request, 0, 0), 46u);
  const uint8_t* p = block->GetData();
  // Header: em height, left, right, -top, -bottom (font units, y up).
  const int16_t header[5] = {42, 0, 500, 700, 0};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(int16_t(fonttesting::LE16(p + 2 * i)), header[i]) << i;
  // Covers the contour header itself and its records: 16 + 20.
  EXPECT_EQ(fonttesting::LE32(p + 10), 36u);  // the contour's length
  EXPECT_EQ(fonttesting::LE32(p + 14), 0u);
  const uint8_t start[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(p + 18, start, 8), 0);
  EXPECT_EQ(fonttesting::LE16(p + 26), 1);  // one line record of two points
  EXPECT_EQ(fonttesting::LE16(p + 28), 2);
  const uint8_t points[16] = {0, 0, 0xF4, 0x01, 0, 0, 0, 0, 0, 0, 0xFA, 0x00, 0, 0, 0xBC, 0x02};
  EXPECT_EQ(std::memcmp(p + 30, points, 16), 0);
  // Kept as the glyph's outline: the second read comes from the cache.
  std::unique_ptr<GTableData> again;
  // With a null font there is no path to walk, so this works only because the cached block is
  // looked up before the font is needed. A cacheFlag of 0 doesn't stop a kept block from being
  // used.
  EXPECT_EQ(reader.GetGlyphOutline(nullptr, 0, 1, &again, &request, 0, 0), 46u);
  // The empty glyph has no outline.
  EXPECT_EQ(reader.GetGlyphOutline(font.font, 0, 0, &block, &request, 0, 0), 0u);
  std::remove(path.c_str());
  DestroyOSFactory();
}

// The division truncates toward zero after units - 1 is added, so the two signs behave
// differently. For 100 the sum is 5000 + 2047 = 7047, and over 2048 that gives 3. For -200 it is
// -10000 + 2047 = -7953, which gives -3, although the exact quotient is about -4.9. Zero units
// must answer 0 instead of dividing.
TEST(ReaderOverEngineFileScale, ScaleToDeviceAndEmPixels) {
  struct Case {
    int16_t value, em;
    uint16_t units;
    int16_t want;
  } cases[] = {{-200, 50, 2048, -3}, {100, 50, 2048, 3}, {0, 50, 2048, 0},
               {2048, 50, 2048, 50}, {100, 50, 0, 0},    {-1, 1, 1, -1}};
  for (const Case& c : cases)
    EXPECT_EQ(GTTFontFileNT::ScaleToDevice(c.value, c.em, c.units), c.want)
        << c.value << " " << c.em << " " << c.units;
  fonttesting::FontTestFactory::Install();
  EngineFont font(fonttesting::kDejaVuSans, 50);
  GTTFontFileNT reader(1);
  EXPECT_EQ(reader.GetEmPixels(font.font), 50);
  int16_t position = 0, size = 0;
  ASSERT_EQ(reader.GetUnderlineMetrics(font.font, 0, &position, &size), 1);
  IFIMETRICS* ifi = FONTOBJ_pifi(font.font);
  EXPECT_EQ(position, GTTFontFileNT::ScaleToDevice(ifi->fwdUnderscorePosition, 50, 2048));
  EXPECT_EQ(size, GTTFontFileNT::ScaleToDevice(ifi->fwdUnderscoreSize, 50, 2048));
  // Without a font the call reports 0 and still writes its outputs, so a caller finds zeros there
  // and not the values of an earlier call.
  EXPECT_EQ(reader.GetStrikeoutMetrics(nullptr, 0, &position, &size), 0);
  EXPECT_EQ(position, 0);
  DestroyOSFactory();
}

TEST(ReaderOverEngineFileLoca, LongOffsetsEqualOffsetsAndTheRangeRules) {
  // Seven glyphs, long 'loca': glyph 5 at 0x120, glyph 6 at 0x180.
  ttftest::BE loca;
  // Eight entries for seven glyphs, the last being the end of glyph 6. Entries 3 and 4 are both
  // 0x60, so glyph 3 is empty.
  for (uint32_t o : {0u, 0x20u, 0x40u, 0x60u, 0x60u, 0x120u, 0x180u, 0x1A0u}) loca.U32(o);
  std::string glyf(0x1A0, '\0');
  // Since 7 is odd, the byte values repeat only every 256 bytes, so a slice taken from a slightly
  // wrong offset can't match by chance.
  for (size_t i = 0; i < glyf.size(); ++i) glyf[i] = char(i * 7);
  const std::string file = ttftest::BuildSfnt({{"head", ttftest::HeadTable(1, 0, 0, 1, 1)},
                                               {"maxp", ttftest::MaxpTable(7)},
                                               {"loca", loca.Str()},
                                               {"glyf", glyf}});
  EngineFont font(kvddi::CreateRawFont(file.data(), ULONG(file.size())));
  GTTFontFileNT reader(1);
  std::unique_ptr<GTableData> data;
  // 0x180 - 0x120 is 0x60, or 96 bytes. The cacheFlag of 1 is what lets the read with a null font
  // below succeed.
  ASSERT_EQ(reader.GetGlyphData(font.font, 1, 5, &data), 96u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data->GetData()), 96),
            glyf.substr(0x120, 96));
  EXPECT_FALSE(data->OwnsData());  // a view into the engine's file
  // The format starts as 255 and is filled in from 'head' when a glyph is located, so it is
  // checked only after a glyph read.
  EXPECT_EQ(reader.GetIndexFormat(), 1);
  // Equal offsets: an empty glyph.
  ASSERT_EQ(reader.GetGlyphData(font.font, 0, 3, &data), 0u);
  ASSERT_TRUE(data);
  EXPECT_EQ(data->GetLength(), 0u);
  // Glyph 7 is past the count; the cached glyph 5 needs no font.
  EXPECT_EQ(reader.GetGlyphData(font.font, 0, 7, &data), 0u);
  EXPECT_EQ(reader.GetGlyphData(nullptr, 0, 5, &data), 96u);
  // CopyFontBytes: the table's length, the whole table, a range past its end.
  EXPECT_EQ(reader.CopyFontBytes(font.font, ttftest::Tag("glyf"), 0, nullptr, 0), 0x1A0);
  std::string whole(0x1A0, '\0');
  // A length of 0 with a destination asks for the whole table, so the buffer must already have the
  // table's full size.
  EXPECT_EQ(reader.CopyFontBytes(font.font, ttftest::Tag("glyf"), 0,
                                 reinterpret_cast<uint8_t*>(whole.data()), 0),
            0x1A0);
  EXPECT_EQ(whole, glyf);
  uint8_t two[2];
  // The range would end at 0x1A1, one byte past the table. The call refuses it outright and does
  // not copy the one byte that exists.
  EXPECT_EQ(reader.CopyFontBytes(font.font, ttftest::Tag("glyf"), 0x19F, two, 2), -1);
  EXPECT_EQ(reader.CopyFontBytes(font.font, ttftest::Tag("post"), 0, two, 2), -1);
  const uint8_t* address = nullptr;
  // Unlike CopyFontBytes, this call shortens a range that runs over the end: 0x1A0 - 0x190 leaves
  // 16 of the 100 bytes asked for.
  EXPECT_EQ(reader.GetFontBytesAddress(font.font, ttftest::Tag("glyf"), 0x190, &address, 100), 16);
  EXPECT_EQ(reader.GetFontBytesAddress(font.font, ttftest::Tag("post"), 0, &address, 1), -1);
}

TEST(ReaderOverEngineFileBadInput, AFileThatLiesAnswersAMissingTableOrGlyph) {
  const std::string head = ttftest::HeadTable(0, 0, 0, 1, 1);
  ttftest::BE loca;
  // As byte offsets these are 8, 4 and 16. Glyph 0 would run backwards from 8 to 4, while glyph 1
  // has a sound range of 12 bytes, from 4 to 16.
  loca.U16(4).U16(2).U16(8);  // glyph 0 ends below its start
  const std::string good = ttftest::BuildSfnt({{"head", head},
                                               {"maxp", ttftest::MaxpTable(2)},
                                               {"loca", loca.Str()},
                                               {"glyf", std::string(16, 'g')}});
  // The first case asks for glyph 0, whose range is reversed. The others ask for glyph 1, which is
  // readable in the good file, so a 0 there comes from the damage. 'head' is cut to 50 bytes, just
  // before the offset format at byte 50. The false table count comes with only two records, and
  // seven bytes end inside the directory's 12-byte header.
  struct Case {
    const char* what;
    std::string file;
    uint16_t glyph;
  } cases[] = {
      {"loca end below its start", good, 0},
      {"glyf past the end of the file",
       ttftest::BuildSfnt({{"head", head},
                           {"maxp", ttftest::MaxpTable(2)},
                           {"loca", loca.Str()},
                           {"glyf", std::string(16, 'g')}},
                          {{"glyf", {0x7FFFFF00u, 16}}}),
       1},
      {"head too short for the format",
       ttftest::BuildSfnt(
           {{"head", head.substr(0, 50)}, {"loca", loca.Str()}, {"glyf", std::string(16, 'g')}}),
       1},
      {"a directory that claims 65535 tables",
       good.substr(0, 4) + std::string("\xFF\xFF", 2) + good.substr(6, 12 + 16 * 2 - 6), 1},
      {"the first bytes only", good.substr(0, 7), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EngineFont font(kvddi::CreateRawFont(c.file.data(), ULONG(c.file.size())));
    GTTFontFileNT reader(1);
    std::unique_ptr<GTableData> data;
    EXPECT_EQ(reader.GetGlyphData(font.font, 0, c.glyph, &data), 0u);
    EXPECT_EQ(reader.GetGlyphOutline(font.font, 0, c.glyph, &data, nullptr, 0, 0), 0u);
  }
  // The good file's second glyph is readable.
  EngineFont font(kvddi::CreateRawFont(good.data(), ULONG(good.size())));
  GTTFontFileNT reader(1);
  std::unique_ptr<GTableData> data;
  EXPECT_EQ(reader.GetGlyphData(font.font, 0, 1, &data), 12u);
  // Directory records past the given bytes are not read.
  uint32_t offset = 99;
  // 12 + 16 bytes cover the header and a single record, so 'maxp' lies outside them although the
  // file goes on. The failed search must also replace the 99 in `offset` with 0.
  EXPECT_EQ(FindTableInDirectory(reinterpret_cast<const uint8_t*>(good.data()), 12 + 16,
                                 ttftest::Tag("maxp"), &offset),
            -1);
  EXPECT_EQ(offset, 0u);
  EXPECT_EQ(FindTableInDirectory(reinterpret_cast<const uint8_t*>(good.data()), good.size(),
                                 ttftest::Tag("maxp"), &offset),
            6);
  // A null directory counts as holding no table, whatever length is claimed for it.
  EXPECT_EQ(FindTableInDirectory(nullptr, 100, ttftest::Tag("maxp"), &offset), -1);
}

// The search can't stop at the first match: it has to go on and let a later record replace an
// earlier one. The 'maxp' record at the end shows that a different tag afterwards leaves the match
// in place.
TEST(ReaderOverEngineFileDirectory, TheLastRecordOfATagWins) {
  ttftest::BE dir;
  dir.U32(0x00010000).U16(3).U16(0).U16(0).U16(0);
  dir.Tag("head").U32(0).U32(100).U32(10);
  dir.Tag("head").U32(0).U32(200).U32(20);
  dir.Tag("maxp").U32(0).U32(300).U32(30);
  uint32_t offset = 0;
  EXPECT_EQ(FindTableInDirectory(reinterpret_cast<const uint8_t*>(dir.Str().data()), dir.Size(),
                                 ttftest::Tag("head"), &offset),
            20);
  EXPECT_EQ(offset, 200u);
}

TEST(TrueTypePool, OneReaderPerFaceAndFile) {
  fonttesting::FontTestFactory::Install();
  InstallTTFontFilePool(std::make_unique<GTTFontFilePoolNT>());
  // The process-wide getter returns the pool's base type, while FindFontFile is declared on the NT
  // pool, hence the cast.
  auto* pool = dynamic_cast<GTTFontFilePoolNT*>(GetTTFontFilePool());
  ASSERT_TRUE(pool);
  kvddi::LogicalFont logical;
  logical.face = u"DejaVu Sans";
  logical.height = 40;
  EngineFont small(kvddi::RealizeFont(logical));
  logical.height = 80;
  EngineFont large(kvddi::RealizeFont(logical));
  logical.weight = 700;
  EngineFont bold(kvddi::RealizeFont(logical));
  ASSERT_TRUE(small.font && large.font && bold.font);
  auto a = pool->FindFontFile(small.font);
  auto b = pool->FindFontFile(large.font);
  auto c = pool->FindFontFile(bold.font);
  ASSERT_TRUE(a && b && c);
  // Size is not part of the pool's key, so the 40 and 80 pixel fonts share a reader, along with
  // whatever it has cached.
  EXPECT_EQ(a->GetReader(), b->GetReader());  // same face, other size
  EXPECT_NE(a->GetReader(), c->GetReader());  // another weight
  // Two files with one family, italic and weight: a reader each.
  const std::string copy = WriteTemp("dejavu-copy", ReadFile(fonttesting::kDejaVuSans));
  EngineFont other(copy, 40);
  auto d = pool->FindFontFile(other.font);
  ASSERT_TRUE(d);
  EXPECT_NE(d->GetReader(), a->GetReader());
  // Four handles but three entries: the regular face shared by two sizes, the bold face, and the
  // copied file.
  EXPECT_EQ(pool->EntryCount(), 3u);
  EXPECT_FALSE(pool->FindFontFile(nullptr));
  // The handles refer to readers in the pool, so they are released before the pool is destroyed.
  a.reset(), b.reset(), c.reset(), d.reset();
  DestroyTTFontFilePool();
  std::remove(copy.c_str());
  DestroyOSFactory();
}

}  // namespace
