// Colour spaces, palettes and solid pen and brush colours in PCL XL.
#pragma once

#include <cstdint>

#include "framework/pdl/pclxl/xlstream.h"

// Turns red, green and blue bytes into one gray byte.
using XLGrayConverter = uint8_t (*)(uint8_t red, uint8_t green, uint8_t blue);

struct XLRgb {
  uint8_t red, green, blue;
};

// ColorDepth for the bits per pixel of image rows: 1, 4, 8 and 24 map to the
// format's depths; any other count is written as it is.
uint8_t XLColorDepthFor(uint32_t bitsPerPixel);

// SetColorSpace for an image and its ColorMapping. Colour: RGB, direct without
// a palette or at 24 bits, else indexed with the palette as red, green, blue
// bytes padded with zeros to 2^bits entries. Gray: the same with each entry
// turned into gray. Entries beyond 2^bits are not written.
uint8_t XLSetImageColorSpace(XLStream& s, bool colour, const XLRgb* palette, uint32_t entries,
                             uint32_t bitsPerPixel, XLGrayConverter toGray);

// A solid pen or brush: SetColorSpace, then SetPenSource or SetBrushSource with
// RGBColor in colour, or GrayLevel through `toGray` in gray.
void XLWritePenColor(XLStream& s, bool colour, XLRgb c, XLGrayConverter toGray);
void XLWriteBrushColor(XLStream& s, bool colour, XLRgb c, XLGrayConverter toGray);
