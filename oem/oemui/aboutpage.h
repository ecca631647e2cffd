// The About page of the device sheet.
// A member of COemUI; the sheet assembly wires it (see pagebase.h).
#pragma once

#include "oem/oemui/pagebase.h"

class CAboutPage : public CPageBase {
 public:
  static constexpr UINT kTitleId = 866;
  CAboutPage();
};
