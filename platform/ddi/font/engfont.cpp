// The engine's fonts over FreeType: the font mapper, realisations with
// their metrics and transforms, glyph bitmaps and paths, and strings.
#include "platform/ddi/font/engfont.h"

#include <fcntl.h>
#include <ft2build.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include "platform/ddi/gdi/engobj.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// --- Files --------------------------------------------------------------

// A TrueType file mapped once and shared by its realisations.
struct FontFile {
  std::string path;
  void* view = nullptr;
  size_t size = 0;
  // Drawn from Registry::nextTTUniq when the file is mapped. Realisations that share the mapping
  // report the same number as iTTUniq and iFile.
  ULONG ttUniq = 0;
  bool mapped = true;  // false: the caller's bytes
  ~FontFile() {
    // Bytes handed to CreateRawFont belong to the caller and are left alone here.
    if (view && mapped) munmap(view, size);
  }
};

// What the mapper knows of an installed file.
struct InstalledFace {
  std::string path;
  // Kept in the font's own spelling; lookups fold it with Lower when they compare.
  std::u16string family;
  int weight = 400;
  bool italic = false;
};

// The state shared by all fonts. The lock also serialises the FreeType work, since faces belong to
// one library and each face has a single glyph slot that every load overwrites. Library, MapFile,
// Scan and Realize take the registry from a caller that already holds the lock.
struct Registry {
  std::mutex lock;
  FT_Library library = nullptr;
  std::vector<std::string> folders{"/usr/share/fonts/truetype"};
  // The simulated machine's own fonts (its "fonts" folder) are installed
  // beside the system's until a caller names the folders itself.
  bool machineFonts = true;
  bool scanned = false;
  std::vector<InstalledFace> faces;
  // Weak references, so the registry does not keep a file mapped: the mapping ends with the last
  // font that uses it, and the expired entry is replaced when the path is next mapped.
  std::map<std::string, std::weak_ptr<FontFile>> files;
  ULONG nextTTUniq = 1;
  std::atomic<ULONG> nextUniq{1};
};

Registry& Fonts() {
  static Registry* registry = new Registry();  // lives to process end
  return *registry;
}

FT_Library Library(Registry& r) {
  // A failed start leaves the pointer null, so the next call tries again.
  if (!r.library && FT_Init_FreeType(&r.library) != 0) r.library = nullptr;
  return r.library;
}

std::shared_ptr<FontFile> MapFile(Registry& r, const std::string& path) {
  // Indexing adds an empty entry for a new path, whose lock() gives null just as an expired one
  // does.
  if (auto known = r.files[path].lock()) return known;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  void* view = MAP_FAILED;
  // An empty file cannot be mapped, and the upper bound keeps the size within the 32-bit counts
  // that it is later cast to.
  if (fstat(fd, &st) == 0 && st.st_size > 0 && st.st_size < 0x7FFFFFFF)
    view = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  // The mapping outlives the descriptor, so it can be closed on success and failure alike.
  close(fd);
  if (view == MAP_FAILED) return nullptr;
  auto file = std::make_shared<FontFile>();
  file->path = path;
  file->view = view;
  file->size = static_cast<size_t>(st.st_size);
  file->ttUniq = r.nextTTUniq++;
  r.files[path] = file;
  return file;
}

// A name-table string (platform 3, encoding 1 or 0) of the face.
std::u16string SfntName(FT_Face face, FT_UShort id) {
  const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
  for (FT_UInt i = 0; i < count; ++i) {
    FT_SfntName name;
    if (FT_Get_Sfnt_Name(face, i, &name) != 0) continue;
    if (name.platform_id != 3 || name.encoding_id > 1 || name.name_id != id) continue;
    // Only US English names (0x409) are taken, and the first match wins. A face without one gives
    // an empty string, which makes Scan leave the file out.
    if (name.language_id != 0x409) continue;
    std::u16string out;
    // Name strings are big-endian UTF-16: the bytes 00 41 become u'A'. The bound skips an odd last
    // byte.
    for (FT_UInt k = 0; k + 1 < name.string_len; k += 2)
      out.push_back(static_cast<char16_t>(name.string[k] << 8 | name.string[k + 1]));
    return out;
  }
  return {};
}

std::u16string Lower(std::u16string s) {
  // Folds ASCII letters alone; others must match exactly. Names compared with the result have to
  // be lower case in the same sense.
  for (char16_t& c : s)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return s;
}

void Scan(Registry& r) {
  if (r.scanned) return;
  // Set before the work, so an attempt without a usable library is not repeated for every font;
  // SetFontFolders clears it again.
  r.scanned = true;
  FT_Library library = Library(r);
  if (!library) return;
  std::vector<std::string> folders = r.folders;
  if (r.machineFonts)
    if (const char* machine = std::getenv("KV_MACHINE_DIR"); machine && *machine)
      folders.push_back((std::filesystem::path(machine) / "fonts").string());
  std::vector<std::string> paths;
  for (const std::string& folder : folders) {
    std::error_code error;
    // The error code form does not throw: a missing folder sets the error, the loop below is
    // skipped and the next folder is tried.
    std::filesystem::recursive_directory_iterator it(folder, error), end;
    for (; !error && it != end; it.increment(error)) {
      if (!it->is_regular_file(error)) continue;
      std::string ext = it->path().extension().string();
      std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
      if (ext == ".ttf") paths.push_back(it->path().string());
    }
  }
  // Directory order is arbitrary. Sorting fixes the order of the faces, and with it which file
  // wins when two score the same in NearestStyle.
  std::sort(paths.begin(), paths.end());
  for (const std::string& path : paths) {
    FT_Face face = nullptr;
    if (FT_New_Face(library, path.c_str(), 0, &face) != 0) continue;
    InstalledFace f;
    f.path = path;
    f.family = SfntName(face, 1);
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    // The OS/2 weight is finer than FreeType's bold flag, which can only tell 700 from 400.
    f.weight = os2 ? os2->usWeightClass : (face->style_flags & FT_STYLE_FLAG_BOLD ? 700 : 400);
    f.italic = face->style_flags & FT_STYLE_FLAG_ITALIC;
    // Read before FT_Done_Face, which frees the face.
    const bool sfnt = FT_IS_SFNT(face);
    FT_Done_Face(face);
    if (sfnt && !f.family.empty()) r.faces.push_back(std::move(f));
  }
}

