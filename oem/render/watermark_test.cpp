// The page watermark: which drawer and when, its pattern, label and
// position bytes (worked from the format's text), the angle tables row by
// row, the bitmap fonts' cache and the second font beyond the 223rd
// character, read back with the project's font decoder.
#include "oem/render/watermark.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>

#include "oem/render/escapes.h"
#include "oem/render/hooks.h"
#include "oem/render/oempdev.h"
#include "platform/win32/resource/nls.h"
#include "testing/oemdevice.h"
#include "testing/oemenvironment.h"
#include "testing/pcl5fontdecode.h"

namespace {

// Takes ints so that bytes such as 0xF0 need no cast at the call, and keeps zero bytes, at which a
// string made from a plain literal would end.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(char(b));
  return s;
}

// Formats two doubles into a fixed 128 bytes; snprintf cuts longer text short without an error. A
// literal percent sign in the format must be doubled, as in the label's "%%1B", while text joined
// on afterwards keeps a single one.
std::string F(const char* format, double a, double b) {
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, format, a, b);
  return buffer;
}

// Counts matches that don't overlap, since the search goes on behind each match. The needle must
// not be empty: an empty one matches without moving on and the loop would not end.
size_t Count(const std::string& haystack, const std::string& needle) {
  size_t n = 0;
  for (size_t at = 0; (at = haystack.find(needle, at)) != std::string::npos; at += needle.size())
    ++n;
  return n;
}

// A job of the universal driver at 600 by 300 dpi on Letter (5100 by 3300
// device units), the watermark chosen: "Draft", DejaVu Sans, 72 points,
// bold, shade 3, red, along the diagonal, monochrome.
struct WatermarkJob {
  KvOemTestDevice device;
  // Not owned: the PDEV holds the environment, and this pointer stays good only while
  // fPdev.environment is not replaced.
  KvFakeJobEnvironment* environment = nullptr;
  OemPrivateDevmode dm{};
  DEVMODEW pub{};
  WatermarkJob() {
    // The plain pointer has to be taken before the move, which leaves env null.
    auto env = std::make_unique<KvFakeJobEnvironment>();
    environment = env.get();
    device.fPdev.environment = std::move(env);
    device.fPdev.jobDataType = 1;
    device.fPdev.lastOrientation = 1;
    pub.dmPrintQuality = 600;
    pub.dmYResolution = 300;
    pub.dmColor = 1;
    pub.dmOrientation = 1;
    pub.dmDuplex = 1;
    dm.wmSelected = 1;
    OemSetFieldText(dm.wmText, u"Draft");
    OemSetFieldText(dm.wmFont, u"DejaVu Sans");
    dm.wmFontSize = 72;
    dm.wmFontStyle = 1;
    dm.wmShadeLevel = 3;
    dm.wmColor = 1;
    dm.colorMode = 1;
    dm.orientation = 1;
    dm.scalePercent = 100;
    dm.layoutPercent = 100;
    // The device keeps the addresses of this object's own members, so a WatermarkJob must stay
    // where it was built; the case lambdas and PrintJob therefore take it by reference.
    device.fDevice.pOEMDM = &dm;
    device.fDevice.pPublicDM = &pub;
    Page(1, 1);
  }
  PageWatermarkWords& Words() { return device.fPdev.pageWatermark; }
  // Starts a page by resetting all the page words, so a test's own change to Words() must come
  // after this call. Orientation 2 swaps width and height but leaves the area as it is. The font
  // state in fPdev is not touched, which lets a second page find the fonts of the first.
  void Page(int number, int16_t orientation) {
    PageWatermarkWords& w = Words();
    w = PageWatermarkWords{};
    w.wmPage = number;
    w.wmArea[0] = 100, w.wmArea[1] = 150, w.wmArea[2] = 4900, w.wmArea[3] = 3150;
    w.wmWord5 = w.wmPageWidth = orientation == 1 ? 5100 : 3300;
    w.wmWord6 = w.wmPageHeight = orientation == 1 ? 3300 : 5100;
    w.wmOrientation = orientation;
    // The page count that wmPage is held against: with 3, page 3 still carries the watermark and
    // page 4 does not.
    w.wmWord10 = 3;
  }
  // Returns the bytes of this one drawing, because the output is emptied first. What the PDEV
  // remembers of fonts already sent survives, so a second call shows what a later page sends.
  std::string Draw() {
    device.fBytes.clear();
    if (WatermarkNeedsBitmapFont(device.Device()))
      PrintBitmapWatermark(device.Device());
    else
      PrintOutlineWatermark(device.Device());
    return device.fBytes;
  }
};

