// The page watermark's two drawers and their common preparation.
#include "oem/render/watermark.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

#include "oem/render/glcontext.h"
#include "oem/render/jobenvironment.h"
#include "oem/render/oempdev.h"
#include "oem/render/pclwriters.h"
#include "oem/render/pjlheader.h"
#include "oem/render/watermarkfont.h"
#include "platform/win32/gdi/screendraw.h"
#include "platform/win32/gdi/screenfont.h"
#include "platform/win32/resource/nls.h"
#include "platform/win32/system/ansiinfo.h"

namespace {

constexpr double kPi = std::numbers::pi;
// Font files this large print as bitmaps.
constexpr DWORD kMaxOutlineFontBytes = 1000000;
// Standard variables of the driver: the cursor origin.
constexpr DWORD kCursorOriginX = 38, kCursorOriginY = 39;
// Characters are numbered from code 33 up, so one font holds codes 33 to 255, which is 223
// characters; the 224th starts the second font.
constexpr size_t kFirstFontChars = 223;

// Shades 0 (lightest) to 8 (darkest), 16 rows of 16 pixels. In the
// monochrome table a 1 is ink; in the colour table a 0 takes palette
// entry 0 (the watermark's colour) and a 1 entry 1 (white).
constexpr uint8_t kMonoShades[9][32] = {
    {0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00,
     0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00,
     0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01},
    {0x06, 0x06, 0x00, 0x00, 0x00, 0x00, 0x60, 0x60, 0x60, 0x60, 0x40,
     0x00, 0x00, 0x00, 0x06, 0x06, 0x06, 0x06, 0x00, 0x00, 0x00, 0x00,
     0x60, 0x60, 0x60, 0x60, 0x40, 0x40, 0x00, 0x00, 0x06, 0x06},
    {0x0E, 0x0E, 0x06, 0x06, 0x40, 0x00, 0xE0, 0xE0, 0xE0, 0xE0, 0x60,
     0x60, 0x00, 0x00, 0x0E, 0x0E, 0x0E, 0x0E, 0x06, 0x06, 0x00, 0x40,
     0xE0, 0xE0, 0xE0, 0xE0, 0x60, 0x60, 0x00, 0x00, 0x0E, 0x0E},
    {0x0F, 0x0F, 0x06, 0x0E, 0x60, 0x60, 0xF0, 0xF0, 0xF0, 0xF0, 0xE0,
     0xE0, 0x06, 0x06, 0x0F, 0x0F, 0x0F, 0x0F, 0x0E, 0x0E, 0x60, 0x60,
     0xF0, 0xF0, 0xF0, 0xF0, 0xE0, 0xE0, 0x06, 0x06, 0x0F, 0x0F},
    {0x0F, 0x0F, 0x1F, 0x1F, 0xF1, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF1,
     0xF1, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x1F, 0x1F, 0xF0, 0xF0,
     0xF0, 0xF0, 0xF0, 0xF0, 0xF1, 0xF1, 0x0F, 0x0F, 0x0F, 0x0F},
    {0x0F, 0x0F, 0x9F, 0x9F, 0xF9, 0xF9, 0xF1, 0xF1, 0xF0, 0xF0, 0xF9,
     0xF9, 0x9F, 0x9F, 0x1F, 0x0F, 0x0F, 0x0F, 0x9F, 0x9F, 0xF9, 0xF9,
     0xF1, 0xF1, 0xF0, 0xF0, 0xF9, 0xF9, 0x9F, 0x9F, 0x0F, 0x0F},
    {0x1F, 0x1F, 0x9F, 0x9F, 0xFF, 0xFF, 0xF9, 0xF1, 0xF1, 0xF1, 0xF9,
     0xF9, 0xFF, 0xFF, 0x1F, 0x1F, 0x1F, 0x1F, 0x9F, 0x9F, 0xFF, 0xFF,
     0xF1, 0xF1, 0xF9, 0xF1, 0xF1, 0xF9, 0xFF, 0xFF, 0x1F, 0x1F},
    {0x9F, 0x9F, 0xFF, 0xFF, 0xFF, 0xFF, 0xF9, 0xF9, 0xFB, 0xF9, 0xFF,
     0xFF, 0xFF, 0xFF, 0x9F, 0x9F, 0x9F, 0x9F, 0xFF, 0xFF, 0xFF, 0xFF,
     0xF9, 0xF9, 0xFB, 0xFB, 0xFF, 0xFF, 0xFF, 0xFF, 0x9F, 0x9F},
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
     0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
     0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
};
// Has the same nine levels in the same order as the monochrome table, so one shade level indexes
// either.
constexpr uint8_t kColorShades[9][32] = {
    {0xFB, 0xFB, 0xFF, 0xFF, 0xFF, 0xFF, 0x9F, 0x9F, 0x9F, 0x9F, 0xFF,
     0xFF, 0xFF, 0xFF, 0xF9, 0xF9, 0xFB, 0xFB, 0xFF, 0xFF, 0xFF, 0xFF,
     0x9F, 0x9F, 0x9F, 0x9F, 0xFF, 0xFF, 0xFF, 0xFF, 0xF9, 0xF9},
    {0xF9, 0xF9, 0xFF, 0xFF, 0xFF, 0xFF, 0x9F, 0x9F, 0x9F, 0x9F, 0xBF,
     0xFF, 0xFF, 0xFF, 0xF9, 0xF9, 0xF9, 0xF9, 0xFF, 0xFF, 0xFF, 0xFF,
     0x9F, 0x9F, 0x9F, 0x9F, 0xBF, 0xBF, 0xFF, 0xFF, 0xF9, 0xF9},
    {0xF1, 0xF1, 0xF9, 0xF9, 0xBF, 0xFF, 0x1F, 0x1F, 0x1F, 0x1F, 0x9F,
     0x9F, 0xFF, 0xFF, 0xF1, 0xF1, 0xF1, 0xF1, 0xF9, 0xF9, 0xFF, 0xBF,
     0x1F, 0x1F, 0x1F, 0x1F, 0x9F, 0x9F, 0xFF, 0xFF, 0xF1, 0xF1},
    {0xF0, 0xF0, 0xF9, 0xF1, 0x9F, 0x9F, 0x0F, 0x0F, 0x0F, 0x0F, 0x1F,
     0x1F, 0xF9, 0xF9, 0xF0, 0xF0, 0xF0, 0xF0, 0xF1, 0xF1, 0x9F, 0x9F,
     0x0F, 0x0F, 0x0F, 0x0F, 0x1F, 0x1F, 0xF9, 0xF9, 0xF0, 0xF0},
    {0xF0, 0xF0, 0xE0, 0xE0, 0x0E, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0E,
     0x0E, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xE0, 0xE0, 0x0F, 0x0F,
     0x0F, 0x0F, 0x0F, 0x0F, 0x0E, 0x0E, 0xF0, 0xF0, 0xF0, 0xF0},
    {0xF0, 0xF0, 0x60, 0x60, 0x06, 0x06, 0x0E, 0x0E, 0x0F, 0x0F, 0x06,
     0x06, 0x60, 0x60, 0xE0, 0xF0, 0xF0, 0xF0, 0x60, 0x60, 0x06, 0x06,
     0x0E, 0x0E, 0x0F, 0x0F, 0x06, 0x06, 0x60, 0x60, 0xF0, 0xF0},
    {0xE0, 0xE0, 0x60, 0x60, 0x00, 0x00, 0x06, 0x0E, 0x0E, 0x0E, 0x06,
     0x06, 0x00, 0x00, 0xE0, 0xE0, 0xE0, 0xE0, 0x60, 0x60, 0x00, 0x00,
     0x0E, 0x06, 0x0E, 0x0E, 0x06, 0x06, 0x00, 0x00, 0xE0, 0xE0},
    {0x60, 0x60, 0x00, 0x00, 0x00, 0x00, 0x06, 0x06, 0x04, 0x06, 0x00,
     0x00, 0x00, 0x00, 0x60, 0x60, 0x60, 0x60, 0x00, 0x00, 0x00, 0x00,
     0x06, 0x06, 0x04, 0x04, 0x00, 0x00, 0x00, 0x00, 0x60, 0x60},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
     0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
     0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
};

// Indexed by wmColor. Entry 0, black, also serves for indexes past the end and for monochrome
// output.
constexpr uint8_t kWatermarkColors[7][3] = {{0, 0, 0},     {255, 0, 0}, {255, 255, 0}, {0, 255, 0},
                                            {0, 255, 255}, {0, 0, 255}, {255, 0, 255}};

// Succeeds when the spooler took every byte. The length comes from the string's size, not from a
// terminator, because pattern headers contain zero bytes.
bool Send(PDEVOBJ device, const std::string& bytes) {
  return WriteSpool(device, bytes.data(), DWORD(bytes.size())) == bytes.size();
}

// snprintf returns the length it wanted, not what it wrote, so the length is capped at 511; longer
// output is cut and an encoding error gives an empty string. Text of unknown length, such as the
// label, is therefore appended by the caller and not formatted here.
template <typename... Args>
std::string Format(const char* format, Args... args) {
  char buffer[512];
  const int n = std::snprintf(buffer, sizeof buffer, format, args...);
  return n > 0 ? std::string(buffer, std::min<size_t>(size_t(n), sizeof buffer - 1))
               : std::string();
}

// The page counts for which the angle rules below have their own cases, and which turn by 90
// degrees when wmWord14 is set.
bool HalfPair(int n) { return n == 2 || n == 6; }

// What both drawers prepare: scale, font, cursor origin, colour,
// resolutions and the screen context with the watermark's font.
struct Preparation {
  PDEVOBJ device = nullptr;
  OemPdev* pdev = nullptr;
  const OemPrivateDevmode* dm = nullptr;
  const DEVMODEW* pub = nullptr;
  // f is the fit-to-size scale and k the percentage scale. Scale() sets one of them and leaves the
  // other at 1; size is the font size in points after all scaling.
  float f = 1, k = 1, size = 0;
  int n = 1;
  LOGFONTW font{};
  HDC dc = nullptr;
  HFONT hfont = nullptr;
  HGDIOBJ previous = nullptr;
  int32_t originX = 0, originY = 0;
  int red = 0, green = 0, blue = 0;
  int32_t xres = 600, yres = 600;
  // PCL units for one device pixel, across and down.
  float px = 1, py = 1;
  int32_t cx = 0, cy = 0;

