// The PCL 5 device's pen and brush paints: KV-GL/2 pen colours in one of two
// palettes, screened vectors, fill types with character fill, PCL colours
// and patterns, and on a device without colour shading levels and dithered
// gray patterns; the pattern table that remembers what was downloaded.
#include <memory>
#include <vector>

#include "framework/pdl/pcl5/pcl5commands.h"
#include "framework/pdl/pcl5/pcl5e.h"
#include "framework/pdl/pcl5/pcl5templates.h"
#include "framework/pdl/pcl5/pclpatterntable.h"
#include "framework/pdl/pclxl/xlstream.h"
#include "framework/pdl/rasterpaintsource.h"
#include "framework/pipeline/gstate/color.h"
#include "framework/pipeline/job/jobstate.h"
#include "framework/pipeline/raster/dithermatrix.h"

namespace {

struct Rgb {
  uint8_t red = 0, green = 0, blue = 0;
  bool operator==(const Rgb&) const = default;
  bool IsBlack() const { return red == 0 && green == 0 && blue == 0; }
  bool IsWhite() const { return red == 255 && green == 255 && blue == 255; }
};

// Returns false and leaves the output untouched when there is no paint or the paint yields no
// colour. ApplyPaint relies on that result to fall back to the cached brush colour.
bool ColourOf(const GColorPaint* paint, Rgb* out) {
  GColor* colour = paint ? paint->GetColor() : nullptr;
  if (!colour) return false;
  GRGBColor rgb;
  colour->ToRGB(&rgb);
  *out = Rgb{rgb.GetRed(), rgb.GetGreen(), rgb.GetBlue()};
  return true;
}

// Drops the cached palette number, so comparing the result with another Rgb covers the three
// channels only; callers check the palette separately.
Rgb CacheColour(const PclColorCache& c) { return Rgb{c.red, c.green, c.blue}; }

// The result is 1 or 2, never 0, because ApplyPaint takes any nonzero kind as a pattern paint. A
// null paint, or one that is not a raster source, fails the cast and gives 2.
int32_t PaintFlag(GPaint* paint) {
  auto* source = dynamic_cast<GRasterPaintSource*>(paint);
  return source && source->GetSecondValue() != 0 ? 1 : 2;
}

}  // namespace

// --- Pattern table -------------------------------------------------------

uint8_t GPclPatternTable::GrayLevel(GGrayConverter function, bool standard, uint8_t red,
                                    uint8_t green, uint8_t blue) {
  // The weights add up to 100, so white stays 255 and the result always fits a byte. Pure red
  // gives 30 * 255 / 100 = 76, rounded down.
  if (standard || !function) return static_cast<uint8_t>((30 * red + 59 * green + 11 * blue) / 100);
  return function(red, green, blue);
}

// An entry serves a whole range of levels, low inclusive and high exclusive, since each level in
// it produces the same bitmap. An entry with low 50 and high 90 matches gray 50 to 89. The slot is
// written only on a match.
int32_t GPclPatternTable::FindGrayPattern(const PclPatternEntry& key, uint16_t* slot) const {
  if (key.kind != kPclPatternGray) return 0;
  for (uint16_t i = 0; i < fUsed; ++i) {
    const PclPatternEntry& e = fEntries[i];
    if (e.kind == kPclPatternGray && e.low <= key.low && e.high > key.high) {
      *slot = i;
      return 1;
    }
  }
  return 0;
}

// Hands out slots in a ring, so once the table has wrapped the oldest allocation is normally
// overwritten first. Both callers follow up with SetEntry to describe the new contents.
int32_t GPclPatternTable::AllocateSlot(uint16_t* slot) {
  uint16_t s = fNext;
  // A wrapped table must not download over the pattern the paint draws with.
  const int32_t inUse = fDevice ? fDevice->State().currentPattern - 1 : -1;
  if (s == inUse && s < fUsed) s = static_cast<uint16_t>((s + 1) % kSlots);
  *slot = s;
  // Marking the slot free stops FindGrayPattern from matching the old description while the
  // pattern behind it is being replaced.
  fEntries[s].kind = kPclPatternFree;
  fNext = static_cast<uint16_t>((s + 1) % kSlots);
  // The used count only grows here; after a wrap it stays put, and lookups keep scanning the slots
  // filled earlier.
  if (fUsed <= s) fUsed = static_cast<uint16_t>(s + 1);
  return 1;
}

void GPclPatternTable::SetEntry(uint16_t slot, const PclPatternEntry& entry) {
  fEntries[slot % kSlots] = entry;
}

// Pattern ids are slot numbers plus one, which leaves 0 to mean no pattern. An id out of range
// yields palette 0, and ApplyPaint then keeps the current palette.
int32_t GPclPatternTable::GetEntryPalette(uint16_t id, uint8_t* palette) const {
  *palette = id >= 1 && id <= kSlots ? fEntries[id - 1].palette : 0;
  return 1;
}

