// The PostScript device's raster images and patterns: the page and clip box
// of a raster graphic, compressed bitmaps, the row-filter chain, the image
// colour space and the data blocks below 16 KB.
#include <algorithm>
#include <vector>

#include "framework/object/paper/mediapool.h"
#include "framework/pdl/compressedbitmap.h"
#include "framework/pdl/postscript/device/postscript.h"
#include "framework/pdl/rasterpaintsource.h"
#include "framework/pipeline/chain/state.h"
#include "framework/pipeline/graphics/rastergraphic.h"
#include "framework/pipeline/gstate/clip.h"
#include "framework/pipeline/gstate/color.h"
#include "framework/pipeline/gstate/rasterop.h"
#include "framework/pipeline/gstate/transform.h"
#include "framework/pipeline/job/jobstate.h"
#include "framework/pipeline/raster/bitmap.h"
#include "framework/pipeline/raster/dithermatrix.h"
#include "framework/pipeline/raster/rasterbridge.h"
#include "framework/pipeline/raster/rowencoders.h"
#include "framework/pipeline/raster/rowfilterchain.h"

namespace {

constexpr uint16_t kRowUnit = 1;
constexpr uint32_t kSingleRectangleClipKey = kvkeys::kClip;
// These two numbers are passed to the library with the block and data calls, and must match the
// row encoder that DrawImage picks.
constexpr int16_t kPlain = 0;
constexpr int16_t kRunLength = 1;
// Compared with the top four bits of a raster operation in SetRasterOperation.
constexpr uint16_t kTransparentBackground = 0xA;

GRasterRect RasterOf(const ShortRect& r) { return GRasterRect{r.left, r.top, r.right, r.bottom}; }
// Right and bottom are exclusive, so equal edges are empty, and so are crossed ones.
bool Empty(const ShortRect& r) { return r.left >= r.right || r.top >= r.bottom; }

// The depth "i" announces for the chain's output depth.
int16_t WrittenDepth(uint32_t bits) {
  switch (bits) {
    case 1:
      return 1;
    case 2:
      return 2;
    case 4:
      return 4;
    default:
      return 8;
  }
}

// Collects rows into blocks below the limit. An image's data is one
// stream, so its rows may be split across blocks; a tile's blocks each
// carry whole rows under their own header.
class BlockWriter {
 public:
  // Keeps a reference to the library, which must outlive the writer. Blocks stay below the limit,
  // so the reserved space is enough to avoid growing the buffer.
  BlockWriter(GPSLib& lib, bool pattern, int16_t compression, uint32_t maxRow)
      : fLib(lib), fPattern(pattern), fCompression(compression), fMaxRow(maxRow) {
    fBlock.reserve(GPostScript::kBlockLimit);
  }

  // Takes one encoded row, which may stand for several image rows. For a tile the length must be
  // below the block limit, because the row is never split; DrawImage refuses tiles whose longest
  // row reaches it.
  void AddRow(const uint8_t* bytes, uint32_t length, uint32_t rows) {
    uint32_t reserve = std::max(fMaxRow, length);
    if (fPattern) {
      // Sends early if a row of the longest size might not fit. With a limit of 16384 and a
      // longest row of 5000, three rows make 15000 bytes and the fourth starts a new block.
      if (!fBlock.empty() && fBlock.size() + reserve >= GPostScript::kBlockLimit) Send();
      fBlock.insert(fBlock.end(), bytes, bytes + length);
      fRowsInBlock += rows;
      return;
    }
    while (length > 0) {
      // Either the rest of the row fits, or the block is sent and becomes empty. So there is
      // always room below, and the loop ends. With a limit of 16384 and an empty block, a row of
      // 40000 bytes goes out as 16383, 16383 and 7234.
      if (fBlock.size() + std::min(reserve, length) >= GPostScript::kBlockLimit) Send();
      uint32_t room = GPostScript::kBlockLimit - 1 - static_cast<uint32_t>(fBlock.size());
      uint32_t n = std::min(length, room);
      fBlock.insert(fBlock.end(), bytes, bytes + n);
      bytes += n;
      length -= n;
    }
  }

  // Must be called once after the last row, since the final block is still held here. An image's
  // single data stream, opened in DrawImage, is closed even if no row came; a tile's blocks were
  // each closed in Send.
  void Finish() {
    if (!fBlock.empty()) Send();
    if (!fPattern) fLib.EndDataBlock(fCompression, true);
  }

  uint32_t Blocks() const { return fBlocks; }