  // Accepts a null device and leaves the pointers null, so Ready() must be checked before any
  // other step is called.
  Preparation(PDEVOBJ d)
      : device(d),
        pdev(d ? DeviceState(d) : nullptr),
        dm(d ? static_cast<const OemPrivateDevmode*>(d->pOEMDM) : nullptr),
        pub(d ? d->pPublicDM : nullptr) {}
  // The drawers return early in many places; the destructor frees the font and the screen context
  // for all of them.
  ~Preparation() { Release(); }
  // A copy would release the same GDI handles a second time.
  Preparation(const Preparation&) = delete;
  Preparation& operator=(const Preparation&) = delete;

  bool Ready() const { return pdev && dm && pub; }

  // Steps 1 to 6: scale, pages a sheet, size and the logical font.
  void Scale() {
    // With fit-to-size the layout percentage is used, 0 counting as 100, and k stays 1. Otherwise
    // the scale percentage goes into k, which later also moves the centre and scales the window.
    if (dm->fitToOtherSize && dm->scaleToFit) {
      const int16_t layout = dm->layoutPercent == 0 ? 100 : dm->layoutPercent;
      f = float(layout) / 100.0f;
    } else {
      k = float(dm->scalePercent) / 100.0f;
    }
    n = WatermarkPagesPerSheet(*pdev, *dm, *pub);
    const float s = (n == 2 || n == 6) ? 0.085f : (n == 4 || n == 9 || n == 16) ? 0.04f : 0.0f;
    size = float(int32_t(dm->wmFontSize));
    const PageWatermarkWords& w = pdev->pageWatermark;
    // The page factors shrink with the root of the page count. With 4 pages, wmWord5 4800 and
    // wmPageWidth 5000, sx is (4800/2 + 5000 - 4800)/5000 - 0.04 = 0.48.
    const float root = std::sqrt(float(n));
    float sx = 1, sy = 1;
    // A page of no width or height keeps the size as it is.
    if (w.wmPageWidth != 0 && float(w.wmPageWidth) - s != 0)
      sx = (float(w.wmWord5) / root + float(w.wmPageWidth) - float(w.wmWord5)) /
               float(w.wmPageWidth) -
           s;
    if (w.wmPageHeight != 0 && float(w.wmPageHeight) - s != 0)
      sy = (float(w.wmWord6) / root + float(w.wmPageHeight) - float(w.wmWord6)) /
               float(w.wmPageHeight) -
           s;
    // The mean of both factors scales the font: sx 0.50 and sy 0.46 turn 50 points into 24. A
    // single page keeps its size, as the factors are not applied.
    if (n != 1) size = (sx + sy) / 2 * size;
    if (k != 1) size *= k;
    if (f != 1) size *= f;
    const double points = std::trunc(double(pub->dmPrintQuality) * size);
    // Converting a negative or too large double to uint32_t is undefined, so such values become 0.
    // A negative dmPrintQuality, which Windows uses for its named qualities, ends up here, and a
    // height of 0 lets GDI choose its default.
    const uint32_t scaled = points > 0 && points < 4294967296.0 ? uint32_t(points) : 0;
    // Points become pixels at 72 to the inch: 48 points at 600 dpi give 28800/72 = 400. The minus
    // sign asks GDI for that character height, not the cell height.
    font.lfHeight = -int16_t(scaled / 72);
    const uint32_t style = dm->wmFontStyle;
    // Style 1 is bold, 2 italic and 3 both.
    font.lfWeight = style == 1 || style == 3 ? FW_BOLD : FW_NORMAL;
    font.lfItalic = style == 2 || style == 3 ? 1 : 0;
    // Primary language 0x1E is Thai.
    font.lfCharSet = PRIMARYLANGID(GetUserDefaultLangID()) == 0x1E ? THAI_CHARSET : DEFAULT_CHARSET;
    font.lfOutPrecision = OUT_TT_PRECIS;
    font.lfPitchAndFamily = 23;
    const std::u16string face = OemFieldText(dm->wmFont);
    // At most LF_FACESIZE - 1 characters are copied, so the zero from the font's initialisation
    // remains as terminator.
    std::copy_n(face.begin(), std::min<size_t>(face.size(), LF_FACESIZE - 1), font.lfFaceName);
  }