// --- Realisations -------------------------------------------------------

struct EngineXform : XFORMOBJ {
  XFORML m{};    // notional (font units, y down) to device pixels
  XFORML inv{};  // device to notional
};

// What stands behind each FONTOBJ given out here. Realize fills it completely, while CreateRawFont
// leaves the face null and the metrics empty, so code that needs either must check first. The
// caller ends it with DeleteFont.
struct EngineFont : FONTOBJ {
  // The face reads its data straight from this file's bytes, so the file must live at least as
  // long as the face.
  std::shared_ptr<FontFile> file;
  FT_Face face = nullptr;
  LONG emPixels = 0;
  double angle = 0;  // radians, counter-clockwise
  EngineXform xform;
  std::vector<uint64_t> ifi;  // IFIMETRICS and its strings, 8-byte aligned
  // Rendered glyphs (GLYPHBITS, 8-byte aligned) and advances (26.6 units
  // along the baseline) by glyph index: a font's glyphs are rendered once
  // for all the bands and pages it draws on.
  std::unordered_map<FT_UInt, std::vector<uint64_t>> bits;
  size_t bitsBytes = 0;
  std::unordered_map<FT_UInt, double> advances;
  PATHOBJ* path = nullptr;  // the last glyph path
  // The body runs before the members are destroyed, so the face is closed while its file is still
  // mapped.
  ~EngineFont() {
    if (path) EngDeletePath(path);
    if (face) FT_Done_Face(face);
  }
};

// An unchecked downcast: valid for objects made by Realize or CreateRawFont. Null stays null.
EngineFont* Of(FONTOBJ* font) { return static_cast<EngineFont*>(font); }

// Translates a bit number of the OS/2 code page range into a charset: bit 2 gives 204. A bit
// outside the table, such as 8, gives DEFAULT_CHARSET, which BuildMetrics takes as "leave out".
BYTE CharsetOfCodePageBit(int bit) {
  static const std::pair<int, BYTE> kBits[] = {
      {0, 0},    {1, 238},  {2, 204},  {3, 161},  {4, 162},  {5, 177},  {6, 178}, {7, 186},
      {16, 222}, {17, 128}, {18, 134}, {19, 129}, {20, 136}, {21, 130}, {31, 2}};
  for (auto [b, charset] : kBits)
    if (b == bit) return charset;
  return DEFAULT_CHARSET;
}

BYTE PitchAndFamily(const TT_OS2* os2, const TT_Postscript* post) {
  const bool fixed = post && post->isFixedPitch;
  BYTE family = 0x10;  // roman
  if (fixed) {
    family = 0x30;  // modern
  } else if (os2 && os2->panose[0] == 2 && os2->panose[1] >= 11 && os2->panose[1] <= 13) {
    family = 0x20;  // swiss: sans serif
  }
  // The family sits in the high nibble and the pitch in the low bits: 0x31 for a fixed pitch font,
  // 0x22 for a sans serif one and 0x12 for the rest. MakeString tests bit 0 of this value.
  return static_cast<BYTE>(family | (fixed ? 1 : 2));
}

