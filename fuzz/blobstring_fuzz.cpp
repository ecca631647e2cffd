// Random bytes read as a run of stored strings: every read stays inside the
// bytes, holds no zero unit and at most 256 units, and moves the cursor by
// 2 x units + 3 (to the end at most), or fails with the cursor at the end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "oem/shared/oemhelper.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto bytes = std::make_unique<BYTE[]>(size ? size : 1);
  std::copy(data, data + size, bytes.get());
  const OemHelper helper;
  const BYTE* cursor = bytes.get();
  const BYTE* const end = bytes.get() + size;
  while (cursor < end) {
    const BYTE* before = cursor;
    std::u16string text;
    const bool read = helper.BlobReadWideString(&cursor, end, &text);
    if (cursor < before || cursor > end || text.size() > 256) std::abort();
    if (!read) {
      if (cursor != end || !text.empty()) std::abort();
      break;
    }
    for (char16_t c : text)
      if (c == 0) std::abort();
    const size_t step = 2 * text.size() + 3;
    if (cursor != end && static_cast<size_t>(cursor - before) != step) std::abort();
  }
  return 0;
}