  // Step 7: the screen context with the font selected.
  bool OpenFont() {
    // On failure whatever was obtained stays in the members for Release() to free. The font must
    // be complete before this call, since later changes to the LOGFONTW do not reach the created
    // font.
    dc = GetDC(nullptr);
    if (!dc) return false;
    hfont = CreateFontIndirectW(&font);
    if (!hfont) return false;
    previous = SelectObject(dc, hfont);
    return previous != nullptr;
  }

  void Release() {
    // The old font goes back first, because a font must not be deleted while it is selected.
    // Clearing the handles lets the destructor run after an explicit call without freeing anything
    // twice.
    if (dc && previous) SelectObject(dc, previous);
    if (hfont) DeleteObject(hfont);
    if (dc) ReleaseDC(nullptr, dc);
    dc = nullptr, hfont = nullptr, previous = nullptr;
  }

  // Step 8: the driver's cursor origin, sent halved when it is not 0.
  void ReadOrigin() {
    DWORD needed = 0;
    int32_t x = 0, y = 0;
    // A variable that cannot be read counts as 0, and if both are 0 no origin is sent.
    if (!GetStandardVariable(device, kCursorOriginX, &x, sizeof x, &needed)) x = 0;
    if (!GetStandardVariable(device, kCursorOriginY, &y, sizeof y, &needed)) y = 0;
    originX = x, originY = y;
  }
  bool HasOrigin() const { return originX != 0 || originY != 0; }
  void SendOrigin() const {
    // Moves the cursor and anchors the picture frame there, which sets the origin for the vector
    // commands that follow. The division drops a half: 75 is sent as 37.
    if (HasOrigin()) Send(device, Format("\x1b*p%dX\x1b*p%dY\x1b*c0T", originX / 2, originY / 2));
  }

