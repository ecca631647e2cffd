// The PCL 5 device's text: PCL text after cursor moves, KV-GL/2 labels for
// rotated text and for characters the visible area cuts, and the page
// bitmap fonts of printers without universal support.
#include <algorithm>
#include <cstdio>
#include <set>

#include "framework/object/persist/composite.h"
#include "framework/pdl/pcl5/pcl5commands.h"
#include "framework/pdl/pcl5/pcl5e.h"
#include "framework/pdl/pcl5/pcl5templates.h"
#include "framework/pdl/pcl5/pclfontformat.h"
#include "framework/pipeline/chain/state.h"
#include "framework/pipeline/gstate/clip.h"
#include "framework/pipeline/text/devicefontlist.h"
#include "framework/pipeline/text/scaledfont.h"
#include "framework/pipeline/text/tabledata.h"
#include "framework/pipeline/text/textgraphic.h"
#include "framework/pipeline/text/textstring.h"

namespace {

// Turns one text string into printer bytes, choosing for it a resident, outline or bitmap font.
// DrawTextString picks the font record, converts the codes, downloads what is needed, selects the
// font and hands over to PrintText; DrawBitmapText does the whole job itself, character by
// character. Both classify characters against GetVisibleBox through GetGlyphVisibility: whole ones
// go as PCL text, cut ones as labels, and outside ones are skipped. fState mirrors what the
// printer was last told, so a change of font, angle or rotation sent to the printer must be noted
// there too.
constexpr uint32_t kPendingCapacity = 136;
// PrintText empties its buffer once it holds more than 95 bytes, so a single-byte character starts
// with at least 136 - 95 = 41 bytes free for its cursor move and code.
constexpr uint32_t kPendingFlush = 95;
constexpr uint32_t kRunChunk = 128;
constexpr uint32_t kLabelRefresh = 13;  // source transparency, raster operation, clip window
constexpr RWClassID kClipClassId = 756;
const char kTransparentOne[] = "\x1B&p1X";

// Fractions are cut toward zero, and a value that is not a number gives 0. The tests come before
// the cast because converting an out-of-range double to int16_t is undefined; an infinite value
// from a division by a zero scale becomes 32767 or -32768.
int16_t Clamp16(double v) {
  if (!(v == v)) return 0;
  if (v < -32768.0) return -32768;
  if (v > 32767.0) return 32767;
  return static_cast<int16_t>(v);
}

}  // namespace

// Picks the encoding in which a printer-resident font can take the text directly. A result of -1
// tells the caller to convert the text to the font's own encoding.
int32_t GPcl5e::ResidentEncoding(const GDeviceFontDescription& d, int32_t encoding) const {
  bool held = false;
  for (uint32_t s : d.GetSymbolSets()) held = held || s == static_cast<uint32_t>(encoding);
  if (held || (encoding == 16 && d.GetNativeSymbolSet() == 16)) {
    const int32_t own = d.GetNativeSymbolSet();
    // The font's own set stands in for encoding 3: a font that lists 3 and has native set 54
    // returns 54, and DrawTextString then sends the text's codes unchanged under that set.
    if (encoding == 3 && (own == 53 || own == 54 || own == 55)) return own;
    return encoding;
  }
  return -1;  // the font's own encoding
}

