// The page preview: a small picture of the printed sheet as the current
// settings would print it, drawn into one of two frame controls of a page
// (311 portrait-shaped, 310 landscape-shaped). A page fills a
// PreviewDescriptor from its working settings before every paint, hands it
// over with SetRequest and calls Paint from its own WM_PAINT.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win32/gdi/screenpaint.h"

inline constexpr int kPreviewPortraitFrame = 311;
inline constexpr int kPreviewLandscapeFrame = 310;
// Turn-page symbols: flip pages up off (and its mirror image), on (mirror).
inline constexpr int kTurnPageLeft = 137, kTurnPageLeftMirrored = 140;
inline constexpr int kTurnPageUp = 133, kTurnPageUpMirrored = 142;

struct WatermarkDescriptor {
  WCHAR text[512];
  WCHAR fontFace[512];
  int32_t shadeIndex;  // 0 to 9 into the shade table
  int32_t spare;
  int32_t colourCode;  // 0 grey, 1 red, 2 yellow, 3 green, 4 cyan, 5 blue, 6 magenta
  int32_t style;       // 0 regular, 1 bold, 2 italic, 3 bold italic
  int32_t size;        // tenths of a point
  int32_t angle;       // degrees, counter-clockwise
  int32_t textLength;
  int32_t direction;  // 0: the angle follows the paper's diagonal
};

struct PreviewDescriptor {
  int16_t orientation;    // 1 portrait, 2 landscape
  int16_t duplex;         // 1 one-sided, 2 long edge, 3 short edge
  int32_t pagesPerSheet;  // choice 1 to 6: 1, 2, 4, 6, 9, 16 pages a sheet
  int32_t pageBorders;
  int32_t pageOrder;  // 0 to 3
  int32_t econoMode;  // 1 no option, 2 off, 3 on
  int32_t booklet;    // 0 off, 1, 2 (right to left)
  WatermarkDescriptor watermark;
  int32_t scale;           // percent
  int32_t stapleCode;      // 0 none .. 9 saddle stitch
  int32_t accessoryClass;  // 0 general, 1 diagonal-corner, 2 single-corner stapler
  int32_t rotate180;
  int32_t letterOrA4;
  int32_t firstPageOnly;
  int32_t grayscale;
  int32_t processorLevel;  // 1, 2 or 3
  int32_t colourDevice;
  HWND portraitFrame;
  HWND landscapeFrame;
  int32_t noWatermark;
  int32_t flipPagesUp;
  int32_t fitToPaper;
  int32_t scaleToFit;
  int32_t paperWidth, paperHeight;    // tenths of a millimetre
  int32_t targetWidth, targetHeight;  // tenths of a millimetre
  int32_t posterOn;
  int32_t envelope;
  int32_t posterOption;  // 0 to 3: 2 x 2 to 5 x 5 tiles
  int32_t banner;
  int32_t posterTiles[25];  // row by row, 1 = printed
  int32_t tilesPerSide;     // 2 to 5
};

// The layout of the last paint, in the frame's client pixels.
struct PreviewLayout {
  HWND frame = nullptr;
  RECT sheet{};  // the document paper drawn to scale
  RECT paper{};  // the sheet the pages are printed on
  int margin = 0;
  int rows = 1, columns = 1;
  int cellWidth = 0, cellHeight = 0;
  int verticalGap = 0, horizontalGap = 0;
  int inner = 0, lineSpacing = 2;
  int scale = 100;
  int order = 0;  // the cell order, a booklet's included
  bool sameSize = false;
  std::vector<RECT> cells;  // in drawing (and numbering) order
};

class CPreview {
 public:
  CPreview();
  CPreview(const CPreview&) = delete;
  CPreview& operator=(const CPreview&) = delete;

  // Copies the descriptor and normalises it for the print-processor level.
  void SetRequest(const PreviewDescriptor& request);
  const PreviewDescriptor& Request() const { return fRequest; }
  // Draws the whole picture into the frame it shows (from the page's WM_PAINT).
  void Paint();
  // The union of the two controls' rectangles in the dialog's client
  // coordinates, inflated by 10 pixels.
  static RECT GetUpdateRect(HWND dialog, int firstId, int secondId);

  // The paper (tenths of a millimetre) drawn to scale inside the frame.
  RECT FitPaperInFrame(const RECT& frame, int paperWidth, int paperHeight) const;
  // Rows, columns, cell size, gaps and spacing over the sheet rectangle.
  void ComputeGrid();
  COLORREF PreviewColor(BYTE r, BYTE g, BYTE b) const;
  const PreviewLayout& Layout() const { return fLayout; }

  // The defaults of the watermark the pages show.
  std::u16string fWatermarkFont = u"Arial";
  std::u16string fWatermarkText = u"Confidential";
  int fWatermarkAngle = 52;

 private:
  void ComputeFrames(HWND frame);
  void ComputeCells();
  void DrawPagePicture(int k, const RECT& cell);
  void DrawEnvelopePicture(int k, const RECT& cell);
  void DrawBannerPicture();
  void DrawTextLines(int k, const RECT& cell);
  void DrawHeadingGlyph(const RECT& cell);
  void DrawBarChart(const RECT& cell);
  void DrawPageNumber(int k, const RECT& cell);
  void DrawWatermark(const RECT& cell);
  void DrawPosterTiles();
  void DrawFoldLine();
  void DrawBindingRings();
  void DrawTurnPageSymbol();
  void DrawStaples();
  void DrawGeneralStaples(int code);
  void DrawSaddleStitches();
  void DrawFitOutlines(const RECT& cell);
  void ClipTo(RECT clip);
  void Line(int x0, int y0, int x1, int y1, int style, int width, COLORREF colour);
  void Outline(const RECT& r, int style, int width, COLORREF colour, HBRUSH fill = nullptr);
  void Fill(const RECT& r, COLORREF colour);
  void OutlinedText(int x, int y, const RECT& clip, const std::u16string& text, HFONT font);
  int Shift() const;  // (m - i) below 100 %, else 0

  PreviewDescriptor fRequest{};
  PreviewLayout fLayout;
  HDC fDc = nullptr;
};