  // Steps 9 and 10: colour and resolutions.
  void ColourAndResolution() {
    const uint32_t c = dm->wmColor;
    // A known colour is used unless the page is monochrome (dmColor 1) under colour mode 2;
    // everything else prints black.
    const uint8_t* rgb = c < 7 && !(pub->dmColor == 1 && dm->colorMode == 2) ? kWatermarkColors[c]
                                                                             : kWatermarkColors[0];
    red = rgb[0], green = rgb[1], blue = rgb[2];
    // Values of 0 or less are not real resolutions: the horizontal one falls back to 600 and the
    // vertical one to the horizontal.
    xres = pub->dmPrintQuality > 0 ? pub->dmPrintQuality : 600;
    yres = pub->dmYResolution > 0 ? pub->dmYResolution : xres;
    const int a = PclUnitResolution(dm->maxResolution);
    // Choice 2 gives 300 units to the inch, so at 600 dpi px is 0.5 and pixel 2400 is sent as
    // 1200. The cursor moves need these factors, so this step comes before them.
    px = float(a) / float(xres);
    py = float(a) / float(yres);
  }

  // Step 11: pattern 1, the shade in monochrome or in the colour.
  void ShadePattern() const {
    const uint32_t shade = dm->wmShadeLevel;
    std::string out;
    // The byte count in the W command covers all that follows: 8 header bytes, 4 of resolution and
    // 32 of pattern make 44 here, while the colour form has no resolution and sends 40. A change
    // to the header or the pattern size must change the count too.
    if (dm->colorMode == 1) {
      out = "\x1b*c1G\x1b*c44W";
      const uint8_t head[8] = {20, 0, 1, 0, 0, 16, 0, 16};
      out.append(reinterpret_cast<const char*>(head), 8);
      for (int32_t r : {xres, yres}) {
        // Resolutions go high byte first: 600 is sent as 0x02, 0x58.
        out.push_back(char(r >> 8 & 0xFF));
        out.push_back(char(r & 0xFF));
      }
      // Shades above 8 have no pattern.
      if (shade < 9) out.append(reinterpret_cast<const char*>(kMonoShades[shade]), 32);
    } else {
      // Sets palette entry 0 to the watermark's colour and entry 1 to white before the pattern
      // that refers to them.
      out = Format("\x1b*v%da%db%dc%dI", red, green, blue, 0) +
            Format("\x1b*v%da%db%dc%dI", 255, 255, 255, 1) + "\x1b*c1G\x1b*c40W";
      const uint8_t head[8] = {1, 0, 1, 0, 0, 16, 0, 16};
      out.append(reinterpret_cast<const char*>(head), 8);
      if (shade < 9) out.append(reinterpret_cast<const char*>(kColorShades[shade]), 32);
    }
    Send(device, out);
  }

  // Step 12: the centre of the printable area.
  void Centre() {
    const int32_t* a = pdev->pageWatermark.wmArea;
    // wmArea holds left, top, right and bottom. An area from 100 to 4900 has its centre at 100 +
    // 4800/2 = 2500.
    cx = a[0] + (a[2] - a[0]) / 2;
    cy = a[1] + (a[3] - a[1]) / 2;
  }

  // The cursor move of the outline drawer's step 11.
  void MoveToCentre() const {
    if (dm->colorMode == 1 || pdev->vectorOutput == 1 || n == 1)
      Send(device, Format("\x1b*p%dx%dY", int32_t(float(cx) * px), int32_t(float(cy) * py)));
  }

