// Fuzz target: the character-coverage test over hostile cmap format 4
// tables (a character, then the table from its segment count on). Where
// the end codes rise, as a valid table's do, the answer must equal a plain
// walk of the segments.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "driverui/pages/uiutil.h"

namespace {

uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint16_t character = Word(data);
  const uint8_t* table = data + 2;
  const size_t length = size - 2;
  const bool covered = IsCharCovered(character, table, length);
  if (length < 8) {
    if (covered) std::abort();
    return 0;
  }
  const size_t segments = Word(table) / 2;
  if (segments == 0 || 8 + 4 * segments + 2 > length) {
    if (covered) std::abort();
    return 0;
  }
  for (size_t i = 1; i < segments; ++i)
    if (Word(table + 8 + 2 * i) < Word(table + 8 + 2 * (i - 1))) return 0;
  bool expected = false;
  for (size_t i = 0; i < segments; ++i)
    if (Word(table + 8 + 2 * i) >= character) {
      expected = character >= Word(table + 8 + 2 * segments + 2 + 2 * i);
      break;
    }
  if (covered != expected) std::abort();
  return 0;
}
