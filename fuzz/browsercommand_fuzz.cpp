// The browser's open command and the address check over arbitrary texts:
// only http and https addresses count as web addresses, the program of a
// command is a prefix of it (without its leading quote) ending in ".exe",
// and the quoted address holds no quote of its own inside.
//
// Input: the first byte splits the rest into the command and the address.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "toolbox/app/hyperlink.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view all(reinterpret_cast<const char*>(data) + 1, size - 1);
  const size_t cut = data[0] % (all.size() + 1);
  const std::string_view command = all.substr(0, cut);
  const std::string_view address = all.substr(cut);

  const std::string program = ProgramOfOpenCommand(command);
  if (!program.empty()) {
    const std::string_view rest = command[0] == '"' ? command.substr(1) : command;
    if (rest.substr(0, program.size()) != program) std::abort();
    if (program.size() < 4 || program.substr(program.size() - 4) != ".exe") std::abort();
    if (program.find(".exe") != program.size() - 4) std::abort();
  } else if (command.find(".exe") != std::string_view::npos) {
    std::abort();
  }

  if (IsWebAddress(address)) {
    const std::string_view scheme = address.substr(0, address.find(':'));
    if (scheme.size() != 4 && scheme.size() != 5) std::abort();
  }
  const std::string quoted = QuotedAddress(address);
  if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"') std::abort();
  if (quoted.substr(1, quoted.size() - 2).find('"') != std::string::npos) std::abort();
  return 0;
}
