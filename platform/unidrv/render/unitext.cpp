/*
 * Sends a string as character codes in a printer's device font. The em height is worked out first,
 * because the font object handed to the sendFont callback answers height queries from it. Only
 * after that callback succeeds do the cursor moves, then the text bytes, go out through the
 * device's procedures.
 */
#include "platform/unidrv/render/unitext.h"

#include <cmath>
#include <cstring>
#include <string>

#include "platform/ddi/font/engfont.h"

namespace {

// A device font as the plug-in sees it, with the one variable it asks.
struct DeviceFont {
  // Must stay the first member: FontInfo casts the UNIFONTOBJ pointer back to DeviceFont to reach
  // height.
  UNIFONTOBJ ufo{};
  LONG height = 0;  // 1/1200 inch
};

BOOL FontInfo(PUNIFONTOBJ font, DWORD kind, PVOID data, DWORD size, DWORD* needed) {
  // Set before the checks, so a refused caller still learns the size.
  if (needed) *needed = sizeof(GETINFO_STDVAR);
  if (!font || kind != UFO_GETINFO_STDVARIABLE || !data || size < sizeof(GETINFO_STDVAR))
    return FALSE;
  auto* query = static_cast<GETINFO_STDVAR*>(data);
  if (query->dwNumOfVariable != 1 || query->StdVar[0].dwStdVarID != FNT_INFO_FONTHEIGHT)
    return FALSE;
  query->StdVar[0].lStdVariable = reinterpret_cast<DeviceFont*>(font)->height;
  return TRUE;
}

LONG HeightIn1200ths(FONTOBJ* font, ULONG dpi) {
  IFIMETRICS* metrics = FONTOBJ_pifi(font);
  XFORML matrix{};
  // A failed XFORMOBJ_iGetXform returns DDI_ERROR, which is above GX_GENERAL; the resulting 0
  // makes UniTextOut fail.
  if (!metrics || dpi == 0 || XFORMOBJ_iGetXform(FONTOBJ_pxoGetXform(font), &matrix) > GX_GENERAL)
    return 0;
  // The sign of eM22 only tells the axis direction. 100 pixels per em at 600 dpi gives 200.
  const double pixels = std::fabs(double(matrix.eM22)) * metrics->fwdUnitsPerEm;
  return LONG(std::lround(pixels * 1200.0 / dpi));
}

}  // namespace

HRESULT UniTextOut(PDEVOBJ device, STROBJ* text, FONTOBJ* font, ULONG dpi,
                   const UniSendFont& sendFont) {
  if (!device || !device->pDrvProcs || !text || !font) return E_INVALIDARG;
  DeviceFont selected;
  selected.ufo.pfnGetInfo = &FontInfo;
  selected.height = HeightIn1200ths(font, dpi);
  if (selected.height <= 0) return E_FAIL;
  const FINVOCATION command{DWORD(std::strlen(kUniDeviceFontCommand)),
                            reinterpret_cast<const BYTE*>(kUniDeviceFontCommand)};
  if (!sendFont || FAILED(sendFont(&selected.ufo, &command))) return E_FAIL;
  // The printer advances by the font's own widths from the first glyph.
  POINTL at{text->rclBkGround.left, text->rclBkGround.bottom};
  GLYPHPOS* positions = nullptr;
  ULONG count = 0;
  STROBJ_vEnumStart(text);
  STROBJ_bEnum(text, &count, &positions);
  if (count > 0 && positions) at = positions[0].ptl;
  const DRVPROCS& procs = *device->pDrvProcs;
  if (procs.DrvXMoveTo) procs.DrvXMoveTo(device, at.x, MV_SENDXMOVECMD);
  if (procs.DrvYMoveTo) procs.DrvYMoveTo(device, at.y, MV_SENDYMOVECMD);
  std::string bytes;
  for (ULONG i = 0; text->pwszOrg && i < text->cGlyphs; ++i) {
    const char16_t c = text->pwszOrg[i];
    // One byte per UTF-16 unit: U+00E9 goes out as 0xE9, U+0100 and above as a question mark.
    bytes += c < 0x100 ? char(c) : '?';
  }
  if (!bytes.empty() && procs.DrvWriteSpoolBuf &&
      procs.DrvWriteSpoolBuf(device, bytes.data(), DWORD(bytes.size())) != bytes.size())
    return E_FAIL;
  return S_OK;
}
