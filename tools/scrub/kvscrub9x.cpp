// kvscrub9x: the uninstaller of Windows 95, 98 and Me.
#include <string>

#include "tools/scrub/scrub.h"
#include "tools/scrub/scrubtraits.h"

int main(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) line += (i > 1 ? " " : "") + std::string(argv[i]);
  return kvscrub::Scrubber<kvscrub::AnsiCalls>().ScrubMain(line.c_str());
}