TEST(Watermark, WhenAPageCarriesItAndWhichDrawer) {
  const struct {
    const char* what;
    void (*change)(WatermarkJob&);
    int due;
  } cases[] = {
      {"chosen", [](WatermarkJob&) {}, 1},
      {"not chosen", [](WatermarkJob& j) { j.dm.wmSelected = 0; }, 0},
      {"a RAW job", [](WatermarkJob& j) { j.device.fPdev.jobDataType = 2; }, 0},
      {"no escape for the page", [](WatermarkJob& j) { j.Words().wmOrientation = 0; }, 0},
      {"no page count", [](WatermarkJob& j) { j.Words().wmWord10 = 0; }, 0},
      {"past the page count", [](WatermarkJob& j) { j.Words().wmPage = 4; }, 0},
      {"the last page", [](WatermarkJob& j) { j.Words().wmPage = 3; }, 1},
      {"no private device mode", [](WatermarkJob& j) { j.device.fDevice.pOEMDM = nullptr; }, 0},
  };
  // A fresh job for each row keeps one row's change out of the next.
  for (const auto& c : cases) {
    WatermarkJob job;
    c.change(job);
    EXPECT_EQ(WatermarkDue(job.device.Device()), c.due) << c.what;
  }
  // The border lies between U+007F, which still goes to the outline drawer, and the letters above
  // it. U+0100 has a low byte of zero, so a check of the low byte alone would miss it.
  const std::pair<const char16_t*, int> texts[] = {
      {u"Draft", 0}, {u"Confidential ~", 0}, {u"Dr\u00e4ft", 1}, {u"\u0100", 1}, {u"\u007f", 0}};
  for (auto [text, bitmap] : texts) {
    WatermarkJob job;
    OemSetFieldText(job.dm.wmText, text);
    EXPECT_EQ(WatermarkNeedsBitmapFont(job.device.Device()), bitmap);
  }
}

TEST(Watermark, TheOutlineDrawerInMonochrome) {
  WatermarkJob job;
  const std::string b = job.Draw();
  const PclFontDownloads d = PclReadFontDownloads(b);
  ASSERT_TRUE(d.ok) << d.error;
  ASSERT_EQ(d.headers.size(), 1u);
  EXPECT_EQ(d.headers[0].format, 15);
  EXPECT_EQ(d.headers[0].fontName, "DejaVu Sans");
  EXPECT_EQ(d.headers[0].strokeWeight, 3);
  // "Draft" has five different letters, hence five glyphs.
  EXPECT_EQ(d.characters.size(), 5u);
  EXPECT_EQ(b.rfind("\x1b%0A\x1b*c16385D\x1b)s", 0), 0u);
  // The scale of the device's units, then the monochrome shade 3 at the
  // printer's resolutions.
  const std::string scale = "\x1b%1BIR0,100,100,0;SC0,1.693333,0,-3.386667,2;IW;\x1b%0A";
  // 12 header bytes and 32 of data make the 44 of c44W: 16 by 16 pixels take 2 bytes a row. The
  // header ends in the resolutions, 0x0258 for 600 and 0x012C for 300.
  const std::string pattern =
      "\x1b*c1G\x1b*c44W" + Bytes({20, 0, 1, 0, 0, 16, 0, 16, 0x02, 0x58, 0x01, 0x2C}) +
      Bytes({0x0F, 0x0F, 0x06, 0x0E, 0x60, 0x60, 0xF0, 0xF0, 0xF0, 0xF0, 0xE0,
             0xE0, 0x06, 0x06, 0x0F, 0x0F, 0x0F, 0x0F, 0x0E, 0x0E, 0x60, 0x60,
             0xF0, 0xF0, 0xF0, 0xF0, 0xE0, 0xE0, 0x06, 0x06, 0x0F, 0x0F});
  // The area's centre (2500, 1650) in PCL units of 600 a inch.
  const std::string move = "\x1b*p2500x3300Y";
  // Diagonal, portrait after portrait: the direction of the angle itself.
  const double theta = std::atan2(3300.0, 5100.0);
  // The diagonal of 5100 by 3300 lies at about 32.9 degrees, so DI gets about 0.84 and 0.54. FI
  // names the font number 16385 downloaded above, and the byte 3 ends the LB text. FT1 and the
  // bare IW put back solid fill and the full window for whatever is drawn next.
  const std::string label = F("\x1b%%1BDT;TD 1;LO5;DI%f,%f;", std::cos(theta), std::sin(theta)) +
                            "SD1,21,2,1,4,72.000000,5,0,6,3;FI16385;SS;MC1,168;SP1;"
                            "FT22,1;CF2;LBDraft\x03;FT1;IW;\x1b%0A";
  // Pattern 1 is deleted and loaded again as 8 by 8 pixels, all set: 12 header bytes and 8 of data
  // give c20W. Selecting it with v4T leaves a solid fill behind instead of the watermark's shade.
  const std::string solid = "\x1b*c1Q\x1b*c1G\x1b*c20W" +
                            Bytes({20, 0, 1, 0, 0, 8, 0, 8, 0x02, 0x58, 0x01, 0x2C}) +
                            std::string(8, '\xFF') + "\x1b*c1G\x1b*v4T";
  const std::string tail = scale + pattern + move + label + solid;
  // Must stop the test when the output is too short: the unsigned subtraction below would wrap and
  // substr would throw.
  ASSERT_GE(b.size(), tail.size());
  EXPECT_EQ(b.substr(b.size() - tail.size()), tail);
  EXPECT_EQ(job.device.fPdev.watermarkFontLoaded, 1u);
  // The next page: the same label, the font not again.
  job.Page(2, 1);
  const std::string second = job.Draw();
  EXPECT_EQ(second, "\x1b%0A" + tail);
}

