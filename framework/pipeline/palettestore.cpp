// The raster units' view of a palette's stored form, over the real class.
// A unit apart from palettebridge.cpp: tests with palette doubles of their
// own still store and read real palettes.
#include "framework/pipeline/color.h"
#include "framework/pipeline/pipeio.h"
#include "framework/pipeline/rasterbridge.h"

using namespace kvpipe;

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
