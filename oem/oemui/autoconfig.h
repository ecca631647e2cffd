// The automatic configuration from the device: it asks the printer which
// options are installed and sets the device sheet's items from the answer.
// Its run comes with the device's configuration; until then it finds
// nothing and answers so.
#pragma once

#include "oem/oemui/featurerules.h"

class CAutoConfig : public CFeatureRules {
 public:
  HANDLE printer = nullptr;
  LPCWSTR printerName = nullptr;
  DWORD language = INVALID_PDL;

  // The "Update Now" run; FALSE when the device could not be asked.
  BOOL Run() { return FALSE; }
  void ShowCommunicationError() {}
};
