// The page preview: frames, the page grid and every picture of the sheet.
#include "oem/oemui/preview.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "oem/oemui/oemmodule.h"
#include "platform/win32/gdi/printerdc.h"
#include "platform/win32/resource/resource.h"
#include "platform/win32/window/commctrl.h"

namespace {

// Draws a small picture of the printed sheet into one of two frame windows. SetRequest stores a
// corrected copy of the settings; Paint turns it into geometry and then into drawing. Paint
// rebuilds the shared layout in a fixed order: ComputeFrames places sheet and paper, ComputeGrid
// sizes the cells from the sheet, and ComputeCells lists them in page order. The drawing methods
// read that layout and the device context, which Paint holds between BeginPaint and EndPaint.
// Pages are drawn first, then the fold, rings, page-turn symbol and staples over them.
constexpr int kReferenceWidth = 2794, kReferenceHeight = 4318;  // 11 x 17 inches
// A sheet of 280 x 420 pixels gets a margin of (280 + 420) / 28 = 25.
constexpr int kMarginDivisor = 28;
constexpr BYTE kTrueTypePrecision = 4;  // OUT_TT_PRECIS
// Strength of the channels that are not at full value: for red, index 0 gives the pale (255, 215,
// 215) and index 9 the pure (255, 0, 0).
constexpr int kShades[10] = {215, 185, 165, 135, 120, 100, 70, 50, 30, 0};
constexpr COLORREF kGrey = RGB(128, 128, 128);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr double kPi = 3.14159265358979323846;

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

// Rectangles that do not overlap give one of zero width or height, never a negative size.
RECT Intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

// A negative `by` shrinks the rectangle on all four sides.
RECT Inflated(RECT r, int by) {
  r.left -= by, r.top -= by, r.right += by, r.bottom += by;
  return r;
}

// A font made for one drawing and deleted with it.
HFONT MakeFont(const char16_t* face, LONG height, LONG weight, BYTE italic, LONG escapement) {
  // The caller owns the font and deletes it after selecting it out. Height follows the GDI rule
  // that a negative value is the character height; escapement is in tenths of a degree.
  LOGFONTW font{};
  font.lfHeight = height;
  font.lfWeight = weight;
  font.lfItalic = italic;
  font.lfEscapement = escapement;
  // GDI's default graphics mode expects orientation and escapement to be equal.
  font.lfOrientation = escapement;
  font.lfCharSet = DEFAULT_CHARSET;
  font.lfOutPrecision = kTrueTypePrecision;
  // Stops one short of LF_FACESIZE, so a longer face name is cut and the zero from the initializer
  // still ends it.
  for (int i = 0; i + 1 < static_cast<int>(LF_FACESIZE) && face[i]; ++i)
    font.lfFaceName[i] = face[i];
  return CreateFontIndirectW(&font);
}

std::u16string Decimal(int k) {
  const std::string s = std::to_string(k);
  // Digits and the minus sign are ASCII, so widening each char gives the right UTF-16 unit.
  return std::u16string(s.begin(), s.end());
}

}  // namespace

// Starts with a plain portrait, one-sided page at 100 percent, so that Paint has usable settings
// before the first SetRequest.
CPreview::CPreview() {
  fRequest.orientation = 1;
  fRequest.duplex = 1;
  fRequest.pagesPerSheet = 1;
  fRequest.econoMode = 2;
  fRequest.letterOrA4 = 1;
  fRequest.scale = 100;
  fRequest.processorLevel = 3;
  fRequest.colourDevice = 1;
  const std::u16string face = u"Arial", text = u"Confidential";
  std::copy(face.begin(), face.end(), fRequest.watermark.fontFace);
  std::copy(text.begin(), text.end(), fRequest.watermark.text);
  fRequest.watermark.textLength = static_cast<int32_t>(text.size());
  fRequest.watermark.angle = 52;
  fRequest.watermark.size = 100;
  std::fill(std::begin(fRequest.posterTiles), std::end(fRequest.posterTiles), 1);
}

// Copies the request and then forces combinations the drawing can handle. Level 1 allows one page
// per sheet at 100 percent without borders or booklet, level 2 forces borders on, and a page order
// other than 0 survives at level 3 alone. The argument must not be fRequest itself, because the
// tiles are cleared before they are copied back from it.
void CPreview::SetRequest(const PreviewDescriptor& request) {
  const int32_t tiles[25] = {};
  fRequest = request;
  PreviewDescriptor& r = fRequest;
  if (r.pagesPerSheet == 0 || r.processorLevel == 1) r.pagesPerSheet = 1;
  if (r.processorLevel == 1) r.pageBorders = 0;
  if (r.processorLevel == 2) r.pageBorders = 1;
  if (r.processorLevel == 1) r.booklet = 0;
  if (r.processorLevel != 3) r.pageOrder = 0;
  // A scale of 10 becomes 25 and one of 900 becomes 400; level 1 then overrides either with 100.
  r.scale = std::clamp(r.scale, 25, 400);
  if (r.processorLevel == 1) r.scale = 100;
  const int n = std::clamp(r.tilesPerSide, 0, 5);
  std::copy(std::begin(tiles), std::end(tiles), r.posterTiles);
  // Keeps the tiles that belong to the grid and leaves the rest 0: three per side keep the first 9
  // of 25.
  for (int i = 0; i < n * n && i < 25; ++i) r.posterTiles[i] = request.posterTiles[i];
  // Ends both strings at the last element, so later scans for a zero stay inside the arrays.
  r.watermark.text[511] = 0;
  r.watermark.fontFace[511] = 0;
}

COLORREF CPreview::PreviewColor(BYTE r, BYTE g, BYTE b) const {
  if (fRequest.econoMode != 3) return RGB(r, g, b);
  // Halves the distance to white: 0 becomes 128, 128 becomes 192, and 255 stays 255.
  auto light = [](int c) { return static_cast<BYTE>(255 - (255 - c) / 2); };
  return RGB(light(r), light(g), light(b));
}

// Scales the paper against the reference sheet and centres it in the frame. A portrait paper of
// 2159 x 2794 in a frame of 110 x 170 gets 2159 * 110 / 2794 = 85 by 2794 * 170 / 4318 = 110, with
// its corner at 12, 30.
RECT CPreview::FitPaperInFrame(const RECT& frame, int paperWidth, int paperHeight) const {
  int orientation = fRequest.orientation;
  // Codes 2 and 4 lay pages out on a turned sheet, so the paper is shown in the other orientation.
  if (fRequest.pagesPerSheet == 2 || fRequest.pagesPerSheet == 4)
    orientation = orientation == 1 ? 2 : 1;
  const int64_t fw = Width(frame), fh = Height(frame);
  // Paper larger than the reference becomes its own reference and fills the frame instead of
  // leaving it; the divisor can also never be zero.
  const int64_t refW = std::max(paperWidth, kReferenceWidth);
  const int64_t refH = std::max(paperHeight, kReferenceHeight);
  int64_t dw, dh;
  if (orientation == 1) {
    dw = paperWidth * fw / refW;
    dh = paperHeight * fh / refH;
  } else {
    // Turned paper lies with its height along the frame's width, so each side is divided by the
    // reference of the same paper side.
    dw = paperHeight * fw / refH;
    dh = paperWidth * fh / refW;
  }
  const LONG left = frame.left + static_cast<LONG>((fw - dw) / 2);
  const LONG top = frame.top + static_cast<LONG>((fh - dh) / 2);
  return RECT{left, top, left + static_cast<LONG>(dw), top + static_cast<LONG>(dh)};
}

