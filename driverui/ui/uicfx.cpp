// The per-printer object's configuration import and export.
#include "driverui/cfx/exchange.h"
#include "driverui/ui/gdxvosui.h"

namespace {
// Moves a printer's configuration between a settings tree and the exchange, which is built for one
// call over the tree and this object and is addressed by the printer's name.
RWWString NameOf(GDXVOSUI* object) {
  RWWString name;
  void* handle = nullptr;
  uint32_t third = 0;
  object->GetPrinterNameAndHandle(&name, &handle, &third);
  return name;
}
}  // namespace

void GDXVOSUI::ImportConfiguration(MPersistentObject* tree) {
  GCfxPrinterExchange exchange(tree, this);
  exchange.Import(NameOf(this), 0);
}

void GDXVOSUI::ExportConfiguration(MPersistentObject* tree) {
  GCfxPrinterExchange exchange(tree, this);
  exchange.Export(NameOf(this));
}