 private:
  void Send() {
    auto n = static_cast<uint32_t>(fBlock.size());
    if (fPattern) {
      // A tile block's header carries its byte length, first row and row count, which are known
      // only once the block is complete. That is why the header is written here and not when the
      // block is begun.
      fLib.SetDataLength(static_cast<int32_t>(n));
      fLib.PatternBlock(static_cast<int16_t>(fFirstRow), static_cast<int16_t>(fRowsInBlock),
                        fCompression);
      fLib.BeginDataBlock(fCompression, false);
    }
    fLib.WriteDataBlock(fBlock.data(), n);
    if (fPattern) fLib.EndDataBlock(fCompression, true);
    // Tile blocks number their rows in sequence: blocks of three rows start at 0, 3 and 6. Images
    // do not count rows here, so both values stay 0 for them.
    fFirstRow += fRowsInBlock;
    fRowsInBlock = 0;
    fBlock.clear();
    ++fBlocks;
  }

  GPSLib& fLib;
  bool fPattern;
  int16_t fCompression;
  uint32_t fMaxRow;
  std::vector<uint8_t> fBlock;
  uint32_t fFirstRow = 0;
  uint32_t fRowsInBlock = 0;
  uint32_t fBlocks = 0;
};

}  // namespace

// Cuts the graphic to the page and the current clip, reduces it for mask operations and passes it
// to DrawImage. The 0 or 1 from DrawImage is dropped, so an image left out there is not reported
// by this method; the answer is that of Done().
uint16_t GPostScript::DrawRaster(GRasterGraphic* graphic) {
  SwitchOutputMode(kDeviceDrawing);
  if (!graphic) return Done();
  float sx = 1.0f, sy = 1.0f;
  RWClassID transformId = kGTransformAttributeID;
  GState* graphics = FindAttributeGroup(kGraphicsGroupKey);
  if (auto* t = graphics ? dynamic_cast<GTransformAttribute*>(graphics->FindByClass(&transformId))
                         : nullptr) {
    // A scale of zero is ignored and the factor stays 1.
    if (t->GetScale().x != 0.0f) sx = t->GetScale().x;
    if (t->GetScale().y != 0.0f) sy = t->GetScale().y;
  }
  ShortRect box{0, 0, 0, 0};
  if (fCurrentMedia) {
    box.right = PageExtent(fCurrentMedia->GetImageableSize().cx, sx);
    box.bottom = PageExtent(fCurrentMedia->GetImageableSize().cy, sy);
  } else {
    // No medium: the page as the library sized it, in device pixels.
    box.right = PageExtent(fLib->PageWidth() * fXResolution / 72, sx);
    box.bottom = PageExtent(fLib->PageHeight() * fYResolution / 72, sy);
  }
  RWClassID clipId = kGClipID;
  if (!NarrowToClip(graphics ? dynamic_cast<GClip*>(graphics->FindKindOf(&clipId)) : nullptr, &box))
    return Done();
  // Region 0 keeps what lies inside the box; fill rule 2 is not sent.
  uint32_t key = kSingleRectangleClipKey;
  GClipToSingleRectangle clip(box, 0, 2, &key);
  ShortRect source = graphic->GetSourceRect(), destination = graphic->GetDestinationRect();
  // Source and destination are changed in place and must be cut together, so that the remaining
  // pixels keep their position. Only the cut rectangles go into the request.
  graphic->ClipRects(&clip, &source, &destination);
  if (Empty(source) || Empty(destination)) return Done();
  GPSImageRequest request;
  request.bitmap = graphic->PeekBitmap();
  if (request.bitmap.IsNull()) return Done();
  if (fLib->IsMaskRop()) {
    // The reduction reads pixels: a compressed image is expanded first.
    if (request.bitmap.IsCompressed()) request.bitmap = ExpandCompressedBitmap(request.bitmap);
    if (request.bitmap.IsNull()) return Done();
    // A null result needs no check here, since DrawImage returns at once for a null bitmap.
    request.bitmap = request.bitmap.Reduce();
  }
  // Points at the local clip, so the request must not be kept beyond this call.
  request.clip = &clip;
  request.source = RasterOf(source);
  request.destination = RasterOf(destination);
  DrawImage(request);
  return Done();
}