// Sets the two rectangles the rest builds on: `sheet` for the page as formatted, and `paper` for
// what it is printed on. They differ when fitting to another paper size without a booklet.
void CPreview::ComputeFrames(HWND frameWindow) {
  PreviewLayout& l = fLayout;
  RECT frame{0, 0, 0, 0};
  GetClientRect(frameWindow, &frame);
  // A window without a client area takes the reference size, so the geometry still has something
  // to divide by.
  if (Width(frame) <= 0 || Height(frame) <= 0)
    frame = RECT{0, 0, kReferenceWidth, kReferenceHeight};
  l.sheet = frame;
  // A banner uses the whole frame, because its folded panels are not one sheet of paper.
  if (!fRequest.banner) l.sheet = FitPaperInFrame(frame, fRequest.paperWidth, fRequest.paperHeight);
  l.paper = l.sheet;
  if (fRequest.fitToPaper)
    l.paper = FitPaperInFrame(frame, fRequest.targetWidth, fRequest.targetHeight);
  // Must come before the margin, which is taken from the final sheet.
  if (fRequest.booklet) l.sheet = l.paper;
  l.margin = (Width(l.sheet) + Height(l.sheet)) / kMarginDivisor;
  // The fit-to-paper scale.
  l.scale = fRequest.scale;
  l.sameSize = false;
  if (fRequest.fitToPaper) {
    // Target size in percent of the original; an original side of 0 counts as 100 percent so that
    // nothing is divided by it.
    const float height = fRequest.paperHeight
                             ? float(fRequest.targetHeight) * 100.0f / float(fRequest.paperHeight)
                             : 100.0f;
    const float width = fRequest.paperWidth
                            ? float(fRequest.targetWidth) * 100.0f / float(fRequest.paperWidth)
                            : 100.0f;
    l.sameSize = height == 100.0f && width == 100.0f;
    // The smaller percentage lets the page fit both ways: 2159 x 2794 onto 2100 x 2970 gives 97
    // across and 106 down, so 97. The cap at 1e6 keeps the float within the range of int.
    l.scale = fRequest.scaleToFit ? std::min(static_cast<int>(std::min(height, 1e6f)),
                                             static_cast<int>(std::min(width, 1e6f)))
                                  : 100;
  }
}

// Finds rows, columns, cell size and gaps. pagesPerSheet is a code and not a count: 2 stands for
// two pages, 3 for four, 4 for six, 5 for nine and 6 for sixteen.
void CPreview::ComputeGrid() {
  PreviewLayout& l = fLayout;
  int W = Width(l.sheet), H = Height(l.sheet);
  if (W == 0 || H == 0) W = kReferenceWidth, H = kReferenceHeight;
  const bool portrait = fRequest.orientation == 1;
  int rows = 1, columns = 1;
  bool across = true;  // aspect W / H, else H / W
  switch (fRequest.pagesPerSheet) {
    case 2:
      rows = portrait ? 1 : 2, columns = portrait ? 2 : 1;
      break;
    case 3:
      rows = 2, columns = 2, across = false;
      break;
    case 4:
      rows = portrait ? 2 : 3, columns = portrait ? 3 : 2;
      break;
    case 5:
      rows = 3, columns = 3, across = false;
      break;
    case 6:
      rows = 4, columns = 4, across = false;
      break;
    default:
      break;
  }
  const int m = l.margin;
  // The height of a cell in percent of its width. On the turned sheets of codes 2 and 4 a page has
  // the sheet's proportions swapped, hence W / H there. The minimum of 1 protects the division by
  // `a` below.
  const int a = std::max(1, across ? W * 100 / H : H * 100 / W);
  l.rows = rows, l.columns = columns;
  if (fRequest.pagesPerSheet < 2 || fRequest.pagesPerSheet > 6) {
    l.cellWidth = W, l.cellHeight = H;
    l.verticalGap = l.horizontalGap = 0;
    // A single page is resized without gaps, so 50 percent of an 85 x 110 sheet gives a cell of 42
    // x 55.
    if (l.scale != 100) {
      l.cellWidth = static_cast<int>(int64_t(W) * l.scale / 100);
      l.cellHeight = static_cast<int>(int64_t(H) * l.scale / 100);
    }
  } else {
    // The height is tried first. On a 170 x 110 sheet with margin 10 and two cells side by side,
    // the height is 110 - 20 = 90, `a` is 154 and the width is 9000 / 154 = 58, leaving gaps of 10
    // down and (170 - 116) / 3 = 18 across.
    l.cellHeight = (H - (rows + 1) * m) / rows;
    l.cellWidth = l.cellHeight * 100 / a;
    l.verticalGap = (H - rows * l.cellHeight) / (rows + 1);
    l.horizontalGap = (W - columns * l.cellWidth) / (columns + 1);
    // The cells came out too wide for the sheet, so the width is fixed first and the height
    // follows from it.
    if (l.horizontalGap < m / 2) {
      l.cellWidth = (W - (columns + 1) * m) / columns;
      l.cellHeight = a * l.cellWidth / 100;
      l.verticalGap = (H - rows * l.cellHeight) / (rows + 1);
      l.horizontalGap = (W - columns * l.cellWidth) / (columns + 1);
    }
  }
  // Space between a cell's edge and its contents: a cell of 58 x 90 has 2 + 3 = 5, as each part is
  // rounded down.
  l.inner = l.cellWidth / 28 + l.cellHeight / 28;
  // The minimum of 2 also keeps DrawTextLines moving downwards; a spacing of 0 would never end its
  // loop.
  l.lineSpacing = std::max(2, std::max(l.cellWidth, l.cellHeight) / 24);
  if (fRequest.fitToPaper && l.sameSize && !fRequest.booklet)
    l.cellWidth = Width(l.paper), l.cellHeight = Height(l.paper);
}

// Lists the cells so that index k holds page k + 1. Order 0 runs along rows from the left, 1 down
// columns from the left, 2 along rows from the right, and 3 down columns from the right.
void CPreview::ComputeCells() {
  PreviewLayout& l = fLayout;
  int order = fRequest.pageOrder;
  if (fRequest.booklet) order = fRequest.booklet == 2 ? 2 : 0;
  // The order in effect is kept in the layout, since a booklet replaces the requested one and the
  // rings and the page-turn symbol must agree with the cells.
  l.order = order;
  l.cells.clear();
  auto cellAt = [&](int r, int c) {
    RECT cell;
    // Row and column count from 1, so column c has c gaps and c - 1 cells before it: with gap 18
    // and width 58 the second cell starts at 36 + 58 = 94. A single page has no gaps and starts at
    // the sheet's corner.
    cell.left = l.sheet.left + c * l.horizontalGap + (c - 1) * l.cellWidth;
    cell.top = l.sheet.top + r * l.verticalGap + (r - 1) * l.cellHeight;
    if (fRequest.fitToPaper && fRequest.scaleToFit && !fRequest.booklet) {
      // A page fitted to other paper is centred on that paper instead.
      cell.left = l.paper.left + (Width(l.paper) - l.cellWidth) / 2;
      cell.top = l.paper.top + (Height(l.paper) - l.cellHeight) / 2;
    }
    cell.right = cell.left + l.cellWidth;
    cell.bottom = cell.top + l.cellHeight;
    if (fRequest.fitToPaper && fRequest.scaleToFit && !fRequest.booklet) {
      // A cell that sticks out on one side is set to both edges of the paper in that direction.
      if (cell.left < l.paper.left || cell.right > l.paper.right)
        cell.left = l.paper.left, cell.right = l.paper.right;
      if (cell.top < l.paper.top || cell.bottom > l.paper.bottom)
        cell.top = l.paper.top, cell.bottom = l.paper.bottom;
    }
    l.cells.push_back(cell);
  };
  const bool byColumn = order == 1 || order == 3;
  const bool rightToLeft = order == 2 || order == 3;
  if (!byColumn) {
    // With three columns read from the right, k = 1 maps to column 3 and k = 3 to column 1.
    for (int r = 1; r <= l.rows; ++r)
      for (int k = 1; k <= l.columns; ++k) cellAt(r, rightToLeft ? l.columns + 1 - k : k);
  } else {
    for (int k = 1; k <= l.columns; ++k)
      for (int r = 1; r <= l.rows; ++r) cellAt(r, rightToLeft ? l.columns + 1 - k : k);
  }
}

