// TrueType downloads of installed font files, read back: every glyph a text
// shows was sent before it, and the download, rebuilt into a font file,
// renders every shown glyph as the original file does.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/pdl/downloadedfontlist.h"
#include "framework/pipeline/text/textgraphic.h"
#include "testing/fontfiletest.h"
#include "testing/saltortest.h"
#include "testing/xlfontdecode.h"

namespace {

// Draws texts in installed fonts through the device, decodes the stream it writes and compares the
// downloaded glyphs with the font files they came from. A font object answers the device's
// questions about glyphs and metrics straight from the file's tables, and its character lookups
// through FreeType. The fixture opens a document and a page, keeps the fonts alive and remembers
// which file belongs to which face name, since the rendering check needs that map. One test covers
// normal downloads, composites and a full download; the other alters a good stream to prove that
// the checks really fail.
const char kDejaVu[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char kDejaVuSerifBold[] = "/usr/share/fonts/truetype/dejavu/DejaVuSerif-Bold.ttf";
const char kLiberation[] = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
const char kLiberationItalic[] = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Italic.ttf";

// Reads a big-endian value, so bytes 01 02 give 258. A read past the end gives 0, which lets the
// callers treat a missing or short table as zeros instead of testing for it.
uint16_t BE16(const std::string& t, size_t at) {
  return at + 2 > t.size() ? 0 : static_cast<uint16_t>(uint8_t(t[at]) << 8 | uint8_t(t[at + 1]));
}
uint32_t BE32(const std::string& t, size_t at) {
  return static_cast<uint32_t>(BE16(t, at)) << 16 | BE16(t, at + 2);
}

// An installed font file as the device's font: its tables, its glyphs and
// metrics by glyph id, its character map through FreeType (codes below 256
// are Latin-1, the Unicode text's codes Unicode).
class InstalledFont : public fonttest::FileFont {
 public:
  InstalledFont(GFontImp* imp, const char* path)
      : FileFont(imp, nullptr),
        fBytes(std::make_shared<ttftest::TTFontBytes>(ttftest::TTFontBytes::FromFile(path))),
        fFace(std::make_shared<Face>(path)) {
    // The base is built before fBytes exists, so it gets a null file first and the pointer is set
    // here.
    file = fBytes.get();
    kind = 2;
  }
  // Copies share the file bytes and the FreeType face. Draw hands a copy to each text graphic, so
  // the end of one copy must not close the face for the others.
  InstalledFont(const InstalledFont& other)
      : FileFont(other), fBytes(other.fBytes), fFace(other.fFace) {
    file = fBytes.get();
  }
  InstalledFont* Copy() const override { return new InstalledFont(*this); }
  bool Loaded() const { return fBytes->IsOpen() && fFace->face; }

  // FreeType gives 0, the missing glyph, for a code the font doesn't map; a face that failed to
  // open gives the same answer.
  uint16_t GetGlyphId(uint32_t code, int32_t) override {
    return fFace->face ? static_cast<uint16_t>(FT_Get_Char_Index(fFace->face, code)) : 0;
  }
  int32_t GetNumGlyphs(uint16_t* count) override {
    *count = BE16(fBytes->Table("maxp"), 4);
    return *count ? 1 : 0;
  }
  // The glyph's data lies between its own loca entry and the next one. Short entries hold half the
  // offset: for glyph 3 the entries at bytes 6 and 8, say 100 and 130, mean bytes 200 to 260 of
  // glyf, 60 in length. An empty glyph such as a space has two equal entries and returns 0 with
  // out untouched. So does an id beyond the table, because its end reads as 0.
  uint32_t GetGlyphBytes(uint32_t, uint16_t glyph, std::unique_ptr<GTableData>* out) override {
    const std::string loca = fBytes->Table("loca"), glyf = fBytes->Table("glyf");
    const bool longOffsets = BE16(fBytes->Table("head"), 50) == 1;
    const size_t at =
        longOffsets ? BE32(loca, 4 * size_t{glyph}) : 2 * size_t{BE16(loca, 2 * size_t{glyph})};
    const size_t end = longOffsets ? BE32(loca, 4 * size_t{glyph} + 4)
                                   : 2 * size_t{BE16(loca, 2 * size_t{glyph} + 2)};
    if (end <= at || end > glyf.size()) return 0;
    const uint32_t n = static_cast<uint32_t>(end - at);
    auto bytes = CopyBytes(reinterpret_cast<const uint8_t*>(glyf.data() + at), n);
    *out = std::make_unique<GTableData>(std::move(bytes), n);
    return n;
  }
  int32_t GetHorizontalGlyphMetrics(uint16_t glyph, int16_t* advance, int16_t* lsb) override {
    const std::string hmtx = fBytes->Table("hmtx");
    const uint16_t longs = BE16(fBytes->Table("hhea"), 34);
    // Without this test the subtraction below would wrap round to a huge index.
    if (longs == 0) return 0;
    // Glyphs from longs onward have no advance of their own and repeat the last one; their side
    // bearings follow the long entries as plain 16-bit values. With 3 long entries, glyph 5 takes
    // its advance from byte 8 and its bearing from byte 12 + 2 * 2 = 16.
    const size_t last = longs - 1u;
    *advance = static_cast<int16_t>(BE16(hmtx, 4 * std::min<size_t>(glyph, last)));
    *lsb =
        static_cast<int16_t>(glyph < longs ? BE16(hmtx, 4 * size_t{glyph} + 2)
                                           : BE16(hmtx, 4 * size_t{longs} + 2 * (glyph - longs)));
    return 1;
  }

 private:
  struct Face {
    explicit Face(const char* path) {
      if (FT_Init_FreeType(&library) == 0 && FT_New_Face(library, path, 0, &face) != 0)
        face = nullptr;
    }
    ~Face() {
      // The face goes before its library, because closing the library also destroys the faces
      // still open in it.
      if (face) FT_Done_Face(face);
      if (library) FT_Done_FreeType(library);
    }
    FT_Library library = nullptr;
    FT_Face face = nullptr;
  };
  std::shared_ptr<ttftest::TTFontBytes> fBytes;
  std::shared_ptr<Face> fFace;
};

class XLDownloads : public ::testing::Test, public SaltorFixture {
 public:
  void SetUp() override {
    ASSERT_EQ(StartDocument(), 0);
    ASSERT_EQ(StartPage(), 0);
  }
  // The face name given here is also the key in originals, so each font of a test needs its own
  // name. The returned pointer stays valid when more fonts are added: the vector moves its
  // unique_ptrs, not the fonts.
  InstalledFont* Font(const char* path, const char* face) {
    fonttest::FileFontSpec spec;
    spec.description.faceName = RWCString(face);
    fonttest::RegisterTestClasses();
    auto font = std::make_unique<InstalledFont>(
        fonttest::MakeImp(nullptr, spec.description, spec.request), path);
    fonts.push_back(std::move(font));
    originals[face] = path;
    return fonts.back().get();
  }
  // 8-bit text in encoding 4 (Latin-1 codes), 16-bit text in Unicode (16).
  template <typename Char>
  uint16_t Draw(GFont* font, const std::basic_string<Char>& text) {
    std::vector<int16_t> widths(text.size(), 40);
    // The graphic takes ownership of its font, so it gets a copy and the fixture's font can be
    // drawn with again.
    std::unique_ptr<GFont> handle(static_cast<GFont*>(font->Copy()));
    GTextStringGraphic g(std::move(handle), sizeof(Char) == 1 ? 4 : 16, text.data(), widths.data(),
                         1, static_cast<uint16_t>(text.size()), GShortPoint{100, 200}, nullptr,
                         nullptr);
    return device->DrawTextString(&g);
  }
  std::vector<std::unique_ptr<InstalledFont>> fonts;
  std::map<std::string, std::string> originals;
};

TEST_F(XLDownloads, InstalledFontsRenderFromTheirDownloadsAsFromTheirFiles) {
  InstalledFont* dejavu = Font(kDejaVu, "DejaVu Sans");
  InstalledFont* serif = Font(kDejaVuSerifBold, "DejaVu Serif Bold");
  InstalledFont* liberation = Font(kLiberation, "Liberation Sans");
  InstalledFont* italic = Font(kLiberationItalic, "Liberation Serif Italic");
  for (InstalledFont* f : {dejavu, serif, liberation, italic}) ASSERT_TRUE(f->Loaded());
  // Accented letters are composites in these files: their components go
  // out with them.
  const std::string latin = "The quick brown fox, 0123456789 \xE0\xE9\xEE\xF5\xFC \xC5\xC7\xD1!";
  for (InstalledFont* f : {dejavu, serif, liberation, italic}) ASSERT_EQ(Draw(f, latin), 0);
  ASSERT_EQ(Draw(dejavu, std::string("Sphinx of black quartz \xA9\xBD")), 0);
  ASSERT_EQ(Draw(dejavu, std::u16string(u"\u03A9\u03BB\u0416\u20AC\u2248")), 0);
  ASSERT_EQ(Draw(liberation, std::u16string(u"\u0141\u00F8d\u017A \u20AC")), 0);

  // A full download is removed and sent again with the next text.
  GDownloadedFontRef* record = device->GetDownloadList()->Find(*liberation);
  ASSERT_NE(record, nullptr);
  // Raises the count to 224 without sending that many glyphs: a record at 40 gets 184 added. The
  // record isn't used after the next draw, which removes this download.
  record->AddGlyphCount(static_cast<int16_t>(224 - record->GetGlyphCount()));
  ASSERT_EQ(Draw(liberation, std::string("Jived fox nymph grabs quick waltz")), 0);

  const std::vector<uint8_t> stream = Bytes();
  const xlfont::Job job = xlfont::Decode(stream);
  ASSERT_TRUE(job.ok) << job.error;
  int removed = 0;
  for (const xlfont::Event& e : job.events) {
    removed += e.kind == xlfont::Event::kRemove;
    // The fonts' em of 100 dots: the rendering check renders at it too.
    if (e.kind == xlfont::Event::kText) {
      EXPECT_FLOAT_EQ(e.charSize, 100);
    }
  }
  EXPECT_EQ(removed, 1);
  // Four first downloads and the one sent again after the removal; the further texts in DejaVu
  // Sans and Liberation Sans add no font of their own.
  EXPECT_EQ(job.fonts.size(), 5u);
  bool composites = false;
  for (const xlfont::Font& f : job.fonts)
    for (const xlfont::Character& c : f.characters)
      composites = composites || !xlfont::ComponentGlyphs(c.glyphData).empty();
  // Makes sure the accented letters really brought composites into the stream, or the rendering
  // check would pass without having tried any.
  EXPECT_TRUE(composites);

  // One for each of the eight texts drawn above.
  EXPECT_EQ(xlfont::ExpectShownGlyphsDownloadedOnceBeforeUse(stream), 8u);
  // 181 distinct glyphs, each at five sizes; the bitmaps are equal to the byte.
  EXPECT_GT(xlfont::ExpectDownloadsRenderLikeOriginal(stream, originals, {9, 13, 24, 50, 120}),
            170u);
}

TEST_F(XLDownloads, TheRenderingCheckFindsADamagedGlyphAndAMissingOriginal) {
  InstalledFont* dejavu = Font(kDejaVu, "DejaVu Sans");
  ASSERT_TRUE(dejavu->Loaded());
  ASSERT_EQ(Draw(dejavu, std::string("OK")), 0);
  const std::vector<uint8_t> stream = Bytes();
  // The glyph of 'K' with one byte of its last coordinates changed.
  const xlfont::Job job = xlfont::Decode(stream);
  ASSERT_TRUE(job.ok) << job.error;
  ASSERT_EQ(job.fonts.size(), 1u);
  const xlfont::Character* k = job.fonts[0].FindCode('K');
  ASSERT_NE(k, nullptr);
  ASSERT_GT(k->glyphData.size(), 20u);
  const auto at =
      std::search(stream.begin(), stream.end(), k->glyphData.begin(), k->glyphData.end());
  ASSERT_NE(at, stream.end());
  std::vector<uint8_t> damaged = stream;
  // Flips one bit and keeps the length: with the data at 500 and 60 bytes long, byte 557 changes.
  // The stream therefore still decodes, and it's left to the rendering check to notice.
  damaged[static_cast<size_t>(at - stream.begin()) + k->glyphData.size() - 3] ^= 0x40;
  ASSERT_TRUE(xlfont::Decode(damaged).ok);
  {
    ::testing::TestPartResultArray failures;
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
    // The reporter catches the failures expected here, so they don't fail this test; it stops
    // doing so at the end of its block.
    xlfont::ExpectDownloadsRenderLikeOriginal(damaged, originals, {50});
    EXPECT_GT(failures.size(), 0);
  }
  // 'K' sent as the glyph of 'O': each glyph renders as the original's, but
  // the code carries the wrong character.
  const xlfont::Character* o = job.fonts[0].FindCode('O');
  ASSERT_NE(o, nullptr);
  std::vector<uint8_t> swapped = stream;
  // The id is two bytes, high byte first, directly before the glyph data. The next assertion
  // confirms that before anything is overwritten.
  const size_t header = static_cast<size_t>(at - stream.begin()) - 2;  // the glyph id field
  ASSERT_EQ(swapped[header] << 8 | swapped[header + 1], k->glyphId);
  swapped[header] = static_cast<uint8_t>(o->glyphId >> 8);
  swapped[header + 1] = static_cast<uint8_t>(o->glyphId);
  // Just the id changes and the outline behind it is still that of 'K', so the id of 'O' now
  // stands before two different outlines.
  const std::vector<std::string> faults = xlfont::DownloadOrderFaults(xlfont::Decode(swapped));
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_NE(faults[0].find("sent again with other data"), std::string::npos) << faults[0];
  {
    ::testing::TestPartResultArray failures;
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
    xlfont::ExpectDownloadsRenderLikeOriginal(swapped, originals, {50});
    ASSERT_EQ(failures.size(), 1);
    EXPECT_NE(std::string(failures.GetTestPartResult(0).message()).find("where the original maps"),
              std::string::npos);
  }
  {
    ::testing::TestPartResultArray failures;
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
    // With no file to compare against, the check must report a failure and count 0 glyphs, not
    // pass silently.
    EXPECT_EQ(xlfont::ExpectDownloadsRenderLikeOriginal(stream, {}, {50}), 0u);
    ASSERT_EQ(failures.size(), 1);
    EXPECT_NE(std::string(failures.GetTestPartResult(0).message()).find("no original file"),
              std::string::npos);
  }
  // The unaltered stream passes with both glyphs counted and no reporter in place, so the failures
  // above come from the changes made to it.
  EXPECT_EQ(xlfont::ExpectDownloadsRenderLikeOriginal(stream, originals, {50}), 2u);
}

}  // namespace
