// Arbitrary [HELPIDS] sections of a debug Err.ini: entries with and
// without "=", of any length, without their closing NULs. Every entry's
// name comes from inside the section and holds no NUL.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "toolbox/app/externalmessages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  auto section = std::make_unique<char[]>(size ? size : 1);
  if (size) std::memcpy(section.get(), data, size);
  size_t total = 0;
  for (const HelpIdEntry& e : ParseHelpIdSection(section.get(), size)) {
    if (e.fName.find('\0') != std::string::npos || e.fName.find('=') != std::string::npos)
      std::abort();
    total += e.fName.size() + 1;
  }
  if (total > size) std::abort();
  return 0;
}
