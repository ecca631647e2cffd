// What the plug-in hands the universal driver with its option items: the
// callback data of each sheet (allocated zeroed from the driver's heap of
// the call, read by the item callbacks), and the printer's custom range.
#pragma once

#include "platform/unidrv/optitem.h"
#include "platform/win32/base/windef.h"

class CFeatureRules;
class CXmlRules;
class COemUI;
struct OemPrivateDevmode;
struct PrinterContext;

// The document sheet's callback data.
struct OemUserData {
  CFeatureRules* rules;
  PrinterContext* context;
  CXmlRules* xmlRules;
  OemPrivateDevmode* workingDevmode;
  COemUI* ui;
};

// The device sheet's callback data.
struct OemDeviceUserData {
  HMODULE stringLibrary;
  WCHAR helpFile[256];
  CFeatureRules* rules;
  COemUI* ui;
};

// Reads printer data "CustomRange" ("W_H") into the two numbers and answers
// the status of the read; a text without its second number leaves height
// as it was.
DWORD ReadCustomRange(HANDLE printer, LONG* width, LONG* height);
