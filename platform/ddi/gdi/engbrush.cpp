// Engine brushes and colour translations.
#include <mutex>
#include <unordered_set>

#include "platform/ddi/gdi/engobj.h"

namespace {

// The brushes the engine made, so that a brush object can be told apart
// from one a driver built itself.
std::mutex& BrushMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}
std::unordered_set<const BRUSHOBJ*>& LiveBrushes() {
  static auto* live = new std::unordered_set<const BRUSHOBJ*>;
  return *live;
}

}  // namespace

PVOID BRUSHOBJ_pvAllocRbrush(BRUSHOBJ* brush, ULONG bytes) {
  kvgdi::Brush* owner = kvgdi::EngineBrushOf(brush);
  if (!owner || bytes == 0 || bytes > (1u << 24)) return nullptr;
  owner->realisation.assign(bytes, 0);
  brush->pvRbrush = owner->realisation.data();
  return brush->pvRbrush;
}

// The first request of a pattern brush's realisation asks the driver for
// it; a solid brush, or one the driver does not realise, has none.
PVOID BRUSHOBJ_pvGetRbrush(BRUSHOBJ* brush) {
  if (!brush) return nullptr;
  kvgdi::Brush* owner = kvgdi::EngineBrushOf(brush);
  if (!brush->pvRbrush && owner && owner->realize && brush->iSolidColor == 0xFFFFFFFF) {
    SURFOBJ* pattern = owner->patternSurface ? EngLockSurface(owner->patternSurface) : nullptr;
    if (!owner->realize(brush, owner->realizeTarget, pattern, nullptr, &owner->translation,
                        owner->hatch)) {
      owner->realisation.clear();
      brush->pvRbrush = nullptr;
    }
    if (pattern) EngUnlockSurface(pattern);
  }
  return brush->pvRbrush;
}

ULONG BRUSHOBJ_ulGetBrushColor(BRUSHOBJ* brush) { return brush ? brush->iSolidColor : 0; }

// An indexed source goes through the table; direct colours change only
// their byte order between RGB and BGR palettes.
ULONG XLATEOBJ_iXlate(XLATEOBJ* translation, ULONG colour) {
  if (!translation || (translation->flXlate & XO_TRIVIAL)) return colour;
  if (translation->pulXlate && translation->cEntries)
    return colour < translation->cEntries ? translation->pulXlate[colour] : 0;
  const bool swap = (translation->iSrcType == PAL_BGR && translation->iDstType == PAL_RGB) ||
                    (translation->iSrcType == PAL_RGB && translation->iDstType == PAL_BGR);
  return swap ? ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF) : colour;
}

// The table of an indexed source; none for direct colours.
ULONG* XLATEOBJ_piVector(XLATEOBJ* translation) {
  if (!translation || !translation->cEntries) return nullptr;
  return translation->pulXlate;
}

namespace kvgdi {

Brush::Brush(ULONG colour, ULONG mode)
    : BRUSHOBJ{colour == 0xFFFFFFFF ? colour : DeviceColourOf(mode, colour), nullptr, 0},
      paletteMode(mode) {
  std::lock_guard lock(BrushMutex());
  LiveBrushes().insert(this);
}

Brush::~Brush() {
  if (patternSurface) EngDeleteSurface(patternSurface);
  std::lock_guard lock(BrushMutex());
  LiveBrushes().erase(this);
}

Brush* EngineBrushOf(BRUSHOBJ* brush) {
  if (!brush) return nullptr;
  std::lock_guard lock(BrushMutex());
  return LiveBrushes().count(brush) ? static_cast<Brush*>(brush) : nullptr;
}

ULONG DeviceColourOf(ULONG paletteMode, ULONG colour) {
  if (paletteMode != PAL_RGB) return colour;
  return ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

// Exchanging red and blue is its own inverse.
ULONG EngineColourOf(ULONG paletteMode, ULONG colour) {
  return DeviceColourOf(paletteMode, colour);
}

ULONG SolidColourOf(BRUSHOBJ* brush) {
  if (!brush) return 0;
  const Brush* engine = EngineBrushOf(brush);
  return engine ? EngineColourOf(engine->paletteMode, brush->iSolidColor) : brush->iSolidColor;
}

ULONG PaletteModeOf(HPALETTE palette) {
  ULONG mode = 0;
  if (!palette) return PAL_BGR;
  EngQueryPalette(palette, &mode, 0, nullptr);
  return mode ? mode : PAL_BGR;
}

}  // namespace kvgdi
