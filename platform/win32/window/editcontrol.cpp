// The edit control's replacement of its selection and its read-only state.
#include "platform/win32/window/editcontrol.h"

#include <algorithm>
#include <string>

#include "platform/win32/base/wstr.h"
#include "platform/win32/system/codepage.h"
#include "platform/win32/window/commctrl.h"

// Reads the minimised state from a window's style bits and carries out two edit-control messages
// on the window's own text, selection and style. EditControlProc sets *handled for those messages
// on an "Edit" window and leaves it false otherwise, so the caller can go on. No state is kept
// here: a replacement reads the selection and text, splices them, then writes text and caret back
// in that order.
BOOL IsIconic(HWND window) {
  return IsWindow(window) && (GetWindowLongPtrW(window, GWL_STYLE) & WS_MINIMIZE) != 0;
}

namespace kvwin {

LRESULT EditControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool ansi,
                        bool* handled) {
  *handled = false;
  if ((message != EM_REPLACESEL && message != EM_SETREADONLY) ||
      !KvNameEquals(WindowClass(window), u"Edit"))
    return 0;
  *handled = true;
  if (message == EM_SETREADONLY) {
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
    SetWindowLongPtrW(window, GWL_STYLE,
                      static_cast<LONG_PTR>(wParam ? style | ES_READONLY : style & ~ES_READONLY));
    return TRUE;
  }
  // The selection, read through the control's own messages, so that no
  // lock of the layer is held while the text changes.
  DWORD start = 0, end = 0;
  SendMessageW(window, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  std::u16string text = WindowText(window);
  // Both ends are clamped so that replace cannot throw and the length cannot wrap. With five units
  // of text, 9 and 9 become 5 and 5.
  start = std::min<DWORD>(start, static_cast<DWORD>(text.size()));
  end = std::min<DWORD>(std::max(start, end), static_cast<DWORD>(text.size()));
  const std::u16string inserted =
      !lParam ? std::u16string()
      : ansi  ? KvFromCodePage(CP_ACP, reinterpret_cast<const char*>(lParam))
              : KvWide(reinterpret_cast<LPCWSTR>(lParam));
  text.replace(start, end - start, inserted);
  SendMessageW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  // The caret counts UTF-16 units of the converted text, not the bytes passed in.
  const auto caret = static_cast<WPARAM>(start + inserted.size());
  SendMessageW(window, EM_SETSEL, caret, static_cast<LPARAM>(caret));
  return 0;
}

}  // namespace kvwin
