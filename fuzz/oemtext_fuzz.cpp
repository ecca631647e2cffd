// Arbitrary UTF-16 text through the control-panel text cleaners and the
// memory-name parsers: every encoding leaves the text's length or empties
// it, and a cleaned job title holds at most 16 characters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "oem/shared/oemhelper.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string text;
  for (size_t i = 0; i + 1 < size; i += 2)
    text.push_back(static_cast<char16_t>(data[i] | data[i + 1] << 8));
  const OemHelper h;
  for (const char* encoding : kOemEncodingNames) {
    std::u16string copy = text;
    h.ReplaceUndisplayableChars(&copy, encoding);
    if (!copy.empty() && copy.size() != text.size()) std::abort();
  }
  std::u16string title = text;
  for (char16_t& c : title)
    if (c == 0) c = u' ';
  std::u16string cleaned;
  h.CleanJobTitle(nullptr, 0, title.c_str(), &cleaned,
                  size ? kOemEncodingNames[data[0] % 5] : nullptr);
  if (cleaned.empty() || cleaned.size() > 16) std::abort();
  int low = 0, high = 0;
  h.MemoryOptionMegabytes(text);
  h.ParseMemoryRange(3, text, &low, &high);
  h.ParseMemoryRange(1, text, &low, &high);
  if (low < 0 || high < 0) std::abort();
  return 0;
}
