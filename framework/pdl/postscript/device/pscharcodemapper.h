// The PostScript device's character-code mapper. The text output gives it
// its own compact-code rule; until then it numbers codes as the base does.
#pragma once

#include "framework/pipeline/text/charcodemapper.h"

class GPSCharCodeMapper : public GCharCodeMapper {
 public:
  GPSCharCodeMapper() = default;
  ~GPSCharCodeMapper() override;
  void AdvanceCode() override { ++fNextCode; }
};
