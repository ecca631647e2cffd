// Arbitrary bytes as the engine's view of a font file behind the reader
// over the engine's file: the directory search, table lengths, copies and
// addresses, and glyph data through 'head', 'maxp' and 'loca'; a file that
// starts as a collection has its first member read at its offset.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "framework/pipeline/text/tabledata.h"
#include "platform/ddi/font/engfont.h"
#include "render/fonts/fontconsumer.h"
#include "render/fonts/ttfontnt.h"

namespace {
constexpr uint32_t kTags[] = {0x68656164, 0x6C6F6361, 0x676C7966, 0x6D617870,
                              0x636D6170, 0x4F532F32, 0x6E616D65, 0};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  // The view the engine maps: its own copy, exactly as long as the input.
  std::unique_ptr<uint8_t[]> view(new uint8_t[size ? size : 1]);
  if (size) std::memcpy(view.get(), data, size);
  FONTOBJ* font = kvddi::CreateRawFont(view.get(), static_cast<ULONG>(size));
  FontConsumerRecord record;
  if (size >= 16 && std::memcmp(data, "ttcf", 4) == 0)
    record.collectionOffset =
        static_cast<int32_t>(data[12] << 24 | data[13] << 16 | data[14] << 8 | data[15]);
  font->pvConsumer = &record;
  volatile uint32_t sum = 0;
  GTTFontFileNT reader(1);
  for (uint32_t tag : kTags) {
    uint32_t offset = 0;
    sum = sum + static_cast<uint32_t>(FindTableInDirectory(data, size, tag, &offset)) + offset;
    sum = sum + reader.GetTableLength(font, tag);
    sum = sum + static_cast<uint32_t>(reader.CopyFontBytes(font, tag, 0, nullptr, 0));
    uint8_t bytes[64];
    for (uint32_t at : {0u, 2u, 50u, 0xFFFFFFF0u})
      sum = sum + static_cast<uint32_t>(reader.CopyFontBytes(font, tag, at, bytes, sizeof bytes));
    const uint8_t* address = nullptr;
    sum = sum + static_cast<uint32_t>(reader.GetFontBytesAddress(font, tag, 4, &address, 1000));
    std::unique_ptr<GTableData> table;
    if (reader.GetTableData(font, tag, &table, 16) == 16) sum = sum + table->GetData()[15];
  }
  for (uint32_t g : {0u, 1u, 2u, 3u, 5u, 40u, 300u, 0xFFFEu, 0xFFFFu}) {
    std::unique_ptr<GTableData> glyph;
    const uint32_t n = reader.GetGlyphData(font, g % 2, static_cast<uint16_t>(g), &glyph);
    if (n && glyph) sum = sum + glyph->GetData()[n - 1];
    sum = sum + reader.GetGlyphOffset(font, static_cast<uint16_t>(g));
    sum = sum + reader.GetGlyphOutlineSize(font, static_cast<uint16_t>(g), nullptr);
  }
  int16_t position = 0, thickness = 0;
  sum = sum + reader.GetUnderlineMetrics(font, 0, &position, &thickness);
  (void)sum;
  font->pvConsumer = nullptr;
  kvddi::DeleteFont(font);
  return 0;
}
