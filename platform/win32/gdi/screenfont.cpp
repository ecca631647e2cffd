// Screen fonts of the stand-in GDI: the machine's faces through fontconfig,
// their files, and glyphs turned by the escapement through FreeType.
#include "platform/win32/gdi/screenfont.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <numbers>
#include <set>

#include "platform/win32/base/wstr.h"
#include "platform/win32/gdi/gdiobjects.h"
#include "platform/win32/gdi/realfont.h"
#include "platform/win32/gdi/screendraw.h"

namespace kvwin {

namespace {

// Finds the machine's TrueType faces once, then answers font queries from their files. FindFaces
// builds the sorted list that ScreenFaces keeps, and both the lookup by name and the enumeration
// walk that list. The font data and glyph calls first resolve the context to its selected font,
// then hold the one lock of the shared GlyphFaces while they use its cached faces and file bytes.
// Text metrics and character widths come straight from the selected font's realised face and do
// not touch that cache.
std::string DejaVuFolder() {
  const char* dir = std::getenv("KV_FONT_DIR");
  return dir && *dir ? dir : "/usr/share/fonts/truetype/dejavu";
}

// The character after the folder must be a slash, so "/fonts/dejavu2/a.ttf" is not taken to lie in
// "/fonts/dejavu". The size test comes first and keeps that index in range; the folder is passed
// without a trailing slash.
bool InFolder(const std::string& file, const std::string& folder) {
  return file.size() > folder.size() && file.compare(0, folder.size(), folder) == 0 &&
         file[folder.size()] == '/';
}

std::vector<ScreenFace> FindFaces() {
  std::vector<ScreenFace> faces;
  // A configuration of its own, so that the folder added below does not change the process's
  // current one; it is destroyed before returning.
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (!config) return faces;
  const std::string dejavu = DejaVuFolder();
  FcConfigAppFontAddDir(config, reinterpret_cast<const FcChar8*>(dejavu.c_str()));
  const std::string folders[] = {dejavu, "/usr/share/fonts/truetype/liberation2"};
  // An empty pattern matches every font; the object set only names the properties each result
  // carries.
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects =
      FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_WEIGHT, FC_SLANT, FC_WIDTH, FC_FONTFORMAT, nullptr);
  FcFontSet* set = FcFontList(config, pattern, objects);
  std::set<std::tuple<std::u16string, bool, bool>> seen;
  for (int i = 0; set && i < set->nfont; ++i) {
    FcPattern* font = set->fonts[i];
    FcChar8 *family = nullptr, *file = nullptr, *format = nullptr;
    // These defaults stand when a font does not state the property, because a failed
    // FcPatternGetInteger leaves its output alone.
    int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN, width = FC_WIDTH_NORMAL;
    if (FcPatternGetString(font, FC_FAMILY, 0, &family) != FcResultMatch ||
        FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch)
      continue;
    FcPatternGetInteger(font, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(font, FC_SLANT, 0, &slant);
    FcPatternGetInteger(font, FC_WIDTH, 0, &width);
    const std::string path = reinterpret_cast<const char*>(file);
    const bool trueType = FcPatternGetString(font, FC_FONTFORMAT, 0, &format) == FcResultMatch &&
                          std::strcmp(reinterpret_cast<const char*>(format), "TrueType") == 0;
    // A family's four styles: light and narrow cuts are not faces of their own.
    if (!trueType || width != FC_WIDTH_NORMAL || weight < FC_WEIGHT_BOOK ||
        std::none_of(std::begin(folders), std::end(folders),
                     [&](const std::string& f) { return InFolder(path, f); }))
      continue;
    // Four styles are all that is kept: demibold and heavier count as bold, oblique as italic, and
    // a medium weight as regular. The strings are copied because the font set owns the originals.
    ScreenFace face{KvFromUtf8(reinterpret_cast<const char*>(family)), path,
                    weight >= FC_WEIGHT_DEMIBOLD, slant != FC_SLANT_ROMAN};
    faces.push_back(face);
  }
  if (set) FcFontSetDestroy(set);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  FcConfigDestroy(config);
  // False sorts before true, so a family runs regular, bold, italic, bold italic. EnumFontsW
  // relies on a family's faces being adjacent, and the file as last key makes the choice between
  // duplicates repeatable.
  std::sort(faces.begin(), faces.end(), [](const ScreenFace& a, const ScreenFace& b) {
    return std::tie(a.family, a.italic, a.bold, a.file) <
           std::tie(b.family, b.italic, b.bold, b.file);
  });
  std::vector<ScreenFace> unique;
  // Of several files with the same family and style the first in sort order stays. The key is
  // copied into the set before the face is moved out.
  for (ScreenFace& f : faces)
    if (seen.insert({f.family, f.bold, f.italic}).second) unique.push_back(std::move(f));
  return unique;
}

// FreeType faces of the glyph bitmaps, by file; one lock for them all.
struct GlyphFaces {
  // Taken by the callers, not by Face or Bytes. It must be held for as long as a face is in use,
  // since each load overwrites the face's single glyph slot.
  std::mutex fMutex;
  FT_Library fLibrary = nullptr;
  std::map<std::string, FT_Face> fFaces;
  std::map<std::string, std::shared_ptr<const std::vector<uint8_t>>> fFiles;
  GlyphFaces() { FT_Init_FreeType(&fLibrary); }
  ~GlyphFaces() {
    // Faces go before the library, which would otherwise free them itself and leave these handles
    // dangling.
    for (auto& [file, face] : fFaces) FT_Done_Face(face);
    if (fLibrary) FT_Done_FreeType(fLibrary);
  }
  // Opens a file's first face once and keeps ownership of it. A failure is not remembered, so the
  // next call tries again.
  FT_Face Face(const std::string& file) {
    auto it = fFaces.find(file);
    if (it != fFaces.end()) return it->second;
    FT_Face face = nullptr;
    if (!fLibrary || FT_New_Face(fLibrary, file.c_str(), 0, &face) != 0) return nullptr;
    fFaces[file] = face;
    return face;
  }
  std::shared_ptr<const std::vector<uint8_t>> Bytes(const std::string& file) {
    // The lookup creates a null entry when there is none; if the file cannot be opened the entry
    // stays null and a later call retries.
    auto& bytes = fFiles[file];
    if (!bytes) {
      std::ifstream in(file, std::ios::binary);
      if (!in) return nullptr;
      bytes = std::make_shared<std::vector<uint8_t>>(std::istreambuf_iterator<char>(in),
                                                     std::istreambuf_iterator<char>());
    }
    return bytes;
  }
};

GlyphFaces& Glyphs() {
  static GlyphFaces glyphs;
  return glyphs;
}

// The font selected into a context, with its realised face.
std::shared_ptr<FontObject> ScreenFont(HDC handle) {
  std::shared_ptr<DcObject> dc = FindDc(handle);
  if (!dc) return nullptr;
  std::shared_ptr<FontObject> font = SelectedFont(*dc);
  // Callers use fReal without a further test, so a font that has not been realised counts as no
  // font.
  return font && font->fReal ? font : nullptr;
}

}  // namespace

const std::vector<ScreenFace>& ScreenFaces() {
  // Searched on first use only: later changes to KV_FONT_DIR or the installed fonts go unseen, and
  // pointers into the list stay valid.
  static const std::vector<ScreenFace> faces = FindFaces();
  return faces;
}

std::string NamedFaceFile(const LOGFONTW& font) {
  // The search stops at LF_FACESIZE, so a name that fills the array without a terminator is still
  // read within bounds.
  const std::u16string name(font.lfFaceName,
                            std::find(font.lfFaceName, font.lfFaceName + LF_FACESIZE, 0));
  if (name.empty()) return {};
  const bool bold = font.lfWeight >= 600, italic = font.lfItalic != 0;
  const ScreenFace* best = nullptr;
  int bestScore = -1;
  for (const ScreenFace& f : ScreenFaces()) {
    if (!KvNameEquals(f.family, name)) continue;
    // Weight counts more than slant. Asked for bold italic in a family with only regular (0), bold
    // (2) and italic (1), the bold face wins.
    const int score = (f.bold == bold ? 2 : 0) + (f.italic == italic ? 1 : 0);
    if (score > bestScore) best = &f, bestScore = score;
  }
  return best ? best->file : std::string();
}

}  // namespace kvwin

