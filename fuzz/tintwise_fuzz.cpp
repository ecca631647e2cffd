// Fuzz target: the description's "[F][KVTintwise]" colour maps in any text,
// parsed and sent for each object type; every node's texts stay
// terminated inside their fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "oem/render/colormaps.h"
#include "testing/oemdevice.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string text;
  for (size_t i = 0; i + 1 < size; i += 2) text.push_back(char16_t(data[i] | data[i + 1] << 8));
  KvOemTestDevice device;
  ParseColorMaps(device.fPdev, text,
                 [](std::u16string_view feature) { return std::u16string(feature.substr(0, 8)); });
  for (const ColorMapNode& node : device.fPdev.colorMaps)
    if (node.command[255] != 0 || node.objectType[255] != 0) std::abort();
  SelectTextColorMap(device.Device());
  SelectGraphicsColorMap(device.Device());
  SelectPhotoColorMap(device.Device());
  return 0;
}
