// The rules of the printer's XML helper file.
// A member of COemUI; its behaviour arrives with the sheets.
#pragma once

class CXmlRules {
 public:
  CXmlRules() = default;
  CXmlRules(const CXmlRules&) = delete;
  CXmlRules& operator=(const CXmlRules&) = delete;
};
