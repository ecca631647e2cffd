/*
 * Sends the PCL commands that pick a palette, fill its entries and choose the foreground colour,
 * and remembers in the device state what the printer was last told. SetupRasterPalette has to run
 * before LoadBitmapPalette, because making the palettes clears the stored entries.
 * SelectBrushColor reduces a brush to one colour for SelectRasterColor, or downloads its pattern.
 * The remembered values are currentPalette, paletteKind and currentColor, where -1 means that the
 * foreground is unknown and must be sent again.
 */
#include "oem/render/pclpalette.h"

#include <algorithm>

#include "oem/render/colormaps.h"
#include "oem/render/gpdoptions.h"
#include "oem/render/oempdev.h"
#include "oem/render/patternbrush.h"
#include "oem/render/pclwriters.h"
#include "oem/shared/oemdevmode.h"

namespace {

// The kind a palette's selection sets; -1 keeps the kind.
int32_t PaletteKind(int32_t id) {
  // These numbers are values of OemPdev::paletteKind, not the kPalette constants that
  // CreatePclPalette takes. Raster palettes 6 to 9 share kind 2, so a move between them keeps the
  // remembered foreground.
  switch (id) {
    case 1:
      return 1;
    case 3:
      return 3;
    case 5:
      return 0;
    case 6:
    case 7:
    case 8:
    case 9:
      return 2;
    default:
      return -1;
  }
}

// Bit of OemPdev::modeFlags that is set while the raster palettes still have to be made;
// SetupRasterPalette clears it.
constexpr uint8_t kPalettesDue = 0x08;
// Stored colours are masked to 24 bits, so none of them can equal kNoColour.
constexpr uint32_t kWhite = 0xFFFFFF, kNoColour = 0xFFFFFFFF;

bool Indexed(ULONG format) {
  return format == BMF_1BPP || format == BMF_4BPP || format == BMF_8BPP;
}

int32_t RasterPaletteOf(ULONG format) {
  switch (format) {
    case BMF_1BPP:
      return 9;
    case BMF_4BPP:
      return 8;
    case BMF_8BPP:
      return 7;
    default:
      return 6;
  }
}

// Splits a 0x00BBGGRR value: 0x302010 becomes red 16, green 32, blue 48.
bool ProgramEntry(PDEVOBJ device, int32_t index, uint32_t colour) {
  return AssignColorIndex(device, int32_t(colour & 0xFF), int32_t((colour >> 8) & 0xFF),
                          int32_t((colour >> 16) & 0xFF), index);
}

bool SelectForeground(PDEVOBJ device, int32_t index) {
  return SelectForegroundColor(device, index);
}

// Stores the colours (flagged) and programs every flagged entry.
bool LoadEntries(PDEVOBJ device, RasterColorState& raster, const uint32_t* colours, size_t count) {
  // The entry arrays hold 256 colours, so a longer table is cut.
  count = std::min<size_t>(count, 256);
  for (size_t i = 0; i < count; ++i) {
    raster.entryColor[i] = colours[i] & 0xFFFFFF;
    raster.mustProgram[i] = 1;
  }
  raster.entryCount = uint32_t(count);
  // The scan covers the whole table, not just `count`, so an entry still flagged from an earlier
  // load is sent as well. Entries without a colour are passed over and stay flagged.
  for (size_t i = 0; i < 256; ++i)
    if (raster.mustProgram[i] && raster.entryColor[i] != kNoColour) {
      // The flag is cleared only after a successful write, so an entry that failed is tried again
      // by the next load.
      if (!ProgramEntry(device, int32_t(i), raster.entryColor[i])) return false;
      raster.mustProgram[i] = 0;
    }
  return true;
}

}  // namespace

