// The page preview's painting.
#include "driverui/pages/previewpaint.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "driverui/pages/previewmodel.h"
#include "driverui/pages/uiutil.h"
#include "driverui/pages/watermarks.h"
#include "platform/win32/base/wingdi.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/gdi/printerdc.h"
#include "platform/win32/gdi/screendraw.h"

namespace {

// Asks the font mapper for a TrueType face when several fonts share a name; the turned watermark
// text needs a scalable one.
constexpr BYTE kTrueTypePrecision = 4;
// On these booklet sheets the two pages fill the halves of the sheet with no margin or gap.
constexpr int16_t kLargeBookletSheets[] = {21, 22};
constexpr COLORREF kBlack = RGB(0, 0, 0), kWhite = RGB(255, 255, 255);
constexpr COLORREF kGrey = RGB(128, 128, 128), kSilver = RGB(192, 192, 192);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr uint16_t kLeftBoundPortrait = 11260, kLeftBoundLandscape = 11261;
constexpr uint16_t kRightBoundPortrait = 11262, kRightBoundLandscape = 11263;
// Handed to DrawBitmapAt with the right-bound icons; the left-bound ones pass 0.
constexpr uint16_t kRightBoundMask = 11264;

bool IsLargeBookletSheet(int16_t id) {
  return std::find(std::begin(kLargeBookletSheets), std::end(kLargeBookletSheets), id) !=
         std::end(kLargeBookletSheets);
}

bool IsPortrait(int16_t degrees) { return degrees == 0 || degrees == 180; }

int32_t Width(const RECT& r) { return r.right - r.left; }
int32_t Height(const RECT& r) { return r.bottom - r.top; }

// Whole device pixels (the nearest multiple of the unit).
int32_t Whole(int32_t value, int32_t unit) { return (value + unit / 2) / unit * unit; }

// Grid rows and columns and the aspect the cells keep, by pages per sheet.
void Grid(int16_t pages, bool portrait, int32_t w, int32_t h, int32_t* rows, int32_t* columns,
          int64_t* aspect) {
  // Both ratios are whole percents, and the chosen one is a cell's height over its width. Layouts
  // of 2 and 6 lie on a turned page, so they take the inverse ratio: a turned Letter page of 6600
  // by 5100 gives 129, the same as 5100 by 6600 gives for 4 pages. A zero side yields 0, on which
  // the caller stops.
  const int64_t wide = h > 0 ? int64_t{w} * 100 / h : 0, tall = w > 0 ? int64_t{h} * 100 / w : 0;
  switch (pages) {
    case 2:
      *rows = portrait ? 1 : 2, *columns = portrait ? 2 : 1, *aspect = wide;
      break;
    case 4:
      *rows = *columns = 2, *aspect = tall;
      break;
    case 6:
      *rows = portrait ? 2 : 3, *columns = portrait ? 3 : 2, *aspect = wide;
      break;
    case 9:
      *rows = *columns = 3, *aspect = tall;
      break;
    case 16:
      *rows = *columns = 4, *aspect = tall;
      break;
    default:
      *rows = *columns = 1, *aspect = wide;
      break;
  }
}

// The (row, column) of each visit, both from 1, in the page order.
std::vector<std::pair<int32_t, int32_t>> VisitingOrder(int32_t rows, int32_t columns,
                                                       int16_t order) {
  // Orders 1 and 3 run down the columns, the others along the rows; 2 and 3 begin at the right.
  // With 2 rows and 3 columns, order 3 visits (1,3), (2,3), (1,2) and so on. An order outside 1 to
  // 3 runs like 0.
  std::vector<std::pair<int32_t, int32_t>> visits;
  if (order == 1 || order == 3) {
    for (int32_t i = 0; i < columns; ++i)
      for (int32_t r = 1; r <= rows; ++r) visits.push_back({r, order == 1 ? i + 1 : columns - i});
  } else {
    for (int32_t r = 1; r <= rows; ++r)
      for (int32_t i = 0; i < columns; ++i) visits.push_back({r, order == 2 ? columns - i : i + 1});
  }
  return visits;
}

// A size larger than the rectangle is allowed and hangs over about equally on both sides.
RECT Centred(const RECT& in, int32_t w, int32_t h) {
  const LONG left = in.left + (Width(in) - w) / 2, top = in.top + (Height(in) - h) / 2;
  return {left, top, left + w, top + h};
}

}  // namespace

