// Double dispatch of the setting attributes: each Accept calls the one
// handler of the visiting peripheral that belongs to its class. Kept apart
// so that only this unit needs the peripheral's interface.
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/attributecomposite.h"
#include "framework/pipeline/chain/peripheral.h"

uint32_t GValueAttribute::Accept(GPeripheral* peripheral) {
  return peripheral ? peripheral->SetValueAttribute(this) : 0;
}

uint32_t GStringAttribute::Accept(GPeripheral* peripheral) {
  return peripheral ? peripheral->SetStringAttribute(this) : 0;
}

uint32_t GRangeAttribute::Accept(GPeripheral* peripheral) {
  return peripheral ? peripheral->SetRangeAttribute(this) : 0;
}

uint32_t GEnumAttribute::Accept(GPeripheral* peripheral) {
  uint32_t result = peripheral ? peripheral->SetEnumAttribute(this) : 0;
  SetChanged(0);
  return result;
}
