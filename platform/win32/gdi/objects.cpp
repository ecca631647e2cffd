// Fonts, bitmaps, text and blits of the stand-in GDI.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/win32/base/module.h"
#include "platform/win32/base/wstr.h"
#include "platform/win32/gdi/gdiobjects.h"
#include "platform/win32/gdi/printerdc.h"
#include "platform/win32/gdi/realfont.h"
#include "platform/win32/gdi/screen.h"
#include "platform/win32/gdi/screendraw.h"
#include "platform/win32/resource/resource.h"
#include "platform/win32/system/codepage.h"
#include "support/lebytes.h"
#include "support/wholefile.h"

namespace kvwin {

namespace {

// Built once, on first use, and shared by the contexts that have no font selected. The positive
// height asks for a 16-pixel cell, and fStock makes DeleteObject leave the font alone.
std::shared_ptr<FontObject> StockFont() {
  static std::shared_ptr<FontObject> stock = [] {
    auto f = std::make_shared<FontObject>();
    f->fLogFont.lfHeight = 16;
    f->fLogFont.lfWeight = FW_NORMAL;
    f->fStock = true;
    f->fReal = RealFont::Realize(f->fLogFont);
    return f;
  }();
  return stock;
}

// The handle is entered only when SelectObject has to name the stock font to a caller; measuring
// and drawing use the object directly.
HGDIOBJ StockFontHandle() {
  static HGDIOBJ handle = static_cast<HGDIOBJ>(KvAddHandle(StockFont()));
  return handle;
}

// What a fresh memory context holds: one white pixel.
HGDIOBJ StockBitmapHandle() {
  // One handle serves all contexts. That works because SelectObject exempts stock bitmaps from the
  // rule of one context at a time.
  static HGDIOBJ handle = [] {
    auto b = std::make_shared<BitmapObject>();
    b->fImage = kvgdi::Image{1, 1, {0xFF, 0xFF, 0xFF}};
    b->fStock = true;
    return static_cast<HGDIOBJ>(KvAddHandle(std::move(b)));
  }();
  return handle;
}

std::string Quoted(std::u16string_view text) {
  std::string quoted = "\"";
  quoted += KvToUtf8(text);
  quoted += '"';
  return quoted;
}

// A DIB: BITMAPINFOHEADER (or a larger header), colour table, rows.
bool DecodeDib(const uint8_t* data, size_t size, kvgdi::Image* out) {
  // The field reads below reach up to byte 35, so this check has to come before them. On a refusal
  // nothing has been written to the output image.
  if (size < 40) return false;
  const uint32_t header = LoadU32(data);
  const int32_t width = static_cast<int32_t>(LoadU32(data + 4));
  const int32_t rawHeight = static_cast<int32_t>(LoadU32(data + 8));
  const uint16_t bits = LoadU16(data + 14);
  const uint32_t compression = LoadU32(data + 16);
  uint32_t colours = LoadU32(data + 32);
  if (header < 40 || header > size || width <= 0 || rawHeight == 0 || compression != 0)
    return false;
  // INT32_MIN has no positive counterpart, so it is refused before std::abs sees it. At the size
  // limit a picture takes about 3.2 billion bytes, more than an int holds, which is why the
  // products below are taken in size_t.
  if (rawHeight == INT32_MIN || width > 32768 || std::abs(rawHeight) > 32768) return false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return false;
  // A count of 0 stands for the full table: 2, 16 or 256 colours for 1, 4 or 8 bits.
  if (bits <= 8 && colours == 0) colours = 1u << bits;
  if (bits > 8) colours = 0;
  if (colours > 256) return false;
  const size_t table = header;
  const size_t rows = table + 4 * static_cast<size_t>(colours);
  const int32_t height = std::abs(rawHeight);
  // Rows are rounded up to whole 32-bit units: three 24-bit pixels are 72 bits, (72 + 31) / 32 = 3
  // units, 12 bytes.
  const size_t stride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
  // The first test keeps the subtraction from wrapping below zero. Once both pass, every row the
  // loop reads lies inside the data.
  if (rows > size || stride * height > size - rows) return false;
  out->width = width;
  out->height = height;
  out->rgb.assign(static_cast<size_t>(width) * height * 3, 0);
  for (int32_t y = 0; y < height; ++y) {
    // Bottom-up unless the height is negative.
    const int32_t source = rawHeight > 0 ? height - 1 - y : y;
    const uint8_t* row = data + rows + stride * source;
    for (int32_t x = 0; x < width; ++x) {
      uint8_t* p = &out->rgb[(static_cast<size_t>(y) * width + x) * 3];
      if (bits >= 24) {
        // Pixels are stored blue first and the image wants red first, so the bytes are swapped.
        // With 32 bits the fourth byte is skipped.
        const uint8_t* px = row + static_cast<size_t>(x) * (bits / 8);
        p[0] = px[2];
        p[1] = px[1];
        p[2] = px[0];
        continue;
      }
      // The leftmost pixel sits in the highest bits. At 4 bits a byte 0x01 gives index 0 and then
      // 1; at 1 bit a byte 0xAA gives 1, 0, 1, 0 and so on.
      uint32_t index;
      if (bits == 8)
        index = row[x];
      else if (bits == 4)
        index = (row[x / 2] >> (x % 2 ? 0 : 4)) & 0xF;
      else
        index = (row[x / 8] >> (7 - x % 8)) & 1;
      // The table may hold fewer colours than the depth can name, for example 2 colours with an
      // 8-bit index of 5. Such pixels take entry 0, which exists because the count is at least 1
      // here, and the read stays inside the table.
      if (index >= colours) index = 0;
      const uint8_t* c = data + table + 4 * index;  // blue, green, red, reserved
      p[0] = c[2];
      p[1] = c[1];
      p[2] = c[0];
    }
  }
  return true;
}

std::u16string AnsiText(LPCSTR text, int length) {
  if (!text || length <= 0) return {};
  return KvFromCodePage(CP_ACP, std::string_view(text, static_cast<size_t>(length)));
}

// Visual order for right-to-left reading: the characters reversed (the
// stand-in neither shapes nor reorders runs).
std::u16string Visual(std::u16string text, UINT align) {
  // TextOutW records the text before it is reversed here, so call records keep the logical order.
  if (align & TA_RTLREADING) std::reverse(text.begin(), text.end());
  return text;
}

// A COLORREF (0x00BBGGRR) as the engine's 0x00RRGGBB.
ULONG RgbOf(COLORREF c) { return (c & 0xFFu) << 16 | (c & 0xFF00u) | ((c >> 16) & 0xFFu); }

// The selected font and the alignment as the driver's text call takes them.
DriverFont DriverFontOf(const FontObject& font) {
  const LOGFONTW& lf = font.fLogFont;
  DriverFont out;
  for (const WCHAR* c = lf.lfFaceName; c < lf.lfFaceName + LF_FACESIZE && *c; ++c) out.face += *c;
  // The family counts only when no face is named. The mask drops the pitch bits, so FF_MODERN with
  // FIXED_PITCH, 0x31, still compares as 0x30.
  out.modern = (lf.lfPitchAndFamily & 0xF0) == FF_MODERN && lf.lfFaceName[0] == 0;
  out.pixels = font.fReal ? font.fReal->PixelsPerEm() : 16;
  // The driver font is either bold or not, so weights are split at 600: FW_NORMAL is 400 and stays
  // regular, FW_BOLD is 700 and becomes bold.
  out.bold = lf.lfWeight >= 600;
  out.italic = lf.lfItalic != 0;
  out.escapement = lf.lfEscapement;
  return out;
}
DriverAlign DriverAlignOf(UINT align) {
  DriverAlign out;
  // TA_CENTER (6) contains the bit of TA_RIGHT (2), and TA_BASELINE (24) that of TA_BOTTOM (8).
  // The larger value must be compared whole and first, or centred text would count as
  // right-aligned. The results are 0 for left or top, 1 for centre or baseline, 2 for right or
  // bottom.
  out.horizontal = (align & TA_CENTER) == TA_CENTER ? 1 : (align & TA_RIGHT) ? 2 : 0;
  out.vertical = (align & TA_BASELINE) == TA_BASELINE ? 1 : (align & TA_BOTTOM) ? 2 : 0;
  return out;
}

}  // namespace

std::shared_ptr<FontObject> FindFont(HGDIOBJ object) { return KvFindHandleOf<FontObject>(object); }
std::shared_ptr<BitmapObject> FindBitmap(HGDIOBJ object) {
  return KvFindHandleOf<BitmapObject>(object);
}

std::shared_ptr<FontObject> SelectedFont(DcObject& dc) {
  // A null handle, or one that no longer names a font, falls back to the stock font, so callers
  // get an object in either case. They still check its fReal.
  std::shared_ptr<FontObject> f = FindFont(dc.fFont);
  return f ? f : StockFont();
}

}  // namespace kvwin