int EnumFontsW(HDC, LPCWSTR face, FONTENUMPROCW proc, LPARAM param) {
  if (!proc) return 0;
  const std::u16string wanted = face ? KvWide(face) : std::u16string();
  std::u16string last;
  int answer = 1;
  for (const kvwin::ScreenFace& f : kvwin::ScreenFaces()) {
    // One call per family: the list is sorted by family, so comparing with the last one reported
    // is enough to skip its other styles.
    if (f.family == last || (!wanted.empty() && !KvNameEquals(f.family, wanted))) continue;
    last = f.family;
    ENUMLOGFONTW font{};
    font.elfLogFont.lfHeight = 16;
    font.elfLogFont.lfWeight = FW_NORMAL;
    font.elfLogFont.lfOutPrecision = 3;  // stroke: an outline face
    font.elfLogFont.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    // At most LF_FACESIZE - 1 characters are copied into the zeroed structure, which leaves the
    // terminator in place.
    std::copy_n(f.family.begin(), std::min<size_t>(f.family.size(), LF_FACESIZE - 1),
                font.elfLogFont.lfFaceName);
    std::copy_n(f.family.begin(), std::min<size_t>(f.family.size(), 63), font.elfFullName);
    TEXTMETRICW metrics{};
    metrics.tmHeight = 16;
    metrics.tmWeight = FW_NORMAL;
    metrics.tmPitchAndFamily = VARIABLE_PITCH | FF_SWISS | 0x04;  // TrueType
    // Both structures live only for this pass, so the callback must copy what it keeps. A zero
    // from it ends the walk and becomes the answer; with no match the answer stays 1.
    answer = proc(&font, &metrics, TRUETYPE_FONTTYPE, param);
    if (!answer) break;
  }
  return answer;
}

