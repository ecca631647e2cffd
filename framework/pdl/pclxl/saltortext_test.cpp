// PCL XL text: font selection through the text state, TrueType and bitmap
// downloads, checked against the published font format's bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "framework/object/os/unicode.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/settingkeys.h"
#include "framework/pdl/downloadedfontlist.h"
#include "framework/pdl/pclxl/xlencoders.h"
#include "framework/pdl/pclxl/xlglyphcomponents.h"
#include "framework/pdl/pclxl/xltesthelp.h"
#include "framework/pipeline/text/devicefontlist.h"
#include "framework/pipeline/text/textgraphic.h"
#include "framework/pipeline/text/textstring.h"
#include "testing/alloc/failingnew.h"
#include "testing/fontfiletest.h"
#include "testing/saltortest.h"
#include "testing/sfntbuilder.h"
#include "testing/ttfsource.h"
#include "testing/xlfontdecode.h"

namespace {

using ttftest::CompositeGlyphOf;
using ttftest::SimpleGlyphOfSize;

// An outline font whose glyph i + 1 serves code 'A' + i (and any code from
// 0x100 on, for the large-font cases); glyph data and tables are the test's.
class XLTestFont : public fonttest::FileFont {
 public:
  using FileFont::FileFont;
  XLTestFont* Copy() const override { return new XLTestFont(*this); }
  int32_t GetNumGlyphs(uint16_t* count) override {
    *count = static_cast<uint16_t>(glyphData.size());
    return glyphData.empty() ? 0 : 1;
  }
  uint16_t GetGlyphId(uint32_t code, int32_t) override {
    if (code >= 'A' && code < 'A' + glyphData.size() - 1)
      return static_cast<uint16_t>(code - 'A' + 1);
    if (code >= 0x100 && !glyphData.empty()) return 1;
    return 0;
  }
  uint32_t GetGlyphBytes(uint32_t, uint16_t glyph, std::unique_ptr<GTableData>* out) override {
    if (glyph >= glyphData.size()) return 0;
    const std::string& g = glyphData[glyph];
    auto bytes =
        CopyBytes(reinterpret_cast<const uint8_t*>(g.data()), static_cast<uint32_t>(g.size()));
    *out = std::make_unique<GTableData>(std::move(bytes), static_cast<uint32_t>(g.size()));
    return static_cast<uint32_t>(g.size());
  }
  int32_t GetHorizontalGlyphMetrics(uint16_t glyph, int16_t* advance, int16_t* lsb) override {
    *advance = static_cast<int16_t>(500 + glyph);
    *lsb = 7;
    return 1;
  }
  int32_t GetVerticalGlyphMetrics(uint16_t, int16_t* value, int16_t* tsb) override {
    *value = 1000;
    *tsb = 11;
    return 1;
  }
  int32_t GetTypoDescender(int16_t* d) override {
    *d = descender;
    return hasDescender ? 1 : 0;
  }
  // A table the directory announces but whose bytes cannot be had.
  uint32_t GetFontTableData(uint32_t position, uint32_t offset,
                            std::unique_ptr<GTableData>* out) override {
    if (position == unreadable) return 0;
    return FileFont::GetFontTableData(position, offset, out);
  }
  std::vector<std::string> glyphData;
  uint32_t unreadable = UINT32_MAX;
  bool hasDescender = false;
  int16_t descender = 0;
};

std::string Hex(const std::string& s) { return ::Hex(std::vector<uint8_t>(s.begin(), s.end())); }
std::string Table(size_t n, char fill) { return std::string(n, fill); }

class XLTextFixture : public ::testing::Test, public SaltorFixture {
 public:
  void SetUp() override {
    ASSERT_EQ(StartDocument(), 0);
    ASSERT_EQ(StartPage(), 0);
  }
  // An outline (kind 2) or bitmap (kind 1) font over the given tables.
  // A new device whose configuration holds one list of these printer fonts.
  void Residents(const std::vector<GDeviceFontDescription>& ds) {
    configuration = new GConfiguration();
    auto* composite = new GDeviceFontListComposite();
    uint32_t key = 415;
    auto* list = new GDeviceFontList(&key);
    for (const auto& d : ds) list->AddFont(d);
    composite->AddChild(list);
    configuration->AddChild(composite);
    device = std::make_unique<GSaltor>(u"saltor", new GState(), configuration, nullptr);
    ASSERT_EQ(StartDocument(), 0);
    ASSERT_EQ(StartPage(), 0);
  }
  XLTestFont* Font(uint32_t kind, const char* face = "Test Sans",
                   std::map<std::string, std::string> tables = {},
                   const GFontRequest& request = GFontRequest(), int32_t vertical = 0) {
    fonttest::FileFontSpec spec;
    spec.description.faceName = RWCString(face);
    spec.description.vertical = vertical;
    spec.request = request;
    fonttest::RegisterTestClasses();
    auto* imp = fonttest::MakeImp(nullptr, spec.description, spec.request);
    auto font = std::make_unique<XLTestFont>(imp, nullptr);
    font->kind = kind;
    if (tables.empty())
      tables = {{"head", Table(54, 'h')},
                {"maxp", Table(32, 'm')},
                {"hhea", Table(36, 'a')},
                {"hmtx", Table(16, 'x')}};
    font->replaced = tables;
    font->glyphData = {SimpleGlyphOfSize(12), SimpleGlyphOfSize(20), SimpleGlyphOfSize(14),
                       SimpleGlyphOfSize(16)};
    fonts.push_back(std::move(font));
    return fonts.back().get();
  }
  uint16_t Draw(GFont* font, const std::string& text, int16_t x = 100, int16_t y = 200) {
    std::vector<int16_t> widths(text.size(), 40);
    std::unique_ptr<GFont> handle(static_cast<GFont*>(font->Copy()));
    GTextStringGraphic g(std::move(handle), 4, text.data(), widths.data(), 1,
                         static_cast<uint16_t>(text.size()), GShortPoint{x, y}, nullptr, nullptr);
    return device->DrawTextString(&g);
  }
  std::string RawFrom(size_t mark) {
    const std::vector<uint8_t> b = Bytes();
    return std::string(b.begin() + static_cast<std::ptrdiff_t>(std::min(mark, b.size())), b.end());
  }
  std::string Operators(size_t mark) {
    std::string out;
    for (const std::string& l : LinesFrom(mark)) {
      if (l.empty() || l[0] == ' ') continue;  // embedded data
      if (!out.empty()) out += ' ';
      out += l.substr(0, l.find(' '));
    }
    return out;
  }
  std::vector<std::unique_ptr<XLTestFont>> fonts;
};

using XLText = XLTextFixture;

TEST(XLSymbolSets, EncodingsMapToThePublishedSymbolSets) {
  const std::vector<std::pair<int32_t, uint16_t>> cases = {
      {1, 1},      {2, 2},    {3, 621},  {4, 629},  {5, 293},  {6, 180},  {7, 295},
      {8, 296},    {9, 310},  {12, 620}, {14, 306}, {15, 628}, {16, 590}, {17, 619},
      {18, 579},   {19, 643}, {20, 616}, {21, 616}, {22, 584}, {23, 596}, {53, 18540},
      {54, 18604}, {55, 460}, {10, 0},   {0, 0}};
  for (auto [e, set] : cases) EXPECT_EQ(GSaltor::GetSymbolSet(e), set) << e;
  for (int32_t e : {1, 16, 17, 23}) EXPECT_EQ(GSaltor::GetDownloadEncoding(e), 2) << e;
  for (int32_t e : {2, 3, 4, 15, 24}) EXPECT_EQ(GSaltor::GetDownloadEncoding(e), e) << e;
}

TEST_F(XLText, FirstTextDownloadsHeaderAndGlyphsBeforeSelectingTheFont) {
  XLTestFont* font = Font(2);
  const size_t mark = Lines().size();
  const size_t raw = Bytes().size();
  ASSERT_EQ(Draw(font, "AB"), 0);
  EXPECT_EQ(Operators(mark),
            "NewPath BeginFontHeader ReadFontHeader ReadFontHeader ReadFontHeader ReadFontHeader "
            "ReadFontHeader ReadFontHeader ReadFontHeader EndFontHeader "
            "BeginChar ReadChar EndChar BeginChar ReadChar ReadChar EndChar "
            "SetFont SetCursor Text");
  const std::string bytes = RawFrom(raw);
  // The font header: format 0, portrait, symbol set 19U (629), TrueType,
  // 224 characters (32 to 255).
  EXPECT_NE(Hex(bytes).find("00 00 02 75 01 00 00 E0"), std::string::npos);
  // The global TrueType segment: 12 + 16 x 3 + 56 (head) + 32 (maxp) bytes;
  // the offset table of three tables; the directory with gdir empty.
  const std::string gt = "47 54 00 00 00 94 00 01 00 00 00 03 00 20 00 01 00 10";
  EXPECT_NE(Hex(bytes).find(gt), std::string::npos);
  const std::string directory =
      "67 64 69 72 00 00 00 00 00 00 00 00 00 00 00 00 "
      "68 65 61 64 00 00 00 00 00 00 00 3C 00 00 00 38 "
      "6D 61 78 70 00 00 00 00 00 00 00 74 00 00 00 20";
  EXPECT_NE(Hex(bytes).find(directory), std::string::npos);
  // Galley segment without regions, then the null segment.
  EXPECT_NE(Hex(bytes).find("47 43 00 00 00 06 00 00 FF FF 00 00"), std::string::npos);
  // Glyph 0 under 0xFFFF, class 1: size 12 + 8, lsb 7, advance 500, glyph 0.
  EXPECT_NE(Hex(bytes).find("01 01 00 14 00 07 01 F4 00 00"), std::string::npos);
  // 'A' is glyph 1: advance 501.
  EXPECT_NE(Hex(bytes).find("01 01 00 1C 00 07 01 F5 00 01"), std::string::npos);
  const std::vector<std::string> lines = LinesFrom(mark);
  EXPECT_NE(lines[1].find("\"0TTTest Sans\""), std::string::npos) << lines[1];
  EXPECT_NE(lines[lines.size() - 3].find("SymbolSet=uint16(629)"), std::string::npos);

  // The same text again costs only the path, the cursor and the text.
  const size_t again = Lines().size();
  ASSERT_EQ(Draw(font, "AB"), 0);
  EXPECT_EQ(Operators(again), "NewPath SetCursor Text");
}

TEST_F(XLText, OptionalTablesMakeSixEntriesAndTablesArePadded) {
  XLTestFont* font = Font(2, "Six",
                          {{"head", Table(54, 'h')},
                           {"maxp", Table(32, 'm')},
                           {"hhea", Table(36, 'a')},
                           {"hmtx", Table(16, 'x')},
                           {"cvt ", Table(37, 'c')},
                           {"fpgm", Table(8, 'f')},
                           {"prep", Table(4, 'p')}});
  const size_t raw = Bytes().size();
  ASSERT_EQ(Draw(font, "A"), 0);
  const std::string hex = Hex(RawFrom(raw));
  // 6 tables: searchRange 64, entrySelector 2, rangeShift 32; the first
  // table at 12 + 96 = 108; the 37-byte 'cvt ' is listed as 40 and 'fpgm'
  // follows at 148.
  EXPECT_NE(hex.find("00 01 00 00 00 06 00 40 00 02 00 20"), std::string::npos);
  EXPECT_NE(hex.find("63 76 74 20 00 00 00 00 00 00 00 6C 00 00 00 28"), std::string::npos);
  EXPECT_NE(hex.find("66 70 67 6D 00 00 00 00 00 00 00 94 00 00 00 08"), std::string::npos);
  EXPECT_NE(hex.find(Hex(Table(37, 'c')) + " 00 00 00"), std::string::npos);

  // Read back: the directory in order, 'gdir' empty, 'cvt ' padded to 40.
  const xlfont::Job job = xlfont::Decode(Bytes());
  ASSERT_TRUE(job.ok) << job.error;
  ASSERT_EQ(job.fonts.size(), 1u);
  std::string tags;
  for (const xlfont::Table& t : job.fonts[0].tables) tags += t.tag + ";";
  EXPECT_EQ(tags, "cvt ;fpgm;gdir;head;maxp;prep;");
  const xlfont::Table* cvt = job.fonts[0].FindTable("cvt ");
  ASSERT_NE(cvt, nullptr);
  EXPECT_EQ(std::string(cvt->bytes.begin(), cvt->bytes.end()),
            Table(37, 'c') + std::string(3, '\0'));
  EXPECT_EQ(job.fonts[0].FindTable("gdir")->length, 0u);
}

TEST_F(XLText, LongHeaderDataGoesOutInBlocksOfAtMost65535) {
  const std::string table(70001, 't');
  const size_t mark = Lines().size();
  device->WriteFontData(reinterpret_cast<const uint8_t*>(table.data()), 70001, true);
  std::vector<std::string> lines;
  for (const std::string& l : LinesFrom(mark))
    if (l.rfind("ReadFontHeader", 0) == 0) lines.push_back(l);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("FontHeaderLength=uint16(65535)"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("FontHeaderLength=uint16(4469)"), std::string::npos) << lines[1];
}

TEST_F(XLText, DownloadNamesCountAcrossKinds) {
  XLTestFont* a = Font(2, "One");
  XLTestFont* b = Font(1, "Two");
  XLTestFont* c = Font(2, "Three");
  for (XLTestFont* f : {a, b, c}) ASSERT_EQ(Draw(f, "A"), 0);
  std::string names;
  for (const std::string& l : Lines())
    if (l.rfind("BeginFontHeader", 0) == 0)
      names += l.substr(l.find('"'), l.find('"', l.find('"') + 1) - l.find('"') + 1) + ";";
  EXPECT_EQ(names, "\"0TTOne\";\"1BMTwo\";\"2TTThree\";");
}

TEST_F(XLText, SimulatedBoldAndItalicGoIntoTheTextState) {
  const size_t mark = Lines().size();
  XLTextState q;
  q.fontName = "0TTTest Sans";
  q.size = 0.0f;
  q.bold = 0.015f;
  q.shearX = 0.31623f;
  device->ApplyTextState(q);
  const std::vector<std::string> lines = LinesFrom(mark);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "SetCharBoldValue CharBoldValue=real32(0.015)");
  EXPECT_EQ(lines[1], "SetCharShear CharShear=real32_xy(0.31623,0)");
  EXPECT_EQ(lines[2].rfind("SetCharScale", 0), 0u);
  EXPECT_EQ(lines[3].rfind("SetCharAngle", 0), 0u);
  EXPECT_NE(lines[4].find("CharSize=real32(1e-06)"), std::string::npos) << lines[4];
}

