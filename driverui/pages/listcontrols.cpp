// Combo box and list box helpers of the property pages.
#include "driverui/pages/listcontrols.h"

#include <algorithm>
#include <vector>

#include "platform/win32/gdi/screendraw.h"
#include "platform/win32/window/commctrl.h"

namespace {

// Drives one combo box or list box of a dialog through messages addressed by dialog handle and
// control id, so Bind has to come before any other call. Items and selection are not cached:
// lookups walk the control's items afresh, and those by text read through ItemText. Indices pass
// through a 16-bit cast that keeps the sign, so -1 still arrives as -1, but an index above 32767
// would not survive. Failures mostly come back as the control's own negative results.
WPARAM Index(int32_t index) { return static_cast<WPARAM>(static_cast<int16_t>(index)); }
LPARAM Text(const std::u16string& text) { return reinterpret_cast<LPARAM>(text.c_str()); }

}  // namespace

// --- Combo box ------------------------------------------------------------

intptr_t GComboBoxControl::Send(UINT message, WPARAM wParam, LPARAM lParam) {
  return SendDlgItemMessageW(fDialog, fControlId, message, wParam, lParam);
}

// Leaves the output untouched on failure, so callers that promise an empty result clear it first.
bool GComboBoxControl::ItemText(int32_t index, std::u16string* out) {
  const intptr_t length = Send(CB_GETLBTEXTLEN, Index(index), 0);
  if (length < 0) return false;
  // The reported length excludes the terminator, so a five-character item needs six elements.
  std::vector<char16_t> buffer(static_cast<size_t>(length) + 1, 0);
  if (Send(CB_GETLBTEXT, Index(index), reinterpret_cast<LPARAM>(buffer.data())) < 0) return false;
  out->assign(buffer.data());
  return true;
}

void GComboBoxControl::Reset() { Send(CB_RESETCONTENT, 0, 0); }
int32_t GComboBoxControl::GetSelection() { return static_cast<int32_t>(Send(CB_GETCURSEL, 0, 0)); }
// Passing -1 clears the selection, and the control then answers -1 although nothing failed.
int32_t GComboBoxControl::Select(int32_t index) {
  return static_cast<int32_t>(Send(CB_SETCURSEL, Index(index), 0));
}
intptr_t GComboBoxControl::GetItemData(int32_t index) {
  return Send(CB_GETITEMDATA, Index(index), 0);
}
int32_t GComboBoxControl::SetItemData(int32_t index, intptr_t data) {
  return static_cast<int32_t>(Send(CB_SETITEMDATA, Index(index), data));
}
int32_t GComboBoxControl::Count() { return static_cast<int32_t>(Send(CB_GETCOUNT, 0, 0)); }
int32_t GComboBoxControl::AddText(const std::u16string& text) {
  return static_cast<int32_t>(Send(CB_ADDSTRING, 0, Text(text)));
}

int32_t GComboBoxControl::AddItem(const std::u16string& text, intptr_t data) {
  const int32_t index = AddText(text);
  // The data goes to the index the control returned, not to Count() - 1, because a sorted combo
  // box may insert the text anywhere.
  if (index != -1) SetItemData(index, data);
  return index;
}

void GComboBoxControl::LimitText(int32_t count) {
  Send(CB_LIMITTEXT, static_cast<WPARAM>(count), 0);
}

// With duplicate data the lowest index wins: for data 3, 7, 7, looking for 7 selects index 1. The
// result is that of Select, so success gives the item's index.
int32_t GComboBoxControl::SelectByData(intptr_t data) {
  const int32_t count = Count();
  for (int32_t i = 0; i < count; ++i)
    if (GetItemData(i) == data) return Select(i);
  return -1;
}

int32_t GComboBoxControl::SelectByText(const std::u16string& text) {
  const int32_t count = Count();
  std::u16string item;
  for (int32_t i = 0; i < count; ++i) {
    if (!ItemText(i, &item)) break;
    if (item == text) return Select(i);
  }
  return -1;
}

// An item whose stored data is -1 looks the same as no selection here.
intptr_t GComboBoxControl::GetSelectedData() {
  const int32_t selected = GetSelection();
  return selected < 0 ? -1 : GetItemData(selected);
}

bool GComboBoxControl::GetSelectedText(std::u16string* out) {
  out->clear();
  const int32_t selected = GetSelection();
  return selected >= 0 && ItemText(selected, out);
}

