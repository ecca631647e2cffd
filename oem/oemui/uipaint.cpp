// The UI helper's drawing for the pages: the maker's logo through its mask
// and the watermark the preview shows.
#include <algorithm>
#include <string>

#include "oem/oemui/preview.h"
#include "oem/oemui/uihelper.h"
#include "platform/win32/gdi/gdi.h"
#include "platform/win32/gdi/screen.h"
#include "platform/win32/gdi/screendraw.h"
#include "platform/win32/resource/resource.h"
#include "platform/win32/window/controls.h"
#include "platform/win32/window/winuser.h"

// Composes the logo in a memory bitmap and copies it to the dialog in one step, and turns the
// device mode's watermark fields into the descriptor that the preview draws from. The two methods
// share no state. The drawing finds its place through GetControlRect, and the descriptor takes a
// diagonal angle from GetDiagonalAngle.
void CUiHelper::DrawMaskedBitmap(HWND dialog, HDC dc, UINT image, UINT mask, int control,
                                 HINSTANCE module) {
  HWND place = GetDlgItem(dialog, control);
  RECT at{};
  int width = 0, height = 0;
  // Without the control the size stays 0, so no work bitmap is made, nothing is drawn and the
  // clean-up still runs.
  if (place) GetControlRect(dialog, place, &at, &width, &height);
  HBITMAP picture = LoadBitmapW(module, MAKEINTRESOURCEW(static_cast<WORD>(image)));
  HBITMAP stencil = LoadBitmapW(module, MAKEINTRESOURCEW(static_cast<WORD>(mask)));
  // Made from `dc` and not from a memory context, which starts with a monochrome bitmap and would
  // lose the colours.
  HBITMAP work =
      dc && width > 0 && height > 0 ? CreateCompatibleBitmap(dc, width, height) : nullptr;
  HDC workDc = dc ? CreateCompatibleDC(dc) : nullptr;
  HDC pictureDc = dc ? CreateCompatibleDC(dc) : nullptr;
  HDC stencilDc = dc ? CreateCompatibleDC(dc) : nullptr;
  if (picture && stencil && work && workDc && pictureDc && stencilDc) {
    HGDIOBJ oldWork = SelectObject(workDc, work);
    HGDIOBJ oldPicture = SelectObject(pictureDc, picture);
    HGDIOBJ oldStencil = SelectObject(stencilDc, stencil);
    // ((background ^ image) & mask) ^ image: the background where the mask
    // is white, the image where it is black.
    BitBlt(workDc, 0, 0, width, height, dc, at.left, at.top, SRCCOPY);
    // With background 0x12 and image 0x34 this gives 0x26. White in the mask keeps it, and the
    // last XOR returns 0x12; black clears it, and the XOR returns 0x34.
    BitBlt(workDc, 0, 0, width, height, pictureDc, 0, 0, SRCINVERT);
    BitBlt(workDc, 0, 0, width, height, stencilDc, 0, 0, SRCAND);
    BitBlt(workDc, 0, 0, width, height, pictureDc, 0, 0, SRCINVERT);
    BitBlt(dc, at.left, at.top, width, height, workDc, 0, 0, SRCCOPY);
    // The old objects go back first, because a bitmap still selected into a context cannot be
    // deleted.
    SelectObject(stencilDc, oldStencil);
    SelectObject(pictureDc, oldPicture);
    SelectObject(workDc, oldWork);
  }
  for (HDC memory : {workDc, pictureDc, stencilDc})
    if (memory) DeleteDC(memory);
  for (HBITMAP bitmap : {work, picture, stencil})
    if (bitmap) DeleteObject(bitmap);
}

void CUiHelper::FillPreviewWatermark(WatermarkDescriptor* watermark, const PrinterContext* printer,
                                     const OemPrivateDevmode& devmode) const {
  // The preview shows the watermark by its name, which the list shows too.
  const std::u16string name = OemFieldText(devmode.wmName), face = OemFieldText(devmode.wmFont);
  // One place stays free, so the zeros filled in below always terminate a cut name.
  const size_t room = std::size(watermark->text) - 1;
  std::fill(std::begin(watermark->text), std::end(watermark->text), 0);
  std::fill(std::begin(watermark->fontFace), std::end(watermark->fontFace), 0);
  std::copy_n(name.begin(), std::min(name.size(), room), watermark->text);
  std::copy_n(face.begin(), std::min(face.size(), room), watermark->fontFace);
  // The length after cutting, so it matches what `text` really holds.
  watermark->textLength = static_cast<int32_t>(std::min(name.size(), room));
  watermark->shadeIndex = static_cast<int32_t>(devmode.wmShadeLevel);
  watermark->colourCode = static_cast<int32_t>(devmode.wmColor);
  watermark->style = static_cast<int32_t>(devmode.wmFontStyle);
  watermark->size = static_cast<int32_t>(devmode.wmFontSize);
  watermark->direction = static_cast<int32_t>(devmode.wmDirection);
  watermark->angle =
      devmode.wmDirection == 0 ? GetDiagonalAngle(printer) : static_cast<int32_t>(devmode.wmAngle);
}
