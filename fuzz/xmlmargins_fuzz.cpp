// Fuzz target: the emulated margins' lookup over any document, paper size
// and resolution; offsets found are never negative.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "oem/render/xmlmargins.h"
#include "platform/com/xmldom.h"
#include "platform/win32/base/wingdi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 9) return 0;
  DEVMODEW dm{};
  std::memcpy(&dm.dmPaperWidth, data, 2);
  std::memcpy(&dm.dmPaperLength, data + 2, 2);
  dm.dmOrientation = short(data[4] & 1 ? 1 : 2);
  uint16_t x = 0, y = 0;
  std::memcpy(&x, data + 5, 2);
  std::memcpy(&y, data + 7, 2);
  XmlDomDocument doc;
  if (!doc.LoadXml(std::string_view(reinterpret_cast<const char*>(data) + 9, size - 9))) return 0;
  if (auto offsets = XmlMarginOffsets(doc, dm, x, y))
    if (offsets->x < 0 || offsets->y < 0) std::abort();
  return 0;
}