// The family, style, face and unique names of the metrics; a font that
// stands for a device face takes that face's name as its family (and in its
// face name), so that the driver's resident-font query sees what was asked.
void BuildMetrics(EngineFont* font, const std::u16string& alias) {
  FT_Face face = font->face;
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
  auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST));
  auto* head = static_cast<TT_Header*>(FT_Get_Sfnt_Table(face, FT_SFNT_HEAD));
  std::u16string names[4] = {SfntName(face, 1), SfntName(face, 2), SfntName(face, 4),
                             SfntName(face, 3)};
  if (!alias.empty()) {
    // Swaps the family at the start of the full name for the alias: "Liberation Sans Bold" under
    // the alias "Helvetica" becomes "Helvetica Bold". A full name that does not start with the
    // family becomes the bare alias. This has to come before names[0] is overwritten, as it needs
    // the old family.
    names[2] = names[2].rfind(names[0], 0) == 0 ? alias + names[2].substr(names[0].size()) : alias;
    names[0] = alias;
  }
  // One block holds everything: the structure rounded up to 8 bytes, then the four strings, then
  // 16 bytes of charsets. Sizes are summed first, so the buffer is allocated once and the pointers
  // into it stay valid.
  size_t bytes = (sizeof(IFIMETRICS) + 7) & ~size_t{7};
  LONG offsets[4];
  for (int i = 0; i < 4; ++i) {
    offsets[i] = static_cast<LONG>(bytes);
    // The extra unit is the terminator. It is not written later, because the buffer starts out
    // zeroed.
    bytes += (names[i].size() + 1) * 2;
  }
  const LONG charsets = static_cast<LONG>(bytes);
  bytes += 16;
  font->ifi.assign((bytes + 7) / 8, 0);
  auto* base = reinterpret_cast<BYTE*>(font->ifi.data());
  auto* ifi = reinterpret_cast<IFIMETRICS*>(base);
  // The dp fields below are byte offsets from the start of this block, not pointers.
  ifi->cjThis = static_cast<ULONG>(bytes);
  ifi->dpwszFamilyName = offsets[0];
  ifi->dpwszStyleName = offsets[1];
  ifi->dpwszFaceName = offsets[2];
  ifi->dpwszUniqueName = offsets[3];
  for (int i = 0; i < 4; ++i) std::memcpy(base + offsets[i], names[i].data(), names[i].size() * 2);
  ifi->dpCharSets = charsets;
  BYTE* list = base + charsets;
  int n = 0;
  // FreeType marks a face without an OS/2 table by version 0xFFFF.
  if (os2 && os2->version != 0xFFFF) {
    // Stopping at 15 keeps at least one of the 16 bytes for DEFAULT_CHARSET, which ends the list.
    for (int bit = 0; bit < 32 && n < 15; ++bit)
      if (os2->ulCodePageRange1 & (1u << bit)) {
        BYTE c = CharsetOfCodePageBit(bit);
        if (c != DEFAULT_CHARSET) list[n++] = c;
      }
  }
  if (n == 0) list[n++] = ANSI_CHARSET;
  std::fill(list + n, list + 16, DEFAULT_CHARSET);
  // The lowest code page bit with a known charset becomes the font's main charset, or ANSI_CHARSET
  // if there was none.
  ifi->jWinCharSet = list[0];
  ifi->jWinPitchAndFamily = PitchAndFamily(os2, post);
  ifi->usWinWeight = os2 ? os2->usWeightClass : 400;
  ifi->flInfo = FM_INFO_TECH_TRUETYPE | FM_INFO_ARB_XFORMS | FM_INFO_1BPP |
                FM_INFO_RETURNS_OUTLINES | FM_INFO_RETURNS_BITMAPS | FM_INFO_UNICODE_COMPLIANT |
                FM_INFO_RIGHT_HANDED;
  if (post && post->isFixedPitch) ifi->flInfo |= FM_INFO_OPTICALLY_FIXED_PITCH;
  ifi->fsSelection = os2 ? os2->fsSelection : 0;
  ifi->fsType = os2 ? os2->fsType : 0;
  ifi->fwdUnitsPerEm = static_cast<FWORD>(face->units_per_EM);
  ifi->fwdLowestPPEm = head ? static_cast<FWORD>(head->Lowest_Rec_PPEM) : 0;
  if (os2) {
    ifi->fwdWinAscender = static_cast<FWORD>(os2->usWinAscent);
    ifi->fwdWinDescender = static_cast<FWORD>(os2->usWinDescent);
    ifi->fwdTypoAscender = os2->sTypoAscender;
    ifi->fwdTypoDescender = os2->sTypoDescender;
    ifi->fwdTypoLineGap = os2->sTypoLineGap;
    ifi->fwdAveCharWidth = os2->xAvgCharWidth;
    // These heights, like the default and break characters below, came with version 2 of the
    // table; older ones get 0, and a space as the break character.
    ifi->fwdCapHeight = os2->version >= 2 ? os2->sCapHeight : 0;
    ifi->fwdXHeight = os2->version >= 2 ? os2->sxHeight : 0;
    ifi->fwdSubscriptXSize = os2->ySubscriptXSize;
    ifi->fwdSubscriptYSize = os2->ySubscriptYSize;
    ifi->fwdSubscriptXOffset = os2->ySubscriptXOffset;
    ifi->fwdSubscriptYOffset = os2->ySubscriptYOffset;
    ifi->fwdSuperscriptXSize = os2->ySuperscriptXSize;
    ifi->fwdSuperscriptYSize = os2->ySuperscriptYSize;
    ifi->fwdSuperscriptXOffset = os2->ySuperscriptXOffset;
    ifi->fwdSuperscriptYOffset = os2->ySuperscriptYOffset;
    ifi->fwdStrikeoutSize = os2->yStrikeoutSize;
    ifi->fwdStrikeoutPosition = os2->yStrikeoutPosition;
    ifi->wcFirstChar = os2->usFirstCharIndex;
    ifi->wcLastChar = os2->usLastCharIndex;
    ifi->wcDefaultChar = os2->version >= 2 ? os2->usDefaultChar : 0;
    ifi->wcBreakChar = os2->version >= 2 ? os2->usBreakChar : 0x20;
    std::memcpy(&ifi->panose, os2->panose, sizeof ifi->panose);
    std::memcpy(ifi->achVendId, os2->achVendID, 4);
  }
  if (hhea) {
    ifi->fwdMacAscender = hhea->Ascender;
    ifi->fwdMacDescender = hhea->Descender;
    ifi->fwdMacLineGap = hhea->Line_Gap;
    ifi->fwdMaxCharInc = static_cast<FWORD>(hhea->advance_Width_Max);
  }
  if (post) {
    ifi->fwdUnderscoreSize = post->underlineThickness;
    ifi->fwdUnderscorePosition = post->underlinePosition;
  }
  // The byte fields cannot hold every UTF-16 unit, so larger values saturate: 0x2122 becomes 0xFF,
  // while 0x20 stays.
  auto byteOf = [](WCHAR c) { return static_cast<BYTE>(c > 0xFF ? 0xFF : c); };
  ifi->chFirstChar = byteOf(ifi->wcFirstChar);
  ifi->chLastChar = byteOf(ifi->wcLastChar);
  ifi->chDefaultChar = byteOf(ifi->wcDefaultChar);
  ifi->chBreakChar = byteOf(ifi->wcBreakChar);
  ifi->ptlBaseline = POINTL{1, 0};
  ifi->ptlAspect = POINTL{1, 1};
  ifi->ptlCaret = POINTL{0, 1};
  // Font units have y up, so the top of the box is yMax and is greater than the bottom.
  ifi->rclFontBox = RECTL{static_cast<LONG>(face->bbox.xMin), static_cast<LONG>(face->bbox.yMax),
                          static_cast<LONG>(face->bbox.xMax), static_cast<LONG>(face->bbox.yMin)};
}