// Each way out returns TakeError, so failures noted by Fail on the way reach the caller, and a
// missing font or empty text draws nothing. The font record is looked for in order of cost: the
// font's own, the download list, a resident font, then a new download.
uint16_t GPcl5e::DrawTextString(GTextStringGraphic* graphic) {
  GFont* font = graphic ? graphic->GetFont() : nullptr;
  GTextString* text = graphic ? graphic->GetText() : nullptr;
  if (!font || !text || text->GetLength() == 0) return TakeError();
  const bool universal = fCaps.wideCodes;
  int32_t e = text->GetEncoding();
  // Without universal support a font goes as page bitmaps when its codes pass 255 and flag 2 is
  // clear, or when a heavier weight or an italic was asked for than the font itself has.
  if (!universal && ((font->GetLastChar() > 255 && !(font->GetFlags() & 2)) ||
                     font->GetRequestedWeight() > font->GetWeight() ||
                     (font->GetRequestedItalic() && !font->IsItalic())))
    return DrawBitmapText(graphic);

  GDownloadedFontRef* record = font->GetDownloadedFont();
  // A record that is no longer fresh is detached from the font before the search, so that the text
  // cannot rely on a download that no longer counts.
  if (record && !record->IsFresh()) {
    font->TakeDownloadedFont();
    record = nullptr;
  }
  if (!record) record = fDownloadList->Find(*font);
  if (!record) {
    // Text in encoding 1 holds glyph handles, not characters, so it skips the resident fonts,
    // whose codes are characters.
    if (e != 1) record = FindResidentFont(font);
    if (!record) record = CreateFontDownload(font, GetDownloadKind(e));
  }
  if (!record) {
    // A font that could be downloaded but cannot hold its record has lost
    // its realisation: a text left blank would pass for printed.
    if (font->GetFontKind() & 3) Fail(kTextUnprintable);
    return TakeError();
  }

  // Despite its name, IsPermanent yields the kind of the record here: resident, outline or bitmap.
  // The branches below and in PrintText depend on it.
  const int32_t k = record->IsPermanent();
  GFloatPair scale;
  GetTransformScale(&scale);
  std::unique_ptr<GScaledFont> scaled;
  if (k == GDownloadedFont::kBitmap) scaled = std::make_unique<GScaledFont>(font, scale.x, scale.y);
  const GFontDescription description =
      font->GetDescription() ? *font->GetDescription() : GFontDescription();
  auto* mapper = dynamic_cast<GPclCharCodeMapper*>(fCharCodeMap.get());
  if (mapper) mapper->SetRange(universal ? 1 : 0);
  const GShortPoint origin = graphic->GetOrigin();
  const GTextEscapements* escapements = graphic->GetEscapements();
  const int32_t flag = graphic->GetTextFlag();

  if (k == GDownloadedFont::kResident) {
    // For a resident record, value 1 is a pointer to the device font description, carried as an
    // integer.
    const auto* d = reinterpret_cast<const GDeviceFontDescription*>(record->GetValue1());
    if (!d) return TakeError();
    const int32_t chosen = ResidentEncoding(*d, e);
    // Setting e to the chosen encoding makes c equal e below, so the text is sent unconverted.
    // Only when nothing was chosen and the font's own encoding differs from the text's is a
    // converted copy made.
    if (chosen >= 0) e = chosen;
    const int32_t c = chosen >= 0 ? chosen : font->GetEncoding();
    SelectResidentFont(font, *d, c);
    if (c == e) {
      PrintText(record, origin, *text, *text, escapements, flag, description, 1, font);
    } else {
      GTextString converted(*text, c, fCharCodeMap.get());
      // A converted string without characters, made from one that has them, means its buffer could
      // not be had; it is reported as out of memory, not printed as blank.
      if (!converted.GetChars() && text->GetChars()) {
        Fail(kNoMemory);
        return TakeError();
      }
      PrintText(record, origin, converted, *text, escapements, flag, description, 0, font);
    }
    return TakeError();
  }
  // For a downloaded font, value 3 is the encoding its characters were sent in. The text must be
  // brought to it, or its codes would pick other glyphs.
  const int32_t v = record->GetValue3();
  std::unique_ptr<GTextString> converted;
  if (v != e) converted = std::make_unique<GTextString>(*text, v, fCharCodeMap.get());
  if (converted && !converted->GetChars() && text->GetChars()) {
    Fail(kNoMemory);
    return TakeError();
  }
  const GTextString& printed = converted ? *converted : *text;
  if (k == GDownloadedFont::kOutline) {
    // No header could be made and the font has no bitmap form: a text
    // left blank would pass for printed.
    if (record->GetDeviceFontId() == 0) {
      Fail(kTextUnprintable);
      return TakeError();
    }
    // The glyphs are sent before the font is selected and printed from. Both strings are passed:
    // the original identifies the glyphs in the font, the converted one carries the codes that
    // will be printed.
    DownloadTrueTypeGlyphs(font, *text, printed);
    SelectTrueTypeFont(font, v);
  } else if (k == GDownloadedFont::kBitmap) {
    DownloadBitmapChars(scaled.get(), *text, printed);
    SelectBitmapFont(scaled.get(), v);
  } else {
    return TakeError();
  }
  PrintText(record, origin, printed, *text, escapements, flag, description, converted ? 0 : 1,
            font);
  // The growing counter marks this record as the most recently used. Resident fonts return earlier
  // and take no stamp.
  record->SetValue2(static_cast<int32_t>(fUseStampCounter++));
  return TakeError();
}

