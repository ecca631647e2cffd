// Test doubles of the palette and clip classes behind the raster bridge.
#include <array>
#include <vector>

#include "framework/pipeline/rasterbridge.h"

class GPaletteTable {
 public:
  std::vector<std::array<uint8_t, 3>> entries;
};

class GClip {
 public:
  int32_t region = 0;
  bool hasRect = true;
  GRasterRect rect;
};

void GPaletteDeleter::operator()(GPaletteTable* p) const { delete p; }
uint32_t PaletteCount(const GPaletteTable& p) { return uint32_t(p.entries.size()); }
void PaletteColour(const GPaletteTable& p, uint32_t i, uint8_t rgb[3]) {
  for (int c = 0; c < 3; ++c) rgb[c] = p.entries[i][c];
}
GPaletteHolder MakePalette(const uint8_t* rgb, uint32_t count) {
  GPaletteHolder p(new GPaletteTable);
  for (uint32_t i = 0; i < count; ++i) p->entries.push_back({rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]});
  return p;
}
GPaletteHolder CopyPalette(const GPaletteTable& p) { return GPaletteHolder(new GPaletteTable(p)); }
bool PalettesEqual(const GPaletteTable& a, const GPaletteTable& b) { return a.entries == b.entries; }
int32_t ClipRegion(const GClip& c) { return c.region; }
bool ClipBounds(const GClip& c, GRasterRect& out) {
  if (c.hasRect) out = c.rect;
  return c.hasRect;
}

namespace kvtest {
GClip* NewClip(GRasterRect r, int32_t region, bool hasRect) {
  auto* c = new GClip;
  c->rect = r;
  c->region = region;
  c->hasRect = hasRect;
  return c;
}
void DeleteClip(GClip* c) { delete c; }
}  // namespace kvtest
