// Texts of the pages.
#include "driverui/pages/pagetext.h"

#include "driverui/pages/uiutil.h"
#include "framework/object/os/unicode.h"

// Wraps calls that fill an out parameter so that the pages get standard strings by value; both
// conversions take a bare pointer, so text ends at its first null.
std::u16string UIText(uint32_t id) {
  std::u16string text;
  LoadUIString(id, &text);
  return text;
}

std::string NarrowText(const std::u16string& text) {
  RWCString narrow;
  ToNarrowString(text.c_str(), narrow);
  return std::string(narrow.data(), narrow.length());
}

std::u16string WideText(const std::string& text) {
  RWWString wide;
  ToWideString(text.c_str(), wide);
  return std::u16string(wide.data(), wide.length());
}
