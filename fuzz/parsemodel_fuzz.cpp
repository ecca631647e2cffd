// Device ids, pooled port texts and UNC paths of any length and bytes: the
// model is cut to its field and ends inside it, each pooled port fits its
// buffer, and a split path stays inside the record's host and share.
//
// Input: byte 0 picks the model buffer's size (1-64); the rest is the text
// given to all three.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "toolbox/bus/bus.h"
#include "toolbox/bus/busrecords.h"
#include "toolbox/bus/portdiscovery.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 2048) return 0;
  const size_t capacity = 1 + data[0] % 64;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  char model[64];
  std::memset(model, 0x5A, sizeof model);
  if (CPortDiscovery::ParseModel(model, capacity, text.c_str())) {
    if (strnlen(model, capacity) >= capacity) std::abort();
    const char* item = std::strstr(text.c_str(), "MDL:");
    if (!item && !std::strstr(text.c_str(), "MODEL:")) std::abort();
  }
  for (size_t i = capacity; i < sizeof model; ++i)
    if (model[i] != 0x5A) std::abort();  // nothing written past the field

  const int count = Bus::NumOfPooledPorts(text.c_str());
  for (int i = 1; i <= count + 1 && i < 40; ++i) {
    char port[256] = {};
    if (Bus::GetOnePort(port, sizeof port, text.c_str(), static_cast<uint16_t>(i)) &&
        strnlen(port, sizeof port) == sizeof port)
      std::abort();
    if (i <= count && port[0] == 0) std::abort();  // every counted port has a name
  }

  PrinterPortInfo record{};
  if (Bus::SplitUNCPath(text.c_str(), record.fRemoteHostName, record.fRemoteShareName)) {
    if (strnlen(record.fRemoteHostName, sizeof record.fRemoteHostName) ==
            sizeof record.fRemoteHostName ||
        strnlen(record.fRemoteShareName, sizeof record.fRemoteShareName) ==
            sizeof record.fRemoteShareName)
      std::abort();
  }
  return 0;
}