TEST(Watermark, ColoursAndTheirPatterns) {
  const struct {
    int dmColor;
    uint32_t colour;
    std::string entry0;
  } cases[] = {
      {2, 1, "\x1b*v255a0b0c0I"},    // red
      {2, 4, "\x1b*v0a255b255c0I"},  // cyan
      {2, 9, "\x1b*v0a0b0c0I"},      // an unknown colour: black
      {1, 1, "\x1b*v0a0b0c0I"},      // a monochrome public device mode: black
  };
  for (const auto& c : cases) {
    WatermarkJob job;
    job.dm.colorMode = 2;
    // Shade 8 has all 32 data bytes zero, so each pixel takes palette entry 0, the watermark's
    // colour, and the white of entry 1 does not show. With 8 header bytes that makes c40W.
    job.dm.wmShadeLevel = 8;
    // The private colorMode stays 2 in each row, so the last one shows that a public dmColor of 1
    // is enough to turn entry 0 black, while the pattern keeps its palette form.
    job.pub.dmColor = short(c.dmColor);
    job.dm.wmColor = c.colour;
    const std::string b = job.Draw();
    const std::string pattern = c.entry0 + "\x1b*v255a255b255c1I\x1b*c1G\x1b*c40W" +
                                Bytes({1, 0, 1, 0, 0, 16, 0, 16}) + std::string(32, '\0');
    EXPECT_NE(b.find(pattern), std::string::npos) << c.colour;
    EXPECT_EQ(b.find("FT1;IW;"), std::string::npos) << "only in monochrome";
    EXPECT_EQ(b.find("\x1b*c1Q"), std::string::npos);
  }
}

TEST(Watermark, TwoPagesASheetShrinkAndPlaceTheLabelInTheArea) {
  WatermarkJob job;
  job.dm.nupChoice = 2;
  job.dm.wmDirection = 2;
  job.dm.wmAngle = 30;
  const std::string b = job.Draw();
  // s = 0.085; sx = sy = 1 / sqrt 2 - 0.085 (page words equal to the page).
  const float sx = float(5100 / std::sqrt(2.0f) + 5100 - 5100) / 5100 - 0.085f;
  const float sy = float(3300 / std::sqrt(2.0f) + 3300 - 3300) / 3300 - 0.085f;
  char size[32];
  // Both factors come to 0.7071 - 0.085 = 0.6221, which brings 72 points to about 44.79. Six
  // decimals of such a number are beyond a float's precision, so the sums above must keep to float
  // and to their order or the last digits may differ.
  std::snprintf(size, sizeof size, "4,%f,", double((sx + sy) / 2 * 72));
  EXPECT_NE(b.find(size), std::string::npos) << size;
  // PA and IW are in device units, which the SC scale set earlier makes valid: the centre of the
  // area, then its four edges as the clipping window.
  EXPECT_NE(b.find("PU;PA2500, 1650;IW100, 150, 4900,3150;FT22,1"), std::string::npos);
  EXPECT_NE(b.find("\x1b*p2500x3300Y"), std::string::npos) << "monochrome moves the cursor";
}

