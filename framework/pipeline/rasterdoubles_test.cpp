// Test doubles behind the raster bridge: the raster units see palettes and
// clips only through it, so these stand in for them under names of their own.
#include <array>
#include <vector>

#include "framework/pipeline/rasterbridge.h"

struct TestPalette {
  std::vector<std::array<uint8_t, 3>> entries;
};

struct TestClip {
  int32_t region = 0;
  bool hasRect = true;
  GRasterRect rect;
};

namespace {
// The opaque types are only addresses here: these casts hold because each table or clip was
// created as a TestPalette or TestClip.
const TestPalette& P(const GPaletteTable& p) { return *reinterpret_cast<const TestPalette*>(&p); }
GPaletteTable* Opaque(TestPalette* p) { return reinterpret_cast<GPaletteTable*>(p); }
const TestClip& C(const GClip& c) { return *reinterpret_cast<const TestClip*>(&c); }
}  // namespace

// Casting back before the delete lets the vector's destructor run.
void GPaletteDeleter::operator()(GPaletteTable* p) const { delete reinterpret_cast<TestPalette*>(p); }
uint32_t PaletteCount(const GPaletteTable& p) { return uint32_t(P(p).entries.size()); }
// The index must be below PaletteCount, as it is not checked.
void PaletteColour(const GPaletteTable& p, uint32_t i, uint8_t rgb[3]) {
  for (int c = 0; c < 3; ++c) rgb[c] = P(p).entries[i][c];
}
// Colours are packed three bytes each, so entry 2 comes from bytes 6 to 8. A count of zero gives
// an empty palette, not a null one.
GPaletteHolder MakePalette(const uint8_t* rgb, uint32_t count) {
  auto* p = new TestPalette;
  for (uint32_t i = 0; i < count; ++i) p->entries.push_back({rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]});
  return GPaletteHolder(Opaque(p));
}
GPaletteHolder CopyPalette(const GPaletteTable& p) {
  return GPaletteHolder(Opaque(new TestPalette(P(p))));
}
bool PalettesEqual(const GPaletteTable& a, const GPaletteTable& b) {
  return P(a).entries == P(b).entries;
}
int32_t ClipRegion(const GClip& c) { return C(c).region; }
// Without a rectangle the caller's output stays as it was.
bool ClipBounds(const GClip& c, GRasterRect& out) {
  if (C(c).hasRect) out = C(c).rect;
  return C(c).hasRect;
}

namespace kvtest {
// The caller owns the clip and must release it with DeleteClip, which knows the real type.
GClip* NewClip(GRasterRect r, int32_t region, bool hasRect) {
  auto* c = new TestClip;
  c->rect = r;
  c->region = region;
  c->hasRect = hasRect;
  return reinterpret_cast<GClip*>(c);
}
void DeleteClip(GClip* c) { delete reinterpret_cast<TestClip*>(c); }
}  // namespace kvtest
