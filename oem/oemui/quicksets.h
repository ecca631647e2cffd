// The Quick Set manager: named sets of the sheet's settings.
// A member of COemUI; its behaviour arrives with the sheets.
#pragma once

class CQuickSets {
 public:
  CQuickSets() = default;
  CQuickSets(const CQuickSets&) = delete;
  CQuickSets& operator=(const CQuickSets&) = delete;
};
