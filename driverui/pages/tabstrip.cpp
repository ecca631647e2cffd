// The owner-drawn tab row of the Paper and Color tabs.
#include "driverui/pages/tabstrip.h"

#include <algorithm>

#include "platform/win32/gdi/printerdc.h"
#include "platform/win32/gdi/screendraw.h"
#include "platform/win32/window/commctrl.h"

namespace {

// A context on the control with the dialogs' stock font selected.
class MeasureDc {
 public:
  explicit MeasureDc(HWND control) : fControl(control), fDc(GetDC(control)) {
    // DrawItem selects the same stock font, so widths measured here match the text it draws.
    if (fDc) fOld = SelectObject(fDc, GetStockObject(DEFAULT_GUI_FONT));
  }
  ~MeasureDc() {
    if (!fDc) return;
    // The borrowed context gets its old font back before it is released.
    SelectObject(fDc, fOld);
    ReleaseDC(fControl, fDc);
  }
  MeasureDc(const MeasureDc&) = delete;
  MeasureDc& operator=(const MeasureDc&) = delete;
  HDC Get() const { return fDc; }
  SIZE Extent(const std::u16string& text) const {
    // Without a context the size stays 0 by 0, so Measure falls back to kMinTabWidth and TabHeight
    // returns 2.
    SIZE size{0, 0};
    if (fDc) GetTextExtentPoint32W(fDc, text.c_str(), static_cast<int>(text.size()), &size);
    return size;
  }

 private:
  HWND fControl;
  HDC fDc;
  HGDIOBJ fOld = nullptr;
};

void Line(HDC dc, LONG x0, LONG y0, LONG x1, LONG y1) {
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
}

}  // namespace

void GTabStrip::Attach(HWND dialog, int controlId) {
  fDialog = dialog;
  fControlId = controlId;
  // Resetting the count is enough to empty the row, since the drawing and hit-test loops stop at
  // fCount. Attach has to precede AddTab, which measures on this control.
  fCount = 0;
  fSelected = 0;
  fClient = {0, 0, 0, 0};
  GetClientRect(GetDlgItem(dialog, controlId), &fClient);
}

LONG GTabStrip::Measure(const std::u16string& text) const {
  MeasureDc dc(GetDlgItem(fDialog, fControlId));
  // The name with four blanks' room, at least the narrowest tab.
  return std::max(dc.Extent(text).cx + dc.Extent(u"    ").cx, kMinTabWidth);
}

LONG GTabStrip::TabHeight() const {
  MeasureDc dc(GetDlgItem(fDialog, fControlId));
  // One and a half text heights plus 2: a text 13 high gives 39 / 2 = 19, then 21.
  return dc.Extent(u"Ag").cy * 3 / 2 + 2;
}

int GTabStrip::AddTab(const std::u16string& name) {
  if (fCount >= kMaxTabs) return kMaxTabs - 1;
  fNames[static_cast<size_t>(fCount)] = name;
  fWidths[static_cast<size_t>(fCount)] = Measure(name);
  return fCount++;
}

void GTabStrip::RemoveTab(int index) {
  if (index < 0 || index >= fCount) return;
  // Closes the gap: removing tab 1 of A, B, C moves C to slot 1, and slot 2 is cleared below.
  for (int i = index; i + 1 < fCount; ++i) {
    fNames[static_cast<size_t>(i)] = fNames[static_cast<size_t>(i + 1)];
    fWidths[static_cast<size_t>(i)] = fWidths[static_cast<size_t>(i + 1)];
  }
  --fCount;
  fNames[static_cast<size_t>(fCount)].clear();
  fWidths[static_cast<size_t>(fCount)] = 0;
  if (fSelected == index) fSelected = 0;
}

void GTabStrip::RenameTab(int index, const std::u16string& name) {
  if (index < 0 || index >= fCount) return;
  fNames[static_cast<size_t>(index)] = name;
  fWidths[static_cast<size_t>(index)] = Measure(name);
}

void GTabStrip::Select(int index) {
  // The max lets index 0 through while the row is still empty; DrawItem checks the count before
  // drawing the selected tab.
  if (index >= 0 && index < std::max(fCount, 1)) fSelected = index;
}

void GTabStrip::Repaint() { InvalidateRect(GetDlgItem(fDialog, fControlId), nullptr, TRUE); }

void GTabStrip::Next() {
  // Stops at the last tab without wrapping, and repaints only when the selection moved.
  if (fSelected + 1 < fCount) {
    ++fSelected;
    Repaint();
  }
}

