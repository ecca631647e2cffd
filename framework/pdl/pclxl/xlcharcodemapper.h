// The PCL XL device's character-code mapper: new codes run from 256 and
// skip 0x2000 to 0x20FF, the range that passes through unchanged.
#pragma once

#include "framework/pipeline/text/charcodemapper.h"

class GXLCharCodeMapper : public GCharCodeMapper {
 public:
  GXLCharCodeMapper() = default;
  ~GXLCharCodeMapper() override;
  void AdvanceCode() override;
};