TEST_F(XLText, SelectionStringPlaceholdersRoundToQuarterPoints) {
  const struct {
    float size;
    const char* sent;
  } cases[] = {{50, "\x1B(s6.00v20.00H"},
               {51, "\x1B(s6.00v20.00H"},
               {52, "\x1B(s6.25v19.00H"},
               {0.5f, "\x1B(s0.25v480.00H"}};
  for (const auto& c : cases) {
    XLTextState q;
    q.fontName = "\x1B(s#HEIGHTv#PITCHH";
    q.size = c.size;
    device->ApplyTextState(q);
    EXPECT_EQ(device->GetTextState().fontName, c.sent) << c.size;
  }
}

TEST_F(XLText, CapacityExhaustedReleasesAndResendsTheWholeText) {
  XLTestFont* font = Font(2);
  ASSERT_EQ(Draw(font, "A"), 0);
  GDownloadedFontRef* record = device->GetDownloadList()->Find(*font);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->GetDeviceFontId(), 224);
  // 219 characters sent: 4 new positions fit, then 2 more do not.
  record->AddGlyphCount(static_cast<int16_t>(219 - record->GetGlyphCount()));
  const size_t mark = Lines().size();
  ASSERT_EQ(Draw(font, "BCDE"), 0);
  EXPECT_EQ(Operators(mark).find("RemoveFont"), std::string::npos) << Operators(mark);
  const size_t mark2 = Lines().size();
  ASSERT_EQ(Draw(font, "ABFG"), 0);
  // Released, header and glyph 0 again, then every character of the text:
  // A and B have glyphs, F and G none.
  EXPECT_EQ(
      Operators(mark2),
      "NewPath RemoveFont BeginFontHeader ReadFontHeader ReadFontHeader ReadFontHeader "
      "ReadFontHeader ReadFontHeader ReadFontHeader ReadFontHeader EndFontHeader "
      "BeginChar ReadChar EndChar BeginChar ReadChar ReadChar EndChar SetFont SetCursor Text");
  EXPECT_EQ(record->GetGlyphCount(), 4);
}