// Reads the control's window text, which in an editable combo box need not match any item. An
// empty control still gives true.
bool GComboBoxControl::GetText(std::u16string* out) {
  out->clear();
  HWND control = GetDlgItem(fDialog, fControlId);
  if (!control) return false;
  const int length = GetWindowTextLengthW(control);
  // A length of 0 still gives one element, room for the terminator, and the size passed below
  // counts that terminator.
  std::vector<char16_t> buffer(static_cast<size_t>(std::max(length, 0)) + 1, 0);
  GetDlgItemTextW(fDialog, fControlId, buffer.data(), static_cast<int>(buffer.size()));
  out->assign(buffer.data());
  return true;
}

void GComboBoxControl::SetText(const std::u16string& text) {
  std::u16string now;
  // Writing an equal text again would reset the caret and selection in an edit field. If the
  // current text cannot be read, the new one is written anyway.
  if (GetText(&now) && now == text) return;
  SetDlgItemTextW(fDialog, fControlId, text.c_str());
}

void GComboBoxControl::FitDropDownWidth() {
  HWND control = GetDlgItem(fDialog, fControlId);
  if (!control) return;
  HDC dc = GetDC(control);
  LONG widest = 0;
  const int32_t count = Count();
  std::u16string item;
  for (int32_t i = 0; i < count; ++i) {
    // An unreadable item is skipped rather than ending the loop, so later items still count
    // towards the width.
    if (!ItemText(i, &item)) continue;
    SIZE size{0, 0};
    if (GetTextExtentPoint32W(dc, item.c_str(), static_cast<int>(item.size()), &size))
      widest = std::max(widest, size.cx);
  }
  ReleaseDC(control, dc);
  // Text widths of 40, 95 and 60 send 95. An empty list sends 0, which does no harm since the
  // drop-down is never narrower than the control itself.
  Send(CB_SETDROPPEDWIDTH, static_cast<WPARAM>(widest), 0);
}

// --- List box -------------------------------------------------------------

intptr_t GListBoxControl::Send(UINT message, WPARAM wParam, LPARAM lParam) {
  return SendDlgItemMessageW(fDialog, fControlId, message, wParam, lParam);
}

bool GListBoxControl::ItemText(int32_t index, std::u16string* out) {
  const intptr_t length = Send(LB_GETTEXTLEN, Index(index), 0);
  if (length < 0) return false;
  std::vector<char16_t> buffer(static_cast<size_t>(length) + 1, 0);
  if (Send(LB_GETTEXT, Index(index), reinterpret_cast<LPARAM>(buffer.data())) < 0) return false;
  out->assign(buffer.data());
  return true;
}

void GListBoxControl::Reset() { Send(LB_RESETCONTENT, 0, 0); }
int32_t GListBoxControl::GetSelection() { return static_cast<int32_t>(Send(LB_GETCURSEL, 0, 0)); }
int32_t GListBoxControl::Select(int32_t index) {
  return static_cast<int32_t>(Send(LB_SETCURSEL, Index(index), 0));
}
int32_t GListBoxControl::SetItemData(int32_t index, intptr_t data) {
  return static_cast<int32_t>(Send(LB_SETITEMDATA, Index(index), data));
}
int32_t GListBoxControl::Count() { return static_cast<int32_t>(Send(LB_GETCOUNT, 0, 0)); }
int32_t GListBoxControl::AddText(const std::u16string& text) {
  return static_cast<int32_t>(Send(LB_ADDSTRING, 0, Text(text)));
}

int32_t GListBoxControl::AddItem(const std::u16string& text, intptr_t data) {
  const int32_t index = AddText(text);
  // The cast keeps the low 16 bits with their sign, so 70000 is stored as 4464; calling
  // SetItemData directly stores the full value.
  if (index != -1) SetItemData(index, static_cast<int16_t>(data));
  return index;
}

// Compares the strings here because LB_FINDSTRINGEXACT ignores case: with "a4" before "A4",
// looking for "A4" gives 1.
int32_t GListBoxControl::FindText(const std::u16string& text) {
  const int32_t count = Count();
  std::u16string item;
  for (int32_t i = 0; i < count; ++i) {
    if (!ItemText(i, &item)) break;
    if (item == text) return i;
  }
  return -1;
}

int32_t GListBoxControl::SelectByText(const std::u16string& text) {
  const int32_t at = FindText(text);
  return at < 0 ? -1 : Select(at);
}

// Removes just the first match, so duplicates stay. Items after it move down by one, which makes
// indices obtained earlier stale.
bool GListBoxControl::DeleteByText(const std::u16string& text) {
  const int32_t at = FindText(text);
  return at >= 0 && Send(LB_DELETESTRING, Index(at), 0) != LB_ERR;
}

bool GListBoxControl::GetSelectedText(std::u16string* out) {
  out->clear();
  const int32_t selected = GetSelection();
  return selected >= 0 && ItemText(selected, out);
}
