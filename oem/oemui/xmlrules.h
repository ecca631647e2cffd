// The rules of the printer's XML helper file.
// A member of COemUI; its behaviour arrives with the sheets.
#pragma once

#include "platform/win32/base/windef.h"

class CXmlRules {
 public:
  CXmlRules() = default;
  CXmlRules(const CXmlRules&) = delete;
  CXmlRules& operator=(const CXmlRules&) = delete;

  // Whether the printer's helper file is loaded; none is until the helper
  // file's reader comes.
  BOOL IsLoaded() const { return FALSE; }
  // Runs the file's macros of a feature's option; nothing without a file.
  void RunFeatureMacros(LPCWSTR, LPCWSTR) {}
};
