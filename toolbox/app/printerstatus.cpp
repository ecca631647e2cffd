// The printer status object's port test and its way to the printer.
#include "toolbox/app/printerstatus.h"

bool CPrinterStatus::IsNetworkOrShared() const {
  return fPortType == ePort_SNMP || fPortType == ePort_LShared;
}

int CPrinterStatus::Query(uint16_t query, void* buffer, uint32_t size) {
  if (!fLink || !buffer) return 0;
  return fLink->QueryPrinter(query, buffer, size);
}

int CPrinterStatus::QueryPjlCounter(int counter, std::string& value) {
  value.clear();
  if (!fLink) return 0;
  if (fLink->QueryPjlCounter(counter, value)) return 1;
  value.clear();
  return 0;
}

void CPrinterStatus::Alert(uint32_t) {}