TEST(Watermark, TheAngleTablesRowByRow) {
  // The factor is 180/pi cut to a value that a float holds exactly; the angle comes to about 32.9
  // degrees.
  const float diagonal = float(std::atan2(3300.0, 5100.0)) * 57.2957763671875f;
  const struct {
    // Direction 2 starts from wmAngle: with 30, the rows -60, 120 and 300 are 30 less 90, plus 90
    // and plus 270. Direction 0 starts from the page's diagonal and ignores the 30. Results are
    // not reduced, so -60 and 300 count as different although they point the same way.
    uint32_t direction;
    // o is the page's own orientation, p the public device mode's, d the private one's, and n the
    // pages a sheet passed to the function.
    int o, p, d, n;
    float expected;
  } rows[] = {
      {2, 1, 1, 1, 1, 30},
      {2, 2, 1, 2, 2, -60},
      {2, 2, 1, 2, 1, 300},
      {2, 2, 2, 1, 1, 30},
      {2, 2, 1, 1, 4, 120},
      {2, 1, 2, 2, 4, -60},
      {2, 1, 1, 2, 4, 30},
      {0, 1, 1, 2, 4, diagonal},
      {0, 2, 1, 1, 1, diagonal},
      {0, 1, 2, 1, 2, 180 - diagonal},
      {0, 1, 2, 1, 4, -diagonal},
      {0, 2, 1, 1, 6, 360 - diagonal},
      {0, 2, 1, 1, 4, -diagonal - 180},
  };
  for (const auto& r : rows) {
    WatermarkJob job;
    job.dm.wmDirection = r.direction;
    job.dm.wmAngle = 30;
    job.dm.orientation = short(r.d);
    job.pub.dmOrientation = short(r.p);
    // Only the orientation word changes; width and height stay 5100 by 3300, so one diagonal
    // serves all the rows.
    job.Words().wmOrientation = int16_t(r.o);
    EXPECT_FLOAT_EQ(BitmapWatermarkAngle(job.device.fPdev, job.dm, job.pub, r.n), r.expected)
        << r.direction << " O" << r.o << " P" << r.p << " D" << r.d << " n" << r.n;
  }
  // A half turn each for rotate by 180 and a booklet's turned side;
  // 90 more for two pages a sheet with word 14.
  WatermarkJob job;
  job.dm.wmDirection = 2;
  job.dm.wmAngle = 30;
  job.dm.rotatedOrientation = 1;
  EXPECT_FLOAT_EQ(BitmapWatermarkAngle(job.device.fPdev, job.dm, job.pub, 1), 210);
  job.dm.booklet = 1;
  job.pub.dmDuplex = 2;
  job.Words().wmWord10 = 7;  // 8 pages: sides 2, 4 and 5, 7 turned
  // Seven pages are filled up to eight. In the first half the even pages are turned, in the second
  // half the odd ones.
  const std::pair<int, bool> sides[] = {{1, false}, {2, true},  {3, false}, {4, true},
                                        {5, true},  {6, false}, {7, true},  {8, false}};
  for (auto [page, turned] : sides) {
    job.Words().wmPage = page;
    EXPECT_EQ(BookletPageFlipped(job.device.fPdev, job.dm, job.pub), turned) << page;
  }
  // The other page order swaps the sides: page 1 is now turned and page 2 is not. Page 2 therefore
  // keeps 30 + 180 = 210 from the rotation alone, and word 14 adds 90 to make 300.
  job.dm.pageOrder = 1;
  job.Words().wmPage = 1;
  EXPECT_TRUE(BookletPageFlipped(job.device.fPdev, job.dm, job.pub));
  job.Words().wmPage = 2;
  EXPECT_FLOAT_EQ(BitmapWatermarkAngle(job.device.fPdev, job.dm, job.pub, 1), 210);
  job.Words().wmWord14 = 1;
  EXPECT_FLOAT_EQ(BitmapWatermarkAngle(job.device.fPdev, job.dm, job.pub, 2), 300);
  // The outline label: the diagonal page of other orientation than the last
  // turned directly (run sin, rise cos), others by their angle.
  WatermarkJob outline;
  outline.device.fPdev.lastOrientation = 2;
  double run = 0, rise = 0;
  const double theta = std::atan2(3300.0, 5100.0);
  OutlineLabelDirection(outline.device.fPdev, outline.dm, outline.pub, 1, &run, &rise);
  EXPECT_DOUBLE_EQ(run, std::sin(theta));
  EXPECT_DOUBLE_EQ(rise, std::cos(theta));
  // With four pages a sheet the same page leaves the direct case and is turned by the negative
  // diagonal, so the rise becomes negative.
  OutlineLabelDirection(outline.device.fPdev, outline.dm, outline.pub, 4, &run, &rise);
  EXPECT_DOUBLE_EQ(run, std::cos(-theta));
  EXPECT_DOUBLE_EQ(rise, std::sin(-theta));
  outline.dm.wmDirection = 2;
  outline.dm.wmAngle = 30;
  outline.dm.orientation = 1;
  OutlineLabelDirection(outline.device.fPdev, outline.dm, outline.pub, 1, &run, &rise);
  // 30 degrees and three quarter turns make 300, whose cosine is 0.5. A tolerance is needed
  // because the order in which the angles are added changes the last bits.
  EXPECT_NEAR(run, std::cos(30 * std::numbers::pi / 180 + 3 * std::numbers::pi / 2), 1e-12)
      << "O = D, L other";
  outline.dm.rotatedOrientation = 1;
  OutlineLabelDirection(outline.device.fPdev, outline.dm, outline.pub, 1, &run, &rise);
  // The half turn negates the run, giving -0.5.
  EXPECT_NEAR(run, -std::cos(30 * std::numbers::pi / 180 + 3 * std::numbers::pi / 2), 1e-12);
}

