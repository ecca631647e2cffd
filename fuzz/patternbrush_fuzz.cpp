// Fuzz target: a brush's pattern of any format, size, pixels and colour
// table realised by the plug-in and downloaded as a raster fill; a record
// it accepts holds an indexed bitmap of the pattern's size (twice it at
// 600 dpi) and at most 256 palette entries.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "oem/render/glemitter.h"
#include "oem/render/patternbrush.h"
#include "oem/shared/oemdevmode.h"
#include "platform/ddi/gdi/engdraw.h"
#include "testing/oemdevice.h"

// Builds a source bitmap and a colour translation from the input, has OemRealizeBrush turn them
// into a record on a brush, then checks that record and sends it to the device. Five header bytes
// give format, width, height, resolution and palette length; three-byte palette entries follow,
// and what remains becomes pixels. A refused pattern is a valid outcome and skips the checks, but
// once a record is accepted, programming its pens and downloading it must both succeed.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  static constexpr ULONG kFormats[] = {BMF_1BPP,  BMF_4BPP,  BMF_8BPP,
                                       BMF_16BPP, BMF_24BPP, BMF_32BPP};
  const ULONG format = kFormats[data[0] % 6];
  const LONG width = 1 + data[1] % 40, height = 1 + data[2] % 40;
  const short resolution = (data[3] & 1) ? 600 : 300;
  const size_t entries = data[4];
  size_t at = 5;
  std::vector<ULONG> table;
  // Stops early when fewer than three bytes are left, so the table may be shorter than asked and
  // `at` never passes `size`; the subtraction in the pixel copy relies on that.
  for (size_t i = 0; i < entries && at + 3 <= size; ++i, at += 3)
    table.push_back(ULONG(data[at]) | ULONG(data[at + 1]) << 8 | ULONG(data[at + 2]) << 16);

  DEVMODEW pub{};
  pub.dmYResolution = pub.dmPrintQuality = resolution;
  OemPrivateDevmode dm{};
  dm.colorMode = 2;
  KvOemTestDevice dev;
  dev.fDevice.pPublicDM = &pub;
  dev.fDevice.pOEMDM = &dm;
  dev.fPdev.vectorOutput = 1;
  dev.fPdev.colorFormat = 4;
  dev.fPdev.penCount = 12;
  SURFOBJ target{};
  target.dhpdev = dev.Device();

  HSURF handle = reinterpret_cast<HSURF>(
      EngCreateBitmap(SIZEL{width, height}, 0, format, BMF_TOPDOWN, nullptr));
  if (!handle) return 0;
  SURFOBJ* pattern = EngLockSurface(handle);
  if (pattern && pattern->pvBits)
    std::memcpy(pattern->pvBits, data + at, std::min<size_t>(pattern->cjBits, size - at));
  XLATEOBJ translation{0,
                       XO_TABLE,
                       PAL_INDEXED,
                       PAL_RGB,
                       ULONG(table.size()),
                       table.empty() ? nullptr : table.data()};
  // The hatch brush only serves as the owner whose pvRbrush receives the record; the pattern to
  // realise is passed separately.
  auto owner = kvgdi::MakeHatchBrush(HS_CROSS, 0, 0xFFFFFF);
  if (pattern && owner &&
      OemRealizeBrush(owner.get(), &target, pattern, nullptr, &translation, 6)) {
    const auto* record = static_cast<const RealizedBrush*>(owner->pvRbrush);
    const RealizedPattern& p = record->pattern;
    // A 40 by 10 pattern must come back as 80 by 20 at 600 dpi and unchanged at 300.
    const LONG scale = resolution >= 600 ? 2 : 1;
    if (record->bitmap != &p || p.width != width * scale || p.height != height * scale ||
        p.paletteCount > kMaxPatternColours ||
        (p.bitsPerPixel != 1 && p.bitsPerPixel != 4 && p.bitsPerPixel != 8))
      std::abort();
    if (!ProgramPatternPens(dev.Device(), p) || !DownloadRasterFill(dev.Device(), p, 4))
      std::abort();
  }
  // The lock is released before the surface behind it is deleted.
  if (pattern) EngUnlockSurface(pattern);
  EngDeleteSurface(handle);
  return 0;
}
