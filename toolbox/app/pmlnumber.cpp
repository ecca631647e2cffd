// Big-endian numbers of printer-management answers.
#include "toolbox/app/pmlnumber.h"

uint32_t ReadPmlNumber(const uint8_t* record, size_t size, int kind, size_t position,
                       size_t offset) {
  const size_t width = kind == kPmlNumber16 ? 2 : kind == kPmlNumber32 ? 4 : 0;
  const size_t start = position + offset + 1;
  // start > size is tested before size - start, which would otherwise wrap. Position 0, offset 0
  // and four bytes start at 1 and need a size of 5.
  if (!record || width == 0 || start < position || start > size || size - start < width) return 0;
  uint32_t value = 0;
  for (size_t i = 0; i < width; ++i) value = value << 8 | record[start + i];
  return value;
}