// A printer memory of one unit (10,485 bytes) holds one of two fonts with
// 6,000-byte 'prep' tables: the second header needs the room, so the older
// download is removed before it.
TEST_F(XLText, ASmallPrinterMemoryEvictsTheOlderDownloadForANewHeader) {
  configuration = new GConfiguration();
  uint32_t key = kvkeys::kPrinterMemory;
  configuration->AddChild(new GRangeAttribute(0, 1000, 1, 1, &key));
  device = std::make_unique<GSaltor>(u"saltor", new GState(), configuration, nullptr);
  ASSERT_EQ(StartDocument(), 0);
  ASSERT_EQ(StartPage(), 0);
  const size_t mark = Lines().size();
  for (const char* face : {"First", "Second"}) {
    XLTestFont* font = Font(2, face,
                            {{"head", Table(54, 'h')},
                             {"maxp", Table(32, 'm')},
                             {"hhea", Table(36, 'a')},
                             {"hmtx", Table(16, 'x')},
                             {"prep", Table(6000, 'p')}});
    ASSERT_EQ(Draw(font, "A"), 0);
  }
  std::vector<std::string> heads;
  for (const std::string& l : LinesFrom(mark))
    if (l.rfind("RemoveFont ", 0) == 0 || l.rfind("BeginFontHeader ", 0) == 0)
      heads.push_back(l.substr(0, l.find(' ')) + " " +
                      l.substr(l.find('"') + 1, l.rfind('"') - l.find('"') - 1));
  EXPECT_EQ(heads, (std::vector<std::string>{"BeginFontHeader 0TTFirst", "RemoveFont 0TTFirst",
                                             "BeginFontHeader 1TTSecond"}));
}