// Gives the printable area in the text's own coordinates, narrowed by the clip, so glyph boxes can
// be compared with it before any transform. With an imageable origin of 150, a width of 4800,
// scale 1 and offset 0, it runs from 150 to 4950. Without a medium and with offset 0 it is empty.
void GPcl5e::GetVisibleBox(ShortRect* box) {
  *box = ShortRect{0, 0, 0, 0};
  GFloatPair scale;
  GShortPair offset;
  int16_t angle = 0;
  GetTransform(&scale, &offset, &angle);
  const GPoint16 a = fCurrentMedium ? fCurrentMedium->GetImageableOrigin() : GPoint16{0, 0};
  const GSize16 s = fCurrentMedium ? fCurrentMedium->GetImageableSize() : GSize16{0, 0};
  ShortRect page;
  // Truncated, then limited to the 16-bit range.
  page.left = Clamp16(int32_t{a.x} - offset.x);
  page.top = Clamp16(int32_t{a.y} - offset.y);
  page.right = Clamp16(static_cast<double>(s.cx / scale.x) - offset.x + a.x);
  page.bottom = Clamp16(static_cast<double>(s.cy / scale.y) - offset.y + a.y);
  // A negative scale puts the right edge left of the left one; the swap restores the order that
  // the limits below need.
  if (page.right < page.left) std::swap(page.left, page.right);
  if (page.bottom < page.top) std::swap(page.top, page.bottom);
  page.left = std::max<int16_t>(page.left, 0);
  page.top = std::max<int16_t>(page.top, 0);
  *box = page;
  // The graphics group holds one clip of any of the clip classes.
  GClip* clip = nullptr;
  GState* graphics = FindAttributeGroup(kGraphicsGroupKey);
  std::unique_ptr<GIterator> it = graphics ? graphics->CreateIterator() : nullptr;
  while (it && !clip && it->Next()) {
    MPersistentObject* child = it->Current();
    if (child && child->IsKindOf(kClipClassId)) clip = dynamic_cast<GClip*>(child);
  }
  ShortRect r;
  // The clip narrows the page only if its second value is 0 and it can give bounds. Each edge is
  // limited to the page, so a clip starting at 100 on a page starting at 150 leaves 150.
  if (clip && clip->GetSecondValue() == 0 && clip->GetBounds(&r)) {
    auto limit = [](int16_t v, int16_t lo, int16_t hi) { return std::min(std::max(v, lo), hi); };
    box->left = std::max<int16_t>(limit(r.left, page.left, page.right), 0);
    box->right = limit(r.right, page.left, page.right);
    box->top = std::max<int16_t>(limit(r.top, page.top, page.bottom), 0);
    box->bottom = limit(r.bottom, page.top, page.bottom);
  }
}

// Returns 0 for a character wholly inside the box, 1 for one that is cut and 2 for one to leave
// out. The code must be the font's original one, not the one converted for the printer, since it
// is used to look up the glyph box.
int32_t GPcl5e::GetGlyphVisibility(uint16_t code, GFont* font, const GFontDescription& d,
                                   const ShortRect& box, int16_t x, int16_t y) {
  int16_t g[4] = {0, 0, 0, 0};
  int32_t left, right, top, bottom;
  // The glyph box holds the left offset, the height above the baseline, the width and the height.
  // An absent or empty box falls back to the full character cell, so a blank is still placed
  // sensibly.
  if (font->GetGlyphBox(code, g) && (g[2] != 0 || g[3] != 0)) {
    left = x + g[0];
    right = left + (d.encoding >= 17 && d.encoding <= 23 ? font->GetMaximumWidth() : g[2]);
    top = y - g[1];
    bottom = top + g[3];
  } else {
    left = x;
    right = x + font->GetMaximumWidth();
    top = y - font->GetAscent();
    bottom = top + font->GetEmHeight();
  }
  // Right and bottom become the last pixel covered, while the box's own right and bottom lie just
  // past it. A glyph from 102 that is 20 wide ends at 121: a box with right edge 122 holds it
  // whole, one with 121 cuts it.
  --right;
  --bottom;
  if (box.left < right && box.right >= left && box.top < bottom && box.bottom >= top)
    return left < box.left || right >= box.right || top < box.top || bottom >= box.bottom ? 1 : 0;
  // The glyph does not overlap the box, so its origin decides: outside the box it is dropped,
  // inside it is treated as cut and left to the label.
  return x < box.left || x >= box.right || y < box.top || y >= box.bottom ? 2 : 1;
}

// Changes a text position to a cursor position, in place. The page offset comes off x only: x 300
// with scale 2, page offset 150 and offset 10 gives 600 - 150 + 10 = 460. Fractions are cut toward
// zero.
void GPcl5e::TransformTextPoint(int16_t* x, int16_t* y, GFloatPair scale, GShortPair offset,
                                int16_t pageOffset) {
  *x = static_cast<int16_t>(static_cast<int32_t>(*x * scale.x - pageOffset + offset.x));
  *y = static_cast<int16_t>(static_cast<int32_t>(*y * scale.y + offset.y));
}

// Tells whether a string sent in one run needs the transparent data command, because codes below
// 32 would otherwise act as printer controls. It answers 0 for cases that PrintText does not send
// as one run, such as a cut first character.
int32_t GPcl5e::HasControlChars(const GTextString& text, const GFontDescription& d,
                                int32_t firstVisibility) {
  if (fState.currentFont.angle != 0.0f || d.fixedPitch != 1) return 0;
  if (firstVisibility != 0) return 0;
  for (uint32_t i = 0; i < text.GetLength(); ++i)
    if (text.CharAt(i) < 32) return 1;
  return 0;
}