void GTabStrip::Previous() {
  if (fSelected > 0) {
    --fSelected;
    Repaint();
  }
}

RECT GTabStrip::TabRect(int index) const {
  LONG left = 0;
  for (int i = 0; i < index; ++i) left += fWidths[static_cast<size_t>(i)];
  const LONG height = TabHeight();
  // The selected tab reaches 2 pixels further left, right and up. With widths 42 and 60, tab 1
  // spans 42 to 106 from the top when selected, and 44 to 104 from 2 down otherwise.
  if (index == fSelected) return {left, 0, left + fWidths[static_cast<size_t>(index)] + 4, height};
  return {left + 2, 2, left + 2 + fWidths[static_cast<size_t>(index)], height};
}

void GTabStrip::HitTest() {
  POINT at{0, 0};
  GetCursorPos(&at);
  ScreenToClient(GetDlgItem(fDialog, fControlId), &at);
  // Where the selected tab overlaps a neighbour the lower index wins, as the first match ends the
  // search. A click outside the tabs keeps the selection, and repainting is left to the caller.
  for (int i = 0; i < fCount; ++i) {
    const RECT r = TabRect(i);
    if (PtInRect(&r, at)) {
      fSelected = i;
      return;
    }
  }
}

void GTabStrip::DrawItem(const DRAWITEMSTRUCT* item, int32_t tabs) {
  if (!item || !item->hDC) return;
  HDC dc = item->hDC;
  RECT frame = item->rcItem;
  if (!tabs) {
    DrawEdge(dc, &frame, EDGE_SUNKEN, BF_RECT);
    return;
  }
  FillRect(dc, &frame, GetSysColorBrush(COLOR_BTNFACE));
  HPEN shadow = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
  HPEN light = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
  HGDIOBJ black = GetStockObject(BLACK_PEN);
  HGDIOBJ oldPen = SelectObject(dc, black);
  HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  const LONG height = TabHeight();
  MeasureDc measure(item->hwndItem);
  auto drawTab = [&](int i) {
    const RECT r = TabRect(i);
    const bool selected = i == fSelected;
    // Saved for each tab so that RestoreDC drops its clip region; otherwise the selected tab,
    // drawn last, would be clipped too.
    const int level = SaveDC(dc);
    if (!selected) IntersectClipRect(dc, 0, 0, fClient.right - 2, fClient.bottom);
    // Highlight on the left and top with the corner's diagonal, shadow and
    // black on the right.
    SelectObject(dc, light);
    // LineTo leaves out its end point, so each edge starts on the pixel where the one before
    // stopped.
    Line(dc, r.left, r.bottom - 1, r.left, r.top + 2);
    Line(dc, r.left, r.top + 2, r.left + 2, r.top);
    Line(dc, r.left + 2, r.top, r.right - 2, r.top);
    SelectObject(dc, shadow);
    Line(dc, r.right - 2, r.top + 1, r.right - 2, r.bottom - 1);
    SelectObject(dc, black);
    Line(dc, r.right - 1, r.top + 2, r.right - 1, r.bottom - 1);
    // Only unselected tabs get a line along the bottom, which leaves the selected one open below.
    if (!selected) {
      SelectObject(dc, light);
      Line(dc, r.left, height - 1, r.right, height - 1);
    }
    // The name loses characters from its end until it fits.
    std::u16string name = fNames[static_cast<size_t>(i)];
    const LONG room = fWidths[static_cast<size_t>(i)] - 6;
    while (!name.empty() && measure.Extent(name).cx > room) name.pop_back();
    const LONG width = measure.Extent(name).cx;
    // Centring keeps the name at the same x in both states: for width 42 and text 20 it is 2 + 11
    // unselected and 0 + 13 selected.
    TextOutW(dc, r.left + (r.right - r.left - width) / 2, r.top + 3, name.c_str(),
             static_cast<int>(name.size()));
    if (selected && (item->itemState & ODS_FOCUS)) {
      const RECT focus{r.left + 3, r.top + 3, r.right - 3, r.bottom - 2};
      DrawFocusRect(dc, &focus);
    }
    RestoreDC(dc, level);
  };
  for (int i = 0; i < fCount; ++i)
    if (i != fSelected) drawTab(i);
  // Drawn last to cover the neighbours' edges it overlaps.
  if (fSelected < fCount) drawTab(fSelected);
  // The context belongs to the caller, so its state is put back; the pens must also be out of it
  // before they are deleted.
  SetBkMode(dc, oldMode);
  SelectObject(dc, oldFont);
  SelectObject(dc, oldPen);
  DeleteObject(shadow);
  DeleteObject(light);
}
