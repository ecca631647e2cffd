// Character-code mapping.
#include "framework/pipeline/text/charcodemapper.h"

// Assigns device codes to characters on first use and remembers them in pages made on demand.
GCharCodeMapper::~GCharCodeMapper() = default;

uint16_t GCharCodeMapper::Map(uint16_t code) {
  if (code < 0x100 || code > 0xFEFF || (code >= 0x2000 && code <= 0x20FF)) return code;
  // Code 0x0436 gives d = 0x336, so page 3, slot 0x36. A slot of 0 means not yet assigned, which
  // is why new pages are zero-filled.
  const uint32_t d = code - 0x100u;
  if (!fDirectory) fDirectory = std::make_unique<std::array<std::unique_ptr<Page>, 255>>();
  auto& page = (*fDirectory)[d >> 8];
  if (!page) page = std::make_unique<Page>(Page{});
  uint16_t& entry = (*page)[d & 0xFF];
  if (entry != 0) return entry;
  entry = fNextCode;
  AdvanceCode();
  return entry;
}

void GCharCodeMapper::Reset() {
  fDirectory.reset();
  fNextCode = kFirstNewCode;
}