void BuildXform(EngineFont* font) {
  // Pixels per font unit: 100 pixels over 2048 units is about 0.0488. Realize has already refused
  // a zero units_per_EM.
  const double s = double(font->emPixels) / font->face->units_per_EM;
  const double c = std::cos(font->angle), n = std::sin(font->angle);
  XFORML& m = font->xform.m;
  // Row vectors: x' = x eM11 + y eM21, y' = x eM12 + y eM22 (y down).
  m.eM11 = static_cast<FLOATL>(s * c);
  m.eM12 = static_cast<FLOATL>(-s * n);
  m.eM21 = static_cast<FLOATL>(s * n);
  m.eM22 = static_cast<FLOATL>(s * c);
  // Equals the scale squared up to rounding, since the rotation part has determinant 1. It is not
  // 0, because emPixels is at least 1.
  const double det = double(m.eM11) * m.eM22 - double(m.eM12) * m.eM21;
  XFORML& i = font->xform.inv;
  i.eM11 = static_cast<FLOATL>(m.eM22 / det);
  i.eM12 = static_cast<FLOATL>(-m.eM12 / det);
  i.eM21 = static_cast<FLOATL>(-m.eM21 / det);
  i.eM22 = static_cast<FLOATL>(m.eM11 / det);
}

// Opens the file as a new face, sizes it and fills the FONTOBJ. The registry lock must be held.
// Any failure gives null, with the partly built font freed by its unique_ptr. The simulations are
// only recorded in flFontType; the glyph code does not embolden or slant the shapes.
FONTOBJ* Realize(Registry& r, const std::string& path, LONG height, SIZE resolution, double angle,
                 FLONG simulations, const std::u16string& alias = {}) {
  FT_Library library = Library(r);
  std::shared_ptr<FontFile> file = library ? MapFile(r, path) : nullptr;
  if (!file) return nullptr;
  auto font = std::make_unique<EngineFont>();
  // FreeType does not copy the bytes. On the early returns before font->file is set, the local
  // file, declared ahead of font, is released after it and so keeps the mapping alive.
  if (FT_New_Memory_Face(library, static_cast<const FT_Byte*>(file->view),
                         static_cast<FT_Long>(file->size), 0, &font->face) != 0) {
    font->face = nullptr;
    return nullptr;
  }
  if (!FT_IS_SFNT(font->face) || font->face->units_per_EM == 0) return nullptr;
  font->file = file;
  // The sign of the height is dropped: -100 and 100 both give an em of 100 pixels. A height of 0
  // becomes 1.
  font->emPixels = std::clamp<LONG>(height < 0 ? -height : height, 1, 0x7FFF);
  font->angle = angle;
  if (FT_Set_Pixel_Sizes(font->face, 0, static_cast<FT_UInt>(font->emPixels)) != 0) return nullptr;
  if (angle != 0) {
    FT_Matrix m;
    // A counter-clockwise rotation in 16.16 fixed point for FreeType's y-up space: at 90 degrees
    // xy is -65536 and yx is 65536. Rendered bitmaps come out turned, and so do the advance
    // vectors that Advance measures.
    m.xx = static_cast<FT_Fixed>(std::lround(std::cos(angle) * 65536));
    m.xy = static_cast<FT_Fixed>(std::lround(-std::sin(angle) * 65536));
    m.yx = -m.xy;
    m.yy = m.xx;
    FT_Set_Transform(font->face, &m, nullptr);
  }
  BuildMetrics(font.get(), alias);
  BuildXform(font.get());
  FONTOBJ& fo = *font;
  fo.iUniq = r.nextUniq++;
  fo.iFace = 1;
  // Rounds 26.6 up to whole pixels: 1000 is 15.6 pixels and gives 16.
  fo.cxMax = static_cast<ULONG>((font->face->size->metrics.max_advance + 63) >> 6);
  fo.flFontType = FO_TYPE_TRUETYPE | simulations;
  fo.iTTUniq = file->ttUniq;
  fo.iFile = file->ttUniq;
  fo.sizLogResPpi = resolution;
  fo.ulStyleSize = 0;
  fo.pvConsumer = nullptr;
  fo.pvProducer = font.get();
  // Ownership passes to the caller, who gives it back through DeleteFont.
  return font.release();
}

// --- Glyphs -------------------------------------------------------------

// Glyph paths: FreeType's outline (font units, y up) through the font's
// transform into 28.4 device units. A contour is gathered first, so that
// its closing line back to the start is left to the close of the figure.
struct Segment {
  bool curve;
  // A line uses the first point alone; a curve uses two control points and then the end point.
  POINTFIX points[3];
};

// The state that FreeType passes through its user pointer to the four callbacks. The last point
// stays in font units, because ConicTo computes with it before mapping, whereas start and the
// segments are already in device units.
struct PathBuilder {
  EngineFont* font;
  PATHOBJ* path;
  FT_Vector last{};
  POINTFIX start{};
  bool open = false;
  std::vector<Segment> segments;
  POINTFIX Map(double x, double y) const {
    const XFORML& m = font->xform.m;
    // The outline has y up and the matrix expects y down, hence the sign change. The factor 16
    // makes 28.4 values: at one pixel per unit and no rotation, (10, 20) becomes (160, -320).
    const double nx = x, ny = -y;
    return POINTFIX{static_cast<FIX>(std::lround((nx * m.eM11 + ny * m.eM21) * 16)),
                    static_cast<FIX>(std::lround((nx * m.eM12 + ny * m.eM22) * 16))};
  }
  void Flush() {
    if (!open) return;
    // A square from A through B, C and D back to A arrives as four lines. The last one ends at the
    // start and is dropped, as closing the figure draws that edge. The test uses the rounded
    // device points, and a curve that ends at the start is kept because it has a shape of its own.
    if (!segments.empty() && !segments.back().curve && segments.back().points[0].x == start.x &&
        segments.back().points[0].y == start.y)
      segments.pop_back();
    PATHOBJ_bMoveTo(path, start);
    for (Segment& s : segments) {
      if (s.curve) {
        PATHOBJ_bPolyBezierTo(path, s.points, 3);
      } else {
        PATHOBJ_bPolyLineTo(path, s.points, 1);
      }
    }
    PATHOBJ_bCloseFigure(path);
    segments.clear();
    open = false;
  }
};

