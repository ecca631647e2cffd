// A font for the PostScript text tests: tables from a TrueType file's bytes,
// glyph outlines in the engine's record form and 1-bit glyph bitmaps (rows
// padded to 32 bits) from FreeType. A bitmap kind without a file draws
// each glyph as a box of its own size. Link FreeType to use it.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/pdl/postscript/pstruetype.h"
#include "framework/pipeline/text/tabledata.h"
#include "testing/fonttest.h"
#include "testing/tablefont.h"

namespace pstest {

// A file that cannot be opened gives an empty string, just like an empty file.
inline std::string ReadFile(const char* path) {
  std::string bytes;
  if (FILE* f = std::fopen(path, "rb")) {
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    std::fclose(f);
  }
  return bytes;
}

// Owns a FreeType library and one face over its own copy of the font bytes. Face() is null when
// either could not be set up, so callers must check it. Copying is disabled because both copies
// would release the same handles.
class FreeTypeFace {
 public:
  explicit FreeTypeFace(const std::string& file) : fFile(file) {
    if (FT_Init_FreeType(&fLibrary) != 0) return;
    if (FT_New_Memory_Face(fLibrary, reinterpret_cast<const FT_Byte*>(fFile.data()),
                           static_cast<FT_Long>(fFile.size()), 0, &fFace) != 0)
      fFace = nullptr;
  }
  ~FreeTypeFace() {
    // The face goes first, because closing the library also destroys the faces it still has.
    if (fFace) FT_Done_Face(fFace);
    if (fLibrary) FT_Done_FreeType(fLibrary);
  }
  FreeTypeFace(const FreeTypeFace&) = delete;
  FreeTypeFace& operator=(const FreeTypeFace&) = delete;
  FT_Face Face() const { return fFace; }
  uint16_t UnitsPerEm() const { return fFace ? fFace->units_per_EM : 0; }

 private:
  std::string fFile;  // FreeType reads it in place
  FT_Library fLibrary = nullptr;
  FT_Face fFace = nullptr;
};

// Little-endian writer of the outline records.
class RecordWriter {
 public:
  // Keeps the low 16 bits, so -2 is written as FE FF.
  void I16(int32_t v) {
    fBytes += char(v & 0xFF);
    fBytes += char((v >> 8) & 0xFF);
  }
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) fBytes += char((v >> (8 * i)) & 0xFF);
  }
  // A whole number in 16.16 form: 1 is written as 00 00 01 00. The cast to unsigned keeps the
  // shift of negative coordinates well defined.
  void Fixed(int32_t v) { U32(static_cast<uint32_t>(v) << 16); }
  std::string& Bytes() { return fBytes; }

 private:
  std::string fBytes;
};