bool SelectPclPalette(PDEVOBJ device, int32_t id) {
  OemPdev* pdev = DeviceState(device);
  if (!pdev) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  if (id == pdev->currentPalette) return true;
  if (!WritePclFormatted(device, "\x1b&p%dS", {id})) return false;
  pdev->currentPalette = id;
  int32_t kind = PaletteKind(id);
  // Ids without a kind of their own give -1 and leave both fields alone.
  if (kind >= 0 && uint32_t(kind) != pdev->paletteKind) {
    pdev->currentColor = -1;
    pdev->paletteKind = uint32_t(kind);
  }
  return true;
}

bool CreatePclPalette(PDEVOBJ device, int32_t id, uint8_t colorSpace, int32_t kind) {
  OemPdev* pdev = DeviceState(device);
  if (!pdev) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  // The command copies the active palette to `id` and then selects it, so currentPalette has to
  // follow or the next SelectPclPalette would skip a command it needs. paletteKind is not touched
  // here.
  if (id >= 5 && id <= 9) {
    if (!WritePclFormatted(device, "\x1b&p%di6c%dS", {id, id})) return false;
    // The copy is now the active palette.
    pdev->currentPalette = id;
  }
  uint8_t encoding = 3, bits = 8;
  // Palette 5 is 8-bit indexed whatever kind is asked for.
  if (id == 5 || kind == kPaletteIndexed8) {
    encoding = 1;
  } else if (kind == kPaletteIndexed1) {
    encoding = 1, bits = 1;
  } else if (kind == kPaletteIndexed4) {
    encoding = 1, bits = 4;
  }
  // Five bytes of command and the six data bytes that its "6W" announces. The data may contain
  // zero bytes, so the length comes from sizeof and not from a terminator.
  const char configure[] = {'\x1b',         '*',        'v', '6', 'W', char(colorSpace),
                            char(encoding), char(bits), 8,   8,   8};
  return WriteSpool(device, configure, sizeof configure) == sizeof configure;
}

bool SetupRasterPalette(PDEVOBJ device, ULONG format) {
  OemPdev* pdev = DeviceState(device);
  if (!pdev) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  const int32_t id = RasterPaletteOf(format);
  bool ok = true;
  if (pdev->modeFlags & kPalettesDue) {
    const auto* dm = static_cast<const OemPrivateDevmode*>(device->pOEMDM);
    // The condition is the whole chain of tests; without a private devmode the colour space is 0.
    const uint8_t space = dm && dm->printerCode == 1 && dm->manualColor152 == 2 ? 2 : 0;
    // Each creation leaves its own palette active, so after palette 6 the one for this format must
    // be selected again. For a direct format that is already palette 6, and no command is sent.
    ok = CreatePclPalette(device, 9, space, kPaletteIndexed1) &&
         CreatePclPalette(device, 8, space, kPaletteIndexed4) &&
         CreatePclPalette(device, 7, space, kPaletteIndexed8) &&
         CreatePclPalette(device, 6, space, kPaletteDirect) && SelectPclPalette(device, id) &&
         SelectPhotoColorMap(device);
    pdev->modeFlags = uint8_t(pdev->modeFlags & ~kPalettesDue);
    // The new palettes hold none of the entries remembered before, so the cache must not vouch for
    // them.
    ResetPaletteCache(device);
  } else {
    ok = SelectPclPalette(device, id);
  }
  // SelectPclPalette returns early when the palette is already current, and CreatePclPalette never
  // sets the kind, so the kind is brought up to date here.
  if (pdev->paletteKind != 2) {
    pdev->currentColor = -1;
    pdev->paletteKind = 2;
  }
  return ok;
}

void ResetPaletteCache(PDEVOBJ device) {
  OemPdev* pdev = DeviceState(device);
  if (!pdev) return;
  std::fill(std::begin(pdev->rasterColor.entryColor), std::end(pdev->rasterColor.entryColor),
            kNoColour);
  std::fill(std::begin(pdev->rasterColor.mustProgram), std::end(pdev->rasterColor.mustProgram), 1u);
  pdev->rasterColor.entryCount = 0;
}

