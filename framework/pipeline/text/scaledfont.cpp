// Scaled fonts.
#include "framework/pipeline/text/scaledfont.h"

#include <new>

#include "framework/pipeline/text/tabledata.h"

namespace {
int16_t Scale16(int32_t v, float f) {
  return static_cast<int16_t>(static_cast<int32_t>(static_cast<float>(v) * f));
}
int32_t ScaleInt(int32_t v, float f) { return static_cast<int32_t>(static_cast<float>(v) * f); }
}  // namespace

// The comparison with 0.0f also matches -0.
GScaledFont::GScaledFont(GFont* font, float xFactor, float yFactor)
    : fFont(font), fX(xFactor == 0.0f ? 1.0f : xFactor), fY(yFactor == 0.0f ? 1.0f : yFactor) {}

GScaledFont::~GScaledFont() = default;

int16_t GScaledFont::GetEmHeight() const {
  const int16_t em = fFont->GetEmHeight();
  return fY == 1.0f ? em : Scale16(em, fY);
}

void GScaledFont::GetDescription(GFontDescription* out) const {
  const GFontDescription* d = fFont->GetDescription();
  *out = d ? *d : GFontDescription();
  if (IsUnscaled()) return;
  for (int16_t* v : {&out->ascent, &out->internalLeading, &out->externalLeading, &out->emHeight})
    *v = Scale16(*v, fY);
  for (int16_t* v : {&out->averageWidth, &out->maximumWidth}) *v = Scale16(*v, fX);
}

uint32_t GScaledFont::GetGlyphBitmap(uint32_t glyph, int32_t value, int16_t box[4],
                                     std::unique_ptr<GTableData>* out) {
  if (IsUnscaled()) return fFont->GetGlyphBitmap(glyph, value, box, out);
  std::unique_ptr<GTableData> source;
  fFont->GetGlyphBitmap(glyph, value, box, &source);
  uint32_t targetSize = 0;
  if (source) {
    const int32_t w = box[2] > 0 ? box[2] : 0;
    const int32_t h = box[3] > 0 ? box[3] : 0;
    // Rows are padded to whole 32-bit words: a width of 10 takes (10 + 31) / 32 * 4 = 4 bytes.
    const uint32_t sourceRow = static_cast<uint32_t>((w + 31) / 32) * 4;
    const int32_t tw = ScaleInt(w, fX) > 0 ? ScaleInt(w, fX) : 0;
    const int32_t th = ScaleInt(h, fY) > 0 ? ScaleInt(h, fY) : 0;
    const uint32_t targetRow = static_cast<uint32_t>((tw + 31) / 32) * 4;
    targetSize = targetRow * static_cast<uint32_t>(th);
    std::unique_ptr<uint8_t[]> target(targetSize ? new (std::nothrow) uint8_t[targetSize]()
                                                 : nullptr);
    if (!target) targetSize = 0;
    // Rows the font's block does not hold read as empty.
    const uint32_t rows = sourceRow ? source->GetLength() / sourceRow : 0;
    for (int32_t r = 0; target && r < h && static_cast<uint32_t>(r) < rows; ++r) {
      const uint8_t* row = source->GetData() + static_cast<size_t>(r) * sourceRow;
      // Source row r covers target rows r0 up to but not including r1. At factor 1.5, row 1 fills
      // rows 1 and 2. At 0.5, row 0 maps to the empty span 0 to 0 and disappears, while row 1
      // fills row 0. Columns work the same way below.
      const int32_t r0 = ScaleInt(r, fY), r1 = ScaleInt(r + 1, fY);
      for (int32_t k = 0; k < w; ++k) {
        if (!(row[k / 8] & (0x80 >> (k % 8)))) continue;
        const int32_t c0 = ScaleInt(k, fX), c1 = ScaleInt(k + 1, fX);
        for (int32_t tr = r0; tr < r1 && tr < th; ++tr) {
          uint8_t* trow = target.get() + static_cast<size_t>(tr) * targetRow;
          for (int32_t tc = c0; tc < c1 && tc < tw; ++tc)
            trow[tc / 8] |= static_cast<uint8_t>(0x80 >> (tc % 8));
        }
      }
    }
    // Without a source bitmap, `out` is left as the caller passed it.
    if (out) *out = target ? std::make_unique<GTableData>(std::move(target), targetSize) : nullptr;
  }
  box[0] = Scale16(box[0], fX);
  box[1] = Scale16(box[1], fY);
  const int32_t width = ScaleInt(box[2], fX);
  // A scaled width of 15 is reported as 32, which still gives the 4-byte rows that the target was
  // built with.
  box[2] = static_cast<int16_t>(width > 0 ? (width + 31) / 32 * 32 : width);
  box[3] = Scale16(box[3], fY);
  return targetSize;
}
