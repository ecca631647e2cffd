// The bitmap helpers the toolbox's pages and dialogs draw with.
#pragma once

#include <cstdint>

#include "platform/win32/base/windef.h"

struct HBITMAP__;
using HBITMAP = HBITMAP__*;
struct HDC__;
using HDC = HDC__*;
struct DRAWITEMSTRUCT;
using COLORREF = DWORD;

// Replaces, in the bitmap itself, every pixel of `colour` by the current
// button-face colour; nothing for a missing context or bitmap, or when the
// colour already is the button face.
void RecolourBitmap(HBITMAP bitmap, HDC dc, COLORREF colour);
// Copies the whole bitmap to the item's context at the item's top left.
void BlitBitmap(HBITMAP bitmap, const DRAWITEMSTRUCT* item);
// Draws the bitmap at (x, y) of the context, its pixels of `transparent`
// leaving the target as it was; on a right-to-left system the context's
// layout keeps the bitmap unmirrored.
void DrawTransparentBitmap(HBITMAP bitmap, HDC dc, COLORREF transparent, int16_t x, int16_t y);
