// Regions, MulDiv, the display's depth and the live object count of the
// stand-in GDI.
#include "platform/win32/gdi/screenpaint.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "platform/win32/gdi/gdiobjects.h"
#include "platform/win32/gdi/printerdc.h"
#include "platform/win32/gdi/screendraw.h"
#include "platform/win32/window/commctrl.h"
#include "platform/win32/window/controls.h"
#include "platform/win32/window/winuser.h"

namespace {

// Keeps rectangular regions as handles, hands their boxes to contexts as clips, and sends the draw
// messages that owner-drawn controls expect. Two process-wide atomics hold the live object count
// and the reported colour depth. The count moves only through the constructors and destructor of
// LiveGdiCount, so an object is counted exactly as long as such a member lives in it.
std::atomic<long> gLive{0};
std::atomic<int> gBitsPerPixel{24};

}  // namespace

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  auto region = std::make_shared<kvwin::RegionObject>();
  // The system orders the corners.
  region->fRect = RECT{std::min(left, right), std::min(top, bottom), std::max(left, right),
                       std::max(top, bottom)};
  return static_cast<HRGN>(KvAddHandle(std::move(region)));
}

HRGN CreateRectRgnIndirect(const RECT* rect) {
  return rect ? CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom) : nullptr;
}

int GetRgnBox(HRGN region, RECT* box) {
  auto r = KvFindHandleOf<kvwin::RegionObject>(region);
  if (!r || !box) return RGN_ERROR;
  *box = r->fRect;
  // A region without width or height is NULLREGION, though its box has still been written.
  return r->fRect.right > r->fRect.left && r->fRect.bottom > r->fRect.top ? SIMPLEREGION
                                                                          : NULLREGION;
}

int SelectClipRgn(HDC dc, HRGN region) {
  if (!kvwin::FindDc(dc)) return RGN_ERROR;
  if (!region) {
    kvwin::SetContextClip(dc, nullptr);
    return SIMPLEREGION;
  }
  RECT box;
  const int kind = GetRgnBox(region, &box);
  if (kind == RGN_ERROR) return RGN_ERROR;
  // An empty region is set as the clip as well, and the answer is then NULLREGION.
  kvwin::SetContextClip(dc, &box);
  return kind;
}

int MulDiv(int number, int numerator, int denominator) {
  if (denominator == 0) return -1;
  // Two 32-bit factors always fit a 64-bit product, so only the quotient needs a range test.
  const int64_t product = int64_t(number) * numerator;
  int64_t q = product / denominator;
  const int64_t r = product % denominator;
  // Division truncates towards zero, so a remainder of at least half the divisor moves the
  // quotient one further out: 7 * 1 / 2 gives 3 remainder 1, hence 4. The sign is taken from the
  // operands because the quotient may be 0, as in -1 * 1 / 2, which gives -1.
  if (std::llabs(r) * 2 >= std::llabs(int64_t(denominator)))
    q += (product < 0) != (denominator < 0) ? -1 : 1;
  // A result of -1 can therefore also be a true quotient.
  if (q > INT32_MAX || q < INT32_MIN) return -1;
  return static_cast<int>(q);
}

namespace kvwin {

void SetScreenBitsPerPixel(int bits) { gBitsPerPixel = bits; }
int ScreenBitsPerPixel() { return gBitsPerPixel; }

long LiveGdiObjects() { return gLive; }

LRESULT DrawOwnerDrawnButton(HWND button, UINT state) {
  HWND parent = GetParent(button);
  if (!parent) return 0;
  DRAWITEMSTRUCT item{};
  item.CtlType = ODT_BUTTON;
  item.CtlID = static_cast<UINT>(GetDlgCtrlID(button));
  item.itemAction = ODA_DRAWENTIRE;
  item.itemState = state;
  item.hwndItem = button;
  // The context is valid only while the parent handles the message; it is released straight
  // afterwards.
  item.hDC = GetDC(button);
  GetClientRect(button, &item.rcItem);
  const LRESULT answer = SendMessageW(parent, WM_DRAWITEM, static_cast<WPARAM>(item.CtlID),
                                      reinterpret_cast<LPARAM>(&item));
  ReleaseDC(button, item.hDC);
  return answer;
}

int DrawOwnerDrawnComboEntries(HWND combo) {
  HWND parent = GetParent(combo);
  if (!parent) return 0;
  constexpr LONG kEntryHeight = 16;
  const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  const LRESULT selected = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  RECT box{};
  GetClientRect(combo, &box);
  int drawn = 0;
  for (LRESULT entry = 0; entry < count; ++entry) {
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_COMBOBOX;
    item.CtlID = static_cast<UINT>(GetDlgCtrlID(combo));
    item.itemID = static_cast<UINT>(entry);
    item.itemAction = ODA_DRAWENTIRE;
    item.itemState = entry == selected ? ODS_SELECTED | ODS_FOCUS : 0;
    item.hwndItem = combo;
    item.hDC = GetDC(combo);
    // Entries are stacked from the top without scrolling: entry 2 covers 32 to 48, even if that
    // lies below the client area.
    const LONG top = static_cast<LONG>(entry) * kEntryHeight;
    item.rcItem = {box.left, top, box.right, top + kEntryHeight};
    SendMessageW(parent, WM_DRAWITEM, static_cast<WPARAM>(item.CtlID),
                 reinterpret_cast<LPARAM>(&item));
    ++drawn;
    ReleaseDC(combo, item.hDC);
  }
  return drawn;
}

LiveGdiCount::LiveGdiCount() { ++gLive; }
// A copy counts too, since its own destructor will count down again.
LiveGdiCount::LiveGdiCount(const LiveGdiCount&) { ++gLive; }
LiveGdiCount::~LiveGdiCount() { --gLive; }

}  // namespace kvwin
