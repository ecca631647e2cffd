// The manual two-sided pictures: which bitmap each control shows.
#include "driverui/pages/manualduplex.h"

#include <gtest/gtest.h>

#include "driverui/pages/testdata/testsheet.h"

using namespace pagestest;

namespace {

// Sends WM_DRAWITEM messages through the manual two-sided picture wrapper to three owner-drawn
// buttons and reads back what was painted. The system's button face colour is set to a distinctive
// value, so a pixel of that colour means that no bitmap colour landed there. Each case checks one
// pixel that identifies the bitmap and one that must keep the background. The cases share one
// settings tree, so their order matters.
TEST(ManualDuplexPictures, EachControlDrawsItsBitmapTransparentlyOnAWholeDraw) {
  kvwin::ResetWindows();
  kvwin::ResetWindowSurfaces();
  TestResourceModule module;
  LoadResourceModule(u"kvpagetest.dll");
  Sheet sheet;
  kvwin::SetSysColor(COLOR_BTNFACE, RGB(10, 20, 30));
  HWND dialog =
      CreateWindowExW(0, u"#32770", u"", WS_POPUP, 0, 0, 0, 0, nullptr, 0, nullptr, nullptr);
  for (int id : {2070, 2071, 2072}) {
    HWND picture = CreateWindowExW(0, u"Button", u"", WS_CHILD | BS_OWNERDRAW, 0, 0, 0, 0, dialog,
                                   static_cast<uintptr_t>(id), nullptr, nullptr);
    SetWindowPos(picture, nullptr, 0, 0, 9, 6, SWP_NOZORDER);
  }
  GManualDuplexPictureWrapper pictures(new GManualDuplexFeature(sheet.fContext.get()));
  pictures.Attach(dialog);
  const struct {
    int id;
    int16_t setting;  // -1: absent
    UINT action;
    COLORREF centre;
  } cases[] = {
      {2070, -1, ODA_DRAWENTIRE, RGB(128, 0, 0)},   {2070, 1, ODA_DRAWENTIRE, RGB(0, 128, 0)},
      {2070, 0, ODA_DRAWENTIRE, RGB(128, 0, 0)},    {2071, 0, ODA_DRAWENTIRE, RGB(0, 0, 128)},
      {2072, 0, ODA_DRAWENTIRE, RGB(128, 128, 0)},  {2072, 0, 2 /* ODA_SELECT */, RGB(10, 20, 30)},
      {2070, 0, 4 /* ODA_FOCUS */, RGB(10, 20, 30)}};
  const uint32_t document = kvkeys::kDocumentSettings;
  for (const auto& c : cases) {
    // The attribute is added by the first case that has a setting and then stays, so the absent
    // case (-1) has to come first in the table.
    if (c.setting >= 0 && !sheet.fContext->Settings().Has(kvkeys::kManualDuplexPicture))
      sheet.fTree->FindByKey(&document)->AddChild(Value(kvkeys::kManualDuplexPicture, 0));
    if (c.setting >= 0) sheet.fContext->Settings().SetInt(kvkeys::kManualDuplexPicture, c.setting);
    // Surfaces are cleared for each case, so the select and focus cases cannot read pixels left by
    // an earlier whole draw.
    kvwin::ResetWindowSurfaces();
    HWND picture = GetDlgItem(dialog, c.id);
    DRAWITEMSTRUCT item = DrawItemOf(picture, 0);
    item.itemAction = c.action;
    EXPECT_EQ(0, pictures.OnCommand(WM_DRAWITEM, static_cast<WPARAM>(c.id),
                                    reinterpret_cast<LPARAM>(&item)));
    ReleaseDC(picture, item.hDC);
    // Centred: (9 - 3) / 2 = 3 across, (6 - 2) / 2 = 2 down; white is clear.
    EXPECT_EQ(c.centre, kvwin::WindowPixel(picture, 4, 3)) << c.id << " " << c.setting;
    // With the offset of 3 and 2 this is the bitmap's own top left pixel, while (4, 3) above is
    // its pixel (1, 1).
    EXPECT_EQ(RGB(10, 20, 30), kvwin::WindowPixel(picture, 3, 2)) << c.id;
  }
  kvwin::ResetWindows();
  kvwin::ResetWindowSurfaces();
}

}  // namespace
