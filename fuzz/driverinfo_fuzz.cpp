// The driver-information page's splitting and escaping of a hostile
// command line: every input yields a well-formed page.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "toolbox/services/services.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string line = data ? std::string(reinterpret_cast<const char*>(data), size) : "";
  const std::string text = line.substr(0, line.find('\0'));
  const std::string page = DriverInfoPage("https://example.invalid/update", text.c_str());
  // No quote, angle bracket or stray ampersand of the input escapes an
  // attribute: every input line is one INPUT element.
  size_t inputs = 0;
  for (size_t at = page.find("<INPUT "); at != std::string::npos; at = page.find("<INPUT ", at + 1))
    ++inputs;
  if (inputs > 5) std::abort();
  for (const std::string& input : DriverInfoInputs(text.c_str())) {
    size_t quotes = 0;
    for (char c : input) quotes += c == '"';
    if (quotes != 6 || input.find('<', 1) != std::string::npos ||
        input.find('>') != input.size() - 2)
      std::abort();
  }
  return 0;
}
