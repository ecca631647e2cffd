// The framing around the device mode's compressed private part: the input
// is the plain part (the settings-tree stream or the object form), which
// the target compresses (zlib, or LZW for the older form) into a default
// device mode and frames with the length and capacity words the first byte
// picks (exact, cut, overstated, past the area), then merges, validates and
// copies the device mode out. Random bytes as a whole device mode almost
// never reach past the compressed stream's own checks; here every input
// does.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "driverui/devmode/devmode.h"
#include "support/lebytes.h"
#include "testing/devmodetest.h"

namespace {

// The compressed bytes of `plain`, at most the data area's capacity.
std::vector<uint8_t> Pack(const uint8_t* plain, size_t size, bool lzw) {
  std::vector<uint8_t> packed(devmode::kDataCapacity + 64, 0);
  const size_t written =
      devmode::RunPrivateCodec(true, lzw, plain, size, packed.data(), packed.size());
  packed.resize(written);
  return packed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t how = data[0];
  const int16_t codec = (how & 1) ? 1 : 0;
  const bool lzw = (how & 2) != 0;
  std::vector<uint8_t> packed = Pack(data + 1, size - 1, lzw);
  if (packed.empty()) return 0;

  TestStore store(codec);
  GDevMode mode(&store, nullptr);
  mode.SetDefaults();
  std::vector<uint8_t> dm(devmode::kTotalSize, 0);
  if (mode.CopyOut(dm.data(), dm.size()) != devmode::kTotalSize) return 0;
  const size_t room = std::min(packed.size(), devmode::kDataCapacity);
  std::fill(dm.begin() + devmode::kData, dm.end(), uint8_t{0});
  std::copy_n(packed.begin(), room, dm.begin() + devmode::kData);
  // The length word: exact, cut short, overstated within the area, or past it.
  size_t length = packed.size();
  switch ((how >> 2) & 3) {
    case 1:
      length = length > 1 ? length / 2 : 0;
      break;
    case 2:
      length = std::min(length + 7, devmode::kDataCapacity);
      break;
    case 3:
      length = devmode::kDataCapacity + 1 + (how >> 4);
      break;
  }
  StoreU16(dm.data() + devmode::kLengthField, static_cast<uint16_t>(length));
  // The older forms: a smaller private part, whose reader also tries LZW.
  if (how & 0x40)
    StoreU16(dm.data() + devmode::kExtra, static_cast<uint16_t>(devmode::kDriverExtra - 4));
  if (how & 0x80) StoreU16(dm.data() + devmode::kCapacityField, static_cast<uint16_t>(room));

  uint32_t failed = 0;
  mode.Validate(dm.data(), dm.size(), 1, &failed);
  mode.Merge(dm.data(), dm.size());
  mode.IsSame(dm.data(), dm.size());
  std::vector<uint8_t> out(devmode::kTotalSize);
  mode.CopyOut(out.data(), out.size());
  return 0;
}