// The bitmap fonts' headers and characters of a drawing.
struct BitmapOutput {
  // Names in the order the headers were sent; characters counts the glyphs of all the fonts
  // together.
  std::vector<std::string> names;
  size_t characters = 0;
};
// Decodes one drawing and checks that each header carries the job's 600 by 300 resolution. A page
// drawn wholly from the cache has no headers, so it gives empty names and a count of 0.
BitmapOutput ReadBitmaps(const std::string& b) {
  BitmapOutput out;
  const PclFontDownloads d = PclReadFontDownloads(b);
  EXPECT_TRUE(d.ok) << d.error;
  for (const PclFontHeader& h : d.headers) {
    EXPECT_EQ(h.format, 20);
    EXPECT_EQ(h.xResolution, 600);
    EXPECT_EQ(h.yResolution, 300);
    out.names.push_back(h.fontName);
  }
  out.characters = d.characters.size();
  return out;
}

TEST(Watermark, BitmapFontsAreCachedByAngleAndOrientation) {
  WatermarkJob job;
  OemSetFieldText(job.dm.wmText, u"R\u00e9sum\u00e9");
  BitmapOutput first = ReadBitmaps(job.Draw());
  EXPECT_EQ(first.names, std::vector<std::string>{"Cache 16385"});
  // Six glyphs although the accented letter occurs twice: glyphs are sent for each place in the
  // text, not for each different letter.
  EXPECT_EQ(first.characters, 6u);
  // The other orientation needs glyphs turned another way, so it takes the next slot and font
  // number 16385 + 1.
  job.Page(2, 2);
  const std::string second = job.Draw();
  EXPECT_EQ(ReadBitmaps(second).names, std::vector<std::string>{"Cache 16386"}) << "slot 1";
  EXPECT_NE(second.find("\x1b(16386X\x1b*c33E"), std::string::npos);
  job.Page(3, 1);
  const std::string third = job.Draw();
  const BitmapOutput again = ReadBitmaps(third);
  EXPECT_TRUE(again.names.empty()) << "slot 0 again, no header";
  EXPECT_EQ(again.characters, 0u) << "and no glyphs";
  // The font is selected anew before each of the six characters, even when no glyph is sent.
  EXPECT_EQ(Count(third, "\x1b(16385X"), 6u);
  EXPECT_NE(third.find("\x1b*l168O"), std::string::npos);
  EXPECT_EQ(OemFieldText(job.dm.wmText), u"R\u00e9sum\u00e9");
}

