// The text path through the driver: font choice by configuration, charset
// slots, the face queries, and what the PCL XL stream shows of them.
#include "render/device/nttext.h"

#include <ft2build.h>
#include <gtest/gtest.h>
#include FT_FREETYPE_H

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "framework/pipeline/text/devicefontlist.h"
#include "platform/ddi/font/printtext.h"
#include "render/device/configuredtest.h"
#include "render/fonts/ntfntcache.h"
#include "render/fonts/ntfonts.h"
#include "testing/alloc/failingnew.h"
#include "testing/jobstream.h"
#include "testing/sfntbuilder.h"
#include "testing/xldisasm.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The font names of every downloaded font's header in a PCL XL job.
std::vector<std::string> DownloadedFontNames(const std::string& text) {
  std::vector<std::string> names;
  const std::regex header("BeginFontHeader FontName=ubyte\\[\\d+\\]\"([^\"]*)\"");
  for (std::sregex_iterator it(text.begin(), text.end(), header), end; it != end; ++it)
    names.push_back((*it)[1]);
  return names;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The text path on a printer installed from the configuration as changed.
class TextPathTest : public ConfiguredDriverTest {
 protected:
  void TearDown() override {
    kvddi::SetFontFolders({"/usr/share/fonts/truetype"});
    ConfiguredDriverTest::TearDown();
    fPrinter = nullptr;
  }
  // One page with the texts; the PCL XL stream's disassembly.
  struct Line {
    kvddi::LogicalFont font;
    std::u16string text;
  };
  std::string PrintLines(const std::vector<Line>& lines) {
    kvddi::ClearWrittenBytes(fPrinter);
    std::unique_ptr<kvgdi::PrinterDC> dc = Open();
    EXPECT_TRUE(dc);
    if (!dc) return {};
    {
      kvddi::PrinterText text(*dc);
      EXPECT_TRUE(dc->StartDoc(u"text", 1));
      EXPECT_TRUE(dc->StartPage());
      LONG y = 300;
      for (const Line& l : lines) {
        EXPECT_TRUE(text.Text(l.font, 0, 300, y, l.text));
        y += 400;
      }
      EXPECT_TRUE(dc->EndPage());
      EXPECT_TRUE(dc->EndDoc());
    }
    dc.reset();
    KvJobStream job = KvSplitJob(Written());
    EXPECT_TRUE(job.ok);
    return XLDisassembleText(job.xl);
  }
  static kvddi::LogicalFont Font(const char16_t* face, LONG height, LONG weight = 400,
                                 BOOL italic = FALSE, LONG escapement = 0) {
    kvddi::LogicalFont f;
    f.face = face;
    f.height = height;
    f.weight = weight;
    f.italic = italic;
    f.escapement = escapement;
    return f;
  }
  // The driver's text call.
  using TextOutCall = BOOL (*)(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*,
                               BRUSHOBJ*, POINTL*, MIX);
  TextOutCall DriverTextOut() const { return fDriver->As<TextOutCall>(INDEX_DrvTextOut); }
  // The driver lets go of a realised font, then the engine deletes it.
  void ReleaseFont(FONTOBJ* font) const {
    fDriver->As<void (*)(FONTOBJ*)>(INDEX_DrvDestroyFont)(font);
    kvddi::DeleteFont(font);
  }
  // One page of a job in the font that `realise` makes once the printer
  // context is open: `draw` draws on the page, and the font is released
  // after it. What the printer was sent is then Written().
  void PrintPage(const char16_t* document, const std::function<FONTOBJ*()>& realise,
                 const std::function<void(SURFOBJ* surface, FONTOBJ* font)>& draw) {
    kvddi::ClearWrittenBytes(fPrinter);
    std::unique_ptr<kvgdi::PrinterDC> dc = Open();
    ASSERT_TRUE(dc);
    FONTOBJ* font = realise();
    ASSERT_TRUE(font) << "the font was not realised";
    ASSERT_TRUE(dc->StartDoc(document, 1));
    ASSERT_TRUE(dc->StartPage());
    fJobFailed = false;
    draw(dc->Surface(), font);
    // A job the device failed ends its page in error.
    EXPECT_EQ(dc->EndPage(), !fJobFailed);
    const bool ended = dc->EndDoc();
    if (!fJobFailed) {
      EXPECT_TRUE(ended);
    }
    ReleaseFont(font);
  }
  // Set by a drawing that failed the job (the device's error reached it).
  bool fJobFailed = false;
  // DrvTextOut of the string in black without rectangles; the string is
  // deleted after it.
  void DrawString(SURFOBJ* surface, FONTOBJ* font, STROBJ* string) const {
    ASSERT_TRUE(string);
    kvgdi::Brush ink(0);
    POINTL origin{0, 0};
    EXPECT_EQ(DriverTextOut()(surface, string, font, nullptr, nullptr, nullptr, &ink, nullptr,
                              &origin, 0x0D0D),
              1);
    kvddi::DeleteString(string);
  }
};

// Capability node 112 as shipped, without its sets 127 and 128, and absent:
// the rotated line goes as bitmap glyphs only where the node lacks the sets
// (counted clear); the upright line is a TrueType download in every case,
// which serves the rotated line too where rotation is allowed. (A machine
// keeps the data file it first installed: one case a test.)
class CapabilityTest : public TextPathTest {
 protected:
  // The printer's own configuration and the merged one stored beside it.
  static void DropNode(GPrinter* printer) {
    for (GConfiguration* config : {printer->GetOwnConfiguration(), printer->GetConfiguration()}) {
      uint32_t key = 112;
      while (MPersistentObject* node = config->RemoveDescendantByKey(&key)) StoreRelease(node);
      ASSERT_FALSE(kvsettings::Find(config, 112));
    }
  }
  static void DropSets(GPrinter* printer) {
    DropNode(printer);
    for (GConfiguration* config : {printer->GetOwnConfiguration(), printer->GetConfiguration()}) {
      uint32_t key = 112;
      config->AddChild(new GConfiguration(&key));
    }
  }
  void Check(const std::function<void(GPrinter*)>& change, const std::vector<std::string>& fonts) {
    Install(change);
    const std::string text = PrintLines({{Font(u"DejaVu Sans", 100), u"Upright"},
                                         {Font(u"DejaVu Sans", 100, 400, FALSE, 300), u"Turned"}});
    EXPECT_EQ(DownloadedFontNames(text), fonts);
    if (fonts.size() == 1) {
      EXPECT_NE(text.find("SetCharAngle CharAngle=real32(30)"), std::string::npos) << text;
    }
  }
};

TEST_F(CapabilityTest, ShippedSetsTurnTheOutlines) {
  Check([](GPrinter*) {}, {"0TTDejaVu Sans"});
}
TEST_F(CapabilityTest, ANodeWithoutTheSetsSendsTurnedTextAsBitmaps) {
  Check(&DropSets, {"0TTDejaVu Sans", "1BMDejaVu Sans"});
}
TEST_F(CapabilityTest, NoNodeTurnsTheOutlines) { Check(&DropNode, {"0TTDejaVu Sans"}); }

// A family with a single regular file: bold and italic are the engine's
// simulations, which the device carries out on the downloaded outlines.
TEST_F(TextPathTest, SimulatedBoldAndItalicReachTheCharacterState) {
  const fs::path folder = fs::path(fMachine.Dir()) / "fonts";
  fs::create_directories(folder);
  fs::copy_file(kDejaVuSans, folder / "DejaVuSans.ttf");
  kvddi::SetFontFolders({folder.string()});
  Install([](GPrinter*) {});
  const std::string text = PrintLines({{Font(u"DejaVu Sans", 100, 700, TRUE), u"Bold italic"}});
  EXPECT_EQ(DownloadedFontNames(text), std::vector<std::string>{"0TTDejaVu Sans"});
  EXPECT_NE(text.find("SetCharBoldValue CharBoldValue=real32(0.015)"), std::string::npos) << text;
  EXPECT_NE(text.find("SetCharShear CharShear=real32_xy(0.31623,0)"), std::string::npos) << text;
}

// The face-name query numbers the fonts from 1 as the path meets them and
// writes "F%03d000" within the caller's buffer.
TEST_F(TextPathTest, FaceNamesNumberTheFontsInTheOrderTheyAreAsked) {
  Install([](GPrinter*) {});
  std::unique_ptr<kvgdi::PrinterDC> dc = Open();
  ASSERT_TRUE(dc);
  std::vector<FONTOBJ*> fonts;
  for (LONG height = 40; height < 40 + 7 * 10; height += 10)
    fonts.push_back(kvddi::RealizeFont(Font(u"DejaVu Sans", height)));
  char name[32];
  for (size_t i = 0; i < fonts.size(); ++i) {
    ASSERT_TRUE(fonts[i]);
    std::memset(name, 'x', sizeof name);
    EXPECT_EQ(
        DrvFontManagement(dc->Surface(), fonts[i], GETFACENAME, 0, nullptr, sizeof name, name), 1u);
    char expected[32];
    std::snprintf(expected, sizeof expected, "F%03d000", static_cast<int>(i + 1));
    EXPECT_STREQ(name, expected);
  }
  // Asked again, the seventh keeps its number; a short buffer gets what
  // fits and the terminator.
  EXPECT_EQ(DrvFontManagement(dc->Surface(), fonts[6], GETFACENAME, 0, nullptr, sizeof name, name),
            1u);
  EXPECT_STREQ(name, "F007000");
  EXPECT_EQ(DrvFontManagement(dc->Surface(), fonts[6], GETFACENAME, 0, nullptr, 4, name), 1u);
  EXPECT_STREQ(name, "F00");
  auto destroy = fDriver->As<void (*)(FONTOBJ*)>(INDEX_DrvDestroyFont);
  for (FONTOBJ* f : fonts) {
    destroy(f);
    EXPECT_EQ(f->pvConsumer, nullptr);
    kvddi::DeleteFont(f);
  }
}

// A face the printer holds (the shipped printer's Courier family, here a
// TrueType "Courier New" on the machine): its text selects that font with
// nothing downloaded, simulated bold included. The face-name query asks
// for the face in every character set (symbol set 16), which the shipped
// fonts do not list: a list of the test's own adds the regular style in
// it, and the query answers that printer font's name. With it the path
// finds the face for every character set, so the text travels as Unicode
// codes in the Unicode symbol set (18N).
TEST_F(TextPathTest, APrinterFaceIsNamedAndSelectedByItsDeviceName) {
  const fs::path folder = fs::path(fMachine.Dir()) / "fonts";
  fs::create_directories(folder);
  std::ifstream in("/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf",
                   std::ios::binary);
  const std::string mono(std::istreambuf_iterator<char>(in), {});
  std::ofstream(folder / "CourierNew.ttf", std::ios::binary)
      << ttftest::RenamedSfnt(mono, u"Courier New");
  kvddi::SetFontFolders({folder.string(), "/usr/share/fonts/truetype/dejavu"});
  Install([](GPrinter* printer) {
    GPeripheral* device = printer->GetDevice();
    ASSERT_TRUE(device && device->GetConfiguration());
    auto* lists =
        dynamic_cast<GDeviceFontListComposite*>(kvsettings::Find(device->GetConfiguration(), 414));
    ASSERT_TRUE(lists);
    uint32_t key = 425;
    auto* unicode = new GDeviceFontList(&key);
    unicode->AddFont(GDeviceFontDescription("Courier New", "Courier         ", 16, {16}, 400, 0, 0,
                                            0, 1, 0, 0, 0));
    lists->AddChild(unicode);
  });
  {
    std::unique_ptr<kvgdi::PrinterDC> dc = Open();
    ASSERT_TRUE(dc);
    FONTOBJ* courier = kvddi::RealizeFont(Font(u"Courier New", 100));
    ASSERT_TRUE(courier);
    char name[32] = {};
    EXPECT_EQ(DrvFontManagement(dc->Surface(), courier, GETFACENAME, 0, nullptr, sizeof name, name),
              1u);
    EXPECT_STREQ(name, "Courier         ");
    ReleaseFont(courier);
  }
  const std::string text = PrintLines({{Font(u"Courier New", 100), u"Printer"},
                                       {Font(u"Courier New", 100, 700), u"Bold"},
                                       {Font(u"DejaVu Sans", 100), u"Download"}});
  EXPECT_EQ(DownloadedFontNames(text), std::vector<std::string>{"0TTDejaVu Sans"}) << text;
  EXPECT_EQ(Count(text,
                  "SetFont FontName=ubyte[16]\"Courier         \" CharSize=real32(100) "
                  "SymbolSet=uint16(590)"),
            1u)
      << text;
  EXPECT_NE(text.find("Text TextData=uint16[7](80,114,105,110,116,101,114)"), std::string::npos)
      << text;
  EXPECT_NE(text.find("SetCharBoldValue CharBoldValue=real32(0.015)"), std::string::npos) << text;
}

// On PostScript the face download sends the font once: a second request
// for the same font sends nothing.
TEST_F(TextPathTest, ASecondFaceDownloadSendsNothing) {
  auto run = [this](int downloads) {
    Install(&UsePostScriptWithForms);
    PrintPage(
        u"faces", [] { return kvddi::RealizeFont(Font(u"DejaVu Sans", 80)); },
        [downloads](SURFOBJ* surface, FONTOBJ* font) {
          for (int i = 0; i < downloads; ++i)
            EXPECT_EQ(DrvFontManagement(surface, font, 514, 0, nullptr, 0, nullptr), 1u);
        });
    const std::vector<uint8_t> bytes = Written();
    TearDown();
    return std::string(bytes.begin(), bytes.end());
  };
  const std::string once = run(1), twice = run(2), never = run(0);
  EXPECT_GT(once.size(), never.size() + 1000) << "the face was not downloaded";
  EXPECT_EQ(Count(twice, "F001000"), Count(once, "F001000"));
  EXPECT_EQ(Count(twice, "definefont"), Count(once, "definefont"));
  // The job texts carry a time and an identity: the sizes agree within them.
  EXPECT_LT(std::abs(static_cast<long>(twice.size()) - static_cast<long>(once.size())), 64L);
}

// Charset slots of strings in DejaVu Sans (no resident font matches, so no
// slot has a device match) as a table; the metrics are changed in place
// for a symbol font and a font without a charset list.
TEST_F(TextPathTest, CharsetSlotsAsTable) {
  Install([](GPrinter*) {});
  std::unique_ptr<kvgdi::PrinterDC> dc = Open();
  ASSERT_TRUE(dc);
  GNTDevice& device = *Device(*dc);
  struct Case {
    const char* name;
    DWORD codePage;
    FLONG flags;  // added to the string's
    int metrics;  // 0 as realised, 1 symbol charset, 2 no charset list
    uint32_t slot;
    bool glyphIndexFlag;  // SO_GLYPHINDEX_TEXTOUT afterwards
  };
  const Case cases[] = {
      {"western", 1252, 0, 0, 16, false},
      {"unknown code page", 437, 0, 0, 16, false},
      {"glyph indices", 1252, SO_GLYPHINDEX_TEXTOUT, 0, 18, true},
      {"symbol font on a later engine", 1252, 0, 1, 18, true},
      {"no charset list", 1252, 0, 2, 16, false},
      {"far east, not substituted", 932, SO_DO_NOT_SUBSTITUTE_DEVICE_FONT, 2, 16, false},
      {"western, not substituted", 1252, SO_DO_NOT_SUBSTITUTE_DEVICE_FONT, 0, 16, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FONTOBJ* font = kvddi::RealizeFont(Font(u"DejaVu Sans", 60));
    ASSERT_TRUE(font);
    IFIMETRICS* ifi = FONTOBJ_pifi(font);
    ASSERT_TRUE(ifi);
    if (c.metrics == 1) ifi->jWinCharSet = 2;
    if (c.metrics == 2) ifi->dpCharSets = 0;
    STROBJ* string = kvddi::CreateString(font, u"Text", POINTL{0, 0}, FALSE, 16, c.codePage);
    ASSERT_TRUE(string);
    string->flAccel |= c.flags;
    FontConsumerRecord* record = nttext::ConsumerRecordOf(font, nttext::ClassifyEngineFont(font));
    ASSERT_TRUE(record);
    EXPECT_EQ(nttext::SelectCharsetSlot(device, font, string, record), c.slot);
    EXPECT_EQ((string->flAccel & SO_GLYPHINDEX_TEXTOUT) != 0, c.glyphIndexFlag);
    kvddi::DeleteString(string);
    ReleaseFont(font);
  }
}

// The font file at 100 pixels to the em with its consumer record, for `use`.
void WithFileFont(const std::string& path, const std::function<void(FONTOBJ*)>& use) {
  FONTOBJ* font = kvddi::RealizeFontFile(path, 100);
  ASSERT_TRUE(font);
  nttext::ConsumerRecordOf(font, 1);
  use(font);
  delete static_cast<FontConsumerRecord*>(font->pvConsumer);
  font->pvConsumer = nullptr;
  kvddi::DeleteFont(font);
}

// The request of the glyph-index slot spans the font's glyphs (FreeType's
// count as the reference); the others its character range. Symbol sets by
// slot: 16 for all charsets, 1 for glyph indices.
TEST_F(TextPathTest, TheGlyphIndexRequestSpansTheFontsGlyphs) {
  Install([](GPrinter*) {});
  FT_Library library;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  FT_Face face;
  ASSERT_EQ(FT_New_Face(library, kDejaVuSans, 0, &face), 0);
  const long glyphs = face->num_glyphs;
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  WithFileFont(kDejaVuSans, [&](FONTOBJ* font) {
    const GFontDescription indices = nttext::BuildFontRequest(font, 18);
    EXPECT_EQ(indices.firstChar, 0);
    EXPECT_EQ(indices.lastChar, glyphs - 1);
    EXPECT_EQ(indices.encoding, 1);
    const GFontDescription all = nttext::BuildFontRequest(font, 16);
    EXPECT_EQ(all.encoding, 16);
    EXPECT_EQ(all.firstChar, FONTOBJ_pifi(font)->wcFirstChar);
    EXPECT_EQ(all.faceName, RWCString("DejaVu Sans"));
    EXPECT_EQ(all.emHeight, 100);
    EXPECT_FLOAT_EQ(all.scale1, 1.0f);
  });
}

// A font whose 'maxp' counts one glyph asks the glyph-index slot for the
// characters 0 to 0xFFFE.
TEST_F(TextPathTest, AOneGlyphFontAsksForTheCharactersUpToFFFE) {
  Install([](GPrinter*) {});
  std::ifstream in(kDejaVuSans, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  auto u16 = [&](size_t at) { return size_t(uint8_t(bytes[at])) << 8 | uint8_t(bytes[at + 1]); };
  auto u32 = [&](size_t at) { return u16(at) << 16 | u16(at + 2); };
  bool patched = false;
  for (size_t i = 0, n = u16(4); i < n; ++i) {
    const size_t record = 12 + 16 * i;
    if (bytes.compare(record, 4, "maxp") != 0) continue;
    const size_t table = u32(record + 8);
    bytes[table + 4] = 0;
    bytes[table + 5] = 1;
    patched = true;
  }
  ASSERT_TRUE(patched);
  const fs::path file = fs::path(fMachine.Dir()) / "OneGlyph.ttf";
  std::ofstream(file, std::ios::binary) << bytes;
  WithFileFont(file.string(), [](FONTOBJ* font) {
    const GFontDescription indices = nttext::BuildFontRequest(font, 18);
    EXPECT_EQ(indices.firstChar, 0);
    EXPECT_EQ(indices.lastChar, 0xFFFE);
  });
}

// With the printer's size rule (set 128, bit 21) an em of up to 83 pixels
// at 600 dpi (10 points) goes as bitmap glyphs, a larger one as TrueType.
TEST_F(TextPathTest, TheSizeRuleSendsSmallTextAsBitmapGlyphs) {
  Install([](GPrinter* printer) {
    for (GConfiguration* config : {printer->GetOwnConfiguration(), printer->GetConfiguration()}) {
      MPersistentObject* node = kvsettings::Find(config, 112);
      uint32_t key = 128;
      auto* set = node ? dynamic_cast<GCapabilities*>(node->FindByKey(&key)) : nullptr;
      ASSERT_TRUE(set);
      set->Set(21);
    }
  });
  // Two bitmap fonts for the small sizes; one TrueType download serves both
  // larger ones.
  const std::vector<std::string> fonts =
      DownloadedFontNames(PrintLines({{Font(u"DejaVu Sans", 40), u"Small"},
                                      {Font(u"DejaVu Sans", 83), u"Small"},
                                      {Font(u"DejaVu Sans", 84), u"Large"},
                                      {Font(u"DejaVu Sans", 200), u"Large"}}));
  EXPECT_EQ(fonts,
            (std::vector<std::string>{"0BMDejaVu Sans", "1BMDejaVu Sans", "2TTDejaVu Sans"}));
}

// A font the engine gives no unique id is made anew for every text and
// never kept in the device's font cache; one with an id is kept.
TEST_F(TextPathTest, AFontWithoutAUniqueIdIsNeverCached) {
  Install([](GPrinter*) {});
  std::unique_ptr<kvgdi::PrinterDC> dc = Open();
  ASSERT_TRUE(dc);
  GNTDevice& device = *Device(*dc);
  ASSERT_TRUE(dc->StartDoc(u"uniq", 1));
  ASSERT_TRUE(dc->StartPage());
  for (bool unique : {false, true}) {
    SCOPED_TRACE(unique);
    FONTOBJ* font = kvddi::RealizeFont(Font(u"DejaVu Sans", 100));
    ASSERT_TRUE(font);
    if (!unique) font->iUniq = 0;
    const uint32_t key = static_cast<uint32_t>(font->iUniq) << 5;
    for (int i = 0; i < 2; ++i)
      DrawString(dc->Surface(), font, kvddi::CreateString(font, u"Twice", POINTL{300, 600}));
    std::unique_ptr<GFont> kept(device.GetFontCache()->FindEngineFont(key, 16));
    EXPECT_EQ(kept != nullptr, unique);
    kept.reset();
    ReleaseFont(font);
  }
  EXPECT_TRUE(dc->EndPage());
  EXPECT_TRUE(dc->EndDoc());
  dc.reset();
  EXPECT_EQ(Count(XLDisassembleText(KvSplitJob(Written()).xl), "\nText "), 4u);
}

// The call's opaque rectangle (its sides given in the wrong order) and two
// extra rectangles before the terminator join the text's composite.
TEST_F(TextPathTest, OpaqueAndExtraRectanglesJoinTheText) {
  Install([](GPrinter*) {});
  auto print = [this](bool rectangles) {
    PrintPage(
        u"rects", [] { return kvddi::RealizeFont(Font(u"DejaVu Sans", 80)); },
        [&](SURFOBJ* surface, FONTOBJ* font) {
          STROBJ* string = kvddi::CreateString(font, u"Boxed", POINTL{400, 400});
          RECTL opaque{700, 300, 350, 420};
          RECTL extra[] = {{400, 430, 700, 440}, {400, 450, 700, 460}, {0, 0, 0, 0}};
          kvgdi::Brush ink(0x000000), paper(0xFFFF00);
          POINTL origin{0, 0};
          EXPECT_EQ(DriverTextOut()(surface, string, font, nullptr, rectangles ? extra : nullptr,
                                    rectangles ? &opaque : nullptr, &ink, &paper, &origin, 0x0D0D),
                    1);
          kvddi::DeleteString(string);
        });
    return XLDisassembleText(KvSplitJob(Written()).xl);
  };
  const std::string plain = print(false);
  const std::string boxed = print(true);
  EXPECT_EQ(Count(boxed, "RectanglePath") - Count(plain, "RectanglePath"), 3u);
  // The opaque rectangle comes first, in order, and the text after it.
  const size_t opaque = boxed.find("BoundingBox=sint16_box(350,300,700,420)");
  EXPECT_NE(opaque, std::string::npos) << boxed;
  EXPECT_LT(opaque, boxed.find("\nText "));
}

// Memory that runs out anywhere in a text call (each nothrow allocation of
// the call fails in turn): the call answers 1 or 0, and leaves nothing half
// made — no consumer record or cached font of the failed call stands in the
// way, so the same text in the same font prints at the next call. A failed
// call draws nothing. Where the device itself runs out, the call answers -1
// and the job fails: its page and document end in error (the device once
// sent an empty text and the job answered success).
TEST_F(TextPathTest, ATextThatRunsOutOfMemoryLeavesNothingHalfMade) {
  Install([](GPrinter*) {});
  bool reachedTheEnd = false;
  unsigned failedCalls = 0, failedJobs = 0;
  for (unsigned n = 1; !reachedTheEnd && n < 400; ++n) {
    SCOPED_TRACE(n);
    BOOL first = 0;
    PrintPage(
        u"memory", [] { return kvddi::RealizeFont(Font(u"DejaVu Sans", 80)); },
        [&](SURFOBJ* surface, FONTOBJ* font) {
          kvgdi::Brush ink(0);
          POINTL origin{0, 0};
          STROBJ* string = kvddi::CreateString(font, u"Short", POINTL{400, 400});
          kvtest::FailNthNothrowNew(n);
          first = DriverTextOut()(surface, string, font, nullptr, nullptr, nullptr, &ink, nullptr,
                                  &origin, 0x0D0D);
          reachedTheEnd = !kvtest::NothrowNewFailed();
          kvtest::FailNthNothrowNew(0);
          kvddi::DeleteString(string);
          fJobFailed = first == -1;
          if (!fJobFailed)
            DrawString(surface, font, kvddi::CreateString(font, u"Short", {400, 400}));
        });
    EXPECT_TRUE(first == 0 || first == 1 || first == -1);
    if (first == -1) {
      ++failedJobs;
      continue;
    }
    if (!first) ++failedCalls;
    const size_t texts = Count(XLDisassembleText(KvSplitJob(Written()).xl), "\nText ");
    EXPECT_GE(texts, 1u);
    if (!first) {
      EXPECT_EQ(texts, 1u);
    }
  }
  EXPECT_TRUE(reachedTheEnd) << "the call makes more nothrow allocations than were tried";
  EXPECT_GT(failedCalls, 0u);
  EXPECT_GT(failedJobs, 0u);
}

// A watermark's text, drawn between the two bracket escapes, goes to the
// printer as text in the watermark filter's pattern of its colour, with the
// PCL XL device's copy-pen operation (252, its table's entry 13) drawn
// transparently (the text bundle once kept the call's mix, 240), and the
// page's own text before it stays text; no image is made of the page.
TEST_F(TextPathTest, AWatermarkIsTextInItsPatternOverThePagesOwnText) {
  Install([](GPrinter*) {});
  kvddi::ClearWrittenBytes(fPrinter);
  std::unique_ptr<kvgdi::PrinterDC> dc = Open();
  ASSERT_TRUE(dc);
  {
    kvddi::PrinterText text(*dc);
    ASSERT_TRUE(dc->StartDoc(u"watermark", 1));
    ASSERT_TRUE(dc->StartPage());
    EXPECT_TRUE(text.Text(Font(u"DejaVu Sans", 80), 0, 300, 300, u"Page"));
    auto bracket = [&](uint32_t open) {
      std::vector<uint8_t> record;
      for (uint32_t v : {GNTDevice::kWatermarkStateTag, open, 0x6464FFu})
        for (int i = 0; i < 4; ++i) record.push_back(static_cast<uint8_t>(v >> (8 * i)));
      dc->DrawEscape(GNTDevice::kEscWatermarkState, record.data(), 12);
    };
    bracket(1);
    EXPECT_TRUE(text.Text(Font(u"DejaVu Sans", 200), 0x6464FF, 300, 1200, u"DRAFT"));
    bracket(0);
    EXPECT_TRUE(dc->EndPage());
    EXPECT_TRUE(dc->EndDoc());
  }
  dc.reset();
  KvJobStream job = KvSplitJob(Written());
  ASSERT_TRUE(job.ok);
  const XLDisassembly d = XLDisassemble(job.xl);
  ASSERT_TRUE(d.ok) << d.error;
  const std::string text = XLDisassembleText(job.xl);
  EXPECT_EQ(Count(text, "\nText "), 2u) << text;
  // The pattern is the only raster: a 16 x 16 pattern, no image.
  ASSERT_EQ(d.images.size(), 1u);
  EXPECT_TRUE(d.images[0].pattern);
  EXPECT_EQ(d.images[0].width, 16u);
  const size_t second = text.rfind("\nText ");
  const size_t before = text.rfind("\nText ", second - 1);
  const std::string watermark = text.substr(before, second - before);
  EXPECT_NE(watermark.find("SetROP ROP3=ubyte(252)"), std::string::npos) << watermark;
  EXPECT_NE(watermark.find("SetPaintTxMode TxMode=ubyte(1)"), std::string::npos) << watermark;
  EXPECT_NE(watermark.find("PaletteData=ubyte[6](255,0,0,255,255,255)"), std::string::npos)
      << watermark;
  EXPECT_NE(watermark.find("SetBrushSource PatternSelectID"), std::string::npos) << watermark;
}

// A text of tens of thousands of characters prints: past the download's
// capacity of characters the font is released and sent again, so the
// glyphs go at most twice.
TEST_F(TextPathTest, AVeryLongTextPrints) {
  Install([](GPrinter*) {});
  std::u16string longText;
  for (int i = 0; i < 40000; ++i) longText.push_back(static_cast<char16_t>(u'A' + i % 26));
  const std::string text = PrintLines({{Font(u"DejaVu Sans", 20), longText}});
  for (const std::string& name : DownloadedFontNames(text)) EXPECT_EQ(name, "0TTDejaVu Sans");
  EXPECT_GE(Count(text, "\nText "), 1u);
  EXPECT_LE(Count(text, "ReadChar "), 2u * 27u);
}

}  // namespace

namespace {

// A font whose tables lie: 'maxp' claims 65,535 glyphs and the 'name'
// table 32,767 records past its end. With the string's code page unknown
// the path reads the names for one; the text prints in what can be had.
TEST_F(TextPathTest, AFontWithLyingTablesPrintsWhatCanBeHad) {
  std::ifstream in(kDejaVuSans, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  ASSERT_GT(bytes.size(), 1000u);
  auto be16 = [&](size_t at) { return uint16_t(uint8_t(bytes[at]) << 8 | uint8_t(bytes[at + 1])); };
  auto be32 = [&](size_t at) { return uint32_t(be16(at)) << 16 | be16(at + 2); };
  auto put16 = [&](size_t at, uint16_t v) {
    bytes[at] = char(v >> 8);
    bytes[at + 1] = char(v & 0xFF);
  };
  bool damaged[2] = {false, false};
  for (uint16_t i = 0, n = be16(4); i < n; ++i) {
    const size_t record = 12 + size_t(i) * 16;
    const std::string tag = bytes.substr(record, 4);
    const uint32_t offset = be32(record + 8);
    if (tag == "maxp") put16(offset + 4, 0xFFFF), damaged[0] = true;
    if (tag == "name") put16(offset + 2, 0x7FFF), damaged[1] = true;
  }
  ASSERT_TRUE(damaged[0] && damaged[1]);
  const fs::path file = fs::path(fMachine.Dir()) / "lying.ttf";
  std::ofstream(file, std::ios::binary) << bytes;

  Install([](GPrinter*) {});
  // FreeType must take the damaged file.
  ASSERT_NO_FATAL_FAILURE(PrintPage(
      u"lying", [&] { return kvddi::RealizeFontFile(file.string(), 80); },
      [this](SURFOBJ* surface, FONTOBJ* font) {
        for (BOOL glyphIndices : {FALSE, TRUE}) {
          DrawString(surface, font,
                     kvddi::CreateString(font, glyphIndices ? u"\x24\x25" : u"Lies",
                                         POINTL{300, 300}, glyphIndices, 16, 0));
        }
      }));
  KvJobStream job = KvSplitJob(Written());
  ASSERT_TRUE(job.ok);
  XLDisassembly d = XLDisassemble(job.xl);
  ASSERT_TRUE(d.ok) << d.error;
  EXPECT_EQ(Count(XLOperatorSequence(job.xl), " Text "), 2u);
}

}  // namespace

namespace {

// Glyph-index texts of 1,020 glyphs and then 5 more: the download holds
// 1,024 characters, so the second text releases the font and sends it
// again before it is shown.
TEST_F(TextPathTest, TheDownloadsCapacityReleasesTheFont) {
  Install([](GPrinter*) {});
  std::u16string first, second;
  for (char16_t g = 3; g < 3 + 1020; ++g) first.push_back(g);
  for (char16_t g = 3 + 1020; g < 3 + 1025; ++g) second.push_back(g);
  ASSERT_NO_FATAL_FAILURE(PrintPage(
      u"capacity", [] { return kvddi::RealizeFontFile(kDejaVuSans, 30); },
      [&](SURFOBJ* surface, FONTOBJ* font) {
        for (const std::u16string* glyphs : {&first, &second})
          DrawString(surface, font, kvddi::CreateString(font, *glyphs, POINTL{100, 300}, TRUE));
      }));
  KvJobStream job = KvSplitJob(Written());
  ASSERT_TRUE(job.ok);
  const std::string ops = XLOperatorSequence(job.xl);
  const size_t firstText = ops.find(" Text ");
  ASSERT_NE(firstText, std::string::npos);
  const std::string after = ops.substr(firstText + 6);
  // Between the texts: the release, a new header and the glyphs.
  const size_t release = after.find("RemoveFont BeginFontHeader");
  EXPECT_NE(release, std::string::npos) << after.substr(0, 400);
  EXPECT_LT(release, after.find(" Text "));
  EXPECT_EQ(Count(ops, "BeginFontHeader"), 2u);
}

}  // namespace
