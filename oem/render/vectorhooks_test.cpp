// The vector drawing hooks: which calls are drawn in KV-GL/2 and which go
// to the universal driver, the rectangle that swaps roles with a complex
// clip, and the single return to PCL before a hand-back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "oem/render/glemitter.h"
#include "oem/render/hooks.h"
#include "oem/render/passhooks.h"
#include "oem/shared/oemdevmode.h"
#include "platform/ddi/gdi/engobj.h"
#include "testing/oemdevice.h"

namespace {

using kvgdi::Fix;

struct Path {
  Path() : path(EngCreatePath()) {}
  ~Path() { EngDeletePath(path); }
  Path& Figure(std::vector<POINTL> points, bool bezier = false) {
    PATHOBJ_bMoveTo(path, Fix(points[0].x, points[0].y));
    std::vector<POINTFIX> fixed;
    for (size_t i = 1; i < points.size(); ++i) fixed.push_back(Fix(points[i].x, points[i].y));
    if (bezier)
      PATHOBJ_bPolyBezierTo(path, fixed.data(), ULONG(fixed.size()));
    else
      PATHOBJ_bPolyLineTo(path, fixed.data(), ULONG(fixed.size()));
    PATHOBJ_bCloseFigure(path);
    return *this;
  }
  PATHOBJ* path;
};
struct ClipDeleter {
  void operator()(CLIPOBJ* c) const { EngDeleteClip(c); }
};
using Clip = std::unique_ptr<CLIPOBJ, ClipDeleter>;

// The universal driver's functions note each call.
struct Unidrv {
  static void Note(SURFOBJ* s, const char* what) {
    KvOemTestDevice::Of(static_cast<PDEVOBJ>(s->dhpdev)).fBytes += what;
  }
  static BOOL Fill(SURFOBJ* s, PATHOBJ*, CLIPOBJ*, BRUSHOBJ*, POINTL*, MIX, FLONG) {
    return Note(s, "[fill]"), TRUE;
  }
  static BOOL Stroke(SURFOBJ* s, PATHOBJ*, CLIPOBJ*, XFORMOBJ*, BRUSHOBJ*, POINTL*, LINEATTRS*,
                     MIX) {
    return Note(s, "[stroke]"), TRUE;
  }
  static BOOL Line(SURFOBJ* s, CLIPOBJ*, BRUSHOBJ*, LONG, LONG, LONG, LONG, RECTL*, MIX) {
    return Note(s, "[line]"), TRUE;
  }
};

// A device drawing vectors in the colour mode given, its set-up done.
struct Device {
  explicit Device(uint32_t colorMode) {
    pub.dmYResolution = pub.dmPrintQuality = 600;
    dm.colorMode = colorMode;
    dev.fDevice.pPublicDM = &pub;
    dev.fDevice.pOEMDM = &dm;
    dev.fPdev.vectorOutput = 1;
    dev.fPdev.colorFormat = 4;
    dev.fPdev.currentPalette = dev.fPdev.lastRop = -1;
    dev.fPdev.pendingGlSetup = 1;
    PrepareGl(dev.Device());
    dev.fBytes.clear();
    PFN* hooks = dev.fPdev.savedHooks;
    hooks[kHookFillPath] = reinterpret_cast<PFN>(&Unidrv::Fill);
    hooks[kHookStrokePath] = reinterpret_cast<PFN>(&Unidrv::Stroke);
    hooks[kHookLineTo] = reinterpret_cast<PFN>(&Unidrv::Line);
    surface.dhpdev = dev.Device();
  }
  std::string Take() {
    std::string out;
    out.swap(dev.fBytes);
    return out;
  }
  DEVMODEW pub{};
  OemPrivateDevmode dm{};
  KvOemTestDevice dev;
  SURFOBJ surface{};
};

// Red as the engine's RGB palette stores it: red in the first byte.
BRUSHOBJ Solid(ULONG colour) {
  BRUSHOBJ brush{};
  brush.iSolidColor = colour;
  return brush;
}

size_t At(const std::string& s, const std::string& what) {
  const size_t at = s.find(what);
  EXPECT_NE(at, std::string::npos) << what << " in " << s;
  return at;
}

TEST(VectorHooks, AStrokedRectangleInARectangleClip) {
  Device d(2);
  Path box;
  box.Figure({{10, 20}, {110, 20}, {110, 70}, {10, 70}});
  Clip clip(kvgdi::MakeClip({{0, 0, 400, 300}}));
  ASSERT_EQ(clip->iDComplexity, DC_RECT);
  BRUSHOBJ red = Solid(0x0000FF);
  LINEATTRS line{};
  ASSERT_TRUE(
      OemStrokePath(&d.surface, box.path, clip.get(), nullptr, &red, nullptr, &line, 0x0D0D));
  const std::string out = d.Take();
  // The window, a pen of the new colour, the pen selection, the figure
  // and the window reset, in that order.
  const size_t window = At(out, "IW"), pen = At(out, "PC2,255,0,0;"), select = At(out, "SP2;"),
               up = At(out, "PU"), down = At(out, "PD"), reset = out.rfind("IW;");
  EXPECT_LT(window, pen);
  EXPECT_LT(pen, select);
  EXPECT_LT(select, up);
  EXPECT_LT(up, down);
  EXPECT_LT(down, reset);
  EXPECT_EQ(reset + 3, out.size());
}

TEST(VectorHooks, OnlyARectangleIsFilledInAComplexClip) {
  Device d(2);
  Clip clip(kvgdi::MakeClip({{0, 0, 50, 40}, {60, 0, 90, 40}}));
  ASSERT_EQ(clip->iDComplexity, DC_COMPLEX);
  BRUSHOBJ green = Solid(0x00FF00);
  Path circle;
  circle.Figure({{50, 10}, {80, 10}, {80, 60}, {50, 60}, {20, 60}, {20, 10}, {50, 10}}, true);
  // A circle there is the universal driver's to fill, once KV-GL/2 is left.
  d.dev.fPdev.inGlContext = 1;
  EXPECT_TRUE(
      OemFillPath(&d.surface, circle.path, clip.get(), &green, nullptr, 0x0D0D, FP_ALTERNATEMODE));
  EXPECT_EQ(d.Take(), "\x1b%0A[fill]");
  struct Case {
    const char* name;
    std::vector<POINTL> points;
  } cases[] = {{"four points", {{10, 5}, {70, 5}, {70, 30}, {10, 30}}},
               {"five points", {{10, 5}, {70, 5}, {70, 30}, {10, 30}, {10, 5}}},
               {"down first", {{10, 5}, {10, 30}, {70, 30}, {70, 5}}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Path rectangle;
    rectangle.Figure(c.points);
    ASSERT_TRUE(OemFillPath(&d.surface, rectangle.path, clip.get(), &green, nullptr, 0x0D0D,
                            FP_ALTERNATEMODE));
    const std::string out = d.Take();
    EXPECT_EQ(out.find("[fill]"), std::string::npos);
    // The region's two rectangles are the polygons, within the rectangle.
    EXPECT_NE(out.find("PM0;"), std::string::npos) << out;
    EXPECT_NE(out.find("FP"), std::string::npos) << out;
  }
}

// Without a clip object a fill, like a stroke, is drawn in the whole
// page's window, not dropped.
TEST(VectorHooks, FillsAndStrokesWithoutAClipObject) {
  Device d(2);
  Path box;
  box.Figure({{10, 20}, {110, 20}, {110, 70}, {10, 70}});
  BRUSHOBJ black = Solid(0);
  ASSERT_TRUE(OemFillPath(&d.surface, box.path, nullptr, &black, nullptr, 0x0D0D, 0));
  const std::string filled = d.Take();
  EXPECT_EQ(filled.find("[fill]"), std::string::npos) << filled;
  EXPECT_LT(At(filled, "IW;"), At(filled, "PU")) << "the whole page's window first";
  EXPECT_LT(At(filled, "PD"), At(filled, "FP")) << filled;
  Device s(2);
  LINEATTRS line{};
  ASSERT_TRUE(
      OemStrokePath(&s.surface, box.path, nullptr, nullptr, &black, nullptr, &line, 0x0D0D));
  const std::string out = s.Take();
  EXPECT_LT(At(out, "IW;"), At(out, "PU")) << "the whole page's window first";
}

TEST(VectorHooks, WhoDrawsInEachColourMode) {
  struct Mode {
    uint32_t colorMode;
    bool vectors, returnsToPcl;
  };
  for (const Mode& m : {Mode{0, true, false}, Mode{1, false, false}, Mode{2, true, true}}) {
    SCOPED_TRACE(m.colorMode);
    Device d(m.colorMode);
    Path box;
    box.Figure({{10, 20}, {110, 20}, {110, 70}, {10, 70}});
    BRUSHOBJ black = Solid(0);
    LINEATTRS line{};
    ASSERT_TRUE(
        OemStrokePath(&d.surface, box.path, nullptr, nullptr, &black, nullptr, &line, 0x0D0D));
    const std::string stroked = d.Take();
    EXPECT_EQ(stroked == "[stroke]", !m.vectors) << stroked;
    // A pattern brush the engine cannot realise is drawn black, as a
    // solid one is.
    BRUSHOBJ pattern = Solid(0xFFFFFFFF);
    ASSERT_TRUE(
        OemStrokePath(&d.surface, box.path, nullptr, nullptr, &pattern, nullptr, &line, 0x0D0D));
    const std::string patterned = d.Take();
    EXPECT_EQ(patterned == "[stroke]", !m.vectors) << patterned;
    if (m.vectors) {
      EXPECT_NE(patterned.find("SP2;"), std::string::npos) << patterned;
    }
    // Once in KV-GL/2, a line goes back to PCL first, and only once.
    d.dev.fPdev.inGlContext = 1;
    ASSERT_TRUE(OemLineTo(&d.surface, nullptr, &black, 0, 0, 5, 5, nullptr, 0x0D0D));
    ASSERT_TRUE(OemLineTo(&d.surface, nullptr, &black, 0, 0, 5, 5, nullptr, 0x0D0D));
    EXPECT_EQ(d.Take(), m.returnsToPcl ? "\x1b%0A[line][line]" : "[line][line]");
  }
}

}  // namespace
