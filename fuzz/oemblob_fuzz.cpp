// Arbitrary bytes as a watermark pool record read field by field with the
// pool-record codec: texts end inside the record, and the cursor never
// passes its end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "oem/shared/oemhelper.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A heap copy of exactly the input's size, so that a read past it shows.
  auto* record = static_cast<BYTE*>(std::malloc(size ? size : 1));
  if (size) std::memcpy(record, data, size);
  const BYTE* end = record + size;
  const BYTE* cursor = record;
  const OemHelper h;
  std::u16string text;
  for (int i = 0; i < 3; ++i) {  // name, text, font face
    const bool read = h.BlobReadWideString(&cursor, end, &text);
    if (cursor < record || cursor > end || text.size() > 256 || (!read && !text.empty()))
      std::abort();
  }
  // Angle and size, then direction, shade and style, a colour word, the
  // colour and another colour word.
  for (int i = 0; i < 2 && end - cursor >= 4; ++i) h.BlobReadDword(&cursor);
  for (int i = 0; i < 3 && end - cursor >= 1; ++i) h.BlobReadByte(&cursor);
  for (int i = 0; i < 3 && end - cursor >= 4; ++i) h.BlobReadDword(&cursor);
  if (cursor > end) std::abort();
  std::free(record);
  return 0;
}
