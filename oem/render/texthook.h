// The text hook: in colour vector mode the plug-in draws a run's opaque
// background and its underline and strike-out bars in KV-GL/2, sets the
// text colour, and prints two families of faces as glyph bitmaps; the
// universal driver prints the characters otherwise.
#pragma once

#include "platform/ddi/gdi/engobj.h"
#include "platform/ddi/winddi.h"
#include "platform/unidrv/renderoem.h"

BOOL OemTextOut(SURFOBJ* surface, STROBJ* text, FONTOBJ* font, CLIPOBJ* clip, RECTL* extra,
                RECTL* opaque, BRUSHOBJ* foreground, BRUSHOBJ* opaqueBrush, POINTL* brushOrigin,
                MIX mix);
// 1 drawn, 0 failed, -1 for the universal driver to draw.
int DrawVectorText(SURFOBJ* surface, STROBJ* text, FONTOBJ* font, CLIPOBJ* clip, RECTL* extra,
                   RECTL* opaque, BRUSHOBJ* foreground, BRUSHOBJ* opaqueBrush, POINTL* brushOrigin,
                   MIX mix);
// The run's glyphs as bitmaps through the BitBlt hook: 1 done, 0 failed.
int DrawGlyphBitmaps(SURFOBJ* surface, STROBJ* text, FONTOBJ* font, CLIPOBJ* clip, RECTL* extra,
                     RECTL* opaque, BRUSHOBJ* foreground, BRUSHOBJ* opaqueBrush,
                     POINTL* brushOrigin, MIX mix);
// Whether the font's face (its first 15 characters, without case) holds
// "avant" or "eurostile".
bool IsBitmapTextFace(FONTOBJ* font);
// Fills each rectangle of a list ended by an all-zero one.
bool FillTextRectangles(PDEVOBJ device, const RECTL* rectangles, BRUSHOBJ* brush,
                        POINTL* brushOrigin, CLIPOBJ* clip, MIX mix);
// The PCL text colour for the characters the universal driver prints.
bool SelectTextColor(PDEVOBJ device, BRUSHOBJ* brush, POINTL* brushOrigin);
