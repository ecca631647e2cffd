// The PostScript device's compact codes.
#include "framework/pdl/postscript/device/pscharcodemapper.h"

GPSCharCodeMapper::~GPSCharCodeMapper() = default;

uint16_t GPSCharCodeMapper::Map(uint16_t code) {
  if (code <= 0xFF) return code;
  if (!fPages) fPages = std::make_unique<std::array<std::unique_ptr<Page>, 255>>();
  // High byte 1 is page 0, so 0x4E2D uses page 77, entry 0x2D.
  auto& page = (*fPages)[(code >> 8) - 1];
  if (!page) page = std::make_unique<Page>(Page{});
  uint16_t& entry = page->at(code & 0xFF);
  if (entry != 0) return entry;
  if ((fNextCode & 0xFF) == 0) {
    if (fNextCode == 0) return 0;  // past 0xFFFF: no compact code is left
    // Skips low bytes 0 to 32: after 0x1FF comes 0x200, which becomes 0x221.
    fNextCode = static_cast<uint16_t>(fNextCode + 33);
  }
  entry = fNextCode;
  // Zero marks exhaustion; codes mapped earlier still return their entries.
  fNextCode = fNextCode == 0xFFFF ? 0 : static_cast<uint16_t>(fNextCode + 1);
  return entry;
}

void GPSCharCodeMapper::Reset() {
  GCharCodeMapper::Reset();
  // Forgets the assignments; Map allocates pages again at the next code above 255.
  fPages.reset();
}

void GPSCharCodeMapper::AdvanceCode() {
  ++fNextCode;
  if (fSkip && fNextCode == 128) fNextCode = 0x8000;
}
