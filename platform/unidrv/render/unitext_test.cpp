// The driver's device-font text: the plug-in is asked to select the font
// with its height in 1/1200 inch, then the cursor moves to the first glyph
// and the characters follow; a selection that fails writes nothing.
#include "platform/unidrv/render/unitext.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/ddi/font/engfont.h"

namespace {

// Drives UniTextOut against a device that records instead of printing: its three helper calls
// append to one string, so the order of selection, moves and characters can be compared as text.
// The helpers are plain function pointers and find their recorder through hEngine, which the
// constructor points at the object itself, so a Device must stay where it was built. The function
// from Plugin plays the plug-in and appends to the same string, and Font owns the realized font
// for the length of a test.
struct Device {
  Device() {
    procs.DrvWriteSpoolBuf = [](PDEVOBJ d, const void* b, DWORD n) -> DWORD {
      Of(d).bytes.append(static_cast<const char*>(b), n);
      return n;
    };
    procs.DrvXMoveTo = [](PDEVOBJ d, INT x, DWORD) -> INT {
      Of(d).bytes += "[x" + std::to_string(x) + "]";
      return 0;
    };
    procs.DrvYMoveTo = [](PDEVOBJ d, INT y, DWORD) -> INT {
      Of(d).bytes += "[y" + std::to_string(y) + "]";
      return 0;
    };
    device.pDrvProcs = &procs;
    device.hEngine = this;
  }
  static Device& Of(PDEVOBJ d) { return *static_cast<Device*>(d->hEngine); }
  DEVOBJ device{};
  DRVPROCS procs{};
  std::string bytes;
};

// The plug-in's part: the command's bytes with "#V" replaced by the
// height the font answers.
UniSendFont Plugin(PDEVOBJ device, HRESULT answer = S_OK) {
  return [device, answer](PUNIFONTOBJ font, const FINVOCATION* command) -> HRESULT {
    if (FAILED(answer)) return answer;
    GETINFO_STDVAR query{sizeof(GETINFO_STDVAR), 1, {{FNT_INFO_FONTHEIGHT, 0}}};
    DWORD needed = 0;
    if (!font->pfnGetInfo(font, UFO_GETINFO_STDVARIABLE, &query, sizeof query, &needed))
      return E_FAIL;
    std::string text(reinterpret_cast<const char*>(command->pubCommand), command->dwCount);
    // The marker must be in the command: without it find gives npos and replace throws. The braces
    // keep the height apart from the command's own digits.
    text.replace(text.find("#V"), 2, "{" + std::to_string(query.StdVar[0].lStdVariable) + "}");
    Device::Of(device).bytes += text;
    return S_OK;
  };
}

struct Font {
  explicit Font(LONG height) : fo(kvddi::RealizeFont({u"DejaVu Sans", height})) {}
  ~Font() {
    if (fo) kvddi::DeleteFont(fo);
  }
  FONTOBJ* fo;
};

TEST(UniTextOut, SelectsTheFontByItsHeightThenMovesAndWritesTheCharacters) {
  Device d;
  Font font(200);  // 200 pixels at 600 dpi: 400/1200 inch
  ASSERT_TRUE(font.fo);
  STROBJ* text = kvddi::CreateString(font.fo, u"Ab\u20ac", POINTL{310, 720});
  ASSERT_EQ(UniTextOut(&d.device, text, font.fo, 600, Plugin(&d.device)), S_OK);
  EXPECT_EQ(d.bytes, "\x1b(0N\x1b(s1p{400}v0s0b4148T[x310][y720]Ab?");
  d.bytes.clear();
  // 200 pixels at 300 dpi are 200 * 1200 / 300 = 800.
  EXPECT_EQ(UniTextOut(&d.device, text, font.fo, 300, Plugin(&d.device)), S_OK);
  EXPECT_NE(d.bytes.find("{800}"), std::string::npos) << "the same pixels at 300 dpi";
  kvddi::DeleteString(text);
}

TEST(UniTextOut, AFailedSelectionOrMissingPartsWriteNothing) {
  Device d;
  Font font(120);
  ASSERT_TRUE(font.fo);
  STROBJ* text = kvddi::CreateString(font.fo, u"x", POINTL{1, 2});
  EXPECT_EQ(UniTextOut(&d.device, text, font.fo, 600, Plugin(&d.device, E_FAIL)), E_FAIL);
  // A resolution of 0 is answered like a failed selection, not like a missing argument.
  EXPECT_EQ(UniTextOut(&d.device, text, font.fo, 0, Plugin(&d.device)), E_FAIL);
  EXPECT_EQ(UniTextOut(&d.device, nullptr, font.fo, 600, Plugin(&d.device)), E_INVALIDARG);
  EXPECT_EQ(UniTextOut(nullptr, text, font.fo, 600, Plugin(&d.device)), E_INVALIDARG);
  // Nothing clears the record between the calls, so this one check covers the four of them.
  EXPECT_EQ(d.bytes, "");
  kvddi::DeleteString(text);
}

}  // namespace