// Works in printer dots and draws nothing, so the geometry depends on the arguments alone. The
// result may be partial: extent 0 means no room at all, while a page and sheet without cells mean
// that a side is zero or the proportions are too extreme.
GPreviewLayout LayOutPreview(const GPreviewInputs& in, int32_t reference, int32_t width,
                             int32_t height) {
  GPreviewLayout out;
  const int64_t d = std::min(width, height);
  // Protects the division by d - 15 below and leaves extent at 0, the sign for PaintPreview to
  // stop after the background.
  if (d <= 15) return out;
  const int64_t most =
      std::max({int64_t{in.paperWidth}, int64_t{in.paperHeight}, int64_t{reference}, int64_t{0}});
  // The unit is the number of dots in one device pixel, rounded up so that more than 15 pixels
  // stay free along the longest side. In a 200-pixel square, 6600 dots give 6600 / 185 + 1 = 36
  // and an extent of 7200. Because the reference takes part in the maximum, a smaller paper is
  // drawn smaller instead of filling the item.
  const int64_t unit = most / (d - 15) + 1;
  // Kept inside 32 bits: a larger sheet only loses detail.
  out.unit = static_cast<int32_t>(std::min<int64_t>(unit, INT32_MAX / 32768));
  out.extent = static_cast<int32_t>(d * out.unit);
  const int32_t e = out.extent;

  // Sides are sorted here and put back by orientation below, so it does not matter which way round
  // the medium was reported.
  const int32_t pmin = std::max(0, std::min(in.paperWidth, in.paperHeight));
  const int32_t pmax = std::max(0, std::max(in.paperWidth, in.paperHeight));
  int32_t smin = pmin, smax = pmax;
  out.scale = in.scale;
  bool zeroSide = pmin <= 0;
  if (in.fit) {
    const int32_t tw = in.targetWidth, th = in.targetHeight;
    zeroSide = zeroSide || tw <= 0 || th <= 0;
    // Percentages are cut to whole numbers. Letter onto a target of 4960 by 7016 gives 97 across
    // and 106 down, and the smaller, 97, becomes the scale. A target less than one percent larger
    // in both directions still counts as the same size.
    const int64_t hs = in.paperWidth > 0 ? int64_t{tw} * 100 / in.paperWidth : 0;
    const int64_t vs = in.paperHeight > 0 ? int64_t{th} * 100 / in.paperHeight : 0;
    out.sameSize = hs == 100 && vs == 100;
    // With fit on, the user's own scale is ignored: the page is either scaled to the target or
    // kept at 100.
    out.scale = in.scaleToFit
                    ? static_cast<int32_t>(std::clamp<int64_t>(std::min(hs, vs), 0, INT16_MAX))
                    : 100;
    // From here the sheet is the target paper, while the page stays the original one.
    smin = std::max(0, std::min(tw, th)), smax = std::max(0, std::max(tw, th));
  }
  const bool portrait = IsPortrait(in.orientation);
  // These are the left and top gaps that centre page and sheet in the square. For portrait Letter
  // in an extent of 7200 they are 1050 and 300.
  const int32_t a = (e - (portrait ? pmin : pmax)) / 2, b = (e - (portrait ? pmax : pmin)) / 2;
  const int32_t c = (e - (portrait ? smin : smax)) / 2, dd = (e - (portrait ? smax : smin)) / 2;
  const int16_t n = in.pagesPerSheet;
  // Two and six pages go on a sheet turned against the orientation, so the horizontal and vertical
  // gaps change places: the same Letter becomes {300, 1050, 6900, 6150}.
  if (n == 2 || n == 6) {
    out.page = {b, a, e - b, e - a};
    out.sheet = {dd, c, e - dd, e - c};
  } else {
    out.page = {a, b, e - a, e - b};
    out.sheet = {c, dd, e - c, e - dd};
  }
  // Page and sheet are already set, so an outline can still be drawn; the ratios below need
  // nonzero sides.
  if (zeroSide) return out;

  const int32_t w = Width(out.page), h = Height(out.page);
  const bool largeBooklet = in.bookletSheet != 0 && IsLargeBookletSheet(in.bookletSheet);
  const int32_t m = largeBooklet ? 0 : (w + h) / 28;
  out.margin = m;
  int32_t rows = 1, columns = 1;
  int64_t aspect = 100;
  Grid(n, portrait, w, h, &rows, &columns, &aspect);
  // A page over a hundred times longer than wide can round to 0 percent, and the cell width is
  // divided by this.
  if (aspect <= 0) return out;
  int64_t cw = 0, ch = 0, gx = 0, gy = 0;
  if (largeBooklet) {
    cw = portrait ? w / 2 : w, ch = portrait ? h : h / 2;
  } else if (rows == 1 && columns == 1) {
    cw = w, ch = h;
    if (out.scale != 100) cw = cw * out.scale / 100, ch = ch * out.scale / 100;
  } else {
    // The height is settled first, the width follows from the aspect, and what is left over is
    // spread as gaps. Four Letter pages with margin 417 get cells of 2072 by 2674 with gaps of 318
    // across and 417 down.
    ch = (h - int64_t{rows + 1} * m) / rows;
    cw = ch * 100 / aspect;
    gy = (h - rows * ch) / (rows + 1);
    gx = (w - columns * cw) / (columns + 1);
    // Too little room across, so the width leads instead. Two portrait Letter pages first come out
    // 3306 wide with a gap of -4; the second pass makes them 2674 by 3449 with gaps of 417 and
    // 825.
    if (gx < m / 2) {
      cw = (w - int64_t{columns + 1} * m) / columns;
      ch = cw * aspect / 100;
      gy = (h - rows * ch) / (rows + 1);
      gx = (w - columns * cw) / (columns + 1);
    }
  }
  // On a tiny page the margins can exceed the space, which would give negative sides.
  cw = std::max<int64_t>(cw, 0), ch = std::max<int64_t>(ch, 0);
  out.cellMargin = static_cast<int32_t>(cw / 28 + ch / 28);
  // Text lines lie a 24th of the longer cell side apart, but at least two pixels, so that
  // neighbours do not merge. Rounding to whole pixels keeps the spacing even: 6600 / 24 = 275
  // becomes 288 with a unit of 36.
  out.pitch =
      Whole(static_cast<int32_t>(std::max(std::max(cw, ch) / 24, int64_t{2} * out.unit)), out.unit);
  // Differences under one percent are dropped here, so the cell covers the target sheet exactly.
  // Margins and pitch keep the values from the unadjusted cell.
  if (in.fit && out.sameSize) cw = Width(out.sheet), ch = Height(out.sheet);
  // Rounded after the gaps are computed, so that the cells of one layout come out equally large in
  // pixels.
  cw = Whole(static_cast<int32_t>(cw), out.unit), ch = Whole(static_cast<int32_t>(ch), out.unit);
  out.rows = rows, out.columns = columns;
  // A booklet overrides the page order: binding 2 starts with the right-hand page, other bindings
  // with the left. Outside a booklet an order beyond 0 to 3 counts as 0.
  const int16_t order = in.bookletSheet != 0                     ? (in.bookletBinding == 2 ? 2 : 0)
                        : in.pageOrder >= 0 && in.pageOrder <= 3 ? in.pageOrder
                                                                 : 0;
  const bool centred = in.fit && (out.scale != 100 || out.sameSize);
  for (auto [r, k] : VisitingOrder(rows, columns, order)) {
    if (centred) {
      out.cells.push_back(Centred(out.sheet, static_cast<int32_t>(cw), static_cast<int32_t>(ch)));
      continue;
    }
    // Rows and columns count from 1, so a gap also precedes the first cell. With four Letter pages
    // and a unit of 36 the columns start at 1050 + 318 = 1368 and 1050 + 636 + 2088 = 3774.
    const auto left = static_cast<LONG>(out.page.left + k * gx + (k - 1) * cw);
    const auto top = static_cast<LONG>(out.page.top + r * gy + (r - 1) * ch);
    out.cells.push_back({left, top, static_cast<LONG>(left + cw), static_cast<LONG>(top + ch)});
  }
  return out;
}

