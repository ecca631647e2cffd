// Fuzz target: the plug-in's Escape hook with any code, input and output
// size over a random device mode and printer data; nothing is read or
// written outside the buffers given.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "oem/render/escapes.h"
#include "oem/render/hooks.h"
#include "oem/shared/oemdevmode.h"
#include "testing/oemdevice.h"
#include "testing/oemenvironment.h"

namespace {

constexpr ULONG kCodes[] = {
    kEscShowManualDuplex, kEscQueryPrintableArea, kEscQuerySettings,   kEscSetPageWatermark,
    kEscQueryJobStorage,  kEscDrawPatternRect,    kEscQueryEscSupport, 4000};

// Takes the next n bytes (fewer at the end).
std::vector<uint8_t> Take(const uint8_t*& data, size_t& size, size_t n) {
  n = std::min(n, size);
  std::vector<uint8_t> out(data, data + n);
  data += n;
  size -= n;
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  const ULONG code = kCodes[data[0] % std::size(kCodes)];
  const size_t outSize = (size_t(data[1]) | size_t(data[2]) << 8) % 2048;
  const size_t inSize = (size_t(data[3]) | size_t(data[4]) << 8) % 512;
  const uint8_t dataLengths = data[5];
  const bool vector = data[6] & 1;
  data += 8;
  size -= 8;
  auto env = std::make_unique<KvFakeJobEnvironment>();
  KvFakeJobEnvironment& e = *env;
  KvOemTestDevice device;
  device.fPdev.environment = std::move(env);
  device.fPdev.vectorOutput = vector;
  device.fPdev.currentPalette = device.fPdev.lastRop = -1;
  OemPrivateDevmode dm{};
  const std::vector<uint8_t> dmBytes = Take(data, size, 256);
  // The words the escapes read live in the second half of the device mode.
  if (!dmBytes.empty())
    std::memcpy(reinterpret_cast<uint8_t*>(&dm) + 1700, dmBytes.data(),
                std::min<size_t>(dmBytes.size(), kOemDevmodeSize - 1700));
  std::vector<uint8_t> tail = Take(data, size, 128);
  if (!tail.empty()) std::memcpy(reinterpret_cast<uint8_t*>(&dm) + 4512, tail.data(), tail.size());
  DEVMODEW pub{};
  pub.dmOrientation = short(1 + (dataLengths & 1));
  pub.dmPaperSize = short(dataLengths);
  pub.dmPaperWidth = 2032;
  pub.dmPaperLength = 3556;
  pub.dmYResolution = pub.dmPrintQuality = 600;
  device.fDevice.pOEMDM = &dm;
  device.fDevice.pPublicDM = &pub;
  e.printerData[u"KVFormCount"] = Take(data, size, dataLengths & 7);
  e.printerData[u"KVFORMINFOREGDATA"] = Take(data, size, (dataLengths >> 3) & 15);
  e.printerData[u"KVCustomPaperSizeCount"] = Take(data, size, 4);
  e.printerData[u"KVCustomPaperSizeDimensions"] = Take(data, size, 40);
  e.perUser[u"ShowJobStorageDlg"] = Take(data, size, 1);
  std::vector<uint8_t> input = Take(data, size, inSize);
  auto output = std::make_unique<uint8_t[]>(outSize + 1);
  SURFOBJ surface{};
  surface.dhpdev = device.Device();
  OemEscape(&surface, code, ULONG(input.size()), input.empty() ? nullptr : input.data(),
            ULONG(outSize), outSize ? output.get() : nullptr);
  return 0;
}
