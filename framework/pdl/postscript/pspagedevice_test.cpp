/*
 * Checks the page-device block, the page matrix and the colour-rendering block as PostScript text.
 * The cases run setters on a library, then a writer, and compare the captured bytes. The order of
 * the setters counts in places: rotation and orientation come before SetPageSize, which reads
 * them, while the keys come out in a fixed order whatever the calls. Tests that need several
 * blocks from one library hold their own PSCaptureSink and flush before comparing.
 */
#include <gtest/gtest.h>

#include <string>

#include "framework/pdl/postscript/pstesthelp.h"

namespace {

// WritePageDevice writes a block even with nothing marked, so this helper cannot show that a
// setter marked nothing; that takes WritePageHeader.
std::string PageDevice(const std::function<void(GPSLib&)>& setters) {
  return PSCapture([&](GPSLib& lib) {
    setters(lib);
    lib.WritePageDevice();
  });
}

TEST(PSPageDeviceTest, EveryKeyInItsOrder) {
  std::string text = PageDevice([](GPSLib& lib) {
    // Set in an order of their own: the block has its fixed order.
    lib.SetExtendedPrintArea(1);
    lib.SetEconoMode(1);
    lib.SetPostRenderingEnhance(3);
    lib.SetDuplex(2);
    lib.SetCollate(1);
    lib.SetNumCopies(3);
    // Has no entry in the expected text: the pair is marked but never sent.
    lib.SetMediaPair(4, 5);
    lib.SetMediaPosition(7);
    lib.SetManualFeed(1);
    // Parentheses and the backslash each get a backslash, and 0x01 becomes \001. Three backslashes
    // therefore stand before 001: two for the escaped one and one for the octal code.
    lib.SetMediaType("Glossy (KV)\\\x01");
    lib.SetPageSize(612, 792);
    lib.SetPreRenderingEnhance(2);
    lib.SetResolution(600, 300);
    lib.SetDeferredMediaSelection(1);
  });
  EXPECT_EQ(text,
            "[{\r\n"
            "<</DeferredMediaSelection true\r\n"
            "/HWResolution [600 300]\r\n"
            "/PreRenderingEnhance true\r\n"
            "/PageSize [612 792] /ImagingBBox null\r\n"
            "/MediaType (Glossy \\(KV\\)\\\\\\001)\r\n"
            "/ManualFeed true\r\n"
            "/MediaPosition 7\r\n"
            "/NumCopies 3\r\n"
            "/Collate true\r\n"
            "/Duplex true /Tumble false\r\n"
            "/PostRenderingEnhance true\r\n"
            "/EconoMode true\r\n"
            "/ExtendedPrintArea true\r\n"
            ">> setpagedevice\r\n"
            "} stopped cleartomark\r\n");
}

// Values other than zero can still mean false: 1 for pre-rendering, which needs at least 2, and 2
// for manual feed and economy mode, which need exactly 1. Keys that were not set, such as
// /PageSize, are absent rather than sent with a default.
TEST(PSPageDeviceTest, FalseValuesAndNullMediaType) {
  std::string text = PageDevice([](GPSLib& lib) {
    lib.SetDeferredMediaSelection(0);
    lib.SetPreRenderingEnhance(1);
    lib.SetMediaType("");
    lib.SetManualFeed(2);
    lib.SetCollate(0);
    lib.SetDuplex(0);
    lib.SetPostRenderingEnhance(0);
    lib.SetEconoMode(2);
    lib.SetExtendedPrintArea(0);
  });
  EXPECT_EQ(text,
            "[{\r\n<</DeferredMediaSelection false\r\n/PreRenderingEnhance false\r\n"
            "/MediaType null\r\n/ManualFeed false\r\n/Collate false\r\n/Duplex false\r\n"
            "/PostRenderingEnhance false\r\n/EconoMode false\r\n/ExtendedPrintArea false\r\n"
            ">> setpagedevice\r\n} stopped cleartomark\r\n");
}

// Each write clears the marks it finds. That of the media pair goes too, without an entry, so the
// second and third blocks are both empty.
TEST(PSPageDeviceTest, KeysAreSentOnceAndTheEmptyBlock) {
  PSCaptureSink sink;
  GPSLib lib(&sink);
  lib.SetNumCopies(2);
  lib.WritePageDevice();
  lib.WritePageDevice();   // nothing pending now: the empty block
  lib.SetMediaPair(1, 2);  // marks, never sent
  lib.WritePageDevice();
  lib.Flush();
  const std::string empty = "[{\r\n<<>> setpagedevice\r\n} stopped cleartomark\r\n";
  EXPECT_EQ(sink.fBytes, "[{\r\n<</NumCopies 2\r\n>> setpagedevice\r\n} stopped cleartomark\r\n" +
                             empty + empty);
}

TEST(PSPageDeviceTest, SettersThatChangeNothing) {
  struct Case {
    const char* name;
    std::function<void(GPSLib&)> set;
    const char* expected;  // the block of the next page header, or nothing
  };
  // The rows for the same orientation and page size rest on a new library starting at orientation
  // 0 and size 0 by 0.
  const Case cases[] = {
      {"copies 0", [](GPSLib& l) { l.SetNumCopies(0); }, nullptr},
      {"copies -2", [](GPSLib& l) { l.SetNumCopies(-2); }, nullptr},
      {"same orientation", [](GPSLib& l) { l.SetOrientation(0); }, nullptr},
      {"same page size", [](GPSLib& l) { l.SetPageSize(0, 0); }, nullptr},
      {"media position 254", [](GPSLib& l) { l.SetMediaPosition(254); }, nullptr},
      {"media position 255", [](GPSLib& l) { l.SetMediaPosition(255); }, nullptr},
      // A pending position is not replaced by "no particular position".
      {"254 keeps the position",
       [](GPSLib& l) {
         l.SetMediaPosition(3);
         l.SetMediaPosition(254);
       },
       "/MediaPosition 3\r\n"},
      {"orientation marks the size", [](GPSLib& l) { l.SetOrientation(2); },
       "/PageSize [0 0] /ImagingBBox null\r\n"},
  };
  for (const Case& c : cases) {
    std::string text = PSCapture([&](GPSLib& lib) {
      c.set(lib);
      // The header writes the block only when something is marked, which is what the nullptr rows
      // look for.
      lib.WritePageHeader();
    });
    size_t at = text.find("[{\r\n<<");
    if (c.expected == nullptr) {
      EXPECT_EQ(at, std::string::npos) << c.name;
    } else {
      // The key must fill the whole space between << and >>, so a second key would fail the row.
      EXPECT_NE(text.find(std::string("[{\r\n<<") + c.expected + ">> setpagedevice"),
                std::string::npos)
          << c.name;
    }
  }
}

TEST(PSPageDeviceTest, DuplexTable) {
  struct Case {
    int16_t duplex;
    uint8_t orientation;
    bool flip;
    const char* text;
  };
  const char* fiery1 =
      "userdict /FieryXJdict known {/Duplex true /Tumble false}{/Duplex true /Tumble true} ifelse";
  const char* fiery2 =
      "userdict /FieryXJdict known {/Duplex true /Tumble true}{/Duplex true /Tumble false} ifelse";
  // Flip tumble changes the text for duplex 1 in portrait and for duplex 2 in landscape; the other
  // combinations give the same text either way. Values other than 1 and 2 turn duplex off.
  const Case cases[] = {
      {1, 0, false, "/Duplex true /Tumble true"},
      {1, 0, true, "/Duplex true /Tumble false"},
      {1, 2, false, "/Duplex true /Tumble true"},
      {1, 1, false, fiery1},
      {1, 3, true, fiery1},
      {2, 0, false, "/Duplex true /Tumble false"},
      {2, 2, true, "/Duplex true /Tumble false"},
      {2, 1, false, fiery2},
      {2, 3, false, fiery2},
      {2, 1, true, "/Duplex true /Tumble false"},
      {0, 1, false, "/Duplex false"},
      {3, 0, true, "/Duplex false"},
      {-1, 0, false, "/Duplex false"},
  };
  for (const Case& c : cases) {
    std::string text = PageDevice([&](GPSLib& lib) {
      lib.SetOrientation(c.orientation);
      if (c.flip) lib.SetFlipTumble();
      lib.SetDuplex(c.duplex);
    });
    // A new orientation marks the page size as well, so the block can hold two keys. Duplex comes
    // after the size and so stands right before >>.
    EXPECT_NE(text.find(std::string(c.text) + "\r\n>> setpagedevice"), std::string::npos)
        << c.duplex << " " << int(c.orientation) << " " << c.flip << "\n"
        << text;
  }
}

TEST(PSPageDeviceTest, PageSizePairsByOrientation) {
  struct Case {
    uint8_t orientation;
    bool rotate;
    int16_t w, h;
    const char* pair;
  };
  // Either argument order gives the same pair. Only orientation 1 or 3 without rotation puts the
  // long side first.
  const Case cases[] = {
      {0, false, 612, 792, "[612 792]"}, {0, false, 792, 612, "[612 792]"},
      {1, false, 612, 792, "[792 612]"}, {3, false, 792, 612, "[792 612]"},
      {1, true, 612, 792, "[612 792]"},  {3, true, 792, 612, "[612 792]"},
      {2, false, 792, 612, "[612 792]"}, {1, false, 500, 500, "[500 500]"},
  };
  for (const Case& c : cases) {
    std::string text = PageDevice([&](GPSLib& lib) {
      lib.SetRotateLandscape(c.rotate);
      lib.SetOrientation(c.orientation);
      lib.SetPageSize(c.w, c.h);
    });
    EXPECT_NE(text.find(std::string("/PageSize ") + c.pair + " /ImagingBBox null"),
              std::string::npos)
        << int(c.orientation) << c.rotate << c.w << " " << text;
  }
  // The same size twice marks it once; a new orientation keeps the stored pair.
  PSCaptureSink sink;
  GPSLib lib(&sink);
  lib.SetPageSize(612, 792);
  lib.WritePageDevice();
  // Once sorted, this is the pair already stored, so it marks nothing. The orientation change
  // after it marks the size but leaves the pair alone, which is why the second block repeats [612
  // 792] and [792 612] never appears.
  lib.SetPageSize(792, 612);
  lib.SetOrientation(1);
  lib.WritePageDevice();
  lib.Flush();
  const std::string& text = sink.fBytes;
  size_t first = text.find("/PageSize [612 792]");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(text.find("/PageSize [612 792]", first + 1), std::string::npos);
  EXPECT_EQ(text.find("[792 612]"), std::string::npos);
}

TEST(PSPageDeviceTest, PageMatrixByOrientation) {
  struct Case {
    uint8_t orientation;
    bool rotate;
    bool mirror;
    const char* text;
  };
  // AF resets the matrix, AE translates, AD rotates and AC scales, here by 72 / 600 = .12.
  // Orientation 1 without rotation moves the origin up by 612, since the stored page is 792 wide
  // and 612 high; with rotation the page stays 612 by 792 and the turn by 90 needs no translation.
  const Case cases[] = {
      {0, false, false, "AF\r\n0 792 AE .1200 -.1200 AC "},
      {1, false, false, "AF\r\n0 612 AE .1200 -.1200 AC "},
      {2, false, false, "AF\r\n612 0 AE 180 AD .1200 -.1200 AC "},
      {3, false, false, "AF\r\n792 0 AE 180 AD .1200 -.1200 AC "},
      {0, true, false, "AF\r\n0 792 AE .1200 -.1200 AC "},
      {1, true, false, "AF\r\n90 AD .1200 -.1200 AC "},
      {2, true, false, "AF\r\n612 0 AE 180 AD .1200 -.1200 AC "},
      {3, true, false, "AF\r\n612 792 AE 270 AD .1200 -.1200 AC "},
      {0, false, true, "AF\r\n[-1 0 0 1 612 0] concat\r\n0 792 AE .1200 -.1200 AC "},
  };
  for (const Case& c : cases) {
    std::string text = PSCapture([&](GPSLib& lib) {
      lib.SetRotateLandscape(c.rotate);
      lib.SetMirror(c.mirror);
      lib.SetOrientation(c.orientation);
      lib.SetPageSize(612, 792);
      lib.SetResolution(600, 600);
      lib.SetupPageMatrix();
    });
    EXPECT_EQ(text, c.text) << int(c.orientation) << c.rotate;
  }
  // Resolutions apart: each axis its own factor.
  EXPECT_EQ(PSCapture([](GPSLib& lib) {
              // Gives 72 / 300 = .24 across and 72 / 1200 = .06 down.
              lib.SetPageSize(612, 792);
              lib.SetResolution(300, 1200);
              lib.SetupPageMatrix();
            }),
            "AF\r\n0 792 AE .2400 -.0600 AC ");
}

TEST(PSPageDeviceTest, ColourRenderingBlock) {
  const std::string block =
      "[{\r\n<</PostRenderingEnhance false\r\n/Install\r\n{\r\n"
      "/DefaultColorRendering600 /ColorRendering findresource setcolorrendering\r\n"
      "/DefaultHalftone600 /Halftone findresource sethalftone\r\n"
      "{} settransfer false setstrokeadjust\r\n}\r\n>> setpagedevice\r\n"
      "} stopped cleartomark\r\n";
  // No screen is set here, so the 106.0 and 45.0 are the library's starting values.
  EXPECT_EQ(PSCapture([](GPSLib& lib) {
              lib.SetColorRendering(1);
              lib.WriteColorRendering();
              lib.WriteColorRendering();  // disarmed by the first
            }),
            block + "106.0 45.0 currentscreen exch pop exch pop setscreen\r\n");
  EXPECT_EQ(PSCapture([](GPSLib& lib) {
              lib.SetColorRendering(1);
              lib.SetScreenFrequency(853);
              // In tenths, so 7 is 0.7, with the zero before the point kept.
              lib.SetScreenAngle(7);
              lib.WriteColorRendering();
            }),
            block + "85.3 0.7 currentscreen exch pop exch pop setscreen\r\n");
  EXPECT_EQ(PSCapture([](GPSLib& lib) {
              lib.SetColorRendering(0);
              lib.WriteColorRendering();
            }),
            "");
  // In the document setup, after the page device.
  std::string setup = PSCapture([](GPSLib& lib) {
    lib.SetColorRendering(2);
    lib.SetNumCopies(2);
    lib.WriteDocumentHeader(false);
  });
  EXPECT_LT(setup.find("/NumCopies 2"), setup.find("/DefaultColorRendering600"));
  // The procset's own text holds the same words, so the search for them runs from the end.
  EXPECT_LT(setup.find("/DefaultColorRendering600"), setup.rfind("KV_Standard_Proc begin"));
}

}  // namespace