using kvwin::DcKind;
using kvwin::DcObject;

HFONT CreateFontIndirectW(const LOGFONTW* font) {
  if (!font) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto f = std::make_shared<kvwin::FontObject>();
  f->fLogFont = *font;
  // Later code reads the name up to its NUL, so a name that fills the whole array is cut by one
  // character.
  f->fLogFont.lfFaceName[LF_FACESIZE - 1] = 0;
  f->fReal = kvwin::RealFont::Realize(f->fLogFont);
  // A font that cannot be realized gets no handle, so the caller learns of it here and not at the
  // first text call.
  if (!f->fReal) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  return static_cast<HFONT>(KvAddHandle(std::move(f)));
}

HFONT CreateFontIndirectA(const LOGFONTA* font) {
  if (!font) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  LOGFONTW w{};
  // The fields before the face name have the same layout in both structures and are copied as one
  // block; only the name needs converting.
  std::memcpy(&w, font, offsetof(LOGFONTA, lfFaceName));
  // The name may fill its array without a NUL, hence strnlen. The copy below stops one short of
  // the end, and the zeroed structure supplies the terminator.
  const std::u16string face = KvFromCodePage(
      CP_ACP, std::string_view(font->lfFaceName, strnlen(font->lfFaceName, LF_FACESIZE)));
  std::copy_n(face.begin(), std::min<size_t>(face.size(), LF_FACESIZE - 1), w.lfFaceName);
  return CreateFontIndirectW(&w);
}

