// Colour space and palette writers of the PCL XL device.
#include "framework/pdl/pclxl/xlcolor.h"

#include <vector>

#include "framework/pdl/pclxl/xlencoders.h"
#include "framework/pdl/pclxl/xlenums.h"

// Turns colours and palettes into SetColorSpace, SetPenSource and SetBrushSource operators, as RGB
// bytes or as one gray byte from the caller's converter. The image writer returns the mapping that
// the caller needs for the image itself, so the two stay in step.
uint8_t XLColorDepthFor(uint32_t bitsPerPixel) {
  switch (bitsPerPixel) {
    case 1:
      return kXL1Bit;
    case 4:
      return kXL4Bit;
    case 8:
    case 24:
      return kXL8Bit;
    default:
      return static_cast<uint8_t>(bitsPerPixel);
  }
}

uint8_t XLSetImageColorSpace(XLStream& s, bool colour, const XLRgb* palette, uint32_t entries,
                             uint32_t bitsPerPixel, XLGrayConverter toGray) {
  uint8_t space = colour ? kXLRGB : kXLGray;
  // Colour rows of 24 bits hold their own RGB, so a palette is ignored there. In gray, a palette
  // always means indexed pixels.
  bool direct = palette == nullptr || (colour && bitsPerPixel == 24);
  if (direct) {
    XLSetColorSpace(s, space);
    return kXLDirectPixel;
  }
  uint32_t perEntry = colour ? 3 : 1;
  // 2^bits entries; deeper than 16 bits cannot be a palette the format takes.
  uint64_t slots = bitsPerPixel < 17 ? (uint64_t{1} << bitsPerPixel) : UINT64_MAX / 4;
  // The size is checked before the vector is allocated, so an impossible depth costs no memory.
  if (!XLCheckCount(s, slots * perEntry)) return kXLIndexedPixel;
  // At 4 bits in colour, 16 slots take 48 bytes; 10 entries fill 30 and the last 18 stay zero.
  std::vector<uint8_t> data(slots * perEntry, 0);
  uint32_t used = entries < slots ? entries : static_cast<uint32_t>(slots);
  for (uint32_t i = 0; i < used; ++i) {
    const XLRgb& e = palette[i];
    if (colour) {
      data[i * 3] = e.red;
      data[i * 3 + 1] = e.green;
      data[i * 3 + 2] = e.blue;
    } else {
      data[i] = toGray(e.red, e.green, e.blue);
    }
  }
  XLSetColorSpace(s, space, kXL8Bit, data.data(), static_cast<uint32_t>(data.size()));
  return kXLIndexedPixel;
}

void XLWritePenColor(XLStream& s, bool colour, XLRgb c, XLGrayConverter toGray) {
  if (colour) {
    const uint8_t rgb[3] = {c.red, c.green, c.blue};
    XLSetColorSpace(s, kXLRGB);
    XLSetPenSourceRGB(s, rgb, 3);
  } else {
    XLSetColorSpace(s, kXLGray);
    XLSetPenSourceGray(s, toGray(c.red, c.green, c.blue));
  }
}

void XLWriteBrushColor(XLStream& s, bool colour, XLRgb c, XLGrayConverter toGray) {
  if (colour) {
    const uint8_t rgb[3] = {c.red, c.green, c.blue};
    XLSetColorSpace(s, kXLRGB);
    XLSetBrushSourceRGB(s, rgb, 3);
  } else {
    XLSetColorSpace(s, kXLGray);
    XLSetBrushSourceGray(s, toGray(c.red, c.green, c.blue));
  }
}