TEST_F(XLText, CompositesSendEachComponentOnceAndStopOnSelfReference) {
  XLTestFont* font = Font(2);
  // 'A' (glyph 1) is a composite of glyphs 2 and 3; glyph 3 names itself.
  font->glyphData[1] = CompositeGlyphOf({2, 3});
  font->glyphData[3] = CompositeGlyphOf({3, 3});
  const size_t mark = Lines().size();
  ASSERT_EQ(Draw(font, "AAB"), 0);
  int chars = 0;
  for (const std::string& l : LinesFrom(mark)) chars += l.rfind("ReadChar", 0) == 0;
  // Glyph 0, then 'A' with glyphs 2 and 3 under 0xFFFF; 'B' is glyph 2,
  // already sent as a glyph but not under its code.
  EXPECT_EQ(chars, 5);
  EXPECT_EQ(xlfont::ExpectShownGlyphsDownloadedOnceBeforeUse(Bytes()), 1u);
}

// The ReadChar lines from a point on, as "code:size".
std::vector<std::string> CharBlocks(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const std::string& l : lines) {
    if (l.rfind("ReadChar ", 0) != 0) continue;
    const size_t code = l.find("CharCode=uint16(") + 16;
    const size_t size = l.find("CharDataSize=uint32(") + 20;
    out.push_back(l.substr(code, l.find(')', code) - code) + ":" +
                  l.substr(size, l.find(')', size) - size));
  }
  return out;
}

// A character block's 16-bit size word counts the block past its format and
// class bytes: the glyph data + 8 (class 1) or + 10 (class 2). The longest
// glyph whose size word fits goes out in a block of 65,537 bytes; a glyph one
// byte longer is treated as one the font lacks, and the rest of the text and
// the text itself still go out.
// A glyph too long for the block's 16-bit size word cannot go out: the
// text would print without it, so the job fails (it was once left out and
// the text answered as printed).
TEST_F(XLText, GlyphTooLongForTheBlockSizeWordFailsTheText) {
  const std::map<std::string, std::string> verticalTables = {
      {"head", Table(54, 'h')}, {"maxp", Table(32, 'm')}, {"hhea", Table(36, 'a')},
      {"hmtx", Table(16, 'x')}, {"vhea", Table(36, 'v')}, {"vmtx", Table(16, 'y')}};
  const struct {
    const char* face;
    size_t length;
    std::vector<std::string> blocks;  // the text's blocks after glyph 0
  } cases[] = {
      {"Class1Fits", 65527, {"65:65537", "66:24"}},
      {"Class1Over", 65528, {"66:24"}},
      {"@Class2Fits", 65525, {"65:65537", "66:26"}},
      {"@Class2Over", 65526, {"66:26"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.face);
    const bool vertical = c.face[0] == '@';
    XLTestFont* font =
        vertical ? Font(2, c.face, verticalTables, GFontRequest(), 1) : Font(2, c.face);
    font->hasDescender = vertical;
    font->glyphData[1] = SimpleGlyphOfSize(c.length);
    const size_t mark = Lines().size();
    const bool over = c.blocks.size() == 1;
    ASSERT_EQ(Draw(font, "AB"), over ? GPdlDevice::kTextUnprintable : 0);
    const std::vector<std::string> lines = LinesFrom(mark);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("Text TextData=ubyte[2]\"AB\"", 0), 0u) << lines.back();
    std::vector<std::string> blocks = CharBlocks(lines);
    ASSERT_FALSE(blocks.empty());
    EXPECT_EQ(blocks.front(), vertical ? "65535:24" : "65535:22");  // glyph 0
    blocks.erase(blocks.begin());
    EXPECT_EQ(blocks, c.blocks);

    // The block read back: size word 0xFFFF, the glyph's bytes whole.
    const xlfont::Job job = xlfont::Decode(Bytes());
    ASSERT_TRUE(job.ok) << job.error;
    const xlfont::Character* a = job.fonts.back().FindCode('A');
    if (c.blocks.size() == 2) {
      ASSERT_NE(a, nullptr);
      EXPECT_EQ(a->characterClass, vertical ? 2 : 1);
      EXPECT_NE(Hex(RawFrom(0))
                    .find(vertical ? "01 02 FF FF 00 07 01 F5 00 0B 00 01"
                                   : "01 01 FF FF 00 07 01 F5 00 01"),
                std::string::npos);
      EXPECT_EQ(std::string(a->glyphData.begin(), a->glyphData.end()), font->glyphData[1]);
    } else {
      EXPECT_EQ(a, nullptr);
    }
  }

  // Alone in its text, the long glyph opens no character run at all.
  XLTestFont* font = Font(2, "Alone");
  font->glyphData[1] = SimpleGlyphOfSize(65528);
  size_t mark = Lines().size();
  ASSERT_EQ(Draw(font, "A"), GPdlDevice::kTextUnprintable);
  const std::string ops = Operators(mark);
  const size_t header = ops.find("EndFontHeader");
  EXPECT_EQ(ops.substr(header, ops.find(" Set", header) - header),
            "EndFontHeader BeginChar ReadChar EndChar")
      << ops;
}