// Puts the object into the context's slot for its type and answers what was there before, so that
// the caller can select it back. The selection counts kept here are what DeleteObject goes by.
HGDIOBJ SelectObject(HDC handle, HGDIOBJ object) {
  std::shared_ptr<DcObject> dc = kvwin::FindDc(handle);
  if (!dc) return nullptr;
  std::shared_ptr<kvwin::GdiObject> o = KvFindHandleOf<kvwin::GdiObject>(object);
  if (!o) return nullptr;
  // Stays null until the object's type is known. The refusals below come before any count or slot
  // has changed, so a failed select leaves the context as it was.
  HGDIOBJ* slot = nullptr;
  if (auto font = std::dynamic_pointer_cast<kvwin::FontObject>(o)) {
    slot = &dc->fFont;
    const LOGFONTW& lf = font->fLogFont;
    kvwin::Record(*dc, "Font " + std::to_string(lf.lfHeight) + " " + std::to_string(lf.lfWeight) +
                           " " + std::to_string(lf.lfPitchAndFamily) + " " +
                           kvwin::Quoted(KvWide(lf.lfFaceName)));
  } else if (std::dynamic_pointer_cast<kvwin::PenObject>(o)) {
    slot = &dc->fPen;
  } else if (std::dynamic_pointer_cast<kvwin::BrushObject>(o)) {
    slot = &dc->fBrush;
  } else if (std::dynamic_pointer_cast<kvwin::BitmapObject>(o)) {
    // A bitmap goes into a memory context only, and into one at a time.
    auto bitmap = std::static_pointer_cast<kvwin::BitmapObject>(o);
    // Stock bitmaps and window surfaces may be in several contexts at once. Selecting a bitmap
    // again into the context that already holds it is also allowed.
    if (dc->fKind != DcKind::kMemory ||
        (!o->fStock && !bitmap->fWindowSurface && o->fSelections > 0 && dc->fBitmap != object))
      return nullptr;
    slot = &dc->fBitmap;
  } else {
    return nullptr;
  }
  HGDIOBJ previous = *slot;
  // The old object is counted down before the new one is counted up, so selecting the same object
  // again goes 1, 0, 1 and ends unchanged.
  if (auto p = KvFindHandleOf<kvwin::GdiObject>(previous)) --p->fSelections;
  ++o->fSelections;
  *slot = object;
  // An empty slot means the default object is in use. Its stock handle is answered instead of
  // null, since null tells the caller that the select failed.
  if (!previous && (slot == &dc->fPen || slot == &dc->fBrush))
    return GetStockObject(slot == &dc->fPen ? BLACK_PEN : WHITE_BRUSH);
  if (!previous) return slot == &dc->fFont ? kvwin::StockFontHandle() : kvwin::StockBitmapHandle();
  return previous;
}

