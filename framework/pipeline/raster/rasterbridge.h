// What the raster units ask of the palette and clip classes: the few calls
// they make, kept in one place so that those classes' headers stay out of
// the raster headers.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/pipeline/raster/rastertypes.h"
#include "platform/rw/defs.h"

class GClip;
class GPaletteTable;
class RWvistream;
class RWvostream;
class RWFile;

struct GPaletteDeleter {
  void operator()(GPaletteTable* palette) const;
};
// An owned palette.
using GPaletteHolder = std::unique_ptr<GPaletteTable, GPaletteDeleter>;

uint32_t PaletteCount(const GPaletteTable& palette);
// The red, green and blue bytes of an entry below the count.
void PaletteColour(const GPaletteTable& palette, uint32_t index, uint8_t rgb[3]);
// A palette of count entries of three bytes each (the fourth byte 255).
GPaletteHolder MakePalette(const uint8_t* rgb, uint32_t count);
GPaletteHolder CopyPalette(const GPaletteTable& palette);
bool PalettesEqual(const GPaletteTable& a, const GPaletteTable& b);

// A palette as a nested object reference (null when none).
RWspace PaletteReferenceSize(const GPaletteTable* palette);
void WritePalette(RWvostream& s, const GPaletteTable* palette);
void WritePalette(RWFile& f, const GPaletteTable* palette);
// Reads a palette reference; false when the stream failed or the object read
// is not a palette.
bool ReadPalette(RWvistream& s, GPaletteHolder& out);
bool ReadPalette(RWFile& f, GPaletteHolder& out);

// The standard luminance function, which bitmaps and the halftoner replace
// by their own 30/59/11 weights.
GGrayConverter StandardGrayConverter();

// The clip's region value (0 keeps what lies inside).
int32_t ClipRegion(const GClip& clip);
// The clip's rectangle, when it has one.
bool ClipBounds(const GClip& clip, GRasterRect& out);