int MoveTo(const FT_Vector* to, void* user) {
  auto* b = static_cast<PathBuilder*>(user);
  // FreeType does not announce the end of a contour, so the next move finishes the one before it;
  // GlyphPath flushes the last.
  b->Flush();
  b->start = b->Map(to->x, to->y);
  b->last = *to;
  b->open = true;
  return 0;
}

int LineTo(const FT_Vector* to, void* user) {
  auto* b = static_cast<PathBuilder*>(user);
  b->segments.push_back(Segment{false, {b->Map(to->x, to->y)}});
  b->last = *to;
  return 0;
}

int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
  auto* b = static_cast<PathBuilder*>(user);
  const double x0 = b->last.x, y0 = b->last.y;
  // Raises the quadratic curve to a cubic with the same shape, each control point lying two thirds
  // of the way from an end to the conic's control point. From (0,0) by (30,60) to (60,0) the
  // controls are (20,40) and (40,40). The work is done in doubles, so rounding happens once, in
  // Map.
  b->segments.push_back(Segment{
      true,
      {b->Map(x0 + 2.0 / 3 * (control->x - x0), y0 + 2.0 / 3 * (control->y - y0)),
       b->Map(to->x + 2.0 / 3 * (control->x - to->x), to->y + 2.0 / 3 * (control->y - to->y)),
       b->Map(to->x, to->y)}});
  b->last = *to;
  return 0;
}

int CubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  auto* b = static_cast<PathBuilder*>(user);
  b->segments.push_back(
      Segment{true, {b->Map(c1->x, c1->y), b->Map(c2->x, c2->y), b->Map(to->x, to->y)}});
  b->last = *to;
  return 0;
}

// Gives a new path that the caller must delete, or null when the glyph does not load or is not an
// outline. An outline without contours, such as a space, gives an empty path instead.
PATHOBJ* GlyphPath(EngineFont* font, HGLYPH glyph) {
  // Without scaling the points are in font units, which is what the matrix in Map starts from.
  if (FT_Load_Glyph(font->face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP) != 0) return nullptr;
  if (font->face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return nullptr;
  PATHOBJ* path = EngCreatePath();
  if (!path) return nullptr;
  // The braces follow the order of PathBuilder's fields, so a field added in the middle must be
  // added here as well.
  PathBuilder builder{font, path, {}, {}, false, {}};
  FT_Outline_Funcs funcs{};
  funcs.move_to = &MoveTo;
  funcs.line_to = &LineTo;
  funcs.conic_to = &ConicTo;
  funcs.cubic_to = &CubicTo;
  FT_Outline_Decompose(&font->face->glyph->outline, &funcs, &builder);
  builder.Flush();
  return path;
}

// Past this many bytes of rendered glyphs a font starts its cache anew (a
// large face at a large size would otherwise keep every glyph it drew).
constexpr size_t kGlyphCacheBytes = size_t{8} << 20;

// Renders a glyph on first use and then answers from the cache. The caller holds the registry
// lock, since loading overwrites the face's glyph slot. A failed load is not cached and is tried
// again next time.
GLYPHBITS* GlyphBits(EngineFont* font, HGLYPH glyph) {
  if (auto it = font->bits.find(glyph); it != font->bits.end())
    return reinterpret_cast<GLYPHBITS*>(it->second.data());
  if (FT_Load_Glyph(font->face, glyph, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP) !=
      0)
    return nullptr;
  const FT_GlyphSlot slot = font->face->glyph;
  const FT_Bitmap& bm = slot->bitmap;
  if (bm.pixel_mode != FT_PIXEL_MODE_MONO && bm.rows != 0 && bm.width != 0) return nullptr;
  // A glyph without ink is one blank pixel, as the engine gives it.
  const bool blank = bm.rows == 0 || bm.width == 0;
  const ULONG cx = blank ? 1 : bm.width, cy = blank ? 1 : bm.rows;
  // One bit per pixel in whole bytes: a glyph 10 pixels wide takes 2 bytes a row, so 12 rows take
  // 24 bytes after the header.
  const ULONG rowBytes = (cx + 7) / 8;
  const size_t bytes = offsetof(GLYPHBITS, aj) + size_t{rowBytes} * cy;
  // Emptying the cache frees every bitmap handed out earlier for this font. It is done before the
  // new entry is made, so the one returned is not affected.
  if (font->bitsBytes + bytes > kGlyphCacheBytes) {
    font->bits.clear();
    font->bitsBytes = 0;
  }
  std::vector<uint64_t>& stored = font->bits[glyph];
  // The zero fill also provides the blank pixel of a glyph without ink, for which no rows are
  // copied.
  stored.assign((bytes + 7) / 8 + 1, 0);
  font->bitsBytes += stored.size() * sizeof(uint64_t);
  auto* gb = reinterpret_cast<GLYPHBITS*>(stored.data());
  // FreeType measures bitmap_top upwards from the baseline, while device y runs down: a top of 12
  // gives an origin y of -12.
  gb->ptlOrigin = blank ? POINTL{0, 0} : POINTL{slot->bitmap_left, -slot->bitmap_top};
  gb->sizlBitmap = SIZEL{static_cast<LONG>(cx), static_cast<LONG>(cy)};
  if (!blank)
    for (ULONG y = 0; y < cy; ++y) {
      const int pitch = bm.pitch;
      // A negative pitch means that the rows are stored bottom up, so the top row is the last in
      // memory.
      const unsigned char* row =
          pitch >= 0 ? bm.buffer + size_t{y} * pitch : bm.buffer + size_t{cy - 1 - y} * -pitch;
      // Copied row by row because FreeType may pad its rows beyond the bytes that GLYPHBITS needs.
      std::memcpy(gb->aj + size_t{y} * rowBytes, row, rowBytes);
    }
  return gb;
}

// --- Strings ------------------------------------------------------------

struct EngineString : STROBJ {
  std::vector<GLYPHPOS> all;
  std::u16string text;
  ULONG batch = 16;
  size_t next = 0;
  DWORD codePage = 1252;
};

}  // namespace

