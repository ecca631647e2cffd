// PCL 5 text: font selection, text output and page bitmap text, disassembled.
#include <gtest/gtest.h>

#include "framework/pdl/pcl5/pcl5texttest.h"

namespace {

using namespace pcl5texttest;

// ---- Selection ----

TEST(PclFontSelection, ResidentMatching) {
  GFontDescription s = fonttest::Description();
  s.faceName = "Corbel";
  s.emHeight = 12;
  const struct {
    const char* what;
    GDeviceFontDescription e;
    void (*change)(GFontDescription&);
    int32_t match;
  } cases[] = {
      {"scalable", Resident("Corbel", "x", 0), nullptr, 1},
      {"other face", Resident("Corbe", "x", 0), nullptr, 0},
      {"unicode request", Resident("Corbel", "x", 0), [](GFontDescription& d) { d.encoding = 16; },
       0},
      {"bold request", Resident("Corbel", "x", 0), [](GFontDescription& d) { d.weight = 700; }, 0},
      {"italic request", Resident("Corbel", "x", 0), [](GFontDescription& d) { d.italic = 1; }, 0},
      {"symbol set missing", Resident("Corbel", "x", 0, 1, 0, {3}), nullptr, 0},
      {"fixed size equal", Resident("Corbel", "x", 0, 0, 12), nullptr, 1},
      {"fixed size other", Resident("Corbel", "x", 0, 0, 10), nullptr, 0},
      {"fixed size scaled", Resident("Corbel", "x", 0, 0, 12),
       [](GFontDescription& d) { d.scale2 = 1.5f; }, 0},
  };
  for (const auto& c : cases) {
    GFontDescription r = s;
    if (c.change) c.change(r);
    EXPECT_EQ(c.match, GPcl5e::MatchResidentFont(c.e, r)) << c.what;
  }
}

TEST(PclFontSelection, ResidentFontsWithSubstitutionsAndAlphanumericIds) {
  TextFixture f;
  f.Residents({Resident("Corbel", "#1B(s1p#HEIGHTv0s0b4148T", 0),
               Resident("Tall", "#1B(s0p#PITCHh#HEIGHTv3T", 0), Resident("Named", "ID#41%", 2),
               Resident("Bad", "#1B(s%", 0)});
  ASSERT_TRUE(f.Start(false));
  FileFontSpec spec;
  spec.description.faceName = "Corbel";
  FileFont* corbel = f.Font(2, spec);
  ASSERT_EQ(0, f.DrawText(corbel, "Hi", 1000, 1000));
  std::vector<std::string> lines = f.Sent();
  // Em height 100 at 600 dots per inch: 12 points.
  EXPECT_EQ(1, Count(lines, "ESC(19U"));
  EXPECT_EQ(1, Count(lines, "ESC(s12.00V"));
  EXPECT_EQ(0, Count(lines, "ESC)s"));
  // The same font again sends no font command.
  ASSERT_EQ(0, f.DrawText(corbel, "Hi", 1000, 1100));
  lines = f.Sent();
  EXPECT_EQ(0, Count(lines, "ESC(s"));
  EXPECT_EQ(0, Count(lines, "ESC(19"));
  // A symbol text in the same font selects 19M and the size again.
  ASSERT_EQ(0, f.Draw(corbel, {'a'}, 1000, 1150, 40, 1, 3));
  lines = f.Sent();
  EXPECT_EQ(1, Count(lines, "ESC(19M"));
  EXPECT_EQ(1, Count(lines, "ESC(s12.00V"));

  spec.description.faceName = "Tall";
  ASSERT_EQ(0, f.DrawText(f.Font(2, spec), "x", 1000, 1200));
  lines = f.Sent();
  EXPECT_EQ(1, Count(lines, "ESC(s10.00H"));
  EXPECT_EQ(1, Count(lines, "ESC(s12.00V"));

  // The id follows as data, never expanded ("#41" stays three bytes).
  spec.description.faceName = "Named";
  ASSERT_EQ(0, f.DrawText(f.Font(2, spec), "x", 1000, 1300));
  lines = f.Sent();
  EXPECT_EQ(1, Count(lines, "ESC&n7W [00 49 44 23 34 31 25]"));
  EXPECT_EQ(1, Count(lines, "ESC&n7W [01 49 44 23 34 31 25]"));
  EXPECT_EQ(1, Count(lines, "ESC&n7W [02 49 44 23 34 31 25]"));

  // A selection text the expander refuses is not used: the font goes down.
  spec.description.faceName = "Bad";
  ASSERT_EQ(0, f.DrawText(f.Font(2, spec), "x", 1000, 1400));
  EXPECT_EQ(1, Count(f.Sent(), "ESC)s"));
}

TEST(PclFontSelection, TrueTypeSizeIdAndBoldEmulation) {
  TextFixture f;
  ASSERT_TRUE(f.Start(true));
  FileFontSpec spec;
  spec.description.fixedPitch = 1;
  spec.description.averageWidth = 0;  // the pitch divides by 50 then
  spec.request.requestedWeight = 700;
  FileFont* bold = f.Font(2, spec);
  ASSERT_EQ(0, f.DrawText(bold, "Ab", 1000, 1000));
  std::vector<std::string> lines = f.Sent();
  EXPECT_EQ(1, Count(lines, "ESC(16A"));
  EXPECT_EQ(1, Count(lines, "ESC(s0P"));
  EXPECT_EQ(1, Count(lines, "ESC(s12.00H"));  // 600 / 50
  EXPECT_EQ(1, Count(lines, "ESC(1001X"));
  EXPECT_EQ(1, Count(lines, "ESC(s3B"));
  // The same face without bold: size and ESC(16A again, the id not, and
  // the bold emulation ends once.
  FileFontSpec plain = spec;
  plain.request.requestedWeight = 400;
  FileFont* regular = f.Font(2, plain);
  ASSERT_EQ(0, f.DrawText(regular, "Ab", 1000, 1100));
  lines = f.Sent();
  EXPECT_EQ(1, Count(lines, "ESC(16A"));
  EXPECT_EQ(0, Count(lines, "ESC(1001X"));
  EXPECT_EQ(1, Count(lines, "ESC(s0B"));
  ASSERT_EQ(0, f.DrawText(regular, "Ab", 1000, 1200));
  EXPECT_EQ(0, Count(f.Sent(), "ESC(s0B"));
}

TEST(PclFontSelection, FontHandlingAndDeviceFontAnswers) {
  const struct {
    const char* what;
    bool universal;
    uint32_t kind;
    void (*change)(FileFontSpec&);
    uint8_t handling;
  } cases[] = {
      {"outline", true, 2, nullptr, 20},
      {"bitmap", true, 1, nullptr, 32},
      {"both", true, 3, nullptr, 48},
      {"bold without universal support", false, 2,
       [](FileFontSpec& s) { s.request.requestedWeight = 700; }, 128},
      {"italic without universal support", false, 2,
       [](FileFontSpec& s) { s.request.requestedItalic = 1; }, 128},
      {"rotated italic", true, 2,
       [](FileFontSpec& s) {
         s.request.requestedItalic = 1;
         s.request.secondAngle.Set(30.0f);
       },
       128},
      {"wide codes without universal support", false, 2,
       [](FileFontSpec& s) { s.description.lastChar = 300; }, 128},
      {"encoding 17 without universal support", false, 2,
       [](FileFontSpec& s) { s.description.encoding = 17; }, 128},
  };
  for (const auto& c : cases) {
    TextFixture f;
    ASSERT_TRUE(f.Start(c.universal));
    FileFontSpec spec;
    if (c.change) c.change(spec);
    EXPECT_EQ(c.handling, f.device->GetFontHandling(f.Font(c.kind, spec))) << c.what;
  }
  // Glyph mode 3 answers 4 without a search; 0 and 1 answer 32 and 48, and
  // 8 with a matching resident font.
  TextFixture f;
  f.Residents({Resident("Corbel", "#1B(s4148T", 0)});
  ASSERT_TRUE(f.Start(false));
  FileFontSpec spec;
  uint16_t code = 7;
  EXPECT_EQ(4, f.device->SelectDeviceFont(f.Font(2, spec), 3, 0, &code, 0, 400, nullptr));
  EXPECT_EQ(0, code);
  EXPECT_EQ(32, f.device->SelectDeviceFont(f.Font(2, spec), 0, 0, &code, 0, 400, nullptr));
  EXPECT_EQ(48, f.device->SelectDeviceFont(f.Font(2, spec), 1, 0, &code, 0, 400, nullptr));
  spec.description.lastChar = 300;
  EXPECT_EQ(128, f.device->SelectDeviceFont(f.Font(2, spec), 3, 0, &code, 0, 400, nullptr));
  spec.description.lastChar = 255;
  spec.description.faceName = "Corbel";
  const GDeviceFontDescription* found = nullptr;
  EXPECT_EQ(8, f.device->SelectDeviceFont(f.Font(2, spec), 0, 1, &code, 0, 400, &found));
  ASSERT_NE(nullptr, found);
  EXPECT_EQ(4, code);  // the font's encoding
  EXPECT_EQ(128, f.device->SelectDeviceFont(f.Font(2, spec), 0, 0, &code, 0, 700, nullptr));
}

// ---- Text ----

TEST(PclTextOutput, FixedPitchRunAsOneMoveAndOneRun) {
  TextFixture f;
  ASSERT_TRUE(f.Start(false));
  FileFontSpec spec;
  spec.description.fixedPitch = 1;
  FileFont* font = f.Font(2, spec);
  ASSERT_EQ(0, f.DrawText(font, "Hello", 1000, 1000));
  std::vector<std::string> lines = f.Sent();
  EXPECT_EQ(1, Count(lines, "ESC*p850X"));
  EXPECT_EQ(1, Count(lines, "ESC*p1000Y"));
  EXPECT_EQ(2, Count(lines, "ESC*p"));
  EXPECT_EQ(1, Count(lines, "TEXT \"Hello\""));
  // With a control code the run is one transparent-print block.
  ASSERT_EQ(0, f.Draw(font, {'a', 9, 'b'}, 1000, 1100));
  lines = f.Sent();
  EXPECT_EQ(1, Count(lines, "ESC&p3X [61 09 62]"));
}

TEST(PclTextOutput, FirstGlyphCutByThePageEdgeIsALabel) {
  TextFixture f;
  ASSERT_TRUE(f.Start(false));
  FileFontSpec spec;
  spec.description.fixedPitch = 1;
  FileFont* font = f.Font(2, spec);
  ASSERT_EQ(0, f.DrawText(font, "Hey", 100, 1000, 60));
  const std::vector<std::string> lines = f.Sent();
  const std::string all = f.Joined(lines);
  const size_t lo = all.find("GL LO21"), fi = all.find("GL FI1001"), ss = all.find("GL SS"),
               pu = all.find("GL PU100,1000"), lb = all.find("GL LB\"H\"");
  ASSERT_NE(std::string::npos, lb) << all;
  EXPECT_TRUE(lo < fi && fi < ss && ss < pu && pu < lb) << all;
  EXPECT_NE(std::string::npos, all.find("GL SD4,12.00"));
  // The others follow as PCL text, each after its cursor move (the first
  // with both coordinates after KV-GL/2).
  EXPECT_EQ(3, Count(lines, "ESC*p"));
  EXPECT_EQ(1, Count(lines, "TEXT \"e\""));
  EXPECT_EQ(1, Count(lines, "TEXT \"y\""));
}

TEST(PclTextOutput, ARectangleClipNarrowsTheVisibleBox) {
  TextFixture f;
  ASSERT_TRUE(f.Start(false));
  uint32_t key = 0;
  f.device->FindAttributeGroup(GPeripheral::kGraphicsGroupKey)
      ->AddChild(new GClipToSingleRectangle(ShortRect{1000, 900, 2000, 1200}, 0, 0, &key));
  ShortRect box;
  f.device->GetVisibleBox(&box);
  EXPECT_EQ(1000, box.left);
  EXPECT_EQ(900, box.top);
  EXPECT_EQ(2000, box.right);
  EXPECT_EQ(1200, box.bottom);
  // A glyph across the clip's left edge is a label; one wholly left of
  // it with its reference point outside too is left out.
  FileFont* font = f.Font(2);
  ASSERT_EQ(0, f.DrawText(font, "ab", 960, 1000, 40));
  std::vector<std::string> lines = f.Sent();
  EXPECT_EQ(1, Count(lines, "GL LB\"a\""));
  EXPECT_EQ(1, Count(lines, "TEXT \"b\""));
  ASSERT_EQ(0, f.DrawText(font, "c", 500, 1000, 40));
  lines = f.Sent();
  EXPECT_EQ(0, Count(lines, "GL LB"));
  EXPECT_EQ(0, Count(lines, "TEXT"));
}

TEST(PclTextOutput, CharacterMovesRepeatTheCoordinateAlongThePath) {
  TextFixture f;
  ASSERT_TRUE(f.Start(false));
  FileFont* font = f.Font(1);  // proportional: each character placed
  ASSERT_EQ(0, f.DrawText(font, "abc", 1000, 1000, 40));
  std::vector<std::string> lines = f.Sent();
  EXPECT_EQ(1, Count(lines, "ESC*p850X"));
  EXPECT_EQ(1, Count(lines, "ESC*p890X"));
  EXPECT_EQ(1, Count(lines, "ESC*p930X"));

  // A vertical TrueType font sets the path and repeats y.
  TextFixture g;
  ASSERT_TRUE(g.Start(false));
  FileFontSpec spec;
  spec.description.vertical = 1;
  FileFont* vertical = g.Font(2, spec);
  std::vector<uint16_t> codes = {'a', 'b'};
  std::vector<int16_t> widths = {0, 0};
  std::unique_ptr<GFont> handle(vertical->Copy());
  const uint16_t n = 2;
  std::unique_ptr<GValueArray> ys = GValueArray::Zeros(n, 2);
  ys->SetAt(0, 50);
  GTextStringGraphic text(std::move(handle), codes.data(), 1, 4,
                          std::vector<GShortPoint>{{1000, 1000}, {1000, 1050}}.data(), 1, n,
                          nullptr);
  ASSERT_EQ(0, g.device->DrawTextString(&text));
  lines = g.Sent();
  EXPECT_EQ(1, Count(lines, "ESC&c-1T")) << g.Joined(lines);
  EXPECT_EQ(1, Count(lines, "ESC*p1000Y"));
  EXPECT_EQ(1, Count(lines, "ESC*p1050Y"));
}

TEST(PclTextOutput, PendingBytesFlushPast95) {
  TextFixture f;
  ASSERT_TRUE(f.Start(false));
  FileFont* font = f.Font(1);
  const std::string text(60, 'x');
  ASSERT_EQ(0, f.DrawText(font, text, 1000, 1000, 10));
  // Each character is a move of 9 bytes (ESC*p1850X) and its byte: ten
  // characters fill 100 bytes, so the stream is written in six parts.
  const std::string bytes = f.Bytes();
  const std::vector<std::string> lines = f.Sent();
  EXPECT_EQ(61, Count(lines, "ESC*p"));  // x of each, and y once
  EXPECT_EQ(60, Count(lines, "TEXT \"x\""));
  EXPECT_NE(std::string::npos, bytes.find("\x1B*p1440Xx"));
}

TEST(PclTextOutput, RotatedTextIsAllLabels) {
  TextFixture f;
  ASSERT_TRUE(f.Start(false));
  FileFontSpec spec;
  spec.request.secondAngle.Set(90.0f);
  FileFont* font = f.Font(2, spec);
  ASSERT_EQ(0, f.Draw(font, {'a', 2, 'b'}, 1000, 1000));
  const std::vector<std::string> lines = f.Sent();
  EXPECT_EQ(1, Count(lines, "GL DI0,8192"));
  EXPECT_EQ(2, Count(lines, "GL LB"));  // code 2 sends nothing
  EXPECT_EQ(1, Count(lines, "GL LB\"a\""));
  EXPECT_EQ(0, Count(lines, "TEXT"));
}

TEST(PclTextOutput, TwoByteRunsInChunksOfAtMost127Bytes) {
  TextFixture f;
  ASSERT_TRUE(f.Start(true));
  FileFontSpec spec;
  spec.description.fixedPitch = 1;
  spec.description.lastChar = 0xFFFF;
  spec.description.encoding = 16;
  FileFont* font = f.Font(2, spec);
  // A tab, then 200 codes that map to 0x8000 and up: 401 bytes.
  std::vector<uint16_t> codes = {9};
  for (uint16_t c = 0x4E00; c < 0x4E00 + 200; ++c) codes.push_back(c);
  ASSERT_EQ(0, f.Draw(font, codes, 200, 1000, 20, 1, 16));
  const std::vector<std::string> lines = f.Sent();
  EXPECT_EQ(1, Count(lines, "ESC&t38P"));
  size_t total = 0;
  int runs = 0;
  for (const std::string& l : lines) {
    if (l.rfind("ESC&p", 0) != 0) continue;
    const long n = std::strtol(l.c_str() + 5, nullptr, 10);
    EXPECT_LE(n, 127) << l;
    total += static_cast<size_t>(n);
    ++runs;
  }
  EXPECT_EQ(401u, total);
  EXPECT_EQ(4, runs);                   // 127, 126, 126 and the rest
  EXPECT_EQ(2, Count(lines, "ESC*p"));  // one move
}

TEST(PclTextOutput, BoldWithoutUniversalSupportGoesToPageBitmaps) {
  TextFixture f;
  ASSERT_TRUE(f.Start(false));
  FileFontSpec spec;
  spec.request.requestedWeight = 700;
  FileFont* font = f.Font(2, spec);
  ASSERT_EQ(0, f.DrawText(font, "ab", 1000, 1000));
  PclFontDownloads d = f.Downloads();
  ASSERT_TRUE(d.ok) << d.error;
  ASSERT_EQ(1u, d.headers.size());
  EXPECT_EQ(309, d.headers[0].symbolSet);
  EXPECT_EQ(0xFE, d.headers[0].typefaceLsb);
}

// A font that lost its implementation can hold no download: its text fails
// rather than printing blank, on a printer font, a soft font or page
// bitmaps (a bold request without universal support).
TEST(PclTextOutput, AFontThatCannotHoldItsDownloadFailsItsText) {
  const struct {
    const char* face;
    uint32_t kind;
    uint16_t requestedWeight;
  } cases[] = {{"Corbel", 2, 0}, {"Other", 2, 0}, {"Other", 1, 0}, {"Other", 2, 700}};
  for (const auto& c : cases) {
    TextFixture f;
    f.Residents({Resident("Corbel", "#1B(s1p#HEIGHTv0s0b4148T", 0)});
    ASSERT_TRUE(f.Start(false));
    FileFontSpec spec;
    spec.description.faceName = c.face;
    spec.request.requestedWeight = c.requestedWeight;
    fonttest::LostFont font(spec, c.kind);
    EXPECT_EQ(GPdlDevice::kTextUnprintable, f.DrawText(&font, "Hi", 1000, 1000))
        << c.face << " " << c.kind << " " << c.requestedWeight;
    // The device goes on with a sound font.
    EXPECT_EQ(0, f.DrawText(f.Font(2, spec), "Hi", 1000, 1100)) << c.face;
  }
}

// ---- Page bitmap text ----

TEST(PclPageBitmapText, OneHeaderThenCharactersOnce) {
  TextFixture f;
  ASSERT_TRUE(f.Start(false));
  FileFontSpec spec;
  spec.request.requestedItalic = 1;
  FileFont* font = f.Font(2, spec);
  ASSERT_EQ(0, f.DrawText(font, "abcdefghij", 1000, 1000));
  std::vector<std::string> lines = f.Sent();
  EXPECT_EQ(1, Count(lines, "ESC)s68W"));
  EXPECT_EQ(10, Records(lines));
  PclFontDownloads d = f.Downloads();
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_EQ(10u, d.characters.size());
  ASSERT_EQ(0, f.DrawText(font, "abcdefghij", 1000, 1200));
  lines = f.Sent();
  EXPECT_EQ(0, Count(lines, "ESC)s"));
  EXPECT_EQ(0, Count(lines, "ESC(s"));
  EXPECT_EQ(20, Count(lines, "ESC*p"));  // both coordinates of every move
}

// The font's bitmaps are of glyphs: a text of characters takes the bitmap
// of each character's glyph, a text of glyph handles that of each handle.
TEST(PclPageBitmapText, EachCharacterTakesTheBitmapOfItsGlyph) {
  FT_Library library;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  FT_Face face;
  ASSERT_EQ(FT_New_Face(library, fonttest::kDejaVu, 0, &face), 0);
  const auto glyphA = static_cast<uint16_t>(FT_Get_Char_Index(face, 'A'));
  const auto glyphB = static_cast<uint16_t>(FT_Get_Char_Index(face, 'B'));
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  ASSERT_NE(glyphA, 'A');
  ASSERT_NE(glyphB, 'B');
  struct Case {
    int32_t encoding;
    std::vector<uint16_t> codes;
  };
  const Case cases[] = {{4, {'A', 'B'}}, {16, {'A', 'B'}}, {1, {glyphA, glyphB}}};
  for (const Case& c : cases) {
    TextFixture f;
    ASSERT_TRUE(f.Start(false));
    FileFontSpec spec;
    spec.request.requestedItalic = 1;
    FileFont* font = f.Font(2, spec);
    // Every other glyph has rows of its own number's low byte.
    font->glyphs[glyphA] = {{0, 2, 32, 2}, {0xF0, 0, 0, 0, 0x0F, 0, 0, 0}};
    font->glyphs[glyphB] = {{0, 3, 32, 3}, {0xC0, 0, 0, 0, 0x30, 0, 0, 0, 0x0C, 0, 0, 0}};
    ASSERT_EQ(0, f.Draw(font, c.codes, 1000, 1000, 40, 1, c.encoding));
    const PclFontDownloads d = f.Downloads();
    ASSERT_TRUE(d.ok) << d.error;
    ASSERT_EQ(2u, d.characters.size()) << "encoding " << c.encoding;
    for (size_t i = 0; i < 2; ++i) {
      const FileFont::Glyph& g = font->glyphs[i == 0 ? glyphA : glyphB];
      const PclFontCharacter& sent = d.characters[i];
      EXPECT_EQ(std::string(g.bits.begin(), g.bits.end()), sent.bitmap)
          << "encoding " << c.encoding << ", character " << i;
      EXPECT_EQ(g.box[3], sent.height) << "encoding " << c.encoding << ", character " << i;
    }
  }
}

TEST(PclPageBitmapText, WideCodesMapToPageOne) {
  TextFixture f;
  ASSERT_TRUE(f.Start(false));
  FileFontSpec spec;
  spec.description.lastChar = 0xFFFF;
  spec.description.encoding = 16;
  FileFont* font = f.Font(2, spec);
  ASSERT_EQ(0, f.Draw(font, {0x4E00, 0x4E8C}, 1000, 1000, 40, 1, 16));
  const std::vector<std::string> lines = f.Sent();
  // Page 0 would be the first id, page 1 draws the next: 1001.
  EXPECT_EQ(1, Count(lines, "ESC)s68W"));
  EXPECT_EQ(1, Count(lines, "ESC*c0E"));
  EXPECT_EQ(1, Count(lines, "ESC*c1E"));
  EXPECT_EQ(1, Count(lines, "ESC(1001X"));
  EXPECT_TRUE(f.Downloads().ok);
}

TEST(PclPageBitmapText, CutCharacterLabelsAndTheirRotation) {
  for (int16_t rotation : {0, 90}) {
    TextFixture f;
    ASSERT_TRUE(f.Start(false));
    if (rotation) f.device->SetVectorRotation(rotation);
    FileFontSpec spec;
    spec.request.requestedWeight = 700;
    FileFont* font = f.Font(2, spec);
    ASSERT_EQ(0, f.DrawText(font, "a", 100, 1000));
    const std::string all = f.Joined(f.Sent());
    // The rotation is taken back for the label and sent again after it.
    const std::string expect = rotation ? "GL RO\nGL SB1\nGL FI1001\nGL LB\"a\"\nGL RO90\nGL SB\n"
                                        : "GL SB1\nGL FI1001\nGL LB\"a\"\nGL SB\n";
    EXPECT_NE(std::string::npos, all.find("GL DI\nGL PU100,1000\nGL LO21\n" + expect)) << all;
  }
}

TEST(PclPageBitmapText, CutCharacterWithLowByteBelowFourGoesAsText) {
  TextFixture f;
  ASSERT_TRUE(f.Start(false));
  FileFontSpec spec;
  spec.request.requestedWeight = 700;
  FileFont* font = f.Font(2, spec);
  ASSERT_EQ(0, f.Draw(font, {2}, 160, 1000));
  std::vector<std::string> lines = f.Sent();
  EXPECT_EQ(0, Count(lines, "GL LB"));
  EXPECT_EQ(1, Count(lines, "ESC&p1X [02]"));
  EXPECT_EQ(1, Count(lines, "ESC*p10X"));
  EXPECT_EQ(1, Count(lines, "ESC*p1000Y"));
  // Past the page's left edge it is left out.
  ASSERT_EQ(0, f.Draw(font, {2}, 100, 1100));
  lines = f.Sent();
  EXPECT_EQ(0, Count(lines, "ESC&p1X"));
}

// ---- Through the chain ----

// A page with text in a resident font, a TrueType soft font and a bitmap
// soft font: the job state, the printer object, the PJL wrapper and the
// device to a capture port; every header, character and command reads back.
TEST(PclTextChain, PageWithResidentTrueTypeAndBitmapText) {
  GPrinter printer;
  uint32_t pjlKey = GPrinter::kPJLKey, deviceKey = GPrinter::kDeviceKey;
  printer.AddChild(new GPJL(&pjlKey));
  auto* configuration = new GConfiguration();
  AddPageSizes(configuration, {{2, "#1B&l2A", 2}});
  AddCapabilities(configuration, {1, 2});
  AddResidents(configuration, {Resident("Corbel", "#1B(s1p#HEIGHTv0s0b4148T", 0)});
  printer.AddChild(new GPcl5e(u"pcl5", new GState(), configuration, &deviceKey));
  ChainJobState job;
  CapturePort port;
  port.Open(u"job");
  job.SetHead(&printer);
  job.SetPort(&port);
  uint32_t mediumKey = 259;
  GMedia* medium = LetterMedium();
  medium->SetKey(mediumKey);
  job.Node(363)->AddChild(medium);
  job.Prepare(u"Text");
  ASSERT_EQ(job.SendDocumentStart(), 0);
  job.MarkPageStart();
  auto text = [&](const char* face, uint32_t kind, const std::string& s, int16_t y) {
    FileFontSpec spec;
    spec.description.faceName = face;
    auto font = fonttest::MakeFileFont(spec, &DejaVu(), kind);
    std::vector<int16_t> widths(s.size(), 40);
    auto* g = new GTextStringGraphic(std::move(font), 4, s.data(), widths.data(), 1,
                                     static_cast<uint16_t>(s.size()), GShortPoint{1000, y}, nullptr,
                                     nullptr);
    g->MakeOwnCopy();  // the codes and widths outlive this call
    return g;
  };
  ASSERT_EQ(job.Submit(text("Corbel", 2, "Resident", 1000)), 0);
  ASSERT_EQ(job.Submit(text("DejaVu Sans", 2, "Outline", 1200)), 0);
  ASSERT_EQ(job.Submit(text("Pixels", 1, "Bitmap", 1400)), 0);
  ASSERT_EQ(job.Submit(job.CreatePageEnd()), 0);
  ASSERT_EQ(job.Submit(job.CreateDocumentEnd()), 0);
  EXPECT_EQ(job.GetErrorState(), 0);

  PclFontDownloads d = PclReadFontDownloads(port.Bytes());
  ASSERT_TRUE(d.ok) << d.error;
  ASSERT_EQ(2u, d.headers.size());
  EXPECT_EQ(15, d.headers[0].format);
  EXPECT_EQ("DejaVu Sans", d.headers[0].fontName);
  EXPECT_EQ(20, d.headers[1].format);
  EXPECT_EQ("Pixels", d.headers[1].fontName);
  // "Outline" has 7 distinct codes, "Bitmap" 6.
  EXPECT_EQ(13u, d.characters.size());
  const std::string all = PclDisassembleText(port.Bytes());
  for (const char* landmark : {"ESC(19U", "ESC(s12.00V", "ESC(s4148T", "ESC*c1001D", "ESC(16A",
                               "ESC(1001X", "ESC*c1002D", "ESC)s68W", "ESC(1002X", "FF", "UEL"})
    EXPECT_NE(std::string::npos, all.find(landmark)) << landmark << "\n" << all;
}

// The text path's resident-font query. It cannot serve (0x80 alone) a
// weight asked above the request's or italic asked of an upright request;
// without universal support also the double-byte sets 17 to 23 and a
// request reaching past code 255 that matched nothing. Otherwise mode 0
// starts from 0x20, modes 1 and 2 from 0x30, others 4; a printer font
// answers 8, one of kind 4 to 6 0x48.
TEST(PclFontSelection, ResidentFontQueryAnswers) {
  const struct {
    bool universal;
    const char* face;
    uint16_t weight;  // the request's
    int32_t italic;
    int32_t encoding;
    uint16_t lastChar;
    int32_t mode;
    uint16_t askedWeight;
    int32_t askedItalic;
    uint32_t answer;
    const char* resident;
  } cases[] = {
      {false, "Mono", 400, 0, 4, 255, 0, 400, 0, 0x08, "M400"},
      {false, "Mono", 400, 0, 4, 255, 1, 400, 0, 0x08, "M400"},
      {false, "Mono", 700, 0, 3, 255, 2, 700, 0, 0x08, "M700"},
      {false, "Mono", 400, 1, 4, 255, 1, 400, 1, 0x08, "M400I"},
      {false, "Five", 400, 0, 4, 255, 1, 400, 0, 0x48, "K5"},
      {false, "Other", 400, 0, 4, 255, 0, 400, 0, 0x20, nullptr},
      {false, "Other", 400, 0, 4, 255, 2, 400, 0, 0x30, nullptr},
      {false, "Mono", 400, 0, 4, 255, 3, 400, 0, 0x04, nullptr},
      {false, "Mono", 400, 0, 4, 255, -1, 400, 0, 0x04, nullptr},
      {false, "Mono", 400, 0, 4, 255, 1, 700, 0, 0x80, nullptr},  // simulated bold
      {false, "Mono", 400, 0, 4, 255, 1, 400, 1, 0x80, nullptr},  // simulated italic
      {true, "Mono", 400, 0, 4, 255, 1, 700, 0, 0x80, nullptr},
      {true, "Mono", 400, 0, 4, 255, 1, 400, 1, 0x80, nullptr},
      {false, "Mono", 400, 0, 17, 255, 1, 400, 0, 0x80, nullptr},
      {false, "Mono", 400, 0, 23, 255, 1, 400, 0, 0x80, nullptr},
      {true, "Mono", 400, 0, 18, 255, 1, 400, 0, 0x30, nullptr},
      {false, "Mono", 400, 0, 24, 255, 1, 400, 0, 0x30, nullptr},
      {false, "Other", 400, 0, 4, 256, 1, 400, 0, 0x80, nullptr},
      {false, "Other", 400, 0, 4, 256, 3, 400, 0, 0x80, nullptr},
      {false, "Mono", 400, 0, 4, 0xFFFF, 1, 400, 0, 0x08, "M400"},
      {true, "Other", 400, 0, 4, 256, 1, 400, 0, 0x30, nullptr},
  };
  for (bool universal : {false, true}) {
    TextFixture f;
    auto resident = [](const char* face, const char* name, uint16_t weight, int32_t italic,
                       int32_t storage) {
      return GDeviceFontDescription(face, name, 4, {3, 4}, weight, italic, 0, 0, 1, 0, 0, storage);
    };
    f.Residents({resident("Mono", "M400", 400, 0, 0), resident("Mono", "M700", 700, 0, 0),
                 resident("Mono", "M400I", 400, 1, 0), resident("Five", "K5", 400, 0, 5)});
    ASSERT_TRUE(f.Start(universal));
    for (const auto& c : cases) {
      if (c.universal != universal) continue;
      GFontDescription request;
      request.faceName = RWCString(c.face);
      request.weight = c.weight;
      request.italic = c.italic;
      request.encoding = c.encoding;
      request.lastChar = c.lastChar;
      const GDeviceFontDescription* found = nullptr;
      const uint16_t* coverage = nullptr;
      const std::string label = std::string(c.face) + " encoding " + std::to_string(c.encoding) +
                                " mode " + std::to_string(c.mode) + " weight " +
                                std::to_string(c.askedWeight) + " italic " +
                                std::to_string(c.askedItalic) + (universal ? " universal" : "");
      EXPECT_EQ(f.device->QueryResidentFont(request, c.mode, 0, &coverage, c.askedItalic,
                                            c.askedWeight, &found),
                c.answer)
          << label;
      EXPECT_EQ(found ? std::string(found->GetDeviceName().data()) : "",
                c.resident ? c.resident : "")
          << label;
      if (!c.resident) {
        EXPECT_EQ(coverage, nullptr) << label;
      }
    }
  }
}

}  // namespace
