// Stand-in answers for the palette and clip calls of the raster units, for
// builds without the palette and clip classes: no palettes (every palette
// reads as empty and none is made) and clips without rectangles. They are
// weak, so that the definitions over the real classes replace them.
#include "framework/pipeline/rasterbridge.h"

#include "platform/rw/collect.h"
#include "platform/rw/rwfile.h"
#include "platform/rw/vstream.h"

#define KV_RASTER_WEAK __attribute__((weak))

namespace {
uint8_t LumaStandIn(uint8_t r, uint8_t g, uint8_t b) {
  return uint8_t((76u * r + 151u * g + 28u * b + 255u) / 256u);
}

template <class In>
bool ReadNoPalette(In& in, GPaletteHolder& out) {
  out.reset();
  bool fresh = false;
  RWCollectable* object = RWReadObject(in, &fresh);
  if (!object) return true;
  // Without the palette class no stored palette can be taken.
  if (fresh) delete object;
  RWRejectObject(in);
  return false;
}
}  // namespace

KV_RASTER_WEAK void GPaletteDeleter::operator()(GPaletteTable*) const {}
KV_RASTER_WEAK uint32_t PaletteCount(const GPaletteTable&) { return 0; }
KV_RASTER_WEAK void PaletteColour(const GPaletteTable&, uint32_t, uint8_t rgb[3]) {
  rgb[0] = rgb[1] = rgb[2] = 0;
}
KV_RASTER_WEAK GPaletteHolder MakePalette(const uint8_t*, uint32_t) { return nullptr; }
KV_RASTER_WEAK GPaletteHolder CopyPalette(const GPaletteTable&) { return nullptr; }
KV_RASTER_WEAK bool PalettesEqual(const GPaletteTable& a, const GPaletteTable& b) {
  return &a == &b;
}
KV_RASTER_WEAK RWspace PaletteReferenceSize(const GPaletteTable*) {
  return RWReferenceStoreSize(nullptr);
}
KV_RASTER_WEAK void WritePalette(RWvostream& s, const GPaletteTable*) { RWWriteObject(s, nullptr); }
KV_RASTER_WEAK void WritePalette(RWFile& f, const GPaletteTable*) { RWWriteObject(f, nullptr); }
KV_RASTER_WEAK bool ReadPalette(RWvistream& s, GPaletteHolder& out) {
  return ReadNoPalette(s, out) && !s.fail();
}
KV_RASTER_WEAK bool ReadPalette(RWFile& f, GPaletteHolder& out) {
  return ReadNoPalette(f, out) && !f.Error();
}
KV_RASTER_WEAK GGrayConverter StandardGrayConverter() { return &LumaStandIn; }
KV_RASTER_WEAK int32_t ClipRegion(const GClip&) { return 1; }
KV_RASTER_WEAK bool ClipBounds(const GClip&, GRasterRect&) { return false; }
