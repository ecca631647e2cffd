// The Paper/Quality page: its copy of the paper group, and the helper-file
// rules it is given besides the shared objects.
// A member of COemUI; the sheet assembly wires it (see pagebase.h).
#pragma once

#include "oem/oemui/pagebase.h"

class CPaperQualityPage : public CPageBase {
 public:
  static constexpr UINT kTitleId = 832;
  CPaperQualityPage();
};
