// The extended combo box and image lists of the headless window layer.
#include "platform/win32/window/comboex.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/base/wstr.h"

// Image lists are plain heap objects holding bitmap handles, and the extended combo box is a
// window procedure over a child "ComboBox". InitCommonControlsEx registers that procedure; ListOf
// makes or finds the child, which holds the texts and the selection, while Boxes() holds the
// images by row. Item messages are split between the two, and other combo box messages are passed
// on. The mutex guards Boxes() and is released before a message is sent or a window made, since
// either can lead back into BoxProc.
struct KvImageList {
  int width = 0, height = 0;
  UINT flags = 0;
  std::vector<HBITMAP> images;
};

namespace {

// -1 means that no image was given for the row.
struct Item {
  int image = -1, selectedImage = -1;
};
struct Box {
  HWND list = nullptr;
  HIMAGELIST images = nullptr;
  // Indexed by the row number that CB_ADDSTRING returned.
  std::vector<Item> items;
};

std::mutex& Lock() {
  static std::mutex m;
  return m;
}
std::map<HWND, Box>& Boxes() {
  static std::map<HWND, Box> boxes;
  return boxes;
}

// The box's list, made with its first message (a dialog's controls are
// made without WM_CREATE). The list keeps the box's style but is never
// sorted, so that item indexes stay those of the inserts.
HWND ListOf(HWND box) {
  {
    // The scope ends before the child is created. The mutex is not recursive, so a message
    // reaching BoxProc during creation would otherwise block on it.
    std::lock_guard lock(Lock());
    auto it = Boxes().find(box);
    if (it != Boxes().end() && IsWindow(it->second.list)) return it->second.list;
  }
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(box, GWL_STYLE));
  HWND list = CreateWindowExW(0, u"ComboBox", u"", (style & ~CBS_SORT) | WS_CHILD, 0, 0, 0, 0, box,
                              1001, nullptr, nullptr);
  std::lock_guard lock(Lock());
  // The entry may exist already, because CBEM_SETIMAGELIST makes one without a child. Its image
  // list is therefore kept, and just the rows are emptied to match the new, empty child.
  Box& b = Boxes()[box];
  b.list = list;
  b.items.clear();
  return list;
}

