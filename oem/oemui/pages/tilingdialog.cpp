// The poster tiling dialog: the grid of page buttons over the template's
// placeholders, their drawing, and the tile flags of the device mode.
#include "oem/oemui/tilingdialog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "oem/oemui/oemmodule.h"
#include "platform/win32/gdi/printerdc.h"
#include "platform/win32/gdi/screenpaint.h"
#include "platform/win32/resource/nls.h"
#include "platform/win32/resource/resource.h"
#include "platform/win32/window/commctrl.h"

namespace {

// Lets the user pick which pages of a poster are printed, on a square grid of owner-drawn buttons.
// Open keeps the two device modes and runs a modal dialog, whose procedure finds the object again
// through the window's user data. Setup copies the tile flags into the object, clicks change that
// copy, and drawing reads it and refreshes the counter. OK compares the copy with the sheet's
// device mode and writes it to the working one, while Cancel drops it. The grid size must be known
// before tiles are created, drawn or counted.
constexpr WORD kArabic = 0x01, kHebrew = 0x0D;

// The window's rectangle in the dialog's client coordinates.
RECT InDialog(HWND dialog, HWND control) {
  RECT r{0, 0, 0, 0};
  GetWindowRect(control, &r);
  POINT a{r.left, r.top}, b{r.right, r.bottom};
  ScreenToClient(dialog, &a);
  ScreenToClient(dialog, &b);
  return RECT{a.x, a.y, b.x, b.y};
}

// A format with one %d, filled: the format's own text when it has none.
std::u16string Formatted(const WCHAR* format, int value) {
  std::u16string out;
  const std::string number = std::to_string(value);
  // Only the first %d is replaced, so "Page %d" with 3 gives "Page 3". Other percent signs are
  // copied as they stand, so a translated text can't ask for arguments that aren't there.
  bool done = false;
  for (const WCHAR* p = format; *p; ++p) {
    if (!done && p[0] == u'%' && p[1] == u'd') {
      out.append(number.begin(), number.end());
      ++p;
      done = true;
    } else {
      out += *p;
    }
  }
  return out;
}

// The buffer must hold kUiTextChars characters. Clearing it first and copying at most one fewer
// keeps the fallback terminated, however long it is.
void TextOrFallback(const CUiHelper& ui, UINT id, const char16_t* fallback, WCHAR* text) {
  if (!ui.LoadResString(id, text)) {
    std::memset(text, 0, kUiTextChars * sizeof(WCHAR));
    for (int i = 0; i < kUiTextChars - 1 && fallback[i]; ++i) text[i] = fallback[i];
  }
}

}  // namespace

bool IsRightToLeftUiLanguage() {
  const WORD primary = PRIMARYLANGID(GetUserDefaultUILanguage());
  return primary == kArabic || primary == kHebrew;
}

// Kind 2, for example, gives 4 a side and so 16 tiles. Zero and unknown kinds fall back to a grid
// of 2 by 2.
int CTilingDialog::TilesPerSide(DWORD posterKind) {
  switch (posterKind) {
    case 1:
      return 3;
    case 2:
      return 4;
    case 3:
      return 5;
    default:
      return 2;
  }
}

// Counts within the grid only, since Select All also sets flags beyond it: on a 2 by 2 grid the
// answer is then 4, whatever the array's length.
int CTilingDialog::CountSelected() const {
  int n = 0;
  for (int i = 0; i < fTilesPerSide * fTilesPerSide && i < static_cast<int>(kOemPosterTiles); ++i)
    n += fTiles[i] == 1;
  return n;
}

// Only ever raises the flag, so a difference found once isn't withdrawn here by a later match.
// Flags outside the grid are ignored.
void CTilingDialog::MarkChanged(const OemPrivateDevmode* sheet) {
  if (!sheet) return;
  for (int i = 0; i < fTilesPerSide * fTilesPerSide && i < static_cast<int>(kOemPosterTiles); ++i)
    if (fTiles[i] != sheet->posterTiles[i]) fTilesChanged = TRUE;
}

