// Fuzz target: a TrueType file or collection as an application's font
// hands it over: its members' names and the code page of their languages,
// every read bounded by the file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "render/device/nttextmath.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FindFontInCollection(data, size, u"Test Face");
  CodePageFromNameTable(data, size);
  uint32_t offset = 0;
  FindTableInDirectory(data, size, 0, 0x6E616D65, &offset);
  return 0;
}
