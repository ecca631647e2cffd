// The Color page.
// A member of COemUI; its behaviour arrives with the sheets.
#pragma once

class CColorPage {
 public:
  CColorPage() = default;
  CColorPage(const CColorPage&) = delete;
  CColorPage& operator=(const CColorPage&) = delete;
};