// Memory that runs out anywhere in a text whose codes are converted for
// its download (each nothrow allocation of the call fails in turn): the
// call fails, or the whole text goes out. A conversion that could not be
// allocated once sent an empty text and answered 0.
TEST_F(XLText, ATextThatRunsOutOfMemoryFailsOrPrintsWhole) {
  bool reachedTheEnd = false;
  unsigned failed = 0;
  for (unsigned n = 1; !reachedTheEnd && n < 200; ++n) {
    SCOPED_TRACE(n);
    XLTestFont* font = Font(2, ("Memory" + std::to_string(n)).c_str());
    std::unique_ptr<GFont> handle(static_cast<GFont*>(font->Copy()));
    const std::vector<int16_t> widths(3, 40);
    // Encoding 1 (wide codes) goes to the printer in the download encoding 2.
    GTextStringGraphic g(std::move(handle), 1, u"ABC", widths.data(), 1, 3, GShortPoint{100, 200},
                         nullptr, nullptr);
    const size_t mark = Lines().size();
    kvtest::FailNthNothrowNew(n);
    const uint16_t answer = device->DrawTextString(&g);
    reachedTheEnd = !kvtest::NothrowNewFailed();
    kvtest::FailNthNothrowNew(0);
    if (answer != 0) {
      ++failed;
      continue;
    }
    const std::vector<std::string> lines = LinesFrom(mark);
    ASSERT_FALSE(lines.empty());
    // Three codes of the download encoding, whatever their width.
    EXPECT_EQ(lines.back().rfind("Text TextData=", 0), 0u) << lines.back();
    EXPECT_NE(lines.back().find("[3]"), std::string::npos) << lines.back();
  }
  EXPECT_TRUE(reachedTheEnd);
  EXPECT_GT(failed, 0u);
}

// A chain of composites, each naming the next, is followed 16 levels below
// the text's glyph (its own components are level 1): a chain of 16 levels
// goes out whole, a deeper one down to level 16 and no further, and the
// text is still sent.
TEST_F(XLText, ComponentChainsAreFollowedSixteenLevelsDeep) {
  const struct {
    int levels;
    uint16_t deepestSent;  // glyph 1 is 'A', glyph k + 1 its level k
  } cases[] = {{16, 17}, {17, 17}, {60, 17}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.levels);
    XLTestFont* font = Font(2, ("Chain" + std::to_string(c.levels)).c_str());
    font->glyphData.resize(static_cast<size_t>(c.levels) + 2);
    for (int k = 1; k <= c.levels; ++k)
      font->glyphData[static_cast<size_t>(k)] = CompositeGlyphOf({static_cast<uint16_t>(k + 1)});
    font->glyphData.back() = SimpleGlyphOfSize(12);
    const size_t mark = Lines().size();
    ASSERT_EQ(Draw(font, "A"), 0);
    const std::vector<std::string> lines = LinesFrom(mark);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("Text TextData=ubyte[1]\"A\"", 0), 0u) << lines.back();

    // Glyph 0, 'A', then one block per level under 0xFFFF: a composite of
    // one record is 18 bytes, its block 28.
    std::vector<std::string> expected = {"65535:22", "65:28"};
    for (uint16_t g = 2; g <= c.deepestSent; ++g)
      expected.push_back(g <= c.levels ? "65535:28" : "65535:22");
    EXPECT_EQ(CharBlocks(lines), expected);
    const xlfont::Job job = xlfont::Decode(Bytes());
    ASSERT_TRUE(job.ok) << job.error;
    std::vector<uint16_t> glyphs, sent;
    for (uint16_t g = 0; g <= c.deepestSent; ++g) glyphs.push_back(g);
    for (const xlfont::Character& ch : job.fonts.back().characters) sent.push_back(ch.glyphId);
    EXPECT_EQ(sent, glyphs);
  }
}

// A font that gets no header has no glyphs on the printer: its text fails
// rather than print blank as if it were done (it was once selected and
// sent, and answered as printed).
TEST_F(XLText, FontWithoutRequiredTablesFailsItsText) {
  XLTestFont* font = Font(2, "Bare", {{"head", Table(54, 'h')}});
  const size_t mark = Lines().size();
  ASSERT_EQ(Draw(font, "AB"), GPdlDevice::kTextUnprintable);
  EXPECT_EQ(Operators(mark), "NewPath");
}