// Sends the string in chunks through the caller's buffer, which is written out first and then
// reused. The buffer must hold at least the chunk size. In transparent mode each chunk gets its
// own header, with a count of bytes, not characters.
void GPcl5e::WriteTextRuns(const GTextString& text, int32_t transparent, uint8_t* buffer,
                           uint32_t pending, uint32_t chunk) {
  WriteRawBytes(buffer, pending);
  uint32_t count = 0;
  auto flush = [&](bool last) {
    if (transparent) {
      char head[16];
      const int n = std::snprintf(head, sizeof head, "\x1B&p%uX", count);
      WriteRawBytes(reinterpret_cast<const uint8_t*>(head), static_cast<uint32_t>(n));
    }
    WriteRawBytes(buffer, count);
    count = 0;
    (void)last;
  };
  for (uint32_t i = 0; i < text.GetLength(); ++i) {
    const uint16_t c = text.CharAt(i);
    if (c < 256) {
      buffer[count++] = static_cast<uint8_t>(c);
    } else {
      buffer[count++] = static_cast<uint8_t>(c >> 8);
      buffer[count++] = static_cast<uint8_t>(c);
    }
    // Stopping two bytes early leaves room for a two-byte code. With a chunk of 128, 200
    // single-byte characters go as 126 and 74; a two-byte code added at 125 makes 127, still
    // inside the buffer.
    if (count >= chunk - 2) flush(false);
  }
  if (count > 0 || transparent) flush(true);
}

// Draws one character that the visible area cuts as a label, so that the clip window can crop it.
// It leaves the printer in vector mode, so the caller must leave that mode before sending more PCL
// text.
void GPcl5e::WriteCutLabel(GDownloadedFontRef* record, GFont* font, const GTextString& text,
                           uint32_t i, int16_t x, int16_t y, int16_t labelShift,
                           int32_t* directionReset, int32_t* individual) {
  const int32_t k = record->IsPermanent();
  EnterVectorMode(kLabelRefresh);
  // For a rotated bitmap font the direction is set back to horizontal once per string. The stored
  // angle is cleared with it, and the caller's flag makes it place the remaining characters one by
  // one.
  if (fState.currentFont.angle != 0.0f && k == GDownloadedFont::kBitmap && *directionReset) {
    PclSend(fExpander, "DI1,0");
    fState.currentFont.angle = 0.0f;
    *directionReset = 0;
    *individual = 1;
  }
  SelectPaint(fState.brushPaintKind, 2);
  PclSend(fExpander, kGlLabelOrigin);
  if (k == GDownloadedFont::kResident) {
    const auto* d = reinterpret_cast<const GDeviceFontDescription*>(record->GetValue1());
    const int32_t chosen = ResidentEncoding(*d, text.GetEncoding());
    SelectResidentFontForLabels(font, *d, chosen >= 0 ? chosen : font->GetEncoding());
    // Vector mode is entered again after the font selection, so that the pen move and label that
    // follow are read as vector commands.
    EnterVectorMode(0);
  } else {
    PclExpand(fExpander, kGlFontSelect, {.a = GetSelectedFontId()});
    // An outline font needs a height besides its id, because it can be scaled; a bitmap font has
    // its size built in.
    if (k == GDownloadedFont::kOutline)
      PclExpand(fExpander, kGlFontHeight, {.a = HeightArgument(font->GetEmHeight())});
    PclSend(fExpander, kGlStandardFont);
  }
  PclExpand(fExpander, kGlPenUpAt, {.a = x + labelShift, .b = y});
  WriteLabelText(text.CharAt(i), text.GetCharSize() == 2, true);
}

// Writes one character as a label ended by byte 3. With mixed set, the label mode is given
// explicitly and put back to single-byte afterwards, as ordinary labels may follow.
void GPcl5e::WriteLabelText(uint16_t c, bool twoByte, bool mixed) {
  // A single-byte label in mixed mode sends its byte even when it is a
  // terminator; two-byte labels leave bytes 0 to 3 out.
  if (!twoByte) {
    const uint8_t label[4] = {'L', 'B', static_cast<uint8_t>(c), 3};
    WriteRawBytes(label, 4);
  } else if (c < 256) {
    WriteRaw(mixed ? "LM0LB" : "LB");
    if (c > 3) {
      const uint8_t b = static_cast<uint8_t>(c);
      WriteRawBytes(&b, 1);
    }
    WriteRaw(std::string("\x03", 1));
  } else {
    // A two-byte label needs a two-byte terminator, 0 then 3. Code 0x3042 goes as LM1LB, 0x30,
    // 0x42, 0, 3; the length is passed because the zero would end a C string.
    const uint8_t label[9] = {
        'L', 'M', '1', 'L', 'B', static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c), 0, 3};
    WriteRawBytes(label, 9);
    WriteRaw(mixed ? "LM0" : "LM");
  }
}