// Shared by page images and pattern tiles. Each return of 0 comes before the first call on the
// library, so a refused image leaves no half-written header; 1 means the image was begun and
// ended, even if its rows stopped early.
int32_t GPostScript::DrawImage(const GPSImageRequest& request) {
  GBitmap bitmap = request.bitmap;
  if (bitmap.IsNull()) return 0;
  if (bitmap.IsCompressed()) {
    // Compressed bytes drawn as pixels would be noise: a broken stream
    // leaves the image out.
    bitmap = ExpandCompressedBitmap(bitmap);
    if (bitmap.IsNull()) return 0;
  }
  const bool pattern = request.pattern != 0;
  int32_t sourceMode = fColorMode ? 3 : 0;
  int32_t halftoneMode = fColorMode ? 0 : 2;
  GDitherMatrix* matrix = fDitherMatrix;
  // Halftone mode 2 remains only for grey output with a dither matrix, no pre-rendering and
  // neither resolution at 1200. The matrix is dropped whenever the mode is 0, so the chain never
  // gets one without the other.
  if (fPreRendering || fXResolution == 1200 || fYResolution == 1200 || !matrix) halftoneMode = 0;
  if (halftoneMode == 0) matrix = nullptr;
  // Tiles are always plain; images use run length only if the encoding option is on.
  const int16_t compression = !pattern && fEncodingOption ? kRunLength : kPlain;
  std::unique_ptr<GRowEncoder> encoder;
  if (compression == kRunLength)
    encoder = std::make_unique<GRunLengthRowEncoder>(kRowUnit, 0);
  else
    encoder = std::make_unique<GPlainRowEncoder>(kRowUnit, 0);
  // A copy, because the chain builder gets a pointer to it and may adjust it. The position and
  // target size written below come from this copy, not from the request.
  GRasterRect placed = request.destination;
  std::unique_ptr<GRowFilterChain> chain =
      BuildRowFilterChain(request.source, &placed, request.clip, bitmap, sourceMode, halftoneMode,
                          matrix, std::move(encoder), 0, GrayConverter());
  if (!chain) return 0;
  const uint32_t maxRow = chain->GetMaxRowBytes();
  // A tile's block holds whole rows: a row that cannot fit is refused.
  if (pattern && maxRow >= kBlockLimit) return 0;
  // The size announced to the library is that of the chain's output, which need not equal the
  // requested source.
  GRasterRect out = chain->GetBounds();
  if (out.Width() <= 0 || out.Height() <= 0) return 0;

  const uint32_t bits = chain->GetBitsPerPixel();
  const int16_t depth = WrittenDepth(bits);
  const GPaletteTable* palette = bits <= 8 ? chain->GetPalette() : nullptr;
  bool gray = fColorMode == 0;
  // In colour mode a palette whose entries all have equal red, green and blue is sent as grey,
  // with one byte per entry instead of three. A single entry such as 255, 0, 0 ends the search and
  // keeps colour.
  if (palette && !gray) {
    gray = true;
    for (uint32_t i = 0; i < PaletteCount(*palette) && gray; ++i) {
      uint8_t rgb[3];
      PaletteColour(*palette, i, rgb);
      gray = rgb[0] == rgb[1] && rgb[1] == rgb[2];
    }
  }
  int16_t mapping = 0;
  if (!palette) {
    fLib->SetImageColorSpace(gray ? 0 : 1);
  } else {
    // The table covers every value a pixel can hold: missing entries stay 0 and surplus ones are
    // ignored. At 4 bits in colour it has 16 * 3 = 48 bytes, and a palette of 10 colours leaves
    // the last 18 at 0.
    const uint32_t entries = 1u << bits;
    const uint32_t width = gray ? 1 : 3;
    std::vector<uint8_t> table(static_cast<size_t>(entries) * width, 0);
    for (uint32_t i = 0; i < std::min(PaletteCount(*palette), entries); ++i) {
      uint8_t rgb[3];
      PaletteColour(*palette, i, rgb);
      if (gray)
        table[i] = ToGray(rgb[0], rgb[1], rgb[2]);
      else
        std::copy(rgb, rgb + 3, table.begin() + static_cast<std::ptrdiff_t>(i * 3));
    }
    fLib->SetPalette(gray ? 0 : 1, 8, table.data(), static_cast<uint32_t>(table.size()));
    mapping = 1;
  }
  fLib->MoveOrLine(placed.x0, placed.y0);
  const auto srcW = static_cast<int16_t>(out.Width()), srcH = static_cast<int16_t>(out.Height());
  const auto dstW = static_cast<int16_t>(std::max(placed.Width(), 0));
  const auto dstH = static_cast<int16_t>(std::max(placed.Height(), 0));
  if (pattern) {
    fLib->BeginPattern(mapping, depth, srcW, srcH, dstW, dstH,
                       static_cast<int16_t>(request.transparent));
  } else {
    // An image gets one block header for all its rows and one open data stream, which the writer
    // then fills and closes. The encoded length is not known yet, so 0 is set. Tiles get their
    // headers block by block from the writer.
    fLib->BeginImage(mapping, depth, srcW, srcH, dstW, dstH);
    fLib->SetDataLength(0);
    fLib->ImageBlock(0, srcH, compression);
    fLib->BeginDataBlock(compression, false);
  }

  BlockWriter writer(*fLib, pattern, compression, maxRow);
  // At least one byte, so that the buffer is never empty.
  std::vector<uint8_t> row(std::max<uint32_t>(maxRow, 1));
  uint32_t rowsIn = 0;
  uint16_t rowNumber = 0;
  uint32_t length = 0;
  uint8_t repeat = 1, rows = 1;
  // Counts image rows, not reads, because one read can deliver several rows or a row to be
  // repeated.
  while (rowsIn < static_cast<uint32_t>(srcH)) {
    int32_t rc = chain->ReadRow(row.data(), rowNumber, length, repeat, rows);
    if (rc == kRowTooLong) {
      uint32_t grown = chain->GetMaxRowBytes();
      // A chain that cannot say how long its row is would ask forever.
      if (grown <= row.size()) break;
      row.resize(grown);
      // No rows were counted, so the loop asks again with the larger buffer.
      continue;
    }
    // An error or an empty row ends the data early; the stream and the image are still closed
    // below.
    if (rc != 0 || length == 0) break;
    // Writes the same encoded bytes once per repeat. A repeat or row count of 0 is taken as 1, so
    // each pass makes progress: 30 single rows with a repeat of 2 need 15 reads.
    for (uint8_t i = 0; i < std::max<uint8_t>(repeat, 1); ++i) {
      writer.AddRow(row.data(), std::min<uint32_t>(length, static_cast<uint32_t>(row.size())),
                    std::max<uint8_t>(rows, 1));
      rowsIn += std::max<uint8_t>(rows, 1);
    }
  }
  writer.Finish();
  if (pattern)
    fLib->NoOp();
  else
    fLib->EndImage();
  return 1;
}

