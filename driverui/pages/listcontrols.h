// Helpers over one combo box or list box of a dialog: each basic operation
// is one message to the dialog item; item indices go as 16-bit values.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win32/window/winuser.h"

class GComboBoxControl {
 public:
  void Bind(HWND dialog, int controlId) { fDialog = dialog, fControlId = controlId; }

  void Reset();
  int32_t GetSelection();
  int32_t Select(int32_t index);
  intptr_t GetItemData(int32_t index);
  int32_t SetItemData(int32_t index, intptr_t data);
  int32_t Count();
  int32_t AddText(const std::u16string& text);
  // AddText, then the item's data unless the add failed (-1).
  int32_t AddItem(const std::u16string& text, intptr_t data);
  void LimitText(int32_t count);
  // The first item with the data, or with exactly the text (case counts;
  // the search ends at an item whose text cannot be read); -1 when none.
  int32_t SelectByData(intptr_t data);
  int32_t SelectByText(const std::u16string& text);
  // -1 without a selection.
  intptr_t GetSelectedData();
  bool GetSelectedText(std::u16string* out);
  // The control's own text; empty and false on failure.
  bool GetText(std::u16string* out);
  // Sets the text only when it differs from the current one.
  void SetText(const std::u16string& text);
  // The drop-down as wide as the widest item's text.
  void FitDropDownWidth();

 private:
  intptr_t Send(UINT message, WPARAM wParam, LPARAM lParam);
  bool ItemText(int32_t index, std::u16string* out);

  HWND fDialog = nullptr;
  int fControlId = 0;
};

class GListBoxControl {
 public:
  void Bind(HWND dialog, int controlId) { fDialog = dialog, fControlId = controlId; }

  void Reset();
  int32_t GetSelection();
  int32_t Select(int32_t index);
  int32_t SetItemData(int32_t index, intptr_t data);
  int32_t Count();
  int32_t AddText(const std::u16string& text);
  // The data is taken as 16-bit.
  int32_t AddItem(const std::u16string& text, intptr_t data);
  int32_t SelectByText(const std::u16string& text);
  bool DeleteByText(const std::u16string& text);
  bool GetSelectedText(std::u16string* out);

 private:
  intptr_t Send(UINT message, WPARAM wParam, LPARAM lParam);
  bool ItemText(int32_t index, std::u16string* out);
  int32_t FindText(const std::u16string& text);

  HWND fDialog = nullptr;
  int fControlId = 0;
};