// The outline of a glyph in font units, in the engine's record form.
inline std::string OutlineRecords(FT_Face face, uint32_t glyph) {
  if (!face || FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE) != 0 ||
      face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
    return {};
  const FT_Outline& o = face->glyph->outline;
  RecordWriter w;
  // These five values make 10 bytes. A glyph without contours, such as a space, yields just them,
  // which keeps it apart from the empty string of a failed load.
  w.I16(0);  // prefix
  w.I16(static_cast<int32_t>(face->glyph->metrics.horiBearingX));
  w.I16(static_cast<int32_t>(face->glyph->metrics.horiAdvance));
  w.I16(0);
  w.I16(0);  // the origin's y
  int first = 0;
  for (int c = 0; c < o.n_contours; ++c) {
    // FreeType stores the index of each contour's last point, so the next contour begins one after
    // it.
    const int last = o.contours[c];
    const int n = last - first + 1;
    // Indexes wrap around the contour, so point n is point 0 again.
    auto on = [&](int i) { return FT_CURVE_TAG(o.tags[first + (i % n)]) == FT_CURVE_TAG_ON; };
    auto pt = [&](int i) { return o.points[first + (i % n)]; };
    // A contour may begin with an off-curve point, but the record needs a start on the curve, so
    // the walk begins at the first such point.
    int start = 0;
    while (start < n && !on(start)) ++start;
    if (start == n) {  // no on-curve point: skip the contour
      first = last + 1;
      continue;
    }
    RecordWriter contour;
    // A place for the length, which is filled in once the contour is complete.
    contour.U32(0);
    contour.U32(24);  // a TrueType contour
    contour.Fixed(static_cast<int32_t>(pt(start).x));
    contour.Fixed(static_cast<int32_t>(pt(start).y));
    // Running to n brings the walk back to the start, so the contour is closed explicitly: four
    // on-curve points give steps to points 1, 2, 3 and 0.
    for (int k = 1; k <= n;) {
      const int i = start + k;
      if (on(i)) {
        contour.I16(1);
        contour.I16(1);
        contour.Fixed(static_cast<int32_t>(pt(i).x));
        contour.Fixed(static_cast<int32_t>(pt(i).y));
        ++k;
        continue;
      }
      std::vector<FT_Vector> points;
      while (k <= n && !on(start + k)) points.push_back(pt(start + k++));
      points.push_back(pt(start + k));  // the on-curve end (the start when k is n)
      ++k;
      contour.I16(2);
      contour.I16(static_cast<int32_t>(points.size()));
      for (const FT_Vector& p : points) {
        contour.Fixed(static_cast<int32_t>(p.x));
        contour.Fixed(static_cast<int32_t>(p.y));
      }
    }
    std::string bytes = contour.Bytes();
    const uint32_t length = static_cast<uint32_t>(bytes.size());
    // The length covers the whole contour with its 16-byte head. A triangle of straight steps has
    // 16 + 3 * 12 = 52 bytes, written as 34 00 00 00.
    for (int i = 0; i < 4; ++i) bytes[i] = char((length >> (8 * i)) & 0xFF);
    w.Bytes() += bytes;
    first = last + 1;
  }
  return w.Bytes();
}

// The font handle of the tests.
class PSTestFont : public fonttest::TableFont {
 public:
  static constexpr RWClassID kId = 9874;

  // A font over a TrueType file (kind 2 outline by default).
  PSTestFont(fonttest::TestFontImp* imp, std::shared_ptr<const std::string> file)
      : TableFont(imp, nullptr), fFile(std::move(file)) {
    // Without a file there are no tables and no face, and the methods below fall back to codes as
    // glyph ids and to box bitmaps.
    if (fFile) {
      fTables = fonttest::SfntTables(*fFile);
      fFace = std::make_shared<FreeTypeFace>(*fFile);
      if (fFace->Face()) FT_Select_Charmap(fFace->Face(), FT_ENCODING_UNICODE);
    }
  }
  // The copy shares the file and the face, so a size set or a glyph loaded through one affects the
  // other. The tables are copied, and the call records start empty.
  PSTestFont(const PSTestFont& other)
      : TableFont(other), fFile(other.fFile), fTables(other.fTables), fFace(other.fFace) {}
  PSTestFont* NewSpecies() const override { return nullptr; }
  PSTestFont* Copy() const override { return new PSTestFont(*this); }
  RWClassID IsA() const override { return kId; }

