// Merges and validates arbitrary bytes as an application's device mode, in
// both private forms: every input is refused or merged, never read past
// the bytes given.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "driverui/devmode/devmode.h"
#include "testing/devmodetest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact copy, so that a read past its end is an overrun.
  std::vector<uint8_t> bytes(data, data + size);
  for (int16_t codec : {1, 0}) {
    TestStore store(codec);
    GDevMode dm(&store, nullptr);
    uint32_t failed = 0;
    dm.Validate(bytes.data(), bytes.size(), 1, &failed);
    dm.Merge(bytes.data(), bytes.size());
    dm.IsSame(bytes.data(), bytes.size());
    std::vector<uint8_t> out(devmode::kTotalSize);
    dm.CopyOut(out.data(), out.size());
  }
  return 0;
}
