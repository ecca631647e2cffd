// Engine brushes and colour translations.
#include "platform/ddi/gdi/engobj.h"

PVOID BRUSHOBJ_pvAllocRbrush(BRUSHOBJ* brush, ULONG bytes) {
  if (!brush || bytes == 0 || bytes > (1u << 24)) return nullptr;
  // Every brush the engine hands a driver is one of its own.
  auto* owner = static_cast<kvgdi::Brush*>(brush);
  owner->realisation.assign(bytes, 0);
  brush->pvRbrush = owner->realisation.data();
  return brush->pvRbrush;
}

// The engine would ask the driver to realise a pattern brush here; the
// engine side makes solid brushes only, so there is never one to realise.
PVOID BRUSHOBJ_pvGetRbrush(BRUSHOBJ* brush) { return brush ? brush->pvRbrush : nullptr; }

ULONG BRUSHOBJ_ulGetBrushColor(BRUSHOBJ* brush) { return brush ? brush->iSolidColor : 0; }

ULONG XLATEOBJ_iXlate(XLATEOBJ* translation, ULONG colour) {
  if (!translation || (translation->flXlate & XO_TRIVIAL) || !translation->pulXlate) return colour;
  return colour < translation->cEntries ? translation->pulXlate[colour] : 0;
}

ULONG* XLATEOBJ_piVector(XLATEOBJ* translation) {
  return translation ? translation->pulXlate : nullptr;
}

namespace kvgdi {

Brush::Brush(ULONG colour) : BRUSHOBJ{colour, nullptr, 0} {}

Brush::~Brush() = default;

}  // namespace kvgdi