// The order matters: inversion comes first, then economy halves the distance to white. White with
// both becomes 0 and then 128; the other way round it would end as black. Black with economy alone
// also gives 128.
COLORREF TreatPreviewColour(COLORREF colour, bool negative, bool economy) {
  auto treat = [&](int c) {
    if (negative) c = 255 - c;
    if (economy) c = 255 - (255 - c) / 2;
    return static_cast<BYTE>(c);
  };
  return RGB(treat(GetRValue(colour)), treat(GetGValue(colour)), treat(GetBValue(colour)));
}

COLORREF PreviewWatermarkColour(int16_t shade, int16_t red, int16_t green, int16_t blue,
                                bool grey) {
  static constexpr int16_t kListed[] = {255, 224, 192, 160, 128, 96, 64, 32, 0};
  // A shade outside the list is drawn as 224.
  const int v =
      std::find(std::begin(kListed), std::end(kListed), shade) != std::end(kListed) ? shade : 224;
  // Shade 255 would make the tint plain white and invisible, so the tints use 232 in its place;
  // the neutral level at the end keeps 255.
  const auto c = static_cast<BYTE>(v == 255 ? 232 : v), full = BYTE{255};
  // Equal components match none of the six cases below, so grey printing ends at the neutral
  // level.
  if (grey) red = green = blue = 255;
  const bool r = red == 255, g = green == 255, b = blue == 255;
  const bool r0 = red == 0, g0 = green == 0, b0 = blue == 0;
  // A component at 255 stays full and one at 0 takes the shade: red with shade 192 becomes (255,
  // 192, 192). Black, white and any mixture with a value between, such as (200, 0, 0), fall
  // through to the neutral level.
  if (r && g0 && b0) return RGB(full, c, c);
  if (r0 && g && b0) return RGB(c, full, c);
  if (r && g && b0) return RGB(full, full, c);
  if (r0 && g0 && b) return RGB(c, c, full);
  if (r && g0 && b) return RGB(full, c, full);
  if (r0 && g && b) return RGB(c, full, full);
  const auto level = static_cast<BYTE>(v);
  return RGB(level, level, level);
}

namespace {

// One paint: the layout, the context and its mapping, and the drawing
// helpers in logical units (shapes) or device pixels (texts, pixels, the
// clip), which the mapping's own units would size wrongly.
class Painter {
 public:
  // The inputs are copied but the layout is held by reference, so it must outlive the painter.
  Painter(GPreviewFeature* feature, const GPreviewInputs& in, const GPreviewLayout& layout, HDC dc,
          int32_t width, int32_t height)
      : fFeature(feature), fIn(in), fL(layout), fDc(dc), fWidth(width), fHeight(height) {}

  // In this mode the window extent has to be set before the viewport extent. GDI then shrinks the
  // viewport to keep both axes equal, so the extent spans the shorter side of the item and one
  // unit of the layout is one pixel. The square starts at the top left corner.
  void Map() {
    SetMapMode(fDc, MM_ISOTROPIC);
    SetWindowExtEx(fDc, fL.extent, fL.extent, nullptr);
    SetViewportExtEx(fDc, fWidth, fHeight, nullptr);
  }
  void Unmap() { SetMapMode(fDc, MM_TEXT); }
  // A plain division is enough because the mapping leaves both origins at 0.
  LONG Px(LONG logical) const { return logical / fL.unit; }
  RECT Px(const RECT& r) const { return {Px(r.left), Px(r.top), Px(r.right), Px(r.bottom)}; }

  COLORREF Treated(COLORREF c) const { return TreatPreviewColour(c, fIn.negative, fIn.economy); }

  void Fill(const RECT& r, COLORREF colour) {
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(fDc, &r, brush);
    DeleteObject(brush);
  }
  void Line(LONG x0, LONG y0, LONG x1, LONG y1, COLORREF colour, int style = PS_SOLID) {
    // One logical unit is at most a pixel, which GDI draws as one pixel; dotted styles require so
    // thin a pen.
    HPEN pen = CreatePen(style, 1, colour);
    HGDIOBJ old = SelectObject(fDc, pen);
    MoveToEx(fDc, x0, y0, nullptr);
    LineTo(fDc, x1, y1);
    SelectObject(fDc, old);
    DeleteObject(pen);
  }
  // The rectangle's edge pixels, those a fill of it would colour last.
  void Outline(const RECT& r, COLORREF colour, int style = PS_SOLID) {
    const LONG u = fL.unit, right = r.right - u, bottom = r.bottom - u;
    HPEN pen = CreatePen(style, 1, colour);
    HGDIOBJ old = SelectObject(fDc, pen);
    MoveToEx(fDc, r.left, r.top, nullptr);
    LineTo(fDc, right, r.top);
    LineTo(fDc, right, bottom);
    LineTo(fDc, r.left, bottom);
    LineTo(fDc, r.left, r.top);
    SelectObject(fDc, old);
    DeleteObject(pen);
  }
  // Needs the mapping on and leaves it on. The clip can only shrink, so callers save the context
  // first and restore it to get rid of the clip.
  void Clip(const RECT& r) {
    const RECT d = Px(r);
    Unmap();
    IntersectClipRect(fDc, d.left, d.top, d.right, d.bottom);
    Map();
  }

  // The pages, mirrored when asked; the sheet's pixels into `hits`.
  void Paint(GPreviewHitAreas* hits);
  // What lies over the pages (never mirrored), on the item's context.
  void Marks(HDC dc, GPreviewHitAreas* hits, bool focus);

