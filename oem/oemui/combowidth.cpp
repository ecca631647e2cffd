// What the pages draw with: the drop-down width of their combo boxes and
// the menu-face font of their owner-drawn controls.
#include <algorithm>
#include <string>

#include "oem/oemui/uihelper.h"
#include "platform/win32/gdi/gdi.h"
#include "platform/win32/gdi/screendraw.h"
#include "platform/win32/system/sysparams.h"
#include "platform/win32/window/controls.h"
#include "platform/win32/window/winuser.h"

// Measures every entry in the combo's own font and sizes the list to the widest, plus a scroll bar
// and both edges. A widest text of 120, a scroll bar of 17 and edges of 2 give 120 + 17 + 4 = 141.
void SetComboDroppedWidth(HWND combo) {
  HDC dc = GetDC(combo);
  if (!dc) return;
  const HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessageW(combo, WM_GETFONT, 0, 0));
  const HGDIOBJ previous = font ? SelectObject(dc, font) : nullptr;
  LONG widest = 0;
  const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
    // CB_ERR is negative and an empty entry has no width, so neither can affect the maximum.
    if (length <= 0) continue;
    // CB_GETLBTEXT also writes a terminator, which CB_GETLBTEXTLEN does not count.
    std::u16string text(static_cast<size_t>(length) + 1, u'\0');
    SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i),
                 reinterpret_cast<LPARAM>(text.data()));
    SIZE extent{};
    if (GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(length), &extent))
      widest = std::max(widest, extent.cx);
  }
  // The DC gets its earlier font back before it is released.
  if (previous) SelectObject(dc, previous);
  ReleaseDC(combo, dc);
  const int width = widest + GetSystemMetrics(SM_CXVSCROLL) + 2 * GetSystemMetrics(SM_CXEDGE);
  SendMessageW(combo, CB_SETDROPPEDWIDTH, static_cast<WPARAM>(width), 0);
}

// The caller owns the font and frees it with DeleteObject. If the metrics cannot be read, the face
// name stays empty and GDI picks a face from the other fields.
HFONT CreateMenuFaceFont(LONG height) {
  constexpr BYTE kTrueTypePrecision = 4;  // OUT_TT_PRECIS
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfOutPrecision = kTrueTypePrecision;
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
    std::copy(std::begin(metrics.lfMenuFont.lfFaceName), std::end(metrics.lfMenuFont.lfFaceName),
              lf.lfFaceName);
  return CreateFontIndirectW(&lf);
}
