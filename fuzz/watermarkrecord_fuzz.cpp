// Random stored watermark records: the reader stays inside the value, keeps
// every text within its 255 characters, and a record it reads packs into a
// record that reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "oem/oemui/watermarkeditor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact heap block, so that a read past the value shows.
  auto value = std::make_unique<BYTE[]>(size ? size : 1);
  std::copy(data, data + size, value.get());
  WatermarkEntry e;
  if (!UnpackWatermarkEntry(value.get(), static_cast<DWORD>(size), &e)) return 0;
  if (e.name.size() > 255 || e.text.size() > 255 || e.font.size() > 255) std::abort();
  const std::vector<BYTE> record = CWatermarkEditor::PackEntry(e);
  WatermarkEntry back;
  if (record.size() != kWatermarkRecordSize ||
      !UnpackWatermarkEntry(record.data(), kWatermarkRecordSize, &back) || back.name != e.name ||
      back.text != e.text || back.font != e.font || back.angle != (e.angle & 0xFFFF) ||
      back.size != (e.size & 0xFFFF) || back.direction != e.direction || back.shade != e.shade ||
      back.style != e.style || back.colour != (e.colour & 0xFFFF))
    std::abort();
  return 0;
}