 private:
  void Pages();
  void PageCell(const RECT& c, size_t index);
  void EnvelopeCell(const RECT& c, size_t index);
  void FitOutlines(const RECT& c);
  void TextLines(const RECT& c, bool firstOfBooklet);
  void Picture(const RECT& c);
  void BarChart(const RECT& c);
  bool CarriesWatermark(size_t index) const;
  void Watermark(const RECT& c);
  void CellNumber(const RECT& c, size_t index);
  // The font of that description in device pixels (its height given in
  // logical units), made once a paint: every cell asks for the same ones.
  HFONT Font(LOGFONTW font);
  // Text at a logical point, its height in logical units, in device pixels.
  SIZE TextExtent(const std::u16string& text, LOGFONTW font);
  void Text(POINT logical, const std::u16string& text, LOGFONTW font, COLORREF colour);
  POINT StartPoint(const RECT& c, SIZE extent, int32_t degrees) const;
  void BindingMarks();
  void Rings(bool alongTop, bool right);
  void StapleOrBinder();
  void Label(GPreviewHitAreas* hits);

  // On a reduced page the contents move in by this much, so that they start at the full page's
  // margin rather than the smaller one of the cell.
  int32_t Shift() const { return fL.scale < 100 ? fL.margin - fL.cellMargin : 0; }
  bool Booklet() const { return fIn.bookletSheet != 0; }
  // A booklet goes by its binding; otherwise the page orders that begin at the right stand for
  // binding on the right.
  bool BoundRight() const {
    return Booklet() ? fIn.bookletBinding == 2 : fIn.pageOrder == 2 || fIn.pageOrder == 3;
  }