BOOL DeleteObject(HGDIOBJ object) {
  std::shared_ptr<kvwin::GdiObject> o = KvFindHandleOf<kvwin::GdiObject>(object);
  if (!o) return FALSE;
  // Deleting a stock object reports success but keeps its handle, as other contexts go on using
  // it.
  if (o->fStock) return TRUE;
  if (o->fSelections > 0) return FALSE;  // still selected into a context
  KvRemoveHandle(object);
  return TRUE;
}

int GetObjectA(HGDIOBJ object, int size, LPVOID out) {
  if (auto font = kvwin::FindFont(object)) {
    // A null buffer asks for the size needed; a buffer that is too small gets 0 and is not written
    // to.
    if (!out) return sizeof(LOGFONTA);
    if (size < static_cast<int>(sizeof(LOGFONTA))) return 0;
    LOGFONTA a{};
    std::memcpy(&a, &font->fLogFont, offsetof(LOGFONTA, lfFaceName));
    const std::string face = KvToCodePage(CP_ACP, KvWide(font->fLogFont.lfFaceName));
    // At most LF_FACESIZE - 1 bytes go into the zeroed structure, so the name ends in a NUL even
    // when it is cut.
    std::memcpy(a.lfFaceName, face.data(), std::min<size_t>(face.size(), LF_FACESIZE - 1));
    std::memcpy(out, &a, sizeof a);
    return sizeof(LOGFONTA);
  }
  if (auto bitmap = kvwin::FindBitmap(object)) {
    if (!out) return sizeof(BITMAP);
    if (size < static_cast<int>(sizeof(BITMAP))) return 0;
    // The image is held as 24-bit RGB whatever depth it was loaded from, so 24 is reported for a
    // 1-bit bitmap too. bmWidthBytes is the padded row, 12 for a width of 3, while the image
    // itself packs its rows without padding. bmBits stays null.
    BITMAP b{};
    b.bmWidth = bitmap->fImage.width;
    b.bmHeight = bitmap->fImage.height;
    b.bmWidthBytes = ((bitmap->fImage.width * 24 + 31) / 32) * 4;
    b.bmPlanes = 1;
    b.bmBitsPixel = 24;
    std::memcpy(out, &b, sizeof b);
    return sizeof(BITMAP);
  }
  return 0;
}

UINT SetTextAlign(HDC handle, UINT align) {
  std::shared_ptr<DcObject> dc = kvwin::FindDc(handle);
  if (!dc) return GDI_ERROR;
  const UINT previous = dc->fAlign;
  dc->fAlign = align;
  kvwin::Record(*dc, "Align " + std::to_string(align));
  return previous;
}

UINT GetTextAlign(HDC handle) {
  std::shared_ptr<DcObject> dc = kvwin::FindDc(handle);
  return dc ? dc->fAlign : GDI_ERROR;
}

BOOL GetTextMetricsA(HDC handle, TEXTMETRICA* metrics) {
  std::shared_ptr<DcObject> dc = kvwin::FindDc(handle);
  if (!dc || !metrics) return FALSE;
  std::shared_ptr<kvwin::FontObject> font = kvwin::SelectedFont(*dc);
  if (!font->fReal) return FALSE;
  *metrics = font->fReal->Metrics();
  return TRUE;
}

BOOL GetTextExtentPoint32W(HDC handle, LPCWSTR text, int length, SIZE* size) {
  std::shared_ptr<DcObject> dc = kvwin::FindDc(handle);
  if (!dc || !size || length < 0 || (length > 0 && !text)) return FALSE;
  std::shared_ptr<kvwin::FontObject> font = kvwin::SelectedFont(*dc);
  if (!font->fReal) return FALSE;
  // A driver context measures in the engine font its text is drawn in.
  const std::u16string measured(text ? text : u"", static_cast<size_t>(length));
  // When the engine font gives no extent, the realized font measures instead, just as TextOutW
  // falls back to drawing its glyphs.
  if (dc->fKind == DcKind::kDriver && dc->fDriverDc &&
      kvwin::DriverTextExtent(dc->fText, *dc->fDriverDc, kvwin::DriverFontOf(*font), measured,
                              size))
    return TRUE;
  size->cx =
      font->fReal->Width(std::u16string_view(text ? text : u"", static_cast<size_t>(length)));
  size->cy = font->fReal->Metrics().tmHeight;
  return TRUE;
}

BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int length, SIZE* size) {
  if (length < 0 || (length > 0 && !text)) return FALSE;
  const std::u16string wide = kvwin::AnsiText(text, length);
  // The converted length is passed on, since a multi-byte code page can turn several bytes into
  // one character.
  return GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), size);
}

