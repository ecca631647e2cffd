// The renderer's font classes: technology, emboldening, measuring, handles
// and stored forms, and a glyph of an installed font reaching the font
// model as bytes, outline and bitmap.
#include "render/fonts/ntfonts.h"

#include <gtest/gtest.h>

#include "framework/object/persist/registry.h"
#include "framework/pipeline/text/textstring.h"
#include "render/ddi/renderregistry.h"
#include "render/fonts/fonttesting.h"
#include "render/fonts/ttfontnt.h"
#include "testing/chainjobstate.h"
#include "testing/pipetest.h"

namespace {

using fonttesting::EngineFont;
using pipetest::U16;
using pipetest::U32;

// Exercises the renderer's font handles and their implementations against fonts opened through the
// test engine. The fixture registers the persistent classes and installs a fresh reader pool
// before each test, then drops the pool and the factory. A typical test opens an EngineFont, wraps
// it in a GTTFont or GBitmapFont with a Request and a Choice, and checks what the handle, its
// implementation or the pooled reader returns. Fonts made from 64 zero bytes give the failing
// cases. The storing tests compare the bytes from SaveFile with golden strings put together from
// U16, U32, Root and kNil.
std::string SaveFile(const RWCollectable& object) {
  RWFile file;
  RWWriteObject(file, &object);
  return file.MemoryContents();
}
// The twelve bytes that follow the class id in each golden string here; the instance number comes
// last, so a test sets it before saving.
std::string Root(uint32_t instance) { return U32(1) + U32(0) + U32(instance); }
// A nil reference takes six bytes: class id 0xFFFF, then a zero long.
const std::string kNil = U16(0xFFFF) + U32(0);

class Fonts : public testing::Test {
 protected:
  // The classes must be registered before a test reads an object back, and the pool must exist
  // before a TrueType font is built, because the font gets its file through it.
  void SetUp() override {
    RegisterRenderLibraryClasses();
    fonttesting::FontTestFactory::Install();
    InstallTTFontFilePool(std::make_unique<GTTFontFilePoolNT>());
  }
  // The pool and the factory are process-wide, so dropping them keeps one test's readers out of
  // the next. The fonts are locals of the test body and are gone by the time this runs.
  void TearDown() override {
    DestroyTTFontFilePool();
    DestroyOSFactory();
  }
  // The face name stays the same even for tests that open Liberation Serif: the pool identifies a
  // file by the engine font's own metrics and view, not by this name.
  static GFontDescription Request(int16_t em = 40, uint16_t weight = 400) {
    GFontDescription d;
    d.emHeight = em;
    d.weight = weight;
    d.scale1 = d.scale2 = 1.0f;
    d.faceName = "DejaVu Sans";
    return d;
  }
  // The weight asked for is separate from the weight in Request. The bold test relies on this,
  // raising only this one.
  static GFontRequest Choice(uint16_t weight = 400) {
    GFontRequest r;
    r.requestedWeight = weight;
    r.requestValue1 = 16;
    r.requestValue2 = 4;
    return r;
  }
};

TEST_F(Fonts, TechnologyAndDownload) {
  EngineFont font(fonttesting::kDejaVuSans, 40);
  GTTFont tt(font.font, Request(), Choice(), nullptr);
  GBitmapFont bitmap(font.font, Request(), Choice(), nullptr);
  EXPECT_EQ(tt.GetFontKind(), 3u);
  EXPECT_EQ(bitmap.GetFontKind(), 1u);
  EXPECT_EQ(tt.CanDownload(), 1);
  EXPECT_EQ(bitmap.CanDownload(), 1);
  // The ids run from the class to its bases: 853 is GTTFont and 857 is GBitmapFont, so a TrueType
  // handle also passes as a bitmap one. The implementations pair up the same way, 854 with 858.
  EXPECT_TRUE(tt.IsKindOf(853) && tt.IsKindOf(857) && tt.IsKindOf(851) && tt.IsKindOf(751));
  EXPECT_TRUE(tt.GetImp()->IsKindOf(854) && tt.GetImp()->IsKindOf(858) &&
              tt.GetImp()->IsKindOf(852));
  // A font whose file cannot be pooled cannot be downloaded.
  const std::string bytes(64, '\0');
  EngineFont raw(kvddi::CreateRawFont(bytes.data(), 64));
  GTTFont none(raw.font, Request(), Choice(), nullptr);
  EXPECT_EQ(none.CanDownload(), 0);
}

TEST_F(Fonts, AGlyphReachesTheFontModelAsBytesOutlineAndBitmap) {
  for (const char* path : {fonttesting::kDejaVuSans, fonttesting::kLiberationSerif}) {
    SCOPED_TRACE(path);
    EngineFont font(path, 40);
    GTTFont tt(font.font, Request(), Choice(), nullptr);
    const uint16_t glyph = tt.GetGlyphId(u'A', 16);  // a Unicode code
    // Glyph 0 would mean the code was not found, and the checks below would then say nothing about
    // 'A'.
    ASSERT_NE(glyph, 0);
    std::unique_ptr<GTableData> data;
    EXPECT_GT(tt.GetGlyphBytes(0, glyph, &data), 10u);
    std::unique_ptr<GTableData> outline = tt.GetGlyphOutline(glyph);
    ASSERT_TRUE(outline);
    EXPECT_TRUE(fonttesting::DecodeOutline(outline->GetData(), outline->GetLength()).ok);
    int16_t box[4];
    std::unique_ptr<GTableData> bits;
    EXPECT_GT(tt.GetGlyphBitmap(glyph, 1, box, &bits), 0u);
    EXPECT_GT(box[1], 20);  // the cap height of a 40-pixel font
    uint16_t count = 0;
    EXPECT_EQ(tt.GetNumGlyphs(&count), 1);
    EXPECT_GT(count, 2000);
    std::unique_ptr<GTableData> head;
    // The 'head' table has a fixed length of 54 bytes, so the exact count holds for both fonts,
    // and reading the table must agree with asking for its size.
    EXPECT_EQ(tt.GetFontTableData(GTTFontReader::kHead, 0, &head), 54u);
    EXPECT_EQ(tt.GetFontTableSize(GTTFontReader::kHead), 54u);
  }
}

// A page kept past its drawing call is replayed without the engine's font:
// what a download reads must have been secured with the text.
TEST_F(Fonts, ASecuredTextDownloadsAfterTheEngineFontIsGone) {
  EngineFont font(fonttesting::kDejaVuSans, 40);
  GTTFont tt(font.font, Request(), Choice(), nullptr);
  const uint16_t codes[] = {u'A', u'B'};
  // Two codes of two bytes each, matching the count and the width passed for the array.
  const GTextString text(std::make_unique<GValueArray>(codes, 2, 2), 2, 2, 16);
  // Securing has to come before SetCreatorFont(nullptr), since after that there is no engine font
  // left to read from.
  tt.SecureTextGlyphs(text, 2);
  const uint16_t glyph = tt.GetGlyphId(u'A', 16);
  ASSERT_NE(glyph, 0);
  tt.SetCreatorFont(nullptr);
  for (uint32_t table : {GTTFontReader::kHead, GTTFontReader::kMaxp, GTTFontReader::kHhea,
                         GTTFontReader::kHmtx, GTTFontReader::kCmap}) {
    // The size is asked for first and the read must return the same number, so both answers have
    // to survive the loss of the engine font.
    const uint32_t size = tt.GetFontTableSize(table);
    EXPECT_GT(size, 0u) << table;
    std::unique_ptr<GTableData> data;
    EXPECT_EQ(tt.GetFontTableData(table, 0, &data), size) << table;
  }
  std::unique_ptr<GTableData> bytes;
  // The reader looks in its glyph cache before it needs an engine font, which is why a secured
  // glyph can still be delivered.
  EXPECT_GT(tt.GetGlyphBytes(0, glyph, &bytes), 10u);
}

TEST_F(Fonts, SimulatedBoldEmboldensTheGlyphImages) {
  EngineFont font(fonttesting::kDejaVuSans, 100);
  GBitmapFont plain(font.font, Request(100, 400), Choice(400), nullptr);
  // Only the requested weight differs, 700 against 400 on the same regular font, so any difference
  // in the images comes from the emboldening.
  GBitmapFont bold(font.font, Request(100, 400), Choice(700), nullptr);
  auto* plainImp = static_cast<GBitmapFontImp*>(plain.GetImp());
  auto* boldImp = static_cast<GBitmapFontImp*>(bold.GetImp());
  EXPECT_EQ(plainImp->IsEmboldened(), 0);
  EXPECT_EQ(boldImp->IsEmboldened(), 1);
  GGlyphRecord a, b;
  std::unique_ptr<GTableData> bitsA, bitsB;
  const uint16_t glyph = 36;  // 'A'
  plain.GetGlyphImage(glyph, 0, &a, &bitsA);
  bold.GetGlyphImage(glyph, 0, &b, &bitsB);
  // Size 100: offsets 2 and 2 at 0 degrees, two rows more, two more pixels.
  EXPECT_EQ(b.height, a.height + 2);
  EXPECT_EQ(b.top, a.top + 2);
  // The recorded width stays that of the plain glyph; the two extra pixels show only in the row
  // width below.
  EXPECT_EQ(b.width, a.width);
  // Rows are padded to whole 32-bit units after the two pixels are added: a width of 62 gives 95 /
  // 32 * 32 = 64, while 63 gives 96.
  EXPECT_EQ(b.rowWidth, (a.width + 2 + 31) / 32 * 32);
  GGlyphRecord metrics;
  // The record fetched without an image must agree with the one that came with the image.
  EXPECT_EQ(plain.GetGlyphRecord(glyph, &metrics), 1);
  EXPECT_EQ(metrics.height, a.height);
}

TEST_F(Fonts, MeasuringCharacterRanges) {
  EngineFont font(fonttesting::kDejaVuSans, 20);
  GBitmapFont bitmap(font.font, Request(20), Choice(), nullptr);
  auto* imp = static_cast<GBitmapFontImp*>(bitmap.GetImp());
  // With no bit set there is nothing to measure, which counts as success.
  EXPECT_EQ(imp->SecureFace(0, 0), 1);
  EXPECT_EQ(imp->GetProvider()->GetGlyphCount(), 0u);
  EXPECT_EQ(imp->SecureFace(1, 0), 1);
  // The codes 32 to 255 make 256 - 32 = 224 glyphs.
  EXPECT_EQ(imp->GetProvider()->GetGlyphCount(), 224u);
  EXPECT_EQ(imp->GetSerial(), 224u);  // the measured-glyph counter
  // An engine font without glyphs: the first code fails and ends the range.
  const std::string bytes(64, '\0');
  EngineFont raw(kvddi::CreateRawFont(bytes.data(), 64));
  GBitmapFont empty(raw.font, Request(20), Choice(), nullptr);
  auto* emptyImp = static_cast<GBitmapFontImp*>(empty.GetImp());
  EXPECT_EQ(emptyImp->SecureFace(1, 0), 0);
  // On a TrueType font the bit that counts is bit 1.
  GTTFont tt(font.font, Request(20), Choice(), nullptr);
  auto* ttImp = static_cast<GTTFontImp*>(tt.GetImp());
  // This succeeds because bit 1 is clear and nothing is tried; the cache lookup below confirms
  // that no outline was stored.
  EXPECT_EQ(ttImp->SecureFace(1, 16), 1);
  // The space has no outline and fails; every later code is still tried.
  const uint16_t a = ttImp->GetGlyphIndex(u'A', 16);
  EXPECT_FALSE(ttImp->GetFile()->FindCachedGlyphExtra(a));
  // The result is 0 because of the space alone. The two lookups that follow, 'A' and the last code
  // 0xFF, show that the range was still walked to its end.
  EXPECT_EQ(ttImp->SecureFace(2, 16), 0);
  EXPECT_TRUE(ttImp->GetFile()->FindCachedGlyphExtra(a));
  EXPECT_TRUE(ttImp->GetFile()->FindCachedGlyphExtra(ttImp->GetGlyphIndex(0xFF, 16)));
  GTTFont ttEmpty(raw.font, Request(20), Choice(), nullptr);
  EXPECT_EQ(static_cast<GTTFontImp*>(ttEmpty.GetImp())->SecureFace(2, 16), 0);
}

TEST_F(Fonts, HandlesShareTheirImplementation) {
  EngineFont font(fonttesting::kDejaVuSans, 20);
  auto first = std::make_unique<GTTFont>(font.font, Request(), Choice(), nullptr);
  std::unique_ptr<GTTFont> second(static_cast<GTTFont*>(first->Copy()));
  // Copying a handle shares the implementation and raises its use count, so releasing the first
  // handle leaves the second one working.
  ASSERT_EQ(first->GetImp(), second->GetImp());
  EXPECT_EQ(first->GetImp()->GetUseCount(), 2u);
  first.reset();
  EXPECT_EQ(second->GetImp()->GetUseCount(), 1u);
  EXPECT_EQ(second->GetFontKind(), 3u);
  // Implementation copies hold a file handle of their own on one reader.
  std::unique_ptr<GTTFontImp> copy(static_cast<GTTFontImp*>(second->GetImp()->Copy()));
  auto* imp = static_cast<GTTFontImp*>(second->GetImp());
  // Handles are separate but the reader is shared, so what one copy caches in the reader is there
  // for the other.
  EXPECT_NE(copy->GetFile(), imp->GetFile());
  EXPECT_EQ(copy->GetFile()->GetReader(), imp->GetFile()->GetReader());
}

TEST_F(Fonts, SavingATrueTypeFontMarksItsReaderUsedByTheJob) {
  EngineFont font(fonttesting::kDejaVuSans, 20);
  ChainJobState job(41);
  GTTFont tt(font.font, Request(), Choice(), &job);
  GTTFontReader* reader = static_cast<GTTFontImp*>(tt.GetImp())->GetFile()->GetReader();
  ASSERT_TRUE(reader);
  // Checked before saving as well, so that the mark can only have come from SaveFile.
  EXPECT_FALSE(reader->HasSaver(41));
  SaveFile(tt);
  EXPECT_TRUE(reader->HasSaver(41));
  EXPECT_EQ(tt.GetImp()->IsSaved(), 1);
}

TEST_F(Fonts, StoredFormsOfTheNodeAndTheProvider) {
  const uint8_t ab[2] = {'a', 'b'};
  GBitmapGlyphCacheNode node(std::make_unique<GTableData>(ab, 2, 0), GGlyphRecord{-2, 7, 32, 2, 9});
  node.SetInstanceNumber(5);
  // The golden string is 44 bytes: 18 up to the instance number, a version, the length 2 with its
  // bytes, two longs and four words. The top of -2 appears as 0xFFFE.
  const std::string nodeGolden = U32(0x8888) + U16(871) + Root(5) + U32(1) + U32(2) + "ab" +
                                 U32(0) + U32(1) + U16(0xFFFE) + U16(7) + U16(32) + U16(2);
  EXPECT_EQ(SaveFile(node), nodeGolden);
  // The store size leaves out the first six bytes, the leading long and the class id: 44 - 6 = 38.
  EXPECT_EQ(node.BinaryStoreSize(), nodeGolden.size() - 6);
  auto read = pipetest::RoundTripFile(node);
  ASSERT_TRUE(read);
  GGlyphRecord record;
  read->GetMetrics(&record);
  EXPECT_EQ(record, (GGlyphRecord{-2, 7, 32, 2, 0}));  // the width is not kept
  // Equality holds although the width went from 9 to 0, so the comparison does not take the width
  // into account.
  EXPECT_TRUE(read->IsEqualTo(&node));
  auto portable = pipetest::RoundTripPortable(node);
  ASSERT_TRUE(portable);
  EXPECT_TRUE(portable->IsEqualTo(&node));

  GBitmapFontManagerNT provider;
  provider.SetInstanceNumber(6);
  const std::string providerGolden = U32(0x8888) + U16(865) + Root(6) + U32(1) + kNil + U32(1);
  EXPECT_EQ(SaveFile(provider), providerGolden);
  EXPECT_EQ(provider.BinaryStoreSize(), providerGolden.size() - 6);
  // With a glyph stored, the nil reference of the golden string above gives way to real content,
  // which the round trip must bring back.
  provider.StoreGlyph(65, std::make_unique<GTableData>(ab, 2, 0), GGlyphRecord{1, 2, 32, 1, 3});
  auto restored = pipetest::RoundTripFile(provider);
  ASSERT_TRUE(restored);
  EXPECT_TRUE(restored->IsEqualTo(&provider));
  EXPECT_EQ(restored->GetGlyphCount(), 1u);
}

TEST_F(Fonts, StoredFormsOfTheHandlesAndImplementations) {
  // Both handle classes are expected to write the same bytes apart from the class id, so GTTFont
  // adds no stored field of its own.
  for (RWClassID id : {RWClassID{857}, RWClassID{853}}) {
    std::unique_ptr<GBitmapFont> handle(id == 857 ? new GBitmapFont() : new GTTFont());
    handle->SetInstanceNumber(8);
    // The handle's base part (version, device ticket, font id, serial), then
    // its version.
    const std::string golden =
        U32(0x8888) + U16(uint16_t(id)) + Root(8) + U32(1) + U32(0) + U32(0) + U32(0) + U32(1);
    EXPECT_EQ(SaveFile(*handle), golden) << id;
    EXPECT_EQ(handle->BinaryStoreSize(), golden.size() - 6);
  }
  EngineFont font(fonttesting::kDejaVuSans, 20);
  GBitmapFontImp bitmap(font.font, Request(), Choice());
  // The provider is written inside the implementation, so its instance number is fixed here to
  // make the tail of the saved bytes predictable.
  bitmap.GetProvider()->SetInstanceNumber(9);
  const std::string providerPart = U16(865) + Root(9) + U32(1) + kNil + U32(1);
  std::string saved = SaveFile(bitmap);
  // Guards the subtraction below, which would wrap around on a shorter string.
  ASSERT_GT(saved.size(), providerPart.size() + 4);
  EXPECT_EQ(saved.substr(4, 2), U16(858));
  EXPECT_EQ(saved.substr(saved.size() - providerPart.size() - 4), U32(1) + providerPart);
  EXPECT_EQ(bitmap.BinaryStoreSize(), saved.size() - 6);
  auto readBitmap = pipetest::RoundTripFile(bitmap);
  ASSERT_TRUE(readBitmap);
  EXPECT_TRUE(readBitmap->IsEqualTo(&bitmap));

  // Without a file handle the TrueType part is its version and a nil
  // reference: 10 bytes.
  const std::string bytes(64, '\0');
  EngineFont raw(kvddi::CreateRawFont(bytes.data(), 64));
  GTTFontImp tt(raw.font, Request(), Choice());
  ASSERT_EQ(tt.GetFile(), nullptr);
  saved = SaveFile(tt);
  EXPECT_EQ(saved.substr(4, 2), U16(854));
  EXPECT_EQ(saved.substr(saved.size() - 10), U32(1) + kNil);
  EXPECT_EQ(tt.BinaryStoreSize(), saved.size() - 6);
  GTTFontImp pooled(font.font, Request(), Choice());
  ASSERT_TRUE(pooled.GetFile());
  // The qualified call bypasses the override to get the size of the bitmap part alone; the
  // TrueType part adds a four-byte version and the reference to its file handle.
  EXPECT_EQ(pooled.BinaryStoreSize(),
            static_cast<const GBitmapFontImp&>(pooled).GBitmapFontImp::BinaryStoreSize() + 4 +
                RWReferenceStoreSize(pooled.GetFile()));
}

}  // namespace
