// Bitmaps stored compressed (a 32-bit expanded size, then an LZW stream):
// every device draws their expanded pixels, never the compressed bytes.
#pragma once

#include "framework/pipeline/raster/bitmap.h"

// The bitmap expanded into one of its own with the same bounds, depth and
// a copy of the palette; a null bitmap when the stream is broken or does not
// hold the rows the bounds need.
GBitmap ExpandCompressedBitmap(const GBitmap& compressed);
