// The per-printer object's configuration import and export.
#include "driverui/cfx/exchange.h"
#include "driverui/ui/gdxvosui.h"

void GDXVOSUI::ImportConfiguration(MPersistentObject* tree) {
  RWWString name;
  void* handle = nullptr;
  uint32_t third = 0;
  GetPrinterNameAndHandle(&name, &handle, &third);
  GCfxPrinterExchange exchange(tree, this);
  exchange.Import(name, 0);
}

void GDXVOSUI::ExportConfiguration(MPersistentObject* tree) {
  RWWString name;
  void* handle = nullptr;
  uint32_t third = 0;
  GetPrinterNameAndHandle(&name, &handle, &third);
  GCfxPrinterExchange exchange(tree, this);
  exchange.Export(name);
}