  uint32_t GetFontKind() const override {
    auto* imp = dynamic_cast<fonttest::TestFontImp*>(GetImp());
    return imp ? imp->kind : 0;
  }
  // Without a face the code itself is the glyph id; with one, a character the font lacks gives 0.
  uint16_t GetGlyphId(uint32_t code, int32_t encoding) override {
    ++glyphIdCalls;
    if (!fFace || !fFace->Face()) return static_cast<uint16_t>(code);
    return static_cast<uint16_t>(FT_Get_Char_Index(fFace->Face(), Unicode(code, encoding)));
  }
  std::unique_ptr<GTableData> GetGlyphOutline(uint32_t glyph) override {
    // Recorded before the lookup, so requests that yield no outline are kept too.
    outlineGlyphs.push_back(glyph);
    const std::string records = OutlineRecords(fFace ? fFace->Face() : nullptr, glyph);
    if (records.empty()) return nullptr;
    return fonttest::TableBlock(records);
  }
  // Bitmaps by code (value: the code's encoding) at the em height in pixels.
  uint32_t GetGlyphBitmap(uint32_t code, int32_t encoding, int16_t box[4],
                          std::unique_ptr<GTableData>* out) override {
    bitmapCodes.push_back(code);
    box[0] = box[1] = box[2] = box[3] = 0;
    const int16_t em = GetEmHeight();
    std::string bits;
    if (fFace && fFace->Face()) {
      FT_Face face = fFace->Face();
      const FT_UInt glyph = FT_Get_Char_Index(face, Unicode(code, encoding));
      if (FT_Set_Pixel_Sizes(face, 0, em) != 0 ||
          FT_Load_Glyph(face, glyph, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0)
        return 0;
      const FT_Bitmap& b = face->glyph->bitmap;
      box[0] = static_cast<int16_t>(face->glyph->bitmap_left);
      box[1] = static_cast<int16_t>(face->glyph->bitmap_top);
      box[2] = static_cast<int16_t>(b.width);
      box[3] = static_cast<int16_t>(b.rows);
      // Rows are rounded up to whole 32-bit words: a width of 33 gives 8 bytes.
      const uint32_t stride = (b.width + 31) / 32 * 4;
      bits.assign(size_t{stride} * b.rows, '\0');
      // FreeType's own row distance can differ from the stride, so rows are copied singly, and
      // only the bytes that hold pixels.
      for (uint32_t y = 0; y < b.rows; ++y)
        std::memcpy(&bits[size_t{stride} * y], b.buffer + ptrdiff_t(y) * b.pitch,
                    (b.width + 7) / 8);
    } else if (code > 32) {
      // A synthetic bitmap font: a filled box 3/5 of the em wide and tall
      // on the baseline.
      const int16_t side = static_cast<int16_t>(em * 3 / 5);
      box[0] = 1;
      box[1] = side;
      box[2] = side;
      box[3] = side;
      const uint32_t stride = (uint32_t(side) + 31) / 32 * 4;
      // The leftmost pixel is the highest bit. With an em of 20 the side is 12 and the stride 4,
      // and x = 9 sets 0x40 in the row's second byte.
      bits.assign(size_t{stride} * side, '\0');
      for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) bits[size_t{stride} * y + x / 8] |= char(0x80 >> (x % 8));
    }
    // A glyph without pixels returns 0 and leaves `out` untouched.
    if (bits.empty()) return 0;
    *out = fonttest::TableBlock(bits);
    return static_cast<uint32_t>(bits.size());
  }

  FT_Face Face() const { return fFace ? fFace->Face() : nullptr; }
  // Open to changes, so a test can alter or remove a table; copies made earlier keep their own.
  std::map<std::string, std::string>& Tables() { return fTables; }

  int glyphIdCalls = 0;
  std::vector<uint32_t> outlineGlyphs;
  std::vector<uint32_t> bitmapCodes;

 private:
  // Codes in encoding 16 or above 255 pass through as they are. Others go through the code page
  // 1252 table, and a code it maps to 0 is kept.
  static uint32_t Unicode(uint32_t code, int32_t encoding) {
    if (encoding == 16 || code > 255) return code;
    const uint16_t u = psfont::Cp1252ToUnicode(static_cast<uint8_t>(code));
    return u ? u : code;
  }
  const std::string& TableByTag(const std::string& tag) const override {
    // The result is a reference, so a missing table needs an empty string that outlives the call.
    static const std::string kNone;
    auto it = fTables.find(tag);
    return it == fTables.end() ? kNone : it->second;
  }

  std::shared_ptr<const std::string> fFile;
  std::map<std::string, std::string> fTables;
  std::shared_ptr<FreeTypeFace> fFace;
};

}  // namespace pstest
