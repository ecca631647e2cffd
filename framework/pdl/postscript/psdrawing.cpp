// Drawing operations: numbers followed by the procset's operator words.
#include "framework/pdl/postscript/pslib.h"
#include "framework/pdl/postscript/psoperators.h"

namespace {

// Raster operations that the procset draws one-bit images with as masks.
constexpr uint8_t kMaskRops[] = {34, 136, 184, 186, 226};

}  // namespace

// WriteOpSpace ends the word with a space, so further operations continue on the same line. The
// numbers a word needs have to be written before it, as PostScript takes its operands from the
// stack.
uint16_t GPSLib::NewPath() { return WriteOpSpace(kPSOpNewPath); }

uint16_t GPSLib::ClosePath() { return WriteOpSpace(kPSOpClosePath); }

uint16_t GPSLib::Paint() { return WriteOpSpace(kPSOpPaint); }

uint16_t GPSLib::MoveOrLine(int16_t x, int16_t y) { return WriteIntIntOp(x, y, kPSOpMoveOrLine); }

// Sends the count and the two words, but no points, as none are passed in. The count is written
// unsigned, so 40000 stays 40000 instead of turning negative as a 16-bit signed number would.
uint16_t GPSLib::Polyline(uint16_t count) {
  WriteUShort(count);
  WriteOpSpace(kPSOpPointCount);
  WriteOpSpace(kPSOpPolyline);
  return kPSOk;
}

uint16_t GPSLib::PolyBezier(uint16_t count) {
  WriteUShort(count);
  WriteOpSpace(kPSOpPointCount);
  WriteOpSpace(kPSOpPolyBezier);
  return kPSOk;
}

// The procset takes a size and a corner, not two corners: (10, 20, 110, 70) becomes 100 50 10 20
// and then B to paint or BP for the path only. The differences are cut to 16 bits, so a width or
// height must fit in an int16_t.
uint16_t GPSLib::Rectangle(int16_t left, int16_t top, int16_t right, int16_t bottom, bool paint) {
  return WriteFourIntOp(static_cast<int16_t>(right - left), static_cast<int16_t>(bottom - top),
                        left, top, paint ? kPSOpRectangle : kPSOpRectanglePath);
}

// The box and the corner ellipse are sent first, each with its own word, and the final word draws
// from them: 1 2 30 40 b 5 6 d AB.
uint16_t GPSLib::RoundRect(int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t ew,
                           int16_t eh) {
  WriteFourIntOp(left, top, right, bottom, kPSOpBoundingBox);
  WriteIntIntOp(ew, eh, kPSOpCornerEllipse);
  WriteOpSpace(kPSOpRoundRect);
  return kPSOk;
}

// Shared by Arc, Chord and Pie, which differ in the closing word. The two points go first with
// code 0, which writes the four numbers without a word after them; the box and its word follow.
uint16_t GPSLib::WriteArcShape(int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t x1,
                               int16_t y1, int16_t x2, int16_t y2, uint32_t code) {
  WriteFourIntOp(x1, y1, x2, y2, 0);
  WriteFourIntOp(left, top, right, bottom, kPSOpBoundingBox);
  WriteOpSpace(code);
  return kPSOk;
}

uint16_t GPSLib::Arc(int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t x1,
                     int16_t y1, int16_t x2, int16_t y2, int16_t direction) {
  // The direction has to be sent ahead of the shape that uses it. Chord and Pie take no direction
  // and send none.
  WriteIntOp(direction, kPSOpArcDirection);
  return WriteArcShape(left, top, right, bottom, x1, y1, x2, y2, kPSOpArc);
}

uint16_t GPSLib::Chord(int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t x1,
                       int16_t y1, int16_t x2, int16_t y2) {
  return WriteArcShape(left, top, right, bottom, x1, y1, x2, y2, kPSOpChord);
}

uint16_t GPSLib::Pie(int16_t left, int16_t top, int16_t right, int16_t bottom, int16_t x1,
                     int16_t y1, int16_t x2, int16_t y2) {
  return WriteArcShape(left, top, right, bottom, x1, y1, x2, y2, kPSOpPie);
}

uint16_t GPSLib::Ellipse(int16_t left, int16_t top, int16_t right, int16_t bottom) {
  WriteFourIntOp(left, top, right, bottom, kPSOpBoundingBox);
  WriteOpSpace(kPSOpEllipse);
  return kPSOk;
}