DWORD GetFontData(HDC dc, DWORD table, DWORD offset, void* buffer, DWORD size) {
  auto font = kvwin::ScreenFont(dc);
  if (!font) return GDI_ERROR;
  kvwin::GlyphFaces& g = kvwin::Glyphs();
  std::lock_guard lock(g.fMutex);
  std::vector<uint8_t> part;
  const std::vector<uint8_t>* bytes = nullptr;
  std::shared_ptr<const std::vector<uint8_t>> file = g.Bytes(font->fReal->File());
  if (!file) return GDI_ERROR;
  if (table == 0) {
    bytes = file.get();
  } else {
    FT_Face face = g.Face(font->fReal->File());
    // The tag's bytes in file order: first byte lowest in the word.
    const FT_ULong tag =
        FT_MAKE_TAG(table & 0xFF, table >> 8 & 0xFF, table >> 16 & 0xFF, table >> 24 & 0xFF);
    // A zero length with no buffer makes FreeType report the table's size; the second call then
    // reads that many bytes.
    FT_ULong length = 0;
    if (!face || FT_Load_Sfnt_Table(face, tag, 0, nullptr, &length) != 0) return GDI_ERROR;
    part.resize(length);
    if (FT_Load_Sfnt_Table(face, tag, 0, part.data(), &length) != 0) return GDI_ERROR;
    bytes = &part;
  }
  if (offset > bytes->size()) return GDI_ERROR;
  const DWORD available = static_cast<DWORD>(bytes->size() - offset);
  // With 54 bytes and offset 50, a query answers 4 and a request for 10 copies 4. An offset equal
  // to the size is allowed and answers 0.
  if (!buffer || size == 0) return available;
  const DWORD n = std::min(size, available);
  std::memcpy(buffer, bytes->data() + offset, n);
  return n;
}

