// The dialogs' look: pictures fitted and made transparent, separators,
// static colours, centring, and objects kept between showings.
#include "toolbox/services/dialogs.h"

#include "toolbox/services/services.h"
#include "toolbox/services/servicestest.h"

namespace {

using kvservicestest::kPrinter;
using kvservicestest::ServicesTest;

// Drives the service dialogs and their picture helpers against a simulated screen and reads
// results back as pixels, window frames and handles. The helper here hands out a memory context
// with the new bitmap still selected, so a test must select something else before it passes that
// bitmap on. Dialog tests install an idle hook first and then call the service entry; the hook
// inspects the open dialog and presses a button to end it. What the hook finds goes into captured
// locals, which are checked after the entry returns.
class DialogsTest : public ServicesTest {
 protected:
  // A memory context over a fresh bitmap filled with one colour.
  HDC Surface(int width, int height, COLORREF fill, HBITMAP* bitmap) {
    HDC dc = CreateCompatibleDC(nullptr);
    *bitmap = CreateCompatibleBitmap(dc, width, height);
    SelectObject(dc, *bitmap);
    HBRUSH brush = CreateSolidBrush(fill);
    const RECT all{0, 0, width, height};
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    return dc;
  }
};

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlue = RGB(0, 0, 200);

TEST_F(DialogsTest, PicturesAreCentredAndScaledByAWholePercentage) {
  struct Case {
    int itemWidth, itemHeight, pictureWidth, pictureHeight;
    RECT drawn;  // where the picture lands
  };
  // The expected edges follow from whole-number division. For 38 x 28 the width allows (4000 -
  // 400) / 38 = 94 and the height (3000 - 400) / 28 = 92; 92 % gives 34 x 25, and the margins (40
  // - 34) / 2 = 3 and (30 - 25) / 2 = 2 place it at 3, 2.
  const Case cases[] = {
      {40, 30, 10, 10, {15, 10, 25, 20}},  // small enough: as it is, centred
      {40, 30, 37, 27, {1, 1, 38, 28}},    // exactly 3 smaller: not scaled
      {40, 30, 48, 32, {2, 3, 38, 27}},    // 75 %: (4000 - 400) / 48 = 75
      {40, 30, 38, 28, {3, 2, 37, 27}},    // 92 % (the smaller of 94 and 92): 34 x 25
  };
  for (const Case& c : cases) {
    HBITMAP target = nullptr, picture = nullptr;
    HDC dc = Surface(c.itemWidth, c.itemHeight, kWhite, &target);
    HDC source = Surface(c.pictureWidth, c.pictureHeight, kBlue, &picture);
    SelectObject(source, CreateCompatibleBitmap(source, 1, 1));  // frees the picture
    DrawDialogPicture(dc, RECT{0, 0, c.itemWidth, c.itemHeight}, picture);
    // The box starts inside out, so the first blue pixel sets all four edges. If nothing was drawn
    // it stays that way and the comparisons fail.
    int left = c.itemWidth, top = c.itemHeight, right = 0, bottom = 0;
    for (int y = 0; y < c.itemHeight; ++y)
      for (int x = 0; x < c.itemWidth; ++x)
        if (GetPixel(dc, x, y) == kBlue) {
          left = std::min(left, x), top = std::min(top, y);
          // One past the last blue pixel, because a RECT's right and bottom edges are exclusive.
          right = std::max(right, x + 1), bottom = std::max(bottom, y + 1);
        }
    EXPECT_EQ(left, c.drawn.left) << c.pictureWidth;
    EXPECT_EQ(top, c.drawn.top) << c.pictureWidth;
    EXPECT_EQ(right, c.drawn.right) << c.pictureWidth;
    EXPECT_EQ(bottom, c.drawn.bottom) << c.pictureWidth;
    DeleteDC(dc);
    DeleteDC(source);
  }
}

TEST_F(DialogsTest, TheKeyColourBecomesTheButtonFace) {
  HBITMAP bitmap = nullptr;
  HDC dc = Surface(4, 4, kPictureKey, &bitmap);
  SetPixel(dc, 1, 1, kBlue);
  // A bitmap can be selected into one context at a time, so a 1 x 1 bitmap takes its place while
  // the function under test works on it.
  SelectObject(dc, CreateCompatibleBitmap(dc, 1, 1));
  MakeColorTransparent(bitmap, kPictureKey, GetSysColor(COLOR_BTNFACE));
  SelectObject(dc, bitmap);
  EXPECT_EQ(GetPixel(dc, 0, 0), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(GetPixel(dc, 1, 1), kBlue);
  DeleteDC(dc);

  // When the button face is the key colour itself nothing changes.
  dc = Surface(2, 2, kPictureKey, &bitmap);
  SelectObject(dc, CreateCompatibleBitmap(dc, 1, 1));
  MakeColorTransparent(bitmap, kPictureKey, kPictureKey);
  SelectObject(dc, bitmap);
  EXPECT_EQ(GetPixel(dc, 0, 0), kPictureKey);
  DeleteDC(dc);
}

TEST_F(DialogsTest, OwnerDrawnItemsStaticColoursAndCentring) {
  // A colour unlike the white target, so the check at 30, 30 can tell a painted frame from an
  // untouched surface.
  kvwin::SetSysColor(COLOR_BTNFACE, RGB(10, 20, 30));
  HBITMAP first = nullptr;
  bool checked = false;
  // The first call makes the checks and leaves the dialog open; a later call presses button 2 and
  // closes it. The flag is set before the checks, so a call arriving during them would not repeat
  // them.
  kvwin::SetDialogIdleHook([&](HWND d) {
    if (checked) return kvwin::ClickButton(d, 2);
    checked = true;
    // The picture of cleaning level 1 (bitmap 69, framed in the key colour).
    HBITMAP target = nullptr;
    HDC dc = Surface(100, 100, kWhite, &target);
    DRAWITEMSTRUCT item{
        ODT_STATIC, kPictureItem,         0, ODA_DRAWENTIRE, 0, GetDlgItem(d, kPictureItem),
        dc,         RECT{0, 0, 100, 100}, 0};
    EXPECT_EQ(SendMessageW(d, WM_DRAWITEM, kPictureItem, reinterpret_cast<LPARAM>(&item)), 0);
    // A 40 x 40 picture centred in 100 x 100 covers 30 to 69, so this is its top left corner
    // pixel.
    EXPECT_EQ(GetPixel(dc, 30, 30), RGB(10, 20, 30)) << "the key-coloured frame";
    EXPECT_EQ(GetPixel(dc, 10, 10), kWhite) << "outside the 40 x 40 picture";
    // The etched separator: shadow, then highlight one pixel lower.
    DRAWITEMSTRUCT line{ODT_STATIC, kSeparatorItem,       0, ODA_DRAWENTIRE, 0, nullptr,
                        dc,         RECT{0, 50, 100, 54}, 0};
    SendMessageW(d, WM_DRAWITEM, kSeparatorItem, reinterpret_cast<LPARAM>(&line));
    // The item spans rows 50 to 53, and the shadow is expected on its middle row, (50 + 54) / 2 =
    // 52.
    EXPECT_EQ(GetPixel(dc, 5, 52), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(GetPixel(dc, 5, 53), GetSysColor(COLOR_BTNHIGHLIGHT));
    DeleteDC(dc);
    // Statics are transparent on the shared brush; edits keep their own.
    HDC any = CreateCompatibleDC(nullptr);
    EXPECT_EQ(SendMessageW(d, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(any), 0),
              reinterpret_cast<LRESULT>(ServiceDialogCache::Get().Brush()));
    EXPECT_EQ(GetBkMode(any), TRANSPARENT);
    EXPECT_EQ(SendMessageW(d, WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(any), 0), 0);
    DeleteDC(any);
    // Centred on the screen (no owner), in the foreground, normal font.
    RECT frame{};
    GetWindowRect(d, &frame);
    EXPECT_EQ(frame.left, (1024 - (frame.right - frame.left)) / 2);
    EXPECT_EQ(frame.top, (768 - (frame.bottom - frame.top)) / 2);
    EXPECT_EQ(kvwin::ForegroundWindow(), d);
    const auto font = reinterpret_cast<HGDIOBJ>(SendMessageW(GetDlgItem(d, 860), WM_GETFONT, 0, 0));
    LOGFONTA lf{};
    ASSERT_TRUE(GetObjectA(font, sizeof lf, &lf));
    EXPECT_EQ(lf.lfWeight, FW_NORMAL);
    first = ServiceDialogCache::Get().At(DialogSlot::kClean1)->Picture();
  });
  CleanPenService(kPrinter, "USB001", 0, nullptr);
  // Also proves that the hook ran; without it every check inside the hook could be skipped
  // unnoticed.
  ASSERT_NE(first, nullptr);
  checked = true;  // the second showing only cancels
  CleanPenService(kPrinter, "USB001", 0, nullptr);
  EXPECT_EQ(ServiceDialogCache::Get().At(DialogSlot::kClean1)->Picture(), first)
      << "the picture loaded at the first showing stays";
}

TEST_F(DialogsTest, CentringNeverLeavesTheScreensTopLeftCorner) {
  // Smaller than the dialog, so plain centring would go negative: a frame 300 wide would start at
  // (200 - 300) / 2 = -50.
  kvwin::SetScreenSize(200, 100);
  RECT frame{};
  kvwin::SetDialogIdleHook([&](HWND d) {
    GetWindowRect(d, &frame);
    kvwin::ClickButton(d, 1);
  });
  PrinterService(nullptr, nullptr, kPrinter, 1);
  EXPECT_EQ(frame.left, 0);
  EXPECT_EQ(frame.top, 0);
  // Confirms that the dialog really is wider than the screen, so the zero on the left did not come
  // from ordinary centring.
  EXPECT_GT(frame.right, 200);
}

// The status gauges' pictures: each family fills more of its picture the
// higher its step.
TEST_F(DialogsTest, TheGaugePicturesFillByStep) {
  Load();
  auto filled = [&](WORD id) {
    auto* bitmap = static_cast<HBITMAP>(LoadImageA(
        fModule, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(id)), IMAGE_BITMAP, 0, 0, 0));
    // Below any real count, so a missing picture fails both the strict and the non-strict
    // comparisons.
    if (!bitmap) return -1;
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, bitmap);
    BITMAP info{};
    GetObjectA(bitmap, sizeof info, &info);
    const COLORREF background = RGB(0xF0, 0xF0, 0xF0);  // the pictures' background
    int count = 0;
    // The outermost pixel on each side is left out of the count.
    for (int y = 1; y < info.bmHeight - 1; ++y)
      for (int x = 1; x < info.bmWidth - 1; ++x) count += GetPixel(dc, x, y) != background;
    // The context goes first, since a bitmap cannot be deleted while it is selected.
    DeleteDC(dc);
    DeleteObject(bitmap);
    return count;
  };
  for (WORD first : {121, 131}) {
    // Starting at -1 lets the lowest step be quite empty, with a count of 0, and still pass.
    int previous = -1;
    for (WORD id = first; id < first + 10; ++id) {
      const int now = filled(id);
      EXPECT_GT(now, previous) << id;
      previous = now;
    }
  }
  for (WORD id = 2741; id <= 2744; ++id) EXPECT_GE(filled(id), 0) << id;
  int previous = 0;
  for (WORD id = 2745; id <= 2750; ++id) {
    const int now = filled(id);
    // Equal neighbours are allowed here, unlike in the two families above.
    EXPECT_GE(now, previous) << id;
    previous = now;
  }
}

}  // namespace