// Places and sends the string. The text argument holds the codes to send and measured the original
// codes used for visibility, so the two must match character for character.
void GPcl5e::PrintText(GDownloadedFontRef* record, GShortPoint origin, const GTextString& text,
                       const GTextString& measured, const GTextEscapements* escapements,
                       int32_t textFlag, const GFontDescription& description, int32_t unconverted,
                       GFont* font) {
  const uint32_t n = text.GetLength();
  if (n == 0) return;
  const bool twoByte = text.GetCharSize() == 2;
  const int32_t k = record->IsPermanent();
  ShortRect box;
  GetVisibleBox(&box);
  GFloatPair scale;
  GShortPair offset;
  int16_t angle = 0;
  GetTransform(&scale, &offset, &angle);
  // The imageable origin is applied on one side only: taken off cursor positions normally, or
  // added to label positions when a template sets the logical page.
  const int16_t pageOffset = fState.logicalPageByTemplate ? 0 : ImageableOriginX();
  const int16_t labelShift = fState.logicalPageByTemplate ? ImageableOriginX() : 0;
  const int32_t first =
      GetGlyphVisibility(measured.CharAt(0), font, description, box, origin.x, origin.y);
  const int32_t controls = HasControlChars(text, description, first);
  const int16_t* xs = escapements ? escapements->GetXArray() : nullptr;
  const int16_t* ys = escapements ? escapements->GetYArray() : nullptr;
  auto xAt = [&](uint32_t i) -> int16_t { return escapements ? escapements->GetX(i) : 0; };
  auto yAt = [&](uint32_t i) -> int16_t { return escapements ? escapements->GetY(i) : 0; };

  // Starts from placing every character by itself. One run for the whole string is allowed only
  // for flagged, fixed-pitch, horizontal text in a font that is not a bitmap, whose first
  // character is whole, which has x but no y escapements and which ends within the box: origin 200
  // and ten steps of 60 end at 800.
  int32_t individual = 1;
  if (textFlag != 0 && description.fixedPitch == 1) {
    bool anyY = false;
    int16_t sum = origin.x;
    for (uint32_t i = 0; i < n; ++i) {
      anyY = anyY || (ys && yAt(i) != 0);
      sum = static_cast<int16_t>(sum + xAt(i));
    }
    individual = anyY || description.vertical != 0 || first != 0 || !xs || sum > box.right ||
                 k == GDownloadedFont::kBitmap;
  }
  if (fCaps.wideCodes) {
    LeaveVectorMode(0, false);
    // Tells the printer how to split the bytes into characters: 38 for two-byte text converted for
    // a downloaded font, 00 for the rest. It is a PCL escape, so vector mode is left first.
    WriteRaw(!twoByte || k == GDownloadedFont::kResident || unconverted ? "\x1B&t00P"
                                                                        : "\x1B&t38P");
  }
  const bool rotated = fState.currentFont.angle != 0.0f;
  int16_t dx = 0, dy = 0;

  auto labelStart = [&](int16_t x, int16_t y) {
    EnterVectorMode(kLabelRefresh);
    SelectPaint(fState.brushPaintKind, 2);
    PclExpand(fExpander, kGlPenUpAt, {.a = x + labelShift, .b = y});
  };

  // Rotated text in a resident or outline font goes entirely as labels, one per character, each at
  // its own position.
  if (rotated && k != GDownloadedFont::kBitmap) {
    for (uint32_t i = 0; i < n; ++i) {
      const int16_t x = static_cast<int16_t>(origin.x + dx),
                    y = static_cast<int16_t>(origin.y + dy);
      // The offset advances before any skip, so a character left out still takes its space and the
      // later ones stay in place.
      dx = static_cast<int16_t>(dx + xAt(i));
      dy = static_cast<int16_t>(dy + yAt(i));
      if (GetGlyphVisibility(measured.CharAt(i), font, description, box, x, y) == 2) continue;
      const uint16_t c = text.CharAt(i);
      // Byte 3 ends a label, so single-byte codes 0 to 3 are left out here.
      if (!twoByte && c <= 3) continue;
      labelStart(x, y);
      WriteLabelText(c, twoByte, false);
    }
    return;
  }

  uint8_t pending[kPendingCapacity];
  uint32_t count = 0;
  // The first move must give both coordinates, since the cursor's position is not yet known.
  bool forceX = true, forceY = true;
  int32_t vectorPending = 1;
  int32_t directionReset = 1;
  // Buffered bytes must go out before anything is written directly, or moves and characters would
  // reach the printer out of order.
  auto flushPending = [&] {
    WriteRawBytes(pending, count);
    count = 0;
  };
  for (uint32_t i = 0; i < n; ++i) {
    const int16_t x = static_cast<int16_t>(origin.x + dx), y = static_cast<int16_t>(origin.y + dy);
    dx = static_cast<int16_t>(dx + xAt(i));
    dy = static_cast<int16_t>(dy + yAt(i));
    const int32_t r = GetGlyphVisibility(measured.CharAt(i), font, description, box, x, y);
    if (r == 2) continue;
    if (r == 1) {
      flushPending();
      vectorPending = 1;
      WriteCutLabel(record, font, text, i, x, y, labelShift, &directionReset, &individual);
      continue;
    }
    int16_t tx = x, ty = y;
    TransformTextPoint(&tx, &ty, scale, offset, pageOffset);
    // A position left of or above the origin is skipped: PCL reads a signed cursor value as a
    // relative move, so it would land somewhere else.
    if (tx < 0 || ty < 0) continue;
    // The switch back to PCL and the paint set-up are needed at the start and after each label,
    // not for each character; WriteCutLabel's callers set this flag again.
    if (vectorPending) {
      LeaveVectorMode(kPclPendingRop, false);
      vectorPending = 0;
      SetSourceTransparency(1);
      SelectPaint(fState.brushPaintKind, 2);
    }
    const bool each = individual || fState.currentFont.angle != 0.0f;
    if (!twoByte) {
      // If the move does not fit, the buffer is emptied and the move formatted again from its
      // start.
      if (!FormatCursorMove(tx, ty, forceX, forceY, pending, kPendingCapacity, &count)) {
        flushPending();
        FormatCursorMove(tx, ty, forceX, forceY, pending, kPendingCapacity, &count);
      }
      if (each) {
        const uint16_t c = text.CharAt(i);
        // Six bytes is the most a character can take: the five-byte transparent header and the
        // code. Code 10 thus prints its glyph instead of feeding a line.
        if (count + 6 > kPendingCapacity) flushPending();
        if (c < 32) {
          std::copy(kTransparentOne, kTransparentOne + 5, pending + count);
          count += 5;
        }
        pending[count++] = static_cast<uint8_t>(c);
        if (count > kPendingFlush) flushPending();
      } else {
        flushPending();
        if (controls) {
          char head[16];
          const int h = std::snprintf(head, sizeof head, "\x1B&p%uX", n);
          WriteRawBytes(reinterpret_cast<const uint8_t*>(head), static_cast<uint32_t>(h));
        }
        // The whole string goes at once after a single cursor move, and the loop ends. In
        // single-byte text n is also the byte count that the header above announces.
        WriteRawBytes(static_cast<const uint8_t*>(text.GetChars()), n);
        break;
      }
    } else {
      // Two-byte text sends its move straight away and does not gather characters, which leaves
      // the buffer free for WriteTextRuns.
      count = 0;
      FormatCursorMove(tx, ty, forceX, forceY, pending, kPendingCapacity, &count);
      flushPending();
      if (each) {
        const uint16_t c = text.CharAt(i);
        if (c < 256) {
          if ((c & 0xFF) < 32) WriteRawBytes(reinterpret_cast<const uint8_t*>(kTransparentOne), 5);
          const uint8_t b = static_cast<uint8_t>(c);
          WriteRawBytes(&b, 1);
        } else {
          const uint8_t b[2] = {static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c)};
          WriteRawBytes(b, 2);
        }
      } else {
        WriteTextRuns(text, controls, pending, 0, kRunChunk);
        break;
      }
    }
    // Printing a character moves the cursor along the text path by the font's own width, so that
    // coordinate must be sent again for the next one. The other is still where it was and may be
    // left out.
    if (fState.textPathSent != 0) {
      forceY = true;
      forceX = false;
    } else {
      forceX = true;
      forceY = false;
    }
  }
  flushPending();
}

