// The PostScript device's character-code mapper: codes above 255 get
// compact codes whose high byte selects a sub-font of 256 codes and whose
// low byte is 33 or more (0x121 to 0x1FF, 0x221 to 0x2FF, ...).
#pragma once

#include <array>
#include <memory>

#include "framework/pipeline/text/charcodemapper.h"

class GPSCharCodeMapper : public GCharCodeMapper {
 public:
  GPSCharCodeMapper() = default;
  ~GPSCharCodeMapper() override;
  // Codes up to 255 unchanged; any other its compact code, the same one each
  // time; 0 once the compact codes run out.
  uint16_t Map(uint16_t code) override;
  void Reset() override;
  void AdvanceCode() override;

 private:
  using Page = std::array<uint16_t, 256>;
  std::unique_ptr<std::array<std::unique_ptr<Page>, 255>> fPages;
  bool fSkip = false;  // nothing sets it
};
