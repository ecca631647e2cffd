// The configuration value mapper between stored configuration items and the device mode.
// A member of COemUI; its behaviour arrives with the sheets.
#pragma once

class CCfxItemMap {
 public:
  CCfxItemMap() = default;
  CCfxItemMap(const CCfxItemMap&) = delete;
  CCfxItemMap& operator=(const CCfxItemMap&) = delete;
};