// Joins the rectangles of two controls in the dialog's client coordinates and adds 10 pixels
// around them for what is drawn outside. A missing control is passed over; with neither found the
// result is -10, -10, 10, 10.
RECT CPreview::GetUpdateRect(HWND dialog, int firstId, int secondId) {
  RECT all{0, 0, 0, 0};
  bool any = false;
  for (int id : {firstId, secondId}) {
    HWND control = GetDlgItem(dialog, id);
    RECT r;
    if (!control || !GetWindowRect(control, &r)) continue;
    POINT a{r.left, r.top}, b{r.right, r.bottom};
    ScreenToClient(dialog, &a);
    ScreenToClient(dialog, &b);
    const RECT c{a.x, a.y, b.x, b.y};
    all = any ? RECT{std::min(all.left, c.left), std::min(all.top, c.top),
                     std::max(all.right, c.right), std::max(all.bottom, c.bottom)}
              : c;
    any = true;
  }
  return Inflated(all, 10);
}

// Offset that moves the contents of a reduced page inwards to the sheet's margin. With a margin of
// 25 and a page at 50 percent whose inner space is 12, it is 13; from 100 percent on it is 0.
int CPreview::Shift() const { return fLayout.scale < 100 ? fLayout.margin - fLayout.inner : 0; }

void CPreview::Line(int x0, int y0, int x1, int y1, int style, int width, COLORREF colour) {
  HPEN pen = CreatePen(style, width, colour);
  HGDIOBJ old = SelectObject(fDc, pen);
  MoveToEx(fDc, x0, y0, nullptr);
  LineTo(fDc, x1, y1);
  // The pen has to be selected out before it is deleted, because GDI does not delete an object in
  // use. LineTo leaves out the end point.
  SelectObject(fDc, old);
  DeleteObject(pen);
}

void CPreview::Outline(const RECT& r, int style, int width, COLORREF colour, HBRUSH fill) {
  HPEN pen = CreatePen(style, width, colour);
  HGDIOBJ oldPen = SelectObject(fDc, pen);
  // Without a brush the inside keeps what is already drawn. A brush that is passed in stays with
  // the caller.
  HGDIOBJ oldBrush = SelectObject(fDc, fill ? fill : GetStockObject(NULL_BRUSH));
  Rectangle(fDc, r.left, r.top, r.right, r.bottom);
  SelectObject(fDc, oldBrush);
  SelectObject(fDc, oldPen);
  DeleteObject(pen);
}

void CPreview::Fill(const RECT& r, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(fDc, &r, brush);
  DeleteObject(brush);
}

void CPreview::ClipTo(RECT clip) {
  HRGN region = CreateRectRgnIndirect(&clip);
  // The device context takes a copy of the region, so ours can go at once. The new clip replaces
  // the former one and is measured in device units.
  SelectClipRgn(fDc, region);
  DeleteObject(region);
}

// Draws the whole preview. The steps depend on each other: the frames need a window, the grid
// needs the frames, the cells need the grid, and the markings must come after the pages or they
// would be painted over.
void CPreview::Paint() {
  const PreviewDescriptor& r = fRequest;
  const bool across = r.pagesPerSheet == 2 || r.pagesPerSheet == 4;
  // Codes 2 and 4 turn the sheet, so a portrait request with two pages appears in the landscape
  // frame.
  const bool portraitFrame = (r.orientation == 1) != across;
  HWND shown = portraitFrame ? r.portraitFrame : r.landscapeFrame;
  HWND hidden = portraitFrame ? r.landscapeFrame : r.portraitFrame;
  if (hidden) ShowWindow(hidden, SW_HIDE);
  if (!shown) return;
  ShowWindow(shown, SW_SHOW);
  // Starts from an empty layout, so nothing from an earlier request carries over.
  fLayout = PreviewLayout();
  fLayout.frame = shown;
  ComputeFrames(shown);
  PAINTSTRUCT paint;
  fDc = BeginPaint(shown, &paint);
  if (!fDc) return;
  if (!r.banner) {
    HGDIOBJ oldBrush = SelectObject(fDc, GetStockObject(WHITE_BRUSH));
    HGDIOBJ oldPen = SelectObject(fDc, GetStockObject(BLACK_PEN));
    Rectangle(fDc, fLayout.paper.left, fLayout.paper.top, fLayout.paper.right,
              fLayout.paper.bottom);
    SelectObject(fDc, oldPen);
    SelectObject(fDc, oldBrush);
  }
  ComputeGrid();
  ComputeCells();
  for (size_t k = 0; k < fLayout.cells.size(); ++k) {
    const RECT cell = fLayout.cells[k];
    if (r.envelope)
      DrawEnvelopePicture(static_cast<int>(k) + 1, cell);
    else if (r.banner)
      DrawBannerPicture();
    else
      DrawPagePicture(static_cast<int>(k) + 1, cell);
    // Drawn after the page, as the dividers and the grey tiles have to cover it.
    if (r.posterOn && r.pagesPerSheet == 1 && r.duplex == 1) DrawPosterTiles();
  }
  // A duplex value of 1 means one-sided. Otherwise the sheet shows how it is bound: a booklet by
  // its fold, other jobs by rings, unless staples take their place.
  if (r.duplex != 1) {
    if (r.booklet)
      DrawFoldLine();
    else if (r.stapleCode == 0)
      DrawBindingRings();
    DrawTurnPageSymbol();
  } else if (r.booklet) {
    DrawFoldLine();
  }
  DrawStaples();
  SetTextColor(fDc, 0);
  EndPaint(shown, &paint);
  // The context is invalid after EndPaint, so no stale handle is left behind.
  fDc = nullptr;
}

void CPreview::DrawFitOutlines(const RECT& cell) {
  HBRUSH grey = nullptr;
  // GDI fills the gaps of the dotted pen with the background colour, so they come out light grey.
  SetBkColor(fDc, RGB(192, 192, 192));
  Outline(cell, PS_DOT, 1, kGrey, grey);
  Outline(fLayout.paper, PS_SOLID, 1, 0);
}