  GPreviewFeature* fFeature;
  GPreviewInputs fIn;
  const GPreviewLayout& fL;
  HDC fDc;
  int32_t fWidth, fHeight;
  // Set by Paint and read by Marks, which therefore has to come second.
  RECT fSheetPx{0, 0, 0, 0};
  std::vector<std::pair<LOGFONTW, HFONT>> fFonts;
};

// The mapping must be on at entry, and it is on again at the end.
void Painter::Paint(GPreviewHitAreas* hits) {
  Pages();
  fSheetPx = Px(fL.sheet);
  hits->sheet = fSheetPx;
  if (fIn.mirror) {
    // Left to right within the sheet, one device pixel at a time.
    Unmap();
    // Pixels are swapped in pairs from the edges inward, so an odd middle column stays put. The
    // mapping is off because GetPixel and SetPixel take logical coordinates, and one step in them
    // would be less than a pixel.
    const RECT s = fSheetPx;
    for (LONG y = s.top; y < s.bottom; ++y)
      for (LONG x = s.left, z = s.right - 1; x < z; ++x, --z) {
        const COLORREF left = GetPixel(fDc, x, y), right = GetPixel(fDc, z, y);
        SetPixel(fDc, x, y, right);
        SetPixel(fDc, z, y, left);
      }
    Map();
  }
}

void Painter::Pages() {
  Fill(fL.sheet, kWhite);
  Outline(fL.sheet, kBlack);
  // The index is the place in the visiting order, not the position on the sheet; page numbers, the
  // booklet's contents and the watermark go by it.
  for (size_t i = 0; i < fL.cells.size(); ++i) {
    if (fIn.envelope)
      EnvelopeCell(fL.cells[i], i);
    else
      PageCell(fL.cells[i], i);
  }
}

// The sheet's edge is drawn again last, since the cell's outlines may cross it.
void Painter::FitOutlines(const RECT& c) {
  Outline(c, kSilver);
  Outline(c, kGrey, PS_DOT);
  Outline(fL.sheet, kBlack);
}

void Painter::PageCell(const RECT& c, size_t index) {
  const int16_t n = fIn.pagesPerSheet;
  const bool many = fL.cells.size() > 1;
  const LONG u = fL.unit;
  if (fIn.fit && !fL.sameSize) FitOutlines(c);
  RECT clip = fL.page;
  // Several cells, or a fitted page, are cut at the sheet; a single page is cut at the page
  // itself, which also trims one enlarged beyond 100 percent.
  if (many || fIn.fit)
    clip = {std::max(c.left, fL.sheet.left), std::max(c.top, fL.sheet.top),
            std::min(c.right, fL.sheet.right), std::min(c.bottom, fL.sheet.bottom)};
  const int level = SaveDC(fDc);
  // Drawn in by one pixel on all sides, so the contents leave the sheet's black edge intact.
  Clip({clip.left + u, clip.top + u, clip.right - u, clip.bottom - u});
  const bool framed = fIn.borders && n > 1 && !Booklet();
  if (framed) Outline(c, Treated(kBlack));
  Fill(c, Treated(kWhite));
  // In a booklet the second visited cell is the front page and carries the picture and chart; the
  // first one gets two paragraphs of text alone.
  const size_t feature = Booklet() ? 1 : 0;
  TextLines(c, Booklet() && index == 0);
  if (index == feature) {
    Picture(c);
    BarChart(c);
  }
  if (CarriesWatermark(index)) Watermark(c);
  if (many && !Booklet()) CellNumber(c, index);
  RestoreDC(fDc, level);
  // Comes after the restore because the frame can lie on edge pixels that the clip shuts out.
  if (framed) Outline(c, Treated(kBlack));
}

// An envelope shows two blocks of short lines instead of text: three at the top left and four from
// two fifths across and down. Lines that would fall below the cell's lower margin are left out.
void Painter::EnvelopeCell(const RECT& c, size_t index) {
  const bool many = fL.cells.size() > 1;
  const LONG u = fL.unit;
  if (many) {
    Fill(c, kWhite);
    if (fIn.borders) Outline(c, Treated(kBlack));
  }
  if (fIn.fit && !fL.sameSize) FitOutlines(c);
  const RECT area = many || fIn.fit ? fL.sheet : fL.page;
  const int level = SaveDC(fDc);
  Clip({area.left + u, area.top + u, area.right - 2 * u, area.bottom - 2 * u});
  const COLORREF grey = Treated(kGrey);
  const LONG inset = fL.scale < 100 ? fL.margin : fL.cellMargin;
  const LONG fifth = Width(c) / 5, limit = c.bottom - fL.cellMargin;
  const LONG x0 = c.left + inset;
  for (LONG i = 0, y = c.top + inset; i < 3 && y <= limit; ++i, y += fL.pitch)
    Line(x0, y, x0 + fifth, y, grey);
  const LONG x1 = c.left + fL.cellMargin + 2 * fifth;
  for (LONG i = 0, y = c.top + fL.cellMargin + Height(c) * 2 / 5; i < 4 && y <= limit;
       ++i, y += fL.pitch)
    Line(x1, y, x1 + fifth, y, grey);
  if (CarriesWatermark(index)) Watermark(c);
  if (many) CellNumber(c, index);
  RestoreDC(fDc, level);
}

void Painter::TextLines(const RECT& c, bool firstOfBooklet) {
  const COLORREF grey = Treated(kGrey);
  const LONG t = fL.cellMargin, m = fL.margin, pitch = fL.pitch;
  // With a pitch of 0 the loop below would not advance.
  if (pitch <= 0) return;
  // Halving before adding keeps the midpoint's sum from overflowing.
  LONG x1 = c.left + t, x2 = c.right - t, xm = x1 / 2 + x2 / 2, y = c.top + t;
  LONG limit = std::min(fL.page.bottom - m, c.bottom - t);
  if (fL.scale < 100) {
    const LONG shift = m - t;
    x1 += shift, x2 += shift, xm += shift, y += shift, limit += shift;
  } else if (fL.scale > 100) {
    // An enlarged cell reaches beyond the page, so full lines end at the page's edge, and so does
    // the short last line when its middle falls outside.
    x2 = fL.page.right;
    if (xm > fL.page.right || xm < x1) xm = fL.page.right;
  }
  for (int paragraph = 0; y < limit; ++paragraph) {
    if (firstOfBooklet && paragraph == 2) break;
    // A paragraph takes a quarter of the space left, but at least three lines, so paragraphs get
    // shorter down the page. One Letter page at unit 36 starts with 5754 / 4 = 1438: an indented
    // line, five full ones at pitch 288 and a half line.
    const LONG g = std::max(3 * pitch, (c.bottom - t - y) / 4);
    Line(x1 + t, y, x2, y, grey);
    y += pitch;
    for (LONG left = g; left > 0 && y < limit; left -= pitch, y += pitch) Line(x1, y, x2, y, grey);
    if (y < limit) Line(x1, y, xm, y, grey);
    // Two steps from the half line leave one line blank before the next paragraph.
    y += 2 * pitch;
  }
}

void Painter::Picture(const RECT& c) {
  const LONG t = fL.cellMargin, u = fL.unit;
  const LONG f = std::min(Width(c) - 2 * t, Height(c) - 2 * t) / 4;
  // The figure is built on a grid of fifths, each a whole number of pixels, so its strokes keep
  // equal widths.
  const LONG g = Whole(f / 5, u);
  const LONG inset = fL.scale < 100 ? fL.margin : t;
  const LONG x0 = c.left + inset, y0 = c.top + inset;
  // Clears the text lines behind the figure, with a border around it.
  Fill({x0 - u, y0 - u, x0 + u + 5 * g, y0 + 2 * u + 5 * g}, Treated(kWhite));
  // Outline of an H: two uprights joined by a bar between 2 and 3 grid steps down. The extra pixel
  // makes up for the right and bottom edges, which the fill leaves out when there is no pen.
  const POINT shape[] = {{0, 0},
                         {0, 5 * g + u},
                         {g + u, 5 * g + u},
                         {g + u, 3 * g + u},
                         {3 * g, 3 * g + u},
                         {3 * g, 5 * g + u},
                         {4 * g + u, 5 * g + u},
                         {4 * g + u, 0},
                         {3 * g, 0},
                         {3 * g, 2 * g},
                         {g + u, 2 * g},
                         {g + u, 0}};
  POINT at[std::size(shape)];
  for (size_t i = 0; i < std::size(shape); ++i) at[i] = {x0 + shape[i].x, y0 + shape[i].y};
  HBRUSH brush = CreateSolidBrush(Treated(fIn.grey ? RGB(64, 64, 64) : kBlue));
  HGDIOBJ oldBrush = SelectObject(fDc, brush);
  HGDIOBJ oldPen = SelectObject(fDc, GetStockObject(NULL_PEN));
  Polygon(fDc, at, static_cast<int>(std::size(at)));
  // The brush has to leave the context before it can be deleted.
  SelectObject(fDc, oldPen);
  SelectObject(fDc, oldBrush);
  DeleteObject(brush);
}

void Painter::BarChart(const RECT& c) {
  const LONG t = fL.cellMargin, u = fL.unit;
  // The chart is a square of half the cell's shorter inner side, placed at the lower left and
  // divided into tenths.
  const LONG e = std::min(Height(c) - 2 * t, Width(c) - 2 * t) / 2, g = e / 10;
  const LONG left = c.left + t + (fL.scale < 100 ? fL.margin - t : 0);
  const RECT square{left, c.bottom - t - e, left + e, c.bottom - t};
  // On an enlarged page the cell's foot can lie beyond the page, and then there is nothing to
  // show.
  if (square.top > fL.page.bottom - fL.margin) return;
  const LONG grow = 2 * u * fL.scale / 100;
  Fill({square.left - grow, square.top - grow, square.right + grow, square.bottom + grow},
       Treated(kWhite));
  // Positions are in tenths of the square, with the top counted from above: the first bar runs
  // from 1 to 3 across and from 7 down to the foot, so it is three tenths high.
  static constexpr struct {
    int from, to, top;
    COLORREF colour, grey;
  } kBars[] = {{1, 3, 7, RGB(255, 0, 0), RGB(117, 117, 117)},
               {3, 5, 4, RGB(255, 255, 0), RGB(243, 243, 243)},
               {5, 7, 5, RGB(0, 255, 0), RGB(204, 204, 204)},
               {7, 9, 2, RGB(0, 0, 255), RGB(64, 64, 64)}};
  for (const auto& bar : kBars)
    Fill({square.left + bar.from * g, square.top + bar.top * g, square.left + bar.to * g,
          square.bottom},
         Treated(fIn.grey ? bar.grey : bar.colour));
  Outline(square, Treated(kBlack));
}

// The first page is cell 1 in a booklet and cell 0 otherwise; the remaining cells have a watermark
// unless it is limited to the first page.
bool Painter::CarriesWatermark(size_t index) const {
  return index == (Booklet() ? 1u : 0u) || !fIn.firstPageOnly;
}

HFONT Painter::Font(LOGFONTW font) {
  // Converted before the search, so logical heights that give the same pixel height share one
  // font. The search compares raw bytes, so callers must start from a zeroed LOGFONTW, or
  // leftovers behind the face name would prevent a match.
  font.lfHeight = font.lfHeight / fL.unit;
  for (const auto& [made, handle] : fFonts)
    if (std::memcmp(&made, &font, sizeof font) == 0) return handle;
  HFONT handle = CreateFontIndirectW(&font);
  fFonts.emplace_back(font, handle);
  return handle;
}

SIZE Painter::TextExtent(const std::u16string& text, LOGFONTW font) {
  HGDIOBJ old = SelectObject(fDc, Font(font));
  SIZE size{0, 0};
  GetTextExtentPoint32W(fDc, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(fDc, old);
  // Scaling by the unit reverses the division that Font applied to the height.
  return {size.cx * fL.unit, size.cy * fL.unit};
}

void Painter::Text(POINT logical, const std::u16string& text, LOGFONTW font, COLORREF colour) {
  // GDI takes a height of 0 as its default size, so text too small to see would otherwise appear
  // large.
  if (font.lfHeight / fL.unit == 0) return;
  Unmap();
  HGDIOBJ old = SelectObject(fDc, Font(font));
  SetBkMode(fDc, TRANSPARENT);
  SetTextAlign(fDc, TA_LEFT | TA_TOP);
  SetTextColor(fDc, colour);
  TextOutW(fDc, Px(logical.x), Px(logical.y), text.c_str(), static_cast<int>(text.size()));
  SelectObject(fDc, old);
  Map();
}

// Text is placed by its top left corner and turns around it, so this finds where that corner lies
// once the turned text is centred on the cell. The corner sits half a diagonal from the centre, at
// an angle of beta plus the turn. For level text of 200 by 100 it is about 100 left of the centre
// and 50 above. Zero width is caught because of the division by hx.
POINT Painter::StartPoint(const RECT& c, SIZE extent, int32_t degrees) const {
  const double hx = extent.cx / 2.0, hy = extent.cy / 2.0;
  const double r = std::sqrt(hx * hx + hy * hy);
  const double beta = extent.cx == 0 ? 0 : std::numbers::pi - std::atan(hy / hx);
  const double phi = std::fmod(degrees * std::numbers::pi / 180 + beta, 2 * std::numbers::pi);
  const LONG cx = c.left + Width(c) / 2, cy = c.top + Height(c) / 2;
  return {cx + static_cast<LONG>(std::trunc(r * std::cos(phi))) + Shift(),
          cy - static_cast<LONG>(std::trunc(r * std::sin(phi))) + Shift()};
}

void Painter::Watermark(const RECT& c) {
  GWatermarkEditFeature* edit = fFeature->Watermark();
  const int16_t mode = edit->Mode();
  // Without a selected name a watermark is drawn in modes 2 and 4 alone, and then it needs a real
  // text.
  if (fIn.watermarkName.empty()) {
    const std::u16string text = edit->Text();
    if ((mode != 2 && mode != 4) || text.empty() || text == u" (none)") return;
  }
  if (mode == 0 || mode == 3) edit->Open();
  // Read again, since Open may just have set up the editing state.
  const std::u16string text = edit->Text();
  if (text.empty()) return;
  int16_t red = 0, green = 0, blue = 0;
  edit->Color(&red, &green, &blue);
  const COLORREF colour = PreviewWatermarkColour(edit->Shade(), red, green, blue, fIn.grey);
  int32_t degrees = edit->Angle();
  // The angle follows the paper's diagonal, cut to whole degrees: 5100 by 6600 gives 52. A zero
  // width gives 0 instead of a division by zero.
  if (edit->AngleMode() == 1)
    degrees = fIn.paperWidth > 0
                  ? static_cast<int32_t>(std::atan(double(fIn.paperHeight) / fIn.paperWidth) * 180 /
                                         std::numbers::pi)
                  : 0;
  const int64_t pmin = std::min(Width(fL.page), Height(fL.page));
  if (pmin <= 0) return;
  // Points become printer dots and then shrink with the cell. A 60-point text at 600 per inch is
  // 500 dots; in a cell 2088 wide on a page 5100 wide it is 204.
  const int64_t height =
      int64_t{edit->Size()} * fFeature->Resolution() / 72 * std::min(Width(c), Height(c)) / pmin;
  LOGFONTW font{};
  // A negative height asks GDI for the character height without internal leading. The bound keeps
  // the height in pixels within 16 bits.
  font.lfHeight = -static_cast<LONG>(std::clamp<int64_t>(height, 0, INT16_MAX * int64_t{fL.unit}));
  const int16_t style = edit->Style();
  if (style == 1 || style == 3) font.lfWeight = FW_BOLD;
  font.lfItalic = style == 2 || style == 3;
  // GDI counts in tenths of a degree, and in its compatible graphics mode both fields have to
  // agree.
  font.lfEscapement = font.lfOrientation = degrees * 10;
  font.lfCharSet = static_cast<BYTE>(edit->CharSet());
  font.lfOutPrecision = kTrueTypePrecision;
  // Cut to leave room for the terminating null, which the zeroed structure supplies.
  const std::u16string face = edit->Face().substr(0, std::size(font.lfFaceName) - 1);
  std::copy(face.begin(), face.end(), font.lfFaceName);
  // The text is measured level because StartPoint does the turning itself.
  LOGFONTW level = font;
  level.lfEscapement = level.lfOrientation = 0;
  Text(StartPoint(c, TextExtent(text, level), degrees), text, font, colour);
}

void Painter::CellNumber(const RECT& c, size_t index) {
  const int64_t pmin = std::min(Width(fL.page), Height(fL.page));
  if (pmin <= 0) return;
  const std::u16string text = KvFromUtf8(std::to_string(index + 1));
  LOGFONTW font{};
  // The number is 400 points high on a full page and shrinks with the cell, so it takes up the
  // same share of a cell in any layout.
  font.lfHeight = -static_cast<LONG>(int64_t{fFeature->Resolution()} * 400 / 72 *
                                     std::min(Width(c), Height(c)) / pmin);
  font.lfWeight = FW_BOLD;
  font.lfCharSet = DEFAULT_CHARSET;
  font.lfOutPrecision = kTrueTypePrecision;
  std::copy_n(u"Arial", 6, font.lfFaceName);
  const POINT at = StartPoint(c, TextExtent(text, font), 0);
  const LONG u = fL.unit;
  // White copies one pixel up-left and down-right give the blue number an edge that stands out
  // from the text lines.
  Text({at.x - u, at.y - u}, text, font, kWhite);
  Text({at.x + u, at.y + u}, text, font, kWhite);
  Text(at, text, font, kBlue);
}

// Moves on to the item's own context, where the finished pages already are. Lines in logical units
// come first; the label and focus frame need the mapping off.
void Painter::Marks(HDC dc, GPreviewHitAreas* hits, bool focus) {
  fDc = dc;
  Map();
  if (fIn.twoSided != 0) BindingMarks();
  StapleOrBinder();
  Unmap();
  Label(hits);
  if (focus) {
    const RECT around{fSheetPx.left - 8, fSheetPx.top - 8, fSheetPx.right + 8,
                      fSheetPx.bottom + 20};
    DrawFocusRect(fDc, &around);
  }
}

void Painter::BindingMarks() {
  const bool right = BoundRight(), portrait = IsPortrait(fIn.orientation);
  const RECT& s = fL.sheet;
  // A booklet shows its fold as a dotted line across the middle: upright for portrait, level for
  // landscape.
  if (Booklet()) {
    if (portrait) {
      const LONG x = s.left + Width(s) / 2;
      Line(x, s.top, x, s.bottom, kGrey, PS_DOT);
    } else {
      const LONG y = s.top + Height(s) / 2;
      Line(s.left, y, s.right, y, kGrey, PS_DOT);
    }
  } else if (!fIn.staple && !fIn.binder) {
    Rings(fIn.twoSided == 2, right);
  }
  uint16_t icon = 0;
  if (Booklet())
    icon = right ? (portrait ? kRightBoundPortrait : kRightBoundLandscape)
                 : (portrait ? kLeftBoundPortrait : kLeftBoundLandscape);
  else if (fIn.twoSided == 1)
    icon = right ? kRightBoundPortrait : kLeftBoundPortrait;
  else
    icon = right ? kRightBoundLandscape : kLeftBoundLandscape;
  const SIZE size = GetBitmapSize(icon);
  // A bitmap without a size is skipped; the mapping is still on here, as StapleOrBinder needs it.
  if (size.cx <= 0 || size.cy <= 0) return;
  const RECT d = fSheetPx;
  Unmap();
  // The icon stands at the foot of the sheet, in the corner away from a left or right binding.
  DrawBitmapAt(fDc, right ? d.left : d.right - size.cx, d.bottom - size.cy, icon,
               right ? kRightBoundMask : 0);
  Map();
}

void Painter::Rings(bool alongTop, bool right) {
  const RECT d = fSheetPx;
  const LONG half = Px(fL.margin / 2);
  Unmap();
  // A ring's spans as pixels outside (positive) or inside (negative) the
  // left edge, on its two rows.
  static constexpr struct {
    int row, from, to;  // from (outer) to, excluded
    COLORREF colour;
  } kSpans[] = {
      {0, 7, 5, kGrey}, {0, 5, 3, kWhite}, {0, 3, 1, kGrey}, {1, 5, 3, kGrey}, {1, 3, -3, kBlack}};
  // LineTo leaves out its end point, so a span from 7 to 5 colours the pixels 7 and 6 outside the
  // edge. The right edge takes its signs reversed and starts at the last pixel inside.
  auto span = [&](LONG along, int row, int from, int to, COLORREF colour) {
    if (alongTop) {
      Line(along + row, d.top - from, along + row, d.top - to, colour);
    } else if (right) {
      Line(d.right - 1 + from, along + row, d.right - 1 + to, along + row, colour);
    } else {
      Line(d.left - from, along + row, d.left - to, along + row, colour);
    }
  };
  // Rings start half a margin from the corner and repeat at five pixels; a margin of 417 at unit
  // 36 puts the first one 5 pixels in.
  const LONG first = (alongTop ? d.left : d.top) + half;
  const LONG last = (alongTop ? d.right : d.bottom) - half;
  for (LONG along = first; along < last; along += 5)
    for (const auto& piece : kSpans) span(along, piece.row, piece.from, piece.to, piece.colour);
  Map();
}

void Painter::StapleOrBinder() {
  const int16_t n = fIn.pagesPerSheet;
  const bool portrait = IsPortrait(fIn.orientation);
  // Layouts of 2 and 6 lie on a turned sheet, so portrait counts as 90 and landscape as 0.
  const int32_t effective = n == 2 || n == 6 ? (portrait ? 90 : 0) : fIn.orientation;
  // A 25th of the resolution is about a millimetre. At 600 per inch the mark starts 120 dots plus
  // a pixel from the edges; a staple is 456 long and a binder mark 960.
  const LONG r = fFeature->Resolution(), u = fL.unit, off = 5 * r / 25 + u;
  const RECT& s = fL.sheet;
  for (const auto& [on, length] : {std::pair<bool, LONG>{fIn.staple, 19 * r / 25},
                                   std::pair<bool, LONG>{fIn.binder, 40 * r / 25}}) {
    if (!on) continue;
    // Two strokes side by side make the mark two pixels thick.
    for (LONG w = 0; w < 2 * u; w += u) {
      if (fIn.orientation == 180)
        Line(s.right - off, s.bottom - off - w, s.right - off - length, s.bottom - off - w, kBlack);
      else if (effective == 0)
        Line(s.left + off, s.top + off + w, s.left + off + length, s.top + off + w, kBlack);
      else if (effective == 90)
        Line(s.right - off - w, s.top + off, s.right - off - w, s.top + off + length, kBlack);
      else if (effective == 270)
        Line(s.left + off + w, s.bottom - off, s.left + off + w, s.bottom - off - length, kBlack);
    }
  }
}

// Works in device pixels with the mapping off. An empty label leaves the label's hit area as it
// was.
void Painter::Label(GPreviewHitAreas* hits) {
  if (fIn.label.empty()) return;
  HGDIOBJ oldFont = SelectObject(fDc, GetStockObject(DEFAULT_GUI_FONT));
  SIZE size{0, 0};
  GetTextExtentPoint32W(fDc, fIn.label.c_str(), static_cast<int>(fIn.label.size()), &size);
  const LONG w = size.cx + 8, h = size.cy + 4;
  const LONG left = fSheetPx.left + (Width(fSheetPx) - w) / 2;
  LONG top = fSheetPx.bottom + 2;
  // In a low item the label moves up and may cover the foot of the sheet.
  if (top + h > fHeight) top = fHeight - h;
  const RECT box{left, top, left + w, top + h};
  HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_INFOBK));
  FillRect(fDc, &box, face);
  DeleteObject(face);
  // Polygon draws its right and bottom edges, which FillRect leaves out, so these corners lie one
  // pixel further in.
  const POINT corners[] = {{box.left, box.top},
                           {box.right - 1, box.top},
                           {box.right - 1, box.bottom - 1},
                           {box.left, box.bottom - 1}};
  HGDIOBJ oldBrush = SelectObject(fDc, GetStockObject(NULL_BRUSH));
  Polygon(fDc, corners, 4);
  SelectObject(fDc, oldBrush);
  SetBkMode(fDc, TRANSPARENT);
  SetTextAlign(fDc, TA_LEFT | TA_TOP);
  SetTextColor(fDc, kBlack);
  TextOutW(fDc, box.left + 4, box.top + 2, fIn.label.c_str(), static_cast<int>(fIn.label.size()));
  SelectObject(fDc, oldFont);
  hits->label = box;
}

