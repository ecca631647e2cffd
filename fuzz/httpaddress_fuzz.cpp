// Arbitrary addresses through the split into host and path, and arbitrary
// texts through the space escaping: a split host holds no separator and
// fits its buffer, host and path put back give the address from its
// eighth character; an escaped text holds no space and keeps every word
// in order.
//
// Input: byte 0 chooses the address (even) or the text (odd); the rest is
// the text, cut at its first NUL.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "toolbox/app/retailerlist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 1,
                         strnlen(reinterpret_cast<const char*>(data) + 1, size - 1));
  if (data[0] % 2 == 0) {
    // Buffers of exactly the size the split may use, so that a write past
    // them shows.
    auto host = std::make_unique<char[]>(256);
    auto path = std::make_unique<char[]>(256);
    std::memset(host.get(), 0, 256);
    std::memset(path.get(), 0x5A, 256);
    if (SplitHttpAddress(text.c_str(), host.get(), path.get()) == 1) {
      const std::string h(host.get(), strnlen(host.get(), 256));
      const std::string p(path.get(), strnlen(path.get(), 256));
      if (h.size() >= 256 || p.size() >= 256) std::abort();
      if (h.find_first_of("/\\") != std::string::npos) std::abort();
      if (p.empty() || (p[0] != '/' && p[0] != '\\')) std::abort();
      if (text.find("http://") == std::string::npos || text.substr(7) != h + p) std::abort();
    }
    return 0;
  }
  const std::string escaped = EscapeSpaces(text);
  if (escaped.find(' ') != std::string::npos) std::abort();
  std::vector<std::string> words;
  for (size_t at = 0; at < text.size();) {
    const size_t start = text.find_first_not_of(' ', at);
    if (start == std::string::npos) break;
    const size_t end = std::min(text.find(' ', start), text.size());
    words.push_back(text.substr(start, end - start));
    at = end;
  }
  std::string joined;
  for (const std::string& w : words) joined += (joined.empty() ? "" : "%20") + w;
  if (joined != escaped) std::abort();
  // In place, in a buffer of the text's own size: cut, never past it.
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back('\0');
  EscapeSpaces(buffer.data(), buffer.size());
  if (escaped.compare(0, std::strlen(buffer.data()), buffer.data()) != 0) std::abort();
  return 0;
}