// Reduces the colour to one gray level, reuses a downloaded pattern whose range holds that level,
// and otherwise dithers and downloads a new one. A hit returns before any mode change; a miss
// leaves vector mode for the download and puts the earlier mode back at the end.
uint16_t GPclPatternTable::GetGrayPattern(uint8_t red, uint8_t green, uint8_t blue) {
  GPcl5e& device = *fDevice;
  const int32_t savedMode = device.State().inVectorMode;
  fGray = device.GrayConverter();
  auto* job = dynamic_cast<GJobState*>(device.GetJobState());
  const bool standard = !job || job->GetColorConverter().GetKind() == GColorConverter::kDefault;
  const uint8_t g = GrayLevel(fGray, standard, red, green, blue);
  PclPatternEntry key{kPclPatternGray, 2, g, g, 0};
  uint16_t s = 0;
  if (FindGrayPattern(key, &s)) return static_cast<uint16_t>(s + 1);
  AllocateSlot(&s);
  GDitherMatrix* matrix = device.GetDitherMatrix();
  const uint32_t columns = matrix ? matrix->GetColumns() : 0;
  const uint32_t rows = matrix ? matrix->GetRows() : 0;
  device.LeaveVectorMode(0, false);
  PclExpand(device.Expander(), kPclOneBitPattern,
            {.a = s + 1,
             .b = static_cast<int32_t>(columns),
             .c = static_cast<int32_t>(rows),
             .d = device.State().xResolution});
  // The pattern's pixels: 1 (printed) where the threshold lies above the
  // level, each row from its own byte.
  std::vector<uint8_t> bytes;
  // Each row is padded to whole bytes: 10 columns take (10 + 7) / 8 = 2 bytes per row.
  bytes.reserve((columns + 7) / 8 * rows);
  // These narrow to the nearest thresholds around the level: low becomes the largest one not above
  // it, high the smallest one above it. With thresholds 10, 50 and 90 and gray 60 they end at 50
  // and 90, and no level from 50 to 89 would change a pixel.
  uint8_t low = 0, high = 255;
  for (uint32_t y = 0; y < rows; ++y) {
    uint8_t byte = 0;
    uint32_t bit = 0;
    for (uint32_t x = 0; x < columns; ++x) {
      // A square matrix is read with the column as its row index (the
      // pattern transposed); any other only within its rows and columns.
      const uint8_t t = rows == columns ? matrix->GetThreshold(x, y) : matrix->GetThreshold(y, x);
      if (t > g) {
        byte = static_cast<uint8_t>(byte | (0x80 >> bit));
        if (t < high) high = t;
      } else if (t > low) {
        low = t;
      }
      if (++bit == 8) {
        bytes.push_back(byte);
        byte = 0;
        bit = 0;
      }
    }
    // Flushes the partly filled last byte, its unused low bits zero, so the next row starts on a
    // byte boundary.
    if (bit != 0) bytes.push_back(byte);
  }
  XLWriteRawBytes(device.Stream(), bytes.data(), bytes.size());
  SetEntry(s, PclPatternEntry{kPclPatternGray, 2, low, high, 0});
  device.SetVectorMode(savedMode);
  return static_cast<uint16_t>(s + 1);
}

// Takes a fresh slot on every call, with no search for an equal raster. If the download fails, the
// id is still returned but the entry keeps palette 0.
uint16_t GPclPatternTable::AddRasterPattern(GPaint* paint) {
  uint16_t s = 0;
  AllocateSlot(&s);
  PclPatternEntry entry{kPclPatternRaster, 0, static_cast<uint8_t>(s), 0, 0};
  const int32_t savedMode = fDevice->State().inVectorMode;
  uint8_t palette = 0;
  if (fDevice->DownloadPattern(paint, static_cast<uint16_t>(s + 1), &palette))
    entry.palette = palette;
  SetEntry(s, entry);
  fDevice->SetVectorMode(savedMode);
  return static_cast<uint16_t>(s + 1);
}

// --- Paints --------------------------------------------------------------

uint8_t GPcl5e::GrayOf(uint8_t red, uint8_t green, uint8_t blue) const {
  return GrayConverter()(red, green, blue);
}

void GPcl5e::SelectPen(uint8_t pen) {
  if (pen == fState.selectedPen) return;
  EnterVectorMode(0);
  fState.selectedPen = pen;
  PclExpand(fExpander, kGlSelectPen, {.e = pen});
}

// Sends nothing when the type is unchanged. Callers that need the type sent again with a new
// parameter first set the recorded type to 0.
void GPcl5e::SelectFillType(int16_t type) {
  if (type == fState.fillType) return;
  EnterVectorMode(0);
  fState.fillType = type;
  PclExpand(fExpander, kGlFillType, {.e = type});
}