// Records the call and then goes by the kind of context: memory draws into its bitmap, recording
// is done, and a driver context tries the driver's text call before falling back to a glyph image.
BOOL TextOutW(HDC handle, int x, int y, LPCWSTR text, int length) {
  std::shared_ptr<DcObject> dc = kvwin::FindDc(handle);
  if (!dc || length < 0 || (length > 0 && !text)) return FALSE;
  const std::u16string logical(text ? text : u"", static_cast<size_t>(length));
  kvwin::Record(
      *dc, "Text " + std::to_string(x) + " " + std::to_string(y) + " " + kvwin::Quoted(logical));
  if (dc->fKind == DcKind::kMemory && !logical.empty())
    return kvwin::TextIntoMemory(handle, *dc, x, y, kvwin::Visual(logical, dc->fAlign));
  // A recording context has nothing to draw on, and empty text succeeds without reaching the
  // driver or needing an open page.
  if (dc->fKind != DcKind::kDriver || logical.empty()) return TRUE;
  // The line is already recorded at this point, so a driver call refused for want of a page still
  // shows in the records.
  if (!dc->fInPage) return FALSE;
  std::shared_ptr<kvwin::FontObject> font = kvwin::SelectedFont(*dc);
  if (!font->fReal) return FALSE;
  // The driver's own text call; without an engine font the text goes as an
  // image of its glyphs.
  if (kvwin::DriverTextOut(dc->fText, *dc->fDriverDc, kvwin::DriverFontOf(*font),
                           kvwin::DriverAlignOf(dc->fAlign), x, y,
                           kvwin::Visual(logical, dc->fAlign), kvwin::RgbOf(GetTextColor(handle))))
    return TRUE;
  const kvgdi::Image image = font->fReal->Render(kvwin::Visual(logical, dc->fAlign));
  const TEXTMETRICA& m = font->fReal->Metrics();
  // The image is placed by its left edge, so the alignment is turned into an offset: at x 200 an
  // image 100 wide starts at 150 when centred and at 100 when right-aligned.
  LONG left = x;
  if ((dc->fAlign & TA_CENTER) == TA_CENTER)
    left = x - image.width / 2;
  else if (dc->fAlign & TA_RIGHT)
    left = x - image.width;
  // By default y is the top of the cell. With baseline alignment the cell starts one ascent
  // higher, with bottom alignment its full height higher.
  LONG top = y;
  if ((dc->fAlign & TA_BASELINE) == TA_BASELINE)
    top = y - m.tmAscent;
  else if (dc->fAlign & TA_BOTTOM)
    top = y - m.tmHeight;
  return dc->fDriverDc->DrawImage(image, left, top, left + image.width, top + image.height) ? TRUE
                                                                                            : FALSE;
}

BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int length) {
  if (length < 0 || (length > 0 && !text)) return FALSE;
  const std::u16string wide = kvwin::AnsiText(text, length);
  return TextOutW(dc, x, y, wide.c_str(), static_cast<int>(wide.size()));
}

