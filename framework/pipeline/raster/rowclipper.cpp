/*
 * Cuts rows to the part of a clip rectangle that overlaps the source. Start works out offsets,
 * shift and mask once, and ReadRow then skips the rows above the cut and moves each row left
 * within the caller's buffer.
 */
#include "framework/pipeline/raster/rowclipper.h"

#include <cstring>

#include "framework/pipeline/raster/rasterbridge.h"

int32_t GRowClipper::Start() {
  if (!fNext || !fClip) return 0;
  if (ClipRegion(*fClip) != 0) return 0;
  GRasterRect clip;
  if (!ClipBounds(*fClip, clip)) return 0;
  GRasterRect bounds = fNext->GetBounds();
  GRasterRect cut = IntersectRasterRects(bounds, clip);
  if (cut.IsEmpty() || cut == bounds) return 0;
  fStarted = 1;
  fClipped = cut;
  fTopOffset = uint16_t(cut.y0 - bounds.y0);
  fLeftOffset = uint16_t(cut.x0 - bounds.x0);
  fBitsPerPixel = fNext->GetBitsPerPixel();
  const uint32_t bits = uint32_t(cut.Width()) * fBitsPerPixel;
  fShift = uint8_t((uint32_t(fLeftOffset) * fBitsPerPixel) % 8);
  fOutputRowBytes = (bits + 7) / 8;
  // Keeps only the used bits of the last byte: 10 bits take 2 bytes and give 0xC0. A 0 means the
  // row ends on a byte boundary.
  fLastMask = bits % 8 ? uint8_t(0xFF << (8 - bits % 8)) : 0;
  // The extra byte gives the shift in ReadRow room to read one past the row.
  fMaxRowBytes = fNext->GetMaxRowBytes() + 1;
  fFirstRead = 1;
  return 1;
}

int32_t GRowClipper::ReadRow(uint8_t* buffer, uint16_t& rowNumber, uint32_t& length,
                             uint8_t& repeatCount, uint8_t& rowCount) {
  if (fFirstRead) {
    fFirstRead = 0;
    if (fTopOffset) fNext->SkipRows(fTopOffset);
  }
  uint32_t got = 0;
  int32_t status = fNext->ReadRow(buffer, rowNumber, got, repeatCount, rowCount);
  if (status != 0) return status;
  if (got == 0) {
    length = 0;
    return 0;
  }
  rowNumber = uint16_t(rowNumber - fTopOffset);
  const int32_t left = fClipped.Height() - int32_t(rowNumber);
  // A repeated row must not run past the bottom of the cut: with 2 rows left, a repeat of 5
  // becomes 2.
  if (left > 0 && repeatCount > left) repeatCount = uint8_t(left);
  if (fLeftOffset) {
    const uint32_t from = (uint32_t(fLeftOffset) * fBitsPerPixel) / 8;
    // The byte after the row is read by the shift below: make it defined.
    if (got < fMaxRowBytes) buffer[got] = 0;
    if (fShift == 0) {
      std::memmove(buffer, buffer + from, fOutputRowBytes);
    } else {
      const uint8_t* src = buffer + from;
      // Working upwards in place is sound because src never lies before buffer. With a shift of 3,
      // the bytes 0x1F 0xE0 give 0xFF.
      for (uint32_t i = 0; i < fOutputRowBytes; ++i)
        buffer[i] = uint8_t(((uint32_t(src[i]) << 8 | src[i + 1]) >> (8 - fShift)) & 0xFF);
    }
  }
  if (fLastMask) buffer[fOutputRowBytes - 1] &= fLastMask;
  length = fOutputRowBytes;
  return 0;
}
