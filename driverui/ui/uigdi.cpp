// The library's roads to an application's device context: escapes through
// ExtEscape, and the watermark through the context's own drawing calls.
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "driverui/ui/docevents.h"
#include "platform/win32/gdi/printerdc.h"
#include "platform/win32/gdi/screen.h"

namespace {

// What Prepare changed on a context, for Draw to give back.
struct Held {
  int outerLevel = 0;
  HFONT font = nullptr;
  HGDIOBJ previousFont = nullptr;
  COLORREF colour = 0;
  int mapMode = 0;
  int extra = 0;
  int bkMode = 0;
};

// Prepare and Draw work as a pair on one context: a successful Prepare leaves the font, colour and
// mapping mode selected, and Draw relies on them before giving all of it back. So each successful
// Prepare needs its Draw on the same context before the next Prepare there.
class GdiPainter : public UiWatermarkPainter {
 public:
  bool PageSize(HDC dc, int32_t* horzres, int32_t* vertres, int32_t* dpiY) override {
    *horzres = GetDeviceCaps(dc, HORZRES);
    *vertres = GetDeviceCaps(dc, VERTRES);
    *dpiY = GetDeviceCaps(dc, LOGPIXELSY);
    return *horzres > 0 && *vertres > 0 && *dpiY > 0;
  }

  bool Prepare(HDC dc, const WatermarkDraw& draw, int32_t height, int32_t tenths, int32_t* width,
               int32_t* textHeight) override {
    Held held;
    // The page's own drawing state is left as it was: compatible mode,
    // origins at the page's corner, left-aligned text.
    held.outerLevel = SaveDC(dc);
    // Nothing has been changed or recorded yet, so there is nothing to give back.
    if (held.outerLevel == 0) return false;
    SetGraphicsMode(dc, GM_COMPATIBLE);
    SetViewportOrgEx(dc, 0, 0, nullptr);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetTextAlign(dc, TA_LEFT);
    LOGFONTW font{};
    font.lfHeight = height;
    // Both angles are in tenths of a degree (450 is 45 degrees) and must be equal in compatible
    // mode.
    font.lfEscapement = tenths;
    font.lfOrientation = tenths;
    font.lfWeight = draw.weight;
    font.lfItalic = draw.italic;
    font.lfUnderline = draw.underline;
    font.lfStrikeOut = draw.strikeOut;
    font.lfCharSet = static_cast<BYTE>(draw.charSet);
    font.lfOutPrecision = 4;
    // LF_FACESIZE is 32, so a 40-character face is cut to 31; the zeroed structure supplies the
    // terminator.
    const size_t chars = std::min<size_t>(draw.face.size(), LF_FACESIZE - 1);
    std::memcpy(font.lfFaceName, draw.face.data(), chars * sizeof(char16_t));
    held.font = CreateFontIndirectW(&font);
    held.extra = GetTextCharacterExtra(dc);
    held.mapMode = GetMapMode(dc);
    held.colour = GetTextColor(dc);
    held.bkMode = GetBkMode(dc);
    SetMapMode(dc, MM_TEXT);
    if (held.font) held.previousFont = SelectObject(dc, held.font);
    SetTextColor(dc, draw.colour);
    SetBkMode(dc, TRANSPARENT);
    SetTextCharacterExtra(dc, 0);
    SIZE extent{0, 0};
    // GDI measures as if the text were horizontal, so the extent doesn't grow with the angle.
    const bool measured =
        held.font &&
        GetTextExtentPoint32W(dc, draw.text.c_str(), static_cast<int>(draw.text.size()), &extent);
    *width = extent.cx;
    *textHeight = extent.cy;
    std::lock_guard<std::mutex> lock(fMutex);
    // Recorded before the failure check, because GiveBack finds what to undo only through this
    // entry.
    fHeld[dc] = held;
    if (!measured) {
      GiveBack(dc);
      return false;
    }
    return true;
  }

  bool Draw(HDC dc, const WatermarkDraw& draw, int32_t x, int32_t y) override {
    const int level = SaveDC(dc);
    // With MM_TEXT and both origins at zero, logical units are device pixels, so the resolutions
    // serve directly as the clip bounds.
    IntersectClipRect(dc, 0, 0, GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, VERTRES));
    const BOOL drawn = ExtTextOutW(dc, x, y, 0, nullptr, draw.text.c_str(),
                                   static_cast<UINT>(draw.text.size()), nullptr);
    if (level) RestoreDC(dc, level);
    std::lock_guard<std::mutex> lock(fMutex);
    // Given back even when the text call failed.
    GiveBack(dc);
    return drawn != FALSE;
  }

 private:
  // Restores font, colour, mapping mode, extra and background mode, then
  // the page's state (fMutex held).
  void GiveBack(HDC dc) {
    auto found = fHeld.find(dc);
    if (found == fHeld.end()) return;
    const Held held = found->second;
    fHeld.erase(found);
    // The old font goes back first, since GDI can't delete a font that is still selected.
    if (held.previousFont) SelectObject(dc, held.previousFont);
    if (held.font) DeleteObject(held.font);
    SetTextColor(dc, held.colour);
    SetMapMode(dc, held.mapMode);
    SetTextCharacterExtra(dc, held.extra);
    SetBkMode(dc, held.bkMode);
    // Also brings back what Held has no field for: graphics mode, origins and text alignment.
    RestoreDC(dc, held.outerLevel);
  }

  std::mutex fMutex;
  std::map<HDC, Held> fHeld;
};

}  // namespace

int UiGdiSendEscape(HDC dc, uint32_t escape, const void* in, size_t inSize, void* out,
                    size_t outSize) {
  // ExtEscape takes int sizes; 0x80000000 would turn negative. Zero is also its answer for an
  // unsupported escape.
  if (inSize > 0x7FFFFFFF || outSize > 0x7FFFFFFF) return 0;
  return ExtEscape(dc, static_cast<int>(escape), static_cast<int>(inSize), static_cast<LPCSTR>(in),
                   static_cast<int>(outSize), static_cast<LPSTR>(out));
}

UiWatermarkPainter& UiGdiPainter() {
  // Never deleted, so the reference stays valid during static destruction at exit.
  static GdiPainter* painter = new GdiPainter();
  return *painter;
}
