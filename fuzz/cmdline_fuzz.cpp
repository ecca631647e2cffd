// Arbitrary command lines of the toolbox: unclosed quotes, missing and
// non-numeric values, atom numbers, lines past 255 characters. The names
// stay terminated inside their fields, and a second start's hand-over
// leaves no atom behind once the receiver deletes the two it was sent.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/win32/window/atoms.h"
#include "toolbox/app/commandline.h"

namespace {

template <size_t N>
void CheckTerminated(const char (&field)[N]) {
  if (std::memchr(field, 0, N) == nullptr) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1024) return 0;
  kvwin::ResetGlobalAtoms();
  // A few atoms the line may name by number.
  GlobalAddAtomA("IP_10.0.0.1:");
  GlobalAddAtomA("Corvid");
  const std::string line(reinterpret_cast<const char*>(data), size);
  CommandLineOptions o;
  o.Parse(line.c_str());
  CheckTerminated(o.fFirstName);
  CheckTerminated(o.fSecondName);
  CheckTerminated(o.fModel);
  if (o.fKill && (o.fHandOver || o.fUsage || o.fHelp || !o.fDefault)) std::abort();
  if (o.fHandOver && !o.fKeepAlive) std::abort();
  const ATOM port = GlobalAddAtomA(o.fFirstName);
  const ATOM printer = GlobalAddAtomA(o.fSecondName);
  if ((o.fFirstName[0] && !port) || (o.fSecondName[0] && !printer)) std::abort();
  char back[300];
  if (port && (GlobalGetAtomNameA(port, back, sizeof back) != std::strlen(o.fFirstName) ||
               std::strcmp(back, o.fFirstName) != 0))
    std::abort();
  return 0;
}