// The wanted width and height are ignored, so the bitmap keeps the size it was stored with.
HANDLE LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int, int, UINT flags) {
  if (type != IMAGE_BITMAP || !name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::vector<uint8_t> dib;
  if (flags & LR_LOADFROMFILE) {
    std::vector<uint8_t> file;
    kvsupport::ReadWholeFile(KvHostPath(KvFromCodePage(CP_ACP, name)), &file);
    // A .bmp file: "BM", the file size, two reserved words, the offset of
    // the rows; then the DIB.
    if (file.size() < 14 || file[0] != 'B' || file[1] != 'M') {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return nullptr;
    }
    // The offset of the rows in the file header is not used: DecodeDib finds them right behind the
    // colour table, the same way as for a resource.
    dib.assign(file.begin() + 14, file.end());
  } else {
    const auto raw = reinterpret_cast<uintptr_t>(name);
    HRSRC res = nullptr;
    const LPCWSTR resType = MAKEINTRESOURCEW(kRtBitmap);
    // Declared outside the branch because id points into it and must stay valid until
    // FindResourceExW has run.
    std::u16string wideName;
    LPCWSTR id;
    // A value that fits in 16 bits is a resource number and must not be read as a string.
    if (raw >> 16 == 0) {
      id = MAKEINTRESOURCEW(static_cast<WORD>(raw));
    } else {
      wideName = KvFromCodePage(CP_ACP, name);
      id = wideName.c_str();
    }
    res = FindResourceExW(instance, resType, id, 0);
    if (!res) {
      SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
      return nullptr;
    }
    const auto* data = static_cast<const uint8_t*>(LockResource(LoadResource(instance, res)));
    dib.assign(data, data + SizeofResource(instance, res));
  }
  auto bitmap = std::make_shared<kvwin::BitmapObject>();
  if (!kvwin::DecodeDib(dib.data(), dib.size(), &bitmap->fImage)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  const auto raw = reinterpret_cast<uintptr_t>(name);
  // Only a bitmap loaded by number remembers its source. For files and named resources fSourceId
  // stays 0, and KvBitmapSource answers false.
  if (!(flags & LR_LOADFROMFILE) && raw >> 16 == 0) {
    char16_t path[260] = {};
    const DWORD n = GetModuleFileNameW(instance, reinterpret_cast<LPWSTR>(path), 260);
    // A result of 260 means the path did not fit; the module name is then left empty instead of
    // cut, while the number is still kept.
    bitmap->fSourceModule.assign(path, n < 260 ? n : 0);
    bitmap->fSourceId = static_cast<WORD>(raw);
  }
  return KvAddHandle(std::move(bitmap));
}

bool KvBitmapSource(HGDIOBJ object, std::u16string* module, WORD* id) {
  std::shared_ptr<kvwin::BitmapObject> bitmap = kvwin::FindBitmap(object);
  // 0 can serve as the mark for no source because LoadImageA refuses a null name, so no bitmap is
  // loaded by the number 0.
  if (!bitmap || !bitmap->fSourceId) return false;
  if (module) *module = bitmap->fSourceModule;
  if (id) *id = bitmap->fSourceId;
  return true;
}

BOOL StretchBlt(HDC target, int x, int y, int width, int height, HDC source, int sourceX,
                int sourceY, int sourceWidth, int sourceHeight, DWORD rop) {
  std::shared_ptr<DcObject> to = kvwin::FindDc(target);
  std::shared_ptr<DcObject> from = kvwin::FindDc(source);
  if (!to || !from || rop != SRCCOPY || width <= 0 || height <= 0 || sourceWidth <= 0 ||
      sourceHeight <= 0)
    return FALSE;
  // The pixels come from the bitmap selected into the source context; with none selected there is
  // nothing to copy and the call fails.
  std::shared_ptr<kvwin::BitmapObject> bitmap = kvwin::FindBitmap(from->fBitmap);
  if (!bitmap) return FALSE;
  const kvgdi::Image& all = bitmap->fImage;
  // The width is subtracted on the right because sourceX + sourceWidth could overflow an int. For
  // a bitmap 9 wide and a source width of 9, only sourceX 0 passes.
  if (sourceX < 0 || sourceY < 0 || sourceX > all.width - sourceWidth ||
      sourceY > all.height - sourceHeight)
    return FALSE;
  kvwin::Record(*to, "Image " + std::to_string(x) + " " + std::to_string(y) + " " +
                         std::to_string(width) + " " + std::to_string(height) + " " +
                         std::to_string(sourceWidth) + " " + std::to_string(sourceHeight));
  if (to->fKind == DcKind::kMemory && to->fBitmap)
    return kvwin::StretchIntoMemory(*to, x, y, width, height, all, sourceX, sourceY, sourceWidth,
                                    sourceHeight);
  if (to->fKind != DcKind::kDriver) return TRUE;
  if (!to->fInPage) return FALSE;
  // DrawImage takes a whole image and no source rectangle, so the wanted part is cut out first.
  kvgdi::Image part;
  part.width = sourceWidth;
  part.height = sourceHeight;
  part.rgb.resize(static_cast<size_t>(sourceWidth) * sourceHeight * 3);
  // Both images are packed at three bytes a pixel. In an image 10 wide, sourceX 2 and sourceY 1
  // start the first row at pixel 12, byte 36.
  for (int row = 0; row < sourceHeight; ++row)
    std::memcpy(&part.rgb[static_cast<size_t>(row) * sourceWidth * 3],
                &all.rgb[(static_cast<size_t>(sourceY + row) * all.width + sourceX) * 3],
                static_cast<size_t>(sourceWidth) * 3);
  return to->fDriverDc->DrawImage(part, x, y, x + width, y + height) ? TRUE : FALSE;
}
