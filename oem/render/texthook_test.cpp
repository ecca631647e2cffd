// The text hook: black text without touching the engine's brush, the two
// bitmap faces by name, and text bars filled in every clip rectangle.
#include "oem/render/texthook.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "oem/render/glemitter.h"
#include "oem/render/hooks.h"
#include "oem/shared/oemdevmode.h"
#include "platform/ddi/font/engfont.h"
#include "platform/ddi/gdi/engobj.h"
#include "testing/oemdevice.h"

namespace {

// Fixture for the text tests. The saved text hook writes its brush colour into fBytes, so a test
// reads from one string what reached the universal driver. It finds the device through the
// surface's dhpdev, which the constructor must therefore set.
struct Device {
  explicit Device(uint32_t colorMode) {
    pub.dmYResolution = pub.dmPrintQuality = 600;
    dm.colorMode = colorMode;
    dev.fDevice.pPublicDM = &pub;
    dev.fDevice.pOEMDM = &dm;
    dev.fPdev.currentPalette = dev.fPdev.lastRop = -1;
    // The unary plus turns the captureless lambda into a plain function pointer, which
    // reinterpret_cast needs to make a PFN of it.
    dev.fPdev.savedHooks[kHookTextOut] =
        reinterpret_cast<PFN>(+[](SURFOBJ* s, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*,
                                  BRUSHOBJ* fore, BRUSHOBJ*, POINTL*, MIX) -> BOOL {
          // A missing brush is noted as 99 so that it can't be mistaken for black, which is 0.
          KvOemTestDevice::Of(static_cast<PDEVOBJ>(s->dhpdev)).fBytes +=
              "[text " + std::to_string(fore ? fore->iSolidColor : 99) + "]";
          return TRUE;
        });
    page.dhpdev = dev.Device();
  }
  DEVMODEW pub{};
  OemPrivateDevmode dm{};
  KvOemTestDevice dev;
  SURFOBJ page{};
};

TEST(TextHook, TextAsBlackTurnsColoursBlackInACopy) {
  // With textAsBlack set, red and 0x123456 both arrive as 0, while pure white stays 0xFFFFFF.
  struct Case {
    ULONG colour, sent;
  } cases[] = {{0x0000FF, 0}, {0xFFFFFF, 0xFFFFFF}, {0x123456, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.colour);
    Device d(1);
    d.dev.fPdev.textAsBlack = 1;
    BRUSHOBJ brush{};
    brush.iSolidColor = c.colour;
    ASSERT_TRUE(OemTextOut(&d.page, nullptr, nullptr, nullptr, nullptr, nullptr, &brush, nullptr,
                           nullptr, 0x0D0D));
    EXPECT_EQ(d.dev.fBytes, "[text " + std::to_string(c.sent) + "]");
    EXPECT_EQ(brush.iSolidColor, c.colour) << "the engine's brush is left alone";
  }
}

TEST(TextHook, BitmapFacesAreFoundInTheFirstFifteenCharacters) {
  struct Case {
    const char16_t* face;
    // "ITC Eurostile" matches because the name ends at character 13; after "Extended " it would
    // run from character 10 to 18, beyond the 15 that are looked at.
    bool bitmap;
  } cases[] = {{u"Avant Garde", true},
               {u"ITC Eurostile", true},
               {u"Extended Eurostile", false},  // "eurostile" ends past the 15th byte
               {u"Liberation Sans", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.face, c.face + std::char_traits<char16_t>::length(c.face)));
    kvddi::LogicalFont logical;
    logical.face = c.face;
    logical.height = 100;
    FONTOBJ* font = kvddi::RealizeFont(logical, {c.face});
    ASSERT_TRUE(font);
    EXPECT_EQ(IsBitmapTextFace(font), c.bitmap);
    kvddi::DeleteFont(font);
  }
  EXPECT_FALSE(IsBitmapTextFace(nullptr));
}

TEST(TextHook, AnUnderlineIsFilledInEachClipRectangle) {
  Device d(2);
  d.dev.fPdev.vectorOutput = 1;
  d.dev.fPdev.colorFormat = 4;
  struct ClipDeleter {
    void operator()(CLIPOBJ* c) const { EngDeleteClip(c); }
  };
  // The gaps between the three rectangles make the clip complex, which is what forces one window
  // and one fill for each.
  std::unique_ptr<CLIPOBJ, ClipDeleter> clip(
      kvgdi::MakeClip({{0, 0, 40, 100}, {50, 0, 90, 100}, {100, 0, 140, 100}}));
  ASSERT_EQ(clip->iDComplexity, DC_COMPLEX);
  BRUSHOBJ brush{};
  // The bar from x 10 to 130 crosses all three clip rectangles; the all-zero second entry ends the
  // list.
  const RECTL underline[2] = {{10, 60, 130, 63}, {0, 0, 0, 0}};
  ASSERT_TRUE(FillTextRectangles(d.dev.Device(), underline, &brush, nullptr, clip.get(), 0x0D0D));
  const std::string out = d.dev.fBytes;
  size_t windows = 0, fills = 0;
  // A window of each clip rectangle (a bare "IW;" resets the window).
  for (size_t at = out.find("IW"); at != std::string::npos; at = out.find("IW", at + 1))
    if (out[at + 2] != ';') ++windows;
  // Each RR is one filled rectangle, so three of them show that the bar was repeated for each
  // window.
  for (size_t at = out.find("RR"); at != std::string::npos; at = out.find("RR", at + 1)) ++fills;
  EXPECT_EQ(windows, 3u) << out;
  EXPECT_EQ(fills, 3u) << out;
}

}  // namespace