void GPcl5e::SetForceBlackBrush(int32_t flag) {
  if (flag == fState.forceBlack) return;
  // The brush now resolves to a different colour, so what was sent in either mode no longer
  // counts.
  fState.forceBlack = flag;
  fState.sentInVectorMode = fState.sentInPclMode = 0;
}

// Sends the pen colour at once, unlike the brush setter, which leaves the work to ApplyPaint.
// Without a colour only the state is reset.
uint16_t GPcl5e::SetPenColorPaint(GColorPaint* paint) {
  fState.penPaintKind = 0;
  Rgb c;
  if (ColourOf(paint, &c)) {
    if (fState.colorMode == 0 || fState.colorMode == 1) {
      uint8_t want = 2;
      // Black and white stay in palette 1 if it is already current, which saves a palette switch;
      // other colours need palette 2 unless the device is held to palette 1.
      if (fState.palette1Only || ((c.IsBlack() || c.IsWhite()) && fState.currentPalette == 1))
        want = 1;
      // The conversion comes before the cache is spoiled below, because the inverted red must
      // differ from the red that is compared: a gray of 200 leaves 55 in the cache.
      if (fState.colorMode == 0) c.red = c.green = c.blue = GrayOf(c.red, c.green, c.blue);
      // Another palette holds another pen 1: the colour goes out again.
      if (fState.penColor.palette != want) fState.penColor.red = static_cast<uint8_t>(~c.red);
      SelectPalette(want);
      EnterVectorMode(0);
      SelectPen(1);
      if (CacheColour(fState.penColor) != c) {
        PclExpand(fExpander, kGlPenColor, {.a = c.red, .b = c.green, .c = c.blue, .d = 1});
        fState.penColor = PclColorCache{c.red, c.green, c.blue, fState.currentPalette};
      }
    } else if (c.IsBlack() || c.IsWhite()) {
      EnterVectorMode(0);
      PclExpand(fExpander, kGlScreenShade, {.a = c.IsBlack() ? 100 : 0});
    } else {
      uint16_t id = fPatternTable ? fPatternTable->GetGrayPattern(c.red, c.green, c.blue) : 0;
      EnterVectorMode(0);
      PclExpand(fExpander, kGlScreenPattern, {.a = id});
    }
  }
  // Pen and brush share these flags, so after pen output the next ApplyPaint must send its paint
  // again.
  fState.sentInVectorMode = fState.sentInPclMode = 0;
  return 0;
}

uint16_t GPcl5e::SetPenRasterPaint(GPaint* paint) {
  fState.penPaintKind = PaintFlag(paint);
  uint16_t id = fPatternTable ? fPatternTable->AddRasterPattern(paint) : 0;
  EnterVectorMode(0);
  PclExpand(fExpander, kGlScreenPattern, {.a = id});
  fState.sentInVectorMode = fState.sentInPclMode = 0;
  // Recorded only after the download, so that AllocateSlot still sees the previous pattern as the
  // one in use.
  fState.currentPattern = static_cast<int16_t>(id);
  return 0;
}

uint16_t GPcl5e::SetBrushColorPaint(GColorPaint* paint) {
  fState.brushPaintKind = 0;
  // Keeps its own copy, to be read later by ApplyPaint. A null paint clears it, and the cached
  // brush colour is then used.
  fBrushColour.reset(paint ? new GColorPaint(*paint) : nullptr);
  fState.sentInVectorMode = fState.sentInPclMode = 0;
  return 0;
}

uint16_t GPcl5e::SetBrushRasterPaint(GPaint* paint) {
  fState.brushPaintKind = PaintFlag(paint);
  fState.currentPattern =
      static_cast<int16_t>(fPatternTable ? fPatternTable->AddRasterPattern(paint) : 0);
  fState.sentInVectorMode = fState.sentInPclMode = 0;
  return 0;
}