DWORD GetGlyphOutlineW(HDC dc, UINT character, UINT format, GLYPHMETRICS* metrics, DWORD size,
                       void* buffer, const MAT2* matrix) {
  auto font = kvwin::ScreenFont(dc);
  if (!font || !metrics || !matrix || (format != GGO_METRICS && format != GGO_BITMAP))
    return GDI_ERROR;
  kvwin::GlyphFaces& g = kvwin::Glyphs();
  std::lock_guard lock(g.fMutex);
  FT_Face face = g.Face(font->fReal->File());
  // Set on every call, because fonts of different heights share one cached face per file.
  if (!face || FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(font->fReal->PixelsPerEm())) != 0)
    return GDI_ERROR;
  // The escapement turns the glyph counter-clockwise, in tenths of a degree.
  const double angle = font->fLogFont.lfEscapement / 10.0 * std::numbers::pi / 180.0;
  // The matrix is in 16.16 fixed point. An escapement of 900 is 90 degrees, giving the rows (0,
  // -65536) and (65536, 0), so a point (0, 10) above the pen moves to (-10, 0), left of it. The
  // caller's matrix must not be null, but its entries are not read.
  FT_Matrix turn{static_cast<FT_Fixed>(std::lround(std::cos(angle) * 65536)),
                 static_cast<FT_Fixed>(std::lround(-std::sin(angle) * 65536)),
                 static_cast<FT_Fixed>(std::lround(std::sin(angle) * 65536)),
                 static_cast<FT_Fixed>(std::lround(std::cos(angle) * 65536))};
  FT_Set_Transform(face, &turn, nullptr);
  FT_Error error = FT_Load_Char(face, character, FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME);
  // Cleared before any error return, so the shared face does not keep this font's turn.
  FT_Set_Transform(face, nullptr, nullptr);
  const FT_GlyphSlot slot = face->glyph;
  // A glyph without contours (a space) has no black box.
  const bool empty =
      error == 0 && slot->format == FT_GLYPH_FORMAT_OUTLINE && slot->outline.n_points == 0;
  if (error == 0 && !empty) error = FT_Render_Glyph(slot, FT_RENDER_MODE_MONO);
  if (error != 0) return GDI_ERROR;
  const FT_Bitmap& b = slot->bitmap;
  const bool blank = empty || b.width == 0 || b.rows == 0;
  *metrics = GLYPHMETRICS{};
  metrics->gmBlackBoxX = blank ? 0 : b.width;
  metrics->gmBlackBoxY = blank ? 0 : b.rows;
  metrics->gmptGlyphOrigin = POINT{blank ? 0 : slot->bitmap_left, blank ? 0 : slot->bitmap_top};
  // The advance was turned with the outline and is in 26.6 fixed point; the shift leaves whole
  // pixels.
  metrics->gmCellIncX = static_cast<SHORT>(slot->advance.x >> 6);
  metrics->gmCellIncY = static_cast<SHORT>(slot->advance.y >> 6);
  // Rows are padded to 32 bits: a width of 32 takes 4 bytes, a width of 33 takes 8.
  const DWORD pitch = (metrics->gmBlackBoxX + 31) / 32 * 4;
  const DWORD needed = pitch * metrics->gmBlackBoxY;
  // The metrics are already filled in here, so a size query delivers them too.
  if (format == GGO_METRICS || !buffer || size == 0) return needed;
  if (size < needed) return GDI_ERROR;
  auto* out = static_cast<uint8_t*>(buffer);
  std::memset(out, 0, needed);
  // Copied row by row because FreeType's pitch need not equal the padded one; the padding keeps
  // the zeros just set.
  for (unsigned row = 0; row < metrics->gmBlackBoxY; ++row)
    std::memcpy(out + row * pitch, b.buffer + static_cast<ptrdiff_t>(row) * b.pitch,
                (b.width + 7) / 8);
  return needed;
}

BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* metrics) {
  auto font = kvwin::ScreenFont(dc);
  if (!font || !metrics) return FALSE;
  const TEXTMETRICA& a = font->fReal->Metrics();
  *metrics = TEXTMETRICW{
      a.tmHeight,          a.tmAscent,           a.tmDescent,          a.tmInternalLeading,
      a.tmExternalLeading, a.tmAveCharWidth,     a.tmMaxCharWidth,     a.tmWeight,
      a.tmOverhang,        a.tmDigitizedAspectX, a.tmDigitizedAspectY, a.tmFirstChar,
      a.tmLastChar,        a.tmDefaultChar,      a.tmBreakChar,        a.tmItalic,
      a.tmUnderlined,      a.tmStruckOut,        a.tmPitchAndFamily,   a.tmCharSet};
  // The italic flag follows what the logical font asked for, not the face that was realised.
  metrics->tmItalic = font->fLogFont.lfItalic ? 1 : 0;
  return TRUE;
}

BOOL GetCharWidth32W(HDC dc, UINT first, UINT last, INT* widths) {
  auto font = kvwin::ScreenFont(dc);
  if (!font || !widths || last < first) return FALSE;
  // The caller provides last - first + 1 entries; 'a' to 'c' fills indices 0 to 2.
  for (UINT c = first; c <= last; ++c) widths[c - first] = font->fReal->Advance(c);
  return TRUE;
}