TEST(Watermark, TextBeyondThe223rdCharacterGoesInASecondFont) {
  WatermarkJob job;
  job.dm.wmFontSize = 3;  // small enough for all 230 to lie on the page
  job.dm.wmDirection = 2;
  std::u16string text(229, u'x');
  // One letter beyond ASCII at the very end is enough to send the whole text to the bitmap drawer.
  text += u"\u00e9";
  OemSetFieldText(job.dm.wmText, text);
  const std::string b = job.Draw();
  const BitmapOutput first = ReadBitmaps(b);
  // The second font of slot 0 is 16385 + 4, past the numbers of the four slots.
  EXPECT_EQ(first.names, (std::vector<std::string>{"Cache 16385", "Cache 16389"}));
  EXPECT_EQ(first.characters, 230u);
  // Codes 33 to 255 give a font 223 characters, so 230 - 223 = 7 are left for the second, coded 33
  // to 39.
  EXPECT_EQ(Count(b, "\x1b(16389X"), 7u);
  EXPECT_NE(b.find("\x1b(16389X\x1b*c33E"), std::string::npos) << "coded from 33 again";
  EXPECT_NE(b.find("\x1b(16389X\x1b*c39E"), std::string::npos);
  EXPECT_NE(b.find("\x1b(16385X\x1b*c255E"), std::string::npos) << "the 223rd character";
  // The cached page sends neither header: the second font keeps its glyphs.
  job.Page(2, 1);
  const BitmapOutput cached = ReadBitmaps(job.Draw());
  EXPECT_TRUE(cached.names.empty());
  EXPECT_EQ(cached.characters, 0u);
}

TEST(Watermark, ARightToLeftInterfaceReversesACopyOfTheText) {
  // Language 13 is Hebrew. The setting belongs to the whole machine, not to the job, so it has to
  // be put back after the drawing or later tests would run with it.
  KvMachineSetUILanguage(MAKELANGID(13, 1));
  WatermarkJob job;
  OemSetFieldText(job.dm.wmText, u"\u05d0bc");
  const std::string b = job.Draw();
  KvMachineSetUILanguage(MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT));
  EXPECT_EQ(OemFieldText(job.dm.wmText), u"\u05d0bc") << "the job's device mode unchanged";
  EXPECT_EQ(ReadBitmaps(b).characters, 3u);
  // A second drawing reverses its copy again: the same characters in the
  // same places.
  job.Page(2, 1);
  // With its cache kept, page 2 would send no headers or glyphs and could not match. Emptying it
  // makes the drawer send everything again, so the whole output can be compared.
  job.device.fPdev.fontCache = {};
  job.device.fPdev.watermarkFontLoaded = 1;
  KvMachineSetUILanguage(MAKELANGID(13, 1));
  const std::string again = job.Draw();
  KvMachineSetUILanguage(MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT));
  EXPECT_EQ(again, b);
}

// The page words of escape 3888 for page `page` of `pages` (portrait Letter
// at 600 by 300 dpi, a sixth of an inch unprintable).
std::string PageWords(int page, int pages) {
  std::string w(kEscape3888InputSize, '\0');
  // Writes a 32-bit word with its lowest byte first.
  auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) w[at + size_t(i)] = char(v >> (8 * i));
  };
  // Page number, the area's four edges, then two pairs of width and height. The margins are 100 of
  // 600 and 50 of 300 units, both a sixth of an inch.
  const uint32_t words[] = {uint32_t(page), 100, 50, 5000, 3250, 5100, 3300, 5100, 3300};
  for (size_t i = 0; i < 9; ++i) put(4 * i, words[i]);
  // The orientation at byte 36 and the page count at byte 40 must not be zero: WatermarkDue turns
  // down a page that lacks either.
  w[36] = 1;
  put(40, uint32_t(pages));
  return w;
}

