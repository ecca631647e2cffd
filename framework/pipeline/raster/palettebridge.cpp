// The raster units' view of palettes and clips, over the real classes.
#include <vector>

#include "framework/pipeline/chain/pipeio.h"
#include "framework/pipeline/gstate/clip.h"
#include "framework/pipeline/gstate/color.h"
#include "framework/pipeline/raster/rasterbridge.h"

using namespace kvpipe;

namespace {
constexpr uint8_t kOpaque = 255;
}  // namespace

// The raster units' view of a palette.
// A palette that a restore shared with counted holders carries a reference
// for its bitmap; it goes with the last holder.
void GPaletteDeleter::operator()(GPaletteTable* palette) const {
  if (palette && palette->RemoveReference() <= 0) delete palette;
}
uint32_t PaletteCount(const GPaletteTable& palette) { return palette.GetCount(); }

void PaletteColour(const GPaletteTable& palette, uint32_t index, uint8_t rgb[3]) {
  rgb[0] = rgb[1] = rgb[2] = 0;
  if (index >= palette.GetCount()) return;
  if (auto* c = dynamic_cast<const GRGBColor*>(palette.At(index))) {
    rgb[0] = c->GetRed();
    rgb[1] = c->GetGreen();
    rgb[2] = c->GetBlue();
  }
}

GPaletteHolder MakePalette(const uint8_t* rgb, uint32_t count) {
  GPaletteHolder palette(new GPaletteTable(std::vector<const GColor*>{}));
  for (uint32_t i = 0; i < count; ++i)
    palette->Append(new GRGBColor(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], kOpaque));
  return palette;
}

GPaletteHolder CopyPalette(const GPaletteTable& palette) {
  return GPaletteHolder(new GPaletteTable(palette));
}
bool PalettesEqual(const GPaletteTable& a, const GPaletteTable& b) { return a.IsEqualTo(&b); }
// The raster units' view of a clip.
int32_t ClipRegion(const GClip& clip) { return static_cast<int32_t>(clip.GetClipRegion()); }
bool ClipBounds(const GClip& clip, GRasterRect& out) {
  ShortRect r;
  if (!const_cast<GClip&>(clip).GetBounds(&r)) return false;
  out = GRasterRect{r.left, r.top, r.right, r.bottom};
  return true;
}

// A palette's stored form.
RWspace PaletteReferenceSize(const GPaletteTable* palette) { return RWReferenceStoreSize(palette); }
void WritePalette(RWvostream& s, const GPaletteTable* palette) { RWWriteObject(s, palette); }
void WritePalette(RWFile& f, const GPaletteTable* palette) { RWWriteObject(f, palette); }

namespace {
// A palette is owned by one bitmap: a shared one (a back reference) is copied.
template <class In>
bool ReadPaletteOf(In& in, GPaletteHolder& out) {
  out.reset();
  MPersistentObject* object = nullptr;
  bool fresh = false;
  if (!ReadObjectOfKind(in, kGPaletteTableID, object, &fresh)) return false;
  auto* palette = dynamic_cast<GPaletteTable*>(object);
  if (!palette) return true;
  if (!fresh) palette = new GPaletteTable(*palette);
  palette->AddReference();  // the bitmap's hold, against later back references
  out.reset(palette);
  return true;
}
}  // namespace

bool ReadPalette(RWvistream& s, GPaletteHolder& out) { return ReadPaletteOf(s, out); }
bool ReadPalette(RWFile& f, GPaletteHolder& out) { return ReadPaletteOf(f, out); }
