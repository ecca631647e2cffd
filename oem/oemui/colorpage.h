// The Color page: its copy of the colour group.
// A member of COemUI; the sheet assembly wires it (see pagebase.h).
#pragma once

#include "oem/oemui/pagebase.h"

class CColorPage : public CPageBase {
 public:
  static constexpr UINT kTitleId = 798;
  CColorPage();
};