// Draws one page from back to front: outlines, white ground, text lines, heading and chart,
// watermark, page number.
void CPreview::DrawPagePicture(int k, const RECT& cell) {
  const PreviewDescriptor& r = fRequest;
  const PreviewLayout& l = fLayout;
  if (r.fitToPaper && !l.sameSize && !r.booklet) DrawFitOutlines(cell);
  // Drawn before the clip is set; the clip then lies one pixel further in, so the white fill does
  // not erase this line.
  if (r.pageBorders && r.pagesPerSheet > 1 && !r.booklet)
    Outline(cell, PS_SOLID, 1, PreviewColor(0, 0, 0));
  // Among several pages, or on fitted paper, a page is cut where its cell and the paper overlap; a
  // single page is cut at the sheet, which matters when it is enlarged.
  RECT clip = r.pagesPerSheet > 1 || r.fitToPaper ? Intersect(cell, l.paper) : l.sheet;
  clip = Inflated(clip, -1);
  ClipTo(clip);
  Fill(cell, PreviewColor(255, 255, 255));
  DrawTextLines(k, cell);
  // The opening page carries the heading and chart. In a booklet that is the second cell.
  if ((k == 1 && !r.booklet) || (k == 2 && r.booklet)) {
    DrawHeadingGlyph(cell);
    DrawBarChart(cell);
  }
  if (r.processorLevel == 3 &&
      (!r.firstPageOnly || (k == 1 && !r.booklet) || (k == 2 && r.booklet)))
    DrawWatermark(cell);
  if (r.pagesPerSheet > 1 && !r.booklet) DrawPageNumber(k, cell);
  // Removes the clip, or the next page's outline and the staples would be cut to this page.
  SelectClipRgn(fDc, nullptr);
}

// Suggests paragraphs with grey strokes: an indented first line, full lines while `remaining` is
// positive, then a short line to the middle. In a 90 pixel high cell with inner space 5 and
// spacing 3, a paragraph is max(9, 80 / 4) = 20, which gives one indented line, six full ones and
// one short one.
void CPreview::DrawTextLines(int k, const RECT& cell) {
  const PreviewLayout& l = fLayout;
  const int i = l.inner, ls = l.lineSpacing, shift = Shift();
  int x1 = cell.left + i, x2 = cell.right - i;
  int xm = x1 / 2 + x2 / 2;
  int y = cell.top + i;
  // Stops at the page's inner edge or the sheet's margin, whichever is higher, since an enlarged
  // page runs past the sheet.
  int limit = std::min<int>(cell.bottom - i, l.sheet.bottom - l.margin);
  const int first = y;
  x1 += shift, x2 += shift, xm += shift, y += shift, limit += shift;
  // Lines of an enlarged page end at the sheet's edge, and so does the short line if the page's
  // middle lies outside the sheet.
  if (l.scale > 100) {
    x2 = l.sheet.right;
    if (xm > l.sheet.right || xm < x1) xm = l.sheet.right;
  }
  // Uses the unshifted top, because the cell's bottom is not shifted either. A paragraph takes a
  // quarter of the height but at least three line spacings.
  const int paragraph = std::max(3 * ls, (static_cast<int>(cell.bottom) - i - first) / 4);
  const COLORREF ink = PreviewColor(128, 128, 128);
  HPEN pen = CreatePen(PS_SOLID, 1, ink);
  HGDIOBJ old = SelectObject(fDc, pen);
  int remaining = 0, paragraphs = 0;
  bool start = true;
  // The first cell of a booklet is left partly empty after two paragraphs.
  const bool stopAfterTwo = fRequest.booklet && k == 1;
  while (y < limit) {
    int from = x1, to = x2;
    if (remaining > 0) {
    } else if (start) {
      from = x1 + i;
      remaining = paragraph;
      start = false;
    } else {
      to = xm;
      start = true;
      ++paragraphs;
    }
    MoveToEx(fDc, from, y, nullptr);
    LineTo(fDc, to, y);
    y += ls;
    remaining -= ls;
    if (stopAfterTwo && paragraphs == 2) break;
  }
  SelectObject(fDc, old);
  DeleteObject(pen);
}

// Draws a block letter H as a heading in the page's upper left corner.
void CPreview::DrawHeadingGlyph(const RECT& cell) {
  const PreviewLayout& l = fLayout;
  const int i = l.inner;
  // Unit of the letter, a twentieth of the page's smaller inner side: a cell of 85 x 110 with
  // inner space 6 gives 73 / 4 = 18, then 18 / 5 = 3. The letter is 5 units high and 4 wide, plus
  // a pixel.
  const int u = std::max(1, ((std::min(l.cellWidth, l.cellHeight) - 2 * i) / 4) / 5);
  const int x = cell.left + i + Shift(), y = cell.top + i + Shift();
  // Clears the text lines behind the letter, which is why they must be drawn before it.
  Fill(RECT{x - 1, y - 1, x + 5 * u + 1, y + 5 * u + 2}, PreviewColor(255, 255, 255));
  const POINT corners[12] = {{x, y},
                             {x, y + 5 * u + 1},
                             {x + u + 1, y + 5 * u + 1},
                             {x + u + 1, y + 3 * u + 1},
                             {x + 3 * u, y + 3 * u + 1},
                             {x + 3 * u, y + 5 * u + 1},
                             {x + 4 * u + 1, y + 5 * u + 1},
                             {x + 4 * u + 1, y},
                             {x + 3 * u, y},
                             {x + 3 * u, y + 2 * u},
                             {x + u + 1, y + 2 * u},
                             {x + u + 1, y}};
  // Colour needs both a colour device and a job that is not in grayscale; otherwise a dark grey is
  // used.
  const bool colour = fRequest.colourDevice && !fRequest.grayscale;
  HBRUSH brush = CreateSolidBrush(colour ? PreviewColor(0, 0, 255) : PreviewColor(64, 64, 64));
  HGDIOBJ oldBrush = SelectObject(fDc, brush);
  // Without a pen the polygon is filled and gets no outline.
  HGDIOBJ oldPen = SelectObject(fDc, GetStockObject(NULL_PEN));
  Polygon(fDc, corners, 12);
  SelectObject(fDc, oldPen);
  SelectObject(fDc, oldBrush);
  DeleteObject(brush);
}

// Draws four bars in a square in the page's lower left corner, with half the smaller inner side as
// its own side.
void CPreview::DrawBarChart(const RECT& cell) {
  const PreviewLayout& l = fLayout;
  const int i = l.inner;
  const int c = std::min(l.cellWidth - 2 * i, l.cellHeight - 2 * i);
  // The square is about ten of these units wide: one free, four bars of two units each, and one
  // free.
  const int d = std::max(1, c / 20);
  RECT s{cell.left + i, cell.bottom - i - c / 2, cell.left + i + c / 2, cell.bottom - i};
  s.left += Shift(), s.right += Shift();
  // On an enlarged page the chart may start below the sheet's margin; then it is left out.
  if (s.top > l.sheet.bottom - l.margin) return;
  // Whole multiples of 100 percent, so 0 for a reduced page. At 100 percent the square moves 2
  // pixels right and up, a white patch 3 pixels larger clears the text, and the frame ends up 1
  // pixel larger than the square.
  const int k = l.scale / 100;
  s.left += 2 * k, s.right += 2 * k, s.top -= 2 * k, s.bottom -= 2 * k;
  s = Inflated(s, 3 * k);
  Fill(s, PreviewColor(255, 255, 255));
  s = Inflated(s, -2 * k);
  const bool colour = fRequest.colourDevice && !fRequest.grayscale;
  const COLORREF colours[4] = {colour ? PreviewColor(255, 0, 0) : PreviewColor(117, 117, 117),
                               colour ? PreviewColor(255, 255, 0) : PreviewColor(243, 243, 243),
                               colour ? PreviewColor(0, 255, 0) : PreviewColor(204, 204, 204),
                               colour ? PreviewColor(0, 0, 255) : PreviewColor(64, 64, 64)};
  // Units from the square's top down to each bar, so a larger number means a lower bar.
  const int tops[4] = {7, 4, 5, 2};
  for (int b = 0; b < 4; ++b)
    Fill(RECT{s.left + (1 + 2 * b) * d, s.top + tops[b] * d, s.left + (3 + 2 * b) * d, s.bottom},
         colours[b]);
  // Comes last, so the frame stays whole where the bars touch the bottom.
  Outline(s, PS_SOLID, 1, PreviewColor(0, 0, 0));
}