  // The monochrome pattern is put back to solid (step 18).
  void RestoreSolidPattern() const {
    if (dm->colorMode != 1) return;
    // Redefines pattern 1 as 8 by 8 pixels all set and selects it again, so that later monochrome
    // output is not shaded. The 20 bytes are 8 of header, 4 of resolution and 8 of pattern.
    std::string out = "\x1b*c1Q\x1b*c1G\x1b*c20W";
    const uint8_t head[8] = {20, 0, 1, 0, 0, 8, 0, 8};
    out.append(reinterpret_cast<const char*>(head), 8);
    for (int32_t r : {xres, yres}) {
      out.push_back(char(r >> 8 & 0xFF));
      out.push_back(char(r & 0xFF));
    }
    out.append(8, '\xFF');
    out += "\x1b*c1G\x1b*v4T";
    Send(device, out);
  }
};

// The watermark text in the ANSI code page.
std::string AnsiText(const Preparation& p) {
  const std::u16string text = OemFieldText(p.dm->wmText);
  // Without a job environment there is no conversion, and the label is empty.
  return p.pdev->environment ? p.pdev->environment->ToAnsi(text) : std::string();
}

// Lays the bitmap characters along the angle from the text's start.
int PlaceBitmapWatermarkText(Preparation& p, const WatermarkFontRecord& record, int32_t cx,
                             int32_t cy, int32_t dX, int32_t dY, uint32_t slot) {
  if (!p.pub) return 0;
  // Right-to-left interfaces lay the text out reversed; the job's own
  // device mode keeps it as the user typed it.
  std::u16string text = OemFieldText(p.dm->wmText);
  // Primary languages 1 and 13 are Arabic and Hebrew.
  const WORD ui = PRIMARYLANGID(GetUserDefaultUILanguage());
  if (ui == 1 || ui == 13) std::reverse(text.begin(), text.end());
  const double phi = double(BitmapWatermarkAngle(*p.pdev, *p.dm, *p.pub, p.n)) * kPi / 180.0;
  SIZE extent{};
  // GDI measures the text as if it ran horizontally, whatever the font's escapement, so the angle
  // is applied by hand below.
  if (!GetTextExtentPoint32W(p.dc, text.c_str(), int(text.size()), &extent)) return 0;
  const int32_t ex = extent.cx / 2, ey = extent.cy / 2;
  const double t = std::hypot(double(ex), double(ey));
  const double beta = ex == 0 ? 0.0 : std::atan(double(ey) / double(ex));
  // Steps back from the centre by half the text's diagonal. At angle 0 with a text of 600 by 80
  // pixels, t is about 302.7 and half of beta about 0.066, so the text starts 301 pixels left of
  // the centre and 20 below it. y grows downwards, hence the plus.
  int32_t x = cx - int32_t(t * std::cos(phi + beta / 2));
  int32_t y = cy + int32_t(t * std::sin(phi + beta / 2));
  const float d = std::min(p.k, 1.0f);
  const int32_t* a = p.pdev->pageWatermark.wmArea;
  // A reference, so that secondFontSent is remembered in the device state for later pages.
  WatermarkFontSlot& cache = p.pdev->fontCache[slot];
  const bool cached = p.pdev->fontCached != 0;
  bool secondFresh = false;
  uint32_t j = 0;
  // A MAT2 entry holds the fraction first and the whole part second, so {0, 1} is 1.0.
  const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
  for (size_t i = 0; i < text.size(); ++i) {
    // Codes follow the position in the text, not the letter: "AA" uses codes 33 and 34, each with
    // its own glyph. Position 222 gets code 255, and position 223 starts again at 33 in the second
    // font.
    const bool second = i >= kFirstFontChars;
    // The second font's header goes once with its slot, and only with its
    // glyphs: sent again it would empty the font.
    if (second && j == 0 && !cache.secondFontSent) {
      if (!DownloadBitmapFontHeader(p.device, p.dc, record, slot + kSecondBitmapFontOffset))
        return 0;
      cache.secondFontSent = 1;
      secondFresh = true;
    }
    if (i > 0) {
      // Advances by the width of the previous character, along the angle. This happens before the
      // range check, so a skipped character still takes up its room.
      INT w = 0;
      if (!GetCharWidth32W(p.dc, text[i - 1], text[i - 1], &w)) return 0;
      x += int32_t(double(w) * std::cos(phi));
      y -= int32_t(double(w) * std::sin(phi));
    }
    // Characters that start outside the printable area are neither downloaded nor printed. dX and
    // dY move the right and bottom limits by the origin's shift, and d shrinks the area but never
    // enlarges it.
    if (!(float(a[0]) * d <= float(x) && float(x) <= float(a[2]) * d + float(dX) &&
          float(a[1]) * d <= float(y) && float(y) <= float(a[3]) * d + float(dY)))
      continue;
    const uint32_t id = record.fontId + slot + (second ? kSecondBitmapFontOffset : 0);
    const int code = int(second ? j : i) + 33;
    // Selects the font, sets the character code and moves the cursor. The code must be set before
    // the download below, which stores its glyph under it.
    Send(p.device, Format("\x1b(%uX\x1b*c%dE\x1b*p%dX\x1b*p%dY", id, code, int32_t(float(x) * p.px),
                          int32_t(float(y) * p.py)));
    // Glyphs are sent when their font is new in the printer: the first font if the slot was not
    // cached, the second if its header went out during this call.
    if (second ? secondFresh : !cached) {
      GLYPHMETRICS m{};
      // The first call asks for the size alone. A blank such as a space needs 0 bytes and has no
      // bitmap to download.
      const DWORD size = GetGlyphOutlineW(p.dc, text[i], GGO_BITMAP, &m, 0, nullptr, &identity);
      if (size != GDI_ERROR && size > 0) {
        std::vector<uint8_t> bits;
        try {
          bits.resize(size);
        } catch (const std::bad_alloc&) {
          return 0;
        }
        if (GetGlyphOutlineW(p.dc, text[i], GGO_BITMAP, &m, size, bits.data(), &identity) !=
            GDI_ERROR)
          DownloadBitmapCharacter(p.device, m.gmBlackBoxX, m.gmBlackBoxY, m.gmptGlyphOrigin.x,
                                  m.gmptGlyphOrigin.y, bits.data());
      }
    }
    const char byte = char(code);
    WriteSpool(p.device, &byte, 1);
    if (second) ++j;
  }
  return 1;
}

}  // namespace

int PclUnitResolution(uint32_t choice) {
  // Choices other than 1, 2 and 4 mean 600.
  switch (choice) {
    case 1:
      return 150;
    case 2:
      return 300;
    case 4:
      return 1200;
    default:
      return 600;
  }
}

int WatermarkPagesPerSheet(const OemPdev& pdev, const OemPrivateDevmode& dm, const DEVMODEW& pub) {
  // A booklet on a simplex setting, with neither kind of manual duplex, counts as one page a
  // sheet; otherwise the n-up choice decides.
  if (dm.booklet && pub.dmDuplex == 1 && dm.manualDuplex == 0 && pdev.forcedManualDuplex == 0)
    return 1;
  return PagesPerSheet(dm.nupChoice);
}