// Here the word goes first and ends its line, and the numbers follow it. They are sent as x, y
// although the parameters come as y, x: ScanLines(300, 20, 4) gives S, a new line, then 20 300 4.
uint16_t GPSLib::ScanLines(int16_t y, int16_t x, uint16_t count) {
  WriteOp(kPSOpScanLines);
  WriteInt(x);
  WriteInt(y);
  WriteUShort(count);
  return kPSOk;
}

uint16_t GPSLib::SetFillMode(int16_t mode) { return WriteIntOp(mode, kPSOpFillMode); }

uint16_t GPSLib::SetClipMode(int16_t mode) { return WriteIntOp(mode, kPSOpClipMode); }

// Sends the mode first, and stops there if that fails. The rectangle is turned into size and
// corner as in Rectangle: (5, 6, 105, 56) with mode 1 gives 1 e 100 50 5 6 CB.
uint16_t GPSLib::ClipToRectangle(int16_t left, int16_t top, int16_t right, int16_t bottom,
                                 int16_t mode) {
  uint16_t rc = WriteIntOp(mode, kPSOpClipRegion);
  if (rc != kPSOk) return rc;
  return WriteFourIntOp(static_cast<int16_t>(right - left), static_cast<int16_t>(bottom - top),
                        left, top, kPSOpClipToRectangle);
}

uint16_t GPSLib::ClipToPath(int16_t mode) {
  WriteIntOp(mode, kPSOpClipRegion);
  WriteOpSpace(kPSOpClipToPath);
  return kPSOk;
}

uint16_t GPSLib::InitClip() { return WriteOpSpace(kPSOpInitClip); }

uint16_t GPSLib::SetLineWidth(int16_t w) { return WriteIntOp(w, kPSOpLineWidth); }

// The values go out as a PostScript array ahead of the word, so 12 and 5 give [12 5 ]W. The
// pointer must cover count values.
uint16_t GPSLib::SetDash(const int16_t* values, uint32_t count) {
  WriteIntArray(values, count);
  WriteOpSpace(kPSOpDash);
  return kPSOk;
}

uint16_t GPSLib::SetLineCap(int16_t cap) { return WriteIntOp(cap, kPSOpLineCap); }

uint16_t GPSLib::SetLineJoin(int16_t join) { return WriteIntOp(join, kPSOpLineJoin); }

uint16_t GPSLib::SetMiterLimit(int16_t limit) { return WriteIntOp(limit, kPSOpMiterLimit); }

uint16_t GPSLib::SetNullBrush() { return WriteOpSpace(kPSOpNullBrush); }

// Writes n components and the word, then records the colour for LastColor. Pen and brush share
// that record, so it holds whichever was set last. The pointer must cover n bytes, with n being 1
// for gray or 3 for RGB.
uint16_t GPSLib::WriteColorOp(const uint8_t* rgb, int n, uint32_t code) {
  for (int i = 0; i < n; ++i) WriteInt(rgb[i]);
  WriteOpSpace(code);
  // A gray level is copied to all three components, so gray 99 is remembered as 99, 99, 99 and
  // readers need not know which kind was set.
  for (int i = 0; i < 3; ++i) fLastColor[i] = rgb[n == 3 ? i : 0];
  return kPSOk;
}

uint16_t GPSLib::SetBrushGray(uint8_t g) { return WriteColorOp(&g, 1, kPSOpBrushGray); }

uint16_t GPSLib::SetBrushRGB(uint8_t r, uint8_t g, uint8_t b) {
  const uint8_t rgb[3] = {r, g, b};
  return WriteColorOp(rgb, 3, kPSOpBrushRGB);
}

uint16_t GPSLib::SetPatternBrush() { return WriteOpSpace(kPSOpPatternBrush); }

uint16_t GPSLib::SetNullPen() { return WriteOpSpace(kPSOpNullPen); }

uint16_t GPSLib::SetPenGray(uint8_t g) { return WriteColorOp(&g, 1, kPSOpPenGray); }

uint16_t GPSLib::SetPenRGB(uint8_t r, uint8_t g, uint8_t b) {
  const uint8_t rgb[3] = {r, g, b};
  return WriteColorOp(rgb, 3, kPSOpPenRGB);
}

uint16_t GPSLib::SetPatternPen(int16_t id) { return WriteIntOp(id, kPSOpPatternPen); }

uint16_t GPSLib::SetImageColorSpace(int32_t rgb) { return WriteIntOp(rgb, kPSOpImageColorSpace); }