// A table the directory announces but that cannot be read fails the job;
// the header still goes out whole, the missing bytes as zeros (once made
// up silently).
TEST_F(XLText, AnUnreadableTableFailsTheText) {
  XLTestFont* font = Font(2, "Holes");
  font->unreadable = 4;  // maxp
  const size_t mark = Lines().size();
  EXPECT_EQ(Draw(font, "A"), GPdlDevice::kTextUnprintable);
  const xlfont::Job job = xlfont::Decode(Bytes());
  ASSERT_TRUE(job.ok) << job.error;
  EXPECT_NE(Operators(mark).find("EndFontHeader"), std::string::npos);
}

GDeviceFontDescription Resident(const char* face, const char* name, int32_t scalable) {
  return GDeviceFontDescription(face, name, 4, {3, 4}, 400, 0, 0, 0, scalable, 100, 0, 1);
}

TEST_F(XLText, PrinterFontsAreSelectedByDeviceNameWithSimulatedBold) {
  Residents({Resident("Test Sans", "Courier", 1), Resident("Fixed Sans", "LinePrinter", 0)});
  const struct {
    const char* face;
    uint16_t requested;
    const char* name;
    bool bold;
  } cases[] = {{"Test Sans", 700, "\"Courier\"", true},
               {"Test Sans", 400, "\"Courier\"", false},
               {"Fixed Sans", 700, "\"LinePrinter\"", false}};
  for (const auto& c : cases) {
    GFontRequest request;
    request.requestedWeight = c.requested;
    XLTestFont* font = Font(2, c.face, {}, request);
    const size_t mark = Lines().size();
    ASSERT_EQ(Draw(font, "AB"), 0);
    const std::string ops = Operators(mark);
    EXPECT_EQ(ops.find("BeginFontHeader"), std::string::npos) << ops;
    const std::vector<std::string> lines = LinesFrom(mark);
    bool named = false;
    for (const std::string& l : lines)
      named = named || (l.rfind("SetFont", 0) == 0 && l.find(c.name) != std::string::npos);
    // The second text keeps the first one's font: no SetFont.
    EXPECT_EQ(named, &c != &cases[1]) << ops;
    const std::string bold =
        "SetCharBoldValue CharBoldValue=real32(" + std::string(c.bold ? "0.015" : "0") + ")";
    // The first font turns bold on, the second turns it off, the third
    // keeps it off and writes nothing for it.
    const bool written = std::count(lines.begin(), lines.end(), bold) > 0;
    EXPECT_EQ(written, &c != &cases[2]) << c.face << " " << c.requested << ": " << ops;
  }
}

TEST_F(XLText, FontHandlingAndDeviceSelectionAnswers) {
  Residents({Resident("Test Sans", "Courier", 1)});
  XLTestFont* outline = Font(2, "Other");
  XLTestFont* bitmap = Font(1, "Other");
  XLTestFont* matching = Font(1, "Test Sans");
  EXPECT_EQ(device->GetFontHandling(outline), 20);
  EXPECT_EQ(device->GetFontHandling(bitmap), 32);
  EXPECT_EQ(device->GetFontHandling(matching), 8);
  uint16_t code = 9;
  const GDeviceFontDescription* d = nullptr;
  EXPECT_EQ(device->SelectDeviceFont(matching, 0, 0, &code, 0, 0, &d), 8);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(device->SelectDeviceFont(outline, 1, 0, &code, 0, 0, &d), 48);
  EXPECT_EQ(d, nullptr);
  EXPECT_EQ(device->SelectDeviceFont(outline, 3, 0, &code, 0, 0, &d), 4);
}

TEST_F(XLText, BitmapCharactersCarryTheirBoxAndBits) {
  XLTestFont* font = Font(1);
  font->glyphs['A'] = {{1, 2, 8, 2}, {0xAA, 0x55}};
  const size_t raw = Bytes().size();
  ASSERT_EQ(Draw(font, "A"), 0);
  const std::string hex = Hex(RawFrom(raw));
  // Header: bitmap technology 254; resolution segment 600 x 600; null segment.
  EXPECT_NE(hex.find("00 00 02 75 FE 00 00 E0"), std::string::npos);
  EXPECT_NE(hex.find("42 52 00 00 00 04 02 58 02 58"), std::string::npos);
  EXPECT_NE(hex.find("FF FF 00 00 00 00"), std::string::npos);
  // Format 0, class 0, left 1, top 2, width 8, height 2, the bits.
  EXPECT_NE(hex.find("00 00 00 01 00 02 00 08 00 02 AA 55"), std::string::npos);

  const xlfont::Job job = xlfont::Decode(Bytes());
  ASSERT_TRUE(job.ok) << job.error;
  ASSERT_EQ(job.fonts.size(), 1u);
  EXPECT_EQ(job.fonts[0].technology, 254);
  EXPECT_EQ(job.fonts[0].xResolution, 600);
  const xlfont::Character* a = job.fonts[0].FindCode('A');
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->bits, (std::vector<uint8_t>{0xAA, 0x55}));
  EXPECT_EQ(xlfont::ExpectShownGlyphsDownloadedOnceBeforeUse(Bytes()), 1u);
}