INT_PTR CTilingDialog::Open(HWND owner, OemPrivateDevmode* working, const OemPrivateDevmode* sheet,
                            DWORD posterKind) {
  fWorking = working;
  fSheet = sheet;
  fPosterKind = posterKind;
  const int id = IsRightToLeftUiLanguage() ? kTilingTemplateMirrored : kTilingTemplate;
  INT_PTR result;
  {
    OemActivation activation(OemSheet::kDocument);
    // The call is modal, so the borrowed device modes need to live only until it returns; the
    // pointers are cleared afterwards so that none outlives its block.
    result = DialogBoxParamW(OemModuleInstance(), MAKEINTRESOURCEW(static_cast<WORD>(id)), owner,
                             &TilingDialogProc, reinterpret_cast<LPARAM>(this));
  }
  fDialog = nullptr;
  fWorking = nullptr;
  fSheet = nullptr;
  return result;
}

BOOL CTilingDialog::OnInitDialog(HWND dialog) {
  fDialog = dialog;
  const int n = fTilesPerSide = TilesPerSide(fPosterKind);
  fSelectAll = GetDlgItem(dialog, kTilingSelectAll);
  fRemoveAll = GetDlgItem(dialog, kTilingRemoveAll);
  fLabel = GetDlgItem(dialog, kTilingLabel);
  fCounter = GetDlgItem(dialog, kTilingCounter);
  fOk = GetDlgItem(dialog, IDOK);
  fCancel = GetDlgItem(dialog, IDCANCEL);
  SetControlResText(3325, dialog, u"Tiling Selection");
  SetControlResText(3326, fLabel, u"Click to select or remove tiles:");
  SetControlResText(3327, fSelectAll, u"&Select All");
  SetControlResText(3328, fRemoveAll, u"&Remove All");
  SetControlResText(849, fOk, u"OK");
  SetControlResText(850, fCancel, u"Cancel");
  // The grid over the placeholders' area.
  const RECT topLeft = InDialog(dialog, GetDlgItem(dialog, kTilingTopLeft));
  const RECT topRight = InDialog(dialog, GetDlgItem(dialog, kTilingTopRight));
  const RECT bottomRight = InDialog(dialog, GetDlgItem(dialog, kTilingBottomRight));
  // Whole-pixel division may leave a strip at the right or bottom: 203 pixels over 4 columns gives
  // tiles of 50 and 3 pixels unused.
  const int width = (topRight.right - topLeft.left) / n;
  const int height = (bottomRight.bottom - topRight.top) / n;
  {
    OemActivation activation(OemSheet::kDocument);
    for (int row = 0; row < n; ++row)
      for (int column = 0; column < n; ++column) {
        const int x = topLeft.left + column * width, y = topLeft.top + row * height;
        // Ids run row by row, and drawing and clicks turn them back into flag indexes. On a 3 by 3
        // grid, row 1 and column 2 give index 5, captioned as page 6.
        HWND tile =
            CreateWindowExW(0, u"BUTTON", u"Page", WS_CHILD | BS_OWNERDRAW, x, y, width, height,
                            dialog, static_cast<uintptr_t>(kTilingFirstTile + row * n + column),
                            OemModuleInstance(), nullptr);
        SetWindowPos(tile, nullptr, x, y, width, height, SWP_NOZORDER);
        ShowWindow(tile, SW_SHOW);
        EnableWindow(tile, TRUE);
      }
  }
  // Editing a copy is what lets Cancel leave the device mode as it was.
  for (int i = 0; i < n * n; ++i) fTiles[i] = fWorking->posterTiles[i];
  return TRUE;
}