bool LoadBitmapPalette(PDEVOBJ device, XLATEOBJ* translation, RasterColorState& raster,
                       ULONG format, BRUSHOBJ* brush) {
  OemPdev* pdev = DeviceState(device);
  // A direct format needs no entries and succeeds, provided there is a device state.
  if (!pdev || !Indexed(format)) return pdev != nullptr;
  raster.sourceFormat = format;
  // Set for 1, 4 and 8 bits alike; SelectRasterColor chooses its method by it.
  raster.indexed8 = 1;
  if (!translation) {
    if (pdev->glyphBlitColor) return true;
    const uint32_t two[2] = {kWhite, brush ? brush->iSolidColor & 0xFFFFFF : 0};
    return LoadEntries(device, raster, two, 2);
  }
  if (!translation->pulXlate || translation->cEntries == 0) return true;
  return LoadEntries(device, raster, translation->pulXlate, translation->cEntries);
}

bool SelectRasterColor(PDEVOBJ device, RasterColorState& raster, uint32_t colour) {
  OemPdev* pdev = DeviceState(device);
  if (!pdev) return false;
  // The remembered -1 matches no 24-bit colour, so an unknown foreground is always sent.
  if (int32_t(colour) == pdev->currentColor) return true;
  bool ok;
  if (raster.indexed8 && pdev->glyphBlitColor != 1) {
    // Entry 0 is borrowed: it takes the colour, is selected as foreground, and then gets the
    // bitmap's own colour back. The printer keeps the foreground it had at the selection, so
    // restoring the entry does not change it.
    ok = ProgramEntry(device, 0, colour) && SelectForeground(device, 0) &&
         ProgramEntry(device, 0, raster.entryColor[0]);
  } else {
    raster.entryColor[0] = kWhite;
    raster.entryColor[1] = 0;
    // Here entry 1 is the one borrowed, between two writes of black, and entry 0 is white.
    ok = ProgramEntry(device, 0, kWhite) && ProgramEntry(device, 1, 0) &&
         ProgramEntry(device, 1, colour) && SelectForeground(device, 1) &&
         ProgramEntry(device, 1, 0);
    raster.mustProgram[0] = raster.mustProgram[1] = 0;
  }
  pdev->currentColor = int32_t(colour);
  return ok;
}

bool SelectBrushColor(PDEVOBJ device, BRUSHOBJ* brush, POINTL* brushOrigin,
                      RasterColorState& raster, ULONG) {
  OemPdev* pdev = DeviceState(device);
  if (!pdev) return false;
  // Without a brush, or during a glyph blit whose glyphBlitColor is not 1, the foreground is
  // black.
  if (!brush || !(pdev->glyphBlit == 0 || pdev->glyphBlitColor == 1))
    return SelectRasterColor(device, raster, 0);
  if (brush->iSolidColor == kNoColour) {
    // A pattern: the raster's foreground is the pattern, downloaded under
    // the palette of text patterns.
    const int32_t previous = pdev->currentPalette;
    VectorPaint paint;
    // Going to palette 3 and back changes the kind twice when `previous` is a raster palette,
    // which also forgets the foreground colour. With no palette known before, palette 3 stays
    // selected.
    return SelectPclPalette(device, 3) && MakeFillPaint(device, &paint, brushOrigin, brush, 0) &&
           WritePclFormatted(device, "\x1b*v0t%dS", {4}) &&
           (previous < 0 || SelectPclPalette(device, previous));
  }
  uint32_t colour = brush->iSolidColor & 0xFFFFFF;
  const bool textAsBlack = ReadGpdOption(device, u"TextAsBlack") == u"TRUE";
  // White is exempt, so white text does not turn black: 0x0000FF becomes 0, 0xFFFFFF stays.
  if (textAsBlack && colour != kWhite) colour = 0;
  return SelectRasterColor(device, raster, colour);
}