bool BookletPageFlipped(const OemPdev& pdev, const OemPrivateDevmode& dm, const DEVMODEW& pub) {
  if (!dm.booklet || pub.dmDuplex != 2) return false;
  // The page count is rounded up to whole sheets of 4: 10 pages give r = 12 and h = 6.
  const int64_t r = (int64_t{pdev.pageWatermark.wmWord10} + 3) / 4 * 4, h = r / 2;
  const int64_t s = pdev.pageWatermark.wmPage;
  const int64_t rest = r - s - 1;
  // With r = 12 and page order 1, page 3 is turned as an odd page of the first half, and page 8
  // because 12 - 8 - 1 = 3 is odd. The other order turns exactly the remaining pages.
  if (dm.pageOrder == 1) return (s <= h && s % 2 != 0) || (s > h && rest % 2 != 0);
  return (s <= h && s % 2 == 0) || (s > h && rest % 2 == 0);
}

float BitmapWatermarkAngle(const OemPdev& pdev, const OemPrivateDevmode& dm, const DEVMODEW& pub,
                           int n) {
  const PageWatermarkWords& w = pdev.pageWatermark;
  // In degrees: the user's angle, or for direction 0 the page's diagonal. A page 3000 wide and
  // 4000 high gives about 53.13.
  float theta =
      dm.wmDirection != 0
          ? float(int32_t(dm.wmAngle))
          : float(std::atan2(double(w.wmPageHeight), double(w.wmPageWidth))) * 57.2957763671875f;
  if (HalfPair(n) && w.wmWord14 != 0) theta += 90;
  // Three orientations are compared: the watermark's, the public device mode's and the private
  // one's. Here o, p and d stand for them in that order.
  const int o = w.wmOrientation, p = pub.dmOrientation, d = dm.orientation;
  float a;
  // With a theta of 53.13, o = 1 and p = 2, two pages a sheet give 126.87 and four give -53.13.
  if (dm.wmDirection == 0) {
    if (o == p || n == 1)
      a = theta;
    else if (o == 1 && HalfPair(n))
      a = 180 - theta;
    else if (o == 1)
      a = -theta;
    else if (HalfPair(n))
      a = 360 - theta;
    else
      a = -theta - 180;
  } else if (o == d && o == p) {
    a = theta;
  } else if (o == d && d != 1 && p == 1 && HalfPair(n)) {
    a = theta - 90;
  } else if (o == d) {
    // A quarter turn back written as a positive turn: 45 becomes 315.
    a = theta + 270;
  } else if (d == 1 && (n == 1 || p != 1)) {
    a = theta;
  } else if (d == 1) {
    a = theta + 90;
  } else if (n == 1 || p == 1) {
    a = theta;
  } else {
    a = theta - 90;
  }
  if (dm.rotatedOrientation) a += 180;
  if (BookletPageFlipped(pdev, dm, pub)) a += 180;
  // The result is not brought into a single turn and may be negative or above 360. The caller uses
  // this raw value as its cache key and reduces it afterwards.
  return a;
}

void OutlineLabelDirection(const OemPdev& pdev, const OemPrivateDevmode& dm, const DEVMODEW& pub,
                           int n, double* run, double* rise) {
  const PageWatermarkWords& w = pdev.pageWatermark;
  // Follows the same cases as BitmapWatermarkAngle, but in radians and with the device's last
  // orientation in place of the public device mode's. A change to one set of rules needs a look at
  // the other.
  double theta = dm.wmDirection != 0 ? double(int32_t(dm.wmAngle)) * kPi / 180.0
                                     : std::atan2(double(w.wmPageHeight), double(w.wmPageWidth));
  if (HalfPair(n) && w.wmWord14 != 0) theta += kPi / 2;
  const int o = w.wmOrientation, l = pdev.lastOrientation, d = dm.orientation;
  double phi = 0;
  bool direct = false;
  if (dm.wmDirection == 0) {
    if (o == l)
      phi = theta;
    else if (n == 1)
      direct = true;
    else if (o == 1 && HalfPair(n))
      phi = kPi - theta;
    else if (o == 1)
      phi = -theta;
    else if (HalfPair(n))
      phi = 2 * kPi - theta;
    else
      phi = -theta - kPi;
  } else if (o == d && o == l) {
    phi = theta;
  } else if (o == d && d != 1 && l == 1 && HalfPair(n)) {
    phi = theta - kPi / 2;
  } else if (o == d) {
    phi = theta + 3 * kPi / 2;
  } else if (d == 1 && (n == 1 || l != 1)) {
    phi = theta;
  } else if (d == 1) {
    phi = theta + kPi / 2;
  } else if (n == 1 || l == 1) {
    phi = theta;
  } else {
    phi = theta - kPi / 2;
  }
  // The direct case swaps sine and cosine, which mirrors the angle about 45 degrees: 53.13 gives
  // run 0.8 and rise 0.6, the direction of 36.87.
  double x = direct ? std::sin(theta) : std::cos(phi);
  double y = direct ? std::cos(theta) : std::sin(phi);
  // Half a turn for each of rotate-by-180 and the booklet's turned side,
  // the row that gives run and rise directly included.
  int turns = (dm.rotatedOrientation ? 1 : 0) + (BookletPageFlipped(pdev, dm, pub) ? 1 : 0);
  // Negating both parts is half a turn. Two half turns cancel out, so only a count of 1 changes
  // anything.
  if (turns == 1) x = -x, y = -y;
  *run = x;
  *rise = y;
}

