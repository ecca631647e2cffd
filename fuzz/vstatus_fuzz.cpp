// Fuzz target: any bytes as the stored status record, through the walk to
// its VSTATUS value and the record's parse; only the bytes given are read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "oem/oemui/vstatus.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly the input's size, so that reading past it is caught.
  std::vector<uint8_t> bytes(data, data + size);
  std::string value;
  if (!FindVStatusValue(bytes.data(), bytes.size(), &value)) return 0;
  if (value.size() > size) std::abort();
  VStatusRecord record;
  ParseVStatusValue(value, &record);
  for (uint8_t d : record.digit)
    if (d > 15) std::abort();
  return 0;
}