// Sends a raster paint's bitmap as a square tile through DrawImage. Answers 0 if the paint is null
// or of another kind, or if its bitmap is missing or has no area.
int32_t GPostScript::DownloadPattern(GPaint* paint, int32_t number) {
  auto* source = dynamic_cast<GRasterPaintSource*>(paint);
  const GBitmap* bitmap = source ? source->GetPatternBitmap() : nullptr;
  if (!bitmap || bitmap->IsNull()) return 0;
  GRasterRect bounds = bitmap->GetBounds();
  if (bounds.Width() <= 0 || bounds.Height() <= 0) return 0;
  const int32_t scaling = source->GetFirstValue() != 0 ? 1 : 0;
  const int32_t transparent = source->GetSecondValue() != 0 ? 1 : 0;
  int32_t s = 1;
  // Enlarges the tile by the resolution in steps of 150: 4 at 600, 2 at 300. This applies if the
  // paint asks for scaling, or if the pattern option is on and the tile is not transparent.
  if (scaling || (fPatternOption && !transparent)) s = static_cast<uint8_t>(fYResolution / 150);
  // The shorter scaled edge sets both sides: 8 by 16 at a factor of 4 gives 32. The cap of 32767
  // keeps the side within the 16-bit rectangle fields.
  const int32_t side = std::min({bounds.Width() * s, bounds.Height() * s, int32_t{32767}});
  GPSImageRequest request;
  request.bitmap = *bitmap;
  request.source = bounds;
  request.destination = GRasterRect{0, 0, static_cast<int16_t>(side), static_cast<int16_t>(side)};
  request.pattern = 1;
  request.transparent = transparent;
  request.patternNumber = number;
  return DrawImage(request);
}

// Passes the operation on only in mode 1, but clears the changed mark in every mode. A null
// operation still switches the output mode.
uint16_t GPostScript::SetRasterOperation(GRasterOperation* operation) {
  SwitchOutputMode(kDeviceDrawing);
  if (operation) {
    if (operation->GetMode() == 1) {
      uint16_t r = operation->GetRop();
      fLib->SetRop(r);
      // The shift leaves the top four bits of the 16-bit code: 0xACF0 gives 0xA and turns
      // transparency on, while 0xCCF0 gives 0xC and turns it off.
      fLib->SetTransparency((r >> 12) == kTransparentBackground ? 1 : 0);
    }
    operation->SetChanged(0);
  }
  return Done();
}