// ---- Page bitmap text ----

uint16_t GPcl5e::DrawBitmapText(GTextStringGraphic* graphic) {
  GFont* font = graphic ? graphic->GetFont() : nullptr;
  GTextString* text = graphic ? graphic->GetText() : nullptr;
  if (!font || !text || text->GetLength() == 0) return TakeError();
  auto* mapper = dynamic_cast<GPclCharCodeMapper*>(fCharCodeMap.get());
  if (mapper) mapper->SetRange(fCaps.wideCodes ? 1 : 0);
  const GTextString mapped(*text, GTextString::kDeviceCodes, fCharCodeMap.get());
  const GFontDescription description =
      font->GetDescription() ? *font->GetDescription() : GFontDescription();

  auto* record = dynamic_cast<GPclDownloadedFontRef*>(font->GetDownloadedFont());
  // A record of another kind, or one no longer fresh, is replaced by a new bitmap record. The
  // download list gets its own copy, while the font keeps the one used here.
  if (!record || !record->IsFresh()) {
    if (font->GetDownloadedFont()) font->TakeDownloadedFont();
    auto ref = std::make_unique<GPclDownloadedFontRef>(this);
    ref->SetPermanent(GDownloadedFont::kBitmap);
    ref->SetValue3(2);
    ref->MarkSent();
    record = dynamic_cast<GPclDownloadedFontRef*>(font->SetDownloadedFont(std::move(ref)));
    if (!record) {
      Fail(kTextUnprintable);
      return TakeError();
    }
    fDownloadList->Add(description, font->GetRequest() ? *font->GetRequest() : GFontRequest(),
                       std::unique_ptr<GDownloadedFontRef>(record->Copy()));
  }
  GFloatPair scale;
  GetTransformScale(&scale);
  GScaledFont g(font, scale.x, scale.y);

  // A set counts a repeated new character once. Here the device font id serves as the limit on
  // glyphs: with a limit of 255, 250 sent and 6 new ones release the record, and then the whole
  // string is counted as still to be sent.
  std::set<uint16_t> fresh;
  for (uint32_t i = 0; i < mapped.GetLength(); ++i)
    if (!record->HasGlyph(mapped.CharAt(i))) fresh.insert(mapped.CharAt(i));
  uint32_t m = static_cast<uint32_t>(fresh.size());
  if (static_cast<uint32_t>(static_cast<uint16_t>(record->GetGlyphCount())) + m >
      static_cast<uint16_t>(record->GetDeviceFontId())) {
    record->Release();
    m = mapped.GetLength();
  }
  LeaveVectorMode(kPclPendingRop, false);
  SetSourceTransparency(1);
  SelectPaint(fState.brushPaintKind, 2);
  const int32_t h = g.GetEmHeight();
  // Room is made before any download, from an estimate of one bit per pixel in a square cell: an
  // em height of 50 gives 6 x 50 = 300 bytes a glyph.
  FreeFontMemory(static_cast<uint32_t>(std::max(0, (h / 8) * h)) * m);

  ShortRect box;
  GetVisibleBox(&box);
  const GShortPoint origin = graphic->GetOrigin();
  const GTextEscapements* escapements = graphic->GetEscapements();
  GFloatPair pageScale;
  GShortPair offset;
  int16_t angle = 0;
  GetTransform(&pageScale, &offset, &angle);
  int16_t dx = 0, dy = 0;
  for (uint32_t i = 0; i < mapped.GetLength(); ++i) {
    // The mapped code u selects the printer's font and character; the original code o finds the
    // glyph and its box.
    const uint16_t u = mapped.CharAt(i), o = text->CharAt(i);
    const int16_t x = static_cast<int16_t>(origin.x + dx), y = static_cast<int16_t>(origin.y + dy);
    if (escapements) {
      dx = static_cast<int16_t>(dx + escapements->GetX(i));
      dy = static_cast<int16_t>(dy + escapements->GetY(i));
    }
    const int32_t p = record->GetPageSoftFontId(u);
    const int32_t r = GetGlyphVisibility(o, font, description, box, x, y);
    // Characters outside the box are skipped before the download, so they cost no printer memory.
    if (r == 2) continue;
    if (!record->HasGlyph(u)) {
      // A soft font's header must reach the printer before its first character, and it is sent
      // once until the record forgets it.
      if (!record->IsPageDownloaded(u)) {
        DownloadPageHeader(font, p);
        record->SetPageDownloaded(u);
      }
      // The font's bitmaps are of glyphs: a text of characters (any
      // encoding but 1, glyph handles) takes each character's glyph.
      const int32_t encoding = text->GetEncoding();
      DownloadPageChar(&g, encoding == 1 ? o : GetGlyphIndex(font, o, encoding), u, p);
    }
    if (r == 1 && (u & 0xFF) <= 3) {
      // Byte 3 ends a label, and the label of bytes 0 to 2 would end at
      // its terminator: such a character goes as PCL text when it can.
      int16_t tx = x, ty = y;
      TransformTextPoint(&tx, &ty, pageScale, offset, ImageableOriginX());
      if (tx < 0 || ty < 0) continue;
      MoveToChar(x, y);
      SelectPageFont(&g, p);
      WritePageChar(u);
      continue;
    }
    if (r == 1) {
      EnterVectorMode(kLabelRefresh);
      SelectPaint(fState.brushPaintKind, 2);
      // The label direction is reset, and the stored angle with it, so that the state still agrees
      // with the printer.
      PclSend(fExpander, "DI;");
      fState.currentFont.angle = 0.0f;
      WritePenUp(x, y);
      WritePageLabel(u, p);
      // The next character may go as PCL text, so the mode, transparency and paint are put back at
      // once.
      LeaveVectorMode(kPclPendingRop, false);
      SetSourceTransparency(1);
      SelectPaint(fState.brushPaintKind, 2);
      continue;
    }
    MoveToChar(x, y);
    SelectPageFont(&g, p);
    WritePageChar(u);
  }
  record->SetValue2(static_cast<int32_t>(fUseStampCounter++));
  return TakeError();
}