// The palette bytes travel as a hex string in angle brackets, so they stay printable whatever
// their values: 0x00 0xFF is sent as <00FF>.
uint16_t GPSLib::SetPalette(int16_t kind, int16_t depth, const uint8_t* bytes, uint32_t count) {
  WriteInt(kind);
  WriteInt(depth);
  WriteHexString(bytes, count);
  WriteOpSpace(kPSOpPalette);
  return kPSOk;
}

// Sends the image's properties one by one, each with its own word, and the begin word last, once
// they are all in place. Depth 8 with a 40 x 30 source drawn at 400 x 300 and mapping 1 gives 1 h
// 8 i 40 j 30 k 400 300 g AP.
uint16_t GPSLib::BeginImage(int16_t mapping, int16_t depth, int16_t srcW, int16_t srcH,
                            int16_t destW, int16_t destH) {
  WriteIntOp(mapping, kPSOpColorMapping);
  WriteIntOp(depth, kPSOpColorDepth);
  WriteIntOp(srcW, kPSOpSrcWidth);
  WriteIntOp(srcH, kPSOpSrcHeight);
  WriteIntIntOp(destW, destH, kPSOpDestSize);
  WriteOpSpace(kPSOpBeginImage);
  return kPSOk;
}

uint16_t GPSLib::BeginPattern(int16_t mapping, int16_t depth, int16_t srcW, int16_t srcH,
                              int16_t destW, int16_t destH, int16_t transparent) {
  WriteIntOp(mapping, kPSOpColorMapping);
  WriteIntOp(depth, kPSOpColorDepth);
  // The one property that BeginImage does not send; it must come before the begin word like the
  // others.
  WriteIntOp(transparent, kPSOpTransparentPattern);
  WriteIntOp(srcW, kPSOpSrcWidth);
  WriteIntOp(srcH, kPSOpSrcHeight);
  WriteIntIntOp(destW, destH, kPSOpDestSize);
  WriteOpSpace(kPSOpBeginPattern);
  return kPSOk;
}

uint16_t GPSLib::WriteDataBlockHeader(int16_t startLine, int16_t lines, int16_t compression,
                                      uint32_t code, bool lineAfterLength) {
  // Tells the printer how the data is wrapped: 0 for binary, 2 for ASCII85, 1 when neither is set.
  // Binary wins if both flags are on.
  int16_t wrapping = fBinary ? 0 : (fASCII85 ? 2 : 1);
  WriteFourIntOp(startLine, lines, compression, wrapping, code);
  // The length comes from the library's state, not from an argument, so it has to be set before
  // the block header is written.
  WriteInt(fDataLength);
  WriteOperator(kPSOpReadData, lineAfterLength);
  return kPSOk;
}

uint16_t GPSLib::ImageBlock(int16_t startLine, int16_t lines, int16_t compression) {
  // Passes the binary flag as the choice of line ending after the length, while PatternBlock
  // passes false in both modes.
  return WriteDataBlockHeader(startLine, lines, compression, kPSOpImageBlock, fBinary);
}

uint16_t GPSLib::PatternBlock(int16_t startLine, int16_t lines, int16_t compression) {
  return WriteDataBlockHeader(startLine, lines, compression, kPSOpPatternBlock, false);
}

uint16_t GPSLib::EndImage() { return WriteOpSpace(kPSOpEndImage); }

uint16_t GPSLib::NoOp() { return WriteOpSpace(kPSOpNoOp); }

// Keeps the full 16-bit code for CurrentRop but sends only the low byte, so 0xA1B8 goes out as
// 184.
uint16_t GPSLib::SetRop(uint16_t code) {
  fRop = code;
  return WriteIntOp(code & 0xFF, kPSOpRop);
}

uint16_t GPSLib::SetTransparency(int32_t mode) { return WriteIntOp(mode, kPSOpTransparency); }

uint16_t GPSLib::Translate(int16_t x, int16_t y) { return WriteIntIntOp(x, y, kPSOpTranslate); }

uint16_t GPSLib::Rotate(double angle) { return WriteRealOp(angle, kPSOpRotate); }

uint16_t GPSLib::Scale(double sx, double sy) { return WriteRealRealOp(sx, sy, kPSOpScale); }

// Compares only the low byte, the part SetRop sends: 0xFFB8 counts as 184 and matches, while
// 0x2200 has a low byte of 0 and does not.
bool GPSLib::IsMaskRop() const {
  uint8_t low = static_cast<uint8_t>(fRop & 0xFF);
  for (uint8_t rop : kMaskRops)
    if (rop == low) return true;
  return false;
}