IFIMETRICS* FONTOBJ_pifi(FONTOBJ* font) {
  // A font from CreateRawFont has no metrics and gives null. Otherwise the pointer is into the
  // font itself and ends with it.
  if (!font || Of(font)->ifi.empty()) return nullptr;
  return reinterpret_cast<IFIMETRICS*>(Of(font)->ifi.data());
}

XFORMOBJ* FONTOBJ_pxoGetXform(FONTOBJ* font) { return font ? &Of(font)->xform : nullptr; }

ULONG XFORMOBJ_iGetXform(XFORMOBJ* transform, XFORML* matrix) {
  if (!transform) return 0xFFFFFFFF;
  const XFORML& m = static_cast<EngineXform*>(transform)->m;
  if (matrix) *matrix = m;
  // Exact comparison is enough for an unrotated font, since the sine of 0 is exactly 0.
  if (m.eM12 == 0 && m.eM21 == 0) return m.eM11 == 1 && m.eM22 == 1 ? GX_IDENTITY : GX_SCALE;
  return GX_GENERAL;
}

// Maps whole points by the 2 by 2 part of the matrix; the translation fields are not used. At a
// scale of 0.05 the point (1000, 200) becomes (50, 10). If a point falls outside the range, the
// call answers FALSE with the points before it already written.
BOOL XFORMOBJ_bApplyXform(XFORMOBJ* transform, ULONG mode, ULONG count, PVOID in, PVOID out) {
  if (!transform || !in || !out || (mode != XF_LTOL && mode != XF_INV_LTOL)) return FALSE;
  const auto* x = static_cast<EngineXform*>(transform);
  const XFORML& m = mode == XF_LTOL ? x->m : x->inv;
  const auto* src = static_cast<const POINTL*>(in);
  auto* dst = static_cast<POINTL*>(out);
  for (ULONG i = 0; i < count; ++i) {
    // Both coordinates are read before the result is stored, so in and out may be the same array.
    const double px = src[i].x, py = src[i].y;
    const double nx = px * m.eM11 + py * m.eM21, ny = px * m.eM12 + py * m.eM22;
    if (std::fabs(nx) > 2147483647.0 || std::fabs(ny) > 2147483647.0) return FALSE;
    dst[i] = POINTL{static_cast<LONG>(std::lround(nx)), static_cast<LONG>(std::lround(ny))};
  }
  return TRUE;
}

PVOID FONTOBJ_pvTrueTypeFontFile(FONTOBJ* font, ULONG* size) {
  if (size) *size = 0;
  if (!font || !Of(font)->file) return nullptr;
  if (size) *size = static_cast<ULONG>(Of(font)->file->size);
  // The file's bytes themselves and not a copy, so they are valid only while the font, or another
  // one sharing the file, exists.
  return Of(font)->file->view;
}

ULONG FONTOBJ_cGetGlyphs(FONTOBJ* font, ULONG mode, ULONG count, HGLYPH* glyphs, PVOID* out) {
  if (out) *out = nullptr;
  // Glyphs are served one at a time; a larger count gets 0 and a null result.
  if (!font || !glyphs || !out || count != 1) return 0;
  EngineFont* f = Of(font);
  // A raw font has no face to draw from. The index is checked here because the cache and the
  // loader behind it do not.
  if (!f->face || glyphs[0] >= static_cast<HGLYPH>(f->face->num_glyphs)) return 0;
  std::lock_guard<std::mutex> hold(Fonts().lock);
  if (mode == FO_GLYPHBITS) {
    GLYPHBITS* bits = GlyphBits(f, glyphs[0]);
    *out = bits;
    return bits ? 1 : 0;
  }
  if (mode == FO_PATHOBJ) {
    // Each font keeps one path, so asking for another ends the one given before. The new result is
    // stored even when null, which keeps the destructor from deleting the old path twice.
    if (f->path) EngDeletePath(f->path);
    f->path = GlyphPath(f, glyphs[0]);
    *out = f->path;
    return f->path ? 1 : 0;
  }
  return 0;
}

void STROBJ_vEnumStart(STROBJ* string) {
  if (string) static_cast<EngineString*>(string)->next = 0;
}

// Answers TRUE while more glyphs remain after this run. With 40 glyphs and a batch of 16 the calls
// give 16, 16 and 8, and the third answers FALSE although its 8 glyphs are still to be drawn.
// Further calls give a count of 0 until STROBJ_vEnumStart.
BOOL STROBJ_bEnum(STROBJ* object, ULONG* count, GLYPHPOS** positions) {
  if (count) *count = 0;
  if (positions) *positions = nullptr;
  if (!object || !count || !positions) return FALSE;
  auto* s = static_cast<EngineString*>(object);
  const size_t left = s->all.size() - std::min(s->next, s->all.size());
  const size_t n = std::min<size_t>(left, s->batch);
  *count = static_cast<ULONG>(n);
  *positions = n ? s->all.data() + s->next : nullptr;
  s->next += n;
  return s->next < s->all.size();
}

DWORD STROBJ_dwGetCodePage(STROBJ* string) {
  return string ? static_cast<EngineString*>(string)->codePage : 0;
}