void GPcl5e::DownloadPageHeader(GFont* font, int32_t pageId) {
  GFloatPair scale;
  GetTransformScale(&scale);
  GScaledFont g(font, scale.x, scale.y);
  WritePageHeader(&g, pageId);
}

std::vector<uint8_t> GPcl5e::BuildPageHeader(GScaledFont* font) {
  PclBitmapFontValues v;
  font->GetDescription(&v.description);
  // The font's own face name, when it has one, replaces the one in the description.
  if (const RWCString* face = font->GetFaceName()) v.description.faceName = *face;
  v.xResolution = font->GetHorizontalResolution();
  v.yResolution = font->GetVerticalResolution();
  return PclBitmapHeader(v, PclBitmapHeaderKind::kPage);
}

// Makes room first, then names the font id, announces the header's length and sends exactly that
// many bytes. The record is charged for the header and a fixed reserve that grows by 1024 for each
// unit of the memory flag.
void GPcl5e::WritePageHeader(GScaledFont* font, int32_t pageId) {
  GDownloadedFontRef* record = font->GetDownloadedFont();
  const uint32_t a = fMemory.GetFlag() * 1024u;
  FreeFontMemory(a + 1682);
  const std::vector<uint8_t> header = BuildPageHeader(font);
  LeaveVectorMode(0, false);
  PclExpand(fExpander, kPclFontId, {.a = pageId});
  PclExpand(fExpander, kPclFontHeader, {.a = static_cast<int32_t>(header.size())});
  WriteRawBytes(header.data(), static_cast<uint32_t>(header.size()));
  if (!record) return;
  record->AddBytes(static_cast<uint32_t>(header.size()));
  record->AddBytes(a + 1674);
  record->SetValue2(static_cast<int32_t>(fUseStampCounter++));
}

