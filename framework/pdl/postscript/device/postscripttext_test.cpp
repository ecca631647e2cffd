// The PostScript device's text: every way a font reaches the printer,
// checked by the words written, the DSC parser and Ghostscript, and glyph
// placement by rendering.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "framework/object/os/unicode.h"
#include "framework/pdl/postscript/device/pscharcodemapper.h"
#include "framework/pipeline/commands/downloadface.h"
#include "framework/pipeline/graphics/shapes.h"
#include "framework/pipeline/printer/pjl.h"
#include "framework/pipeline/printer/printer.h"
#include "framework/pipeline/text/devicefontlist.h"
#include "framework/pipeline/text/textgraphic.h"
#include "framework/pipeline/text/textstring.h"
#include "testing/captureport.h"
#include "testing/chainjobstate.h"
#include "testing/postscript/dscparser.h"
#include "testing/postscript/gsrunner.h"
#include "testing/postscript/psdevicetest.h"
#include "testing/postscript/psfonttest.h"
#include "testing/sfntbuilder.h"
#include "testing/ttfsource.h"

namespace {

using pstest::PSTestFont;

// The file is read on the first call and shared by the fonts of all later tests.
std::shared_ptr<const std::string> DejaVu() {
  static auto file = std::make_shared<const std::string>(pstest::ReadFile(fonttest::kDejaVu));
  return file;
}

// These two are bits and can be combined, as FontHandlingAnswers does for a font that offers both
// forms.
constexpr uint32_t kOutline = 2;
constexpr uint32_t kBitmap = 1;

// Builds a font that covers characters 32 to 0xFFFF. The kind picks outline or bitmap, and a null
// file gives a font with no font program behind it.
std::unique_ptr<PSTestFont> Font(uint32_t kind, int16_t em = 200, int32_t encoding = 4,
                                 std::shared_ptr<const std::string> file = DejaVu(),
                                 const char* face = "DejaVu Sans") {
  GFontDescription d = fonttest::Description();
  d.encoding = encoding;
  d.emHeight = em;
  d.faceName = RWCString(face);
  d.unitsPerEm = 2048;
  d.firstChar = 32;
  d.lastChar = 0xFFFF;
  auto* imp = fonttest::MakeImp(nullptr, d);
  imp->kind = kind;
  return std::make_unique<PSTestFont>(imp, file);
}

// A text in the font (a new handle on the same implementation each time),
// with the advances given.
std::unique_ptr<GTextStringGraphic> Text(const PSTestFont& font, int32_t encoding,
                                         const std::u16string& chars,
                                         const std::vector<int16_t>& advances, GShortPoint origin) {
  std::unique_ptr<GFont> handle(font.Copy());
  // Encodings 1 and 16 pass the 16-bit characters as they are. For the others the low byte of each
  // character is passed, so a test writes code page bytes directly, such as \xA3.
  const bool wide = encoding == 1 || encoding == 16;
  std::string bytes;
  for (char16_t c : chars) bytes += static_cast<char>(c);
  std::vector<int16_t> widths = advances;
  // Missing advances become 0, so an empty list puts the characters on top of each other, which is
  // enough for tests that look at the words written.
  widths.resize(chars.size(), 0);
  auto graphic = std::make_unique<GTextStringGraphic>(
      std::move(handle), encoding, wide ? static_cast<const void*>(chars.data()) : bytes.data(),
      widths.data(), 0, static_cast<uint16_t>(chars.size()), origin, nullptr, nullptr);
  graphic->MakeOwnCopy();  // the codes and widths are views until then
  return graphic;
}

// The end of what was written, for failure messages.
std::string Tail(const std::string& text) {
  if (text.size() <= 400) return text;
  // The end is kept because the words of the text drawn last stand there.
  return std::string("...").append(text, text.size() - 400, 400);
}

// A two-byte text of the codes in an encoding type, each at its position.
std::unique_ptr<GTextStringGraphic> TwoByte(const PSTestFont& font, int32_t encoding,
                                            const std::vector<uint16_t>& codes,
                                            const std::vector<int16_t>& advances,
                                            GShortPoint origin) {
  std::vector<GShortPoint> positions;
  // Advances are turned into positions: from 600 with advances 30, 40, 50 the characters stand at
  // 600, 630 and 670. The last advance moves nothing, as no position follows it.
  GShortPoint at = origin;
  for (size_t i = 0; i < codes.size(); ++i) {
    positions.push_back(at);
    at.x = static_cast<int16_t>(at.x + (i < advances.size() ? advances[i] : 0));
  }
  return std::make_unique<GTextStringGraphic>(std::unique_ptr<GFont>(font.Copy()), codes.data(), 1,
                                              encoding, positions.data(), 0,
                                              static_cast<uint16_t>(codes.size()), nullptr);
}

// Checks the job twice: its structure by the DSC parser, then its execution and page count by
// Ghostscript. Problems are added one by one without ending the test.
void ExpectPrints(const std::string& ps, int pages = 1) {
  DscDocument dsc = ParseDsc(ps);
  EXPECT_TRUE(dsc.ok()) << dsc.Report();
  GsRun run = RunGhostscript(ps, "bbox");
  for (const std::string& problem : GsProblems(run, pages, "bbox"))
    ADD_FAILURE() << problem << "\n" << run.err.substr(0, 2000);
}

size_t Count(const std::string& text, const std::string& word) {
  size_t n = 0;
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

// A resident font list (key 424) with a Times face for code pages 1252
// and 1250.
void AddResidentFonts(PSDeviceFixture& f, const char* typeface) {
  uint32_t listKey = 424;
  auto* list = new GDeviceFontList(&listKey);
  // The typeface argument may be a list parted by commas. The face is offered in encoding types 4
  // and 5, which decides what the resident-font search can match.
  list->AddFont(GDeviceFontDescription(RWCString(typeface), RWCString("Times-Roman"), 4, {4, 5},
                                       400, 0, 0, 0, 1, 0, 0, 0));
  auto* lists = new GDeviceFontListComposite();
  lists->AddChild(list);
  f.configuration->AddChild(lists);
  // Must come after the list has been added to the configuration, so that the device takes up the
  // new faces.
  f.device->ReloadFontLists();
}

// Windows code pages 1252 (type 4) and 1250 (type 5) for the letters the
// tests use.
class CodePages : public GCodePageConverterList {
 public:
  uint16_t ToUnicode(uint16_t code, int type) override {
    for (const auto& e : kTable)
      if (e.type == type && e.code == code) return e.unicode;
    if (type == 4 || type == 5)
      return code < 128 || type == 4 ? psfont::Cp1252ToUnicode(uint8_t(code)) : 0;
    return 0;
  }
  int32_t BytesToUnicode(const char*, uint16_t*, int32_t) override { return 0; }
  int32_t UnicodeToBytes(const uint16_t*, int32_t, char*, int32_t) override { return 0; }
  // Characters outside the table map to themselves below 128 and to 0 otherwise. U+0141 thus gives
  // 0xA3 in type 5 and 0 in type 4, and ConvertToSingleByte reads that 0 as "not in this set".
  uint16_t FromUnicode(uint16_t c, int type) override {
    for (const auto& e : kTable)
      if (e.type == type && e.unicode == c) return e.code;
    return c < 128 ? c : 0;
  }
  int32_t IsLeadByte(uint8_t, int) override { return 0; }

 private:
  struct Entry {
    int type;
    uint16_t code, unicode;
  };
  static constexpr Entry kTable[] = {
      {4, 0xE9, 0xE9}, {5, 0xE9, 0xE9}, {5, 0xA3, 0x141}, {5, 0xB3, 0x142}, {5, 0x9C, 0x15B}};
};

class CodePageFactory : public ttftest::FontTestFactory {
 public:
  GCodePageConverterList* CreateCodePageConverter() override { return new CodePages(); }
  static void Install() {
    // The converter made by the previous factory is dropped first; otherwise it could stay in use
    // and the tests would not see CodePages.
    DestroyCodePageConverter();
    SetInstance(new CodePageFactory());
  }
};

class PSTextEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { CodePageFactory::Install(); }
};
// Registered while globals are initialised, so SetUp installs the factory before the first test
// runs. GoogleTest owns the environment from then on.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new PSTextEnvironment());

// Codes up to 0xFF pass unchanged. Larger ones are numbered in order of first use, from 0x21 to
// 0xFF within each page, which is 223 codes a page, and a repeated code gets its earlier number
// back.
TEST(PSCharCodeMapperTest, CompactCodesSkipTheControlRange) {
  GPSCharCodeMapper m;
  EXPECT_EQ(m.Map(0x41), 0x41);
  EXPECT_EQ(m.Map(0xFF), 0xFF);
  EXPECT_EQ(m.Map(0x3000), 0x121);
  EXPECT_EQ(m.Map(0x3001), 0x122);
  EXPECT_EQ(m.Map(0x3000), 0x121);
  for (uint16_t c = 0x3002; c < 0x3002 + 221; ++c) m.Map(c);  // codes 3 to 223
  // The 223rd code got 0x100 + 0x20 + 223 = 0x1FF, so this one opens the next page at 0x221.
  EXPECT_EQ(m.Map(0x4000), 0x221);                            // the 224th
  EXPECT_EQ(m.Map(0x3001), 0x122);
  // After a reset the numbering starts again, so a different character now receives the first
  // compact code.
  m.Reset();
  EXPECT_EQ(m.Map(0x5000), 0x121);
}

TEST(PSTextTest, ResidentFontReencodedOncePerDocument) {
  PSDeviceFixture f;
  AddResidentFonts(f, "Times New Roman,Times");
  f.OpenPage();
  auto font = Font(kOutline, 100, 4, DejaVu(), "Times");
  // Code page 1250 (encoding type 5): Ł and ś.
  auto a = Text(*font, 5, u"Z\xA3\x9C", {60, 60, 60}, {600, 600});
  auto b = Text(*font, 5, u"ab", {50, 50}, {600, 800});
  const size_t mark = f.Mark();
  ASSERT_EQ(f.device->DrawTextString(a.get()), 0);
  ASSERT_EQ(f.device->DrawTextString(b.get()), 0);
  const std::string written = f.Since(mark);
  // The mapping goes out with the first text; the second has the same encoding and needs none. The
  // font itself is selected once for each text.
  EXPECT_EQ(Count(written, "mappings 1 "), 1u) << Tail(written);
  EXPECT_EQ(Count(written, "(Times-Roman001) DF"), 2u);
  // The codes Z, 0xA3 and 0x9C arrive unchanged as hexadecimal, each with its advance of 60.
  EXPECT_NE(written.find("<5AA39C> [60 60 60 ] 0 XS"), std::string::npos) << Tail(written);
  f.EndPage();
  f.EndDocument();
  ExpectPrints(f.Text());
}

// A face matches a whole item between commas, at either place in the list. "Times New" is just the
// start of an item and "Timesy" just begins with the face, so both fail, as does an empty list.
TEST(PSTextTest, ResidentFaceMatchesWholeListItems) {
  struct Case {
    const char* list;
    const char* face;
    bool resident;
  } cases[] = {{"Times New Roman,Times", "Times", true},
               {"Times,Times New Roman", "Times", true},
               {"Times", "Times", true},
               {"Times New Roman,Times", "Times New", false},
               {"Times New Roman,Timesy", "Times", false},
               {"", "Times", false}};
  for (const Case& c : cases) {
    PSDeviceFixture f;
    f.Doc(570, 2);
    AddResidentFonts(f, c.list);
    f.OpenPage();
    auto font = Font(kOutline, 100, 4, DejaVu(), c.face);
    auto text = Text(*font, 4, u"A", {}, {600, 600});
    const size_t mark = f.Mark();
    f.device->DrawTextString(text.get());
    const std::string written = f.Since(mark);
    // The suffix 000 belongs to encoding type 4, the one used here. Without a match the font is
    // downloaded, and the resident name does not appear.
    EXPECT_EQ(written.find("(Times-Roman000) DF") != std::string::npos, c.resident)
        << c.list << " / " << c.face << ": " << Tail(written);
  }
}

// The text path's resident-font query: a vertical request in modes 1 and
// 2 and the double-byte sets 17 to 23 cannot be served (0x80 alone);
// otherwise mode 0 starts from 0x20, modes 1 and 2 from 0x30, others 4,
// and a printer font answers 8 whatever weight and italic are asked.
TEST(PSTextTest, ResidentFontQueryAnswers) {
  PSDeviceFixture f;
  AddResidentFonts(f, "Times New Roman,Times");
  const struct {
    const char* face;
    int32_t encoding;
    int32_t vertical;
    int32_t mode;
    // Passed to the query as an argument of its own, while the request's weight stays 400. The
    // case with 700 still finds the printer font.
    uint16_t askedWeight;
    uint32_t answer;
    bool resident;
  } cases[] = {
      {"Times", 4, 0, 0, 400, 0x08, true},   {"Times", 4, 0, 1, 400, 0x08, true},
      {"Times", 5, 0, 2, 400, 0x08, true},   {"Times New Roman", 4, 0, 1, 700, 0x08, true},
      {"Times", 4, 0, 3, 400, 0x04, false},  {"Times", 4, 0, -1, 400, 0x04, false},
      {"Arial", 4, 0, 0, 400, 0x20, false},  {"Arial", 4, 0, 2, 400, 0x30, false},
      {"Times", 16, 0, 1, 400, 0x30, false}, {"Times", 4, 1, 1, 400, 0x80, false},
      {"Times", 4, 1, 2, 400, 0x80, false},  {"Times", 4, 1, 0, 400, 0x08, true},
      {"Times", 17, 0, 0, 400, 0x80, false}, {"Times", 20, 0, 1, 400, 0x80, false},
      {"Times", 23, 0, 3, 400, 0x80, false}, {"Times", 24, 0, 1, 400, 0x30, false},
  };
  for (const auto& c : cases) {
    GFontDescription request;
    request.faceName = RWCString(c.face);
    request.weight = 400;
    request.encoding = c.encoding;
    request.vertical = c.vertical;
    const GDeviceFontDescription* found = nullptr;
    const uint16_t* coverage = nullptr;
    const std::string label = std::string(c.face) + " encoding " + std::to_string(c.encoding) +
                              " vertical " + std::to_string(c.vertical) + " mode " +
                              std::to_string(c.mode);
    EXPECT_EQ(f.device->QueryResidentFont(request, c.mode, 0, &coverage, 0, c.askedWeight, &found),
              c.answer)
        << label;
    // The face and its coverage table are filled in together, in just those cases that answer 8.
    EXPECT_EQ(found ? std::string(found->GetDeviceName().data()) : "",
              c.resident ? "Times-Roman" : "")
        << label;
    EXPECT_EQ(coverage != nullptr, c.resident) << label;
  }
}

// Goes through DrawTextString and not the conversion itself, so the resident-font search has to
// find the face before the conversion is reached.
TEST(PSTextTest, ConvertToSingleByteFollowsTheFaceSymbolSets) {
  struct Case {
    std::u16string text;
    int32_t encoding;
    std::vector<uint32_t> sets;
    int32_t expectedEncoding;  // 0: no result
    std::string expectedBytes;
  } cases[] = {
      {u"A\u00e9", 16, {4, 5}, 4, "A\xE9"},
      {u"A\u0141", 16, {4, 5}, 5, "A\xA3"},  // Ł is only in 1250
      {u"A\u3042", 16, {4, 5}, 0, ""},       // no single-byte code page holds it
      {u"A\u0141", 16, {3, 16}, 0, ""},      // no Windows code page among the sets
      {u"\u0141\u0142", 3, {4}, 3, "\x41\x42"},
      {u"AB", 1, {4}, 0, ""},
  };
  for (const Case& c : cases) {
    PSDeviceFixture f;
    f.Doc(570, 2);
    uint32_t listKey = 424;
    auto* list = new GDeviceFontList(&listKey);
    std::vector<uint32_t> all = c.sets;
    // The font's own encoding is added so that the search accepts the face. In the case with sets
    // 3 and 16 this puts type 4 in the list too; it is tried and fails, because U+0141 has no code
    // there.
    all.push_back(static_cast<uint32_t>(c.encoding == 16 ? 4 : c.encoding));
    list->AddFont(GDeviceFontDescription(RWCString("Times"), RWCString("Times-Roman"), 4, all, 400,
                                         0, 0, 0, 1, 0, 0, 0));
    auto* lists = new GDeviceFontListComposite();
    lists->AddChild(list);
    f.configuration->AddChild(lists);
    f.device->ReloadFontLists();
    f.OpenPage();
    auto font = Font(kOutline, 100, c.encoding == 16 ? 4 : c.encoding, DejaVu(), "Times");
    std::vector<uint16_t> codes(c.text.begin(), c.text.end());
    auto text = TwoByte(*font, c.encoding, codes, std::vector<int16_t>(codes.size(), 40),
                        GShortPoint{600, 600});
    const size_t mark = f.Mark();
    f.device->DrawTextString(text.get());
    const std::string written = f.Since(mark);
    // No resident font name may be written here. Encoding 1 gets this result because
    // DrawTextString does not look for a resident font at all for that type.
    if (c.expectedEncoding == 0) {
      EXPECT_EQ(written.find("(Times-Roman"), std::string::npos) << Tail(written);
      continue;
    }
    std::string hex;
    for (char b : c.expectedBytes) {
      char two2[3];
      // The cast to uint8_t keeps a byte such as 0xA3 from being widened as a negative number and
      // printed with leading Fs.
      std::snprintf(two2, sizeof two2, "%02X", uint8_t(b));
      hex += two2;
    }
    EXPECT_NE(written.find("<" + hex + ">"), std::string::npos) << Tail(written);
  }
}

// The amount is the em height times 0.029909, cut down: 100 gives 2 and 30 gives 0. A requested
// weight of 500 is below the 600 threshold, so it gives 0 at any size.
TEST(PSTextTest, PseudoBoldAndSingleCharacters) {
  struct Case {
    int16_t em;
    uint16_t weight, requested;
    const char* amount;
  } cases[] = {{30, 400, 700, " 0 SH"}, {100, 400, 700, " 2 SH"}, {100, 400, 500, " 0 SH"}};
  for (const Case& c : cases) {
    PSDeviceFixture f;
    f.Doc(570, 2);
    f.OpenPage();
    GFontDescription d = fonttest::Description();
    d.emHeight = c.em;
    d.weight = c.weight;
    d.unitsPerEm = 2048;
    GFontRequest r;
    r.requestedWeight = c.requested;
    auto* imp = fonttest::MakeImp(nullptr, d, r);
    imp->kind = kOutline;
    PSTestFont font(imp, DejaVu());
    auto text = Text(font, 4, u"A", {70}, {600, 600});
    const size_t mark = f.Mark();
    f.device->DrawTextString(text.get());
    const std::string written = f.Since(mark);
    // A single character is shown with SH, which takes no array of advances, so XS must not appear
    // even though the text has an advance of 70.
    EXPECT_NE(written.find(std::string("<41>") + c.amount), std::string::npos) << Tail(written);
    EXPECT_EQ(written.find("XS"), std::string::npos);
  }
}

TEST(PSTextTest, TwoByteTextInPassesBySubFont) {
  PSDeviceFixture f;
  f.Doc(570, 2);
  f.OpenPage();
  auto font = Font(kOutline, 100, 16);
  // Codes 0x0141 0x0242 0x0143 as device codes (no re-coding).
  auto text = TwoByte(*font, 2, {0x0141, 0x0242, 0x0143}, {30, 40, 50}, {600, 600});
  const size_t mark = f.Mark();
  f.device->DrawTextString(text.get());
  const std::string written = f.Since(mark);
  const size_t first = written.find("600 600 Q");
  const size_t second = written.find("630 600 Q");
  ASSERT_NE(first, std::string::npos) << Tail(written);
  ASSERT_NE(second, std::string::npos) << Tail(written);
  EXPECT_LT(first, second);
  // The first pass takes 0x41 and 0x43. The advance of the character left out is added to the one
  // before it, 30 + 40 = 70. The last value is 0, since TwoByte passes positions and nothing
  // follows the third.
  EXPECT_NE(written.find("/F000001 DF <4143> [70 0 ] 0 XS", first), std::string::npos)
      << Tail(written);
  // The second pass begins at 630, the place of the middle character, in sub-font 2. It is looked
  // for after the second move, so the first selection cannot satisfy it.
  EXPECT_NE(written.find("/F000002 DF <42> 0 SH", second), std::string::npos) << Tail(written);
}

// ---- Each route through Ghostscript

TEST(PSTextTest, Type1TextInTwoSubFontsPrints) {
  PSDeviceFixture f;
  f.Doc(570, 2);
  f.OpenPage();
  auto font = Font(kOutline, 200, 16);
  // U+0141 and U+017A lie above 0xFF and get compact codes in sub-font 1, while the other
  // characters, U+00F3 among them, stay in sub-font 0. That makes the two font definitions counted
  // below.
  auto a =
      Text(*font, 16, u"Hg \u0141\u00f3d\u017a", {120, 120, 60, 120, 120, 120, 120}, {600, 900});
  const size_t mark = f.Mark();
  ASSERT_EQ(f.device->DrawTextString(a.get()), 0);
  const std::string written = f.Since(mark);
  EXPECT_EQ(Count(written, " 0 DefineNewType1Font"), 2u) << Tail(written);
  EXPECT_EQ(Count(written, "cleartomark"), 4u);  // two fonts, two glyph sections
  // Again: nothing more is sent.
  auto again = Text(*font, 16, u"\u0141g", {120, 120}, {600, 1300});
  const size_t before = f.Mark();
  f.device->DrawTextString(again.get());
  // Both characters were part of the first text, so no encrypted glyph section may follow.
  EXPECT_EQ(f.Since(before).find("eexec"), std::string::npos);
  f.EndPage();
  f.EndDocument();
  ExpectPrints(f.Text());
}

TEST(PSTextTest, Type3BitmapsPrint) {
  PSDeviceFixture f;
  f.OpenPage();
  // Without a font file the glyphs are made up by the test font; the second font renders real
  // outlines into bitmaps. Both have to go down as Type 3.
  auto synthetic = Font(kBitmap, 100, 4, nullptr, "Boxes");
  auto a = Text(*synthetic, 4, u"AB C", {70, 70, 70, 70}, {600, 600});
  auto rendered = Font(kBitmap, 100, 4, DejaVu(), "DejaVu Bitmap");
  auto b = Text(*rendered, 4, u"Hg", {80, 70}, {600, 900});
  const size_t mark = f.Mark();
  ASSERT_EQ(f.device->DrawTextString(a.get()), 0);
  ASSERT_EQ(f.device->DrawTextString(b.get()), 0);
  const std::string written = f.Since(mark);
  EXPECT_EQ(Count(written, "DefineNewFont /F"), 2u);
  EXPECT_NE(written.find("[0 32 0 0 0 0 0 0 0] AddImg"), std::string::npos) << "empty space";
  f.EndPage();
  f.EndDocument();
  ExpectPrints(f.Text());
}

// The first text defines the font block and sends A. The second contains A and B, but the block
// and A are already in the printer, so one glyph goes out.
TEST(PSTextTest, Type42OnDemandSendsOnlyMissingGlyphs) {
  PSDeviceFixture f;
  f.OpenPage();
  auto font = Font(kOutline, 200, 4);
  auto a = Text(*font, 4, u"A", {}, {600, 600});
  auto ab = Text(*font, 4, u"AB", {130, 130}, {600, 900});
  size_t mark = f.Mark();
  ASSERT_EQ(f.device->DrawTextString(a.get()), 0);
  std::string written = f.Since(mark);
  EXPECT_EQ(Count(written, "0 0 initFont"), 1u);
  EXPECT_EQ(Count(written, "exch putinterval"), 1u);
  mark = f.Mark();
  ASSERT_EQ(f.device->DrawTextString(ab.get()), 0);
  written = f.Since(mark);
  EXPECT_EQ(Count(written, "initFont"), 0u);
  EXPECT_EQ(Count(written, "exch putinterval"), 1u) << Tail(written);
  f.EndPage();
  f.EndDocument();
  ExpectPrints(f.Text());
}

TEST(PSTextTest, AnEqualFontFindsTheType42Record) {
  PSDeviceFixture f;
  f.OpenPage();
  auto first = Font(kOutline, 200, 4);
  auto equal = Font(kOutline, 200, 4);  // another implementation of the same font
  auto a = Text(*first, 4, u"A", {}, {600, 600});
  auto b = Text(*equal, 4, u"AB", {130, 130}, {600, 900});
  f.device->DrawTextString(a.get());
  const size_t mark = f.Mark();
  f.device->DrawTextString(b.get());
  const std::string written = f.Since(mark);
  // The second font object has no record of its own yet. It must find the first one's through the
  // download list, so no new block is set up, B is the one glyph added, and the name stays that of
  // slot 0.
  EXPECT_EQ(written.find("initFont"), std::string::npos) << Tail(written);
  EXPECT_EQ(Count(written, "exch putinterval"), 1u);
  EXPECT_NE(written.find("/F000000 DF"), std::string::npos);
}

TEST(PSTextTest, Type42WholeFontFromTheDownloadFaceCommand) {
  PSDeviceFixture f;
  f.OpenPage();
  auto font = Font(kOutline, 200, 4);
  GDownloadFace face(std::unique_ptr<GFont>(font->Copy()), 4);
  const size_t mark = f.Mark();
  ASSERT_EQ(f.device->DownloadFace(&face), 0);
  const std::string written = f.Since(mark);
  const size_t strings = written.find("/fontstring000000 [");
  ASSERT_NE(strings, std::string::npos);
  // In PostScript a number followed by "string" makes a string of zero bytes, to be filled later.
  // Its absence shows that the glyph data was written in place.
  EXPECT_EQ(written.find(" string ", strings), std::string::npos)
      << "glyph data goes with the font";
  // Block 0 holds no code below 32: the first entry is /G32 (space).
  const size_t table = written.find("t42BBC");
  ASSERT_NE(table, std::string::npos);
  EXPECT_EQ(written.find("/G", table), written.find("/G32 ", table));
  auto text = Text(*font, 4, u"Hg", {150, 130}, {600, 900});
  ASSERT_EQ(f.device->DrawTextString(text.get()), 0);
  f.EndPage();
  f.EndDocument();
  ExpectPrints(f.Text());
}

TEST(PSTextTest, FontWithoutCharacterMapGoesAsBitmaps) {
  auto file = DejaVu();
  PSDeviceFixture f;
  f.OpenPage();
  auto font = Font(kOutline, 100, 4, file);
  // With no character map the font cannot go as Type 42. Its record was already made as that kind,
  // so the switch to bitmaps happens while the text is drawn and keeps slot 0.
  font->Tables().erase("cmap");
  auto text = Text(*font, 4, u"Hg", {80, 70}, {600, 600});
  const size_t mark = f.Mark();
  ASSERT_EQ(f.device->DrawTextString(text.get()), 0);
  const std::string written = f.Since(mark);
  EXPECT_EQ(written.find("0 initFont"), std::string::npos);
  EXPECT_NE(written.find("DefineNewFont /F000000"), std::string::npos) << Tail(written);
  EXPECT_NE(written.find("AddImg"), std::string::npos);
  f.EndPage();
  f.EndDocument();
  ExpectPrints(f.Text());
}

TEST(PSTextTest, LargeMetricsTableRunsThroughGhostscript) {
  // DejaVu with an hmtx table of more than 64 KB: the header block is cut
  // into strings.
  auto tables = fonttest::SfntTables(*DejaVu());
  std::string& hmtx = tables["hmtx"];
  // Bytes 34 and 35 of the hhea table hold the number of full entries in hmtx, high byte first.
  const size_t longMetrics = uint8_t(tables["hhea"][34]) << 8 | uint8_t(tables["hhea"][35]);
  ASSERT_GT(longMetrics, 0u);
  // Extends the table past 65,535 bytes, the usual limit of a PostScript string, and keeps its
  // length even: an odd size gets 69,999 bytes and an even one 70,000. The count in hhea is
  // unchanged, so the metrics of the glyphs stay as they were.
  hmtx.append(70000 - hmtx.size() % 2, '\0');
  auto file = std::make_shared<const std::string>(ttftest::BuildSfnt(tables));
  PSDeviceFixture f;
  f.OpenPage();
  auto font = Font(kOutline, 200, 4, file);
  auto text = Text(*font, 4, u"Hg", {150, 130}, {600, 900});
  const size_t mark = f.Mark();
  ASSERT_EQ(f.device->DrawTextString(text.get()), 0);
  EXPECT_NE(f.Since(mark).find("> <"), std::string::npos) << "header in several strings";
  f.EndPage();
  f.EndDocument();
  ExpectPrints(f.Text());
}

TEST(PSTextTest, EvictedFontPrintsAgain) {
  PSDeviceFixture f;
  f.PrinterMemory(3);  // 31 KB of printer memory: one Type 42 font fills it
  f.OpenPage();
  // The same file under two names counts as two fonts, so the second cannot reuse the first one's
  // record and needs room of its own.
  auto one = Font(kOutline, 200, 4, DejaVu(), "One");
  auto two = Font(kOutline, 200, 4, DejaVu(), "Two");
  auto a = Text(*one, 4, u"Hg", {150, 130}, {600, 600});
  auto b = Text(*two, 4, u"Hg", {150, 130}, {600, 900});
  auto c = Text(*one, 4, u"Hg", {150, 130}, {600, 1200});
  f.device->DrawTextString(a.get());
  const size_t mark = f.Mark();
  f.device->DrawTextString(b.get());
  EXPECT_NE(f.Since(mark).find("/F000000 t42newfontname t42mF %Font Delete"), std::string::npos)
      << "the first font went";
  const size_t again = f.Mark();
  // The record of the first font went out of date with the removal. It has to be set up from the
  // beginning and cannot count on the glyphs sent earlier.
  f.device->DrawTextString(c.get());
  const std::string written = f.Since(again);
  EXPECT_NE(written.find("0 0 initFont"), std::string::npos) << Tail(written);
  EXPECT_EQ(Count(written, "exch putinterval"), 2u) << "both glyphs are sent again";
  f.EndPage();
  f.EndDocument();
  ExpectPrints(f.Text());
}

// A text whose characters come from several 256-character ranges (sub-fonts
// 0, 32 and 1 here) prints every character, also when printer memory is too
// short for its sub-fonts together: Ghostscript's rendering of the text has
// the ink of the same characters drawn one text each at the same places. No
// sub-font of the text's font is removed and defined again while the text is
// drawn; another font that was there first goes once.
TEST(PSTextTest, TextMixingCharacterRangesPrintsEveryCharacter) {
  // The euro sign 0x20AC falls in sub-font 32, 0x0100 and 0x0151 in sub-font 1, and the rest, 0xEF
  // included, in sub-font 0. The order goes back and forth between them.
  const std::u16string line = u"Price: 5 \u20ac na\u00efve \u0100 \u0151";
  const std::vector<int16_t> advances(line.size(), 130);
  struct Case {
    const char* name;
    uint32_t kind;
    int16_t download;  // document setting 570
    int16_t memory;    // printer memory in units of 10,485 bytes, -1 for none
    bool otherFontFirst;
  } cases[] = {
      {"type 42, 31 KB", kOutline, 0, 3, false},
      {"type 42, 31 KB, another font first", kOutline, 0, 3, true},
      {"type 42, default memory", kOutline, 0, -1, false},
      {"type 1, no memory", kOutline, 2, 0, true},
      {"type 3, no memory", kBitmap, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // together: the whole line as one text; otherwise a text a character.
    auto print = [&](bool together, std::string* drawn) {
      PSDeviceFixture f;
      f.Doc(570, c.download);
      if (c.memory >= 0) f.PrinterMemory(c.memory);
      f.OpenPage();
      auto other = Font(c.kind, 200, 16, DejaVu(), "Other");
      auto font = Font(c.kind, 200, 16);
      if (c.otherFontFirst) {
        auto first = Text(*other, 16, u"Hg", {150, 130}, {600, 300});
        EXPECT_EQ(f.device->DrawTextString(first.get()), 0);
      }
      const size_t mark = f.Mark();
      if (together) {
        auto text = Text(*font, 16, line, advances, {600, 600});
        EXPECT_EQ(f.device->DrawTextString(text.get()), 0);
      } else {
        int16_t x = 600;
        for (size_t i = 0; i < line.size(); ++i) {
          // A space leaves no ink and is not drawn, but x still moves on, so the later characters
          // stand where the single text puts them.
          if (line[i] != u' ') {
            auto text = Text(*font, 16, line.substr(i, 1), {advances[i]}, {x, 600});
            EXPECT_EQ(f.device->DrawTextString(text.get()), 0);
          }
          x = static_cast<int16_t>(x + advances[i]);
        }
      }
      *drawn = f.Since(mark);
      f.EndPage();
      f.EndDocument();
      ExpectPrints(f.Text());
      std::string error;
      std::vector<GsInk> ink = RenderInk(f.Text(), &error);
      EXPECT_EQ(error, "");
      // Anything but a single page gives an empty result, which then fails the comparison below.
      return ink.size() == 1 ? ink[0] : GsInk{};
    };
    std::string drawn, unused;
    const GsInk mixed = print(true, &drawn);
    const GsInk single = print(false, &unused);
    // Two blank pages would agree with each other, so there must be ink before the comparison
    // means something.
    ASSERT_GT(single.darkness, 0u);
    // The total ink may differ by 0.2 percent, less than a missing character would change it, and
    // the edges by one unit.
    EXPECT_NEAR(double(mixed.darkness), double(single.darkness), 0.002 * double(single.darkness));
    EXPECT_NEAR(mixed.left, single.left, 1);
    EXPECT_NEAR(mixed.right, single.right, 1);
    EXPECT_NEAR(mixed.top, single.top, 1);
    EXPECT_NEAR(mixed.bottom, single.bottom, 1);
    // The other font, when there, took slot 0.
    const std::string slot = c.otherFontFirst ? "1" : "0";
    if (c.kind == kOutline && c.download == 0) {
      // The number before initFont is the sub-font. Exactly one definition of each shows that none
      // was removed and sent again within the text.
      for (const char* block : {" 0 initFont", " 32 initFont", " 1 initFont"})
        EXPECT_EQ(Count(drawn, slot + block), 1u) << slot << block << ": " << Tail(drawn);
    }
    size_t removals = 0;
    for (size_t at = drawn.find("%Font Delete"); at != std::string::npos;
         at = drawn.find("%Font Delete", at + 1)) {
      ++removals;
      // The nearest name before the removal is cut to five characters, "/F00" and the last digit
      // of the slot, and compared with the text's own slot.
      EXPECT_NE(drawn.substr(drawn.rfind("/F", at), 5), "/F00" + slot)
          << "the text's own font went: " << Tail(drawn);
    }
    // One removal is expected where another font was there first and the memory is limited, and
    // none in the other cases.
    EXPECT_EQ(removals, c.otherFontFirst && c.memory >= 0 ? 1u : 0u) << Tail(drawn);
  }
}

TEST(PSTextTest, BitmapFontFromTheDownloadFaceCommand) {
  PSDeviceFixture f;
  f.OpenPage();
  auto font = Font(kBitmap, 60, 4, nullptr, "Boxes");
  GDownloadFace first(std::unique_ptr<GFont>(font->Copy()), 4);
  GDownloadFace second(std::unique_ptr<GFont>(font->Copy()), 4);
  size_t mark = f.Mark();
  ASSERT_EQ(f.device->DownloadFace(&first), 0);
  std::string written = f.Since(mark);
  EXPECT_EQ(Count(written, "0 0 60 60 DefineNewFont /F000000 /DDL000000 t3mF"), 1u);
  // The command sends the whole range of 256 codes, not just those of a text.
  EXPECT_EQ(Count(written, "] AddImgStd"), 256u);
  mark = f.Mark();
  ASSERT_EQ(f.device->DownloadFace(&second), 0);
  written = f.Since(mark);
  // The second command reuses the font already defined, yet it writes the 256 characters again.
  EXPECT_EQ(Count(written, "DefineNewFont"), 0u);
  EXPECT_EQ(Count(written, "] AddImgStd"), 256u);
  auto text = Text(*font, 4, u"Ab", {40, 40}, {600, 600});
  ASSERT_EQ(f.device->DrawTextString(text.get()), 0);
  f.EndPage();
  f.EndDocument();
  ExpectPrints(f.Text());
}

TEST(PSTextTest, DefinedBlocksCoverEverySlot) {
  PSDeviceFixture f;
  f.OpenPage();
  f.device->AllocateGlyphBitmap();
  // The slots on both sides of 512 and one far above check that the table grows on demand and that
  // marks do not run over from one slot into the next.
  for (int32_t slot : {0, 511, 512, 4000}) {
    EXPECT_EQ(f.device->IsBlockDefined(slot, 7), 0) << slot;
    f.device->MarkBlockDefined(slot, 7);
    EXPECT_EQ(f.device->IsBlockDefined(slot, 7), 1) << slot;
    EXPECT_EQ(f.device->IsBlockDefined(slot, 6), 0) << slot;
  }
  EXPECT_EQ(f.device->GetHighestGlyphSlot(), 4000);
  // A negative slot is ignored, both when it is marked and when it is asked for.
  f.device->MarkBlockDefined(-1, 0);
  EXPECT_EQ(f.device->IsBlockDefined(-1, 0), 0);
  const size_t mark = f.Mark();
  f.device->WriteFontRemoval(512, 4);
  // The name joins slot 512 and block 007. Just the one marked block is removed, and its mark is
  // cleared, so a later use would define it again.
  EXPECT_EQ(f.Since(mark), "/F512007 t42newfontname t42mF %Font Delete");
  EXPECT_EQ(f.device->IsBlockDefined(512, 7), 0);
  f.device->WriteFontRemoval(4000, 2);
  EXPECT_EQ(f.device->IsBlockDefined(4000, 7), 0);
}

TEST(PSTextTest, FontHandlingAnswers) {
  struct Case {
    const char* name;
    uint32_t kind;
    int32_t encoding;
    int32_t vertical;
    const char* face;
    uint8_t handling;
    int32_t glyphMode;
    // This follows the same modes as the query test: 0 gives 32, 1 and 2 give 48, others 4. A
    // resident face gives 8, while vertical text in mode 1 and the double-byte sets give 128.
    uint8_t selected;
  } cases[] = {
      {"outline", kOutline, 4, 0, "Other", 20, 1, 48},
      {"bitmap", kBitmap, 4, 0, "Other", 32, 0, 32},
      {"both", kOutline | kBitmap, 4, 0, "Other", 48, 2, 48},
      {"bitmap with a resident face", kBitmap, 4, 0, "Times", 8, 0, 8},
      {"vertical outline", kOutline, 4, 1, "Other", 128, 1, 128},
      {"double-byte", kOutline, 18, 0, "Other", 128, 1, 128},
      {"unknown glyph mode", kOutline, 4, 0, "Times", 20, 7, 4},
  };
  for (const Case& c : cases) {
    PSDeviceFixture f;
    AddResidentFonts(f, "Times New Roman,Times");
    GFontDescription d = fonttest::Description();
    d.encoding = c.encoding;
    d.vertical = c.vertical;
    d.faceName = RWCString(c.face);
    auto* imp = fonttest::MakeImp(nullptr, d);
    imp->kind = c.kind;
    PSTestFont font(imp, nullptr);
    EXPECT_EQ(f.device->GetFontHandling(&font), c.handling) << c.name;
    // Starts at a value that is not expected, so the check for 0 proves that the call wrote it.
    uint16_t code = 99;
    const GDeviceFontDescription* match = nullptr;
    EXPECT_EQ(f.device->SelectDeviceFont(&font, c.glyphMode, 0, &code, 0, 0, &match), c.selected)
        << c.name;
    EXPECT_EQ(code, 0) << c.name;
    EXPECT_EQ(match != nullptr, c.selected == 8) << c.name;
  }
}

// Text through the whole chain: the printer object, the PJL wrapper and
// the device, an outline font's page and a bitmap font's page.
TEST(PSTextTest, TextJobThroughTheChainPrints) {
  GPrinter printer;
  ChainJobState job;
  CapturePort port;
  uint32_t pjlKey = GPrinter::kPJLKey, deviceKey = GPrinter::kDeviceKey;
  // The PJL wrapper is added before the device because its commands have to enclose the PostScript
  // in the output.
  printer.AddChild(new GPJL(&pjlKey));
  printer.AddChild(new GPostScript(&deviceKey));
  port.Open(u"job");
  job.SetHead(&printer);
  job.SetPort(&port);
  job.Prepare(u"Text");
  auto outline = Font(kOutline, 150, 4);
  auto bitmap = Font(kBitmap, 100, 4, DejaVu(), "DejaVu Bitmap");
  ASSERT_EQ(job.SendDocumentStart(), 0);
  for (const PSTestFont* font : {outline.get(), bitmap.get()}) {
    job.MarkPageStart();
    EXPECT_EQ(
        job.Submit(
            Text(*font, 4, u"Hamburgefonts", std::vector<int16_t>(13, 70), {400, 500}).release()),
        0);
    EXPECT_EQ(
        job.Submit(
            Text(*font, 4, u"glyphs again", std::vector<int16_t>(12, 70), {400, 800}).release()),
        0);
    EXPECT_EQ(job.Submit(job.CreatePageEnd()), 0);
  }
  EXPECT_EQ(job.Submit(job.CreateDocumentEnd()), 0);
  const std::string& out = port.Bytes();
  const size_t enter = out.find("@PJL ENTER LANGUAGE=");
  ASSERT_NE(enter, std::string::npos);
  const size_t start = out.find('\n', enter) + 1;
  // The search for the closing escape begins after the ENTER line, so one standing before the job
  // is not taken for the end. What remains is the bare PostScript, which the DSC parser needs.
  const std::string ps = out.substr(start, out.find("\x1b%-12345X", start) - start);
  EXPECT_NE(ps.find(" DF "), std::string::npos);
  ExpectPrints(ps, 2);
}

// ---- Glyph placement

struct Box {
  double left, bottom, right, top;
};

// The ink box of "Hg" in points on the page, from FreeType's outlines at
// the em height, for an origin in device pixels: pixels are 0.12 points
// and the page's y runs down from (x0, y0) of the calibration.
Box ExpectedHg(FT_Face face, double em, double originX, double originY, double advanceH,
               const GsBox& calibration) {
  auto box = [&](char c) {
    // Loaded without scaling, so the box is in font units and free of hinting and rounding. The em
    // height is applied afterwards.
    FT_Load_Glyph(face, FT_Get_Char_Index(face, c), FT_LOAD_NO_SCALE);
    FT_BBox b;
    FT_Outline_Get_CBox(&face->glyph->outline, &b);
    return b;
  };
  const double s = em / face->units_per_EM;
  const FT_BBox h = box('H'), g = box('g');
  // The left edge comes from the H at the origin, and the right edge from the g, which starts one
  // advance further on.
  const double left = originX + h.xMin * s, right = originX + advanceH + g.xMax * s;
  const double top = originY - std::max(h.yMax, g.yMax) * s;
  const double bottom = originY - std::min(h.yMin, g.yMin) * s;
  // Calibration: the rectangle (600, 600)-(1200, 1200) in device pixels.
  const double k = (calibration.urx - calibration.llx) / 600.0;
  auto x = [&](double px) { return calibration.llx + (px - 600) * k; };
  // Device y grows downwards and points grow upwards, so y = 600 maps to the top of the
  // calibration box. A baseline at 2000 lies 1,400 x 0.12 = 168 points below it.
  auto y = [&](double py) { return calibration.ury - (py - 600) * k; };
  return {x(left), y(bottom), x(right), y(top)};
}

TEST(PSTextTest, GlyphsLandWhereFreeTypePutsThem) {
  // The rectangle is printed as a job of its own, so its box holds no glyphs. Without exactly one
  // box the later comparison has no scale, hence the ASSERT.
  GsBox calibration{};
  {
    PSDeviceFixture f;
    f.OpenPage();
    GRectangleGraphic r(ShortRect{600, 600, 1200, 1200}, nullptr, nullptr);
    f.device->DrawRectangle(&r);
    f.EndPage();
    f.EndDocument();
    GsRun run = RunGhostscript(f.Text(), "bbox");
    auto boxes = HiResBoxes(run);
    ASSERT_EQ(boxes.size(), 1u) << run.err;
    calibration = boxes[0];
  }
  pstest::FreeTypeFace face(*DejaVu());
  ASSERT_NE(face.Face(), nullptr);
  struct Route {
    const char* name;
    uint32_t kind;
    int16_t setting;  // document setting 570
    bool wholeFont;
  } routes[] = {{"type 42 on demand", kOutline, 0, false},
                {"type 42 whole", kOutline, 0, true},
                {"type 1", kOutline, 2, false},
                {"type 3", kBitmap, 0, false}};
  for (const Route& route : routes) {
    PSDeviceFixture f;
    f.Doc(570, route.setting);
    f.OpenPage();
    auto font = Font(route.kind, 400, 4);
    // The whole font is sent first, so the text that follows draws from glyphs that did not come
    // with it.
    if (route.wholeFont) {
      GDownloadFace download(std::unique_ptr<GFont>(font->Copy()), 4);
      f.device->DownloadFace(&download);
    }
    const int16_t advanceH = 300;
    // The advance of the g has no influence on the ink, so just the 300 after the H enters the
    // expected box.
    auto text = Text(*font, 4, u"Hg", {advanceH, 250}, {1000, 2000});
    ASSERT_EQ(f.device->DrawTextString(text.get()), 0);
    f.EndPage();
    f.EndDocument();
    const std::string ps = f.Text();
    GsRun run = RunGhostscript(ps, "bbox");
    for (const std::string& problem : GsProblems(run, 1, "bbox"))
      ADD_FAILURE() << route.name << problem;
    auto boxes = HiResBoxes(run);
    ASSERT_EQ(boxes.size(), 1u) << route.name << run.err;
    const Box want = ExpectedHg(face.Face(), 400, 1000, 2000, advanceH, calibration);
    // One point is a little over 8 device pixels. That leaves room for rounding and for the
    // rendered bitmaps of the Type 3 route, but not for a wrong size or advance.
    EXPECT_NEAR(boxes[0].llx, want.left, 1.0) << route.name;
    EXPECT_NEAR(boxes[0].urx, want.right, 1.0) << route.name;
    EXPECT_NEAR(boxes[0].lly, want.bottom, 1.0) << route.name;
    EXPECT_NEAR(boxes[0].ury, want.top, 1.0) << route.name;
  }
}

}  // namespace