// A memory context over a fresh bitmap of the item's size.
class Buffer {
 public:
  // The bitmap is made to match the given context, since a new memory context is monochrome and
  // would yield a bitmap without colour.
  Buffer(HDC like, int32_t width, int32_t height)
      : fDc(CreateCompatibleDC(like)), fBitmap(CreateCompatibleBitmap(like, width, height)) {
    if (fDc && fBitmap) fOld = SelectObject(fDc, fBitmap);
  }
  ~Buffer() {
    // The bitmap must be out of the context before it is deleted.
    if (fOld) SelectObject(fDc, fOld);
    if (fBitmap) DeleteObject(fBitmap);
    if (fDc) DeleteDC(fDc);
  }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  // Null when a step of the construction failed, which lets the caller draw directly instead.
  HDC Dc() const { return fOld ? fDc : nullptr; }

 private:
  HDC fDc;
  HBITMAP fBitmap;
  HGDIOBJ fOld = nullptr;
};

}  // namespace

GPreviewHitAreas PaintPreview(GPreviewFeature* feature, int32_t reference, HDC dc, const RECT& item,
                              bool focus) {
  GPreviewHitAreas hits;
  // Right and bottom serve as the size, so the item's rectangle is taken to start at 0, 0.
  const int32_t width = std::max<LONG>(0, item.right), height = std::max<LONG>(0, item.bottom);
  GPreviewInputs in = feature->Inputs();
  // A booklet is laid out as two pages on its own sheet, so the inputs must be changed before the
  // layout is computed. If that medium is not found, the current paper's size stays.
  if (in.bookletSheet != 0) {
    int32_t w = 0, h = 0;
    if (feature->MediaSize(in.bookletSheet, &w, &h)) in.paperWidth = w, in.paperHeight = h;
    in.pagesPerSheet = 2;
  }
  const GPreviewLayout layout = LayOutPreview(in, reference, width, height);
  const int level = SaveDC(dc);
  const RECT all{0, 0, width, height};
  FillRect(dc, &all, GetSysColorBrush(COLOR_BTNFACE));
  if (layout.extent == 0) {
    RestoreDC(dc, level);
    return hits;
  }
  std::optional<Buffer> buffer;
  // Mirroring goes pixel by pixel, so it is done off screen. Without a buffer the pages are drawn
  // and mirrored on the item itself.
  if (in.mirror) buffer.emplace(dc, width, height);
  HDC pages = buffer && buffer->Dc() ? buffer->Dc() : dc;
  // The whole buffer is copied back, so its background must be filled as well.
  if (pages != dc) FillRect(pages, &all, GetSysColorBrush(COLOR_BTNFACE));
  Painter painter(feature, in, layout, pages, width, height);
  painter.Map();
  painter.Paint(&hits);
  // The copy below counts in pixels on both contexts.
  painter.Unmap();
  if (pages != dc) BitBlt(dc, 0, 0, width, height, pages, 0, 0, SRCCOPY);
  painter.Marks(dc, &hits, focus);
  // Gives the caller back its mapping mode, text settings and clip as they were on entry.
  RestoreDC(dc, level);
  return hits;
}