namespace {

// The installed file of the family (lower case) whose style is nearest the
// logical font's; none when no file has the family.
const InstalledFace* NearestStyle(const Registry& r, const std::u16string& family,
                                  const kvddi::LogicalFont& logical) {
  const InstalledFace* best = nullptr;
  long bestScore = 0;
  for (const InstalledFace& f : r.faces) {
    if (Lower(f.family) != family) continue;
    // A wrong slant costs 10000, more than ordinary weights can differ. For an upright 700, an
    // upright 400 scores 300 and beats an italic 700 at 10000.
    const long score =
        (f.italic != bool(logical.italic)) * 10000L + std::labs(f.weight - logical.weight);
    // Strictly smaller, so on a tie the earlier file in path order stays.
    if (!best || score < bestScore) best = &f, bestScore = score;
  }
  return best;
}

// The mapper's substitutes, as the engine's font-substitution table names
// them: faces of one kind (fixed pitch, serif, sans serif) and the
// installed families that stand in for them, in order of preference.
struct Substitute {
  std::vector<std::u16string_view> faces;
  std::vector<std::u16string_view> families;
};
// Entries must be lower case, as they are compared exactly with names that have been through
// Lower.
const Substitute kSubstitutes[] = {
    {{u"courier new", u"courier", u"courier 10 pitch", u"monospace", u"fixedsys",
      u"lucida console"},
     {u"liberation mono", u"dejavu sans mono", u"freemono"}},
    {{u"times new roman", u"times", u"tms rmn", u"serif", u"georgia", u"cambria"},
     {u"liberation serif", u"dejavu serif", u"freeserif"}},
    {{u"arial", u"helvetica", u"helv", u"ms sans serif", u"sans serif", u"sans-serif", u"verdana",
      u"tahoma", u"calibri"},
     {u"liberation sans", u"dejavu sans", u"freesans"}},
};
// The default face when no substitute of the face's kind is installed.
const std::u16string_view kDefaultFamilies[] = {u"dejavu sans", u"liberation sans"};

bool Installed(const Registry& r, std::u16string_view family) {
  return std::any_of(r.faces.begin(), r.faces.end(),
                     [family](const InstalledFace& f) { return Lower(f.family) == family; });
}

// The family (lower case) that stands in for a face no file has: its
// kind's first installed substitute, else the default face, else the first
// installed family in name order; empty when nothing is installed.
std::u16string SubstituteFamily(const Registry& r, const std::u16string& wanted) {
  for (const Substitute& s : kSubstitutes) {
    // If none of the matching row's families is installed, the search falls through to the default
    // families below.
    if (std::find(s.faces.begin(), s.faces.end(), wanted) == s.faces.end()) continue;
    for (std::u16string_view family : s.families)
      if (Installed(r, family)) return std::u16string(family);
  }
  for (std::u16string_view family : kDefaultFamilies)
    if (Installed(r, family)) return std::u16string(family);
  std::u16string first;
  for (const InstalledFace& f : r.faces)
    if (first.empty() || Lower(f.family) < first) first = Lower(f.family);
  // Empty when there are no faces. NearestStyle then finds nothing and RealizeFont answers null.
  return first;
}

}  // namespace