void GPcl5e::DownloadPageChar(GScaledFont* font, uint16_t glyph, uint16_t mapped, int32_t pageId) {
  GDownloadedFontRef* record = font->GetDownloadedFont();
  LeaveVectorMode(0, false);
  PclExpand(fExpander, kPclFontId, {.a = pageId});
  // The glyph is counted before its bitmap is fetched, so one without a bitmap counts as well.
  // Such a glyph sends no character data and is not added to the record.
  if (record) record->AddGlyphCount(1);
  int16_t box[4] = {0, 0, 0, 0};
  std::unique_ptr<GTableData> bits;
  const uint32_t size = font->GetGlyphBitmap(glyph, 0, box, &bits);
  if (size == 0 || !bits || !bits->GetData()) {
    if (record) record->AddBytes(0);
    return;
  }
  // The smaller of the reported size and the data's length is used, so that no byte past the data
  // is read.
  const uint32_t n = std::min(size, bits->GetLength());
  WriteBitmapChar(static_cast<uint16_t>(mapped & 0xFF), box, bits->GetData(), n);
  if (!record) return;
  record->AddGlyph(mapped);
  // The record is charged 16 bytes on top of the bitmap: a bitmap of 300 bytes counts as 316.
  record->AddBytes(16 + n);
}

void GPcl5e::SelectPageFont(GScaledFont* font, int32_t pageId) {
  PclCurrentFont& c = fState.currentFont;
  const float height = font->GetEmHeight();
  if (pageId != c.softFontId || height != c.height || c.symbolSet != 2) {
    // The stored font is overwritten with this one, so that a later comparison does not take the
    // previous font as still selected.
    c.name = "No Font";
    c.softFontId = pageId;
    c.height = height;
    c.symbolSet = 2;
  }
  SelectFontId(static_cast<int16_t>(pageId));
}

// Takes text coordinates and transforms them itself, so callers must not pass a point already
// transformed. Both axes are forced, so nothing depends on where the last character left the
// cursor.
void GPcl5e::MoveToChar(int16_t x, int16_t y) {
  GFloatPair scale;
  GShortPair offset;
  int16_t angle = 0;
  GetTransform(&scale, &offset, &angle);
  TransformTextPoint(&x, &y, scale, offset, ImageableOriginX());
  MoveCursor(x, y, true, true);
}

void GPcl5e::WritePageChar(uint16_t mapped) {
  const uint8_t b = static_cast<uint8_t>(mapped);
  if (b < 32) WriteRaw(kTransparentOne);
  WriteRawBytes(&b, 1);
}

// The point is written in text coordinates, without the cursor transform that MoveToChar applies.
void GPcl5e::WritePenUp(int16_t x, int16_t y) {
  char text[32];
  const int n = std::snprintf(text, sizeof text, "PU%d,%d;", x, y);
  WriteRawBytes(reinterpret_cast<const uint8_t*>(text), static_cast<uint32_t>(n));
}

// Writes one character as a label in the given soft font. Callers must keep out low bytes 0 to 3,
// which a label cannot carry. With rotation 90, id 7 and the letter A it sends LO21;RO;SB1FI7;LBA,
// byte 3 and a semicolon, then sets the rotation again.
void GPcl5e::WritePageLabel(uint16_t mapped, int32_t pageId) {
  const int16_t before = fState.vectorRotationSent;
  std::string label = "LO21;";
  // A rotation never sent (-1) has nothing to undo.
  if (before > 0) {
    label += "RO;";
    fState.vectorRotationSent = 0;
  }
  char font[32];
  std::snprintf(font, sizeof font, "SB1FI%d;", static_cast<int>(pageId));
  label += font;
  label += "LB";
  label += static_cast<char>(static_cast<uint8_t>(mapped));
  label += '\x03';
  label += ';';
  WriteRaw(label);
  if (before > 0) SetVectorRotation(before);
  // Bitmap fonts were allowed for this label by SB1; the plain SB returns to the default for the
  // labels that follow.
  WriteRaw("SB;");
}
