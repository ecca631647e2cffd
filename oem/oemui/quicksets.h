// The Quick Set manager: named sets of the sheet's settings. A member of
// COemUI; the sheet hands it its record and a copy of the working device
// mode. Its named sets arrive with the pages; until then the current set's
// name in the device mode stays as it is.
#pragma once

#include "oem/shared/oemdevmode.h"
#include "platform/unidrv/optitem.h"

class CQuickSets {
 public:
  CQuickSets() = default;
  CQuickSets(const CQuickSets&) = delete;
  CQuickSets& operator=(const CQuickSets&) = delete;

  void TakeRecord(OEMCUIPPARAM* param) { sheetParam = param; }
  void TakeDevmode(const OemPrivateDevmode& working) { devmode = working; }
  // The current set's name from the device mode's settings; without the
  // sets' pool the name is left as it is.
  void UpdateCurrentName(OemPrivateDevmode*) {}

  OEMCUIPPARAM* sheetParam = nullptr;
  OemPrivateDevmode devmode{};
};