BOOL CTilingDialog::OnDrawItem(const DRAWITEMSTRUCT& item) {
  const int i = static_cast<int>(item.CtlID) - kTilingFirstTile;
  const int n = fTilesPerSide;
  if (i < 0 || i >= n * n || !item.hDC) return FALSE;
  HDC dc = item.hDC;
  WCHAR format[kUiTextChars];
  TextOrFallback(*this, 3981, u"Page %d", format);
  // A negative height asks for character height, so 3 a side gives 14 pixels. A format of ten or
  // more characters on a dense grid shrinks further: 4 a side goes from 13 to 9.
  LONG fontHeight = -(17 - n);
  if (std::char_traits<char16_t>::length(format) >= 10 && n >= 4) fontHeight += 4;
  HFONT font = CreateMenuFaceFont(fontHeight);
  const bool selected = fTiles[i] == 1;
  HPEN grey = CreatePen(PS_SOLID, 1, RGB(150, 150, 150));
  const RECT& r = item.rcItem;
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
  HGDIOBJ oldPen = SelectObject(dc, selected ? GetStockObject(BLACK_PEN) : grey);
  Rectangle(dc, r.left, r.top, r.right, r.bottom);
  if (selected) {
    // The margin shrinks with the tiles: 5 pixels for 2 a side, 2 pixels for 4 or 5.
    const int inset = 10 / n;
    SelectObject(dc, GetStockObject(LTGRAY_BRUSH));
    SelectObject(dc, GetStockObject(WHITE_PEN));
    Rectangle(dc, r.left + inset, r.top + inset, r.right - inset, r.bottom - inset);
  }
  const int width = r.right - r.left, height = r.bottom - r.top;
  HPEN dotted = nullptr;
  if (item.itemState & ODS_FOCUS) {
    dotted = CreatePen(PS_DOT, 1, 0);
    SelectObject(dc, dotted);
    // The hollow brush keeps the focus frame from painting over the face already drawn.
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, r.left + width / 25, r.top + height / 25, r.right - width / 25,
              r.bottom - height / 25);
  }
  // The pens must be out of the device context before they are deleted, as GDI doesn't delete a
  // selected pen.
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  if (dotted) DeleteObject(dotted);
  DeleteObject(grey);
  const std::u16string caption = Formatted(format, i + 1);
  HGDIOBJ oldFont = SelectObject(dc, font);
  const int mode = SetBkMode(dc, TRANSPARENT);
  // Vertically, half the font height is taken from the middle: a tile 100 high with a 14 pixel
  // font starts its text at 43.
  ExtTextOutW(dc, width / 2 - 23, height / 2 - (-fontHeight) / 2, ETO_CLIPPED, &r, caption.c_str(),
              static_cast<UINT>(caption.size()), nullptr);
  SetBkMode(dc, mode);
  SelectObject(dc, oldFont);
  DeleteObject(font);
  WCHAR counter[kUiTextChars];
  TextOrFallback(*this, 3980, u"Number of tiles selected: %d", counter);
  // The counter is refreshed here because a toggled tile is repainted, so OnCommand needs no
  // update of its own.
  SetWindowTextW(fCounter, Formatted(counter, CountSelected()).c_str());
  return TRUE;
}

BOOL CTilingDialog::OnCommand(int id, HWND from) {
  const int n = fTilesPerSide;
  if (id >= kTilingFirstTile && id < kTilingFirstTile + n * n && from) {
    DWORD& flag = fTiles[id - kTilingFirstTile];
    // Whatever isn't zero counts as set when toggling, although only an exact 1 is drawn and
    // counted as selected.
    flag = flag == 0 ? 1 : 0;
    InvalidateRect(from, nullptr, FALSE);
    return TRUE;
  }
  switch (id) {
    case kTilingSelectAll:
    case kTilingRemoveAll:
      std::fill(std::begin(fTiles), std::end(fTiles), id == kTilingSelectAll ? 1u : 0u);
      InvalidateRect(fDialog, nullptr, FALSE);
      return TRUE;
    case IDOK:
      // The comparison comes before the copy: were both pointers to name the same block, copying
      // first would hide every change.
      MarkChanged(fSheet);
      std::copy(std::begin(fTiles), std::end(fTiles), fWorking->posterTiles);
      EndDialog(fDialog, IDOK);
      return TRUE;
    case IDCANCEL:
      EndDialog(fDialog, IDCANCEL);
      return TRUE;
    default:
      SetLastError(ERROR_INVALID_DATA);
      return FALSE;
  }
}

INT_PTR TilingDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* self = reinterpret_cast<CTilingDialog*>(lParam);
    if (!self || !self->fWorking) return FALSE;
    SetWindowLongPtrW(dialog, DWLP_USER, lParam);
    return self->OnInitDialog(dialog);
  }
  // Messages that arrive before WM_INITDIALOG find no pointer here and are turned away below.
  auto* self = reinterpret_cast<CTilingDialog*>(GetWindowLongPtrW(dialog, DWLP_USER));
  // Close is handled ahead of the pointer checks, so the dialog can be dismissed even without a
  // sheet device mode.
  if (message == WM_CLOSE && self) {
    EndDialog(dialog, IDCANCEL);
    return TRUE;
  }
  if (!self || !self->fWorking || !self->fSheet) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  switch (message) {
    case WM_DRAWITEM:
      return lParam ? self->OnDrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)) : FALSE;
    case WM_COMMAND:
      return self->OnCommand(LOWORD(wParam), reinterpret_cast<HWND>(lParam));
    default:
      SetLastError(ERROR_INVALID_DATA);
      return FALSE;
  }
}