TEST_F(XLText, VerticalFontsGetExclusionAndRotationSegments) {
  XLTestFont* bare = Font(2, "@Tall", {}, GFontRequest(), 1);
  size_t raw = Bytes().size();
  ASSERT_EQ(Draw(bare, "A"), GPdlDevice::kTextUnprintable);
  // Without a descender: no header, nothing downloaded, and the text fails.
  EXPECT_EQ(Hex(RawFrom(raw)).find("47 54"), std::string::npos);

  XLTestFont* font = Font(2, "@Taller", {}, GFontRequest(), 1);
  font->hasDescender = true;
  font->descender = -200;
  raw = Bytes().size();
  ASSERT_EQ(Draw(font, "A"), 0);
  const std::string hex = Hex(RawFrom(raw));
  // A Latin font: one exclusion range 0-0x7F, then the rotation segment
  // with the descender, then the null segment.
  EXPECT_NE(hex.find("47 43 00 00 00 06 00 00 FF FF 00 00"), std::string::npos);
  EXPECT_NE(hex.find("56 45 00 00 00 06 00 01 00 00 00 7F"), std::string::npos);
  EXPECT_NE(hex.find("56 52 00 00 00 04 00 00 FF 38"), std::string::npos);

  const xlfont::Job job = xlfont::Decode(Bytes());
  ASSERT_TRUE(job.ok) << job.error;
  ASSERT_EQ(job.fonts.size(), 1u);
  EXPECT_EQ(job.fonts[0].segments, (std::vector<std::string>{"GT", "GC", "VE", "VR", "NULL"}));
  EXPECT_EQ(job.fonts[0].exclusions, (std::vector<std::pair<uint16_t, uint16_t>>{{0, 0x7F}}));
  EXPECT_EQ(job.fonts[0].descender, -200);
}

TEST_F(XLText, UnicodeTextGoesOutInTheCharacterMapsCodes) {
  XLTestFont* font = Font(2);
  const uint16_t codes[] = {'A', 0x4E00, 0x4E01};
  std::vector<int16_t> widths(3, 40);
  std::unique_ptr<GFont> handle(static_cast<GFont*>(font->Copy()));
  GTextStringGraphic g(std::move(handle), 16, codes, widths.data(), 1, 3, GShortPoint{10, 20},
                       nullptr, nullptr);
  const size_t mark = Lines().size();
  ASSERT_EQ(device->DrawTextString(&g), 0);
  std::string text, chars;
  for (const std::string& l : LinesFrom(mark)) {
    if (l.rfind("Text ", 0) == 0) text = l;
    if (l.rfind("ReadChar", 0) == 0) chars += l.substr(0, l.find(" CharDataSize")) + ";";
  }
  // Below 256 a code stays; the others get 256 and 257.
  EXPECT_NE(text.find("(65,256,257)"), std::string::npos) << text;
  EXPECT_NE(chars.find("CharCode=uint16(256)"), std::string::npos) << chars;
  EXPECT_NE(chars.find("CharCode=uint16(257)"), std::string::npos) << chars;
}