LRESULT BoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      ListOf(window);
      return 0;
    case WM_DESTROY: {
      std::lock_guard lock(Lock());
      // Forgets the child and the rows. The image list is not deleted with them and stays with
      // whoever created it.
      Boxes().erase(window);
      return 0;
    }
    case WM_COMMAND:
      // The list's notifications, under the box's own id.
      return SendMessageW(GetParent(window), WM_COMMAND,
                          MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(window)), HIWORD(wParam)),
                          reinterpret_cast<LPARAM>(window));
    case CBEM_GETCOMBOCONTROL:
      return reinterpret_cast<LRESULT>(ListOf(window));
    case CBEM_SETIMAGELIST: {
      std::lock_guard lock(Lock());
      Box& b = Boxes()[window];
      // The previous list goes back to the sender, null at first, so that it can be destroyed once
      // the box no longer refers to it.
      const HIMAGELIST old = b.images;
      b.images = reinterpret_cast<HIMAGELIST>(lParam);
      return reinterpret_cast<LRESULT>(old);
    }
    case CBEM_GETIMAGELIST: {
      std::lock_guard lock(Lock());
      return reinterpret_cast<LRESULT>(Boxes()[window].images);
    }
    case CBEM_INSERTITEMW: {
      const auto* item = reinterpret_cast<const COMBOBOXEXITEMW*>(lParam);
      HWND list = ListOf(window);
      if (!item || !list) return CB_ERR;
      const LRESULT count = SendMessageW(list, CB_GETCOUNT, 0, 0);
      // Items go at the end; an insert elsewhere is refused.
      if (item->iItem != -1 && item->iItem != count) return CB_ERR;
      const WCHAR* text = (item->mask & CBEIF_TEXT) && item->pszText ? item->pszText : u"";
      const LRESULT at = SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
      if (at < 0) return CB_ERR;
      std::lock_guard lock(Lock());
      Box& b = Boxes()[window];
      // Rows filled in by the resize start with -1 for both images, and a field whose mask bit is
      // missing keeps that value.
      b.items.resize(static_cast<size_t>(at) + 1);
      if (item->mask & CBEIF_IMAGE) b.items[static_cast<size_t>(at)].image = item->iImage;
      if (item->mask & CBEIF_SELECTEDIMAGE)
        b.items[static_cast<size_t>(at)].selectedImage = item->iSelectedImage;
      return at;
    }
    case CBEM_GETITEMW: {
      auto* item = reinterpret_cast<COMBOBOXEXITEMW*>(lParam);
      HWND list = ListOf(window);
      if (!item || !list) return FALSE;
      const LRESULT count = SendMessageW(list, CB_GETCOUNT, 0, 0);
      // Here -1 asks for the selected row. Without a selection the child answers with a negative
      // value, which the range check below refuses.
      const intptr_t at = item->iItem == -1
                              ? static_cast<intptr_t>(SendMessageW(list, CB_GETCURSEL, 0, 0))
                              : item->iItem;
      if (at < 0 || at >= count) return FALSE;
      if ((item->mask & CBEIF_TEXT) && item->pszText && item->cchTextMax > 0) {
        const LRESULT length = SendMessageW(list, CB_GETLBTEXTLEN, static_cast<WPARAM>(at), 0);
        // One more unit than the reported length makes room for the terminator. A negative length,
        // the child's error answer, counts as 0.
        std::u16string text(static_cast<size_t>(std::max<LRESULT>(length, 0)) + 1, u'\0');
        SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(at),
                     reinterpret_cast<LPARAM>(text.data()));
        // cchTextMax includes the terminator: "Grey" with room for 3 gives "Gr".
        const size_t n =
            std::min<size_t>(KvWideLength(text.c_str()), static_cast<size_t>(item->cchTextMax) - 1);
        std::copy_n(text.data(), n, item->pszText);
        item->pszText[n] = u'\0';
      }
      std::lock_guard lock(Lock());
      const Box& b = Boxes()[window];
      // A row added with a plain CB_ADDSTRING reaches the child without an Item, so it reads as -1
      // for both images.
      const Item shown =
          static_cast<size_t>(at) < b.items.size() ? b.items[static_cast<size_t>(at)] : Item{};
      item->iImage = shown.image;
      item->iSelectedImage = shown.selectedImage;
      return TRUE;
    }
    default:
      break;
  }
  // The list's own messages go to the list.
  if (message >= CB_LIMITTEXT && message <= CB_SETDROPPEDWIDTH)
    if (HWND list = ListOf(window)) return SendMessageW(list, message, wParam, lParam);
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* controls) {
  // A size that differs from this structure's is refused before dwICC is looked at.
  if (!controls || controls->dwSize != sizeof(INITCOMMONCONTROLSEX)) return FALSE;
  if (controls->dwICC & ICC_USEREX_CLASSES) {
    WNDCLASSW c{};
    c.lpfnWndProc = &BoxProc;
    c.lpszClassName = WC_COMBOBOXEXW;
    RegisterClassW(&c);  // already registered is as good
  }
  return TRUE;
}

HIMAGELIST ImageList_Create(int width, int height, UINT flags, int initial, int grow) {
  (void)grow;
  if (width < 1 || height < 1) return nullptr;
  auto* list = new KvImageList;
  list->width = width;
  list->height = height;
  list->flags = flags;
  // The initial count sets aside capacity and nothing more; the list still reports 0 images. A
  // negative count is taken as 0.
  list->images.reserve(static_cast<size_t>(std::max(initial, 0)));
  return list;
}

int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask) {
  (void)mask;
  if (!list || !image) return -1;
  // Keeps the caller's handle and makes no copy, so the bitmap has to outlive its use through this
  // list.
  list->images.push_back(image);
  return static_cast<int>(list->images.size()) - 1;
}

int ImageList_GetImageCount(HIMAGELIST list) {
  return list ? static_cast<int>(list->images.size()) : 0;
}

BOOL ImageList_GetIconSize(HIMAGELIST list, int* width, int* height) {
  if (!list || !width || !height) return FALSE;
  *width = list->width;
  *height = list->height;
  return TRUE;
}

HBITMAP KvImageListImage(HIMAGELIST list, int index) {
  if (!list || index < 0 || static_cast<size_t>(index) >= list->images.size()) return nullptr;
  return list->images[static_cast<size_t>(index)];
}

BOOL ImageList_Destroy(HIMAGELIST list) {
  if (!list) return FALSE;
  // Frees the list itself but not the bitmaps whose handles it holds. A box that still refers to
  // this list would keep a dangling pointer.
  delete list;
  return TRUE;
}
