// The Effects page: watermarks and scaling.
// A member of COemUI; its behaviour arrives with the sheets.
#pragma once

class CEffectsPage {
 public:
  CEffectsPage() = default;
  CEffectsPage(const CEffectsPage&) = delete;
  CEffectsPage& operator=(const CEffectsPage&) = delete;
};