TEST(XLGlyphComponents, RecordsAreWalkedWithinTheData) {
  auto glyph = [](std::vector<int> records) {
    std::string g(10, '\0');
    g[0] = g[1] = char(0xFF);
    for (int b : records) g += char(b);
    return g;
  };
  const struct {
    std::string data;
    std::vector<uint16_t> ids;
  } cases[] = {
      // Word arguments, more; byte arguments with one scale, last.
      {glyph({0, 0x21, 0, 2, 0, 0, 0, 0, 0, 0x08, 0, 3, 0, 0, 0, 0}), {2, 3}},
      // A two-by-two transformation of 8 bytes before the next record.
      {glyph({0, 0xA0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0}), {4, 5}},
      // More announced but the data ends: the walk stops.
      {glyph({0, 0x20, 0, 6, 0, 0}), {6}},
      // A simple glyph and data shorter than the header name nothing.
      {std::string(10, '\0') + "\x00\x20\x00\x07", {}},
      {std::string(5, '\xFF'), {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(XLGlyphComponents(reinterpret_cast<const uint8_t*>(c.data.data()),
                                static_cast<uint32_t>(c.data.size())),
              c.ids)
        << Hex(c.data);
}

// Over a whole job: every character a text shows in a downloaded font went
// out exactly once before it, and again only after the font was removed.
TEST_F(XLText, EveryShownCharacterIsDownloadedOnceBeforeItsText) {
  XLTestFont* one = Font(2, "One");
  XLTestFont* two = Font(2, "Two");
  for (XLTestFont* f : {one, two}) {
    f->glyphData.clear();
    for (int i = 0; i < 27; ++i) f->glyphData.push_back(SimpleGlyphOfSize(12 + i));
  }
  const struct {
    XLTestFont* font;
    const char* text;
  } texts[] = {{one, "HELLO"}, {two, "WORLD"}, {one, "HOLD"}, {two, "LOW"}, {one, "ZEBRA"}};
  for (const auto& t : texts) ASSERT_EQ(Draw(t.font, t.text), 0);
  GDownloadedFontRef* record = device->GetDownloadList()->Find(*one);
  ASSERT_NE(record, nullptr);
  record->AddGlyphCount(static_cast<int16_t>(224 - record->GetGlyphCount()));
  ASSERT_EQ(Draw(one, "HAZY"), 0);  // full: released and sent again
  ASSERT_EQ(Draw(two, "DOLL"), 0);

  const std::vector<uint8_t> job = Bytes();
  const size_t checked = xlfont::ExpectShownGlyphsDownloadedOnceBeforeUse(job);
  int removed = 0;
  for (const xlfont::Event& e : xlfont::Decode(job).events)
    removed += e.kind == xlfont::Event::kRemove;
  EXPECT_EQ(checked, 7u);
  EXPECT_EQ(removed, 1);
}

// The text path's resident-font query: mode 0 starts from 0x20, modes 1
// and 2 from 0x30, any other mode answers 4; a printer font answers 8, or
// 0x48 for one of kind 4 to 6, and comes back with the characters of the
// request's symbol set when the coverage choice is 0.
TEST_F(XLText, ResidentFontQueryAnswersFromThePrinterFonts) {
  ttftest::FontTestFactory::Install();  // the host's code pages
  DestroyCodePageConverter();
  const std::vector<uint32_t> sets = {4, 5};
  Residents({GDeviceFontDescription("Plain Mono", "Plain", 4, sets, 400, 0, 0, 0, 1, 0, 0, 0),
             GDeviceFontDescription("Kind Four", "K4", 4, sets, 400, 0, 0, 0, 1, 0, 0, 4),
             GDeviceFontDescription("Kind Six", "K6", 4, sets, 400, 0, 0, 0, 1, 0, 0, 6),
             GDeviceFontDescription("Kind Seven", "K7", 4, sets, 400, 0, 0, 0, 1, 0, 0, 7)});
  const struct {
    const char* face;
    int32_t encoding;
    int32_t mode;
    uint32_t answer;
    const char* resident;
  } cases[] = {
      {"Plain Mono", 4, 0, 8, "Plain"},     {"Plain Mono", 4, 1, 8, "Plain"},
      {"Plain Mono", 5, 2, 8, "Plain"},     {"Plain Mono", 4, 3, 4, nullptr},
      {"Plain Mono", 4, -1, 4, nullptr},    {"Other Face", 4, 0, 0x20, nullptr},
      {"Other Face", 4, 1, 0x30, nullptr},  {"Other Face", 4, 2, 0x30, nullptr},
      {"Plain Mono", 16, 1, 0x30, nullptr}, {"Kind Four", 4, 1, 0x48, "K4"},
      {"Kind Six", 4, 0, 0x48, "K6"},       {"Kind Seven", 4, 1, 8, "K7"},
  };
  for (const auto& c : cases) {
    GFontDescription request;
    request.faceName = RWCString(c.face);
    request.weight = 400;
    request.encoding = c.encoding;
    const uint16_t* coverage = nullptr;
    const GDeviceFontDescription* resident = nullptr;
    EXPECT_EQ(device->QueryResidentFont(request, c.mode, 0, &coverage, 0, 400, &resident), c.answer)
        << c.face << " mode " << c.mode;
    EXPECT_EQ(resident ? std::string(resident->GetDeviceName().data()) : "",
              c.resident ? c.resident : "")
        << c.face << " mode " << c.mode;
    EXPECT_EQ(coverage != nullptr, c.resident != nullptr) << c.face << " mode " << c.mode;
    if (coverage) {
      EXPECT_EQ(coverage[5 + coverage[1] / 2 - 1], 0xFFFF);
    }
    EXPECT_EQ(device->QueryResidentFont(request, c.mode, 1, &coverage, 0, 400, &resident),
              c.answer);
    EXPECT_EQ(coverage, nullptr);  // coverage choice 1 asks for no table
  }
  DestroyCodePageConverter();
  DestroyOSFactory();
}

// The coverage table of a symbol set: words in the layout of a format 4
// character map (its own length first, segment count x 2, search range,
// entry selector, range shift, end codes, a pad, start codes), closed by
// the 0xFFFF segment. The converter here gives set 4 as Latin 1 with the
// euro at 0x80 and no character at 0x81 to 0x9F, and nothing for set 9.
class LatinCodes : public GCodePageConverterList {
 public:
  uint16_t ToUnicode(uint16_t code, int type) override {
    if (type != 4) return 0;
    if (code == 0x80) return 0x20AC;
    return code > 0x80 && code < 0xA0 ? 0 : code;
  }
  int32_t BytesToUnicode(const char*, uint16_t*, int32_t) override { return 0; }
  int32_t UnicodeToBytes(const uint16_t*, int32_t, char*, int32_t) override { return 0; }
  uint16_t FromUnicode(uint16_t, int) override { return 0; }
  int32_t IsLeadByte(uint8_t, int) override { return 0; }
};

TEST(XLResidentCoverage, TableHoldsTheSymbolSetsCharactersAsSegments) {
  LatinCodes codes;
  // Segments 0x20-0x7F, 0xA0-0xFF, the euro and 0xFFFF.
  const std::vector<uint16_t> expected = {
      5 + 4 + 1 + 4, 8,    8,      2,      0,  // header: 4 segments
      0x7F,          0xFF, 0x20AC, 0xFFFF, 0,  // end codes, pad
      0x20,          0xA0, 0x20AC, 0xFFFF};    // start codes
  EXPECT_EQ(GPdlDevice::BuildSymbolSetCoverage(codes, 4), expected);
  EXPECT_TRUE(GPdlDevice::BuildSymbolSetCoverage(codes, 16).empty());  // Unicode: all
  // Set 9 still has its ASCII half.
  const std::vector<uint16_t> ascii = {5 + 2 + 1 + 2, 4, 4, 1, 0, 0x7F, 0xFFFF, 0, 0x20, 0xFFFF};
  EXPECT_EQ(GPdlDevice::BuildSymbolSetCoverage(codes, 9), ascii);
}

// A font that lost its implementation can hold no download: its text fails
// rather than printing blank, whether a printer font matches it or not.
TEST_F(XLText, AFontThatCannotHoldItsDownloadFailsItsText) {
  Residents({Resident("Test Sans", "Courier", 1)});
  for (const char* face : {"Test Sans", "Other"}) {
    for (uint32_t kind : {1u, 2u}) {
      fonttest::FileFontSpec spec;
      spec.description.faceName = RWCString(face);
      fonttest::LostFont font(spec, kind);
      EXPECT_EQ(Draw(&font, "AB"), GPdlDevice::kTextUnprintable) << face << " " << kind;
    }
  }
  // The device goes on with a sound font.
  ASSERT_EQ(Draw(Font(2, "Other"), "AB"), 0);
}

}  // namespace