namespace kvddi {

// Replaces the folder list and forgets the scan; the next RealizeFont reads the new folders. Fonts
// already realised keep their own files and are not affected.
void SetFontFolders(const std::vector<std::string>& folders) {
  Registry& r = Fonts();
  std::lock_guard<std::mutex> hold(r.lock);
  r.folders = folders;
  r.machineFonts = false;
  r.scanned = false;
  r.faces.clear();
}

FONTOBJ* RealizeFont(const LogicalFont& logical, const std::vector<std::u16string>& deviceFaces) {
  Registry& r = Fonts();
  std::lock_guard<std::mutex> hold(r.lock);
  Scan(r);
  const std::u16string wanted = Lower(logical.face);
  std::u16string alias;
  const InstalledFace* best = NearestStyle(r, wanted, logical);
  if (!best) {
    // No file has the face: the nearest installed family stands in for it,
    // under the device face's own name when the printer holds the face.
    best = NearestStyle(r, SubstituteFamily(r, wanted), logical);
    // The alias takes the spelling the caller asked for, not the device list's. It stays empty
    // when a file has the face or the printer does not list it, and BuildMetrics then keeps the
    // file's own names.
    for (const std::u16string& device : deviceFaces)
      if (Lower(device) == wanted) alias = logical.face;
  }
  if (!best) return nullptr;
  FLONG sims = 0;
  // Asking for 700 and getting a 400 face sets the flag; asking for 500 does not.
  if (logical.weight >= 600 && best->weight < 600) sims |= FO_SIM_BOLD;
  if (logical.italic && !best->italic) sims |= FO_SIM_ITALIC;
  // The escapement counts tenths of a degree: 900 is 90 degrees, or pi / 2.
  const double angle = logical.escapement / 10.0 * kPi / 180.0;
  return Realize(r, best->path, logical.height, logical.resolution, angle, sims, alias);
}

// Goes around the mapper: no scan, no substitution, no rotation and no simulation, just the given
// file.
FONTOBJ* RealizeFontFile(const std::string& path, LONG height, SIZE resolution) {
  Registry& r = Fonts();
  std::lock_guard<std::mutex> hold(r.lock);
  return Realize(r, path, height, resolution, 0, 0);
}

// Wraps the caller's bytes without opening them as a face, so metrics, glyphs and strings are
// refused for this font, while FONTOBJ_pvTrueTypeFontFile still gives the data. The bytes are not
// copied and must outlive the font.
FONTOBJ* CreateRawFont(const void* bytes, ULONG size) {
  auto font = std::make_unique<EngineFont>();
  font->file = std::make_shared<FontFile>();
  font->file->view = const_cast<void*>(bytes);
  font->file->size = size;
  font->file->mapped = false;
  XFORML identity{1, 0, 0, 1, 0, 0};
  font->xform.m = font->xform.inv = identity;
  Registry& r = Fonts();
  std::lock_guard<std::mutex> hold(r.lock);
  font->file->ttUniq = r.nextTTUniq++;
  FONTOBJ& fo = *font;
  fo.iUniq = r.nextUniq++;
  fo.flFontType = FO_TYPE_TRUETYPE;
  fo.iTTUniq = fo.iFile = font->file->ttUniq;
  fo.sizLogResPpi = SIZE{600, 600};
  fo.pvProducer = font.get();
  return font.release();
}

void DeleteFont(FONTOBJ* font) {
  if (!font) return;
  // Closing a face changes the shared FreeType library, so deletion needs the lock that rendering
  // uses.
  std::lock_guard<std::mutex> hold(Fonts().lock);
  delete Of(font);
}

std::string FontFilePath(FONTOBJ* font) {
  return font && Of(font)->file ? Of(font)->file->path : std::string();
}

namespace {

// The glyph's advance along the baseline in 26.6 device units (0 for a
// glyph that does not load).
double Advance(EngineFont* font, FT_UInt glyph) {
  // The entry goes in as 0 first, so a glyph that fails to load is remembered as 0 and not tried
  // again.
  auto [it, added] = font->advances.try_emplace(glyph, 0.0);
  // On a rotated font the advance is a turned vector; its length is the distance along the
  // baseline. At 90 degrees, (0, 640) still gives 640, or 10 pixels.
  if (added && FT_Load_Glyph(font->face, glyph, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) == 0)
    it->second =
        std::hypot(double(font->face->glyph->advance.x), double(font->face->glyph->advance.y));
  return it->second;
}

STROBJ* MakeString(FONTOBJ* object, const std::u16string& text, POINTL origin, BOOL glyphIndices,
                   ULONG batch, DWORD codePage, const std::vector<LONG>* advances) {
  if (!object || !Of(object)->face) return nullptr;
  EngineFont* font = Of(object);
  auto s = std::make_unique<EngineString>();
  s->text = text;
  // A batch of 0 would make STROBJ_bEnum hand out nothing and report more glyphs for ever.
  s->batch = batch ? batch : 1;
  s->codePage = codePage;
  std::lock_guard<std::mutex> hold(Fonts().lock);
  FT_Face face = font->face;
  // The pen in 26.6 device units along the baseline.
  double pen = 0;
  const double c = std::cos(font->angle), n = std::sin(font->angle);
  for (char16_t ch : text) {
    // With glyphIndices the text already holds glyph numbers, and the character map is not asked.
    const FT_UInt glyph = glyphIndices ? ch : FT_Get_Char_Index(face, ch);
    GLYPHPOS pos{};
    pos.hg = glyph;
    pos.pgdf = nullptr;
    // Each position is rounded from the exact pen, so errors do not add up: with advances of 100
    // (1.56 pixels) the glyphs start at 0, 2 and 3. The y part is subtracted because a positive
    // angle runs upwards while device y grows downwards.
    pos.ptl = POINTL{origin.x + static_cast<LONG>(std::lround(pen * c / 64)),
                     origin.y - static_cast<LONG>(std::lround(pen * n / 64))};
    const size_t index = s->all.size();
    s->all.push_back(pos);
    // Given advances are whole device units, brought to 26.6 by the factor 64. Glyphs beyond the
    // end of the list use the font's own advance.
    if (advances && index < advances->size())
      pen += double((*advances)[index]) * 64;
    else
      pen += Advance(font, glyph);
  }
  STROBJ& so = *s;
  so.cGlyphs = static_cast<ULONG>(s->all.size());
  so.flAccel = SO_FLAG_DEFAULT_PLACEMENT | (font->angle == 0 ? SO_HORIZONTAL : 0) |
               (glyphIndices ? SO_GLYPHINDEX_TEXTOUT : 0);
  // Not null here: a font with a face came from Realize, which built its metrics.
  const IFIMETRICS* ifi = FONTOBJ_pifi(object);
  so.ulCharInc = 0;
  // A constant increment is reported just for fixed pitch fonts with their own advances, as the
  // mean over the text: a pen of 6400 after 10 glyphs gives 10.
  if (!advances && ifi->jWinPitchAndFamily & 1 && face->num_glyphs > 0 && !text.empty())
    so.ulCharInc = static_cast<ULONG>(std::lround(pen / 64 / text.size()));
  const LONG ascent = static_cast<LONG>((face->size->metrics.ascender + 63) >> 6);
  // FreeType's descender is negative below the baseline, so it is negated before rounding up: -210
  // gives 4 pixels.
  const LONG descent = static_cast<LONG>((-face->size->metrics.descender + 63) >> 6);
  so.rclBkGround = RECTL{origin.x, origin.y - ascent,
                         origin.x + static_cast<LONG>(std::lround(pen / 64)), origin.y + descent};
  // The positions are exposed directly when one batch holds them all. Otherwise pgp is null and
  // the reader has to go through STROBJ_bEnum.
  so.pgp = s->all.size() <= s->batch ? s->all.data() : nullptr;
  so.pwszOrg = glyphIndices ? nullptr : s->text.data();
  return s.release();
}

}  // namespace

STROBJ* CreateString(FONTOBJ* object, const std::u16string& text, POINTL origin, BOOL glyphIndices,
                     ULONG batch, DWORD codePage) {
  return MakeString(object, text, origin, glyphIndices, batch, codePage, nullptr);
}

// The text is taken as characters here, since glyphIndices is passed as FALSE.
STROBJ* CreateStringWithAdvances(FONTOBJ* object, const std::u16string& text, POINTL origin,
                                 const std::vector<LONG>& advances, ULONG batch, DWORD codePage) {
  return MakeString(object, text, origin, FALSE, batch, codePage, &advances);
}

// Also frees the positions and text that pgp, pwszOrg and the enumerated runs point to. Null is
// allowed.
void DeleteString(STROBJ* string) { delete static_cast<EngineString*>(string); }

}  // namespace kvddi
