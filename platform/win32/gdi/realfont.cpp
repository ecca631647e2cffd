// Fonts of the stand-in GDI over FreeType.
#include "platform/win32/gdi/realfont.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_ADVANCES_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "platform/win32/base/wstr.h"
#include "platform/win32/gdi/screendraw.h"
#include "platform/win32/gdi/screenfont.h"

namespace kvwin {

namespace {

// Guards the FreeType library, the table of open faces, and each face's glyph slot and cached
// advances. It is not recursive, so a method that holds it must not call Advance or Width.
std::mutex& FaceMutex() {
  static std::mutex m;
  return m;
}

// Started once and kept; after a failed start it stays null, Realize returns null and the family
// listing skips each file.
FT_Library Library() {
  static FT_Library library = [] {
    FT_Library l = nullptr;
    return FT_Init_FreeType(&l) == 0 ? l : nullptr;
  }();
  return library;
}

// Read anew at each call; an empty variable counts as unset.
std::string FontDir() {
  const char* dir = std::getenv("KV_FONT_DIR");
  return dir && *dir ? dir : "/usr/share/fonts/truetype/dejavu";
}

// Rounds to the nearest pixel: 1229 units at 16 pixels and 2048 units per em are 9.6, so 10.
LONG Scale(long units, int pixels, int unitsPerEm) {
  return static_cast<LONG>(std::lround(static_cast<double>(units) * pixels / unitsPerEm));
}

// Joins surrogate pairs, so D83D DE00 becomes 1F600; a lone surrogate passes through as its own
// value.
std::u32string Codepoints(std::u16string_view text) {
  std::u32string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    out.push_back(c);
  }
  return out;
}

}  // namespace

// One open font file, shared by the RealFonts of that file whatever their size, which is why the
// advances are keyed by pixel size as well as character.
struct RealFont::Face {
  FT_Face fFace = nullptr;
  std::map<std::pair<int, char32_t>, LONG> fAdvances;
  ~Face() {
    if (fFace) FT_Done_Face(fFace);
  }
};

RealFont::~RealFont() = default;

std::shared_ptr<RealFont> RealFont::Realize(const LOGFONTW& font) {
  static std::map<std::string, std::shared_ptr<Face>> faces;
  const bool bold = font.lfWeight >= 600;
  const bool modern = (font.lfPitchAndFamily & 0xF0) == FF_MODERN && font.lfFaceName[0] == 0;
  std::string file = modern ? (bold ? "DejaVuSansMono-Bold.ttf" : "DejaVuSansMono.ttf")
                            : (bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf");
  file = FontDir() + "/" + file;
  // A face the machine has by that name opens its own file.
  if (std::string named = NamedFaceFile(font); !named.empty()) file = named;
  std::lock_guard<std::mutex> lock(FaceMutex());
  std::shared_ptr<Face>& face = faces[file];
  if (!face) {
    auto fresh = std::make_shared<Face>();
    if (!Library() || FT_New_Face(Library(), file.c_str(), 0, &fresh->fFace) != 0) {
      // The lookup above has already inserted an empty entry; without it gone the table would keep
      // a face that never opened.
      faces.erase(file);
      return nullptr;
    }
    face = fresh;
  }
  FT_Face f = face->fFace;
  // The fallback keeps the divisions by the em from dividing by zero.
  const int upem = f->units_per_EM ? f->units_per_EM : 2048;
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
  const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(f, FT_SFNT_HHEA));
  const long winAscent = os2 ? os2->usWinAscent : f->ascender;
  const long winDescent = os2 ? os2->usWinDescent : -f->descender;
  const long cell = winAscent + winDescent > 0 ? winAscent + winDescent : upem;
  // A positive height is the cell (ascent and descent), a negative one the em.
  LONG height = font.lfHeight == 0 ? 16 : font.lfHeight;
  // With an em of 2048 and a cell of 2384 units, height 19 gives 16.3, so 16 pixels; height -16
  // gives 16 directly.
  int pixels = height > 0 ? static_cast<int>(std::lround(static_cast<double>(height) * upem / cell))
                          : -height;
  if (pixels < 1) pixels = 1;
  auto real = std::shared_ptr<RealFont>(new RealFont());
  real->fFace = face;
  real->fFile = file;
  real->fPixels = pixels;
  TEXTMETRICA& m = real->fMetrics;
  m.tmAscent = Scale(winAscent, pixels, upem);
  // An asked cell height is kept as it is, since scaling the rounded em back could miss it by a
  // pixel. The descent takes the rest, so ascent and descent always add up to the height.
  m.tmHeight = height > 0 ? height : Scale(cell, pixels, upem);
  m.tmDescent = m.tmHeight - m.tmAscent;
  m.tmInternalLeading = m.tmHeight - pixels;
  if (hhea) {
    // The part of the line gap that the cell does not already cover: gap 100, cell 2400 and
    // ascender to descender 2300 leave 0.
    const long gap = hhea->Line_Gap - (cell - (hhea->Ascender - hhea->Descender));
    m.tmExternalLeading = gap > 0 ? Scale(gap, pixels, upem) : 0;
  }
  m.tmAveCharWidth = os2 ? Scale(os2->xAvgCharWidth, pixels, upem) : pixels / 2;
  m.tmMaxCharWidth = Scale(f->bbox.xMax - f->bbox.xMin, pixels, upem);
  m.tmWeight = bold ? FW_BOLD : FW_NORMAL;
  m.tmDigitizedAspectX = 96;
  m.tmDigitizedAspectY = 96;
  m.tmFirstChar = 0x20;
  m.tmLastChar = 0xFF;
  m.tmDefaultChar = 0x1F;
  m.tmBreakChar = 0x20;
  m.tmPitchAndFamily = static_cast<BYTE>((font.lfPitchAndFamily & 0xF0) | (modern ? 0 : 1) | 0x06);
  m.tmCharSet = font.lfCharSet;
  return real;
}