int WatermarkDue(PDEVOBJ device) {
  const OemPdev* pdev = device ? DeviceState(device) : nullptr;
  const auto* dm = device ? static_cast<const OemPrivateDevmode*>(device->pOEMDM) : nullptr;
  if (!pdev || !dm) return 0;
  const PageWatermarkWords& w = pdev->pageWatermark;
  // Besides being selected, a watermark needs a set orientation, job data type 1 and a page number
  // no higher than a nonzero wmWord10.
  return dm->wmSelected == 1 && w.wmOrientation != 0 && pdev->jobDataType == 1 && w.wmWord10 != 0 &&
                 w.wmWord10 >= w.wmPage
             ? 1
             : 0;
}

int WatermarkNeedsBitmapFont(PDEVOBJ device) {
  const auto* dm = device ? static_cast<const OemPrivateDevmode*>(device->pOEMDM) : nullptr;
  if (!dm) return 0;
  // One character outside ASCII is enough to ask for the bitmap font.
  for (char16_t c : OemFieldText(dm->wmText))
    if (c > 127) return 1;
  return 0;
}

void PrintOutlineWatermark(PDEVOBJ device) {
  Preparation p(device);
  if (!p.Ready()) return;
  p.Scale();
  if (!p.OpenFont()) return;
  // Table 0 with no buffer asks for the size of the whole font file; GDI_ERROR means that the font
  // has no such data to give.
  const DWORD size = GetFontData(p.dc, 0, 0, nullptr, 0);
  if (size == GDI_ERROR || size >= kMaxOutlineFontBytes) {
    // The bitmap drawer makes its own Preparation, so the font and screen context of this one are
    // given back first.
    p.Release();
    PrintBitmapWatermark(device);
    return;
  }
  std::vector<uint8_t> file;
  try {
    file.resize(size);
  } catch (const std::bad_alloc&) {
    return;
  }
  if (GetFontData(p.dc, 0, 0, file.data(), size) != size) return;
  // A view into the vector, which must stay alive and unchanged until the downloads are done.
  const FontBytes font{file.data(), file.size()};
  // A header whose segment or count would pass 16 bits cannot be sent
  // whole: the watermark is drawn as bitmaps instead.
  if (!OutlineHeaderFits(font)) {
    p.Release();
    PrintBitmapWatermark(device);
    return;
  }
  WatermarkFontRecord record;
  record.glyphCount = std::min(FontGlyphCount(font), kMaxOutlineGlyphs);
  record.weight = uint16_t(p.font.lfWeight);
  record.faceName =
      p.pdev->environment ? p.pdev->environment->ToAnsi(OemFieldText(p.dm->wmFont)) : std::string();
  const std::string text = AnsiText(p);
  ReturnToPcl(device);
  Send(device, "\x1b%0A");
  p.ReadOrigin();
  p.SendOrigin();
  // The font goes out once and is reused while the flag is set. The flag is also set when the
  // header fails, so later pages do not repeat the attempt.
  if (p.pdev->watermarkFontLoaded == 0) {
    if (DownloadOutlineFontHeader(device, font, record)) {
      BuildCharacterMap(device, font, record);
      DownloadWatermarkGlyphs(device, font, record, text);
    }
    p.pdev->watermarkFontLoaded = 1;
  }
  double run = 0, rise = 0;
  OutlineLabelDirection(*p.pdev, *p.dm, *p.pub, p.n, &run, &rise);
  p.ColourAndResolution();
  // Scales the vector units to device pixels: at 1016 plotter units to the inch, 600 dpi gives
  // 1.693 for each pixel. The negative y factor makes y grow downwards like the page's
  // coordinates, so wmArea can be used as it is.
  Send(device, Format("\x1b%%1BIR0,100,100,0;SC0,%f,0,%f,2;IW;\x1b%%0A", 1016.0 / p.xres,
                      -1016.0 / p.yres));
  p.ShadePattern();
  p.Centre();
  const PageWatermarkWords& w = p.pdev->pageWatermark;
  const int32_t* a = w.wmArea;
  if (p.HasOrigin() && p.n == 1) {
    // Centres between the shifted left and top edges and the unshifted right and bottom ones. With
    // a[0] 100, wmWord5 4800, wmPageWidth 5000 and an origin of 150, x0 is 50; with a[2] 4900, cx
    // is 2475.
    const int32_t x0 = a[0] + w.wmWord5 - w.wmPageWidth + p.originX;
    const int32_t y0 = a[1] + w.wmPageHeight - w.wmWord6 + p.originY;
    p.cx = x0 + (a[2] - x0) / 2;
    p.cy = y0 + (a[3] - y0) / 2;
  }
  if (p.k != 1) {
    // Replaces the centre found so far. At k = 0.5 an area from 100 to 4900 gives 100 + (2450 -
    // 50)/2 = 1300.
    p.cx = a[0] + int32_t(p.k * float(a[2]) - p.k * float(a[0])) / 2;
    p.cy = a[1] + int32_t(p.k * float(a[3]) - p.k * float(a[1])) / 2;
  }
  p.MoveToCentre();
  // %1B takes the PCL cursor over as the pen position, so for an unscaled single page the label
  // stands where MoveToCentre left the cursor. LO5 centres the label on that point, and DI gives
  // its direction as run and rise.
  std::string gl = Format("\x1b%%1BDT;TD 1;LO5;DI%f,%f;", run, rise);
  const uint32_t style = p.dm->wmFontStyle;
  gl += Format("SD1,21,2,1,4,%f,5,%d,6,%d;FI%d;SS;", double(p.size), style == 2 ? 1 : 0,
               style == 1 ? 3 : 0, int(kWatermarkFontId));
  // The same raster operation as the *l168O of the bitmap drawer.
  gl += "MC1,168;SP1;";
  // With several pages a sheet the pen is placed explicitly, and the window keeps the label inside
  // this page's own area.
  if (p.n != 1) gl += Format("PU;PA%d, %d;IW%d, %d, %d,%d;", p.cx, p.cy, a[0], a[1], a[2], a[3]);
  if (p.k != 1)
    gl += Format("PU;PA%d, %d;IW%f, %f, %f,%f;", p.cx, p.cy, double(float(a[0]) * p.k),
                 double(float(a[1]) * p.k), double(float(a[2]) * p.k), double(float(a[3]) * p.k));
  // Fills the characters with pattern 1 from ShadePattern, which must have been sent by now. The
  // byte 3 is the label terminator that DT restored above.
  gl += "FT22,1;CF2;LB" + text + "\x03;";
  if (p.dm->colorMode == 1) gl += "FT1;IW;";
  gl += "\x1b%0A";
  Send(device, gl);
  p.RestoreSolidPattern();
}

