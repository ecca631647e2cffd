// The Finishing page: layout, booklet, poster and finishing settings; it
// holds a copy of the layout and finishing groups.
// A member of COemUI; the sheet assembly wires it (see pagebase.h).
#pragma once

#include "oem/oemui/pagebase.h"

class CFinishingPage : public CPageBase {
 public:
  static constexpr UINT kTitleId = 813;
  CFinishingPage();
};