// Works from unscaled font units, so it does not depend on the size last set on the shared face. A
// character the face lacks gets the advance of glyph 0.
LONG RealFont::Advance(char32_t c) const {
  std::lock_guard<std::mutex> lock(FaceMutex());
  auto key = std::make_pair(fPixels, c);
  auto it = fFace->fAdvances.find(key);
  if (it != fFace->fAdvances.end()) return it->second;
  FT_Face f = fFace->fFace;
  FT_Fixed units = 0;
  FT_Get_Advance(f, FT_Get_Char_Index(f, c), FT_LOAD_NO_SCALE, &units);
  const LONG advance = Scale(units, fPixels, f->units_per_EM ? f->units_per_EM : 2048);
  fFace->fAdvances[key] = advance;
  return advance;
}

LONG RealFont::Width(std::u16string_view text) const {
  LONG width = 0;
  for (char32_t c : Codepoints(text)) width += Advance(c);
  return width;
}

// The image is at least one pixel each way, so empty text still gives a valid white image.
kvgdi::Image RealFont::Render(std::u16string_view text) const {
  const std::u32string chars = Codepoints(text);
  kvgdi::Image image;
  image.width = std::max<LONG>(1, Width(text));
  image.height = std::max<LONG>(1, fMetrics.tmHeight);
  image.rgb.assign(static_cast<size_t>(image.width) * image.height * 3, 0xFF);
  LONG pen = 0;
  for (char32_t c : chars) {
    const LONG advance = Advance(c);
    // Taken per glyph, after Advance has released it. The next load on this face overwrites the
    // glyph slot, so its pixels are copied before the lock goes.
    std::lock_guard<std::mutex> lock(FaceMutex());
    FT_Face f = fFace->fFace;
    // Another RealFont may have set its own size on the shared face since the last glyph.
    FT_Set_Pixel_Sizes(f, 0, static_cast<FT_UInt>(fPixels));
    if (FT_Load_Char(f, c, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) == 0) {
      const FT_Bitmap& b = f->glyph->bitmap;
      const LONG left = pen + f->glyph->bitmap_left;
      // bitmap_top counts up from the baseline and image rows count down: ascent 15 and bitmap_top
      // 12 start the glyph at row 3.
      const LONG top = fMetrics.tmAscent - f->glyph->bitmap_top;
      for (unsigned row = 0; row < b.rows; ++row) {
        const LONG y = top + static_cast<LONG>(row);
        if (y < 0 || y >= image.height) continue;
        const unsigned char* bits = b.buffer + static_cast<ptrdiff_t>(row) * b.pitch;
        for (unsigned col = 0; col < b.width; ++col) {
          const LONG x = left + static_cast<LONG>(col);
          if (x < 0 || x >= image.width) continue;
          // One bit a pixel, the leftmost in the high bit: column 10 is bit 0x20 of byte 1.
          if (bits[col / 8] & (0x80 >> (col % 8))) {
            uint8_t* p = &image.rgb[(static_cast<size_t>(y) * image.width + x) * 3];
            p[0] = p[1] = p[2] = 0;
          }
        }
      }
    }
    // Moves on even when the glyph did not load, so the line stays as wide as Width says.
    pen += advance;
  }
  return image;
}

}  // namespace kvwin

// Names are gathered under the lock and reported after it is released, so the callback may itself
// realise fonts. The answer is the callback's last one, or 1 when no family matched.
int EnumFontFamiliesW(HDC, LPCWSTR family, FONTENUMPROCW proc, LPARAM param) {
  if (!proc) return 0;
  // The families of the machine's TrueType faces, by name, each once.
  std::set<std::string> names;
  {
    std::lock_guard<std::mutex> lock(kvwin::FaceMutex());
    FT_Library library = kvwin::Library();
    std::error_code error;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(kvwin::FontDir(), error))
      if (entry.path().extension() == ".ttf") files.push_back(entry.path());
    for (const auto& file : files) {
      FT_Face face = nullptr;
      if (!library || FT_New_Face(library, file.c_str(), 0, &face) != 0) continue;
      if (face->family_name) names.insert(face->family_name);
      FT_Done_Face(face);
    }
  }
  const std::u16string wanted = family ? KvWide(family) : std::u16string();
  int answer = 1;
  for (const std::string& name : names) {
    const std::u16string wide = KvFromUtf8(name);
    if (!wanted.empty() && !KvNameEquals(wide, wanted)) continue;
    ENUMLOGFONTW font{};
    font.elfLogFont.lfHeight = 16;
    font.elfLogFont.lfWeight = FW_NORMAL;
    font.elfLogFont.lfOutPrecision = 3;  // stroke: an outline face
    font.elfLogFont.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    // Cut to leave room for the terminating zero, which the zeroed structure already holds.
    std::copy_n(wide.begin(), std::min<size_t>(wide.size(), LF_FACESIZE - 1),
                font.elfLogFont.lfFaceName);
    std::copy_n(wide.begin(), std::min<size_t>(wide.size(), 63), font.elfFullName);
    answer = proc(&font, nullptr, TRUETYPE_FONTTYPE, param);
    if (!answer) break;
  }
  return answer;
}
