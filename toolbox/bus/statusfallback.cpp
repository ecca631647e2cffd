// The status queries' fallback on the device status string.
#include "toolbox/bus/statusfallback.h"

#include <algorithm>
#include <string>

#include "toolbox/bus/inklevelcache.h"
#include "toolbox/bus/iochannel.h"

namespace {

// The work buffer the string is read into: the text from byte 1, up to
// 256 bytes, then its terminator.
constexpr uint32_t kStatusTextCapacity = 256;
// Byte 0 stays unused, so the text and its terminator need 258 bytes at most.
constexpr size_t kStatusWorkBuffer = 262;

// How each layout's cached text is read back, in the order of
// InkLevelLayout.
struct LayoutReadBack {
  size_t fSize;
  void (*fStore)(uint32_t number, uint8_t* record);
};
// Indexed by the enum's value: a new layout needs its row at the same position.
constexpr LayoutReadBack kReadBack[] = {{kSupplyLevelReadSize, StoreSupplyLevels},
                                        {kTwoLevelReadSize, StoreTwoLevels},
                                        {kThreeLevelReadSize, StoreThreeLevels}};

}  // namespace

bool ReadDeviceStatus(CIOChannel* channel, DeviceStatusValues* values) {
  *values = DeviceStatusValues{};
  if (!channel) return false;
  char work[kStatusWorkBuffer] = {};
  uint32_t length = 0;
  if (!channel->ReadStatus(work + 1, kStatusTextCapacity, &length, "")) return false;
  // The channel's reported length may exceed the capacity. Cut to 256, it puts the terminator at
  // index 257 at the latest, inside the work buffer.
  const uint32_t size = std::min(length, kStatusTextCapacity);
  work[1 + size] = '\0';
  if (work[1] == '\0') return false;
  *values = ParseDeviceStatus(work + 1, size);
  return true;
}

int AnswerFromInkLevelCache(CIOChannel* channel, const CInkLevelCache& cache, InkLevelLayout layout,
                            uint8_t* record) {
  DeviceStatusValues values;
  if (ReadDeviceStatus(channel, &values)) {
    std::string text;
    switch (layout) {
      case InkLevelLayout::kSupply:
        text = SupplyLevelText(values.fS);
        break;
      case InkLevelLayout::kTwo:
        // Leaving here keeps both the cache and the record as they were.
        if (!TwoLevelText(values.fS, &text)) return 0;
        break;
      case InkLevelLayout::kThree:
        text = ThreeLevelText(values.fS);
        break;
    }
    // A string without an S value must not overwrite the levels cached earlier; they answer
    // instead.
    if (values.fS[0]) cache.Write(text);
  } else if (!channel || !channel->HasQueuedJob()) {
    return 0;
  }
  const LayoutReadBack& back = kReadBack[static_cast<int>(layout)];
  // The record is filled from the cache even right after a write, so a fresh string and a queued
  // job take the same path.
  back.fStore(CachedLevelNumber(cache.Read(back.fSize).c_str(), back.fSize), record);
  return 1;
}

int AnswerFromDeviceStatus(CIOChannel* channel, uint16_t id, uint8_t* record) {
  DeviceStatusValues values;
  // These flags are not cached, so a queued job doesn't help here: without a string there is no
  // answer.
  if (!ReadDeviceStatus(channel, &values)) return 0;
  switch (id) {
    case 146:
      StoreDuplexFlag(values.fS, record);
      return 1;
    case 147:
      StoreTray2Flag(values.fS, record);
      return 1;
    case 158:
      // The trays are the one answer here that needs the Z value as well as S.
      StoreTrayStatus(values.fS, values.fZ, record);
      return 1;
    default:
      return 0;
  }
}