// The driver's own document and page calls. They report success and write nothing, so they add no
// bytes to the output that the tests count.
struct Unidrv {
  static BOOL Page(SURFOBJ*) { return TRUE; }
  static BOOL Doc(SURFOBJ*, LPWSTR, DWORD) { return TRUE; }
  static BOOL End(SURFOBJ*, FLONG) { return TRUE; }
};

// A job under the plug-in's own playback: escape 3888, then the page.
std::string PrintJob(WatermarkJob& job, int pages) {
  job.environment->settings.printPathLevel = 3;
  job.environment->settings.nUpChoice = 1;
  // The environment's settings repeat the device mode's choices, so a test has to change dm before
  // it calls PrintJob.
  job.environment->settings.watermarkOn = job.dm.wmSelected;
  job.environment->settings.firstPageOnly = job.dm.wmFirstPageOnly;
  job.device.fDevice.hPrinter = reinterpret_cast<HANDLE>(0x44);
  // Takes back the type set by the constructor, so that the job's data type name, such as "RAW",
  // decides.
  job.device.fPdev.jobDataType = 0;
  PFN* hooks = job.device.fPdev.savedHooks;
  // PFN says nothing of parameters, so the compiler can't catch a function put in the wrong slot;
  // each must have the signature its hook is called with.
  hooks[kHookStartDoc] = reinterpret_cast<PFN>(&Unidrv::Doc);
  hooks[kHookStartPage] = reinterpret_cast<PFN>(&Unidrv::Page);
  hooks[kHookSendPage] = reinterpret_cast<PFN>(&Unidrv::Page);
  hooks[kHookEndDoc] = reinterpret_cast<PFN>(&Unidrv::End);
  SURFOBJ surface{};
  surface.dhpdev = job.device.Device();
  job.device.fBytes.clear();
  std::u16string name = u"Report";
  // 12 is the job's number, as in DrvStartDoc, and not the length of the name.
  OemStartDoc(&surface, name.data(), 12);
  for (int i = 1; i <= pages; ++i) {
    // The page words must arrive before OemStartPage, because whether and where the watermark is
    // drawn depends on them.
    std::string words = PageWords(i, pages);
    EXPECT_EQ(
        OemEscape(&surface, kEscSetPageWatermark, ULONG(words.size()), words.data(), 0, nullptr),
        1u);
    EXPECT_TRUE(OemStartPage(&surface));
    EXPECT_TRUE(OemSendPage(&surface));
  }
  OemEndDoc(&surface, 0);
  return job.device.fBytes;
}

TEST(Watermark, EveryPageOfAJobCarriesItAndTheFontGoesOnce) {
  const struct {
    const char* what;
    uint32_t firstOnly;
    const char16_t* dataType;
    size_t labels, headers;
  } cases[] = {
      {"every page", 0, u"NT EMF 1.008", 3, 1},
      {"the first page only", 1, u"NT EMF 1.008", 1, 1},
      {"a RAW job", 0, u"RAW", 0, 0},
  };
  for (const auto& c : cases) {
    WatermarkJob job;
    job.dm.wmFirstPageOnly = c.firstOnly;
    job.environment->job.dataType = c.dataType;
    const std::string b = PrintJob(job, 3);
    EXPECT_EQ(Count(b, "LBDraft\x03;"), c.labels) << c.what;
    EXPECT_EQ(Count(b, "\x1b*c16385D\x1b)s"), c.headers) << c.what;
    // A RAW job sends no font, so there is nothing to decode.
    if (c.headers) {
      // The pattern of the first page lies between its label and the next.
      const PclFontDownloads d = PclReadFontDownloads(b);
      EXPECT_TRUE(d.ok) << d.error;
      // Five glyphs over all three pages: the later pages reuse the font.
      EXPECT_EQ(d.characters.size(), 5u) << c.what;
    }
  }
  // A text with a letter beyond ASCII goes as bitmap characters.
  WatermarkJob accented;
  OemSetFieldText(accented.dm.wmText, u"Confidentiel \u00e9");
  const std::string b = PrintJob(accented, 2);
  EXPECT_EQ(Count(b, "\x1b)s68W"), 1u);
  EXPECT_EQ(Count(b, "\x1b%1BDT;"), 0u);
  // The text has 14 characters, the space included, and each selects the font on both pages, while
  // the header above goes once.
  EXPECT_EQ(Count(b, "\x1b(16385X"), 2 * 14u);
}

}  // namespace