void CPreview::OutlinedText(int x, int y, const RECT& clip, const std::u16string& text,
                            HFONT font) {
  HGDIOBJ old = SelectObject(fDc, font);
  const int mode = SetBkMode(fDc, TRANSPARENT);
  const COLORREF ink = SetTextColor(fDc, kWhite);
  const UINT n = static_cast<UINT>(text.size());
  // White copies one pixel up-left and down-right form an edge that keeps the blue text readable
  // over lines and bars.
  ExtTextOutW(fDc, x - 1, y - 1, ETO_CLIPPED, &clip, text.c_str(), n, nullptr);
  ExtTextOutW(fDc, x + 1, y + 1, ETO_CLIPPED, &clip, text.c_str(), n, nullptr);
  SetTextColor(fDc, kBlue);
  ExtTextOutW(fDc, x, y, ETO_CLIPPED, &clip, text.c_str(), n, nullptr);
  SetTextColor(fDc, ink);
  SetBkMode(fDc, mode);
  SelectObject(fDc, old);
}

// Writes the page number over the middle of its cell, in a size that follows the cell's share of
// the sheet.
void CPreview::DrawPageNumber(int k, const RECT& cell) {
  const PreviewLayout& l = fLayout;
  const int sheetSide = std::max(1, std::min(Width(l.sheet), Height(l.sheet)));
  const int dpi = GetDeviceCaps(fDc, LOGPIXELSY);
  // At 96 dpi, a cell of 58 x 90 on a 170 x 110 sheet gives 400 * 96 / 72 = 533, then 533 * 58 /
  // 110 = 281, then 281 / 11 = 25, so the font height is -25.
  const LONG height = -(((400 * dpi / 72) * std::min(l.cellWidth, l.cellHeight) / sheetSide) / 11);
  HFONT font = MakeFont(u"Arial", height, fRequest.pagesPerSheet == 6 ? 500 : 700, 0, 0);
  const std::u16string text = Decimal(k);
  // The text is measured with the font selected, as its extent depends on it.
  HGDIOBJ old = SelectObject(fDc, font);
  SIZE size{0, 0};
  GetTextExtentPoint32W(fDc, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(fDc, old);
  const int x = (cell.left + cell.right) / 2 - size.cx / 2 + Shift();
  const int y = (cell.top + cell.bottom) / 2 - size.cy / 2 + Shift();
  OutlinedText(x, y, cell, text, font);
  DeleteObject(font);
}

// Draws the watermark turned about the centre of the cell. Size, colour and text come from the
// request; the position is computed back from the centre to the corner at which GDI starts the
// text.
void CPreview::DrawWatermark(const RECT& cell) {
  const PreviewDescriptor& r = fRequest;
  const PreviewLayout& l = fLayout;
  if (r.noWatermark) return;
  const WatermarkDescriptor& w = r.watermark;
  const RECT& reference = r.pagesPerSheet > 1 ? l.paper : l.sheet;
  const int referenceSize = std::min(Width(reference), Height(reference));
  const int cellSize = std::min(Width(cell), Height(cell));
  const int dpi = GetDeviceCaps(fDc, LOGPIXELSY);
  // The size is in tenths of a point: 720 at 96 dpi gives -96. On a cell with smaller side 58 of a
  // 110 sheet that becomes -50, and dividing by code 2 gives -25.
  int64_t height = -MulDiv(w.size / 10, dpi, 72);
  if (referenceSize != 0) height = height * cellSize / referenceSize;
  height /= std::max(1, r.pagesPerSheet);
  // GDI reads a height of 0 as its default size, which would make a tiny watermark large.
  if (height == 0) height = -1;
  LONG weight = 0;
  BYTE italic = 0;
  switch (w.style) {
    case 0:
      weight = 400;
      break;
    case 1:
      weight = 700;
      break;
    case 2:
      weight = 400, italic = 1;
      break;
    case 3:
      weight = 700, italic = 1;
      break;
    default:
      break;
  }
  // The request has the angle in degrees, GDI wants tenths, so 52 becomes 520.
  HFONT font = MakeFont(w.fontFace, static_cast<LONG>(height), weight, italic, w.angle * 10);
  const BYTE s = static_cast<BYTE>(kShades[std::clamp(w.shadeIndex, 0, 9)]);
  COLORREF colour;
  if (r.grayscale) {
    colour = RGB(s, s, s);
  } else {
    // The code picks the channels held at 255, and the shade fills the others. Unlisted codes give
    // a neutral grey.
    switch (w.colourCode) {
      case 1:
        colour = RGB(255, s, s);
        break;
      case 2:
        colour = RGB(255, 255, s);
        break;
      case 3:
        colour = RGB(s, 255, s);
        break;
      case 4:
        colour = RGB(s, 255, 255);
        break;
      case 5:
        colour = RGB(s, s, 255);
        break;
      case 6:
        colour = RGB(255, s, 255);
        break;
      default:
        colour = RGB(s, s, s);
        break;
    }
  }
  // Applied last, so the lightening of econoMode 3 affects the finished colour.
  colour = PreviewColor(GetRValue(colour), GetGValue(colour), GetBValue(colour));
  // The length is kept within the array, and the text ends at the first zero if that comes sooner.
  const int length = std::clamp(w.textLength, 0, 511);
  const std::u16string text(w.text, std::find(w.text, w.text + length, u'\0'));
  HGDIOBJ old = SelectObject(fDc, font);
  SIZE size{0, 0};
  GetTextExtentPoint32W(fDc, text.c_str(), static_cast<int>(text.size()), &size);
  if (size.cx >= 32767) {
    // Past the measuring limit: the width is the sum of its characters'.
    size.cx = 0;
    for (char16_t ch : text) {
      SIZE one{0, 0};
      GetTextExtentPoint32W(fDc, &ch, 1, &one);
      size.cx += one.cx;
    }
  }
  TEXTMETRICA metrics{};
  GetTextMetricsA(fDc, &metrics);
  const double tw = size.cx, th = size.cy + metrics.tmInternalLeading - 8;
  // The text starts at its upper left corner, which lies `radius` from the centre at angle `phi`
  // before turning. For tw 60 and th 80 the radius is 50 and phi about 127 degrees, so unturned
  // text starts 30 left of the centre and 40 above it.
  const double radius = std::hypot(tw / 2, th / 2);
  // Empty text has no width to divide by.
  const double phi = tw == 0 ? 0 : kPi - std::atan((th / 2) / (tw / 2));
  double theta = std::fmod(w.angle * kPi / 180.0 + phi, 2 * kPi);
  // fmod keeps the sign, so negative angles are brought into the range from 0 to a full turn.
  if (theta < 0) theta += 2 * kPi;
  const int cx = (cell.left + cell.right) / 2, cy = (cell.top + cell.bottom) / 2;
  const int x = cx + static_cast<int>(std::cos(theta) * radius) + Shift();
  // Subtracted because y grows downwards on the screen.
  const int y = cy - static_cast<int>(std::sin(theta) * radius) + Shift();
  const int mode = SetBkMode(fDc, TRANSPARENT);
  const UINT n = static_cast<UINT>(text.size());
  if (GetDeviceCaps(fDc, BITSPIXEL) == 8) {
    // A palette display: the text is drawn black between two inversions of
    // the cell with the colour, so it shows in the colour.
    HBRUSH brush = CreateSolidBrush(colour);
    HGDIOBJ oldBrush = SelectObject(fDc, brush);
    PatBlt(fDc, cell.left, cell.top, Width(cell), Height(cell), PATINVERT);
    ExtTextOutW(fDc, x, y, ETO_CLIPPED, &cell, text.c_str(), n, nullptr);
    // Inverting twice restores the cell's pixels, while those the text set to 0 in between take on
    // the brush colour.
    PatBlt(fDc, cell.left, cell.top, Width(cell), Height(cell), PATINVERT);
    SelectObject(fDc, oldBrush);
    DeleteObject(brush);
  } else {
    const COLORREF ink = SetTextColor(fDc, colour);
    ExtTextOutW(fDc, x, y, ETO_CLIPPED, &cell, text.c_str(), n, nullptr);
    SetTextColor(fDc, ink);
  }
  SetBkMode(fDc, mode);
  SelectObject(fDc, old);
  // Possible now that the old font is selected again.
  DeleteObject(font);
}

// Draws one envelope: three short lines for the sender at the upper left, four longer ones for the
// address, then watermark and page number.
void CPreview::DrawEnvelopePicture(int k, const RECT& cell) {
  const PreviewDescriptor& r = fRequest;
  const PreviewLayout& l = fLayout;
  if (r.pagesPerSheet > 1) {
    FillRect(fDc, &cell, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    if (r.pageBorders) Outline(cell, PS_SOLID, 1, PreviewColor(0, 0, 0));
  }
  if (r.fitToPaper && !l.sameSize && !r.booklet) DrawFitOutlines(cell);
  RECT clip = r.pagesPerSheet > 1 || r.fitToPaper ? l.paper : l.sheet;
  POINT corners[2] = {{clip.left, clip.top}, {clip.right, clip.bottom}};
  // The clip region is in device units, unlike the rectangles used for drawing, so the corners are
  // converted first. The clip then lies just inside the border.
  LPtoDP(fDc, corners, 2);
  ClipTo(RECT{corners[0].x + 1, corners[0].y + 1, corners[1].x - 2, corners[1].y - 2});
  const int i = l.inner, ls = l.lineSpacing, shift = Shift();
  const int fifth = Width(cell) / 5;
  HPEN pen = CreatePen(PS_SOLID, 1, PreviewColor(128, 128, 128));
  HGDIOBJ old = SelectObject(fDc, pen);
  const int x0 = cell.left + i + shift;
  int y = cell.top + i + shift;
  // Also ends at the cell's inner edge, so a low envelope shows fewer lines.
  for (int line = 0; line < 3 && y <= cell.bottom - i + shift; ++line, y += ls) {
    MoveToEx(fDc, x0, y, nullptr);
    LineTo(fDc, x0 + fifth, y);
  }
  // The address starts two fifths across and down and is two fifths wide: in a cell 100 wide it
  // runs from 40 to 80 past the inner space.
  y = cell.top + i + 2 * Height(cell) / 5;
  for (int line = 0; line < 4 && y <= cell.bottom - i; ++line, y += ls) {
    MoveToEx(fDc, cell.left + i + 2 * fifth, y, nullptr);
    LineTo(fDc, cell.left + i + 4 * fifth, y);
  }
  SelectObject(fDc, old);
  DeleteObject(pen);
  // Comes before the page number, so the number lies on top.
  if (k == 1 || !r.firstPageOnly) DrawWatermark(cell);
  if (r.pagesPerSheet > 1) DrawPageNumber(k, cell);
  SelectClipRgn(fDc, nullptr);
}

// Draws a banner as three slanted panels folded back and forth, stacked for portrait and side by
// side for landscape. Panels 1 and 3 lean one way and panel 2 the other.
void CPreview::DrawBannerPicture() {
  const PreviewLayout& l = fLayout;
  const int L = l.sheet.left, T = l.sheet.top, W = l.cellWidth, H = l.cellHeight;
  const int w = W / 3, h = H / 3;
  const bool portrait = fRequest.orientation == 1;
  // Slant of the page numbers in degrees for each panel, portrait first; multiplied by 10 for the
  // font.
  const int angles[2][3] = {{-35, 35, -20}, {-5, 5, -5}};
  for (int p = 1; p <= 3; ++p) {
    POINT c[4];
    if (portrait) {
      if (p != 2)
        c[0] = {L + w, T + (p - 1) * h}, c[1] = {L + W - 1, T + (p - 1) * h},
        c[2] = {L + 2 * w, T + p * h - 1}, c[3] = {L, T + p * h - 1};
      else
        c[0] = {L, T + h - 1}, c[1] = {L + 2 * w, T + h - 1}, c[2] = {L + W - 1, T + 2 * h},
        c[3] = {L + w, T + 2 * h};
    } else {
      if (p != 2)
        c[0] = {L + (p - 1) * w, T}, c[1] = {L + p * w, T + h}, c[2] = {L + p * w, T + H - 1},
        c[3] = {L + (p - 1) * w, T + 2 * h - 1};
      else
        c[0] = {L + w, T + h}, c[1] = {L + 2 * w, T}, c[2] = {L + 2 * w, T + 2 * h - 1},
        c[3] = {L + w, T + H - 1};
    }
    // The panel's face white, a fold's visible back grey.
    HBRUSH face = CreateSolidBrush(p == 2 ? PreviewColor(128, 128, 128) : kWhite);
    HGDIOBJ oldBrush = SelectObject(fDc, face);
    HGDIOBJ oldPen = SelectObject(fDc, GetStockObject(BLACK_PEN));
    Polygon(fDc, c, 4);
    SelectObject(fDc, oldPen);
    SelectObject(fDc, oldBrush);
    DeleteObject(face);
    // Strokes standing for text across the panel's middle, 3 pixels apart.
    const int cx = (c[0].x + c[1].x + c[2].x + c[3].x) / 4;
    const int cy = (c[0].y + c[1].y + c[2].y + c[3].y) / 4;
    // Half the length of a text stroke, with a minimum so that small panels still show one.
    const int reach = std::max(2, std::min(w, h) / 4);
    for (int s = -2; s <= 2; ++s)
      Line(cx - reach, cy + 3 * s, cx + reach, cy + 3 * s, PS_SOLID, 1,
           PreviewColor(128, 128, 128));
    // Page numbers: 1 and 2, 3 and 4, then 5.
    const int panelSide = std::max(4, std::min(portrait ? W : w, portrait ? h : H));
    HFONT font = MakeFont(u"Arial", -std::max(4, panelSide / 4), 600, 0,
                          angles[portrait ? 0 : 1][p - 1] * 10);
    const RECT clip = l.sheet;
    // Panel p starts with page 2p - 1, so the three panels start with 1, 3 and 5.
    const int first = 2 * p - 1;
    OutlinedText(cx - reach, cy - 3 * 3, clip, Decimal(first), font);
    if (p < 3) OutlinedText(cx + reach / 2, cy + 3 * 3, clip, Decimal(first + 1), font);
    DeleteObject(font);
    if (p > 1) {
      // The fold shared with the previous panel.
      Line(c[0].x, c[0].y, c[1].x, c[1].y, PS_SOLID, 1, kWhite);
      Line(c[0].x, c[0].y, c[1].x, c[1].y, PS_DOT, 1, 0);
    }
  }
}

// Divides the sheet into n x n poster tiles and marks which ones are chosen.
void CPreview::DrawPosterTiles() {
  const PreviewDescriptor& r = fRequest;
  const PreviewLayout& l = fLayout;
  if (r.posterOption < 0 || r.posterOption > 3) return;
  // Options 0 to 3 stand for 2 to 5 tiles per side, so the index row * n + col stays below 25.
  const int n = r.posterOption + 2;
  const RECT& s = l.sheet;
  const int W = Width(s), H = Height(s);
  std::vector<int> xs{static_cast<int>(s.left)}, ys{static_cast<int>(s.top)};
  for (int k = 1; k < n; ++k) {
    // Each divider is computed from the sheet's edge, so rounding does not add up: a width of 100
    // in three parts is cut at 33 and 66.
    xs.push_back(s.left + k * W / n);
    ys.push_back(s.top + k * H / n);
    Fill(RECT{xs.back() - 1, s.top, xs.back() + 1, s.bottom}, PreviewColor(128, 128, 128));
    Fill(RECT{s.left, ys.back() - 1, s.right, ys.back() + 1}, PreviewColor(128, 128, 128));
  }
  xs.push_back(s.right), ys.push_back(s.bottom);
  for (int row = 0; row < n; ++row)
    for (int col = 0; col < n; ++col) {
      // Sides next to a divider give way by one pixel more than those on the sheet's edge. A sheet
      // 100 wide in two columns gets tiles from 1 to 48 and from 52 to 99.
      const RECT tile{(col == 0 ? xs[col] : xs[col] + 1) + 1,
                      (row == 0 ? ys[row] : ys[row] + 1) + 1,
                      (col == n - 1 ? xs[col + 1] : xs[col + 1] - 1) - 1,
                      (row == n - 1 ? ys[row + 1] : ys[row + 1] - 1) - 1};
      // A tile set to 1 gets a black and white frame and leaves the page visible; other values
      // cover the page with light grey.
      if (r.posterTiles[row * n + col] == 1) {
        Outline(tile, PS_SOLID, 1, 0);
        Outline(Inflated(tile, -3), PS_SOLID, 4, kWhite);
      } else {
        Outline(tile, PS_SOLID, 1, 0, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
      }
    }
  const COLORREF shadow = PreviewColor(113, 113, 113);
  // A shadow below and to the right, outside the sheet, makes the poster stand out.
  Line(s.left + 1, s.bottom + 2, s.right, s.bottom + 2, PS_SOLID, 4, shadow);
  Line(s.right + 2, s.top + 2, s.right + 2, s.bottom + 2, PS_SOLID, 4, shadow);
}

// Marks the fold where two pages meet: upright between portrait pages, which lie side by side, and
// level between landscape pages, which lie one above the other.
void CPreview::DrawFoldLine() {
  const RECT& p = fLayout.paper;
  if (fRequest.orientation == 1) {
    const int x = p.left + Width(p) / 2 - 1;
    Line(x, p.top, x, p.bottom, PS_DOT, 1, kGrey);
  } else {
    const int y = p.top + Height(p) / 2;
    Line(p.left, y, p.right, y, PS_DOT, 1, kGrey);
  }
}

// Draws spiral rings along the binding edge: the top when pages flip up, the right when pages run
// from the right, otherwise the left.
void CPreview::DrawBindingRings() {
  const RECT& p = fLayout.paper;
  const int m = fLayout.margin;
  // Along the edge: a position and which way is outside.
  const bool top = fRequest.flipPagesUp != 0;
  const bool right = !top && (fLayout.order == 2 || fLayout.order == 3);
  const int edge = top ? p.top : right ? p.right - 1 : p.left;
  const int outward = right ? 1 : -1;
  // Half a margin stays free at both ends of the edge.
  const int start = (top ? p.left : p.top) + m / 2, end = (top ? p.right : p.bottom) - m / 2;
  auto across = [&](int along, int from, int to, COLORREF colour) {
    // From `from` to `to` pixels outside the edge (negative: inside).
    const int a = edge + outward * from, b = edge + outward * to;
    if (top)
      Line(along, a, along, b, PS_SOLID, 1, colour);
    else
      Line(a, along, b, along, PS_SOLID, 1, colour);
  };
  // One ring each 5 pixels: a grey and white loop outside the paper and, in the next pixel row, a
  // black stroke that crosses the edge.
  for (int at = start; at < end; at += 5) {
    across(at, 7, 5, kGrey);
    across(at, 5, 3, kWhite);
    across(at, 3, 1, kGrey);
    across(at + 1, 5, 3, kGrey);
    across(at + 1, 3, -3, 0);
  }
}

// Puts a page-turn bitmap in the lower corner away from the binding, leaving out its surroundings
// so that the page shows through.
void CPreview::DrawTurnPageSymbol() {
  const PreviewDescriptor& r = fRequest;
  const RECT& p = fLayout.paper;
  if (r.duplex == 1) return;
  const bool mirrored = GetLayout(fDc) == LAYOUT_RTL;
  const bool otherSide = fLayout.order == 2 || fLayout.order == 3;
  int id;
  if (!r.flipPagesUp)
    id = mirrored != otherSide ? kTurnPageLeftMirrored : kTurnPageLeft;
  else
    id = mirrored != otherSide ? kTurnPageUpMirrored : kTurnPageUp;
  HBITMAP picture = LoadBitmapW(OemModuleInstance(), MAKEINTRESOURCEW(static_cast<WORD>(id)));
  if (!picture) return;
  BITMAP info{};
  GetObjectA(picture, sizeof info, &info);
  const int bw = info.bmWidth, bh = info.bmHeight;
  const int left = otherSide ? p.left : p.right - bw;
  const int topY = p.bottom - bh;
  HDC pictureDc = CreateCompatibleDC(fDc);
  HDC copyDc = CreateCompatibleDC(fDc);
  HDC maskDc = CreateCompatibleDC(fDc);
  HBITMAP copy = CreateCompatibleBitmap(fDc, bw, bh);
  HBITMAP mask = CreateBitmap(bw, bh, 1, 1, nullptr);
  // If anything could not be created the drawing is skipped, but whatever exists is still released
  // below.
  if (pictureDc && copyDc && maskDc && copy && mask && bw > 0 && bh > 0) {
    HGDIOBJ oldPicture = SelectObject(pictureDc, picture);
    HGDIOBJ oldCopy = SelectObject(copyDc, copy);
    HGDIOBJ oldMask = SelectObject(maskDc, mask);
    // The filling is done on a copy, because the untouched picture is needed for the final blits.
    BitBlt(copyDc, 0, 0, bw, bh, pictureDc, 0, 0, SRCCOPY);
    // What is connected to the top-left pixel and of its colour is clear.
    constexpr COLORREF kClear = RGB(128, 128, 0);
    HBRUSH clear = CreateSolidBrush(kClear);
    HGDIOBJ oldBrush = SelectObject(copyDc, clear);
    // Filling from the corner stops at the outline, so the same colour inside the picture stays
    // opaque.
    ExtFloodFill(copyDc, 0, 0, GetPixel(copyDc, 0, 0), FLOODFILLSURFACE);
    SelectObject(copyDc, oldBrush);
    DeleteObject(clear);
    SetBkColor(copyDc, kClear);
    // A blit from colour to monochrome sets pixels of the source's background colour to 1 and
    // others to 0, which makes the mask.
    BitBlt(maskDc, 0, 0, bw, bh, copyDc, 0, 0, SRCCOPY);
    // When the mask is blitted to the screen, 1 becomes the background colour and 0 the text
    // colour; they must be white and black for the AND to work.
    const COLORREF back = SetBkColor(fDc, kWhite);
    const COLORREF ink = SetTextColor(fDc, 0);
    // XOR, AND, XOR: where the mask is white the picture cancels itself and the page remains;
    // where it is black the page is cleared and the last step leaves the picture.
    BitBlt(fDc, left, topY, bw, bh, pictureDc, 0, 0, SRCINVERT);
    BitBlt(fDc, left, topY, bw, bh, maskDc, 0, 0, SRCAND);
    BitBlt(fDc, left, topY, bw, bh, pictureDc, 0, 0, SRCINVERT);
    SetTextColor(fDc, ink);
    SetBkColor(fDc, back);
    // The bitmaps have to leave their contexts before they can be deleted.
    SelectObject(maskDc, oldMask);
    SelectObject(copyDc, oldCopy);
    SelectObject(pictureDc, oldPicture);
  }
  if (mask) DeleteObject(mask);
  if (copy) DeleteObject(copy);
  if (maskDc) DeleteDC(maskDc);
  if (copyDc) DeleteDC(copyDc);
  if (pictureDc) DeleteDC(pictureDc);
  DeleteObject(picture);
}

// Chooses the staple picture by finishing code and accessory class. Codes outside 0 to 9 count as
// 0, which means none, and 9 is drawn along the fold.
void CPreview::DrawStaples() {
  const PreviewDescriptor& r = fRequest;
  const RECT& p = fLayout.paper;
  int code = r.stapleCode;
  if (code < 0 || code > 9) code = 0;
  if (code == 0) return;
  if (code == 9) {
    DrawSaddleStitches();
    return;
  }
  int orientation = r.orientation;
  // The corners refer to the sheet as shown, so codes 2 and 4 swap the orientation as in
  // FitPaperInFrame.
  if (r.pagesPerSheet == 2 || r.pagesPerSheet == 4) orientation = orientation == 1 ? 2 : 1;
  const bool rotate = r.rotate180 != 0;
  const LONG L = p.left, T = p.top, R = p.right, B = p.bottom;
  // By effective orientation, then rotation: from and to of one staple.
  const LONG diagonal[2][2][4] = {{{L + 2, T + 2, L + 8, T + 8}, {R - 3, B - 3, R - 9, B - 9}},
                                  {{R - 3, T + 2, R - 9, T + 8}, {L + 2, B - 3, L + 8, B - 9}}};
  const LONG single[2][2][4] = {{{L + 3, T + 3, L + 9, T + 3}, {R - 3, B - 3, R - 9, B - 3}},
                                {{R - 3, T + 3, R - 3, T + 9}, {L + 3, B - 3, L + 3, B - 9}}};
  const int o = orientation == 1 ? 0 : 1, t = rotate ? 1 : 0;
  auto staple = [&](const LONG(&at)[4]) { Line(at[0], at[1], at[2], at[3], PS_SOLID, 2, 0); };
  switch (r.accessoryClass) {
    case 1:
      // Class 1 shows a staple for code 8 and class 2 for code 1 with letterOrA4 set; their other
      // codes draw nothing.
      if (code == 8) staple(diagonal[o][t]);
      return;
    case 2:
      if (r.letterOrA4 && code == 1) staple(single[o][t]);
      return;
    default:
      DrawGeneralStaples(code);
      return;
  }
}

// Draws the staples of the remaining accessory classes along one edge of the paper.
void CPreview::DrawGeneralStaples(int code) {
  const PreviewDescriptor& r = fRequest;
  const RECT& p = fLayout.paper;
  int orientation = r.orientation;
  if (r.pagesPerSheet == 2 || r.pagesPerSheet == 4) orientation = orientation == 1 ? 2 : 1;
  const bool rotate = r.rotate180 != 0;
  // The staples run along the side when portrait goes with letterOrA4 or landscape goes without
  // it; otherwise they run along the top.
  const bool side = (orientation == 1 && r.letterOrA4) || (orientation == 2 && !r.letterOrA4);
  // Positions along the edge from its start (`lo`) to its end (`hi`); the
  // staple line lies `at` across, and `toEdge` points to the paper's edge.
  const int lo = side ? p.top : p.left, hi = side ? p.bottom : p.right;
  // Four pixels inside the edge; a turned sheet uses the opposite edge.
  const int at = side ? (rotate ? p.right - 4 : p.left + 4) : (rotate ? p.bottom - 4 : p.top + 4);
  const int toEdge = rotate ? 1 : -1;
  const int length = hi - lo;
  auto staple = [&](int from, int to, int across, int style, int width, COLORREF colour) {
    if (side)
      Line(across, from, across, to, style, width, colour);
    else
      Line(from, across, to, across, style, width, colour);
  };
  auto black = [&](int from, int to) { staple(from, to, at, PS_SOLID, 2, 0); };
  const int in = side ? 0 : 3;  // along the top edge two staples sit 3 pixels further in
  switch (code) {
    case 1:
    case 8:
      // Code 8 without letterOrA4 goes on as code 1, a single straight staple near one end.
      if (code == 8 && r.letterOrA4) {
        // One diagonal staple at the top corner (the bottom one turned).
        if (!rotate)
          Line(p.left + 2, p.top + 2, p.left + 8, p.top + 8, PS_SOLID, 2, 0);
        else
          Line(p.right - 3, p.bottom - 3, p.right - 9, p.bottom - 9, PS_SOLID, 2, 0);
        return;
      }
      if (!rotate)
        black(lo + 3, lo + 7);
      else
        black(hi - 3, hi - 7);
      return;
    case 2: {
      // Two staples a quarter of the length from each end: on a side of 110 they cover 27 to 31
      // and 79 to 83.
      const int q = length / 4 + in;
      black(lo + q, lo + q + 4);
      black(hi - q, hi - q - 4);
      return;
    }
    case 3: {
      // Places the middle staple: a length of 110 gives 98 / 2 + 4 = 53, so it covers 53 to 57,
      // about the centre.
      const int q = (length - 12) / 2 + 4;
      black(lo + 3, lo + 7);
      black(lo + q, lo + q + 4);
      black(hi - 3, hi - 7);
      return;
    }
    case 6: {
      // Spreads six staples of 4 pixels: a length of 110 gives a gap of 16 and starts at 2, 22, 42
      // and so on to 102.
      const int g = std::max(8, (length - 28) / 5);
      for (int t = 0; t < 6; ++t) {
        const int from = lo + t * (g + 4) + 2;
        // On a short edge the minimum gap of 8 may not leave room for six: with 60 pixels the
        // sixth would start at 62, so five are drawn.
        if (from + 4 > hi - 2) break;
        black(from, from + 4);
      }
      return;
    }
    case 7:
      // Three dotted lines, each one pixel nearer the paper's edge and one pixel further back
      // along it.
      for (int k = 0; k < 3; ++k) staple(lo + 3 - k, hi - 1 - k, at + toEdge * k, PS_DOT, 1, kGrey);
      return;
    default:
      return;
  }
}

// Draws two stitches on the paper's centre line. In a booklet they lie on the line that
// DrawFoldLine draws, so the two positions must stay the same.
void CPreview::DrawSaddleStitches() {
  const RECT& p = fLayout.paper;
  const int W = Width(p), H = Height(p);
  const bool vertical = (fRequest.orientation == 2 && !fRequest.booklet) ||
                        (fRequest.orientation == 1 && fRequest.booklet);
  if (vertical) {
    const int x = p.left + W / 2 - 1;
    // Each stitch is a third of the height from its own end: 36 pixels from top and bottom on a
    // height of 110.
    for (int c : {static_cast<int>(p.top) + H / 3, static_cast<int>(p.bottom) - H / 3})
      Line(x, c - 3, x, c + 3, PS_SOLID, 2, 0);
  } else {
    const int y = p.top + H / 2;
    for (int c : {static_cast<int>(p.left) + W / 3, static_cast<int>(p.right) - W / 3})
      Line(c - 3, y, c + 3, y, PS_SOLID, 2, 0);
  }
}
