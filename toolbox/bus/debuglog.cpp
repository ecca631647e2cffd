// The debug window's log control.
#include "toolbox/bus/debuglog.h"

#include <cstdio>

#include "platform/win32/gdi/screendraw.h"
#include "platform/win32/window/commctrl.h"
#include "platform/win32/window/editcontrol.h"
#include "platform/win32/window/windowansi.h"

// Keeps a read-only edit control as a text log and appends to it by replacing the selection at the
// caret. Create must succeed before text is kept; until then, and after Destroy, Clear and the
// writers do nothing. Unsigned and Signed format their number and pass it to Text, which returns
// the log so calls can be chained.
int CDebugLog::Create(HWND parent, HINSTANCE instance) {
  if (fCreated) return 1;
  fEdit = CreateWindowExA(
      0, "Edit", "",
      WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY, 0, 0, 200,
      200, parent, 0, instance, nullptr);
  if (!fEdit) return 0;
  fCreated = true;
  fFont = GetStockObject(ANSI_FIXED_FONT);
  SendMessageA(fEdit, WM_SETFONT, reinterpret_cast<WPARAM>(fFont), 0);
  return 1;
}

void CDebugLog::Destroy() {
  // The parent may have taken the control down with it, so the handle is checked first.
  if (fCreated && IsWindow(fEdit)) DestroyWindow(fEdit);
  fEdit = nullptr;
  fCreated = false;
}

void CDebugLog::Fit(HWND parent) {
  RECT client{};
  if (!fCreated || !GetClientRect(parent, &client)) return;
  SetWindowPos(fEdit, nullptr, 0, 0, client.right - client.left, client.bottom - client.top,
               SWP_NOZORDER);
}

void CDebugLog::Clear() {
  if (!fCreated) return;
  // Selecting from 0 to -1 covers the whole text, which the empty replacement below then removes.
  SendMessageA(fEdit, EM_SETSEL, 0, -1);
  SendMessageA(fEdit, EM_SETREADONLY, FALSE, 0);
  SendMessageA(fEdit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(""));
  SendMessageA(fEdit, EM_SETREADONLY, TRUE, 0);
}

CDebugLog& CDebugLog::Text(const char* text) {
  if (!fDisabled && fCreated && text)
    SendMessageA(fEdit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text));
  return *this;
}

CDebugLog& CDebugLog::Unsigned(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(value));
  return Text(text);
}

CDebugLog& CDebugLog::Signed(int32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%ld", static_cast<long>(value));
  return Text(text);
}
