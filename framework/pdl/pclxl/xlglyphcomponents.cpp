/*
 * Lists a composite glyph's components by walking its big-endian records, whose length varies with
 * their flags, so each record must be measured to find the next.
 */
#include "framework/pdl/pclxl/xlglyphcomponents.h"

std::vector<uint16_t> XLGlyphComponents(const uint8_t* data, uint32_t length) {
  std::vector<uint16_t> out;
  if (!data || length < 10) return out;
  if (static_cast<int16_t>(data[0] << 8 | data[1]) >= 0) return out;
  // Held in 64 bits so that at + 4 cannot wrap when length is near the 32-bit limit.
  uint64_t at = 10;
  for (;;) {
    if (at + 4 > length) break;
    const uint16_t flags = static_cast<uint16_t>(data[at] << 8 | data[at + 1]);
    out.push_back(static_cast<uint16_t>(data[at + 2] << 8 | data[at + 3]));
    at += 4;
    at += (flags & 0x0001) ? 4 : 2;  // arguments: words or bytes
    if (flags & 0x0080) {
      at += 8;  // a two-by-two transformation
    } else if (flags & 0x0040) {
      at += 4;  // x and y scales
    } else if (flags & 0x0008) {
      at += 2;  // one scale
    }
    if (!(flags & 0x0020)) break;
  }
  return out;
}
