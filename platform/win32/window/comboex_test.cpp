// The extended combo box holds its items in a drop-down list child, keeps
// each item's images, and reports the child's notifications as its own.
#include "platform/win32/window/comboex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32/window/commctrl.h"

namespace {

// One test drives an extended combo box through registration, inserts, reading back and a
// notification, under a parent whose procedure stores the wParam of its WM_COMMAND messages here.
// The window model is reset at both ends so that other tests neither see nor affect these windows.
std::vector<WPARAM> gCommands;

LRESULT Parent(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND) gCommands.push_back(wParam);
  return DefWindowProcW(window, message, wParam, lParam);
}

TEST(ComboBoxEx, ItemsKeepTheirImagesAndTheListNotifiesAsTheBox) {
  kvwin::ResetWindows();
  const INITCOMMONCONTROLSEX classes{sizeof classes, ICC_USEREX_CLASSES};
  ASSERT_TRUE(InitCommonControlsEx(&classes));
  ASSERT_TRUE(InitCommonControlsEx(&classes));  // again is as good
  const INITCOMMONCONTROLSEX wrong{0, ICC_USEREX_CLASSES};
  EXPECT_FALSE(InitCommonControlsEx(&wrong));
  HWND parent =
      CreateWindowExW(0, u"#32770", u"", WS_POPUP, 0, 0, 0, 0, nullptr, 0, nullptr, nullptr);
  // Replaces the class's procedure before the box exists, so that Parent receives what the box
  // sends on.
  SetWindowLongPtrW(parent, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Parent));
  HWND box = CreateWindowExW(0, WC_COMBOBOXEXW, u"", WS_CHILD | CBS_DROPDOWNLIST | CBS_SORT, 0, 0,
                             10, 10, parent, 193, nullptr, nullptr);
  ASSERT_NE(box, nullptr);
  HIMAGELIST images = ImageList_Create(41, 11, ILC_COLOR16, 0, 1);
  EXPECT_EQ(ImageList_Create(0, 11, ILC_COLOR16, 0, 1), nullptr);
  // The addresses of these two ints serve as distinct non-null bitmap handles; the image list
  // stores them without reading through them.
  int stand[2];
  EXPECT_EQ(ImageList_Add(images, reinterpret_cast<HBITMAP>(&stand[0]), nullptr), 0);
  EXPECT_EQ(ImageList_Add(images, reinterpret_cast<HBITMAP>(&stand[1]), nullptr), 1);
  EXPECT_EQ(ImageList_Add(images, nullptr, nullptr), -1);
  EXPECT_EQ(SendMessageW(box, CBEM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images)), 0);
  // Unsorted although the style asks for sorting: indexes are the inserts'.
  struct Case {
    const char16_t* text;
    intptr_t at;
    int image;
    LRESULT result;
  } cases[] = {
      {u"Red", -1, 1, 0}, {u"Grey", -1, 0, 1}, {u"Blue", 0, 0, CB_ERR}, {u"Cyan", 2, 1, 2}};
  // "Red" and "Grey" are appended as rows 0 and 1. "Blue" at 0 is refused because the count is 2,
  // and "Cyan" at 2 is accepted because it equals the count.
  for (const Case& c : cases) {
    COMBOBOXEXITEMW item{
        CBEIF_TEXT | CBEIF_IMAGE, c.at, const_cast<LPWSTR>(c.text), 0, c.image, 0, 0, 0, 0};
    EXPECT_EQ(SendMessageW(box, CBEM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)), c.result)
        << c.at;
  }
  // The refused "Blue" has left no row in the child.
  EXPECT_EQ(SendMessageW(box, CB_GETCOUNT, 0, 0), 3);
  SendMessageW(box, CB_SETCURSEL, 1, 0);
  EXPECT_EQ(SendMessageW(box, CB_GETCURSEL, 0, 0), 1);
  WCHAR text[3] = {};
  // An index of -1 reads the selected row, which is "Grey" after the selection above.
  COMBOBOXEXITEMW got{CBEIF_TEXT, -1, text, 3, 0, 0, 0, 0, 0};
  ASSERT_TRUE(SendMessageW(box, CBEM_GETITEMW, 0, reinterpret_cast<LPARAM>(&got)));
  EXPECT_EQ(std::u16string(text), u"Gr");  // cut to the room given
  EXPECT_EQ(got.iImage, 0);
  // The inserts left CBEIF_SELECTEDIMAGE out of the mask, so the 0 in that field was not taken
  // over.
  EXPECT_EQ(got.iSelectedImage, -1);
  got.iItem = 5;
  EXPECT_FALSE(SendMessageW(box, CBEM_GETITEMW, 0, reinterpret_cast<LPARAM>(&got)));
  HWND list = reinterpret_cast<HWND>(SendMessageW(box, CBEM_GETCOMBOCONTROL, 0, 0));
  ASSERT_NE(list, nullptr);
  // Drops commands recorded during creation and selection, so that the count below covers one
  // notification.
  gCommands.clear();
  // Plays the child's part: its id 1001 must arrive as the box's 193, with the code in the high
  // word unchanged.
  SendMessageW(box, WM_COMMAND, MAKEWPARAM(1001, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
  ASSERT_EQ(gCommands.size(), 1u);
  EXPECT_EQ(gCommands[0], static_cast<WPARAM>(MAKEWPARAM(193, CBN_SELCHANGE)));
  EXPECT_EQ(reinterpret_cast<HIMAGELIST>(SendMessageW(box, CBEM_GETIMAGELIST, 0, 0)), images);
  int width = 0, height = 0;
  ASSERT_TRUE(ImageList_GetIconSize(images, &width, &height));
  // Checks both sizes in one number: 41 * 100 + 11.
  EXPECT_EQ(width * 100 + height, 4111);
  // The box goes first, since it holds the image list's handle until it is destroyed.
  DestroyWindow(parent);
  EXPECT_TRUE(ImageList_Destroy(images));
  kvwin::ResetWindows();
}

}  // namespace
