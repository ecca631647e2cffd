// Combo box notifications beyond those of controls.h, and the extended
// combo box ("ComboBoxEx32") with its image list. The extended combo box
// is a window holding a drop-down list as its child: the list's messages
// go to that child, and the child's notifications reach the extended
// box's parent under the extended box's id.
#pragma once

#include <cstdint>

#include "platform/win32/window/controls.h"
#include "platform/win32/window/winuser.h"

struct HBITMAP__;
using HBITMAP = HBITMAP__*;

inline constexpr WORD CBN_DROPDOWN = 7;

// InitCommonControlsEx: ICC_USEREX_CLASSES registers "ComboBoxEx32".
struct INITCOMMONCONTROLSEX {
  DWORD dwSize;
  DWORD dwICC;
};
inline constexpr DWORD ICC_USEREX_CLASSES = 0x00000200;
inline constexpr WCHAR WC_COMBOBOXEXW[] = u"ComboBoxEx32";
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* controls);

// Image lists: images of one size, kept by handle in insertion order.
struct KvImageList;
using HIMAGELIST = KvImageList*;
inline constexpr UINT ILC_COLOR16 = 0x0010;
inline constexpr UINT ILC_MASK = 0x0001;
// Null for a size below 1.
HIMAGELIST ImageList_Create(int width, int height, UINT flags, int initial, int grow);
// The new image's index, -1 for a null bitmap or list.
int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask);
int ImageList_GetImageCount(HIMAGELIST list);
BOOL ImageList_GetIconSize(HIMAGELIST list, int* width, int* height);
HBITMAP KvImageListImage(HIMAGELIST list, int index);
BOOL ImageList_Destroy(HIMAGELIST list);

// The extended combo box's messages and item.
inline constexpr UINT CBEM_SETIMAGELIST = WM_USER + 2;
inline constexpr UINT CBEM_GETIMAGELIST = WM_USER + 3;
inline constexpr UINT CBEM_GETCOMBOCONTROL = WM_USER + 6;
inline constexpr UINT CBEM_INSERTITEMW = WM_USER + 11;
inline constexpr UINT CBEM_GETITEMW = WM_USER + 13;
inline constexpr UINT CBEIF_TEXT = 0x01;
inline constexpr UINT CBEIF_IMAGE = 0x02;
inline constexpr UINT CBEIF_SELECTEDIMAGE = 0x04;
struct COMBOBOXEXITEMW {
  UINT mask;
  intptr_t iItem;  // -1: at the end
  LPWSTR pszText;
  int cchTextMax;
  int iImage;
  int iSelectedImage;
  int iOverlay;
  int iIndent;
  LPARAM lParam;
};
