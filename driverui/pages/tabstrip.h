// A row of up to five tabs drawn inside one owner-drawn dialog control.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/win32/window/controls.h"

class GTabStrip {
 public:
  static constexpr int kMaxTabs = 5;
  static constexpr LONG kMinTabWidth = 42;

  // Count 0, tab 0 selected; keeps the control's client rectangle.
  void Attach(HWND dialog, int controlId);
  // The new tab's index (the last index when the row is full).
  int AddTab(const std::u16string& name);
  void RemoveTab(int index);
  void RenameTab(int index, const std::u16string& name);
  void Select(int index);
  int Selected() const { return fSelected; }
  int Count() const { return fCount; }
  void Next();
  void Previous();
  // The tab under the mouse becomes selected.
  void HitTest();
  // Paints the tabs (focus from the item state) or, without the tabs flag,
  // only the control's 3-D frame.
  void DrawItem(const DRAWITEMSTRUCT* item, int32_t tabs);

  // Geometry: the tab's rectangle in the control and the tab height.
  RECT TabRect(int index) const;
  LONG TabHeight() const;
  LONG TabWidth(int index) const { return fWidths[static_cast<size_t>(index)]; }
  const std::u16string& TabName(int index) const { return fNames[static_cast<size_t>(index)]; }

 private:
  LONG Measure(const std::u16string& text) const;
  void Repaint();

  HWND fDialog = nullptr;
  int fControlId = 0;
  RECT fClient{0, 0, 0, 0};
  int fCount = 0;
  int fSelected = 0;
  std::array<std::u16string, kMaxTabs> fNames;
  std::array<LONG, kMaxTabs> fWidths{};
};