void PrintBitmapWatermark(PDEVOBJ device) {
  Preparation p(device);
  if (!p.Ready()) return;
  p.Scale();
  OemPdev& pdev = *p.pdev;
  float angle = BitmapWatermarkAngle(pdev, *p.dm, *p.pub, p.n);
  const int16_t orientation = pdev.pageWatermark.wmOrientation;
  pdev.fontCached = 0;
  for (uint32_t s = 0; s < pdev.fontCache.size(); ++s) {
    // The angle can be compared exactly because the same settings go through the same calculation
    // each time.
    if (pdev.fontCache[s].angle == angle && pdev.fontCache[s].orientation == orientation) {
      pdev.fontCached = 1;
      pdev.fontCacheSlot = s;
      break;
    }
  }
  if (!pdev.fontCached) {
    // A fifth angle finds no free slot: the last slot used is sent again.
    for (uint32_t s = 0; s < pdev.fontCache.size(); ++s) {
      WatermarkFontSlot& slot = pdev.fontCache[s];
      // Angle 0 with orientation 0 marks a free slot. WatermarkDue asks for a nonzero orientation,
      // so a slot filled for a due watermark does not look free even at angle 0.
      if (slot.angle == 0.0f && slot.orientation == 0) {
        slot = WatermarkFontSlot{angle, orientation, 0};
        pdev.fontCacheSlot = s;
        break;
      }
    }
    // The first font is about to be sent anew, so the second must go again as well if the text
    // reaches it.
    pdev.fontCache[pdev.fontCacheSlot].secondFontSent = 0;
  }
  const uint32_t slot = pdev.fontCacheSlot;
  while (angle > 360) angle -= 360;
  // GDI counts in tenths of a degree, and the fraction of a degree is dropped: 53.13 becomes 530.
  // This has to precede OpenFont, which creates the font from these fields.
  p.font.lfEscapement = p.font.lfOrientation = LONG(std::trunc(angle)) * 10;
  if (!p.OpenFont()) return;
  WatermarkFontRecord record;
  record.glyphCount = kBitmapFontGlyphs;
  record.weight = uint16_t(p.font.lfWeight);
  ReturnToPcl(device);
  p.ReadOrigin();
  p.SendOrigin();
  // A cached slot already has its header in the printer. The slot number also goes into the font
  // id, which keeps the fonts of different angles apart.
  if (!pdev.fontCached && !DownloadBitmapFontHeader(device, p.dc, record, slot)) return;
  p.ColourAndResolution();
  p.ShadePattern();
  Send(device, "\x1b*c1G\x1b*v4T\x1b*l168O");
  p.Centre();
  const PageWatermarkWords& w = pdev.pageWatermark;
  const int32_t* a = w.wmArea;
  int32_t dX = 0, dY = 0;
  if (p.HasOrigin()) {
    if (p.n == 1) {
      // The shift of the page's edges against the sheet plus the origin: 4800 - 5000 + 150 = -50.
      // The text placement uses it to move its limits as well.
      dX = w.wmWord5 - w.wmPageWidth + p.originX;
      dY = w.wmPageHeight - w.wmWord6 + p.originY;
      if (p.dm->rotatedOrientation) {
        p.cx += p.originX / 2;
        p.cy += p.originY / 2;
      } else {
        const int32_t x0 = a[0] + dX, y0 = a[1] + dY;
        p.cx = x0 + std::abs(a[2] - x0) / 2;
        p.cy = y0 + std::abs(a[3] - y0) / 2;
      }
    } else {
      // With several pages a sheet both the centre and the limits move by half the shift.
      p.cx += p.originX / 2;
      p.cy += p.originY / 2;
      dX = (w.wmWord5 - w.wmPageWidth + p.originX) / 2;
      dY = (w.wmWord6 - w.wmPageHeight + p.originY) / 2;
    }
  }
  if (p.k != 1) {
    const float d = std::min(p.k, 1.0f);
    // Works the centre out again from the scaled area, replacing the adjustments above. The shift
    // is scaled by at most 1: at k = 1.5 it is added in full, at 0.5 by half.
    p.cx = a[0] + int32_t(p.k * float(a[2]) - p.k * float(a[0])) / 2 + int32_t(float(dX) * d);
    p.cy = a[1] + int32_t(p.k * float(a[3]) - p.k * float(a[1])) / 2 + int32_t(float(dY) * d);
  }
  p.MoveToCentre();
  p.SendOrigin();
  if (!PlaceBitmapWatermarkText(p, record, p.cx, p.cy, dX, dY, slot)) return;
  pdev.watermarkFontLoaded = 1;
  p.RestoreSolidPattern();
}
