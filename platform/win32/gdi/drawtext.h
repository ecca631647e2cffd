// DrawText of the stand-in layer: texts in lines at explicit line breaks
// and, with DT_WORDBREAK, between words where a line would pass the
// rectangle's width, measured in the context's font. A drawing call adds
//   DrawText <l> <t> <r> <b> <format> <colour> "<text>"
// to the window's record (the text colour as #RRGGBB), then a Text line
// for each line drawn.
#pragma once

#include "platform/win32/base/windef.h"
#include "platform/win32/gdi/gdi.h"
#include "platform/win32/window/controls.h"

inline constexpr UINT DT_LEFT = 0x0;
inline constexpr UINT DT_CENTER = 0x1;
inline constexpr UINT DT_RIGHT = 0x2;
inline constexpr UINT DT_WORDBREAK = 0x10;
inline constexpr UINT DT_RTLREADING = 0x20000;
inline constexpr UINT DT_SINGLELINE = 0x20;
inline constexpr UINT DT_CALCRECT = 0x400;

// With DT_CALCRECT the rectangle keeps its top-left corner and takes the
// text's width (its longest line) and height, and nothing is drawn. The
// answer is the text's height; 0 for a bad context or text. A count of -1
// reads the text to its NUL.
int DrawTextA(HDC dc, LPCSTR text, int count, RECT* rect, UINT format);