// Brings the printer in line with the current paint just before drawing, in whichever mode is
// active. A nonzero kind selects the current pattern unless black is forced; otherwise a solid
// colour, shading level or gray pattern goes out. The value of which is both the pen number and
// the choice of cache: 2 for the brush, otherwise the pen.
void GPcl5e::ApplyPaint(int32_t kind, int32_t which, int32_t restorePalette) {
  const bool vector = fState.inVectorMode != 0;
  if (kind != 0 && !fState.forceBlack) {
    if (kind == 3 || !fPatternTable) return;
    const auto id = static_cast<uint16_t>(fState.currentPattern);
    uint8_t palette = 0;
    fPatternTable->GetEntryPalette(id, &palette);
    // A pattern that never went out has no palette to match.
    if (palette != 0) SelectPalette(palette);
    // A pen selected since the pattern was last applied means a colour may have replaced it, so
    // both flags are cleared. Recording pen 0 also makes the next SelectPen of a real pen go out.
    if (fState.selectedPen != 0) {
      fState.sentInVectorMode = fState.sentInPclMode = 0;
      fState.selectedPen = 0;
    }
    if (!fState.inVectorMode && !fState.sentInPclMode) {
      PclExpand(fExpander, kPclUserPattern, {.a = id});
      fState.sentInPclMode = 1;
    } else if (fState.inVectorMode && !fState.sentInVectorMode) {
      fState.fillType = 0;
      SelectFillType(22);
      PclExpand(fExpander, kGlFillParameterCharacterFill, {.a = id});
      fState.sentInVectorMode = 1;
    }
    return;
  }

  Rgb c;
  if (fState.forceBlack)
    c = Rgb{};
  else if (!ColourOf(fBrushColour.get(), &c))
    c = CacheColour(fState.brushColor);
  // A reference, not a copy: clearing the two state flags further down also clears this one, and
  // the later tests depend on that.
  int32_t& sent = vector ? fState.sentInVectorMode : fState.sentInPclMode;

  if (fState.colorMode == 0 || fState.colorMode == 1) {
    const bool brush = which == 2;
    uint8_t want = 1;
    if (vector)
      want = fState.palette1Only || ((c.IsBlack() || c.IsWhite()) && fState.currentPalette == 1)
                 ? 1
                 : 2;
    PclColorCache& cache = brush ? fState.brushColor : fState.penColor;
    bool changed = false;
    const bool otherPalette = cache.palette != want;
    // The pen's colour was already sent by SetPenColorPaint, so it is defined again only when it
    // lives in another palette, and then from the pen cache instead of the brush colour.
    if (otherPalette && !brush) {
      c = CacheColour(fState.penColor);
      changed = true;
    }
    if (fState.colorMode == 0) c.red = c.green = c.blue = GrayOf(c.red, c.green, c.blue);
    if (otherPalette) {
      if (brush) cache.red = static_cast<uint8_t>(~c.red);
      fState.sentInVectorMode = fState.sentInPclMode = 0;
    }
    if (brush && (CacheColour(cache) != c || !sent)) changed = true;
    const uint8_t entryPalette = fState.currentPalette;
    // When the caller wants its palette kept and no colour has to be defined, the palette is left
    // alone.
    if (!restorePalette || changed) SelectPalette(want);
    if (vector) {
      SelectFillType(1);
      SelectPen(static_cast<uint8_t>(which));
    }
    if (!vector && !sent) {
      if (changed)
        PclExpand(fExpander, kPclSolidColor, {.a = c.red, .b = c.green, .c = c.blue, .d = which});
      sent = 1;
    } else if (vector && !sent) {
      if (changed) {
        PclExpand(fExpander, kGlPenColor, {.a = c.red, .b = c.green, .c = c.blue, .d = which});
        if (which == 1 && fState.penWidthSent != -1) {
          // The recorded width is moved off its value so that SetPenWidth is asked for a width
          // that differs from it: 12 becomes 13, then 12 is requested. A record of -1 skips this.
          const int16_t width = fState.penWidthSent;
          fState.penWidthSent = static_cast<int16_t>(width + 1);
          SetPenWidth(width);
        }
      }
      sent = 1;
    }
    if (changed) {
      // The cache must note the palette the colour was defined in, so it is filled before the
      // entry palette is restored.
      cache = PclColorCache{c.red, c.green, c.blue, fState.currentPalette};
      if (restorePalette) SelectPalette(entryPalette);
    }
    return;
  }

  if (c.IsBlack() || c.IsWhite()) {
    const int32_t level = c.IsBlack() ? 100 : 0;
    if (!vector && !sent) {
      PclSend(fExpander, c.IsBlack() ? kPclSolidBlack : kPclSolidWhite);
    } else if (vector && !sent) {
      // Type 10 may already be recorded with another level; resetting the record sends the type
      // again along with its new parameter.
      fState.fillType = 0;
      SelectFillType(10);
      PclExpand(fExpander, kGlFillParameterCharacterFill, {.a = level});
    }
    sent = 1;
    return;
  }
  const uint16_t id = fPatternTable ? fPatternTable->GetGrayPattern(c.red, c.green, c.blue) : 0;
  // The download may have left vector mode for a moment; the paint goes to
  // the mode the drawing is in.
  int32_t& sentNow = fState.inVectorMode ? fState.sentInVectorMode : fState.sentInPclMode;
  if (!fState.inVectorMode && !sentNow) {
    PclExpand(fExpander, kPclUserPattern, {.a = id});
  } else if (fState.inVectorMode && !sentNow) {
    fState.fillType = 0;
    SelectFillType(22);
    PclExpand(fExpander, kGlFillParameterCharacterFill, {.a = id});
  }
  sentNow = 1;
}
